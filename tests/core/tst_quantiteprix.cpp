// The quantity and price change: the questions, the two statements on every row of an
// article in every lot, their error boxes, the validation of the tool bar with its
// recalculation and move to the next article, and `devis prix` run as a user runs it.
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "Fichiers.h"
#include "Processus.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/Disponibilite.h"
#include "quote/ResumeDevis.h"
#include "quote/TableDevis.h"
#include "util/Fonctions_Orvane.h"

#include <QtTest>
#include <sqlite3.h>

using namespace DevisGenere;

namespace {

const QString kDossier = QStringLiteral("/14 0010_3_CHARPENTE BOIS");

// The rows of an article (article and phase rows, every lot), in order.
QList<QVariantMap> rangees(SqlConnection& c, const QString& metreA)
{
    EdbQuery q;
    q.setConnection(&c);
    q.setSql(QStringLiteral("SELECT * FROM %1 WHERE MetreA = :m AND (Unite IS NOT NULL OR Ref = 'M') ORDER BY Ligne").arg(t));
    q.setParam(QStringLiteral(":m"), metreA);
    q.open();
    QList<QVariantMap> r;
    for (q.first(); !q.eof(); q.next()) {
        QVariantMap m;
        for (const QString& col : TableDevis::colonnes())
            m.insert(col, q.value(col));
        r << m;
        if (q.recNo() == q.recordCount() - 1)
            break;
    }
    return r;
}

QVariant valeur(SqlConnection& c, const QString& condition, const QString& col)
{
    EdbQuery q;
    q.setConnection(&c);
    q.setSql(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY Ligne LIMIT 1").arg(quoteIdentifier(col), t, condition));
    q.open();
    return q.isEmpty() ? QVariant(QStringLiteral("<absente>")) : q.valueAt(0, 0);
}

// An article of quantity 1 with two phases of 3 and 5, in a quote with phases.
QList<Ligne> devisAPhases()
{
    const auto rangee = [](const QVariant& ref, const QVariant& unite, double q) {
        return Ligne{{QStringLiteral("Libelle"), QStringLiteral("x")}, {QStringLiteral("Ref"), ref},
                     {QStringLiteral("Unite"), unite}, {QStringLiteral("Q"), q}, {QStringLiteral("MetreA"), QStringLiteral("M1")},
                     {QStringLiteral("TauxTVA"), 0}, {QStringLiteral("TVA"), 20.0}, {QStringLiteral("Lot"), 3.0},
                     {QStringLiteral("QModif"), false}};
    };
    const Ligne texte{{QStringLiteral("Libelle"), QStringLiteral("Titre")}, {QStringLiteral("Lot"), 3.0}};
    Ligne total = texte;
    total.insert(QStringLiteral("Ref"), QStringLiteral("T"));
    return {texte, texte, rangee(QStringLiteral("A"), QStringLiteral("U"), 1), rangee(QStringLiteral("M"), QVariant(), 3),
            rangee(QStringLiteral("M"), QVariant(), 5), total};
}

// A program folder holding a copy of the tool, its settings naming the sample quote.
struct Poste {
    TestInstall inst;
    OutilDevis devis{inst.prog()};
    explicit Poste(bool phases = false) { inst.ajouterDevisExemple(phases); }
    Sortie prix(const QByteArray& csv) const
    {
        const QString fichier = inst.racine() + QStringLiteral("/prix.csv");
        if (!ecrireFichier(fichier, csv))
            return {};
        return devis.lancer({QStringLiteral("prix"), fichier});
    }
    // The quote's table, read straight from its folder.
    std::unique_ptr<EdbDatabase> base() const
    {
        auto b = std::make_unique<EdbDatabase>(nullptr);
        b->connectFolder(inst.magasin() + kDossier, EngineSettings::defaults().signature);
        return b;
    }
};

}  // namespace

class TestQuantitePrix : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void questions_data()
    {
        QTest::addColumn<double>("prix");
        QTest::addColumn<double>("quantite");
        QTest::addColumn<QList<bool>>("reponses");
        QTest::addColumn<QStringList>("posees");
        QTest::addColumn<bool>("accepte");
        const QString prixNul = QStringLiteral("Attention, le prix est nul, voulez-vous continuer ?");
        const QString quantiteNulle = QStringLiteral("Attention, la quantité est nulle, voulez-vous continuer ?");
        QTest::newRow("rien de nul") << 12.5 << 4.0 << QList<bool>{} << QStringList{} << true;
        QTest::newRow("prix nul, Oui") << 0.0 << 4.0 << QList<bool>{true} << QStringList{prixNul} << true;
        QTest::newRow("prix nul, Non") << 0.0 << 4.0 << QList<bool>{false} << QStringList{prixNul} << false;
        QTest::newRow("quantité nulle, Oui") << 12.5 << 0.0 << QList<bool>{true} << QStringList{quantiteNulle} << true;
        QTest::newRow("quantité nulle, Non") << 12.5 << 0.0 << QList<bool>{false} << QStringList{quantiteNulle} << false;
        QTest::newRow("les deux, Oui Oui") << 0.0 << 0.0 << QList<bool>{true, true} << QStringList{prixNul, quantiteNulle} << true;
        QTest::newRow("les deux, Non au prix") << 0.0 << 0.0 << QList<bool>{false} << QStringList{prixNul} << false;
    }

