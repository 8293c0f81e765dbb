// Pricing from the keyboard: space bar, price, Enter, and the grid on the next article.
#include "ActionsTest.h"
#include "ProgrammeTest.h"
#include "TestInstall.h"
#include "app/BarreQuantitePrix.h"
#include "app/BoutonRuban.h"
#include "app/ChampRecherche.h"
#include "app/EditionMontant.h"
#include "app/ModeleGrilleDevis.h"

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

namespace {

// All three signs must hold together: the third page is current, the price bar can be seen, and
// the two ordinary tabs are hidden while it is open.
bool barreOuverte(const VueFenetre& f)
{
    return f.AdvToolBarPager1->currentWidget() == f.AdvToolBarPager13 && f.barreQuantitePrix->isVisible()
           && !f.AdvToolBarPager1->isTabVisible(0) && !f.AdvToolBarPager1->isTabVisible(1);
}

// This is not the plain opposite of barreOuverte: a half-switched ribbon satisfies neither, so
// each test asserts the state it expects and never the negation of the other.
bool barreFermee(const VueFenetre& f)
{
    return f.AdvToolBarPager1->currentWidget() == f.AdvToolBarPager11 && !f.AdvToolBarPager1->isTabVisible(2);
}

// Expects the grid on a row that the bar accepts. A QVERIFY that fails in here only returns from
// this helper, so the caller checks the closed bar and the focus again afterwards.
void saisirPrix(const VueFenetre& f, const QString& prix)
{
    QTest::keyClick(f.DBGrid1, Qt::Key_Space);
    QVERIFY(barreOuverte(f));
    // The comparison is retried because the focus may reach the price field only once the event
    // loop has run.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.AdvEdit4));
    // The old price must be wholly selected, so that the first key typed replaces it; otherwise
    // "12,5" would be added to the digits already there.
    QCOMPARE(f.AdvEdit4->selectedText(), f.AdvEdit4->text());
    QTest::keyClicks(f.AdvEdit4, prix);
    QTest::keyClick(f.AdvEdit4, Qt::Key_Return);
}

}  // namespace

