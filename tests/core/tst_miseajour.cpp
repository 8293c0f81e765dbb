// The monthly update check against a real HTTP server on 127.0.0.1, with releases signed by
// the minisign tool itself under throw-away keys: what is fetched, which boxes the user
// sees, what the program folder holds afterwards and the record written.
#include "DossierProtege.h"
#include "Fichiers.h"
#include "ServeurHttp.h"
#include "TestDialogs.h"
#include "TestInstall.h"
#include "platform/ProfileFile.h"
#include "platform/RegistreUtilisateur.h"
#include "reseau/TelechargementHttp.h"
#include "update/MiseAJour.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <csignal>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

// Folder part of the requested URLs. The tests compare the server's request list with this path
// plus a file name, so a change in how the update builds its addresses shows up here first.
const QString kChemin = QStringLiteral("/Orvane/ZAV_ENT/");
// The two contents differ in text and in length (18 and 37 bytes), so reading the file back tells
// which program is in place.
const QByteArray kAncien = "programme 1.0.0.9\n";
const QByteArray kNouveau = "programme 1.0.0.10, nouvelle version\n";
// These box texts are compared whole, character for character, line break included. A change of
// wording in the update code must be made here too.
const QString kDetectee = QStringLiteral("Le programme a détecté une mise à jour, elle va être installée.");
const QString kTerminee = QStringLiteral("Mise à jour terminée.\nPour qu'elle soit active, il est nécéssaire de redémarrer le programme.");
const QString kRefusee = QStringLiteral("Une erreur est survenue pendant le téléchargement de la mise à jour !");
const QString kProtege = QStringLiteral("La mise à jour ne peut pas être installée : le dossier du programme n'est pas accessible en écriture.");

// Runs an external tool to its end and returns true only for a normal exit with code 0. A tool
// that cannot start, crashes or takes over 30 seconds gives false, and its output goes to the test
// log.
bool lancer(const QString& programme, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programme, arguments);
    // The order matters: the exit status means something only once the process has finished, and
    // the exit code only after a normal exit.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << programme << arguments << p.readAll();
        return false;
    }
    return true;
}

// "+1", "-40": that many days from today in the settings' form; "" stays "".
QString jour(const QString& decalage)
{
    // toInt() accepts a leading "+", so "+1" gives tomorrow and "-40" the day forty days ago. The
    // empty text must be caught first, as it would convert to 0 and give today.
    return decalage.isEmpty() ? QString() : texteDateParametres(QDate::currentDate().addDays(decalage.toInt()));
}

// Cancels the copy of one file at its first bytes, as a user pressing "Annuler".
struct ProgressionDouble : ProgressionTelechargement {
    // Name of the file whose copy is to be cancelled. Left empty, it matches no named file and the
    // copies run to their end.
    QString annulerPour;
    QStringList debuts;
    QString courant;
    bool arret = false;
    void debut(const QString& fichier) override
    {
        debuts << fichier;
        courant = fichier;
        // Cleared at each new file, so that a cancelled copy does not cancel the following one
        // too.
        arret = false;
    }
    void avancement(qint64 recus, qint64) override
    {
        // Waiting for the first bytes puts the cancellation in the middle of a transfer, when a
        // partial file may already exist. The flag then stays set until the next debut(), so a
        // later call of annule() still sees it.
        if (courant == annulerPour && recus > 0)
            arret = true;
    }
    bool annule() override { return arret; }
    void fin() override {}
};

// The outcomes verifier() tells apart. Rien: no box, only the manifest fetched. Installe: program
// replaced, former one kept as ".old". Refuse: the update is announced, then an error box, folder
// unchanged. MemeVersion: the two information boxes, but no program fetched. The table stores them
// as int, and verifier() casts them back.
enum Issue { Rien, Installe, Refuse, MemeVersion };

} // namespace

// Most tests follow one pattern: build a Banc, publish a manifest and perhaps a program on its
// server, run verifier(), then compare boxes, requests, program folder and settings record. The
// last ones call ComparerVersions, RemplacerProgramme or TelechargementHttp directly, with no
// installation around them. The key pairs are shared by the whole run, so initTestCase() must have
// succeeded before a test asks for a key or a signature.
class TestMiseAJour : public QObject {
    Q_OBJECT

private:
    // Holds the key pairs and also the work file of signer(). It lives as long as the test object
    // and is deleted with it.
    QTemporaryDir m_cles;
    QString cle(const QString& nom) const { return m_cles.filePath(nom); }
    QString clePublique(const QString& nom) const
    {
        // A minisign public key file has a comment on its first line and the key on the second,
        // hence index 1. value() gives an empty text instead of reading out of range when the file
        // is short or empty.
        return QString::fromUtf8(lireFichier(cle(nom) + QStringLiteral(".pub")).split('\n').value(1)).trimmed();
    }
    // The maker's "minisign -S -t ..." on a copy of `contenu`.
    QByteArray signer(const QByteArray& contenu, const QString& nomCle, const QString& commentaire, bool ancienneForme)
    {
        // One work file serves all calls, each overwriting the last, so the signature is returned
        // as bytes and not as a path.
        const QString f = m_cles.filePath(QStringLiteral("a-signer"));
        // Removing the signature of the previous call ensures that what is read at the end was
        // made by this run.
        QFile::remove(f + QStringLiteral(".minisig"));
        if (!ecrireFichier(f, contenu))
            return {};
        // The text after "-t" becomes the trusted comment, which minisign covers with a second,
        // global signature. The tests play on that: a valid signature may carry the wrong version,
        // or its comment may be edited afterwards. With "-l" the tool makes the older kind of
        // signature, over the file itself instead of its hash.
        QStringList args{"-S", "-s", cle(nomCle) + QStringLiteral(".key"), "-m", f, "-t", commentaire};
        if (ancienneForme)
            args << "-l";
        if (!lancer(QStringLiteral("minisign"), args))
            return {};
        return lireFichier(f + QStringLiteral(".minisig"));
    }
    // One complete installation for one test: folders and settings file, a local server, recorded
    // boxes and a real downloader. A test may change settings or served files after construction,
    // because verifier() reads the settings again at each call.
    struct Banc {
        TestInstall inst;
        ServeurHttp serveur;
        TestDialogs dialogs;
        ProgressionDouble progression;
        // It keeps the address of progression, which must therefore outlive it. Members are
        // destroyed in reverse order of declaration, so progression has to stay declared above.
        TelechargementHttp telechargement{&progression, 2s};
        // Read at each call of verifier(), so a test can set another version, or an empty one,
        // once the bench is built.
        QString versionCourante = QStringLiteral("1.0.0.9");

