#pragma once
// The embedded SQL engine of the program, over SQLite 3.
//
// A quote database is a folder holding a catalog "EDBDatabase.EDBCat" and one file per
// table, "<table>.EDBTbl"; each is a SQLite 3 file. Connecting a database opens its
// catalog and attaches every table file, so statements name tables without a schema.
// The engine's configuration ("EDBConfig.EDBCfg" in its configuration folder) registers
// databases by name for a folder and holds the users. docs/format-paquet.md describes
// the files for other programs.
#include "util/Erreur.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;
class ProfileFile;

// Every failure of the engine: a French message that says what is wrong.
class EngineError : public ErreurZav {
public:
    using ErreurZav::ErreurZav;
};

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

// One SQLite connection with the engine's conventions (decimal ROUND, durable writes,
// French messages).
class SqlConnection {
public:
    SqlConnection() = default;
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;
    ~SqlConnection();

    void open(const QString& path, bool create);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }

    // Runs statements without parameters or results.
    void exec(const QString& sql);
    // Attaches another file under a schema name of our own making.
    void attach(const QString& path, const QString& schema);
    // Runs fn inside one transaction; rolled back when fn throws. Called inside another
    // transaction, fn runs inside a savepoint: when it throws, its own changes alone are
    // undone and the failure goes on to the caller, whose transaction decides the rest.
    // When SQLite has cancelled the whole transaction by itself (full disk, I/O error, a
    // ROLLBACK conflict), every later statement inside it fails instead of running on its
    // own, and the transaction ends with that failure instead of a commit.
    void transaction(const std::function<void()>& fn);
    // Inside transaction(), after SQLite has cancelled it: nothing more may run in it.
    bool transactionAnnulee() const;

    QString lastError() const;
    [[noreturn]] void fail(const QString& context = QString()) const;
    // Throws the cancellation when the transaction is no longer open; every statement
    // calls it before it runs.
    void verifierTransaction() const;

private:
    // The French message of a failure, said as a cancellation when it cancelled the
    // transaction (the first such cause is kept for the later statements).
    QString messageEchec(const QString& sqliteMessage) const;

    sqlite3* m_db = nullptr;
    int m_transactionDepth = 0;
    mutable QString m_causeAnnulation;
};

// Quotes an identifier for SQL text: double quotes around it, inner double quotes doubled.
QString quoteIdentifier(const QString& name);
// Translates SQLite's messages into French for the error boxes.
QString messageFrancais(const QString& sqliteMessage);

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

// A field of a result, typed from the column's declared type.
struct EdbField {
    enum class Type { Integer, Decimal, Float, Boolean, Text };
    QString name;
    Type type = Type::Text;
    int scale = 0;      // fraction digits of a decimal
};

// A query with a cursor over its materialised rows (the rows are read whole when the query
// opens, so no statement stays open between events and writes never wait on a reader).
class EdbQuery : public QObject {
    Q_OBJECT
public:
    explicit EdbQuery(QObject* parent = nullptr) : QObject(parent) {}

    void setConnection(SqlConnection* connection) { m_connection = connection; }
    SqlConnection* connection() const { return m_connection; }
    void setSql(const QString& sql);
    QString sql() const { return m_sql; }
    // Named parameters ":name" of the statement; cleared by setSql.
    void setParam(const QString& name, const QVariant& value);

    void open();        // runs a SELECT and moves to the first row
    void execSql();     // runs a statement without result
    void close();
    bool isActive() const { return m_active; }
    // Runs the same statement again and stays on the same row number where it can.
    void refresh();

    int recordCount() const { return m_rowCount; }
    int recNo() const { return m_current; }     // 0-based; -1 when empty
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty() const { return m_rowCount == 0; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    // Moves to the first row whose field equals the value; false (cursor unchanged) when none.
    bool locate(const QString& field, const QVariant& value);

    const QVector<EdbField>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const;   // case-insensitive; -1 when unknown
    QVariant value(const QString& field) const;  // throws when unknown field or no current row
    QVariant valueAt(int row, int column) const;
    QString text(const QString& field) const;    // NULL reads as ""

    // Display updates (the grid) wait while disabled; the scroll notification does not.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

    static QVariant toFieldValue(const EdbField& field, const QVariant& raw);

Q_SIGNALS:
    void afterScroll();           // the current row changed (or was set again)
    void dataReset();             // opened, closed or refreshed (display)
    void currentRowChanged(int row);  // display

private:
    void scrolled();
    void prepareAndBind(sqlite3_stmt** stmt);

    SqlConnection* m_connection = nullptr;
    QString m_sql;
    QVector<QPair<QString, QVariant>> m_params;
    QVector<EdbField> m_fields;
    // The rows, cell after cell in one block, texts as UTF-8 in another, decoded when asked
    // for (the grid asks for the rows it shows): a quote of 32,000 rows is read again after
    // every edit.
    struct Cell {
        enum class Kind : quint8 { Null, Integer, Real, Boolean, Text };
        Kind kind = Kind::Null;
        quint32 length = 0;     // of a text
        union {
            qint64 integer = 0; // also a boolean (0 or 1) and a text's offset in m_texts
            double real;
        };
    };
    static Cell cellFor(const EdbField& field, sqlite3_stmt* stmt, int column, QByteArray& texts);
    QVector<Cell> m_cells;
    QByteArray m_texts;
    int m_rowCount = 0;
    int m_current = -1;
    bool m_active = false, m_bof = true, m_eof = true;
    int m_disabled = 0;
    bool m_pendingReset = false;
};

// Walks one table in the order of its key, with edit, insert and post.
class EdbTable {
public:
    void setConnection(SqlConnection* connection) { m_connection = connection; }
    void setTableName(const QString& name) { m_table = name; }
    QString tableName() const { return m_table; }

    void open();
    void close();
    bool isActive() const { return m_query.isActive(); }
    void first() { m_query.first(); }
    void next() { m_query.next(); }
    bool eof() const { return m_query.eof(); }
    int recordCount() const { return m_query.recordCount(); }
    bool locate(const QStringList& fields, const QVariantList& values);
    QVariant value(const QString& field) const { return m_query.value(field); }
    bool hasField(const QString& field) const { return m_query.fieldIndex(field) >= 0; }
    // The cursor over the rows, for its signals: dataReset tells that the table opened,
    // closed or was read again (isActive() tells which).
    const EdbQuery& cursor() const { return m_query; }

    void edit();
    void insert();
    void setValue(const QString& field, const QVariant& value);
    void post();

private:
    SqlConnection* m_connection = nullptr;
    QString m_table;
    EdbQuery m_query;
    enum class State { Browse, Edit, Insert } m_state = State::Browse;
    QVector<QPair<QString, QVariant>> m_changes;
};
