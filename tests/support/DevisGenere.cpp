/*
 * Makes up quotes from random draws, writes them to the quote table through SQLite, recalculates
 * them one row at a time and reads back exactly what is stored. A row travels as a map from column
 * name to value, and a column it lacks becomes NULL. The generator leaves amounts that need not
 * agree with each other, so the recalculation has something to put right. Written and read columns
 * both follow the order of TableDevis::colonnes().
 */
#include "DevisGenere.h"

#include "quote/TableDevis.h"

#include <sqlite3.h>

namespace DevisGenere {

// Replaces the whole content of the table. The deletion and the insertions share one transaction,
// which also spares a commit per row.
void ecrire(SqlConnection& c, const QList<Ligne>& lignes)
{
    const QStringList& cols = TableDevis::colonnes();
    QStringList noms, places;
    for (int i = 0; i < cols.size(); ++i) {
        noms << quoteIdentifier(cols.at(i));
        // Numbered places, ?1 for the first column, match the index i + 1 used when binding.
        places << QStringLiteral("?%1").arg(i + 1);
    }
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(t, noms.join(QLatin1Char(',')), places.join(QLatin1Char(',')))
                               .toUtf8();
    c.transaction([&] {
        c.exec(QStringLiteral("DELETE FROM %1").arg(t));
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(c.handle(), sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            c.fail();
        // Finalizes the statement however the lambda is left, by its end or by an exception.
        struct Fin {
            sqlite3_stmt* s;
            ~Fin() { sqlite3_finalize(s); }
        } fin{stmt};
        for (int r = 0; r < lignes.size(); ++r) {
            const Ligne& l = lignes.at(r);
            // SQLite refuses to bind to a statement that has been stepped until it is reset. The
            // reset keeps the old bindings, so every column is bound again for each row, NULL
            // included.
            sqlite3_reset(stmt);
            for (int i = 0; i < cols.size(); ++i) {
                QVariant v = l.value(cols.at(i));
                // A row that does not name its first column is numbered by its position, from 0.
                // The test is on the key's presence, so a NULL given on purpose stays NULL.
                if (i == 0 && !l.contains(cols.at(0)))
                    v = r;
                if (v.isNull()) {
                    sqlite3_bind_null(stmt, i + 1);
                } else if (v.metaType().id() == QMetaType::Bool) {
                    // Binding by type passes on the storage class the test chose, such as integer
                    // 3 or real 3.0; only the column's affinity may still convert it.
                    sqlite3_bind_int(stmt, i + 1, v.toBool() ? 1 : 0);
                } else if (v.metaType().id() == QMetaType::Int || v.metaType().id() == QMetaType::LongLong) {
                    sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
                } else if (v.metaType().id() == QMetaType::Double) {
                    sqlite3_bind_double(stmt, i + 1, v.toDouble());
                } else {
                    const QByteArray s = v.toString().toUtf8();
                    // SQLite must take its own copy, because the byte array is gone at the end of
                    // this block, before the statement is stepped.
                    sqlite3_bind_text(stmt, i + 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
                }
            }
            if (sqlite3_step(stmt) != SQLITE_DONE)
                c.fail();
        }
    });
}

// Each column is selected twice, as its type and as its value, so column i is found at 2i and 2i +
// 1. The unary plus makes the value an expression without a declared type, so it comes back as
// stored and not as the column declares it.
QList<Colonnes> stocke(SqlConnection& c)
{
    QStringList sel;
    for (const QString& col : TableDevis::colonnes())
        sel << QStringLiteral("typeof(%1)").arg(quoteIdentifier(col)) << QStringLiteral("+%1").arg(quoteIdentifier(col));
    EdbQuery q;
    q.setConnection(&c);
    q.setSql(QStringLiteral("SELECT %1 FROM %2 ORDER BY Ligne").arg(sel.join(QLatin1Char(',')), t));
    q.open();
    QList<Colonnes> lignes;
    for (int r = 0; r < q.recordCount(); ++r) {
        Colonnes cols;
        for (int i = 0; i < TableDevis::colonnes().size(); ++i) {
            const QString type = q.valueAt(r, 2 * i).toString();
            const QVariant v = q.valueAt(r, 2 * i + 1);
            // Seventeen significant digits tell any two doubles apart: 0.1 reads
            // "real:0.10000000000000001". The type prefix also separates an integer 3 from a real
            // 3.
            cols.insert(TableDevis::colonnes().at(i),
                        type + QLatin1Char(':') + (type == QLatin1String("real") ? QString::number(v.toDouble(), 'g', 17) : v.toString()));
        }
        lignes << cols;
    }
    return lignes;
}

QStringList brut(SqlConnection& c)
{
    QStringList lignes;
    for (const Colonnes& cols : stocke(c)) {
        QStringList vals;
        // Goes through the column list and not the map, so that every line has its columns in
        // table order.
        for (const QString& col : TableDevis::colonnes())
            vals << col + QLatin1Char('=') + cols.value(col);
        lignes << vals.join(QLatin1Char(' '));
    }
    return lignes;
}

// ---------------------------------------------------------------------------------------
// The recalculation row by row

void recalculLitteral(SqlConnection& c)
{
    // The order matters, as each step reads what the one before wrote: phases into articles,
    // articles into amounts by rate, those into amounts with tax, and all of them into the totals.
    EdbQuery proc, sql2;
    proc.setConnection(&c);
    sql2.setConnection(&c);
    proc.setSql(QStringLiteral("SELECT Ligne FROM %1 WHERE (Ref = 'M')").arg(t));
    proc.open();
    // Without a single phase row in the table, the articles keep their own Q and T1.
    if (proc.recordCount() > 0) {
        proc.setSql(QStringLiteral("SELECT Ligne,MetreA,Lot FROM %1 WHERE (Unite IS NOT NULL)").arg(t));
        proc.open();
        for (proc.first(); !proc.eof(); proc.next()) {
            // A phase counts only when both MetreA and Lot are equal. A NULL MetreA equals nothing
            // in SQL, not even another NULL, so such an article finds no phase.
            sql2.setSql(QStringLiteral("UPDATE %1 SET Q = (SELECT SOMME(Q, 3) FROM %1 WHERE (Ref = 'M') AND (MetreA = :m) AND (Lot = :l)), "
                                       "T1 = (SELECT SOMME(T1, 2) FROM %1 WHERE (Ref = 'M') AND (MetreA = :m) AND (Lot = :l)) "
                                       "WHERE Ligne = :ligne").arg(t));
            sql2.setParam(QStringLiteral(":m"), proc.value(QStringLiteral("MetreA")));
            sql2.setParam(QStringLiteral(":l"), proc.value(QStringLiteral("Lot")));
            sql2.setParam(QStringLiteral(":ligne"), proc.value(QStringLiteral("Ligne")));
            sql2.execSql();
            // recNo() counts from 0, so with three rows the loop is left at 2.
            if (proc.recNo() == proc.recordCount() - 1)
                break;
        }
    }
    // T1 goes to the one column of its rate and the others get 0; a NULL TauxTVA matches no case
    // and leaves 0 in all six.
    c.exec(QStringLiteral("UPDATE %1 SET "
                          "HTN1 = CASE WHEN TauxTVA = 0 THEN T1 ELSE 0 END, "
                          "HTR1 = CASE WHEN TauxTVA = 1 THEN T1 ELSE 0 END, "
                          "HTE1 = CASE WHEN TauxTVA = 2 THEN T1 ELSE 0 END, "
                          "TVAN1 = CASE WHEN TauxTVA = 0 THEN POURCENTAGE(T1, TVA, 2) ELSE 0 END, "
                          "TVAR1 = CASE WHEN TauxTVA = 1 THEN POURCENTAGE(T1, TVA, 2) ELSE 0 END, "
                          "TVAE1 = CASE WHEN TauxTVA = 2 THEN POURCENTAGE(T1, TVA, 2) ELSE 0 END "
                          "WHERE (UNITE IS NOT NULL)").arg(t));
    // Needs a statement of its own: within one UPDATE the right-hand sides still see the old
    // values of the row.
    c.exec(QStringLiteral("UPDATE %1 SET "
                          "TTCN1 = CASE WHEN TauxTVA = 0 THEN ADDITION(HTN1, TVAN1, 2) ELSE 0 END, "
                          "TTCR1 = CASE WHEN TauxTVA = 1 THEN ADDITION(HTR1, TVAR1, 2) ELSE 0 END, "
                          "TTCE1 = CASE WHEN TauxTVA = 2 THEN ADDITION(HTE1, TVAE1, 2) ELSE 0 END "
                          "WHERE (UNITE IS NOT NULL)").arg(t));
    proc.setSql(QStringLiteral("SELECT Ligne,Lot,Ref FROM %1 WHERE (Ref = 'T') OR (Ref = 'o') OR (Ref = 'v')").arg(t));
    proc.open();
    // Rows with Ref 'd' are cleared here but are not in the list just read, so they stay at 0.
    c.exec(QStringLiteral("UPDATE %1 SET T1 = 0, HTN1 = 0, HTR1 = 0, HTE1 = 0, TVAN1 = 0, TVAR1 = 0, TVAE1 = 0, "
                          "TTCN1 = 0, TTCR1 = 0, TTCE1 = 0 "
                          "WHERE ((Ref = 'T') OR (Ref = 'v') OR (Ref = 'o') OR (Ref = 'd'))").arg(t));
    for (int r = 0; r < proc.recordCount(); ++r) {
        proc.moveTo(r);
        // Closes the parenthesis that each "(SELECT" below opens. Rows without Unite are left out,
        // so phases are not counted on top of their article.
        const QString ou = QStringLiteral(" FROM %1 WHERE (Unite IS NOT NULL) AND (Lot = :l))").arg(t);
        QStringList a = {QStringLiteral("T1 = (SELECT ADDITION(ADDITION(SOMME(HTN1, 2), SOMME(HTR1, 2), 2), SOMME(HTE1, 2), 2)") + ou};
        for (const char* col : {"HTN1", "HTR1", "HTE1", "TVAN1", "TVAR1", "TVAE1", "TTCN1", "TTCR1", "TTCE1"})
            a << QStringLiteral("%1 = (SELECT SOMME(%1, 2)").arg(QLatin1String(col)) + ou;
        sql2.setSql(QStringLiteral("UPDATE %1 SET %2 WHERE Ligne = :ligne").arg(t, a.join(QLatin1String(", "))));
        sql2.setParam(QStringLiteral(":l"), proc.value(QStringLiteral("Lot")));
        sql2.setParam(QStringLiteral(":ligne"), proc.value(QStringLiteral("Ligne")));
        sql2.execSql();
    }
}

// ---------------------------------------------------------------------------------------
// Random quotes

QList<Ligne> Generateur::devis(bool phases)
{
    QList<Ligne> lignes;
    lignes << entete() << base(3, QStringLiteral("Titre"), QVariant());
    QList<Ligne> deplacees;   // articles moved away from their lot
    // One to three lots, as bounded() excludes its upper limit; they are numbered 3, 3.01 and
    // 3.02.
    const int lots = 1 + int(m_rng.bounded(3));
    for (int k = 0; k < lots; ++k) {
        const double lot = k == 0 ? 3.0 : 3.0 + k / 100.0;
        QList<Ligne> partie;
        if (k > 0)
            partie << base(lot, QStringLiteral("Variante"), QStringLiteral("V"));
        const int articles = int(m_rng.bounded(7));
        for (int a = 0; a < articles; ++a) {
            if (chance(30))
                partie << base(lot, QStringLiteral("Chapitre"), chance(50) ? QStringLiteral("C") : QStringLiteral("L"));
            const Ligne art = article(lot);
            // The article keeps its lot number but goes to the end of the quote, while its phases
            // stay behind. Rows of a lot are therefore not always next to each other.
            if (chance(10))
                deplacees << art;
            else
                partie << art;
            if (phases && chance(70)) {
                const int n = 1 + int(m_rng.bounded(3));
                for (int p = 0; p < n; ++p)
                    partie << phase(art, chance(10) ? lot + 0.5 : lot);
            }
        }
        QList<Ligne> totaux;
        totaux << garni(base(lot, QStringLiteral("Total"), k == 0 ? QStringLiteral("T") : QStringLiteral("v")));
        if (chance(40))
            totaux << garni(base(lot, QStringLiteral("Sous-total"), QStringLiteral("o")));
        if (chance(40))
            totaux << garni(base(lot, QStringLiteral("Report"), QStringLiteral("d")));
        for (const Ligne& tot : totaux) {
            // The position runs from 0 to the size, both included, so a total may come before the
            // rows it adds up. In an empty part the only choice is 0, which is still a valid
            // place.
            if (chance(30))
                partie.insert(int(m_rng.bounded(partie.size() + 1)), tot);
            else
                partie << tot;
        }
        lignes << partie;
    }
    lignes << deplacees;
    if (phases) {
        bool une = false;
        for (const Ligne& l : lignes)
            une = une || l.value(QStringLiteral("Ref")) == QStringLiteral("M");
        // Asking for phases guarantees at least one phase row. This one is in lot 9, which the
        // loop never uses, and its article is not added, so it belongs to no row of the quote.
        if (!une)
            lignes << phase(article(9), 9);
    }
    return lignes;
}

// Fills the quote to exactly `nombre` rows, provided that number leaves room for the headings and
// totals. With 600, the base lot ends at row 302, the first two variants at 402 and 502, and the
// last takes what remains.
QList<Ligne> Generateur::grand(bool phases, int nombre)
{
    QList<Ligne> lignes;
    lignes << entete() << base(3, QStringLiteral("LOT 3 - CHARPENTE BOIS"), QVariant());
    const int parties = 4;
    int numero = 0;
    for (int k = 0; k < parties; ++k) {
        const double lot = k == 0 ? 3.0 : 3.0 + k / 100.0;
        // The base lot takes half the rows, each variant a sixth.
        const int fin = k == parties - 1 ? nombre : int(lignes.size() + (k == 0 ? nombre / 2 : nombre / 6));
        if (k > 0)
            lignes << base(lot, QStringLiteral("Variante %1").arg(k), QStringLiteral("V"));
        const int reserve = k == 0 ? 3 : 1;   // the totals that close the part
        while (lignes.size() < fin - reserve) {
            // The rows left before the closing totals. When only one is left it becomes a chapter,
            // so an article always has room for at least one phase after it.
            const int place = fin - reserve - int(lignes.size());
            if (chance(8) || place == 1) {
                Ligne ch = base(lot, QStringLiteral("Chapitre %1").arg(numero), chance(20) ? QStringLiteral("L") : QStringLiteral("C"));
                ch.insert(QStringLiteral("Code"), QStringLiteral("3.%1.").arg(numero));
                lignes << ch;
                continue;
            }
            // A variant sometimes takes up an earlier number, as when it replaces an article
            // already listed. qMax keeps the bound above zero while no number has been given;
            // number 42 is written "A00042".
            const QString metre = k > 0 && chance(10) ? QStringLiteral("A%1").arg(m_rng.bounded(qMax(1, numero)), 5, 10, QLatin1Char('0'))
                                                      : QStringLiteral("A%1").arg(numero, 5, 10, QLatin1Char('0'));
            ++numero;
            // Starts from a random article, then overwrites what could be missing or unusual, so
            // each article here has a Ref, a unit and a MetreA.
            Ligne art = article(lot);
            art.insert(QStringLiteral("Ref"), QStringLiteral("A"));
            art.insert(QStringLiteral("Unite"), QStringLiteral("M2"));
            art.insert(QStringLiteral("MetreA"), metre);
            if (art.value(QStringLiteral("TauxTVA")).isNull()) {
                const double tva = art.value(QStringLiteral("TVA")).toDouble();
                // The reverse of the choice made in article(): 20 gives 0, 10 gives 1, and 5.5
                // gives 2.
                art.insert(QStringLiteral("TauxTVA"), tva == 20.0 ? 0 : tva == 10.0 ? 1 : 2);
            }
            if (chance(50))
                art.insert(QStringLiteral("Desc"), QStringLiteral("Fourniture et pose conforme au CCTP, y compris "
                                                                  "toutes sujétions de mise en oeuvre.\r\nRepère %1.").arg(metre));
            lignes << art;
            if (phases && chance(80)) {
                // Two or three phases, cut down to the rows that remain before the totals.
                const int n = qMin(2 + int(m_rng.bounded(2)), fin - reserve - int(lignes.size()));
                for (int p = 0; p < n; ++p)
                    lignes << phase(art, lot);
            }
        }
        // The rows added from here on must match `reserve`: three for the base lot, one for a
        // variant.
        if (k == 0)
            lignes << garni(base(lot, QStringLiteral("Sous-total"), QStringLiteral("o")))
                   << garni(base(lot, QStringLiteral("Report"), QStringLiteral("d")));
        lignes << garni(base(lot, k == 0 ? QStringLiteral("TOTAL LOT 3") : QStringLiteral("Total variante"),
                             k == 0 ? QStringLiteral("T") : QStringLiteral("v")));
    }
    return lignes;
}

Ligne Generateur::entete()
{
    Ligne e = base(3, QStringLiteral("Entête"), QVariant());
    // The value 3 is none of the three categories 0, 1 and 2 that the recalculation handles.
    e.insert(QStringLiteral("TauxTVA"), 3);
    e.insert(QStringLiteral("Retenue"), true);
    return e;
}

// Holds only what every row has; Unite in particular is absent, and so NULL, until article() sets
// it.
Ligne Generateur::base(double lot, const QString& libelle, const QVariant& ref)
{
    return {{QStringLiteral("Libelle"), libelle}, {QStringLiteral("Ref"), ref}, {QStringLiteral("Lot"), lot},
            {QStringLiteral("Verif"), false}, {QStringLiteral("Retenue"), false}, {QStringLiteral("QModif"), false}};
}

// Amounts are put in beforehand so that a column the recalculation should rewrite but forgets
// keeps a value that can be noticed.
Ligne Generateur::garni(Ligne l)
{
    for (const char* col : {"T1", "HTN1", "HTR1", "HTE1", "TVAN1", "TVAR1", "TVAE1", "TTCN1", "TTCR1", "TTCE1"})
        l.insert(QLatin1String(col), montant());
    return l;
}

void Generateur::prix(Ligne& l, double q)
{
    l.insert(QStringLiteral("Q"), q);
    if (chance(20)) {
        // Stored as NULL explicitly, because garni() may already have put an amount in T1.
        l.insert(QStringLiteral("P1"), QVariant());
        l.insert(QStringLiteral("T1"), QVariant());
    } else {
        // From 0.00 to 4999.99, so a price of zero is possible besides a missing one.
        const double p = double(m_rng.bounded(500000)) / 100.0;
        l.insert(QStringLiteral("P1"), p);
        l.insert(QStringLiteral("T1"), arrondiDecimal(q * p, 2));
    }
}

Ligne Generateur::article(double lot)
{
    const QVariant refs[] = {QStringLiteral("A"), QStringLiteral("K"), QVariant()};
    // The blank unit is deliberately not NULL: the SQL conditions count such a row as an article.
    const char* unites[] = {"U", "M2", "ML", " "};
    Ligne l = garni(base(lot, QStringLiteral("Article"), refs[m_rng.bounded(3)]));
    l.insert(QStringLiteral("Unite"), QLatin1String(unites[m_rng.bounded(4)]));
    // Only six names, M0 to M5, so articles often share one, even within a lot; some have none at
    // all.
    l.insert(QStringLiteral("MetreA"), chance(10) ? QVariant() : QVariant(QStringLiteral("M%1").arg(m_rng.bounded(6))));
    const int cat = int(m_rng.bounded(3));
    // The rate below still follows `cat`, so a row can have a rate but no category.
    l.insert(QStringLiteral("TauxTVA"), chance(5) ? QVariant() : QVariant(cat));
    l.insert(QStringLiteral("TVA"), cat == 0 ? 20.0 : cat == 1 ? 10.0 : 5.5);
    prix(l, double(m_rng.bounded(1000000)) / 1000.0);
    return l;
}

// Copies the MetreA that ties it to its article, but takes the lot separately so that the caller
// can break the tie. It gets no Unite.
Ligne Generateur::phase(const Ligne& art, double lot)
{
    Ligne l = base(lot, QStringLiteral("Phase"), QStringLiteral("M"));
    for (const char* col : {"MetreA", "TauxTVA", "TVA"})
        l.insert(QLatin1String(col), art.value(QLatin1String(col)));
    prix(l, double(m_rng.bounded(100000)) / 1000.0);
    l.insert(QStringLiteral("Phase"), int(m_rng.bounded(3)));
    return l;
}

QVariant valeurStockee(SqlConnection& c, int ligne, const QString& col)
{
    EdbQuery q;
    q.setConnection(&c);
    q.setSql(QStringLiteral("SELECT +%1 FROM %2 WHERE Ligne = :l").arg(quoteIdentifier(col), t));
    q.setParam(QStringLiteral(":l"), ligne);
    q.open();
    // The text marks a row that does not exist, which a NULL value could not be told from.
    return q.isEmpty() ? QVariant(QStringLiteral("<absente>")) : q.valueAt(0, 0);
}

}  // namespace DevisGenere
