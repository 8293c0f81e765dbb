// The monthly update check against a real HTTP server on 127.0.0.1, with releases signed by
// the minisign tool itself under throw-away keys: what is fetched, which boxes the user
// sees, what the program folder holds afterwards and the record written.
#include "ServeurHttp.h"
#include "TestDialogs.h"
#include "TestInstall.h"
#include "platform/ProfileFile.h"
#include "platform/reseau/TelechargementHttp.h"
#include "update/MiseAJour.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

const QString kChemin = QStringLiteral("/Orvane/ZAV_ENT/");
const QByteArray kAncien = "programme 1.0.0.9\n";
const QByteArray kNouveau = "programme 1.0.0.10, nouvelle version\n";
const QString kDetectee = QStringLiteral("Le programme a détecté une mise à jour, elle va être installée.");
const QString kTerminee = QStringLiteral("Mise à jour terminée.\nPour qu'elle soit active, il est nécéssaire de redémarrer le programme.");
const QString kRefusee = QStringLiteral("Une erreur est survenue pendant le téléchargement de la mise à jour !");

QByteArray lire(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ecrire(const QString& chemin, const QByteArray& contenu)
{
    QFile f(chemin);
    return f.open(QIODevice::WriteOnly) && f.write(contenu) == contenu.size();
}

bool lancer(const QString& programme, const QStringList& arguments, const QString& dossier = QString())
{
    QProcess p;
    p.setWorkingDirectory(dossier);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programme, arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << programme << arguments << p.readAll();
        return false;
    }
    return true;
}

// "+1", "-40": that many days from today in the settings' form; "" stays "".
QString jour(const QString& decalage)
{
    return decalage.isEmpty() ? QString() : texteDateParametres(QDate::currentDate().addDays(decalage.toInt()));
}

// Cancels the copy of one file at its first bytes, as a user pressing "Annuler".
struct ProgressionDouble : ProgressionTelechargement {
    QString annulerPour;
    QStringList debuts;
    QString courant;
    bool arret = false;
    void debut(const QString& fichier) override
    {
        debuts << fichier;
        courant = fichier;
        arret = false;
    }
    void avancement(qint64 recus, qint64) override
    {
        if (courant == annulerPour && recus > 0)
            arret = true;
    }
    bool annule() override { return arret; }
    void fin() override {}
};

enum Issue { Rien, Installe, Refuse, MemeVersion };

} // namespace

class TestMiseAJour : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_cles;
    QString cle(const QString& nom) const { return m_cles.filePath(nom); }
    QString clePublique(const QString& nom) const
    {
        return QString::fromUtf8(lire(cle(nom) + QStringLiteral(".pub")).split('\n').value(1)).trimmed();
    }
    // The maker's "minisign -S -t ..." on a copy of `contenu`.
    QByteArray signer(const QByteArray& contenu, const QString& nomCle, const QString& commentaire, bool ancienneForme)
    {
        const QString f = m_cles.filePath(QStringLiteral("a-signer"));
        QFile::remove(f + QStringLiteral(".minisig"));
        if (!ecrire(f, contenu))
            return {};
        QStringList args{"-S", "-s", cle(nomCle) + QStringLiteral(".key"), "-m", f, "-t", commentaire};
        if (ancienneForme)
            args << "-l";
        if (!lancer(QStringLiteral("minisign"), args))
            return {};
        return lire(f + QStringLiteral(".minisig"));
    }
    // Version.zip as the maker's zip tool makes it.
    QByteArray manifeste(const QString& ini)
    {
        QTemporaryDir d;
        if (!ecrire(d.filePath(QStringLiteral("Version.ini")), ini.toUtf8())
            || !lancer(QStringLiteral("zip"), {"-q", "Version.zip", "Version.ini"}, d.path()))
            return {};
        return lire(d.filePath(QStringLiteral("Version.zip")));
    }

    struct Banc {
        TestInstall inst;
        ServeurHttp serveur;
        TestDialogs dialogs;
        ProgressionDouble progression;
        TelechargementHttp telechargement{&progression, 2s};
        QString versionCourante = QStringLiteral("1.0.0.9");

        Banc(const QString& cle)
        {
            ecrire(programme(), kAncien);
            ProfileFile ini(inst.ini());
            ini.writeString(QStringLiteral("MAJ"), QStringLiteral("SERVEUR"), serveur.adresse() + QStringLiteral("/"));
            ini.writeString(QStringLiteral("MAJ"), QStringLiteral("CLE"), cle);
        }
        QString programme() const { return inst.prog() + QStringLiteral("/Zav_Ent"); }
        bool verifier()
        {
            MiseAJour maj(ReglagesMiseAJour::lire(inst.install(), inst.prog(), versionCourante), telechargement, dialogs);
            return maj.VerifierMaj();
        }
        QStringList messages() const
        {
            QStringList r;
            for (const auto& m : dialogs.messages)
                r << (m.kind == Dialogs::Kind::Error ? QStringLiteral("E:") : QStringLiteral("I:")) + m.text;
            return r;
        }
        QString record(const QString& cle) const
        {
            return ProfileFile(inst.ini()).readString(QStringLiteral("DATEMAJ"), cle, QStringLiteral("<absent>"));
        }
        QStringList dossierProgramme() const
        {
            QStringList r = QDir(inst.prog()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
            r.sort();
            return r;
        }
        // The program folder as the update found it: the old file alone, intact.
        void verifierIntact() const
        {
            QCOMPARE(dossierProgramme(), QStringList({"Unit.lst", "ZAV_ENT.INI", "Zav_Ent"}));
            QCOMPARE(lire(programme()), kAncien);
        }
    };

private Q_SLOTS:
    void initTestCase();
    void verifier_data();
    void verifier();
    void sansServeur();
    void serveurInjoignable();
    void annulation();
    void manifesteDangereux();
    void copieEchouee();
    void comparaisonVersions_data();
    void comparaisonVersions();
    void telechargementBorne_data();
    void telechargementBorne();
    void delaiGlobal_data();
    void delaiGlobal();
};