    void questions()
    {
        QFETCH(double, prix);
        QFETCH(double, quantite);
        QFETCH(QList<bool>, reponses);
        QFETCH(QStringList, posees);
        QFETCH(bool, accepte);
        TestDialogs dialogs;
        for (bool r : reponses)
            dialogs.questionAnswers.enqueue(r);
        QCOMPARE(confirmerQuantitePrix(dialogs, dec(prix), dec(quantite)), accepte);
        QCOMPARE(dialogs.texts(Dialogs::Kind::Question), posees);
        for (const TestDialogs::Message& m : dialogs.messages)
            QCOMPARE(m.title, QStringLiteral("Confirmer"));
    }

    // The two statements alone, on every row of the article (both lots for 30403).
    void ecrire_data()
    {
        QTest::addColumn<QString>("metreA");
        QTest::addColumn<double>("prix");
        QTest::addColumn<QVariant>("quantite");   // invalid: none given
        QTest::addColumn<QVariantMap>("attendu");   // on every row of the article
        const auto montants = [](const char* cat, double ht, double tva) {
            QVariantMap m;
            for (const char* c : {"N", "R", "E"}) {
                const bool la = qstrcmp(c, cat) == 0;
                const QString suffixe = QLatin1String(c) + QLatin1Char('1');
                m.insert(QStringLiteral("HT") + suffixe, la ? ht : 0.0);
                m.insert(QStringLiteral("TVA") + suffixe, la ? tva : 0.0);
                m.insert(QStringLiteral("TTC") + suffixe, la ? arrondiDecimal(ht + tva, 2) : 0.0);
            }
            return m;
        };
        QVariantMap a = montants("N", 50, 10);
        a.insert(QVariantMap{{QStringLiteral("P1"), 12.5}, {QStringLiteral("Q"), 4.0}, {QStringLiteral("T1"), 50.0}, {QStringLiteral("QModif"), true}});
        QTest::newRow("12,50 x 4, neuf") << QStringLiteral("30101") << 12.5 << QVariant(4.0) << a;
        a = montants("R", 50, 5);
        a.insert(QVariantMap{{QStringLiteral("P1"), 12.5}, {QStringLiteral("Q"), 4.0}, {QStringLiteral("T1"), 50.0}});
        QTest::newRow("12,50 x 4, rénovation") << QStringLiteral("30501") << 12.5 << QVariant(4.0) << a;
        a = montants("E", 50, 2.75);
        a.insert(QVariantMap{{QStringLiteral("P1"), 12.5}, {QStringLiteral("T1"), 50.0}});
        QTest::newRow("12,50 x 4, énergétique") << QStringLiteral("30601") << 12.5 << QVariant(4.0) << a;
        a = montants("N", 275.5, 55.1);
        a.insert(QVariantMap{{QStringLiteral("P1"), 7.25}, {QStringLiteral("Q"), 38.0}, {QStringLiteral("T1"), 275.5}, {QStringLiteral("QModif"), false}});
        QTest::newRow("MetreA dans deux lots, même quantité") << QStringLiteral("30403") << 7.25 << QVariant(38.0) << a;
        a = {{QStringLiteral("Q"), 38.0}, {QStringLiteral("QModif"), false}};
        QTest::newRow("quantité égale à trois décimales") << QStringLiteral("30403") << 7.25 << QVariant(38.0004) << a;
        a = {{QStringLiteral("Q"), 38.0}, {QStringLiteral("QModif"), false}, {QStringLiteral("P1"), 2.0}, {QStringLiteral("T1"), 76.0}};
        QTest::newRow("sans quantité") << QStringLiteral("30403") << 2.0 << QVariant() << a;
        a = montants("N", 0, 0);
        a.insert(QVariantMap{{QStringLiteral("P1"), 0.0}, {QStringLiteral("T1"), 0.0}});
        QTest::newRow("prix nul") << QStringLiteral("30101") << 0.0 << QVariant(1.0) << a;
        a = {{QStringLiteral("P1"), 0.01}, {QStringLiteral("Q"), 1.235}, {QStringLiteral("T1"), 0.01}};
        QTest::newRow("arrondis : 0,005 et 1,2345") << QStringLiteral("30101") << 0.005 << QVariant(1.2345) << a;
    }

