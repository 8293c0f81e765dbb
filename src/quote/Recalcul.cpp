// The recalculation of the totals: the phase sums of the articles, their category amounts,
// the sums of the total rows, and the indexes that serve them.
#include "quote/DevisCourant.h"
#include "quote/CodesEtapes.h"

#include "platform/Dialogs.h"
#include "quote/Bornes.h"
#include "quote/RorUzo.h"

#include <utility>

// A few set-wide statements whatever the size of the quote: each sum is a correlated
// sub-select served by an index of the table's own file. SQLite evaluates every right-hand
// side of an UPDATE on the old row, so the amounts with tax are written from the rounded
// values explicitly. Products and sums are the engine's exact decimal ones (PRODUIT,
// POURCENTAGE, ADDITION, SOMME), rounded to the column's decimals.

namespace {

// "CREATE INDEX IF NOT EXISTS <schema>."<table>_<suffix>" ON "<table>"(<columns>)":
// an index lives in the file of its table.
QString indexSql(const EdbDatabase& db, const QString& table, const QString& suffixe, const QString& colonnes)
{
    const QString schema = db.schemaOf(table);
    const QString nom = quoteIdentifier(table + QLatin1Char('_') + suffixe);
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1%2 ON %3(%4)")
        .arg(schema.isEmpty() ? QString() : quoteIdentifier(schema) + QLatin1Char('.'), nom, quoteIdentifier(table),
             colonnes);
}

const QString colonnesCategories =
    QStringLiteral("HTN1, HTR1, HTE1, TVAN1, TVAR1, TVAE1, TTCN1, TTCR1, TTCE1");

// The nine category amounts from `totalHt` (an SQL expression of an amount with two
// decimals), in the order of colonnesCategories: the VAT is rounded on the row, the amount
// with tax adds that rounded VAT, both in exact decimals.
QStringList montantsCategories(const QString& totalHt)
{
    QStringList montants;
    const QString tva = QStringLiteral("POURCENTAGE(%1, TVA, 2)").arg(totalHt);
    for (int c = 0; c < 3; ++c)
        montants << QStringLiteral("CASE WHEN TauxTVA = %1 THEN %2 ELSE 0 END").arg(c).arg(totalHt);
    for (int c = 0; c < 3; ++c)
        montants << QStringLiteral("CASE WHEN TauxTVA = %1 THEN %2 ELSE 0 END").arg(c).arg(tva);
    for (int c = 0; c < 3; ++c)
        montants << QStringLiteral("CASE WHEN TauxTVA = %1 THEN ADDITION(%2, %3, 2) ELSE 0 END").arg(c).arg(totalHt, tva);
    return montants;
}

}  // namespace

QString DevisCourant::affectationsCategories(const QString& totalHt)
{
    const QStringList colonnes = colonnesCategories.split(QLatin1String(", "));
    const QStringList montants = montantsCategories(totalHt);
    QStringList affectations;
    for (int i = 0; i < colonnes.size(); ++i)
        affectations << colonnes.at(i) + QLatin1String(" = ") + montants.at(i);
    return affectations.join(QLatin1String(", "));
}

const ResumeDevis::Comptes& DevisCourant::comptesArticles()
{
    if (!m_comptes)
        m_comptes = ResumeDevis::lireComptes(*requete(), Dir.Devis().table);
    return *m_comptes;
}

void DevisCourant::prixEcrits(int n)
{
    if (!m_comptes)
        return;
    m_comptes->chiffres += n;
    m_comptes->nonChiffres -= n;
    m_seulementDesPrix = true;
}

void DevisCourant::creerIndex()
{
    const QString table = Dir.Devis().table;
    const auto q = requete();
    for (const auto& [suffixe, colonnes] : {std::pair{"Lot", "Lot"}, std::pair{"Ref", "Ref"}, std::pair{"MetreA_Lot", "MetreA, Lot"}}) {
        q->setSql(indexSql(DB1, table, QLatin1String(suffixe), QLatin1String(colonnes)));
        q->execSql();
    }
}

