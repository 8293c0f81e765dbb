#pragma once
// "A1" references, read and written in one place for the spreadsheet component and the
// workbook files: a cell "B12", a block "A1:F9", whole columns "A:Z", whole rows "3:5", a "$"
// before a column or a row making it absolute; in a defined name, the sheet before them
// ("'Mes prix'!$A$1:$F$9").
#include <QString>
#include <QStringList>

#include <optional>

namespace Excel {

// The grid a reference points into; its size bounds the letters and digits a reference has.
struct Grille {
    int lignes, colonnes;
};
// Excel 97-2003's sheet, which the files keep to; the larger one of the spreadsheet component.
constexpr Grille grilleXls{65536, 256};
constexpr Grille grilleXlsx{1048576, 16384};

// One corner: a cell, a column alone or a row alone, each part with its "$".
struct CoinA1 {
    std::optional<int> ligne, colonne;
    bool ligneAbsolue = false, colonneAbsolue = false;
};
// "B12", "$B$12", "B", "$12"...; empty for anything else or outside the grid.
std::optional<CoinA1> lireCoinA1(const QString& texte, Grille grille);
std::optional<CoinA1> lireCoinA1(QStringView texte, Grille grille);
QString texteCoinA1(const CoinA1& coin);
// "A" for 0, "Z" for 25, "AA" for 26...
QString lettresDeColonne(int colonne);

// The two corners of "B12", "A1:F9", "A:Z" or "3:5", of the same kind, as written (the
// second may come before the first); a single cell is its own second corner. Empty for
// anything else: no sheet, no "=", no spaces.
struct PlageA1 {
    CoinA1 premier, dernier;
};
std::optional<PlageA1> lirePlageA1(const QString& texte, Grille grille);

// A reference of a defined name (or of a print area) in the ".xls" grid: a block of one
// sheet, absolute or relative per corner.
struct ReferenceClasseur {
    int feuille = -1;            // index in the workbook; -1: no sheet named
    int ligne1 = 0, ligne2 = 0, colonne1 = 0, colonne2 = 0;
    bool ligne1Absolue = false, ligne2Absolue = false;
    bool colonne1Absolue = false, colonne2Absolue = false;
};
// Reads "=Feuil1!$A$1:$B$2", "A1", "$1:$1", "'Mes prix'!A:Z" (a leading "=" optional);
// empty when the text is no such reference, its corners are reversed, or it names a sheet
// the workbook does not hold.
std::optional<ReferenceClasseur> lireReferenceClasseur(const QString& texte, const QStringList& feuilles);
// Writes it back in Excel's form: whole rows "$1:$1", whole columns "A:Z", one cell "A1";
// with the sheet's name (quoted when needed) when `feuille` names one.
QString texteReferenceClasseur(const ReferenceClasseur& r, const QStringList& feuilles);

}  // namespace Excel