// Each test builds its own installation, program and window view, in that order, so no price or
// row selection passes from one test to the next. The view looks its widgets up by name when it is
// constructed, which is why the program must exist first.
class TestSaisie : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. Default-constructed QLocale objects then use the decimal comma,
    // like the texts typed and expected here ("12,5", "9,35"), whatever the machine's own
    // settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    // Ctrl+F, a few letters without accents, Enter / F3 / Shift+F3 through the matches, and
    // Escape back to the grid; every move goes through the grid query, so the description
    // follows.
    void searchFieldFindsRowsByCodeOrLabel()
    {
        InstallationExemple inst;
        ProgrammeTest p;
        VueFenetre f(*p.fenetre);
        ChampRecherche* champ = f.ChampRecherche1;
        f.fenetre.activateWindow();
        // Without an active window QApplication::focusWidget() is null, and every focus comparison
        // below would fail.
        QVERIFY(QTest::qWaitForWindowActive(&f.fenetre));
        QVERIFY(!champ->isVisible());
        QTest::keyClick(f.DBGrid1, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(champ->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(champ));
        // The bottom of the field may overlap the top of the grid by one pixel at most, so the
        // field never hides rows.
        QVERIFY(champ->y() + champ->height() <= f.DBGrid1->mapTo(&f.fenetre, QPoint(0, 0)).y() + 1);

        auto libelle = [&](int r) { return p.champ(r, "Libelle").toString(); };
        // The query, the view and the description must agree on the row. Carriage returns are
        // removed from the stored text because QPlainTextEdit gives its lines back separated by a
        // line feed alone.
        auto surLigne = [&](int r) {
            return p.grille().recNo() == r && f.DBGrid1->currentIndex().row() == r
                   && f.Memo1->toPlainText() == p.champ(r, "Desc").toString().remove(QLatin1Char('\r'));
        };
        // The rows an ASCII word finds, by a plain lower-case reading of the labels.
        QList<int> chevrons;
        for (int r = 0; r < p.grille().recordCount(); ++r)
            if (libelle(r).toLower().contains(QLatin1String("chevrons")))
                chevrons << r;
        // With a single match, first and last would be the same row, and the steps forward,
        // backward and around the end would prove nothing.
        QVERIFY(chevrons.size() >= 2);

        QTest::keyClicks(champ, QStringLiteral("chevrons"));
        QVERIFY(surLigne(chevrons.first()));
        QVERIFY(!champ->introuvable());
        // Typing has already landed on match 0, so the walk starts at 1. Odd steps press Enter and
        // even ones F3, since both must go to the next match.
        for (int i = 1; i < chevrons.size(); ++i) {
            QTest::keyClick(champ, i % 2 ? Qt::Key_Return : Qt::Key_F3);
            QVERIFY(surLigne(chevrons[i]));
        }
        QTest::keyClick(champ, Qt::Key_F3);   // past the last match, back from the top
        QVERIFY(surLigne(chevrons.first()));
        QTest::keyClick(champ, Qt::Key_F3, Qt::ShiftModifier);   // and backwards past the first
        QVERIFY(surLigne(chevrons.last()));

        // No match: the field says so and the row stays; typing again finds from the current
        // row, itself included.
        QTest::keyClick(champ, Qt::Key_X);
        // The text is now "chevronsx", which no label is expected to contain.
        QVERIFY(champ->introuvable());
        // The style sheet is the visible side of introuvable(); the two must come and go together,
        // as the checks after the Backspace confirm.
        QVERIFY(!champ->styleSheet().isEmpty());
        QVERIFY(surLigne(chevrons.last()));
        QTest::keyClick(champ, Qt::Key_Backspace);
        QVERIFY(!champ->introuvable());
        QVERIFY(champ->styleSheet().isEmpty());
        QVERIFY(surLigne(chevrons.last()));

        // Accents and case do not count.
        champ->selectAll();
        QTest::keyClicks(champ, QStringLiteral("EQUERRES et"));
        // The expected row is found by its exact label, without any folding of case or accents, so
        // it does not depend on the search being tested.
        const int equerres = p.rangee([&](int r) { return libelle(r) == QStringLiteral("Équerres et connecteurs métalliques galvanisés"); });
        QVERIFY(equerres >= 0);
        QVERIFY(surLigne(equerres));
        QVERIFY(f.AdvGlowButton5->isEnabled());   // the commands follow the row too

        // Escape closes the field without undoing the search: the grid takes the focus back on the
        // row that was found.
        QTest::keyClick(champ, Qt::Key_Escape);
        QVERIFY(!champ->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.DBGrid1));
        QVERIFY(surLigne(equerres));
        // Opened again, with the last text selected.
        QTest::keyClick(f.DBGrid1, Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(champ));
        QCOMPARE(champ->selectedText(), QStringLiteral("EQUERRES et"));
    }

    // The row is noted before each entry, and the prices are checked only after all three, so an
    // entry that spoiled an earlier article would show.
    void spaceBarPriceEnterThreeTimes()
    {
        InstallationExemple inst;
        ProgrammeTest p;
        VueFenetre f(*p.fenetre);
        f.fenetre.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.fenetre));
        // Keyboard first: the grid holds the focus from the start.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.DBGrid1));
        // A unit made of blanks counts as no unit here, hence the trimming.
        auto aUnite = [&](int r) { return !p.champ(r, "Unite").toString().trimmed().isEmpty(); };
        // Down to the first article with the arrow key.
        const int premier = p.rangee(aUnite);
        // Each press of Down must move the query itself and not just the highlight, as the loop
        // ends on recNo().
        while (p.grille().recNo() < premier)
            QTest::keyClick(f.DBGrid1, Qt::Key_Down);
        QCOMPARE(f.DBGrid1->currentIndex().row(), premier);

        // The three spellings are a decimal comma, a decimal point and a whole number; all must be
        // read as the amounts in attendus.
        const QStringList saisies = {QStringLiteral("12,5"), QStringLiteral("7.25"), QStringLiteral("100")};
        const double attendus[] = {12.50, 7.25, 100.00};
        QList<int> rangees;
        for (const QString& s : saisies) {
            // Noted before the entry, because Enter moves the grid on to the next article.
            rangees << p.grille().recNo();
            saisirPrix(f, s);
            QVERIFY(barreFermee(f));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.DBGrid1));
        }
        for (int i = 0; i < 3; ++i) {
            const int r = rangees.at(i);
            QVERIFY(aUnite(r));
            QCOMPARE(p.champ(r, "P1").toDouble(), attendus[i]);
            // The expected total is rounded to the cent: a quantity of 3 at 12.50 gives 3750
            // cents, then 37.50.
            const double total = qRound64(p.champ(r, "Q").toDouble() * attendus[i] * 100) / 100.0;
            QCOMPARE(p.champ(r, "T1").toDouble(), total);
            // A price alone leaves the row unmarked; QModif is for a quantity that was typed.
            QVERIFY(!p.champ(r, "QModif").toBool());
            if (i > 0)   // consecutive articles: nothing with a unit between them
                for (int x = rangees.at(i - 1) + 1; x < r; ++x)
                    QVERIFY(!aUnite(x));
        }
        // The grid waits on the fourth article, shown as the current row.
        const int quatrieme = p.grille().recNo();
        QVERIFY(quatrieme > rangees.last() && aUnite(quatrieme));
        for (int x = rangees.last() + 1; x < quatrieme; ++x)
            QVERIFY(!aUnite(x));
        QCOMPARE(f.DBGrid1->currentIndex().row(), quatrieme);
        QVERIFY(p.dialogs.messages.isEmpty());
    }

    // The grid stays usable while the tool bar is open: a click on another article does not
    // move the price typed (nor the quantity) onto that article.
    void theBarPricesTheArticleItWasOpenedOn()
    {
        InstallationExemple inst;
        ProgrammeTest p;
        VueFenetre f(*p.fenetre);
        auto aUnite = [&](int r) { return !p.champ(r, "Unite").toString().trimmed().isEmpty(); };
        // Chapters and other rows without a unit are skipped, as the grid does after an entry.
        auto articleApres = [&](int r) {
            return p.rangee([&](int x) { return x > r && aUnite(x); });
        };
        const int a = p.rangeeRef("A");
        const int suivant = articleApres(a);
        // Lies two articles beyond suivant, so the article after the one priced cannot be confused
        // with b or with the article after b.
        const int b = articleApres(articleApres(suivant));
        QVERIFY(a >= 0 && suivant > a && b > suivant);
        const QString metreA = p.champ(a, "MetreA").toString(), metreB = p.champ(b, "MetreA").toString();
        const double qB = p.champ(b, "Q").toDouble();
        // Different MetreA values make sure that b is another article and not a second row of the
        // same one.
        QVERIFY(metreA != metreB);

        p.grille().moveTo(a);
        QTest::keyClick(f.DBGrid1, Qt::Key_Space);
        QVERIFY(barreOuverte(f));
        // The cell must be scrolled into view first, or the centre of its rectangle could lie
        // outside the viewport and the click would miss it.
        f.DBGrid1->scrollTo(f.modeleGrille->index(b, 1));
        QTest::mouseClick(f.DBGrid1->viewport(), Qt::LeftButton, {}, f.DBGrid1->visualRect(f.modeleGrille->index(b, 1)).center());
        QCOMPARE(p.grille().recNo(), b);
        QVERIFY(barreOuverte(f));
        // Both values are entered after the grid has moved to b, which is the moment when they
        // could land on the wrong row.
        f.AdvEdit6->setText(QStringLiteral("3"));
        // The click on the grid may have taken the focus, so the price field is clicked before
        // typing.
        QTest::mouseClick(f.AdvEdit4, Qt::LeftButton);
        f.AdvEdit4->selectAll();
        QTest::keyClicks(f.AdvEdit4, QStringLiteral("15"));
        QTest::keyClick(f.AdvEdit4, Qt::Key_Return);
        QVERIFY(barreFermee(f));
        QVERIFY(p.dialogs.messages.isEmpty());

        QCOMPARE(p.champ(a, "P1").toDouble(), 15.0);
        QCOMPARE(p.champ(a, "Q").toDouble(), 3.0);
        // 3 x 15 = 45, worked out from the quantity typed in the bar and not from the one stored
        // before.
        QCOMPARE(p.champ(a, "T1").toDouble(), 45.0);
        QVERIFY(p.champ(a, "QModif").toBool());
        // The price of b must still be NULL: a 0 would mean that something had been written.
        QVERIFY(p.champ(b, "P1").isNull());
        QCOMPARE(p.champ(b, "Q").toDouble(), qB);
        QVERIFY(!p.champ(b, "QModif").toBool());
        // On to the article after the one priced, not after the one clicked.
        QCOMPARE(p.grille().recNo(), suivant);
        QCOMPARE(f.DBGrid1->currentIndex().row(), suivant);
    }

    // The typed numbers reach the quote exactly: 2,67 x 3,5 = 9,345 is 9,35, where binary
    // floating point gives 9,3449999... and stored 9,34; the grid shows the stored cents.
    void typedNumbersAreExactToTheCent()
    {
        InstallationExemple inst;
        ProgrammeTest p;
        VueFenetre f(*p.fenetre);
        const int a = p.rangeeRef("A");
        p.grille().moveTo(a);
        QTest::keyClick(f.DBGrid1, Qt::Key_Space);
        QVERIFY(barreOuverte(f));
        // The selection lets "3,5" replace the quantity shown instead of being inserted into it.
        f.AdvEdit6->selectAll();
        QTest::keyClicks(f.AdvEdit6, QStringLiteral("3,5"));
        QTest::mouseClick(f.AdvEdit4, Qt::LeftButton);
        f.AdvEdit4->selectAll();
        QTest::keyClicks(f.AdvEdit4, QStringLiteral("2,67"));
        QTest::keyClick(f.AdvEdit4, Qt::Key_Return);
        QVERIFY(barreFermee(f));
        QVERIFY(p.dialogs.messages.isEmpty());
        // QCOMPARE tolerates only a tiny relative difference between doubles, far below the cent
        // that separates 9.34 from 9.35.
        QCOMPARE(p.champ(a, "T1").toDouble(), 9.35);
        QCOMPARE(f.modeleGrille->index(a, 5).data().toString(), QStringLiteral("9,35"));
    }

    void escapeWritesNothingAndAChapterOpensNothing()
    {
        InstallationExemple inst;
        ProgrammeTest p;
        VueFenetre f(*p.fenetre);
        const int article = p.rangeeRef("A");
        p.grille().moveTo(article);
        QTest::keyClick(f.DBGrid1, Qt::Key_Space);
        QVERIFY(barreOuverte(f));
        QTest::keyClicks(f.AdvEdit4, QStringLiteral("99"));
        QTest::keyClick(f.AdvEdit4, Qt::Key_Escape);
        QVERIFY(barreFermee(f));
        // NULL and not 0: cancelling must leave the field as it was, never priced. The row stays
        // put too, whereas Enter would move on.
        QVERIFY(p.champ(article, "P1").isNull());
        QCOMPARE(p.grille().recNo(), article);

        // A double click on a chapter row (no unit) opens nothing; on an article it opens.
        const int chapitre = p.rangeeRef("C");
        // The single click makes the row current before the double click arrives, as happens with
        // a real mouse.
        auto doubleClic = [&](int r) {
            f.DBGrid1->scrollTo(f.modeleGrille->index(r, 1));
            const QPoint point = f.DBGrid1->visualRect(f.modeleGrille->index(r, 1)).center();
            QTest::mouseClick(f.DBGrid1->viewport(), Qt::LeftButton, {}, point);
            QTest::mouseDClick(f.DBGrid1->viewport(), Qt::LeftButton, {}, point);
        };
        doubleClic(chapitre);
        QCOMPARE(p.grille().recNo(), chapitre);
        QVERIFY(barreFermee(f));
        // The space bar must follow the same rule as the mouse on a row without a unit.
        QTest::keyClick(f.DBGrid1, Qt::Key_Space);
        QVERIFY(barreFermee(f));
        doubleClic(article);
        QVERIFY(barreOuverte(f));
        // This sample is built without phases, so the quantity can be typed;
        // phasesKeepTheirQuantities covers the other case.
        QVERIFY(f.AdvEdit6->isEnabled());
        QTest::mouseClick(f.AdvGlowButton20, Qt::LeftButton);
        QVERIFY(barreFermee(f));
    }

    void aZeroPriceAnsweredNoKeepsTheBarOpen()
    {
        InstallationExemple inst;
        ProgrammeTest p;
        VueFenetre f(*p.fenetre);
        const int article = p.rangeeRef("A");
        p.grille().moveTo(article);
        QTest::keyClick(f.DBGrid1, Qt::Key_Space);
        // The answer has to be queued before Enter, because the question is asked while that key
        // is being handled.
        p.dialogs.questionAnswers.enqueue(false);
        QTest::keyClick(f.AdvEdit4, Qt::Key_Return);
        QCOMPARE(p.dialogs.texts(Dialogs::Kind::Question),
                 QStringList{QStringLiteral("Attention, le prix est nul, voulez-vous continuer ?")});
        // Answering no returns to the entry: the bar stays open and nothing is stored.
        QVERIFY(barreOuverte(f));
        QVERIFY(p.champ(article, "P1").isNull());
        // A new quantity, typed as the contractor types it, marks the row.
        f.AdvEdit4->setText(QStringLiteral("2"));
        f.AdvEdit6->setText(QStringLiteral("10,5"));
        // The button validates the entry as Enter does. The price is now 2, so the zero question
        // does not come up again, and 10.5 x 2 gives 21.
        QTest::mouseClick(f.AdvGlowButton19, Qt::LeftButton);
        QVERIFY(barreFermee(f));
        QCOMPARE(p.champ(article, "Q").toDouble(), 10.5);
        QCOMPARE(p.champ(article, "T1").toDouble(), 21.0);
        QVERIFY(p.champ(article, "QModif").toBool());
    }

    void phasesKeepTheirQuantities()
    {
        InstallationExemple inst(true);
        ProgrammeTest p;
        VueFenetre f(*p.fenetre);
        // An article with exactly two phases, given 3 and 5.
        const int article = p.rangee([&](int r) {
            // The fourth row must not be another phase, so that the sums below cover exactly the
            // two rows given quantities.
            return p.champ(r, "Ref").toString() == QLatin1String("A") && p.champ(r + 1, "Ref").toString() == QLatin1String("M")
                   && p.champ(r + 2, "Ref").toString() == QLatin1String("M") && p.champ(r + 3, "Ref").toString() != QLatin1String("M");
        });
        QVERIFY(article >= 0);
        // The updates go by the Ligne key, not by the position of the row in the grid.
        const int l1 = p.champ(article + 1, "Ligne").toInt();
        const int l2 = p.champ(article + 2, "Ligne").toInt();
        p.executer(QStringLiteral("UPDATE \"D2\" SET Q = 3 WHERE Ligne = %1").arg(l1));
        p.executer(QStringLiteral("UPDATE \"D2\" SET Q = 5 WHERE Ligne = %1").arg(l2));
        p.grille().moveTo(article);
        QTest::keyClick(f.DBGrid1, Qt::Key_Space);
        QVERIFY(barreOuverte(f));
        // The quantity of an article with phases is the sum of theirs, so it cannot be typed over.
        QVERIFY(!f.AdvEdit6->isEnabled());
        QTest::keyClicks(f.AdvEdit4, QStringLiteral("10"));
        QTest::keyClick(f.AdvEdit4, Qt::Key_Return);
        QVERIFY(barreFermee(f));
        // The price goes to each phase with its own quantity, 3 x 10 = 30 and 5 x 10 = 50, and the
        // article adds them up: 8 and 80.
        QCOMPARE(p.champ(article + 1, "Q").toDouble(), 3.0);
        QCOMPARE(p.champ(article + 1, "T1").toDouble(), 30.0);
        QCOMPARE(p.champ(article + 2, "Q").toDouble(), 5.0);
        QCOMPARE(p.champ(article + 2, "T1").toDouble(), 50.0);
        QCOMPARE(p.champ(article, "Q").toDouble(), 8.0);
        QCOMPARE(p.champ(article, "T1").toDouble(), 80.0);
        // The article's quantity comes from its phases and was not typed, so the row is not
        // marked.
        QVERIFY(!p.champ(article, "QModif").toBool());
        QVERIFY(p.dialogs.messages.isEmpty());
    }
};

// Supplies a main() with a QApplication, which widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSaisie)
#include "tst_saisie.moc"
