// "Bibliothèque de prix" driven as the user does: opened from the ribbon's button, searched
// by words, unit and dates, entries deleted after the question, the search exported to a
// .csv file read back by Python's own reader.
#include "Processus.h"
#include "ProgrammeTest.h"
#include "app/BoutonRuban.h"
#include "app/FenetreBibliotheque.h"
#include "quote/BibliothequePrix.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

// Builds one library entry from literals. Quote, lot and company are the same for the four
// entries, so what tells them apart in the searches is label, unit, price and date.
PrixBibliotheque prix(const char* libelle, const char* unite, const char* montant, const char* date)
{
    PrixBibliotheque p;
    p.libelle = QString::fromUtf8(libelle);
    p.unite = QString::fromUtf8(unite);
    p.prix = Decimal::lire(QString::fromUtf8(montant)).value();
    // Noon UTC keeps the calendar day the same in local time for offsets from -12:00 to just under
    // +12:00, so the exported "10/09/2026" does not hang on the machine's usual time zone.
    p.date = QDateTime::fromString(QString::fromUtf8(date), Qt::ISODate);
    p.devis = QStringLiteral("14 0010_3_CHARPENTE BOIS");
    p.lot = QStringLiteral("CHARPENTE BOIS");
    p.entreprise = QStringLiteral("Dupont");
    return p;
}

// Flattens the displayed rows to "label price", from columns 0 and 2. One comparison of the list
// then checks the content, the order and the number of rows.
QStringList libelles(const QTableWidget* t)
{
    QStringList l;
    for (int r = 0; r < t->rowCount(); ++r)
        l << t->item(r, 0)->text() + QLatin1Char(' ') + t->item(r, 2)->text();
    return l;
}

}  // namespace

