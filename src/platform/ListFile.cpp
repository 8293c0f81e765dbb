/*
 * Turns the bytes of a text file into QString and back, choosing among UTF-8, UTF-16 and
 * Windows-1252. A read goes from lireListe to decodeTexte, which gets the encoding from
 * detecterCodage, then to decouperLignes. Decoding trusts the encoding it is given: it drops the
 * mark by length without looking at those bytes again. No state is kept between calls.
 */
#include "platform/ListFile.h"

#include <QFile>
#include <QStringEncoder>

namespace {

// Strict check: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
bool estUtf8Valide(const QByteArray& bytes)
{
    // Unsigned, because plain char may be signed and bytes from 0x80 up would then compare as
    // negative.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int suite;
        unsigned char min2 = 0x80, max2 = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            suite = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            suite = 2;
            if (c == 0xE0)
                min2 = 0xA0; // overlong
            else if (c == 0xED)
                max2 = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            suite = 3;
            if (c == 0xF0)
                min2 = 0x90; // overlong
            else if (c == 0xF4)
                max2 = 0x8F; // above U+10FFFF
        } else {
            // Reached by a stray continuation byte (80-BF), by C0 and C1, which could only start
            // overlong forms, and by F5-FF.
            return false;
        }
        // Only the second byte has a narrowed range. ED A0 80 would be the surrogate U+D800: A0 is
        // above max2 = 9F, so it is refused. E2 82 AC passes and i advances by 3.
        for (int k = 1; k <= suite; ++k) {
            if (i + k >= n)
                return false;
            const unsigned char s = p[i + k];
            const unsigned char lo = (k == 1) ? min2 : 0x80;
            const unsigned char hi = (k == 1) ? max2 : 0xBF;
            if (s < lo || s > hi)
                return false;
        }
        i += suite + 1;
    }
    return true;
}

// Indexed by byte - 0x80, so the order matters. encodeWindows1252 searches the same table
// backwards, which needs the 32 values to stay distinct.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

bool commencePar(const QByteArray& bytes, const char* marque, qsizetype longueur)
{
    // The size test must come first: first() requires at least that many bytes.
    return bytes.size() >= longueur && bytes.first(longueur) == QByteArrayView(marque, longueur);
}

} // namespace

CodageTexte detecterCodage(const QByteArray& bytes)
{
    // Marks are tested before validity, since EF BB BF is itself valid UTF-8. Empty input has no
    // mark, passes the check and gives Utf8.
    if (commencePar(bytes, "\xEF\xBB\xBF", 3))
        return CodageTexte::Utf8Bom;
    if (commencePar(bytes, "\xFF\xFE", 2))
        return CodageTexte::Utf16LE;
    if (commencePar(bytes, "\xFE\xFF", 2))
        return CodageTexte::Utf16BE;
    return estUtf8Valide(bytes) ? CodageTexte::Utf8 : CodageTexte::Windows1252;
}

QString decodeWindows1252(const QByteArray& bytes)
{
    // Every character of the code page fits one UTF-16 unit, so the length is known and the loop
    // fills each uninitialized element.
    QString texte(bytes.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(texte.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        d[i] = (c >= 0x80 && c <= 0x9F) ? kWindows1252[c - 0x80] : char16_t(c);
    }
    return texte;
}

QByteArray encodeWindows1252(const QString& texte)
{
    QByteArray octets(texte.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const char16_t c = texte.at(i).unicode();
        char octet = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            octet = char(c);
        } else {
            // U+20AC is found at j = 0 and gives 0x80; U+0080 is not in the table and stays '?'.
            for (int j = 0; j < 32; ++j) {
                if (kWindows1252[j] == c)
                    octet = char(0x80 + j);
            }
        }
        octets[i] = octet;
    }
    return octets;
}

QString decodeTexte(const QByteArray& bytes, CodageTexte codage)
{
    switch (codage) {
    case CodageTexte::Utf8Bom:
        // sliced() needs a position within the array; qMin covers a caller passing fewer bytes
        // than the mark.
        return QString::fromUtf8(bytes.sliced(qMin<qsizetype>(3, bytes.size())));
    case CodageTexte::Utf16LE:
    case CodageTexte::Utf16BE: {
        QStringDecoder dec(codage == CodageTexte::Utf16LE ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
        return dec(bytes.sliced(qMin<qsizetype>(2, bytes.size())));
    }
    case CodageTexte::Windows1252:
        return decodeWindows1252(bytes);
    case CodageTexte::Utf8:
        break;
    }
    return QString::fromUtf8(bytes);
}

QString decodeTexte(const QByteArray& bytes)
{
    return decodeTexte(bytes, detecterCodage(bytes));
}

QByteArray encodeTexte(const QString& texte, CodageTexte codage)
{
    switch (codage) {
    case CodageTexte::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + texte.toUtf8();
    case CodageTexte::Utf16LE:
    case CodageTexte::Utf16BE: {
        QStringEncoder enc(codage == CodageTexte::Utf16LE ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
        // The encoder is not given the WriteBom flag, so the mark is added here.
        const QByteArray marque = codage == CodageTexte::Utf16LE ? QByteArray("\xFF\xFE", 2)
                                                                : QByteArray("\xFE\xFF", 2);
        return marque + QByteArray(enc(texte));
    }
    case CodageTexte::Utf8:
    case CodageTexte::Windows1252:
        break;
    }
    return texte.toUtf8();
}

QStringList lireListe(const QString& chemin, bool* ok)
{
    // Set first, so that each early return reports failure.
    if (ok)
        *ok = false;
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // A read that fails midway may leave partial bytes; they are dropped rather than returned as a
    // shorter list.
    if (f.error() != QFileDevice::NoError)
        return {};
    const QStringList lignes = decouperLignes(decodeTexte(bytes));
    if (ok)
        *ok = true;
    return lignes;
}

QStringList decouperLignes(const QString& texte)
{
    QStringList lignes;
    qsizetype debut = 0;
    const qsizetype n = texte.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texte[i];
        if (c != u'\n' && c != u'\r')
            continue;
        lignes.append(texte.mid(debut, i - debut));
        // CR LF counts as one break: "a\r\n\r\nb" gives "a", "" and "b".
        if (c == u'\r' && i + 1 < n && texte[i + 1] == u'\n')
            ++i;
        debut = i + 1;
    }
    // After a final break debut equals n, so nothing is added; the same holds for empty text.
    if (debut < n)
        lignes.append(texte.mid(debut));
    return lignes;
}
