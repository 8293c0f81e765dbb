/*
 * Runs SQL on a SqlConnection and keeps the whole result in memory, so that moving, searching and
 * reading need no further SQLite call. open() turns each stored value into a small cell in one
 * flat array, with the texts in a shared byte buffer, and valueAt() turns a cell back into a
 * QVariant. An open result can then be adjusted: the relire methods read chosen rows or columns
 * again, and the key methods rewrite keys in memory only. Searches by halving need a key column in
 * ascending order. Signals announce the changes, and disableControls() delays some of them.
 */
#include "platform/EdbQuery.h"

#include "platform/EngineError.h"
#include "platform/FonctionsDecimales.h"
#include "platform/SqlConnection.h"
#include "util/Decimal.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>
#include <functional>
#include <memory>
#include <sqlite3.h>

namespace {

void bindValue(sqlite3_stmt* stmt, int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    if (v.metaType() == QMetaType::fromType<Decimal>()) {
        // What a decimal column stores: the double nearest to the exact value.
        sqlite3_bind_double(stmt, index, v.value<Decimal>().versDouble());
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // All integer widths go in as 64 bits signed, the form in which SQLite handles integers.
        sqlite3_bind_int64(stmt, index, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, v.toDouble());
        break;
    // Whatever has no case above is bound as its text form.
    default: {
        const QByteArray utf8 = v.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 dies at the end of
        // this block. The length is in bytes, not characters.
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    }
}

// Derives the field type from the column's declared type: "DECIMAL(19, 4)" gives Decimal with
// scale 4, "BIGINT" gives Integer because it contains INT. The order of the tests matters, as the
// first match wins.
EdbField fieldFor(const QString& name, const QString& declared)
{
    static const QRegularExpression decimal(QStringLiteral("^(DECIMAL|NUMERIC)\\s*\\(\\s*\\d+\\s*,\\s*(\\d+)\\s*\\)"),
                                            QRegularExpression::CaseInsensitiveOption);
    EdbField f;
    f.name = name;
    const QString t = declared.trimmed().toUpper();
    if (auto m = decimal.match(t); m.hasMatch()) {
        f.type = EdbField::Type::Decimal;
        f.scale = m.captured(2).toInt();
    } else if (t.startsWith(QLatin1String("BOOL"))) {
        f.type = EdbField::Type::Boolean;
    } else if (t.contains(QLatin1String("INT"))) {
        f.type = EdbField::Type::Integer;
    } else if (t.startsWith(QLatin1String("DOUBLE")) || t.startsWith(QLatin1String("FLOAT"))
               || t.startsWith(QLatin1String("REAL"))) {
        f.type = EdbField::Type::Float;
    } else if (t.isEmpty()) {
        // SQLite reports no declared type for an expression such as COUNT(*). The scale of -1
        // marks that case, and toFieldValue() and cellFor() then keep the type of the value
        // itself.
        f.type = EdbField::Type::Text;   // expressions: typed by their values below
        f.scale = -1;
    } else {
        f.type = EdbField::Type::Text;
    }
    return f;
}

QVariant rawValue(sqlite3_stmt* stmt, int col)
{
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(stmt, col)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, col));
    // A blob comes here too and is read as UTF-8 text.
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                                          sqlite3_column_bytes(stmt, col)));
    }
}

}  // namespace

EdbQuery::~EdbQuery()
{
    sqlite3_finalize(m_prepared);
}

// A prepared statement belongs to the connection it was made on, so it is dropped with the old
// one. The parameters and the result held stay.
void EdbQuery::setConnection(SqlConnection* connection)
{
    sqlite3_finalize(m_prepared);
    m_prepared = nullptr;
    m_connection = connection;
}

// Closes the result and forgets the parameters in each case, but the same text keeps its prepared
// statement: a loop may call setSql(), setParam() and execPrepared() without compiling again.
void EdbQuery::setSql(const QString& sql)
{
    close();
    if (sql != m_sql) {
        sqlite3_finalize(m_prepared);
        m_prepared = nullptr;
    }
    m_sql = sql;
    m_params.clear();
}

