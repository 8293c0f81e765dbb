#include "update/Menage.h"

#include "util/Garde.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// Deletes the files of `dossier` (not below it) named like one of `noms`, whatever the
// letter case: a disk with case may hold "version.zip" and "VERSION.ZIP" side by side.
void supprimerNommes(const QString& dossier, const QStringList& noms, const QString& enCours)
{
    // An empty path would be the current folder.
    if (dossier.isEmpty())
        return;
    QFileInfoList fichiers;
    // A folder that cannot be listed has nothing to delete.
    SansEchec([&] {
        fichiers = QDir(dossier).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    });
    for (const QFileInfo& f : std::as_const(fichiers)) {
        // One file that cannot go does not keep the others.
        SansEchec([&] {
            if (noms.contains(f.fileName(), Qt::CaseInsensitive) && !EstProgrammeEnCours(f.filePath(), enCours))
                QFile::remove(f.filePath());
        });
    }
}

const QString kAncien = QStringLiteral("Zav_Ent.old");

} // namespace

bool EstProgrammeEnCours(const QString& chemin, const QString& enCours)
{
    if (enCours.isEmpty())
        return false;
    const QString a = QFileInfo(chemin).canonicalFilePath();
    return !a.isEmpty() && a == QFileInfo(enCours).canonicalFilePath();
}

void FaireMenage(const QString& programme, const QString& temporaire, const QString& enCours)
{
    supprimerNommes(programme, {kAncien}, enCours);
    supprimerNommes(temporaire,
                    {QStringLiteral("version.zip"), QStringLiteral("version.ini"), QStringLiteral("Pelmora"),
                     QStringLiteral("Zav_Ent.minisig")},
                    enCours);
}

void SupprimerRestesMiseAJour(const QString& programme, const QString& temporaire, const QString& enCours)
{
    supprimerNommes(programme, {kAncien}, enCours);
    supprimerNommes(temporaire, {QStringLiteral("Zav_Ent"), QStringLiteral("Zav_Ent.minisig"), QStringLiteral("version.ini"),
                                 QStringLiteral("version.zip")},
                    enCours);
}
