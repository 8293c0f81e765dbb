/*
 * Reads and edits a settings file made of [section] headers and key=value lines, working on its
 * text so that comments, blank lines and order stay in place. A read loads the file afresh, cuts
 * it into lines and walks them to the key; nothing is cached between calls. A write goes through
 * the same lines, changes or inserts some, joins them again in the encoding that was detected and
 * hands the bytes to RemplacerFichier, which fills a temporary copy beside the target and renames
 * it over. Objects share one piece of state, a hook called just before that rename, guarded by a
 * mutex.
 */
#include "platform/ProfileFile.h"

#include "platform/ListFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <filesystem>
#include <limits>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// ---------------------------------------------------------------------------------------
// The file as lines

struct Ligne {
    QString texte; // without its line break
    // Kept for each line, so that a file mixing several kinds of break is written back with the
    // same ones.
    QString fin;   // "\r\n", "\n", "\r" or "" for a last line without break
};

struct Contenu {
    CodageTexte codage = CodageTexte::Utf8;
    QList<Ligne> lignes;
};

// Cuts after each break, "\r\n" counting as one: "a\r\nb" gives {"a", "\r\n"} and {"b", ""}. A
// text that ends with a break gets no extra empty line, and an empty text gives no line, so
// recoller returns exactly what was cut.
QList<Ligne> decouper(const QString& texte)
{
    QList<Ligne> lignes;
    qsizetype debut = 0;
    const qsizetype n = texte.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texte[i];
        if (c != u'\n' && c != u'\r')
            continue;
        const bool crlf = c == u'\r' && i + 1 < n && texte[i + 1] == u'\n';
        lignes.append({texte.mid(debut, i - debut), crlf ? QStringLiteral("\r\n") : QString(c)});
        if (crlf)
            ++i;
        debut = i + 1;
    }
    if (debut < n)
        lignes.append({texte.mid(debut), QString()});
    return lignes;
}

QString recoller(const QList<Ligne>& lignes)
{
    QString texte;
    for (const Ligne& l : lignes)
        texte += l.texte + l.fin;
    return texte;
}

// Missing file: empty content, true. Present but unreadable: false.
bool charger(const QString& chemin, Contenu& contenu)
{
    contenu = Contenu();
    QFile f(chemin);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    // The encoding stays with the lines because writeStrings must encode the whole file back the
    // same way.
    contenu.codage = detecterCodage(bytes);
    contenu.lignes = decouper(decodeTexte(bytes, contenu.codage));
    return true;
}

// For the readers: an unreadable file looks empty, so they fall back on their defaults.
// writeStrings calls charger itself, since it has to tell the two cases apart.
Contenu lire(const QString& chemin)
{
    Contenu contenu;
    if (!charger(chemin, contenu))
        return Contenu();
    return contenu;
}

// ---------------------------------------------------------------------------------------
// What a line is

enum class Genre { Autre, Section, Cle };

struct Analyse {
    Genre genre = Genre::Autre;
    QString nom;            // section or key name, trimmed
    // An index into the line as given, not into its trimmed copy, so that callers can cut the
    // original text there.
    qsizetype egal = -1;    // position of '=' on a key line
};

// A line starting with ';' is a comment; a ';' further on is part of the value. The section name
// runs to the last ']', so "[a]b]" names "a]b", and what follows that bracket is ignored. A '['
// line without ']' is still tried as a key: "[a=1" is a key named "[a".
Analyse analyser(const QString& ligne)
{
    Analyse a;
    const QString t = ligne.trimmed();
    if (t.isEmpty() || t.startsWith(u';'))
        return a;
    if (t.startsWith(u'[')) {
        const qsizetype fin = t.lastIndexOf(u']');
        if (fin > 0) {
            a.genre = Genre::Section;
            a.nom = t.mid(1, fin - 1).trimmed();
            return a;
        }
    }
    const qsizetype egal = ligne.indexOf(u'=');
    if (egal < 0)
        return a;
    const QString cle = ligne.left(egal).trimmed();
    if (cle.isEmpty())
        return a;
    a.genre = Genre::Cle;
    a.nom = cle;
    a.egal = egal;
    return a;
}

