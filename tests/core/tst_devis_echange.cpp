// devis charger / devis reponse, run as a user runs them. The tool reads the settings file
// beside itself, so each case runs its own copy in a throw-away program folder.
#include "Fichiers.h"
#include "Processus.h"
#include "platform/ProfileFile.h"
#include "platform/SqlEngine.h"
#include "platform/ZipArchive.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The sample archive, its folder under DEVIS and the REPONSE_ archives all carry this name, so the
// expected paths are built from it.
const QString kNom = QStringLiteral("14 0010_3_CHARPENTE BOIS");

// A program folder holding a copy of the tool, and an installation prepared by it.
class Poste {
public:
    // The tool is set up in prog() first, then run once to create the installation. A failure is
    // only recorded in installe, because a constructor cannot use the Qt Test checks.
    Poste() : m_outil(prog()) { installe = devis({QStringLiteral("installer"), install()}).code == 0; }

    QString prog() const { return m_tmp.filePath(QStringLiteral("prog")); }
    QString install() const { return m_tmp.filePath(QStringLiteral("ZAV_ENT")); }
    QString ini() const { return prog() + QStringLiteral("/ZAV_ENT.INI"); }
    QString exemple() const { return install() + QStringLiteral("/EXEMPLES/") + kNom + QStringLiteral(".zip"); }
    QString dossierDevis() const { return install() + QStringLiteral("/DEVIS/") + kNom; }
    QString reponses() const { return install() + QStringLiteral("/REPONSES"); }

    Sortie devis(const QStringList& args) const { return m_outil.lancer(args); }

    // The price of the first article, read or written straight in the table file.
    QVariant prix(const std::optional<double>& nouveau = std::nullopt) const
    {
        // Goes to the table file without running the tool, so the tests see what is really stored
        // and can change a price between two runs.
        SqlConnection c;
        c.open(dossierDevis() + QStringLiteral("/D2.EDBTbl"), false);
        EdbQuery q;
        q.setConnection(&c);
        // Rows with a Unite are the articles, and the smallest Ligne among them is the first one
        // of the quote.
        const QString premier = QStringLiteral("(SELECT MIN(Ligne) FROM D2 WHERE Unite IS NOT NULL)");
        if (nouveau) {
            q.setSql(QStringLiteral("UPDATE D2 SET P1 = :p WHERE Ligne = ") + premier);
            q.setParam(QStringLiteral(":p"), *nouveau);
            q.execSql();
        }
        // Read back even after a write, so a call with a price returns what the table now holds.
        // An unpriced article gives a null value.
        q.setSql(QStringLiteral("SELECT P1 FROM D2 WHERE Ligne = ") + premier);
        q.open();
        return q.value(QStringLiteral("P1"));
    }

    // Prices every article but the last `laisses` ones, straight in the table file; returns
    // those left unpriced as "code libellé", in the order of the quote.
    QStringList laisserNonChiffres(int laisses) const
    {
        SqlConnection c;
        c.open(dossierDevis() + QStringLiteral("/D2.EDBTbl"), false);
        EdbQuery q;
        q.setConnection(&c);
        // Everything is priced first and the last articles are cleared afterwards, so the outcome
        // does not depend on earlier prices. With laisses at 0 the LIMIT selects nothing and the
        // whole quote stays priced.
        q.setSql(QStringLiteral("UPDATE D2 SET P1 = 3.5 WHERE Unite IS NOT NULL"));
        q.execSql();
        q.setSql(QStringLiteral("SELECT Ligne, Code, Libelle FROM D2 WHERE Unite IS NOT NULL ORDER BY Ligne DESC LIMIT %1").arg(laisses));
        q.open();
        QStringList liste;
        QList<qint64> lignes;
        // The rows come from last to first, so prepending restores the order of the quote. The
        // line numbers are collected before any update because q is used again for the updates.
        for (q.first(); !q.eof(); q.next()) {
            liste.prepend(q.text(QStringLiteral("Code")) + QLatin1Char(' ') + q.text(QStringLiteral("Libelle")));
            lignes << q.value(QStringLiteral("Ligne")).toLongLong();
        }
        for (qint64 l : lignes) {
            q.setSql(QStringLiteral("UPDATE D2 SET P1 = NULL WHERE Ligne = %1").arg(l));
            q.execSql();
        }
        return liste;
    }

