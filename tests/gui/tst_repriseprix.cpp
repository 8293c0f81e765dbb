// Prices already given, in the window: "Reprendre les prix…" from its button and the grid's
// menu (the sources, the review, ticks, another proposition, "Appliquer", one undo), and the
// last price under the quick pricing bar and the article window with F4.
#include "ActionsTest.h"
#include "DevisChiffre.h"
#include "Fichiers.h"
#include "ProgrammeTest.h"
#include "TestInstall.h"
#include "app/BarreQuantitePrix.h"
#include "app/DernierPrix.h"
#include "app/FenetreReprise.h"
#include "platform/ZipArchive.h"
#include "quote/BibliothequePrix.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

namespace {

// Store folder of the earlier, priced quote. The same text is expected back in the review's list
// of sources, in the name of the answer archive and in the "Source :" line, so it is kept in one
// place.
const QString kAncien = QStringLiteral("14 0009_3_CHARPENTE BOIS");

QWidget* focus()
{
    return QApplication::focusWidget();
}

// Rounds instead of truncating: a decimal amount held in a double can fall just under its value
// once multiplied, as 1.15 * 100 gives 114.999…, which a plain cast would turn into 114. Prices
// can then be compared as whole numbers.
qint64 centimes(const QVariant& v)
{
    return qRound64(v.toDouble() * 100);
}

// The sample quote open, the previous issue priced in the store; between the two, 30102 was
// reworded.
struct Poste {
    // The test's own price library, empty.
    QTemporaryDir donnees;
    // Members are initialised in the order they are declared: the old value must be read here
    // before the next member overwrites the variable, and both must come before the installation
    // and the program, which then start with the temporary folder in place.
    const QByteArray donneesAvant = qgetenv("XDG_DATA_HOME");
    // Exists for the side effect of its initialiser, which redirects the data folder before the
    // constructor's body runs.
    const bool pret = qputenv("XDG_DATA_HOME", QFile::encodeName(donnees.path()));
    InstallationExemple inst;
    // Prices of the stored quote in cents, keyed by MetreA: what a resumed price is compared with.
    QMap<QString, qint64> prix;
    // Held by pointer so that the program can start after the files are prepared and stop before
    // the environment is restored.
    std::unique_ptr<ProgrammeTest> programme;

    // The order matters: the stored quote is written and 30102 reworded straight in the table
    // file, the connection is closed, and then the program starts, so it opens data already in its
    // final state. The tests type on the keyboard and check the focus, hence the wait for an
    // active window; if it does not come, a warning is logged and the test goes on.
    Poste()
    {
        prix = ecrireDevisChiffre(inst.magasin() + QLatin1Char('/') + kAncien);
        SqlConnection c;
        c.open(inst.dossier() + QStringLiteral("/D2.EDBTbl"), false);
        c.exec(QStringLiteral("UPDATE D2 SET Libelle = 'Montants d''ossature en épicéa' WHERE MetreA = '30102'"));
        c.close();
        programme = std::make_unique<ProgrammeTest>();
        programme->fenetre->activateWindow();
        if (!QTest::qWaitForWindowActive(programme->fenetre.get()))
            qWarning("La fenêtre principale n'est pas devenue active.");
    }
    // The program goes first, while the variable still names the temporary folder; the folder
    // itself is removed afterwards, with the other members.
    ~Poste()
    {
        programme.reset();
        qputenv("XDG_DATA_HOME", donneesAvant);
    }
    ProgrammeTest& p() { return *programme; }
    // P1 of the article rows of this MetreA, in cents; -1 for NULL.
    qint64 prixDe(const QString& metreA)
    {
        // Only the first row in Ligne order is read, so for an article present on two rows, such
        // as 30403, the second one is not checked here.
        const auto q = p().devis().requete(
            QStringLiteral("SELECT P1 FROM D2 WHERE MetreA = '%1' AND Unite IS NOT NULL ORDER BY Ligne LIMIT 1").arg(metreA));
        q->open();
        return q->valueAt(0, 0).isNull() ? -1 : centimes(q->valueAt(0, 0));
    }
    // Counts rows, not distinct articles: an article standing on two rows counts twice once both
    // are priced.
    int chiffres()
    {
        const auto q = p().devis().requete(QStringLiteral("SELECT COUNT(*) FROM D2 WHERE Unite IS NOT NULL AND P1 IS NOT NULL"));
        q->open();
        return q->valueAt(0, 0).toInt();
    }
};

// Null when the work area shows something else, the grid for instance, so callers check the result
// before using it.
FenetreReprise* fenetreReprise(const VueFenetre& f)
{
    return qobject_cast<FenetreReprise*>(f.zoneTravail->currentWidget());
}

// The review's row of this article's code; -1 when it is not there.
int rangeeRevue(FenetreReprise* w, const QString& code)
{
    // Column 1 holds the code in its dotted form: the article with MetreA 30101 is looked for as
    // "3.1.1". The first match is returned.
    QAbstractItemModel* m = w->revue->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 1).data().toString() == code)
            return r;
    return -1;
}

}  // namespace

