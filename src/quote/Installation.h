#pragma once
// Prepares an installation: the folder tree, section [REP] of the settings file beside
// the program, the unit list and a sample package to load at once.
#include <QString>

namespace Installation {

// The default installation folder: ~/ZAV_ENT.
QString dossierParDefaut();

// Creates <dossier>/{DEVIS,ELEVATEDB,TEMP,REPONSES,EXEMPLES}, writes INSTALL, PROG and
// DEVIS of section [REP] in ZAV_ENT.INI beside the program, writes Unit.lst beside the
// program when it is missing, an empty SERVEUR of section [MAJ] (no update server) when the
// key is missing, and drops the sample packages in EXEMPLES. Keeps every other setting. Returns the path of the sample package; throws EngineError on failure.
QString installer(const QString& dossier);

// Writes the unit list Unit.lst into `dossier` when it is missing (an edited list stays);
// returns its path; throws EngineError on failure.
QString ecrireUnites(const QString& dossier);

// The units offered for an added article.
QStringList unitesParDefaut();

}  // namespace Installation
