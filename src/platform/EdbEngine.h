#pragma once
// The engine, its session and its databases: the configuration that registers databases by
// name for a folder and holds the users, and the quote databases (a catalog and one file
// per table).
#include "platform/SqlConnection.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class ProfileFile;

// Login and file secrets. They are settings (section [MOTEUR] of ZAV_ENT.INI), never
// literals compared in code; the defaults are the engine's factory values, with which
// the project managers' product writes its packages.
struct EngineSettings {
    QString signature;           // SIGNATURE: written in every catalog, checked on connect
    QString encryptionPassword;  // CLECRYPTAGE: engine and session must agree
    QString userName;            // UTILISATEUR
    QString password;            // MOTDEPASSE

    static EngineSettings defaults();
    static EngineSettings read(const ProfileFile& profile);
};

class EdbEngine {
public:
    static constexpr const char* ConfigFileName = "EDBConfig.EDBCfg";

    EdbEngine();
    ~EdbEngine();

    void setConfigFolder(const QString& folder) { m_configFolder = folder; }
    void setTempFolder(const QString& folder) { m_tempFolder = folder; }
    QString configFolder() const { return m_configFolder; }
    QString tempFolder() const { return m_tempFolder; }
    void setSettings(const EngineSettings& settings) { m_settings = settings; }
    const EngineSettings& settings() const { return m_settings; }

    // Runs beforeStart, creates both folders with their parents and opens (or creates)
    // the configuration with its factory user.
    void start();
    void stop();
    bool isRunning() const { return m_config.isOpen(); }
    std::function<void()> beforeStart;

    // The configuration database "Configuration".
    SqlConnection& configuration();
    std::optional<QString> registeredPath(const QString& name);
    // Registers a database name for a folder; the path is a bound value, never SQL text.
    void registerDatabase(const QString& name, const QString& folder);
    // Points a registered name at another folder; EngineError when the name is unknown.
    void setDatabasePath(const QString& name, const QString& folder);
    // Checks a login against the configuration's users (salted hashes).
    bool checkLogin(const QString& user, const QString& password);

private:
    QString m_configFolder;
    QString m_tempFolder;
    EngineSettings m_settings;
    SqlConnection m_config;
};

class EdbSession {
public:
    explicit EdbSession(EdbEngine* engine) : m_engine(engine) {}
    QString sessionName() const { return QStringLiteral("SDE"); }
    EdbEngine* engine() const { return m_engine; }

    void setLogin(const QString& user, const QString& password)
    {
        m_user = user;
        m_password = password;
    }
    void setSecrets(const QString& signature, const QString& encryptionPassword)
    {
        m_signature = signature;
        m_encryptionPassword = encryptionPassword;
    }
    // Runs beforeConnect, then checks the secrets and the login.
    void connect();
    void disconnect() { m_connected = false; }
    bool isConnected() const { return m_connected; }
    std::function<void()> beforeConnect;

private:
    EdbEngine* m_engine;
    QString m_user, m_password, m_signature, m_encryptionPassword;
    bool m_connected = false;
};

class EdbDatabase {
public:
    static constexpr const char* CatalogFileName = "EDBDatabase.EDBCat";
    static constexpr const char* TableExtension = ".EDBTbl";

    explicit EdbDatabase(EdbSession* session) : m_session(session) {}
    ~EdbDatabase() { disconnect(); }

    void setDatabaseName(const QString& name) { m_databaseName = name; }
    void setName(const QString& name) { m_name = name; }
    QString databaseName() const { return m_databaseName; }
    QString name() const { return m_name; }

    // Finds the folder registered for the database name and opens its catalog and tables.
    void connect();
    void disconnect();
    bool isConnected() const { return m_connection.isOpen(); }
    QString folder() const { return m_folder; }
    QStringList tables() const { return m_tables; }
    SqlConnection& connection();

    // The schema under which a table's file is attached (for statements that must name it,
    // such as CREATE INDEX); empty when the table is unknown.
    QString schemaOf(const QString& table) const;

    // Writes a new, empty quote database (catalog only) in a folder: what the project
    // manager's product does, used by the sample packages and the tests.
    static void createFolderDatabase(const QString& folder, const QString& signature);
    // Adds a table file to a folder database with the given CREATE TABLE text (whose
    // table name must be the quoted table name).
    static void createTable(const QString& folder, const QString& table, const QString& createSql);
    // Opens a folder database directly, without the engine's configuration (the devis tool's
    // summary and the tests read packages this way).
    void connectFolder(const QString& folder, const QString& signature);

private:
    void openFolder(const QString& folder, const QString& signature);

    EdbSession* m_session;
    QString m_databaseName, m_name, m_folder;
    QStringList m_tables, m_schemas;
    SqlConnection m_connection;
};
