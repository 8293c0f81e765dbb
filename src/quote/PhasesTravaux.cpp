#include "quote/PhasesTravaux.h"

#include "platform/Dialogs.h"
#include "quote/Bornes.h"
#include "quote/CodesEtapes.h"
#include "quote/DevisCourant.h"
#include "quote/Disponibilite.h"
#include "quote/SaisieArticle.h"
#include "util/Fonctions_Orvane.h"

namespace {

// A row of the table as the placement reads it.
struct Rangee {
    bool existe = false;
    QVariant Ligne, Ref, Unite, MetreA, Lot;
};

// The first row, in Ligne order (`ordre` ASC or DESC), that satisfies `condition` on the
// number `n`. The table and not the grid: a filtered grid hides localisations and chapters.
Rangee voisine(DevisCourant& devis, const QString& condition, const char* ordre, const QVariant& n)
{
    const auto proc = devis.requete();
    proc->setSql(QStringLiteral("SELECT Ligne, Ref, Unite, MetreA, Lot FROM %1 WHERE %2 ORDER BY Ligne %3 LIMIT 1")
                          .arg(devis.tableSql(), condition, QLatin1String(ordre)));
    proc->setParam(QStringLiteral(":n"), n);
    proc->open();
    if (proc->isEmpty())
        return {};
    const auto v = [&](const char* nom) { return proc->value(QLatin1String(nom)); };
    return {true, v("Ligne"), v("Ref"), v("Unite"), v("MetreA"), v("Lot")};
}

PlacementPhase placee(int ligne, const QVariant& source, const QString& code)
{
    return {PlacementPhase::Issue::Placee, ligne, source, code};
}

PlacementPhase impossible()
{
    PlacementPhase p;
    p.issue = PlacementPhase::Issue::Impossible;
    return p;
}

// The checks common to both modes, then the confirmation. False when the tool bar stays open.
bool confirmer(Dialogs& dialogs, const SaisiePhase& saisie, const QString& confirmation)
{
    if (saisie.quantite.estNul() && !dialogs.question(QStringLiteral("Attention, la quantité est nulle, voulez-vous continuer ?")))
        return false;
    if (saisie.phase < 0) {
        dialogs.error(QStringLiteral("Vous devez saisir une phase de travaux !"));
        return false;
    }
    return dialogs.question(confirmation);
}

// The quantity typed, and the amount it gives at the price of the row the tool bar was
// opened on, within the bounds; otherwise the error box and false (the tool bar stays open).
bool quantiteDansBornes(Dialogs& dialogs, const SaisiePhase& saisie, const LigneSelectionnee& rangee)
{
    const Decimal prix = rangee.P1.isNull() ? Decimal() : Decimal::depuisDouble(rangee.P1.toDouble()).value_or(Decimal());
    const std::optional<Bornes::Depassement> d = Bornes::verifier(
        saisie.quantite, prix, Decimal::depuisDouble(tauxTva(rangee.TauxTVA.toInt())).value_or(Decimal()),
        Bornes::nomRangee(QString(), rangee.Libelle.toString(), rangee.Ligne.toLongLong()));
    if (d)
        dialogs.error(d->message);
    return !d;
}

}  // namespace

