// No value can stop the totals: a quantity, a price, a row amount or a total past what a
// stored value keeps to the cent is refused whole, with a message naming the row, whichever
// command would write it; the values at the bounds themselves are written exactly.
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "quote/AjoutArticle.h"
#include "quote/Bornes.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/Disponibilite.h"
#include "quote/ModificationArticle.h"
#include "quote/PhasesTravaux.h"

#include <QtTest>

using namespace DevisGenere;

namespace {

// The text must be one that Decimal::lire accepts: the result is dereferenced without a test, so
// this helper is for literals written in the tests, not for input that may fail to parse.
Decimal lu(const char* texte)
{
    return *Decimal::lire(QString::fromLatin1(texte));
}

// The n-th article of the quote (from 0) in new work at 20 %, as the grid shows it.
LigneSelectionnee article(DevisAttache& d, int n)
{
    // Rows with a unit count as articles, taken in Ligne order, so n is a rank and not a row
    // number. The row's own number is kept, because the update and the search in the grid both
    // need it.
    EdbQuery q;
    q.setConnection(&d.c());
    q.setSql(QStringLiteral("SELECT Ligne FROM %1 WHERE Unite IS NOT NULL ORDER BY Ligne LIMIT 1 OFFSET %2").arg(t).arg(n));
    q.open();
    const QVariant ligne = q.value(QStringLiteral("Ligne"));
    d.exec(QStringLiteral("UPDATE %1 SET TauxTVA = 0, TVA = 20 WHERE Ligne = %2").arg(t, ligne.toString()));
    // The VAT was written straight to the table, so the grid is reloaded before the row is looked
    // up. The search must succeed before courante(), which reads whatever row the grid stands on.
    d.dc->QSZav.refresh();
    if (!d.dc->QSZav.locate(QStringLiteral("Ligne"), ligne))
        qFatal("article %d absent de la grille", n);
    return LigneSelectionnee::courante(d.dc->QSZav);
}

// Gives the wording that replaces %1 in the expected messages. Code and label are trimmed, so
// padding in the stored values does not make the comparison fail.
QString nom(const LigneSelectionnee& r)
{
    return QStringLiteral("l'article %1 « %2 »").arg(r.Code.toString().trimmed(), r.Libelle.toString().trimmed());
}

// Reads the value from the table itself, past the grid. The column name goes into the SQL text
// because a name cannot be bound as a parameter; the row number is bound.
QVariant colonne(DevisAttache& d, const QVariant& ligne, const char* col)
{
    EdbQuery q;
    q.setConnection(&d.c());
    q.setSql(QStringLiteral("SELECT %1 FROM %2 WHERE Ligne = :n").arg(QLatin1String(col), t));
    q.setParam(QStringLiteral(":n"), ligne);
    q.open();
    return q.value(QLatin1String(col));
}

}  // namespace

