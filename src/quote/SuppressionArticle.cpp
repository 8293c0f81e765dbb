#include "quote/SuppressionArticle.h"

#include "platform/Dialogs.h"
#include "platform/Modifications.h"
#include "quote/CodesEtapes.h"
#include "quote/DevisCourant.h"
#include "quote/Disponibilite.h"

bool supprimerArticle(DevisCourant& devis, const LigneSelectionnee& rangee)
{
    const auto proc = devis.requete();
    // Only what the contractor made here: rows of the received quote stay, whatever the
    // caller was offered.
    const QString ref = rangee.Ref.toString();
    const bool phase = ref == QLatin1String("M");
    const bool ajoutee = rangee.Code.toString() == QLatin1String("RORUZO")
                         || rangee.MetreA.toString().contains(QLatin1String("RORUZO"));
    if ((!phase && ref != QLatin1String("K")) || !ajoutee)
        return false;
    const QString t = devis.tableSql();
    if (!devis.dialogs.question(phase ? QStringLiteral("Voulez-vous supprimer la phase de travaux sélectionnée ?")
                                      : QStringLiteral("Voulez-vous supprimer l'article sélectionné ?")))
        return false;
    devis.commande(QStringLiteral("Supprimer l'article"), CodeEtape::Renumerotation, [&] {
        devis.exigerRangee(rangee);
        // Only its article group changes: its amounts leave the sums of their lots.
        const std::optional<DevisCourant::Article> groupe = devis.noterArticle(rangee.MetreA);
        // The rows below the first one deleted keep their numbers.
        qint64 depuis = rangee.Ligne.toLongLong();
        if (phase) {
            devis.etape(CodeEtape::SuppressionPhase, [&] {
                proc->setSql(QStringLiteral("DELETE FROM %1 WHERE (Ligne = :n)").arg(t));
                proc->setParam(QStringLiteral(":n"), rangee.Ligne);
                proc->execSql();
                // Its article's last phase gone, the article has neither quantity nor amount
                // left: the recalculation leaves an article without phase rows as it is.
                proc->setSql(QStringLiteral(
                    "UPDATE %1 SET Q = NULL, T1 = NULL WHERE (Unite IS NOT NULL) AND (MetreA = :MetreA) AND (Lot = :Lot) "
                    "AND NOT EXISTS (SELECT 1 FROM %1 AS P WHERE (P.Ref = 'M') AND (P.MetreA = :MetreA) AND (P.Lot = :Lot))")
                                      .arg(t));
                proc->setParam(QStringLiteral(":MetreA"), rangee.MetreA);
                proc->setParam(QStringLiteral(":Lot"), rangee.Lot);
                proc->execSql();
            });
        } else {
            // The article and all its phase rows.
            devis.etape(CodeEtape::SuppressionArticle, [&] {
                proc->setSql(QStringLiteral("SELECT MIN(Ligne) AS N FROM %1 WHERE (MetreA = :MetreA)").arg(t));
                proc->setParam(QStringLiteral(":MetreA"), rangee.MetreA);
                proc->open();
                depuis = qMin(depuis, proc->value(QStringLiteral("N")).toLongLong());
                proc->setSql(QStringLiteral("DELETE FROM %1 WHERE (MetreA = :MetreA)").arg(t));
                proc->setParam(QStringLiteral(":MetreA"), rangee.MetreA);
                proc->execSql();
            });
        }
        devis.RenumeroterDevis(depuis);
        try {
            devis.recalculerApres(groupe, rangee.Ligne);
        } catch (const std::exception&) {
            // Each step of it said what failed.
        }
    });
    return true;
}

bool supprimerPrix(DevisCourant& devis)
{
    if (!devis.dialogs.question(QStringLiteral("Voulez-vous supprimer tous les prix unitaires ?")))
        return false;
    devis.commande(QStringLiteral("Supprimer les prix"), CodeEtape::SuppressionPrix, [&] {
        // The table as the last recalculation left it: the rows cleared hold what the
        // recalculation computes from no price, and only the totals are left to compute.
        const bool recalcule = devis.sommesConnues();
        const QStringList colonnes = QStringList{QStringLiteral("P1"), QStringLiteral("T1")} + DevisCourant::colonnesDesCategories();
        const bool efface = devis.etape(CodeEtape::SuppressionPrix, [&] {
            // Most of the table may be written: its pages stay in the cache until the commit.
            cacheDuFichier(devis.connexion(), devis.schemaTable());
            // An article's category amounts at once as the recalculation computes them from
            // no amount (0 in the other categories), so that each row is written once; a row
            // already without them is left alone (neither written nor recorded).
            const QStringList categories = DevisCourant::valeursCategories(QStringLiteral("NULL"));
            devis.ecrireEnBloc(colonnes, QStringList{QStringLiteral("NULL"), QStringLiteral("NULL")} + categories,
                               QStringLiteral("(Unite IS NOT NULL) AND ((P1 IS NOT NULL) OR (T1 IS NOT NULL) OR %1)")
                                   .arg(DevisCourant::categoriesAutresQue(QStringLiteral("NULL"))));
            QStringList nulles;
            for (qsizetype i = 0; i < colonnes.size(); ++i)
                nulles << QStringLiteral("NULL");
            devis.ecrireEnBloc(colonnes, nulles,
                               QStringLiteral("(Unite IS NULL) AND (Ref = 'M') AND ((%1) IS NOT (%2))")
                                   .arg(colonnes.join(QLatin1String(", ")), nulles.join(QLatin1String(", "))));
        });
        try {
            if (recalcule && efface)
                devis.recalculerTotaux(colonnes);
            else
                devis.Recalcul();
        } catch (const std::exception&) {
            // Each step of it said what failed.
        }
    });
    return true;
}
