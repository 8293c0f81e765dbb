#pragma once
// The table component: one table's rows through a query of its own.
#include "platform/EdbQuery.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class SqlConnection;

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
