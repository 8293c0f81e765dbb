#pragma once
// Replacing a file as a whole: the new content is written beside the file, reaches the disk,
// and is then renamed over the file, which is therefore at any moment either whole and old or
// whole and new. A symbolic link is written through and kept.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

// `ecrire` fills the new copy, already created and open for writing in the file's folder
// (a library that writes by name may write to copie.fileName()); false abandons the
// replacement. `avantRenommage` runs between the complete copy and the rename (tests stand
// there). False when the file could not be replaced; the file is then left as it was and the
// copy removed.
bool remplacerFichier(const QString& chemin, const std::function<bool(QFile& copie)>& ecrire,
                      const std::function<void(const QString& copie, const QString& fichier)>& avantRenommage = {});
bool remplacerFichier(const QString& chemin, const QByteArray& donnees,
                      const std::function<void(const QString& copie, const QString& fichier)>& avantRenommage = {});
