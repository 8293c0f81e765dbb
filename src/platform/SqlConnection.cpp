#include "platform/SqlConnection.h"

#include "platform/EngineError.h"
#include "platform/FonctionsDecimales.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

QString quoteIdentifier(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

SqlConnection::~SqlConnection()
{
    close();
}

void SqlConnection::open(const QString& path, bool create)
{
    close();
    sqlite3* db = nullptr;
    // Each connection is used from one thread only (the user-interface thread): without a
    // mutex around every call, reading a grid of 30 columns takes about a sixth less.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
        sqlite3_close(db);
        throw EngineError(messageFrancais(code, msg) + QStringLiteral(" (%1)").arg(QDir::toNativeSeparators(path)));
    }
    m_db = db;
    // Quote files come from outside: a file may not corrupt itself through the schema
    // (writable_schema, schema_version, journal_mode=OFF...), and the functions that its
    // triggers, views and constraints call are limited to those without side effects.
    if (sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK
        || sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK) {
        close();
        throw EngineError(QStringLiteral("Impossible de protéger la connexion à la base de données (%1).")
                              .arg(QDir::toNativeSeparators(path)));
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 5000);
    enregistrerFonctionsDecimales(m_db);
    try {
        // Rollback journal (no file left beside an idle database) and synchronous writes:
        // a killed process never corrupts a quote.
        exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"));
    } catch (...) {
        close();
        throw;
    }
}

void SqlConnection::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_transactionDepth = 0;
        m_causeAnnulation.clear();
        m_siAnnulee.clear();
    }
}

QString SqlConnection::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("connexion fermée");
}

void SqlConnection::fail(const QString& context) const
{
    QString msg = m_db ? messageEchec(sqlite3_extended_errcode(m_db), lastError())
                       : QStringLiteral("La base de données n'est pas connectée.");
    if (!context.isEmpty())
        msg += QStringLiteral(" (%1)").arg(context);
    throw EngineError(msg);
}

bool SqlConnection::transactionAnnulee() const
{
    return m_db && m_transactionDepth > 0 && sqlite3_get_autocommit(m_db);
}

QString SqlConnection::messageEchec(int code, const QString& sqliteMessage) const
{
    const QString msg = messageFrancais(code, sqliteMessage);
    if (!transactionAnnulee())
        return msg;
    if (m_causeAnnulation.isEmpty())
        m_causeAnnulation = msg;
    return QStringLiteral("La base de données a annulé la transaction : ") + msg;
}

void SqlConnection::verifierTransaction() const
{
    // Out of its transaction, a statement would be written at once, alone: the changes
    // before it are gone, those after it would stay.
    if (!transactionAnnulee())
        return;
    throw EngineError(m_causeAnnulation.isEmpty()
                          ? QStringLiteral("La base de données a annulé la transaction.")
                          : QStringLiteral("La base de données a annulé la transaction : ") + m_causeAnnulation);
}

void SqlConnection::exec(const QString& sql)
{
    if (!m_db)
        fail();
    verifierTransaction();
    char* err = nullptr;
    if (const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err); rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err);
        sqlite3_free(err);
        throw EngineError(messageEchec(rc, msg));
    }
}

void SqlConnection::attach(const QString& path, const QString& schema)
{
    if (!m_db)
        fail();
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(quoteIdentifier(schema)).toUtf8();
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        fail();
    const QByteArray file = path.toUtf8();
    sqlite3_bind_text(stmt, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        fail(QDir::toNativeSeparators(path));
    exec(QStringLiteral("PRAGMA %1.journal_mode=DELETE; PRAGMA %1.synchronous=FULL;").arg(quoteIdentifier(schema)));
}

void SqlConnection::transaction(const std::function<void()>& fn)
{
    if (m_transactionDepth > 0) {
        // Inside another transaction: a savepoint, so that a failure undoes this step only.
        const QString point = QStringLiteral("zav_etape_%1").arg(m_transactionDepth);
        exec(QStringLiteral("SAVEPOINT ") + point);
        ++m_transactionDepth;
        m_siAnnulee.emplace_back();
        try {
            fn();
            verifierTransaction();
            exec(QStringLiteral("RELEASE ") + point);
            --m_transactionDepth;
            // Kept for now: the enclosing transaction may still undo them.
            std::vector<std::function<void()>> gardees = std::move(m_siAnnulee.back());
            m_siAnnulee.pop_back();
            for (auto& f : gardees)
                m_siAnnulee.back().push_back(std::move(f));
        } catch (...) {
            --m_transactionDepth;
            if (m_db && !sqlite3_get_autocommit(m_db)) {
                const QByteArray annuler = QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(point).toUtf8();
                sqlite3_exec(m_db, annuler.constData(), nullptr, nullptr, nullptr);
            }
            annulees();
            throw;
        }
        return;
    }
    // Deferred: each file of the connection joins the transaction when it is first written.
    // An immediate one would lock the catalog too, and every commit of a change to the quote
    // table would then go through a master journal, with twice the waits for the disk.
    exec(QStringLiteral("BEGIN"));
    m_transactionDepth = 1;
    m_causeAnnulation.clear();
    m_siAnnulee.assign(1, {});
    try {
        fn();
        verifierTransaction();   // cancelled: there is nothing left to commit
        exec(QStringLiteral("COMMIT"));
        m_transactionDepth = 0;
        m_siAnnulee.clear();
    } catch (...) {
        m_transactionDepth = 0;
        if (m_db && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        annulees();
        throw;
    }
}

void SqlConnection::siAnnulee(std::function<void()> fn)
{
    if (m_transactionDepth > 0 && !m_siAnnulee.empty())
        m_siAnnulee.back().push_back(std::move(fn));
}

void SqlConnection::annulees()
{
    if (m_siAnnulee.empty())
        return;
    std::vector<std::function<void()>> aFaire = std::move(m_siAnnulee.back());
    m_siAnnulee.pop_back();
    for (auto it = aFaire.rbegin(); it != aFaire.rend(); ++it)
        (*it)();
}
