// sqlite3.h declares the session extension only when asked, before its first inclusion.
#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include "platform/Modifications.h"

#include "platform/SqlConnection.h"
#include "util/Garde.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

SessionModifications::SessionModifications(SqlConnection& connexion, const QString& schema, const QString& table)
{
    const QByteArray s = schema.toUtf8();
    if (sqlite3session_create(connexion.handle(), s.constData(), &m_session) != SQLITE_OK)
        connexion.fail(QStringLiteral("Enregistrement des modifications"));
    if (sqlite3session_attach(m_session, table.toUtf8().constData()) != SQLITE_OK) {
        sqlite3session_delete(m_session);
        m_session = nullptr;
        throw EngineError(QStringLiteral("Les modifications de la table %1 ne peuvent pas être enregistrées.").arg(table));
    }
}

SessionModifications::~SessionModifications()
{
    if (m_session)
        sqlite3session_delete(m_session);
}

QByteArray SessionModifications::modifications() const
{
    int taille = 0;
    void* donnees = nullptr;
    const int rc = sqlite3session_changeset(m_session, &taille, &donnees);
    const std::unique_ptr<void, decltype(&sqlite3_free)> libere(donnees, &sqlite3_free);
    if (rc != SQLITE_OK)
        throw EngineError(messageFrancais(rc, QString::fromUtf8(sqlite3_errstr(rc))));
    return QByteArray(static_cast<const char*>(donnees), taille);
}

namespace {

// The statements of one application, prepared once for each shape of change (the columns
// a change names): a change of the same shape as one before builds no text.
class Instructions {
public:
    explicit Instructions(SqlConnection& c) : m_c(c) {}
    ~Instructions()
    {
        for (sqlite3_stmt* s : std::as_const(m_cache))
            sqlite3_finalize(s);
    }
    sqlite3_stmt* preparee(const QByteArray& forme, const std::function<QString()>& sql)
    {
        if (sqlite3_stmt* s = m_cache.value(forme)) {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
            return s;
        }
        const QByteArray u = sql().toUtf8();
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_c.handle(), u.constData(), int(u.size()), &s, nullptr) != SQLITE_OK)
            m_c.fail();
        m_cache.insert(forme, s);
        return s;
    }

private:
    SqlConnection& m_c;
    QHash<QByteArray, sqlite3_stmt*> m_cache;
};

QStringList colonnesDe(SqlConnection& c, const QString& schema, const QString& table)
{
    const QByteArray sql = QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2) ORDER BY cid").toUtf8();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(c.handle(), sql.constData(), -1, &s, nullptr) != SQLITE_OK)
        c.fail();
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> fin(s, &sqlite3_finalize);
    const QByteArray t = table.toUtf8(), sc = schema.toUtf8();
    sqlite3_bind_text(s, 1, t.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, sc.constData(), -1, SQLITE_TRANSIENT);
    QStringList noms;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        noms << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    if (rc != SQLITE_DONE)
        c.fail();
    return noms;
}

void executer(SqlConnection& c, sqlite3_stmt* s)
{
    c.verifierTransaction();
    if (sqlite3_step(s) != SQLITE_DONE)
        c.fail();
}

using Parcours = std::unique_ptr<sqlite3_changeset_iter, decltype(&sqlite3changeset_finalize)>;

// An iterator over the changes in `donnees` (inverted when `inverse`), which must stay alive
// and writable while it is used.
Parcours parcourir(QByteArray& donnees, bool inverse)
{
    sqlite3_changeset_iter* it = nullptr;
    const int rc = sqlite3changeset_start_v2(&it, int(donnees.size()), donnees.data(), inverse ? SQLITE_CHANGESETSTART_INVERT : 0);
    if (rc != SQLITE_OK)
        throw EngineError(messageFrancais(rc, QString::fromUtf8(sqlite3_errstr(rc))));
    return Parcours(it, &sqlite3changeset_finalize);
}

}  // namespace

