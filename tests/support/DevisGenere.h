#pragma once
// Generated quotes, written into and read from the quote table, and the row-by-row
// recalculation as the algorithm is written: shared by the tests and the benchmarks.
#include "platform/SqlEngine.h"
#include "util/Decimal.h"

#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QStringList>
#include <QVariantMap>

namespace DevisGenere {

inline const QString table = QStringLiteral("D2");
inline const QString t = QStringLiteral("\"D2\"");

using Ligne = QVariantMap;   // column -> value; Ligne is the position in the list

// A number of a test written as a double literal, as the contractor would type it.
inline Decimal dec(double x)
{
    return Decimal::depuisDouble(x).value();
}

// Replaces every row of the quote table; a row without "Ligne" takes its position in the
// list. Columns a row does not name are NULL (the table has no defaults). One prepared
// statement, so that 32,000 rows take a moment, not a minute.
void ecrire(SqlConnection& c, const QList<Ligne>& lignes);

// Every column of every row as SQLite holds it, "type:value": storage class and exact value
// (doubles with 17 significant digits, so that float noise shows).
using Colonnes = QMap<QString, QString>;

QList<Colonnes> stocke(SqlConnection& c);

// The same, a line of text per row, for comparisons of whole tables.
QStringList brut(SqlConnection& c);
// One value of row `ligne` as SQLite holds it, typed (qlonglong, double, QString or null);
// "<absente>" when there is no such row.
QVariant valeurStockee(SqlConnection& c, int ligne, const QString& col);

// The recalculation row by row, one UPDATE per article and per total row, as the algorithm
// is written: what the pricing benchmark compares the program's set-wide statements with.
// Two adaptations to SQLite:
// - the engine it was written for lets an assignment see the columns assigned before it
//   in the same UPDATE; here the category amounts are written in a first UPDATE and the
//   amounts with tax from them in a second;
// - products and sums go through the engine's exact decimal functions, as the program's.
// Without a transaction around it, every statement is its own write to disk, as the
// algorithm runs.
void recalculLitteral(SqlConnection& c);

// Random quotes, the same for the same seed.
class Generateur {
public:
    explicit Generateur(quint32 graine) : m_rng(graine) {}

    // A small quote that mixes every case the totals must handle: phases (some in another
    // lot than their article), variants, totals before their articles, "d" and "o" rows,
    // NULL prices and categories, articles moved out of their lot, shared and NULL MetreA.
    QList<Ligne> devis(bool phases);

    // A large quote shaped like a real one, of exactly `nombre` rows: a base lot and three
    // variants, chapters and localisations, articles with descriptions, two or three phases
    // under most articles when `phases`, a total closing each part. Every article has its
    // own MetreA but for a few the variants take again from the base lot.
    QList<Ligne> grand(bool phases, int nombre);

private:
    bool chance(int pourcent) { return int(m_rng.bounded(100)) < pourcent; }
    QVariant montant() { return chance(15) ? QVariant() : QVariant(double(m_rng.bounded(2000000)) / 100.0); }
    Ligne entete();
    Ligne base(double lot, const QString& libelle, const QVariant& ref);
    // Leftover amounts that the recalculation must replace.
    Ligne garni(Ligne l);
    void prix(Ligne& l, double q);
    Ligne article(double lot);
    Ligne phase(const Ligne& art, double lot);

    QRandomGenerator m_rng;
};

}  // namespace DevisGenere
