#include "platform/BaseEnMemoire.h"

#include "platform/EngineError.h"
#include "platform/SqlConnection.h"

#include <cstring>
#include <sqlite3.h>

void ouvrirEnMemoire(SqlConnection& connexion, const QByteArray& octets, const QString& nom)
{
    connexion.open(QStringLiteral(":memory:"), true);
    const auto echec = [&](const QString& message) {
        connexion.close();
        throw EngineError(QStringLiteral("%1 (%2)").arg(message, nom));
    };
    // The connection is defensive and trusts no schema already (SqlConnection::open).
    // SQLite owns the copy and frees it with the connection.
    const auto taille = sqlite3_int64(octets.size());
    auto* copie = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(qMax<sqlite3_int64>(taille, 1))));
    if (!copie)
        echec(QStringLiteral("Mémoire insuffisante."));
    std::memcpy(copie, octets.constData(), size_t(taille));
    const int rc = sqlite3_deserialize(connexion.handle(), "main", copie, taille, taille,
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK)
        echec(QString::fromUtf8(sqlite3_errstr(rc)));
    // The header is read at the first statement: a file that is no database says so here.
    // Nothing may write to it, not even to memory.
    try {
        connexion.exec(QStringLiteral("PRAGMA query_only = 1; SELECT count(*) FROM sqlite_master"));
    } catch (const EngineError& e) {
        echec(e.message());
    }
}
