#pragma once
// The changes a command makes to one table, recorded as SQLite records them (its session
// extension: each changed row once, with its values before and after), and their
// application backwards (undo) or forwards (redo) on the same connection.
#include "platform/EngineError.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>

class SqlConnection;
struct sqlite3_session;

// Records the changes of `schema`.`table` from its construction on, across any number of
// transactions; a change rolled back leaves nothing, since the record compares each changed
// row's first values with the row as it is when read.
class SessionModifications {
public:
    // Throws EngineError when the session cannot start (the table must have a primary key).
    SessionModifications(SqlConnection& connexion, const QString& schema, const QString& table);
    ~SessionModifications();
    SessionModifications(const SessionModifications&) = delete;
    SessionModifications& operator=(const SessionModifications&) = delete;

    // The changes so far (SQLite's changeset format); empty when the table is as it was.
    QByteArray modifications() const;

private:
    sqlite3_session* m_session = nullptr;
};

// What `modifications` change: whether they only update rows (no row inserted or deleted, no
// key changed), the columns they update, and the keys (first key column) of the rows.
struct ApercuModifications {
    bool misesAJourSeules = true;
    QStringList colonnes;
    QList<qint64> cles;
};
// Throws EngineError when the changes cannot be read.
ApercuModifications apercuModifications(SqlConnection& connexion, const QString& schema, const QString& table,
                                        const QByteArray& modifications);

// A row is no longer what the changes expect (another program changed the table since).
class ConflitModifications : public EngineError {
public:
    using EngineError::EngineError;
};

// Applies `modifications` to `schema`.`table`, or their inverse when `inverse` (the table
// put back as it was before them), inside the caller's transaction. Each row must hold the
// values the changes start from: otherwise ConflitModifications is thrown at the first such
// row and the caller's transaction undoes what was applied. Throws EngineError on a failure
// of the engine or changes that cannot be read.
void appliquerModifications(SqlConnection& connexion, const QString& schema, const QString& table,
                            const QByteArray& modifications, bool inverse);
