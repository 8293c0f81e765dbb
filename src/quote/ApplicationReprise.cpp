#include "quote/ApplicationReprise.h"

#include "platform/Dialogs.h"
#include "platform/EngineError.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/CodesEtapes.h"
#include "quote/SourcesPrix.h"

namespace Reprise {

namespace {

bool memeArticle(const Article& a, const Article& b)
{
    return a.ligne == b.ligne && a.code == b.code && a.libelle == b.libelle && a.unite == b.unite && a.prix == b.prix;
}

}  // namespace

DevisCourant::Issue appliquer(DevisCourant& devis, const QList<Correspondance>& choisies, int* ecrits)
{
    int n = 0;
    if (ecrits)
        *ecrits = 0;
    bool change = false;
    const DevisCourant::Issue issue = devis.commande(QStringLiteral("Reprendre les prix"), CodeEtape::TotalLigne, [&] {
        // The matches were made on the quote as it was read: an article changed since (by
        // another program, or a command run meanwhile) would take a price meant for another.
        // Checked inside the command, on what it writes over.
        try {
            QHash<QString, Article> actuels;
            for (const Article& a : articlesDuDevis(devis.connexion(), devis.tableSql(), unitesDuProgramme()))
                actuels.insert(a.metreA, a);
            for (const Correspondance& c : choisies) {
                const auto it = actuels.constFind(c.article.metreA);
                if (it == actuels.cend() || !memeArticle(*it, c.article)) {
                    change = true;
                    return;
                }
            }
        } catch (const EngineError&) {
            // Not read: the statements below fail on the same table and say so.
        }
        // Each article's statements find its rows through the index on MetreA.
        try {
            devis.creerIndex();
        } catch (const EngineError&) {
            // Without it the statements read the table, and fail with their own box if it cannot be.
        }
        for (const Correspondance& c : choisies) {
            const Decimal prix = c.prix().arrondi(2);
            if (c.article.prix && c.article.prix->arrondi(2) == prix)
                continue;
            // No quantity: every row keeps its own, and none is marked as changed.
            if (ecrireQuantitePrix(devis, c.article.metreA, prix, std::nullopt, c.article.quantite))
                ++n;
        }
        if (n == 0)
            return;
        try {
            devis.Recalcul();
        } catch (const std::exception&) {
            // Its steps have said what failed.
        }
    });
    if (change) {
        devis.dialogs.error(QStringLiteral("Le devis a changé depuis la recherche des prix : rien n'a été écrit. "
                                           "Recommencez « Reprendre les prix »."));
        return DevisCourant::Issue::RangeeChangee;
    }
    if (ecrits && issue == DevisCourant::Issue::Faite)
        *ecrits = n;
    return issue;
}

}  // namespace Reprise
