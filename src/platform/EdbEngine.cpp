/*
 * Opens two kinds of SQLite storage: a configuration file with the registered database names and
 * the users, and folder databases, whose catalog is opened first and whose table files are
 * attached to it. The steps have an order: the engine starts, a session connects to it, then a
 * database connects through the session, and the last two throw EngineError when the step before
 * is missing. The database asks the engine for the folder of its name and checks the signature in
 * the catalog found there. connectFolder() needs none of that chain, only a folder and a
 * signature.
 */
#include "platform/EdbEngine.h"

#include "platform/EdbQuery.h"
#include "platform/EngineError.h"
#include "platform/MotDePasse.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

// ---------------------------------------------------------------------------------------
// Settings

EngineSettings EngineSettings::defaults()
{
    // The engine's factory values: the project managers' product writes its files with them.
    return {QStringLiteral("edb_signature"), QStringLiteral("elevatesoft"),
            QStringLiteral("Administrator"), QStringLiteral("EDBDefault")};
}

// Each factory value is handed over as the default of its own key, so the four settings fall back
// independently of each other.
EngineSettings EngineSettings::read(const ProfileFile& profile)
{
    const EngineSettings d = defaults();
    const QString section = QStringLiteral("MOTEUR");
    return {profile.readString(section, QStringLiteral("SIGNATURE"), d.signature),
            profile.readString(section, QStringLiteral("CLECRYPTAGE"), d.encryptionPassword),
            profile.readString(section, QStringLiteral("UTILISATEUR"), d.userName),
            profile.readString(section, QStringLiteral("MOTDEPASSE"), d.password)};
}

// ---------------------------------------------------------------------------------------
// Engine

EdbEngine::EdbEngine() = default;
// Sessions hold a plain pointer to the engine and do not own it, so it must outlive them.
EdbEngine::~EdbEngine()
{
    stop();
}

void EdbEngine::start()
{
    // A second call on a running engine does nothing, not even run beforeStart; folders set in the
    // meantime count only after a stop().
    if (isRunning())
        return;
    // Runs before the folders and settings are used, so the hook can still set them.
    if (beforeStart)
        beforeStart();
    initialiserEmpreintes();
    // The configuration folder is required, whereas an empty temporary folder is skipped below and
    // leaves SQLite's own choice in place.
    if (m_configFolder.isEmpty())
        throw EngineError(QStringLiteral("Le dossier de configuration du moteur n'est pas défini."));
    for (const QString& folder : {m_configFolder, m_tempFolder}) {
        if (!folder.isEmpty() && !QDir().mkpath(folder))
            throw EngineError(QStringLiteral("Impossible de créer le dossier %1.").arg(QDir::toNativeSeparators(folder)));
    }
    if (!m_tempFolder.isEmpty()) {
        // Temporary tables of large sorts go below the installation, not into /tmp.
        sqlite3_free(sqlite3_temp_directory);
        // The variable is global to the process and must hold memory from SQLite's allocator,
        // hence sqlite3_mprintf() here and sqlite3_free() on the old value. It is set before the
        // connection opens.
        sqlite3_temp_directory = sqlite3_mprintf("%s", QFile::encodeName(m_tempFolder).constData());
    }
    const QString path = QDir(m_configFolder).filePath(QString::fromLatin1(ConfigFileName));
    m_config.open(path, true);
    try {
        // Runs at each start: the tables are created only when absent, and they share one
        // transaction with the insertion of the first user.
        m_config.transaction([&] {
            m_config.exec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS Databases (Name TEXT PRIMARY KEY NOT NULL, Path TEXT NOT NULL);"
                "CREATE TABLE IF NOT EXISTS Users (Name TEXT PRIMARY KEY NOT NULL, PasswordHash TEXT NOT NULL);"));
            {
                EdbQuery users;
                users.setConnection(&m_config);
                users.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM Users"));
                users.open();
                // COUNT(*) yields one row even for an empty table, so value() has a current row to
                // read. Once a user exists nothing is inserted, and a password changed in the
                // settings does not alter the stored hash.
                if (users.value(QStringLiteral("N")).toInt() == 0) {
                    // The factory user, with the password of the settings, salted and hashed.
                    EdbQuery insert;
                    insert.setConnection(&m_config);
                    insert.setSql(QStringLiteral("INSERT INTO Users (Name, PasswordHash) VALUES (:n, :h)"));
                    insert.setParam(QStringLiteral(":n"), m_settings.userName);
                    insert.setParam(QStringLiteral(":h"), empreinteMotDePasse(m_settings.password));
                    insert.execSql();
                }
            }
        });
    } catch (...) {
        // Closing makes isRunning() false again, so that start() can be called anew after the
        // cause is removed.
        m_config.close();
        throw;
    }
}

void EdbEngine::stop()
{
    m_config.close();
}

SqlConnection& EdbEngine::configuration()
{
    // The lookups, registrations and logins below reach the file through this method, so on a
    // stopped engine they throw here.
    if (!isRunning())
        throw EngineError(QStringLiteral("Le moteur de base de données n'est pas démarré."));
    return m_config;
}