void appliquerModifications(SqlConnection& connexion, const QString& schema, const QString& table,
                            const QByteArray& modifications, bool inverse)
{
    const QStringList colonnes = colonnesDe(connexion, schema, table);
    const QString cible = quoteIdentifier(schema) + QLatin1Char('.') + quoteIdentifier(table);
    const QString conflit = QStringLiteral("La table %1 a été modifiée depuis : elle ne contient plus ce que les "
                                           "modifications attendent.").arg(table);
    QByteArray donnees = modifications;   // the iterator wants writable memory
    const Parcours parcours = parcourir(donnees, inverse);
    sqlite3_changeset_iter* it = parcours.get();
    int rc = SQLITE_OK;
    Instructions instructions(connexion);
    sqlite3* db = connexion.handle();
    QByteArray forme;
    // Much of the table changing: its pages stay in the cache until the commit.
    if (modifications.size() > 1024 * 1024)
        cacheDuFichier(connexion, schema);

    while ((rc = sqlite3changeset_next(it)) == SQLITE_ROW) {
        const char* nomTable = nullptr;
        int nCol = 0, op = 0, indirect = 0;
        sqlite3changeset_op(it, &nomTable, &nCol, &op, &indirect);
        unsigned char* cle = nullptr;
        sqlite3changeset_pk(it, &cle, nullptr);
        if (nCol != colonnes.size())
            throw ConflitModifications(conflit);
        const auto valeur = [&](bool nouvelle, int i) {
            sqlite3_value* v = nullptr;
            if ((nouvelle ? sqlite3changeset_new(it, i, &v) : sqlite3changeset_old(it, i, &v)) != SQLITE_OK)
                connexion.fail();
            return v;
        };

        // The change's shape: its kind, and the columns whose first value it holds.
        forme.resize(nCol + 1);
        forme[0] = char(op);
        for (int i = 0; i < nCol; ++i)
            forme[i + 1] = op == SQLITE_INSERT || valeur(false, i) ? 1 : 0;

        if (op == SQLITE_INSERT) {
            sqlite3_stmt* s = instructions.preparee(forme, [&] {
                QStringList marques;
                for (int i = 0; i < nCol; ++i)
                    marques << QStringLiteral("?%1").arg(i + 1);
                return QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(cible, marques.join(QLatin1Char(',')));
            });
            for (int i = 0; i < nCol; ++i)
                sqlite3_bind_value(s, i + 1, valeur(true, i));
            connexion.verifierTransaction();
            const int r = sqlite3_step(s);
            if (r == SQLITE_CONSTRAINT && sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_PRIMARYKEY)
                throw ConflitModifications(conflit);
            if (r != SQLITE_DONE)
                connexion.fail();
            continue;
        }

        // Every column (a deletion) or the key and the changed ones (an update) must still
        // hold the values the change starts from.
        sqlite3_stmt* s = instructions.preparee(forme, [&] {
            QStringList conditions, affectations;
            for (int i = 0; i < nCol; ++i) {
                if (!forme.at(i + 1))
                    continue;   // a column the update leaves alone
                conditions << QStringLiteral("%1 IS ?").arg(quoteIdentifier(colonnes.at(i)));
                if (op == SQLITE_UPDATE && !cle[i])
                    affectations << QStringLiteral("%1 = ?").arg(quoteIdentifier(colonnes.at(i)));
            }
            const QString ou = conditions.join(QLatin1String(" AND "));
            return op == SQLITE_DELETE ? QStringLiteral("DELETE FROM %1 WHERE %2").arg(cible, ou)
                                       : QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(cible, affectations.join(QLatin1Char(',')), ou);
        });
        int n = 0;
        if (op == SQLITE_UPDATE)
            for (int i = 0; i < nCol; ++i)
                if (forme.at(i + 1) && !cle[i])
                    sqlite3_bind_value(s, ++n, valeur(true, i));
        for (int i = 0; i < nCol; ++i)
            if (forme.at(i + 1))
                sqlite3_bind_value(s, ++n, valeur(false, i));
        executer(connexion, s);
        if (sqlite3_changes(db) != 1)
            throw ConflitModifications(conflit);
    }
    if (rc != SQLITE_DONE)
        throw EngineError(messageFrancais(rc, QString::fromUtf8(sqlite3_errstr(rc))));
}

ApercuModifications apercuModifications(SqlConnection& connexion, const QString& schema, const QString& table,
                                        const QByteArray& modifications)
{
    const QStringList colonnes = colonnesDe(connexion, schema, table);
    QByteArray donnees = modifications;
    const Parcours parcours = parcourir(donnees, false);
    sqlite3_changeset_iter* it = parcours.get();
    int rc = SQLITE_OK;
    ApercuModifications a;
    while ((rc = sqlite3changeset_next(it)) == SQLITE_ROW) {
        const char* nomTable = nullptr;
        int nCol = 0, op = 0, indirect = 0;
        sqlite3changeset_op(it, &nomTable, &nCol, &op, &indirect);
        unsigned char* cle = nullptr;
        sqlite3changeset_pk(it, &cle, nullptr);
        if (op != SQLITE_UPDATE)
            a.misesAJourSeules = false;
        bool cleLue = false;
        for (int i = 0; i < nCol; ++i) {
            sqlite3_value* avant = nullptr;
            sqlite3_value* apres = nullptr;
            if (op != SQLITE_INSERT)
                sqlite3changeset_old(it, i, &avant);
            if (op != SQLITE_DELETE)
                sqlite3changeset_new(it, i, &apres);
            if (cle[i]) {
                if (!cleLue && (avant || apres))
                    a.cles << sqlite3_value_int64(avant ? avant : apres);
                cleLue = true;
                if (op == SQLITE_UPDATE && apres)
                    a.misesAJourSeules = false;   // a key changed
            } else if (op == SQLITE_UPDATE && apres && i < colonnes.size() && !a.colonnes.contains(colonnes.at(i))) {
                a.colonnes << colonnes.at(i);
            }
        }
    }
    if (rc != SQLITE_DONE)
        throw EngineError(messageFrancais(rc, QString::fromUtf8(sqlite3_errstr(rc))));
    return a;
}

