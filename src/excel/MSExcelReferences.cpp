// The spreadsheet component: RowCol and the zones it covers.
#include "excel/MSExcelInterne.h"

#include <algorithm>

namespace Excel::Composant {

// The corners come back from lirePlageA1 as typed, so min and max put them in order here: "F9:A1"
// gives rows 0 to 8 and columns 0 to 5. Both corners have the same parts, so testing the first is
// enough before reading the second.
std::optional<ReferenceRowCol> lireReference(const QString& texte)
{
    const auto plage = lirePlageA1(texte, grilleXlsx);
    if (!plage)
        return std::nullopt;
    const CoinA1& a = plage->premier;
    const CoinA1& b = plage->dernier;
    ReferenceRowCol r;
    if (a.ligne && a.colonne) {
        r.zone = {std::min(*a.ligne, *b.ligne), std::min(*a.colonne, *b.colonne), std::max(*a.ligne, *b.ligne),
                  std::max(*a.colonne, *b.colonne)};
    } else if (a.colonne) {
        r.zone = {0, std::min(*a.colonne, *b.colonne), kLignes - 1, std::max(*a.colonne, *b.colonne)};
        r.colonnesEntieres = true;
    } else {
        r.zone = {std::min(*a.ligne, *b.ligne), 0, std::max(*a.ligne, *b.ligne), kColonnes - 1};
        r.lignesEntieres = true;
    }
    return r;
}

ReferenceRowCol reference(const QString& texte)
{
    if (const auto r = lireReference(texte))
        return *r;
    const Classeur& c = classeur();
    // A1 text is tried first, so a defined name spelled like a cell is never looked up.
    const QString nom = cleExistante(c.noms, texte);
    if (!nom.isEmpty()) {
        QString cible = c.noms.value(nom);
        if (cible.startsWith(u'='))
            cible.remove(0, 1);
        // The sheet part is dropped: "='Mes prix'!$A$1:$F$9" leaves "$A$1:$F$9". Without a "!",
        // lastIndexOf gives -1 and the whole text stays.
        cible = cible.mid(cible.lastIndexOf(u'!') + 1);
        if (const auto r = lireReference(cible))
            return *r;
    }
    echouer(QStringLiteral("Référence invalide : %1").arg(texte));
}

Zone zoneUtile(const Feuille& f, const ReferenceRowCol& r)
{
    Zone z = r.zone;
    if (r.colonnesEntieres || r.lignesEntieres) {
        // -1 stands for a sheet without cells: the zone then ends before it starts and counts zero
        // cells. Cell keys are row * kColonnes + column.
        int derniereLigne = -1, derniereColonne = -1;
        for (auto it = f.cellules.cbegin(); it != f.cellules.cend(); ++it) {
            derniereLigne = std::max(derniereLigne, int(it.key() / kColonnes));
            derniereColonne = std::max(derniereColonne, int(it.key() % kColonnes));
        }
        // The last row is the whole sheet's, even when its cell lies outside the requested
        // columns.
        if (r.colonnesEntieres)
            z.ligne2 = derniereLigne;
        if (r.lignesEntieres)
            z.colonne2 = derniereColonne;
    }
    // Counted in 64 bits, as a whole grid overflows an int.
    if (qint64(z.ligne2 - z.ligne1 + 1) * (z.colonne2 - z.colonne1 + 1) > kCellulesMax)
        echouer(QStringLiteral("Zone trop grande : %1 cellules.").arg(qint64(z.ligne2 - z.ligne1 + 1) * (z.colonne2 - z.colonne1 + 1)));
    return z;
}

void selectionner(const QString& RowCol)
{
    const ReferenceRowCol r = reference(RowCol);
    Feuille& f = feuille();
    f.ligneActive = r.zone.ligne1;
    f.colonneActive = r.zone.colonne1;
}

}  // namespace Excel::Composant