    void ecrire()
    {
        QFETCH(QString, metreA);
        QFETCH(double, prix);
        QFETCH(QVariant, quantite);
        QFETCH(QVariantMap, attendu);
        DevisAttache d;
        const QList<QVariantMap> avant = rangees(d.c(), metreA);
        QCOMPARE(avant.size(), metreA == QLatin1String("30403") ? 2 : 1);   // 30403 is in the base lot and the variant
        ecrireQuantitePrix(*d.dc, metreA, dec(prix), quantite.isValid() ? std::optional<Decimal>(dec(quantite.toDouble())) : std::nullopt,
                           avant.first().value(QStringLiteral("Q")));
        QCOMPARE(d.dialogs.messages.size(), 0);
        const QList<QVariantMap> apres = rangees(d.c(), metreA);
        QCOMPARE(apres.size(), avant.size());
        for (const QVariantMap& r : apres)
            for (auto it = attendu.cbegin(); it != attendu.cend(); ++it)
                QVERIFY2(r.value(it.key()) == it.value(), qPrintable(QStringLiteral("ligne %1, %2 : %3 au lieu de %4")
                                                                      .arg(r.value(QStringLiteral("Ligne")).toInt())
                                                                      .arg(it.key(), r.value(it.key()).toString(), it.value().toString())));
        // Nothing else changed: not the totals (no recalculation), not another article.
        QCOMPARE(valeur(d.c(), QStringLiteral("Ref = 'T'"), QStringLiteral("T1")), QVariant());
        QCOMPARE(valeur(d.c(), QStringLiteral("MetreA = '30102'"), QStringLiteral("P1")), QVariant());
    }

    // The tool bar three times in a row, as the contractor prices from the keyboard: each
    // validation prices the grid's row and leaves the grid on the next article.
    void validerTroisFois()
    {
        DevisAttache d;
        QVERIFY(d.dc->QSZav.locate(QStringLiteral("MetreA"), QStringLiteral("30107")));
        const QStringList suite = {QStringLiteral("30108"), QStringLiteral("30201"), QStringLiteral("30202")};
        for (int i = 0; i < 3; ++i) {
            const double q = d.dc->QSZav.value(QStringLiteral("Q")).toDouble();
            QVERIFY(validerQuantitePrix(*d.dc, LigneSelectionnee::courante(d.dc->QSZav), dec(10 + i), dec(q)));
            QCOMPARE(d.dc->QSZav.text(QStringLiteral("MetreA")), suite.at(i));
        }
        QCOMPARE(d.dialogs.messages.size(), 0);
        // Priced, recalculated and shown: 22 x 10 + 1 x 11 + 9 x 12 in the lot's total.
        QCOMPARE(valeur(d.c(), QStringLiteral("MetreA = '30108'"), QStringLiteral("T1")).toDouble(), 11.0);
        QCOMPARE(valeur(d.c(), QStringLiteral("Ref = 'T'"), QStringLiteral("T1")).toDouble(), 339.0);
        QVERIFY(d.dc->QSZav.locate(QStringLiteral("Ref"), QStringLiteral("T")));
        QCOMPARE(d.dc->QSZav.value(QStringLiteral("TTCN1")).toDouble(), 406.8);
    }

    // A question answered No writes nothing and leaves the grid where it was; Yes to a price
    // of 0 stores 0 and a total of 0.
    void validerPrixNul_data()
    {
        QTest::addColumn<bool>("oui");
        QTest::newRow("Non") << false;
        QTest::newRow("Oui") << true;
    }