void TestMiseAJour::initTestCase()
{
    QVERIFY(m_cles.isValid());
    for (const char* nom : {"editeur", "autre"})
        QVERIFY(lancer(QStringLiteral("minisign"), {"-G", "-W", "-f", "-p", cle(QLatin1String(nom)) + QStringLiteral(".pub"), "-s",
                                                    cle(QLatin1String(nom)) + QStringLiteral(".key")}));
    QVERIFY(clePublique(QStringLiteral("editeur")).startsWith(QStringLiteral("RW")));
}

void TestMiseAJour::verifier_data()
{
    QTest::addColumn<QString>("majleLocal");      // days from today, "" absent
    QTest::addColumn<QString>("majleManifeste");  // days from today, "" absent
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("taille");          // "juste", "juste+1", "juste-1", "-1", "" absent
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("versionCourante");
    QTest::addColumn<int>("issue");

    const QString v10 = QStringLiteral("1.0.0.10");
    const QString v9 = QStringLiteral("1.0.0.9");
    const QString j = QStringLiteral("juste");
    const QString ok = QStringLiteral("bonne");
    QTest::newRow("premier démarrage, manifeste d'hier") << "" << "-1" << v10 << j << ok << v9 << int(Rien);
    QTest::newRow("premier démarrage, manifeste de demain") << "" << "+1" << v10 << j << ok << v9 << int(Installe);
    QTest::newRow("manifeste plus récent que la dernière vérification") << "-40" << "-10" << v10 << j << ok << v9 << int(Installe);
    QTest::newRow("manifeste de la même date") << "-10" << "-10" << v10 << j << ok << v9 << int(Rien);
    QTest::newRow("manifeste sans date") << "-10" << "" << v10 << j << ok << v9 << int(Rien);
    QTest::newRow("même version") << "-40" << "-10" << v9 << j << ok << v9 << int(MemeVersion);
    QTest::newRow("1.0.0.9 ne remplace pas 1.0.0.10") << "-40" << "-10" << v9 << j << ok << v10 << int(MemeVersion);
    QTest::newRow("programme sans version") << "-40" << "-10" << v10 << j << ok << "" << int(Installe);
    QTest::newRow("TAILLE -1") << "-40" << "-10" << v10 << "-1" << ok << v9 << int(Installe);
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
    if (!majleLocal.isEmpty())
        ProfileFile(b.inst.ini()).writeString(QStringLiteral("DATEMAJ"), QStringLiteral("MAJLE"), jour(majleLocal));

    QString ini = QStringLiteral("[DATEMAJ]\r\nMAJLE=%1\r\n[ZAV_ENT]\r\nVERSION=%2\r\n").arg(jour(majleManifeste), version);
    if (taille == u"juste")
        ini += QStringLiteral("TAILLE=%1\r\n").arg(kNouveau.size());
    else if (taille == u"juste+1")
        ini += QStringLiteral("TAILLE=%1\r\n").arg(kNouveau.size() + 1);
    else if (taille == u"juste-1")
        ini += QStringLiteral("TAILLE=%1\r\n").arg(kNouveau.size() - 1);
    else if (!taille.isEmpty())
        ini += QStringLiteral("TAILLE=%1\r\n").arg(taille);
    b.serveur.fichier(kChemin + QStringLiteral("Version.zip"), manifeste(ini));

    const bool autreVersion = signature == u"autre version" || signature == u"commentaire changé";
    const QString commentaire = QStringLiteral("Zav_Ent ") + (autreVersion ? QStringLiteral("1.0.0.11") : version);
    QByteArray sig = signer(kNouveau, signature == u"autre signataire" ? QStringLiteral("autre") : QStringLiteral("editeur"),
                            commentaire, signature == u"ancienne");
    QVERIFY(sig.contains("trusted comment: " + commentaire.toUtf8()));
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
        QCOMPARE(b.serveur.demandes, QStringList{version_zip});
        QVERIFY(finir);
        b.verifierIntact();
        break;
    case Installe: {
        QCOMPARE(b.messages(), QStringList({"I:" + kDetectee, "I:" + kTerminee}));
        QCOMPARE(b.serveur.demandes, QStringList({version_zip, kChemin + "Zav_Ent", kChemin + "Zav_Ent.minisig"}));
        QVERIFY(finir);
        QCOMPARE(lire(b.programme()), kNouveau);
        QVERIFY(QFileInfo(b.programme()).isExecutable());
        QCOMPARE(lire(b.programme() + QStringLiteral(".old")), kAncien);
        QCOMPARE(b.dossierProgramme(), QStringList({"Unit.lst", "ZAV_ENT.INI", "Zav_Ent", "Zav_Ent.old"}));
        break;
    }
    case Refuse:
        QCOMPARE(b.messages(), QStringList({"I:" + kDetectee, "E:" + kRefusee}));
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
    ProfileFile(b.inst.ini()).writeString(QStringLiteral("MAJ"), QStringLiteral("SERVEUR"), QString());
    const QString reste = b.programme() + QStringLiteral(".old");
    const QString aLUtilisateur = b.inst.install() + QStringLiteral("/DEVIS/a.OLD");
    QVERIFY(ecrire(reste, "x"));
    QVERIFY(ecrire(aLUtilisateur, "x"));
    QVERIFY(!b.verifier());
    QVERIFY(b.messages().isEmpty());
    QCOMPARE(b.record(QStringLiteral("MOISMAJ")), QStringLiteral("<absent>"));
    // The clean-up still runs, on the program's own leftovers only.
    QVERIFY(!QFileInfo::exists(reste));
    QVERIFY(QFileInfo::exists(aLUtilisateur));
}