        // Puts the old program in place and points the settings at the local server. An empty key
        // is written as an empty CLE, which is how the "sans clé" row is made.
        Banc(const QString& cle)
        {
            ecrireFichier(programme(), kAncien);
            ProfileFile ini(inst.ini());
            ini.writeString(QStringLiteral("MAJ"), QStringLiteral("SERVEUR"), serveur.adresse() + QStringLiteral("/"));
            ini.writeString(QStringLiteral("MAJ"), QStringLiteral("CLE"), cle);
        }
        QString programme() const { return inst.prog() + QStringLiteral("/Zav_Ent"); }
        // Plays one program start: settings read from disk, a new MiseAJour, one check. Calling it
        // again plays the next start, with only what the earlier one stored. True means that the
        // program is to end, false that it goes on.
        bool verifier()
        {
            MiseAJour maj(ReglagesMiseAJour::lire(inst.install(), inst.prog(), versionCourante), telechargement, dialogs);
            return maj.VerifierMaj();
        }
        // Puts the kind of box in front of its text, "E:" for an error and "I:" for any other
        // kind, so that one list comparison checks kind, text, number and order together.
        QStringList messages() const
        {
            QStringList r;
            for (const auto& m : dialogs.messages)
                r << (m.kind == Dialogs::Kind::Error ? QStringLiteral("E:") : QStringLiteral("I:")) + m.text;
            return r;
        }
        // Reopens the settings file at each call to see what is on disk. The "<absent>" default
        // tells a key that was never written from one written empty.
        QString record(const QString& cle) const
        {
            return ProfileFile(inst.ini()).readString(QStringLiteral("DATEMAJ"), cle, QStringLiteral("<absent>"));
        }
        QStringList dossierProgramme() const
        {
            // Hidden files and folders are listed too, so a temporary copy left behind or a folder
            // named ".old" makes the comparison fail.
            QStringList r = QDir(inst.prog()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
            // This sort compares character codes, capitals first, so "ZAV_ENT.INI" comes before
            // "Zav_Ent". The expected lists are written in that order.
            r.sort();
            return r;
        }
        // The program folder as the update found it: the old file alone, intact.
        void verifierIntact() const
        {
            // The exact list also proves that no "Zav_Ent.old" was made. A failing comparison
            // returns from this helper only: the test is marked failed, but its caller carries on.
            QCOMPARE(dossierProgramme(), QStringList({"Unit.lst", "ZAV_ENT.INI", "Zav_Ent"}));
            QCOMPARE(lireFichier(programme()), kAncien);
        }
    };

private Q_SLOTS:
    // QTest runs initTestCase() before the tests and skips them if it fails. A slot ending in
    // "_data" is not a test: it supplies the rows of the slot of the same name.
    void initTestCase();
    void verifier_data();
    void verifier();
    void sansServeur();
    void serveurInjoignable();
    void annulation();
    void manifesteDangereux();
    void copieEchouee();
    void remplacementInterrompu();
    void remplacementEchoue_data();
    void remplacementEchoue();
    void manifesteTropGros_data();
    void manifesteTropGros();
    void dateLointaine_data();
    void dateLointaine();
    void dossierProtege();
    void comparaisonVersions_data();
    void comparaisonVersions();
    void telechargementBorne_data();
    void telechargementBorne();
    void delaiGlobal_data();
    void delaiGlobal();
};

// Makes two key pairs without a password ("-W"), so signing never waits for input. The bench
// trusts "editeur"; "autre" plays a signer whose signatures are well formed but made with another
// key.
void TestMiseAJour::initTestCase()
{
    QVERIFY(m_cles.isValid());
    for (const char* nom : {"editeur", "autre"})
        QVERIFY(lancer(QStringLiteral("minisign"), {"-G", "-W", "-f", "-p", cle(QLatin1String(nom)) + QStringLiteral(".pub"), "-s",
                                                    cle(QLatin1String(nom)) + QStringLiteral(".key")}));
    // The key data begin with the bytes "Ed", which base64 writes as "RW". The check shows that
    // clePublique() picked the key line and not the comment.
    QVERIFY(clePublique(QStringLiteral("editeur")).startsWith(QStringLiteral("RW")));
}

void TestMiseAJour::verifier_data()
{
    QTest::addColumn<QString>("majleLocal");      // days from today, "" absent
    QTest::addColumn<QString>("majleManifeste");  // days from today, "" absent
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("taille");          // "juste", "juste+1", "juste-1", "-1", "" absent
    // Names the scenario in words that verifier() compares one by one. A word it does not know is
    // handled like "bonne", so a misspelt one silently tests a good signature.
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("versionCourante");
    QTest::addColumn<int>("issue");

    const QString v10 = QStringLiteral("1.0.0.10");
    const QString v9 = QStringLiteral("1.0.0.9");
    const QString j = QStringLiteral("juste");
    const QString ok = QStringLiteral("bonne");
    // Without a recorded date, yesterday's manifest brings nothing while tomorrow's, in the next
    // row, is installed: a first start does not take an already published version for a new one.
    QTest::newRow("premier démarrage, manifeste d'hier") << "" << "-1" << v10 << j << ok << v9 << int(Rien);
    QTest::newRow("premier démarrage, manifeste de demain") << "" << "+1" << v10 << j << ok << v9 << int(Installe);
    QTest::newRow("manifeste plus récent que la dernière vérification") << "-40" << "-10" << v10 << j << ok << v9 << int(Installe);
    // The comparison is strict: a manifest bearing the recorded date has been dealt with already.
    QTest::newRow("manifeste de la même date") << "-10" << "-10" << v10 << j << ok << v9 << int(Rien);
    QTest::newRow("manifeste sans date") << "-10" << "" << v10 << j << ok << v9 << int(Rien);
    QTest::newRow("même version") << "-40" << "-10" << v9 << j << ok << v9 << int(MemeVersion);
    QTest::newRow("1.0.0.9 ne remplace pas 1.0.0.10") << "-40" << "-10" << v9 << j << ok << v10 << int(MemeVersion);
    QTest::newRow("programme sans version") << "-40" << "-10" << v10 << j << ok << "" << int(Installe);
    // The value -1 means that no size is announced, and the file is accepted on its signature. It
    // differs from a missing TAILLE, which is refused three rows below.
    QTest::newRow("TAILLE -1") << "-40" << "-10" << v10 << "-1" << ok << v9 << int(Installe);
    // The served file has 37 bytes: this row announces 38, the next one 36. Both are refused
    // although the signature is good.
    QTest::newRow("TAILLE fausse") << "-40" << "-10" << v10 << "juste+1" << ok << v9 << int(Refuse);
    QTest::newRow("fichier plus gros que TAILLE") << "-40" << "-10" << v10 << "juste-1" << ok << v9 << int(Refuse);
    QTest::newRow("TAILLE absente") << "-40" << "-10" << v10 << "" << ok << v9 << int(Refuse);
    QTest::newRow("signature de l'ancienne forme") << "-40" << "-10" << v10 << j << "ancienne" << v9 << int(Installe);
    QTest::newRow("autre signataire") << "-40" << "-10" << v10 << j << "autre signataire" << v9 << int(Refuse);
    QTest::newRow("fichier modifié après signature") << "-40" << "-10" << v10 << j << "fichier modifié" << v9 << int(Refuse);
    QTest::newRow("commentaire d'une autre version") << "-40" << "-10" << v10 << j << "autre version" << v9 << int(Refuse);
    QTest::newRow("commentaire changé sans signature globale") << "-40" << "-10" << v10 << j << "commentaire changé" << v9 << int(Refuse);
    QTest::newRow("signature tronquée") << "-40" << "-10" << v10 << j << "tronquée" << v9 << int(Refuse);
    QTest::newRow("sans signature") << "-40" << "-10" << v10 << j << "absente" << v9 << int(Refuse);
    QTest::newRow("sans clé") << "-40" << "-10" << v10 << j << "sans clé" << v9 << int(Refuse);
}

void TestMiseAJour::verifier()
{
    QFETCH(QString, majleLocal);
    QFETCH(QString, majleManifeste);
    QFETCH(QString, version);
    QFETCH(QString, taille);
    QFETCH(QString, signature);
    QFETCH(QString, versionCourante);
    QFETCH(int, issue);

    Banc b(signature == u"sans clé" ? QString() : clePublique(QStringLiteral("editeur")));
    b.versionCourante = versionCourante;
    // With an empty column the key is not written at all, as in an installation that has never
    // made a check.
    if (!majleLocal.isEmpty())
        ProfileFile(b.inst.ini()).writeString(QStringLiteral("DATEMAJ"), QStringLiteral("MAJLE"), jour(majleLocal));

    // An empty date leaves "MAJLE=" with nothing after it. The lines end in CR LF here and in LF
    // alone in the other tests, so both forms have to be read.
    QString ini = QStringLiteral("[DATEMAJ]\r\nMAJLE=%1\r\n[ZAV_ENT]\r\nVERSION=%2\r\n").arg(jour(majleManifeste), version);
    if (taille == u"juste")
        ini += QStringLiteral("TAILLE=%1\r\n").arg(kNouveau.size());
    else if (taille == u"juste+1")
        ini += QStringLiteral("TAILLE=%1\r\n").arg(kNouveau.size() + 1);
    else if (taille == u"juste-1")
        ini += QStringLiteral("TAILLE=%1\r\n").arg(kNouveau.size() - 1);
    else if (!taille.isEmpty())
        ini += QStringLiteral("TAILLE=%1\r\n").arg(taille);
    b.serveur.fichier(kChemin + QStringLiteral("Version.zip"), archiverManifeste(ini));

    const bool autreVersion = signature == u"autre version" || signature == u"commentaire changé";
    const QString commentaire = QStringLiteral("Zav_Ent ") + (autreVersion ? QStringLiteral("1.0.0.11") : version);
    QByteArray sig = signer(kNouveau, signature == u"autre signataire" ? QStringLiteral("autre") : QStringLiteral("editeur"),
                            commentaire, signature == u"ancienne");
    // Also catches a failed signer(), which returns nothing. Without this check the replacement
    // further down could find no text to change and the row would test something else.
    QVERIFY(sig.contains("trusted comment: " + commentaire.toUtf8()));
    // A copy, as kNouveau stays the reference for the comparisons. Changing its first letter from
    // "p" to "P" keeps the 37 bytes, so the size cannot be what refuses the file.
    QByteArray servi = kNouveau;
    if (signature == u"fichier modifié")
        servi[0] = 'P';
    else if (signature == u"commentaire changé") // the right comment, over which the maker signed nothing
        sig.replace("trusted comment: " + commentaire.toUtf8(), "trusted comment: Zav_Ent " + version.toUtf8());
    else if (signature == u"tronquée")
        sig.chop(20);
    b.serveur.fichier(kChemin + QStringLiteral("Zav_Ent"), servi);
    if (signature != u"absente")
        b.serveur.fichier(kChemin + QStringLiteral("Zav_Ent.minisig"), sig);

    const bool finir = b.verifier();

    // Month and manifest date are recorded whatever the outcome in this table, a refusal included,
    // so the same manifest is not offered again at the next start. A manifest without a date is
    // recorded as 30/12/1899.
    QCOMPARE(b.record(QStringLiteral("MOISMAJ")), QString::number(QDate::currentDate().month()));
    QCOMPARE(b.record(QStringLiteral("MAJLE")), majleManifeste.isEmpty() ? QStringLiteral("30/12/1899") : jour(majleManifeste));
    const QString version_zip = kChemin + QStringLiteral("Version.zip");
    switch (Issue(issue)) {
    case Rien:
        QVERIFY(b.messages().isEmpty());
        QCOMPARE(b.serveur.demandes, QStringList{version_zip});
        QVERIFY(!finir);
        b.verifierIntact();
        break;
    case MemeVersion:
        QCOMPARE(b.messages(), QStringList({"I:" + kDetectee, "I:" + kTerminee}));
        // The version is compared before any download: only the manifest was requested, although
        // the program is available on the server.
        QCOMPARE(b.serveur.demandes, QStringList{version_zip});
        QVERIFY(finir);
        b.verifierIntact();
        break;
    case Installe: {
        QCOMPARE(b.messages(), QStringList({"I:" + kDetectee, "I:" + kTerminee}));
        // The order counts as well: manifest, then program, then signature.
        QCOMPARE(b.serveur.demandes, QStringList({version_zip, kChemin + "Zav_Ent", kChemin + "Zav_Ent.minisig"}));
        QVERIFY(finir);
        QCOMPARE(lireFichier(b.programme()), kNouveau);
        // A file received over HTTP carries no permissions, so the installation has to make it
        // executable itself.
        QVERIFY(QFileInfo(b.programme()).isExecutable());
        QCOMPARE(lireFichier(b.programme() + QStringLiteral(".old")), kAncien);
        QCOMPARE(b.dossierProgramme(), QStringList({"Unit.lst", "ZAV_ENT.INI", "Zav_Ent", "Zav_Ent.old"}));
        break;
    }
    case Refuse:
        QCOMPARE(b.messages(), QStringList({"I:" + kDetectee, "E:" + kRefusee}));
        // A refused update ends the program as an installed one does; only the second box and the
        // folder differ.
        QVERIFY(finir);
        b.verifierIntact();
        // No key: nothing to check a file against, so nothing is fetched.
        if (signature == u"sans clé")
            QCOMPARE(b.serveur.demandes, QStringList{version_zip});
        break;
    }
}

void TestMiseAJour::sansServeur()
{
    Banc b(clePublique(QStringLiteral("editeur")));
    // Replaces the address written by the bench. An empty SERVEUR switches the check off: no box,
    // no month recorded, and the program goes on.
    ProfileFile(b.inst.ini()).writeString(QStringLiteral("MAJ"), QStringLiteral("SERVEUR"), QString());
    const QString reste = b.programme() + QStringLiteral(".old");
    // A user's file whose extension matches that of the leftovers, in the installation folder. It
    // must survive the clean-up.
    const QString aLUtilisateur = b.inst.install() + QStringLiteral("/DEVIS/a.OLD");
    QVERIFY(ecrireFichier(reste, "x"));
    QVERIFY(ecrireFichier(aLUtilisateur, "x"));
    QVERIFY(!b.verifier());
    QVERIFY(b.messages().isEmpty());
    QCOMPARE(b.record(QStringLiteral("MOISMAJ")), QStringLiteral("<absent>"));
    // The clean-up still runs, on the program's own leftovers only.
    QVERIFY(!QFileInfo::exists(reste));
    QVERIFY(QFileInfo::exists(aLUtilisateur));
}

void TestMiseAJour::serveurInjoignable()
{
    // The address is taken from a server that lives only in the inner block. Once it is destroyed,
    // the address is well formed but nothing is expected to answer there.
    QString adresse;
    {
        ServeurHttp arrete;
        adresse = arrete.adresse();
    }
    Banc b(clePublique(QStringLiteral("editeur")));
    ProfileFile(b.inst.ini()).writeString(QStringLiteral("MAJ"), QStringLiteral("SERVEUR"), adresse);
    QVERIFY(!b.verifier());
    const QStringList m = b.messages();
    QCOMPARE(m.size(), 2);
    // Only the code at the start of the first box is compared, the rest being the detail of the
    // failure. The second box is fixed text and is compared whole.
    QVERIFY2(m[0].startsWith(QStringLiteral("E:00M1 ")), qPrintable(m[0]));
    QCOMPARE(m[1], QStringLiteral("E:Impossible de télécharger le fichier de mise à jour."));
    // Tried again at the next start.
    QCOMPARE(b.record(QStringLiteral("MOISMAJ")), QStringLiteral("<absent>"));
    QCOMPARE(b.record(QStringLiteral("MAJLE")), QStringLiteral("<absent>"));
}

void TestMiseAJour::annulation()
{
    Banc b(clePublique(QStringLiteral("editeur")));
    b.serveur.fichier(kChemin + QStringLiteral("Version.zip"),
                      archiverManifeste(QStringLiteral("[DATEMAJ]\nMAJLE=%1\n[ZAV_ENT]\nVERSION=1.0.0.10\nTAILLE=-1\n").arg(jour("+1"))));
    // The served file has no end, so the copy cannot complete before the cancellation, however
    // fast the machine is.
    b.serveur.sansFin(kChemin + QStringLiteral("Zav_Ent"));
    b.progression.annulerPour = QStringLiteral("Zav_Ent");
    QVERIFY(b.verifier());
    QCOMPARE(b.messages(), QStringList({"I:" + kDetectee, "E:" + kRefusee}));
    b.verifierIntact();
    // The bytes already received must not stay in the temporary folder, where they could be
    // mistaken for a complete download.
    QVERIFY(!QFileInfo::exists(b.inst.install() + QStringLiteral("/TEMP/Zav_Ent")));
    // Cancelling counts as having dealt with this manifest: its date is recorded as after a
    // refusal.
    QCOMPARE(b.record(QStringLiteral("MAJLE")), jour("+1"));
}

// A manifest archive is unpacked like a quote package: an entry that leaves the temporary
// folder refuses the whole archive, and nothing of it is written.
void TestMiseAJour::manifesteDangereux()
{
    Banc b(clePublique(QStringLiteral("editeur")));
    QTemporaryDir d;
    const QString archive = d.filePath(QStringLiteral("Version.zip"));
    // Python's zipfile keeps the "../" in the entry name as given. From the temporary folder, two
    // levels up and down into "prog" is the program itself. The harmless Version.ini comes first
    // on purpose: an unpacking that checked entries one at a time would already have written it,
    // which the last checks would show.
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr('Version.ini', '[DATEMAJ]\\nMAJLE=%1\\n[ZAV_ENT]\\nVERSION=1.0.0.10\\nTAILLE=-1\\n')\n"
        "    z.writestr('../../prog/Zav_Ent', 'pas signé')\n").arg(jour("+1"));
    QVERIFY(lancer(QStringLiteral("python3"), {"-c", script, archive}));
    b.serveur.fichier(kChemin + QStringLiteral("Version.zip"), lireFichier(archive));
    QVERIFY(!b.verifier());
    const QStringList m = b.messages();
    QCOMPARE(m.size(), 2);
    // Code 00M2 marks an archive that was received but could not be unpacked, where the
    // unreachable server gives 00M1.
    QVERIFY2(m[0].startsWith(QStringLiteral("E:00M2 ")), qPrintable(m[0]));
    QCOMPARE(m[1], QStringLiteral("E:001 Version.zip ne contient pas Version.ini."));
    b.verifierIntact();
    QVERIFY(!QFileInfo::exists(b.inst.install() + QStringLiteral("/TEMP/Version.ini")));
    QCOMPARE(b.record(QStringLiteral("MAJLE")), QStringLiteral("30/12/1899"));
}

