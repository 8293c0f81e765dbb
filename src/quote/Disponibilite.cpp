/*
 * Reads the selected grid row and the state of the quote, then works out from the two which
 * editing commands are open. courante copies the row's fields, actuel gathers the flags, and pour
 * combines them without touching either source. With no row selected, only ajouterVariante can
 * still come out true, since it rests on ajout alone.
 */
#include "quote/Disponibilite.h"

#include "platform/SqlEngine.h"
#include "quote/DevisCourant.h"
#include "quote/RorUzo.h"

#include <QDir>
#include <QFile>

LigneSelectionnee LigneSelectionnee::courante(const EdbQuery& grille)
{
    if (grille.recNo() < 0)
        return {};
    const auto v = [&](const char* nom) { return grille.value(QLatin1String(nom)); };
    return {v("Ref"), v("Ligne"), v("Unite"), v("Code"), v("MetreA"), v("Desc"),
            v("Lot"), v("Libelle"), v("Q"), v("P1"), v("TauxTVA"), v("Phase")};
}

ContexteDevis ContexteDevis::actuel(const DevisCourant& devis)
{
    const ZDevis& d = devis.Dir.Devis();
    return {d.Ajout, d.Quantite, QFile::exists(QDir(d.Rep).filePath(QStringLiteral("BNL.lst"))), devis.phasesPresentes};
}

Disponibilite Disponibilite::pour(const LigneSelectionnee& l, const ContexteDevis& c)
{
    const QString ref = l.Ref.toString();
    // A NULL or non-numeric line number reads as 0, so the tests on ligne > 1 below refuse it.
    const int ligne = l.Ligne.toInt();
    const QString code = l.Code.toString();
    Disponibilite d;
    d.ajouterArticle = c.ajout && (ref == QLatin1String("T") || (ref != QLatin1String("L") && ref != QLatin1String("M") && ligne > 1));
    d.modifierArticle = c.listePhases ? ref == QLatin1String("M") && c.ajout && ligne > 1
                                      : ref != QLatin1String("L") && !l.Unite.toString().isEmpty() && c.quantite && ligne > 1;
    d.supprimerArticle = (ref == QLatin1String("M") || ref == QLatin1String("K"))
                         && (code == QLatin1String("RORUZO") || l.MetreA.toString().contains(QLatin1String("RORUZO")))
                         && c.ajout && ligne > 1;
    // An empty unit that is not NULL still counts as a unit here (unlike the rule above).
    d.ajouterPhase = c.phasesPresentes && c.ajout
                     && (ref == QLatin1String("M") || ref == QLatin1String("L") || ref == QLatin1String("T")
                         || ref == QLatin1String("v") || !l.Unite.isNull());
    d.ajouterVariante = c.ajout;
    d.supprimerVariante = c.ajout && ref == QLatin1String("V");
    return d;
}