void SessionModifications::activer(bool actif)
{
    sqlite3session_enable(m_session, actif ? 1 : 0);
}

bool SessionModifications::vide() const
{
    return sqlite3session_isempty(m_session) != 0;
}

// ---------------------------------------------------------------------------------------
// Moves of keys

QList<DeplacementCles::Plage> DeplacementCles::plages(const QList<qint64>& cles)
{
    QList<Plage> p;
    for (const qint64 c : cles) {
        if (!p.isEmpty() && p.last().debut + p.last().nombre == c)
            ++p.last().nombre;
        else
            p.append({c, 1});
    }
    return p;
}

QList<qint64> DeplacementCles::cles(const QList<Plage>& plages)
{
    QList<qint64> c;
    qsizetype n = 0;
    for (const Plage& p : plages)
        n += p.nombre;
    c.reserve(n);
    for (const Plage& p : plages)
        for (qint64 i = 0; i < p.nombre; ++i)
            c.append(p.debut + i);
    return c;
}

DeplacementCles DeplacementCles::decalage(qint64 depuis, qint64 nombre, qint64 delta)
{
    if (nombre <= 0)
        return {};
    return {{{depuis, nombre}}, {{depuis + delta, nombre}}};
}

std::optional<qint64> DeplacementCles::suivre(qint64 cle) const
{
    if (anciennes.isEmpty() || nouvelles.isEmpty() || cle < qMin(anciennes.first().debut, nouvelles.first().debut))
        return cle;
    qint64 rang = 0;
    for (const Plage& p : anciennes) {
        if (cle >= p.debut && cle < p.debut + p.nombre) {
            rang += cle - p.debut;
            for (const Plage& n : nouvelles) {
                if (rang < n.nombre)
                    return n.debut + rang;
                rang -= n.nombre;
            }
            return std::nullopt;
        }
        rang += p.nombre;
    }
    return std::nullopt;
}

qint64 DeplacementCles::nombre() const
{
    qint64 n = 0;
    for (const Plage& p : anciennes)
        n += p.nombre;
    return n;
}

namespace {

// The first value of a statement's first row, `?1`, `?2`... bound to `parametres`, read by
// `lire`; nullopt when there is no row or the value is NULL.
template <typename Lire>
auto premiereValeur(SqlConnection& connexion, const QString& requete, const QStringList& parametres, Lire lire)
    -> std::optional<decltype(lire(nullptr))>
{
    const QByteArray u = requete.toUtf8();
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(connexion.handle(), u.constData(), -1, &q, nullptr) != SQLITE_OK)
        connexion.fail();
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> finQ(q, &sqlite3_finalize);
    for (qsizetype i = 0; i < parametres.size(); ++i) {
        const QByteArray p = parametres.at(i).toUtf8();
        sqlite3_bind_text(q, int(i) + 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(q) != SQLITE_ROW || sqlite3_column_type(q, 0) == SQLITE_NULL)
        return std::nullopt;
    return lire(q);
}

std::optional<qint64> entierDe(SqlConnection& connexion, const QString& requete, const QStringList& parametres = {})
{
    return premiereValeur(connexion, requete, parametres, [](sqlite3_stmt* q) { return qint64(sqlite3_column_int64(q, 0)); });
}

std::optional<QString> texteDe(SqlConnection& connexion, const QString& requete, const QStringList& parametres = {})
{
    return premiereValeur(connexion, requete, parametres, [](sqlite3_stmt* q) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), sqlite3_column_bytes(q, 0));
    });
}

// The keys from `debut` to `debut + nombre - 1` move by `delta`.
struct Segment {
    qint64 debut, nombre, delta;
};

// The move as the ranges of old keys that move together, rank for rank.
QList<Segment> segmentsDe(const DeplacementCles& d)
{
    QList<Segment> s;
    qsizetype j = 0;
    qint64 dansNouvelle = 0;
    for (const DeplacementCles::Plage& a : d.anciennes) {
        qint64 fait = 0;
        while (fait < a.nombre && j < d.nouvelles.size()) {
            const DeplacementCles::Plage& n = d.nouvelles.at(j);
            const qint64 k = qMin(a.nombre - fait, n.nombre - dansNouvelle);
            const Segment g{a.debut + fait, k, n.debut + dansNouvelle - (a.debut + fait)};
            if (!s.isEmpty() && s.last().debut + s.last().nombre == g.debut && s.last().delta == g.delta)
                s.last().nombre += k;
            else
                s.append(g);
            fait += k;
            dansNouvelle += k;
            if (dansNouvelle == n.nombre) {
                ++j;
                dansNouvelle = 0;
            }
        }
    }
    return s;
}