// The former file cannot be kept as "Zav_Ent.old" (a folder stands there): nothing is installed,
// the program stays whole under its name, and the record is written all the same.
void TestMiseAJour::copieEchouee()
{
    Banc b(clePublique(QStringLiteral("editeur")));
    b.serveur.fichier(kChemin + QStringLiteral("Version.zip"),
                      archiverManifeste(QStringLiteral("[DATEMAJ]\nMAJLE=%1\n[ZAV_ENT]\nVERSION=1.0.0.10\nTAILLE=-1\n").arg(jour("+1"))));
    b.serveur.fichier(kChemin + QStringLiteral("Zav_Ent"), kNouveau);
    b.serveur.fichier(kChemin + QStringLiteral("Zav_Ent.minisig"),
                      signer(kNouveau, QStringLiteral("editeur"), QStringLiteral("Zav_Ent 1.0.0.10"), false));
    // The folder is not empty, so neither deleting a file nor removing an empty folder can clear
    // the name "Zav_Ent.old".
    QVERIFY(QDir().mkpath(b.programme() + QStringLiteral(".old/x")));
    QVERIFY(b.verifier());
    QCOMPARE(b.messages(), QStringList({"I:" + kDetectee, "E:" + kRefusee}));
    QCOMPARE(lireFichier(b.programme()), kAncien);
    QCOMPARE(b.dossierProgramme(), QStringList({"Unit.lst", "ZAV_ENT.INI", "Zav_Ent", "Zav_Ent.old"}));
    QCOMPARE(b.record(QStringLiteral("MAJLE")), jour("+1"));
    QCOMPARE(b.record(QStringLiteral("MOISMAJ")), QString::number(QDate::currentDate().month()));
}

