#pragma once
// From a workbook to the rows of a quote: where the table is (sheet, header row, the column
// of each field), what each row of the sheet is (article, chapter, text, variant), and the
// values as the quote holds them. The rules are in docs/import-dpgf.md.
#include "dpgf/ClasseurDpgf.h"
#include "util/Decimal.h"

#include <array>
#include <optional>

namespace Dpgf {

enum class Champ { Code, Libelle, Unite, Quantite, Prix, Montant };
constexpr int nombreChamps = 6;
// "code", "libelle", "unite", "quantite", "prix", "montant": the names of --colonnes.
QString nomChamp(Champ champ);
std::optional<Champ> champDepuisNom(const QString& nom);
// How the messages call a field: "Code (N°, Art., Repère, Code, Réf.)".
QString titresAttendus(Champ champ);

// What the user chose in place of what is found; empty: found.
struct Choix {
    std::optional<QString> feuille;                    // by name
    std::optional<int> ligneEntete;                    // 0-based; -1: no header, data from row 0
    std::array<std::optional<int>, nombreChamps> colonnes{};   // 0-based; -1: none
};

// The table found: sheet, header row, column of each field (-1 when there is none).
struct Tableau {
    int feuille = 0;
    QString nomFeuille;
    int ligneEntete = -1;
    std::array<int, nombreChamps> colonnes{-1, -1, -1, -1, -1, -1};
    int colonne(Champ c) const { return colonnes[size_t(c)]; }
};

// Finds the table: the first sheet holding one (or the chosen sheet), its header row among
// its first 60 rows, each column by its title without regard to case, accents and
// punctuation; a hidden column only when chosen. The label and the unit are required.
// Throws ErreurDpgf naming the missing titles.
Tableau trouverTableau(const Classeur& classeur, const Choix& choix = {});

enum class Genre {
    Article,          // a unit
    Chapitre,         // a code without unit
    Texte,            // any other text: descriptions, notes, sub-totals, VAT, with tax
    EnteteVariante,   // a section "PSE", "Option", "Variante"...: a variant of its own
    TotalVariante,    // closes a variant (written by the import)
    TotalLot,         // the base quote's total (written by the import)
    Masquee,          // hidden in the sheet: skipped (shown in the preview only)
};

// One row of the quote to be, with where it came from.
struct Ligne {
    Genre genre = Genre::Texte;
    int ligneSource = -1;       // row of the sheet (0-based); -1 for the rows the import adds
    QString codeSource;         // the code as the sheet writes it, whole
    QString code;               // its last 11 characters
    QString libelle;            // at most 100 characters, cut at a word
    QString description;        // the whole label when it was cut
    QString unite;              // the unit list's spelling, at most 5 characters
    std::optional<Decimal> quantite;   // rounded to 3 decimals; empty when the sheet has none
    int variante = 0;           // 0: the base quote; n: the n-th variant
    int niveau = 0;             // levels of its code ("3.2.1" has 3)
};

struct Analyse {
    Tableau tableau;
    QString titre;              // from the title block above the header, else empty
    QList<Ligne> lignes;        // in the order of the sheet, hidden rows included
    int articles = 0;
    int variantes = 0;
};

// Reads the rows below the header. `limite` > 0 stops after that many rows (the preview);
// values that cannot be taken (a formula without a stored value, a quantity past the bounds,
// an unknown unit longer than 5 characters) then stop only the full reading. Throws
// ErreurDpgf naming the cell. The lot total row and the variants' total rows are added.
Analyse analyser(const Classeur& classeur, const Tableau& tableau, int limite = 0);

// The unit in the unit list's spelling: m²/m2 -> M2, ml -> ML, u/un -> U, ens -> ENS,
// ft/forfait -> FT...; an unknown unit in capitals; empty when longer than 5 characters.
QString uniteNormalisee(const QString& unite);
// A label cut to 100 characters at a word (the whole label then goes into the description).
QString libelleCoupe(const QString& libelle);
// A quantity as the quote holds it: its 15-significant-digit form rounded to 3 decimals.
Decimal quantiteArrondie(double valeur);
// The quantity a cell gives: a number as above, a text read as a typed number; nullopt when
// there is none (no cell, empty, "-", "PM") or when the text is no number (`lisible` false).
std::optional<Decimal> quantiteDeCellule(const Cellule* cellule, bool* lisible = nullptr);

}  // namespace Dpgf
