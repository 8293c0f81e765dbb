#pragma once
// The files of a test: written and read whole, a small tree made, a tree listed.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes `octets` as the whole file, replacing it; false when it could not.
bool ecrireFichier(const QString& chemin, const QByteArray& octets);
// The whole file; "<illisible>" when it cannot be read, so that a missing file never passes
// for an empty one.
QByteArray lireFichier(const QString& chemin);

// A small folder tree made of paths relative to `racine`: a path ending in "/" is an empty
// folder, any other a file of one byte (its folders made as needed). Fails the test when it
// cannot.
void creerArbre(const QString& racine, const QStringList& chemins);
// Every file and folder below `dossier`, relative and sorted: stray files show at a glance.
QStringList listerArbre(const QString& dossier);
