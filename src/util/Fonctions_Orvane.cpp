#include "util/Fonctions_Orvane.h"

#include "util/Decimal.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

// ---------------------------------------------------------------------------------------------
// Files

void CopierFichier(const QString& source, const QString& destination)
{
    try {
        if (!QFileInfo(source).isFile())
            return;
        QFile entree(source);
        if (!entree.open(QIODevice::ReadOnly))
            return;
        QFile sortie(destination);
        // Unbuffered, so that a short write shows up on the block that caused it.
        if (!sortie.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return;
        char bloc[8192];
        for (;;) {
            const qint64 lus = entree.read(bloc, sizeof bloc);
            if (lus <= 0)
                break;
            const qint64 ecrits = sortie.write(bloc, lus);
            if (ecrits < lus)
                break;
        }
    } catch (...) {
        // The copy reports nothing; its caller checks the copied file.
    }
}

qint64 TailleFichier(const QString& chemin)
{
    try {
        if (chemin.isEmpty())
            return 0;
        const QFileInfo info(chemin);
        if (!info.exists() || info.isDir())
            return 0;
        return info.size();
    } catch (...) {
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Version stamp of a program file.
//
// The programs carry, in an ELF section named ".zav_version", the 8 bytes "ZAVVERS1" followed by
// four 16-bit numbers (major, minor, release, build) in the file's byte order. The section is
// found through the section headers, never by scanning for the magic, which this reader's own
// code contains as a constant.

namespace {

class LecteurElf
{
public:
    explicit LecteurElf(QFile& fichier) : m_fichier(fichier), m_taille(fichier.size()) {}

    bool lire(quint64 position, void* cible, quint64 longueur)
    {
        if (position > static_cast<quint64>(m_taille) || longueur > static_cast<quint64>(m_taille) - position)
            return false;
        if (!m_fichier.seek(static_cast<qint64>(position)))
            return false;
        return m_fichier.read(static_cast<char*>(cible), static_cast<qint64>(longueur))
            == static_cast<qint64>(longueur);
    }

    quint64 entier(const unsigned char* p, int octets) const
    {
        quint64 v = 0;
        for (int i = 0; i < octets; ++i) {
            const int rang = m_petitBoutien ? i : octets - 1 - i;
            v |= static_cast<quint64>(p[i]) << (8 * rang);
        }
        return v;
    }

    QString version()
    {
        unsigned char entete[64];
        if (!lire(0, entete, 16))
            return {};
        if (std::memcmp(entete, "\x7f" "ELF", 4) != 0)
            return {};
        const bool elf64 = entete[4] == 2;
        if (entete[4] != 1 && !elf64)
            return {};
        if (entete[5] != 1 && entete[5] != 2)
            return {};
        m_petitBoutien = entete[5] == 1;

        const quint64 tailleEntete = elf64 ? 64 : 52;
        if (!lire(0, entete, tailleEntete))
            return {};
        quint64 shoff;
        quint64 shentsize, shnum, shstrndx;
        if (elf64) {
            shoff = entier(entete + 0x28, 8);
            shentsize = entier(entete + 0x3A, 2);
            shnum = entier(entete + 0x3C, 2);
            shstrndx = entier(entete + 0x3E, 2);
        } else {
            shoff = entier(entete + 0x20, 4);
            shentsize = entier(entete + 0x2E, 2);
            shnum = entier(entete + 0x30, 2);
            shstrndx = entier(entete + 0x32, 2);
        }
        const quint64 tailleSection = elf64 ? 64 : 40;
        if (shoff == 0 || shentsize < tailleSection)
            return {};
        m_shoff = shoff;
        m_shentsize = shentsize;
        m_elf64 = elf64;

        // Very large tables keep their true count and string-table index in section 0.
        Section zero;
        if (!section(0, zero))
            return {};
        if (shnum == 0)
            shnum = zero.taille;
        if (shstrndx == 0xFFFF)
            shstrndx = zero.lien;
        if (shnum == 0 || shstrndx >= shnum)
            return {};
        // A count that cannot fit in the file means a damaged header.
        if (shnum > static_cast<quint64>(m_taille) / shentsize)
            return {};

        Section noms;
        if (!section(shstrndx, noms) || noms.type == SHT_NOBITS)
            return {};

        static const char nomCherche[] = ".zav_version";
        const quint64 longueurNom = sizeof nomCherche; // with its NUL
        for (quint64 i = 1; i < shnum; ++i) {
            Section s;
            if (!section(i, s))
                return {};
            if (s.nom >= noms.taille || noms.taille - s.nom < longueurNom)
                continue;
            char nom[sizeof nomCherche];
            if (!lire(noms.position + s.nom, nom, longueurNom))
                return {};
            if (std::memcmp(nom, nomCherche, longueurNom) != 0)
                continue;
            if (s.type == SHT_NOBITS || s.taille < 16)
                return {};
            unsigned char contenu[16];
            if (!lire(s.position, contenu, sizeof contenu))
                return {};
            if (std::memcmp(contenu, "ZAVVERS1", 8) != 0)
                return {};
            return QStringLiteral("%1.%2.%3.%4")
                .arg(entier(contenu + 8, 2))
                .arg(entier(contenu + 10, 2))
                .arg(entier(contenu + 12, 2))
                .arg(entier(contenu + 14, 2));
        }
        return {};
    }

private:
    static constexpr quint64 SHT_NOBITS = 8;

    struct Section {
        quint64 nom = 0, type = 0, position = 0, taille = 0, lien = 0;
    };

    bool section(quint64 index, Section& s)
    {
        if (index > (std::numeric_limits<quint64>::max() - m_shoff) / m_shentsize)
            return false;
        unsigned char b[64];
        const quint64 longueur = m_elf64 ? 64 : 40;
        if (!lire(m_shoff + index * m_shentsize, b, longueur))
            return false;
        s.nom = entier(b, 4);
        s.type = entier(b + 4, 4);
        if (m_elf64) {
            s.position = entier(b + 0x18, 8);
            s.taille = entier(b + 0x20, 8);
            s.lien = entier(b + 0x28, 4);
        } else {
            s.position = entier(b + 0x10, 4);
            s.taille = entier(b + 0x14, 4);
            s.lien = entier(b + 0x18, 4);
        }
        return true;
    }

    QFile& m_fichier;
    qint64 m_taille;
    bool m_petitBoutien = true;
    bool m_elf64 = true;
    quint64 m_shoff = 0;
    quint64 m_shentsize = 0;
};

} // namespace

QString VersionFichier(const QString& chemin)
{
    try {
        if (!QFileInfo(chemin).isFile())
            return {};
        QFile fichier(chemin);
        if (!fichier.open(QIODevice::ReadOnly))
            return {};
        return LecteurElf(fichier).version();
    } catch (...) {
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Waiting

void Attendre(quint32 millisecondes)
{
    try {
        QElapsedTimer chrono;
        chrono.start();
        const qint64 duree = millisecondes;
        if (!QAbstractEventDispatcher::instance()) {
            // No event loop in this thread: nothing to keep responsive.
            QThread::msleep(millisecondes);
            return;
        }
        // The timer only wakes the blocking processEvents at the deadline; it is re-armed
        // with the time left after every batch of events.
        QTimer reveil;
        reveil.setSingleShot(true);
        reveil.setTimerType(Qt::PreciseTimer);
        for (qint64 reste = duree - chrono.elapsed(); reste > 0; reste = duree - chrono.elapsed()) {
            reveil.start(static_cast<int>(qMin<qint64>(reste, std::numeric_limits<int>::max())));
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    } catch (...) {
        // Waiting is best effort: a failed event loop only shortens the wait.
    }
}

// ---------------------------------------------------------------------------------------------
// Numbers

namespace {

// Blanks and control characters: every character up to U+0020 at either end.
QString rogner(const QString& texte)
{
    qsizetype debut = 0;
    qsizetype fin = texte.size();
    while (debut < fin && texte.at(debut).unicode() <= 0x20)
        ++debut;
    while (fin > debut && texte.at(fin - 1).unicode() <= 0x20)
        --fin;
    return texte.mid(debut, fin - debut);
}

bool estNombre(const QVariant& valeur)
{
    switch (valeur.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// A text reduced to an optional leading '-', digits and '.', read with '.' as the mark.
// More than one mark, or no digit at all, reads as 0.
double lireNettoye(const QString& texte)
{
    std::string propre;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        char16_t c = texte.at(i).unicode();
        if (c == u',')
            c = u'.';
        const bool chiffre = c >= u'0' && c <= u'9';
        if (chiffre || c == u'.' || (i == 0 && c == u'-'))
            propre += static_cast<char>(c);
    }
    const bool negatif = !propre.empty() && propre.front() == '-';
    std::string corps = negatif ? propre.substr(1) : propre;
    const auto point = corps.find('.');
    if (point != std::string::npos && corps.find('.', point + 1) != std::string::npos)
        return 0.0;
    if (corps.find_first_of("0123456789") == std::string::npos)
        return 0.0;
    if (corps.front() == '.')
        corps.insert(0, 1, '0');
    double valeur = 0.0;
    const auto res = std::from_chars(corps.data(), corps.data() + corps.size(), valeur);
    if (res.ec != std::errc() || !std::isfinite(valeur))
        return 0.0;
    return negatif ? -valeur : valeur;
}

} // namespace

double ValeurNumerique(const QVariant& valeur)
{
    try {
        if (!valeur.isValid() || valeur.isNull())
            return 0.0;

        double nombre = 0.0;
        bool converti = false;
        if (estNombre(valeur)) {
            nombre = valeur.toDouble();
            converti = true;
        } else {
            QLocale locale;
            locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
            nombre = locale.toDouble(valeur.toString(), &converti);
        }
        if (converti) {
            // A number that has no decimal form (NaN, infinities) reads as 0, as its text would.
            if (!std::isfinite(nombre))
                return 0.0;
            // Six decimals, halves to even, on the decimal form rather than on nombre * 1e6,
            // so no binary noise decides a half.
            return arrondiDecimalAuPair(nombre, 6);
        }
        return lireNettoye(rogner(valeur.toString()));
    } catch (...) {
        return 0.0;
    }
}

namespace {

QString formater(const QVariant& valeur, int decimales, int chiffresEntiers, const char* repli)
{
    try {
        QString texte = texteDecimal(ValeurNumerique(valeur), decimales);
        const bool negatif = texte.startsWith(u'-');
        const qsizetype debut = negatif ? 1 : 0;
        qsizetype point = texte.indexOf(u'.');
        if (point < 0)
            point = texte.size();
        if (point - debut < chiffresEntiers)
            texte.insert(debut, QString(chiffresEntiers - (point - debut), u'0'));
        if (decimales > 0)
            texte.replace(u'.', QLocale().decimalPoint());
        return texte;
    } catch (...) {
        return QString::fromLatin1(repli);
    }
}

} // namespace

QString FormatEntier(const QVariant& valeur)
{
    return formater(valeur, 0, 1, "0");
}

QString FormatDeuxDecimales(const QVariant& valeur)
{
    return formater(valeur, 2, 1, "0.00");
}

QString FormatTroisDecimales(const QVariant& valeur)
{
    return formater(valeur, 3, 1, "0.000");
}

QString FormatTroisChiffres(const QVariant& valeur)
{
    return formater(valeur, 0, 3, "000");
}

// ---------------------------------------------------------------------------------------------
// Texts

QString DoublerApostrophes(const QString& texte)
{
    try {
        return rogner(texte).replace(u'\'', QStringLiteral("''"));
    } catch (...) {
        return {};
    }
}

QString TexteMultiLigneSQL(const QString& texte)
{
    try {
        // A carriage return followed by anything but line feeds starts a new line; line feeds
        // of their own are dropped, so a carriage return followed only by line feeds ends the
        // text and is dropped.
        qsizetype fin = texte.indexOf(QChar(u'\0'));
        if (fin < 0)
            fin = texte.size();
        qsizetype dernierUtile = fin - 1;
        while (dernierUtile >= 0 && texte.at(dernierUtile) == u'\n')
            --dernierUtile;

        QString resultat;
        resultat.reserve(fin);
        for (qsizetype i = 0; i < fin; ++i) {
            const QChar c = texte.at(i);
            if (c == u'\r') {
                if (i < dernierUtile)
                    resultat += QStringLiteral("'+#13+#10+'");
            } else if (c != u'\n') {
                resultat += c;
            }
        }
        return resultat;
    } catch (...) {
        return {};
    }
}

QString TexteNettoye(const QString& texte)
{
    try {
        return rogner(texte);
    } catch (...) {
        return {};
    }
}

QString DescriptifPourBase(const QString& texte)
{
    try {
        // Trimmed before the cut (a leading NUL is a control character, not an end) and after.
        QString t = rogner(texte);
        const qsizetype nul = t.indexOf(QChar(u'\0'));
        if (nul >= 0)
            t = rogner(t.left(nul));
        // A text box gives line feeds, a pasted text may hold any of the three breaks: each
        // one, CR LF included, becomes one CR LF.
        QString resultat;
        resultat.reserve(t.size() + t.size() / 8);
        for (qsizetype i = 0; i < t.size(); ++i) {
            const QChar c = t.at(i);
            if (c == u'\r' || c == u'\n') {
                resultat += QStringLiteral("\r\n");
                if (c == u'\r' && i + 1 < t.size() && t.at(i + 1) == u'\n')
                    ++i;
            } else {
                resultat += c;
            }
        }
        return resultat;
    } catch (...) {
        return {};
    }
}
