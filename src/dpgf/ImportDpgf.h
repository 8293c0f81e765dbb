#pragma once
// "Importer une DPGF": a tender's spreadsheet (.xlsx, .ods, .xls, .csv) made into a quote
// folder of the same kind as a loaded package (catalog and table D0 with the thirty columns),
// with a copy of the source and the map of where each article came from
// (docs/format-paquet.md), then attached as the current quote through the path every command
// that brings a quote takes (DevisCourant::nommerDevis, attacherAutreDevis).
#include "dpgf/AnalyseDpgf.h"
#include "dpgf/LectureDpgf.h"
#include "util/Progression.h"

#include <optional>

class DevisCourant;

namespace Dpgf {

// What the window shows before anything is written: the sheets, the table found (or chosen),
// the title, and the first rows classified as the grid will show them (hidden rows marked).
struct Apercu {
    FormatClasseur format = FormatClasseur::Csv;
    QStringList feuilles;
    Analyse analyse;
};
// Throws ErreurDpgf (not a spreadsheet, encrypted, too large, no table...).
Apercu apercu(const QString& chemin, const Choix& choix = {}, int lignes = 50);

struct Resultat {
    enum class Issue {
        Importe,   // the quote is written and attached
        Annule,    // cancelled, or the existing folder kept: nothing written, nothing changed
    };
    Issue issue = Issue::Annule;
    QString dossier;   // the quote folder
    int articles = 0, variantes = 0;
};

// The name of the quote folder a file imports to: its name without extension, without the
// characters a folder name cannot hold.
QString nomDevisImporte(const QString& chemin);
// The source map's file name in the quote folder.
QString nomCarteSource();

// The whole import. Every check comes first (reading, table, values); a refusal throws
// ErreurDpgf and leaves the settings, the current quote and the quote store as they were.
// `ecraser` answers the question asked when the quote folder exists already (nullopt asks it
// through the dialogs); No keeps the folder and changes nothing. `progression` counts the
// rows written; cancelled, nothing is written.
Resultat importer(DevisCourant& devis, const QString& chemin, const Choix& choix = {},
                  std::optional<bool> ecraser = std::nullopt, const Progression& progression = {});

}  // namespace Dpgf
