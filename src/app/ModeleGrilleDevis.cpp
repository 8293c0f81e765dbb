/*
 * Presents the rows of a query as a read-only table of six columns, reading each cell from the
 * query when a view asks for it. A reset of the query looks up the field positions again, and
 * data() and ligne() then use those positions. Row changes and moves of the current row are passed
 * on as narrow signals, so that views repaint only what changed. A closed query gives a table
 * without rows.
 */
#include "app/ModeleGrilleDevis.h"

#include "platform/SqlEngine.h"
#include "util/Decimal.h"

#include <QLocale>

// The position in this array is the model's column number and also the index into m_index. The
// count of six is repeated in the loops, in columnCount() and in headerData(), so a new column
// must change them together.
const ModeleGrilleDevis::Colonne ModeleGrilleDevis::colonnes[6] = {
    {"Code", "Code", 100, -1},      {"Libelle", "Libellé", 0, -1},          {"Unite", "U.", 30, -1},
    {"Q", "Quantité", 70, 3},       {"P1", "Prix unitaire", 80, 2},         {"T1", "Total", 80, 2},
};

// The query is held by reference and must outlive the model.
ModeleGrilleDevis::ModeleGrilleDevis(EdbQuery& requete, QObject* parent) : QAbstractTableModel(parent), m_requete(requete)
{
    connect(&m_requete, &EdbQuery::dataReset, this, &ModeleGrilleDevis::reinitialiser);
    connect(&m_requete, &EdbQuery::currentRowChanged, this, &ModeleGrilleDevis::ligneCouranteChangee);
    // A price changes a few rows: only those are read again and painted.
    connect(&m_requete, &EdbQuery::rowsChanged, this, [this](int premiere, int derniere) {
        Q_EMIT dataChanged(index(premiere, 0), index(derniere, columnCount() - 1));
    });
    // Takes in a query that was already open before the signals were connected.
    reinitialiser();
}

// The new row is stored before the signals, because views answer them by calling headerData().
// Going from row 4 to row 9 refreshes headers 4 and 9; a former row beyond the present count is
// skipped.
void ModeleGrilleDevis::ligneCouranteChangee(int row)
{
    const int ancienne = m_ligneCourante;
    m_ligneCourante = row;
    const int n = rowCount();
    if (ancienne >= 0 && ancienne < n)
        Q_EMIT headerDataChanged(Qt::Vertical, ancienne, ancienne);
    if (row >= 0 && row < n)
        Q_EMIT headerDataChanged(Qt::Vertical, row, row);
}

// A closed query or a row out of range gives a default LigneGrille, and a field without a position
// gives a null value.
LigneGrille ModeleGrilleDevis::ligne(int row) const
{
    if (!m_requete.isActive() || row < 0 || row >= m_requete.recordCount())
        return {};
    auto v = [&](int c) { return c < 0 ? QVariant() : m_requete.valueAt(row, c); };
    // Filled by position: the order must match the members of LigneGrille.
    return {v(m_ref), v(m_ligne), v(m_tauxTva), v(m_qModif)};
}

// The positions change between the begin and end calls, so that no view reads cells through old
// ones. While the query is closed they are all -1.
void ModeleGrilleDevis::reinitialiser()
{
    beginResetModel();
    for (int c = 0; c < 6; ++c)
        m_index[c] = m_requete.isActive() ? m_requete.fieldIndex(QString::fromLatin1(colonnes[c].champ)) : -1;
    auto indice = [this](const char* nom) { return m_requete.isActive() ? m_requete.fieldIndex(QString::fromLatin1(nom)) : -1; };
    m_ref = indice("Ref");
    m_ligne = indice("Ligne");
    m_tauxTva = indice("TauxTVA");
    m_qModif = indice("QModif");
    m_ligneCourante = m_requete.isActive() ? m_requete.recNo() : -1;
    endResetModel();
}

int ModeleGrilleDevis::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() || !m_requete.isActive() ? 0 : m_requete.recordCount();
}

int ModeleGrilleDevis::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QString ModeleGrilleDevis::formatNombre(const QVariant& value, int decimales)
{
    if (value.isNull())
        return QString();
    // Rounded before the test for zero, so 0.001 with two decimals is left blank instead of
    // showing as 0.00.
    const double x = arrondiDecimal(value.toDouble(), decimales);
    if (x == 0)
        return QString();
    QLocale locale;
    // Brings back the group separators if the default locale was set to omit them.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(x, 'f', decimales);
}

QVariant ModeleGrilleDevis::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_requete.isActive())
        return QVariant();
    const Colonne& col = colonnes[index.column()];
    const int c = m_index[index.column()];
    if (role == Qt::DisplayRole) {
        if (c < 0)
            return QVariant();
        const QVariant v = m_requete.valueAt(index.row(), c);
        // Negative decimals mark a text column, shown as it is; the others go through
        // formatNombre().
        return col.decimales < 0 ? (v.isNull() ? QString() : v.toString()) : formatNombre(v, col.decimales);
    }
    if (role == Qt::TextAlignmentRole)
        return col.decimales < 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant ModeleGrilleDevis::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The titles are decoded as UTF-8 because some hold accented letters.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
        return QString::fromUtf8(colonnes[section].titre);
    // The row indicator: a mark on the current row only.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section == m_ligneCourante ? QStringLiteral("\u25B6") : QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}