bool memeNom(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Takes off one pair of matching quotes after trimming, so blanks inside them survive: `" a "`
// gives " a " with its blanks. A lone quote is shorter than two characters and stays.
QString valeurDe(const QString& ligne, qsizetype egal)
{
    QString v = ligne.mid(egal + 1).trimmed();
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// Index of the line holding the key, or -1. The first occurrence wins, as for Windows.
qsizetype trouverCle(const QList<Ligne>& lignes, const QString& section, const QString& cle)
{
    bool dedans = false;
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        const Analyse a = analyser(lignes[i].texte);
        // Set again at each header, so a section split into several blocks is searched in all of
        // them, and keys above the first header are never found.
        if (a.genre == Genre::Section)
            dedans = memeNom(a.nom, section);
        else if (dedans && a.genre == Genre::Cle && memeNom(a.nom, cle))
            return i;
    }
    return -1;
}

// A line break in a section name, key or value would let the caller's text start lines of
// its own: another key, another section.
QString surUneLigne(QString texte)
{
    texte.replace(u'\r', u' ');
    texte.replace(u'\n', u' ');
    return texte;
}

// ---------------------------------------------------------------------------------------
// Replacing the file

QMutex& verrouCrochet()
{
    // A local static is built at its first use, so the hook can be set or read while other static
    // objects are still being initialised.
    static QMutex m;
    return m;
}

ProfileFile::AvantRemplacement& crochet()
{
    static ProfileFile::AvantRemplacement c;
    return c;
}

std::filesystem::path cheminNatif(const QString& chemin)
{
    return std::filesystem::path(QFile::encodeName(chemin).toStdString());
}

bool toutEcrire(QFile& f, const QByteArray& donnees)
{
    // A partial write counts as a failure. The flush has to come before fsync, which only covers
    // what has already left Qt's buffer for the system.
    if (f.write(donnees) != donnees.size() || !f.flush())
        return false;
#ifdef Q_OS_UNIX
    // The rename must not reach the disk before the data it points to.
    if (::fsync(f.handle()) != 0)
        return false;
#endif
    return true;
}

// The rename is an entry in the folder, so the folder needs its own fsync to make it last through
// a power cut. A failure here is not reported: the new content is already in place under its name.
void synchroniserDossier(const QString& dossier)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(dossier).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(dossier);
#endif
}

} // namespace