// The replacement killed at random moments, over and over: "Zav_Ent" is there after every
// kill, whole (the former or the new program) and runnable. A child process (this program,
// see main) swaps two versions in a loop until it is killed.
void TestMiseAJour::remplacementInterrompu()
{
    QTemporaryDir d;
    QVERIFY(d.isValid());
    const QString cible = d.filePath(QStringLiteral("prog/Zav_Ent"));
    QVERIFY(QDir().mkpath(d.filePath(QStringLiteral("prog"))));
    // Large enough for a kill to land in the middle of the copy.
    const QByteArray a = QByteArray("version A\n") + QByteArray(8 << 20, 'a');
    // Both versions have the same length, 10 bytes plus 8 MiB, so a size check could not reveal a
    // mix of the two. That is why whole contents are compared after each kill.
    const QByteArray b = QByteArray("version B\n") + QByteArray(8 << 20, 'b');
    QVERIFY(ecrireFichier(d.filePath(QStringLiteral("A")), a));
    QVERIFY(ecrireFichier(d.filePath(QStringLiteral("B")), b));
    QVERIFY(ecrireFichier(cible, a));
    // The first kill may come before any replacement is complete; the starting file must then
    // already pass the check for being executable.
    QVERIFY(QFile::setPermissions(cible, QFile::permissions(cible) | QFileDevice::ExeOwner));
    // The folder is not reset between tries: each child starts from what the previous kill left,
    // half-written copies included, and must cope with it.
    for (int essai = 0; essai < 11; ++essai) {
        QProcess enfant;
        enfant.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--remplacer-en-boucle"), d.path()});
        // Waits for the child's "pret", so that the random delay counts from the start of the loop
        // and not from the loading of the program.
        QVERIFY(enfant.waitForReadyRead(30000));
        // Between 20 and 399 ms, the upper bound being excluded, to spread the kills over
        // different moments of the replacement.
        QTest::qWait(QRandomGenerator::global()->bounded(20, 400));
        enfant.kill();
        QVERIFY(enfant.waitForFinished(30000));
        // QProcess reports a killed process as CrashExit. A child that ended by itself, because a
        // replacement failed and it returned 1, shows as NormalExit and fails the test.
        QVERIFY2(enfant.exitStatus() == QProcess::CrashExit, "le remplacement en boucle s'est arrêté de lui-même");
        const QByteArray lu = lireFichier(cible);
        QVERIFY2(lu == a || lu == b, qPrintable(QStringLiteral("essai %1 : Zav_Ent manque ou est incomplet (%2 octets)")
                                                     .arg(essai).arg(lu.size())));
        QVERIFY(QFileInfo(cible).isExecutable());
        // The former program kept beside it is whole too, when it is there.
        if (QFileInfo::exists(cible + QStringLiteral(".old"))) {
            const QByteArray ancien = lireFichier(cible + QStringLiteral(".old"));
            QVERIFY(ancien == a || ancien == b);
        }
    }
}