// The connection's settings for one rebuild, put back as they were afterwards.
class ReglagesReconstruction {
public:
    ReglagesReconstruction(SqlConnection& c, const QString& schema) : m_c(c), m_schema(schema)
    {
        m_effacement = entierDe(c, QStringLiteral("PRAGMA %1.secure_delete").arg(schema)).value_or(1);
        m_contraintes = entierDe(c, QStringLiteral("PRAGMA ignore_check_constraints")).value_or(0);
        // The old table's pages go to the free list as they are, not overwritten with zeros:
        // a zeroed page is a page written to the journal and to the file, the whole table
        // twice. The next rebuild takes them back.
        c.exec(QStringLiteral("PRAGMA %1.secure_delete = FAST").arg(schema));
        // Copied rows are checked as a move checks them: a key that changes checks nothing else.
        c.exec(QStringLiteral("PRAGMA ignore_check_constraints = 1"));
    }
    ~ReglagesReconstruction()
    {
        SansEchec([&] {
            // 2 reads back as FAST, which the pragma takes by its name only.
            m_c.exec(QStringLiteral("PRAGMA %1.secure_delete = %2")
                         .arg(m_schema, m_effacement == 2 ? QStringLiteral("FAST") : QString::number(m_effacement)));
            m_c.exec(QStringLiteral("PRAGMA ignore_check_constraints = %1").arg(m_contraintes));
        });
    }

private:
    SqlConnection& m_c;
    QString m_schema;
    qint64 m_effacement = 1, m_contraintes = 0;
};

