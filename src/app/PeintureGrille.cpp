/*
 * Picks the text colour, background and weight of one grid cell from the row's kind, VAT category
 * and modified mark. A selected row takes a short path that returns early. Any other row passes
 * through a chain of rules where a later one overwrites what an earlier one set, so the order of
 * the tests is their priority.
 */
#include "app/PeintureGrille.h"

namespace PeintureGrille {

StyleCellule style(const LigneGrille& ligne, const QString& champ, bool selectionnee, const QColor& selectionTexte,
                   const QColor& selectionFond)
{
    const QString ref = ligne.Ref.toString();
    const bool montant = champ == QLatin1String("P1") || champ == QLatin1String("T1") || champ == QLatin1String("Code");
    const bool code = champ == QLatin1String("Code");
    StyleCellule s;
    // Copies the background of that moment, so it has to run after the rule that sets the final
    // background.
    auto cacher = [&s] { s.texte = s.fond; };

    if (selectionnee) {
        s = {selectionTexte, selectionFond, false};
        if (ref == QLatin1String("T") || ref == QLatin1String("v"))
            s = {Qt::black, orange, true};
        if (ref == QLatin1String("M") && montant)
            cacher();
        if ((ref == QLatin1String("V") || ref == QLatin1String("v")) && code)
            cacher();
        return s;
    }

    s = {Qt::black, Qt::white, false};
    if (ref == QLatin1String("T") || ref == QLatin1String("v") || ref == QLatin1String("o"))
        s = {Qt::black, jauneClair, true};
    // Only the background changes here: a T row with rate 1 keeps its bold black text, on grey
    // instead of light yellow.
    if (!ligne.TauxTVA.isNull() && ligne.TauxTVA.toInt() == 1)
        s.fond = gris;
    else if (!ligne.TauxTVA.isNull() && ligne.TauxTVA.toInt() == 2)
        s.fond = argent;
    if (ref == QLatin1String("L"))
        s = {Qt::white, vert, false};
    if (ref == QLatin1String("V") || ligne.Ligne.toInt() == 1)
        s = {Qt::white, bleu, true};
    if (ref == QLatin1String("M")) {
        s.texte = sarcelle;
        if (montant)
            cacher();
    }
    if ((ref == QLatin1String("V") || ref == QLatin1String("v")) && code)
        cacher();
    if (ref == QLatin1String("K"))
        s.texte = bleu;
    if (ligne.QModif.toBool())
        s.texte = rouge;
    return s;
}

}  // namespace PeintureGrille
