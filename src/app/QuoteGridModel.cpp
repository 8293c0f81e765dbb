/*
 * Presents the rows of an EdbQuery as a six-column table model for a view. The position of each
 * field is looked up by name at a reset and kept, so data() and ligne() then read by number. The
 * query's signals drive the model: dataReset rebuilds these positions, currentRowChanged moves the
 * mark in the vertical header. A closed query gives no rows and empty values.
 */
#include "app/QuoteGridModel.h"

#include "platform/SqlEngine.h"
#include "util/Decimal.h"

#include <QLocale>

// Field, title, width in pixels and decimals. A width of 0 leaves the sizing to the window;
// decimals of -1 mean a text column, aligned left and shown as it is.
const QuoteGridModel::Colonne QuoteGridModel::colonnes[6] = {
    {"Code", "Code", 100, -1},      {"Libelle", "Libellé", 0, -1},          {"Unite", "U.", 30, -1},
    {"Q", "Quantité", 70, 3},       {"P1", "Prix unitaire", 80, 2},         {"T1", "Total", 80, 2},
};

QuoteGridModel::QuoteGridModel(EdbQuery& query, QObject* parent) : QAbstractTableModel(parent), m_query(query)
{
    connect(&m_query, &EdbQuery::dataReset, this, &QuoteGridModel::reinitialiser);
    connect(&m_query, &EdbQuery::currentRowChanged, this, &QuoteGridModel::ligneCouranteChangee);
    // Called once by hand, since a query already open would have sent its dataReset before the
    // connection.
    reinitialiser();
}

void QuoteGridModel::ligneCouranteChangee(int row)
{
    const int ancienne = m_ligneCourante;
    m_ligneCourante = row;
    const int n = rowCount();
    // Both rows are repainted because the mark leaves one and enters the other. The old row may
    // lie past the end if the query has shrunk since, hence the bounds.
    if (ancienne >= 0 && ancienne < n)
        Q_EMIT headerDataChanged(Qt::Vertical, ancienne, ancienne);
    if (row >= 0 && row < n)
        Q_EMIT headerDataChanged(Qt::Vertical, row, row);
}

LigneGrille QuoteGridModel::ligne(int row) const
{
    if (!m_query.isActive() || row < 0 || row >= m_query.recordCount())
        return {};
    // A field the query lacks has a negative position and reads as a null value, which the
    // painting rules take as not set.
    auto v = [&](int c) { return c < 0 ? QVariant() : m_query.valueAt(row, c); };
    return {v(m_ref), v(m_ligne), v(m_tauxTva), v(m_qModif)};
}

void QuoteGridModel::reinitialiser()
{
    beginResetModel();
    for (int c = 0; c < 6; ++c)
        m_index[c] = m_query.isActive() ? m_query.fieldIndex(QString::fromLatin1(colonnes[c].champ)) : -1;
    auto indice = [this](const char* nom) { return m_query.isActive() ? m_query.fieldIndex(QString::fromLatin1(nom)) : -1; };
    m_ref = indice("Ref");
    m_ligne = indice("Ligne");
    m_tauxTva = indice("TauxTVA");
    m_qModif = indice("QModif");
    m_ligneCourante = m_query.isActive() ? m_query.recNo() : -1;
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

QString QuoteGridModel::formatNombre(const QVariant& value, int decimales)
{
    if (value.isNull())
        return QString();
    // Rounded before the zero test, so that 0.001 with 2 decimals gives an empty cell rather than
    // a zero.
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
    // The row indicator: a mark on the current row only.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section == m_ligneCourante ? QStringLiteral("\u25B6") : QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}
