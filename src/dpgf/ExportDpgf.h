#pragma once
// "Enregistrer la DPGF chiffrée": the prices of a quote imported from a tender's spreadsheet,
// written back into a copy of that spreadsheet, in its own format, for the project manager.
// What goes where comes from the source map written by the import (docs/import-dpgf.md); the
// rules are in docs/export-dpgf.md.
#include "dpgf/AnalyseDpgf.h"
#include "dpgf/ImportDpgf.h"

#include <QStringList>

class DevisCourant;

namespace Dpgf {

// The source map of an imported quote, read back.
struct CarteSource {
    QString source;                 // the copy's file name in the quote folder
    QString original;               // the imported file's name
    QString feuille;                // the table's sheet
    std::array<int, nombreChamps> colonnes{-1, -1, -1, -1, -1, -1};
    struct Article {
        QString metre;              // MetreA
        int ligne = 0;              // row of the sheet, from 0
        QString code;               // as the sheet writes it, whole
    };
    QList<Article> articles;        // in the order of the quote
    int colonne(Champ c) const { return colonnes[size_t(c)]; }
};

// Whether the quote folder holds an imported quote (its source map).
bool estDevisImporte(const QString& dossier);
// Throws ErreurDpgf when the map or the copy is missing or malformed.
CarteSource lireCarte(const QString& dossier);

// "<file name> - <company>.<ext>": the priced spreadsheet's name in the answers folder.
QString nomDpgfChiffree(const CarteSource& carte, const QString& partieEntreprise);

struct Bilan {
    QString fichier;                // the file written
    int prix = 0;                   // articles priced in their cells
    int nonChiffres = 0;            // articles left without a price
    int ajoutes = 0;                // articles of the contractor, on the sheet "Articles ajoutés"
    QStringList quantites;          // quantities changed that could not go to their cell
    QStringList ecarts;             // where the workbook's own sums may differ by rounding
    // What the command tells the user, one paragraph a line.
    QStringList messages() const;
};

// Writes the priced spreadsheet to `sortie`, replaced whole (a failure leaves the previous
// file as it was). Every check and the whole file come first; `progression` may cancel
// before anything is written (the result's `fichier` is then empty). Throws ErreurDpgf.
Bilan exporter(DevisCourant& devis, const QString& sortie, const Progression& progression = {});

}  // namespace Dpgf
