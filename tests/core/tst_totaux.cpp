// Totals and renumbering of the current quote: Recalcul against a row-by-row reference on
// many random quotes, worked cases, the error boxes of each step, the grid position
// afterwards, DecaleNumMinute and RenumeroterDevis.
#include "DevisGenere.h"
#include "platform/SqlEngine.h"
#include "quote/DevisCourant.h"
#include "quote/QuoteTable.h"
#include "quote/RorUzo.h"
#include "util/Decimal.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

using namespace DevisGenere;

const QString signature = EngineSettings::defaults().signature;

// One value as SQLite holds it, typed (qlonglong, double, QString or null).
QVariant valeur(SqlConnection& c, int ligne, const QString& col)
{
    EdbQuery q;
    q.setConnection(&c);
    q.setSql(QStringLiteral("SELECT +%1 FROM %2 WHERE Ligne = :l").arg(quoteIdentifier(col), t));
    q.setParam(QStringLiteral(":l"), ligne);
    q.open();
    return q.isEmpty() ? QVariant(QStringLiteral("<absente>")) : q.valueAt(0, 0);
}

QList<int> numeros(SqlConnection& c)
{
    EdbQuery q;
    q.setConnection(&c);
    q.setSql(QStringLiteral("SELECT Ligne FROM %1 ORDER BY Libelle").arg(t));
    q.open();
    QList<int> r;
    for (int i = 0; i < q.recordCount(); ++i)
        r << q.valueAt(i, 0).toInt();
    return r;
}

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

    // The comparison must see float noise, or the differential test below proves nothing.
    void comparaisonVoitLeBruit()
    {
        QTemporaryDir tmp;
        EdbDatabase::createFolderDatabase(tmp.path(), signature);
        EdbDatabase::createTable(tmp.path(), table, QuoteTable::createStatement(table));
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

    void commeLaReference()
    {
        QFETCH(bool, phases);
        QFETCH(quint32, premiere);
        Devis d;
        QTemporaryDir tmp;
        EdbDatabase::createFolderDatabase(tmp.path(), signature);
        EdbDatabase::createTable(tmp.path(), table, QuoteTable::createStatement(table));
        EdbDatabase ref(nullptr);
        ref.connectFolder(tmp.path(), signature);
        for (quint32 graine = premiere; graine < premiere + 150; ++graine) {
            const QList<Ligne> lignes = Generateur(graine).devis(phases);
            ecrire(d.c(), lignes);
            ecrire(ref.connection(), lignes);
            QCOMPARE(brut(d.c()), brut(ref.connection()));   // same start
            d.dc->Recalcul();
            // One transaction only spares a disk sync per statement; the updates stay row by row.
            ref.connection().transaction([&] { recalculReference(ref.connection()); });
            QVERIFY2(d.dialogs.messages.isEmpty(), qPrintable(d.dialogs.errors().join(QLatin1Char('\n'))));
            const QStringList obtenu = brut(d.c());
            const QStringList attendu = brut(ref.connection());
            QCOMPARE(obtenu.size(), attendu.size());
            for (int i = 0; i < obtenu.size(); ++i)
                QVERIFY2(obtenu.at(i) == attendu.at(i),
                         qPrintable(QStringLiteral("graine %1, ligne %2\n obtenu  %3\n attendu %4")
                                        .arg(graine).arg(i).arg(obtenu.at(i), attendu.at(i))));
            // A second run changes nothing.
            d.dc->Recalcul();
            QCOMPARE(brut(d.c()), obtenu);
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
        Devis d;
        ecrire(d.c(), lignes);
        d.dc->Recalcul();
        QCOMPARE(d.dialogs.errors(), QStringList());
        for (const QVariantList& a : attendus) {
            const QVariant v = valeur(d.c(), a.at(0).toInt(), a.at(1).toString());
            const QString lu = v.isNull() ? QStringLiteral("NULL") : QString::number(v.toDouble(), 'g', 17);
            const QString voulu = a.at(2).isNull() ? QStringLiteral("NULL") : QString::number(a.at(2).toDouble(), 'g', 17);
            QVERIFY2(lu == voulu, qPrintable(QStringLiteral("ligne %1 %2 : %3 au lieu de %4")
                                                 .arg(a.at(0).toInt()).arg(a.at(1).toString(), lu, voulu)));
        }
    }

    // With phases: the article takes the sums of its phases, an article without phases NULL.
    void sommesDesPhases()
    {
        Devis d(true);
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
        QVERIFY(valeur(d.c(), 1000, QStringLiteral("Q")).isNull());
        QVERIFY(valeur(d.c(), 1000, QStringLiteral("HTN1")).isNull());
        QCOMPARE(valeur(d.c(), 1000, QStringLiteral("HTR1")).toInt(), 0);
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
        Devis d(phases);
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

    void echecDuTestDesPhasesRemonte()
    {
        Devis d;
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
        Devis d;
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

    // A remembered row that cannot be read (closed grid) keeps the previous one.
    void ligneMemoriseeGardee()
    {
        Devis d;
        QVERIFY(d.dc->QSZav.locate(QStringLiteral("Ligne"), 7));
        d.dc->Recalcul();
        d.dc->QSZav.close();
        d.dc->Recalcul();
        QCOMPARE(d.dc->ligneMemorisee.toInt(), 7);
    }

    void decale_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<int>>("attendus");   // new numbers of rows 0 to 9
        QTest::newRow("5") << 5 << QList<int>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10};
        QTest::newRow("1: la ligne 0 reste") << 1 << QList<int>{0, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        QTest::newRow("9: la derniere") << 9 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10};
        QTest::newRow("au-dela de la derniere") << 20 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    }

    void decale()
    {
        QFETCH(int, n);
        QFETCH(QList<int>, attendus);
        Devis d;
        QList<Ligne> lignes;
        for (int i = 0; i < 10; ++i)
            lignes << Ligne{{QStringLiteral("Libelle"), QStringLiteral("L%1").arg(i)}, {QStringLiteral("Lot"), 3}};
        ecrire(d.c(), lignes);
        d.dc->DecaleNumMinute(n);
        QCOMPARE(d.dialogs.errors(), QStringList());
        QCOMPARE(numeros(d.c()), attendus);
    }

    void renumerote_data()
    {
        QTest::addColumn<QList<int>>("avant");
        QTest::newRow("trous") << QList<int>{0, 1, 2, 5, 6, 9};
        QTest::newRow("contigus") << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("sans ligne 0") << QList<int>{3, 4, 8};
        QTest::newRow("negatifs") << QList<int>{-4, 0, 2};
        QList<int> grand;
        for (int i = 0; i < 33000; ++i)
            grand << 2 * i + 1;
        QTest::newRow("33000 lignes") << grand;
    }

    void renumerote()
    {
        QFETCH(QList<int>, avant);
        Devis d;
        QList<Ligne> lignes;
        for (int i = 0; i < avant.size(); ++i)   // labels sort like the rows
            lignes << Ligne{{QStringLiteral("Ligne"), avant.at(i)},
                            {QStringLiteral("Libelle"), QStringLiteral("L%1").arg(i, 6, 10, QLatin1Char('0'))}};
        ecrire(d.c(), lignes);
        d.dc->RenumeroterDevis();
        QCOMPARE(d.dialogs.errors(), QStringList());
        QList<int> attendus;
        for (int i = 0; i < avant.size(); ++i)
            attendus << i;
        QCOMPARE(numeros(d.c()), attendus);
    }

    // A failure of the second statement leaves every number as it was, also when the
    // command runs inside a transaction of its caller, which goes on and commits.
    void echecDuSecondOrdre_data()
    {
        QTest::addColumn<bool>("decale");
        QTest::addColumn<bool>("imbrique");
        QTest::addColumn<QString>("code");
        QTest::newRow("DecaleNumMinute") << true << false << QStringLiteral("084 ");
        QTest::newRow("RenumeroterDevis") << false << false << QStringLiteral("026 ");
        QTest::newRow("DecaleNumMinute dans une transaction") << true << true << QStringLiteral("084 ");
        QTest::newRow("RenumeroterDevis dans une transaction") << false << true << QStringLiteral("026 ");
    }

    void echecDuSecondOrdre()
    {
        QFETCH(bool, decale);
        QFETCH(bool, imbrique);
        QFETCH(QString, code);
        Devis d;
        QList<Ligne> lignes;
        for (int i : {0, 1, 2, 5, 6, 9})
            lignes << Ligne{{QStringLiteral("Ligne"), i}, {QStringLiteral("Libelle"), QStringLiteral("L%1").arg(i)}};
        ecrire(d.c(), lignes);
        d.exec(QStringLiteral("CREATE TRIGGER %1.echec BEFORE UPDATE ON %2 WHEN OLD.Ligne < 0 "
                              "BEGIN SELECT RAISE(ABORT, 'refus'); END").arg(quoteIdentifier(d.schema()), t));
        const auto commande = [&] {
            if (decale)
                d.dc->DecaleNumMinute(2);
            else
                d.dc->RenumeroterDevis();
        };
        if (imbrique)
            d.c().transaction(commande);
        else
            commande();
        QCOMPARE(d.dialogs.errors(), QStringList{code + QStringLiteral("Erreur de la base de données : refus")});
        QCOMPARE(numeros(d.c()), (QList<int>{0, 1, 2, 5, 6, 9}));
        // The connection is usable afterwards (no transaction left open).
        d.exec(QStringLiteral("DROP TRIGGER %1.echec").arg(quoteIdentifier(d.schema())));
        d.dc->RenumeroterDevis();
        QCOMPARE(numeros(d.c()), (QList<int>{0, 1, 2, 3, 4, 5}));
    }

    // Steps in one transaction: when SQLite cancels the whole transaction during a step, the
    // step's box says so, the later steps do not run (nothing of them is written on its own)
    // and the commit's box reports the cancellation; nothing of the earlier steps stays.
    void etapesDUneTransactionAnnulee_data()
    {
        QTest::addColumn<QString>("echec");    // the statement of step 2
        QTest::addColumn<QString>("cause");
        QTest::newRow("conflit ROLLBACK")
            << QStringLiteral("INSERT OR ROLLBACK INTO %1 (Ligne, Libelle) VALUES (1, 'doublon')").arg(t)
            << QStringLiteral("Une autre ligne porte déjà cette valeur de D2.Ligne.");
        QTest::newRow("declencheur RAISE(ROLLBACK)")
            << QStringLiteral("UPDATE %1 SET Libelle = 'annule' WHERE Ligne = 2").arg(t)
            << QStringLiteral("Erreur de la base de données : annule");
        QTest::newRow("disque plein")
            << QStringLiteral("INSERT INTO %1 (Ligne, Libelle, \"Desc\") VALUES (100, 'gros', hex(randomblob(200000)))").arg(t)
            << QStringLiteral("Le disque est plein.");
    }

    void etapesDUneTransactionAnnulee()
    {
        QFETCH(QString, echec);
        QFETCH(QString, cause);
        Devis d;
        QList<Ligne> lignes;
        for (int i = 0; i < 5; ++i)
            lignes << Ligne{{QStringLiteral("Libelle"), QStringLiteral("L%1").arg(i)}, {QStringLiteral("Lot"), 3}};
        ecrire(d.c(), lignes);
        const QString schema = quoteIdentifier(d.schema());
        d.exec(QStringLiteral("CREATE TRIGGER %1.annule BEFORE UPDATE ON %2 WHEN NEW.Libelle = 'annule' "
                              "BEGIN SELECT RAISE(ROLLBACK, 'annule'); END").arg(schema, t));
        EdbQuery pages;
        pages.setConnection(&d.c());
        pages.setSql(QStringLiteral("PRAGMA %1.page_count").arg(schema));
        pages.open();
        d.exec(QStringLiteral("PRAGMA %1.max_page_count = %2").arg(schema).arg(pages.valueAt(0, 0).toInt() + 4));
        const QStringList avant = brut(d.c());

        bool troisiemeLancee = false;
        d.dc->etapesEnTransaction(QStringLiteral("099 "), [&] {
            d.dc->etape(QStringLiteral("001 "), [&] { d.exec(QStringLiteral("UPDATE %1 SET P1 = 7 WHERE Ligne = 3").arg(t)); });
            d.dc->etape(QStringLiteral("002 "), [&] { d.exec(echec); });
            d.dc->etape(QStringLiteral("003 "), [&] {
                troisiemeLancee = true;
                d.exec(QStringLiteral("UPDATE %1 SET P1 = 8 WHERE Ligne = 4").arg(t));
            });
        });
        const QString annulee = QStringLiteral("La base de données a annulé la transaction : ") + cause;
        QCOMPARE(d.dialogs.errors(), (QStringList{QStringLiteral("002 ") + annulee, QStringLiteral("099 ") + annulee}));
        QVERIFY(!troisiemeLancee);
        QCOMPARE(brut(d.c()), avant);

        // Nothing is left open: the next steps commit.
        d.dialogs.clear();
        d.dc->etapesEnTransaction(QStringLiteral("099 "), [&] {
            d.dc->etape(QStringLiteral("001 "), [&] { d.exec(QStringLiteral("UPDATE %1 SET P1 = 7 WHERE Ligne = 3").arg(t)); });
        });
        QCOMPARE(d.dialogs.errors(), QStringList());
        QCOMPARE(valeur(d.c(), 3, QStringLiteral("P1")).toDouble(), 7.0);
    }
};

QTEST_GUILESS_MAIN(TestTotaux)
#include "tst_totaux.moc"
