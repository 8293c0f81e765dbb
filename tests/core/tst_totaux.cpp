// Totals of the current quote: Recalcul against a row-by-row reference on many random
// quotes, worked cases, the error boxes of each step, the grid position afterwards.
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "platform/SqlEngine.h"
#include "quote/AjoutArticle.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/DevisCourant.h"
#include "quote/Disponibilite.h"
#include "quote/RorUzo.h"
#include "quote/SuppressionArticle.h"
#include "quote/TableDevis.h"
#include "util/Decimal.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sqlite3.h>

namespace {

using namespace DevisGenere;

const QString signature = EngineSettings::defaults().signature;

Ligne ligneDe(const QString& ref, double lot, const QVariant& unite = QVariant())
{
    return {{QStringLiteral("Libelle"), ref.isEmpty() ? QStringLiteral("texte") : ref},
            {QStringLiteral("Ref"), ref.isEmpty() ? QVariant() : QVariant(ref)},
            {QStringLiteral("Lot"), lot},
            {QStringLiteral("Unite"), unite}};
}

Ligne articleDe(int cat, const QVariant& t1, double lot = 3)
{
    Ligne l = ligneDe(QStringLiteral("A"), lot, QStringLiteral("U"));
    l.insert(QStringLiteral("TauxTVA"), cat);
    l.insert(QStringLiteral("TVA"), cat == 0 ? 20.0 : cat == 1 ? 10.0 : 5.5);
    l.insert(QStringLiteral("Q"), 1.0);
    l.insert(QStringLiteral("P1"), t1);
    l.insert(QStringLiteral("T1"), t1);
    return l;
}

using Attendus = QList<QVariantList>;   // {ligne, column, value}

// ---------------------------------------------------------------------------------------
// The exact reference: the quote's amounts in integers (quantities in thousandths, amounts
// in cents, VAT rates in tenths of a percent), rounded half away from zero by integer
// division. It shares nothing with the program's arithmetic, so a cent lost to binary
// floating point or to a wrong rounding shows.

using Entier = std::optional<qint64>;

const char* const colonnesCategories[9] = {"HTN1", "HTR1", "HTE1", "TVAN1", "TVAR1", "TVAE1", "TTCN1", "TTCR1", "TTCE1"};

// n / d, half away from zero (d > 0).
qint64 divise(qint64 n, qint64 d)
{
    const qint64 q = n / d, r = n % d;
    if (2 * (r < 0 ? -r : r) >= d)
        return q + (n < 0 ? -1 : 1);
    return q;
}

// A test value written as a double (n / facteur) back to its integer n.
Entier entier(const QVariant& v, int facteur)
{
    if (v.isNull())
        return std::nullopt;
    return std::llround(v.toDouble() * facteur);
}

struct Rangee {
    QString ref;            // "" for NULL
    bool article = false;   // Unite IS NOT NULL
    QVariant metreA, categorie;
    double lot = 0;
    qint64 taux = 0;        // TVA, tenths of a percent
    Entier q, p1, t1;       // thousandths, cents, cents
    Entier montants[9];     // cents, in the order of colonnesCategories
    QSet<QString> ecrites;  // the columns the model computed
};

QList<Rangee> modele(const QList<Ligne>& lignes)
{
    QList<Rangee> rangees;
    for (const Ligne& l : lignes) {
        Rangee r;
        r.ref = l.value(QStringLiteral("Ref")).toString();
        r.article = !l.value(QStringLiteral("Unite")).isNull();
        r.metreA = l.value(QStringLiteral("MetreA"));
        r.categorie = l.value(QStringLiteral("TauxTVA"));
        r.lot = l.value(QStringLiteral("Lot")).toDouble();
        r.taux = entier(l.value(QStringLiteral("TVA")), 10).value_or(0);
        r.q = entier(l.value(QStringLiteral("Q")), 1000);
        r.p1 = entier(l.value(QStringLiteral("P1")), 100);
        r.t1 = entier(l.value(QStringLiteral("T1")), 100);
        rangees << r;
    }
    return rangees;
}

Entier plus(const Entier& a, const Entier& b)
{
    return a && b ? Entier(*a + *b) : std::nullopt;
}

// An article's (or priced phase's) amounts of its VAT category from its line total.
void categories(Rangee& r)
{
    for (int c = 0; c < 3; ++c) {
        const bool sienne = !r.categorie.isNull() && r.categorie.toInt() == c;
        const Entier tva = r.t1 ? Entier(divise(*r.t1 * r.taux, 1000)) : std::nullopt;
        r.montants[c] = sienne ? r.t1 : 0;
        r.montants[3 + c] = sienne ? tva : 0;
        r.montants[6 + c] = sienne ? plus(r.t1, tva) : 0;
    }
    for (const char* col : colonnesCategories)
        r.ecrites << QLatin1String(col);
}

// The price (and quantity) typed for an article, on its rows and its phases in every lot.
void chiffrer(QList<Rangee>& rangees, const QString& metreA, qint64 prix, Entier quantite)
{
    for (Rangee& r : rangees) {
        if (r.metreA.isNull() || r.metreA.toString() != metreA || !(r.article || r.ref == QLatin1String("M")))
            continue;
        r.p1 = prix;
        r.ecrites << QStringLiteral("P1") << QStringLiteral("T1");
        if (quantite) {
            r.q = quantite;
            r.ecrites << QStringLiteral("Q");
        }
        // Quantity in thousandths times price in cents: hundred-thousandths of a euro.
        r.t1 = r.q ? Entier(divise(*r.q * prix, 1000)) : std::nullopt;
        categories(r);
    }
}

void recalculer(QList<Rangee>& rangees)
{
    const bool phases = std::any_of(rangees.cbegin(), rangees.cend(), [](const Rangee& r) { return r.ref == QLatin1String("M"); });
    for (Rangee& a : rangees) {
        if (!a.article)
            continue;
        if (phases) {
            // Only an article with phase rows takes their sums; any other keeps its own.
            bool sesPhases = false;
            Entier q, t1;
            for (const Rangee& p : rangees) {
                if (p.ref != QLatin1String("M") || p.metreA.isNull() || a.metreA.isNull()
                    || p.metreA.toString() != a.metreA.toString() || p.lot != a.lot)
                    continue;
                sesPhases = true;
                if (p.q)
                    q = q.value_or(0) + *p.q;
                if (p.t1)
                    t1 = t1.value_or(0) + *p.t1;
            }
            if (sesPhases) {
                a.q = q;
                a.t1 = t1;
                a.ecrites << QStringLiteral("Q") << QStringLiteral("T1");
            }
        }
        categories(a);
    }
    for (Rangee& r : rangees) {
        const bool zero = r.ref == QLatin1String("d");
        const bool total = r.ref == QLatin1String("T") || r.ref == QLatin1String("o") || r.ref == QLatin1String("v");
        if (!zero && !total)
            continue;
        r.ecrites << QStringLiteral("T1");
        for (const char* col : colonnesCategories)
            r.ecrites << QLatin1String(col);
        if (zero) {
            r.t1 = 0;
            for (Entier& m : r.montants)
                m = 0;
            continue;
        }
        // The sums over the articles of the lot, NULLs skipped; NULL when nothing to add.
        bool articles = false;
        Entier sommes[9];
        for (const Rangee& a : rangees) {
            if (!a.article || a.lot != r.lot)
                continue;
            articles = true;
            for (int k = 0; k < 9; ++k)
                if (a.montants[k])
                    sommes[k] = sommes[k].value_or(0) + *a.montants[k];
        }
        for (int k = 0; k < 9; ++k)
            r.montants[k] = articles ? sommes[k] : std::nullopt;
        r.t1 = articles ? plus(plus(sommes[0], sommes[1]), sommes[2]) : std::nullopt;
    }
}

// A value as SQLite holds it in a decimal column: an integral value as an integer, any
// other as the double nearest to it.
QString commeStocke(const Entier& v, int facteur)
{
    if (!v)
        return QStringLiteral("null:");
    if (*v % facteur == 0)
        return QStringLiteral("integer:%1").arg(*v / facteur);
    return QStringLiteral("real:") + QString::number(double(*v) / facteur, 'g', 17);
}

// The table expected after the model's changes: the columns it computed from its integers,
// every other column as it was.
QList<Colonnes> attendues(const QList<Colonnes>& avant, const QList<Rangee>& rangees)
{
    QList<Colonnes> lignes = avant;
    for (int i = 0; i < rangees.size(); ++i) {
        const Rangee& r = rangees.at(i);
        const QMap<QString, QString> valeurs = {{QStringLiteral("Q"), commeStocke(r.q, 1000)},
                                                {QStringLiteral("P1"), commeStocke(r.p1, 100)},
                                                {QStringLiteral("T1"), commeStocke(r.t1, 100)}};
        for (const QString& col : r.ecrites) {
            const int k = std::find_if(std::begin(colonnesCategories), std::end(colonnesCategories),
                                       [&](const char* c) { return col == QLatin1String(c); })
                          - std::begin(colonnesCategories);
            lignes[i][col] = k < 9 ? commeStocke(r.montants[k], 100) : valeurs.value(col);
        }
    }
    return lignes;
}

// Row by row, column by column, so that a failure names the cent that differs.
QString premiereDifference(const QList<Colonnes>& obtenu, const QList<Colonnes>& attendu, const QStringList& ignorees = {})
{
    if (obtenu.size() != attendu.size())
        return QStringLiteral("%1 lignes au lieu de %2").arg(obtenu.size()).arg(attendu.size());
    for (int i = 0; i < obtenu.size(); ++i)
        for (auto it = attendu.at(i).cbegin(); it != attendu.at(i).cend(); ++it)
            if (!ignorees.contains(it.key()) && obtenu.at(i).value(it.key()) != it.value())
                return QStringLiteral("ligne %1, %2 : %3 au lieu de %4")
                    .arg(i).arg(it.key(), obtenu.at(i).value(it.key()), it.value());
    return QString();
}

}  // namespace

