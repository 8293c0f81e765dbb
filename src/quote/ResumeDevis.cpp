/*
 * Condenses a quote table into figures, then into words or JSON. lire collects the rows by kind,
 * the article counts and the stored totals in a Resume; texte and json work from that copy alone
 * and run no query. The functions that read take the caller's query and replace its SQL, so
 * whatever result it held is lost. The article counts share one condition on the unit, so that
 * figures taken separately stay comparable.
 */
#include "quote/ResumeDevis.h"

#include "platform/SqlEngine.h"
#include "util/Decimal.h"

#include <QJsonArray>
#include <QLocale>

namespace ResumeDevis {

namespace {
// The order is shared: lire fills Total::montants by position in this list, json takes its keys
// from it, and texte finds an amount by arithmetic on the position. Moving a name here without
// adapting texte would print amounts under the wrong heading.
const char* const colonnesMontants[9] = {"HTN1", "HTR1", "HTE1", "TVAN1", "TVAR1", "TVAE1", "TTCN1", "TTCR1", "TTCE1"};
// Indexed by the value of TauxTVA (0, 1, 2). The rates are labels for display; no amount is worked
// out from them.
const struct {
    const char* nom;
    const char* taux;
} categories[3] = {{"Neuf", "20 %"}, {"Rénovation", "10 %"}, {"Rénovation énergétique", "5,5 %"}};

// A row to price: its unit, trimmed, is not empty (a unit of blanks is no unit).
const char* const aChiffrer = "(TRIM(Unite, char(32, 9, 10, 11, 12, 13, 160)) <> '')";

// The kind of a row as the program handles it (header, title, article, phase...).
const char* const genre =
    "CASE WHEN Ligne = 0 THEN 'entête' WHEN Ligne = 1 THEN 'titre' "
    "WHEN Unite IS NOT NULL THEN (CASE WHEN Ref = 'K' THEN 'article ajouté' ELSE 'article' END) "
    "WHEN Ref = 'M' THEN 'phase' WHEN Ref = 'L' THEN 'localisation' WHEN Ref = 'T' THEN 'total du lot' "
    "WHEN Ref = 'V' THEN 'entête de variante' WHEN Ref = 'v' THEN 'total de variante' "
    "WHEN Ref = 'o' THEN 'autre total' WHEN Ref = 'O' THEN 'autre entête' WHEN Ref = 'd' THEN 'total remis à zéro' "
    "WHEN Code IS NULL THEN 'texte' ELSE 'chapitre' END";

// NULL becomes JSON null and not a zero, so that a total without a value stays distinct from one
// of 0.
QJsonValue montantJson(const QVariant& v)
{
    return v.isNull() ? QJsonValue() : QJsonValue(texteDecimal(v.toDouble(), 2));
}
}  // namespace

// c is used as an index without a check: it must be 0, 1 or 2.
QString nomCategorie(int c)
{
    return QString::fromUtf8(categories[c].nom) + QLatin1Char(' ') + QString::fromUtf8(categories[c].taux);
}

QString montant(const QVariant& v)
{
    return v.isNull() ? QStringLiteral("-") : QLocale().toString(v.toDouble(), 'f', 2);
}

// COUNT(P1) skips NULLs, so one scan gives both counts: 5 articles of which 3 have a P1 give N =
// 5, Chiffres = 3, hence 2 unpriced. MAX over a comparison is 1 as soon as one row matches.
Comptes lireComptes(EdbQuery& q, const QString& table)
{
    q.setSql(QStringLiteral("SELECT COUNT(*) AS N, COUNT(P1) AS Chiffres, MAX(TauxTVA = 0) AS C0, MAX(TauxTVA = 1) AS C1, "
                            "MAX(TauxTVA = 2) AS C2 FROM %1 WHERE %2")
                 .arg(quoteIdentifier(table), QLatin1String(aChiffrer)));
    // An aggregate without GROUP BY returns one row even when no article matches, hence no eof
    // test. The MAX columns are then NULL, which toInt reads as 0: no category is in use.
    q.open();
    Comptes c;
    c.chiffres = q.value(QStringLiteral("Chiffres")).toInt();
    c.nonChiffres = q.value(QStringLiteral("N")).toInt() - c.chiffres;
    for (int k = 0; k < 3; ++k)
        c.categorie[k] = q.value(QStringLiteral("C%1").arg(k)).toInt() == 1;
    q.close();
    return c;
}

// A NULL metreA matches no row, since = is never true of NULL in SQL, and the count is 0.
int nonChiffresDe(EdbQuery& q, const QString& table, const QVariant& metreA)
{
    q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM %1 WHERE (MetreA = :MetreA) AND %2 AND P1 IS NULL")
                 .arg(quoteIdentifier(table), QLatin1String(aChiffrer)));
    q.setParam(QStringLiteral(":MetreA"), metreA);
    q.open();
    const int n = q.value(QStringLiteral("N")).toInt();
    q.close();
    return n;
}

