/*
 * Reads, writes and extracts zip archives through libzip, and reports failures as ZipError with
 * French text. An object holds at most one archive, either a file or a buffer in memory, and each
 * opening call first discards what was open. A file being created is built under a temporary name
 * and takes its real one in close(), while an archive in memory is finished by closeToBuffer().
 * Libzip reads added content only at that point, so the object keeps the bytes alive and the added
 * files must stay on disk. Extraction checks all entries, unpacks to temporary files, then renames
 * them.
 */
#include "platform/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

// The first factor is cast because 2 * 1024 * 1024 * 1024 is 2147483648, one more than a 32-bit
// int can hold.
constexpr quint64 kMaxTotalSize = quint64(2) * 1024 * 1024 * 1024; // 2 GiB
// Declared size divided by compressed size. The limit itself is still accepted: 1000000 bytes
// packed in 1000 pass, 1000001 do not.
constexpr quint64 kMaxRatio = 1000;

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The texts start in lower case and carry no full stop because callers place them after " : " or
// between parentheses. An errno without a text of its own gives its number and the system's
// wording.
QString systemText(int err)
{
    switch (err) {
    case ENOENT: return QStringLiteral("fichier ou dossier introuvable");
    case EACCES:
    case EPERM: return QStringLiteral("accès refusé");
    case ENOSPC: return QStringLiteral("plus de place sur le disque");
    case EDQUOT: return QStringLiteral("quota disque dépassé");
    case EROFS: return QStringLiteral("support en lecture seule");
    case EISDIR: return QStringLiteral("un dossier porte ce nom");
    case ENOTDIR: return QStringLiteral("un élément du chemin n'est pas un dossier");
    case EEXIST: return QStringLiteral("le fichier existe déjà");
    case ENOTEMPTY: return QStringLiteral("le dossier n'est pas vide");
    case EIO: return QStringLiteral("erreur d'entrée-sortie");
    case ENAMETOOLONG: return QStringLiteral("nom trop long");
    case EMFILE:
    case ENFILE: return QStringLiteral("trop de fichiers ouverts");
    case ETXTBSY:
    case EBUSY: return QStringLiteral("fichier en cours d'utilisation");
    case EXDEV: return QStringLiteral("déplacement entre deux disques impossible");
    default: return QStringLiteral("erreur système %1 (%2)").arg(err).arg(QString::fromLocal8Bit(std::strerror(err)));
    }
}

// Same form as systemText(), so that both can be joined in one message. An unlisted code still
// shows its number.
QString zipCodeText(int code)
{
    switch (code) {
    case ZIP_ER_OK: return QStringLiteral("aucune erreur");
    case ZIP_ER_MULTIDISK: return QStringLiteral("les archives en plusieurs volumes ne sont pas prises en charge");
    case ZIP_ER_RENAME: return QStringLiteral("échec du renommage du fichier temporaire");
    case ZIP_ER_CLOSE: return QStringLiteral("échec de la fermeture du fichier");
    case ZIP_ER_SEEK: return QStringLiteral("erreur de positionnement dans le fichier");
    case ZIP_ER_READ: return QStringLiteral("erreur de lecture");
    case ZIP_ER_WRITE: return QStringLiteral("erreur d'écriture");
    case ZIP_ER_CRC: return QStringLiteral("données corrompues (somme de contrôle CRC incorrecte)");
    case ZIP_ER_ZIPCLOSED: return QStringLiteral("l'archive a déjà été fermée");
    case ZIP_ER_NOENT: return QStringLiteral("fichier introuvable");
    case ZIP_ER_EXISTS: return QStringLiteral("le fichier existe déjà");
    case ZIP_ER_OPEN: return QStringLiteral("impossible d'ouvrir le fichier");
    case ZIP_ER_TMPOPEN: return QStringLiteral("impossible de créer le fichier temporaire");
    case ZIP_ER_ZLIB: return QStringLiteral("erreur de compression (zlib)");
    case ZIP_ER_MEMORY: return QStringLiteral("mémoire insuffisante");
    case ZIP_ER_CHANGED: return QStringLiteral("l'élément a été modifié");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("méthode de compression non prise en charge");
    case ZIP_ER_EOF: return QStringLiteral("fin de fichier inattendue");
    case ZIP_ER_INVAL: return QStringLiteral("argument invalide");
    case ZIP_ER_NOZIP: return QStringLiteral("ce n'est pas une archive zip");
    case ZIP_ER_INTERNAL: return QStringLiteral("erreur interne");
    case ZIP_ER_INCONS: return QStringLiteral("archive incohérente");
    case ZIP_ER_REMOVE: return QStringLiteral("impossible de supprimer le fichier");
    case ZIP_ER_DELETED: return QStringLiteral("l'élément a été supprimé");
    case ZIP_ER_ENCRNOTSUPP: return QStringLiteral("méthode de chiffrement non prise en charge");
    case ZIP_ER_RDONLY: return QStringLiteral("l'archive est ouverte en lecture seule");
    case ZIP_ER_NOPASSWD: return QStringLiteral("mot de passe manquant");
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("mot de passe incorrect");
    case ZIP_ER_OPNOTSUPP: return QStringLiteral("opération non prise en charge");
    case ZIP_ER_INUSE: return QStringLiteral("ressource encore utilisée");
    case ZIP_ER_TELL: return QStringLiteral("erreur de position dans le fichier");
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("données compressées invalides");
    case ZIP_ER_CANCELLED: return QStringLiteral("opération annulée");
    default: return QStringLiteral("erreur zip %1").arg(code);
    }
}