class TestTotaux : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    // The engine's ROUND (also applied to every decimal column it reads) takes a short way
    // for most values; it must give what arrondiDecimal gives, bit for bit, including near
    // halves, for amounts, products by a rate and large numbers.
    void arrondiDuMoteur()
    {
        SqlConnection c;
        c.open(QStringLiteral(":memory:"), true);
        sqlite3_stmt* stmt = nullptr;
        QCOMPARE(sqlite3_prepare_v2(c.handle(), "SELECT ROUND(?1, ?2)", -1, &stmt, nullptr), SQLITE_OK);
        QRandomGenerator rng(11);
        QList<double> valeurs = {0.0, -0.0, 0.005, -0.005, 0.015, 1.005, 2.675, 0.0165, 1e15, 123456789.125, 2147483647.5};
        for (int i = 0; i < 4000; ++i) {
            const double montant = double(rng.bounded(2000000000)) / 100.0;
            const double taux[] = {20, 10, 5.5};
            valeurs << montant << montant * (taux[rng.bounded(3)] / 100) << montant * 0.001 * (i % 2 ? 1 : -1)
                    << double(rng.bounded(1000000)) / 1000.0 * double(rng.bounded(500000)) / 100.0
                    << rng.generateDouble() * std::pow(10.0, int(rng.bounded(24)) - 8);
            // Halves at each number of decimals, and their neighbours.
            const int d = int(rng.bounded(4));
            const double moitie = (double(rng.bounded(100000000)) + 0.5) / std::pow(10.0, d);
            valeurs << moitie << std::nextafter(moitie, 0.0) << std::nextafter(moitie, 1e300);
        }
        int differences = 0;
        for (double x : valeurs)
            for (int d = 0; d <= 3; ++d) {
                sqlite3_reset(stmt);
                sqlite3_bind_double(stmt, 1, x);
                sqlite3_bind_int(stmt, 2, d);
                QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
                const double moteur = sqlite3_column_double(stmt, 0);
                const double attendu = arrondiDecimal(x, d);
                if (std::memcmp(&moteur, &attendu, sizeof moteur) != 0 && ++differences < 5)
                    qWarning("ROUND(%.17g, %d) = %.17g au lieu de %.17g", x, d, moteur, attendu);
            }
        sqlite3_finalize(stmt);
        QCOMPARE(differences, 0);
    }

    // The comparison must see float noise, or the reference tests below prove nothing.
    void comparaisonVoitLeBruit()
    {
        QTemporaryDir tmp;
        EdbDatabase::createFolderDatabase(tmp.path(), signature);
        EdbDatabase::createTable(tmp.path(), table, TableDevis::instructionCreation(table));
        EdbDatabase base(nullptr);
        base.connectFolder(tmp.path(), signature);
        ecrire(base.connection(), {ligneDe(QString(), 3)});
        base.connection().exec(QStringLiteral("UPDATE %1 SET T1 = 0.3").arg(t));
        const QStringList avant = brut(base.connection());
        base.connection().exec(QStringLiteral("UPDATE %1 SET T1 = 0.1 + 0.2").arg(t));
        QVERIFY(avant != brut(base.connection()));
        base.connection().exec(QStringLiteral("UPDATE %1 SET T1 = ROUND(0.1 + 0.2, 2)").arg(t));
        QCOMPARE(brut(base.connection()), avant);
    }

    void commeLaReference_data()
    {
        QTest::addColumn<bool>("phases");
        QTest::addColumn<quint32>("premiere");
        QTest::newRow("sans phases") << false << 1u;
        QTest::newRow("avec phases") << true << 1001u;
    }

    // Recalcul on random quotes (moved articles, phases in another lot, variants, totals
    // before their articles, "d" and "o" rows, NULL prices and categories, shared and NULL
    // MetreA), every column of every row against the exact reference.
    void commeLaReference()
    {
        QFETCH(bool, phases);
        QFETCH(quint32, premiere);
        DevisAttache d;
        d.sansAttendreLeDisque();
        for (quint32 graine = premiere; graine < premiere + 150; ++graine) {
            const QList<Ligne> lignes = Generateur(graine).devis(phases);
            ecrire(d.c(), lignes);
            const QList<Colonnes> avant = stocke(d.c());
            QList<Rangee> rangees = modele(lignes);
            recalculer(rangees);
            d.dc->Recalcul();
            QVERIFY2(d.dialogs.messages.isEmpty(), qPrintable(d.dialogs.errors().join(QLatin1Char('\n'))));
            const QList<Colonnes> obtenu = stocke(d.c());
            const QString difference = premiereDifference(obtenu, attendues(avant, rangees));
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("graine %1, %2").arg(graine).arg(difference)));
            // A second run changes nothing.
            d.dc->Recalcul();
            QCOMPARE(stocke(d.c()), obtenu);
        }
    }

    // Pricing every article through the tool bar's statements, then Recalcul, with prices
    // and quantities drawn to fall on halves: prices ending in 5 cents, quantities with
    // three decimals, rates of 20, 10 and 5.5 %.
    void chiffrageAuCentime_data()
    {
        QTest::addColumn<bool>("phases");
        QTest::addColumn<quint32>("premiere");
        QTest::newRow("sans phases") << false << 2001u;
        QTest::newRow("avec phases") << true << 3001u;
    }

    void chiffrageAuCentime()
    {
        QFETCH(bool, phases);
        QFETCH(quint32, premiere);
        DevisAttache d;
        int demis = 0;   // line totals and VAT amounts that fell on a half cent
        for (quint32 graine = premiere; graine < premiere + 120; ++graine) {
            const QList<Ligne> lignes = Generateur(graine).devis(phases);
            ecrire(d.c(), lignes);
            d.dc->Init();
            d.sansAttendreLeDisque();
            QCOMPARE(d.dc->phasesPresentes, phases);
            const QList<Colonnes> avant = stocke(d.c());
            QList<Rangee> rangees = modele(lignes);
            QRandomGenerator rng(graine);
            QStringList metres;
            for (const Ligne& l : lignes)
                if (!l.value(QStringLiteral("Unite")).isNull() && !l.value(QStringLiteral("MetreA")).isNull()
                    && !metres.contains(l.value(QStringLiteral("MetreA")).toString()))
                    metres << l.value(QStringLiteral("MetreA")).toString();
            for (const QString& metre : metres) {
                const qint64 prix = rng.bounded(2) ? 10 * qint64(rng.bounded(100000)) + 5 : qint64(rng.bounded(1000000));
                const qint64 formes[] = {100 * qint64(rng.bounded(1000)), 500 * qint64(rng.bounded(200)), qint64(rng.bounded(1000000))};
                const Entier quantite = phases ? std::nullopt : Entier(formes[rng.bounded(3)]);
                ecrireQuantitePrix(*d.dc, metre, dec(double(prix) / 100),
                                   quantite ? std::optional<Decimal>(dec(double(*quantite) / 1000)) : std::nullopt, QVariant());
                chiffrer(rangees, metre, prix, quantite);
            }
            recalculer(rangees);
            d.dc->Recalcul();
            QVERIFY2(d.dialogs.messages.isEmpty(), qPrintable(d.dialogs.errors().join(QLatin1Char('\n'))));
            for (const Rangee& r : rangees) {
                if (r.q && r.p1 && (*r.q * *r.p1) % 1000 == 500)
                    ++demis;
                if (r.article && r.t1 && (*r.t1 * r.taux) % 1000 == 500)
                    ++demis;
            }
            // QModif follows the quantity shown, which the model does not keep.
            const QString difference = premiereDifference(stocke(d.c()), attendues(avant, rangees), {QStringLiteral("QModif")});
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("graine %1, %2").arg(graine).arg(difference)));
        }
        QVERIFY2(demis >= 20, qPrintable(QStringLiteral("%1 demis centimes seulement").arg(demis)));
    }

    // The amounts that binary floating point gets wrong, through the tool bar and Recalcul.
    void demiCentimes_data()
    {
        QTest::addColumn<double>("quantite");
        QTest::addColumn<double>("prix");
        QTest::addColumn<int>("categorie");
        QTest::addColumn<QString>("t1");
        QTest::addColumn<QString>("tva");
        QTest::addColumn<QString>("ttc");
        QTest::newRow("3,5 x 2,67 = 9,345") << 3.5 << 2.67 << 0 << "9.35" << "1.87" << "11.22";
        QTest::newRow("1,15 a 10 % : 0,115") << 1.0 << 1.15 << 1 << "1.15" << "0.12" << "1.27";
        QTest::newRow("0,10 a 5,5 % : 0,0055") << 1.0 << 0.10 << 2 << "0.10" << "0.01" << "0.11";
    }

    void demiCentimes()
    {
        QFETCH(double, quantite);
        QFETCH(double, prix);
        QFETCH(int, categorie);
        QFETCH(QString, t1);
        QFETCH(QString, tva);
        QFETCH(QString, ttc);
        DevisAttache d;
        Ligne article = articleDe(categorie, QVariant());
        article.insert(QStringLiteral("MetreA"), QStringLiteral("X1"));
        ecrire(d.c(), {ligneDe(QString(), 3), ligneDe(QString(), 3), article, ligneDe(QStringLiteral("T"), 3)});
        d.dc->Init();
        ecrireQuantitePrix(*d.dc, QStringLiteral("X1"), dec(prix), dec(quantite), QVariant());
        d.dc->Recalcul();
        QCOMPARE(d.dialogs.errors(), QStringList());
        const char* suffixe[] = {"N1", "R1", "E1"};
        for (int ligne : {2, 3}) {
            // The stored double is the one nearest to the written amount, to the bit.
            const auto lu = [&](const QString& col) { return valeurStockee(d.c(), ligne, col).toDouble(); };
            QCOMPARE(lu(QStringLiteral("T1")), t1.toDouble());
            QCOMPARE(lu(QStringLiteral("HT") + QLatin1String(suffixe[categorie])), t1.toDouble());
            QCOMPARE(lu(QStringLiteral("TVA") + QLatin1String(suffixe[categorie])), tva.toDouble());
            QCOMPARE(lu(QStringLiteral("TTC") + QLatin1String(suffixe[categorie])), ttc.toDouble());
        }
    }

    void cas_data()
    {
        QTest::addColumn<QList<Ligne>>("lignes");
        QTest::addColumn<Attendus>("attendus");
        const Ligne entete = ligneDe(QString(), 3);
        const QVariant nul;

        Attendus a;
        for (const char* col : {"HTN1", "TVAN1", "TTCN1", "HTE1", "TVAE1", "TTCE1"})
            a << QVariantList{2, QLatin1String(col), 0};
        a << QVariantList{2, QStringLiteral("HTR1"), 1000} << QVariantList{2, QStringLiteral("TVAR1"), 100}
          << QVariantList{2, QStringLiteral("TTCR1"), 1100} << QVariantList{3, QStringLiteral("T1"), 1000}
          << QVariantList{3, QStringLiteral("TTCR1"), 1100} << QVariantList{3, QStringLiteral("TVAN1"), 0};
        QTest::newRow("1000,00 a 10 %") << QList<Ligne>{entete, entete, articleDe(1, 1000.0), ligneDe(QStringLiteral("T"), 3)}
                                         << a;

        a.clear();
        for (int l : {2, 3, 4})
            a << QVariantList{l, QStringLiteral("TVAE1"), 0.02} << QVariantList{l, QStringLiteral("TTCE1"), 0.32};
        a << QVariantList{5, QStringLiteral("TVAE1"), 0.06} << QVariantList{5, QStringLiteral("HTE1"), 0.9}
          << QVariantList{5, QStringLiteral("TTCE1"), 0.96} << QVariantList{5, QStringLiteral("T1"), 0.9};
        QTest::newRow("trois 0,30 a 5,5 %")
            << QList<Ligne>{entete, entete, articleDe(2, 0.3), articleDe(2, 0.3), articleDe(2, 0.3), ligneDe(QStringLiteral("T"), 3)}
            << a;

        a.clear();
        for (const char* col : {"T1", "HTN1", "HTR1", "HTE1", "TVAN1", "TVAR1", "TVAE1", "TTCN1", "TTCR1", "TTCE1"})
            a << QVariantList{5, QLatin1String(col), nul} << QVariantList{3, QLatin1String(col), 0};
        a << QVariantList{2, QStringLiteral("TTCN1"), 12};
        Ligne d = ligneDe(QStringLiteral("d"), 3);
        for (const char* col : {"T1", "HTN1", "TTCE1"})
            d.insert(QLatin1String(col), 55.5);
        QTest::newRow("variante sans article, lignes d")
            << QList<Ligne>{entete, entete, articleDe(0, 10.0), d, ligneDe(QStringLiteral("V"), 3.01), ligneDe(QStringLiteral("v"), 3.01)}
            << a;

        a.clear();
        for (const char* col : {"HTN1", "TVAN1", "TTCN1"})
            a << QVariantList{2, QLatin1String(col), nul};
        for (const char* col : {"HTR1", "TVAR1", "TTCR1", "HTE1", "TVAE1", "TTCE1"})
            a << QVariantList{2, QLatin1String(col), 0};
        // The total skips the unpriced article: SUM ignores NULL.
        a << QVariantList{4, QStringLiteral("TTCR1"), 22} << QVariantList{4, QStringLiteral("HTN1"), 0}
          << QVariantList{4, QStringLiteral("T1"), 20};
        QTest::newRow("prix effaces")
            << QList<Ligne>{entete, entete, articleDe(0, nul), articleDe(1, 20.0), ligneDe(QStringLiteral("T"), 3)} << a;

        a.clear();
        a << QVariantList{3, QStringLiteral("T1"), 40} << QVariantList{3, QStringLiteral("HTE1"), 40}
          << QVariantList{2, QStringLiteral("T1"), 40};
        QTest::newRow("total avant ses articles, variante")
            << QList<Ligne>{entete, entete, articleDe(2, 40.0, 3.01), ligneDe(QStringLiteral("v"), 3.01),
                            articleDe(2, 7.0, 3), articleDe(2, 0.01, 3.02)}
            << a;
    }

    void cas()
    {
        QFETCH(QList<Ligne>, lignes);
        QFETCH(Attendus, attendus);
        DevisAttache d;
        ecrire(d.c(), lignes);
        d.dc->Recalcul();
        QCOMPARE(d.dialogs.errors(), QStringList());
        for (const QVariantList& a : attendus) {
            const QVariant v = valeurStockee(d.c(), a.at(0).toInt(), a.at(1).toString());
            const QString lu = v.isNull() ? QStringLiteral("NULL") : QString::number(v.toDouble(), 'g', 17);
            const QString voulu = a.at(2).isNull() ? QStringLiteral("NULL") : QString::number(a.at(2).toDouble(), 'g', 17);
            QVERIFY2(lu == voulu, qPrintable(QStringLiteral("ligne %1 %2 : %3 au lieu de %4")
                                                 .arg(a.at(0).toInt()).arg(a.at(1).toString(), lu, voulu)));
        }
    }

    // With phases: the article takes the sums of its phases; an article without phase rows
    // keeps its quantity and amount, and its categories follow them.
    void sommesDesPhases()
    {
        DevisAttache d(true);
        EdbQuery q;
        q.setConnection(&d.c());
        q.setSql(QStringLiteral("SELECT MetreA, Lot FROM %1 WHERE Unite IS NOT NULL ORDER BY Ligne LIMIT 1").arg(t));
        q.open();
        const QVariant metre = q.value(QStringLiteral("MetreA"));
        d.exec(QStringLiteral("UPDATE %1 SET P1 = 10, T1 = ROUND(Q * 10, 2) WHERE MetreA = '%2'").arg(t, metre.toString()));
        d.exec(QStringLiteral("INSERT INTO %1 (Ligne, Libelle, Unite, Q, T1, MetreA, Lot, TauxTVA, TVA) "
                              "VALUES (1000, 'Seul', 'U', 5, 50, 'SEUL', 3, 0, 20)").arg(t));
        d.dc->Recalcul();
        QCOMPARE(d.dialogs.errors(), QStringList());
        q.setSql(QStringLiteral("SELECT A.Q AS QA, A.T1 AS TA, (SELECT ROUND(SUM(P.Q), 3) FROM %1 AS P WHERE P.Ref = 'M' "
                                "AND P.MetreA = A.MetreA AND P.Lot = A.Lot) AS QP FROM %1 AS A WHERE A.MetreA = '%2' "
                                "AND A.Unite IS NOT NULL").arg(t, metre.toString()));
        q.open();
        QVERIFY(q.recordCount() >= 1);
        QCOMPARE(q.value(QStringLiteral("QA")), q.value(QStringLiteral("QP")));
        QCOMPARE(q.value(QStringLiteral("TA")).toDouble(), arrondiDecimal(q.value(QStringLiteral("QA")).toDouble() * 10, 2));
        QCOMPARE(valeurStockee(d.c(), 1000, QStringLiteral("Q")).toInt(), 5);
        QCOMPARE(valeurStockee(d.c(), 1000, QStringLiteral("T1")).toInt(), 50);
        QCOMPARE(valeurStockee(d.c(), 1000, QStringLiteral("HTN1")).toInt(), 50);
        QCOMPARE(valeurStockee(d.c(), 1000, QStringLiteral("TTCN1")).toInt(), 60);
        QCOMPARE(valeurStockee(d.c(), 1000, QStringLiteral("HTR1")).toInt(), 0);
    }

    // A failed step shows its code and the next steps still run.
    void etapeEnEchec_data()
    {
        QTest::addColumn<bool>("phases");
        QTest::addColumn<QString>("declencheur");
        QTest::addColumn<QString>("code");
        QTest::newRow("012") << true << QStringLiteral("UPDATE OF Q ON \"D2\"") << QStringLiteral("012 ");
        QTest::newRow("013") << false << QStringLiteral("UPDATE OF TTCN1 ON \"D2\" WHEN NEW.Unite IS NOT NULL")
                             << QStringLiteral("013 ");
        QTest::newRow("015") << false << QStringLiteral("UPDATE OF T1 ON \"D2\" WHEN OLD.Ref = 'd'") << QStringLiteral("015 ");
        QTest::newRow("016") << false << QStringLiteral("UPDATE OF T1 ON \"D2\" WHEN OLD.Ref = 'T' AND NEW.T1 IS NOT 0")
                             << QStringLiteral("016 ");
    }

    void etapeEnEchec()
    {
        QFETCH(bool, phases);
        QFETCH(QString, declencheur);
        QFETCH(QString, code);
        DevisAttache d(phases);
        d.exec(QStringLiteral("UPDATE %1 SET P1 = 2, T1 = ROUND(Q * 2, 2) WHERE Unite IS NOT NULL OR Ref = 'M'").arg(t));
        d.exec(QStringLiteral("UPDATE %1 SET T1 = 7 WHERE Ref = 'd'").arg(t));
        d.exec(QStringLiteral("CREATE TRIGGER %1.echec BEFORE %2 BEGIN SELECT RAISE(ABORT, 'refus'); END")
                   .arg(quoteIdentifier(d.schema()), declencheur));
        d.dc->Recalcul();
        QCOMPARE(d.dialogs.errors().size(), 1);
        QVERIFY2(d.dialogs.errors().first().startsWith(code + QStringLiteral("Erreur de la base de données : refus")),
                 qPrintable(d.dialogs.errors().first()));
        // The steps after the failed one ran; the failed statement left nothing behind.
        EdbQuery q;
        q.setConnection(&d.c());
        q.setSql(QStringLiteral("SELECT (SELECT T1 FROM %1 WHERE Ref = 'v') AS V, (SELECT T1 FROM %1 WHERE Ref = 'd') AS D").arg(t));
        q.open();
        if (code == QLatin1String("013 "))
            QCOMPARE(q.value(QStringLiteral("D")).toDouble(), 0.0);
        else if (code == QLatin1String("016 "))
            QCOMPARE(q.value(QStringLiteral("V")).toDouble(), 0.0);
        else
            QVERIFY(q.value(QStringLiteral("V")).toDouble() > 0);
    }

    // The first phase row of a quote never touches the quantities of the other articles: the
    // received ones, and one added without a phase row, keep theirs; an article whose last
    // phase row is deleted has neither quantity nor amount left.
    void quantitesRecuesGardees()
    {
        DevisAttache d;
        const auto quantites = [&] {
            EdbQuery q;
            q.setConnection(&d.c());
            q.setSql(QStringLiteral("SELECT group_concat(MetreA || '@' || Lot || '=' || quote(Q) || '/' || quote(T1), ' ') FROM "
                                    "(SELECT MetreA, Lot, Q, T1 FROM %1 WHERE Unite IS NOT NULL AND MetreA NOT LIKE 'RORUZO%' "
                                    "ORDER BY Ligne)")
                         .arg(t));
            q.open();
            return q.valueAt(0, 0).toString();
        };
        d.exec(QStringLiteral("UPDATE %1 SET P1 = 2, T1 = PRODUIT(Q, 2, 2) WHERE Unite IS NOT NULL").arg(t));
        d.dc->Recalcul();
        const QString recues = quantites();
        const auto ajouter = [&](const QString& libelle, bool avecPhase) {
            EdbQuery q;
            q.setConnection(&d.c());
            q.setSql(QStringLiteral("SELECT MAX(Ligne) FROM %1 WHERE Ref = 'T'").arg(t));
            q.open();
            QVERIFY(d.dc->QSZav.locate(QStringLiteral("Ligne"), q.valueAt(0, 0)));
            SaisieArticle s;
            s.libelle = libelle;
            s.unite = QStringLiteral("U");
            s.quantite = dec(2.5);
            s.prix = dec(4);
            s.phase = 0;
            s.phaseTexte = QStringLiteral("Gros oeuvre");
            d.dialogs.questionAnswers.enqueue(true);
            QVERIFY(validerAjout(*d.dc, LigneSelectionnee::courante(d.dc->QSZav), s, avecPhase));
        };
        ajouter(QStringLiteral("Avec sa phase"), true);
        QVERIFY(d.dc->phasesPresentes);
        ajouter(QStringLiteral("Sans phase"), false);
        QCOMPARE(d.dialogs.errors(), QStringList());
        QCOMPARE(quantites(), recues);
        EdbQuery q;
        q.setConnection(&d.c());
        q.setSql(QStringLiteral("SELECT MetreA, quote(Q), quote(T1), quote(TTCN1) FROM %1 WHERE Ref = 'K' ORDER BY MetreA").arg(t));
        q.open();
        QCOMPARE(q.recordCount(), 2);
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(q.valueAt(r, 1).toString(), QStringLiteral("2.5"));
            QCOMPARE(q.valueAt(r, 2).toString(), QStringLiteral("10"));
            QCOMPARE(q.valueAt(r, 3).toString(), QStringLiteral("12"));
        }
        // The first article's only phase row deleted.
        q.setSql(QStringLiteral("SELECT Ligne FROM %1 WHERE Ref = 'M'").arg(t));
        q.open();
        QVERIFY(d.dc->QSZav.locate(QStringLiteral("Ligne"), q.valueAt(0, 0)));
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(supprimerArticle(*d.dc, LigneSelectionnee::courante(d.dc->QSZav)));
        QCOMPARE(d.dialogs.errors(), QStringList());
        q.setSql(QStringLiteral("SELECT quote(Q), quote(T1), quote(HTN1) FROM %1 WHERE MetreA = 'RORUZO001'").arg(t));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.valueAt(0, 0).toString() + q.valueAt(0, 1).toString() + q.valueAt(0, 2).toString(),
                 QStringLiteral("NULLNULLNULL"));
        QCOMPARE(quantites(), recues);
    }

    void echecDuTestDesPhasesRemonte()
    {
        DevisAttache d;
        d.exec(QStringLiteral("ALTER TABLE %1 RENAME TO \"D2x\"").arg(t));
        QVERIFY_THROWS_EXCEPTION(EngineError, d.dc->Recalcul());
        QVERIFY(d.dialogs.errors().isEmpty());
    }

    // Afterwards the grid stands on the first row with a unit after the remembered row, or
    // on the last row.
    void ligneSuivante_data()
    {
        QTest::addColumn<QString>("depart");   // a condition choosing the remembered row
        QTest::newRow("titre") << QStringLiteral("Ligne = 1");
        QTest::newRow("chapitre") << QStringLiteral("Ref = 'C'");
        QTest::newRow("article") << QStringLiteral("Unite IS NOT NULL");
        QTest::newRow("article suivi de texte") << QStringLiteral("Ligne = (SELECT MAX(Ligne) FROM \"D2\" WHERE Unite IS NOT NULL AND Lot = 3)");
        QTest::newRow("dernier article") << QStringLiteral("Ligne = (SELECT MAX(Ligne) FROM \"D2\" WHERE Unite IS NOT NULL)");
        QTest::newRow("derniere ligne") << QStringLiteral("Ligne = (SELECT MAX(Ligne) FROM \"D2\")");
    }

    void ligneSuivante()
    {
        QFETCH(QString, depart);
        DevisAttache d;
        EdbQuery q;
        q.setConnection(&d.c());
        q.setSql(QStringLiteral("SELECT Ligne FROM %1 WHERE %2 ORDER BY Ligne LIMIT 1").arg(t, depart));
        q.open();
        const int n = q.value(QStringLiteral("Ligne")).toInt();
        q.setSql(QStringLiteral("SELECT COALESCE((SELECT MIN(Ligne) FROM %1 WHERE Ligne > %2 AND Unite <> ''), "
                                "(SELECT MAX(Ligne) FROM %1)) AS L").arg(t).arg(n));
        q.open();
        const int attendu = q.value(QStringLiteral("L")).toInt();
        QVERIFY(d.dc->QSZav.locate(QStringLiteral("Ligne"), n));
        QSignalSpy scroll(&d.dc->QSZav, &EdbQuery::afterScroll);
        QSignalSpy reset(&d.dc->QSZav, &EdbQuery::dataReset);
        QSignalSpy courant(&d.dc->QSZav, &EdbQuery::currentRowChanged);
        d.dc->Recalcul();
        QCOMPARE(d.dc->QSZav.value(QStringLiteral("Ligne")).toInt(), attendu);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(courant.count(), 1);
        QVERIFY(scroll.count() >= 1);
        QCOMPARE(d.dc->ligneMemorisee.toInt(), n);
        // The totals are shown: the grid was refreshed after the recalculation.
        QVERIFY(d.dc->QSZav.locate(QStringLiteral("Ref"), QStringLiteral("d")));
        QCOMPARE(d.dc->QSZav.value(QStringLiteral("T1")).toDouble(), 0.0);
    }

    // The phase-rows flag follows the quote at every recalculation, not only when the quote
    // is attached, and the availability reads it as it is now.
    void drapeauDesPhases()
    {
        DevisAttache d;
        QVERIFY(!d.dc->phasesPresentes);
        QVERIFY(d.dc->QSZav.locate(QStringLiteral("MetreA"), QStringLiteral("30101")));
        auto ajouterPhase = [&] {
            return Disponibilite::pour(LigneSelectionnee::courante(d.dc->QSZav), ContexteDevis::actuel(*d.dc)).ajouterPhase;
        };
        QVERIFY(!ajouterPhase());
        d.exec(QStringLiteral("INSERT INTO %1 (Ligne, Libelle, Ref, Q, MetreA, Lot, TauxTVA, TVA, QModif) "
                              "VALUES (1000, 'Phase Gros oeuvre', 'M', 2, '30102', 3, 0, 20, 0)").arg(t));
        d.dc->Recalcul();
        QVERIFY(d.dc->phasesPresentes);
        QCOMPARE(d.dc->QSZav.text(QStringLiteral("MetreA")), QStringLiteral("30102"));
        QVERIFY(ajouterPhase());
        d.exec(QStringLiteral("DELETE FROM %1 WHERE Ref = 'M'").arg(t));
        d.dc->Recalcul();
        QVERIFY(!d.dc->phasesPresentes);
        QVERIFY(!ajouterPhase());
        QCOMPARE(d.dialogs.messages.size(), 0);
    }

    // A remembered row that cannot be read (closed grid) keeps the previous one.
    void ligneMemoriseeGardee()
    {
        DevisAttache d;
        QVERIFY(d.dc->QSZav.locate(QStringLiteral("Ligne"), 7));
        d.dc->Recalcul();
        d.dc->QSZav.close();
        d.dc->Recalcul();
        QCOMPARE(d.dc->ligneMemorisee.toInt(), 7);
    }
};

QTEST_GUILESS_MAIN(TestTotaux)
#include "tst_totaux.moc"
