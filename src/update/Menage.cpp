#include "update/Menage.h"

#include "util/ListeFichier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// Deletes the files of `dossier` (not below it) named like one of `noms`, whatever the
// letter case: a disk with case may hold "version.zip" and "VERSION.ZIP" side by side.
void supprimerNommes(const QString& dossier, const QStringList& noms)
{
    // An empty path would be the current folder.
    if (dossier.isEmpty())
        return;
    QFileInfoList fichiers;
    try {
        fichiers = QDir(dossier).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    } catch (...) {
        return;
    }
    for (const QFileInfo& f : std::as_const(fichiers)) {
        try {
            if (noms.contains(f.fileName(), Qt::CaseInsensitive))
                QFile::remove(f.filePath());
        } catch (...) {
        }
    }
}

} // namespace

void FaireMenage(const QString& installation, const QString& temporaire)
{
    try {
        TListeFichier LF;
        LF.setRepertoire(installation);
        LF.setExtension(QStringLiteral("old"));
        LF.setSous_Rep(true);
        LF.setCherche(true);
        for (const QString& chemin : LF.Fichier()) {
            try {
                QFile::remove(chemin);
            } catch (...) {
            }
        }
    } catch (...) {
    }
    supprimerNommes(temporaire, {QStringLiteral("version.zip"), QStringLiteral("version.ini"), QStringLiteral("Pelmora"),
                                 QStringLiteral("Zav_Ent.minisig")});
}

void SupprimerRestesMiseAJour(const QString& programme, const QString& temporaire)
{
    supprimerNommes(programme, {QStringLiteral("Zav_Ent.old")});
    supprimerNommes(temporaire, {QStringLiteral("Zav_Ent"), QStringLiteral("Zav_Ent.minisig"), QStringLiteral("version.ini"),
                                 QStringLiteral("version.zip")});
}
