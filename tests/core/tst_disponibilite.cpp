// Which commands each kind of selected row allows, under the quote's flags.
#include "platform/SqlEngine.h"
#include "quote/Disponibilite.h"
#include "quote/TableDevis.h"

#include <QtTest>

namespace {
// An invalid QVariant, which reads as the SQL null a row holds in a column left unset. The data
// rows use it for a missing Ref, Unite, Code or MetreA.
const QVariant nul;
// Folds the six flags into one text so that a single QCOMPARE checks them together and a failure
// shows which position differs. The order of the braces is the order of the digits in "attendu":
// "010000" means modifierArticle alone.
QString etats(const Disponibilite& d)
{
    QString s;
    for (bool b : {d.ajouterArticle, d.modifierArticle, d.supprimerArticle, d.ajouterPhase, d.ajouterVariante, d.supprimerVariante})
        s += b ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}
}  // namespace

class TestDisponibilite : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before regles() and then runs regles() once per row. In these rows the
    // fifth digit follows "ajout": a variant can be added exactly when additions are allowed.
    void regles_data()
    {
        QTest::addColumn<QVariant>("ref");
        QTest::addColumn<int>("ligne");
        QTest::addColumn<QVariant>("unite");
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<QVariant>("metreA");
        QTest::addColumn<bool>("ajout");
        QTest::addColumn<bool>("quantite");
        QTest::addColumn<bool>("liste");
        QTest::addColumn<bool>("phases");
        // Ajouter article, Modifier, Supprimer article, Ajouter phase, Ajouter variante, Supprimer variante.
        QTest::addColumn<QString>("attendu");

        const QVariant A(QStringLiteral("A")), M(QStringLiteral("M")), K(QStringLiteral("K")), T(QStringLiteral("T"));
        const QVariant ml(QStringLiteral("ML")), vide(QString(QLatin1String(""))), roruzo(QStringLiteral("RORUZO"));
        QTest::newRow("titre") << nul << 1 << nul << nul << nul << true << true << false << true << "000010";
        QTest::newRow("total de lot, ajouts permis") << T << 50 << nul << nul << nul << true << true << false << true << "100110";
        QTest::newRow("total de lot, ajouts interdits") << T << 50 << nul << nul << nul << false << true << false << true << "000000";
        // The header forbids additions, yet the article can still be modified: the second digit
        // does not depend on "ajout" here.
        QTest::newRow("article du paquet, sans liste, ajouts interdits")
            << A << 5 << ml << QVariant(QStringLiteral("3.1.1")) << QVariant(QStringLiteral("30101")) << false << true << false << false << "010000";
        QTest::newRow("article du paquet, quantités figées")
            << A << 5 << ml << QVariant(QStringLiteral("3.1.1")) << QVariant(QStringLiteral("30101")) << true << false << false << false << "100010";
        // With the phase list on, the article itself is no longer modifiable, but a phase can be
        // added under it.
        QTest::newRow("article, liste de phases")
            << A << 5 << ml << QVariant(QStringLiteral("3.1.1")) << QVariant(QStringLiteral("30101")) << true << true << true << true << "100110";
        // The RORUZO code makes the phase deletable. The next row is the same phase with a null
        // code, and only its third digit drops to 0.
        QTest::newRow("phase ajoutée à un article du paquet")
            << M << 6 << ml << roruzo << QVariant(QStringLiteral("30101")) << true << true << true << true << "011110";
        QTest::newRow("phase du paquet")
            << M << 6 << ml << nul << QVariant(QStringLiteral("30101")) << true << true << true << true << "010110";
        QTest::newRow("phase, en-tête sans ajouts")
            << M << 6 << ml << roruzo << QVariant(QStringLiteral("30101")) << false << true << true << true << "000000";
        QTest::newRow("unité vide mais pas nulle")
            << A << 7 << vide << nul << QVariant(QStringLiteral("30102")) << true << true << false << true << "100110";
        QTest::newRow("unité nulle") << A << 7 << nul << nul << nul << true << true << false << true << "100010";
        // The other deletable row of the table: here the Code is an ordinary 3.1.9 and the RORUZO3
        // mark is in MetreA, not in Code as for the phase above.
        QTest::newRow("article ajouté")
            << K << 9 << QVariant(QStringLiteral("U")) << QVariant(QStringLiteral("3.1.9")) << QVariant(QStringLiteral("RORUZO3"))
            << true << true << false << false << "111010";
        // The one row that allows supprimerVariante: a variant is deleted from its V heading, and
        // the v total in the next row does not offer it.
        QTest::newRow("en-tête de variante") << QVariant(QStringLiteral("V")) << 60 << nul << nul << nul << true << true << false << false << "100011";
        QTest::newRow("total de variante avec phases") << QVariant(QStringLiteral("v")) << 70 << nul << nul << nul << true << true << false << true << "100110";
        QTest::newRow("localisation") << QVariant(QStringLiteral("L")) << 4 << nul << nul << nul << true << true << false << true << "000110";
        QTest::newRow("casse du code de ligne") << QVariant(QStringLiteral("t")) << 50 << nul << nul << nul << true << true << false << false << "100010";
    }

    void regles()
    {
        QFETCH(QVariant, ref);
        QFETCH(int, ligne);
        QFETCH(QVariant, unite);
        QFETCH(QVariant, code);
        QFETCH(QVariant, metreA);
        QFETCH(bool, ajout);
        QFETCH(bool, quantite);
        QFETCH(bool, liste);
        QFETCH(bool, phases);
        QFETCH(QString, attendu);
        LigneSelectionnee l;
        l.Ref = ref;
        l.Ligne = ligne;
        l.Unite = unite;
        l.Code = code;
        l.MetreA = metreA;
        // The four values fill the context by position. They are all bool, so two of them swapped
        // would still compile and only the expected digits would show it.
        const Disponibilite d = Disponibilite::pour(l, {ajout, quantite, liste, phases});
        QCOMPARE(etats(d), attendu);
    }

    // The grid's current row as the rules read it; a result without rows (a filter that
    // leaves none, an empty table) reads as an empty row, description included.
    void ligneCourante()
    {
        SqlConnection c;
        c.open(QStringLiteral(":memory:"), true);
        // The table is created with the program's own statement, so the row is read through the
        // columns a real quote has.
        c.exec(TableDevis::instructionCreation(QStringLiteral("D2")));
        // Desc is quoted because it is also an SQL keyword.
        c.exec(QStringLiteral("INSERT INTO D2 (Ligne, Ref, Unite, Code, MetreA, \"Desc\", Lot, Q) "
                              "VALUES (5, 'A', 'ML', '3.1.1', '30101', 'Lisse basse', 3, 2.5)"));
        EdbQuery q;
        q.setConnection(&c);
        q.setSql(QStringLiteral("SELECT * FROM D2"));
        q.open();
        const ContexteDevis contexte{true, true, false, false};
        LigneSelectionnee l = LigneSelectionnee::courante(q);
        QCOMPARE(l.Desc.toString(), QStringLiteral("Lisse basse"));
        QCOMPARE(l.Lot.toDouble(), 3.0);
        QCOMPARE(l.Q.toDouble(), 2.5);
        // The row is an article with phases and list off: articles and variants can be added, the
        // article modified, and the fourth digit stays 0.
        QCOMPARE(etats(Disponibilite::pour(l, contexte)), QStringLiteral("110010"));

        // The only row has Ligne 5, so the filter leaves nothing and courante() has no row to
        // read.
        q.setSql(QStringLiteral("SELECT * FROM D2 WHERE Ligne > 5"));
        q.open();
        l = LigneSelectionnee::courante(q);
        for (const QVariant& v : {l.Ref, l.Ligne, l.Unite, l.Code, l.MetreA, l.Desc, l.Lot, l.Q})
            QVERIFY(v.isNull());
        // Same digits as the "titre" row above: with nothing selected, adding a variant is still
        // offered.
        QCOMPARE(etats(Disponibilite::pour(l, contexte)), QStringLiteral("000010"));
    }
};

// Runs under a QCoreApplication, so no display is needed. The moc file has to be included below
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestDisponibilite)
#include "tst_disponibilite.moc"
