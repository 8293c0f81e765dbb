#include "quote/Variantes.h"

#include "platform/Dialogs.h"
#include "quote/CodesEtapes.h"
#include "quote/DevisCourant.h"
#include "quote/Disponibilite.h"
#include "util/Decimal.h"
#include "util/Fonctions_Orvane.h"

#include <optional>

namespace {

struct Suite {
    Decimal lot;       // the new variant's lot number
    qint64 ligne = 0;  // the number of its header row
};

// The highest lot + 0.01 at two decimals, and the number after the last row; nullopt when
// the highest lot cannot be read (a failed query, a table without lot).
std::optional<Suite> suiteDuDevis(DevisCourant& devis)
{
    const auto proc = devis.requete();
    try {
        proc->setSql(QStringLiteral("SELECT MAX(Lot) AS MaxLot, MAX(Ligne) AS MaxLigne FROM %1").arg(devis.tableSql()));
        proc->open();
        const QVariant maxLot = proc->value(QStringLiteral("MaxLot"));
        const QVariant maxLigne = proc->value(QStringLiteral("MaxLigne"));
        proc->close();
        if (maxLot.isNull())
            return std::nullopt;
        const std::optional<Decimal> lot = Decimal::depuisDouble(maxLot.toDouble());
        if (!lot)
            return std::nullopt;
        return Suite{(*lot + Decimal::depuisEntier(1).divisePuissanceDeDix(2)).arrondi(2), maxLigne.toLongLong() + 1};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

bool ajouterVariante(DevisCourant& devis)
{
    const auto proc = devis.requete();
    const std::optional<QString> nom = devis.dialogs.input(QStringLiteral("Ajout d'une variante"),
                                                           QStringLiteral("Saisissez le nom de la variante :"),
                                                           QStringLiteral("Variante : "));
    if (!nom)
        return false;
    // Without the highest lot the variant's number could be one already in use, and its
    // rows would join that lot.
    const std::optional<Suite> suite = suiteDuDevis(devis);
    if (!suite) {
        devis.dialogs.error(QStringLiteral("Impossible de lire le numéro du dernier lot : la variante n'a pas été ajoutée."));
        return false;
    }
    const QString t = devis.tableSql();
    // Never a header without its total.
    bool ajoutee = false;
    devis.commande(QStringLiteral("Ajouter une variante"), CodeEtape::TotalVariante, [&] {
        ajoutee = devis.executer(Etapes::Regle::ToutOuRien, CodeEtape::TotalVariante, [&](Etapes& etapes) {
            const auto inserer = [&](qint64 ligne, const QString& libelle, const QString& ref) {
                proc->setSql(QStringLiteral("INSERT INTO %1 (Ligne,Code,Libelle,Ref,Retenue,Verif,Lot,QModif) "
                                                 "VALUES (:Ligne, 'RORUZO', :Libelle, :Ref, FALSE, FALSE, :Lot, FALSE)").arg(t));
                proc->setParam(QStringLiteral(":Ligne"), ligne);
                proc->setParam(QStringLiteral(":Libelle"), libelle);
                proc->setParam(QStringLiteral(":Ref"), ref);
                proc->setParam(QStringLiteral(":Lot"), QVariant::fromValue(suite->lot));
                proc->execSql();
            };
            etapes(CodeEtape::EnteteVariante, [&] { inserer(suite->ligne, TexteNettoye(*nom), QStringLiteral("V")); });
            etapes(CodeEtape::TotalVariante, [&] { inserer(suite->ligne + 1, QStringLiteral("Total variante"), QStringLiteral("v")); });
        });
    });
    // The new rows shown, the grid left on its row.
    if (devis.grilleAffichee) {
        try {
            const QVariant ligne = devis.QSZav.recNo() < 0 ? QVariant() : devis.QSZav.value(QStringLiteral("Ligne"));
            devis.QSZav.refresh();
            if (!ligne.isNull())
                devis.QSZav.locate(QStringLiteral("Ligne"), ligne);
        } catch (const std::exception&) {
            // The grid stays as it was; the next command reads it again.
        }
    }
    return ajoutee;
}

bool supprimerVariante(DevisCourant& devis, const LigneSelectionnee& entete)
{
    const auto proc = devis.requete();
    // A whole lot goes: only a variant header names one, whatever the caller was offered.
    if (entete.Ref.toString() != QLatin1String("V"))
        return false;
    if (!devis.dialogs.question(QStringLiteral("Voulez-vous supprimer la variante sélectionnée ?")))
        return false;
    // Its header, total, articles and phases, wherever they stand.
    bool supprimee = false;
    devis.commande(QStringLiteral("Supprimer la variante"), CodeEtape::SuppressionVariante, [&] {
        devis.exigerRangee(entete);
        // No other lot changes: its articles leave the sums when they are known.
        const std::optional<DevisCourant::Article> lot = devis.noterLot(entete.Lot);
        qint64 depuis = 0;   // the rows below its first one keep their numbers
        supprimee = devis.etape(CodeEtape::SuppressionVariante, [&] {
            proc->setSql(QStringLiteral("SELECT MIN(Ligne) AS N FROM %1 WHERE (Lot = :Lot)").arg(devis.tableSql()));
            proc->setParam(QStringLiteral(":Lot"), entete.Lot);
            proc->open();
            depuis = proc->value(QStringLiteral("N")).toLongLong();
            proc->setSql(QStringLiteral("DELETE FROM %1 WHERE (Lot = :Lot)").arg(devis.tableSql()));
            proc->setParam(QStringLiteral(":Lot"), entete.Lot);
            proc->execSql();
            devis.RenumeroterDevis(depuis);
            devis.recalculerApres(lot, entete.Ligne);
        });
    });
    return supprimee;
}
