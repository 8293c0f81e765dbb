#pragma once
// Queries over a connection: the fields of a result and a cursor over its rows.
#include "platform/Modifications.h"
#include <QByteArray>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

struct sqlite3_stmt;
class SqlConnection;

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
    ~EdbQuery() override;

    void setConnection(SqlConnection* connection);
    SqlConnection* connection() const { return m_connection; }
    void setSql(const QString& sql);
    QString sql() const { return m_sql; }
    // Named parameters ":name" of the statement; cleared by setSql.
    void setParam(const QString& name, const QVariant& value);

    void open();        // runs a SELECT and moves to the first row
    void execSql();     // runs a statement without result
    // Runs the statement of setSql with the parameters set since, keeping it compiled for the
    // next call with other parameters (a bulk insert: the statement is compiled once). The
    // statement is released by setSql with another text, setConnection, or the query's end,
    // which must come before its connection closes.
    void execPrepared();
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
    // The same on an integer field the rows are in ascending order of (a key the statement
    // orders by): a binary search instead of a walk through every row.
    bool locateCroissant(const QString& field, qint64 value);
    // Reads again, through the query's own statement, the rows whose integer `field` (ascending,
    // as for locateCroissant) holds one of `cles`, and only those: a row the statement now gives
    // and the query did not hold takes its place in the order of `field`, a row held that the
    // statement no longer gives leaves. Each row replaced is told by rowsChanged; rows that came
    // or went reset the display (dataReset, once controls are enabled again). The cursor stays
    // on its row (on the one that took its place when it left).
    void relireLignes(const QString& field, const QList<qint64>& cles);
    // Reads again only `colonnes` of every row held, through the query's own statement (a
    // command wrote those columns over most of the rows, and nothing else): far less than
    // reading the rows whole. False, the rows held untouched, when the statement no longer
    // gives the same rows (by their integer `field`, ascending): the caller then refreshes.
    // The rows are told by rowsChanged, the cursor stays.
    bool relireColonnes(const QString& field, const QStringList& colonnes);
    // What the table did to its keys, done to the rows held without reading any of them (the
    // cursor stays on its row). decalerCles: `delta` added to every key `depuis` or above.
    // renumeroterCles: the rows keyed below `premiere` stay; every other row held takes
    // `premiere` plus the rank of its key among `anciennes` (ascending), or leaves when its key
    // is not among them.
    void decalerCles(const QString& field, qint64 depuis, qint64 delta);
    void renumeroterCles(const QString& field, qint64 premiere, const QList<qint64>& anciennes);
    // Any move of the table's keys (deplacerCles): every row held keyed from the first old or
    // new key on (the lower) takes the new key of its rank among the old keys, or leaves when
    // it is not among them (a row deleted).
    void deplacerCles(const QString& field, const DeplacementCles& d);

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
    void rowsChanged(int first, int last);  // rows read again (relireLignes), for display

private:
    void scrolled();
    int rowOfKey(int column, qint64 value) const;   // -1 when none
    int firstRowFrom(int column, qint64 value) const;   // the first row keyed `value` or above
    // The rows held from `debut` whose key in column `c` is among `anciennes` (sorted) take
    // `nouvelle(its rank in anciennes)`; the others leave the grid.
    void changerCles(int c, int debut, const QList<qint64>& anciennes, const std::function<qint64(qsizetype)>& nouvelle);
    // Rows came or went: the display reset (now or once enabled), the cursor on `courante`.
    void rowsMoved(int courante);
    void prepareAndBind(sqlite3_stmt** stmt);
    // `sql`, a statement around the query's own, prepared with the query's parameters bound.
    sqlite3_stmt* prepareAround(const QString& sql);

    SqlConnection* m_connection = nullptr;
    QString m_sql;
    sqlite3_stmt* m_prepared = nullptr;   // kept by execPrepared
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

// The query's views left unrefreshed for the life of this object (disableControls), then
// refreshed once (enableControls), even when an exception leaves the block.
class ControlesSuspendus {
public:
    explicit ControlesSuspendus(EdbQuery& q) : m_q(q) { m_q.disableControls(); }
    ~ControlesSuspendus() { m_q.enableControls(); }
    ControlesSuspendus(const ControlesSuspendus&) = delete;
    ControlesSuspendus& operator=(const ControlesSuspendus&) = delete;

private:
    EdbQuery& m_q;
};