// The replacement that cannot be done leaves the former program whole under its name.
void TestMiseAJour::remplacementEchoue_data()
{
    QTest::addColumn<QString>("cas");
    QTest::newRow("disque plein pendant l'écriture") << "plein";
    QTest::newRow("l'ancien programme est celui qui tourne") << "en cours";
}

void TestMiseAJour::remplacementEchoue()
{
    QFETCH(QString, cas);
    QTemporaryDir d;
    QVERIFY(d.isValid());
    const QString cible = d.filePath(QStringLiteral("Zav_Ent"));
    const QString nouveau = d.filePath(QStringLiteral("nouveau"));
    QVERIFY(ecrireFichier(cible, kAncien));
    QVERIFY(QFile::setPermissions(cible, QFile::permissions(cible) | QFileDevice::ExeOwner));
    QVERIFY(ecrireFichier(nouveau, QByteArray(1 << 20, 'n')));
    QVERIFY(ecrireFichier(cible + QStringLiteral(".old"), "programme lancé à la main"));
    // Starts as true so that only a real refusal by RemplacerProgramme can satisfy the check
    // below.
    bool fait = true;
    if (cas == u"plein") {
        // No file may grow past 64 KiB: the copy stops half-way, as on a full disk.
        rlimit avant{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &avant) == 0);
        // Going over the limit raises SIGXFSZ, whose default action ends the process. Once it is
        // ignored, the write simply fails, as it does on a full disk.
        const auto signalAvant = std::signal(SIGXFSZ, SIG_IGN);
        rlimit borne = avant;
        // Only the soft limit is lowered, so the process may raise it again without privileges.
        // The former program, 18 bytes, fits under 64 KiB while the new one, 1 MiB, does not: it
        // is the writing of the new file that fails.
        borne.rlim_cur = 64 * 1024;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &borne) == 0);
        fait = RemplacerProgramme(nouveau, cible, QString());
        // Limit and signal are put back before any check: a failing QVERIFY would leave the
        // function at once, and the rest of the run would keep the 64 KiB limit.
        setrlimit(RLIMIT_FSIZE, &avant);
        std::signal(SIGXFSZ, signalAvant);
    } else {
        // The third argument names the file of the running program. Here it is the ".old" file,
        // which the replacement would have to overwrite to keep the former program, so it must
        // give up and leave that file as it was.
        fait = RemplacerProgramme(nouveau, cible, cible + QStringLiteral(".old"));
        QCOMPARE(lireFichier(cible + QStringLiteral(".old")), QByteArray("programme lancé à la main"));
    }
    QVERIFY(!fait);
    QCOMPARE(lireFichier(cible), kAncien);
    QVERIFY(QFileInfo(cible).isExecutable());
    // No half-written copy is left beside it.
    QStringList reste = QDir(d.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    reste.sort();
    QCOMPARE(reste, QStringList({"Zav_Ent", "Zav_Ent.old", "nouveau"}));
}