class TestBibliothequePrix : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Set before a window exists, since prices and dates are expected in French form: 412.5
        // becomes "412,50".
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        // The test's own library (XDG_DATA_HOME is set by the test's environment).
        QVERIFY(qEnvironmentVariableIsSet("XDG_DATA_HOME"));
        // A file left by an earlier run would add its entries to the four below and falsify the
        // counts.
        QFile::remove(BibliothequePrix::fichierUtilisateur());
        BibliothequePrix b(BibliothequePrix::fichierUtilisateur());
        // Noted oldest first, the reverse of the order the window must show. One label holds a
        // semicolon, the separator of the export.
        b.noter({prix("Fermes en sapin 75 x 225", "U", "412.5", "2026-09-10T12:00:00Z"),
                 prix("Pannes sablières 100 x 200", "ML", "23.1", "2026-10-20T12:00:00Z"),
                 prix("Chevrons 63 x 75; traités", "M2", "31.2", "2026-11-30T12:00:00Z"),
                 prix("Fermes en épicéa", "U", "398", "2026-12-15T12:00:00Z")});
        // Nothing may remain pending: the program started by the next test reads the library from
        // the file, not from this object.
        QCOMPARE(b.enAttente(), 0);
    }

    void rechercherSupprimerExporter()
    {
        ProgrammeSurExemple p;
        ProgrammeTest& prog = *p.programme;
        auto* action = enfantNomme<QAction>(*prog.fenetre, "ActionBibliothequePrix");
        QVERIFY(action->isEnabled());
        // The ribbon's button and the grid's menu trigger the same action.
        auto* bouton = enfantNomme<BoutonRuban>(*prog.fenetre, "BoutonBibliothequePrix");
        QCOMPARE(bouton->text(), QStringLiteral("Bibliothèque de prix"));
        QVERIFY(enfantNomme<QMenu>(*prog.fenetre, "PopupMenu1")->actions().contains(action));
        bouton->click();
        auto* f = prog.fenetre->findChild<FenetreBibliotheque*>();
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QCOMPARE(f->windowTitle(), QStringLiteral("Bibliothèque de prix"));
        // Newest first, prices with the decimal comma.
        QCOMPARE(libelles(f->liste), QStringList({"Fermes en épicéa 398,00", "Chevrons 63 x 75; traités 31,20",
                                                  "Pannes sablières 100 x 200 23,10", "Fermes en sapin 75 x 225 412,50"}));
        QCOMPARE(f->nombre->text(), QStringLiteral("4 prix"));
        // Clicked again: the same window.
        bouton->click();
        QCOMPARE(prog.fenetre->findChildren<FenetreBibliotheque*>().size(), 1);

        // Words typed: each the start of a word, accents aside.
        QTest::keyClicks(f->mots, QStringLiteral("ferm epi"));
        // "ferm" begins "Fermes" in two labels and "epi" begins "épicéa" in one: a row has to
        // match both words, which leaves one.
        QCOMPARE(libelles(f->liste), QStringList({"Fermes en épicéa 398,00"}));
        f->mots->clear();
        QTest::keyClicks(f->mots, QStringLiteral("fermes"));
        QCOMPARE(f->liste->rowCount(), 2);
        // The criteria add up, so one is emptied before the next is tried alone.
        f->mots->clear();
        f->unite->setCurrentText(QStringLiteral("ML"));
        QCOMPARE(libelles(f->liste), QStringList({"Pannes sablières 100 x 200 23,10"}));
        // Index 0 is the choice that filters on no unit: the next result mixes M2 and ML.
        f->unite->setCurrentIndex(0);
        f->depuis->setDate(QDate(2026, 10, 1));
        // The upper bound includes its day: the entry of 30 November at noon stays, those of 10
        // September and 15 December go.
        f->jusqua->setDate(QDate(2026, 11, 30));
        QCOMPARE(libelles(f->liste), QStringList({"Chevrons 63 x 75; traités 31,20", "Pannes sablières 100 x 200 23,10"}));

        // Deletion: nothing without a selection, nothing when the question is answered No.
        QVERIFY(!f->supprimer->isEnabled());
        // Row 1 of the filtered list is "Pannes sablières", the entry expected to go.
        f->liste->selectRow(1);
        QVERIFY(f->supprimer->isEnabled());
        // Answers are queued before the click, because the question is put and answered during it.
        prog.dialogs.questionAnswers << false;
        QTest::mouseClick(f->supprimer, Qt::LeftButton);
        QCOMPARE(f->liste->rowCount(), 2);
        prog.dialogs.questionAnswers << true;
        QTest::mouseClick(f->supprimer, Qt::LeftButton);
        QCOMPARE(prog.dialogs.texts(Dialogs::Kind::Question),
                 QStringList({"Supprimer 1 prix de la bibliothèque ?", "Supprimer 1 prix de la bibliothèque ?"}));
        QCOMPARE(libelles(f->liste), QStringList({"Chevrons 63 x 75; traités 31,20"}));
        // A new object reads the file again: 4 - 1 = 3, so the two entries hidden by the dates
        // were left alone.
        QCOMPARE(BibliothequePrix(BibliothequePrix::fichierUtilisateur()).nombre(), 3);

        // The export writes what the search finds, every entry of it.
        f->depuis->setDate(f->depuis->minimumDate());
        f->jusqua->setDate(f->jusqua->minimumDate());
        QTemporaryDir tmp;
        // Given without extension; the file is read back below as "prix.csv", so the export has to
        // add it.
        const QString csv = tmp.filePath(QStringLiteral("prix"));
        prog.dialogs.fileAnswers << csv;
        QTest::mouseClick(f->exporter, Qt::LeftButton);
        QVERIFY(prog.dialogs.fileRequests.constLast().enregistrer);
        QCOMPARE(prog.dialogs.errors(), QStringList());
        // newline='' leaves line ends to the csv module, and utf-8-sig drops a leading byte order
        // mark. Were "63 x 75; traités" written unquoted, its row would come out with eight fields
        // instead of seven.
        const Sortie lu = lancer(QStringLiteral("python3"),
                                 {QStringLiteral("-c"),
                                  QStringLiteral("import csv,sys\n"
                                                 "for r in csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'):\n"
                                                 "    print('|'.join(r))"),
                                  csv + QStringLiteral(".csv")});
        QCOMPARE(lu.code, 0);
        QCOMPARE(lu.sortie.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({"Libellé|Unité|Prix|Date|Devis|Lot|Entreprise",
                              "Fermes en épicéa|U|398,00|15/12/2026|14 0010_3_CHARPENTE BOIS|CHARPENTE BOIS|Dupont",
                              "Chevrons 63 x 75; traités|M2|31,20|30/11/2026|14 0010_3_CHARPENTE BOIS|CHARPENTE BOIS|Dupont",
                              "Fermes en sapin 75 x 225|U|412,50|10/09/2026|14 0010_3_CHARPENTE BOIS|CHARPENTE BOIS|Dupont"}));
        QTest::mouseClick(f->fermer, Qt::LeftButton);
        // The window must be destroyed, not just hidden. That may wait for the event loop, hence
        // the repeated check.
        QTRY_VERIFY(!prog.fenetre->findChild<FenetreBibliotheque*>());
    }
};

QTEST_MAIN(TestBibliothequePrix)
#include "tst_bibliothequeprix.moc"