// Some libzip codes also carry the errno behind them, which is added in parentheses: ZIP_ER_OPEN
// with EACCES gives "impossible d'ouvrir le fichier (accès refusé)". The text must be taken before
// the error object is released.
QString zipErrorText(zip_error_t* error)
{
    QString text = zipCodeText(zip_error_code_zip(error));
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        text += QStringLiteral(" (%1)").arg(systemText(zip_error_code_system(error)));
    return text;
}

// Creates a new, empty file with a random hidden name in `dir`, mode 0666 less the umask like
// any file the program writes. Returns its descriptor, or -1 with errno set.
int createUniqueFile(const QString& dir, QString* path)
{
    // O_EXCL makes the open fail when the name is taken, so an existing file is never reused. Only
    // that case draws another name; another error, such as a missing folder, ends the loop at
    // once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = dir + QStringLiteral("/.~zav")
            + QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".tmp");
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *path = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    // The strings released in the loop may have changed errno, and callers turn it into their
    // message.
    errno = EEXIST;
    return -1;
}

// Owns one file descriptor and closes it on scope exit, which covers the exceptions thrown during
// extraction. It accepts -1, so the result of a failed open can be wrapped first and tested after.
// Copying is disabled because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { if (m_fd >= 0) ::close(m_fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Gives up ownership, for a caller that wants to see the result of ::close() itself. The
    // destructor then does nothing.
    int release() { const int fd = m_fd; m_fd = -1; return fd; }

private:
    int m_fd;
};

// A single write() may take only part of the data, so the loop goes on from where it stopped, and
// a call interrupted by a signal is repeated. On false, errno holds the cause and part of the data
// may already be in the file.
bool writeAll(int fd, const char* data, qint64 length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, size_t(length));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}

// Best effort: makes a rename inside `dir` survive a power cut.
void syncFolder(const QString& dir)
{
    // The rename changes the folder's own entry list, so it is the folder that gets synced. It can
    // only be opened for reading, and a failure is ignored.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Creates `path` and its missing parents, noting each folder created so that a failed
// extraction can take them away again.
void makeFolders(const QString& path, QStringList* created)
{
    // Walks up from `path` to the nearest existing ancestor. With only /data present, /data/a/b
    // gives the list /data/a, /data/a/b: prepending puts parents first, the order mkdir needs.
    QStringList missing;
    QString current = QDir::cleanPath(path);
    while (true) {
        struct stat st;
        if (::stat(QFile::encodeName(current).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                throw ZipError(QStringLiteral("Impossible de créer le dossier « %1 » : un fichier porte ce nom.")
                                   .arg(shown(current)));
            break;
        }
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        // The root is its own parent; without this test the walk would not end there.
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString& folder : std::as_const(missing)) {
        // EEXIST is accepted because the folder may have appeared since the stat() above.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0 && errno != EEXIST)
            throw ZipError(QStringLiteral("Impossible de créer le dossier « %1 » : %2.")
                               .arg(shown(folder), systemText(errno)));
        created->append(folder);
    }
}

// Entry names use '/', but archives made on Windows sometimes carry '\'.
QString withSlashes(const QString& name)
{
    QString s = name;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}

// A zip archive marks a folder only by the separator ending its name. Both separators count, since
// the name is tested here as stored.
bool isDirectoryName(const QString& name)
{
    return name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
}

// Why the entry's name could reach outside the destination folder; empty when it cannot.
QString unsafeNameReason(const QString& name, bool isDirectory)
{
    // The returned text is the end of a sentence that checkSafe() starts with the entry's name,
    // hence the bare verb.
    if (name.isEmpty())
        return QStringLiteral("n'a pas de nom");
    const QString path = withSlashes(name);
    if (path.startsWith(QLatin1Char('/')))
        return QStringLiteral("a un chemin absolu");
    // Catches "C:\x" as well as "C:x", which has no separator after the colon.
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter())
        return QStringLiteral("désigne un lecteur");
    const QStringList parts = path.split(QLatin1Char('/'));
    // Components are compared in full: "a..b" is accepted, while "a/../b" is refused even though
    // it would stay inside the folder.
    if (parts.contains(QStringLiteral("..")))
        return QStringLiteral("remonte au-dessus du dossier de destination (« .. »)");
    const bool hasRealPart = std::any_of(parts.cbegin(), parts.cend(), [](const QString& part) {
        return !part.isEmpty() && part != QStringLiteral(".");
    });
    // A name such as "." or "./." has no component to name a file after. For a folder, "./" simply
    // means the destination itself.
    if (!hasRealPart && !isDirectory)
        return QStringLiteral("n'a pas de nom de fichier");
    return {};
}

} // namespace