// A manifest archive whose "Version.ini" is declared over 64 KiB is refused before anything
// is unpacked: "001 ", nothing newer. Up to 64 KiB it is read as usual.
void TestMiseAJour::manifesteTropGros_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<int>("taille");
    QTest::addColumn<bool>("lu");
    // The limit is inclusive: 65536 bytes are read and 65537 refused. The other rows show that
    // neither the case of the name nor a high compression gets round it.
    QTest::newRow("64 Kio juste") << "Version.ini" << 64 * 1024 << true;
    QTest::newRow("un octet de plus") << "Version.ini" << 64 * 1024 + 1 << false;
    QTest::newRow("autre casse") << "VERSION.INI" << 64 * 1024 + 1 << false;
    QTest::newRow("100 Mio") << "Version.ini" << 100 * 1024 * 1024 << false;
}

void TestMiseAJour::manifesteTropGros()
{
    QFETCH(QString, nom);
    QFETCH(int, taille);
    QFETCH(bool, lu);
    Banc b(clePublique(QStringLiteral("editeur")));
    // The same version as the running program: a manifest read as newer shows both boxes.
    QByteArray ini = QStringLiteral("[DATEMAJ]\nMAJLE=%1\n[ZAV_ENT]\nVERSION=1.0.0.9\nTAILLE=-1\n").arg(jour("+1")).toUtf8();
    // Filler of exactly 80 bytes: 2 for "; ", 77 dashes and the line break. As comment lines they
    // leave the keys of the manifest unchanged.
    const QByteArray ligne = "; " + QByteArray(77, '-') + '\n';
    while (ini.size() + ligne.size() < taille)
        ini += ligne;
    // The loop stops with 1 to 80 bytes still to fill, so the count is never negative. With a
    // 63-byte header and a target of 65536, 818 lines bring the size to 65503; the last 33 bytes
    // are 32 semicolons and a line break.
    ini += QByteArray(taille - ini.size() - 1, ';') + '\n';
    QCOMPARE(ini.size(), taille);
    b.serveur.fichier(kChemin + QStringLiteral("Version.zip"), archiverManifeste(ini, nom));

    QElapsedTimer duree;
    duree.start();
    const bool finir = b.verifier();
    qInfo() << "vérification en" << duree.elapsed() << "ms";
    if (lu) {
        QCOMPARE(b.messages(), QStringList({"I:" + kDetectee, "I:" + kTerminee}));
        QVERIFY(finir);
        QCOMPARE(b.record(QStringLiteral("MAJLE")), jour("+1"));
    } else {
        QCOMPARE(b.messages(), QStringList{"E:001 Le fichier Version.ini dépasse la taille permise (64 Kio)."});
        QVERIFY(!finir);
        // An oversized manifest is recorded like one without a date, so a correct one published
        // later still counts as newer.
        QCOMPARE(b.record(QStringLiteral("MAJLE")), QStringLiteral("30/12/1899"));
        // The archive was downloaded but nothing came out of it: the declared size is checked
        // before unpacking.
        QCOMPARE(QDir(b.inst.install() + QStringLiteral("/TEMP")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Version.zip"});
    }
    b.verifierIntact();
}

// A manifest dated more than a year ahead is malformed: nothing newer, and its date is not
// recorded, so that it hides no later release. A record that far ahead, written by an earlier
// version from such a manifest, is no date of a check: the next manifest is newer than it.
void TestMiseAJour::dateLointaine_data()
{
    // Unlike in verifier_data(), both columns hold finished date texts and not offsets in days,
    // because fixed dates such as 31/12/9999 are needed.
    QTest::addColumn<QString>("majleLocal");
    QTest::addColumn<QString>("majleManifeste");
    QTest::addColumn<bool>("valable");
    // Eleven and thirteen months lie on either side of the one-year limit with a month to spare,
    // so the length of the months does not matter.
    const QString dansOnzeMois = texteDateParametres(QDate::currentDate().addMonths(11));
    const QString dansTreizeMois = texteDateParametres(QDate::currentDate().addMonths(13));
    QTest::newRow("31/12/9999") << jour("-40") << "31/12/9999" << false;
    QTest::newRow("dans treize mois") << jour("-40") << dansTreizeMois << false;
    QTest::newRow("dans onze mois") << jour("-40") << dansOnzeMois << true;
    // Such a record is not handled like a missing one. On a first start yesterday's manifest
    // brings nothing, whereas here a manifest ten days old still counts as newer.
    QTest::newRow("relevé au 31/12/9999") << "31/12/9999" << jour("-10") << true;
}

void TestMiseAJour::dateLointaine()
{
    QFETCH(QString, majleLocal);
    QFETCH(QString, majleManifeste);
    QFETCH(bool, valable);
    Banc b(clePublique(QStringLiteral("editeur")));
    ProfileFile(b.inst.ini()).writeString(QStringLiteral("DATEMAJ"), QStringLiteral("MAJLE"), majleLocal);
    b.serveur.fichier(kChemin + QStringLiteral("Version.zip"),
                      archiverManifeste(QStringLiteral("[DATEMAJ]\nMAJLE=%1\n[ZAV_ENT]\nVERSION=1.0.0.9\nTAILLE=-1\n").arg(majleManifeste)));
    const bool finir = b.verifier();
    if (valable) {
        QCOMPARE(b.messages(), QStringList({"I:" + kDetectee, "I:" + kTerminee}));
        QVERIFY(finir);
        QCOMPARE(b.record(QStringLiteral("MAJLE")), majleManifeste);
        QCOMPARE(b.record(QStringLiteral("MOISMAJ")), QString::number(QDate::currentDate().month()));
    } else {
        QCOMPARE(b.messages(),
                 QStringList{QStringLiteral("E:001 La date de la mise à jour (%1) n'est pas valable.").arg(majleManifeste)});
        QVERIFY(!finir);
        // The previous record stays as it was and no month is written, unlike the oversized
        // manifest, whose date is recorded as 30/12/1899.
        QCOMPARE(b.record(QStringLiteral("MAJLE")), majleLocal);
        QCOMPARE(b.record(QStringLiteral("MOISMAJ")), QStringLiteral("<absent>"));
    }
    b.verifierIntact();
}

// A program folder the user cannot write, the settings file beside the program with it: the
// update is said not installable once for each manifest date, nothing is fetched, and the
// program goes on instead of ending at every start.
void TestMiseAJour::dossierProtege()
{
    Banc b(clePublique(QStringLiteral("editeur")));
    const QString zavEnt = kChemin + QStringLiteral("Zav_Ent");
    // Publishes a manifest under the same address as the one before it, so that only the date
    // changes from one start to another.
    const auto publier = [&](const QString& date) {
        b.serveur.fichier(kChemin + QStringLiteral("Version.zip"),
                          archiverManifeste(QStringLiteral("[DATEMAJ]\nMAJLE=%1\n[ZAV_ENT]\nVERSION=1.0.0.10\nTAILLE=-1\n").arg(date)));
    };
    b.serveur.fichier(zavEnt, kNouveau);
    publier(jour("+1"));
    // Kept to show at the end that the settings file did not change by a single byte. What must be
    // remembered between starts has to be stored elsewhere.
    const QByteArray iniAvant = lireFichier(b.inst.ini());
    QStringList vus; // the boxes of each start
    {
        DossierProtege protege(b.inst.prog());
        // Makes sure that the protection really holds: under an account that can write in spite of
        // it, the rest would test an ordinary folder.
        QVERIFY2(!QFile(b.inst.prog() + QStringLiteral("/essai")).open(QIODevice::WriteOnly), "le dossier reste inscriptible");
        // One start: its boxes are joined into one text, with " (fin)" added if the program was to
        // end. The boxes are then cleared, so that the next start shows only its own.
        const auto demarrer = [&] {
            const bool finir = b.verifier();
            vus << b.messages().join(u'|') + (finir ? QStringLiteral(" (fin)") : QString());
            b.dialogs.messages.clear();
        };
        demarrer();
        demarrer();
        demarrer();
        // Another manifest date: said once again.
        publier(jour("+2"));
        demarrer();
    }
    // The two empty texts say two things: no box at the second and third starts, and no request to
    // end the program. The missing " (fin)" after the error boxes says the same of the other two.
    QCOMPARE(vus, QStringList({"E:" + kProtege, "", "", "E:" + kProtege}));
    QVERIFY(!b.serveur.demandes.contains(zavEnt));
    b.verifierIntact();
    QCOMPARE(lireFichier(b.inst.ini()), iniAvant);
    // The date last announced is kept in the user's own registry, which stays writable when the
    // program folder is not. The second date has replaced the first.
    QCOMPARE(RegistreUtilisateur(QStringLiteral("Software\\Orvane\\RORUZO")).readString(QStringLiteral("MiseAJour"), QStringLiteral("NonInstallable")),
             jour("+2"));
}

void TestMiseAJour::comparaisonVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("attendu");
    QTest::newRow("nombres, pas textes") << "1.0.0.10" << "1.0.0.9" << 1;
    QTest::newRow("égales") << "2.1.0.37" << "2.1.0.37" << 0;
    QTest::newRow("première composante") << "2.0.0.0" << "1.9.9.9" << 1;
    QTest::newRow("composantes manquantes comme 0") << "1.2" << "1.2.0.0" << 0;
    // Read in base ten, "010" is 10 and ranks above 9. Read as octal it would be 8 and rank below.
    QTest::newRow("zéros en tête") << "1.0.0.010" << "1.0.0.9" << 1;
    QTest::newRow("version vide plus basse") << "" << "0.0.0.1" << -1;
    QTest::newRow("texte qui n'est pas une version plus bas") << "1.0.0.x" << "0.0.0.1" << -1;
    QTest::newRow("deux textes invalides") << "abc" << "" << 0;
    // An ordinary number conversion would accept "+2" as 2, so the digits have to be checked
    // separately.
    QTest::newRow("signe refusé") << "+2.0" << "1.0" << -1;
}

void TestMiseAJour::comparaisonVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, attendu);
    QCOMPARE(ComparerVersions(a, b), attendu);
    // Swapping the arguments must reverse the sign, so each row also covers the opposite order.
    QCOMPARE(ComparerVersions(b, a), -attendu);
}

