/*
 * Keeps quotes in SQLite files, one catalog file and one file per table in a folder, and gives the
 * program dataset-style access to them. EdbEngine::start() opens a configuration database of users
 * and declared folders; EdbSession checks its login there, and EdbDatabase then looks up its
 * folder, opens the catalog and attaches the table files to one SqlConnection. EdbQuery runs
 * statements on such a connection and copies the whole result into memory, where a cursor moves
 * over it; EdbTable builds on EdbQuery to edit one row at a time by rowid. Amounts are rounded as
 * decimals both in SQL functions and when columns are read. Failures travel as EngineError with a
 * French message. The engine must be started before a session connects, and the session before a
 * declared database does; connectFolder() needs neither.
 */
#include "platform/SqlEngine.h"

#include "platform/ProfileFile.h"
#include "util/Decimal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <sodium.h>
#include <sqlite3.h>

// ---------------------------------------------------------------------------------------
// Settings

EngineSettings EngineSettings::defaults()
{
    // The engine's factory values: the project managers' product writes its files with them.
    return {QStringLiteral("edb_signature"), QStringLiteral("elevatesoft"),
            QStringLiteral("Administrator"), QStringLiteral("EDBDefault")};
}

EngineSettings EngineSettings::read(const ProfileFile& profile)
{
    const EngineSettings d = defaults();
    const QString section = QStringLiteral("MOTEUR");
    return {profile.readString(section, QStringLiteral("SIGNATURE"), d.signature),
            profile.readString(section, QStringLiteral("CLECRYPTAGE"), d.encryptionPassword),
            profile.readString(section, QStringLiteral("UTILISATEUR"), d.userName),
            profile.readString(section, QStringLiteral("MOTDEPASSE"), d.password)};
}

// ---------------------------------------------------------------------------------------
// Helpers