int chiffresParmi(EdbQuery& q, const QString& table, const QList<qint64>& lignes)
{
    // An empty list is answered without running a query. Further down, a line number given twice
    // still counts once, because IN only tests membership.
    if (lignes.isEmpty())
        return 0;
    QStringList n;
    for (qint64 l : lignes)
        n << QString::number(l);
    // The numbers come from qint64 values, so joining them into the SQL needs no quoting.
    q.setSql(QStringLiteral("SELECT COUNT(P1) AS N FROM %1 WHERE (Ligne IN (%3)) AND %2")
                 .arg(quoteIdentifier(table), QLatin1String(aChiffrer), n.join(QLatin1Char(','))));
    q.open();
    const int r = q.value(QStringLiteral("N")).toInt();
    q.close();
    return r;
}

Resume lire(EdbQuery& q, const QString& table, Lecture lecture, const Comptes* connus)
{
    Resume r;
    r.table = table;
    const QString t = quoteIdentifier(table);
    if (lecture == Lecture::Complete) {
        q.setSql(QStringLiteral("SELECT %2 AS Genre, COUNT(*) AS N FROM %1 GROUP BY Genre").arg(t, QString::fromUtf8(genre)));
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const int n = q.value(QStringLiteral("N")).toInt();
            // The kind always has a value, thanks to its ELSE, so each row falls in one group and
            // the groups add up to the table's row count: 1 header, 1 title and 12 articles make
            // 14.
            r.lignes += n;
            r.parGenre[q.text(QStringLiteral("Genre"))] = n;
        }
    }
    // Counts given by the caller also decide categorieUtilisee, so they must be up to date for the
    // categories as well as for the prices.
    const Comptes comptes = connus ? *connus : lireComptes(q, table);
    r.articlesChiffres = comptes.chiffres;
    r.articlesNonChiffres = comptes.nonChiffres;
    for (int c = 0; c < 3; ++c)
        r.categorieUtilisee[c] = comptes.categorie[c];
    // The total rows, in the order of the quote, and each variant's header: both served by the
    // index on Ref ("+" keeps the planner off the index on Lot, which would walk a whole lot).
    QStringList colonnes;
    for (const char* c : colonnesMontants)
        colonnes << QStringLiteral("T.") + QLatin1String(c);
    // Unite IS NULL keeps out an article whose Ref happens to be one of the total letters, in line
    // with the kinds, where the unit is tested before those letters. If a lot has several variant
    // headers, the one with the lowest Ligne gives the label.
    q.setSql(QStringLiteral("SELECT T.Ref, T.Libelle, T.Lot, T.T1, %2, "
                            "ADDITION(ADDITION(T.TVAN1, T.TVAR1, 2), T.TVAE1, 2) AS TvaTotale, "
                            "ADDITION(ADDITION(T.TTCN1, T.TTCR1, 2), T.TTCE1, 2) AS TtcTotal, "
                            "(SELECT V.Libelle FROM %1 AS V WHERE V.Ref = 'V' AND +V.Lot = T.Lot ORDER BY V.Ligne LIMIT 1) "
                            "AS Variante "
                            "FROM %1 AS T WHERE T.Unite IS NULL AND T.Ref IN ('T', 'o', 'v') ORDER BY T.Ligne")
                 .arg(t, colonnes.join(QLatin1String(", "))));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        Total tot;
        tot.ref = q.text(QStringLiteral("Ref"));
        tot.libelle = q.text(QStringLiteral("Libelle"));
        tot.variante = q.text(QStringLiteral("Variante"));
        tot.lot = q.value(QStringLiteral("Lot")).toDouble();
        // Kept as a QVariant, like the amounts below: a conversion to double would turn NULL into
        // 0, and montant could no longer show "-".
        tot.t1 = q.value(QStringLiteral("T1"));
        for (int i = 0; i < 9; ++i)
            tot.montants[i] = q.value(QString::fromLatin1(colonnesMontants[i]));
        tot.tva = q.value(QStringLiteral("TvaTotale"));
        tot.ttc = q.value(QStringLiteral("TtcTotal"));
        r.totaux.append(tot);
    }
    q.close();
    return r;
}

