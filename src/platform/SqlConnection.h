#pragma once
// One SQLite connection with the engine's conventions (decimal ROUND, durable writes,
// French messages).
#include <QString>
#include <functional>
#include <vector>

struct sqlite3;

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
    // `fn` runs if what was written since the innermost transaction or savepoint began is
    // undone (its failure, or that of an enclosing one, or SQLite's own cancellation), the
    // last registered first; never once the outermost transaction is committed. Outside any
    // transaction nothing can be undone and `fn` is dropped. `fn` must not throw.
    void siAnnulee(std::function<void()> fn);

    QString lastError() const;
    [[noreturn]] void fail(const QString& context = QString()) const;
    // Throws the cancellation when the transaction is no longer open; every statement
    // calls it before it runs.
    void verifierTransaction() const;

private:
    // The French message of a failure (SQLite's extended result code and text), said as a
    // cancellation when it cancelled the transaction (the first such cause is kept for the
    // later statements).
    QString messageEchec(int code, const QString& sqliteMessage) const;

    sqlite3* m_db = nullptr;
    int m_transactionDepth = 0;
    // What siAnnulee registered, by depth (the innermost last).
    std::vector<std::vector<std::function<void()>>> m_siAnnulee;
    void annulees();   // runs and forgets the innermost level's
    mutable QString m_causeAnnulation;
};

// Quotes an identifier for SQL text: double quotes around it, inner double quotes doubled.
QString quoteIdentifier(const QString& name);

