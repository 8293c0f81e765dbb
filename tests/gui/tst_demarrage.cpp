// Start-up on a temporary installation: the identification, the engine, the attachment
// of the current quote and its failures.
#include "ActionsTest.h"
#include "DossierProtege.h"
#include "ProgrammeTest.h"
#include "ServeurHttp.h"
#include "TestDialogs.h"
#include "TestInstall.h"
#include "app/DataModule.h"
#include "app/FenetreTelechargement.h"
#include "app/FrmParam.h"
#include "app/IndicationGrilleVide.h"
#include "app/ModeleGrilleDevis.h"
#include "app/TraductionsQt.h"
#include "app/Unit1.h"
#include "platform/ProfileFile.h"
#include "platform/SqlEngine.h"
#include "quote/DevisCourant.h"
#include "quote/PaquetExemple.h"
#include "reseau/TelechargementHttp.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QTranslator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QScopeGuard>
#include <QtTest>
#include <memory>

namespace {

// The whole start-up runs inside the constructor. Command-line arguments and the answers to
// questions asked on the way must therefore be passed in; queued afterwards, they would come too
// late.
struct Programme : ProgrammeTest {
    explicit Programme(const QStringList& arguments = {}, const QList<bool>& reponses = {})
        : ProgrammeTest(false, arguments, reponses)
    {
    }
    int lignesAffichees() { return VueFenetre(*fenetre).DBGrid1->model()->rowCount(); }
    // Counts the databases registered in the engine's configuration, which shows whether a second
    // start registers the same quote twice.
    int enregistrements()
    {
        // The engine's configuration, read beside the program's connection.
        SqlConnection c;
        c.open(QDir(dm.Dir.Rep().Rep + QStringLiteral("/ELEVATEDB")).filePath(QLatin1String(EdbEngine::ConfigFileName)), false);
        EdbQuery q;
        q.setConnection(&c);
        q.setSql(QStringLiteral("SELECT COUNT(*) AS n FROM Databases"));
        q.open();
        return q.value(QStringLiteral("n")).toInt();
    }
};

// Rewrites the header, the row Ligne = 0 of table D2, directly in the quote's folder. A start
// reads the permissions for category choice and additions from it, so the change shows at the next
// start.
void changerEntete(const QString& dossier, int taux, bool retenue)
{
    EdbDatabase base(nullptr);
    base.connectFolder(dossier, EngineSettings::defaults().signature);
    EdbQuery q;
    q.setConnection(&base.connection());
    q.setSql(QStringLiteral("UPDATE \"D2\" SET TauxTVA = :t, Retenue = :r WHERE Ligne = 0"));
    q.setParam(QStringLiteral(":t"), taux);
    q.setParam(QStringLiteral(":r"), retenue);
    q.execSql();
}

// The manifest archive "Version.zip" holding `ini` as its Version.ini, zipped by the zip tool
// and served where the update looks for it. False when it could not be made.
bool publierManifeste(ServeurHttp& serveur, const QString& ini)
{
    // An empty archive is the sign of failure. Callers wrap the result in QVERIFY, so a missing
    // zip tool is reported here and not as a puzzling failure of the update check.
    const QByteArray archive = archiverManifeste(ini);
    if (archive.isEmpty())
        return false;
    // The path starts with "/depot" because the tests write the server's address plus "/depot" in
    // the settings; the two have to agree.
    serveur.fichier(QStringLiteral("/depot/Orvane/ZAV_ENT/Version.zip"), archive);
    return true;
}

}  // namespace

