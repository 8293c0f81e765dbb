// Building an answer from the keyboard: articles of the contractor's own, work phases and
// variants, through the grid's menu (Menu key), the entry windows and the tool bars; after
// each command the rows as stored and the totals as the panel shows them.
#include "ActionsTest.h"
#include "ProgrammeTest.h"
#include "app/BarrePhase.h"
#include "app/BarreQuantitePrix.h"
#include "app/BarreSaisieArticle.h"
#include "app/BoutonRuban.h"
#include "app/ChampRecherche.h"
#include "app/EditionMontant.h"
#include "app/FenetreArticle.h"
#include "app/QtDialogs.h"
#include "platform/Shell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QtTest>

namespace {

// The rows numbered `de` to `a` as stored: kind, label, quantity, price, total, key, phase,
// QModif; numbers as SQLite writes the stored value, so that float noise shows.
QStringList rangees(ProgrammeTest& p, int de, int a)
{
    EdbQuery q;
    q.setConnection(&p.devis().connexion());
    q.setSql(QStringLiteral("SELECT Ligne || ' ' || ifnull(Ref, '') || ' ' || ifnull(Libelle, '') || ' | ' || quote(Q) || ' ' "
                            "|| quote(P1) || ' ' || quote(T1) || ' ' || ifnull(MetreA, '') || ' ' || quote(Phase) || ' ' "
                            "|| quote(QModif) FROM \"D2\" WHERE Ligne BETWEEN :de AND :a ORDER BY Ligne"));
    q.setParam(QStringLiteral(":de"), de);
    q.setParam(QStringLiteral(":a"), a);
    q.open();
    QStringList l;
    for (int r = 0; r < q.recordCount(); ++r)
        l << q.valueAt(r, 0).toString();
    return l;
}

int nombreDeRangees(ProgrammeTest& p)
{
    EdbQuery q;
    q.setConnection(&p.devis().connexion());
    q.setSql(QStringLiteral("SELECT COUNT(*), MAX(Ligne) FROM \"D2\""));
    q.open();
    // Numbered without gaps from 0.
    return q.valueAt(0, 1).toInt() + 1 == q.valueAt(0, 0).toInt() ? q.valueAt(0, 0).toInt() : -1;
}

// The grid on the row numbered `ligne`, the keyboard on the grid.
void allerA(ProgrammeTest& p, int ligne)
{
    QVERIFY(p.grille().locate(QStringLiteral("Ligne"), ligne));
    VueFenetre(*p.fenetre).DBGrid1->setFocus();
}

// A command of the grid's menu, from the keyboard: Menu key, arrows, Enter.
void commande(const VueFenetre& f, QAction* action)
{
    QTest::keyClick(f.DBGrid1, Qt::Key_Menu);
    QTRY_VERIFY(f.PopupMenu1->isVisible());
    for (int i = 0; i < 12 && f.PopupMenu1->activeAction() != action; ++i)
        QTest::keyClick(f.PopupMenu1, Qt::Key_Down);
    QCOMPARE(f.PopupMenu1->activeAction(), action);
    QTest::keyClick(f.PopupMenu1, Qt::Key_Return);
    QTRY_VERIFY(!f.PopupMenu1->isVisible());
}

QWidget* focus()
{
    return QApplication::focusWidget();
}

// The lot's totals in the panel: before tax, VAT and with tax of category 0.
QStringList totauxNeuf(ProgrammeTest& p)
{
    return {p.totaux(QStringLiteral("Totaux0_HT0")), p.totaux(QStringLiteral("Totaux0_TVA0")), p.totaux(QStringLiteral("Totaux0_TTC0"))};
}

bool grilleRevenue(const VueFenetre& f)
{
    return f.zoneTravail->currentWidget() == f.panneauGrille && f.AdvToolBarPager1->currentWidget() == f.AdvToolBarPager11
           && !f.AdvToolBarPager1->isTabVisible(2) && focus() == f.DBGrid1;
}

}  // namespace