ZipArchive::ZipArchive() = default;

// An archive that was not closed is dropped: the temporary file goes and the destination file is
// left as it was.
ZipArchive::~ZipArchive() { discard(); }

bool ZipArchive::isOpen() const { return m_zip != nullptr; }

// Only forgets the state. It neither closes m_zip nor deletes the temporary file, so callers must
// have done both where needed. The source is released before m_contents because it points into
// those bytes.
void ZipArchive::reset()
{
    if (m_buffer)
        zip_source_free(m_buffer);
    m_buffer = nullptr;
    m_contents.clear();
    m_zip = nullptr;
    m_path.clear();
    m_tempPath.clear();
    m_added.clear();
}

void ZipArchive::requireOpen() const
{
    if (!m_zip)
        throw ZipError(QStringLiteral("Aucune archive zip n'est ouverte."));
}

// Takes the reason from the open archive's last error, so it must be called right after the
// failing libzip call and while m_zip is still valid.
void ZipArchive::fail(const QString& what) const
{
    throw ZipError(QStringLiteral("%1 : %2.").arg(what, zipErrorText(zip_get_error(m_zip))));
}

void ZipArchive::openExisting(const QString& path)
{
    // Done before any check, so the previous archive is gone even when this opening fails.
    discard();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QFileInfo info(absolute);
    const QString notZip = QStringLiteral("Le fichier « %1 » n'est pas une archive zip valide.").arg(shown(absolute));
    if (!info.exists())
        throw ZipError(QStringLiteral("Le fichier « %1 » n'existe pas.").arg(shown(absolute)));
    // libzip takes an empty file for an empty archive; no tool writes a package like that.
    if (info.isDir() || info.size() == 0)
        throw ZipError(notZip);

    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(absolute).constData(), ZIP_RDONLY, &code);
    if (!z) {
        // Building the messages may change errno, and zip_error_init_with_code() reads it for the
        // codes that carry a system error. It is therefore saved here and put back just before
        // that call.
        const int savedErrno = errno;
        switch (code) {
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
        case ZIP_ER_EOF:
            throw ZipError(notZip);
        case ZIP_ER_NOENT:
            throw ZipError(QStringLiteral("Le fichier « %1 » n'existe pas.").arg(shown(absolute)));
        default: {
            errno = savedErrno;
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const QString reason = zipErrorText(&error);
            zip_error_fini(&error);
            throw ZipError(QStringLiteral("Impossible d'ouvrir l'archive « %1 » : %2.").arg(shown(absolute), reason));
        }
        }
    }
    // m_tempPath stays empty after the discard, which is how close() knows that this archive has
    // nothing to write.
    m_zip = z;
    m_path = absolute;
}

// Creates an empty file under a temporary name in the destination's own folder, so that close()
// can rename it within one file system. Until then a file already at `path` is not touched.
void ZipArchive::create(const QString& path)
{
    discard();
    const QFileInfo info(QFileInfo(path).absoluteFilePath());
    const QString absolute = info.absoluteFilePath();
    QString temp;
    const int fd = createUniqueFile(info.absolutePath(), &temp);
    if (fd < 0)
        throw ZipError(QStringLiteral("Impossible de créer l'archive « %1 » : %2.").arg(shown(absolute), systemText(errno)));
    ::close(fd);

    int code = 0;
    // Libzip reopens the file by name, which is why the descriptor was closed. ZIP_TRUNCATE makes
    // it ignore the present content, here an empty file, and start a new archive.
    zip_t* z = zip_open(QFile::encodeName(temp).constData(), ZIP_TRUNCATE, &code);
    if (!z) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString reason = zipErrorText(&error);
        zip_error_fini(&error);
        QFile::remove(temp);
        throw ZipError(QStringLiteral("Impossible de créer l'archive « %1 » : %2.").arg(shown(absolute), reason));
    }
    m_zip = z;
    m_path = absolute;
    m_tempPath = temp;
}