// An unregistered name gives nullopt, not an error. The comparison respects case, since the Name
// column has no other collation: "Devis" and "DEVIS" are two names.
std::optional<QString> EdbEngine::registeredPath(const QString& name)
{
    EdbQuery q;
    q.setConnection(&configuration());
    q.setSql(QStringLiteral("SELECT Path FROM Databases WHERE Name = :n"));
    q.setParam(QStringLiteral(":n"), name);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    return q.text(QStringLiteral("Path"));
}

void EdbEngine::registerDatabase(const QString& name, const QString& folder)
{
    EdbQuery q;
    q.setConnection(&configuration());
    q.setSql(QStringLiteral("INSERT INTO Databases (Name, Path) VALUES (:n, :p)"));
    q.setParam(QStringLiteral(":n"), name);
    q.setParam(QStringLiteral(":p"), folder);
    // No lookup comes first: the primary key on Name refuses a duplicate, and the error is given
    // its readable message here.
    try {
        q.execSql();
    } catch (const EngineError&) {
        throw EngineError(QStringLiteral("La base de données %1 existe déjà.").arg(name));
    }
}

void EdbEngine::setDatabasePath(const QString& name, const QString& folder)
{
    EdbQuery q;
    q.setConnection(&configuration());
    q.setSql(QStringLiteral("UPDATE Databases SET Path = :p WHERE Name = :n"));
    q.setParam(QStringLiteral(":n"), name);
    q.setParam(QStringLiteral(":p"), folder);
    q.execSql();
    // An UPDATE that matches no row is a success for SQLite, so the count of changed rows reveals
    // the unknown name. Setting the same path again still counts one row. The count belongs to the
    // latest change on the connection, so nothing may be written in between.
    if (sqlite3_changes(configuration().handle()) == 0)
        throw EngineError(QStringLiteral("La base de données %1 n'est pas déclarée.").arg(name));
}

