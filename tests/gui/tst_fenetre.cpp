// The main window on the sample quote: ribbon, painting, filters, command availability,
// resizing, looks and manual.
#include "ActionsTest.h"
#include "ProgrammeTest.h"
#include "TestInstall.h"
#include "app/BoutonRuban.h"
#include "app/DataModule.h"
#include "app/EditionMontant.h"
#include "app/ModeleGrilleDevis.h"
#include "app/PeintureGrille.h"
#include "app/Unit1.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFile.h"
#include "platform/RegistreUtilisateur.h"
#include "platform/Shell.h"
#include "platform/SqlEngine.h"
#include "quote/DevisCourant.h"
#include "quote/PaquetExemple.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

using Programme = ProgrammeTest;

// Gives the enabled states of six ribbon buttons as a string of 1s and 0s, so that one comparison
// checks them together and a failure shows the whole pattern. The buttons are listed in the order
// of M01 to M06, not of their own numbers (10 comes before 7), so that the result can be compared
// with the same expected string as etatsMenu. "110010" means that the first, second and fifth are
// enabled.
QString etatsBoutons(const VueFenetre& f)
{
    QString s;
    // A braced list in a range-for needs a single element type, hence the casts. The way back to
    // QWidget in the loop holds only as long as each object listed here is a widget.
    for (const QObject* b : {static_cast<QObject*>(f.AdvGlowButton4), static_cast<QObject*>(f.AdvGlowButton5),
                             static_cast<QObject*>(f.AdvGlowButton6), static_cast<QObject*>(f.AdvGlowButton10),
                             static_cast<QObject*>(f.AdvGlowButton7), static_cast<QObject*>(f.AdvGlowButton11)})
        s += static_cast<const QWidget*>(b)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// The menu's counterpart of etatsBoutons, digit for digit: position n stands for M0n. Change the
// order in one of the two and the shared expected strings no longer fit both.
QString etatsMenu(const VueFenetre& f)
{
    QString s;
    for (const QAction* a : {f.M01, f.M02, f.M03, f.M04, f.M05, f.M06})
        s += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

}  // namespace

// Drives the real main window through mouse clicks, keys and actions, then checks the widgets, the
// database rows, the settings and the files written. Each test builds its own installation, then a
// Programme on it, then usually a VueFenetre giving access to the window's widgets. That order of
// declaration matters: destruction runs backwards, so the program goes before the installation it
// was started on. Database or settings changes meant to be seen at startup have to be made before
// the Programme is constructed.
class TestFenetre : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other slots. The number formats expected below, such as
    // the decimal comma and the narrow space between thousands, depend on this default locale and
    // not on the machine's.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    // Reads the ribbon and the grid's menu into lists of texts and compares each list whole, so
    // that a command added, lost, moved or reworded fails the test, as does a misplaced separator.
    void ribbonHoldsTheCommandsInOrder()
    {
        InstallationExemple inst;
        Programme p;
        VueFenetre f(*p.fenetre);
        QCOMPARE(f.AdvToolBarPager1->height(), 149);
        QCOMPARE(f.AdvToolBarPager1->tabText(0), QStringLiteral("Commandes"));
        QCOMPARE(f.AdvToolBarPager1->tabText(1), QStringLiteral("Paramètres"));
        QCOMPARE(f.AdvToolBarPager1->tabText(2), QStringLiteral("Ajout / Modification"));
        QVERIFY(!f.AdvToolBarPager1->isTabVisible(2));
        QCOMPARE(f.AdvToolBarPager1->currentIndex(), 0);

        // Buttons left to right, "|" for a separator.
        QStringList vu;
        // The bar is found by its object name, and only its direct children are read below: a
        // button nested in another container would not be counted.
        QFrame* barre = f.fenetre.findChild<QFrame*>(QStringLiteral("barreCommandes"));
        QList<QWidget*> enfants;
        // Ribbon buttons are kept as commands and other frames as separators. The QFrame cast also
        // accepts derived classes, QLabel among them, so widgets whose name ends in "Legende" are
        // left out by name; one that is a QFrame would otherwise be read as an extra "|".
        for (QObject* o : barre->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && (qobject_cast<BoutonRuban*>(w) || qobject_cast<QFrame*>(w)) && w->isVisible()
                                                      && !w->objectName().endsWith(QLatin1String("Legende")))
                enfants << w;
        // children() does not follow the position on screen, so the widgets are sorted by x, which
        // is comparable because they share one parent.
        std::sort(enfants.begin(), enfants.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        // A button gives "text/tooltip", which checks both at once; what is left can only be a
        // frame, hence a separator.
        for (QWidget* w : enfants)
            vu << (qobject_cast<BoutonRuban*>(w) ? static_cast<BoutonRuban*>(w)->text() + QLatin1Char('/') + w->toolTip() : QStringLiteral("|"));
        const QStringList attendu = {
            QStringLiteral("Ouvrir un nouveau devis/Ouvrir un nouveau devis"),
            QStringLiteral("Importer une DPGF/Importer le tableur d'un appel d'offres (.xlsx, .ods, .xls, .csv)"), QStringLiteral("|"),
            QStringLiteral("Ouvrir un devis existant/Ouvrir un devis existant"),
            QStringLiteral("Enregistrer le devis/Enregistrer et préparer le devis pour l'envoi"),
            QStringLiteral("Enregistrer la DPGF chiffrée/Écrire les prix dans le tableur de l'appel d'offres importé"), QStringLiteral("|"),
            QStringLiteral("Ajouter un article/Ajouter un article"), QStringLiteral("Modifier l'article/Modifier"),
            QStringLiteral("Supprimer l'article/Supprimer"), QStringLiteral("|"),
            QStringLiteral("Ajouter phase de travaux/Ajouter une phase de travaux"), QStringLiteral("|"),
            QStringLiteral("Ajouter une variante/Ajouter une variante"),
            QStringLiteral("Supprimer la variante/Supprimer la variante sélectionnée"), QStringLiteral("|"),
            QStringLiteral("Reprendre les prix…/Reprendre les prix d'un autre devis, d'une réponse archivée ou de la bibliothèque de prix"),
            QStringLiteral("Supprimer les prix/Supprimer tous les prix unitaires"), QStringLiteral("|"),
            QStringLiteral("Imprimer/Imprimer le devis sous Excel"),
            QStringLiteral("Imprimer en PDF/Enregistrer le devis en PDF et l'ouvrir"), QStringLiteral("|"),
            QStringLiteral("Aide/Ouvrir le manuel d'utilisation")};
        QCOMPARE(vu, attendu);
        // Undo and redo beside the tabs, whichever shows.
        const QWidget* coin = f.AdvToolBarPager1->cornerWidget(Qt::TopRightCorner);
        QVERIFY(coin && coin->isVisible());
        QStringList rapides;
        // These names are compared in the order findChildren returns them, without sorting by
        // position, unlike the command bar above.
        for (const BoutonRuban* b : coin->findChildren<BoutonRuban*>())
            rapides << b->objectName();
        QCOMPARE(rapides, QStringList({QStringLiteral("BoutonAnnuler"), QStringLiteral("BoutonRetablir")}));

        // The grid's menu: M01 to M09 with separators after M03, M04, M06 and M07 ("Reprendre
        // les prix…" before it), undo and redo, then the price library.
        QStringList menu;
        for (QAction* a : f.PopupMenu1->actions())
            menu << (a->isSeparator() ? QStringLiteral("|") : a->objectName() + QLatin1Char(' ') + a->text());
        QCOMPARE(menu, QStringList({QStringLiteral("M01 Ajouter un article"), QStringLiteral("M02 Modifier l'article sélectionné"),
                                    QStringLiteral("M03 Supprimer l'article sélectionné"), QStringLiteral("|"),
                                    QStringLiteral("M04 Ajouter une phase de travaux"), QStringLiteral("|"),
                                    QStringLiteral("M05 Ajouter une variante"),
                                    QStringLiteral("M06 Supprimer la variante sélectionnée"), QStringLiteral("|"),
                                    QStringLiteral("ActionReprendrePrix Reprendre les prix…"),
                                    QStringLiteral("M07 Supprimer les prix unitaires"), QStringLiteral("|"),
                                    QStringLiteral("ActionAnnuler Annuler"), QStringLiteral("ActionRetablir Rétablir"),
                                    QStringLiteral("|"), QStringLiteral("M08 Imprimer"), QStringLiteral("M09 Imprimer en PDF"),
                                    QStringLiteral("|"), QStringLiteral("ActionBibliothequePrix Bibliothèque de prix")}));

        // The titles of the grid and the formats: zero and NULL blank, the user's separators.
        QCOMPARE(f.modeleGrille->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Libellé"));
        // The row is found by its MetreA, which the update below leaves alone, so the number r
        // still designates the same article afterwards.
        const int r = p.rangee([&](int i) { return p.champ(i, "MetreA").toString() == QLatin1String("30101"); });
        // Sets a price that needs both separators and a quantity of zero: 1234.5 must show as 1, a
        // narrow no-break space (U+202F), then 234,50 with two decimals, while the zero must show
        // as an empty cell.
        p.executer(QStringLiteral("UPDATE \"D2\" SET P1 = 1234.5, Q = 0 WHERE MetreA = '30101'"));
        QCOMPARE(f.modeleGrille->index(r, 4).data().toString(), QStringLiteral("1\u202F234,50"));
        QCOMPARE(f.modeleGrille->index(r, 3).data().toString(), QString());
        QCOMPARE(f.modeleGrille->index(0, 4).data().toString(), QString());
    }

    // One set of icons, the program's own, whatever the desktop's theme: every command's (its
    // menu entry and its button) and every other button of the ribbon draws one of the set's
    // images, at both sizes; no two commands look alike.
    void iconsComeFromTheProgramsOwnSet()
    {
        TestInstall inst;
        inst.identifier();
        Programme p;
        // Both sides of each comparison are converted to the same format, because QImage's
        // equality is false between images of different formats even when they look alike.
        const auto image = [](const QIcon& icone, int taille) {
            return icone.pixmap(taille, taille).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        // The set as files, read apart from the icons the window built.
        QHash<int, QList<QImage>> jeu;
        for (const int taille : {16, 32})
            for (const QFileInfo& fichier : QDir(QStringLiteral(":/icones/%1").arg(taille)).entryInfoList(QDir::Files))
                jeu[taille] << QImage(fichier.filePath()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // An icon passes only if its 16 and its 32 pixel images are both in the set. If the
        // resource folders could not be read the lists would be empty and no icon would pass, so
        // the test cannot succeed for lack of images.
        const auto duJeu = [&](const QIcon& icone) {
            return !icone.isNull() && jeu.value(16).contains(image(icone, 16)) && jeu.value(32).contains(image(icone, 32));
        };
        const QList<QAction*> commandes = p.fenetre->commandes();
        QCOMPARE(commandes.size(), 19);
        QList<QImage> vues;
        // Each 32 pixel image is compared with those of the commands before it, which covers every
        // pair once the loop ends.
        for (const QAction* a : commandes) {
            QVERIFY2(duJeu(a->icon()), qPrintable(a->objectName()));
            QVERIFY2(!vues.contains(image(a->icon(), 32)), qPrintable(a->objectName()));
            vues << image(a->icon(), 32);
        }
        // The search is recursive and also returns tool buttons that Qt may create for itself,
        // such as a tab bar's scroll arrows. Only ribbon buttons and the one menu button named in
        // the condition are checked and counted.
        const QList<QToolButton*> boutons = p.fenetre->findChildren<QToolButton*>();
        int vus = 0;
        for (const QToolButton* b : boutons)
            if (qobject_cast<const BoutonRuban*>(b) || b->objectName() == QLatin1String("AdvGlowMenuButton1")) {
                QVERIFY2(duJeu(b->icon()), qPrintable(b->objectName()));
                ++vus;
            }
        // The nineteen commands, "Apparence", and "Valider" and "Annuler" or "Fermer" of the four tool bars.
        QCOMPARE(vus, 19 + 1 + 8);
    }

    // Each row combines a sample with or without phases, additions allowed or not, and the kind of
    // row to select. The six digits read as in etatsBoutons. For an article, the phases turn
    // "110010" into "100110": the second command is lost and the fourth gained. Forbidding
    // additions on an article without phases leaves "010000", the second command alone.
    void availabilityFollowsTheSelectedRow_data()
    {
        QTest::addColumn<bool>("phases");
        QTest::addColumn<bool>("ajout");
        QTest::addColumn<QString>("ref");      // the first row of that kind ("titre": the title row)
        QTest::addColumn<QString>("attendu");  // A B C D E F
        QTest::newRow("titre") << false << true << "titre" << "000010";
        QTest::newRow("article") << false << true << "A" << "110010";
        QTest::newRow("article, ajouts interdits") << false << false << "A" << "010000";
        QTest::newRow("total de lot") << false << true << "T" << "100010";
        QTest::newRow("variante") << false << true << "V" << "100011";
        QTest::newRow("article avec liste de phases") << true << true << "A" << "100110";
        QTest::newRow("phase du paquet") << true << true << "M" << "010110";
        QTest::newRow("total de lot avec phases") << true << true << "T" << "100110";
        QTest::newRow("localisation avec phases") << true << true << "L" << "000110";
        QTest::newRow("phase, ajouts interdits") << true << false << "M" << "000000";
    }

    // Prepares the database, starts the program, clicks on the first row of the wanted kind and
    // expects the ribbon and the menu to agree on the same six states.
    void availabilityFollowsTheSelectedRow()
    {
        QFETCH(bool, phases);
        QFETCH(bool, ajout);
        QFETCH(QString, ref);
        QFETCH(QString, attendu);
        InstallationExemple inst(phases);
        const QString dossier = inst.dossier();
        if (!ajout) {
            EdbDatabase base(nullptr);
            base.connectFolder(dossier, EngineSettings::defaults().signature);
            EdbQuery q;
            q.setConnection(&base.connection());
            q.setSql(QStringLiteral("UPDATE \"D2\" SET Retenue = 0 WHERE Ligne = 0"));
            q.execSql();
        }
        Programme p;
        VueFenetre f(*p.fenetre);
        // The title row is taken by its position, 0; other kinds are searched by Ref. A kind that
        // is absent gives -1, which the next check stops before it is used as a row.
        const int r = ref == QLatin1String("titre") ? 0 : p.rangeeRef(qPrintable(ref));
        QVERIFY(r >= 0);
        // A click on the row, as the contractor selects it.
        f.DBGrid1->scrollTo(f.modeleGrille->index(r, 1));
        QTest::mouseClick(f.DBGrid1->viewport(), Qt::LeftButton, {},
                          f.DBGrid1->visualRect(f.modeleGrille->index(r, 1)).center());
        // Proves that the click moved the table's current record and not just the highlight. Both
        // numbers count from 0, over the displayed rows.
        QCOMPARE(p.grille().recNo(), r);
        QCOMPARE(etatsBoutons(f), attendu);
        QCOMPARE(etatsMenu(f), attendu);
        // Never disabled.
        for (QWidget* w : {static_cast<QWidget*>(f.AdvGlowButton1), static_cast<QWidget*>(f.AdvGlowButton3),
                           static_cast<QWidget*>(f.AdvGlowButton8), static_cast<QWidget*>(f.AdvGlowButton12)})
            QVERIFY(w->isEnabled());
        QVERIFY(f.M07->isEnabled() && f.M08->isEnabled() && f.M09->isEnabled());
    }

    // Deletes the list BNL.lst while the program runs, then changes row, to show that its presence
    // is not remembered from the time the quote was attached.
    void phaseListIsLookedForAtEveryRowChange()
    {
        InstallationExemple inst(true);
        const QString dossier = inst.dossier();
        Programme p;
        const int article = p.rangeeRef("A");
        p.grille().moveTo(article);
        QCOMPARE(etatsBoutons(VueFenetre(*p.fenetre)), QStringLiteral("100110"));
        QVERIFY(QFile::remove(dossier + QStringLiteral("/BNL.lst")));
        // Going to the next row and coming back makes a real row change that ends on the same
        // article, so the two states compared differ only by the missing file.
        p.grille().moveTo(article + 1);
        p.grille().moveTo(article);
        // Without the list the article can be modified (quantities editable).
        QCOMPARE(etatsBoutons(VueFenetre(*p.fenetre)), QStringLiteral("110110"));
    }

    // No row to select (a filter that leaves none, an empty table): nothing of the row
    // selected before stays on screen, and the commands are those of an empty row.
    void anEmptyResultLeavesNothingOfThePreviousRow_data()
    {
        QTest::addColumn<bool>("filtre");
        QTest::newRow("filtre sans ligne") << true;
        QTest::newRow("table vide") << false;
    }

    // Selects an article, checks that its description and commands are shown, then empties the
    // grid and checks that neither remains. Without the first checks, a description that was blank
    // from the start would pass.
    void anEmptyResultLeavesNothingOfThePreviousRow()
    {
        QFETCH(bool, filtre);
        InstallationExemple inst;
        Programme p;
        VueFenetre f(*p.fenetre);
        QVERIFY(p.grille().locate(QStringLiteral("MetreA"), QStringLiteral("30101")));
        QVERIFY(!f.Memo1->toPlainText().isEmpty());
        QCOMPARE(etatsBoutons(f), QStringLiteral("110010"));
        // Behind the grid's back, so that the grid still shows the article.
        p.devis()
            .requete(filtre ? QStringLiteral("UPDATE \"D2\" SET Ref = 'L' WHERE Ligne > 0")
                            : QStringLiteral("DELETE FROM \"D2\" WHERE Ligne > 0"))
            ->execSql();
        if (filtre) {
            // Index 1 is the "Paramètres" page. The click lands 5 pixels from the left edge, on
            // the check mark, because the middle of a wide check box can fall outside the part
            // that reacts.
            f.AdvToolBarPager1->setCurrentIndex(1);
            QTest::mouseClick(f.CLoc, Qt::LeftButton, {}, QPoint(5, f.CLoc->height() / 2));
        } else {
            // With no filter change to make the grid read its rows again, the deletion shows only
            // after this refresh.
            p.grille().refresh();
        }
        QCOMPARE(p.grille().recordCount(), 0);
        QCOMPARE(f.Memo1->toPlainText(), QString());
        // Additions allowed: only a variant can be added.
        QCOMPARE(etatsBoutons(f), QStringLiteral("000010"));
        QCOMPARE(etatsMenu(f), QStringLiteral("000010"));
        QVERIFY(p.dialogs.messages.isEmpty());
    }

    // A quote attached without phase rows: once one exists, the next recalculation (here the
    // quick pricing's) lets phases be added without attaching the quote again.
    void phaseRowsCountOnceTheyExist()
    {
        InstallationExemple inst;
        Programme p;
        VueFenetre f(*p.fenetre);
        QVERIFY(!p.devis().phasesPresentes);
        const int article = p.rangeeRef("A");
        p.grille().moveTo(article);
        QCOMPARE(etatsBoutons(f), QStringLiteral("110010"));
        // A phase row under another article, as the phase commands write one.
        p.executer(QStringLiteral("INSERT INTO \"D2\" (Ligne, Libelle, Ref, Q, MetreA, Lot, TauxTVA, TVA, QModif) "
                                  "SELECT 1000, 'Phase Gros oeuvre', 'M', 2, MetreA, Lot, TauxTVA, TVA, 0 FROM \"D2\" "
                                  "WHERE Unite IS NOT NULL AND MetreA <> '%1' LIMIT 1")
                       .arg(p.champ(article, "MetreA").toString()));
        // Space on the grid starts the quick pricing, the digits go to its edit and Return
        // confirms. The selection then moves on to a later row, which is why the check below asks
        // for a record number greater than the article's.
        QTest::keyClick(f.DBGrid1, Qt::Key_Space);
        QTest::keyClicks(f.AdvEdit4, QStringLiteral("10"));
        QTest::keyClick(f.AdvEdit4, Qt::Key_Return);
        QVERIFY(p.dialogs.messages.isEmpty());
        QVERIFY(p.devis().phasesPresentes);
        QVERIFY(p.grille().recNo() > article);
        QCOMPARE(etatsBoutons(f), QStringLiteral("110110"));
        QCOMPARE(etatsMenu(f), QStringLiteral("110110"));
    }

    // With no quote, the six commands are enabled, unlike the empty quote tested above, where only
    // the fifth is.
    void everythingEnabledBeforeAQuoteIsAttached()
    {
        TestInstall inst;
        inst.identifier();
        Programme p;
        QCOMPARE(etatsBoutons(VueFenetre(*p.fenetre)), QStringLiteral("111111"));
        QCOMPARE(etatsMenu(VueFenetre(*p.fenetre)), QStringLiteral("111111"));
    }

    // Checks the colours in two stages: first the style computed for each kind of row, selected or
    // not, then two backgrounds read from the painted grid, to show that the computed styles reach
    // the screen.
    void paintingFollowsTheRowKinds()
    {
        InstallationExemple inst(true);
        Programme p;
        VueFenetre f(*p.fenetre);
        // Fixture: an added article in the renovation category, a phase whose quantity changed.
        p.executer(QStringLiteral("UPDATE \"D2\" SET Ref = 'K', TauxTVA = 1, P1 = 3 WHERE MetreA = '30102' AND Ref = 'A'"));
        const int phase = p.rangeeRef("M");
        // The Ligne value is read so that the update hits exactly the row after the phase: a grid
        // position means nothing to the SQL statement.
        const int ligneModifiee = p.champ(phase + 1, "Ligne").toInt();
        p.executer(QStringLiteral("UPDATE \"D2\" SET QModif = 1, P1 = 2, T1 = 4 WHERE Ligne = %1").arg(ligneModifiee));

        // Selection colours are taken from the grid's own palette, so the expected values stay
        // right whatever look is applied.
        const QColor selTexte = f.DBGrid1->palette().color(QPalette::Active, QPalette::HighlightedText);
        const QColor selFond = f.DBGrid1->palette().color(QPalette::Active, QPalette::Highlight);
        // The style the grid's painting asks for each cell, from the rows its model reads.
        const auto* modele = qobject_cast<const ModeleGrilleDevis*>(f.modeleGrille);
        QVERIFY(modele);
        using namespace PeintureGrille;
        // The column is an index into ModeleGrilleDevis::colonnes, and the expected style gives
        // text colour, background and bold, in that order. A cell described as hidden has the same
        // colour for both: its value is still there but cannot be read.
        struct Cas {
            const char* nom;
            int rangee;
            int colonne;
            bool selection;
            StyleCellule attendu;
        };
        // Rows are looked up after the updates above, since those change Ref. A kind not found
        // gives -1 and is reported by name in the loop.
        const int k = p.rangeeRef("K");
        const int total = p.rangeeRef("T");
        const int petitTotal = p.rangeeRef("o");
        const int variante = p.rangeeRef("V");
        const int totalVariante = p.rangeeRef("v");
        const int loc = p.rangeeRef("L");
        // Ref 'A' alone is not enough here: the background depends on TauxTVA too, and 2 is the
        // value expected to give the silver one.
        const int argentee = p.rangee([&](int r) { return p.champ(r, "Ref").toString() == QLatin1String("A") && p.champ(r, "TauxTVA").toInt() == 2; });
        // When selected, the lot total and the variant total turn orange and stay bold, while the
        // sub-total, phases and articles take the palette's selection colours. Hidden cells must
        // follow the background: the selected phase's total becomes selFond on selFond, otherwise
        // it would appear on selection.
        const Cas cas[] = {
            {"titre", 0, 1, false, {Qt::white, bleu, true}},
            {"localisation", loc, 1, false, {Qt::white, vert, false}},
            {"total de lot", total, 5, false, {Qt::black, jauneClair, true}},
            {"sous-total", petitTotal, 1, false, {Qt::black, jauneClair, true}},
            {"en-tête de variante, libellé", variante, 1, false, {Qt::white, bleu, true}},
            {"en-tête de variante, code caché", variante, 0, false, {bleu, bleu, true}},
            {"total de variante, code caché", totalVariante, 0, false, {jauneClair, jauneClair, true}},
            {"phase, libellé", phase, 1, false, {sarcelle, Qt::white, false}},
            {"phase, prix caché", phase, 4, false, {Qt::white, Qt::white, false}},
            {"phase, code caché", phase, 0, false, {Qt::white, Qt::white, false}},
            {"phase modifiée, prix en rouge", phase + 1, 4, false, {rouge, Qt::white, false}},
            {"article ajouté en rénovation", k, 1, false, {bleu, gris, false}},
            {"article en rénovation énergétique", argentee, 1, false, {Qt::black, argent, false}},
            {"total de lot sélectionné", total, 1, true, {Qt::black, orange, true}},
            {"total de variante sélectionné, code caché", totalVariante, 0, true, {orange, orange, true}},
            {"sous-total sélectionné", petitTotal, 1, true, {selTexte, selFond, false}},
            {"phase sélectionnée, total caché", phase, 5, true, {selFond, selFond, false}},
            {"article sélectionné", k, 1, true, {selTexte, selFond, false}},
        };
        for (const Cas& c : cas) {
            // Must come before the style is computed, which reads the model at this row.
            QVERIFY2(c.rangee >= 0, c.nom);
            const StyleCellule s = PeintureGrille::style(modele->ligne(c.rangee), QString::fromLatin1(ModeleGrilleDevis::colonnes[c.colonne].champ),
                                                         c.selection, selTexte, selFond);
            QVERIFY2(s == c.attendu, qPrintable(QStringLiteral("%1: %2 sur %3%4").arg(QLatin1String(c.nom), s.texte.name(), s.fond.name(),
                                                                                      s.gras ? QStringLiteral(" gras") : QString())));
        }

        // The grid really paints with these colours: the background of the title row and of
        // the selected lot total, read from the screen image.
        auto fondAffiche = [&](int rangee) {
            f.DBGrid1->scrollTo(f.modeleGrille->index(rangee, 1));
            QApplication::processEvents();
            const QRect cellule = f.DBGrid1->visualRect(f.modeleGrille->index(rangee, 1));
            const QImage image = f.DBGrid1->viewport()->grab().toImage();
            return QColor(image.pixel(cellule.right() - 4, cellule.center().y()));
        };
        // Selecting the lot total also leaves the title row unselected, so each shows the colour
        // expected of it.
        p.grille().moveTo(total);
        QCOMPARE(fondAffiche(0), bleu);
        QCOMPARE(fondAffiche(total), orange);
    }

    // Works out the rows each filter should leave with its own C++ conditions, then compares them
    // with the grid, so that an error in the program's SQL cannot hide in the expected result.
    void filtersChooseTheRows()
    {
        InstallationExemple inst(true);
        Programme p;
        VueFenetre f(*p.fenetre);
        // Every displayed row, read once, to judge each filter independently of its statement.
        struct Ligne {
            int ligne;
            QVariant ref, code, unite;
        };
        QList<Ligne> toutes;
        for (int r = 0; r < p.grille().recordCount(); ++r)
            toutes.append({p.champ(r, "Ligne").toInt(), p.champ(r, "Ref"), p.champ(r, "Code"), p.champ(r, "Unite")});
        // Gives the expected line numbers in grid order, so the comparison checks the order as
        // well. The second filter drops a row only if it has no code, no unit and a kind outside
        // the list. 'L' is in that list: localisations survive this filter and are removed by the
        // first one alone.
        auto attendu = [&](bool loc, bool chap) {
            QList<int> l;
            static const QStringList sortes = {QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("L"), QStringLiteral("O"),
                                               QStringLiteral("o"), QStringLiteral("V"), QStringLiteral("v")};
            for (const Ligne& x : toutes) {
                // Hiding the localisations hides nothing else, rows without a kind included.
                if (loc && x.ref.toString() == QLatin1String("L"))
                    continue;
                if (chap && x.code.isNull() && x.unite.isNull() && !sortes.contains(x.ref.toString()))
                    continue;
                l << x.ligne;
            }
            return l;
        };
        // The four combinations, ending with both filters off, which must bring back the full
        // list.
        const struct {
            bool loc, chap;
        } cas[] = {{true, false}, {false, true}, {true, true}, {false, false}};
        for (const auto& c : cas) {
            // A click toggles the box, so it is made only when the state differs; going from the
            // first case to the second needs a click on each box.
            if (f.CLoc->isChecked() != c.loc)
                QTest::mouseClick(f.CLoc, Qt::LeftButton, {}, QPoint(5, f.CLoc->height() / 2));
            if (f.CChap->isChecked() != c.chap)
                QTest::mouseClick(f.CChap, Qt::LeftButton, {}, QPoint(5, f.CChap->height() / 2));
            QCOMPARE(f.CLoc->isChecked(), c.loc);
            QCOMPARE(p.lignesAffichees(), attendu(c.loc, c.chap));
            // The selection must be on the first remaining row, whatever was selected before.
            QCOMPARE(p.grille().recNo(), 0);
        }
        // These three checks concern the sample: each filter must have rows to hide, and some rows
        // must have a NULL kind. The latter matter because in SQL a condition such as Ref <> 'L'
        // is not true for NULL and would lose them.
        QVERIFY(attendu(true, true).size() < attendu(true, false).size());
        QVERIFY(std::any_of(toutes.cbegin(), toutes.cend(), [](const Ligne& x) { return x.ref.isNull(); }));
        QVERIFY(attendu(false, true).size() < toutes.size());

        // The descriptions: box and splitter hidden, then shown again.
        f.AdvToolBarPager1->setCurrentIndex(1);
        // Handle 1 is the one between the splitter's first two widgets; Qt keeps handle 0 hidden,
        // so testing that one would prove nothing.
        QTest::mouseClick(f.CDesc, Qt::LeftButton, {}, QPoint(5, f.CDesc->height() / 2));
        QVERIFY(!f.Memo1->isVisible());
        QVERIFY(!f.Splitter1->handle(1)->isVisible());
        QTest::mouseClick(f.CDesc, Qt::LeftButton, {}, QPoint(5, f.CDesc->height() / 2));
        QVERIFY(f.Memo1->isVisible());
        QVERIFY(f.Splitter1->handle(1)->isVisible());
    }

    // The five other columns take 100 + 30 + 70 + 80 + 80 = 360 pixels and 39 more are set aside,
    // so a grid 1000 wide leaves 601 for the label. The widths tried grow and then shrink, since a
    // column that only ever widened would pass the first two.
    void labelColumnTakesTheRest()
    {
        InstallationExemple inst;
        Programme p;
        VueFenetre f(*p.fenetre);
        for (const int largeur : {1100, 1400, 1008}) {
            f.fenetre.resize(largeur, 800);
            // The column is adjusted in response to events, hence the waiting form of the
            // comparison.
            QTRY_COMPARE(f.DBGrid1->columnWidth(1), f.DBGrid1->width() - (100 + 30 + 70 + 80 + 80) - 39);
        }
        QVERIFY(f.fenetre.width() >= 1008 && f.fenetre.height() >= 730);
        // A request below the minimum of 1008 by 730 must be held at that minimum.
        f.fenetre.resize(400, 300);
        QVERIFY(f.fenetre.width() >= 1008 && f.fenetre.height() >= 730);
    }

    // A missing STYLE and an unknown one both lead to the blue look, but only the missing one
    // marks an entry: 0 and 4 leave the menu without a mark.
    void looks_data()
    {
        QTest::addColumn<QString>("style");       // STYLE in the settings, empty: missing
        QTest::addColumn<int>("look");            // StyleApplication::Apparence applied by the data module
        QTest::addColumn<int>("marque");          // entry marked, 0: none
        QTest::newRow("absent") << QString() << int(StyleApplication::Office2003Bleu) << 1;
        QTest::newRow("argent") << QStringLiteral("2") << int(StyleApplication::Office2010Argent) << 2;
        QTest::newRow("4") << QStringLiteral("4") << int(StyleApplication::Office2003Bleu) << 0;
        QTest::newRow("0") << QStringLiteral("0") << int(StyleApplication::Office2003Bleu) << 0;
    }

    void looks()
    {
        QFETCH(QString, style);
        QFETCH(int, look);
        QFETCH(int, marque);
        TestInstall inst;
        inst.identifier();
        // A null text stands for the missing key: nothing is written, which is not the same case
        // as writing an empty value.
        if (!style.isEmpty())
            ProfileFile(inst.ini()).writeString(QStringLiteral("PARAMETRES"), QStringLiteral("STYLE"), style);
        Programme p;
        VueFenetre f(*p.fenetre);
        QCOMPARE(int(p.dm.style.apparence()), look);
        // STYLE counts from 1 and the menu array from 0. With marque at 0 no n matches, so the
        // loop requires all three entries to be unmarked.
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(f.MenuStyle[n - 1]->isChecked(), n == marque);
    }

    // Follows a choice of look through its stages: applied at once, written to the settings,
    // applied again by a new data module, then marked in the menu of a new program.
    void choosingALookWritesItAndTheNextStartMarksIt()
    {
        TestInstall inst;
        inst.identifier();
        {
            Programme p;
            VueFenetre f(*p.fenetre);
            f.MenuStyle[2]->trigger();
            QCOMPARE(int(p.dm.style.apparence()), int(StyleApplication::Office2010Noir));
            QVERIFY(f.MenuStyle[2]->isChecked());
            QVERIFY(!f.MenuStyle[0]->isChecked());
            // The third entry writes 3. The default of 0 given to the reading makes a key that was
            // never written fail the test.
            QCOMPARE(ProfileFile(inst.ini()).readInteger(QStringLiteral("PARAMETRES"), QStringLiteral("STYLE"), 0), 3);
            // Applied to the whole application at once.
            QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#6b6b6b")));
        }
        // The palette belongs to the application and outlives the first program. Without this
        // reset, the check on the data module below would pass thanks to the colours left over.
        QApplication::setPalette(QPalette());
        {
            // The data module applies it before any window opens (the identification dialog too).
            TDM1 dm;
            QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#6b6b6b")));
        }
        Programme p;
        VueFenetre f(*p.fenetre);
        QCOMPARE(int(p.dm.style.apparence()), int(StyleApplication::Office2010Noir));
        QVERIFY(f.MenuStyle[2]->isChecked());
    }

    // A look that cannot be saved is not applied: the error box, the look and the menu's
    // mark as before, STYLE unchanged.
    void aLookThatCannotBeSavedIsNotApplied()
    {
        TestInstall inst;
        inst.identifier();
        ProfileFile(inst.ini()).writeString(QStringLiteral("PARAMETRES"), QStringLiteral("STYLE"), QStringLiteral("2"));
        Programme p;
        VueFenetre f(*p.fenetre);
        QCOMPARE(int(p.dm.style.apparence()), int(StyleApplication::Office2010Argent));
        const QColor fond = QApplication::palette().color(QPalette::Window);
        // The hook runs just before the new copy replaces the settings, and deleting that copy
        // makes the replacement fail. It is static, shared by the whole process, so it is removed
        // right after the action and before any QCOMPARE, which would leave the function on
        // failure with the hook still in place.
        ProfileFile::setAvantRemplacement([](const QString& copie, const QString&) { QFile::remove(copie); });
        f.MenuStyle[2]->trigger();
        ProfileFile::setAvantRemplacement({});
        QCOMPARE(p.dialogs.errors(), QStringList{QStringLiteral("Impossible d'écrire le fichier de paramètres %1.").arg(inst.ini())});
        QCOMPARE(int(p.dm.style.apparence()), int(StyleApplication::Office2010Argent));
        QCOMPARE(QApplication::palette().color(QPalette::Window), fond);
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(f.MenuStyle[n - 1]->isChecked(), n == 2);
        QCOMPARE(ProfileFile(inst.ini()).readInteger(QStringLiteral("PARAMETRES"), QStringLiteral("STYLE"), 0), 2);
    }

    // Sets the filter and hides the descriptions before any quote is attached, then attaches one
    // and saves the answer, checking after each step that the settings still hold.
    void exchangeButtonsAttachAndKeepTheFilters()
    {
        TestInstall inst;
        inst.identifier();
        Programme p;
        VueFenetre f(*p.fenetre);
        f.CLoc->setChecked(true);
        f.CDesc->click();
        const QString paquet = inst.racine() + QStringLiteral("/14 0012_4_COUVERTURE.zip");
        PaquetExemple::ecrirePaquet(paquet + QStringLiteral(".tmp"), false, EngineSettings::defaults().signature);
        // The sample's table is D2: a package numbered 3.
        QVERIFY(QFile::rename(paquet + QStringLiteral(".tmp"), inst.racine() + QStringLiteral("/14 0012_3_COUVERTURE.zip")));
        // The answer must be queued before the click, as the file dialog is asked for while the
        // click is being handled. The same goes for the question answered further down.
        p.dialogs.fileAnswers.enqueue(inst.racine() + QStringLiteral("/14 0012_3_COUVERTURE.zip"));
        QTest::mouseClick(f.AdvGlowButton1, Qt::LeftButton);
        QCOMPARE(p.dialogs.errors(), QStringList());
        QCOMPARE(p.devis().nomDevis, QStringLiteral("14 0012_3_COUVERTURE"));
        QCOMPARE(f.fenetre.windowTitle(), QStringLiteral("Vir Udorararir : - Lot CHARPENTE BOIS"));
        // The localisation filter and the hidden descriptions still hold on the new quote.
        QVERIFY(p.grille().recordCount() > 0);
        QCOMPARE(p.rangeeRef("L"), -1);
        QVERIFY(!f.Memo1->isVisible());

        // The answer takes the company name as the edit shows it.
        f.AdvEdit2->setText(QStringLiteral("Toitures d'Anjou"));
        p.dialogs.questionAnswers.enqueue(true);   // sent with its unpriced articles
        QTest::mouseClick(f.AdvGlowButton3, Qt::LeftButton);
        QVERIFY(QFile::exists(inst.install() + QStringLiteral("/REPONSES/REPONSE_14 0012_3_COUVERTURE_Toitures d_Anjou.zip")));
        QCOMPARE(p.dialogs.texts(Dialogs::Kind::Information).size(), 1);
        QCOMPARE(p.rangeeRef("L"), -1);
        QVERIFY(p.grille().recordCount() > 0);
    }

    // Unpriced articles: No keeps the quote and shows the first of them, Yes saves it.
    void savingAnUnpricedQuoteAsksFirst()
    {
        InstallationExemple inst;
        Programme p;
        VueFenetre f(*p.fenetre);
        // Articles are recognised by their unit. As the sample has no prices yet, the first
        // article is also the first unpriced one, the row that the refusal must select.
        const int premier = p.rangee([&](int r) { return !p.champ(r, "Unite").isNull(); });
        QVERIFY(premier > 0);
        // Starts from the last row, so that finding the first unpriced article selected afterwards
        // proves that the selection moved.
        p.grille().moveTo(p.grille().recordCount() - 1);
        const QString reponses = inst.install() + QStringLiteral("/REPONSES");

        p.dialogs.questionAnswers.enqueue(false);
        QTest::mouseClick(f.AdvGlowButton3, Qt::LeftButton);
        const QStringList questions = p.dialogs.texts(Dialogs::Kind::Question);
        QCOMPARE(questions.size(), 1);
        // The question gives the number of articles, a blank line, then one article per line as
        // code, space and label. Only the beginning is compared: the count and the first article.
        QVERIFY2(questions.constFirst().startsWith(
                     QStringLiteral("51 article(s) ne sont pas chiffrés. Enregistrer le devis quand même ?\n\n")
                     + p.champ(premier, "Code").toString() + QLatin1Char(' ') + p.champ(premier, "Libelle").toString() + QLatin1Char('\n')),
                 qPrintable(questions.constFirst()));
        QCOMPARE(QDir(reponses).entryList(QDir::Files), QStringList());
        QCOMPARE(p.dialogs.texts(Dialogs::Kind::Information), QStringList());
        // The table's current record and the view's current row are checked separately, since one
        // could move without the other.
        QCOMPARE(p.grille().recNo(), premier);
        QCOMPARE(f.DBGrid1->currentIndex().row(), premier);

        p.dialogs.questionAnswers.enqueue(true);
        QTest::mouseClick(f.AdvGlowButton3, Qt::LeftButton);
        // The recorded messages accumulate: two questions in all, the refused one and this one.
        QCOMPARE(p.dialogs.texts(Dialogs::Kind::Question).size(), 2);
        QCOMPARE(QDir(reponses).entryList(QDir::Files), QStringList{QStringLiteral("REPONSE_14 0010_3_CHARPENTE BOIS_Menuiserie Dupont.zip")});
        QCOMPARE(p.dialogs.texts(Dialogs::Kind::Information).size(), 1);
        QCOMPARE(p.dialogs.errors(), QStringList());
    }

    // Closes a window of known size, checks what was written to the user's registry, then starts a
    // second program and compares its window with the first.
    void windowReopensWhereItWasClosed()
    {
        TestInstall inst;
        inst.identifier();
        QRect fermee;
        {
            Programme p;
            p.fenetre->setGeometry(60, 50, 1100, 780);
            // Resizing can take effect later, when the window system answers; the geometry is
            // remembered once the size is reached.
            QTRY_COMPARE(p.fenetre->size(), QSize(1100, 780));
            fermee = p.fenetre->geometry();
            p.fenetre->close();
        }
        RegistreUtilisateur registre(QStringLiteral("Software\\Orvane\\RORUZO"));
        // Right is stored as left plus width, so the difference is the full 1100: with Left at 60,
        // Right is 1160. QRect::right() would give one less.
        QCOMPARE(registre.readString(QStringLiteral("FormMain"), QStringLiteral("Right")).toInt()
                     - registre.readString(QStringLiteral("FormMain"), QStringLiteral("Left")).toInt(),
                 1100);
        QCOMPARE(registre.readString(QStringLiteral("FormMain"), QStringLiteral("Maximized")), QStringLiteral("0"));
        Programme p;
        // Only the size has to be the same as before; the position may be corrected to fit the
        // screen.
        QCOMPARE(p.fenetre->size(), fermee.size());
        // Brought back onto the (small) test screen without changing its size.
        QVERIFY(p.fenetre->frameGeometry().left() >= 0 && p.fenetre->frameGeometry().top() >= 0);
    }

    // Clicks on the help button without the manual, then with it: the first click must do nothing,
    // not even show a message, and the second must open exactly that path.
    void helpOpensTheManualOnlyWhenPresent()
    {
        TestInstall inst;
        inst.identifier();
        QStringList ouverts;
        // Replaces the opening of files by a recorder, so that no viewer is started. The function
        // holds a reference to the local list, hence the reset at the end, before the list
        // disappears.
        Shell::setOuvreur([&](const QString& chemin) { ouverts << chemin; });
        {
            Programme p;
            VueFenetre f(*p.fenetre);
            QTest::mouseClick(f.AdvGlowButton12, Qt::LeftButton);
            QVERIFY(ouverts.isEmpty());
            QVERIFY(p.dialogs.messages.isEmpty());
            // An empty file is enough, as only its presence counts here. It is created while the
            // program runs, which shows that the check is made at each click and not at startup.
            QFile manuel(QDir(ProgramFile::folder()).filePath(QStringLiteral("Manuel Vir Udorararir.pdf")));
            QVERIFY(manuel.open(QIODevice::WriteOnly));
            manuel.close();
            QTest::mouseClick(f.AdvGlowButton12, Qt::LeftButton);
            QCOMPARE(ouverts, QStringList{manuel.fileName()});
        }
        Shell::setOuvreur({});
    }
};

// Supplies main(): creates the application object and runs the slots of the class. The .moc file
// is included after it because a Q_OBJECT class declared in a .cpp needs its generated code in the
// same translation unit.
QTEST_MAIN(TestFenetre)
#include "tst_fenetre.moc"