void ZipArchive::openBuffer(const QByteArray& data, const QString& name)
{
    discard();
    // Left without a full stop because ouvrirTampon() adds the reason after it; the empty case
    // below adds the stop itself.
    const QString notZip = QStringLiteral("« %1 » n'est pas une archive zip valide").arg(name);
    if (data.isEmpty())
        throw ZipError(notZip + u'.');
    // libzip reads these bytes until the archive is closed, and writes the changed copy into a
    // buffer of its own that closeToBuffer() reads back.
    m_contents.append(data);
    // The pointer comes from the copy held in m_contents, not from `data`, which the caller may
    // release. ZIP_CHECKCONS asks libzip for stricter consistency checks while opening.
    ouvrirTampon(m_contents.constLast().constData(), quint64(data.size()), ZIP_CHECKCONS, name, notZip);
}

void ZipArchive::createBuffer(const QString& name)
{
    discard();
    ouvrirTampon(nullptr, 0, ZIP_TRUNCATE, name, QStringLiteral("Impossible de créer l'archive « %1 »").arg(name));
}

// Shared by both in-memory openings. `octets` stays the property of the object: the 0 passed with
// it tells libzip not to free it. `echec` is the start of the message, completed with libzip's
// reason.
void ZipArchive::ouvrirTampon(const void* octets, quint64 taille, int drapeaux, const QString& name, const QString& echec)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(octets, taille, 0, &error);
    zip_t* z = nullptr;
    if (source) {
        z = zip_open_from_source(source, drapeaux, &error);
        // The archive takes over one reference to the source and gives it up when closed. The
        // second one, kept in m_buffer, lets closeToBuffer() read the result afterwards and is
        // released by reset().
        if (z)
            zip_source_keep(source);   // still ours to read once the archive is closed
    }
    if (!z) {
        const QString reason = zipErrorText(&error);
        zip_error_fini(&error);
        // An opening that fails leaves the source with the caller, so it is freed here, before the
        // bytes it points to are cleared.
        if (source)
            zip_source_free(source);
        m_contents.clear();
        throw ZipError(QStringLiteral("%1 : %2.").arg(echec, reason));
    }
    zip_error_fini(&error);
    m_zip = z;
    m_buffer = source;
    m_path = name;
}

void ZipArchive::setEntry(const QString& entryName, const QByteArray& content)
{
    setEntry(entryName, QList<QByteArray>{content});
}

// Adds an entry whose content is the parts put end to end, or replaces the one with that name. It
// works only on an archive opened in memory, since closeToBuffer() is what writes it.
void ZipArchive::setEntry(const QString& entryName, const QList<QByteArray>& parts)
{
    requireOpen();
    const QString what = QStringLiteral("Impossible d'écrire l'élément « %1 » de l'archive « %2 »").arg(entryName, m_path);
    if (!m_buffer)
        throw ZipError(what + QStringLiteral(" : l'archive n'est pas ouverte en mémoire."));
    // libzip reads the parts only when the archive is written, one after the other.
    std::vector<zip_buffer_fragment_t> fragments;
    // Keeping each part in m_contents holds its bytes until the archive is written. The list may
    // move its elements as it grows, but a QByteArray's bytes stay at the same address, so the
    // earlier pointers remain good.
    for (const QByteArray& part : parts) {
        m_contents.append(part);
        fragments.push_back({reinterpret_cast<zip_uint8_t*>(const_cast<char*>(m_contents.constLast().constData())),
                             zip_uint64_t(part.size())});
    }
    zip_source_t* source = zip_source_buffer_fragment(m_zip, fragments.data(), fragments.size(), 0);
    if (!source)
        fail(what);
    const QByteArray name = entryName.toUtf8();
    // ZIP_FL_ENC_RAW compares the UTF-8 bytes with the name exactly as stored, with no conversion
    // and with case respected. A negative result means the name is absent.
    const zip_int64_t existing = zip_name_locate(m_zip, name.constData(), ZIP_FL_ENC_RAW);
    zip_int64_t index = existing;
    if (existing >= 0) {
        // Replacing keeps the entry's index and name. Libzip owns the source once this call or
        // zip_file_add() succeeds; after a failure it is still ours to free.
        if (zip_file_replace(m_zip, zip_uint64_t(existing), source, 0) < 0) {
            zip_source_free(source);
            fail(what);
        }
    } else {
        index = zip_file_add(m_zip, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            fail(what);
        }
    }
    // The last argument is the deflate level: 1 is the fastest, at the price of a larger archive.
    if (zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) < 0)
        fail(what);
}

