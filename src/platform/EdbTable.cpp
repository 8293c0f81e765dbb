/*
 * Walks one table through a query that selects its rows in rowid order, and writes changes back
 * with separate UPDATE or INSERT statements. edit or insert leaves Browse, setValue queues field
 * and value pairs in memory, and post turns the queue into one statement, then reads the rows
 * again. The connection and table name must be set before open.
 */
#include "platform/EdbTable.h"

#include "platform/EngineError.h"
#include "platform/SqlConnection.h"

void EdbTable::open()
{
    m_query.setConnection(m_connection);
    // "*" leaves out an implicit rowid, so it is selected under an alias that post reads back to
    // target the row.
    m_query.setSql(QStringLiteral("SELECT rowid AS __cle, * FROM %1 ORDER BY rowid").arg(quoteIdentifier(m_table)));
    m_query.open();
    m_state = State::Browse;
}

void EdbTable::close()
{
    m_query.close();
    m_state = State::Browse;
    m_changes.clear();
}

bool EdbTable::locate(const QStringList& fields, const QVariantList& values)
{
    for (int r = 0; r < m_query.recordCount(); ++r) {
        bool all = true;
        for (int i = 0; i < fields.size() && all; ++i) {
            const int c = m_query.fieldIndex(fields.at(i));
            if (c < 0)
                return false;
            // Values compare as text, so NULL matches an empty string, as does a field with no
            // value given.
            all = m_query.valueAt(r, c).toString() == values.value(i).toString();
        }
        if (all) {
            m_query.moveTo(r);
            return true;
        }
    }
    return false;
}

void EdbTable::edit()
{
    if (m_query.recNo() < 0)
        throw EngineError(QStringLiteral("Aucune ligne à modifier dans la table %1.").arg(m_table));
    m_state = State::Edit;
    m_changes.clear();
}

void EdbTable::insert()
{
    m_state = State::Insert;
    m_changes.clear();
}

void EdbTable::setValue(const QString& field, const QVariant& value)
{
    if (m_state == State::Browse)
        throw EngineError(QStringLiteral("La table %1 n'est pas en modification.").arg(m_table));
    m_changes.append({field, value});
}

void EdbTable::post()
{
    // With nothing queued no SQL runs: an insert without values adds no row.
    if (m_state == State::Browse || m_changes.isEmpty()) {
        m_state = State::Browse;
        return;
    }
    QStringList parts;
    EdbQuery q;
    q.setConnection(m_connection);
    int i = 0;
    QStringList names, holders;
    for (const auto& change : m_changes) {
        // Two changes to A and B give :v0 and :v1, numbered in queue order.
        const QString holder = QStringLiteral(":v%1").arg(i++);
        names << quoteIdentifier(change.first);
        holders << holder;
        parts << quoteIdentifier(change.first) + QLatin1String(" = ") + holder;
    }
    const int row = m_query.recNo();
    if (m_state == State::Edit) {
        q.setSql(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = :cle").arg(quoteIdentifier(m_table), parts.join(QLatin1String(", "))));
        q.setParam(QStringLiteral(":cle"), m_query.value(QStringLiteral("__cle")));
    } else {
        q.setSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(quoteIdentifier(m_table), names.join(QLatin1Char(',')), holders.join(QLatin1Char(','))));
    }
    // Bound after setSql, which clears parameters; the count restarts so each value meets its
    // holder.
    i = 0;
    for (const auto& change : m_changes)
        q.setParam(QStringLiteral(":v%1").arg(i++), change.second);
    q.execSql();
    // Reached only once execSql returns, so an exception there keeps the state and the queue.
    m_state = State::Browse;
    m_changes.clear();
    // Read the rows again so that the cursor shows what was posted (keys may have moved).
    m_query.refresh();
    // Row 7 with 5 rows left becomes row 4.
    if (row >= 0)
        m_query.moveTo(qMin(row, m_query.recordCount() - 1));
}