PlacementPhase placementPhase(DevisCourant& devis, const LigneSelectionnee& choisie)
{
    const QString ref = choisie.Ref.toString();
    if (ref == QLatin1String("M"))
        return placee(choisie.Ligne.toInt(), choisie.Ligne, CodeEtape::PhaseSurPhase);
    if (ref == QLatin1String("T") || ref == QLatin1String("v")) {
        const Rangee dessus = voisine(devis, QStringLiteral("(Ligne < :n)"), "DESC", choisie.Ligne);
        // The last article of the lot gets a phase, above its last one.
        if (dessus.Ref.toString() == QLatin1String("M"))
            return placee(dessus.Ligne.toInt(), dessus.Ligne, CodeEtape::PhaseSurTotal);
        // An article without phase rows just above the total: its first phase, between the two.
        if (dessus.existe && !dessus.Unite.isNull())
            return placee(dessus.Ligne.toInt() + 1, dessus.Ligne, CodeEtape::PhaseSurTotal);
        return impossible();
    }
    if (choisie.Unite.isNull() && ref != QLatin1String("L"))
        return {};
    // The article itself, or the first one below the localisation.
    const Rangee article = voisine(devis, QStringLiteral("(Ligne >= :n) AND (Unite IS NOT NULL)"), "ASC", choisie.Ligne);
    if (!article.existe)
        return impossible();
    // Its first phase: copied from the phase it goes above, or from the article when it has
    // none yet.
    const Rangee dessous = voisine(devis, QStringLiteral("(Ligne > :n)"), "ASC", article.Ligne);
    const bool sienne = dessous.Ref.toString() == QLatin1String("M") && !article.MetreA.isNull()
                        && dessous.MetreA == article.MetreA && dessous.Lot == article.Lot;
    return placee(article.Ligne.toInt() + 1, sienne ? dessous.Ligne : article.Ligne, CodeEtape::PhaseSurArticle);
}

bool validerAjoutPhase(DevisCourant& devis, const LigneSelectionnee& choisie, const SaisiePhase& saisie)
{
    const auto proc = devis.requete();
    if (!confirmer(devis.dialogs, saisie, QStringLiteral("Voulez-vous ajouter cette phase de travaux ?")))
        return false;
    if (!quantiteDansBornes(devis.dialogs, saisie, choisie))
        return false;
    bool fermer = true;
    const DevisCourant::Issue issue = devis.commande(QStringLiteral("Ajouter phase de travaux"), CodeEtape::PhaseSurArticle, [&] {
        devis.exigerRangee(choisie);
        PlacementPhase p;
        try {
            p = placementPhase(devis, choisie);
        } catch (const std::exception&) {
            // The rows around cannot be read: no phase is placed.
        }
        if (p.issue == PlacementPhase::Issue::Impossible) {
            devis.dialogs.error(QStringLiteral("Impossible d'ajouter une phase de travaux a cet endroit"));
            fermer = false;
            return;
        }
        std::optional<DevisCourant::Article> groupe;
        if (p.issue == PlacementPhase::Issue::Placee) {
            const QString t = devis.tableSql();
            // The phase joins the group of the row it copies: that group alone is recalculated.
            try {
                const auto source = devis.requete(QStringLiteral("SELECT MetreA FROM %1 WHERE (Ligne = :Source)").arg(t));
                source->setParam(QStringLiteral(":Source"), p.ligneSource);
                source->open();
                if (!source->isEmpty())
                    groupe = devis.noterArticle(source->valueAt(0, 0));
            } catch (const std::exception&) {
                // Recalcul then.
            }
            // The shift and the row that fills its gap, together or not at all.
            const bool inseree = devis.executer(Etapes::Regle::ToutOuRien, p.code, [&](Etapes& etapes) {
                devis.decaler(p.ligne, etapes);
                etapes(p.code, [&] {
                    // The row copied from has moved down with the others when it stood at the place.
                    const int source = p.ligneSource.toInt() >= p.ligne ? p.ligneSource.toInt() + 1 : p.ligneSource.toInt();
                    proc->setSql(QStringLiteral(
                        "INSERT INTO %1 (Ligne,Code,Libelle,Ref,Q,P1,T1,MetreA,Retenue,Verif,TauxTVA,TVA,Lot,QModif,Phase) "
                        "SELECT :Ligne, 'RORUZO', 'Phase ' || :Texte, 'M', :Q, P1, PRODUIT(P1, :Q, 2), MetreA, FALSE, FALSE, "
                        "TauxTVA, TVA, Lot, FALSE, :Phase FROM %1 WHERE (Ligne = :Source)").arg(t));
                    proc->setParam(QStringLiteral(":Ligne"), p.ligne);
                    proc->setParam(QStringLiteral(":Texte"), TexteNettoye(saisie.phaseTexte));
                    proc->setParam(QStringLiteral(":Q"), QVariant::fromValue(saisie.quantite.arrondi(3)));
                    proc->setParam(QStringLiteral(":Phase"), saisie.phase);
                    proc->setParam(QStringLiteral(":Source"), source);
                    proc->execSql();
                });
            });
            // A package article's quantity now differs from the one received; the contractor's
            // own articles have no received quantity.
            if (inseree)
                devis.etape(CodeEtape::PhaseAjoutee, [&] {
                    proc->setSql(QStringLiteral(
                        "UPDATE %1 SET QModif = True WHERE (Unite IS NOT NULL) "
                        "AND (MetreA = (SELECT MetreA FROM %1 WHERE (Ligne = :Ligne))) AND (instr(MetreA, 'RORUZO') = 0)").arg(t));
                    proc->setParam(QStringLiteral(":Ligne"), p.ligne);
                    proc->execSql();
                });
        }
        try {
            devis.recalculerApres(groupe, p.issue == PlacementPhase::Issue::Placee ? QVariant(p.ligne) : choisie.Ligne);
        } catch (const std::exception&) {
            fermer = false;
        }
    });
    if (issue == DevisCourant::Issue::Refusee)
        return false;
    return issue == DevisCourant::Issue::RangeeChangee || fermer;
}