class TestEdition : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    // An article with its phase, a second phase on it, that phase changed then deleted, the
    // article deleted: the quote is back as it was.
    void phasesFromTheKeyboard()
    {
        ProgrammeSurExemple poste(true);
        ProgrammeTest& p = *poste.programme;
        VueFenetre f(*p.fenetre);
        const int rangeesAvant = nombreDeRangees(p);
        const int n = p.champ(p.rangee([&](int r) { return p.champ(r, "MetreA").toString() == QLatin1String("30101")
                                                        && !p.champ(r, "Unite").isNull(); }), "Ligne").toInt();
        const QString lisses = rangees(p, n, n).value(0).section(QLatin1Char(' '), 1);

        // Add: the window in place of the grid, its fields in order from the keyboard.
        allerA(p, n);
        commande(f, f.M01);
        FenetreArticle* w = f.fenetreSaisie();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("FormAdd"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Ajouter un article"));
        QVERIFY(f.zoneTravail->currentWidget() == w && !f.DBGrid1->isVisible());
        QVERIFY(f.barreAjoutArticle->isVisible() && !f.barrePhase->isVisible() && !f.barreModificationArticle->isVisible());
        QVERIFY(w->CPhase->isEnabled() && w->RTVA->isEnabled());
        QTRY_COMPARE(focus(), static_cast<QWidget*>(w->AdvEdit1));
        QTest::keyClicks(focus(), QStringLiteral("Contreventement en sous-face"));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QCOMPARE(focus(), static_cast<QWidget*>(w->CB1));
        QTest::keyClicks(focus(), QStringLiteral("ML"));
        QCOMPARE(w->CB1->currentText(), QStringLiteral("ML"));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QCOMPARE(focus(), static_cast<QWidget*>(w->AdvEdit3));
        QTest::keyClicks(focus(), QStringLiteral("1,234"));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QCOMPARE(focus(), static_cast<QWidget*>(w->AdvEdit4));
        QTest::keyClicks(focus(), QStringLiteral("12,4"));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QCOMPARE(focus(), static_cast<QWidget*>(w->CPhase));
        QTest::keyClick(focus(), Qt::Key_Down);
        QCOMPARE(w->CPhase->currentText(), QStringLiteral("Gros oeuvre"));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QVERIFY(w->RTVA->isAncestorOf(focus()));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QCOMPARE(focus(), static_cast<QWidget*>(w->Memo1));
        QTest::keyClicks(focus(), QStringLiteral("Ligne un"));
        QTest::keyClick(focus(), Qt::Key_Return);
        QTest::keyClicks(focus(), QStringLiteral("Ligne deux"));
        QTest::keyClick(focus(), Qt::Key_Backtab);
        QVERIFY(w->RTVA->isAncestorOf(focus()));
        p.dialogs.questionAnswers.enqueue(true);
        QTest::keyClick(focus(), Qt::Key_Return);
        QTRY_VERIFY(grilleRevenue(f));
        QCOMPARE(p.dialogs.texts(Dialogs::Kind::Question),
                 QStringList{QStringLiteral("Voulez-vous ajouter l'article Contreventement en sous-face ?")});
        QCOMPARE(rangees(p, n, n + 2),
                 QStringList({QStringLiteral("%1 K Contreventement en sous-face | 1.234 12.4 15.3 RORUZO001 NULL 0").arg(n),
                              QStringLiteral("%1 M Phase Gros oeuvre | 1.234 12.4 15.3 RORUZO001 0 0").arg(n + 1),
                              QString::number(n + 2) + QLatin1Char(' ') + lisses}));
        QCOMPARE(totauxNeuf(p), QStringList({QStringLiteral("15,30"), QStringLiteral("3,06"), QStringLiteral("18,36")}));
        QCOMPARE(p.totaux(QStringLiteral("TotauxArticles")), QStringLiteral("1 / 52 articles chiffrés"));
        // The grid goes on to the next article, the one the article was added above.
        QCOMPARE(p.grille().value(QStringLiteral("Ligne")).toInt(), n + 2);
        // The line typed in the description box is stored as the package's are.
        QCOMPARE(p.champ(p.rangee([&](int r) { return p.champ(r, "Ligne").toInt() == n; }), "Desc").toString(),
                 QStringLiteral("Ligne un\r\nLigne deux"));

        // Escape closes the phase tool bar without writing.
        allerA(p, n);
        commande(f, f.M04);
        QTRY_COMPARE(focus(), static_cast<QWidget*>(f.barrePhase->AdvEdit3));
        QTest::keyClicks(focus(), QStringLiteral("9"));
        QTest::keyClick(focus(), Qt::Key_Escape);
        QVERIFY(grilleRevenue(f));
        QCOMPARE(rangees(p, n + 1, n + 1).value(0), QStringLiteral("%1 M Phase Gros oeuvre | 1.234 12.4 15.3 RORUZO001 0 0").arg(n + 1));

        // A second phase, added on the article: its first phase.
        allerA(p, n);
        commande(f, f.M04);
        QVERIFY(f.barrePhase->isVisible() && f.DBGrid1->isVisible());
        QTRY_COMPARE(focus(), static_cast<QWidget*>(f.barrePhase->AdvEdit3));
        QTest::keyClicks(focus(), QStringLiteral("2,5"));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QCOMPARE(focus(), static_cast<QWidget*>(f.barrePhase->CPhase));
        QTest::keyClicks(focus(), QStringLiteral("S"));
        QCOMPARE(f.barrePhase->CPhase->currentText(), QStringLiteral("Second oeuvre"));
        p.dialogs.questionAnswers.enqueue(true);
        QTest::keyClick(focus(), Qt::Key_Return);
        QTRY_VERIFY(grilleRevenue(f));
        QCOMPARE(rangees(p, n, n + 2),
                 QStringList({QStringLiteral("%1 K Contreventement en sous-face | 3.734 12.4 46.3 RORUZO001 NULL 0").arg(n),
                              QStringLiteral("%1 M Phase Second oeuvre | 2.5 12.4 31 RORUZO001 1 0").arg(n + 1),
                              QStringLiteral("%1 M Phase Gros oeuvre | 1.234 12.4 15.3 RORUZO001 0 0").arg(n + 2)}));
        QCOMPARE(totauxNeuf(p), QStringList({QStringLiteral("46,30"), QStringLiteral("9,26"), QStringLiteral("55,56")}));

        // That phase changed: space bar on it, quantity and phase; its article's quantity is
        // marked as changed.
        allerA(p, n + 1);
        QTest::keyClick(f.DBGrid1, Qt::Key_Space);
        QVERIFY(f.barrePhase->isVisible());
        QTRY_COMPARE(focus(), static_cast<QWidget*>(f.barrePhase->AdvEdit3));
        QCOMPARE(f.barrePhase->AdvEdit3->text(), QStringLiteral("2,500"));
        QCOMPARE(f.barrePhase->CPhase->currentText(), QStringLiteral("Second oeuvre"));
        QTest::keyClicks(focus(), QStringLiteral("3"));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QTest::keyClick(focus(), Qt::Key_Down);
        p.dialogs.questionAnswers.enqueue(true);
        QTest::keyClick(focus(), Qt::Key_Enter);
        QTRY_VERIFY(grilleRevenue(f));
        QCOMPARE(p.dialogs.texts(Dialogs::Kind::Question).constLast(), QStringLiteral("Voulez-vous modifier cette phase de travaux ?"));
        QCOMPARE(rangees(p, n, n + 1),
                 QStringList({QStringLiteral("%1 K Contreventement en sous-face | 4.234 12.4 52.5 RORUZO001 NULL 1").arg(n),
                              QStringLiteral("%1 M Phase Finitions | 3 12.4 37.2 RORUZO001 2 0").arg(n + 1)}));
        QCOMPARE(totauxNeuf(p), QStringList({QStringLiteral("52,50"), QStringLiteral("10,50"), QStringLiteral("63,00")}));

        // That phase deleted.
        allerA(p, n + 1);
        p.dialogs.questionAnswers.enqueue(true);
        commande(f, f.M03);
        QCOMPARE(p.dialogs.texts(Dialogs::Kind::Question).constLast(), QStringLiteral("Voulez-vous supprimer la phase de travaux sélectionnée ?"));
        QVERIFY(grilleRevenue(f));
        // The article keeps the mark of its changed quantity.
        QCOMPARE(rangees(p, n, n + 1),
                 QStringList({QStringLiteral("%1 K Contreventement en sous-face | 1.234 12.4 15.3 RORUZO001 NULL 1").arg(n),
                              QStringLiteral("%1 M Phase Gros oeuvre | 1.234 12.4 15.3 RORUZO001 0 0").arg(n + 1)}));
        QCOMPARE(totauxNeuf(p), QStringList({QStringLiteral("15,30"), QStringLiteral("3,06"), QStringLiteral("18,36")}));

        // The article deleted with its phase: the quote is back as it was.
        allerA(p, n);
        p.dialogs.questionAnswers.enqueue(true);
        commande(f, f.M03);
        QCOMPARE(p.dialogs.texts(Dialogs::Kind::Question).constLast(), QStringLiteral("Voulez-vous supprimer l'article sélectionné ?"));
        QVERIFY(grilleRevenue(f));
        QCOMPARE(nombreDeRangees(p), rangeesAvant);
        QCOMPARE(rangees(p, n, n).value(0), QString::number(n) + QLatin1Char(' ') + lisses);
        // Recalculated: nothing priced, the renovation articles count 0 in category 0.
        QCOMPARE(totauxNeuf(p), QStringList({QStringLiteral("0,00"), QStringLiteral("0,00"), QStringLiteral("0,00")}));
        QCOMPARE(p.totaux(QStringLiteral("TotauxArticles")), QStringLiteral("0 / 51 articles chiffrés"));
        QVERIFY(p.dialogs.errors().isEmpty());
    }

    // Without phases: an article added, then modified in the modify window; Escape closes a
    // window without writing.
    void articleWithoutPhases()
    {
        ProgrammeSurExemple poste;
        ProgrammeTest& p = *poste.programme;
        VueFenetre f(*p.fenetre);
        const int total = p.champ(p.rangeeRef("T"), "Ligne").toInt();

        // The localisations hidden: they stay hidden through the commands.
        f.CLoc->click();
        const auto sansLocalisation = [&] { return p.rangeeRef("L") < 0 && p.grille().recordCount() > 0; };
        QVERIFY(sansLocalisation());

        // On the lot's total: at the end of the lot.
        allerA(p, total);
        commande(f, f.M01);
        FenetreArticle* w = f.fenetreSaisie();
        QVERIFY(w && !w->CPhase->isEnabled());
        QTRY_COMPARE(focus(), static_cast<QWidget*>(w->AdvEdit1));
        QTest::keyClick(focus(), Qt::Key_Escape);
        QTRY_VERIFY(grilleRevenue(f));
        QVERIFY(!f.fenetreSaisie());
        QCOMPARE(rangees(p, total, total).value(0).section(QLatin1Char(' '), 1, 1), QStringLiteral("T"));

        allerA(p, total);
        commande(f, f.M01);
        w = f.fenetreSaisie();
        QTRY_COMPARE(focus(), static_cast<QWidget*>(w->AdvEdit1));
        QTest::keyClicks(focus(), QStringLiteral("Habillage d'about"));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QTest::keyClicks(focus(), QStringLiteral("U"));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QTest::keyClicks(focus(), QStringLiteral("2"));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QTest::keyClicks(focus(), QStringLiteral("100,05"));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QVERIFY(w->RTVA->isAncestorOf(focus()));
        QTest::keyClick(focus(), Qt::Key_Down);   // "Rénovation"
        p.dialogs.questionAnswers.enqueue(true);
        QTest::keyClick(focus(), Qt::Key_Return);
        QTRY_VERIFY(grilleRevenue(f));
        QCOMPARE(rangees(p, total, total + 1),
                 QStringList({QStringLiteral("%1 K Habillage d'about | 2 100.05 200.1 RORUZO001 NULL 0").arg(total),
                              QStringLiteral("%1 T TOTAL LOT 3 - CHARPENTE BOIS | NULL NULL 200.1  NULL 0").arg(total + 1)}));
        QCOMPARE(p.totaux(QStringLiteral("Totaux0_HT1")), QStringLiteral("200,10"));
        QCOMPARE(p.totaux(QStringLiteral("Totaux0_TVA1")), QStringLiteral("20,01"));
        QCOMPARE(p.totaux(QStringLiteral("Totaux0_TTC1")), QStringLiteral("220,11"));

        // Modified: the window filled from the row, the label editable on an added article.
        allerA(p, total);
        commande(f, f.M02);
        w = f.fenetreSaisie();
        QCOMPARE(w->objectName(), QStringLiteral("FormModif"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Modification de l'article"));
        QVERIFY(f.barreModificationArticle->isVisible() && !f.barreAjoutArticle->isVisible());
        QCOMPARE(w->AdvEdit1->text(), QStringLiteral("Habillage d'about"));
        QCOMPARE(w->CB1->currentText(), QStringLiteral("U"));
        QCOMPARE(w->AdvEdit3->text(), QStringLiteral("2,000"));
        QCOMPARE(w->AdvEdit4->text(), QStringLiteral("100,05"));
        QCOMPARE(w->categorie(), 1);
        QVERIFY(w->AdvEdit1->isEnabled() && w->CB1->isEnabled());
        QTRY_COMPARE(focus(), static_cast<QWidget*>(w->AdvEdit1));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QTest::keyClick(focus(), Qt::Key_Tab);
        QCOMPARE(focus(), static_cast<QWidget*>(w->AdvEdit3));
        QTest::keyClicks(focus(), QStringLiteral("3"));
        p.dialogs.questionAnswers.enqueue(true);
        QTest::keyClick(focus(), Qt::Key_Return);
        QTRY_VERIFY(grilleRevenue(f));
        QCOMPARE(p.dialogs.texts(Dialogs::Kind::Question).constLast(), QStringLiteral("Voulez-vous modifier l'article Habillage d'about ?"));
        QCOMPARE(rangees(p, total, total).value(0), QStringLiteral("%1 K Habillage d'about | 3 100.05 300.15 RORUZO001 NULL 1").arg(total));
        QCOMPARE(p.totaux(QStringLiteral("Totaux0_HT1")), QStringLiteral("300,15"));
        QCOMPARE(p.totaux(QStringLiteral("Totaux0_TVA1")), QStringLiteral("30,02"));
        QCOMPARE(p.totaux(QStringLiteral("Totaux0_TTC1")), QStringLiteral("330,17"));
        QVERIFY(sansLocalisation());
        QVERIFY(p.dialogs.errors().isEmpty());
    }

    // An entry window closed without validating, by its bar's "Fermer" or by Escape, still
    // recalculates: an amount stored behind the window's back reaches the lot's total.
    void closingWithoutValidatingRecalculates_data()
    {
        QTest::addColumn<bool>("ajout");     // the add window, else the modify window
        QTest::addColumn<bool>("echap");     // Escape in the window, else the bar's "Fermer"
        QTest::newRow("ajout, Fermer") << true << false;
        QTest::newRow("modification, Fermer") << false << false;
        QTest::newRow("ajout, Échap") << true << true;
    }

    void closingWithoutValidatingRecalculates()
    {
        QFETCH(bool, ajout);
        QFETCH(bool, echap);
        ProgrammeSurExemple poste;
        ProgrammeTest& p = *poste.programme;
        VueFenetre f(*p.fenetre);
        const int article = p.rangee([&](int r) { return !p.champ(r, "Unite").isNull(); });
        QVERIFY(article >= 0);
        const int ligne = p.champ(article, "Ligne").toInt();
        const QStringList avant = totauxNeuf(p);
        p.executer(QStringLiteral("UPDATE \"D2\" SET T1 = 123.45, TauxTVA = 0, TVA = 20 WHERE Ligne = %1").arg(ligne));

        allerA(p, ligne);
        commande(f, ajout ? f.M01 : f.M02);
        FenetreArticle* w = f.fenetreSaisie();
        QVERIFY(w);
        QCOMPARE(totauxNeuf(p), avant);   // stale until the window closes
        if (echap) {
            QTRY_COMPARE(focus(), static_cast<QWidget*>(w->AdvEdit1));
            QTest::keyClick(focus(), Qt::Key_Escape);
        } else {
            (ajout ? f.barreAjoutArticle : f.barreModificationArticle)->BtFermer->click();
        }
        QTRY_VERIFY(grilleRevenue(f));
        QCOMPARE(totauxNeuf(p), QStringList({QStringLiteral("123,45"), QStringLiteral("24,69"), QStringLiteral("148,14")}));
        QVERIFY(p.dialogs.messages.isEmpty());
    }

    // While a tool bar or an entry window is open, no other command can change the quote or
    // move the row it acts on; the grid can still be moved and read. A phase bar opened on
    // 30101, below an article added above it: deleting that article from the grid's menu is
    // not offered, nor the search or the quick pricing, and the 50 typed goes to 30101, in
    // both modes.
    void toolBarKeepsItsRow()
    {
        ProgrammeSurExemple poste(true);
        ProgrammeTest& p = *poste.programme;
        VueFenetre f(*p.fenetre);
        const int n = p.champ(p.rangee([&](int r) { return p.champ(r, "MetreA").toString() == QLatin1String("30101")
                                                        && !p.champ(r, "Unite").isNull(); }), "Ligne").toInt();
        allerA(p, n);
        commande(f, f.M01);
        FenetreArticle* w = f.fenetreSaisie();
        QTRY_COMPARE(focus(), static_cast<QWidget*>(w->AdvEdit1));
        QTest::keyClicks(focus(), QStringLiteral("Entretoises"));
        w->CB1->setCurrentText(QStringLiteral("U"));
        w->AdvEdit3->setText(QStringLiteral("1"));
        w->AdvEdit4->setText(QStringLiteral("10"));
        w->CPhase->setCurrentIndex(0);
        p.dialogs.questionAnswers.enqueue(true);
        f.barreAjoutArticle->BtValider->click();
        QTRY_VERIFY(grilleRevenue(f));
        // RORUZO001 at n, its phase at n + 1, 30101 at n + 2 and its first phase at n + 3.
        const QStringList ajoute = rangees(p, n, n + 1);
        QVERIFY(ajoute.value(0).startsWith(QStringLiteral("%1 K Entretoises | 1 10 10 RORUZO001").arg(n)));
        QVERIFY(rangees(p, n + 3, n + 3).value(0).contains(QStringLiteral(" 30101 ")));

        for (const bool ajout : {false, true}) {
            if (ajout) {
                allerA(p, n + 2);
                commande(f, f.M04);
            } else {
                allerA(p, n + 3);
                QTest::keyClick(f.DBGrid1, Qt::Key_Space);
            }
            QTRY_COMPARE(focus(), static_cast<QWidget*>(f.barrePhase->AdvEdit3));
            const int messages = p.dialogs.messages.size();
            for (QAction* a : {f.M01, f.M02, f.M03, f.M04, f.M05, f.M06, f.M07, f.M08, f.M09})
                QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
            allerA(p, n);
            QCOMPARE(f.Memo1->toPlainText(), QString());   // the grid is read as it moves
            f.M03->trigger();
            f.M06->trigger();
            QTest::keyClick(f.DBGrid1, Qt::Key_F, Qt::ControlModifier);
            QVERIFY(!f.ChampRecherche1->isVisible());
            QTest::keyClick(f.DBGrid1, Qt::Key_Space);
            QVERIFY(f.barrePhase->isVisible() && !f.barreQuantitePrix->isVisible());
            QCOMPARE(p.dialogs.messages.size(), messages);
            QCOMPARE(rangees(p, n, n + 1), ajoute);

            f.barrePhase->CPhase->setCurrentIndex(0);
            f.barrePhase->AdvEdit3->setFocus();
            f.barrePhase->AdvEdit3->selectAll();
            QTest::keyClicks(focus(), QStringLiteral("50"));
            p.dialogs.questionAnswers.enqueue(true);
            QTest::keyClick(focus(), Qt::Key_Return);
            QTRY_VERIFY(grilleRevenue(f));
            QVERIFY(p.dialogs.errors().isEmpty());
            QVERIFY(f.M03->isEnabled() || f.M01->isEnabled());
            // 30101's phase at n + 3, changed or added; RORUZO001 as it was.
            const QString phase = rangees(p, n + 3, n + 3).value(0);
            QVERIFY2(phase.contains(QStringLiteral(" M Phase ")) && phase.contains(QStringLiteral("| 50 "))
                         && phase.contains(QStringLiteral(" 30101 ")),
                     qPrintable(phase));
            QCOMPARE(rangees(p, n, n + 1), ajoute);
        }
    }

    // The add window: Ctrl+F does not move the hidden grid, and the article goes where the
    // window was opened even when the grid was moved meanwhile.
    void addWindowKeepsItsRow()
    {
        ProgrammeSurExemple poste;
        ProgrammeTest& p = *poste.programme;
        VueFenetre f(*p.fenetre);
        const int n = p.champ(p.rangee([&](int r) { return !p.champ(r, "Unite").isNull(); }), "Ligne").toInt();
        const int loin = p.champ(p.rangeeRef("T"), "Ligne").toInt();
        allerA(p, n);
        commande(f, f.M01);
        FenetreArticle* w = f.fenetreSaisie();
        QTRY_COMPARE(focus(), static_cast<QWidget*>(w->AdvEdit1));
        QTest::keyClick(focus(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!f.ChampRecherche1->isVisible());
        QCOMPARE(focus(), static_cast<QWidget*>(w->AdvEdit1));
        QTest::keyClicks(focus(), QStringLiteral("Poteau"));
        QCOMPARE(p.grille().value(QStringLiteral("Ligne")).toInt(), n);
        QVERIFY(p.grille().locate(QStringLiteral("Ligne"), loin));
        w->CB1->setCurrentText(QStringLiteral("U"));
        w->AdvEdit3->setText(QStringLiteral("2"));
        w->AdvEdit4->setText(QStringLiteral("3"));
        p.dialogs.questionAnswers.enqueue(true);
        f.barreAjoutArticle->BtValider->click();
        QTRY_VERIFY(grilleRevenue(f));
        QVERIFY(p.dialogs.errors().isEmpty());
        QVERIFY(rangees(p, n, n).value(0).startsWith(QStringLiteral("%1 K Poteau | 2 3 6 RORUZO001").arg(n)));
    }

    // The quick pricing bar and the modify window act on their row only; a row changed under
    // them writes nothing; a value past the bounds gives the keyboard back to its field.
    void quickPricingKeepsItsRow()
    {
        ProgrammeSurExemple poste;
        ProgrammeTest& p = *poste.programme;
        VueFenetre f(*p.fenetre);
        const auto ligneDe = [&](const char* metreA) {
            return p.champ(p.rangee([&](int r) { return p.champ(r, "MetreA").toString() == QLatin1String(metreA); }), "Ligne").toInt();
        };
        const int a = ligneDe("30101"), b = ligneDe("30102");
        allerA(p, a);
        QTest::keyClick(f.DBGrid1, Qt::Key_Space);
        QTRY_COMPARE(focus(), static_cast<QWidget*>(f.AdvEdit4));
        QVERIFY(!f.M05->isEnabled() && !f.M07->isEnabled());
        allerA(p, b);
        QTest::keyClick(f.DBGrid1, Qt::Key_Space);   // not a second pricing on 30102
        f.M05->trigger();
        QVERIFY(p.dialogs.messages.isEmpty());

        f.AdvEdit4->setFocus();
        f.AdvEdit4->selectAll();
        QTest::keyClicks(focus(), QStringLiteral("100000000"));
        QTest::keyClick(focus(), Qt::Key_Return);
        QCOMPARE(p.dialogs.errors().size(), 1);
        QVERIFY(p.dialogs.errors().constFirst().startsWith(QStringLiteral("Le prix unitaire de l'article 3.1.1 « ")));
        QVERIFY(f.barreQuantitePrix->isVisible());
        QCOMPARE(focus(), static_cast<QWidget*>(f.AdvEdit4));
        f.AdvEdit4->setText(QStringLiteral("12,5"));
        f.AdvEdit6->setFocus();
        f.AdvEdit6->setText(QStringLiteral("1000000000"));
        f.AdvEdit4->setFocus();
        QTest::keyClick(focus(), Qt::Key_Return);
        QCOMPARE(p.dialogs.errors().size(), 2);
        QCOMPARE(focus(), static_cast<QWidget*>(f.AdvEdit6));
        f.AdvEdit6->setText(QStringLiteral("4"));
        f.AdvEdit4->setFocus();
        QTest::keyClick(focus(), Qt::Key_Return);
        QTRY_VERIFY(grilleRevenue(f));
        QCOMPARE(p.dialogs.errors().size(), 2);
        QVERIFY(rangees(p, a, a).value(0).contains(QStringLiteral("| 4 12.5 50 30101 ")));
        QVERIFY(rangees(p, b, b).value(0).contains(QStringLiteral("| 212.4 NULL NULL 30102 ")));

        // The modify window on 30102; the row relabelled by another program meanwhile.
        allerA(p, b);
        commande(f, f.M02);
        QVERIFY(f.fenetreSaisie() && !f.M01->isEnabled());
        p.executer(QStringLiteral("UPDATE \"D2\" SET Libelle = 'Autre' WHERE Ligne = %1").arg(b));
        const QStringList avant = rangees(p, 0, 1000);
        f.fenetreSaisie()->AdvEdit4->setText(QStringLiteral("3"));
        p.dialogs.questionAnswers.enqueue(true);
        f.barreModificationArticle->BtValider->click();
        QTRY_VERIFY(grilleRevenue(f));
        QCOMPARE(p.dialogs.errors().constLast(),
                 QStringLiteral("La ligne sur laquelle la saisie a été ouverte a changé entre-temps : rien n'a été enregistré."));
        QCOMPARE(rangees(p, 0, 1000), avant);
        QVERIFY(f.M01->isEnabled());
    }

    // Once the first price has read the sums of the lots, a price and its undo repaint the
    // grid's rows that changed (the article and the lot's total rows) without reading the grid
    // again.
    void pricingRepaintsItsRowsOnly()
    {
        ProgrammeSurExemple poste;
        ProgrammeTest& p = *poste.programme;
        VueFenetre f(*p.fenetre);
        const auto chiffrer = [&](const char* metreA, const QString& prix) {
            allerA(p, p.champ(p.rangee([&](int r) { return p.champ(r, "MetreA").toString() == QLatin1String(metreA); }), "Ligne").toInt());
            QTest::keyClick(f.DBGrid1, Qt::Key_Space);
            QTRY_COMPARE(focus(), static_cast<QWidget*>(f.AdvEdit4));
            f.AdvEdit4->setText(prix);
            QTest::keyClick(focus(), Qt::Key_Return);
            QTRY_VERIFY(grilleRevenue(f));
        };
        chiffrer("30101", QStringLiteral("10"));
        QAbstractItemModel* modele = f.DBGrid1->model();
        QSignalSpy remises(modele, &QAbstractItemModel::modelReset);
        QSignalSpy changees(modele, &QAbstractItemModel::dataChanged);
        chiffrer("30102", QStringLiteral("2"));
        const int article = p.rangee([&](int r) { return p.champ(r, "MetreA").toString() == QLatin1String("30102"); });
        // The article's row and the total rows of its lot, which sum it.
        QSet<int> attendues{article};
        for (int r = 0; r < p.grille().recordCount(); ++r)
            if (QStringList{QStringLiteral("T"), QStringLiteral("o"), QStringLiteral("v")}.contains(p.champ(r, "Ref").toString())
                && p.champ(r, "Lot") == p.champ(article, "Lot"))
                attendues << r;
        QCOMPARE(attendues.size(), 3);   // "T" and an "o"
        QSet<int> repeintes;
        for (const QList<QVariant>& signal : std::as_const(changees))
            for (int r = signal.at(0).toModelIndex().row(); r <= signal.at(1).toModelIndex().row(); ++r)
                repeintes << r;
        QCOMPARE(remises.count(), 0);
        QCOMPARE(repeintes, attendues);
        QCOMPARE(modele->index(article, 5).data().toString(), QLocale().toString(212.4 * 2, 'f', 2));
        changees.clear();
        QVERIFY(p.devis().annuler());
        QCOMPARE(remises.count(), 0);
        QVERIFY(!changees.isEmpty());
        QCOMPARE(modele->index(article, 5).data().toString(), QString());
        QCOMPARE(p.dialogs.errors(), QStringList());
    }

    // Ctrl+Z puts the quote back as it was before the price, Ctrl+Y and Ctrl+Maj+Z as after;
    // the grid stays on its row and the panel follows. While the price bar is open both
    // wait; in a text field the keys are the field's own.
    void undoAndRedo()
    {
        ProgrammeSurExemple poste;
        ProgrammeTest& p = *poste.programme;
        VueFenetre f(*p.fenetre);
        QAction* annuler = actionNommee(f.fenetre, "ActionAnnuler");
        QAction* retablir = actionNommee(f.fenetre, "ActionRetablir");
        auto* bouton = enfantNomme<BoutonRuban>(f.fenetre, "BoutonAnnuler");
        QVERIFY(!annuler->isEnabled() && !retablir->isEnabled() && !bouton->isEnabled());
        const int a = p.champ(p.rangee([&](int r) { return p.champ(r, "MetreA").toString() == QLatin1String("30101"); }), "Ligne").toInt();
        const QStringList avant = rangees(p, 0, 1000), totauxAvant = totauxNeuf(p);

        allerA(p, a);
        QTest::keyClick(f.DBGrid1, Qt::Key_Space);
        QTRY_COMPARE(focus(), static_cast<QWidget*>(f.AdvEdit4));
        QTest::keyClicks(focus(), QStringLiteral("12,5"));
        QTest::keyClick(focus(), Qt::Key_Return);
        QTRY_VERIFY(grilleRevenue(f));
        const QStringList apres = rangees(p, 0, 1000), totauxApres = totauxNeuf(p);
        QVERIFY(apres != avant && totauxApres != totauxAvant);
        QVERIFY(annuler->isEnabled() && bouton->isEnabled() && !retablir->isEnabled());
        QCOMPARE(annuler->toolTip(), QStringLiteral("Annuler : Chiffrer l'article"));
        QCOMPARE(bouton->toolTip(), QStringLiteral("Annuler : Chiffrer l'article"));

        // An entry open: nothing to undo until it closes.
        QTest::keyClick(f.DBGrid1, Qt::Key_Space);
        QTRY_COMPARE(focus(), static_cast<QWidget*>(f.AdvEdit4));
        QVERIFY(!annuler->isEnabled());
        QTest::keyClick(focus(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rangees(p, 0, 1000), apres);
        f.AdvGlowButton20->click();
        QTRY_VERIFY(grilleRevenue(f));
        QVERIFY(annuler->isEnabled());

        const int ligne = p.grille().value(QStringLiteral("Ligne")).toInt();
        QTest::keyClick(f.DBGrid1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rangees(p, 0, 1000), avant);
        QCOMPARE(totauxNeuf(p), totauxAvant);
        QCOMPARE(p.grille().value(QStringLiteral("Ligne")).toInt(), ligne);
        QVERIFY(!annuler->isEnabled() && retablir->isEnabled());
        QCOMPARE(retablir->toolTip(), QStringLiteral("Rétablir : Chiffrer l'article"));
        QTest::keyClick(f.DBGrid1, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(rangees(p, 0, 1000), apres);
        QCOMPARE(totauxNeuf(p), totauxApres);
        QTest::keyClick(f.DBGrid1, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(f.DBGrid1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(rangees(p, 0, 1000), apres);

        // In the company's name, the keys undo the typing, not the price.
        f.AdvEdit2->setFocus();
        f.AdvEdit2->clear();
        QTest::keyClicks(f.AdvEdit2, QStringLiteral("Dupont"));
        QTest::keyClick(f.AdvEdit2, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.AdvEdit2->text(), QString());
        QCOMPARE(rangees(p, 0, 1000), apres);
        QVERIFY(annuler->isEnabled());
        f.DBGrid1->setFocus();
        QTest::keyClick(f.DBGrid1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rangees(p, 0, 1000), avant);
        f.AdvEdit2->setFocus();
        QTest::keyClick(f.AdvEdit2, Qt::Key_Y, Qt::ControlModifier);
        QTest::keyClick(f.AdvEdit2, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.AdvEdit2->text(), QStringLiteral("Dupont"));
        QCOMPARE(rangees(p, 0, 1000), avant);
        QVERIFY(retablir->isEnabled());
        QCOMPARE(p.dialogs.errors(), QStringList());
    }

    // A received row whose unit the unit list lacks: shown in the disabled list, so that its
    // price can be stored through the window.
    void receivedRowWithAnUnlistedUnit()
    {
        ProgrammeSurExemple poste;
        ProgrammeTest& p = *poste.programme;
        VueFenetre f(*p.fenetre);
        p.executer(QStringLiteral("UPDATE \"D2\" SET Unite = 'PAL' WHERE MetreA = '30101'"));
        const int n = p.champ(p.rangee([&](int r) { return p.champ(r, "MetreA").toString() == QLatin1String("30101"); }), "Ligne").toInt();
        allerA(p, n);
        commande(f, f.M02);
        FenetreArticle* w = f.fenetreSaisie();
        QVERIFY(w && !w->CB1->isEnabled() && !w->AdvEdit1->isEnabled());
        QCOMPARE(w->CB1->currentText(), QStringLiteral("PAL"));
        QTRY_COMPARE(focus(), static_cast<QWidget*>(w->AdvEdit3));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QTest::keyClicks(focus(), QStringLiteral("7,5"));
        p.dialogs.questionAnswers.enqueue(true);
        QTest::keyClick(focus(), Qt::Key_Return);
        QTRY_VERIFY(grilleRevenue(f));
        QVERIFY(p.dialogs.errors().isEmpty());
        QCOMPARE(rangees(p, n, n).value(0), QStringLiteral("%1 A Lisses basses en douglas classe 3, 45 x 145 | 86.5 7.5 648.75 30101 NULL 0").arg(n));
    }

    // A variant appended, then deleted; adding does not recalculate, deleting does.
    void variantAddedThenDeleted()
    {
        ProgrammeSurExemple poste;
        ProgrammeTest& p = *poste.programme;
        VueFenetre f(*p.fenetre);
        const int rangeesAvant = nombreDeRangees(p);
        allerA(p, 2);
        p.dialogs.inputAnswers.enqueue(QStringLiteral("Variante : Charpente metallique  "));
        commande(f, f.M05);
        QCOMPARE(p.dialogs.messages.constLast().title, QStringLiteral("Ajout d'une variante"));
        QCOMPARE(nombreDeRangees(p), rangeesAvant + 2);
        QCOMPARE(rangees(p, rangeesAvant, rangeesAvant + 1),
                 QStringList({QStringLiteral("%1 V Variante : Charpente metallique | NULL NULL NULL  NULL 0").arg(rangeesAvant),
                              QStringLiteral("%1 v Total variante | NULL NULL NULL  NULL 0").arg(rangeesAvant + 1)}));
        const int v = p.rangee([&](int r) { return p.champ(r, "Ligne").toInt() == rangeesAvant; });
        QVERIFY(v >= 0);
        QCOMPARE(p.champ(v, "Lot").toDouble(), 3.02);
        QCOMPARE(p.totaux(QStringLiteral("TotauxLibelle2")), QStringLiteral("<absent>"));
        QCOMPARE(focus(), static_cast<QWidget*>(f.DBGrid1));

        allerA(p, rangeesAvant);
        QVERIFY(f.M06->isEnabled() && f.AdvGlowButton11->isEnabled());
        p.dialogs.questionAnswers.enqueue(true);
        commande(f, f.M06);
        QCOMPARE(p.dialogs.texts(Dialogs::Kind::Question).constLast(), QStringLiteral("Voulez-vous supprimer la variante sélectionnée ?"));
        QCOMPARE(nombreDeRangees(p), rangeesAvant);
        QCOMPARE(p.totaux(QStringLiteral("TotauxLibelle2")), QStringLiteral("<absent>"));
        QVERIFY(p.dialogs.errors().isEmpty());
    }

    // The confirmations of the commands answer Yes to Enter, No to Escape.
    void confirmationDefaultsToYes()
    {
        QtDialogs dialogs;
        for (const auto& [touche, oui] : {std::pair{Qt::Key_Return, true}, std::pair{Qt::Key_Escape, false}}) {
            QString boutonParDefaut;
            QTimer::singleShot(0, [&, touche = touche] {
                auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!boite)
                    return;
                boutonParDefaut = boite->defaultButton() ? boite->defaultButton()->text() : QString();
                QTest::keyClick(boite, touche);
            });
            QCOMPARE(dialogs.question(QStringLiteral("Voulez-vous supprimer l'article sélectionné ?")), oui);
            QCOMPARE(boutonParDefaut, QStringLiteral("&Oui"));
        }
    }

    // One action per command: the button runs the menu's entry and follows its availability.
    void buttonsAndMenuEntriesAreOneCommand()
    {
        ProgrammeSurExemple poste;
        ProgrammeTest& p = *poste.programme;
        VueFenetre f(*p.fenetre);
        // The print commands open what they write: not here.
        QStringList ouverts;
        Shell::setOuvreur([&](const QString& chemin) { ouverts << chemin; });
        // Every command of the ribbon, by the names of its button and of its action.
        const std::pair<const char*, const char*> paires[] = {
            {"AdvGlowButton1", "ActionOuvrirPaquet"}, {"AdvGlowButton2", "ActionOuvrirDevis"}, {"AdvGlowButton3", "ActionEnregistrer"},
            {"AdvGlowButton4", "M01"}, {"AdvGlowButton5", "M02"}, {"AdvGlowButton6", "M03"}, {"AdvGlowButton10", "M04"},
            {"AdvGlowButton7", "M05"}, {"AdvGlowButton11", "M06"}, {"AdvGlowButton8", "M07"}, {"AdvGlowButton9", "M08"},
            {"AdvGlowButton13", "M09"}, {"AdvGlowButton12", "ActionAide"}, {"BoutonAnnuler", "ActionAnnuler"}, {"BoutonImporterDpgf", "ActionImporterDpgf"},
            {"BoutonRetablir", "ActionRetablir"}};
        for (const auto& [nomBouton, nomAction] : paires) {
            auto* bouton = f.fenetre.findChild<BoutonRuban*>(QLatin1String(nomBouton));
            auto* action = f.fenetre.findChild<QAction*>(QLatin1String(nomAction));
            QVERIFY2(bouton && action, nomBouton);
            QSignalSpy declenchee(action, &QAction::triggered);
            action->setEnabled(false);
            QVERIFY(!bouton->isEnabled());
            action->setEnabled(true);
            QVERIFY(bouton->isEnabled());
            // The commands that ask first: No (or cancel) writes nothing.
            if (action == f.M07)
                p.dialogs.questionAnswers.enqueue(false);
            if (action == f.M05)
                p.dialogs.inputAnswers.enqueue(std::nullopt);
            if (action->objectName().startsWith(QLatin1String("ActionOuvrir")) || action->objectName() == QLatin1String("ActionImporterDpgf"))
                p.dialogs.fileAnswers.enqueue(std::nullopt);   // package, stored quote or spreadsheet
            if (action == f.ActionEnregistrer)
                p.dialogs.questionAnswers.enqueue(false);   // unpriced articles: not sent
            bouton->click();
            QCOMPARE(declenchee.count(), 1);
            // Whatever the command opened is closed again: the entry window by its bar's
            // "Fermer", a tool bar by "Annuler".
            if (const FenetreArticle* w = f.fenetreSaisie())
                (w->objectName() == QLatin1String("FormAdd") ? f.barreAjoutArticle : f.barreModificationArticle)->BtFermer->click();
            f.AdvGlowButton20->click();
        }
        Shell::setOuvreur({});
        QCOMPARE(ouverts.filter(QRegularExpression(QStringLiteral("/Devis\\.(xls|pdf)$"))).size(), 2);
    }
};

QTEST_MAIN(TestEdition)
#include "tst_edition.moc"
