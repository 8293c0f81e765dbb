#include "quote/ModificationArticle.h"

#include "platform/Dialogs.h"
#include "quote/CodesEtapes.h"
#include "quote/DevisCourant.h"
#include "quote/Disponibilite.h"
#include "util/Fonctions_Orvane.h"

namespace {

// A stored number exactly as written (a NULL reads as 0).
Decimal nombreLu(const QVariant& lu)
{
    return lu.isNull() ? Decimal() : Decimal::depuisDouble(lu.toDouble()).value_or(Decimal());
}

}  // namespace

SaisieArticle saisieDepuis(const LigneSelectionnee& rangee)
{
    SaisieArticle saisie;
    saisie.libelle = rangee.Libelle.toString();
    saisie.unite = rangee.Unite.toString();
    saisie.quantite = nombreLu(rangee.Q).arrondi(3);
    saisie.prix = nombreLu(rangee.P1).arrondi(2);
    saisie.categorie = categorieTva(rangee.TauxTVA.toInt());   // NULL reads as 0
    saisie.descriptif = rangee.Desc.toString();
    return saisie;
}

bool confirmerModification(Dialogs& dialogs, const SaisieArticle& saisie)
{
    // A quantity of 0 is accepted here.
    return confirmerSaisie(dialogs, saisie, QStringLiteral("Voulez-vous modifier l'article "), false, false);
}

bool validerModification(DevisCourant& devis, const LigneSelectionnee& rangee, const SaisieArticle& saisie,
                         std::optional<Bornes::Champ>* champRefuse)
{
    const auto proc = devis.requete();
    if (!confirmerModification(devis.dialogs, saisie))
        return false;
    const QString nom = Bornes::nomRangee(rangee.Code.toString(), TexteNettoye(saisie.libelle), rangee.Ligne.toLongLong());
    if (!saisieDansBornes(devis.dialogs, saisie, nom, champRefuse))
        return false;
    const DevisCourant::Issue issue = devis.commande(QStringLiteral("Modifier l'article"), CodeEtape::ModificationArticle, [&] {
        devis.exigerRangee(rangee);
        // One article row changes: its group alone is recalculated (its sums moved by the
        // difference) when the sums of the lots are known.
        const std::optional<DevisCourant::Article> groupe = devis.noterArticle(rangee.MetreA);
        devis.etape(CodeEtape::ModificationArticle, [&] {
            // Of all articles, only the contractor's own can be renamed.
            const bool ajoute = rangee.Ref.toString() == QLatin1String("K");
            const Decimal q = saisie.quantite.arrondi(3);
            const Decimal p = saisie.prix.arrondi(2);
            const int categorie = categorieTva(saisie.categorie);
            const QString descriptif = DescriptifPourBase(saisie.descriptif);
            QStringList affectations;
            if (ajoute)
                affectations << QStringLiteral("Libelle = :Libelle") << QStringLiteral("Unite = :Unite");
            affectations << QStringLiteral("Q = :Q") << QStringLiteral("P1 = :P1") << QStringLiteral("T1 = :T1");
            // Against the quantity the row held when the window opened, digit for digit; once
            // set, the mark stays even when the quantity is set back.
            if (q != nombreLu(rangee.Q))
                affectations << QStringLiteral("QModif = True");
            affectations << QStringLiteral("TauxTVA = :TauxTVA") << QStringLiteral("TVA = :TVA")
                         << (descriptif.isEmpty() ? QStringLiteral("Desc = NULL") : QStringLiteral("Desc = :Desc"));
            proc->setSql(QStringLiteral("UPDATE %1 SET %2 WHERE (Ligne = :Ligne)")
                                  .arg(devis.tableSql(), affectations.join(QLatin1String(", "))));
            if (ajoute) {
                proc->setParam(QStringLiteral(":Libelle"), TexteNettoye(saisie.libelle));
                proc->setParam(QStringLiteral(":Unite"), saisie.unite);
            }
            proc->setParam(QStringLiteral(":Q"), QVariant::fromValue(q));
            proc->setParam(QStringLiteral(":P1"), QVariant::fromValue(p));
            proc->setParam(QStringLiteral(":T1"), QVariant::fromValue((q * p).arrondi(2)));
            proc->setParam(QStringLiteral(":TauxTVA"), categorie);
            proc->setParam(QStringLiteral(":TVA"), tauxTva(categorie));
            if (!descriptif.isEmpty())
                proc->setParam(QStringLiteral(":Desc"), descriptif);
            proc->setParam(QStringLiteral(":Ligne"), rangee.Ligne);
            proc->execSql();
            devis.noterPrix(ajoute ? TexteNettoye(saisie.libelle) : rangee.Libelle.toString(),
                            ajoute ? saisie.unite : rangee.Unite.toString(), p);
        });
        try {
            devis.recalculerApres(groupe, rangee.Ligne);
        } catch (const std::exception&) {
            // Each step of it said what failed; the window closes all the same.
        }
    });
    if (issue == DevisCourant::Issue::Refusee) {
        if (champRefuse)
            *champRefuse = Bornes::Champ::Prix;
        return false;
    }
    return true;
}