// Replaces the whole content or, on failure, returns false with the target as it was: the target
// is touched only by the final rename. The folder must already exist; the file need not.
bool RemplacerFichier(const QString& chemin, const QByteArray& donnees)
{
    QString cible = chemin;
    const QFileInfo infoLien(chemin);
    if (infoLien.isSymLink())
        cible = infoLien.symLinkTarget(); // write through the link, keep the link
    const QFileInfo info(cible);
    const QString dossier = info.absolutePath();
    if (!QFileInfo(dossier).isDir())
        return false;

    // The copy sits in the target's own folder because a rename replaces a file in one step only
    // within a file system. NewOnly makes the open fail on a name already taken, so another
    // writer's copy is never overwritten; a new random name is then tried, 16 times at most.
    QFile copie;
    bool ouverte = false;
    for (int essai = 0; essai < 16 && !ouverte; ++essai) {
        const QString nom = QStringLiteral("%1/.%2.%3.tmp")
                                .arg(dossier, info.fileName())
                                .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
        copie.setFileName(nom);
        ouverte = copie.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    if (!ouverte)
        return false;

    // The rename puts a new file in place of the old one, so the old permissions have to be
    // carried over to the copy. A file that did not exist is writable by its owner and readable by
    // others.
    const QFileDevice::Permissions droits = info.exists()
        ? QFile::permissions(cible)
        : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
           | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    copie.setPermissions(droits);

    const bool ecrite = toutEcrire(copie, donnees);
    copie.close();
    // Checked after the close as well, since an error may only show up then; the incomplete copy
    // is removed.
    if (!ecrite || copie.error() != QFileDevice::NoError) {
        QFile::remove(copie.fileName());
        return false;
    }

    // The hook is copied under the lock and called outside it, so that it may call
    // setAvantRemplacement itself without blocking on the mutex. At this point the copy is
    // complete and closed, and the target still holds its old content.
    ProfileFile::AvantRemplacement appel;
    {
        QMutexLocker l(&verrouCrochet());
        appel = crochet();
    }
    if (appel)
        appel(copie.fileName(), cible);

    std::error_code erreur;
    // Unlike QFile::rename, which refuses an existing destination, this one replaces it.
    std::filesystem::rename(cheminNatif(copie.fileName()), cheminNatif(cible), erreur);
    if (erreur) {
        QFile::remove(copie.fileName());
        return false;
    }
    synchroniserDossier(dossier);
    return true;
}

namespace {

// The user's short format as an earlier version wrote it ("05.03.26"), or with day and
// month on one digit ("5.3.26"), which Windows accepts as well; the year with four digits,
// or with two, which are always 20yy (a two-digit year read by Qt is 19yy).
QDate lireDateLocale(const QString& texte, const QLocale& locale)
{
    static const QRegularExpression annee(QStringLiteral("y+"));
    // The lookarounds match exactly two letters, so that a day name ("dddd") or a month name
    // ("MMMM") in the format is left alone.
    static const QRegularExpression jour(QStringLiteral("(?<!d)dd(?!d)"));
    static const QRegularExpression mois(QStringLiteral("(?<!M)MM(?!M)"));
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    // Four digits are tried first. With the format "dd.MM.yy", "05.03.26" fails as a four-digit
    // year, then "yy" reads it; only the last two digits of that year are kept, giving 2026.
    for (const bool quatreChiffres : {true, false}) {
        QString strict = format;
        strict.replace(annee, quatreChiffres ? QStringLiteral("yyyy") : QStringLiteral("yy"));
        QString souple = strict;
        souple.replace(jour, QStringLiteral("d")).replace(mois, QStringLiteral("M"));
        for (const QString& f : {strict, souple}) {
            const QDate date = locale.toDate(texte, f);
            if (!date.isValid())
                continue;
            if (!quatreChiffres)
                return QDate(2000 + date.year() % 100, date.month(), date.day());
            // A smaller year means that a short year was taken for a full one; the search goes on
            // to the two-digit formats.
            if (date.year() >= 1000)
                return date;
        }
    }
    return QDate();
}

// The fixed 24-hour forms come before the locale's, so a time such as "14:30:00" is read alike
// under different settings.
QTime lireHeure(const QString& texte, const QLocale& locale)
{
    for (const QString& format : {QStringLiteral("H:mm:ss"), QStringLiteral("H:mm"),
                                  locale.timeFormat(QLocale::ShortFormat),
                                  locale.timeFormat(QLocale::LongFormat)}) {
        const QTime heure = locale.toTime(texte, format);
        if (heure.isValid())
            return heure;
    }
    return QTime();
}

// Day first whatever the locale: "05/03/2024" is 5 March. When that makes no date, the locale
// decides: "03/25/2024" has no month 25, and is read as 25 March where the short format puts the
// month first.
QDate lireDate(const QString& texte, const QLocale& locale)
{
    static const QRegularExpression fixe(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    if (const QRegularExpressionMatch m = fixe.match(texte); m.hasMatch()) {
        const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        if (date.isValid())
            return date;
    }
    return lireDateLocale(texte, locale);
}

// Puts the value of one key into the lines: on the key's line, or on a new line after the
// last key of the first block of its section (a new section at the end when there is none).
void placerCle(QList<Ligne>& lignes, const QString& s, const QString& k, const QString& v,
               const QString& finDeLigne)
{
    const qsizetype existante = trouverCle(lignes, s, k);
    if (existante >= 0) {
        // Keep the key as spelled and the blanks around '=', change only the value.
        QString& texte = lignes[existante].texte;
        // For "Key = old", '=' is at 4, the value area starts at 5 and the value itself at 6, so
        // the blank is kept: "Key = new". Writing an empty value cuts at 5 and leaves "Key =".
        const qsizetype apresEgal = analyser(texte).egal + 1;
        qsizetype debutValeur = apresEgal;
        while (debutValeur < texte.size() && (texte[debutValeur] == u' ' || texte[debutValeur] == u'\t'))
            ++debutValeur;
        if (debutValeur >= texte.size() || v.isEmpty())
            debutValeur = apresEgal; // no blank left dangling at the end of the line
        texte = texte.left(debutValeur) + v;
    } else {
        // After the last key of the first block of the section, or after its header.
        qsizetype apres = -1;
        bool dedans = false;
        for (qsizetype i = 0; i < lignes.size(); ++i) {
            const Analyse a = analyser(lignes[i].texte);
            if (a.genre == Genre::Section) {
                // Stops at the next header, so the key joins the first block even if the section
                // comes back later. As only headers and keys move `apres`, comments and blank
                // lines ending the block stay below the new key.
                if (dedans)
                    break;
                if (memeNom(a.nom, s)) {
                    dedans = true;
                    apres = i;
                }
            } else if (dedans && a.genre == Genre::Cle) {
                apres = i;
            }
        }
        QList<Ligne> ajout;
        if (apres < 0) {
            ajout.append({QLatin1Char('[') + s + QLatin1Char(']'), finDeLigne});
            // In an empty file this is -1, and the insertions below then start at 0.
            apres = lignes.size() - 1;
        }
        ajout.append({k + QLatin1Char('=') + v, finDeLigne});
        // Without a break on the former last line, the inserted text would be glued to it once the
        // lines are joined.
        if (apres >= 0 && lignes[apres].fin.isEmpty())
            lignes[apres].fin = finDeLigne;
        for (qsizetype j = 0; j < ajout.size(); ++j)
            lignes.insert(apres + 1 + j, ajout[j]);
    }
}

} // namespace

// -------------------------------------------------------------------------------------------

ProfileFile::ProfileFile(const QString& path)
    : m_path(path)
{
}

QString ProfileFile::path() const
{
    return m_path;
}

// The hook is common to the whole program, not to one object; an empty function removes it.
void ProfileFile::setAvantRemplacement(AvantRemplacement f)
{
    QMutexLocker l(&verrouCrochet());
    crochet() = std::move(f);
}

// The default stands for a missing key, not for an empty one: "Key=" returns an empty string.
QString ProfileFile::readString(const QString& section, const QString& key,
                                const QString& defaut) const
{
    const QString s = section.trimmed();
    const QString k = key.trimmed();
    if (s.isEmpty() || k.isEmpty())
        return defaut;
    const Contenu c = lire(m_path);
    const qsizetype i = trouverCle(c.lignes, s, k);
    if (i < 0)
        return defaut;
    const QString& ligne = c.lignes[i].texte;
    return valeurDe(ligne, analyser(ligne).egal);
}

// Reads an optional sign and the digits that follow, ignoring the rest: "12abc" gives 12, "abc"
// gives the default. A number that does not fit an int also gives the default, not a truncated
// value.
int ProfileFile::readInteger(const QString& section, const QString& key, int defaut) const
{
    const QString v = readString(section, key);
    qsizetype i = 0;
    bool negatif = false;
    if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) {
        negatif = v[i] == u'-';
        ++i;
    }
    const qsizetype debutChiffres = i;
    qint64 n = 0;
    while (i < v.size() && v[i] >= u'0' && v[i] <= u'9') {
        n = n * 10 + (v[i].unicode() - u'0');
        // One more than the largest int is let through, because "-2147483648" is valid and its
        // sign is applied later; without the minus, the final range check refuses it. Leaving here
        // also keeps `n` from overflowing on a long run of digits.
        if (n > qint64(std::numeric_limits<int>::max()) + 1)
            return defaut;
        ++i;
    }
    if (i == debutChiffres)
        return defaut;
    if (negatif)
        n = -n;
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return defaut;
    return int(n);
}

// Goes through readInteger: a number other than 0 is true, and a word such as "yes", having no
// digits, gives the default.
bool ProfileFile::readBool(const QString& section, const QString& key, bool defaut) const
{
    return readInteger(section, key, defaut ? 1 : 0) != 0;
}

QDateTime ProfileFile::readDateTime(const QString& section, const QString& key,
                                    const QDateTime& defaut) const
{
    const QDateTime lu = lireDateParametres(readString(section, key));
    return lu.isValid() ? lu : defaut;
}

bool ProfileFile::writeString(const QString& section, const QString& key, const QString& value)
{
    return writeStrings(section, {{key, value}});
}

// Sets several keys with one load and one replacement of the file, so they appear together or not
// at all. If a key comes twice in the list, the later value wins, since placerCle finds the line
// written by the first.
bool ProfileFile::writeStrings(const QString& section, const QList<std::pair<QString, QString>>& valeurs)
{
    const QString s = surUneLigne(section).trimmed();
    if (s.isEmpty() || valeurs.isEmpty())
        return false;
    // Checked before anything is loaded: one blank key refuses the whole list.
    for (const auto& [cle, valeur] : valeurs)
        if (surUneLigne(cle).trimmed().isEmpty())
            return false;

    Contenu c;
    if (!charger(m_path, c))
        return false; // never overwrite what could not be read
    QList<Ligne>& lignes = c.lignes;

    // New lines take the first break found in the file, so that a "\r\n" file stays one; "\n"
    // serves a new file or one without breaks.
    QString finDeLigne = QStringLiteral("\n");
    for (const Ligne& l : lignes) {
        if (!l.fin.isEmpty()) {
            finDeLigne = l.fin;
            break;
        }
    }
    for (const auto& [cle, valeur] : valeurs)
        placerCle(lignes, s, surUneLigne(cle).trimmed(), surUneLigne(valeur), finDeLigne);

    return RemplacerFichier(m_path, encodeTexte(recoller(lignes), c.codage));
}

bool ProfileFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool ProfileFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Only the date is kept: the time of day is dropped, and readDateTime gives back the start of that
// day. An invalid date writes an empty value, which later reads as the default.
bool ProfileFile::writeDateTime(const QString& section, const QString& key, const QDateTime& value)
{
    return writeString(section, key, texteDateParametres(value.date()));
}

// In file order; a section that comes back, even in another case, is listed once, as first
// spelled.
QStringList ProfileFile::sections() const
{
    QStringList noms;
    for (const Ligne& l : lire(m_path).lignes) {
        const Analyse a = analyser(l.texte);
        if (a.genre == Genre::Section && !a.nom.isEmpty() && !noms.contains(a.nom, Qt::CaseInsensitive))
            noms.append(a.nom);
    }
    return noms;
}

// Gathers the keys from all the blocks of the section, as trouverCle searches them, so that a
// listed key can also be read.
QStringList ProfileFile::keys(const QString& section) const
{
    const QString s = section.trimmed();
    QStringList noms;
    if (s.isEmpty())
        return noms;
    bool dedans = false;
    for (const Ligne& l : lire(m_path).lignes) {
        const Analyse a = analyser(l.texte);
        if (a.genre == Genre::Section)
            dedans = memeNom(a.nom, s);
        else if (dedans && a.genre == Genre::Cle && !noms.contains(a.nom, Qt::CaseInsensitive))
            noms.append(a.nom);
    }
    return noms;
}

bool ProfileFile::sectionExists(const QString& section) const
{
    const QString s = section.trimmed();
    if (s.isEmpty())
        return false;
    for (const Ligne& l : lire(m_path).lignes) {
        const Analyse a = analyser(l.texte);
        if (a.genre == Genre::Section && memeNom(a.nom, s))
            return true;
    }
    return false;
}

// -------------------------------------------------------------------------------------------

QString texteDateParametres(const QDate& date)
{
    if (!date.isValid())
        return QString();
    return QStringLiteral("%1/%2/%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

// The whole text is tried as a date before any cut, since a locale's short format may itself
// contain blanks. Simplifying first leaves single blanks, so the time starts right after the one
// found.
QDateTime lireDateParametres(const QString& texte)
{
    const QString v = texte.simplified();
    if (v.isEmpty())
        return QDateTime();
    const QLocale locale;
    QDate date = lireDate(v, locale);
    if (date.isValid())
        return date.startOfDay();
    // A date written with its time of day ("15/03/2024 14:30:00") is read whole.
    const qsizetype blanc = v.indexOf(u' ');
    if (blanc < 0)
        return QDateTime();
    date = lireDate(v.left(blanc), locale);
    const QTime heure = lireHeure(v.mid(blanc + 1), locale);
    // Both parts must be readable: a good date followed by an unreadable time is refused, not cut
    // down to the date.
    if (!date.isValid() || !heure.isValid())
        return QDateTime();
    return QDateTime(date, heure);
}