// The name includes its prefix, as in ":n". A name set twice keeps the later value.
void EdbQuery::setParam(const QString& name, const QVariant& value)
{
    for (auto& p : m_params)
        if (p.first == name) {
            p.second = value;
            return;
        }
    m_params.append({name, value});
}

// Swaps the given text in for m_sql so that prepareAndBind() binds the query's own parameters to
// it, then puts m_sql back, also on an error. The caller must finalize the statement returned.
sqlite3_stmt* EdbQuery::prepareAround(const QString& sql)
{
    const QString own = std::exchange(m_sql, sql);
    sqlite3_stmt* stmt = nullptr;
    try {
        prepareAndBind(&stmt);
    } catch (...) {
        m_sql = own;
        throw;
    }
    m_sql = own;
    return stmt;
}

void EdbQuery::prepareAndBind(sqlite3_stmt** stmt)
{
    if (!m_connection || !m_connection->isOpen())
        throw EngineError(QStringLiteral("La base de données n'est pas connectée."));
    m_connection->verifierTransaction();
    const QByteArray sql = m_sql.toUtf8();
    // Only the first statement of the text is compiled, since the tail is not asked for.
    if (sqlite3_prepare_v2(m_connection->handle(), sql.constData(), int(sql.size()), stmt, nullptr) != SQLITE_OK)
        m_connection->fail();
    for (const auto& p : m_params) {
        // Index 0 means that the SQL does not use this name, and the value is skipped. A parameter
        // in the SQL for which no value was set stays NULL.
        const int index = sqlite3_bind_parameter_index(*stmt, p.first.toUtf8().constData());
        if (index > 0)
            bindValue(*stmt, index, p.second);
    }
}

// Null stays null whatever the field type. A Boolean is true for any integer but 0, and an
// expression's value passes through unchanged.
QVariant EdbQuery::toFieldValue(const EdbField& field, const QVariant& raw)
{
    if (!raw.isValid() || raw.isNull())
        return QVariant();
    switch (field.type) {
    case EdbField::Type::Integer: return QVariant(raw.toLongLong());
    case EdbField::Type::Decimal: return QVariant(arrondiColonne(raw.toDouble(), field.scale));
    case EdbField::Type::Float: return QVariant(raw.toDouble());
    case EdbField::Type::Boolean: return QVariant(raw.toLongLong() != 0);
    case EdbField::Type::Text: return field.scale < 0 ? raw : QVariant(raw.toString());
    }
    return raw;
}

void EdbQuery::open()
{
    // Taken before close(), which empties m_cells.
    const qsizetype cellulesAvant = m_cells.size();   // a refresh finds about as many
    // From here the former result is gone: if the statement fails, the query stays closed.
    close();
    sqlite3_stmt* stmt = nullptr;
    prepareAndBind(&stmt);
    const int columns = sqlite3_column_count(stmt);
    QVector<EdbField> fields;
    fields.reserve(columns);
    for (int c = 0; c < columns; ++c)
        fields.append(fieldFor(QString::fromUtf8(sqlite3_column_name(stmt, c)),
                               QString::fromUtf8(sqlite3_column_decltype(stmt, c))));
    // Rows are gathered in locals and moved into the members only when the last step has
    // succeeded, so an error never leaves part of a result.
    QVector<Cell> cells;
    cells.reserve(cellulesAvant);
    QByteArray texts;
    int count = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Cells lie row after row: with 3 columns, column 1 of row 2 is cell 2 * 3 + 1 = 7. The
        // methods below rely on this layout.
        for (int c = 0; c < columns; ++c)
            cells.append(cellFor(fields.at(c), stmt, c, texts));
        ++count;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        m_connection->fail();
    m_fields = std::move(fields);
    m_cells = std::move(cells);
    m_texts = std::move(texts);
    m_rowCount = count;
    m_active = true;
    rowsMoved(0);
}

