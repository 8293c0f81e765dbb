// "Importer une DPGF" in the window: the spreadsheet chosen, its preview in place of the grid
// (every command waits), a column changed, then imported as the current quote or given up;
// the program's command line takes a spreadsheet to the same preview.
#include "ActionsTest.h"
#include "Fichiers.h"
#include "ProgrammeTest.h"
#include "app/FenetreImportDpgf.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

namespace {

// A small tender: a chapter, two articles, a note; separator ";", decimal comma.
QString ecrireDpgf(const QString& dossier)
{
    const QString chemin = dossier + QStringLiteral("/Lot 2 Terrassement.csv");
    const QByteArray texte = "N\xC2\xB0;D\xC3\xA9signation;U;Qt\xC3\xA9;PU HT;Montant\n"
                             "1;TERRASSEMENTS;;;;\n"
                             "1.1;Fouilles en rigole;m3;12,5;;\n"
                             "1.2;Remblais;m3;3;;\n"
                             ";Nota : terres \xC3\xA9vacu\xC3\xA9""es;;;;\n";
    if (!ecrireFichier(chemin, texte))
        qFatal("DPGF non écrite");
    return chemin;
}

FenetreImportDpgf* apercu(TFormMain& f)
{
    return f.findChild<FenetreImportDpgf*>(QStringLiteral("FenetreImportDpgf"));
}

QStringList colonne(const QTableWidget* t, int c)
{
    QStringList l;
    for (int r = 0; r < t->rowCount(); ++r)
        l << t->item(r, c)->text();
    return l;
}

}  // namespace

class TestImportDpgf : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void apercuPuisImport()
    {
        ProgrammeSurExemple poste;
        ProgrammeTest& p = *poste.programme;
        const QString chemin = ecrireDpgf(poste.inst.racine());
        const QString titreAvant = p.fenetre->windowTitle();

        // Given up: the grid comes back, nothing changed.
        p.dialogs.fileAnswers.enqueue(chemin);
        triggerAction(*p.fenetre, "ActionImporterDpgf");
        FenetreImportDpgf* w = apercu(*p.fenetre);
        QVERIFY(w && w->isVisible());
        QVERIFY(!actionNommee(*p.fenetre, "ActionOuvrirPaquet")->isEnabled());
        w->annuler->click();
        QTRY_VERIFY(!apercu(*p.fenetre));
        QVERIFY(actionNommee(*p.fenetre, "ActionOuvrirPaquet")->isEnabled());
        QCOMPARE(p.fenetre->windowTitle(), titreAvant);
        QVERIFY(!QFileInfo::exists(poste.inst.magasin() + QStringLiteral("/Lot 2 Terrassement")));

        // What was found, then the quantity column taken away and given back.
        p.dialogs.fileAnswers.enqueue(chemin);
        triggerAction(*p.fenetre, "ActionImporterDpgf");
        w = apercu(*p.fenetre);
        QVERIFY(w);
        QCOMPARE(w->ligneEntete->value(), 1);
        QCOMPARE(w->colonnes[int(Dpgf::Champ::Quantite)]->currentText(), QStringLiteral("D"));
        QVERIFY(colonne(w->lignes, 1).contains(QStringLiteral("Article")));
        QVERIFY(colonne(w->lignes, 5).contains(QStringLiteral("12,500")));
        w->colonnes[int(Dpgf::Champ::Quantite)]->setCurrentIndex(0);
        QVERIFY(!colonne(w->lignes, 5).contains(QStringLiteral("12,500")));
        w->colonnes[int(Dpgf::Champ::Quantite)]->setCurrentText(QStringLiteral("D"));
        QVERIFY(colonne(w->lignes, 5).contains(QStringLiteral("12,500")));
        // The units' column taken away: no article; the import refuses and the preview stays.
        w->colonnes[int(Dpgf::Champ::Unite)]->setCurrentIndex(0);
        QVERIFY(!w->message->text().isEmpty());
        w->importer->click();
        QCOMPARE(p.dialogs.errors().size(), 1);
        QVERIFY(p.dialogs.errors().constFirst().startsWith(QStringLiteral("La DPGF n'a pas été importée. Aucun article")));
        QCOMPARE(apercu(*p.fenetre), w);
        QCOMPARE(p.fenetre->windowTitle(), titreAvant);
        w->colonnes[int(Dpgf::Champ::Unite)]->setCurrentText(QStringLiteral("C"));
        QVERIFY(w->message->text().isEmpty());
        p.dialogs.messages.clear();

        w->importer->click();
        QTRY_VERIFY(!apercu(*p.fenetre));
        QCOMPARE(p.dialogs.errors(), QStringList());
        QVERIFY(p.rangee([&](int r) { return p.champ(r, "Libelle").toString() == QLatin1String("Fouilles en rigole")
                                           && p.champ(r, "Unite").toString() == QLatin1String("M3"); }) >= 0);
        QVERIFY(actionNommee(*p.fenetre, "ActionOuvrirPaquet")->isEnabled());
    }

    // A file that is no spreadsheet: the box says so, no preview.
    void refus()
    {
        ProgrammeSurExemple poste;
        ProgrammeTest& p = *poste.programme;
        const QString chemin = poste.inst.racine() + QStringLiteral("/faux.xlsx");
        QVERIFY(ecrireFichier(chemin, QByteArray(300, 'x')));
        p.dialogs.fileAnswers.enqueue(chemin);
        triggerAction(*p.fenetre, "ActionImporterDpgf");
        QVERIFY(!apercu(*p.fenetre));
        QCOMPARE(p.dialogs.errors().size(), 1);
        QVERIFY(p.dialogs.errors().constFirst().startsWith(QStringLiteral("La DPGF n'a pas été importée. ")));
    }

    // The desktop opens a spreadsheet with the program: straight to its preview.
    void ligneDeCommande()
    {
        InstallationExemple inst;
        const QString chemin = ecrireDpgf(inst.racine());
        ProgrammeTest p(true, {chemin});
        QVERIFY(apercu(*p.fenetre));
    }
};

QTEST_MAIN(TestImportDpgf)
#include "tst_importdpgf.moc"
