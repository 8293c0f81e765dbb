#pragma once

#include "util/Erreur.h"

#include <QByteArray>
#include <QList>
#include <QHash>
#include <QString>
#include <QStringList>

// Zip archives: the quote packages received (unpacked into a quote folder), the answer
// archives sent back, and the update manifest. Built over libzip.

// A failure of an archive: a French message for the error boxes.
class ZipError : public ErreurZav {
public:
    using ErreurZav::ErreurZav;
};

struct zip;

class ZipArchive {
public:
    struct Entry {
        QString name;               // as stored, decoded (UTF-8, or CP437 for old archives)
        qint64 size = 0;            // uncompressed, as declared by the archive
        qint64 compressedSize = 0;  // not known for a file added but not yet written
        bool isDirectory = false;   // name ends with a separator
        bool isLink = false;        // symbolic link (unix mode in the external attributes)
        bool isEncrypted = false;
    };

    ZipArchive();
    ~ZipArchive(); // discards an unfinished archive
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens an existing archive for reading. ZipError when the file is missing, unreadable or
    // not a zip archive. An archive still open in this object is discarded first.
    void openExisting(const QString& path);

    // Starts a new archive that will replace any file of that name. It is written to a
    // temporary file in the same folder, renamed into place only by close(): a failure never
    // leaves a partial archive, and an existing file is untouched until then. ZipError when
    // the temporary file cannot be created (missing folder, no permission).
    void create(const QString& path);

    // Opens an archive held in memory, to read it and to make a changed copy of it (setEntry(),
    // closeToBuffer()); `name` names it in the messages. ZipError when it is not a zip archive.
    void openBuffer(const QByteArray& data, const QString& name);

    // A new, empty archive held in memory, to fill with setEntry() and take by closeToBuffer();
    // `name` names it in the messages.
    void createBuffer(const QString& name);

    QList<Entry> entries() const;

    // Refuses the whole archive when any entry has an absolute name, a drive letter, a ".."
    // component ('/' or '\' separators), is a symbolic link or encrypted, when two entries
    // have the same name without regard to letter case (one file on a system that ignores
    // case, and no telling which one the writer meant), when the total uncompressed size
    // exceeds 2 GiB, or when an entry's compression ratio exceeds 1000. ZipError names the
    // first offending entry and the reason.
    void checkSafe() const;

    // Extracts every entry below baseDir (created with its parents), overwriting existing
    // files and keeping the sub-folders of entry names ('\' counts as a separator). Runs
    // checkSafe() first, so an unsafe archive writes nothing anywhere. Every file is first
    // written to a temporary file beside its target and the targets are replaced only once
    // all entries have been read back intact: a corrupt entry leaves the folder's files as
    // they were (folders created on the way are removed again). An entry whose name equals
    // one of `spellings` without regard to letter case is written under that spelling
    // (archives made where file names ignore case spell them as they like). An entry that
    // inflates to more than its declared size is refused as soon as one byte more comes out.
    void extractAll(const QString& baseDir, const QStringList& spellings = {});

    // Reads the entry at `index` of entries() whole, its CRC checked. ZipError when it is
    // larger than `maxSize` or cannot be read.
    QByteArray readEntry(qsizetype index, qint64 maxSize) const;

    // Adds the files of `folder` (not its sub-folders, no recursion) whose names match
    // `mask`, hidden files included, each under its bare name, in name order. Returns the
    // names added. See matchesMask() for the mask. A name found in `sources` is read from
    // the file it gives instead of the folder's own.
    QStringList addFiles(const QString& folder, const QString& mask, const QHash<QString, QString>& sources = {});

    // Adds one file under the given entry name; an entry of that name is replaced.
    // The file's content is read by close().
    void addFile(const QString& filePath, const QString& entryName);

    // openBuffer(), createBuffer(): the entry of that name gets `content` (deflate at level 1);
    // it keeps its place when it exists, else it is added after the others.
    void setEntry(const QString& entryName, const QByteArray& content);
    // The same with the content in parts, read one after the other (nothing copied).
    void setEntry(const QString& entryName, const QList<QByteArray>& parts);

    // openBuffer(), createBuffer(): the archive with the entries set, the others copied as
    // they are stored (same order, names, compression and bytes, nothing inflated again).
    // Closed afterwards, even when ZipError is thrown.
    QByteArray closeToBuffer();

    // For create(): writes the archive (deflate at level 1, no encryption, UTF-8 names, zip64
    // only when needed), flushes it to disk and renames it into place. For openExisting():
    // releases the file. The archive is closed afterwards even when ZipError is thrown, and
    // a failed write leaves neither a partial archive nor a temporary file.
    void close();

    // Abandons the archive: nothing is written, the temporary file of create() is removed.
    void discard();

    bool isOpen() const;

    // File-name mask with the wildcards '*' (any run of characters, even none) and '?'
    // (exactly one character), every other character matching itself, letter case included
    // as Linux file names are: "D2.*" matches D2.EDBTbl, not D21.EDBTbl nor d2.edbtbl.
    static bool matchesMask(const QString& name, const QString& mask);

private:
    [[noreturn]] void fail(const QString& what) const;
    void requireOpen() const;
    void reset();
    // The archive on `taille` bytes at `octets` (libzip's flags `drapeaux`), in memory;
    // ZipError "<echec> : <libzip's reason>." when it cannot be opened.
    void ouvrirTampon(const void* octets, quint64 taille, int drapeaux, const QString& name, const QString& echec);

    struct zip* m_zip = nullptr;
    QString m_path;     // the archive's final path
    QString m_tempPath; // create(): the file libzip writes, renamed to m_path by close()
    QStringList m_added; // create(): the files added, read by close()
    struct zip_source* m_buffer = nullptr; // openBuffer(): the archive's bytes, then the copy's
    QList<QByteArray> m_contents;          // setEntry(): read by closeToBuffer()
};