// toFieldValue(field, rawValue(...)) as a cell, without the intermediate values for the
// usual pairs of declared type and stored value. The column's value is read once (its
// unprotected form: the connection is used from one thread).
EdbQuery::Cell EdbQuery::cellFor(const EdbField& field, sqlite3_stmt* stmt, int column, QByteArray& texts)
{
    Cell cell;
    sqlite3_value* v = sqlite3_column_value(stmt, column);
    const int stockage = sqlite3_value_type(v);
    // A text cell keeps the offset of its bytes in the buffer and their number. "café" added after
    // 10 bytes gives offset 10 and length 5, as the é takes two bytes. Offsets stay valid when the
    // buffer grows, which pointers would not.
    const auto texte = [&](const char* debut, qsizetype longueur) {
        cell.kind = Cell::Kind::Text;
        cell.integer = texts.size();
        cell.length = quint32(longueur);
        texts.append(debut, longueur);
        return cell;
    };
    const auto reel = [&](double x) {
        cell.kind = Cell::Kind::Real;
        cell.real = x;
        return cell;
    };
    const auto entier = [&](Cell::Kind kind, qint64 n) {
        cell.kind = kind;
        cell.integer = n;
        return cell;
    };
    if (stockage == SQLITE_NULL)
        return cell;
    // Both number types are accepted for a decimal because SQLite stores 12.0 in a DECIMAL column
    // as the integer 12.
    const bool nombre = stockage == SQLITE_INTEGER || stockage == SQLITE_FLOAT;
    switch (field.type) {
    case EdbField::Type::Decimal:
        if (nombre)
            return reel(arrondiColonne(sqlite3_value_double(v), field.scale));
        break;
    case EdbField::Type::Float:
        if (nombre)
            return reel(sqlite3_value_double(v));
        break;
    case EdbField::Type::Integer:
        if (stockage == SQLITE_INTEGER)
            return entier(Cell::Kind::Integer, sqlite3_value_int64(v));
        break;
    case EdbField::Type::Boolean:
        if (stockage == SQLITE_INTEGER)
            return entier(Cell::Kind::Boolean, sqlite3_value_int64(v) != 0);
        break;
    case EdbField::Type::Text:
        if (stockage == SQLITE_TEXT)
            return texte(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
        if (field.scale < 0 && stockage == SQLITE_INTEGER)   // an expression: typed by its value
            return entier(Cell::Kind::Integer, sqlite3_value_int64(v));
        if (field.scale < 0 && stockage == SQLITE_FLOAT)
            return reel(sqlite3_value_double(v));
        break;
    }
    // Pairs the switch leaves aside, such as a real number stored in an INTEGER column, take the
    // general conversion, and the type of its result chooses the kind of cell.
    const QVariant valeur = toFieldValue(field, rawValue(stmt, column));
    switch (valeur.metaType().id()) {
    case QMetaType::UnknownType: return cell;
    case QMetaType::Bool: return entier(Cell::Kind::Boolean, valeur.toBool());
    case QMetaType::LongLong: return entier(Cell::Kind::Integer, valeur.toLongLong());
    case QMetaType::Double: return reel(valeur.toDouble());
    default: {
        const QByteArray utf8 = valeur.toString().toUtf8();
        return texte(utf8.constData(), utf8.size());
    }
    }
}

// Needs a row and a column within the result. A text is decoded from the buffer again at each
// call.
QVariant EdbQuery::valueAt(int row, int column) const
{
    Q_ASSERT(column >= 0 && column < m_fields.size());
    const Cell& cell = m_cells.at(qsizetype(row) * m_fields.size() + column);
    switch (cell.kind) {
    case Cell::Kind::Null: return QVariant();
    case Cell::Kind::Integer: return QVariant(qlonglong(cell.integer));
    case Cell::Kind::Real: return QVariant(cell.real);
    case Cell::Kind::Boolean: return QVariant(cell.integer != 0);
    case Cell::Kind::Text: return QVariant(QString::fromUtf8(m_texts.constData() + cell.integer, cell.length));
    }
    return QVariant();
}

// Compiles a fresh statement and discards the rows it may return; a result held by open() is not
// touched.
void EdbQuery::execSql()
{
    sqlite3_stmt* stmt = nullptr;
    prepareAndBind(&stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        m_connection->fail();
}

// For statements repeated with other values: the first call compiles, the later ones only bind
// again. setConnection() and a setSql() with another text drop the kept statement.
void EdbQuery::execPrepared()
{
    if (!m_prepared) {
        prepareAndBind(&m_prepared);
    } else {
        m_connection->verifierTransaction();
        // SQLite refuses to bind to a statement that has been stepped and not reset. The old
        // bindings are cleared so that a parameter not set this time is NULL and not the previous
        // value.
        sqlite3_reset(m_prepared);
        sqlite3_clear_bindings(m_prepared);
        for (const auto& p : m_params) {
            const int index = sqlite3_bind_parameter_index(m_prepared, p.first.toUtf8().constData());
            if (index > 0)
                bindValue(m_prepared, index, p.second);
        }
    }
    // A single step carries out a plain INSERT, UPDATE or DELETE; a row, if one comes back, is
    // ignored.
    const int rc = sqlite3_step(m_prepared);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        m_connection->fail();   // the next call resets the statement
    // Ends the execution at once, so that the kept statement does not hold its locks until the
    // next call.
    sqlite3_reset(m_prepared);
}

void EdbQuery::close()
{
    if (!m_active)
        return;
    m_active = false;
    m_cells = QVector<Cell>();   // clear() would keep the memory
    m_texts = QByteArray();
    m_rowCount = 0;
    m_fields.clear();
    m_current = -1;
    // Both ends are true on a closed query, so a loop that tests eof() stops at once.
    m_bof = m_eof = true;
    if (m_disabled > 0)
        m_pendingReset = true;
    else
        Q_EMIT dataReset();
}

// Keeps the row number, not the key: row 7 of a result that now has 5 rows becomes row 4. With the
// controls disabled, the resets of close() and open() reach the listeners as one.
void EdbQuery::refresh()
{
    const int row = m_current;
    disableControls();
    try {
        open();
        if (row >= 0 && m_rowCount > 0)
            m_current = qMin(row, m_rowCount - 1);
    } catch (...) {
        // The count of disableControls() must be balanced on this path too, or the signals would
        // stay held back.
        enableControls();
        throw;
    }
    enableControls();
}

void EdbQuery::scrolled()
{
    if (m_disabled == 0)
        Q_EMIT currentRowChanged(m_current);
    // Sent even while the controls are disabled, unlike currentRowChanged.
    Q_EMIT afterScroll();
}

void EdbQuery::first()
{
    if (!m_active)
        return;
    // An empty result has -1 as its current row and is at both ends.
    m_current = m_rowCount == 0 ? -1 : 0;
    m_bof = true;
    m_eof = m_rowCount == 0;
    scrolled();
}

void EdbQuery::last()
{
    if (!m_active)
        return;
    m_current = m_rowCount - 1;
    // The end is reported while standing on the last row, so a walk from here goes backwards with
    // prior() and tests bof().
    m_eof = true;
    m_bof = m_rowCount == 0;
    scrolled();
}

void EdbQuery::next()
{
    if (!m_active)
        return;
    // The end is reported only by a step that fails: with 3 rows, next() goes to rows 1 and 2, and
    // the third call sets eof with row 2 still current. A loop on eof() thus visits the last row
    // as well. The failed step sends no signal.
    if (m_current + 1 < m_rowCount) {
        ++m_current;
        m_bof = false;
        m_eof = false;
        scrolled();
    } else {
        m_eof = true;   // stays on the last row, like a dataset at its end
    }
}

void EdbQuery::prior()
{
    if (!m_active)
        return;
    if (m_current > 0) {
        --m_current;
        m_bof = false;
        m_eof = false;
        scrolled();
    } else {
        // Mirrors next(): the beginning is reported by the step that fails, and row 0 stays
        // current.
        m_bof = true;
    }
}

void EdbQuery::moveTo(int row)
{
    // A row outside the result is ignored without a signal.
    if (!m_active || row < 0 || row >= m_rowCount)
        return;
    m_current = row;
    m_bof = row == 0;
    m_eof = false;
    scrolled();
}

bool EdbQuery::locate(const QString& field, const QVariant& value)
{
    const int c = fieldIndex(field);
    if (c < 0 || !m_active)
        return false;
    for (int r = 0; r < m_rowCount; ++r) {
        const QVariant v = valueAt(r, c);
        // Two nulls match, a null and a value do not. Numbers are compared by value, so an integer
        // 5 finds a stored 5.0.
        const bool equal = (v.isNull() && value.isNull())
                           || (!v.isNull() && !value.isNull() && QVariant::compare(v, value) == QPartialOrdering::Equivalent);
        if (equal) {
            moveTo(r);
            return true;
        }
    }
    return false;
}

// Halves the range until one place is left, which needs the column in ascending order. With keys
// 10, 20, 30, the value 20 gives row 1, 25 gives row 2, and 40 gives 3, which is the row count and
// not a row.
int EdbQuery::firstRowFrom(int column, qint64 value) const
{
    int bas = 0, haut = m_rowCount;   // the first row whose key is >= value lies in [bas, haut]
    const int n = int(m_fields.size());
    while (bas < haut) {
        const int milieu = bas + (haut - bas) / 2;
        const Cell& cell = m_cells.at(qsizetype(milieu) * n + column);
        if ((cell.kind == Cell::Kind::Real ? qint64(cell.real) : cell.integer) < value)
            bas = milieu + 1;
        else
            haut = milieu;
    }
    return bas;
}

// The exact match on top of firstRowFrom(): with keys 10, 20, 30, the value 25 lands on the row of
// 30 and gives -1.
int EdbQuery::rowOfKey(int column, qint64 value) const
{
    const int r = firstRowFrom(column, value);
    if (r >= m_rowCount)
        return -1;
    const Cell& cell = m_cells.at(qsizetype(r) * m_fields.size() + column);
    return cell.kind != Cell::Kind::Null && (cell.kind == Cell::Kind::Real ? qint64(cell.real) : cell.integer) == value ? r : -1;
}

// Same outcome as locate() for an ascending integer key, without passing over each row; when
// nothing is found the current row stays.
bool EdbQuery::locateCroissant(const QString& field, qint64 value)
{
    const int c = fieldIndex(field);
    if (c < 0 || !m_active)
        return false;
    const int row = rowOfKey(c, value);
    if (row < 0)
        return false;
    moveTo(row);
    return true;
}

// Reads only the rows of the given keys again and merges them into the result: a key may have
// changed values, vanished or appeared. The result must be in ascending order of the field.
void EdbQuery::relireLignes(const QString& field, const QList<qint64>& cles)
{
    const int c = fieldIndex(field);
    if (c < 0 || !m_active || cles.isEmpty())
        return;
    QList<qint64> demandees = cles;
    // Sorted and without duplicates, {7, 3, 7} becomes {3, 7}: the places found below then come in
    // row order, which the single copy pass needs.
    std::sort(demandees.begin(), demandees.end());
    demandees.erase(std::unique(demandees.begin(), demandees.end()), demandees.end());
    QStringList liste;
    for (qint64 k : std::as_const(demandees))
        liste << QString::number(k);
    // The query's own statement, as a sub-select that SQLite narrows to the keys' rows.
    const QString champ = m_fields.at(c).name;
    // arg() with three texts replaces them in one pass, so a "%2" inside the query's own SQL is
    // left alone.
    sqlite3_stmt* stmt = prepareAround(QStringLiteral("SELECT * FROM (%1) WHERE \"%2\" IN (%3)").arg(m_sql, champ, liste.join(QLatin1Char(','))));
    const int columns = int(m_fields.size());
    // The cells are laid out by column number, so another count would shift the rows that follow.
    if (sqlite3_column_count(stmt) != columns) {
        sqlite3_finalize(stmt);
        throw EngineError(QStringLiteral("Les lignes relues n'ont plus les colonnes de la requête."));
    }
    // Indexed by key; a requested key missing from it has no row in the query any more.
    QHash<qint64, QVector<Cell>> lues;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QVector<Cell> lue(columns);
        for (int k = 0; k < columns; ++k)
            lue[k] = cellFor(m_fields.at(k), stmt, k, m_texts);   // a text replaced leaves its old bytes behind
        lues.insert(sqlite3_column_int64(stmt, c), std::move(lue));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        m_connection->fail();

    // The key is remembered because the row's number may change once rows come or go.
    const qint64 cleCourante = m_current >= 0 ? m_cells.at(qsizetype(m_current) * columns + c).integer : 0;
    // Each key's place among the rows held, in the order of the keys: a row read again, one
    // gone, one come (before the row at its place).
    struct Place {
        int row;
        bool tenue;
        QHash<qint64, QVector<Cell>>::const_iterator lue;
    };
    QList<Place> places;
    places.reserve(demandees.size());
    bool structure = false;
    // With 10, 20, 30 held and 20, 25, 40 asked, of which only 25 is read: 20 is held but gone, 25
    // belongs at row 2 before 30, and 40 is neither held nor read, so it is skipped.
    for (const qint64 k : std::as_const(demandees)) {
        const int row = firstRowFrom(c, k);
        const bool tenue = rowOfKey(c, k) == row;
        const auto lue = lues.constFind(k);
        if (!tenue && lue == lues.cend())
            continue;
        structure = structure || !tenue || lue == lues.cend();
        places.append({row, tenue, lue});
    }
    // The same rows remain, so they are overwritten in place and announced one by one; the current
    // row does not move and no reset is sent.
    if (!structure) {
        for (const Place& p : std::as_const(places)) {
            std::copy(p.lue->cbegin(), p.lue->cend(), m_cells.begin() + qsizetype(p.row) * columns);
            Q_EMIT rowsChanged(p.row, p.row);
        }
        return;
    }
    // Rows come or gone: the rows held are copied once around them (one insertion or removal
    // at a time would move every row after it, for each of them).
    QVector<Cell> cellules;
    int lignes = m_rowCount;
    // A held row that is gone counts -1, one read again 0, a new one +1.
    for (const Place& p : std::as_const(places))
        lignes += p.tenue ? (p.lue == lues.cend() ? -1 : 0) : 1;
    cellules.reserve(qsizetype(lignes) * columns);
    int suivante = 0;   // the first row held not yet copied
    // Copies the untouched rows up to each place, then the row read, if any. In the example above:
    // 10 is copied and 20 passed over, then 25 is added, and the copy after the loop brings 30.
    for (const Place& p : std::as_const(places)) {
        std::copy(m_cells.cbegin() + qsizetype(suivante) * columns, m_cells.cbegin() + qsizetype(p.row) * columns,
                  std::back_inserter(cellules));
        if (p.lue != lues.cend())
            std::copy(p.lue->cbegin(), p.lue->cend(), std::back_inserter(cellules));
        suivante = p.tenue ? p.row + 1 : p.row;
    }
    std::copy(m_cells.cbegin() + qsizetype(suivante) * columns, m_cells.cbegin() + qsizetype(m_rowCount) * columns,
              std::back_inserter(cellules));
    m_cells = std::move(cellules);
    m_rowCount = lignes;
    // On its row, else on the row that took its place.
    rowsMoved(m_current >= 0 ? firstRowFrom(c, cleCourante) : m_current);
}

// Reads some columns again for all the rows held. False means that a field is unknown or that the
// rows no longer agree key by key; the cells are then as before.
bool EdbQuery::relireColonnes(const QString& field, const QStringList& colonnes)
{
    const int c = fieldIndex(field);
    if (c < 0 || !m_active)
        return false;
    QList<int> indices;
    // The key goes first in the list, so it is column 0 of the statement and the columns asked for
    // start at 1.
    QStringList noms{QLatin1Char('"') + m_fields.at(c).name + QLatin1Char('"')};
    for (const QString& nom : colonnes) {
        const int i = fieldIndex(nom);
        if (i < 0)
            return false;
        indices << i;
        noms << QLatin1Char('"') + m_fields.at(i).name + QLatin1Char('"');
    }
    // The owner finalizes the statement on each way out, including the early returns and an error
    // thrown by fail().
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> fin(
        prepareAround(QStringLiteral("SELECT %1 FROM (%2)").arg(noms.join(QLatin1String(", ")), m_sql)), &sqlite3_finalize);
    sqlite3_stmt* stmt = fin.get();
    const int columns = int(m_fields.size());
    const int n = int(indices.size());
    // Read apart first: rows that differ leave the rows held as they were.
    QVector<Cell> lues(qsizetype(m_rowCount) * n);
    const qsizetype textes = m_texts.size();
    int r = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const Cell* cle = r < m_rowCount ? &m_cells.at(qsizetype(r) * columns + c) : nullptr;
        // Row r read must carry the key of row r held. One row more, another order or a key that
        // is not an integer ends the attempt.
        if (!cle || cle->kind != Cell::Kind::Integer || sqlite3_column_type(stmt, 0) != SQLITE_INTEGER
            || sqlite3_column_int64(stmt, 0) != cle->integer) {
            // Takes back the bytes that cellFor() has added, since no cell of the result refers to
            // them.
            m_texts.truncate(textes);
            return false;
        }
        for (int k = 0; k < n; ++k)   // a text replaced leaves its old bytes behind
            lues[qsizetype(r) * n + k] = cellFor(m_fields.at(indices.at(k)), stmt, k + 1, m_texts);
        ++r;
    }
    if (rc != SQLITE_DONE)
        m_connection->fail();
    // Fewer rows than held: the keys agreed so far, but rows at the end are gone.
    if (r != m_rowCount) {
        m_texts.truncate(textes);
        return false;
    }
    for (int row = 0; row < m_rowCount; ++row)
        for (int k = 0; k < n; ++k)
            m_cells[qsizetype(row) * columns + indices.at(k)] = lues.at(qsizetype(row) * n + k);
    if (m_rowCount > 0)
        Q_EMIT rowsChanged(0, m_rowCount - 1);
    return true;
}

// Settles the current row after the rows have changed: it is held within the result, or -1 when
// that is empty. The reset goes out before the row change, so listeners know the new rows when
// they hear of the new position.
void EdbQuery::rowsMoved(int courante)
{
    m_current = m_rowCount == 0 ? -1 : qBound(0, courante, m_rowCount - 1);
    m_bof = m_current <= 0;
    m_eof = m_rowCount == 0;
    if (m_disabled > 0)
        m_pendingReset = true;
    else
        Q_EMIT dataReset();
    scrolled();
}

// Adds delta to each key from depuis on, in memory only: keys 1, 2, 3, 4 with depuis 3 and delta 2
// become 1, 2, 5, 6. A negative delta must not bring a key down to the one before it, or the
// searches lose their order.
void EdbQuery::decalerCles(const QString& field, qint64 depuis, qint64 delta)
{
    const int c = fieldIndex(field);
    if (c < 0 || !m_active || delta == 0)
        return;
    const int n = int(m_fields.size());
    const int premiere = firstRowFrom(c, depuis);
    for (int r = premiere; r < m_rowCount; ++r) {
        Cell& cell = m_cells[qsizetype(r) * n + c];
        if (cell.kind == Cell::Kind::Real)
            cell.real += double(delta);
        else
            cell.integer += delta;
    }
    if (premiere < m_rowCount)
        Q_EMIT rowsChanged(premiere, m_rowCount - 1);
}

// Gives the keys listed in anciennes consecutive numbers starting at premiere: {3, 5, 9} from 3
// become 3, 4, 5. A held row from premiere on whose key is not listed is removed.
void EdbQuery::renumeroterCles(const QString& field, qint64 premiere, const QList<qint64>& anciennes)
{
    const int c = fieldIndex(field);
    if (c < 0 || !m_active)
        return;
    changerCles(c, firstRowFrom(c, premiere), anciennes, [premiere](qsizetype rang) { return premiere + rang; });
}

void EdbQuery::deplacerCles(const QString& field, const DeplacementCles& d)
{
    const int c = fieldIndex(field);
    if (c < 0 || !m_active || d.anciennes.isEmpty())
        return;
    const QList<qint64> anciennes = DeplacementCles::cles(d.anciennes), nouvelles = DeplacementCles::cles(d.nouvelles);
    // Starts at the lower of the first old and the first new key. From there on, changerCles()
    // removes rows whose key is not among the old ones; an old key without a new counterpart keeps
    // its value.
    const int debut = firstRowFrom(c, qMin(anciennes.first(), nouvelles.value(0, anciennes.first())));
    changerCles(c, debut, anciennes, [&](qsizetype rang) { return nouvelles.value(rang, anciennes.at(rang)); });
}

// Rewrites the keys from row debut on: nouvelle receives a key's rank in anciennes and returns its
// new value. anciennes must be ascending for the search, and the new keys must rise with the rank
// so that the column stays sorted.
void EdbQuery::changerCles(int c, int debut, const QList<qint64>& anciennes, const std::function<qint64(qsizetype)>& nouvelle)
{
    const int n = int(m_fields.size());
    // gardees is both the next row to write and the number of rows kept so far, and never exceeds
    // r.
    int gardees = debut, courante = m_current;
    bool structure = false;
    // In place, in the same order (a move keeps the order of the keys): a row kept only ever
    // moves up among the rows held.
    for (int r = debut; r < m_rowCount; ++r) {
        const Cell& cell = m_cells.at(qsizetype(r) * n + c);
        const qint64 cle = cell.kind == Cell::Kind::Real ? qint64(cell.real) : cell.integer;
        const auto trouvee = std::lower_bound(anciennes.cbegin(), anciennes.cend(), cle);
        // With keys 1, 2, 3, 4, of which 1 and 4 are kept, and row 2 current, gardees is 1 at that
        // point: the row of key 4 ends there and becomes current.
        if (r == m_current)
            courante = gardees;   // itself, or the row that takes its place
        if (cell.kind == Cell::Kind::Null || trouvee == anciennes.cend() || *trouvee != cle) {
            structure = true;
            continue;
        }
        if (gardees != r)
            std::copy_n(m_cells.cbegin() + qsizetype(r) * n, n, m_cells.begin() + qsizetype(gardees) * n);
        Cell& cellule = m_cells[qsizetype(gardees) * n + c];
        const qint64 cible = nouvelle(trouvee - anciennes.cbegin());
        if (cellule.kind == Cell::Kind::Real)
            cellule.real = double(cible);
        else
            cellule.integer = cible;
        ++gardees;
    }
    // No row was dropped, so only the keys differ and neither the current row nor the row count
    // needs attention.
    if (!structure) {
        if (debut < m_rowCount)
            Q_EMIT rowsChanged(debut, m_rowCount - 1);
        return;
    }
    // Cuts off the tail left behind by the rows that moved up.
    m_cells.resize(qsizetype(gardees) * n);
    m_rowCount = gardees;
    rowsMoved(courante);
}

// Ignores case; if two columns share a name, the first one is found.
int EdbQuery::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// On a closed query the fields are cleared, so the error is that of an unknown field.
QVariant EdbQuery::value(const QString& field) const
{
    const int c = fieldIndex(field);
    if (c < 0)
        throw EngineError(QStringLiteral("Le champ %1 est introuvable.").arg(field));
    if (m_current < 0)
        throw EngineError(QStringLiteral("Aucune ligne courante."));
    return valueAt(m_current, c);
}

// A null reads as an empty string; value() is needed to tell the two apart.
QString EdbQuery::text(const QString& field) const
{
    const QVariant v = value(field);
    return v.isNull() ? QString() : v.toString();
}

// Calls nest, and each needs its own enableControls().
void EdbQuery::disableControls()
{
    ++m_disabled;
}

void EdbQuery::enableControls()
{
    // Only the call that brings the count back to zero goes on; one call too many is ignored.
    if (m_disabled == 0 || --m_disabled > 0)
        return;
    if (m_pendingReset) {
        m_pendingReset = false;
        Q_EMIT dataReset();
    }
    // Sent in any case, because moves made while disabled were not announced.
    Q_EMIT currentRowChanged(m_current);
}