void DevisCourant::Recalcul(const QVariant& ligneRetour)
{
    const QString t = tableSql();
    const auto proc = requete();
    const auto sql2 = requete();

    // 1. The grid row to come back to.
    try {
        const QVariant ligne = ligneRetour.isNull() ? QSZav.value(QStringLiteral("Ligne")) : ligneRetour;
        if (!ligne.isNull())
            ligneMemorisee = ligne;
    } catch (const std::exception&) {
        // No current row: the row remembered by the previous run stays.
    }
    // 3. Phase test: a failure reaches the calling command.
    const bool phases = contientPhases();
    // The quote as it is now: a command may have added the first phase row or deleted the
    // last one since the quote was attached.
    phasesPresentes = phases;

    // Every statement computes its values for all its rows but writes only the rows whose
    // values change (a price typed changes a handful): the commit then writes a few pages
    // instead of the whole table. Comparing with IS NOT is exact: the decimal columns store
    // an integral value as an integer and any other as the double written, so a row left
    // alone holds what the write would have stored.
    const auto calculs = [&](Etapes& etape) {
        if (phases) {
            etape(CodeEtape::IndexTotaux, [&] { creerIndex(); });
            // Only an article that has phase rows takes their sums: any other keeps the
            // quantity it was received or typed with (deleting an article's last phase row
            // clears its quantity and amount there).
            etape(CodeEtape::SommesPhases, [&] {
                const QString phasesDe = QStringLiteral(
                    "FROM %1 AS P WHERE (P.Ref = 'M') AND (P.MetreA = %1.MetreA) AND (P.Lot = %1.Lot)").arg(t);
                const QString sommes = QStringLiteral("(SELECT SOMME(P.Q, 3), SOMME(P.T1, 2) %1)").arg(phasesDe);
                sql2->setSql(QStringLiteral("UPDATE %1 SET (Q, T1) = %2 WHERE (Unite IS NOT NULL) "
                                                "AND EXISTS (SELECT 1 %3) AND ((Q, T1) IS NOT %2)")
                                     .arg(t, sommes, phasesDe));
                sql2->execSql();
            });
        }
        etape(CodeEtape::MontantsCategories, [&] {
            const QString montants = QLatin1Char('(') + montantsCategories(QStringLiteral("T1")).join(QLatin1String(", "))
                                     + QLatin1Char(')');
            sql2->setSql(QStringLiteral("UPDATE %1 SET (%2) = %3 WHERE (Unite IS NOT NULL) AND ((%2) IS NOT %3)")
                                 .arg(t, colonnesCategories, montants));
            sql2->execSql();
        });
        // The indexes that serve the next statements, the phase test and the tool bar's
        // statements on one article.
        etape(CodeEtape::ListeTotaux, [&] {
            proc->setSql(QStringLiteral("SELECT Ligne,Lot,Ref FROM %1 WHERE (Ref = 'T') OR (Ref = 'o') OR (Ref = 'v')").arg(t));
            proc->open();
            creerIndex();
        });
        etape(CodeEtape::TotauxAZero, [&] {
            sql2->setSql(QStringLiteral(
                "UPDATE %1 SET (T1, %2) = (0, 0, 0, 0, 0, 0, 0, 0, 0, 0) "
                "WHERE ((Ref = 'T') OR (Ref = 'v') OR (Ref = 'o') OR (Ref = 'd')) "
                "AND ((T1, %2) IS NOT (0, 0, 0, 0, 0, 0, 0, 0, 0, 0))").arg(t, colonnesCategories));
            sql2->execSql();
        });
        // The sums of each lot, computed once for all its total rows. A lot without articles
        // gets NULL totals (no row of sums); no VAT is computed on a total, it only adds
        // the rounded amounts of its articles.
        etape(CodeEtape::SommesLots, [&] {
            QStringList sommes, lues;
            for (const QString& c : colonnesCategories.split(QLatin1String(", "))) {
                sommes << QStringLiteral("SOMME(%1, 2) AS %1").arg(c);
                lues << QStringLiteral("S.") + c;
            }
            sql2->setSql(QStringLiteral(
                "WITH S AS MATERIALIZED (SELECT Lot, %3 FROM %1 WHERE (Unite IS NOT NULL) GROUP BY Lot) "
                "UPDATE %1 SET (T1, %2) = (SELECT ADDITION(ADDITION(S.HTN1, S.HTR1, 2), S.HTE1, 2), %4 "
                "FROM S WHERE S.Lot = %1.Lot) "
                "WHERE (Ref = 'T') OR (Ref = 'o') OR (Ref = 'v')")
                                 .arg(t, colonnesCategories, sommes.join(QLatin1String(", ")), lues.join(QLatin1String(", "))));
            sql2->execSql();
        });
    };

    // The quote is never left half recalculated, nor with an amount a stored value cannot
    // keep to the cent: then none of the run stays, and inside a command none of the command.
    try {
        executer(Etapes::Regle::UneParUne, CodeEtape::SommesLots, [&](Etapes& etapes) {
            calculs(etapes);
            if (const std::optional<QString> message = montantHorsBornes())
                throw Bornes::Depassement{Bornes::Champ::Montant, *message};
        });
    } catch (const Bornes::Depassement& d) {
        if (m_commandesEnCours > 0) {
            m_refus = d.message;   // the command's transaction undoes the rest and says so
            return;
        }
        dialogs.error(d.message);
        m_comptes.reset();
        return;
    }
    if (!std::exchange(m_seulementDesPrix, false))
        m_comptes.reset();   // another command changed the quote: read the counts again
    Q_EMIT totauxChanges();

    // 9.-10. Back on the remembered row, then on to the next row with a unit (or the last
    // row). The display is reset once; each row passed still fires the scroll handling.
    if (!grilleAffichee)
        return;
    QSZav.disableControls();
    struct Reactive {
        EdbQuery& q;
        ~Reactive() { q.enableControls(); }
    } reactive{QSZav};
    try {
        QSZav.refresh();
        QSZav.locate(QStringLiteral("Ligne"), ligneMemorisee);
    } catch (const std::exception&) {
        // The grid stays as it was; the next command reads it again.
    }
    try {
        QSZav.next();
        while (!QSZav.eof() && QSZav.text(QStringLiteral("Unite")).isEmpty())
            QSZav.next();
    } catch (const std::exception&) {
        // Moving on is a convenience: the grid stays on the remembered row.
    }
}

std::optional<QString> DevisCourant::montantHorsBornes()
{
    QStringList conditions;
    for (const QString& c : (QStringLiteral("T1, ") + colonnesCategories).split(QLatin1String(", ")))
        conditions << QStringLiteral("(ABS(%1) > :borne)").arg(c);
    const auto q = requete(QStringLiteral("SELECT Ligne, Code, Libelle FROM %1 WHERE %2 ORDER BY Ligne LIMIT 1")
                               .arg(tableSql(), conditions.join(QLatin1String(" OR "))));
    q->setParam(QStringLiteral(":borne"), QVariant::fromValue(Bornes::montantMax()));
    q->open();
    if (q->isEmpty())
        return std::nullopt;
    return Bornes::messageMontant(Bornes::nomRangee(q->text(QStringLiteral("Code")), q->text(QStringLiteral("Libelle")),
                                                    q->value(QStringLiteral("Ligne")).toLongLong()));
}