// The refusal tests share one pattern: select a row, take the quote's content with brut(), run the
// command, then compare the messages, the field reported and the content again. Equal content
// shows that a refused command left nothing behind.
class TestBornes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so the whole class works under the French locale, in
    // keeping with the expected texts: spaces between thousands and a decimal comma.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void texteDesBornes()
    {
        QCOMPARE(Bornes::texte(Bornes::quantiteMax(), 3), QStringLiteral("999 999 999,999"));
        QCOMPARE(Bornes::texte(Bornes::prixMax(), 2), QStringLiteral("99 999 999,99"));
        QCOMPARE(Bornes::texte(Bornes::montantMax(), 2), QStringLiteral("9 999 999 999 999,99"));
        // A signed comparison puts -1000000000 below the bound, so it would let a huge negative
        // quantity through. The next two lines show that the absolute value catches both signs.
        QVERIFY(lu("-1000000000") < lu("999999999.999"));
        QVERIFY(lu("1000000000").valeurAbsolue() > Bornes::quantiteMax());
        QVERIFY(lu("-1000000000").valeurAbsolue() > Bornes::quantiteMax());
        // The bound itself is allowed, and a trailing zero does not make a value greater:
        // 999999999.9990 equals 999999999.999.
        QVERIFY(!(lu("999999999.9990") > Bornes::quantiteMax()));
        // Brought to a common scale, these two numbers take some fifty digits, far more than a
        // 64-bit integer holds; the comparison must still come out right.
        QVERIFY(lu("99999999999999999999999999.9") > lu("0.000000000000000000000000001"));
    }

    // The quick pricing bar: each bound, refused before anything is written, the field to
    // give the keyboard back to; the tool bar stays open.
    void prixEtQuantite_data()
    {
        QTest::addColumn<QString>("quantite");
        QTest::addColumn<QString>("prix");
        QTest::addColumn<int>("champ");
        QTest::addColumn<QString>("message");
        // The fields travel as int, a type QtTest columns take without any declaration; the test
        // converts the reported field the same way.
        const int quantite = int(Bornes::Champ::Quantite), prix = int(Bornes::Champ::Prix), montant = int(Bornes::Champ::Montant);
        const QString q = QStringLiteral("La quantité de %1 dépasse 999 999 999,999 : rien n'a été enregistré.");
        const QString p = QStringLiteral("Le prix unitaire de %1 dépasse 99 999 999,99 : rien n'a été enregistré.");
        const QString m = QStringLiteral("Le montant de %1 dépasserait 9 999 999 999 999,99 : rien n'a été enregistré.");
        QTest::newRow("quantité") << "1000000000" << "1" << quantite << q;
        QTest::newRow("quantité négative") << "-1000000000" << "1" << quantite << q;
        // Half a thousandth above the bound; rounded to three decimals it becomes 1000000000.000.
        QTest::newRow("quantité arrondie au-delà") << "999999999.9995" << "1" << quantite << q;
        QTest::newRow("prix") << "1" << "100000000" << prix << p;
        QTest::newRow("prix négatif") << "1" << "-100000000" << prix << p;
        QTest::newRow("les deux : la quantité d'abord") << "99999999999999999" << "99999999999999" << quantite << q;
        // Quantity and price each stand exactly at their own bound and pass, but their product is
        // close to 10 to the power 17, so the amount needs its own check.
        QTest::newRow("montant hors taxes") << "999999999.999" << "99999999.99" << montant << m;
        // 9 999 999 999 000,00 fits; with 20 % of VAT it does not.
        QTest::newRow("montant avec la TVA") << "100000" << "99999999.99" << montant << m;
    }

    void prixEtQuantite()
    {
        QFETCH(QString, quantite);
        QFETCH(QString, prix);
        QFETCH(int, champ);
        QFETCH(QString, message);
        DevisAttache d;
        const LigneSelectionnee r = article(d, 0);
        // Taken after article(), which itself writes the VAT rate; taken earlier, the two contents
        // would differ even when the command writes nothing.
        const QStringList avant = brut(d.c());
        std::optional<Bornes::Champ> refuse;
        // The command takes the price first and the quantity second, the reverse of the data
        // columns.
        QVERIFY(!validerQuantitePrix(*d.dc, r, *Decimal::lire(prix), *Decimal::lire(quantite), &refuse));
        QCOMPARE(d.dialogs.errors(), QStringList{message.arg(nom(r))});
        // If no field was reported, -1 stands in and the comparison fails cleanly, instead of an
        // empty optional being read.
        QCOMPARE(int(refuse.value_or(Bornes::Champ(-1))), champ);
        QCOMPARE(brut(d.c()), avant);
    }

    // At the bounds themselves: written, exactly.
    void auxBornes()
    {
        DevisAttache d;
        const LigneSelectionnee r = article(d, 0);
        QVERIFY(validerQuantitePrix(*d.dc, r, lu("0.01"), lu("999999999.999")));
        QCOMPARE(d.dialogs.errors(), QStringList());
        QCOMPARE(Decimal::depuisDouble(colonne(d, r.Ligne, "Q").toDouble())->texte(3), QStringLiteral("999999999.999"));
        // 0.01 x 999999999.999 = 9999999.99999, which is 10000000.00 to the cent.
        QCOMPARE(Decimal::depuisDouble(colonne(d, r.Ligne, "T1").toDouble())->texte(2), QStringLiteral("10000000.00"));
        // 8 333 333 333 000,00 and its 20 %: 9 999 999 999 600,00 with tax, alone in its lot.
        DevisAttache d2;
        const LigneSelectionnee r2 = article(d2, 1);
        QVERIFY(validerQuantitePrix(*d2.dc, r2, lu("83333333.33"), lu("100000")));
        QCOMPARE(d2.dialogs.errors(), QStringList());
        QCOMPARE(Decimal::depuisDouble(colonne(d2, r2.Ligne, "T1").toDouble())->texte(2), QStringLiteral("8333333333000.00"));
        // Only 399.99 below the bound on amounts. At fifteen significant digits, this is also as
        // long a decimal as a double is sure to give back exactly.
        QCOMPARE(Decimal::depuisDouble(colonne(d2, r2.Ligne, "TTCN1").toDouble())->texte(2), QStringLiteral("9999999999600.00"));
    }

    // Each article fits, the lot's total does not: the second price is undone whole (its
    // statements and the recalculation), the message names the first total row past the
    // bound (the options' subtotal, which sums the lot too).
    void totalDuLot()
    {
        DevisAttache d;
        const LigneSelectionnee a = article(d, 0);
        const LigneSelectionnee b = article(d, 1);
        // 60000000 x 100000 = 6 000 000 000 000, or 7 200 000 000 000 with tax: one such article
        // fits, two make 14 400 000 000 000 and do not.
        QVERIFY(validerQuantitePrix(*d.dc, a, lu("60000000"), lu("100000")));
        QCOMPARE(d.dialogs.errors(), QStringList());
        // Taken once the first price is written, so the later comparison also proves that undoing
        // the second leaves the first in place.
        const QStringList avant = brut(d.c());
        std::optional<Bornes::Champ> refuse;
        QVERIFY(!validerQuantitePrix(*d.dc, b, lu("60000000"), lu("100000"), &refuse));
        QCOMPARE(d.dialogs.errors().size(), 1);
        QVERIFY2(d.dialogs.errors().constFirst().endsWith(
                     QStringLiteral("« Sous-total des options de finition » dépasserait 9 999 999 999 999,99 : "
                                    "rien n'a été enregistré.")),
                 qPrintable(d.dialogs.errors().constFirst()));
        // When a total overflows, the field reported is the price, not the amount.
        QCOMPARE(refuse, std::optional<Bornes::Champ>(Bornes::Champ::Prix));
        QCOMPARE(brut(d.c()), avant);
        // The quote goes on: a price that fits is written.
        d.dialogs.clear();
        QVERIFY(validerQuantitePrix(*d.dc, b, lu("10"), lu("100000")));
        QCOMPARE(d.dialogs.errors(), QStringList());
    }

    // The add, modify and phase commands check the same bounds before writing.
    void fenetresEtPhases()
    {
        {
            DevisAttache d;
            const LigneSelectionnee r = article(d, 0);
            const QStringList avant = brut(d.c());
            SaisieArticle s;
            s.libelle = QStringLiteral("Poutre");
            s.unite = QStringLiteral("U");
            s.quantite = lu("1000000000");
            s.prix = lu("1");
            std::optional<Bornes::Champ> refuse;
            // The answer is queued before the call, ready for a question put while the command
            // runs.
            d.dialogs.questionAnswers.enqueue(true);
            QVERIFY(!validerAjout(*d.dc, r, s, false, &refuse));
            QCOMPARE(d.dialogs.errors(),
                     QStringList{QStringLiteral("La quantité de l'article « Poutre » dépasse 999 999 999,999 : rien n'a été enregistré.")});
            QCOMPARE(refuse, std::optional<Bornes::Champ>(Bornes::Champ::Quantite));
            d.dialogs.clear();
            // Back within its bound, so that the price alone can cause the next refusal.
            s.quantite = lu("1");
            s.prix = lu("100000000");
            d.dialogs.questionAnswers.enqueue(true);
            QVERIFY(!validerModification(*d.dc, r, s, &refuse));
            QCOMPARE(refuse, std::optional<Bornes::Champ>(Bornes::Champ::Prix));
            QCOMPARE(d.dialogs.errors().size(), 1);
            QCOMPARE(brut(d.c()), avant);
        }
        DevisAttache d(true);
        EdbQuery q;
        q.setConnection(&d.c());
        q.setSql(QStringLiteral("SELECT Ligne FROM %1 WHERE Ref = 'M' ORDER BY Ligne LIMIT 1").arg(t));
        q.open();
        QVERIFY(d.dc->QSZav.locate(QStringLiteral("Ligne"), q.value(QStringLiteral("Ligne"))));
        const LigneSelectionnee phase = LigneSelectionnee::courante(d.dc->QSZav);
        const QStringList avant = brut(d.c());
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(!validerModificationPhase(*d.dc, phase, {lu("1000000000"), 0, QStringLiteral("Gros oeuvre")}));
        d.dialogs.questionAnswers.enqueue(true);
        // A negative quantity is refused by its size too. The messages are not cleared between the
        // two commands, hence the two expected below, and one comparison of the content covers
        // both.
        QVERIFY(!validerAjoutPhase(*d.dc, phase, {lu("-1000000000"), 0, QStringLiteral("Gros oeuvre")}));
        QCOMPARE(d.dialogs.errors().size(), 2);
        QVERIFY(d.dialogs.errors().constFirst().contains(QStringLiteral(" dépasse 999 999 999,999 : rien n'a été enregistré.")));
        QCOMPARE(brut(d.c()), avant);
    }
};

QTEST_GUILESS_MAIN(TestBornes)
#include "tst_bornes.moc"
