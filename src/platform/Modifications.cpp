// sqlite3.h declares the session extension only when asked, before its first inclusion.
#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include "platform/Modifications.h"

#include "platform/SqlConnection.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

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

// The statements of one application, prepared once for each shape of change.
class Instructions {
public:
    explicit Instructions(SqlConnection& c) : m_c(c) {}
    ~Instructions()
    {
        for (sqlite3_stmt* s : std::as_const(m_cache))
            sqlite3_finalize(s);
    }
    sqlite3_stmt* preparee(const QString& sql)
    {
        if (sqlite3_stmt* s = m_cache.value(sql)) {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
            return s;
        }
        const QByteArray u = sql.toUtf8();
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_c.handle(), u.constData(), int(u.size()), &s, nullptr) != SQLITE_OK)
            m_c.fail();
        m_cache.insert(sql, s);
        return s;
    }

private:
    SqlConnection& m_c;
    QHash<QString, sqlite3_stmt*> m_cache;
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

        if (op == SQLITE_INSERT) {
            QStringList marques;
            for (int i = 0; i < nCol; ++i)
                marques << QStringLiteral("?%1").arg(i + 1);
            sqlite3_stmt* s = instructions.preparee(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(cible, marques.join(QLatin1Char(','))));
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
        QStringList conditions, affectations;
        std::vector<sqlite3_value*> anciennes, nouvelles;
        for (int i = 0; i < nCol; ++i) {
            sqlite3_value* avant = valeur(false, i);
            if (!avant)
                continue;   // a column the update leaves alone
            anciennes.push_back(avant);
            conditions << QStringLiteral("%1 IS ?").arg(quoteIdentifier(colonnes.at(i)));
            if (op == SQLITE_UPDATE && !cle[i]) {
                nouvelles.push_back(valeur(true, i));
                affectations << QStringLiteral("%1 = ?").arg(quoteIdentifier(colonnes.at(i)));
            }
        }
        const QString ou = conditions.join(QLatin1String(" AND "));
        sqlite3_stmt* s = op == SQLITE_DELETE
                              ? instructions.preparee(QStringLiteral("DELETE FROM %1 WHERE %2").arg(cible, ou))
                              : instructions.preparee(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                                          .arg(cible, affectations.join(QLatin1Char(',')), ou));
        int n = 0;
        for (sqlite3_value* v : nouvelles)
            sqlite3_bind_value(s, ++n, v);
        for (sqlite3_value* v : anciennes)
            sqlite3_bind_value(s, ++n, v);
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
    QString cle = QStringLiteral("rowid");
    {
        const QByteArray requete = QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2) WHERE pk = 1").toUtf8();
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, requete.constData(), -1, &q, nullptr) != SQLITE_OK)
            connexion.fail();
        const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> finQ(q, &sqlite3_finalize);
        const QByteArray t = table.toUtf8(), sc = schema.toUtf8();
        sqlite3_bind_text(q, 1, t.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q, 2, sc.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(q) == SQLITE_ROW)
            cle = quoteIdentifier(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))));
    }
    const QString cible = quoteIdentifier(schema) + QLatin1Char('.') + quoteIdentifier(table);
    // Every row moved is deleted and inserted again in the table and in each of its indexes:
    // over much of the table, the pages all come into the cache (none sent back to the file
    // and read again before the commit), and the indexes are built again once at the end
    // rather than kept row after row.
    QList<std::pair<QString, QString>> index;   // name, statement
    if (anciennes.size() >= 20000) {
        std::optional<qint64> pages, etendue;
        const auto entier = [&](const QString& requete) -> std::optional<qint64> {
            const QByteArray u = requete.toUtf8();
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(db, u.constData(), -1, &q, nullptr) != SQLITE_OK)
                connexion.fail();
            const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> finQ(q, &sqlite3_finalize);
            if (sqlite3_step(q) != SQLITE_ROW || sqlite3_column_type(q, 0) == SQLITE_NULL)
                return std::nullopt;
            return sqlite3_column_int64(q, 0);
        };
        const QString s = quoteIdentifier(schema);
        const std::optional<qint64> nombrePages = entier(QStringLiteral("PRAGMA %1.page_count").arg(s));
        const std::optional<qint64> taillePage = entier(QStringLiteral("PRAGMA %1.page_size").arg(s));
        if (nombrePages && taillePage)
            pages = *nombrePages * *taillePage / 1024;   // kibibytes
        const std::optional<qint64> cache = entier(QStringLiteral("PRAGMA %1.cache_size").arg(s));
        if (pages && cache && (*cache >= 0 || -*cache < *pages * 5 / 4))
            connexion.exec(QStringLiteral("PRAGMA %1.cache_size = -%2").arg(s).arg(*pages * 5 / 4));
        etendue = entier(QStringLiteral("SELECT MAX(%1) - MIN(%1) + 1 FROM %2").arg(cle, cible));
        if (etendue && anciennes.size() * 2 >= *etendue) {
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
                    break;
                }
                creation.insert(m.capturedLength(1), s + QLatin1Char('.'));
                index.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))), creation});
            }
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
