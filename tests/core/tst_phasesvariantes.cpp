// Deleting the contractor's rows, clearing prices, work phases and variants: what each
// command writes, where a new phase goes, and the amounts that follow, against small quotes
// whose expected amounts are written out.
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "quote/Disponibilite.h"
#include "quote/PhasesTravaux.h"
#include "quote/SuppressionArticle.h"
#include "quote/TableDevis.h"
#include "quote/Variantes.h"

#include <QtTest>

using namespace DevisGenere;

namespace {

// Categories 1 and 2 give 10.0 and 5.5, and any other number gives 20.0. The fixtures use 0, 1 and
// 2, which the totals count in the columns ending in N1, R1 and E1.
double tauxDe(int categorie)
{
    return categorie == 1 ? 10.0 : categorie == 2 ? 5.5 : 20.0;
}

// Builds a row from the columns every fixture row has. A row without a Ligne value is numbered by
// its position in the list.
Ligne rang(const QVariant& ref, const QString& libelle, double lot = 3, const QVariantMap& autres = {})
{
    Ligne l{{QStringLiteral("Libelle"), libelle}, {QStringLiteral("Ref"), ref}, {QStringLiteral("Lot"), lot},
            {QStringLiteral("Verif"), false}, {QStringLiteral("Retenue"), false}, {QStringLiteral("QModif"), false}};
    // Inserted last so that the caller's columns replace the defaults: entete() turns Retenue from
    // false to true this way.
    l.insert(autres);
    return l;
}

Ligne entete()
{
    return rang(QVariant(), QStringLiteral("Entête"), 3, {{QStringLiteral("TauxTVA"), 3}, {QStringLiteral("Retenue"), true}});
}

// An article row is recognised by its Unite, which no other fixture row has; the queries below
// find it with Unite IS NOT NULL and its MetreA. Pass an invalid QVariant for q, p1 or t1 to leave
// the column NULL. T1 is not worked out here, so the caller must give quantity times price.
Ligne article(const QString& ref, const QString& libelle, const QString& metreA, const QVariant& q, const QVariant& p1,
              const QVariant& t1, int categorie, double lot = 3)
{
    return rang(ref, libelle, lot,
                {{QStringLiteral("Unite"), QStringLiteral("U")}, {QStringLiteral("Q"), q}, {QStringLiteral("P1"), p1},
                 {QStringLiteral("T1"), t1}, {QStringLiteral("MetreA"), metreA}, {QStringLiteral("TauxTVA"), categorie},
                 {QStringLiteral("TVA"), tauxDe(categorie)}});
}

// The position in this list is the value stored in the Phase column, so changing the order changes
// what every indice in the tests means.
const QStringList nomsPhases = {QStringLiteral("Gros oeuvre"), QStringLiteral("Second oeuvre"), QStringLiteral("Finitions")};

// A phase has Ref 'M' and no Unite, and is tied to its article by carrying the same MetreA. The
// indice must be 0, 1 or 2, because it is looked up in nomsPhases without a check. T1 has to be
// given as quantity times price, for example 3 x 12.50 = 37.50.
Ligne phase(const QString& metreA, double q, const QVariant& p1, const QVariant& t1, int indice, int categorie,
            double lot = 3, const QVariant& code = QVariant())
{
    return rang(QStringLiteral("M"), QStringLiteral("Phase ") + nomsPhases.at(indice), lot,
                {{QStringLiteral("Code"), code}, {QStringLiteral("Q"), q}, {QStringLiteral("P1"), p1}, {QStringLiteral("T1"), t1},
                 {QStringLiteral("MetreA"), metreA}, {QStringLiteral("TauxTVA"), categorie},
                 {QStringLiteral("TVA"), tauxDe(categorie)}, {QStringLiteral("Phase"), indice}});
}

// A quote with phases, a row of each kind a phase can be asked on. Positions:
//  0 header, 1 title, 2 chapter, 3 localisation,
//  4 package article 30101 at 12.50 with 5 its phase of 3 (added here: Code RORUZO) and 6 of 5,
//  7 package article 30102 at 4.00 without phases,
//  8 added article RORUZO004 at 10.00 (renovation) with 9 and 10, phases of 1,
//  11 lot total, 12 variant A (3.01), 13 its article at no price and without phases, 14 its total,
//  15 variant B (3.02), 16 a chapter, 17 its total, 18 a last localisation numbered 20.
// After Recalcul: 30101 8 x 12.50 = 100.00, RORUZO004 20.00, the lot 120.00 (100.00 new work,
// 20.00 renovation).
QList<Ligne> devisPhases()
{
    // These amounts already agree with the rows above: 8 x 12.50 = 100.00 of new work plus 2 x
    // 10.00 = 20.00 of renovation. A test that changes nothing in this lot therefore expects
    // 120.00 again.
    Ligne total = rang(QStringLiteral("T"), QStringLiteral("TOTAL LOT 3"), 3,
                       {{QStringLiteral("T1"), 120.0}, {QStringLiteral("HTN1"), 100.0}, {QStringLiteral("HTR1"), 20.0}});
    Ligne ajoute = article(QStringLiteral("K"), QStringLiteral("Article ajouté"), QStringLiteral("RORUZO004"), 2.0, 10.0, 20.0, 1);
    ajoute.insert(QStringLiteral("Code"), QStringLiteral("x.x.x.x."));
    // Numbered 20 although it stands at position 18, which leaves a gap after 17. A deletion has
    // to close this gap, while an insertion only moves the row to 21. Tests select it by 20, not
    // by 18.
    Ligne derniere = rang(QStringLiteral("L"), QStringLiteral("Localisation finale"), 3.02);
    derniere.insert(QStringLiteral("Ligne"), 20);
    return {entete(),
            rang(QVariant(), QStringLiteral("CHARPENTE BOIS")),
            rang(QStringLiteral("C"), QStringLiteral("OSSATURE BOIS"), 3, {{QStringLiteral("Code"), QStringLiteral("3.1")}}),
            rang(QStringLiteral("L"), QStringLiteral("Bâtiment A")),
            article(QStringLiteral("A"), QStringLiteral("Lisses"), QStringLiteral("30101"), 8.0, 12.5, 100.0, 0),
            phase(QStringLiteral("30101"), 3, 12.5, 37.5, 0, 0, 3, QStringLiteral("RORUZO")),
            phase(QStringLiteral("30101"), 5, 12.5, 62.5, 1, 0),
            article(QStringLiteral("A"), QStringLiteral("Montants"), QStringLiteral("30102"), QVariant(), 4.0, QVariant(), 0),
            ajoute,
            phase(QStringLiteral("RORUZO004"), 1, 10.0, 10.0, 0, 1),
            phase(QStringLiteral("RORUZO004"), 1, 10.0, 10.0, 2, 1),
            total,
            rang(QStringLiteral("V"), QStringLiteral("VARIANTE A"), 3.01),
            article(QStringLiteral("A"), QStringLiteral("Bardage"), QStringLiteral("3V0101"), QVariant(), QVariant(), QVariant(), 2, 3.01),
            rang(QStringLiteral("v"), QStringLiteral("Total variante"), 3.01),
            rang(QStringLiteral("V"), QStringLiteral("VARIANTE B"), 3.02),
            rang(QStringLiteral("C"), QStringLiteral("Chapitre"), 3.02),
            rang(QStringLiteral("v"), QStringLiteral("Total variante"), 3.02),
            derniere};
}

// The quote attached with these rows, as after a start-up.
void preparer(DevisAttache& d, const QList<Ligne>& lignes)
{
    // The rows must be in the table before Init, since the tests then pick their rows in the grid
    // QSZav.
    DevisGenere::ecrire(d.c(), lignes);
    d.dc->Init();
}

// Moves the grid to the row whose Ligne is given, then takes the selection from that current row.
// The argument is the stored number, not the position in the fixture. The move itself is a side
// effect that ajouterVariante relies on.
LigneSelectionnee choisir(DevisAttache& d, int ligne)
{
    // A missing row means the fixture and the test disagree, so the whole run is aborted rather
    // than letting the command act on some other row.
    if (!d.dc->QSZav.locate(QStringLiteral("Ligne"), ligne))
        qFatal("ligne %d absente de la grille", ligne);
    return LigneSelectionnee::courante(d.dc->QSZav);
}

// A column of the first row that satisfies `condition`: "NULL", or the number with
// `decimales` fraction digits.
QString montant(DevisAttache& d, const QString& condition, const QString& col, int decimales = 2)
{
    // The condition goes into the SQL as it is, so only text written in the tests may be passed.
    // When several rows match, the lowest Ligne wins: "Ref = 'v'" reads the first variant total of
    // the quote.
    EdbQuery q;
    q.setConnection(&d.c());
    q.setSql(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY Ligne LIMIT 1").arg(quoteIdentifier(col), t, condition));
    q.open();
    // A text of its own for no row at all, so that a row that has vanished cannot pass for one
    // whose column is NULL.
    if (q.isEmpty())
        return QStringLiteral("<absente>");
    const QVariant v = q.valueAt(0, 0);
    // QString::number writes a point whatever the default locale, so the expected texts use
    // "12.50" although the tests run under a French locale. NULL and zero stay distinct: "NULL"
    // against "0.00".
    return v.isNull() ? QStringLiteral("NULL") : QString::number(v.toDouble(), 'f', decimales);
}

// Every column of the first row that satisfies `condition`.
QVariantMap rangee(DevisAttache& d, const QString& condition)
{
    // The map stays empty when no row matches. Every value read from it is then invalid and would
    // count as null, so callers also compare columns that must have a value, such as Ref.
    EdbQuery q;
    q.setConnection(&d.c());
    q.setSql(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY Ligne LIMIT 1").arg(t, condition));
    q.open();
    QVariantMap m;
    if (!q.isEmpty())
        for (const QString& col : TableDevis::colonnes())
            m.insert(col, q.value(col));
    return m;
}

// Ligne and Libelle of every row, in order.
QStringList lignes(DevisAttache& d)
{
    QStringList r;
    // The stored values come as "type:value". Taking everything from the second section onwards
    // drops the type but keeps colons inside a label: "text:Variante : Charpente" gives "Variante
    // : Charpente".
    for (const Colonnes& c : stocke(d.c()))
        r << c.value(QStringLiteral("Ligne")).section(QLatin1Char(':'), 1) + QLatin1Char(' ')
                 + c.value(QStringLiteral("Libelle")).section(QLatin1Char(':'), 1);
    return r;
}

// Labels numbered 0, 1, 2... in order.
QStringList numerotees(const QStringList& libelles)
{
    // Gives the same "number label" form as lignes(), so the two lists can be compared directly.
    // It expects a numbering without gaps, which is what a deletion must leave.
    QStringList r;
    for (int i = 0; i < libelles.size(); ++i)
        r << QStringLiteral("%1 %2").arg(i).arg(libelles.at(i));
    return r;
}

// The expected labels are taken from the fixture and not read back from the table, so a label
// damaged by the command is noticed.
QStringList libellesDe(const QList<Ligne>& fixture)
{
    QStringList r;
    for (const Ligne& l : fixture)
        r << l.value(QStringLiteral("Libelle")).toString();
    return r;
}

// A negative indice stands for no phase chosen and gives an empty name; the test avoids looking up
// position -1, which would be out of range.
SaisiePhase saisie(double quantite, int indice)
{
    return {dec(quantite), indice, indice < 0 ? QString() : nomsPhases.at(indice)};
}

// The comparisons are exact, accents and the space before the question mark included, so a change
// of wording in the commands has to be repeated here.
const QString kAjouterPhase = QStringLiteral("Voulez-vous ajouter cette phase de travaux ?");
const QString kModifierPhase = QStringLiteral("Voulez-vous modifier cette phase de travaux ?");
const QString kQuantiteNulle = QStringLiteral("Attention, la quantité est nulle, voulez-vous continuer ?");

}  // namespace

// Lets the enum travel through QVariant, which the data column and QFETCH of the placement test
// need. The macro has to stand at global scope, hence its place after the anonymous namespace.
Q_DECLARE_METATYPE(PlacementPhase::Issue)

class TestPhasesVariantes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. With a decimal comma as the default, a number that is formatted
    // with the locale where SQL or a comparison needs a point would show up as a failure.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    // ---------------------------------------------------------------------------------
    // Deleting

    void supprimer_data()
    {
        QTest::addColumn<int>("choisie");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QList<int>>("supprimees");   // positions in the fixture
        QTest::addColumn<QString>("q30101");
        QTest::addColumn<QString>("totalHt");
        QTest::addColumn<QString>("totalHtr");
        const QString article = QStringLiteral("Voulez-vous supprimer l'article sélectionné ?");
        const QString phase = QStringLiteral("Voulez-vous supprimer la phase de travaux sélectionnée ?");
        // The added article takes its 20.00 with it: 120.00 - 20.00 = 100.00, and nothing is left
        // in renovation.
        QTest::newRow("article ajouté et ses deux phases") << 8 << article << QList<int>{8, 9, 10} << "8.000" << "100.00" << "0.00";
        // The package article keeps one phase of 5, so 5 x 12.50 = 62.50, and with the 20.00 of
        // RORUZO004 the lot comes to 82.50.
        QTest::newRow("phase de 3 d'un article du paquet (3 + 5)") << 5 << phase << QList<int>{5} << "5.000" << "82.50" << "20.00";
        // RORUZO004 goes from 2 to 1, which is 10.00, so the lot is 100.00 + 10.00 = 110.00 while
        // 30101 keeps its 8.
        QTest::newRow("phase de l'article ajouté") << 9 << phase << QList<int>{9} << "8.000" << "110.00" << "10.00";
    }

    // Gone with what belongs to them, the rest numbered 0, 1, 2... in its order (the gap
    // before the last row closed too), the totals following.
    void supprimer()
    {
        QFETCH(int, choisie);
        QFETCH(QString, question);
        QFETCH(QList<int>, supprimees);
        QFETCH(QString, q30101);
        QFETCH(QString, totalHt);
        QFETCH(QString, totalHtr);
        DevisAttache d(true);
        const QList<Ligne> fixture = devisPhases();
        preparer(d, fixture);
        // The answer is queued before the call because the command asks its question while it
        // runs.
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(supprimerArticle(*d.dc, choisir(d, choisie)));
        QCOMPARE(d.dialogs.texts(Dialogs::Kind::Question), QStringList{question});
        QCOMPARE(d.dialogs.errors(), QStringList());
        QStringList restants = libellesDe(fixture);
        // Removed from the last position to the first, so that the positions still to be removed
        // stay right. This needs the list in the data rows to be in ascending order.
        for (int i = int(supprimees.size()) - 1; i >= 0; --i)
            restants.removeAt(supprimees.at(i));
        // Compares order, labels and numbers at once. After the article and its two phases go, 16
        // of the 19 rows are left and the last one moves from 20 to 15.
        QCOMPARE(lignes(d), numerotees(restants));
        QCOMPARE(montant(d, QStringLiteral("Unite IS NOT NULL AND MetreA = '30101'"), QStringLiteral("Q"), 3), q30101);
        // Removing a phase changes the quantity of a package article without marking it, unlike
        // adding one, which sets QModif.
        QCOMPARE(montant(d, QStringLiteral("Unite IS NOT NULL AND MetreA = '30101'"), QStringLiteral("QModif"), 0), QStringLiteral("0"));
        QCOMPARE(montant(d, QStringLiteral("Ref = 'T'"), QStringLiteral("T1")), totalHt);
        QCOMPARE(montant(d, QStringLiteral("Ref = 'T'"), QStringLiteral("HTR1")), totalHtr);
    }

    void supprimerRien_data()
    {
        // The last column holds the questions expected. An empty list means that the command must
        // refuse the row before asking anything.
        QTest::addColumn<int>("choisie");
        QTest::addColumn<QStringList>("posees");
        const QStringList question{QStringLiteral("Voulez-vous supprimer l'article sélectionné ?")};
        QTest::newRow("Non") << 8 << question;
        QTest::newRow("article du paquet") << 4 << QStringList();
        // Row 6 belongs to the same article as row 5 but does not carry the Code RORUZO, and its
        // article is not an added one. That is what separates it from the phases the test above
        // deletes.
        QTest::newRow("phase du paquet") << 6 << QStringList();
        QTest::newRow("chapitre") << 2 << QStringList();
    }

    // No, or a row of the received quote: nothing written, renumbered or recalculated.
    void supprimerRien()
    {
        QFETCH(int, choisie);
        QFETCH(QStringList, posees);
        DevisAttache d(true);
        preparer(d, devisPhases());
        // Taken after the rows are written and before the command, so that the comparison at the
        // end covers the whole table and not just the selected row.
        const QStringList avant = brut(d.c());
        // An answer is queued only where a question is expected; a question asked for one of the
        // other rows would show in the list compared below.
        if (!posees.isEmpty())
            d.dialogs.questionAnswers.enqueue(false);
        QVERIFY(!supprimerArticle(*d.dc, choisir(d, choisie)));
        QCOMPARE(d.dialogs.texts(Dialogs::Kind::Question), posees);
        QCOMPARE(brut(d.c()), avant);
    }

    // Every price and amount emptied, quantities kept; a lot of renovation articles only then
    // totals NULL in renovation and 0 in the two other categories.
    void supprimerPrix()
    {
        DevisAttache d;
        // The base lot holds only category 0 and the variant only category 1, so each total has
        // one category that becomes NULL and others that become 0.
        preparer(d, {entete(), rang(QVariant(), QStringLiteral("CHARPENTE BOIS")),
                     article(QStringLiteral("A"), QStringLiteral("Neuf"), QStringLiteral("30101"), 2.0, 10.0, 20.0, 0),
                     rang(QStringLiteral("T"), QStringLiteral("TOTAL"), 3, {{QStringLiteral("T1"), 20.0}}),
                     rang(QStringLiteral("V"), QStringLiteral("VARIANTE"), 3.01),
                     article(QStringLiteral("A"), QStringLiteral("Réno 1"), QStringLiteral("3V0101"), 1.5, 3.0, 4.5, 1, 3.01),
                     article(QStringLiteral("K"), QStringLiteral("Réno 2"), QStringLiteral("RORUZO001"), 4.0, 2.5, 10.0, 1, 3.01),
                     rang(QStringLiteral("v"), QStringLiteral("Total variante"), 3.01, {{QStringLiteral("T1"), 14.5}})});
        // Fills the amounts of each category in the total rows first. Without it, the NULLs and
        // zeros checked later could be what the fixture left there.
        d.dc->Recalcul();
        // Proves that there is something to clear: (4.50 + 10.00) x 1.10 = 15.95.
        QCOMPARE(montant(d, QStringLiteral("Ref = 'v'"), QStringLiteral("TTCR1")), QStringLiteral("15.95"));
        d.dialogs.questionAnswers.enqueue(true);
        // The leading :: is needed here, because the test method of the same name hides the free
        // function inside the class.
        QVERIFY(::supprimerPrix(*d.dc));
        QCOMPARE(d.dialogs.texts(Dialogs::Kind::Question), QStringList{QStringLiteral("Voulez-vous supprimer tous les prix unitaires ?")});
        QCOMPARE(d.dialogs.errors(), QStringList());
        const QStringList quantites = {QStringLiteral("2.000"), QStringLiteral("1.500"), QStringLiteral("4.000")};
        const QStringList metres = {QStringLiteral("30101"), QStringLiteral("3V0101"), QStringLiteral("RORUZO001")};
        // Each article keeps its quantity to three decimals while its price and amount become
        // NULL, not 0. The added article RORUZO001 is treated like the two package articles.
        for (int i = 0; i < 3; ++i) {
            const QString ou = QStringLiteral("MetreA = '%1'").arg(metres.at(i));
            QCOMPARE(montant(d, ou, QStringLiteral("Q"), 3), quantites.at(i));
            QCOMPARE(montant(d, ou, QStringLiteral("P1")), QStringLiteral("NULL"));
            QCOMPARE(montant(d, ou, QStringLiteral("T1")), QStringLiteral("NULL"));
        }
        const QString v = QStringLiteral("Ref = 'v'");
        // The variant has articles without an amount in category 1 only, so this category and the
        // overall amount have no known value.
        for (const char* col : {"T1", "HTR1", "TVAR1", "TTCR1"})
            QCOMPARE(montant(d, v, QLatin1String(col)), QStringLiteral("NULL"));
        // No article of the variant is in these two categories, so their sums are known and are
        // 0.00, not NULL.
        for (const char* col : {"HTN1", "HTE1", "TVAN1", "TVAE1", "TTCN1", "TTCE1"})
            QCOMPARE(montant(d, v, QLatin1String(col)), QStringLiteral("0.00"));
        // The reverse case in the base lot: its only article is new work, so HTN1 is NULL and HTR1
        // is 0.00.
        QCOMPARE(montant(d, QStringLiteral("Ref = 'T'"), QStringLiteral("HTN1")), QStringLiteral("NULL"));
        QCOMPARE(montant(d, QStringLiteral("Ref = 'T'"), QStringLiteral("HTR1")), QStringLiteral("0.00"));

        // Again: no article or phase row has a price or an amount left to clear, and none is
        // written (the recalculation that follows writes the total rows, as always).
        const QStringList apres = brut(d.c());
        // An UPDATE that writes the same value back leaves the contents equal, so comparing
        // snapshots cannot reveal it. The trigger logs the Ligne of each article or phase row that
        // is updated, and leaves out the total rows. It is created after the first clearing, so
        // only the second one is counted. Being TEMP, both objects stay out of the quote's own
        // schema.
        d.exec(QStringLiteral("CREATE TEMP TABLE ecrites (Ligne INTEGER); CREATE TEMP TRIGGER ecrite AFTER UPDATE ON %1 "
                              "WHEN (NEW.Unite IS NOT NULL) OR (NEW.Ref = 'M') BEGIN INSERT INTO ecrites VALUES (NEW.Ligne); END").arg(d.dc->tableSql()));
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(::supprimerPrix(*d.dc));
        QCOMPARE(brut(d.c()), apres);
        EdbQuery q;
        q.setConnection(&d.c());
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM temp.ecrites"));
        q.open();
        // No entry at all: neither the clearing nor the recalculation after it touched an article
        // or a phase.
        QCOMPARE(q.valueAt(0, 0).toInt(), 0);
    }

    void supprimerPrixNon()
    {
        // No rows are written by this test; what counts is only that the table is the same before
        // and after the refusal.
        DevisAttache d;
        const QStringList avant = brut(d.c());
        d.dialogs.questionAnswers.enqueue(false);
        QVERIFY(!::supprimerPrix(*d.dc));
        QCOMPARE(d.dialogs.texts(Dialogs::Kind::Question).size(), 1);
        QCOMPARE(brut(d.c()), avant);
    }

    // ---------------------------------------------------------------------------------
    // Phases

    void placement_data()
    {
        // "ligne" is the number the new phase will take, "source" the Ligne of the row it is
        // copied from, and "code" the text that begins the error box if the INSERT is refused.
        QTest::addColumn<int>("choisie");
        QTest::addColumn<PlacementPhase::Issue>("issue");
        QTest::addColumn<int>("ligne");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("code");
        const auto placee = PlacementPhase::Issue::Placee;
        // The new phase takes number 5 and pushes the selected one down to 6.
        QTest::newRow("phase : au-dessus, copiée d'elle") << 5 << placee << 5 << 5 << "031 ";
        QTest::newRow("article : sa première phase, copiée d'elle") << 4 << placee << 5 << 5 << "034 ";
        // Without a phase to copy, the article is the source itself, and the new row goes directly
        // under it: 7 + 1 = 8.
        QTest::newRow("article sans phase : sous lui, copiée de lui") << 7 << placee << 8 << 7 << "034 ";
        QTest::newRow("article ajouté") << 8 << placee << 9 << 9 << "034 ";
        // The search goes down from the localisation to article 4 and then behaves as if that
        // article had been selected, so the place is that of its first phase.
        QTest::newRow("localisation : le premier article dessous") << 3 << placee << 5 << 5 << "034 ";
        // The row above the total is phase 10, and the new phase takes its place. It therefore
        // ends up before that last phase and not between it and the total.
        QTest::newRow("total sous une phase") << 11 << placee << 10 << 10 << "033 ";
        // The row above is article 13, so the phase takes the total's own number 14 and the total
        // moves to 15.
        QTest::newRow("total sous un article sans phase") << 14 << placee << 14 << 13 << "033 ";
        QTest::newRow("total sous un chapitre") << 17 << PlacementPhase::Issue::Impossible << -1 << -1 << "";
        // Selected by its number 20. No article follows, and the search does not turn back to the
        // ones above.
        QTest::newRow("localisation sans article jusqu'à la fin") << 20 << PlacementPhase::Issue::Impossible << -1 << -1 << "";
        // Rien and Impossible are kept apart because validerAjoutPhase treats them differently:
        // Rien closes the tool bar without a word, Impossible shows an error and leaves it open.
        QTest::newRow("chapitre") << 2 << PlacementPhase::Issue::Rien << -1 << -1 << "";
        QTest::newRow("entête de variante") << 12 << PlacementPhase::Issue::Rien << -1 << -1 << "";
    }

    void placement()
    {
        QFETCH(int, choisie);
        QFETCH(PlacementPhase::Issue, issue);
        QFETCH(int, ligne);
        QFETCH(int, source);
        QFETCH(QString, code);
        DevisAttache d(true);
        preparer(d, devisPhases());
        const QStringList avant = brut(d.c());
        const PlacementPhase p = placementPhase(*d.dc, choisir(d, choisie));
        QCOMPARE(p.issue, issue);
        // The other fields are compared only for a place that was found; the -1 and empty values
        // in the remaining data rows just fill their columns.
        if (issue == PlacementPhase::Issue::Placee) {
            QCOMPARE(p.ligne, ligne);
            QCOMPARE(p.ligneSource.toInt(), source);
            QCOMPARE(p.code, code);
        }
        // Finding the place is a pure calculation: the rows are moved and the phase inserted by
        // the command that uses it, not here.
        QCOMPARE(brut(d.c()), avant);
    }

    void ajouterPhase_data()
    {
        QTest::addColumn<int>("choisie");
        QTest::addColumn<double>("quantite");
        QTest::addColumn<int>("indice");
        QTest::addColumn<int>("nouvelle");   // its Ligne, and the position of the rows it pushes down
        QTest::addColumn<QString>("metreA");
        QTest::addColumn<QString>("p1");
        QTest::addColumn<QString>("t1");
        QTest::addColumn<QString>("articleQ");
        QTest::addColumn<QString>("articleT1");
        QTest::addColumn<bool>("qmodif");
        QTest::addColumn<QString>("totalLot");
        // 3 + 5 + 4 = 12, and 12 x 12.50 = 150.00. With the 20.00 of RORUZO004 the lot comes to
        // 170.00.
        QTest::newRow("4 sur un article à 12,50 avec 3 et 5") << 5 << 4.0 << 2 << 5 << "30101" << "12.50" << "50.00" << "12.000"
                                                              << "150.00" << true << "170.00";
        // 1 + 1 + 4 = 6 at 10.00 is 60.00, so the lot is 160.00. The article was added by the
        // contractor, and its quantity is not marked as modified.
        QTest::newRow("article ajouté : quantité non marquée") << 8 << 4.0 << 1 << 9 << "RORUZO004" << "10.00" << "40.00" << "6.000"
                                                               << "60.00" << false << "160.00";
        // An article without a quantity receives that of its first phase: 2.5 x 4.00 = 10.00,
        // added to 120.00.
        QTest::newRow("article du paquet sans phase") << 7 << 2.5 << 0 << 8 << "30102" << "4.00" << "10.00" << "2.500" << "10.00" << true
                                                      << "130.00";
        // Without a price the amounts stay NULL although the quantity is known. The article is in
        // lot 3.01, so the total of the base lot does not move.
        QTest::newRow("total sous un article sans prix") << 14 << 3.0 << 0 << 14 << "3V0101" << "NULL" << "NULL" << "3.000" << "NULL"
                                                         << true << "120.00";
    }

    // The row written (copied from its article, pushed in with the rows below moving down),
    // the package article marked, and the sums after the recalculation.
    void ajouterPhase()
    {
        QFETCH(int, choisie);
        QFETCH(double, quantite);
        QFETCH(int, indice);
        QFETCH(int, nouvelle);
        QFETCH(QString, metreA);
        QFETCH(QString, p1);
        QFETCH(QString, t1);
        QFETCH(QString, articleQ);
        QFETCH(QString, articleT1);
        QFETCH(bool, qmodif);
        QFETCH(QString, totalLot);
        DevisAttache d(true);
        const QList<Ligne> fixture = devisPhases();
        preparer(d, fixture);
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(validerAjoutPhase(*d.dc, choisir(d, choisie), saisie(quantite, indice)));
        QCOMPARE(d.dialogs.texts(Dialogs::Kind::Question), QStringList{kAjouterPhase});
        QCOMPARE(d.dialogs.errors(), QStringList());

        // Every row at or below the place one number down (the last one was numbered 20).
        QStringList attendues;
        for (int i = 0; i < fixture.size(); ++i) {
            // The last row gives its own number and the others fall back on their position. Rows
            // from the new place onwards move by one, so 20 becomes 21 and the gap before it
            // stays.
            const int n = fixture.at(i).value(QStringLiteral("Ligne"), i).toInt();
            attendues << QStringLiteral("%1 %2").arg(n >= nouvelle ? n + 1 : n).arg(fixture.at(i).value(QStringLiteral("Libelle")).toString());
        }
        // The new number also serves as a position in the list. That holds because the fixture
        // numbers its rows by position up to 17, and the new phase goes above the gap.
        attendues.insert(nouvelle, QStringLiteral("%1 Phase %2").arg(nouvelle).arg(nomsPhases.at(indice)));
        QCOMPARE(lignes(d), attendues);

        // "ici" finds the new phase by its number. "art" finds its article by MetreA, and needs
        // Unite IS NOT NULL because the phases have the same MetreA.
        const QString ici = QStringLiteral("Ligne = %1").arg(nouvelle);
        const QString art = QStringLiteral("Unite IS NOT NULL AND MetreA = '%1'").arg(metreA);
        const QVariantMap r = rangee(d, ici);
        const QVariantMap a = rangee(d, art);
        // Set even when the source row has no Code, as with articles 7 and 8. It is also what the
        // deletable package phase in the fixture carries.
        QCOMPARE(r.value(QStringLiteral("Code")).toString(), QStringLiteral("RORUZO"));
        QCOMPARE(r.value(QStringLiteral("Ref")).toString(), QStringLiteral("M"));
        QCOMPARE(r.value(QStringLiteral("MetreA")).toString(), metreA);
        QCOMPARE(r.value(QStringLiteral("Phase")).toInt(), indice);
        QCOMPARE(r.value(QStringLiteral("Q")).toDouble(), quantite);
        // The tax and the lot come from the article, so a phase in a variant gets 3.01 and is
        // counted in the variant's total and not in the base lot.
        for (const char* col : {"TauxTVA", "TVA", "Lot"})
            QCOMPARE(r.value(QLatin1String(col)), a.value(QLatin1String(col)));
        // If Unite were copied from an article, the phase would look like an article itself and
        // match the queries that find articles.
        for (const char* col : {"Unite", "Desc"})
            QVERIFY(r.value(QLatin1String(col)).isNull());
        // The mark for a modified quantity belongs on the article; the new phase starts with all
        // three flags false, whatever its source had.
        for (const char* col : {"Retenue", "Verif", "QModif"})
            QCOMPARE(r.value(QLatin1String(col)), QVariant(false));
        QCOMPARE(montant(d, ici, QStringLiteral("P1")), p1);
        QCOMPARE(montant(d, ici, QStringLiteral("T1")), t1);

        // The quantity of the article becomes the sum of its phases, and its amount follows from
        // that sum.
        QCOMPARE(montant(d, art, QStringLiteral("Q"), 3), articleQ);
        QCOMPARE(montant(d, art, QStringLiteral("T1")), articleT1);
        QCOMPARE(montant(d, art, QStringLiteral("QModif"), 0), qmodif ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(montant(d, QStringLiteral("Ref = 'T'"), QStringLiteral("T1")), totalLot);
    }

    // Where no phase can go: the error box and nothing written, the tool bar left open; on a
    // row that takes none, nothing written and the tool bar closed; a refused INSERT leaves
    // no gap in the numbering, and the tool bar closes.
    void ajouterPhaseSansInsertion_data()
    {
        QTest::addColumn<int>("choisie");
        QTest::addColumn<QString>("nom");   // of the phase chosen
        QTest::addColumn<bool>("ferme");
        QTest::addColumn<QString>("erreur");   // what the only error box begins with; empty: none
        // The comparison below uses only the beginning of the box, so text may follow it.
        const QString impossible = QStringLiteral("Impossible d'ajouter une phase de travaux a cet endroit");
        QTest::newRow("total sous un chapitre") << 17 << nomsPhases.at(0) << false << impossible;
        QTest::newRow("localisation sans article jusqu'à la fin") << 20 << nomsPhases.at(0) << false << impossible;
        // A row that takes no phase still returns true, because the result says whether the tool
        // bar closes and not whether a phase was written.
        QTest::newRow("chapitre") << 2 << nomsPhases.at(0) << true << QString();
        // "Phase " and the 100 letters make 106 characters, which the INSERT refuses. Row 5 is a
        // phase, hence the prefix 031 seen in the placement test.
        QTest::newRow("libellé de 106 caractères") << 5 << QString(100, QLatin1Char('x')) << true << QStringLiteral("031 ");
    }

    void ajouterPhaseSansInsertion()
    {
        QFETCH(int, choisie);
        QFETCH(QString, nom);
        QFETCH(bool, ferme);
        QFETCH(QString, erreur);
        DevisAttache d(true);
        preparer(d, devisPhases());
        const QStringList avant = brut(d.c());
        const QStringList numeros = lignes(d);
        d.dialogs.questionAnswers.enqueue(true);
        // The entry is built by hand because saisie() can only give names from the list, not one
        // that is too long.
        QCOMPARE(validerAjoutPhase(*d.dc, choisir(d, choisie), {dec(2), 0, nom}), ferme);
        const QStringList erreurs = d.dialogs.errors();
        QCOMPARE(erreurs.size(), erreur.isEmpty() ? 0 : 1);
        if (!erreur.isEmpty())
            QVERIFY2(erreurs.first().startsWith(erreur), qPrintable(erreurs.first()));
        // Making room moves the numbers below the place, so a refused INSERT has to undo that move
        // too. Otherwise a number would be missing at 5.
        QCOMPARE(lignes(d), numeros);
        if (!ferme)
            QCOMPARE(brut(d.c()), avant);
    }

    // The checks of both modes and Quantity 0 accepted after Yes: the row at 5 then holds 0.
    void verifications_data()
    {
        // "reponses" are the answers in the order they are used, and "posees" the questions
        // expected in the same order. Fewer answers than two means that the command must stop
        // early.
        QTest::addColumn<bool>("ajout");
        QTest::addColumn<double>("quantite");
        QTest::addColumn<int>("indice");
        QTest::addColumn<QList<bool>>("reponses");
        QTest::addColumn<QStringList>("posees");
        QTest::addColumn<QStringList>("erreurs");
        QTest::addColumn<bool>("ferme");
        const QStringList sansPhase{QStringLiteral("Vous devez saisir une phase de travaux !")};
        // Both modes run the same four cases, so their checks and the order of their questions
        // cannot drift apart unnoticed. Only the confirmation text differs.
        for (const bool ajout : {true, false}) {
            const QString confirmation = ajout ? kAjouterPhase : kModifierPhase;
            const char* mode = ajout ? "ajout" : "modification";
            // The warning about the zero quantity comes first and the usual confirmation second,
            // and both need a Yes.
            QTest::addRow("%s, quantité nulle, Oui", mode) << ajout << 0.0 << 1 << QList<bool>{true, true}
                                                           << QStringList{kQuantiteNulle, confirmation} << QStringList() << true;
            // A No to the warning ends the command at once, so the confirmation does not appear.
            QTest::addRow("%s, quantité nulle, Non", mode) << ajout << 0.0 << 1 << QList<bool>{false} << QStringList{kQuantiteNulle}
                                                           << QStringList() << false;
            // The missing phase is reported by an error box and no question is asked, so no answer
            // is queued.
            QTest::addRow("%s, sans phase", mode) << ajout << 2.0 << -1 << QList<bool>{} << QStringList() << sansPhase << false;
            QTest::addRow("%s, Non", mode) << ajout << 2.0 << 1 << QList<bool>{false} << QStringList{confirmation} << QStringList()
                                           << false;
        }
    }

    void verifications()
    {
        QFETCH(bool, ajout);
        QFETCH(double, quantite);
        QFETCH(int, indice);
        QFETCH(QList<bool>, reponses);
        QFETCH(QStringList, posees);
        QFETCH(QStringList, erreurs);
        QFETCH(bool, ferme);
        DevisAttache d(true);
        preparer(d, devisPhases());
        const QStringList avant = brut(d.c());
        for (bool r : reponses)
            d.dialogs.questionAnswers.enqueue(r);
        // Row 5 suits both modes: a phase added on it takes number 5, and a modification changes
        // row 5 itself. The checks at the end can therefore read the same row.
        const LigneSelectionnee phase = choisir(d, 5);
        QCOMPARE(ajout ? validerAjoutPhase(*d.dc, phase, saisie(quantite, indice))
                       : validerModificationPhase(*d.dc, phase, saisie(quantite, indice)),
                 ferme);
        QCOMPARE(d.dialogs.texts(Dialogs::Kind::Question), posees);
        QCOMPARE(d.dialogs.errors(), erreurs);
        if (!ferme) {
            QCOMPARE(brut(d.c()), avant);
            return;
        }
        const QVariantMap r = rangee(d, QStringLiteral("Ligne = 5"));
        QCOMPARE(r.value(QStringLiteral("Ref")).toString(), QStringLiteral("M"));
        QCOMPARE(r.value(QStringLiteral("Phase")).toInt(), 1);
        // The quantity is stored as a real zero; a NULL would read "NULL" here.
        QCOMPARE(montant(d, QStringLiteral("Ligne = 5"), QStringLiteral("Q"), 3), QStringLiteral("0.000"));
    }

    void modifierPhase_data()
    {
        QTest::addColumn<int>("choisie");
        QTest::addColumn<QVariant>("avant");   // Q written before the tool bar opens; invalid: as in the fixture
        QTest::addColumn<double>("quantite");
        QTest::addColumn<int>("indice");
        QTest::addColumn<bool>("marque");
        QTest::addColumn<QString>("phaseT1");
        QTest::addColumn<QString>("articleQ");
        QTest::addColumn<QString>("articleT1");
        // The phase is confirmed without a change, so the article stays unmarked although the row
        // is written again.
        QTest::newRow("3 -> 3") << 5 << QVariant() << 3.0 << 0 << false << "37.50" << "8.000" << "100.00";
        // 3.125 x 12.50 = 39.0625, shown as 39.06, and (3.125 + 5) x 12.50 = 101.5625, shown as
        // 101.56. The quantity must be compared with its third decimal, or this case would be
        // marked.
        QTest::newRow("3,125 -> 3,125") << 5 << QVariant(3.125) << 3.125 << 0 << false << "39.06" << "8.125" << "101.56";
        // 4 + 5 = 9, and 9 x 12.50 = 112.50.
        QTest::newRow("3 -> 4") << 5 << QVariant() << 4.0 << 0 << true << "50.00" << "9.000" << "112.50";
        // A difference of 0.005 already counts as a change: 3.12 x 12.50 = 39.00, and 8.12 x 12.50
        // = 101.50.
        QTest::newRow("3,125 -> 3,12") << 5 << QVariant(3.125) << 3.12 << 0 << true << "39.00" << "8.120" << "101.50";
        // Only the choice of phase changes, from index 1 to 2. The quantity stays 5, so the
        // article is not marked.
        QTest::newRow("deuxième -> troisième phase") << 6 << QVariant() << 5.0 << 2 << false << "62.50" << "8.000" << "100.00";
    }

    // The label and index of the phase chosen, its quantity and line total, the article
    // marked only when the quantity really changed.
    void modifierPhase()
    {
        QFETCH(int, choisie);
        QFETCH(QVariant, avant);
        QFETCH(double, quantite);
        QFETCH(int, indice);
        QFETCH(bool, marque);
        QFETCH(QString, phaseT1);
        QFETCH(QString, articleQ);
        QFETCH(QString, articleT1);
        DevisAttache d(true);
        preparer(d, devisPhases());
        if (avant.isValid()) {
            // Formatting a double with a plain %2 always uses a point, so the SQL is valid under
            // the French locale as well.
            d.exec(QStringLiteral("UPDATE %1 SET Q = %2 WHERE Ligne = %3").arg(t).arg(avant.toDouble()).arg(choisie));
            // The update went past the grid. Without the refresh, the selection taken below could
            // still hold the old quantity, and the comparison that decides on the mark would start
            // from 3 instead of 3.125.
            d.dc->QSZav.refresh();
        }
        const QStringList numeros = lignes(d);
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(validerModificationPhase(*d.dc, choisir(d, choisie), saisie(quantite, indice)));
        QCOMPARE(d.dialogs.texts(Dialogs::Kind::Question), QStringList{kModifierPhase});
        QCOMPARE(d.dialogs.errors(), QStringList());
        QStringList attendus = numeros;
        // Position and number are the same for rows 5 and 6, so the chosen number can index the
        // list. Every other line must stay as it was.
        attendus[choisie] = QStringLiteral("%1 Phase %2").arg(choisie).arg(nomsPhases.at(indice));
        QCOMPARE(lignes(d), attendus);
        const QString ici = QStringLiteral("Ligne = %1").arg(choisie);
        const QVariantMap r = rangee(d, ici);
        QCOMPARE(r.value(QStringLiteral("Phase")).toInt(), indice);
        // The phase itself is never marked; the mark is looked for on the article at the end.
        QCOMPARE(r.value(QStringLiteral("QModif")), QVariant(false));
        QCOMPARE(montant(d, ici, QStringLiteral("Q"), 3), QString::number(quantite, 'f', 3));
        QCOMPARE(montant(d, ici, QStringLiteral("T1")), phaseT1);
        const QString art = QStringLiteral("Unite IS NOT NULL AND MetreA = '30101'");
        QCOMPARE(montant(d, art, QStringLiteral("Q"), 3), articleQ);
        QCOMPARE(montant(d, art, QStringLiteral("T1")), articleT1);
        QCOMPARE(montant(d, art, QStringLiteral("QModif"), 0), marque ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // ---------------------------------------------------------------------------------
    // Variants

    // Rows 0 to 250 of lot 3: the first variant takes 251, 252 and lot 3.01, the second 253,
    // 254 and 3.02; the name is stored trimmed; the grid stays on its row.
    void ajouterVariante()
    {
        DevisAttache d;
        // The header, 249 chapters and one total make 251 rows, numbered 0 to 250.
        QList<Ligne> fixture{entete()};
        for (int i = 1; i < 250; ++i)
            fixture << rang(QStringLiteral("C"), QStringLiteral("Chapitre %1").arg(i));
        fixture << rang(QStringLiteral("T"), QStringLiteral("TOTAL LOT 3"));
        preparer(d, fixture);
        // Called only to move the grid to row 100, so that the checks after each variant can tell
        // whether it stayed there.
        choisir(d, 100);
        const QStringList noms = {QStringLiteral("  Variante : Charpente  "), QStringLiteral("Variante : Bardage")};
        const QStringList stockes = {QStringLiteral("Variante : Charpente"), QStringLiteral("Variante : Bardage")};
        // Seventeen significant digits tell any two doubles apart. A lot that is wrong in its last
        // bit, as repeated additions of 0.01 can give, would therefore fail here.
        const QStringList lots = {QString::number(3.01, 'g', 17), QString::number(3.02, 'g', 17)};
        for (int v = 0; v < 2; ++v) {
            d.dialogs.inputAnswers.enqueue(noms.at(v));
            QVERIFY(::ajouterVariante(*d.dc));
            QCOMPARE(d.dc->QSZav.value(QStringLiteral("Ligne")).toInt(), 100);
            // The grid holds one row less than the table: 252 against 253 after the first variant,
            // then 254 against 255.
            QCOMPARE(d.dc->QSZav.recordCount(), 252 + 2 * v);
            const QList<Colonnes> s = stocke(d.c());
            QCOMPARE(s.size(), 253 + 2 * v);
            // k = 0 is the header of the variant and k = 1 its total. For the second variant the
            // rows are 251 + 2 + k, that is 253 and 254.
            for (int k = 0; k < 2; ++k) {
                const Colonnes& c = s.at(251 + 2 * v + k);
                // The storage type is part of the text, so a number written as text would fail
                // even if it looked the same.
                QCOMPARE(c.value(QStringLiteral("Ligne")), QStringLiteral("integer:%1").arg(251 + 2 * v + k));
                QCOMPARE(c.value(QStringLiteral("Code")), QStringLiteral("text:RORUZO"));
                QCOMPARE(c.value(QStringLiteral("Libelle")), QStringLiteral("text:") + (k == 0 ? stockes.at(v) : QStringLiteral("Total variante")));
                QCOMPARE(c.value(QStringLiteral("Ref")), k == 0 ? QStringLiteral("text:V") : QStringLiteral("text:v"));
                QCOMPARE(c.value(QStringLiteral("Lot")), QStringLiteral("real:") + lots.at(v));
                for (const char* col : {"Retenue", "Verif", "QModif"})
                    QCOMPARE(c.value(QLatin1String(col)), QStringLiteral("integer:0"));
                // These columns must be left NULL; a zero or an empty text is a different stored
                // value and would not match.
                for (const char* col : {"Unite", "Q", "P1", "T1", "MetreA", "TauxTVA", "TVA", "Phase", "Desc"})
                    QCOMPARE(c.value(QLatin1String(col)), QStringLiteral("null:"));
            }
        }
        // One input box for each variant and nothing else, so no question or error box appeared on
        // the way.
        QCOMPARE(d.dialogs.messages.size(), 2);
        for (const TestDialogs::Message& m : d.dialogs.messages) {
            QCOMPARE(m.title, QStringLiteral("Ajout d'une variante"));
            QCOMPARE(m.text, QStringLiteral("Saisissez le nom de la variante :"));
        }
    }

    // Cancelled, the highest lot unreadable, a statement refused: nothing written, never a
    // header without its total.
    void ajouterVarianteRien_data()
    {
        QTest::addColumn<QVariant>("nom");   // invalid: cancelled
        QTest::addColumn<QString>("preparation");
        QTest::addColumn<QString>("erreur");   // what the error box begins with
        QTest::newRow("annulée") << QVariant() << QString() << QString();
        // With every Lot NULL there is no highest lot to count on from, so no number can be given
        // to the variant.
        QTest::newRow("aucun lot lisible") << QVariant(QStringLiteral("Variante")) << QStringLiteral("UPDATE TABLE SET Lot = NULL")
                                           << QStringLiteral("Impossible de lire le numéro du dernier lot : la variante n'a pas été ajoutée.");
        // The header is the row that holds the name, so the refusal comes at the first INSERT and
        // has the prefix 035.
        QTest::newRow("nom de 101 caractères") << QVariant(QString(101, QLatin1Char('x'))) << QString() << QStringLiteral("035 ");
        // The trigger refuses only Ref 'v', the total. The header with 'V' has already been
        // inserted by then, so the test passes only if that insertion is undone as well.
        QTest::newRow("total refusé") << QVariant(QStringLiteral("Variante"))
                                      << QStringLiteral("CREATE TRIGGER SCHEMA.refus BEFORE INSERT ON TABLE WHEN NEW.Ref = 'v' "
                                                        "BEGIN SELECT RAISE(ABORT, 'refus'); END")
                                      << QStringLiteral("036 Erreur de la base de données : refus");
    }

    void ajouterVarianteRien()
    {
        QFETCH(QVariant, nom);
        QFETCH(QString, preparation);
        QFETCH(QString, erreur);
        DevisAttache d;
        // TABLE and SCHEMA are replaced here because the real names are known only once the quote
        // is attached. In SQLite a trigger that is not TEMP must be in the same schema as its
        // table, hence the qualified name.
        if (!preparation.isEmpty())
            d.exec(QString(preparation).replace(QStringLiteral("SCHEMA"), quoteIdentifier(d.schema())).replace(QStringLiteral("TABLE"), t));
        // Taken after the preparation, which may itself have changed rows.
        const QStringList avant = brut(d.c());
        // Cancelling is an empty optional and not an empty text, so the two answers remain
        // distinct for the command.
        d.dialogs.inputAnswers.enqueue(nom.isValid() ? std::optional(nom.toString()) : std::nullopt);
        QVERIFY(!::ajouterVariante(*d.dc));
        const QStringList erreurs = d.dialogs.errors();
        QCOMPARE(erreurs.size(), erreur.isEmpty() ? 0 : 1);
        if (!erreur.isEmpty())
            QVERIFY2(erreurs.first().startsWith(erreur), qPrintable(erreurs.first()));
        QCOMPARE(brut(d.c()), avant);
    }

    // Variant A (3.01) has an added article with its phase standing in the base lot, and an
    // article with its phase of its own: all go, the rest is numbered again and the totals
    // follow (the fixture's are stale).
    void supprimerVariante()
    {
        DevisAttache d(true);
        // Its lot is 3.01 although it stands before the total of the base lot. Deleting only the
        // rows between the variant's header and its total would leave it behind; the lot decides.
        Ligne ajoute = article(QStringLiteral("K"), QStringLiteral("Ajouté dans A"), QStringLiteral("RORUZO001"), 1.0, 100.0, 100.0, 0, 3.01);
        const QList<Ligne> fixture = {
            entete(), rang(QVariant(), QStringLiteral("CHARPENTE BOIS")),
            article(QStringLiteral("A"), QStringLiteral("Lisses"), QStringLiteral("30101"), 2.0, 10.0, 20.0, 0),
            phase(QStringLiteral("30101"), 2, 10.0, 20.0, 0, 0),
            ajoute, phase(QStringLiteral("RORUZO001"), 1, 100.0, 100.0, 1, 0, 3.01),
            rang(QStringLiteral("T"), QStringLiteral("TOTAL LOT 3")),
            rang(QStringLiteral("V"), QStringLiteral("VARIANTE A"), 3.01),
            article(QStringLiteral("A"), QStringLiteral("Bardage A"), QStringLiteral("3V0101"), 3.0, 5.0, 15.0, 0, 3.01),
            phase(QStringLiteral("3V0101"), 3, 5.0, 15.0, 2, 0, 3.01),
            rang(QStringLiteral("v"), QStringLiteral("Total variante A"), 3.01),
            rang(QStringLiteral("V"), QStringLiteral("VARIANTE B"), 3.02),
            article(QStringLiteral("A"), QStringLiteral("Bardage B"), QStringLiteral("3V0201"), 1.0, 7.0, 7.0, 1, 3.02),
            phase(QStringLiteral("3V0201"), 1, 7.0, 7.0, 2, 1, 3.02),
            rang(QStringLiteral("v"), QStringLiteral("Total variante B"), 3.02)};
        preparer(d, fixture);

        // The refusal is tried first on the untouched quote, so that the same fixture can serve
        // for the deletion afterwards.
        const QStringList avant = brut(d.c());
        d.dialogs.questionAnswers.enqueue(false);
        QVERIFY(!::supprimerVariante(*d.dc, choisir(d, 7)));
        QCOMPARE(brut(d.c()), avant);
        // Only from a variant header: on any other row the whole lot would go, the base
        // quote's too. Nothing is asked.
        for (int rangee : {2, 6, 8, 10}) {
            // Clears what the previous attempt left, so that the check for no message speaks for
            // this row alone.
            d.dialogs.clear();
            QVERIFY(!::supprimerVariante(*d.dc, choisir(d, rangee)));
            QVERIFY(d.dialogs.messages.isEmpty());
            QCOMPARE(brut(d.c()), avant);
        }

        d.dialogs.clear();
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(::supprimerVariante(*d.dc, choisir(d, 7)));
        QCOMPARE(d.dialogs.texts(Dialogs::Kind::Question), QStringList{QStringLiteral("Voulez-vous supprimer la variante sélectionnée ?")});
        QCOMPARE(d.dialogs.errors(), QStringList());
        QStringList restants = libellesDe(fixture);
        // In descending order, so that each removal leaves the lower positions valid. Position 6,
        // the base total, stays between the two groups that go.
        for (int i : {10, 9, 8, 7, 5, 4})
            restants.removeAt(i);
        QCOMPARE(lignes(d), numerotees(restants));
        // Only the 2 x 10.00 of the base article is left. The fixture gives the totals no amount,
        // so this value can only come from the recalculation.
        QCOMPARE(montant(d, QStringLiteral("Ref = 'T'"), QStringLiteral("T1")), QStringLiteral("20.00"));
        // New work is taxed at 20 percent: 20.00 x 1.20 = 24.00.
        QCOMPARE(montant(d, QStringLiteral("Ref = 'T'"), QStringLiteral("TTCN1")), QStringLiteral("24.00"));
        // The first remaining 'v' row is now the total of variant B, whose article is 1 x 7.00.
        QCOMPARE(montant(d, QStringLiteral("Ref = 'v'"), QStringLiteral("T1")), QStringLiteral("7.00"));
        // Renovation is taxed at 10 percent: 7.00 x 1.10 = 7.70.
        QCOMPARE(montant(d, QStringLiteral("Ref = 'v'"), QStringLiteral("TTCR1")), QStringLiteral("7.70"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed; questions and inputs are
// answered from the queues. The moc file must be included after the class because Q_OBJECT is used
// in a .cpp file.
QTEST_GUILESS_MAIN(TestPhasesVariantes)
#include "tst_phasesvariantes.moc"