// Writes the archive into libzip's own buffer, then copies it out. The object is closed afterwards
// whether this succeeds or fails, except that a call with nothing open changes nothing.
QByteArray ZipArchive::closeToBuffer()
{
    requireOpen();
    const QString cannotWrite = QStringLiteral("Impossible d'écrire l'archive « %1 »").arg(m_path);
    if (!m_buffer) {
        discard();
        throw ZipError(cannotWrite + QStringLiteral(" : elle n'est pas ouverte en mémoire."));
    }
    zip_source_t* source = m_buffer;
    // A failed zip_close() leaves the handle valid, so the reason can still be read from it and
    // discard() must release it.
    if (zip_close(m_zip) < 0) {
        const QString reason = zipErrorText(zip_get_error(m_zip));
        discard();
        throw ZipError(QStringLiteral("%1 : %2.").arg(cannotWrite, reason));
    }
    // A successful zip_close() has freed the handle. The source survives through the reference
    // kept by ouvrirTampon().
    m_zip = nullptr;
    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    // The size must be known before reading, as it sets the length of the result. A shorter read
    // counts as a failure too.
    bool ok = zip_source_stat(source, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(source) == 0;
    if (ok) {
        out.resize(qsizetype(st.size));
        ok = zip_source_read(source, out.data(), st.size) == zip_int64_t(st.size);
        zip_source_close(source);
    }
    if (!ok) {
        const QString reason = zipErrorText(zip_source_error(source));
        reset();
        throw ZipError(QStringLiteral("%1 : %2.").arg(cannotWrite, reason));
    }
    reset();
    return out;
}

// The position in the list is libzip's index of the entry. extractAll() relies on this when it
// opens entry i, so no entry may be skipped or reordered here.
QList<ZipArchive::Entry> ZipArchive::entries() const
{
    requireOpen();
    QList<Entry> list;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // ZIP_FL_ENC_GUESS returns names in UTF-8, converting those that an older tool stored in
        // another encoding.
        if (zip_stat_index(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) < 0)
            fail(QStringLiteral("Impossible de lire l'élément %1 de l'archive « %2 »").arg(i + 1).arg(shown(m_path)));
        Entry e;
        e.name = (st.valid & ZIP_STAT_NAME) ? QString::fromUtf8(st.name) : QString();
        if (st.valid & ZIP_STAT_SIZE)
            e.size = qint64(st.size);
        if (st.valid & ZIP_STAT_COMP_SIZE)
            e.compressedSize = qint64(st.comp_size);
        e.isDirectory = isDirectoryName(e.name);
        e.isEncrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Archives made on Unix or macOS keep the file mode in the upper 16 bits of the
        // attributes. For a link of mode 0120777 the value is 0xA1FF0000: shifted it gives 0xA1FF,
        // masked 0xA000, which is S_IFLNK. Other systems give those bits another meaning, so they
        // are not read.
        if (zip_file_get_external_attributes(m_zip, zip_uint64_t(i), 0, &opsys, &attributes) == 0
            && (opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_OS_X))
            e.isLink = ((attributes >> 16) & S_IFMT) == S_IFLNK;
        list.append(e);
    }
    return list;
}

// Goes through the entries in archive order and throws at the first one that breaks a rule, which
// refuses the archive as a whole. It relies on declared sizes; extractAll() later holds the real
// content to them.
void ZipArchive::checkSafe() const
{
    requireOpen();
    const auto refuse = [this](const QString& entry, const QString& reason) {
        throw ZipError(QStringLiteral("L'archive « %1 » est refusée : l'élément « %2 » %3.")
                           .arg(shown(m_path), entry, reason));
    };
    quint64 total = 0;
    QHash<QString, QString> seen; // case-folded name with '/' separators -> name as stored
    for (const Entry& e : entries()) {
        const QString nameReason = unsafeNameReason(e.name, e.isDirectory);
        if (!nameReason.isEmpty())
            refuse(e.name, nameReason);
        // "Docs\A.TXT" and "docs/a.txt" both become "docs/a.txt". On a file system that ignores
        // case, the second would replace the first.
        const QString folded = withSlashes(e.name).toCaseFolded();
        if (const auto first = seen.constFind(folded); first != seen.cend())
            refuse(e.name, QStringLiteral("porte le même nom que l'élément « %1 », à la casse près").arg(*first));
        seen.insert(folded, e.name);
        if (e.isLink)
            refuse(e.name, QStringLiteral("est un lien symbolique"));
        if (e.isEncrypted)
            refuse(e.name, QStringLiteral("est chiffré"));
        const quint64 size = quint64(e.size);
        const quint64 compressed = quint64(e.compressedSize);
        // An entry with content but a compressed size of 0 is refused first, which also keeps the
        // divisions from dividing by zero. The remainder settles the limit case: 1000001 / 1000 is
        // 1000 with 1 left over, hence above 1000 to 1.
        if (size > 0 && (compressed == 0 || size / compressed > kMaxRatio
                         || (size / compressed == kMaxRatio && size % compressed != 0)))
            refuse(e.name, QStringLiteral("a un taux de compression anormal (plus de %1 pour 1)").arg(kMaxRatio));
        total += size;
        // Tested after each addition, so the message names the entry that crosses the limit. A
        // total of exactly 2 GiB is accepted.
        if (total > kMaxTotalSize)
            refuse(e.name, QStringLiteral("porte la taille totale décompressée au-delà de 2 Gio"));
    }
}