// Most of the table moves: a copy of it with the new keys, in ascending order (each row
// appended, never a row deleted and inserted again), then the copy takes the table's name
// and its indexes are made again. The pages of the copy past the file's end are not written
// to the journal, nor are those taken from the free list: the commit journals a few pages,
// not the table. Inside a savepoint: on a failure the table is exactly as before. False,
// the table untouched, when the table is of a form the copy would not give back whole
// (triggers, views, statistics, generated columns...) or when a statement was refused
// (then the rows move one by one).
bool reconstruire(SqlConnection& connexion, const QString& schema, const QString& table, const QString& cle,
                  const DeplacementCles& d, qsizetype nombre, const QList<std::pair<QString, QString>>& index,
                  const QString& conflit)
{
    const QList<Segment> segments = segmentsDe(d);
    if (segments.isEmpty() || segments.size() > 64)
        return false;
    const QString s = quoteIdentifier(schema);
    const QString cible = s + QLatin1Char('.') + quoteIdentifier(table);
    const QString copie = table + QStringLiteral("_deplacement");
    const auto compte = [&](const QString& requete, const QStringList& p = {}) { return entierDe(connexion, requete, p).value_or(-1); };
    if (compte(QStringLiteral("SELECT COUNT(*) FROM %1.sqlite_master WHERE type IN ('trigger', 'view') "
                              "OR name IN ('sqlite_stat1', 'sqlite_stat4', 'sqlite_sequence') OR name = ?1").arg(s), {copie}) != 0
        || (schema != QLatin1String("temp") && compte(QStringLiteral("SELECT COUNT(*) FROM temp.sqlite_master WHERE type IN ('trigger', 'view')")) != 0)
        || compte(QStringLiteral("PRAGMA foreign_keys")) != 0
        || compte(QStringLiteral("SELECT COUNT(*) FROM pragma_table_xinfo(?1, ?2) WHERE hidden <> 0"), {table, schema}) != 0)
        return false;
    const std::optional<QString> instruction =
        texteDe(connexion, QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'table' AND name = ?1").arg(s), {table});
    if (!instruction)
        return false;
    QString creation = *instruction;
    // SQLite keeps "CREATE TABLE <name> (...": the copy is made by the same text.
    static const QRegularExpression nom(QStringLiteral("^CREATE\\s+TABLE\\s+(\"(?:[^\"]|\"\")*\"|\\[[^\\]]*\\]|`(?:[^`]|``)*`|[^\\s(\"\\[`]+)\\s*\\("),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression formes(QStringLiteral("\\bWITHOUT\\s+ROWID\\b|\\bAUTOINCREMENT\\b"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = nom.match(creation);
    if (!m.hasMatch() || formes.match(creation).hasMatch())
        return false;
    creation.replace(m.capturedStart(1), m.capturedLength(1), s + QLatin1Char('.') + quoteIdentifier(copie));

    QStringList colonnes, valeurs, ou;
    for (const QString& c : colonnesDe(connexion, schema, table)) {
        colonnes << quoteIdentifier(c);
        valeurs << quoteIdentifier(c);
    }
    QString nouvelle = QStringLiteral("CASE");
    for (const Segment& g : segments) {
        ou << QStringLiteral("(%1 BETWEEN %2 AND %3)").arg(cle).arg(g.debut).arg(g.debut + g.nombre - 1);
        if (g.delta != 0)
            nouvelle += QStringLiteral(" WHEN %1 BETWEEN %2 AND %3 THEN %1 + %4").arg(cle).arg(g.debut).arg(g.debut + g.nombre - 1).arg(g.delta);
    }
    nouvelle += QStringLiteral(" ELSE %1 END").arg(cle);
    const qsizetype k = colonnes.indexOf(cle);
    if (k < 0)
        return false;
    valeurs[k] = nouvelle;

    const ReglagesReconstruction reglages(connexion, s);
    try {
        connexion.transaction([&] {
            // Every row the move names is there.
            if (compte(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(cible, ou.join(QLatin1String(" OR ")))) != nombre)
                throw ConflitModifications(conflit);
            connexion.exec(creation);
            const QByteArray copier = QStringLiteral("INSERT INTO %1.%2 (%3) SELECT %4 FROM %5 ORDER BY %6")
                                          .arg(s, quoteIdentifier(copie), colonnes.join(QLatin1Char(',')),
                                               valeurs.join(QLatin1Char(',')), cible, cle).toUtf8();
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(connexion.handle(), copier.constData(), -1, &q, nullptr) != SQLITE_OK)
                connexion.fail();
            const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> finQ(q, &sqlite3_finalize);
            connexion.verifierTransaction();
            const int r = sqlite3_step(q);
            if (r == SQLITE_CONSTRAINT && sqlite3_extended_errcode(connexion.handle()) == SQLITE_CONSTRAINT_PRIMARYKEY)
                throw ConflitModifications(conflit);   // a new key taken by a row that stays
            if (r != SQLITE_DONE)
                connexion.fail();
            connexion.exec(QStringLiteral("DROP TABLE %1").arg(cible));
            connexion.exec(QStringLiteral("ALTER TABLE %1.%2 RENAME TO %3").arg(s, quoteIdentifier(copie), quoteIdentifier(table)));
            for (const auto& [nomIndex, instruction] : index)
                connexion.exec(instruction);
        });
    } catch (const ConflitModifications&) {
        throw;
    } catch (const EngineError&) {
        if (connexion.transactionAnnulee())
            throw;
        return false;   // the savepoint undone: the rows move one by one
    }
    return true;
}

}  // namespace

void cacheDuFichier(SqlConnection& connexion, const QString& schema, qint64 pagesEnPlus)
{
    const QString s = quoteIdentifier(schema);
    const std::optional<qint64> nombrePages = entierDe(connexion, QStringLiteral("PRAGMA %1.page_count").arg(s));
    const std::optional<qint64> taillePage = entierDe(connexion, QStringLiteral("PRAGMA %1.page_size").arg(s));
    if (!nombrePages || !taillePage)
        return;
    const qint64 pages = qMax(*nombrePages * 5 / 4, (*nombrePages + pagesEnPlus) * 9 / 8);
    const qint64 kio = pages * *taillePage / 1024;
    const std::optional<qint64> cache = entierDe(connexion, QStringLiteral("PRAGMA %1.cache_size").arg(s));
    if (cache && (*cache >= 0 || -*cache < kio))
        connexion.exec(QStringLiteral("PRAGMA %1.cache_size = -%2").arg(s).arg(kio));
}

void deplacerCles(SqlConnection& connexion, const QString& schema, const QString& table, const DeplacementCles& d)
{
    const QList<qint64> anciennes = DeplacementCles::cles(d.anciennes), nouvelles = DeplacementCles::cles(d.nouvelles);
    const QString conflit = QStringLiteral("La table %1 a été modifiée depuis : elle ne contient plus ce que les "
                                           "modifications attendent.").arg(table);
    if (anciennes.size() != nouvelles.size())
        throw ConflitModifications(conflit);
    if (anciennes.isEmpty())
        return;
    sqlite3* db = connexion.handle();
    // The key by its name, as a statement of the program's would write it (what watches that
    // column sees it change).
    const std::optional<QString> nomCle =
        texteDe(connexion, QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2) WHERE pk = 1"), {table, schema});
    const QString cle = nomCle ? quoteIdentifier(*nomCle) : QStringLiteral("rowid");
    const QString cible = quoteIdentifier(schema) + QLatin1Char('.') + quoteIdentifier(table);
    // Every row moved is deleted and inserted again in the table and in each of its indexes:
    // over much of the table, the pages all come into the cache (none sent back to the file
    // and read again before the commit), and the table is copied with its new keys, or,
    // when it cannot be, its indexes are built again once at the end rather than kept row
    // after row.
    QList<std::pair<QString, QString>> index;   // name, statement
    if (anciennes.size() >= 20000) {
        const QString s = quoteIdentifier(schema);
        const auto entier = [&](const QString& requete) { return entierDe(connexion, requete); };
        const std::optional<qint64> nombrePages = entier(QStringLiteral("PRAGMA %1.page_count").arg(s));
        const std::optional<qint64> libres = entier(QStringLiteral("PRAGMA %1.freelist_count").arg(s));
        const std::optional<qint64> etendue = entier(QStringLiteral("SELECT MAX(%1) - MIN(%1) + 1 FROM %2").arg(cle, cible));
        const bool grand = etendue && anciennes.size() * 2 >= *etendue;
        // The whole file, and for a copy the table once more beside it.
        if (nombrePages && grand)
            cacheDuFichier(connexion, schema, *nombrePages - libres.value_or(0));
        else
            cacheDuFichier(connexion, schema);
        if (grand) {
            bool compris = true;
            {
                const QByteArray requete = QStringLiteral("SELECT name, sql FROM %1.sqlite_master WHERE type = 'index' "
                                                          "AND tbl_name = ?1 AND sql IS NOT NULL").arg(s).toUtf8();
                sqlite3_stmt* q = nullptr;
                if (sqlite3_prepare_v2(db, requete.constData(), -1, &q, nullptr) != SQLITE_OK)
                    connexion.fail();
                const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> finQ(q, &sqlite3_finalize);
                const QByteArray t = table.toUtf8();
                sqlite3_bind_text(q, 1, t.constData(), -1, SQLITE_TRANSIENT);
                // SQLite keeps the statement as "CREATE [UNIQUE] INDEX <name> ...", without the schema.
                static const QRegularExpression debut(QStringLiteral("^(CREATE\\s+(UNIQUE\\s+)?INDEX\\s+)"),
                                                      QRegularExpression::CaseInsensitiveOption);
                while (sqlite3_step(q) == SQLITE_ROW) {
                    QString creation = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
                    const QRegularExpressionMatch m = debut.match(creation);
                    if (!m.hasMatch()) {
                        index.clear();   // a form not understood: kept row after row
                        compris = false;
                        break;
                    }
                    creation.insert(m.capturedLength(1), s + QLatin1Char('.'));
                    index.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))), creation});
                }
            }
            if (compris && reconstruire(connexion, schema, table, cle, d, anciennes.size(), index, conflit))
                return;
        }
        for (const auto& [nom, creation] : std::as_const(index))
            connexion.exec(QStringLiteral("DROP INDEX %1.%2").arg(s, quoteIdentifier(nom)));
    }
    const QByteArray sql = QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %2 = ?2").arg(cible, cle).toUtf8();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        connexion.fail();
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> fin(s, &sqlite3_finalize);
    connexion.verifierTransaction();
    const auto deplacer = [&](qsizetype i) {
        if (anciennes.at(i) == nouvelles.at(i))
            return;
        sqlite3_bind_int64(s, 1, nouvelles.at(i));
        sqlite3_bind_int64(s, 2, anciennes.at(i));
        const int r = sqlite3_step(s);
        sqlite3_reset(s);
        if (r == SQLITE_CONSTRAINT && sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_PRIMARYKEY)
            throw ConflitModifications(conflit);
        if (r != SQLITE_DONE)
            connexion.fail();
        if (sqlite3_changes(db) != 1)
            throw ConflitModifications(conflit);
    };
    // A row going up takes the key the row above it has just left, a row going down the one
    // the row below it has just left: no two rows ever share a key.
    for (qsizetype i = anciennes.size() - 1; i >= 0; --i)
        if (nouvelles.at(i) > anciennes.at(i))
            deplacer(i);
    for (qsizetype i = 0; i < anciennes.size(); ++i)
        if (nouvelles.at(i) < anciennes.at(i))
            deplacer(i);
    for (const auto& [nom, creation] : std::as_const(index))
        connexion.exec(creation);
}

