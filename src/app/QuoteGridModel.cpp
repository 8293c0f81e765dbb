#include "app/QuoteGridModel.h"

#include "platform/SqlEngine.h"
#include "util/Decimal.h"

#include <QLocale>

const QuoteGridModel::Colonne QuoteGridModel::colonnes[6] = {
    {"Code", "Code", 100, -1},      {"Libelle", "Libellé", 0, -1},          {"Unite", "U.", 30, -1},
    {"Q", "Quantité", 70, 3},       {"P1", "Prix unitaire", 80, 2},         {"T1", "Total", 80, 2},
};

QuoteGridModel::QuoteGridModel(EdbQuery& query, QObject* parent) : QAbstractTableModel(parent), m_query(query)
{
    connect(&m_query, &EdbQuery::dataReset, this, &QuoteGridModel::reinitialiser);
    reinitialiser();
}

void QuoteGridModel::reinitialiser()
{
    beginResetModel();
    for (int c = 0; c < 6; ++c)
        m_index[c] = m_query.isActive() ? m_query.fieldIndex(QString::fromLatin1(colonnes[c].champ)) : -1;
    endResetModel();
}

int QuoteGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_query.isActive() ? 0 : m_query.recordCount();
}

int QuoteGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QVariant QuoteGridModel::champ(int row, const char* name) const
{
    const int c = m_query.fieldIndex(QString::fromLatin1(name));
    return c < 0 || row < 0 || row >= m_query.recordCount() ? QVariant() : m_query.valueAt(row, c);
}

QString QuoteGridModel::formatNombre(const QVariant& value, int decimales)
{
    if (value.isNull())
        return QString();
    const double x = arrondiDecimal(value.toDouble(), decimales);
    if (x == 0)
        return QString();
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(x, 'f', decimales);
}

QVariant QuoteGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_query.isActive())
        return QVariant();
    const Colonne& col = colonnes[index.column()];
    const int c = m_index[index.column()];
    if (role == Qt::DisplayRole) {
        if (c < 0)
            return QVariant();
        const QVariant v = m_query.valueAt(index.row(), c);
        return col.decimales < 0 ? (v.isNull() ? QString() : v.toString()) : formatNombre(v, col.decimales);
    }
    if (role == Qt::TextAlignmentRole)
        return col.decimales < 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant QuoteGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
        return QString::fromUtf8(colonnes[section].titre);
    return QAbstractTableModel::headerData(section, orientation, role);
}