    bool installe = false;

private:
    // Must stay declared before m_outil: members are built in declaration order, and prog(), which
    // builds m_outil, needs the temporary folder. Destruction runs the other way, so the folder
    // goes last.
    QTemporaryDir m_tmp;
    OutilDevis m_outil;
};

QString derniereLigne(const QString& texte)
{
    // Trimmed first, otherwise the final newline would make the last line empty. The tool prints
    // the resulting path last, after its messages.
    return texte.trimmed().split(QLatin1Char('\n')).constLast();
}

}  // namespace

class TstDevisEchange : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The quote is attached as the program attaches it: the next start shows it.
    void charger()
    {
        Poste poste;
        QVERIFY(poste.installe);
        const Sortie r = poste.devis({QStringLiteral("charger"), poste.exemple()});
        QVERIFY2(r.code == 0, qPrintable(r.erreurs));
        QCOMPARE(derniereLigne(r.sortie), poste.dossierDevis());
        ProfileFile ini(poste.ini());
        QCOMPARE(ini.readString("TABLE", "DEVIS"), poste.dossierDevis());
        QCOMPARE(ini.readString("TABLE", "TABLE"), QStringLiteral("D2"));
        QCOMPARE(ini.readString("TABLE", "RENO"), QStringLiteral("1"));
        QCOMPARE(ini.readString("TABLE", "AJOUT"), QStringLiteral("1"));
        QCOMPARE(ini.readString("TABLE", "QUANTITE"), QStringLiteral("1"));

        // The engine is started on the installation's own configuration folder to check that the
        // quote was registered there, not just written in the settings.
        EdbEngine moteur;
        moteur.setConfigFolder(poste.install() + QStringLiteral("/ELEVATEDB"));
        moteur.setSettings(EngineSettings::defaults());
        moteur.start();
        // The registered name uses only the start of the package name, 14 0010_3. A missing
        // registration becomes an empty string and fails the comparison.
        QCOMPARE(moteur.registeredPath(QStringLiteral("RORUZO_14 0010_3")).value_or(QString()), poste.dossierDevis());
    }

    void chargerDeNouveau_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("prixGarde");
        QTest::newRow("sans option : refusé") << "" << 1 << true;
        QTest::newRow("--garder") << "--garder" << 0 << true;
        QTest::newRow("--ecraser") << "--ecraser" << 0 << false;
    }

    void chargerDeNouveau()
    {
        QFETCH(QString, option);
        QFETCH(int, code);
        QFETCH(bool, prixGarde);
        Poste poste;
        QCOMPARE(poste.devis({QStringLiteral("charger"), poste.exemple()}).code, 0);
        // The price serves as a marker. The sample has none, so after the second load a null price
        // means the table was replaced and 12.5 means it was kept.
        QCOMPARE(poste.prix(12.5).toDouble(), 12.5);
        // A value the tool would not write itself: a successful load must replace it with the
        // folder, and a refused one must leave it. The snapshot is taken after this change so that
        // it includes it.
        ProfileFile(poste.ini()).writeString("TABLE", "DEVIS", QStringLiteral("avant"));
        const QByteArray avant = lireFichier(poste.ini());

        QStringList args{QStringLiteral("charger"), poste.exemple()};
        if (!option.isEmpty())
            args << option;
        const Sortie r = poste.devis(args);
        QVERIFY2(r.code == code, qPrintable(r.erreurs));
        QCOMPARE(poste.prix().isNull(), !prixGarde);
        // On a refusal the settings must be identical byte for byte; on success the quote must be
        // attached again, whether its prices were kept or not.
        if (code != 0) {
            QVERIFY2(r.erreurs.contains(QStringLiteral("existe déjà")), qPrintable(r.erreurs));
            QCOMPARE(lireFichier(poste.ini()), avant);
        } else {
            QCOMPARE(ProfileFile(poste.ini()).readString("TABLE", "DEVIS"), poste.dossierDevis());
        }
    }

    void chargerRefuse_data()
    {
        // The first argument is a bare file name, since the program folder does not exist yet when
        // the rows are built. chargerRefuse() puts the folder in front of it.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("réponse archivée") << QStringList{"REPONSE_" + kNom + ".zip"} << 1
                                          << "Vous ne pouvez pas charger un fichier de réponse archivé !";
        QTest::newRow("absent") << QStringList{kNom + ".zip"} << 1 << "n'existe pas";
        // Code 2 is for a wrong command line, code 1 for a load that was refused.
        QTest::newRow("deux options") << QStringList{kNom + ".zip", "--garder", "--ecraser"} << 2 << "Usage";
    }

    void chargerRefuse()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        Poste poste;
        const QString dossier = QFileInfo(poste.exemple()).path() + QLatin1Char('/');
        // A copy of the valid sample, so the name alone is the reason for refusing it.
        QFile::copy(poste.exemple(), dossier + QStringLiteral("REPONSE_") + kNom + QStringLiteral(".zip"));
        const QByteArray avant = lireFichier(poste.ini());
        // The REPONSE_ copy is looked for where it exists; the other rows point to a subfolder
        // that does not. The row with two options therefore also shows that the usage error comes
        // before the missing file.
        args[0].prepend(args.first().startsWith(QLatin1String("REPONSE")) ? dossier : dossier + QStringLiteral("absent/"));
        const Sortie r = poste.devis(QStringList{QStringLiteral("charger")} + args);
        QCOMPARE(r.code, code);
        QVERIFY2((r.sortie + r.erreurs).contains(message), qPrintable(r.sortie + r.erreurs));
        QCOMPARE(lireFichier(poste.ini()), avant);
    }

    // A package whose table carries a trigger, over the folder of the same quote with
    // --ecraser: refused before the folder, its prices or the settings change.
    void chargerPaquetPiege()
    {
        Poste poste;
        QCOMPARE(poste.devis({QStringLiteral("charger"), poste.exemple()}).code, 0);
        QCOMPARE(poste.prix(12.5).toDouble(), 12.5);
        const QByteArray avant = lireFichier(poste.ini());

        QTemporaryDir tmp;
        const QString contenu = tmp.filePath(QStringLiteral("contenu"));
        {
            // The inner block closes the archive and the table connection before the folder is
            // zipped again, so the trigger is in the file that gets packed.
            ZipArchive exemple;
            exemple.openExisting(poste.exemple());
            exemple.extractAll(contenu);
            SqlConnection table;
            table.open(contenu + QStringLiteral("/D2.EDBTbl"), false);
            table.exec(QStringLiteral("CREATE TRIGGER t AFTER UPDATE ON D2 BEGIN UPDATE D2 SET Libelle = 'x'; END"));
        }
        // Same name as the sample, so the package targets the folder that is already loaded, with
        // the 12.5 price in it.
        const QString piege = tmp.filePath(kNom + QStringLiteral(".zip"));
        ZipArchive zip;
        zip.create(piege);
        zip.addFiles(contenu, QStringLiteral("*"));
        zip.close();

        const Sortie r = poste.devis({QStringLiteral("charger"), piege, QStringLiteral("--ecraser")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.erreurs.contains(QStringLiteral("Le paquet n'a pas été chargé."))
                     && r.erreurs.contains(QStringLiteral("déclencheur")),
                 qPrintable(r.erreurs));
        QCOMPARE(poste.prix().toDouble(), 12.5);
        QCOMPARE(lireFichier(poste.ini()), avant);
        // Hidden entries are listed too, so a working folder left behind by the refused load would
        // show up here.
        QCOMPARE(QDir(poste.install() + QStringLiteral("/DEVIS")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{kNom});
    }

    void reponse()
    {
        Poste poste;
        ProfileFile(poste.ini()).writeString("PARAMETRES", "ENT", QStringLiteral("Charpentes Martin"));
        QCOMPARE(poste.devis({QStringLiteral("charger"), poste.exemple()}).code, 0);
        // Every article gets a price, otherwise the reply would be refused for unpriced articles,
        // as in reponseNonChiffres().
        poste.laisserNonChiffres(0);

        // Company from the settings by default.
        Sortie r = poste.devis({QStringLiteral("reponse")});
        QVERIFY2(r.code == 0, qPrintable(r.erreurs));
        const QString archive = poste.reponses() + QStringLiteral("/REPONSE_") + kNom + QStringLiteral("_Charpentes Martin.zip");
        QCOMPARE(derniereLigne(r.sortie), archive);
        QVERIFY(r.sortie.contains(QStringLiteral("Le fichier à envoyer au Maitre d'Oeuvre est le fichier REPONSE_")));
        QVERIFY(QFileInfo::exists(archive));

        r = poste.devis({QStringLiteral("reponse"), QStringLiteral("--entreprise"), QStringLiteral("A/B: l'entreprise")});
        QVERIFY2(r.code == 0, qPrintable(r.erreurs));
        // The slash, the colon and the apostrophe each become an underscore and the spaces stay:
        // A/B: l'entreprise gives A_B_ l_entreprise.
        QCOMPARE(derniereLigne(r.sortie), poste.reponses() + QStringLiteral("/REPONSE_") + kNom + QStringLiteral("_A_B_ l_entreprise.zip"));

        // An existing archive: replaced only with --ecraser.
        poste.prix(7.25);
        const QByteArray premiere = lireFichier(archive);
        r = poste.devis({QStringLiteral("reponse")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.erreurs.contains(QStringLiteral("existe déjà")), qPrintable(r.erreurs));
        QCOMPARE(lireFichier(archive), premiere);
        r = poste.devis({QStringLiteral("reponse"), QStringLiteral("--ecraser")});
        QVERIFY2(r.code == 0, qPrintable(r.erreurs));
        QVERIFY(lireFichier(archive) != premiere);
        // The program's question about replacing the file must not appear on either output, as the
        // option already answers it.
        QVERIFY(!r.sortie.contains(QStringLiteral("Voulez-vous")) && !r.erreurs.contains(QStringLiteral("Voulez-vous")));
    }

    void reponseNonChiffres_data()
    {
        QTest::addColumn<int>("laisses");
        QTest::addColumn<bool>("forcer");
        QTest::newRow("trois : refusée") << 3 << false;
        QTest::newRow("trois, --forcer : enregistrée") << 3 << true;
        // 51 is the number of articles in the sample, so nothing is priced in this row and the
        // next.
        QTest::newRow("tous : vingt nommés, refusée") << 51 << false;
        QTest::newRow("tous, --forcer : enregistrée") << 51 << true;
    }

    // The unpriced articles are listed on standard error (the first twenty, then how many);
    // without --forcer nothing is written.
    void reponseNonChiffres()
    {
        QFETCH(int, laisses);
        QFETCH(bool, forcer);
        Poste poste;
        QCOMPARE(poste.devis({QStringLiteral("charger"), poste.exemple()}).code, 0);
        const QStringList nonChiffres = poste.laisserNonChiffres(laisses);
        // Makes sure the quote really had that many articles; the expected message below is built
        // from the list.
        QCOMPARE(nonChiffres.size(), laisses);

        QStringList args{QStringLiteral("reponse"), QStringLiteral("--entreprise"), QStringLiteral("Dupont")};
        if (forcer)
            args << QStringLiteral("--forcer");
        const Sortie r = poste.devis(args);
        QString attendu = forcer ? QStringLiteral("Attention, articles non chiffrés :\n") : QStringLiteral("Articles non chiffrés :\n");
        // mid() returns the whole list when it holds fewer than twenty entries. With 3 unpriced
        // articles, three lines and no ellipsis are expected; with 51, twenty lines, the ellipsis
        // and then the full count.
        for (const QString& a : nonChiffres.mid(0, 20))
            attendu += QStringLiteral("  ") + a + QLatin1Char('\n');
        if (laisses > 20)
            attendu += QStringLiteral("  …\n");
        attendu += forcer ? QStringLiteral("%1 article(s) ne sont pas chiffrés : la réponse est enregistrée quand même.\n").arg(laisses)
                          : QStringLiteral("%1 article(s) ne sont pas chiffrés : la réponse n'a pas été enregistrée (--forcer "
                                           "l'enregistre quand même).\n").arg(laisses);
        // Compared in full, so an extra warning or a different order also fails.
        QCOMPARE(r.erreurs, attendu);
        QCOMPARE(r.code, forcer ? 0 : 1);
        const QString archive = poste.reponses() + QStringLiteral("/REPONSE_") + kNom + QStringLiteral("_Dupont.zip");
        QCOMPARE(QFileInfo::exists(archive), forcer);
        if (forcer)
            QCOMPARE(derniereLigne(r.sortie), archive);
        else
            QCOMPARE(r.sortie, QString());
    }

    void reponseSansDevis()
    {
        // The installation exists but no quote was loaded, so the settings name none.
        Poste poste;
        const Sortie r = poste.devis({QStringLiteral("reponse"), QStringLiteral("--entreprise"), QStringLiteral("X")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.erreurs.startsWith(QStringLiteral("002 Aucun devis n'est ouvert")), qPrintable(r.erreurs));
        // A missing folder also gives an empty list, so this only requires that no reply was
        // written.
        QCOMPARE(QDir(poste.reponses()).entryList(QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(TstDevisEchange)
#include "tst_devis_echange.moc"
