#include "quote/ChangementQuantitePrix.h"

#include "platform/Dialogs.h"
#include "quote/CodesEtapes.h"
#include "quote/DevisCourant.h"
#include "quote/Disponibilite.h"
#include "quote/ResumeDevis.h"
#include "quote/RorUzo.h"
#include "quote/SaisieArticle.h"

namespace {

// The quantity as the grid shows it (a NULL reads as 0).
Decimal quantiteAffichee(const QVariant& lue)
{
    return lue.isNull() ? Decimal() : Decimal::depuisDouble(lue.toDouble()).value_or(Decimal()).arrondi(3);
}

// The price goes to the price library under the article's label and unit (its first row
// with a unit), once the command commits.
bool noterPrixArticle(DevisCourant& devis, const QVariant& metreA, const Decimal& prix)
{
    try {
        const auto q = devis.requete(QStringLiteral("SELECT Libelle, Unite FROM %1 WHERE (MetreA = :MetreA) AND (Unite IS NOT NULL) "
                                                    "ORDER BY Ligne LIMIT 1").arg(devis.tableSql()));
        q->setParam(QStringLiteral(":MetreA"), metreA);
        q->open();
        if (q->isEmpty())
            return false;
        devis.noterPrix(q->value(QStringLiteral("Libelle")).toString(), q->value(QStringLiteral("Unite")).toString(), prix);
        return true;
    } catch (const std::exception&) {
        return false;   // the price stands; only the library misses it
    }
}

}  // namespace

bool articleAvecPhases(DevisCourant& devis, const QVariant& metreA)
{
    const auto q = devis.requete(QStringLiteral("SELECT 1 FROM %1 WHERE (Ref = 'M') AND (MetreA = :MetreA) LIMIT 1").arg(devis.tableSql()));
    q->setParam(QStringLiteral(":MetreA"), metreA);
    q->open();
    return !q->isEmpty();
}

bool confirmerQuantitePrix(Dialogs& dialogs, const Decimal& prix, const Decimal& quantite)
{
    if (prix.estNul() && !dialogs.question(QStringLiteral("Attention, le prix est nul, voulez-vous continuer ?")))
        return false;
    if (quantite.estNul() && !dialogs.question(QStringLiteral("Attention, la quantité est nulle, voulez-vous continuer ?")))
        return false;
    return true;
}

bool ecrireQuantitePrix(DevisCourant& devis, const QVariant& metreA, const Decimal& prix,
                        const std::optional<Decimal>& quantite, const QVariant& quantiteLue)
{
    const QString t = devis.tableSql();
    const QString lignes = QStringLiteral(" WHERE (MetreA = :MetreA) AND ((Unite IS NOT NULL) OR (Ref = 'M'))");
    // The articles this price makes priced, for the counts the totals show (when they are
    // kept): read before, through the index on MetreA.
    std::optional<int> nouveauxChiffres;
    if (devis.comptesSuivis()) {
        try {
            nouveauxChiffres = ResumeDevis::nonChiffresDe(*devis.requete(), devis.Dir.Devis().table, metreA);
        } catch (const std::exception&) {
            // Not known: the next Recalcul reads the counts again.
        }
    }
    const auto proc = devis.requete();
    const bool ecrits = devis.executer(Etapes::Regle::UneParUne, CodeEtape::TotalLigne, [&](Etapes& etapes) {
        etapes(CodeEtape::EcriturePrix, [&] {
            // Each phase keeps its own quantity: the article's is their sum.
            const bool avecQuantite = quantite && !articleAvecPhases(devis, metreA);
            QString sql = QStringLiteral("UPDATE %1 SET ").arg(t);
            if (avecQuantite)
                sql += QStringLiteral("Q = :Q, ");
            sql += QStringLiteral("P1 = :P1");
            // Compared as shown, so that the same quantity typed again is no change.
            if (quantite && quantite->arrondi(3) != quantiteAffichee(quantiteLue))
                sql += QStringLiteral(",QModif = True");
            proc->setSql(sql + lignes);
            if (avecQuantite)
                proc->setParam(QStringLiteral(":Q"), QVariant::fromValue(quantite->arrondi(3)));
            proc->setParam(QStringLiteral(":P1"), QVariant::fromValue(prix.arrondi(2)));
            proc->setParam(QStringLiteral(":MetreA"), metreA);
            proc->execSql();
            noterPrixArticle(devis, metreA, prix);
        });
        // Phase rows too, which Recalcul does not compute.
        etapes(CodeEtape::TotalLigne, [&] {
            const QString total = QStringLiteral("PRODUIT(Q, P1, 2)");
            proc->setSql(QStringLiteral("UPDATE %1 SET T1 = %2, %3").arg(t, total, DevisCourant::affectationsCategories(total))
                              + lignes);
            proc->setParam(QStringLiteral(":MetreA"), metreA);
            proc->execSql();
        });
    });
    if (ecrits && nouveauxChiffres)
        devis.prixEcrits(*nouveauxChiffres);
    return ecrits;
}

bool validerQuantitePrix(DevisCourant& devis, const LigneSelectionnee& article, const Decimal& prix, const Decimal& quantite,
                         std::optional<Bornes::Champ>* champRefuse)
{
    try {
        if (!confirmerQuantitePrix(devis.dialogs, prix, quantite))
            return false;
    } catch (const std::exception&) {
        // A failed check lets the statements run.
    }
    const QString nom = Bornes::nomRangee(article.Code.toString(), article.Libelle.toString(), article.Ligne.toLongLong());
    const auto refus = [&](Bornes::Champ champ) {
        if (champRefuse)
            *champRefuse = champ;
        return false;
    };
    if (const std::optional<Bornes::Depassement> d = Bornes::verifier(
            quantite, prix, Decimal::depuisDouble(tauxTva(article.TauxTVA.toInt())).value_or(Decimal()), nom)) {
        devis.dialogs.error(d->message);
        return refus(d->champ);
    }
    bool recalcule = true;
    const DevisCourant::Issue issue = devis.commande(QStringLiteral("Chiffrer l'article"), CodeEtape::TotalLigne, [&] {
        devis.exigerRangee(article);
        // Only the article's group changes: unless the sums of the lots are not known, its
        // totals move by its difference instead of being summed again over the quote.
        const std::optional<DevisCourant::Article> groupe = devis.noterArticle(article.MetreA);
        ecrireQuantitePrix(devis, article.MetreA, prix, quantite, article.Q);
        try {
            devis.recalculerApres(groupe, article.Ligne);
        } catch (const std::exception&) {
            recalcule = false;
        }
    });
    if (issue == DevisCourant::Issue::Refusee)
        return refus(Bornes::Champ::Prix);
    return issue == DevisCourant::Issue::RangeeChangee || recalcule;
}