void TestMiseAJour::serveurInjoignable()
{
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
                      manifeste(QStringLiteral("[DATEMAJ]\nMAJLE=%1\n[ZAV_ENT]\nVERSION=1.0.0.10\nTAILLE=-1\n").arg(jour("+1"))));
    b.serveur.sansFin(kChemin + QStringLiteral("Zav_Ent"));
    b.progression.annulerPour = QStringLiteral("Zav_Ent");
    QVERIFY(b.verifier());
    QCOMPARE(b.messages(), QStringList({"I:" + kDetectee, "E:" + kRefusee}));
    b.verifierIntact();
    QVERIFY(!QFileInfo::exists(b.inst.install() + QStringLiteral("/TEMP/Zav_Ent")));
    QCOMPARE(b.record(QStringLiteral("MAJLE")), jour("+1"));
}

// A manifest archive is unpacked like a quote package: an entry that leaves the temporary
// folder refuses the whole archive, and nothing of it is written.
void TestMiseAJour::manifesteDangereux()
{
    Banc b(clePublique(QStringLiteral("editeur")));
    QTemporaryDir d;
    const QString archive = d.filePath(QStringLiteral("Version.zip"));
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr('Version.ini', '[DATEMAJ]\\nMAJLE=%1\\n[ZAV_ENT]\\nVERSION=1.0.0.10\\nTAILLE=-1\\n')\n"
        "    z.writestr('../../prog/Zav_Ent', 'pas signé')\n").arg(jour("+1"));
    QVERIFY(lancer(QStringLiteral("python3"), {"-c", script, archive}));
    b.serveur.fichier(kChemin + QStringLiteral("Version.zip"), lire(archive));
    QVERIFY(!b.verifier());
    const QStringList m = b.messages();
    QCOMPARE(m.size(), 2);
    QVERIFY2(m[0].startsWith(QStringLiteral("E:00M2 ")), qPrintable(m[0]));
    QCOMPARE(m[1], QStringLiteral("E:001 Version.zip ne contient pas Version.ini."));
    b.verifierIntact();
    QVERIFY(!QFileInfo::exists(b.inst.install() + QStringLiteral("/TEMP/Version.ini")));
    QCOMPARE(b.record(QStringLiteral("MAJLE")), QStringLiteral("30/12/1899"));
}