// A Resume read with Lecture::Totaux prints 0 lines and no kinds, as those were not read.
QString texte(const Resume& r)
{
    QString out;
    out += QStringLiteral("Table %1 : %2 lignes\n").arg(r.table).arg(r.lignes);
    for (auto it = r.parGenre.cbegin(); it != r.parGenre.cend(); ++it)
        out += QStringLiteral("  %1 : %2\n").arg(it.key()).arg(it.value());
    out += QStringLiteral("Articles chiffrés : %1, non chiffrés : %2\n").arg(r.articlesChiffres).arg(r.articlesNonChiffres);
    for (const Total& t : r.totaux) {
        // One arg call takes the three texts together, so a "%1" typed in a label is not replaced
        // in its turn.
        out += QStringLiteral("\n%1 (lot %2) : total HT %3\n")
                   .arg(t.libelle, QLocale().toString(t.lot, 'f', 2), montant(t.t1));
        // Amounts lie in three groups of three, one per category: c = 2 takes montants 2, 5 and 8,
        // that is HTE1, TVAE1 and TTCE1.
        for (int c = 0; c < 3; ++c)
            out += QStringLiteral("  %1 (%2) : HT %3, TVA %4, TTC %5\n")
                       .arg(QString::fromUtf8(categories[c].nom), QString::fromUtf8(categories[c].taux),
                            montant(t.montants[c]), montant(t.montants[3 + c]), montant(t.montants[6 + c]));
    }
    return out;
}

// Narrower than Resume: the variant's label, the summed tva and ttc and the categories in use are
// not exported.
QJsonObject json(const Resume& r)
{
    QJsonObject genres;
    for (auto it = r.parGenre.cbegin(); it != r.parGenre.cend(); ++it)
        genres.insert(it.key(), it.value());
    QJsonArray totaux;
    for (const Total& t : r.totaux) {
        QJsonObject o{{QStringLiteral("ref"), t.ref},
                      {QStringLiteral("libelle"), t.libelle},
                      {QStringLiteral("lot"), texteDecimal(t.lot, 2)},
                      {QStringLiteral("T1"), montantJson(t.t1)}};
        for (int i = 0; i < 9; ++i)
            o.insert(QString::fromLatin1(colonnesMontants[i]), montantJson(t.montants[i]));
        totaux.append(o);
    }
    return {{QStringLiteral("table"), r.table},
            {QStringLiteral("lignes"), r.lignes},
            {QStringLiteral("parGenre"), genres},
            {QStringLiteral("articlesChiffres"), r.articlesChiffres},
            {QStringLiteral("articlesNonChiffres"), r.articlesNonChiffres},
            {QStringLiteral("totaux"), totaux}};
}

NonChiffres nonChiffres(EdbQuery& q, const QString& table, int limite)
{
    NonChiffres n;
    const QString t = quoteIdentifier(table);
    // Shared by both queries, so that the count and the list describe the same rows.
    const QString condition = QStringLiteral("WHERE %1 AND P1 IS NULL").arg(QLatin1String(aChiffrer));
    q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM %1 ").arg(t) + condition);
    q.open();
    n.nombre = q.value(QStringLiteral("N")).toInt();
    // SQLite takes a negative LIMIT as no limit, hence the floor at 0. The count ignores the
    // limit: with 35 unpriced articles and a limit of 20, nombre is 35 and premiers holds 20.
    q.setSql(QStringLiteral("SELECT Ligne, Code, Libelle FROM %1 ").arg(t) + condition
             + QStringLiteral(" ORDER BY Ligne LIMIT %1").arg(qMax(0, limite)));
    q.open();
    for (q.first(); !q.eof(); q.next())
        n.premiers.append({q.value(QStringLiteral("Ligne")).toLongLong(), q.text(QStringLiteral("Code")),
                           q.text(QStringLiteral("Libelle"))});
    q.close();
    return n;
}

// Without a code, the label stands alone, with no leading space.
QString designation(const ArticleNonChiffre& a)
{
    return a.code.isEmpty() ? a.libelle : a.code + QLatin1Char(' ') + a.libelle;
}

}  // namespace ResumeDevis