// Returns one entry's content, `index` being its position in entries(). `maxSize` is compared as
// an unsigned number, so it must not be negative, and the test comes before the buffer is
// allocated.
QByteArray ZipArchive::readEntry(qsizetype index, qint64 maxSize) const
{
    requireOpen();
    const QString cannotRead = QStringLiteral("Impossible de lire l'élément %1 de l'archive « %2 »").arg(index + 1).arg(shown(m_path));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) < 0)
        fail(cannotRead);
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(maxSize))
        throw ZipError(QStringLiteral("%1 : il dépasse la taille admise.").arg(cannotRead));
    zip_file_t* in = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!in)
        fail(cannotRead);
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    qint64 read = 0;
    // One byte more than announced would show a lying size; libzip checks the CRC at the end.
    char extra = 0;
    while (true) {
        // Once the buffer is full, reads go to the spare byte. For an entry declared as 5 bytes,
        // the second read asks for 1 byte: 0 means the end was reached, 1 makes `read` 6 and the
        // entry is refused. An empty entry starts directly with the spare byte.
        char* into = read < data.size() ? data.data() + read : &extra;
        const zip_uint64_t room = read < data.size() ? zip_uint64_t(data.size() - read) : 1;
        const zip_int64_t n = zip_fread(in, into, room);
        if (n < 0) {
            // The error belongs to the entry's handle, so its text is taken before the handle is
            // closed.
            const QString reason = zipErrorText(zip_file_get_error(in));
            zip_fclose(in);
            throw ZipError(QStringLiteral("%1 : %2.").arg(cannotRead, reason));
        }
        if (n == 0)
            break;
        read += n;
        if (read > data.size()) {
            zip_fclose(in);
            throw ZipError(QStringLiteral("%1 : le contenu dépasse la taille annoncée par l'archive.").arg(cannotRead));
        }
    }
    zip_fclose(in);
    if (read != data.size())
        throw ZipError(QStringLiteral("%1 : le contenu est plus court que la taille annoncée par l'archive.").arg(cannotRead));
    return data;
}

