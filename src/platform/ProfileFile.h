#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// A settings file in the Windows profile format ("[section]" lines and "key=value" lines),
// read and written with the semantics of the Windows profile functions:
// - section and key names are compared without case and without surrounding blanks;
// - a value is trimmed of surrounding blanks, then of one pair of matching surrounding
//   quotes (double or single), as GetPrivateProfileString does;
// - a line starting with ';' is a comment; comments and any line that is not a key of the
//   section being written are kept byte for byte;
// - nothing is cached: every call reads the file again, every write reaches the disk before
//   it returns, so other processes and other ProfileFile objects see each other's writes.
// The file may be UTF-8 (with or without mark), UTF-16 with mark, or Windows-1252; it is
// written back in UTF-8 without mark, except that a file with a mark keeps its encoding.
class ProfileFile {
public:
    explicit ProfileFile(const QString& path);

    QString path() const;

    // Missing file, section or key: defaut. A key present with an empty value reads as "".
    QString readString(const QString& section, const QString& key,
                       const QString& defaut = QString()) const;
    // The value's leading integer, as GetPrivateProfileInt ("12 mois" is 12); a value that
    // does not start with a number, or does not fit an int, gives defaut.
    int readInteger(const QString& section, const QString& key, int defaut) const;
    // Any non-zero integer is true; a value that is not a number gives defaut.
    bool readBool(const QString& section, const QString& key, bool defaut) const;
    // The date as lireDateParametres reads it; an unreadable value gives defaut.
    QDateTime readDateTime(const QString& section, const QString& key,
                           const QDateTime& defaut) const;

    // Each write replaces the file as a whole through a copy renamed over it, so that a crash
    // leaves either the old file or the new one. A missing section is added at the end of the
    // file, a missing key after the last key of its section. CR and LF in a section name, key
    // or value become blanks: a value can never start another key or section.
    // False when the file could not be written (missing folder, unreadable existing file,
    // failed rename...); the file is then left as it was.
    bool writeString(const QString& section, const QString& key, const QString& value);
    // Several keys of one section in one replacement of the file: all are written or none.
    bool writeStrings(const QString& section, const QList<std::pair<QString, QString>>& valeurs);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value); // "1" / "0"
    // The date as texteDateParametres writes it; the time of day is not stored.
    bool writeDateTime(const QString& section, const QString& key, const QDateTime& value);

    // Names as spelled at their first occurrence, in file order, without duplicates.
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    bool sectionExists(const QString& section) const;

    // Called after the new content has been written to its temporary copy and before that
    // copy is renamed over the file. Lets a test stand where a crash or a concurrent
    // cleaner would strike. Empty by default; not for production use.
    using AvantRemplacement = std::function<void(const QString& copie, const QString& fichier)>;
    static void setAvantRemplacement(AvantRemplacement crochet);

private:
    QString m_path;
};

// Writes the content beside the file, flushed to disk, and renames it over the file: the file
// is at any moment either whole and old or whole and new. Writes through a symbolic link and
// keeps the file's permissions; ProfileFile's hook is called before the rename. False on any
// failure (missing folder, failed write or rename); the file is then left as it was.
bool RemplacerFichier(const QString& chemin, const QByteArray& donnees);

// The date form of the settings files (and of the update manifest, the same format):
// dd/MM/yyyy, the French short date with its four-digit year, whatever the user's locale,
// so that a file reads back the same date on any desktop. An invalid date gives "".
QString texteDateParametres(const QDate& date);
// Reads that form (a one-digit day or month too), optionally followed by a time of day
// ("05/03/2026 14:30:05"). Failing that, a value that an earlier version wrote in the
// user's short date format (QLocale()): read in that format with a four-digit year, or
// with a two-digit year yy as 20yy, never 19yy. Invalid when the text is no date.
QDateTime lireDateParametres(const QString& texte);
