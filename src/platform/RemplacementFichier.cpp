/*
 * Resolves the target, creates a hidden, randomly named copy in the same folder, has the callback
 * fill it, then syncs it, renames it and syncs the folder. A failed write or rename deletes the
 * copy before returning false. The byte-array overload only supplies a callback and goes through
 * the same steps.
 */
#include "platform/RemplacementFichier.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::filesystem::path cheminNatif(const QString& chemin)
{
    return std::filesystem::path(QFile::encodeName(chemin).toStdString());
}

// Makes the rename itself durable, since the new name is an entry of the folder; a failure here is
// ignored, the file being already replaced by then.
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

}  // namespace

bool remplacerFichier(const QString& chemin, const std::function<bool(QFile&)>& ecrire,
                      const std::function<void(const QString&, const QString&)>& avantRenommage)
{
    QString cible = chemin;
    const QFileInfo infoLien(chemin);
    // Renaming over the link would replace the link itself, not the file it points to.
    if (infoLien.isSymLink())
        cible = infoLien.symLinkTarget();
    const QFileInfo info(cible);
    const QString dossier = info.absolutePath();
    if (!QFileInfo(dossier).isDir())
        return false;

    QFile copie;
    bool ouverte = false;
    // NewOnly refuses an existing name, so a collision draws another number; for registre.ini, 42
    // gives ".registre.ini.0000002a.tmp".
    for (int essai = 0; essai < 16 && !ouverte; ++essai) {
        const QString nom = QStringLiteral("%1/.%2.%3.tmp")
                                .arg(dossier, info.fileName())
                                .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
        copie.setFileName(nom);
        ouverte = copie.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    if (!ouverte)
        return false;

    const QFileDevice::Permissions droits = info.exists()
        ? QFile::permissions(cible)
        : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
           | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    copie.setPermissions(droits);

    // flush() empties QFile's own buffer first, as fsync only covers what the system has already
    // received.
    bool ecrite = ecrire(copie) && copie.flush();
#ifdef Q_OS_UNIX
    // The rename must not reach the disk before the data it points to (written through this
    // handle or by name: both are the same file).
    ecrite = ecrite && ::fsync(copie.handle()) == 0;
#endif
    copie.close();
    if (!ecrite || copie.error() != QFileDevice::NoError) {
        QFile::remove(copie.fileName());
        return false;
    }

    if (avantRenommage)
        avantRenommage(copie.fileName(), cible);

    std::error_code erreur;
    // Unlike QFile::rename, this replaces an existing target; the copy lies in the target's folder
    // because a rename cannot cross file systems.
    std::filesystem::rename(cheminNatif(copie.fileName()), cheminNatif(cible), erreur);
    if (erreur) {
        QFile::remove(copie.fileName());
        return false;
    }
    synchroniserDossier(dossier);
    return true;
}

bool remplacerFichier(const QString& chemin, const QByteArray& donnees,
                      const std::function<void(const QString&, const QString&)>& avantRenommage)
{
    return remplacerFichier(
        chemin, [&](QFile& copie) { return copie.write(donnees) == donnees.size(); }, avantRenommage);
}