// The tests build their own temporary installation and start the program on it, some of them
// twice. What they share is process-wide: the default locale and the hook that ProfileFile calls
// before replacing a file.
class TestDemarrage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    // Runs after a failed test too. The hook is static: left in place by a test that stopped
    // halfway, it would make the settings writes of the following tests fail.
    void cleanup() { ProfileFile::setAvantRemplacement({}); }

    void attachesTheSampleQuote()
    {
        InstallationExemple inst;
        {
            // The first program lives in its own block, so that it is closed and destroyed before
            // the header is changed on disk and the second one starts.
            Programme p;
            QVERIFY(p.demarre);
            VueFenetre f(*p.fenetre);
            QCOMPARE(p.dialogs.messages.size(), 0);
            QCOMPARE(p.devis().nomDevis, QStringLiteral("14 0010_3_CHARPENTE BOIS"));
            // The base name takes only the beginning of the quote's name: "14 0010_3_CHARPENTE
            // BOIS" gives "14 0010_3" after the prefix.
            QCOMPARE(p.devis().nomBase(), QStringLiteral("RORUZO_14 0010_3"));
            QVERIFY(p.devis().estConnecte());
            QCOMPARE(p.fenetre->windowTitle(), QStringLiteral("Vir Udorararir : - Lot CHARPENTE BOIS"));
            QCOMPARE(p.lignesAffichees(), 71);   // every row but the header
            // The current record is the first row after the header, whose Ligne is 0.
            QCOMPARE(p.devis().QSZav.value(QStringLiteral("Ligne")).toInt(), 1);
            QVERIFY(!p.devis().phasesPresentes);
            QCOMPARE(f.AdvEdit2->text(), QStringLiteral("Menuiserie Dupont"));
            QVERIFY(f.InfoVersion->text().startsWith(QStringLiteral("v. 1.")));
            // The sample's header row allows the category choice and additions.
            ProfileFile ini(inst.ini());
            QVERIFY(ini.readBool(QStringLiteral("TABLE"), QStringLiteral("RENO"), false));
            QVERIFY(ini.readBool(QStringLiteral("TABLE"), QStringLiteral("AJOUT"), false));
            QVERIFY(ini.readBool(QStringLiteral("TABLE"), QStringLiteral("QUANTITE"), false));
            QVERIFY(p.dm.Dir.Devis().Ajout);
            QCOMPARE(p.enregistrements(), 1);
            // The description box follows the current row.
            p.devis().QSZav.locate(QStringLiteral("MetreA"), QStringLiteral("30101"));
            QVERIFY(f.Memo1->toPlainText().startsWith(QStringLiteral("Lisse basse en douglas")));
            // Grid row and record number are compared without an offset; a change in how either
            // counts the hidden header breaks this.
            QCOMPARE(f.DBGrid1->currentIndex().row(), p.devis().QSZav.recNo());
            // Closing detaches the quote and stops the engine, which leaves the folder free for
            // the direct update below.
            p.fenetre->close();
        }
        // A header row that forbids additions turns the flags off at the next start, which
        // finds the database registered already.
        changerEntete(inst.magasin() + QStringLiteral("/14 0010_3_CHARPENTE BOIS"), 0, false);
        Programme p;
        QCOMPARE(p.dialogs.messages.size(), 0);
        // Still one: the second start reuses the registration made by the first.
        QCOMPARE(p.enregistrements(), 1);
        QVERIFY(!p.dm.Dir.Devis().Reno);
        QVERIFY(!p.dm.Dir.Devis().Ajout);
        // A rate of 0 with no retention withdraws Reno and Ajout but leaves Quantite as it was.
        QVERIFY(p.dm.Dir.Devis().Quantite);
    }

    void phasesAreNoticed()
    {
        // The flag asks for a sample that has phases; the default one, in the test above, has
        // none.
        InstallationExemple inst(true);
        Programme p;
        QCOMPARE(p.dialogs.messages.size(), 0);
        QVERIFY(p.devis().phasesPresentes);
    }

    void shortQuoteNameUsesTheWholeName()
    {
        InstallationExemple inst(false, QStringLiteral("AB_3"));
        Programme p;
        QCOMPARE(p.dialogs.messages.size(), 0);
        // "AB_3" is too short to be cut, so it is kept whole and "_3" still follows it: "AB_3" +
        // "_3" after the prefix.
        QCOMPARE(p.devis().nomBase(), QStringLiteral("RORUZO_AB_3_3"));
        QCOMPARE(p.lignesAffichees(), 71);
    }

    void badTableNameFailsBlockByBlock()
    {
        InstallationExemple inst;
        // The sample's table is D2, so the name written here matches no table in the folder.
        ProfileFile(inst.ini()).writeString(QStringLiteral("TABLE"), QStringLiteral("TABLE"), QStringLiteral("Devis"));
        Programme p;
        QVERIFY(p.demarre);
        const QStringList erreurs = p.dialogs.errors();
        // Start-up does not stop at the first failure: six blocks fail one after the other and
        // report their own code. The size is checked first, which keeps the at(i) below in range.
        QCOMPARE(erreurs.size(), 6);
        const QStringList codes = {QStringLiteral("005 "), QStringLiteral("006 "), QStringLiteral("008 "),
                                   QStringLiteral("009 "), QStringLiteral("010 "), QStringLiteral("027 ")};
        for (int i = 0; i < codes.size(); ++i)
            QVERIFY2(erreurs.at(i).startsWith(codes.at(i)), qPrintable(erreurs.at(i)));
        QVERIFY(erreurs.at(0).contains(QStringLiteral("Devis")));
        // Without a suffix the name is the bare prefix, which nothing registered.
        QCOMPARE(p.devis().nomBase(), QStringLiteral("RORUZO_"));
        QCOMPARE(p.dialogs.messages.constFirst().title, QStringLiteral("Erreur"));
        // The window still opens, with an empty grid and a title that names no lot.
        QCOMPARE(p.lignesAffichees(), 0);
        QCOMPARE(p.fenetre->windowTitle(), QStringLiteral("Vir Udorararir"));
    }

    void noQuoteLeavesAnEmptyUsableWindow()
    {
        TestInstall inst;
        // Fills in the company's identification. Without it start-up opens the identification
        // dialog modally and waits for the user.
        inst.identifier();
        Programme p;
        QVERIFY(p.demarre);
        QCOMPARE(p.dialogs.messages.size(), 0);
        QVERIFY(!p.devis().QSZav.isActive());
        QCOMPARE(p.lignesAffichees(), 0);
        QCOMPARE(p.fenetre->windowTitle(), QStringLiteral("Vir Udorararir"));
        // The engine runs even with no quote to open, ready for a package loaded later.
        QVERIFY(p.devis().moteurOuvert());
    }

    // With no quote the grid says where to begin; the hint goes as soon as a quote is attached,
    // by a package or at start-up.
    void emptyGridSaysWhereToBegin()
    {
        TestInstall inst;
        inst.identifier();
        {
            Programme p;
            VueFenetre f(*p.fenetre);
            const IndicationGrilleVide* aide = f.indicationGrille;
            QCOMPARE(aide->text(), QStringLiteral("Chargez un paquet de devis reçu avec « Ouvrir un nouveau devis »"));
            // isVisibleTo asks whether the hint would show once the window does, so the answer
            // does not depend on the window being on screen.
            QVERIFY(aide->isVisibleTo(p.fenetre.get()));
            // The hint is a child of the viewport, the area where the rows are drawn, and not of
            // the grid itself.
            QCOMPARE(aide->parentWidget(), f.DBGrid1->viewport());
            const QString paquet = inst.racine() + QStringLiteral("/14 0010_3_CHARPENTE BOIS.zip");
            PaquetExemple::ecrirePaquet(paquet, false, EngineSettings::defaults().signature);
            // The file choice is answered from this queue while the action runs, so the path must
            // be there first.
            p.dialogs.fileAnswers.enqueue(paquet);
            triggerAction(*p.fenetre, "ActionOuvrirPaquet");
            QCOMPARE(p.dialogs.errors(), QStringList());
            QCOMPARE(p.lignesAffichees(), 71);
            QVERIFY(!aide->isVisibleTo(p.fenetre.get()));
            p.fenetre->close();
        }
        // No package is given this time: the quote comes from the settings written when the first
        // program loaded it.
        Programme p;
        QCOMPARE(p.lignesAffichees(), 71);
        QVERIFY(!VueFenetre(*p.fenetre).indicationGrille->isVisibleTo(p.fenetre.get()));
    }

    // "Zav_Ent PAQUET.zip" (the desktop's "open with"): after start-up the package is loaded as
    // "Ouvrir un nouveau devis" loads the file chosen, with the same questions.
    void commandLinePackage_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<bool>("dejaCharge");   // the quote folder exists, its title changed
        QTest::addColumn<bool>("oui");
        QTest::addColumn<QString>("titre");     // the lot's title attached, empty: none
        // Nothing is loaded yet, so no question is expected and the answer in the third column
        // goes unused.
        QTest::newRow("premier chargement") << "14 0010_3_CHARPENTE BOIS.zip" << false << false << "CHARPENTE BOIS";
        QTest::newRow("déjà chargé, écrasé") << "14 0010_3_CHARPENTE BOIS.zip" << true << true << "CHARPENTE BOIS";
        // The title altered on disk is the witness: still "MODIFIÉE" after a No, back to
        // "CHARPENTE BOIS" when the package overwrites the folder.
        QTest::newRow("déjà chargé, gardé") << "14 0010_3_CHARPENTE BOIS.zip" << true << false << "CHARPENTE MODIFIÉE";
        // This package is written by the same call as the others and differs by its name, which
        // begins with "REPONSE_".
        QTest::newRow("réponse refusée") << "REPONSE_14 0010_3_CHARPENTE BOIS_Dupont.zip" << false << false << QString();
    }

    void commandLinePackage()
    {
        QFETCH(QString, fichier);
        QFETCH(bool, dejaCharge);
        QFETCH(bool, oui);
        QFETCH(QString, titre);
        TestInstall inst;
        inst.identifier();
        const QString nom = QStringLiteral("14 0010_3_CHARPENTE BOIS");
        // Loads the sample beforehand and alters the lot's title in row 1. The connection goes out
        // of scope with the block, before the program opens the same folder.
        if (dejaCharge) {
            inst.ajouterDevisExemple();
            EdbDatabase base(nullptr);
            base.connectFolder(inst.magasin() + QLatin1Char('/') + nom, EngineSettings::defaults().signature);
            EdbQuery q;
            q.setConnection(&base.connection());
            q.setSql(QStringLiteral("UPDATE \"D2\" SET Libelle = 'CHARPENTE MODIFIÉE' WHERE Ligne = 1"));
            q.execSql();
        }
        PaquetExemple::ecrirePaquet(inst.racine() + QLatin1Char('/') + fichier, false, EngineSettings::defaults().signature);
        // A name relative to the folder the program was started from.
        const QString courant = QDir::currentPath();
        QVERIFY(QDir::setCurrent(inst.racine()));
        // The current folder belongs to the whole process. The guard puts it back even when a
        // failed comparison returns early, otherwise later tests would start from a deleted
        // folder.
        const auto revenir = qScopeGuard([&] { QDir::setCurrent(courant); });
        // The only question is whether to overwrite a quote already loaded.
        Programme p({fichier}, dejaCharge ? QList<bool>{oui} : QList<bool>{});
        QVERIFY(p.demarre);
        QCOMPARE(p.dialogs.errors(), QStringList());
        // The package comes from the command line, so the file dialog must not have appeared.
        QCOMPARE(p.dialogs.texts(Dialogs::Kind::FileChoice), QStringList());
        QCOMPARE(p.dialogs.texts(Dialogs::Kind::Question),
                 dejaCharge ? QStringList{"Le repertoire " + nom + " existe déjà !\nVoulez-vous écraser les données "
                                                                   "comprises dans ce repertoire ?"}
                            : QStringList());
        // An empty title marks the refused package: one information box, no active quote, and no
        // folder recorded for the next start. The checks after the return need an attached quote.
        if (titre.isEmpty()) {
            QCOMPARE(p.dialogs.texts(Dialogs::Kind::Information),
                     QStringList{"Vous ne pouvez pas charger un fichier de réponse archivé !"});
            QVERIFY(!p.devis().QSZav.isActive());
            QVERIFY(ProfileFile(inst.ini()).readString(QStringLiteral("TABLE"), QStringLiteral("DEVIS")).isEmpty());
            return;
        }
        QCOMPARE(p.devis().nomDevis, nom);
        // The full path of the folder is recorded, although the package was named relative to the
        // current folder.
        QCOMPARE(ProfileFile(inst.ini()).readString(QStringLiteral("TABLE"), QStringLiteral("DEVIS")),
                 inst.magasin() + QLatin1Char('/') + nom);
        QCOMPARE(p.fenetre->windowTitle(), "Vir Udorararir : - Lot " + titre);
        QCOMPARE(p.lignesAffichees(), 71);
    }

    // The standard dialogs' own buttons follow the user's language, as the program's texts do.
    void standardDialogsSpeakTheUsersLanguage_data()
    {
        QTest::addColumn<QLocale>("langue");
        QTest::addColumn<QString>("annuler");
        QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France) << QStringLiteral("Annuler");
        // Belgian French has to find the same French texts as fr_FR: the language counts, not the
        // country.
        QTest::newRow("fr_BE") << QLocale(QLocale::French, QLocale::Belgium) << QStringLiteral("Annuler");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("Cancel");
    }

    void standardDialogsSpeakTheUsersLanguage()
    {
        QFETCH(QLocale, langue);
        QFETCH(QString, annuler);
        QTranslator* traduction = TraductionsQt::installer(langue);
        // The translator may be null, so removal is guarded while delete needs no test. It is
        // taken out of the application before it is destroyed, and even after a failed comparison,
        // so one language does not leak into the next row.
        const auto retirer = qScopeGuard([&] {
            if (traduction)
                QCoreApplication::removeTranslator(traduction);
            delete traduction;
        });
        // Checked twice: the translation looked up directly, then the text that a real button box
        // shows.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), annuler);
        QDialogButtonBox boutons(QDialogButtonBox::Cancel);
        // The ampersand only marks the keyboard shortcut and may vary with the platform, so it is
        // removed before comparing.
        QCOMPARE(boutons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), annuler);
    }

    // The monthly check's clean-up takes the program's own leftovers only: a user's ".old"
    // files below the installation stay, whether the month's check runs or not.
    void theMonthlyCheckKeepsTheUsersOldFiles_data()
    {
        QTest::addColumn<bool>("memeMois");
        QTest::newRow("premier lancement du mois") << false;
        QTest::newRow("déjà vérifié ce mois-ci") << true;
    }

    void theMonthlyCheckKeepsTheUsersOldFiles()
    {
        QFETCH(bool, memeMois);
        TestInstall inst;
        inst.identifier();
        // 0 is no month, so it differs from the current one and the check runs; the current month
        // makes the start skip it.
        ProfileFile(inst.ini()).writeInteger(QStringLiteral("DATEMAJ"), QStringLiteral("MOISMAJ"),
                                             memeMois ? QDate::currentDate().month() : 0);
        // Both spellings of the extension lie below DEVIS, next to a quote table that must survive
        // as well.
        const QStringList gardes = {inst.install() + QStringLiteral("/DEVIS/x/Pelmora.OLD"),
                                    inst.install() + QStringLiteral("/DEVIS/q/devis-client.old"),
                                    inst.install() + QStringLiteral("/DEVIS/x/D2.EDBTbl")};
        for (const QString& chemin : gardes) {
            QVERIFY(QDir().mkpath(QFileInfo(chemin).path()));
            QFile f(chemin);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Programme p;
        QVERIFY(p.demarre);
        for (const QString& chemin : gardes)
            QVERIFY2(QFile::exists(chemin), qPrintable(chemin));
    }

    // A program folder the user cannot write, with the settings file beside the program: an
    // announced update cannot be installed. The user is told once, and the window opens at
    // every start instead of the program ending.
    void aProgramFolderThatCannotBeWrittenLocksNobodyOut()
    {
        TestInstall inst;
        inst.identifier();
        ServeurHttp serveur;
        // The manifest is dated tomorrow and its version is far above the program's, so an update
        // really is announced.
        QVERIFY(publierManifeste(serveur, QStringLiteral("[DATEMAJ]\nMAJLE=%1\n[ZAV_ENT]\nVERSION=99.0.0.0\nTAILLE=-1\n")
                                              .arg(texteDateParametres(QDate::currentDate().addDays(1)))));
        ProfileFile(inst.ini()).writeString(QStringLiteral("MAJ"), QStringLiteral("SERVEUR"),
                                            serveur.adresse() + QStringLiteral("/depot"));

        // Protected only now: the settings written above lie in the same folder and could not be
        // written afterwards.
        DossierProtege protege(inst.prog());
        QStringList boites;
        for (int demarrage = 0; demarrage < 2; ++demarrage) {
            Programme p;
            QVERIFY(p.demarre);
            for (const auto& m : p.dialogs.messages)
                boites << m.text;
            // "--" closes the list of a start, so the expected texts also tell in which start a
            // box appeared: one in the first, none in the second.
            boites << QStringLiteral("--");
        }
        QCOMPARE(boites, QStringList({QStringLiteral("La mise à jour ne peut pas être installée : le dossier du programme "
                                                     "n'est pas accessible en écriture."),
                                      "--", "--"}));
        // The manifest is fetched at both starts, so the second is silent although its check ran,
        // not because it was skipped.
        QCOMPARE(serveur.demandes, QStringList({"/depot/Orvane/ZAV_ENT/Version.zip", "/depot/Orvane/ZAV_ENT/Version.zip"}));
    }

    void updateLeftoversOfAnyCaseGoAtStart()
    {
        TestInstall inst;
        inst.identifier();
        const QString temp = inst.install() + QStringLiteral("/TEMP");
        // The names differ in case from those the program uses, such as "zav_ent" for "Zav_Ent":
        // on a case-sensitive file system an exact comparison would miss them.
        const QStringList restes = {inst.prog() + QStringLiteral("/ZAV_ENT.OLD"), temp + QStringLiteral("/zav_ent"),
                                    temp + QStringLiteral("/Version.Zip"), temp + QStringLiteral("/VERSION.INI")};
        // Close neighbours that must stay: the program file itself, whose name without ".OLD"
        // matches a leftover, and a foreign file in TEMP.
        const QStringList gardes = {inst.prog() + QStringLiteral("/Zav_Ent"), temp + QStringLiteral("/notes.txt")};
        QVERIFY(QDir().mkpath(temp));
        for (const QString& chemin : restes + gardes) {
            QFile f(chemin);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Programme p;
        QVERIFY(p.demarre);
        for (const QString& chemin : restes)
            QVERIFY2(!QFile::exists(chemin), qPrintable(chemin));
        for (const QString& chemin : gardes)
            QVERIFY2(QFile::exists(chemin), qPrintable(chemin));
    }

    // The month test against an update server: the check runs when the month changed since
    // the last one, whatever the year; the window opens unless the check asks for a restart.
    void theMonthlyCheckAsksTheServer_data()
    {
        QTest::addColumn<int>("moisMaj");          // 0: never checked
        QTest::addColumn<int>("decalageManifeste"); // days from today
        QTest::addColumn<bool>("demande");
        QTest::addColumn<bool>("fenetreOuverte");
        QTest::addColumn<int>("boites");
        const int ceMois = QDate::currentDate().month();
        // Month 0 writes no earlier check in the settings. The manifest is fetched but dated
        // yesterday, and the start goes on without a box.
        QTest::newRow("premier démarrage, rien de nouveau") << 0 << -1 << true << true << 0;
        // The running program (1.0.0.1) is newer than the manifest's version: both boxes, then the end.
        QTest::newRow("manifeste plus récent sans version plus haute") << 0 << 1 << true << false << 2;
        // The month number alone decides: last checked a year ago in this same month, the start
        // asks nothing although the manifest is dated tomorrow.
        QTest::newRow("même mois d'une année plus tard") << ceMois << 1 << false << true << 0;
        // (ceMois % 12) + 1 is the following month and stays within 1 to 12: June 6 gives 7,
        // December 12 gives 0 + 1 = 1. The manifest, 400 days old, is older than the check
        // recorded a year ago.
        QTest::newRow("autre mois, manifeste plus ancien que la vérification") << (ceMois % 12) + 1 << -400 << true << true << 0;
    }

    void theMonthlyCheckAsksTheServer()
    {
        QFETCH(int, moisMaj);
        QFETCH(int, decalageManifeste);
        QFETCH(bool, demande);
        QFETCH(bool, fenetreOuverte);
        QFETCH(int, boites);
        TestInstall inst;
        inst.identifier();
        ServeurHttp serveur;
        const QString jour = texteDateParametres(QDate::currentDate().addDays(decalageManifeste));
        QVERIFY(publierManifeste(serveur, QStringLiteral("[DATEMAJ]\nMAJLE=%1\n[ZAV_ENT]\nVERSION=0.0.0.1\nTAILLE=-1\n").arg(jour)));

        ProfileFile f(inst.ini());
        f.writeString(QStringLiteral("MAJ"), QStringLiteral("SERVEUR"), serveur.adresse() + QStringLiteral("/depot"));
        // For a first start both keys are left out, rather than written as zero or empty.
        if (moisMaj != 0) {
            f.writeInteger(QStringLiteral("DATEMAJ"), QStringLiteral("MOISMAJ"), moisMaj);
            f.writeString(QStringLiteral("DATEMAJ"), QStringLiteral("MAJLE"),
                          texteDateParametres(QDate::currentDate().addYears(-1)));
        }
        Programme p;
        // When the check asks for a restart, the window does not open and demarre stays false.
        QCOMPARE(p.demarre, fenetreOuverte);
        // The list of requests is compared whole, so a second download of the manifest would fail
        // here as well as a missing one.
        QCOMPARE(serveur.demandes, demande ? QStringList{"/depot/Orvane/ZAV_ENT/Version.zip"} : QStringList{});
        QCOMPARE(p.dialogs.messages.size(), boites);
        // A check records the manifest's date even when that is older than the one stored: in the
        // last row, 400 days ago replaces one year ago. Without a check both values stay
        // untouched.
        QCOMPARE(f.readString(QStringLiteral("DATEMAJ"), QStringLiteral("MAJLE")),
                 demande ? jour : texteDateParametres(QDate::currentDate().addYears(-1)));
        QCOMPARE(f.readInteger(QStringLiteral("DATEMAJ"), QStringLiteral("MOISMAJ"), 0),
                 demande ? QDate::currentDate().month() : moisMaj);
        // The downloaded manifest does not outlive the start.
        QVERIFY(!QFile::exists(inst.install() + QStringLiteral("/TEMP/Version.zip")));
    }

    // The download's progress dialog, driven: its texts, and "Annuler" stops the copy.
    void theDownloadDialogCancels()
    {
        ServeurHttp serveur;
        // The copy must not be able to finish by itself, so that cancelling is what ends it.
        serveur.sansFin(QStringLiteral("/Zav_Ent"));
        QWidget parent;
        FenetreTelechargement progression(&parent);
        TelechargementHttp telechargement(&progression);
        QString titre, libelle;
        bool clique = false;
        // copier() blocks until the copy ends, so the click has to come from a timer served while
        // it waits. The function re-arms itself every 50 ms until a visible progress dialog turns
        // up. It captures the locals by reference and is therefore declared in the same scope as
        // they are.
        std::function<void()> annuler = [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialogue = qobject_cast<QProgressDialog*>(w);
                if (!dialogue || !dialogue->isVisible())
                    continue;
                // The texts are copied before the click, because the dialog may be gone once the
                // copy is cancelled.
                titre = dialogue->windowTitle();
                libelle = dialogue->labelText();
                for (QPushButton* b : dialogue->findChildren<QPushButton*>()) {
                    if (b->text() == QStringLiteral("Annuler")) {
                        b->click();
                        clique = true;
                    }
                }
                // Returning here skips the timer below, so the search ends with the first dialog
                // found.
                return;
            }
            QTimer::singleShot(50, annuler);
        };
        // Armed before the copy starts; after copier() has been entered, nothing in this function
        // runs until it returns.
        QTimer::singleShot(50, annuler);
        QTemporaryDir d;
        QString erreur;
        try {
            // The shift is done on a qint64, since 1 << 40 would overflow a 32-bit int.
            telechargement.copier(QUrl(serveur.adresse() + QStringLiteral("/Zav_Ent")), d.path(), qint64(1) << 40);
        } catch (const ErreurTelechargement& e) {
            erreur = e.message();
        }
        // Checked first: without the click, an error caught above would come from something other
        // than the cancellation.
        QVERIFY(clique);
        QCOMPARE(titre, QStringLiteral("Téléchargement de la mise à jour"));
        QVERIFY2(libelle.startsWith(QStringLiteral("Téléchargement de la mise à jour")), qPrintable(libelle));
        QCOMPARE(erreur, QStringLiteral("Téléchargement annulé."));
        // The part already received must not remain under the program's name, where it could pass
        // for a complete download.
        QVERIFY(!QFile::exists(d.filePath(QStringLiteral("Zav_Ent"))));
    }

    void closingWritesTheIdentificationAndStopsTheEngine_data()
    {
        QTest::addColumn<bool>("ecritureImpossible");
        QTest::newRow("ecrite") << false;
        QTest::newRow("ecriture impossible") << true;
    }

    // A settings file that cannot be written is said in an error box; it keeps the previous
    // identification whole and the window closes all the same.
    void closingWritesTheIdentificationAndStopsTheEngine()
    {
        QFETCH(bool, ecritureImpossible);
        InstallationExemple inst;
        Programme p;
        VueFenetre f(*p.fenetre);
        // Typed with blanks on both sides, which the values read back must have lost.
        f.AdvEdit2->setText(QStringLiteral("  Charpentes Martin  "));
        f.AdvEditSiret->setText(QStringLiteral(" 987 "));
        // The hook receives the path of the new copy just before it replaces the settings file.
        // Deleting the copy makes the replacement fail while the old file stays whole.
        if (ecritureImpossible)
            ProfileFile::setAvantRemplacement([](const QString& copie, const QString&) { QFile::remove(copie); });
        p.fenetre->close();
        ProfileFile ini(inst.ini());
        if (ecritureImpossible) {
            QCOMPARE(p.dialogs.errors(),
                     QStringList{QStringLiteral("Impossible d'écrire le fichier de paramètres %1.").arg(inst.ini())});
            // Both previous values are still there: the file is replaced as a whole, so no mix of
            // old and new can result.
            QCOMPARE(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT")), QStringLiteral("Menuiserie Dupont"));
            QCOMPARE(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("SIRET")), QStringLiteral("12345678900012"));
        } else {
            QCOMPARE(p.dialogs.errors(), QStringList());
            QCOMPARE(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT")), QStringLiteral("Charpentes Martin"));
            QCOMPARE(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("SIRET")), QStringLiteral("987"));
        }
        QVERIFY(!p.fenetre->isVisible());
        // Expected in both rows: a failed write must prevent neither the detaching of the quote
        // nor the stop of the engine.
        QVERIFY(!p.devis().estConnecte());
        QVERIFY(!p.devis().moteurOuvert());
        QVERIFY(!p.devis().moteurOuvert());
    }

    void identificationDialog_data()
    {
        QTest::addColumn<QString>("entreprise");
        QTest::addColumn<QString>("siret");
        QTest::addColumn<bool>("valider");
        QTest::newRow("vide") << QString() << QString() << false;
        // Blanks count as no company name, so a SIRET alone does not enable the button.
        QTest::newRow("blancs seulement") << QStringLiteral("   ") << QStringLiteral("123") << false;
        QTest::newRow("siret vide") << QStringLiteral("Dupont") << QString() << false;
        QTest::newRow("complet") << QStringLiteral(" Dupont ") << QStringLiteral(" 123 ") << true;
    }

    void identificationDialog()
    {
        QFETCH(QString, entreprise);
        QFETCH(QString, siret);
        QFETCH(bool, valider);
        TestInstall inst;
        TestDialogs dialogs;
        TFormParam dlg(inst.prog(), dialogs);
        dlg.show();
        QTest::keyClicks(dlg.AdvEdit1, entreprise);
        QTest::keyClicks(dlg.AdvEdit2, siret);
        // A timer in the dialog updates the button, so its state follows the typing with a delay
        // and has to be awaited.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.BtValider->isEnabled(), valider, 1000);
        // In the rows that expect a disabled button, the wait above can succeed at once on the
        // initial state. The pause lets the timer run, and the second check shows that the state
        // holds.
        QTest::qWait(150);
        QCOMPARE(dlg.BtValider->isEnabled(), valider);
        if (valider) {
            QTest::mouseClick(dlg.BtValider, Qt::LeftButton);
            ProfileFile ini(inst.ini());
            QCOMPARE(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT")), QStringLiteral("Dupont"));
            QCOMPARE(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("SIRET")), QStringLiteral("123"));
            // The flag tells the caller to end the program; a validated identification leaves it
            // false.
            QVERIFY(!dlg.finProgramme());
        }
    }

    // "Valider" with a settings file that cannot be written: the error box, and the dialog
    // stays open with nothing written; "Valider" again once the file can be written.
    void identificationThatCannotBeWritten()
    {
        TestInstall inst;
        TestDialogs dialogs;
        TFormParam dlg(inst.prog(), dialogs);
        dlg.show();
        QTest::keyClicks(dlg.AdvEdit1, QStringLiteral("Dupont"));
        QTest::keyClicks(dlg.AdvEdit2, QStringLiteral("123"));
        QTRY_VERIFY_WITH_TIMEOUT(dlg.BtValider->isEnabled(), 1000);
        // Same forced failure as at closing: the copy disappears before it can replace the
        // settings file.
        ProfileFile::setAvantRemplacement([](const QString& copie, const QString&) { QFile::remove(copie); });
        QTest::mouseClick(dlg.BtValider, Qt::LeftButton);
        QCOMPARE(dialogs.errors(), QStringList{QStringLiteral("Impossible d'écrire le fichier de paramètres %1.").arg(inst.ini())});
        // Staying open keeps what was typed, so the user can try again without entering it anew.
        QVERIFY(dlg.isVisible());
        ProfileFile ini(inst.ini());
        QVERIFY(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT")).isEmpty());
        QVERIFY(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("SIRET")).isEmpty());
        // The timer runs again: "Valider" follows the edits as before.
        dlg.AdvEdit2->clear();
        // Emptying one field must disable the button again. This shows that the failed attempt did
        // not stop the updating for good.
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.BtValider->isEnabled(), 1000);
        QTest::keyClicks(dlg.AdvEdit2, QStringLiteral("123"));
        QTRY_VERIFY_WITH_TIMEOUT(dlg.BtValider->isEnabled(), 1000);

        // Without the hook the write can succeed, and the same click now closes the dialog as
        // accepted.
        ProfileFile::setAvantRemplacement({});
        QTest::mouseClick(dlg.BtValider, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.finProgramme());
        QCOMPARE(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT")), QStringLiteral("Dupont"));
        QCOMPARE(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("SIRET")), QStringLiteral("123"));
        // The one error is that of the first attempt; the second added none.
        QCOMPARE(dialogs.errors().size(), 1);
    }

    void refusingTheIdentificationEndsWithoutWriting()
    {
        TestInstall inst;
        // A quote is installed but identifier() is not called, so the dialog must open while the
        // settings file already has content worth comparing.
        inst.ajouterDevisExemple();
        QFile f(inst.ini());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray avant = f.readAll();
        // Closed here so that the later open reads the file afresh from its beginning.
        f.close();
        // The dialog opens modally at start-up; Escape does nothing, its close box ends the
        // program.
        bool ouverteApresEchap = false;
        // The constructor of Programme blocks in the modal dialog, so the user's part is armed
        // beforehand and runs inside the dialog's own event loop.
        QTimer::singleShot(200, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<TFormParam*>(w); dlg && dlg->isVisible()) {
                    QTest::keyClick(dlg->AdvEdit1, Qt::Key_Escape);
                    // Escape must neither hide the dialog nor mark the program as ending. This is
                    // read before close(), which would change both.
                    ouverteApresEchap = dlg->isVisible() && !dlg->finProgramme();
                    // This also ends the modal loop: without it the constructor below would not
                    // return.
                    dlg->close();
                }
        });
        Programme p;
        QVERIFY(ouverteApresEchap);
        QVERIFY(!p.demarre);
        // The window is destroyed before the file is read, so that something written on the way
        // out would show in the comparison.
        p.fenetre.reset();
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte for byte: even a rewrite with the same values in another layout would
        // fail.
        QCOMPARE(f.readAll(), avant);
    }
};

QTEST_MAIN(TestDemarrage)
#include "tst_demarrage.moc"