// ---------------------------------------------------------------------------------------
// Many rows written by one statement

namespace {

// A column's value as the record keeps it: its type, then its bytes.
enum class TypeValeur : char { Nulle, Entier, Reel, Texte, Blob };

void ajouterValeur(QByteArray& b, sqlite3_stmt* s, int i)
{
    // One append for a number: a quote's prices are a few hundred thousand values.
    const auto typeEtNombre = [&b](TypeValeur type, auto n) {
        char v[1 + sizeof n];
        v[0] = char(type);
        std::memcpy(v + 1, &n, sizeof n);
        b.append(v, sizeof v);
    };
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
        typeEtNombre(TypeValeur::Entier, qint64(sqlite3_column_int64(s, i)));
        break;
    case SQLITE_FLOAT:
        typeEtNombre(TypeValeur::Reel, sqlite3_column_double(s, i));
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const bool texte = sqlite3_column_type(s, i) == SQLITE_TEXT;
        const void* d = texte ? static_cast<const void*>(sqlite3_column_text(s, i)) : sqlite3_column_blob(s, i);
        const qint32 n = sqlite3_column_bytes(s, i);
        typeEtNombre(texte ? TypeValeur::Texte : TypeValeur::Blob, n);   // its length, then its bytes
        b.append(static_cast<const char*>(d), n);
        break;
    }
    default:
        b.append(char(TypeValeur::Nulle));
    }
}

