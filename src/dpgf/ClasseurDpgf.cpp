/*
 * Stores a sheet's cells in a hash keyed by row and column, and converts column numbers to letters
 * and back. Cells go in through poser, which also keeps the sheet's extent; resoudreFusions comes
 * after them, since it fills merged blocks only down to the extent reached. From then on cellule
 * answers for the rows a vertical merge covers with a plain lookup.
 */
#include "dpgf/ClasseurDpgf.h"

namespace Dpgf {

namespace {
// Cells that merges may fill: a block merged down a million rows of a hostile file would
// otherwise be copied cell by cell.
constexpr qint64 cellulesFusionneesMax = 4'000'000;
}

const Cellule* Feuille::cellule(int ligne, int colonne) const
{
    const auto it = cellules.constFind(cle(ligne, colonne));
    return it == cellules.cend() ? nullptr : &*it;
}

void Feuille::poser(int ligne, int colonne, const Cellule& c)
{
    if (ligne < 0 || colonne < 0 || ligne >= lignesMax)
        throw ErreurDpgf(QStringLiteral("La feuille « %1 » a plus de %2 lignes : le fichier est trop grand pour être importé.")
                             .arg(nom)
                             .arg(lignesMax));
    // Columns past the bound hold nothing a table of prices uses: left out.
    if (colonne >= colonnesMax)
        return;
    cellules.insert(cle(ligne, colonne), c);
    lignes = std::max(lignes, ligne + 1);
    colonnes = std::max(colonnes, colonne + 1);
}

void Feuille::resoudreFusions()
{
    qint64 budget = cellulesFusionneesMax;
    for (const Fusion& f : std::as_const(fusions)) {
        if (f.colonne1 < 0 || f.colonne1 >= colonnesMax || f.ligne1 < 0)
            continue;
        const Cellule* haut = cellule(f.ligne1, f.colonne1);
        if (!haut || haut->vide())
            continue;
        // Copied, because the inserts below may rehash the table and leave the pointer dangling.
        const Cellule copie = *haut;
        // A merge declared past the last filled row is cut there, so it doesn't extend the sheet.
        const int fin = std::min(f.ligne2, lignes - 1);
        for (int l = f.ligne1 + 1; l <= fin; ++l) {
            if (--budget < 0)
                throw ErreurDpgf(QStringLiteral("La feuille « %1 » a trop de cellules fusionnées pour être importée.").arg(nom));
            cellules.insert(cle(l, f.colonne1), copie);
        }
    }
}

QString nomColonne(int colonne)
{
    QString nom;
    // Letters have no zero digit, hence c - 1: column 26 starts at c = 27, gives A, then c = 1
    // gives A again, "AA".
    for (int c = colonne + 1; c > 0; c = (c - 1) / 26)
        nom.prepend(QChar(u'A' + (c - 1) % 26));
    return nom;
}

QString referenceCellule(int ligne, int colonne)
{
    return nomColonne(colonne) + QString::number(ligne + 1);
}

int colonneDepuisNom(const QString& nom)
{
    const QString n = nom.trimmed().toUpper();
    if (n.isEmpty() || n.size() > 3)
        return -1;
    int c = 0;
    for (const QChar ch : n) {
        if (ch < u'A' || ch > u'Z')
            return -1;
        c = c * 26 + (ch.unicode() - u'A' + 1);
    }
    // The last name accepted is "AMJ", 1023; "AMK" gives -1.
    return c - 1 < colonnesMax ? c - 1 : -1;
}

}  // namespace Dpgf