QString quoteIdentifier(const QString& name)
{
    QString inner = name;
    // Left single, a quote inside the name would end the identifier early and the rest would be
    // read as SQL: a"b must become "a""b".
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Recognises SQLite's English messages by their text, first by whole-message patterns that capture
// a name, then by fragments found anywhere in the message. A message that matches nothing is
// passed on inside a general French sentence, so no detail is lost.
QString messageFrancais(const QString& m)
{
    // Length and boolean checks are recognised by the constraint's name, so table definitions must
    // name them this way. The last group of digits is the limit: longueur_Nom_2_40 gives column
    // Nom_2 and 40 characters.
    static const QRegularExpression lengthCheck(
        QStringLiteral("^CHECK constraint failed: longueur_(\\w+)_(\\d+)$"));
    static const QRegularExpression boolCheck(QStringLiteral("^CHECK constraint failed: booleen_(\\w+)$"));
    static const QRegularExpression noTable(QStringLiteral("^no such table: (.*)$"));
    static const QRegularExpression noColumn(QStringLiteral("^no such column: (.*)$"));
    // SQLite lists the columns of a composite key here, separated by commas; the message shows
    // that list as it is.
    static const QRegularExpression unique(QStringLiteral("^UNIQUE constraint failed: (.*)$"));
    static const QRegularExpression syntax(QStringLiteral("^near \"(.*)\": syntax error$"));
    QRegularExpressionMatch r;
    if ((r = lengthCheck.match(m)).hasMatch())
        return QStringLiteral("Le texte de la colonne %1 dépasse sa longueur maximale de %2 caractères.")
            .arg(r.captured(1), r.captured(2));
    if ((r = boolCheck.match(m)).hasMatch())
        return QStringLiteral("La colonne %1 n'accepte que les valeurs vrai ou faux.").arg(r.captured(1));
    if ((r = noTable.match(m)).hasMatch())
        return QStringLiteral("La table %1 est introuvable dans la base du devis.").arg(r.captured(1));
    if ((r = noColumn.match(m)).hasMatch())
        return QStringLiteral("La colonne %1 est introuvable dans la table du devis.").arg(r.captured(1));
    if ((r = unique.match(m)).hasMatch())
        return QStringLiteral("Une autre ligne porte déjà cette valeur de %1.").arg(r.captured(1));
    if ((r = syntax.match(m)).hasMatch())
        return QStringLiteral("Erreur de syntaxe SQL près de « %1 ».").arg(r.captured(1));
    if (m.contains(QLatin1String("file is not a database")))
        return QStringLiteral("Le fichier n'est pas une base de données valide.");
    if (m.contains(QLatin1String("database disk image is malformed")))
        return QStringLiteral("Le fichier de la base de données est endommagé.");
    if (m.contains(QLatin1String("unable to open database file")))
        return QStringLiteral("Impossible d'ouvrir le fichier de la base de données.");
    if (m.contains(QLatin1String("database is locked")))
        return QStringLiteral("La base de données est verrouillée par un autre programme.");
    if (m.contains(QLatin1String("readonly database")))
        return QStringLiteral("La base de données est en lecture seule.");
    if (m.contains(QLatin1String("disk is full")) || m.contains(QLatin1String("database or disk is full")))
        return QStringLiteral("Le disque est plein.");
    return QStringLiteral("Erreur de la base de données : %1").arg(m);
}

namespace {

// arrondiDecimal without its conversion to text, for the values a quote holds and computes.
// Let S be x's shortest decimal form, which arrondiDecimal rounds, and y = x * 10^digits:
// - when x is the double nearest to r / 10^digits for the integer r nearest to y (a value
//   that already has at most `digits` decimals) and |r| < 2^50, the spacing of doubles there
//   is under a quarter of the last decimal, so S rounds to r itself;
// - when |y| < 2^31, y differs from S * 10^digits by less than 2^-21, so both round to the
//   same integer unless y lies within 2^-20 of a half.
// Anything else (a near half, a huge amount) takes the exact way through the text.
double arrondiColonne(double x, int digits)
{
    // Powers of ten up to 1e15 are exact in a double, so r / p below is correctly rounded: it is
    // the double nearest to the decimal r / 10^digits, which the equality test depends on.
    static constexpr double puissances[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (digits >= 0 && digits <= 15) {
        const double p = puissances[digits];
        const double y = x * p;
        const double r = std::nearbyint(y);
        // A value that already fits comes back bit for bit: 9.35 with 2 digits gives r = 935, and
        // 935 / 100 is the same double as 9.35.
        if (std::fabs(r) < 0x1p50 && r / p == x)
            return r == 0 ? 0.0 : x;   // never -0
        // Rounding works on the magnitude and the sign is put back at the end, so that -2.346 and
        // 2.346 round symmetrically to -2.35 and 2.35.
        const double a = std::fabs(y);
        if (a < 0x1p31) {
            const double bas = std::floor(a);
            const double reste = a - bas;   // exact
            // 2.344 with 2 digits leaves about 0.4 and rounds down to 2.34 here. 1.005 gives
            // 100.49999999999999, too near a half to trust the binary product, and goes on to the
            // text, where it becomes 1.01.
            if (std::fabs(reste - 0.5) > 0x1p-20) {
                const double n = reste > 0.5 ? bas + 1 : bas;
                // copysign would turn a small negative amount into -0, so a zero result is
                // returned apart: -0.001 with 2 digits gives 0.0.
                return n == 0 ? 0.0 : std::copysign(n / p, x);
            }
        }
    }
    return arrondiDecimal(x, digits);
}

// ROUND(x, n) of the engine: half away from zero on the decimal value, as a person rounds.
void decimalRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // ROUND(x) with one argument rounds to a whole number; the same function serves both
    // registrations, told apart by argc.
    int digits = 0;
    if (argc == 2) {
        if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        // Out-of-range counts are clamped, not refused: -2 counts as 0 and 20 as 15, the last
        // power arrondiColonne has in its table.
        digits = qBound(0, sqlite3_value_int(argv[1]), 15);
    }
    // The result is a real even for an integer argument: ROUND(5) gives 5.0.
    sqlite3_result_double(ctx, arrondiColonne(sqlite3_value_double(argv[0]), digits));
}

// The exact arithmetic of amounts. Each operand is the decimal value it stands for (the
// shortest form of a stored double, an integer as it is) and only the result is rounded,
// half away from zero, to the column's decimals: in binary floating point 3.5 x 2.67 is
// 9.3449999... and would be stored as 9.34 instead of 9.35.
//   PRODUIT(a, b, n)      a x b
//   POURCENTAGE(a, t, n)  a x t / 100 (a VAT amount from its rate in percent)
//   ADDITION(a, b, n)     a + b
//   SOMME(x, n)           the sum of a column, NULLs skipped, NULL over no value (as SUM)
// A NULL operand gives NULL, as SQL arithmetic does.

// nullopt for NULL; a text or blob counts as the number SQLite's arithmetic reads in it.
std::optional<Decimal> operandeDecimal(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return std::nullopt;
    // Integers do not pass through a double, which would lose digits beyond 2^53.
    case SQLITE_INTEGER: return Decimal::depuisEntier(sqlite3_value_int64(v));
    default: {
        const std::optional<Decimal> d = Decimal::depuisDouble(sqlite3_value_double(v));
        // A double that Decimal cannot hold is reported as an overflow, so callers have one
        // exception to catch for an operand and for a result that is too large.
        if (!d)
            throw std::overflow_error("hors limites");
        return d;
    }
    }
}

// A NULL count of decimals reads as 0 here, whereas in ROUND it makes the result NULL.
int decimalesDemandees(sqlite3_value* v)
{
    return qBound(0, sqlite3_value_int(v), 15);
}

// Given to SQLite as the function's error, so the statement fails instead of storing an inexact
// amount. messageFrancais() does not recognise this text and puts its general prefix before it.
const char* const montantHorsLimites = "Montant trop grand pour être calculé au centime près.";

// f(a, b, n): the operation on the first two arguments, rounded to n decimals; NULL when an
// operand is NULL.
template <typename Operation>
void operationDecimale(sqlite3_context* ctx, sqlite3_value** argv, const Operation& operation)
{
    // SQLite calls these functions from C code, which a C++ exception must not cross; an overflow
    // is therefore turned into an SQL error before returning.
    try {
        const std::optional<Decimal> a = operandeDecimal(argv[0]), b = operandeDecimal(argv[1]);
        if (a && b)
            sqlite3_result_double(ctx, operation(*a, *b).arrondi(decimalesDemandees(argv[2])).versDouble());
        else
            sqlite3_result_null(ctx);
    } catch (const std::overflow_error&) {
        sqlite3_result_error(ctx, montantHorsLimites, -1);
    }
}

void produitDecimal(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The product is exact until arrondi(): 3.5 x 2.67 is 9.345, which rounds to 9.35 with 2
    // decimals.
    operationDecimale(ctx, argv, [](const Decimal& a, const Decimal& b) { return a * b; });
}

void pourcentageDecimal(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Dividing by 100 before the single rounding keeps the full precision of the product: 19.99 at
    // 5.5 percent is 109.945, then 1.09945, which gives 1.10 with 2 decimals.
    operationDecimale(ctx, argv, [](const Decimal& a, const Decimal& taux) { return (a * taux).divisePuissanceDeDix(2); });
}

void additionDecimale(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Operands are added by their decimal forms, so 0.1 and 0.2 make exactly 0.3 before the
    // rounding.
    operationDecimale(ctx, argv, [](const Decimal& a, const Decimal& b) { return a + b; });
}

// The aggregate's memory comes zeroed from SQLite, aligned for 8 bytes only: the running
// total is copied in and out rather than placed there.
struct SommeDecimale {
    // Set by the first overflow and not reset: later rows are skipped and sommeFin() reports the
    // error in place of a partial total.
    bool enErreur;
    bool vue;   // at least one value that is not NULL
    // Taken again at each value that is not NULL, so the last such row decides if the second
    // argument varies within a group.
    int decimales;
    // The bytes of a Decimal, without meaning until vue is true. somme() and setSomme() copy them
    // because a Decimal placed here could be misaligned.
    unsigned char total[sizeof(Decimal)];

    Decimal somme() const
    {
        Decimal d;
        std::memcpy(static_cast<void*>(&d), total, sizeof d);
        return d;
    }
    void setSomme(const Decimal& d) { std::memcpy(total, static_cast<const void*>(&d), sizeof d); }
};
// Copying an object byte by byte is defined only for trivially copyable types; a Decimal that
// gained, say, an owned pointer would stop the build here.
static_assert(std::is_trivially_copyable_v<Decimal>);

void sommeEtape(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The first call for a group allocates the zeroed block and the following calls get the same
    // one back, so the running total survives from row to row. Null means that memory ran out.
    auto* e = static_cast<SommeDecimale*>(sqlite3_aggregate_context(ctx, sizeof(SommeDecimale)));
    if (!e) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (e->enErreur)
        return;
    try {
        if (const std::optional<Decimal> x = operandeDecimal(argv[0])) {
            // The first value replaces the zeroed bytes instead of being added to them, so they
            // are not read as a Decimal. The values 0.10, NULL and 0.20 give 0.30.
            e->setSomme(e->vue ? e->somme() + *x : *x);
            e->vue = true;
            e->decimales = decimalesDemandees(argv[1]);
        }
    } catch (const std::overflow_error&) {
        e->enErreur = true;
    }
}

// The total is rounded once, at the end: 0.004 + 0.004 with 2 decimals gives 0.01, where rounding
// each row would have given 0.
void sommeFin(sqlite3_context* ctx)
{
    // Asking for 0 bytes allocates nothing: over a group without rows, where sommeEtape() has not
    // run, the pointer is null and the sum is NULL.
    auto* e = static_cast<SommeDecimale*>(sqlite3_aggregate_context(ctx, 0));
    if (e && e->enErreur)
        sqlite3_result_error(ctx, montantHorsLimites, -1);
    else if (!e || !e->vue)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_double(ctx, e->somme().arrondi(e->decimales).versDouble());
}

// A null pointer becomes a null string. fieldFor() depends on it: SQLite gives no declared type
// for an expression, and the empty text is what marks the column as one.
QString fromUtf8(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

void bindValue(sqlite3_stmt* stmt, int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    // Decimal is a registered type whose id is not a compile-time constant, so it cannot be a case
    // of the switch below.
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
        sqlite3_bind_int64(stmt, index, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, v.toDouble());
        break;
    default: {
        const QByteArray utf8 = v.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, since utf8 is destroyed at the end of
        // this block, before the statement runs. Types not listed above, such as dates, are bound
        // as the text QVariant makes of them.
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    }
}

// Works out a column's type from the words of its declaration. The tests go from the most specific
// to the most general, and a declaration that matches none of them is treated as text.
EdbField fieldFor(const QString& name, const QString& declared)
{
    // Both the precision and the scale must be present; DECIMAL(10, 2) gives a scale of 2, and the
    // precision itself is not used.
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
        // Searched anywhere in the declaration, so BIGINT and SMALLINT count as integers too.
        f.type = EdbField::Type::Integer;
    } else if (t.startsWith(QLatin1String("DOUBLE")) || t.startsWith(QLatin1String("FLOAT"))
               || t.startsWith(QLatin1String("REAL"))) {
        f.type = EdbField::Type::Float;
    } else if (t.isEmpty()) {
        f.type = EdbField::Type::Text;   // expressions: typed by their values below
        // A scale of -1 marks an expression: toFieldValue() and cellFor() then keep the type
        // SQLite returned, so COUNT(*) stays an integer instead of becoming text.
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
    default:
        // The length comes from SQLite and not from a terminator, so text containing a zero
        // character is not cut short. Blobs arrive here as well and are read as UTF-8.
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                                          sqlite3_column_bytes(stmt, col)));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// SqlConnection

SqlConnection::~SqlConnection()
{
    close();
}

void SqlConnection::open(const QString& path, bool create)
{
    // Reopening starts from a clean state: the previous file is closed and the transaction depth
    // is back to 0.
    close();
    sqlite3* db = nullptr;
    // Each connection is used from one thread only (the user-interface thread): without a
    // mutex around every call, reading a grid of 30 columns takes about a sixth less.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite normally returns a handle even when opening fails, and the message must be read
        // from it before it is closed. Without a handle, memory ran out.
        const QString msg = db ? fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw EngineError(messageFrancais(msg) + QStringLiteral(" (%1)").arg(QDir::toNativeSeparators(path)));
    }
    // From here on the member owns the handle, so each failure below goes through close() before
    // it throws; a failed open() leaves the object closed.
    m_db = db;
    // Quote files come from outside: a file may not corrupt itself through the schema
    // (writable_schema, schema_version, journal_mode=OFF...), and the functions that its
    // triggers, views and constraints call are limited to those without side effects.
    if (sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK
        || sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK) {
        close();
        throw EngineError(QStringLiteral("Impossible de protéger la connexion à la base de données (%1).")
                              .arg(QDir::toNativeSeparators(path)));
    }
    // Failures then carry SQLite's detailed codes, which tell apart causes that share one general
    // code.
    sqlite3_extended_result_codes(m_db, 1);
    // Another program's lock is waited for during up to five seconds before the statement fails as
    // locked.
    sqlite3_busy_timeout(m_db, 5000);
    // Pure: a package's constraints may call them even though its schema is not trusted.
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    // Registering the name ROUND with 1 and 2 arguments replaces SQLite's own function, which
    // rounds the binary value, for this connection alone. A file opened without this setup would
    // get the built-in one.
    sqlite3_create_function_v2(m_db, "ROUND", 1, pure, nullptr, decimalRound, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "ROUND", 2, pure, nullptr, decimalRound, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "PRODUIT", 3, pure, nullptr, produitDecimal, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "POURCENTAGE", 3, pure, nullptr, pourcentageDecimal, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "ADDITION", 3, pure, nullptr, additionDecimale, nullptr, nullptr, nullptr);
    // An aggregate has no plain function: the first of the three callbacks stays null, and the
    // step and final callbacks take its place.
    sqlite3_create_function_v2(m_db, "SOMME", 2, pure, nullptr, nullptr, sommeEtape, sommeFin, nullptr);
    try {
        // Rollback journal (no file left beside an idle database) and synchronous writes:
        // a killed process never corrupts a quote.
        exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"));
    } catch (...) {
        // isOpen() would otherwise report a usable connection whose durability settings were not
        // applied.
        close();
        throw;
    }
}

