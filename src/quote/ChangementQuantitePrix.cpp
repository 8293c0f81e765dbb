#include "quote/ChangementQuantitePrix.h"

#include "platform/Dialogs.h"
#include "quote/DevisCourant.h"
#include "util/Fonctions_Orvane.h"

#include <QLocale>

namespace {

// A number formatted for the user, as SQL text: the formats write the user's decimal mark.
QString enSql(const QString& nombre)
{
    QString texte = nombre;
    return texte.replace(QLocale().decimalPoint(), QLatin1String("."));
}

}  // namespace

ArticleSaisi ArticleSaisi::courant(const EdbQuery& grille)
{
    if (grille.recNo() < 0)
        return {};
    return {grille.value(QStringLiteral("Ligne")), grille.value(QStringLiteral("MetreA")), grille.value(QStringLiteral("Q"))};
}

bool confirmerQuantitePrix(Dialogs& dialogs, double prix, double quantite)
{
    if (prix == 0 && !dialogs.question(QStringLiteral("Attention, le prix est nul, voulez-vous continuer ?")))
        return false;
    if (quantite == 0 && !dialogs.question(QStringLiteral("Attention, la quantité est nulle, voulez-vous continuer ?")))
        return false;
    return true;
}

void ecrireQuantitePrix(DevisCourant& devis, const QVariant& metreA, double prix, std::optional<double> quantite,
                        const QVariant& quantiteLue)
{
    const QString t = devis.tableSql();
    const QString lignes = QStringLiteral(" WHERE (MetreA = :MetreA) AND ((Unite IS NOT NULL) OR (Ref = 'M'))");
    devis.etapesEnTransaction(QStringLiteral("004 "), [&] {
        devis.etape(QStringLiteral("003 "), [&] {
            // With phases, each phase keeps its own quantity: the article's is their sum.
            QString sql = QStringLiteral("UPDATE %1 SET ").arg(t);
            if (quantite && !devis.phasesPresentes)
                sql += QStringLiteral("Q = %1, ").arg(enSql(FormatTroisDecimales(*quantite)));
            sql += QStringLiteral("P1 = %1").arg(enSql(FormatDeuxDecimales(prix)));
            // Compared as shown, so that the same quantity typed again is no change.
            if (quantite && FormatTroisDecimales(*quantite) != FormatTroisDecimales(quantiteLue))
                sql += QStringLiteral(",QModif = True");
            devis.PROC.setSql(sql + lignes);
            devis.PROC.setParam(QStringLiteral(":MetreA"), metreA);
            devis.PROC.execSql();
        });
        // Phase rows too, which Recalcul does not compute.
        devis.etape(QStringLiteral("004 "), [&] {
            const QString total = QStringLiteral("ROUND(Q*P1, 2)");
            devis.PROC.setSql(QStringLiteral("UPDATE %1 SET T1 = %2, %3").arg(t, total, DevisCourant::affectationsCategories(total))
                              + lignes);
            devis.PROC.setParam(QStringLiteral(":MetreA"), metreA);
            devis.PROC.execSql();
        });
    });
}

bool validerQuantitePrix(DevisCourant& devis, const ArticleSaisi& article, double prix, double quantite)
{
    try {
        if (!confirmerQuantitePrix(devis.dialogs, prix, quantite))
            return false;
    } catch (const std::exception&) {
        // A failed check lets the statements run.
    }
    ecrireQuantitePrix(devis, article.MetreA, prix, quantite, article.Q);
    try {
        devis.Recalcul(article.Ligne);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