void TestMiseAJour::telechargementBorne_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<qint64>("tailleMax");
    QTest::addColumn<bool>("reussi");
    QTest::addColumn<QStringList>("demandes");
    QTest::newRow("fichier complet") << "fichier" << qint64(100) << true << QStringList{"/f"};
    // The limit is inclusive: 10 bytes pass under a limit of 10, and the next row refuses them
    // under 9.
    QTest::newRow("taille juste") << "fichier" << qint64(10) << true << QStringList{"/f"};
    QTest::newRow("longueur annoncée trop grande") << "fichier" << qint64(9) << false << QStringList{"/f"};
    // With no announced length there is nothing to refuse in advance; the bytes have to be counted
    // as they arrive and the copy stopped at the limit.
    QTest::newRow("sans longueur, coupé à la taille") << "sansFin" << qint64(100000) << false << QStringList{"/f"};
    QTest::newRow("serveur muet") << "muet" << qint64(100) << false << QStringList{"/f"};
    QTest::newRow("introuvable") << "absent" << qint64(100) << false << QStringList{"/f"};
    QTest::newRow("redirection sur le même hôte") << "redirection" << qint64(100) << true << QStringList{"/f", "/g/f"};
    QTest::newRow("redirection vers un autre hôte") << "autreHote" << qint64(100) << false << QStringList{"/f"};
    QTest::newRow("redirection vers un autre schéma") << "autreSchema" << qint64(100) << false << QStringList{"/f"};
    QTest::newRow("redirection vers un autre port") << "autrePort" << qint64(100) << false << QStringList{"/f"};
}