// An unknown user and a wrong password both give false, and the caller cannot tell them apart.
bool EdbEngine::checkLogin(const QString& user, const QString& password)
{
    EdbQuery q;
    q.setConnection(&configuration());
    q.setSql(QStringLiteral("SELECT PasswordHash FROM Users WHERE Name = :n"));
    q.setParam(QStringLiteral(":n"), user);
    q.open();
    if (q.isEmpty())
        return false;
    const QString hash = q.text(QStringLiteral("PasswordHash"));
    if (!motDePasseConforme(hash, password))
        return false;
    // A hash made with other costs (those of an older version) is made again now that the
    // password is known to be right, so that the next starts pay only today's cost.
    if (empreinteARefaire(hash)) {
        try {
            EdbQuery update;
            update.setConnection(&configuration());
            update.setSql(QStringLiteral("UPDATE Users SET PasswordHash = :h WHERE Name = :n"));
            update.setParam(QStringLiteral(":h"), empreinteMotDePasse(password));
            update.setParam(QStringLiteral(":n"), user);
            update.execSql();
        } catch (const EngineError&) {
            // A read-only configuration keeps its older hash: the login itself succeeded.
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Session

void EdbSession::connect()
{
    // Comes before the comparisons, so the hook can still supply the login and the secrets.
    if (beforeConnect)
        beforeConnect();
    if (!m_engine || !m_engine->isRunning())
        throw EngineError(QStringLiteral("Le moteur de base de données n'est pas démarré."));
    const EngineSettings& s = m_engine->settings();
    // Both secrets must equal the engine's current settings exactly, case included; the login is
    // looked up only after that.
    if (m_signature != s.signature || m_encryptionPassword != s.encryptionPassword)
        throw EngineError(QStringLiteral("La signature ou la clé de la session %1 diffère de celle du moteur.")
                              .arg(sessionName()));
    if (!m_engine->checkLogin(m_user, m_password))
        throw EngineError(QStringLiteral("Connexion refusée : utilisateur %1 inconnu ou mot de passe incorrect.")
                              .arg(m_user));
    m_connected = true;
}

// ---------------------------------------------------------------------------------------
// Database

void EdbDatabase::connect()
{
    // An open database stays as it is, even if its name or registered path has changed since;
    // disconnect() must come first.
    if (isConnected())
        return;
    if (!m_session || !m_session->isConnected())
        throw EngineError(QStringLiteral("La session %1 n'est pas connectée.")
                              .arg(m_session ? m_session->sessionName() : QString()));
    const std::optional<QString> path = m_session->engine()->registeredPath(m_databaseName);
    if (!path)
        throw EngineError(QStringLiteral("La base de données %1 n'est pas déclarée.").arg(m_databaseName));
    openFolder(*path, m_session->engine()->settings().signature);
}

void EdbDatabase::connectFolder(const QString& folder, const QString& signature)
{
    // Unlike connect(), an open database is closed and replaced by the new folder.
    disconnect();
    openFolder(folder, signature);
}

// The catalog becomes the main schema of the connection and each table file present is attached
// under t0, t1 and so on. A failure once the catalog is open closes the connection, so
// isConnected() never reports a half-opened folder.
void EdbDatabase::openFolder(const QString& folder, const QString& signature)
{
    const QString catalog = QDir(folder).filePath(QString::fromLatin1(CatalogFileName));
    if (!QFileInfo::exists(catalog))
        throw EngineError(QStringLiteral("Le catalogue %1 est absent du dossier %2.")
                              .arg(QString::fromLatin1(CatalogFileName), QDir::toNativeSeparators(folder)));
    m_connection.open(catalog, false);
    try {
        EdbQuery q;
        q.setConnection(&m_connection);
        q.setSql(QStringLiteral("SELECT Valeur FROM Catalogue WHERE Cle = 'Signature'"));
        try {
            // A file without a Catalogue table fails at this query, which is why its error alone
            // is reworded.
            q.open();
        } catch (const EngineError&) {
            throw EngineError(QStringLiteral("Le fichier %1 n'est pas un catalogue de devis.").arg(QDir::toNativeSeparators(catalog)));
        }
        // A missing Signature row counts as a wrong one; isEmpty() is tested first because text()
        // throws without a current row.
        if (q.isEmpty() || q.text(QStringLiteral("Valeur")) != signature)
            throw EngineError(QStringLiteral("Le catalogue %1 n'a pas été écrit avec la signature attendue.")
                                  .arg(QDir::toNativeSeparators(catalog)));
        q.setSql(QStringLiteral("SELECT Nom FROM Tables ORDER BY Nom"));
        // All names are in memory and the statement is finished before the loop attaches the
        // files.
        q.open();
        m_tables.clear();
        m_schemas.clear();
        for (q.first(); !q.eof(); q.next()) {
            const QString table = q.text(QStringLiteral("Nom"));
            const QString file = QDir(folder).filePath(table + QLatin1String(TableExtension));
            if (!QFileInfo::exists(file))
                continue;   // statements on it report the missing table
            // Numbered by the files attached, not by the place in the catalog: with A, B and C
            // listed and B's file missing, A gets t0 and C gets t1. The two lists grow together,
            // and schemaOf() pairs them by index.
            const QString schema = QStringLiteral("t%1").arg(m_schemas.size());
            m_connection.attach(file, schema);
            m_tables.append(table);
            m_schemas.append(schema);
        }
    } catch (...) {
        m_connection.close();
        throw;
    }
    // Set only on success, and kept by disconnect().
    m_folder = folder;
}

void EdbDatabase::disconnect()
{
    m_connection.close();
    m_tables.clear();
    m_schemas.clear();
}

SqlConnection& EdbDatabase::connection()
{
    return m_connection;
}

// A table listed in the catalog whose file was missing at opening also gives an empty schema.
QString EdbDatabase::schemaOf(const QString& table) const
{
    for (int i = 0; i < m_tables.size(); ++i)
        if (m_tables.at(i).compare(table, Qt::CaseInsensitive) == 0)
            return m_schemas.at(i);
    return QString();
}

void EdbDatabase::createFolderDatabase(const QString& folder, const QString& signature)
{
    if (!QDir().mkpath(folder))
        throw EngineError(QStringLiteral("Impossible de créer le dossier %1.").arg(QDir::toNativeSeparators(folder)));
    const QString catalog = QDir(folder).filePath(QString::fromLatin1(CatalogFileName));
    // The old catalog goes first because the CREATE TABLE statements below expect an empty file.
    // Table files already in the folder stay, but are no longer listed.
    QFile::remove(catalog);
    SqlConnection c;
    c.open(catalog, true);
    c.transaction([&] {
        c.exec(QStringLiteral("CREATE TABLE Catalogue (Cle TEXT PRIMARY KEY NOT NULL, Valeur TEXT);"
                              "CREATE TABLE Tables (Nom TEXT PRIMARY KEY NOT NULL);"));
        EdbQuery q;
        q.setConnection(&c);
        // The Signature row is the one openFolder() compares before it attaches a table.
        q.setSql(QStringLiteral("INSERT INTO Catalogue (Cle, Valeur) VALUES ('Signature', :s), ('Format', '1')"));
        q.setParam(QStringLiteral(":s"), signature);
        q.execSql();
    });
}

void EdbDatabase::createTable(const QString& folder, const QString& table, const QString& createSql)
{
    const QString catalog = QDir(folder).filePath(QString::fromLatin1(CatalogFileName));
    const QString file = QDir(folder).filePath(table + QLatin1String(TableExtension));
    // A table created again starts from an empty file: its former rows are lost.
    QFile::remove(file);
    {
        // The table file is made before the catalog names it, so a failing createSql adds no
        // entry.
        SqlConnection t;
        t.open(file, true);
        t.exec(createSql);
    }
    SqlConnection c;
    c.open(catalog, false);
    EdbQuery q;
    q.setConnection(&c);
    // REPLACE lets a table be created again while its name stays listed once.
    q.setSql(QStringLiteral("INSERT OR REPLACE INTO Tables (Nom) VALUES (:t)"));
    q.setParam(QStringLiteral(":t"), table);
    q.execSql();
}