// Unpacks the archive under `baseDir` in two passes: first every file to a temporary name, then
// the renames. `spellings` lists the names, written with '/', whose upper and lower case must be
// the given one on disk.
void ZipArchive::extractAll(const QString& baseDir, const QStringList& spellings)
{
    requireOpen();
    // Comes before any folder is created, so a refused archive leaves no trace on the disk.
    checkSafe();

    // An absolute, cleaned path is needed for the prefix test below, which compares plain text.
    const QString base = QDir::cleanPath(QFileInfo(baseDir).absoluteFilePath());
    struct Pending {
        QString temp;
        QString target;
    };
    QList<Pending> pending;
    QStringList createdFolders;
    try {
        makeFolders(base, &createdFolders);
        const QList<Entry> list = entries();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const Entry& e = list.at(i);
            QString name = withSlashes(e.name);
            // With "Data/Info.txt" in the list, an entry stored as "DATA\INFO.TXT" is written as
            // "Data/Info.txt". Where case matters, this makes it replace the existing file instead
            // of landing beside it.
            for (const QString& spelling : spellings) {
                if (name.compare(spelling, Qt::CaseInsensitive) == 0)
                    name = spelling;
            }
            const QString target = QDir::cleanPath(base + QLatin1Char('/') + name);
            // checkSafe() already refused names that leave the folder; this only guards the join.
            if (target != base && !target.startsWith(base + QLatin1Char('/')))
                throw ZipError(QStringLiteral("L'archive « %1 » est refusée : l'élément « %2 » sort du dossier de destination.")
                                   .arg(shown(m_path), e.name));
            if (e.isDirectory) {
                makeFolders(target, &createdFolders);
                continue;
            }
            // Many archives have no entry for the folders themselves, so a file's parents are
            // created from its own path.
            const QString folder = QFileInfo(target).path();
            makeFolders(folder, &createdFolders);

            const QString cannotWrite = QStringLiteral("Impossible d'extraire l'élément « %1 » de l'archive « %2 » vers « %3 »")
                                            .arg(e.name, shown(m_path), shown(target));
            QString temp;
            // The temporary file lies in the target's folder because rename() cannot cross file
            // systems.
            Descriptor out(createUniqueFile(folder, &temp));
            if (out.get() < 0)
                throw ZipError(QStringLiteral("%1 : %2.").arg(cannotWrite, systemText(errno)));
            // Noted before anything is written, so that the handler below removes the file
            // whatever fails next.
            pending.append({temp, target});

            zip_file_t* in = zip_fopen_index(m_zip, zip_uint64_t(i), 0);
            if (!in)
                fail(cannotWrite);
            QByteArray buffer(64 * 1024, Qt::Uninitialized);
            qint64 written = 0;
            while (true) {
                // Never inflate more than one byte past the declared size: that byte is enough
                // to show that the entry lies.
                const qint64 wanted = qMin<qint64>(buffer.size(), e.size - written + 1);
                const zip_int64_t n = zip_fread(in, buffer.data(), zip_uint64_t(wanted));
                if (n < 0) {
                    const QString reason = zipErrorText(zip_file_get_error(in));
                    zip_fclose(in);
                    throw ZipError(QStringLiteral("%1 : %2.").arg(cannotWrite, reason));
                }
                if (n == 0)
                    break;
                // The sizes checked above are the declared ones: never write more than that.
                if (written + n > e.size) {
                    zip_fclose(in);
                    throw ZipError(QStringLiteral("%1 : le contenu dépasse la taille annoncée par l'archive.").arg(cannotWrite));
                }
                if (!writeAll(out.get(), buffer.constData(), n)) {
                    // zip_fclose() may change errno, so the cause of the failed write is saved
                    // first.
                    const int err = errno;
                    zip_fclose(in);
                    throw ZipError(QStringLiteral("%1 : %2.").arg(cannotWrite, systemText(err)));
                }
                written += n;
            }
            zip_fclose(in);
            if (written != e.size)
                throw ZipError(QStringLiteral("%1 : le contenu est plus court que la taille annoncée par l'archive.").arg(cannotWrite));

            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME)) {
                // The access time becomes now and the modification time the one stored in the
                // archive. This has to follow the last write, which would set the time again. Its
                // result is ignored: a wrong date does not fail the extraction.
                const struct timespec times[2] = {{0, UTIME_NOW}, {st.mtime, 0}};
                ::futimens(out.get(), times);
            }
            // Some file systems report a failed write only on closing, so the result is checked.
            // release() comes first, so that the destructor does not close the descriptor again.
            if (::close(out.release()) != 0)
                throw ZipError(QStringLiteral("%1 : %2.").arg(cannotWrite, systemText(errno)));
        }

        // Every entry was read back intact: only now are the files of the folder replaced.
        for (const Pending& p : std::as_const(pending)) {
            if (::rename(QFile::encodeName(p.temp).constData(), QFile::encodeName(p.target).constData()) != 0)
                throw ZipError(QStringLiteral("Impossible d'écrire le fichier « %1 » : %2.")
                                   .arg(shown(p.target), systemText(errno)));
        }
    } catch (...) {
        // A file already renamed no longer has its temporary name, so removing that name does
        // nothing. The folders follow in reverse order of creation, children before parents,
        // because rmdir() takes only empty ones; those that hold a file remain.
        for (const Pending& p : std::as_const(pending))
            QFile::remove(p.temp);
        for (auto it = createdFolders.crbegin(); it != createdFolders.crend(); ++it)
            ::rmdir(QFile::encodeName(*it).constData());
        throw;
    }
}

// Matches a complete name against a mask where '*' stands for any run of characters, even none,
// and '?' for exactly one. Case counts. Working on UCS-4 makes '?' cover a character that UTF-16
// stores in two units.
bool ZipArchive::matchesMask(const QString& name, const QString& mask)
{
    const QList<uint> n = name.toUcs4();
    const QList<uint> m = mask.toUcs4();
    qsizetype i = 0, j = 0;
    qsizetype starMask = -1, starName = 0; // last '*' seen, and where its match ends so far
    while (i < n.size()) {
        if (j < m.size() && (m[j] == '?' || (m[j] != '*' && m[j] == n[i]))) {
            ++i;
            ++j;
        } else if (j < m.size() && m[j] == '*') {
            starMask = j++;
            starName = i;
        } else if (starMask >= 0) {
            // On a mismatch the last '*' takes one more character and matching resumes after it.
            // With "abcb" and "a*b", the star first takes nothing and 'b' matches too early; it
            // then grows to "b" and to "bc", after which the final 'b' fits. Going back to the
            // last star is enough, so no recursion is needed.
            j = starMask + 1;
            i = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up; only stars, which can stand for nothing, may remain in the mask.
    while (j < m.size() && m[j] == '*')
        ++j;
    return j == m.size();
}

// Adds the files directly in `folder` that match `mask`, without going into subfolders, and
// returns their names. `sources` can give another file to read for a name; a name in it that the
// folder does not hold is ignored.
QStringList ZipArchive::addFiles(const QString& folder, const QString& mask, const QHash<QString, QString>& sources)
{
    requireOpen();
    const QDir dir(folder);
    if (!dir.exists())
        throw ZipError(QStringLiteral("Le dossier « %1 » n'existe pas.").arg(shown(dir.absolutePath())));
    QStringList names;
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& f : files) {
        // The archive being written may lie in the folder it packs.
        if (f.isFile() && f.absoluteFilePath() != m_tempPath && matchesMask(f.fileName(), mask))
            names.append(f.fileName());
    }
    // The folder is listed in no set order; sorting gives the archive the same entry order each
    // time.
    std::sort(names.begin(), names.end());
    for (const QString& name : std::as_const(names))
        addFile(sources.value(name, dir.absoluteFilePath(name)), name);
    return names;
}

void ZipArchive::addFile(const QString& filePath, const QString& entryName)
{
    requireOpen();
    const QString absolute = QFileInfo(filePath).absoluteFilePath();
    const QString what = QStringLiteral("Impossible d'ajouter le fichier « %1 » à l'archive « %2 »")
                             .arg(shown(absolute), shown(m_path));
    if (!QFileInfo(absolute).isFile())
        throw ZipError(QStringLiteral("%1 : %2.").arg(what, QStringLiteral("fichier introuvable")));
    // Start 0 and length 0 mean the file from beginning to end. Nothing is read yet: the content
    // is taken when close() runs.
    zip_source_t* source = zip_source_file(m_zip, QFile::encodeName(absolute).constData(), 0, 0);
    if (!source)
        fail(what);
    // ZIP_FL_OVERWRITE makes a second file under the same entry name replace the first instead of
    // failing.
    const zip_int64_t index = zip_file_add(m_zip, entryName.toUtf8().constData(), source,
                                           ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        fail(what);
    }
    if (zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) < 0)
        fail(what);
    // Kept so that close() can name a file that has disappeared in the meantime.
    m_added.append(absolute);
}

