/*
 * Accepts a file only if a minisign signature made with the given key covers it and the signed
 * comment is the expected text. verifier decodes the key and the signature, matches their key ids,
 * then checks two Ed25519 signatures in turn: one over the file, one over the first signature plus
 * the trusted comment. That comment counts only once the second check has passed. Malformed input,
 * a read error or an exception gives false.
 */
#include "update/SignatureMinisign.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <optional>

#include <sodium.h>

namespace {

// Key and file signature both open with these 10 bytes: 2 + 8 + 32 = 42 for the key, 2 + 8 + 64 =
// 74 for the signature.
constexpr qsizetype kAlgo = 2;
constexpr qsizetype kIdCle = 8;

std::optional<QByteArray> base64Strict(const QByteArray& texte)
{
    // Without this flag Qt skips invalid characters, and a damaged line could still decode.
    const auto r = QByteArray::fromBase64Encoding(texte.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return std::nullopt;
    return r.decoded;
}

// The key's line: the last line that is not a comment, so that a whole ".pub" file works too.
QByteArray ligneCle(const QString& cle)
{
    QByteArray ligne;
    for (const QByteArray& l : cle.toUtf8().split('\n')) {
        const QByteArray t = l.trimmed();
        if (!t.isEmpty() && !t.startsWith("untrusted comment:"))
            ligne = t;
    }
    return ligne;
}

// Ed25519 over the file itself (legacy) or over its BLAKE2b-512 digest, read in blocks.
bool signatureFichierValide(const QString& chemin, bool prehache, const unsigned char* sig, const unsigned char* cle)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    if (!prehache) {
        const QByteArray tout = f.readAll();
        // readAll gives no error of its own: a partial read would look like the whole file.
        if (f.error() != QFileDevice::NoError)
            return false;
        return crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(tout.constData()),
                                           static_cast<unsigned long long>(tout.size()), cle) == 0;
    }
    crypto_generichash_state etat;
    // BLAKE2b mixes the digest length into its result, so init and final must both get these 64
    // bytes.
    unsigned char empreinte[crypto_generichash_BYTES_MAX];
    if (crypto_generichash_init(&etat, nullptr, 0, sizeof empreinte) != 0)
        return false;
    char bloc[65536];
    for (;;) {
        const qint64 lus = f.read(bloc, sizeof bloc);
        if (lus < 0)
            return false;
        if (lus == 0)
            break;
        crypto_generichash_update(&etat, reinterpret_cast<const unsigned char*>(bloc), static_cast<unsigned long long>(lus));
    }
    crypto_generichash_final(&etat, empreinte, sizeof empreinte);
    return crypto_sign_verify_detached(sig, empreinte, sizeof empreinte, cle) == 0;
}

} // namespace

namespace SignatureMinisign {

bool verifier(const QString& fichier, const QByteArray& signature, const QString& clePublique,
              const QString& commentaireAttendu)
{
    try {
        // 1 means already initialised, so repeated calls pass.
        if (sodium_init() < 0)
            return false;
        // "Ed", key id, public key.
        const auto cle = base64Strict(ligneCle(clePublique));
        if (!cle || cle->size() != kAlgo + kIdCle + crypto_sign_PUBLICKEYBYTES || !cle->startsWith("Ed"))
            return false;

        // untrusted comment, signature line, trusted comment, global signature.
        QList<QByteArray> lignes = signature.split('\n');
        // Only the line ending goes: trimming more would alter the signed bytes of the trusted
        // comment.
        for (QByteArray& l : lignes) {
            if (l.endsWith('\r'))
                l.chop(1);
        }
        // A final newline yields a fifth, empty element, hence no test for exactly 4.
        if (lignes.size() < 4 || !lignes[0].startsWith("untrusted comment: "))
            return false;
        const QByteArray prefixe = "trusted comment: ";
        if (!lignes[2].startsWith(prefixe))
            return false;
        const auto sig = base64Strict(lignes[1]);
        const auto globale = base64Strict(lignes[3]);
        // These sizes keep the pointer offsets below within the buffers.
        if (!sig || sig->size() != kAlgo + kIdCle + crypto_sign_BYTES || !globale || globale->size() != crypto_sign_BYTES)
            return false;
        const QByteArray algo = sig->left(kAlgo);
        if (algo != "Ed" && algo != "ED")
            return false;
        if (sig->mid(kAlgo, kIdCle) != cle->mid(kAlgo, kIdCle))
            return false;

        const auto* pk = reinterpret_cast<const unsigned char*>(cle->constData() + kAlgo + kIdCle);
        const auto* s = reinterpret_cast<const unsigned char*>(sig->constData() + kAlgo + kIdCle);
        if (!signatureFichierValide(fichier, algo == "ED", s, pk))
            return false;

        // The global signature binds the trusted comment to the file's signature.
        const QByteArray commentaire = lignes[2].mid(prefixe.size());
        // The 64 bare signature bytes, then the comment without its prefix.
        const QByteArray signe = sig->mid(kAlgo + kIdCle) + commentaire;
        if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(globale->constData()),
                                        reinterpret_cast<const unsigned char*>(signe.constData()),
                                        static_cast<unsigned long long>(signe.size()), pk) != 0)
            return false;
        return commentaire == commentaireAttendu.toUtf8();
    } catch (...) {
        return false;
    }
}

} // namespace SignatureMinisign
