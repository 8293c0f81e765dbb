#pragma once
// The changes a command makes to one table, recorded as SQLite records them (its session
// extension: each changed row once, with its values before and after), and their
// application backwards (undo) or forwards (redo) on the same connection.
#include "platform/EngineError.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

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
    // Paused, nothing is recorded (rows whose keys move, which `deplacerCles` records whole).
    void activer(bool actif);
    // Whether no row has been recorded yet.
    bool vide() const;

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

// Keys moved: the rows keyed `anciennes` take, rank for rank, the keys `nouvelles`; both
// ascending, as runs of consecutive keys (a gap opened or closed is one run each), so that a
// move of the whole table takes a few bytes to record however many rows it moves.
struct DeplacementCles {
    struct Plage {
        qint64 debut = 0, nombre = 0;
        bool operator==(const Plage&) const = default;
    };
    QList<Plage> anciennes, nouvelles;

    // From keys listed one by one (ascending).
    static QList<Plage> plages(const QList<qint64>& cles);
    static QList<qint64> cles(const QList<Plage>& plages);
    static DeplacementCles decalage(qint64 depuis, qint64 nombre, qint64 delta);   // `nombre` rows from `depuis`
    DeplacementCles inverse() const { return {nouvelles, anciennes}; }
    // Where the row keyed `cle` before the move is keyed after it: the same key below the keys
    // that move, nullopt for a key among them that is not an old one (a row gone, or the
    // place of a row that came).
    std::optional<qint64> suivre(qint64 cle) const;
    qint64 nombre() const;
    qsizetype octets() const { return (anciennes.size() + nouvelles.size()) * qsizetype(sizeof(Plage)); }
    bool operator==(const DeplacementCles&) const = default;
};

// A write over much of `schema`: its connection's page cache takes the whole file (and
// `pagesEnPlus` pages more), so that no page is sent back to the file before the commit (in
// the middle of a transaction, that costs a wait for the disk) and read again.
void cacheDuFichier(SqlConnection& connexion, const QString& schema, qint64 pagesEnPlus = 0);

// Moves the keys of `schema`.`table` (its integer primary key) as `d` says, each row once: the
// rows going up from the last, those going down from the first, so that a row only ever takes
// a key that is free; when most of a large table moves, by a copy of the table with the new
// keys that takes its name (same statement, same indexes). Inside the caller's transaction. ConflitModifications when a row is not
// where `d` expects it or its new key is taken (another program changed the table); EngineError
// on a failure of the engine.
void deplacerCles(SqlConnection& connexion, const QString& schema, const QString& table, const DeplacementCles& d);

// Many rows written by one UPDATE of the program's own (every price cleared), recorded as
// the keys of the rows it wrote and the values it replaced there, read once before it runs,
// instead of by the session (which copies each row whole as it is written, then reads it
// again for the record). The values written (`valeurs`, one SQL expression for each of
// `colonnes`) depend on no written column, so that the same statement done again writes the
// same values, and a row written holds them for as long as nobody changed it.
struct EcritureLignes {
    QStringList colonnes, valeurs;
    QString condition;      // the rows written: those whose values change
    QList<qint64> cles;     // ascending
    QByteArray avant;       // their values before, row after row
    qsizetype octets() const { return avant.size() + cles.size() * qsizetype(sizeof(qint64)); }
    bool operator==(const EcritureLignes&) const = default;
};
// Runs "UPDATE SET colonnes = valeurs WHERE condition" on `schema`.`table` (its integer primary
// key), inside the caller's transaction, and returns what it replaced. EngineError on a failure
// of the engine.
EcritureLignes ecrireLignes(SqlConnection& connexion, const QString& schema, const QString& table,
                            const QStringList& colonnes, const QStringList& valeurs, const QString& condition);
// Puts back what `e` replaced, row after row, inside the caller's transaction. ConflitModifications
// when a row is gone or no longer holds what the statement wrote (the caller's transaction
// undoes what was put back).
void defaireEcriture(SqlConnection& connexion, const QString& schema, const QString& table, const EcritureLignes& e);
// The statement of `e` again: it must find the same rows with the same values, otherwise
// ConflitModifications (the caller's transaction undoes it).
void refaireEcriture(SqlConnection& connexion, const QString& schema, const QString& table, const EcritureLignes& e);

// What one command changed, as a series: changes of rows, then a move of keys and the changes
// after it, and so on. A move is recorded as the move itself, not as every row it moves
// (SQLite's session would record each row moved deleted and inserted again whole).
class EnregistrementModifications {
public:
    // Throws EngineError when the changes cannot be recorded (the table must have a key).
    EnregistrementModifications(SqlConnection& connexion, const QString& schema, const QString& table);
    ~EnregistrementModifications();
    EnregistrementModifications(const EnregistrementModifications&) = delete;
    EnregistrementModifications& operator=(const EnregistrementModifications&) = delete;

    // deplacerCles, recorded: in a transaction (a savepoint of the caller's) of its own. When
    // a transaction that encloses it is undone, the move leaves the record with it, and so
    // does what was recorded after it.
    void deplacer(const DeplacementCles& d);

    // ecrireLignes, recorded as such when it is the first change of the command (in a
    // transaction of its own, and forgotten when one that encloses it is undone); otherwise an
    // ordinary statement, which the session records.
    void ecrire(const QStringList& colonnes, const QStringList& valeurs, const QString& condition);

    struct Suite {
        DeplacementCles deplacement;
        QByteArray modifications;   // after the move
    };
    // What was recorded: the changes before the first move, and the moves with what followed
    // each. Throws EngineError when the changes cannot be read.
    QByteArray modifications();
    QList<Suite> suites();
    // The writes recorded by `ecrire`, in their order: before all the rest.
    const QList<EcritureLignes>& ecritures() const { return m_ecritures; }

private:
    struct Partie;
    void revenirA(qsizetype n);
    SqlConnection& m_connexion;
    QString m_schema, m_table;
    std::vector<std::unique_ptr<Partie>> m_parties;
    QList<EcritureLignes> m_ecritures;
    std::shared_ptr<bool> m_vivant;   // the undo actions left with the connection outlive this
};
