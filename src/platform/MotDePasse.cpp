#include "platform/MotDePasse.h"

#include "platform/EngineError.h"

#include <QByteArray>
#include <sodium.h>

namespace {

// The session's password guards no secret on the disk (the quote files are plain SQLite
// files that any tool opens): its hash only keeps the password itself unreadable. Argon2id
// with these costs takes about a millisecond and 1 MiB, where the interactive defaults took
// some 200 ms and 64 MiB at every start of the program and of the devis tool.
constexpr unsigned long long coutCalculMotDePasse = 2;
constexpr std::size_t coutMemoireMotDePasse = 1024 * 1024;

}  // namespace

void initialiserEmpreintes()
{
    if (sodium_init() < 0)
        throw EngineError(QStringLiteral("La bibliothèque de chiffrement n'a pas pu être initialisée."));
}

QString empreinteMotDePasse(const QString& motDePasse)
{
    char hash[crypto_pwhash_STRBYTES];
    const QByteArray pw = motDePasse.toUtf8();
    if (crypto_pwhash_str(hash, pw.constData(), quint64(pw.size()), coutCalculMotDePasse, coutMemoireMotDePasse) != 0)
        throw EngineError(QStringLiteral("Mémoire insuffisante pour protéger le mot de passe."));
    return QString::fromLatin1(hash);
}

bool motDePasseConforme(const QString& empreinte, const QString& motDePasse)
{
    const QByteArray hash = empreinte.toLatin1();
    const QByteArray pw = motDePasse.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), pw.constData(), quint64(pw.size())) == 0;
}

bool empreinteARefaire(const QString& empreinte)
{
    return crypto_pwhash_str_needs_rehash(empreinte.toLatin1().constData(), coutCalculMotDePasse, coutMemoireMotDePasse) != 0;
}