    void validerPrixNul()
    {
        QFETCH(bool, oui);
        DevisAttache d;
        QVERIFY(d.dc->QSZav.locate(QStringLiteral("MetreA"), QStringLiteral("30101")));
        d.dialogs.questionAnswers.enqueue(oui);
        QCOMPARE(validerQuantitePrix(*d.dc, LigneSelectionnee::courante(d.dc->QSZav), dec(0), dec(4)), oui);
        QCOMPARE(d.dialogs.texts(Dialogs::Kind::Question).size(), 1);
        QCOMPARE(d.dc->QSZav.text(QStringLiteral("MetreA")), oui ? QStringLiteral("30102") : QStringLiteral("30101"));
        QCOMPARE(valeur(d.c(), QStringLiteral("MetreA = '30101'"), QStringLiteral("P1")), oui ? QVariant(0.0) : QVariant());
        QCOMPARE(valeur(d.c(), QStringLiteral("MetreA = '30101'"), QStringLiteral("T1")), oui ? QVariant(0.0) : QVariant());
    }

    // With phases the quantity is not written: each phase keeps its own, gets the price and
    // its amounts, and the article shows their sums after the recalculation.
    void phases()
    {
        DevisAttache d;
        DevisGenere::ecrire(d.c(), devisAPhases());
        d.dc->Init();
        QVERIFY(d.dc->phasesPresentes);
        QVERIFY(d.dc->QSZav.locate(QStringLiteral("Ref"), QStringLiteral("A")));
        QVERIFY(validerQuantitePrix(*d.dc, LigneSelectionnee::courante(d.dc->QSZav), dec(10), dec(d.dc->QSZav.value(QStringLiteral("Q")).toDouble())));
        QCOMPARE(d.dialogs.messages.size(), 0);
        const QList<QVariantMap> r = rangees(d.c(), QStringLiteral("M1"));
        QCOMPARE(r.size(), 3);
        const QList<double> q = {8, 3, 5}, t1 = {80, 30, 50}, ttc = {96, 36, 60};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(r.at(i).value(QStringLiteral("Q")).toDouble(), q.at(i));
            QCOMPARE(r.at(i).value(QStringLiteral("P1")).toDouble(), 10.0);
            QCOMPARE(r.at(i).value(QStringLiteral("T1")).toDouble(), t1.at(i));
            QCOMPARE(r.at(i).value(QStringLiteral("TTCN1")).toDouble(), ttc.at(i));
            QCOMPARE(r.at(i).value(QStringLiteral("QModif")).toBool(), false);
        }
        QCOMPARE(valeur(d.c(), QStringLiteral("Ref = 'T'"), QStringLiteral("T1")).toDouble(), 80.0);
    }

    // A failed statement shows its box; the other one still runs.
    void echec_data()
    {
        QTest::addColumn<QString>("declencheur");
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("p1");
        QTest::addColumn<double>("t1");
        // Before: P1 2, Q 4, T1 0 (not computed yet).
        QTest::newRow("003") << QStringLiteral("UPDATE OF P1") << QStringLiteral("003 ") << 2.0 << 8.0;
        QTest::newRow("004") << QStringLiteral("UPDATE OF T1") << QStringLiteral("004 ") << 12.5 << 0.0;
    }

    void echec()
    {
        QFETCH(QString, declencheur);
        QFETCH(QString, code);
        QFETCH(double, p1);
        QFETCH(double, t1);
        DevisAttache d;
        d.exec(QStringLiteral("UPDATE %1 SET P1 = 2, Q = 4, T1 = 0 WHERE MetreA = '30101'").arg(t));
        d.exec(QStringLiteral("CREATE TRIGGER %1.echec BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, 'refus'); END")
                   .arg(quoteIdentifier(d.schema()), declencheur, t));
        ecrireQuantitePrix(*d.dc, QStringLiteral("30101"), dec(12.5), dec(4.0), 4.0);
        QCOMPARE(d.dialogs.errors(), QStringList{code + QStringLiteral("Erreur de la base de données : refus")});
        QCOMPARE(valeur(d.c(), QStringLiteral("MetreA = '30101'"), QStringLiteral("P1")).toDouble(), p1);
        QCOMPARE(valeur(d.c(), QStringLiteral("MetreA = '30101'"), QStringLiteral("T1")).toDouble(), t1);
    }

    // devis prix: the file's numbers in either decimal mark, its optional quantities, the
    // unknown keys reported while the other lines apply, one recalculation at the end.
    void devisPrix_data()
    {
        QTest::addColumn<bool>("phases");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");   // on standard error
        QTest::addColumn<QVariant>("p1");       // of 30101
        QTest::addColumn<QVariant>("q");        // of 30101; invalid: unchanged
        QTest::addColumn<QVariant>("total");    // T1 of the lot's total
        // 30101: 86.5 ML.
        QTest::newRow("virgule") << false << QByteArray("MetreA;Prix\n30101;12,50\n") << 0 << QString() << QVariant(12.5) << QVariant()
                                 << QVariant(1081.25);
        QTest::newRow("point, CRLF, guillemets") << false << QByteArray("\xEF\xBB\xBF\"MetreA\";\"Prix\"\r\n\"30101\";\"12.50\"\r\n") << 0
                                                 << QString() << QVariant(12.5) << QVariant() << QVariant(1081.25);
        QTest::newRow("quantité") << false << QByteArray("MetreA;Prix;Quantite\n30101;12,50;4\n") << 0 << QString() << QVariant(12.5)
                                  << QVariant(4.0) << QVariant(50.0);
        QTest::newRow("MetreA inconnu") << false << QByteArray("MetreA;Prix\nX99;3\n30101;12,50\n") << 1
                                        << QStringLiteral("MetreA inconnu : X99 (ligne 2)") << QVariant(12.5) << QVariant()
                                        << QVariant(1081.25);
        QTest::newRow("ligne illisible") << false << QByteArray("MetreA;Prix\n30101;12,50\n30102\n") << 1
                                         << QStringLiteral("Ligne 3 ignorée") << QVariant(12.5) << QVariant() << QVariant(1081.25);
        QTest::newRow("en-tête inconnu") << false << QByteArray("Code;Prix\n30101;12,50\n") << 1 << QStringLiteral("MetreA;Prix")
                                         << QVariant() << QVariant() << QVariant();
        // Two phases of 43.25 each: 540.63 twice.
        QTest::newRow("phases : quantités ignorées") << true << QByteArray("MetreA;Prix;Quantite\n30101;12,50;4\n") << 0
                                                     << QStringLiteral("L'article 30101 a des phases : la quantité de la ligne 2 "
                                                                       "est ignorée") << QVariant(12.5)
                                                     << QVariant() << QVariant(1081.26);
    }

    void devisPrix()
    {
        QFETCH(bool, phases);
        QFETCH(QByteArray, csv);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QVariant, p1);
        QFETCH(QVariant, q);
        QFETCH(QVariant, total);
        Poste poste(phases);
        const QVariant qAvant = valeur(poste.base()->connection(), QStringLiteral("MetreA = '30101'"), QStringLiteral("Q"));
        const Sortie r = poste.prix(csv);
        QCOMPARE(r.code, code);
        QVERIFY2(message.isEmpty() ? r.erreurs.isEmpty() : r.erreurs.contains(message), qPrintable(r.erreurs));
        auto base = poste.base();
        QCOMPARE(valeur(base->connection(), QStringLiteral("MetreA = '30101'"), QStringLiteral("P1")), p1);
        QCOMPARE(valeur(base->connection(), QStringLiteral("MetreA = '30101'"), QStringLiteral("Q")), q.isValid() ? q : qAvant);
        QCOMPARE(valeur(base->connection(), QStringLiteral("MetreA = '30101'"), QStringLiteral("QModif")).toBool(), q.isValid());
        QCOMPARE(valeur(base->connection(), QStringLiteral("Ref = 'T'"), QStringLiteral("T1")), total);
    }

    // A run keeps the sums of the lots beside the table's file for the next one, which then
    // prices one article without summing the quote again. Another writer (plain SQLite on the
    // file, in rollback-journal or WAL mode) makes them stale: the next run sums the quote
    // whole and its totals are right. The archive of the answer does not take the file.
    void devisPrixSommesGardees_data()
    {
        QTest::addColumn<QString>("ecriture");   // by another program, between two runs
        QTest::newRow("sans autre écriture") << QString();
        QTest::newRow("sqlite3, journal") << QStringLiteral("UPDATE \"D2\" SET T1 = 200 WHERE MetreA = '30102' AND Unite IS NOT NULL");
        QTest::newRow("sqlite3, WAL") << QStringLiteral("PRAGMA journal_mode=WAL; UPDATE \"D2\" SET T1 = 200 WHERE MetreA = '30102' "
                                                      "AND Unite IS NOT NULL");
    }

    void devisPrixSommesGardees()
    {
        QFETCH(QString, ecriture);
        Poste poste;
        const QString fichier = poste.inst.magasin() + kDossier + QLatin1Char('/') + table + QStringLiteral(".EDBTbl");
        const QString gardees = poste.inst.magasin() + kDossier + QStringLiteral("/.") + table + QStringLiteral(".sommes");
        QCOMPARE(poste.prix("MetreA;Prix\n30101;12,50\n").code, 0);
        QVERIFY(QFile::exists(gardees));
        // 30101: 86.5 ML at 10.
        QCOMPARE(poste.prix("MetreA;Prix\n30101;10\n").code, 0);
        QCOMPARE(valeur(poste.base()->connection(), QStringLiteral("Ref = 'T'"), QStringLiteral("T1")), QVariant(865.0));
        if (!ecriture.isEmpty()) {
            sqlite3* autre = nullptr;
            QCOMPARE(sqlite3_open_v2(QFile::encodeName(fichier).constData(), &autre, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            char* erreur = nullptr;
            const int rc = sqlite3_exec(autre, ecriture.toUtf8().constData(), nullptr, nullptr, &erreur);
            const QString message = QString::fromUtf8(erreur ? erreur : "");
            sqlite3_free(erreur);
            sqlite3_close(autre);
            QVERIFY2(rc == SQLITE_OK, qPrintable(message));
        }
        // 30101 again at 10 (no change of its own): the lot's total is 865 plus whatever
        // 30102 now holds, as summed from the table.
        QCOMPARE(poste.prix("MetreA;Prix\n30101;10\n").code, 0);
        QCOMPARE(valeur(poste.base()->connection(), QStringLiteral("Ref = 'T'"), QStringLiteral("T1")),
                 QVariant(ecriture.isEmpty() ? 865.0 : 1065.0));
        QVERIFY(QFile::exists(gardees));

        // The answer's archive takes the table and the catalog, not the sums kept.
        const auto archives = [&] {
            QStringList z;
            for (QDirIterator it(poste.inst.racine(), {QStringLiteral("*.zip")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
                z << it.next();
            return z;
        };
        const QStringList avant = archives();
        const Sortie r = poste.devis.lancer({QStringLiteral("reponse"), QStringLiteral("--forcer")});
        QVERIFY2(r.code == 0, qPrintable(r.erreurs));
        int nouvelles = 0;
        for (const QString& a : archives()) {
            if (avant.contains(a))
                continue;
            const QByteArray zip = lireFichier(a);
            QVERIFY(zip.contains(".EDBTbl"));
            QVERIFY(!zip.contains(".sommes"));
            ++nouvelles;
        }
        QCOMPARE(nouvelles, 1);
    }

    // Attaching the quote again takes back the sums kept when it was left, so that the first
    // price after it is recalculated for its group alone; a write since, by any connection,
    // leaves them unknown.
    void sommesGardeesAuRattachement()
    {
        DevisAttache d;
        QVERIFY(!d.dc->sommesConnues());
        d.dc->Recalcul();
        QVERIFY(d.dc->sommesConnues());
        d.dc->Init();   // keeps them, then takes them back
        QVERIFY(d.dc->sommesConnues());
        d.dc->Init();
        d.exec(QStringLiteral("UPDATE %1 SET T1 = 7 WHERE MetreA = '30102' AND Unite IS NOT NULL").arg(t));
        d.dc->Init();
        QVERIFY(!d.dc->sommesConnues());
    }

    // The counts of the articles to price that the quote keeps for the totals panel stay
    // those of a pass over the table: prices in two lots, a price of 0, a failed statement,
    // another change followed by Recalcul, an attachment.
    void comptesGardes()
    {
        DevisAttache d;
        const auto lus = [&] {
            EdbQuery q;
            q.setConnection(&d.c());
            return ResumeDevis::lireComptes(q, table);
        };
        QCOMPARE(d.dc->comptesArticles(), lus());
        const int nonChiffresAvant = lus().nonChiffres;
        const auto valider = [&](const char* metreA, double prix) {
            QVERIFY(d.dc->QSZav.locate(QStringLiteral("MetreA"), QString::fromLatin1(metreA)));
            QVERIFY(validerQuantitePrix(*d.dc, LigneSelectionnee::courante(d.dc->QSZav), dec(prix),
                                        dec(d.dc->QSZav.value(QStringLiteral("Q")).toDouble())));
            QVERIFY(d.dc->comptesSuivis());
            QCOMPARE(d.dc->comptesArticles(), lus());
        };
        valider("30403", 7.25);   // in the base lot and the variant: two articles priced
        QCOMPARE(d.dc->comptesArticles().nonChiffres, nonChiffresAvant - 2);
        valider("30403", 8);      // priced again: no change
        d.dialogs.questionAnswers.enqueue(true);
        valider("30101", 0);      // a price of 0 counts as a price
        QCOMPARE(d.dc->comptesArticles().nonChiffres, nonChiffresAvant - 3);
        // Kept, not read again after each price: a change behind the program's back shows
        // only once a Recalcul of another command forgets them.
        d.exec(QStringLiteral("UPDATE %1 SET P1 = NULL WHERE MetreA = '30101'").arg(t));
        QCOMPARE(d.dc->comptesArticles().nonChiffres, nonChiffresAvant - 3);
        d.dc->Recalcul();
        QCOMPARE(d.dc->comptesArticles(), lus());

        // A statement that fails leaves the counts to be read again.
        d.exec(QStringLiteral("CREATE TRIGGER %1.refus BEFORE UPDATE OF T1 ON %2 BEGIN SELECT RAISE(ABORT, 'refus'); END")
                   .arg(quoteIdentifier(d.schema()), t));
        QVERIFY(d.dc->QSZav.locate(QStringLiteral("MetreA"), QStringLiteral("30102")));
        validerQuantitePrix(*d.dc, LigneSelectionnee::courante(d.dc->QSZav), dec(3), dec(d.dc->QSZav.value(QStringLiteral("Q")).toDouble()));
        QCOMPARE(d.dc->comptesArticles(), lus());
        d.exec(QStringLiteral("DROP TRIGGER %1.refus").arg(quoteIdentifier(d.schema())));

        // Any other change, then Recalcul (what every other command does), and attaching.
        d.exec(QStringLiteral("UPDATE %1 SET P1 = NULL, TauxTVA = 2 WHERE MetreA = '30403'").arg(t));
        d.dc->Recalcul();
        QCOMPARE(d.dc->comptesArticles(), lus());
        d.exec(QStringLiteral("UPDATE %1 SET P1 = 1 WHERE Unite IS NOT NULL").arg(t));
        d.dc->Init();
        QCOMPARE(d.dc->comptesArticles(), lus());
        QCOMPARE(d.dc->comptesArticles().nonChiffres, 0);
    }

    // The file is one unit: when a statement fails at a line, no line stays applied (not
    // those before it either), the line is named and the exit status is 1.
    void devisPrixToutOuRien_data()
    {
        QTest::addColumn<QString>("declencheur");
        QTest::addColumn<QString>("message");
        QTest::newRow("003 à la ligne 3") << QStringLiteral("BEFORE UPDATE OF P1 ON \"D2\" WHEN NEW.MetreA = '30102'")
                                         << QStringLiteral("003 Erreur de la base de données : refus");
        QTest::newRow("004 à la ligne 3") << QStringLiteral("BEFORE UPDATE OF T1 ON \"D2\" WHEN NEW.MetreA = '30102'")
                                         << QStringLiteral("004 Erreur de la base de données : refus");
    }

    void devisPrixToutOuRien()
    {
        QFETCH(QString, declencheur);
        QFETCH(QString, message);
        Poste poste;
        {
            auto base = poste.base();
            base->connection().exec(QStringLiteral("CREATE TRIGGER %1.refus %2 BEGIN SELECT RAISE(ABORT, 'refus'); END")
                                        .arg(quoteIdentifier(base->schemaOf(table)), declencheur));
        }
        const QStringList avant = brut(poste.base()->connection());
        const Sortie r = poste.prix("MetreA;Prix\n30101;12,50\n30102;3\n30103;4\n");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.erreurs.contains(message), qPrintable(r.erreurs));
        QVERIFY2(r.erreurs.contains(QStringLiteral("ligne 3 du fichier")), qPrintable(r.erreurs));
        QVERIFY2(r.erreurs.contains(QStringLiteral("Aucune ligne du fichier n'a été appliquée")), qPrintable(r.erreurs));
        QCOMPARE(brut(poste.base()->connection()), avant);
    }

    // A quote with phases: an article without phase rows takes the file's quantity, one with
    // phase rows keeps theirs.
    void devisPrixQuantiteParArticle()
    {
        Poste poste(true);
        poste.base()->connection().exec(QStringLiteral("DELETE FROM %1 WHERE Ref = 'M' AND MetreA = '30102'").arg(t));
        const Sortie r = poste.prix("MetreA;Prix;Quantite\n30101;12,50;4\n30102;3;7\n");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.erreurs.trimmed(),
                 QStringLiteral("L'article 30101 a des phases : la quantité de la ligne 2 est ignorée, chaque phase garde la sienne."));
        auto base = poste.base();
        QCOMPARE(valeur(base->connection(), QStringLiteral("MetreA = '30101' AND Unite IS NOT NULL"), QStringLiteral("Q")).toDouble(),
                 86.5);
        QCOMPARE(valeur(base->connection(), QStringLiteral("MetreA = '30102'"), QStringLiteral("Q")).toDouble(), 7.0);
        QCOMPARE(valeur(base->connection(), QStringLiteral("MetreA = '30102'"), QStringLiteral("T1")).toDouble(), 21.0);
    }

    // A value past the bounds: the line is named, nothing of the file is written.
    void devisPrixBornes_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("message");
        QTest::newRow("prix") << QByteArray("MetreA;Prix\n30101;12,50\n30102;100000000\n")
                              << QStringLiteral("Ligne 3 du fichier : Le prix unitaire de l'article 3.1.2 « ");
        QTest::newRow("quantité") << QByteArray("MetreA;Prix;Quantite\n30101;12,50;1 000 000 000\n")
                                  << QStringLiteral(" » dépasse 999 999 999,999 : rien n'a été enregistré.");
        QTest::newRow("total du lot")
            << QByteArray("MetreA;Prix;Quantite\n30101;60000000;100000\n30102;60000000;100000\n")
            << QStringLiteral("« Sous-total des options de finition » dépasserait 9 999 999 999 999,99");
    }

    void devisPrixBornes()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, message);
        Poste poste;
        const QStringList avant = brut(poste.base()->connection());
        const Sortie r = poste.prix(csv);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.erreurs.contains(message), qPrintable(r.erreurs));
        QVERIFY2(r.erreurs.contains(QStringLiteral("Aucune ligne du fichier n'a été appliquée")), qPrintable(r.erreurs));
        QCOMPARE(brut(poste.base()->connection()), avant);
    }

    // The same articles priced by the tool and in the window, one after the other, leave
    // the same table.
    void devisPrixCommeLaFenetre()
    {
        Poste poste;
        const QByteArray csv = "MetreA;Prix;Quantite\n30101;12,50;4\n30403;7.25;\n30501;3;164\n30601;0;\n30605;19,99;28,5\n";
        QCOMPARE(poste.prix(csv).code, 0);

        DevisAttache d;
        d.dialogs.questionAnswers.enqueue(true);   // the price of 0
        for (const QByteArray& ligne : csv.split('\n').mid(1)) {
            const QList<QByteArray> champs = ligne.split(';');
            if (champs.size() != 3)
                continue;
            QVERIFY(d.dc->QSZav.locate(QStringLiteral("MetreA"), QString::fromUtf8(champs.at(0))));
            const double quantite = champs.at(2).isEmpty() ? d.dc->QSZav.value(QStringLiteral("Q")).toDouble()
                                                           : ValeurNumerique(QString::fromUtf8(champs.at(2)));
            QVERIFY(validerQuantitePrix(*d.dc, LigneSelectionnee::courante(d.dc->QSZav), dec(ValeurNumerique(QString::fromUtf8(champs.at(1)))), dec(quantite)));
        }
        QCOMPARE(d.dialogs.errors(), QStringList());
        QCOMPARE(brut(poste.base()->connection()), brut(d.c()));
    }
};

QTEST_GUILESS_MAIN(TestQuantitePrix)
#include "tst_quantiteprix.moc"
