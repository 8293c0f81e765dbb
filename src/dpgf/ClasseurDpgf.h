#pragma once
// A tender's workbook as the import reads it, whatever its format (.xlsx, .ods, .xls, .csv):
// sheets of cells holding a text, a number, or a formula with the value the workbook stored
// for it; hidden rows and columns; merged blocks. Rows and columns count from 0.
#include "util/Erreur.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

namespace Dpgf {

// Every refusal of the import: a French message that names what is wrong.
class ErreurDpgf : public ErreurZav {
public:
    using ErreurZav::ErreurZav;
};

// The bounds of a file received: past them the import refuses it before reading on.
constexpr qint64 tailleMaxFichier = 50LL * 1024 * 1024;
// The parts of a zipped workbook, inflated one at most and all together: a zip bomb stops there.
constexpr qint64 tailleMaxPartie = 400LL * 1024 * 1024;
constexpr int lignesMax = 200000;
// Columns read: the tables of a tender never go past the first few dozen.
constexpr int colonnesMax = 1024;

struct Cellule {
    // Null, a text (QString) or a number (double); for a formula, the value the workbook
    // stored with it (null when it stored none).
    QVariant valeur;
    bool formule = false;
    // A formula that rounds its result (ROUND, ROUNDUP...): a workbook's amounts computed
    // without one may add up to other cents than the quote's.
    bool arrondie = false;
    bool vide() const { return !formule && (valeur.isNull() || (valeur.typeId() == QMetaType::QString && valeur.toString().trimmed().isEmpty())); }
};

struct Fusion {
    int ligne1 = 0, colonne1 = 0, ligne2 = 0, colonne2 = 0;
};

struct Feuille {
    QString nom;
    QHash<qint64, Cellule> cellules;
    int lignes = 0;      // one past the last row holding a cell
    int colonnes = 0;    // one past the last column holding a cell
    QSet<int> lignesMasquees, colonnesMasquees;
    QList<Fusion> fusions;

    static qint64 cle(int ligne, int colonne) { return qint64(ligne) * colonnesMax + colonne; }
    // The cell as the table reads it: in a block merged down a column, the top cell's
    // (a block merged across columns keeps its value to its first column, so that a
    // description spread over the row does not land in the unit or quantity column).
    const Cellule* cellule(int ligne, int colonne) const;
    // Sets a cell; false when it lies past the bounds (the reader then refuses the file).
    void poser(int ligne, int colonne, const Cellule& c);
    // Once read: the merges resolved into the cells they cover.
    void resoudreFusions();
};

struct Classeur {
    QList<Feuille> feuilles;
};

// "B12": the cell's reference as the workbook's user writes it.
QString referenceCellule(int ligne, int colonne);
// "B" -> 1, "AA" -> 26; -1 when it is no column name (at most three letters).
int colonneDepuisNom(const QString& nom);
QString nomColonne(int colonne);

}  // namespace Dpgf