void SqlConnection::close()
{
    if (m_db) {
        // The v2 form accepts a connection that still has unfinished statements and frees it once
        // the last one is finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        // Left above 0, the depth would make a reopened connection, which starts outside any
        // transaction, look like a cancelled one to transactionAnnulee().
        m_transactionDepth = 0;
        m_causeAnnulation.clear();
    }
}

QString SqlConnection::lastError() const
{
    return m_db ? fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("connexion fermée");
}

void SqlConnection::fail(const QString& context) const
{
    QString msg = m_db ? messageEchec(lastError()) : QStringLiteral("La base de données n'est pas connectée.");
    if (!context.isEmpty())
        msg += QStringLiteral(" (%1)").arg(context);
    throw EngineError(msg);
}

bool SqlConnection::transactionAnnulee() const
{
    // SQLite is in autocommit mode only while no transaction is open. Finding that mode with a
    // depth above 0 means the transaction ended behind the back of transaction().
    return m_db && m_transactionDepth > 0 && sqlite3_get_autocommit(m_db);
}

QString SqlConnection::messageEchec(const QString& sqliteMessage) const
{
    const QString msg = messageFrancais(sqliteMessage);
    if (!transactionAnnulee())
        return msg;
    if (m_causeAnnulation.isEmpty())
        m_causeAnnulation = msg;
    return QStringLiteral("La base de données a annulé la transaction : ") + msg;
}