// Binds the value at `p` to parameter `i` of `s`; returns the position after it.
const char* lierValeur(sqlite3_stmt* s, int i, const char* p)
{
    const TypeValeur type = TypeValeur(*p++);
    switch (type) {
    case TypeValeur::Entier: {
        qint64 v;
        std::memcpy(&v, p, sizeof v);
        sqlite3_bind_int64(s, i, v);
        return p + sizeof v;
    }
    case TypeValeur::Reel: {
        double v;
        std::memcpy(&v, p, sizeof v);
        sqlite3_bind_double(s, i, v);
        return p + sizeof v;
    }
    case TypeValeur::Texte:
    case TypeValeur::Blob: {
        qint32 n;
        std::memcpy(&n, p, sizeof n);
        p += sizeof n;
        if (type == TypeValeur::Texte)
            sqlite3_bind_text(s, i, p, n, SQLITE_STATIC);
        else
            sqlite3_bind_blob(s, i, p, n, SQLITE_STATIC);
        return p + n;
    }
    case TypeValeur::Nulle:
        break;
    }
    sqlite3_bind_null(s, i);
    return p;
}

using Instruction = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Instruction preparer(SqlConnection& c, const QString& sql)
{
    const QByteArray u = sql.toUtf8();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(c.handle(), u.constData(), int(u.size()), &s, nullptr) != SQLITE_OK)
        c.fail();
    return Instruction(s, &sqlite3_finalize);
}

QString cleDe(SqlConnection& c, const QString& schema, const QString& table)
{
    const std::optional<QString> nom =
        texteDe(c, QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2) WHERE pk = 1"), {table, schema});
    return nom ? quoteIdentifier(*nom) : QStringLiteral("rowid");
}

QString listeDe(const QStringList& colonnes)
{
    QStringList l;
    for (const QString& c : colonnes)
        l << quoteIdentifier(c);
    return l.join(QLatin1String(", "));
}

}  // namespace

EcritureLignes ecrireLignes(SqlConnection& connexion, const QString& schema, const QString& table,
                            const QStringList& colonnes, const QStringList& valeurs, const QString& condition)
{
    EcritureLignes e{colonnes, valeurs, condition, {}, {}};
    const QString cle = cleDe(connexion, schema, table);
    const QString cible = quoteIdentifier(schema) + QLatin1Char('.') + quoteIdentifier(table);
    const QString liste = listeDe(colonnes);
    {
        // The rows the statement will write, with what they hold, in one pass.
        const Instruction q = preparer(connexion, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 ORDER BY %1").arg(cle, liste, cible, condition));
        int rc;
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
            e.cles << sqlite3_column_int64(q.get(), 0);
            for (int i = 0; i < colonnes.size(); ++i)
                ajouterValeur(e.avant, q.get(), i + 1);
        }
        if (rc != SQLITE_DONE)
            connexion.fail();
    }
    if (e.cles.isEmpty())
        return e;
    const Instruction u = preparer(connexion, QStringLiteral("UPDATE %1 SET (%2) = (%3) WHERE %4").arg(cible, liste, valeurs.join(QLatin1String(", ")), condition));
    executer(connexion, u.get());
    return e;
}

void defaireEcriture(SqlConnection& connexion, const QString& schema, const QString& table, const EcritureLignes& e)
{
    if (e.cles.isEmpty())
        return;
    const QString conflit = QStringLiteral("La table %1 a été modifiée depuis : elle ne contient plus ce que les "
                                           "modifications attendent.").arg(table);
    const QString cle = cleDe(connexion, schema, table);
    const QString cible = quoteIdentifier(schema) + QLatin1Char('.') + quoteIdentifier(table);
    const QString liste = listeDe(e.colonnes);
    QStringList parametres;
    for (int i = 0; i < e.colonnes.size(); ++i)
        parametres << QStringLiteral("?%1").arg(i + 2);
    // Only a row that holds what the statement wrote there.
    const Instruction u = preparer(connexion, QStringLiteral("UPDATE %1 SET (%2) = (%3) WHERE (%4 = ?1) AND ((%2) IS (%5))")
                                                  .arg(cible, liste, parametres.join(QLatin1String(", ")), cle,
                                                       e.valeurs.join(QLatin1String(", "))));
    // Much of the table written again: its pages stay in the cache until the commit.
    if (e.cles.size() > 10000)
        cacheDuFichier(connexion, schema);
    connexion.verifierTransaction();
    sqlite3* db = connexion.handle();
    const char* p = e.avant.constData();
    for (const qint64 k : e.cles) {
        sqlite3_bind_int64(u.get(), 1, k);
        for (int i = 0; i < e.colonnes.size(); ++i)
            p = lierValeur(u.get(), i + 2, p);
        const int rc = sqlite3_step(u.get());
        sqlite3_reset(u.get());
        if (rc != SQLITE_DONE)
            connexion.fail();
        if (sqlite3_changes(db) != 1)
            throw ConflitModifications(conflit);
    }
}

