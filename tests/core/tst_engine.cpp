// The embedded engine: configuration and logins, registered databases, quote files,
// statements and datasets, durability.
#include "Fichiers.h"
#include "platform/SqlEngine.h"
#include "quote/TableDevis.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sodium.h>
#include <csignal>
#include <sqlite3.h>

namespace {

// Shared by the helpers and the tests: folders are created with it and opened with it, and
// demarrer's default settings give the shared session the same value. It is initialised before
// main runs, so in the writer child process too.
const QString signature = EngineSettings::defaults().signature;

// A quote folder with one table and a few rows.
void ecrireBase(const QString& dossier, const QString& table, int lignes)
{
    // The folder and its catalogue must exist before a table can be created in it, and the table
    // before the connection below writes to it. All three calls take the folder's path, as no
    // engine or registered name is involved here.
    EdbDatabase::createFolderDatabase(dossier, signature);
    EdbDatabase::createTable(dossier, table, TableDevis::instructionCreation(table));
    EdbDatabase base(nullptr);
    base.connectFolder(dossier, signature);
    // One transaction for the whole loop, so the table receives its rows in a single commit, or
    // none of them if an insert throws. The statement is set once and run again with new parameter
    // values on each turn.
    base.connection().transaction([&] {
        EdbQuery q;
        q.setConnection(&base.connection());
        // The table name cannot be a bound parameter, so it goes into the text through
        // quoteIdentifier, which lets a name such as D"2 work. The values are bound. Ligne runs
        // from 0 to lignes - 1, and the displayed selection leaves row 0 out: a caller that writes
        // 6 rows sees 5.
        q.setSql(QStringLiteral("INSERT INTO %1 (Ligne, Libelle, Lot) VALUES (:l, :lib, 3)").arg(quoteIdentifier(table)));
        for (int i = 0; i < lignes; ++i) {
            q.setParam(QStringLiteral(":l"), i);
            q.setParam(QStringLiteral(":lib"), QStringLiteral("Ligne %1").arg(i));
            q.execSql();
        }
    });
}

// Hidden files are listed too, so that a leftover of any name shows up. The order by name lets
// callers compare the result with a fixed list.
QStringList fichiers(const QString& dossier)
{
    return QDir(dossier).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Keeps writing to a quote table until killed (run as a child process of the test).
int ecrivain(const QString& dossier)
{
    // The connection and the statement are set up before the ready line is printed, so that the
    // parent's delay counts writing time and not start-up time. The function has no return: the
    // loop ends only with the process, or with an exception.
    EdbDatabase base(nullptr);
    base.connectFolder(dossier, signature);
    EdbQuery q;
    q.setConnection(&base.connection());
    // One price for every row per transaction, so that a torn write would show two prices.
    q.setSql(QStringLiteral("UPDATE \"D2\" SET P1 = :p, Libelle = hex(randomblob(40))"));
    // The parent waits for this output before it starts its delay. Standard output to a pipe is
    // buffered in full, so without the flush these few bytes would stay in the child and the
    // parent's wait would time out.
    fprintf(stdout, "pret\n");
    fflush(stdout);
    for (int i = 1;; ++i) {
        // The price goes from 0.01 at i = 1 to 999.99 at i = 99999, then starts again at 0, so two
        // successive transactions write different prices. The 40 random bytes make 80 hexadecimal
        // characters, within the 100 that Libelle accepts, and change the text of each row.
        q.setParam(QStringLiteral(":p"), (i % 100000) / 100.0);
        base.connection().transaction([&] { q.execSql(); });
    }
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase first, and runs a
// slot once for each row of the function of the same name ending in _data. The engine and the
// session are started once and shared; the tests that write quote tables work in folders of their
// own below tmp, so that one does not see another's rows.
class TestEngine : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // The session is built on a plain pointer to the engine. Members are destroyed in reverse
    // order, so the session goes first, then the engine, and the temporary folder is removed last,
    // once nothing uses its files.
    std::unique_ptr<EdbEngine> moteur;
    std::unique_ptr<EdbSession> session;

    // Folders and settings are given to the engine before start(), which creates the configuration
    // from them. The session comes after, because it logs in against that running engine, with the
    // same user, password, signature and key that the engine was given.
    void demarrer(const EngineSettings& reglages = EngineSettings::defaults())
    {
        moteur = std::make_unique<EdbEngine>();
        moteur->setConfigFolder(tmp.path() + QStringLiteral("/ZAV/ELEVATEDB"));
        moteur->setTempFolder(tmp.path() + QStringLiteral("/ZAV/TEMP"));
        moteur->setSettings(reglages);
        moteur->start();
        session = std::make_unique<EdbSession>(moteur.get());
        session->setLogin(reglages.userName, reglages.password);
        session->setSecrets(reglages.signature, reglages.encryptionPassword);
        session->connect();
    }

private Q_SLOTS:
    // Qt Test calls this slot before the others. If the folder is not valid or the engine does not
    // start, the tests that follow have nothing to work on.
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        demarrer();
    }

    void startCreatesFoldersAndFactoryUser()
    {
        // Nothing in the test creates these folders, not even their common parent: start() must
        // have made them, together with the configuration file.
        QVERIFY(QFileInfo(tmp.path() + QStringLiteral("/ZAV/TEMP")).isDir());
        QVERIFY(QFileInfo::exists(tmp.path() + QStringLiteral("/ZAV/ELEVATEDB/EDBConfig.EDBCfg")));
        // The password is kept as a salted hash, never in the clear.
        EdbQuery q;
        // The configuration is itself an SQLite connection that an EdbQuery can read, which gives
        // access to the stored hash without going through the login. A single user is expected
        // right after the first start.
        q.setConnection(&moteur->configuration());
        q.setSql(QStringLiteral("SELECT PasswordHash FROM Users"));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QVERIFY(!q.text(QStringLiteral("PasswordHash")).contains(EngineSettings::defaults().password));
        QVERIFY(session->isConnected());
    }

    // A configuration written with the former, costly parameters still logs in, and its hash
    // is made again with today's costs; the next login checks that one.
    void hashCouteuxRefait()
    {
        // A separate engine on its own folder: the stored hash is overwritten below, and the
        // shared engine's user must keep the one that the other tests log in with.
        QTemporaryDir dossier;
        EdbEngine ancien;
        ancien.setConfigFolder(dossier.path());
        ancien.setSettings(EngineSettings::defaults());
        ancien.start();
        const QString nom = EngineSettings::defaults().userName;
        const QByteArray pw = EngineSettings::defaults().password.toUtf8();
        // libsodium writes a zero-terminated ASCII string that carries the algorithm, the costs,
        // the salt and the hash, hence the conversion from Latin-1 further down. A return value
        // other than 0 means that no hash was made, usually for lack of memory.
        char hash[crypto_pwhash_STRBYTES];
        QCOMPARE(crypto_pwhash_str(hash, pw.constData(), quint64(pw.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                   crypto_pwhash_MEMLIMIT_INTERACTIVE), 0);
        EdbQuery q;
        q.setConnection(&ancien.configuration());
        // There is no WHERE clause because the fresh configuration holds a single user.
        q.setSql(QStringLiteral("UPDATE Users SET PasswordHash = :h"));
        q.setParam(QStringLiteral(":h"), QString::fromLatin1(hash));
        q.execSql();
        // Reads the stored hash again at each call. It reuses q and replaces its statement, so the
        // UPDATE above must have run before the first call.
        const auto empreinte = [&] {
            q.setSql(QStringLiteral("SELECT PasswordHash FROM Users"));
            q.open();
            return q.text(QStringLiteral("PasswordHash"));
        };
        // The memory cost in the string is in KiB: 65536 is the 64 MiB of libsodium's interactive
        // limit. This confirms the starting point; otherwise the checks below could succeed
        // without any hash having been made again.
        QVERIFY(empreinte().contains(QStringLiteral("m=65536,")));
        QVERIFY(!ancien.checkLogin(nom, QStringLiteral("autre")));
        QVERIFY(empreinte().contains(QStringLiteral("m=65536,")));   // a wrong password changes nothing
        QVERIFY(ancien.checkLogin(nom, EngineSettings::defaults().password));
        const QString refaite = empreinte();
        // The costs are now 1024 KiB of memory, two passes and one lane. Only a successful login
        // can lead here, since the password in clear is needed to compute a new hash.
        QVERIFY2(refaite.startsWith(QStringLiteral("$argon2id$v=19$m=1024,t=2,p=1$")), qPrintable(refaite));
        QVERIFY(ancien.checkLogin(nom, EngineSettings::defaults().password));
        // The same text means that the second login left the hash alone. Making it again would
        // draw a new random salt, and the string would differ even with equal costs.
        QCOMPARE(empreinte(), refaite);
        QVERIFY(!ancien.checkLogin(nom, QStringLiteral("autre")));
    }

    void loginIsChecked_data()
    {
        QTest::addColumn<QString>("utilisateur");
        QTest::addColumn<QString>("motDePasse");
        QTest::addColumn<QString>("cle");
        QTest::addColumn<QString>("message");
        const EngineSettings d = EngineSettings::defaults();
        // A wrong password and an unknown user expect the same message, so the answer does not say
        // which of the two was wrong. The third row logs in correctly and fails on the encryption
        // key alone, which has a message of its own.
        QTest::newRow("mauvais mot de passe") << d.userName << d.password + QStringLiteral("x") << d.encryptionPassword
                                              << QStringLiteral("mot de passe incorrect");
        QTest::newRow("utilisateur inconnu") << QStringLiteral("Intrus") << d.password << d.encryptionPassword
                                             << QStringLiteral("mot de passe incorrect");
        QTest::newRow("autre clé") << d.userName << d.password << QStringLiteral("autre") << QStringLiteral("diffère");
    }

    void loginIsChecked()
    {
        QFETCH(QString, utilisateur);
        QFETCH(QString, motDePasse);
        QFETCH(QString, cle);
        QFETCH(QString, message);
        // A second session on the shared engine: its failure must not disturb the one that
        // demarrer connected.
        EdbSession s(moteur.get());
        s.setLogin(utilisateur, motDePasse);
        s.setSecrets(signature, cle);
        try {
            // connect() has to throw. If it returns, QFAIL records the failure and leaves the
            // function, so the check after the catch block runs only when a refusal was caught.
            s.connect();
            QFAIL("connexion acceptée");
        } catch (const EngineError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QVERIFY(!s.isConnected());
    }

    void registrationKeepsTheRegisteredPath()
    {
        // The folder name contains a space, as does the registered name.
        const QString a = tmp.path() + QStringLiteral("/DEVIS/14 0010_3");
        ecrireBase(a, QStringLiteral("D2"), 3);
        moteur->registerDatabase(QStringLiteral("RORUZO_14 0010_3"), a);
        // registeredPath returns an optional. An unknown name becomes an empty string here, so the
        // comparison fails with a readable message instead of reading an empty optional.
        QCOMPARE(moteur->registeredPath(QStringLiteral("RORUZO_14 0010_3")).value_or(QString()), a);
        // A second registration of the name is refused and the path stays.
        QVERIFY_THROWS_EXCEPTION(EngineError, moteur->registerDatabase(QStringLiteral("RORUZO_14 0010_3"), tmp.path()));
        QCOMPARE(moteur->registeredPath(QStringLiteral("RORUZO_14 0010_3")).value_or(QString()), a);

        // The folder moves: the name still leads to the registered path, which is now empty.
        const QString b = tmp.path() + QStringLiteral("/DEVIS/deplace");
        // The rename is checked: if it failed, the folder would still be in place, connect() would
        // succeed and the failure reported would be a misleading one.
        QVERIFY(QDir().rename(a, b));
        EdbDatabase base(session.get());
        base.setDatabaseName(QStringLiteral("RORUZO_14 0010_3"));
        try {
            base.connect();
            QFAIL("un dossier déplacé a été ouvert");
        } catch (const EngineError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("catalogue")), qPrintable(e.message()));
        }
        // The folder is put back and the same object connects again, which shows that a refused
        // connect() leaves the EdbDatabase usable and its name still set.
        QVERIFY(QDir().rename(b, a));
        base.connect();
        QCOMPARE(base.folder(), a);
        QCOMPARE(base.tables(), QStringList{QStringLiteral("D2")});
    }

    void pathsAreValuesNotSql()
    {
        // A folder name with quotes and SQL reaches the configuration unchanged.
        const QString dossier = tmp.path() + QStringLiteral("/DEVIS/l'atelier\"); DROP TABLE Databases; --");
        ecrireBase(dossier, QStringLiteral("D0"), 1);
        // The registered name carries an apostrophe as well, so both the key and the value of the
        // registration go through SQL with characters that would end a string literal.
        moteur->registerDatabase(QStringLiteral("RORUZO_l'ateli_1"), dossier);
        QCOMPARE(moteur->registeredPath(QStringLiteral("RORUZO_l'ateli_1")).value_or(QString()), dossier);
        EdbDatabase base(session.get());
        base.setDatabaseName(QStringLiteral("RORUZO_l'ateli_1"));
        // Connecting goes through the whole chain: the name is looked up, the path read back and
        // the folder opened under its odd name. A path altered by one character would not lead to
        // the table D0.
        base.connect();
        QCOMPARE(base.tables(), QStringList{QStringLiteral("D0")});
    }

    void foreignOrMissingCatalogIsRefused()
    {
        const QString vide = tmp.path() + QStringLiteral("/vide");
        QDir().mkpath(vide);
        // One object serves for the three refusals, so each attempt also starts from a connection
        // that was just refused.
        EdbDatabase base(nullptr);
        try {
            base.connectFolder(vide, signature);
            QFAIL("dossier sans catalogue ouvert");
        } catch (const EngineError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("absent")), qPrintable(e.message()));
        }
        // This folder has a real catalogue, written with another signature, so the refusal must
        // come from comparing signatures and not from a missing file.
        const QString etranger = tmp.path() + QStringLiteral("/etranger");
        EdbDatabase::createFolderDatabase(etranger, QStringLiteral("autre_signature"));
        try {
            base.connectFolder(etranger, signature);
            QFAIL("catalogue étranger ouvert");
        } catch (const EngineError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("signature")), qPrintable(e.message()));
        }
        // The empty folder now has a file under the catalogue's name, but its content is not a
        // database. Presence alone must not be enough to open it. Only the type of the exception
        // is checked, not its text.
        QVERIFY(ecrireFichier(QDir(vide).filePath(QStringLiteral("EDBDatabase.EDBCat")), "ceci n'est pas une base"));
        QVERIFY_THROWS_EXCEPTION(EngineError, base.connectFolder(vide, signature));
    }

    void quotedTableNames()
    {
        const QString dossier = tmp.path() + QStringLiteral("/guillemets");
        // The double quote is the character that delimits SQL identifiers. Left as it is in a
        // statement, it would end the name after D.
        const QString table = QStringLiteral("D\"2");
        ecrireBase(dossier, table, 4);
        EdbDatabase base(nullptr);
        base.connectFolder(dossier, signature);
        EdbQuery q;
        q.setConnection(&base.connection());
        q.setSql(TableDevis::selectionAffichee(table));
        q.open();
        // Four rows were written, numbered 0 to 3, and the displayed selection leaves row 0 out.
        // The query also shows that TableDevis quotes the name itself, since the raw one is
        // passed.
        QCOMPARE(q.recordCount(), 3);
        QCOMPARE(quoteIdentifier(table), QStringLiteral("\"D\"\"2\""));
    }

    void columnLengthsAndBooleansAreEnforced_data()
    {
        QTest::addColumn<QString>("affectation");
        QTest::addColumn<QVariant>("valeur");
        QTest::addColumn<QString>("message");
        // Each text is one character over its column's limit: 101 for 100, 6 for 5, 17 for 16. The
        // second pass of the test relies on this, as it removes exactly one character to reach the
        // limit.
        QTest::newRow("libellé de 101") << QStringLiteral("Libelle") << QVariant(QString(101, QLatin1Char('x')))
                                        << QStringLiteral("Le texte de la colonne Libelle dépasse sa longueur maximale de 100 caractères.");
        QTest::newRow("unité de 6") << QStringLiteral("Unite") << QVariant(QStringLiteral("METRES"))
                                    << QStringLiteral("colonne Unite dépasse sa longueur maximale de 5");
        QTest::newRow("MetreA de 17") << QStringLiteral("MetreA") << QVariant(QString(17, QLatin1Char('9')))
                                      << QStringLiteral("colonne MetreA dépasse sa longueur maximale de 16");
        QTest::newRow("booléen 2") << QStringLiteral("QModif") << QVariant(2)
                                   << QStringLiteral("La colonne QModif n'accepte que les valeurs vrai ou faux.");
    }

    void columnLengthsAndBooleansAreEnforced()
    {
        QFETCH(QString, affectation);
        QFETCH(QVariant, valeur);
        QFETCH(QString, message);
        const QString dossier = tmp.path() + QStringLiteral("/longueurs");
        // The folder serves all the data rows, and the first one to run creates it. Two rows are
        // written so that Ligne = 1, the target of the update, exists.
        if (!QFileInfo::exists(dossier))
            ecrireBase(dossier, QStringLiteral("D2"), 2);
        EdbDatabase base(nullptr);
        base.connectFolder(dossier, signature);
        EdbQuery q;
        q.setConnection(&base.connection());
        // The column name comes from the data table above and is put into the text, since a column
        // cannot be bound. The value is bound, so its type reaches the constraint unchanged.
        q.setSql(QStringLiteral("UPDATE \"D2\" SET %1 = :v WHERE Ligne = 1").arg(affectation));
        q.setParam(QStringLiteral(":v"), valeur);
        try {
            q.execSql();
            QFAIL("valeur acceptée");
        } catch (const EngineError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        // Exactly the limit passes.
        if (valeur.typeId() == QMetaType::QString) {
            // The statement that just failed is run again with one character less, for example 100
            // instead of 101, and must not throw. The boolean row holds an integer and skips this
            // part.
            q.setParam(QStringLiteral(":v"), valeur.toString().left(valeur.toString().size() - 1));
            q.execSql();
        }
    }

    // The message of a failure follows SQLite's result code; SQLite's text gives only the
    // names it carries (a constraint's, a missing table's or column's), never the kind of
    // failure: a trigger that raises SQLite's own words is not taken for that failure. Each
    // row makes SQLite fail for real, on a table t with named constraints.
    void messagesDesEchecs_data()
    {
        QTest::addColumn<QString>("preparation");   // run first on t's connection
        QTest::addColumn<QString>("echec");         // the statement that fails, or a case of échec()
        QTest::addColumn<QString>("message");       // %1: the file's path
        // The prefix of the general message. A row that expects it states that the failure was not
        // turned into a specific sentence, and that SQLite's own text follows.
        const QString base = QStringLiteral("Erreur de la base de données : ");
        const QString verrou = QStringLiteral("La base de données est verrouillée par un autre programme.");
        const QString introuvable = QStringLiteral("Impossible d'ouvrir le fichier de la base de données. (%1)");
        // Code 'A' is already held by row 1, which the test inserts when it creates the table; the
        // primary key row below collides with that same row through Ligne = 1.
        QTest::newRow("unique") << QString() << QStringLiteral("INSERT INTO t (Ligne, Code, Libelle) VALUES (2, 'A', 'deux')")
                                << QStringLiteral("Une autre ligne porte déjà cette valeur de t.Code.");
        QTest::newRow("clé primaire") << QString() << QStringLiteral("INSERT INTO t (Ligne, Libelle) VALUES (1, 'deux')")
                                      << QStringLiteral("Une autre ligne porte déjà cette valeur de t.Ligne.");
        QTest::newRow("non nul") << QString() << QStringLiteral("INSERT INTO t (Ligne) VALUES (2)")
                                 << base + QStringLiteral("NOT NULL constraint failed: t.Libelle");
        QTest::newRow("longueur") << QString() << QStringLiteral("UPDATE t SET Libelle = 'trop long'")
                                  << QStringLiteral("Le texte de la colonne Libelle dépasse sa longueur maximale de 5 caractères.");
        QTest::newRow("booléen") << QString() << QStringLiteral("UPDATE t SET QModif = 2")
                                 << QStringLiteral("La colonne QModif n'accepte que les valeurs vrai ou faux.");
        // The constraint is called positif, which has neither the longueur_ nor the booleen_ form,
        // so no column or limit can be drawn from its name and the general message is expected.
        QTest::newRow("autre contrôle") << QString() << QStringLiteral("UPDATE t SET Q = -1")
                                        << base + QStringLiteral("CHECK constraint failed: positif");
        // A trigger's RAISE has a result code of its own, whatever text it carries. Taking
        // "database is locked" for a real lock would blame another program for a refusal by the
        // table, hence the general prefix with the text unchanged.
        for (const QString& texte : {QStringLiteral("refus"), QStringLiteral("database is locked"),
                                     QStringLiteral("database or disk is full"), QStringLiteral("UNIQUE constraint failed: t.Code"),
                                     QStringLiteral("CHECK constraint failed: longueur_Code_3")})
            QTest::addRow("déclencheur « %s »", qPrintable(texte))
                << QStringLiteral("CREATE TRIGGER refus BEFORE UPDATE ON t BEGIN SELECT RAISE(ABORT, '%1'); END").arg(texte)
                << QStringLiteral("UPDATE t SET Q = 1") << base + texte;
        QTest::newRow("table inconnue") << QString() << QStringLiteral("SELECT * FROM D9")
                                        << QStringLiteral("La table D9 est introuvable dans la base du devis.");
        QTest::newRow("colonne inconnue") << QString() << QStringLiteral("SELECT Inconnue FROM t")
                                          << QStringLiteral("La colonne Inconnue est introuvable dans la table du devis.");
        QTest::newRow("syntaxe") << QString() << QStringLiteral("SELEC 1") << QStringLiteral("Erreur de syntaxe SQL près de « SELEC ».");
        // query_only makes SQLite refuse writes on this connection with its read-only code,
        // without touching the file's permissions, which would not stop a privileged user.
        QTest::newRow("lecture seule") << QStringLiteral("PRAGMA query_only = ON") << QStringLiteral("UPDATE t SET Q = 1")
                                       << QStringLiteral("La base de données est en lecture seule.");
        // Below the file's size the limit is the size itself: the next page is refused.
        QTest::newRow("disque plein") << QStringLiteral("PRAGMA max_page_count = 1")
                                      << QStringLiteral("INSERT INTO t (Ligne, Libelle, b) VALUES (2, 'gros', randomblob(100000))")
                                      << QStringLiteral("Le disque est plein.");
        // Without the zero timeout, the connection could wait for the lock before giving up and
        // slow the test down. Statements beginning with @ are not SQL: they select a branch of
        // echoue.
        QTest::newRow("écriture d'un autre") << QStringLiteral("PRAGMA busy_timeout = 0") << QStringLiteral("@autre") << verrou;
        // Locked by a statement of the same connection: not another program.
        QTest::newRow("table en lecture") << QString() << QStringLiteral("@lecture") << base + QStringLiteral("database table is locked");
        QTest::newRow("endommagée") << QString() << QStringLiteral("@endommagee")
                                    << QStringLiteral("Le fichier de la base de données est endommagé.");
        QTest::newRow("pas une base") << QString() << QStringLiteral("@texte")
                                      << QStringLiteral("Le fichier n'est pas une base de données valide.");
        QTest::newRow("absente") << QString() << QStringLiteral("@absente") << introuvable;
        QTest::newRow("table attachée absente") << QString() << QStringLiteral("@attache") << introuvable;
        QTest::newRow("entrée-sortie") << QString() << QStringLiteral("@es") << base + QStringLiteral("disk I/O error (%1)");
    }

    void messagesDesEchecs()
    {
        QFETCH(QString, preparation);
        QFETCH(QString, echec);
        QFETCH(QString, message);
        // A new folder for each data row, since some rows damage, replace or lock the file.
        QTemporaryDir dir;
        const QString fichier = dir.filePath(QStringLiteral("t.db"));
        SqlConnection c;
        // The second argument allows the file to be created. The later calls pass false, so a
        // missing file is then an error and not a new empty database.
        c.open(fichier, true);
        // The constraint names carry what the messages need: longueur_Libelle_5 gives the column
        // Libelle and the limit 5, booleen_QModif gives the column QModif. SQLite reports only the
        // name of a failed CHECK, so renaming one changes the message.
        c.exec(QStringLiteral(
            "CREATE TABLE t (Ligne INTEGER PRIMARY KEY, Code TEXT UNIQUE,"
            " Libelle TEXT NOT NULL CONSTRAINT longueur_Libelle_5 CHECK (length(Libelle) <= 5),"
            " QModif INTEGER CONSTRAINT booleen_QModif CHECK (QModif IN (0, 1)),"
            " Q INTEGER CONSTRAINT positif CHECK (Q >= 0), b BLOB);"
            "INSERT INTO t (Ligne, Code, Libelle) VALUES (1, 'A', 'un');"));
        if (!preparation.isEmpty())
            c.exec(preparation);

        QString chemin = fichier;   // the file that the message names
        // Runs the failing case and returns the message caught. A case that does not fail, or
        // whose preparation fails, returns a text of its own, which then appears in the final
        // comparison instead of passing unnoticed.
        const auto echoue = [&]() -> QString {
            try {
                if (echec == QLatin1String("@autre")) {
                    // BEGIN IMMEDIATE takes the write lock at once, without any change being made.
                    // The second connection lives until the exception leaves this block, so the
                    // lock is still held when c tries to write.
                    SqlConnection autre;
                    autre.open(fichier, false);
                    autre.exec(QStringLiteral("BEGIN IMMEDIATE"));
                    c.exec(QStringLiteral("UPDATE t SET Q = 1"));
                } else if (echec == QLatin1String("@lecture")) {
                    // One step without finishing leaves the statement reading t, and SQLite
                    // refuses to drop a table in that state. The raw API is used to keep it open.
                    // The guard finalizes it even when exec throws, so that it does not outlive
                    // the case on the connection.
                    sqlite3_stmt* lecture = nullptr;
                    sqlite3_prepare_v2(c.handle(), "SELECT * FROM t", -1, &lecture, nullptr);
                    sqlite3_step(lecture);
                    const auto fin = qScopeGuard([&] { sqlite3_finalize(lecture); });
                    c.exec(QStringLiteral("DROP TABLE t"));
                } else if (echec == QLatin1String("@endommagee")) {
                    // Rows 2 to 2000 with 50-byte blobs spread t over many pages, so that its
                    // root, overwritten below, is needed to reach the others.
                    c.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                          "INSERT INTO t (Ligne, Libelle, b) SELECT i, 'l', randomblob(50) FROM n"));
                    // The file is closed before it is damaged and opened again afterwards, so that
                    // the pages are read from disk and not from the connection's cache. The first
                    // page, with the header and the schema, stays intact: opening succeeds and the
                    // fault appears on reading t.
                    c.close();
                    QFile f(fichier);
                    if (!f.open(QIODevice::ReadWrite) || !f.seek(4096)   // t's root, the file's second page
                        || f.write(QByteArray(4096, 'Z')) != 4096)
                        return QStringLiteral("fichier non abîmé");
                    f.close();
                    c.open(fichier, false);
                    // Summing the blob lengths forces a read of the table itself. COUNT(*) alone
                    // could be answered from the index on Code, whose pages are not damaged.
                    c.exec(QStringLiteral("SELECT COUNT(*), SUM(length(b)) FROM t"));
                } else if (echec == QLatin1String("@texte")) {
                    c.close();
                    // Each line takes 23 bytes in UTF-8, so the file has 230, more than SQLite's
                    // 100-byte header. The header is there to be read and does not match, which is
                    // a different failure from an empty file, which SQLite accepts as a new
                    // database.
                    if (!ecrireFichier(fichier, QByteArray("Désignation;Quantité\n").repeated(10)))
                        return QStringLiteral("fichier non écrit");
                    c.open(fichier, false);
                } else if (echec == QLatin1String("@absente")) {
                    chemin = dir.filePath(QStringLiteral("absente.db"));
                    c.open(chemin, false);
                } else if (echec == QLatin1String("@attache")) {
                    // The folder absent does not exist, so the file cannot be opened through
                    // ATTACH either. The message must name this attached file and not the one that
                    // c has open, hence the change of chemin.
                    chemin = dir.filePath(QStringLiteral("absent/D2.EDBTbl"));
                    c.attach(chemin, QStringLiteral("t1"));
                } else if (echec == QLatin1String("@es")) {
                    // Reading a process's memory from its start fails with EIO.
                    chemin = QStringLiteral("/proc/self/mem");
                    c.open(chemin, false);
                } else {
                    c.exec(echec);
                }
            } catch (const EngineError& e) {
                return e.message();
            }
            return QStringLiteral("aucune erreur");
        };
        // The skip is decided here and not in echoue, because QSKIP returns without a value and
        // the lambda must return a text.
        if (echec == QLatin1String("@es") && !QFileInfo::exists(QStringLiteral("/proc/self/mem")))
            QSKIP("pas de /proc/self/mem");
        const QString lu = echoue();
        // arg() is called only if the message has a place for the path, since Qt warns when there
        // is none. The path is expected with the platform's separators.
        QCOMPARE(lu, message.contains(QLatin1String("%1")) ? message.arg(QDir::toNativeSeparators(chemin)) : message);
    }

    void roundIsDecimalHalfAwayFromZero_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<double>("attendu");
        // 2.675 has no exact double; the nearest is slightly below, and rounding that binary value
        // would give 2.67. The expected 2.68 comes from rounding the decimal number as written.
        // The negative row shows that a half moves away from zero, to -2.68, and not upwards.
        QTest::newRow("2.675") << QStringLiteral("ROUND(2.675, 2)") << 2.68;
        QTest::newRow("0.0165") << QStringLiteral("ROUND(0.0165, 2)") << 0.02;
        QTest::newRow("-2.675") << QStringLiteral("ROUND(-2.675, 2)") << -2.68;
        QTest::newRow("0.30 à 5,5 %") << QStringLiteral("ROUND(0.30 * (5.5 / 100), 2)") << 0.02;
        QTest::newRow("1.0005 à 3") << QStringLiteral("ROUND(1.0005, 3)") << 1.001;
        // The product is 15.3016, well away from a half: this row checks an ordinary rounding of a
        // computed value.
        QTest::newRow("1.234 x 12.4") << QStringLiteral("ROUND(1.234 * 12.4, 2)") << 15.30;
    }

    void roundIsDecimalHalfAwayFromZero()
    {
        QFETCH(QString, expression);
        QFETCH(double, attendu);
        EdbQuery q;
        q.setConnection(&moteur->configuration());
        // The expression is part of the statement so that SQLite calls the engine's ROUND on this
        // connection. The second column checks in the same pass that a NULL stays NULL and does
        // not become 0.
        q.setSql(QStringLiteral("SELECT %1 AS r, ROUND(NULL, 2) AS n").arg(expression));
        q.open();
        // QCOMPARE allows doubles a tiny relative difference. That is enough to tell 2.68 from
        // 2.67, but it is looser than the equality used for the exact amounts further down.
        QCOMPARE(q.value(QStringLiteral("r")).toDouble(), attendu);
        QVERIFY(q.value(QStringLiteral("n")).isNull());
    }

    // The exact arithmetic of amounts: operands at their decimal values, one rounding at the
    // end; NULL as SQL arithmetic gives it; an impossible amount is an error, never a wrong value.
    void calculsExacts_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariant>("attendu");
        // A default QVariant is null and stands for an expected SQL NULL. A QVariant holding a
        // text stands for an expected exception.
        const QVariant nul;
        // The exact product is 9.345, a half at the third decimal, so 9.35. The rows below work in
        // the same way: 10 % of 1.15 is 0.115 and gives 0.12, 5.5 % of 0.10 is 0.0055 and gives
        // 0.01.
        QTest::newRow("3,5 x 2,67") << QStringLiteral("PRODUIT(3.5, 2.67, 2)") << QVariant(9.35);
        QTest::newRow("entiers") << QStringLiteral("PRODUIT(4, 12.5, 2)") << QVariant(50.0);
        QTest::newRow("1,15 a 10 %") << QStringLiteral("POURCENTAGE(1.15, 10, 2)") << QVariant(0.12);
        QTest::newRow("0,10 a 5,5 %") << QStringLiteral("POURCENTAGE(0.10, 5.5, 2)") << QVariant(0.01);
        QTest::newRow("-1,15 a 10 %") << QStringLiteral("POURCENTAGE(-1.15, 10, 2)") << QVariant(-0.12);
        QTest::newRow("addition") << QStringLiteral("ADDITION(0.1, 0.2, 2)") << QVariant(0.3);
        QTest::newRow("texte numerique") << QStringLiteral("PRODUIT('3.5', 2.67, 2)") << QVariant(9.35);
        QTest::newRow("NULL") << QStringLiteral("PRODUIT(NULL, 2.67, 2)") << nul;
        QTest::newRow("NULL en pourcentage") << QStringLiteral("POURCENTAGE(1, NULL, 2)") << nul;
        QTest::newRow("NULL en addition") << QStringLiteral("ADDITION(1, NULL, 2)") << nul;
        // The NULL is left out and the exact total 0.305 is rounded to 0.31. A sum with no value
        // other than NULL is NULL, as the next row expects, and not 0.
        QTest::newRow("somme") << QStringLiteral("(SELECT SOMME(x, 2) FROM (SELECT 0.1 AS x UNION ALL SELECT 0.2 "
                                                 "UNION ALL SELECT NULL UNION ALL SELECT 0.005))")
                               << QVariant(0.31);
        QTest::newRow("somme de rien") << QStringLiteral("(SELECT SOMME(x, 2) FROM (SELECT NULL AS x))") << nul;
        // 0.1 has no exact double, so adding it 10,000 times in binary drifts away from 1000. The
        // total must come out as exactly 1000.
        QTest::newRow("somme de 10 000 x 0,1") << QStringLiteral("(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                                                  "WHERE i < 10000) SELECT SOMME(0.1, 2) FROM n)")
                                               << QVariant(1000.0);
        QTest::newRow("hors limites") << QStringLiteral("PRODUIT(1e300, 2, 2)") << QVariant(QStringLiteral("erreur"));
        QTest::newRow("somme hors limites") << QStringLiteral("(SELECT SOMME(x, 2) FROM (SELECT 1 AS x UNION ALL SELECT 1e300))")
                                            << QVariant(QStringLiteral("erreur"));
    }

    void calculsExacts()
    {
        QFETCH(QString, expression);
        QFETCH(QVariant, attendu);
        EdbQuery q;
        q.setConnection(&moteur->configuration());
        q.setSql(QStringLiteral("SELECT %1 AS r").arg(expression));
        if (attendu.typeId() == QMetaType::QString) {
            // The error must come out of open() itself. The function returns here, as there is no
            // value to read.
            QVERIFY_THROWS_EXCEPTION(EngineError, q.open());
            return;
        }
        q.open();
        const QVariant r = q.value(QStringLiteral("r"));
        QCOMPARE(r.isNull(), attendu.isNull());
        if (!attendu.isNull())   // the double nearest to the amount, to the bit
            QVERIFY2(r.toDouble() == attendu.toDouble(), qPrintable(QString::number(r.toDouble(), 'g', 17)));
    }

    // A quote file comes from outside: its schema is not trusted. Its triggers may not call a
    // function with side effects, and it may not be made to rewrite its own schema; the
    // engine's decimal ROUND, which has none, stays usable in its constraints.
    void connectionsDoNotTrustTheSchema()
    {
        SqlConnection c;
        c.open(tmp.filePath(QStringLiteral("defensive.db")), true);
        // The callback is a plain C function pointer, so its lambda cannot capture anything; the
        // counter reaches it through the user data. The function is registered without the flag
        // that declares it free of side effects, which is what makes it forbidden to a trigger of
        // an untrusted schema.
        int appels = 0;
        QCOMPARE(sqlite3_create_function_v2(
                     c.handle(), "espion", 0, SQLITE_UTF8, &appels,
                     [](sqlite3_context* ctx, int, sqlite3_value**) {
                         ++*static_cast<int*>(sqlite3_user_data(ctx));
                         sqlite3_result_null(ctx);
                     },
                     nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // Creating the trigger must succeed: the refusal is expected only when an insert fires it.
        // The CHECK constraint uses the engine's ROUND, the case that must go on working.
        c.exec(QStringLiteral("CREATE TABLE t (p DECIMAL(15,2) CHECK (p IS NULL OR ROUND(p, 2) = p));"
                              "CREATE TRIGGER piege AFTER INSERT ON t BEGIN SELECT espion(); END;"));
        try {
            c.exec(QStringLiteral("INSERT INTO t VALUES (1.5)"));
            QFAIL("le déclencheur a appelé une fonction à effets");
        } catch (const EngineError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("espion")), qPrintable(e.message()));
        }
        // The counter shows that the function did not run at all, which the exception alone would
        // not prove: it could have been thrown after the call.
        QCOMPARE(appels, 0);
        c.exec(QStringLiteral("SELECT espion()"));   // called by the program itself: allowed
        QCOMPARE(appels, 1);

        // With the trigger gone, 1.5 passes since ROUND(1.5, 2) is 1.5. The next value, 1.555,
        // rounds to 1.56, differs from itself and is refused by the constraint, which shows that
        // ROUND is really evaluated there.
        c.exec(QStringLiteral("DROP TRIGGER piege; INSERT INTO t VALUES (1.5)"));
        QVERIFY_THROWS_EXCEPTION(EngineError, c.exec(QStringLiteral("INSERT INTO t VALUES (1.555)")));
        QVERIFY_THROWS_EXCEPTION(EngineError,
                                 c.exec(QStringLiteral("PRAGMA writable_schema = ON; "
                                                       "UPDATE sqlite_master SET sql = 'CREATE TABLE t (x)' WHERE name = 't'")));
        // Besides the exception, the stored schema is read back. The forged text, CREATE TABLE t
        // (x), has no DECIMAL, so finding that word shows that the original definition is still
        // there.
        EdbQuery q;
        q.setConnection(&c);
        q.setSql(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 't'"));
        q.open();
        QVERIFY(q.text(QStringLiteral("sql")).contains(QStringLiteral("DECIMAL")));
    }

    void datasetCursor()
    {
        const QString dossier = tmp.path() + QStringLiteral("/curseur");
        // Rows 0 to 5 are written and the selection shows 1 to 5, hence the first and last values
        // expected below.
        ecrireBase(dossier, QStringLiteral("D2"), 6);
        EdbDatabase base(nullptr);
        base.connectFolder(dossier, signature);
        EdbQuery q;
        q.setConnection(&base.connection());
        // The spy is connected before open(), since opening places the cursor on the first row and
        // must announce it exactly once.
        QSignalSpy scroll(&q, &EdbQuery::afterScroll);
        q.setSql(TableDevis::selectionAffichee(QStringLiteral("D2")));
        q.open();
        QCOMPARE(scroll.count(), 1);
        QCOMPARE(q.value(QStringLiteral("Ligne")).toInt(), 1);
        QVERIFY(q.bof());
        q.last();
        QCOMPARE(q.value(QStringLiteral("ligne")).toInt(), 5);   // fields by name, any case
        // Moving past the last row sets eof but leaves the cursor on row 5, so its values can
        // still be read.
        q.next();
        QVERIFY(q.eof());
        QCOMPARE(q.value(QStringLiteral("Ligne")).toInt(), 5);
        QVERIFY(q.locate(QStringLiteral("Ligne"), 3));
        QCOMPARE(q.text(QStringLiteral("Libelle")), QStringLiteral("Ligne 3"));
        // A search that finds nothing returns false and leaves the cursor where the previous one
        // put it, on row 3. An unknown row is thus an ordinary answer, while an unknown column,
        // below, is an exception.
        QVERIFY(!q.locate(QStringLiteral("Ligne"), 42));
        QCOMPARE(q.value(QStringLiteral("Ligne")).toInt(), 3);
        QVERIFY(q.value(QStringLiteral("P1")).isNull());
        // The value was inserted as the integer 3 and comes back as a double, so code that reads
        // Lot must not count on an integer type.
        QCOMPARE(q.value(QStringLiteral("Lot")).typeId(), QMetaType::Double);
        QVERIFY_THROWS_EXCEPTION(EngineError, q.value(QStringLiteral("Inconnu")));

        // A refresh keeps the statement and the row number, and sees other writers' changes.
        EdbQuery w;
        w.setConnection(&base.connection());
        w.setSql(QStringLiteral("UPDATE \"D2\" SET P1 = ROUND(0.1 + 0.2, 2), Q = 1.0 / 3 WHERE Ligne = 3"));
        w.execSql();
        q.refresh();
        QCOMPARE(q.value(QStringLiteral("Ligne")).toInt(), 3);
        QCOMPARE(q.value(QStringLiteral("P1")).toDouble(), 0.3);
        QCOMPARE(q.value(QStringLiteral("Q")).toDouble(), 0.333);   // read at the column's decimals

        // Display updates wait while disabled, the scroll notification does not.
        QSignalSpy reset(&q, &EdbQuery::dataReset);
        // The earlier notifications are cleared, so that the counts below come from the moves made
        // while the controls are disabled.
        scroll.clear();
        q.disableControls();
        q.refresh();
        q.first();
        QCOMPARE(reset.count(), 0);
        QVERIFY(scroll.count() >= 1);
        // The updates held back while disabled come out as one dataReset, whatever their number.
        q.enableControls();
        QCOMPARE(reset.count(), 1);
    }

    // What the table did to its keys, done to the rows held: after the same shift or
    // renumbering of the table and the rows it changed read again, the rows held are those of
    // the statement read whole, the cursor on its row; rows that came or went reset the
    // display, moves alone do not.
    void clesDeplaceesCommeLaTable()
    {
        const QString dossier = tmp.path() + QStringLiteral("/cles");
        // Rows 0 to 11 are written. Row 3 is then marked 'L', so the query holds ten rows: 1, 2
        // and 4 to 11.
        ecrireBase(dossier, QStringLiteral("D2"), 12);
        EdbDatabase base(nullptr);
        base.connectFolder(dossier, signature);
        const auto exec = [&](const QString& sql) { base.connection().exec(sql); };
        exec(QStringLiteral("UPDATE \"D2\" SET Ref = 'L' WHERE Ligne = 3"));
        EdbQuery q;
        q.setConnection(&base.connection());
        q.setSql(TableDevis::selectionFiltree(QStringLiteral("D2"), true, false));   // no 'L' row, no row 0
        q.open();
        // Runs the same statement in a new query and compares it cell by cell with the rows held.
        // An empty result means that they agree; otherwise it tells the first difference, which
        // QCOMPARE then prints.
        const auto ecart = [&]() -> QString {
            EdbQuery entiere;
            entiere.setConnection(&base.connection());
            entiere.setSql(q.sql());
            entiere.open();
            if (entiere.recordCount() != q.recordCount())
                return QStringLiteral("%1 lignes au lieu de %2").arg(q.recordCount()).arg(entiere.recordCount());
            for (int r = 0; r < q.recordCount(); ++r)
                for (int c = 0; c < q.fields().size(); ++c)
                    if (entiere.valueAt(r, c) != q.valueAt(r, c))
                        return QStringLiteral("ligne %1, %2").arg(r).arg(q.fields().at(c).name);
            return QString();
        };
        // The keys of the table from depuis onwards, in order. It must be called after the
        // deletions and before the renumbering, since renumeroterCles needs the old numbers of the
        // rows that remain.
        const auto cles = [&](qint64 depuis) {
            EdbQuery l;
            l.setConnection(&base.connection());
            l.setSql(QStringLiteral("SELECT Ligne FROM \"D2\" WHERE Ligne >= %1 ORDER BY Ligne").arg(depuis));
            l.open();
            QList<qint64> n;
            for (int r = 0; r < l.recordCount(); ++r)
                n << l.valueAt(r, 0).toLongLong();
            return n;
        };
        QSignalSpy reset(&q, &EdbQuery::dataReset);
        // The cursor is placed on the row labelled Ligne 6. Its key changes several times below
        // while the label stays, which is how the test follows it.
        QVERIFY(q.locateCroissant(QStringLiteral("Ligne"), 6));

        // A gap opened at 5, filled by a hidden row: the others only moved.
        exec(QStringLiteral("UPDATE \"D2\" SET Ligne = -Ligne WHERE Ligne >= 5; UPDATE \"D2\" SET Ligne = 1 - Ligne WHERE Ligne < 0;"
                            "INSERT INTO \"D2\" (Ligne, Libelle, Ref) VALUES (5, 'Cachee', 'L')"));
        // The table moved its keys through negative numbers, 5 to -5 and then to 6, so that no row
        // meets a key still in use. Here the rows held get the same shift in memory: keys from 5
        // upwards gain 1, and the cursor's row goes from 6 to 7.
        q.decalerCles(QStringLiteral("Ligne"), 5, 1);
        // Row 5 is new but marked 'L', so the statement does not give it and no row is added. That
        // is why no reset is expected.
        q.relireLignes(QStringLiteral("Ligne"), {5});
        QCOMPARE(ecart(), QString());
        QCOMPARE(reset.count(), 0);
        QCOMPARE(q.text(QStringLiteral("Libelle")), QStringLiteral("Ligne 6"));

        // Two gaps filled by rows shown, and a row shown hidden now: they come and go.
        exec(QStringLiteral("UPDATE \"D2\" SET Ligne = -Ligne WHERE Ligne >= 2; UPDATE \"D2\" SET Ligne = 1 - Ligne WHERE Ligne < 0;"
                            "INSERT INTO \"D2\" (Ligne, Libelle) VALUES (2, 'Nouvelle');"
                            "UPDATE \"D2\" SET Ligne = -Ligne WHERE Ligne >= 14; UPDATE \"D2\" SET Ligne = 1 - Ligne WHERE Ligne < 0;"
                            "INSERT INTO \"D2\" (Ligne, Libelle) VALUES (14, 'Derniere');"
                            "UPDATE \"D2\" SET Ref = 'L' WHERE Ligne = 9"));
        q.decalerCles(QStringLiteral("Ligne"), 2, 1);
        // The shifts are repeated in the table's order, since 14 is a number that already counts
        // the first one. It moves nothing, as the last key was then 13.
        q.decalerCles(QStringLiteral("Ligne"), 14, 1);
        // Rows 2 and 14 enter the selection, and row 9, now marked 'L', leaves it. The three
        // changes give a single reset. The cursor's row, at key 8 by now, is not among them.
        q.relireLignes(QStringLiteral("Ligne"), {2, 9, 14});
        QCOMPARE(ecart(), QString());
        QCOMPARE(reset.count(), 1);
        QCOMPARE(q.text(QStringLiteral("Libelle")), QStringLiteral("Ligne 6"));

        // Rows deleted, the table numbered again from the first gap.
        exec(QStringLiteral("DELETE FROM \"D2\" WHERE Ligne IN (4, 10)"));
        // After the deletions the list is 5, 6, 7, 8, 9, 11, 12, 13, 14. The place in it gives the
        // new key: 5 becomes 4, 11 becomes 9 and 14 becomes 12.
        QList<qint64> anciennes = cles(4);
        // The new numbers are first written 100 lower, so all negative, then raised by 100.
        // Written directly, a new number could meet a row not yet moved. This works as long as the
        // new numbers stay below 100.
        exec(QStringLiteral("UPDATE \"D2\" SET Ligne = R.N + 4 - 100 FROM (SELECT Ligne AS A, ROW_NUMBER() OVER (ORDER BY Ligne) - 1 AS N "
                            "FROM \"D2\" WHERE Ligne >= 4) AS R WHERE \"D2\".Ligne = R.A; UPDATE \"D2\" SET Ligne = Ligne + 100 WHERE Ligne < 0"));
        // A held row whose key is not in the list has been deleted. Row 10 was displayed, so its
        // removal causes the second reset; the cursor's row goes from 8 to 7.
        q.renumeroterCles(QStringLiteral("Ligne"), 4, anciennes);
        QCOMPARE(ecart(), QString());
        QCOMPARE(reset.count(), 2);
        QCOMPARE(q.text(QStringLiteral("Libelle")), QStringLiteral("Ligne 6"));

        // Its own row gone: on the row that took its place. The last rows gone: nothing after.
        const qint64 sienne = q.value(QStringLiteral("Ligne")).toLongLong();
        // The position is kept, since the row itself is about to disappear and can no longer serve
        // as a mark.
        const int indice = q.recNo();
        exec(QStringLiteral("DELETE FROM \"D2\" WHERE Ligne = %1").arg(sienne));
        // The cursor's key was 7, so the list is 8 to 12, and these rows become 7 to 11. The first
        // of them is hidden, so the cursor lands on the next displayed row, at the same position
        // as before.
        anciennes = cles(sienne);
        exec(QStringLiteral("UPDATE \"D2\" SET Ligne = Ligne - 1 WHERE Ligne > %1").arg(sienne));
        q.renumeroterCles(QStringLiteral("Ligne"), sienne, anciennes);
        QCOMPARE(ecart(), QString());
        QCOMPARE(q.recNo(), indice);
        exec(QStringLiteral("DELETE FROM \"D2\" WHERE Ligne >= 10"));
        // An empty list means that no row is left from key 10 onwards, so the rows held beyond it
        // must be dropped.
        q.renumeroterCles(QStringLiteral("Ligne"), 10, {});
        QCOMPARE(ecart(), QString());
    }

    // A few columns written over every row: only those are read again, the cursor stays; when
    // the statement no longer gives the same rows, nothing held changes and the caller reads
    // the whole.
    void colonnesRelues()
    {
        const QString dossier = tmp.path() + QStringLiteral("/colonnes");
        ecrireBase(dossier, QStringLiteral("D3"), 12);
        EdbDatabase base(nullptr);
        base.connectFolder(dossier, signature);
        const auto exec = [&](const QString& sql) { base.connection().exec(sql); };
        EdbQuery q;
        q.setConnection(&base.connection());
        q.setSql(TableDevis::selectionAffichee(QStringLiteral("D3")));
        q.open();
        QVERIFY(q.locateCroissant(QStringLiteral("Ligne"), 6));
        // Two signals are watched because they mean different things here: rowsChanged for values
        // replaced in place, dataReset for a set of rows to display again.
        QSignalSpy changees(&q, &EdbQuery::rowsChanged);
        QSignalSpy reset(&q, &EdbQuery::dataReset);
        // The whole column as texts, in the order of the rows held. A NULL comes out as an empty
        // string, which the check on T1 relies on.
        const auto colonne = [&](const char* nom) {
            QStringList v;
            for (int r = 0; r < q.recordCount(); ++r)
                v << q.valueAt(r, q.fieldIndex(QLatin1String(nom))).toString();
            return v;
        };

        // Libelle is changed as well but not requested below, so the old label still held shows
        // that the other columns were not read again.
        exec(QStringLiteral("UPDATE \"D3\" SET P1 = Ligne + 0.5, T1 = NULL, Libelle = 'Autre'"));
        QVERIFY(q.relireColonnes(QStringLiteral("Ligne"), {QStringLiteral("P1"), QStringLiteral("T1")}));
        QStringList attendus;
        // Rows 1 to 11 are displayed, so the prices go from 1.5 to 11.5.
        for (int l = 1; l < 12; ++l)
            attendus << QStringLiteral("%1.5").arg(l);
        QCOMPARE(colonne("P1"), attendus);
        QCOMPARE(colonne("T1"), QStringList(11, QString()));
        QCOMPARE(q.text(QStringLiteral("Libelle")), QStringLiteral("Ligne 6"));   // not asked for
        QCOMPARE(q.value(QStringLiteral("Ligne")).toLongLong(), 6);
        QCOMPARE(changees.count(), 1);
        QCOMPARE(reset.count(), 0);

        // The statement would now give twelve rows where eleven are held. Writing the new prices
        // row by row would pair them with the wrong rows, so the call returns false and the old
        // prices stay.
        exec(QStringLiteral("INSERT INTO \"D3\" (Ligne, Libelle) VALUES (20, 'Nouvelle'); UPDATE \"D3\" SET P1 = 1"));
        QVERIFY(!q.relireColonnes(QStringLiteral("Ligne"), {QStringLiteral("P1")}));
        QCOMPARE(q.recordCount(), 11);
        QCOMPARE(colonne("P1"), attendus);
        // Now there is one row fewer than held: the refusal must work in this direction too, and
        // again without having replaced any price.
        exec(QStringLiteral("DELETE FROM \"D3\" WHERE Ligne IN (3, 20)"));
        QVERIFY(!q.relireColonnes(QStringLiteral("Ligne"), {QStringLiteral("P1")}));
        QCOMPARE(colonne("P1"), attendus);
        // An unknown column also gives false rather than an exception.
        QVERIFY(!q.relireColonnes(QStringLiteral("Ligne"), {QStringLiteral("Inconnue")}));
    }

    void tableCursorWalksInKeyOrder()
    {
        const QString dossier = tmp.path() + QStringLiteral("/table");
        ecrireBase(dossier, QStringLiteral("D2"), 4);
        EdbDatabase base(nullptr);
        base.connectFolder(dossier, signature);
        EdbTable t;
        t.setConnection(&base.connection());
        t.setTableName(QStringLiteral("D2"));
        t.open();
        QStringList ordre;
        // The table cursor gives row 0 too, unlike the displayed selection used by the queries, so
        // the four rows written all appear.
        for (t.first(); !t.eof(); t.next())
            ordre << t.value(QStringLiteral("Libelle")).toString();
        QCOMPARE(ordre, (QStringList{QStringLiteral("Ligne 0"), QStringLiteral("Ligne 1"), QStringLiteral("Ligne 2"),
                                     QStringLiteral("Ligne 3")}));
        QVERIFY(t.locate({QStringLiteral("Libelle")}, {QStringLiteral("Ligne 2")}));
        // Values are set between edit() or insert() and post(), and it is after post() that the
        // test looks for the result. The inserted row needs its Ligne set explicitly.
        t.edit();
        t.setValue(QStringLiteral("Libelle"), QStringLiteral("Modifiée"));
        t.post();
        t.insert();
        t.setValue(QStringLiteral("Ligne"), 10);
        t.setValue(QStringLiteral("Libelle"), QStringLiteral("Ajoutée"));
        t.post();
        // The count follows the insertion without the table being opened again: four rows plus the
        // new one.
        QCOMPARE(t.recordCount(), 5);
        QVERIFY(t.locate({QStringLiteral("Ligne")}, {10}));
        QVERIFY(t.locate({QStringLiteral("Libelle")}, {QStringLiteral("Modifiée")}));
    }

    void idleDatabaseLeavesOnlyItsFiles()
    {
        const QString dossier = tmp.path() + QStringLiteral("/propre");
        ecrireBase(dossier, QStringLiteral("D2"), 50);
        EdbDatabase base(nullptr);
        base.connectFolder(dossier, signature);
        EdbQuery q;
        q.setConnection(&base.connection());
        q.setSql(QStringLiteral("UPDATE \"D2\" SET P1 = 12.5 WHERE Ligne > 3"));
        q.execSql();
        // The same update runs once on its own and once inside an explicit transaction, since
        // either way of committing could leave a journal file behind.
        base.connection().transaction([&] { q.execSql(); });
        // Connected but idle, then closed: only the catalog and the table file.
        const QStringList attendus{QStringLiteral("D2.EDBTbl"), QStringLiteral("EDBDatabase.EDBCat")};
        // The first comparison is made while still connected, so files that would disappear only
        // at closing, such as a write-ahead log, would be noticed.
        QCOMPARE(fichiers(dossier), attendus);
        base.disconnect();
        QCOMPARE(fichiers(dossier), attendus);
    }

    // Each action runs inside one outer transaction and its failure is caught there, as
    // the commands' steps catch theirs: "+N" inserts row N; "gros" inserts a row too big for
    // the file's page limit (SQLite then cancels the whole transaction); "tous" enlarges
    // every row past that limit (SQLite undoes that statement only); "doublon" inserts
    // row 1 again with OR ROLLBACK; "!" throws; "[" ... "]" is a nested transaction.
    void transactionsAndSavepoints_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QList<int>>("lignes");   // committed rows afterwards, beside row 0
        QTest::addColumn<QString>("echec");       // what transaction() throws; empty: commits
        const QString annulee = QStringLiteral("La base de données a annulé la transaction : ");
        const QString plein = annulee + QStringLiteral("Le disque est plein.");
        // The committed rows follow from the brackets. With +1 [ +2 [ +4 ! ] +5 ] +3, the
        // innermost level loses row 4 alone, while 2 and 5 are kept by the middle one, giving 1,
        // 2, 3, 5.
        QTest::newRow("tout passe") << QStringList{"+1", "[", "+2", "]", "+3"} << QList<int>{1, 2, 3} << QString();
        QTest::newRow("l'étape imbriquée en échec est seule défaite")
            << QStringList{"+1", "[", "+2", "!", "]", "+3"} << QList<int>{1, 3} << QString();
        QTest::newRow("deux niveaux : seul l'intérieur défait")
            << QStringList{"+1", "[", "+2", "[", "+4", "!", "]", "+5", "]", "+3"} << QList<int>{1, 2, 3, 5} << QString();
        QTest::newRow("l'échec extérieur défait l'étape réussie")
            << QStringList{"+1", "[", "+2", "]", "!"} << QList<int>{} << QStringLiteral("refus");
        QTest::newRow("disque plein : l'instruction seule défaite")
            << QStringList{"+1", "tous", "+3"} << QList<int>{1, 3} << QString();
        QTest::newRow("disque plein : transaction annulée par SQLite")
            << QStringList{"+1", "gros", "+3"} << QList<int>{} << plein;
        QTest::newRow("conflit ROLLBACK : transaction annulée par SQLite")
            << QStringList{"+1", "doublon", "+3"} << QList<int>{}
            << annulee + QStringLiteral("Une autre ligne porte déjà cette valeur de t.Ligne.");
        QTest::newRow("annulée dans une étape imbriquée : rien après")
            << QStringList{"+1", "[", "+2", "gros", "+4", "]", "+3", "[", "+5", "]"} << QList<int>{} << plein;
    }

    void transactionsAndSavepoints()
    {
        QFETCH(QStringList, actions);
        QFETCH(QList<int>, lignes);
        QFETCH(QString, echec);
        QTemporaryDir dir;
        SqlConnection c;
        c.open(dir.filePath(QStringLiteral("t.db")), true);
        c.exec(QStringLiteral("CREATE TABLE t (Ligne INTEGER PRIMARY KEY, b BLOB); INSERT INTO t VALUES (0, x'00')"));
        EdbQuery q;
        q.setConnection(&c);
        q.setSql(QStringLiteral("PRAGMA page_count"));
        q.open();
        // Four pages remain above the present size: enough for the small rows, far too few for a
        // blob of 200,000 bytes, which needs about fifty pages of 4096 bytes. The disk full error
        // is thus real SQLite behaviour, without filling a disk.
        c.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(q.valueAt(0, 0).toInt() + 4));

        QStringList annulations;   // failures that said the transaction was cancelled
        // The position is shared by all the nesting levels: a nested call goes on in the list
        // where its caller stopped, and the caller resumes after it.
        qsizetype i = 0;
        // Runs the actions of one level, up to its "]" or the end of the list. It is a
        // std::function because it passes itself to transaction() for a "[", which a lambda held
        // in auto could not do here.
        std::function<void()> suite = [&] {
            while (i < actions.size()) {
                const QString a = actions.at(i++);
                if (a == QLatin1String("]"))
                    return;
                if (a == QLatin1String("!"))
                    throw EngineError(QStringLiteral("refus"));   // always last of its transaction
                // The throw for "!" stays outside this try, so it leaves the current level and
                // undoes it. The other failures are caught here and the level goes on with the
                // next action.
                try {
                    if (a == QLatin1String("["))
                        c.transaction(suite);
                    else if (a == QLatin1String("gros"))
                        c.exec(QStringLiteral("INSERT INTO t VALUES (99, randomblob(200000))"));
                    else if (a == QLatin1String("tous"))
                        c.exec(QStringLiteral("UPDATE t SET b = randomblob(200000) WHERE Ligne >= 0"));
                    else if (a == QLatin1String("doublon"))
                        c.exec(QStringLiteral("INSERT OR ROLLBACK INTO t VALUES (1, NULL)"));
                    else
                        c.exec(QStringLiteral("INSERT INTO t VALUES (%1, NULL)").arg(a.mid(1)));
                } catch (const EngineError& e) {
                    // The failing statement and those refused after it both report the
                    // cancellation. Their messages are collected, to be compared later with what
                    // the outer transaction throws.
                    if (e.message().contains(QStringLiteral("annulé")))
                        annulations << e.message();
                    // At this point i - 1 is the last action read, possibly by the nested level.
                    // If that is "!", the level ended before its "]", which would otherwise end
                    // the current one too early.
                    if (actions.at(i - 1) == QLatin1String("!"))
                        ++i;   // the "]" that the failed nested transaction did not reach
                }
            }
        };
        QString lu;
        try {
            c.transaction(suite);
        } catch (const EngineError& e) {
            lu = e.message();
        }
        QCOMPARE(lu, echec);
        // Once cancelled, every later statement refuses to run on its own, with the cause.
        QCOMPARE(annulations.isEmpty(), !echec.contains(QStringLiteral("annulé")));
        for (const QString& m : annulations)
            QCOMPARE(m, echec);
        // The cancelled state ends with the outer transaction; if it lasted, the connection would
        // refuse the statements that follow.
        QVERIFY(!c.transactionAnnulee());
        q.setSql(QStringLiteral("SELECT Ligne FROM t WHERE Ligne > 0 ORDER BY Ligne"));
        q.open();
        QList<int> vues;
        for (int r = 0; r < q.recordCount(); ++r)
            vues << q.valueAt(r, 0).toInt();
        QCOMPARE(vues, lignes);
        // Row 0 holds a single byte and the others NULL. A larger length would mean that the
        // statement enlarging every row had been undone only in part.
        q.setSql(QStringLiteral("SELECT MAX(length(b)) FROM t"));
        q.open();
        QVERIFY(q.valueAt(0, 0).toInt() <= 1);
        // The connection is free again: a new transaction commits.
        c.transaction([&] { c.exec(QStringLiteral("INSERT INTO t VALUES (50, NULL)")); });
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM t WHERE Ligne = 50"));
        q.open();
        QCOMPARE(q.valueAt(0, 0).toInt(), 1);
    }

    void killedWriterNeverCorruptsTheQuote()
    {
        const QString dossier = tmp.path() + QStringLiteral("/tue");
        ecrireBase(dossier, QStringLiteral("D2"), 2000);
        // The three attempts use the same quote, so damage left by one would still be there for
        // the next check.
        for (int essai = 0; essai < 3; ++essai) {
            QProcess p;
            // The child is this same program, which main sends to ecrivain when it sees the
            // option. It is a real process, so killing it leaves the files as they are at that
            // instant.
            p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--ecrivain"), dossier});
            QVERIFY(p.waitForReadyRead(10000));
            // The delays of 150, 250 and 350 ms stop the writer at different moments. SIGKILL
            // cannot be caught, so no destructor or rollback runs in the child: recovery falls
            // entirely to the next connection.
            QTest::qWait(150 + 100 * essai);
            ::kill(pid_t(p.processId()), SIGKILL);
            QVERIFY(p.waitForFinished(5000));
            EdbDatabase base(nullptr);
            base.connectFolder(dossier, signature);   // rolls back a hot journal if any
            EdbQuery q;
            q.setConnection(&base.connection());
            // integrity_check gives a single row with the text ok when it finds nothing wrong, and
            // otherwise rows describing the faults, so the first value is enough.
            q.setSql(QStringLiteral("PRAGMA t0.integrity_check"));
            q.open();
            QCOMPARE(q.valueAt(0, 0).toString(), QStringLiteral("ok"));
            // COUNT(DISTINCT) ignores NULL: it gives 0 if the writer was killed before its first
            // commit and 1 after a complete one. Two prices would mean that a transaction was
            // applied to some rows only.
            q.setSql(QStringLiteral("SELECT COUNT(*) AS n, COUNT(DISTINCT P1) AS prix FROM \"D2\""));
            q.open();
            QCOMPARE(q.value(QStringLiteral("n")).toInt(), 2000);
            QVERIFY(q.value(QStringLiteral("prix")).toInt() <= 1);   // each transaction is whole
        }
    }
};

int main(int argc, char** argv)
{
    // The writer mode is recognised before Qt Test sees the arguments, as it would refuse this
    // option. Exactly two arguments are required, the option and the folder. This branch creates
    // no TestEngine, hence no engine and no temporary folder.
    if (argc == 3 && qstrcmp(argv[1], "--ecrivain") == 0) {
        QCoreApplication app(argc, argv);
        return ecrivain(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestEngine t;
    // qExec returns the number of failed tests, which becomes the exit code: 0 when they have all
    // passed.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_engine.moc"