// The running file has taken the name "Zav_Ent.old" when the copy fails: it gets its name back.
void TestMiseAJour::copieEchouee()
{
    Banc b(clePublique(QStringLiteral("editeur")));
    b.serveur.fichier(kChemin + QStringLiteral("Version.zip"),
                      manifeste(QStringLiteral("[DATEMAJ]\nMAJLE=%1\n[ZAV_ENT]\nVERSION=1.0.0.10\nTAILLE=-1\n").arg(jour("+1"))));
    b.serveur.fichier(kChemin + QStringLiteral("Zav_Ent"), kNouveau);
    b.serveur.fichier(kChemin + QStringLiteral("Zav_Ent.minisig"),
                      signer(kNouveau, QStringLiteral("editeur"), QStringLiteral("Zav_Ent 1.0.0.10"), false));
    // A folder stands where the new file is written beside the running one.
    const QString enTravers = b.programme() + QStringLiteral(".nouveau");
    QVERIFY(QDir().mkpath(enTravers + QStringLiteral("/x")));
    QVERIFY(b.verifier());
    QCOMPARE(b.messages(), QStringList({"I:" + kDetectee, "E:" + kRefusee}));
    QCOMPARE(lire(b.programme()), kAncien);
    QVERIFY(!QFileInfo::exists(b.programme() + QStringLiteral(".old")));
    // The record is written after a failed installation too.
    QCOMPARE(b.record(QStringLiteral("MAJLE")), jour("+1"));
    QCOMPARE(b.record(QStringLiteral("MOISMAJ")), QString::number(QDate::currentDate().month()));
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
    QTest::newRow("zéros en tête") << "1.0.0.010" << "1.0.0.9" << 1;
    QTest::newRow("version vide plus basse") << "" << "0.0.0.1" << -1;
    QTest::newRow("texte qui n'est pas une version plus bas") << "1.0.0.x" << "0.0.0.1" << -1;
    QTest::newRow("deux textes invalides") << "abc" << "" << 0;
    QTest::newRow("signe refusé") << "+2.0" << "1.0" << -1;
}

void TestMiseAJour::comparaisonVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, attendu);
    QCOMPARE(ComparerVersions(a, b), attendu);
    QCOMPARE(ComparerVersions(b, a), -attendu);
}

void TestMiseAJour::telechargementBorne_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<qint64>("tailleMax");
    QTest::addColumn<bool>("reussi");
    QTest::addColumn<QStringList>("demandes");
    QTest::newRow("fichier complet") << "fichier" << qint64(100) << true << QStringList{"/f"};
    QTest::newRow("taille juste") << "fichier" << qint64(10) << true << QStringList{"/f"};
    QTest::newRow("longueur annoncée trop grande") << "fichier" << qint64(9) << false << QStringList{"/f"};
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
    serveur.fichier(QStringLiteral("/g/f"), contenu);

    QTemporaryDir d;
    // A file of an earlier attempt never passes for this one.
    QVERIFY(ecrire(d.filePath(QStringLiteral("f")), "ancien"));
    TelechargementHttp t(nullptr, 300ms);
    QString erreur;
    try {
        t.copier(QUrl(serveur.adresse() + QStringLiteral("/f")), d.path(), tailleMax);
    } catch (const ErreurTelechargement& e) {
        erreur = e.message();
    }
    QCOMPARE(erreur.isEmpty(), reussi);
    QCOMPARE(serveur.demandes, demandes);
    QCOMPARE(QFileInfo::exists(d.filePath(QStringLiteral("f"))), reussi);
    if (reussi)
        QCOMPARE(lire(d.filePath(QStringLiteral("f"))), contenu);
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
        QCOMPARE(lire(d.filePath(QStringLiteral("f"))), contenu);
    else
        QVERIFY2(erreur.startsWith(QStringLiteral("Le téléchargement de f n'a pas abouti en")), qPrintable(erreur));
    QCOMPARE(QFileInfo::exists(d.filePath(QStringLiteral("f"))), reussi);
}


QTEST_GUILESS_MAIN(TestMiseAJour)
#include "tst_miseajour.moc"