void TestMiseAJour::telechargementBorne()
{
    QFETCH(QString, cas);
    QFETCH(qint64, tailleMax);
    QFETCH(bool, reussi);
    QFETCH(QStringList, demandes);
    const QByteArray contenu = "0123456789";
    ServeurHttp serveur;
    ServeurHttp autrePort;
    // The target exists on the second server, so a redirection followed by mistake would succeed
    // and leave a trace in its list of requests.
    autrePort.fichier(QStringLiteral("/g/f"), contenu);
    if (cas == u"fichier")
        serveur.fichier(QStringLiteral("/f"), contenu);
    else if (cas == u"sansFin")
        serveur.sansFin(QStringLiteral("/f"));
    else if (cas == u"muet")
        serveur.muet(QStringLiteral("/f"));
    else if (cas == u"redirection")
        serveur.redirection(QStringLiteral("/f"), serveur.adresse() + QStringLiteral("/g/f"));
    else if (cas == u"autreHote")
        serveur.redirection(QStringLiteral("/f"), serveur.adresse(QStringLiteral("localhost")) + QStringLiteral("/g/f"));
    else if (cas == u"autreSchema")
        serveur.redirection(QStringLiteral("/f"), serveur.adresse().replace(QStringLiteral("http:"), QStringLiteral("https:")) + QStringLiteral("/g/f"));
    else if (cas == u"autrePort")
        serveur.redirection(QStringLiteral("/f"), autrePort.adresse() + QStringLiteral("/g/f"));
    // Served in every case, so that a refused redirection fails because of the rule and not
    // because its target is missing.
    serveur.fichier(QStringLiteral("/g/f"), contenu);

    QTemporaryDir d;
    // A file of an earlier attempt never passes for this one.
    QVERIFY(ecrireFichier(d.filePath(QStringLiteral("f")), "ancien"));
    // No progress display, and a silence limit of 300 ms, which keeps the "muet" case short.
    TelechargementHttp t(nullptr, 300ms);
    QString erreur;
    try {
        t.copier(QUrl(serveur.adresse() + QStringLiteral("/f")), d.path(), tailleMax);
    } catch (const ErreurTelechargement& e) {
        erreur = e.message();
    }
    QCOMPARE(erreur.isEmpty(), reussi);
    QCOMPARE(serveur.demandes, demandes);
    // After a failure the name must be free: the "ancien" written beforehand has to be gone as
    // well, or a caller could take it for the file requested.
    QCOMPARE(QFileInfo::exists(d.filePath(QStringLiteral("f"))), reussi);
    if (reussi)
        QCOMPARE(lireFichier(d.filePath(QStringLiteral("f"))), contenu);
    // Hidden files are counted, so a partial copy kept under another name would be noticed too.
    QCOMPARE(QDir(d.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), reussi ? 1 : 0);
    QVERIFY(autrePort.demandes.isEmpty());
}

// A server that is never silent long enough but sends too slowly: the copy has a deadline,
// its announced size at the lowest rate accepted, never less than the least delay.
void TestMiseAJour::delaiGlobal_data()
{
    QTest::addColumn<int>("octets");
    QTest::addColumn<int>("intervalle"); // ms between two bytes
    QTest::addColumn<bool>("reussi");
    // 100 bytes at 50 bytes/s: 2 s allowed.
    QTest::newRow("plus lent que le débit minimal") << 100 << 30 << false;
    QTest::newRow("dans le délai de sa taille") << 100 << 10 << true;
    // 10 bytes: 0.2 s at that rate, the least delay of 0.5 s applies.
    QTest::newRow("délai minimal") << 10 << 80 << false;
}

void TestMiseAJour::delaiGlobal()
{
    QFETCH(int, octets);
    QFETCH(int, intervalle);
    QFETCH(bool, reussi);
    ServeurHttp serveur;
    const QByteArray contenu(octets, 'g');
    serveur.goutteAGoutte(QStringLiteral("/f"), contenu, intervalle);
    QTemporaryDir d;
    // Silence limit 300 ms, least delay 500 ms, lowest rate 50 bytes per second. The intervals of
    // 30, 10 and 80 ms never reach the silence limit, so only the deadline can stop the copy: 100
    // bytes take about 3 s or 1 s against 2 s allowed, and 10 bytes about 0.8 s against 0.5 s.
    TelechargementHttp t(nullptr, 300ms, 500ms, 50);
    QString erreur;
    QElapsedTimer duree;
    duree.start();
    try {
        t.copier(QUrl(serveur.adresse() + QStringLiteral("/f")), d.path(), 1000);
    } catch (const ErreurTelechargement& e) {
        erreur = e.message();
    }
    qInfo() << "copie finie en" << duree.elapsed() << "ms" << erreur;
    QCOMPARE(erreur.isEmpty(), reussi);
    if (reussi)
        QCOMPARE(lireFichier(d.filePath(QStringLiteral("f"))), contenu);
    else
        QVERIFY2(erreur.startsWith(QStringLiteral("Le téléchargement de f n'a pas abouti en")), qPrintable(erreur));
    QCOMPARE(QFileInfo::exists(d.filePath(QStringLiteral("f"))), reussi);
}

// With "--remplacer-en-boucle DOSSIER": the child of remplacementInterrompu, which puts
// DOSSIER/A and DOSSIER/B in turn in place of DOSSIER/prog/Zav_Ent until it is killed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Handled before QTest sees the arguments, as it would reject an option it does not know.
    if (argc == 3 && qstrcmp(argv[1], "--remplacer-en-boucle") == 0) {
        const QString d = QFile::decodeName(argv[2]);
        std::fputs("pret\n", stdout);
        // Standard output is buffered when it goes to a pipe. Without the flush the word would
        // stay in the child, and the parent would wait for it in vain.
        std::fflush(stdout);
        // The loop has no end of its own: the parent's kill stops it. It begins with B because the
        // first child finds A in place, so its first replacement already changes the file.
        for (int i = 0;; ++i) {
            if (!RemplacerProgramme(d + (i % 2 ? QStringLiteral("/A") : QStringLiteral("/B")), d + QStringLiteral("/prog/Zav_Ent"), QString()))
                return 1;
        }
    }
    TestMiseAJour t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_miseajour.moc"