void SqlConnection::verifierTransaction() const
{
    // Out of its transaction, a statement would be written at once, alone: the changes
    // before it are gone, those after it would stay.
    if (!transactionAnnulee())
        return;
    // The cause is empty when no failure recorded one, for instance if the code inside the
    // transaction ran a ROLLBACK of its own that succeeded.
    throw EngineError(m_causeAnnulation.isEmpty()
                          ? QStringLiteral("La base de données a annulé la transaction.")
                          : QStringLiteral("La base de données a annulé la transaction : ") + m_causeAnnulation);
}

void SqlConnection::exec(const QString& sql)
{
    if (!m_db)
        fail();
    verifierTransaction();
    char* err = nullptr;
    // SQLite runs the statements in order and stops at the first failure; those before it keep
    // their effect unless the caller wrapped them in transaction().
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = fromUtf8(err);
        // SQLite allocated the message, so it is copied and freed before the throw.
        sqlite3_free(err);
        throw EngineError(messageEchec(msg));
    }
}

void SqlConnection::attach(const QString& path, const QString& schema)
{
    if (!m_db)
        fail();
    sqlite3_stmt* stmt = nullptr;
    // The path is a value and can be bound as a parameter; a schema name is an identifier, which
    // SQL does not let one bind, so it is quoted into the text.
    const QByteArray sql = QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(quoteIdentifier(schema)).toUtf8();
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        fail();
    const QByteArray file = path.toUtf8();
    sqlite3_bind_text(stmt, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        fail(QDir::toNativeSeparators(path));
    // The settings made in open() concern the catalog's file; the journal mode and the synchronous
    // level belong to each attached file and are set again for it.
    exec(QStringLiteral("PRAGMA %1.journal_mode=DELETE; PRAGMA %1.synchronous=FULL;").arg(quoteIdentifier(schema)));
}

void SqlConnection::transaction(const std::function<void()>& fn)
{
    if (m_transactionDepth > 0) {
        // Inside another transaction: a savepoint, so that a failure undoes this step only.
        const QString point = QStringLiteral("zav_etape_%1").arg(m_transactionDepth);
        // Opened before the depth grows: if SAVEPOINT itself fails, there is nothing to undo and
        // the depth is still right.
        exec(QStringLiteral("SAVEPOINT ") + point);
        ++m_transactionDepth;
        try {
            fn();
            verifierTransaction();
            exec(QStringLiteral("RELEASE ") + point);
            --m_transactionDepth;
        } catch (...) {
            --m_transactionDepth;
            // When SQLite has cancelled the whole transaction, its savepoints are gone too, and
            // there is nothing left to roll back to.
            if (m_db && !sqlite3_get_autocommit(m_db)) {
                // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then
                // removes it.
                const QByteArray annuler = QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(point).toUtf8();
                // Called directly and not through exec(), whose own exception would replace the
                // one being passed on.
                sqlite3_exec(m_db, annuler.constData(), nullptr, nullptr, nullptr);
            }
            throw;
        }
        return;
    }
    // Deferred: each file of the connection joins the transaction when it is first written.
    // An immediate one would lock the catalog too, and every commit of a change to the quote
    // table would then go through a master journal, with twice the waits for the disk.
    exec(QStringLiteral("BEGIN"));
    // Set only after BEGIN has succeeded: with a depth of 1 and no transaction open yet, exec()
    // would have refused BEGIN as part of a cancelled transaction.
    m_transactionDepth = 1;
    // Forgets the cause kept from an earlier transaction, which would otherwise be given as the
    // reason for a later cancellation.
    m_causeAnnulation.clear();
    try {
        fn();
        verifierTransaction();   // cancelled: there is nothing left to commit
        exec(QStringLiteral("COMMIT"));
        m_transactionDepth = 0;
    } catch (...) {
        m_transactionDepth = 0;
        // A COMMIT that fails, for example because another program holds a lock, can leave the
        // transaction open; it is then ended here so that the next BEGIN is accepted.
        if (m_db && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// ---------------------------------------------------------------------------------------
// Engine

namespace {

// The session's password guards no secret on the disk (the quote files are plain SQLite
// files that any tool opens): its hash only keeps the password itself unreadable. Argon2id
// with these costs takes about a millisecond and 1 MiB, where the interactive defaults took
// some 200 ms and 64 MiB at every start of the program and of the devis tool.
constexpr unsigned long long coutCalculMotDePasse = 2;
constexpr std::size_t coutMemoireMotDePasse = 1024 * 1024;

// A salted hash of the password, in libsodium's self-describing text form.
QString empreinteMotDePasse(const QString& motDePasse)
{
    // The text holds the algorithm, the costs and a random salt along with the hash. The same
    // password therefore gives a different text each time and can only be checked with
    // crypto_pwhash_str_verify(), not by comparing texts.
    char hash[crypto_pwhash_STRBYTES];
    const QByteArray pw = motDePasse.toUtf8();
    if (crypto_pwhash_str(hash, pw.constData(), quint64(pw.size()), coutCalculMotDePasse, coutMemoireMotDePasse) != 0)
        throw EngineError(QStringLiteral("Mémoire insuffisante pour protéger le mot de passe."));
    return QString::fromLatin1(hash);
}

}  // namespace

EdbEngine::EdbEngine() = default;
EdbEngine::~EdbEngine()
{
    stop();
}

void EdbEngine::start()
{
    if (isRunning())
        return;
    // Runs before the folders are checked and the settings are used, so what the hook changes in
    // them still counts for this start.
    if (beforeStart)
        beforeStart();
    // libsodium returns 1 when it is already initialised, so only a negative result is a failure
    // and a restart after stop() passes.
    if (sodium_init() < 0)
        throw EngineError(QStringLiteral("La bibliothèque de chiffrement n'a pas pu être initialisée."));
    if (m_configFolder.isEmpty())
        throw EngineError(QStringLiteral("Le dossier de configuration du moteur n'est pas défini."));
    // The temporary folder is optional and skipped when empty, while the configuration folder was
    // required just above. mkpath() succeeds on a folder that already exists.
    for (const QString& folder : {m_configFolder, m_tempFolder}) {
        if (!folder.isEmpty() && !QDir().mkpath(folder))
            throw EngineError(QStringLiteral("Impossible de créer le dossier %1.").arg(QDir::toNativeSeparators(folder)));
    }
    if (!m_tempFolder.isEmpty()) {
        // Temporary tables of large sorts go below the installation, not into /tmp.
        sqlite3_free(sqlite3_temp_directory);
        // SQLite holds this path in a global variable shared by the whole process and expects
        // memory from its own allocator, hence sqlite3_mprintf() and the freeing of the previous
        // value. It is set before the configuration is opened.
        sqlite3_temp_directory = sqlite3_mprintf("%s", QFile::encodeName(m_tempFolder).constData());
    }
    const QString path = QDir(m_configFolder).filePath(QString::fromLatin1(ConfigFileName));
    m_config.open(path, true);
    try {
        // The tables and the first user are written together: a start interrupted halfway leaves
        // no empty Users table behind.
        m_config.transaction([&] {
            m_config.exec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS Databases (Name TEXT PRIMARY KEY NOT NULL, Path TEXT NOT NULL);"
                "CREATE TABLE IF NOT EXISTS Users (Name TEXT PRIMARY KEY NOT NULL, PasswordHash TEXT NOT NULL);"));
            {
                EdbQuery users;
                users.setConnection(&m_config);
                users.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM Users"));
                users.open();
                // The user is created only while the table is empty. Changing the user or password
                // in the settings afterwards does not alter a configuration that already has one.
                if (users.value(QStringLiteral("N")).toInt() == 0) {
                    // The factory user, with the password of the settings, salted and hashed.
                    EdbQuery insert;
                    insert.setConnection(&m_config);
                    insert.setSql(QStringLiteral("INSERT INTO Users (Name, PasswordHash) VALUES (:n, :h)"));
                    insert.setParam(QStringLiteral(":n"), m_settings.userName);
                    insert.setParam(QStringLiteral(":h"), empreinteMotDePasse(m_settings.password));
                    insert.execSql();
                }
            }
        });
    } catch (...) {
        m_config.close();
        throw;
    }
}

void EdbEngine::stop()
{
    m_config.close();
}

SqlConnection& EdbEngine::configuration()
{
    if (!isRunning())
        throw EngineError(QStringLiteral("Le moteur de base de données n'est pas démarré."));
    return m_config;
}

// An undeclared name gives nullopt, so that the caller can tell it from a declared database and
// choose its own message.
std::optional<QString> EdbEngine::registeredPath(const QString& name)
{
    EdbQuery q;
    q.setConnection(&configuration());
    q.setSql(QStringLiteral("SELECT Path FROM Databases WHERE Name = :n"));
    q.setParam(QStringLiteral(":n"), name);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    return q.text(QStringLiteral("Path"));
}

void EdbEngine::registerDatabase(const QString& name, const QString& folder)
{
    EdbQuery q;
    q.setConnection(&configuration());
    q.setSql(QStringLiteral("INSERT INTO Databases (Name, Path) VALUES (:n, :p)"));
    q.setParam(QStringLiteral(":n"), name);
    q.setParam(QStringLiteral(":p"), folder);
    try {
        q.execSql();
    } catch (const EngineError&) {
        throw EngineError(QStringLiteral("La base de données %1 existe déjà.").arg(name));
    }
}

void EdbEngine::setDatabasePath(const QString& name, const QString& folder)
{
    EdbQuery q;
    q.setConnection(&configuration());
    q.setSql(QStringLiteral("UPDATE Databases SET Path = :p WHERE Name = :n"));
    q.setParam(QStringLiteral(":n"), name);
    q.setParam(QStringLiteral(":p"), folder);
    q.execSql();
    // An UPDATE that finds no row succeeds for SQLite, so the count of rows tells an unknown name.
    // Writing the same path again still counts as one row and is accepted.
    if (sqlite3_changes(configuration().handle()) == 0)
        throw EngineError(QStringLiteral("La base de données %1 n'est pas déclarée.").arg(name));
}

// An unknown user and a wrong password both give false and are not told apart; failures of the
// configuration itself are thrown instead.
bool EdbEngine::checkLogin(const QString& user, const QString& password)
{
    EdbQuery q;
    q.setConnection(&configuration());
    q.setSql(QStringLiteral("SELECT PasswordHash FROM Users WHERE Name = :n"));
    q.setParam(QStringLiteral(":n"), user);
    q.open();
    if (q.isEmpty())
        return false;
    const QByteArray hash = q.text(QStringLiteral("PasswordHash")).toLatin1();
    const QByteArray pw = password.toUtf8();
    if (crypto_pwhash_str_verify(hash.constData(), pw.constData(), quint64(pw.size())) != 0)
        return false;
    // A hash made with other costs (those of an older version) is made again now that the
    // password is known to be right, so that the next starts pay only today's cost.
    if (crypto_pwhash_str_needs_rehash(hash.constData(), coutCalculMotDePasse, coutMemoireMotDePasse) != 0) {
        try {
            EdbQuery update;
            update.setConnection(&configuration());
            update.setSql(QStringLiteral("UPDATE Users SET PasswordHash = :h WHERE Name = :n"));
            update.setParam(QStringLiteral(":h"), empreinteMotDePasse(password));
            update.setParam(QStringLiteral(":n"), user);
            update.execSql();
        } catch (const EngineError&) {
            // A read-only configuration keeps its older hash: the login itself succeeded.
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Session

void EdbSession::connect()
{
    // Runs before the checks, so credentials filled in by the hook are the ones verified below.
    if (beforeConnect)
        beforeConnect();
    if (!m_engine || !m_engine->isRunning())
        throw EngineError(QStringLiteral("Le moteur de base de données n'est pas démarré."));
    const EngineSettings& s = m_engine->settings();
    if (m_signature != s.signature || m_encryptionPassword != s.encryptionPassword)
        throw EngineError(QStringLiteral("La signature ou la clé de la session %1 diffère de celle du moteur.")
                              .arg(sessionName()));
    if (!m_engine->checkLogin(m_user, m_password))
        throw EngineError(QStringLiteral("Connexion refusée : utilisateur %1 inconnu ou mot de passe incorrect.")
                              .arg(m_user));
    m_connected = true;
}

// ---------------------------------------------------------------------------------------
// Database

void EdbDatabase::connect()
{
    if (isConnected())
        return;
    if (!m_session || !m_session->isConnected())
        throw EngineError(QStringLiteral("La session %1 n'est pas connectée.")
                              .arg(m_session ? m_session->sessionName() : QString()));
    const std::optional<QString> path = m_session->engine()->registeredPath(m_databaseName);
    if (!path)
        throw EngineError(QStringLiteral("La base de données %1 n'est pas déclarée.").arg(m_databaseName));
    openFolder(*path, m_session->engine()->settings().signature);
}

void EdbDatabase::connectFolder(const QString& folder, const QString& signature)
{
    // Unlike connect(), which keeps a connection that is already open, this one replaces it; it
    // also skips the session and the declared names, and takes the expected signature from the
    // caller.
    disconnect();
    openFolder(folder, signature);
}

void EdbDatabase::openFolder(const QString& folder, const QString& signature)
{
    const QString catalog = QDir(folder).filePath(QString::fromLatin1(CatalogFileName));
    // Checked first so that a missing catalog gets its own message rather than SQLite's general
    // failure to open a file.
    if (!QFileInfo::exists(catalog))
        throw EngineError(QStringLiteral("Le catalogue %1 est absent du dossier %2.")
                              .arg(QString::fromLatin1(CatalogFileName), QDir::toNativeSeparators(folder)));
    m_connection.open(catalog, false);
    try {
        EdbQuery q;
        q.setConnection(&m_connection);
        q.setSql(QStringLiteral("SELECT Valeur FROM Catalogue WHERE Cle = 'Signature'"));
        // A valid SQLite file without a Catalogue table fails at this query; the inner handler
        // gives that case a clearer message than a missing table would.
        try {
            q.open();
        } catch (const EngineError&) {
            throw EngineError(QStringLiteral("Le fichier %1 n'est pas un catalogue de devis.").arg(QDir::toNativeSeparators(catalog)));
        }
        if (q.isEmpty() || q.text(QStringLiteral("Valeur")) != signature)
            throw EngineError(QStringLiteral("Le catalogue %1 n'a pas été écrit avec la signature attendue.")
                                  .arg(QDir::toNativeSeparators(catalog)));
        q.setSql(QStringLiteral("SELECT Nom FROM Tables ORDER BY Nom"));
        q.open();
        m_tables.clear();
        m_schemas.clear();
        // q.open() has already copied the names into memory and finalized its statement, so files
        // can be attached while the loop walks over them.
        for (q.first(); !q.eof(); q.next()) {
            const QString table = q.text(QStringLiteral("Nom"));
            const QString file = QDir(folder).filePath(table + QLatin1String(TableExtension));
            if (!QFileInfo::exists(file))
                continue;   // statements on it report the missing table
            // Numbered by the tables attached so far, not by their place in the catalog: with A, B
            // and C listed and B's file absent, A is t0 and C is t1. m_tables and m_schemas grow
            // together, and schemaOf() relies on equal positions.
            const QString schema = QStringLiteral("t%1").arg(m_schemas.size());
            m_connection.attach(file, schema);
            m_tables.append(table);
            m_schemas.append(schema);
        }
    } catch (...) {
        // A partly attached connection is not kept: one unreadable table file makes the whole
        // opening fail.
        m_connection.close();
        throw;
    }
    m_folder = folder;
}

void EdbDatabase::disconnect()
{
    m_connection.close();
    m_tables.clear();
    m_schemas.clear();
}

SqlConnection& EdbDatabase::connection()
{
    return m_connection;
}

// Names are compared without regard to case, as SQLite does for table names. A table that is not
// attached gives a null string, not an exception.
QString EdbDatabase::schemaOf(const QString& table) const
{
    for (int i = 0; i < m_tables.size(); ++i)
        if (m_tables.at(i).compare(table, Qt::CaseInsensitive) == 0)
            return m_schemas.at(i);
    return QString();
}

void EdbDatabase::createFolderDatabase(const QString& folder, const QString& signature)
{
    if (!QDir().mkpath(folder))
        throw EngineError(QStringLiteral("Impossible de créer le dossier %1.").arg(QDir::toNativeSeparators(folder)));
    const QString catalog = QDir(folder).filePath(QString::fromLatin1(CatalogFileName));
    // The tables below are created without IF NOT EXISTS, so an earlier catalog has to go first.
    // Table files in the folder are not touched.
    QFile::remove(catalog);
    SqlConnection c;
    c.open(catalog, true);
    // One transaction, so that an interruption cannot leave a catalog whose tables exist but whose
    // signature is missing.
    c.transaction([&] {
        c.exec(QStringLiteral("CREATE TABLE Catalogue (Cle TEXT PRIMARY KEY NOT NULL, Valeur TEXT);"
                              "CREATE TABLE Tables (Nom TEXT PRIMARY KEY NOT NULL);"));
        EdbQuery q;
        q.setConnection(&c);
        q.setSql(QStringLiteral("INSERT INTO Catalogue (Cle, Valeur) VALUES ('Signature', :s), ('Format', '1')"));
        q.setParam(QStringLiteral(":s"), signature);
        q.execSql();
    });
}

void EdbDatabase::createTable(const QString& folder, const QString& table, const QString& createSql)
{
    const QString catalog = QDir(folder).filePath(QString::fromLatin1(CatalogFileName));
    const QString file = QDir(folder).filePath(table + QLatin1String(TableExtension));
    // Creating a table again discards its previous file, rows included.
    QFile::remove(file);
    {
        // The block closes the new file before the catalog names it. If createSql fails, the
        // exception leaves the catalog without a new entry for a table that could not be made.
        SqlConnection t;
        t.open(file, true);
        t.exec(createSql);
    }
    SqlConnection c;
    c.open(catalog, false);
    EdbQuery q;
    q.setConnection(&c);
    // OR REPLACE lets a table be created again under a name the catalog already lists.
    q.setSql(QStringLiteral("INSERT OR REPLACE INTO Tables (Nom) VALUES (:t)"));
    q.setParam(QStringLiteral(":t"), table);
    q.execSql();
}

// ---------------------------------------------------------------------------------------
// Query

void EdbQuery::setSql(const QString& sql)
{
    close();
    m_sql = sql;
    // Parameters belong to one statement, so setParam() must come after setSql(); called before,
    // its values are lost.
    m_params.clear();
}

// The name includes its colon, as in ":n". Setting it again replaces the value, so one statement
// can be run several times with different values.
void EdbQuery::setParam(const QString& name, const QVariant& value)
{
    for (auto& p : m_params)
        if (p.first == name) {
            p.second = value;
            return;
        }
    m_params.append({name, value});
}

// On success the caller owns the statement and must finalize it. When the preparation fails,
// SQLite leaves no statement to free and fail() throws.
void EdbQuery::prepareAndBind(sqlite3_stmt** stmt)
{
    if (!m_connection || !m_connection->isOpen())
        throw EngineError(QStringLiteral("La base de données n'est pas connectée."));
    m_connection->verifierTransaction();
    const QByteArray sql = m_sql.toUtf8();
    if (sqlite3_prepare_v2(m_connection->handle(), sql.constData(), int(sql.size()), stmt, nullptr) != SQLITE_OK)
        m_connection->fail();
    for (const auto& p : m_params) {
        const int index = sqlite3_bind_parameter_index(*stmt, p.first.toUtf8().constData());
        // An index of 0 means that the SQL has no parameter of that name, and the value is
        // ignored. A parameter in the SQL that received no value stays NULL.
        if (index > 0)
            bindValue(*stmt, index, p.second);
    }
}

QVariant EdbQuery::toFieldValue(const EdbField& field, const QVariant& raw)
{
    if (!raw.isValid() || raw.isNull())
        return QVariant();
    switch (field.type) {
    case EdbField::Type::Integer: return QVariant(raw.toLongLong());
    // Reading rounds to the declared scale even if the file holds more decimals: 12.345 in a
    // DECIMAL(10, 2) column is read as 12.35.
    case EdbField::Type::Decimal: return QVariant(arrondiColonne(raw.toDouble(), field.scale));
    case EdbField::Type::Float: return QVariant(raw.toDouble());
    case EdbField::Type::Boolean: return QVariant(raw.toLongLong() != 0);
    case EdbField::Type::Text: return field.scale < 0 ? raw : QVariant(raw.toString());
    }
    return raw;
}

// Reads the whole result into local variables and hands it to the members only at the end. A
// failure on the way therefore leaves the query closed and empty, not holding part of the rows.
void EdbQuery::open()
{
    // Taken before close(), which empties m_cells; it only sizes the reservation.
    const qsizetype cellulesAvant = m_cells.size();   // a refresh finds about as many
    close();
    sqlite3_stmt* stmt = nullptr;
    prepareAndBind(&stmt);
    const int columns = sqlite3_column_count(stmt);
    QVector<EdbField> fields;
    fields.reserve(columns);
    for (int c = 0; c < columns; ++c)
        fields.append(fieldFor(fromUtf8(sqlite3_column_name(stmt, c)), fromUtf8(sqlite3_column_decltype(stmt, c))));
    QVector<Cell> cells;
    cells.reserve(cellulesAvant);
    QByteArray texts;
    int count = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c)
            cells.append(cellFor(fields.at(c), stmt, c, texts));
        ++count;
    }
    // Finalized before the result is tested, so that the statement is freed on failure too. SQLite
    // reports the failed step again when finalizing, so fail() still finds its message.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        m_connection->fail();
    m_fields = std::move(fields);
    m_cells = std::move(cells);
    m_texts = std::move(texts);
    m_rowCount = count;
    m_active = true;
    m_current = m_rowCount == 0 ? -1 : 0;
    m_bof = true;
    m_eof = m_rowCount == 0;
    if (m_disabled > 0)
        m_pendingReset = true;
    else
        Q_EMIT dataReset();
    // Comes after the reset, so that listeners hear of the current row once the new rows are in
    // place.
    scrolled();
}

// toFieldValue(field, rawValue(...)) as a cell, without the intermediate values for the
// usual pairs of declared type and stored value. The column's value is read once (its
// unprotected form: the connection is used from one thread).
EdbQuery::Cell EdbQuery::cellFor(const EdbField& field, sqlite3_stmt* stmt, int column, QByteArray& texts)
{
    Cell cell;
    sqlite3_value* v = sqlite3_column_value(stmt, column);
    const int stockage = sqlite3_value_type(v);
    // Text goes into one shared buffer, and the cell keeps its starting byte and its length in
    // bytes. "Bois" followed by "Été" gives 0 and 4, then 4 and 5, as each accented letter takes
    // two bytes in UTF-8.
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
    // Values stored under another type than the column declares end up here and follow the same
    // conversions as toFieldValue(): the text 'abc' in a DECIMAL column becomes 0.0.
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

QVariant EdbQuery::valueAt(int row, int column) const
{
    Q_ASSERT(column >= 0 && column < m_fields.size());
    // Cells are stored row after row, so with 4 columns the cell at row 2, column 1 is number 9.
    // The row must be within the result, which callers ensure.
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

void EdbQuery::execSql()
{
    sqlite3_stmt* stmt = nullptr;
    prepareAndBind(&stmt);
    int rc;
    // Rows that the statement returns, for instance from a RETURNING clause, are dropped; stepping
    // to the end is what completes it. Results held from an earlier open() are not changed.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        m_connection->fail();
}

// Drops the rows but keeps the SQL and its parameters, so open() can run the same statement again;
// refresh() depends on this. Closing a query that is not open sends no signal.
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
    m_bof = m_eof = true;
    if (m_disabled > 0)
        m_pendingReset = true;
    else
        Q_EMIT dataReset();
}

void EdbQuery::refresh()
{
    const int row = m_current;
    // open() resets the data twice, once when closing and once when filled. With the controls
    // disabled, both become a single dataReset sent by enableControls(), and views do not see the
    // empty state between them.
    disableControls();
    try {
        open();
        // open() goes back to the first row, so the former position is restored by number, limited
        // to the last row: position 7 with 5 rows left becomes 4.
        if (row >= 0 && m_rowCount > 0)
            m_current = qMin(row, m_rowCount - 1);
    } catch (...) {
        // The counter must be brought back on failure too, or the signals to the views would stay
        // blocked.
        enableControls();
        throw;
    }
    enableControls();
}

void EdbQuery::scrolled()
{
    // Disabling the controls holds back only the signal with the row number; afterScroll is still
    // sent, so code that follows the cursor keeps working.
    if (m_disabled == 0)
        Q_EMIT currentRowChanged(m_current);
    Q_EMIT afterScroll();
}

void EdbQuery::first()
{
    if (!m_active)
        return;
    m_current = m_rowCount == 0 ? -1 : 0;
    m_bof = true;
    m_eof = m_rowCount == 0;
    scrolled();
}

void EdbQuery::last()
{
    if (!m_active)
        return;
    // Without rows this gives -1, the same value first() uses for no current row.
    m_current = m_rowCount - 1;
    m_eof = true;
    m_bof = m_rowCount == 0;
    scrolled();
}

void EdbQuery::next()
{
    if (!m_active)
        return;
    // The end is reported only by a step beyond the last row, not on arriving there, so a loop of
    // first(), eof() and next() still handles that row. With 3 rows, the third next() sets m_eof
    // and the cursor stays on row 2.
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
        m_bof = true;
    }
}

// A row outside the result is ignored without an error and the cursor stays where it was.
void EdbQuery::moveTo(int row)
{
    if (!m_active || row < 0 || row >= m_rowCount)
        return;
    m_current = row;
    m_bof = row == 0;
    // Kept false even on the last row, so that a loop started from here with next() processes that
    // row before it ends.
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
        // NULL matches only NULL, and two values that QVariant cannot order against each other do
        // not match. When no row matches, the cursor does not move.
        const bool equal = (v.isNull() && value.isNull())
                           || (!v.isNull() && !value.isNull() && QVariant::compare(v, value) == QPartialOrdering::Equivalent);
        if (equal) {
            moveTo(r);
            return true;
        }
    }
    return false;
}

int EdbQuery::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant EdbQuery::value(const QString& field) const
{
    // A closed query has no fields, so reading from it reports the field as missing rather than
    // the row.
    const int c = fieldIndex(field);
    if (c < 0)
        throw EngineError(QStringLiteral("Le champ %1 est introuvable.").arg(field));
    if (m_current < 0)
        throw EngineError(QStringLiteral("Aucune ligne courante."));
    return valueAt(m_current, c);
}

QString EdbQuery::text(const QString& field) const
{
    const QVariant v = value(field);
    // NULL and an empty text look the same through this method; value() tells them apart.
    return v.isNull() ? QString() : v.toString();
}

void EdbQuery::disableControls()
{
    ++m_disabled;
}

void EdbQuery::enableControls()
{
    // Calls nest, and only the one that brings the counter back to 0 sends the signals. A call
    // without a matching disableControls() does nothing.
    if (m_disabled == 0 || --m_disabled > 0)
        return;
    if (m_pendingReset) {
        m_pendingReset = false;
        Q_EMIT dataReset();
    }
    // Sent after the reset, since the row number refers to the new rows; it is sent even without a
    // reset because moves made meanwhile were held back.
    Q_EMIT currentRowChanged(m_current);
}

// ---------------------------------------------------------------------------------------
// Table

void EdbTable::open()
{
    m_query.setConnection(m_connection);
    // The rowid comes along as __cle, which post() uses to find the row to update. Ordering by it
    // gives the rows the same sequence at each refresh, so a position keeps its meaning.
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
            // Compared as text, so the number 5 matches "5" and NULL matches an empty text. If
            // values is shorter than fields, the missing ones count as empty.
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
    // Which row is being edited is not recorded: post() takes the key of the current row at that
    // moment, so the cursor must not move between edit() and post().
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
    // With no field set there is nothing to write: the edit just ends, and an insert() without
    // values adds no row.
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
        // Parameters are numbered because a field name may hold characters a parameter name
        // cannot. Setting Nom and Prix gives "Nom" = :v0, "Prix" = :v1.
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
    // Counts again from 0 over the same list, so each value meets the placeholder built for it.
    // This has to follow setSql(), which clears the parameters.
    i = 0;
    for (const auto& change : m_changes)
        q.setParam(QStringLiteral(":v%1").arg(i++), change.second);
    q.execSql();
    // Reached only when the write succeeded; after a failure the state and the pending changes
    // remain, and post() can be tried again.
    m_state = State::Browse;
    m_changes.clear();
    // Read the rows again so that the cursor shows what was posted (keys may have moved).
    m_query.refresh();
    // Goes back to the earlier position, so after an insertion the cursor is not moved to the new
    // row. With no current row before, it stays where refresh() left it.
    if (row >= 0)
        m_query.moveTo(qMin(row, m_query.recordCount() - 1));
}
