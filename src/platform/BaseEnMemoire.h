#pragma once
// A database file read from memory: a table file inside an answer archive, or another quote's
// table file read whole, opened without writing anything to the disk nor locking the file.
#include <QByteArray>
#include <QString>

class SqlConnection;

// Opens `octets` (the bytes of an SQLite database file) on `connexion`, read-only. `nom`
// names the file in the messages. The bytes may come from anyone: the schema is not trusted,
// and a file that is no database, or a damaged one, fails with EngineError.
void ouvrirEnMemoire(SqlConnection& connexion, const QByteArray& octets, const QString& nom);