void refaireEcriture(SqlConnection& connexion, const QString& schema, const QString& table, const EcritureLignes& e)
{
    if (ecrireLignes(connexion, schema, table, e.colonnes, e.valeurs, e.condition) != e)
        throw ConflitModifications(QStringLiteral("La table %1 a été modifiée depuis : elle ne contient plus ce que les "
                                                  "modifications attendent.").arg(table));
}

// ---------------------------------------------------------------------------------------
// The record of one command

struct EnregistrementModifications::Partie {
    std::unique_ptr<SessionModifications> session;
    std::optional<QByteArray> lues;                  // read when the move that ends it was made
    std::optional<DeplacementCles> deplacement;      // the move that ends it
};

EnregistrementModifications::EnregistrementModifications(SqlConnection& connexion, const QString& schema, const QString& table)
    : m_connexion(connexion), m_schema(schema), m_table(table), m_vivant(std::make_shared<bool>(true))
{
    auto p = std::make_unique<Partie>();
    p->session = std::make_unique<SessionModifications>(connexion, schema, table);
    m_parties.push_back(std::move(p));
}

EnregistrementModifications::~EnregistrementModifications()
{
    *m_vivant = false;
}

void EnregistrementModifications::deplacer(const DeplacementCles& d)
{
    if (d.nombre() == 0)
        return;
    const qsizetype n = qsizetype(m_parties.size()) - 1;
    Partie& courante = *m_parties.back();
    // The session's record holds keys: read before they move, then paused while they move.
    courante.lues = courante.session->modifications();
    courante.session->activer(false);
    try {
        m_connexion.transaction([&] {
            deplacerCles(m_connexion, m_schema, m_table, d);
            auto suivante = std::make_unique<Partie>();
            suivante->session = std::make_unique<SessionModifications>(m_connexion, m_schema, m_table);
            courante.deplacement = d;
            m_parties.push_back(std::move(suivante));
            // Undone later with an enclosing transaction: the keys are back where this part's
            // session recorded them, and it records again.
            const std::shared_ptr<bool> vivant = m_vivant;
            m_connexion.siAnnulee([this, vivant, n] {
                if (*vivant)
                    revenirA(n);
            });
        });
    } catch (...) {
        revenirA(n);
        throw;
    }
}

void EnregistrementModifications::revenirA(qsizetype n)
{
    if (n >= qsizetype(m_parties.size()))
        return;
    m_parties.resize(size_t(n + 1));
    Partie& p = *m_parties.back();
    p.lues.reset();
    p.deplacement.reset();
    p.session->activer(true);
}

void EnregistrementModifications::ecrire(const QStringList& colonnes, const QStringList& valeurs, const QString& condition)
{
    Partie& p = *m_parties.back();
    if (m_parties.size() > 1 || !p.session->vide()) {
        // After other changes: undone after them, it would find its rows as they left them.
        const QString cible = quoteIdentifier(m_schema) + QLatin1Char('.') + quoteIdentifier(m_table);
        m_connexion.exec(QStringLiteral("UPDATE %1 SET (%2) = (%3) WHERE %4")
                             .arg(cible, listeDe(colonnes), valeurs.join(QLatin1String(", ")), condition));
        return;
    }
    p.session->activer(false);
    const struct Reprise {
        SessionModifications& s;
        ~Reprise() { s.activer(true); }
    } reprise{*p.session};
    m_connexion.transaction([&] {
        m_ecritures << ecrireLignes(m_connexion, m_schema, m_table, colonnes, valeurs, condition);
        const qsizetype n = m_ecritures.size() - 1;
        const std::shared_ptr<bool> vivant = m_vivant;
        m_connexion.siAnnulee([this, vivant, n] {
            if (*vivant && m_ecritures.size() > n)
                m_ecritures.resize(n);
        });
    });
}

QByteArray EnregistrementModifications::modifications()
{
    Partie& p = *m_parties.front();
    return p.lues ? *p.lues : p.session->modifications();
}

QList<EnregistrementModifications::Suite> EnregistrementModifications::suites()
{
    QList<Suite> s;
    for (size_t i = 1; i < m_parties.size(); ++i) {
        Partie& p = *m_parties.at(i);
        s.append({*m_parties.at(i - 1)->deplacement, p.lues ? *p.lues : p.session->modifications()});
    }
    return s;
}