// Each test builds its own Poste, with its own installation, price library and program, so none
// depends on what another wrote or on the order they run in.
class TestReprisePrix : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected texts have a decimal comma ("99,99", "31,20"), so the default locale is fixed
    // before any program is started.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    // From the grid's menu: the stored quote listed, its review (the reworded label probable
    // and unticked, the article of two lots with its other price), a row unticked with the
    // space bar, another proposition chosen, "Appliquer": the prices written, the grid back,
    // and one undo gives the quote back.
    void reprendreDUnDevisStocke()
    {
        Poste poste;
        ProgrammeTest& p = poste.p();
        VueFenetre f(*p.fenetre);
        QAction* action = actionNommee(*p.fenetre, "ActionReprendrePrix");
        QVERIFY(f.PopupMenu1->actions().contains(action));
        QCOMPARE(action->text(), QStringLiteral("Reprendre les prix…"));
        action->trigger();
        FenetreReprise* w = fenetreReprise(f);
        QVERIFY(w);
        // An entry: the commands wait.
        QVERIFY(!action->isEnabled() && !f.M01->isEnabled() && !f.M07->isEnabled());
        QCOMPARE(w->listeDevis->rowCount(), 1);
        QCOMPARE(w->listeDevis->item(0, 0)->text(), kAncien);
        QCOMPARE(w->listeDevis->item(0, 1)->text(), QStringLiteral("CHARPENTE BOIS"));
        QCOMPARE(w->listeDevis->item(0, 3)->text(), QStringLiteral("50"));
        QTest::mouseClick(w->choisirDevis, Qt::LeftButton);

        QAbstractItemModel* m = w->revue->model();
        QCOMPARE(m->rowCount(), 50);
        // 30102 is the article Poste reworded: its old label no longer matches exactly, so it is
        // proposed but left unticked. That leaves 49 of the 50 rows to write.
        const int reformule = rangeeRevue(w, QStringLiteral("3.1.2"));
        QCOMPARE(m->index(reformule, 7).data().toString(), QStringLiteral("probable"));
        QCOMPARE(m->index(reformule, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(m->index(reformule, 5).data().toString(), QStringLiteral("Montants d'ossature 45 x 145, entraxe 60 cm"));
        QVERIFY(w->bilan->text().endsWith(QStringLiteral("49 prix à écrire.")));
        // 3.1.1 unticked from the keyboard.
        const int lisses = rangeeRevue(w, QStringLiteral("3.1.1"));
        // The current cell is in column 2 while the tick is in column 0: the space bar must act on
        // the whole row, not just on the cell with the box.
        w->revue->setCurrentIndex(m->index(lisses, 2));
        QTest::keyClick(w->revue, Qt::Key_Space);
        QCOMPARE(m->index(lisses, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(w->bilan->text().endsWith(QStringLiteral("48 prix à écrire.")));
        // 30403: the base lot's price first, the variant's offered.
        const int rives = rangeeRevue(w, QStringLiteral("3.4.3"));
        // The "(2)" is the number of prices on offer, not the rank of the one chosen: it stays the
        // same after the switch to the other price below.
        QCOMPARE(m->index(rives, 6).data().toString(), QStringLiteral("%1 (2)").arg(QLocale().toString(poste.prix.value("30403") / 100.0, 'f', 2)));
        QVERIFY(m->flags(m->index(rives, 6)) & Qt::ItemIsEditable);
        // The value set is the proposition's index from 0, so 1 picks the second, 99.99, read back
        // from the table as 9999 cents after "Appliquer".
        QVERIFY(m->setData(m->index(rives, 6), 1, Qt::EditRole));
        QCOMPARE(m->index(rives, 6).data().toString(), QStringLiteral("99,99 (2)"));

        QTest::mouseClick(w->appliquer, Qt::LeftButton);
        // Polled, since the grid may come back only once pending events have been processed.
        QTRY_VERIFY(f.zoneTravail->currentWidget() == f.panneauGrille);
        QVERIFY(action->isEnabled() && f.M07->isEnabled());
        QVERIFY2(p.dialogs.messages.isEmpty(), qPrintable(p.dialogs.errors().join(QLatin1Char('\n'))));
        QCOMPARE(poste.chiffres(), 48 + 1);   // 48 articles, 30403 on its two rows; not 30101 nor 30102
        QCOMPARE(poste.prixDe(QStringLiteral("30101")), -1);
        QCOMPARE(poste.prixDe(QStringLiteral("30102")), -1);
        QCOMPARE(poste.prixDe(QStringLiteral("30103")), poste.prix.value(QStringLiteral("30103")));
        QCOMPARE(poste.prixDe(QStringLiteral("30403")), 9999);
        QCOMPARE(actionNommee(*p.fenetre, "ActionAnnuler")->toolTip(), QStringLiteral("Annuler : Reprendre les prix"));
        // A single undo must take the count from 49 priced rows back to none: the whole resumption
        // is one step of the history.
        triggerAction(*p.fenetre, "ActionAnnuler");
        QCOMPARE(poste.chiffres(), 0);
    }

    // Escape closes the review without writing anything.
    void fermerSansRienEcrire()
    {
        Poste poste;
        ProgrammeTest& p = poste.p();
        VueFenetre f(*p.fenetre);
        QTest::mouseClick(enfantNomme<BoutonRuban>(*p.fenetre, "BoutonReprendrePrix"), Qt::LeftButton);
        FenetreReprise* w = fenetreReprise(f);
        QVERIFY(w);
        QTest::mouseClick(w->choisirDevis, Qt::LeftButton);
        QCOMPARE(w->revue->model()->rowCount(), 50);
        QTest::keyClick(w->revue, Qt::Key_Escape);
        QTRY_VERIFY(f.zoneTravail->currentWidget() == f.panneauGrille);
        QCOMPARE(poste.chiffres(), 0);
        // An unchanged count would not be enough: the history must be empty too, so that closing
        // leaves no undo step that does nothing.
        QVERIFY(!p.devis().historique().peutAnnuler());
        QVERIFY(f.M07->isEnabled());
    }

    // An answer archive chosen in the file dialog, then back to the sources and the library.
    void reponseEtBibliotheque()
    {
        Poste poste;
        ProgrammeTest& p = poste.p();
        VueFenetre f(*p.fenetre);
        const QString archive = poste.inst.install() + QStringLiteral("/REPONSES/REPONSE_") + kAncien + QStringLiteral("_Dupont.zip");
        {
            // The inner block ends with the archive closed, hence complete on disk, before the
            // program is asked to read it.
            ZipArchive zip;
            zip.create(archive);
            zip.addFiles(poste.inst.magasin() + QLatin1Char('/') + kAncien, QStringLiteral("D2.*"));
            zip.addFiles(poste.inst.magasin() + QLatin1Char('/') + kAncien, QStringLiteral("*.EDBCat"));
            zip.close();
        }
        // The label and unit are those of article 30101, so the library has a price for that one
        // row. 3120 divided by 10^2 gives exactly 31.20, with no passage through a double.
        p.devis().bibliotheque().noter(
            {PrixBibliotheque{0, QStringLiteral("Lisses basses en douglas classe 3, 45 x 145"), QStringLiteral("ML"), Decimal::depuisEntier(3120).divisePuissanceDeDix(2),
                              QDateTime(QDate(2026, 12, 15), QTime(10, 0)), QStringLiteral("14 0010_3_CHARPENTE BOIS"),
                              QStringLiteral("CHARPENTE BOIS"), QStringLiteral("Dupont"), QString()}});
        triggerAction(*p.fenetre, "ActionReprendrePrix");
        FenetreReprise* w = fenetreReprise(f);
        QVERIFY(w);
        // The answer is queued before the click because the file dialog is asked for while the
        // click is being handled.
        p.dialogs.fileAnswers.enqueue(archive);
        QTest::mouseClick(w->reponse, Qt::LeftButton);
        QCOMPARE(p.dialogs.fileRequests.constLast().initialFolder, poste.inst.install() + QStringLiteral("/REPONSES"));
        QCOMPARE(w->revue->model()->rowCount(), 50);
        QVERIFY(w->bilan->text().startsWith(QStringLiteral("Source : REPONSE_") + kAncien));
        QTest::mouseClick(w->autreSource, Qt::LeftButton);
        QVERIFY(w->listeDevis->isVisible() && !w->appliquer->isVisible());
        QTest::mouseClick(w->bibliotheque, Qt::LeftButton);
        QCOMPARE(w->revue->model()->rowCount(), 1);
        QCOMPARE(w->revue->model()->index(0, 9).data().toString(),
                 QStringLiteral("14 0010_3_CHARPENTE BOIS, 15/12/2026 : Lisses basses en douglas classe 3, 45 x 145"));
        QTest::mouseClick(w->appliquer, Qt::LeftButton);
        QTRY_VERIFY(f.zoneTravail->currentWidget() == f.panneauGrille);
        QCOMPARE(poste.prixDe(QStringLiteral("30101")), 3120);
        // Just one row is priced: the 50 proposals of the archive, reviewed earlier but never
        // applied, were dropped with the change of source.
        QCOMPARE(poste.chiffres(), 1);
    }

    // The quick pricing bar shows the last price of the article's label and unit; F4 takes
    // it, Enter writes it. Without one, nothing is shown and F4 does nothing.
    void dernierPrixDansLaBarre()
    {
        Poste poste;
        ProgrammeTest& p = poste.p();
        VueFenetre f(*p.fenetre);
        // The label differs from the article's in its capitals and a doubled space, and the unit
        // is in lower case: the lookup must find the price in spite of this.
        p.devis().bibliotheque().noter(
            {PrixBibliotheque{0, QStringLiteral("LISSES basses en douglas classe 3,  45 x 145"), QStringLiteral("ml"),
                              Decimal::depuisEntier(3120).divisePuissanceDeDix(2), QDateTime(QDate(2026, 12, 15), QTime(10, 0)),
                              QStringLiteral("14 0010_3_CHARPENTE BOIS"), QStringLiteral("CHARPENTE BOIS"), QStringLiteral("Dupont"),
                              QString()}});
        DernierPrix* dernier = enfantNomme<DernierPrix>(*f.barreQuantitePrix, "DernierPrix");
        // 30102, which has no known price, comes first, so the line is seen hidden and then shown
        // in the same bar.
        for (const char* metreA : {"30102", "30101"}) {
            p.grille().locate(QStringLiteral("MetreA"), QLatin1String(metreA));
            QTest::keyClick(f.DBGrid1, Qt::Key_Space);
            QTRY_COMPARE(focus(), static_cast<QWidget*>(f.AdvEdit4));
            if (qstrcmp(metreA, "30102") == 0) {
                QVERIFY(!dernier->isVisible());
                const QString avant = f.AdvEdit4->text();
                QTest::keyClick(f.AdvEdit4, Qt::Key_F4);
                QCOMPARE(f.AdvEdit4->text(), avant);
                QTest::keyClick(f.AdvEdit4, Qt::Key_Escape);
                continue;
            }
            QVERIFY(dernier->isVisible());
            // The quote's folder name is shortened for display: "14 0010_3_CHARPENTE BOIS" is
            // shown as "14 0010 CHARPENTE BOIS".
            QCOMPARE(dernier->text(), QStringLiteral("Dernier prix : 31,20 € — 14 0010 CHARPENTE BOIS, 15/12/2026"));
            QTest::keyClick(f.AdvEdit4, Qt::Key_F4);
            QCOMPARE(f.AdvEdit4->text(), QStringLiteral("31,20"));
            // The price taken is left selected, so typing replaces it; nothing is written until
            // Enter.
            QCOMPARE(f.AdvEdit4->selectedText(), QStringLiteral("31,20"));
            QTest::keyClick(f.AdvEdit4, Qt::Key_Return);
        }
        QCOMPARE(poste.prixDe(QStringLiteral("30101")), 3120);
        QCOMPARE(poste.prixDe(QStringLiteral("30102")), -1);
    }

    // The add window looks the last price up as the label and unit are typed.
    void dernierPrixDansLaFenetre()
    {
        Poste poste;
        ProgrammeTest& p = poste.p();
        VueFenetre f(*p.fenetre);
        p.devis().bibliotheque().noter(
            {PrixBibliotheque{0, QStringLiteral("Trappe de visite"), QStringLiteral("U"), Decimal::depuisEntier(8550).divisePuissanceDeDix(2),
                              QDateTime(QDate(2026, 11, 2), QTime(9, 0)), QStringLiteral("Groupe scolaire"), QStringLiteral("MENUISERIES"),
                              QStringLiteral("Dupont"), QString()}});
        p.grille().locate(QStringLiteral("MetreA"), QStringLiteral("30101"));
        f.M01->trigger();
        FenetreArticle* w = f.fenetreSaisie();
        QVERIFY(w);
        DernierPrix* dernier = enfantNomme<DernierPrix>(*w, "DernierPrix");
        QTRY_COMPARE(focus(), static_cast<QWidget*>(w->AdvEdit1));
        QTest::keyClicks(focus(), QStringLiteral("trappe de visite"));
        QVERIFY(!dernier->isVisible());   // no unit yet
        w->CB1->setCurrentText(QStringLiteral("U"));
        QVERIFY(dernier->isVisible());
        QCOMPARE(dernier->text(), QStringLiteral("Dernier prix : 85,50 € — Groupe scolaire, 02/11/2026"));
        // Same label, other unit: a price per "U" must not be offered for an article in "ML", and
        // the line must go as soon as the unit changes.
        w->CB1->setCurrentText(QStringLiteral("ML"));
        QVERIFY(!dernier->isVisible());
        w->CB1->setCurrentText(QStringLiteral("U"));
        // F4 is sent to the price field, so the focus is moved there from the label first.
        w->AdvEdit4->setFocus();
        QTest::keyClick(w->AdvEdit4, Qt::Key_F4);
        QCOMPARE(w->AdvEdit4->text(), QStringLiteral("85,50"));
        QTest::keyClick(w->AdvEdit4, Qt::Key_Escape);
    }
};

QTEST_MAIN(TestReprisePrix)
#include "tst_repriseprix.moc"