// Finishes a created archive in a fixed order: write the temporary file, sync it, rename it over
// the destination, sync the folder. After a failure the temporary file is removed and the object
// is closed. With nothing open it does nothing.
void ZipArchive::close()
{
    if (!m_zip)
        return;
    // An archive opened in memory has no temporary file either, so its changes are dropped here;
    // closeToBuffer() is the call that returns them.
    if (m_tempPath.isEmpty()) {
        // Opened for reading: nothing to write.
        zip_discard(m_zip);
        reset();
        return;
    }

    const QString path = m_path;
    const QString temp = m_tempPath;
    // Always throws, so the code after a call to it does not run. The archive is released only if
    // zip_close() has not already done so, and the message is complete before that, since it may
    // quote the archive's error.
    const auto abandon = [this, &temp](const QString& message) {
        if (m_zip)
            zip_discard(m_zip);
        QFile::remove(temp);
        reset();
        throw ZipError(message);
    };
    const QString cannotWrite = QStringLiteral("Impossible d'écrire l'archive « %1 »").arg(shown(path));

    // libzip reads the added files only now; name the one that went missing meanwhile.
    for (const QString& file : std::as_const(m_added)) {
        if (!QFileInfo(file).isFile())
            abandon(QStringLiteral("%1 : le fichier « %2 » n'existe plus.").arg(cannotWrite, shown(file)));
    }

    // Counted now because a successful zip_close() frees the handle.
    const bool empty = zip_get_num_entries(m_zip, 0) == 0;
    if (zip_close(m_zip) < 0)
        abandon(QStringLiteral("%1 : %2.").arg(cannotWrite, zipErrorText(zip_get_error(m_zip))));
    m_zip = nullptr;

    // libzip deletes an archive left without entries instead of writing it: write the bare
    // end-of-central-directory record, which is what an empty zip file is.
    if (empty) {
        QFile file(temp);
        // The record is 22 bytes long: the 4-byte signature, then 18 zero bytes for counts, sizes,
        // offset and comment length, all 0 in an empty archive.
        QByteArray record("PK\x05\x06", 4);
        record.append(18, '\0');
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(record) != record.size()
            || !file.flush())
            abandon(QStringLiteral("%1 : %2.").arg(cannotWrite, file.errorString()));
    }

    {
        // The content must reach the disk before the rename; otherwise a power cut could leave the
        // final name on an incomplete file.
        Descriptor fd(::open(QFile::encodeName(temp).constData(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0 || ::fsync(fd.get()) != 0)
            abandon(QStringLiteral("%1 : %2.").arg(cannotWrite, systemText(errno)));
    }
    // rename() replaces an existing destination in one step, so other programs find either the old
    // archive or the new one.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        abandon(QStringLiteral("%1 : %2.").arg(cannotWrite, systemText(errno)));
    syncFolder(QFileInfo(path).path());
    reset();
}

// Drops the archive without writing it and can be called in any state, even twice. Libzip lets go
// of the temporary file before it is deleted, and reset() comes last because it clears the path.
void ZipArchive::discard()
{
    if (m_zip)
        zip_discard(m_zip);
    if (!m_tempPath.isEmpty())
        QFile::remove(m_tempPath);
    reset();
}