bool validerModificationPhase(DevisCourant& devis, const LigneSelectionnee& rangee, const SaisiePhase& saisie)
{
    const auto proc = devis.requete();
    if (!confirmer(devis.dialogs, saisie, QStringLiteral("Voulez-vous modifier cette phase de travaux ?")))
        return false;
    if (!quantiteDansBornes(devis.dialogs, saisie, rangee))
        return false;
    const QString t = devis.tableSql();
    bool recalcule = true;
    const DevisCourant::Issue issue = devis.commande(QStringLiteral("Modifier la phase de travaux"), CodeEtape::ModificationPhase, [&] {
        devis.exigerRangee(rangee);
        // A phase row and its article change: their group alone is recalculated.
        const std::optional<DevisCourant::Article> groupe = devis.noterArticle(rangee.MetreA);
        const bool ecrite = devis.etape(CodeEtape::ModificationPhase, [&] {
            proc->setSql(QStringLiteral("UPDATE %1 SET Libelle = 'Phase ' || :Texte, Phase = :Phase, Q = :Q, "
                                             "T1 = PRODUIT(P1, :Q, 2) WHERE (Ligne = :n)").arg(t));
            proc->setParam(QStringLiteral(":Texte"), TexteNettoye(saisie.phaseTexte));
            proc->setParam(QStringLiteral(":Phase"), saisie.phase);
            proc->setParam(QStringLiteral(":Q"), QVariant::fromValue(saisie.quantite.arrondi(3)));
            proc->setParam(QStringLiteral(":n"), rangee.Ligne);
            proc->execSql();
        });
        // The quantity at opening as stored, not as shown: 3.125 typed again is no change.
        const Decimal avant = rangee.Q.isNull() ? Decimal() : Decimal::depuisDouble(rangee.Q.toDouble()).value_or(Decimal());
        if (ecrite && saisie.quantite.arrondi(3) != avant)
            devis.etape(CodeEtape::QuantiteModifiee, [&] {
                proc->setSql(QStringLiteral("UPDATE %1 SET QModif = True WHERE (MetreA = :MetreA) AND (Unite IS NOT NULL)").arg(t));
                proc->setParam(QStringLiteral(":MetreA"), rangee.MetreA);
                proc->execSql();
            });
        try {
            devis.recalculerApres(groupe, rangee.Ligne);
        } catch (const std::exception&) {
            recalcule = false;
        }
    });
    if (issue == DevisCourant::Issue::Refusee)
        return false;
    return issue == DevisCourant::Issue::RangeeChangee || recalcule;
}
