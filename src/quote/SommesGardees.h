#pragma once
// The sums of the lots kept beside the quote table's file from one run to the next, so that
// a new process (devis prix, the window opening the quote) prices one article without summing
// the whole quote again. The file is stamped with the table file's header (SQLite's change
// counter, bytes 24-27, which every commit in rollback-journal mode moves on), its size and
// its time: any other writer, or a table file replaced, makes it stale, and a stale file is
// never read. Its name ("." + table + ".sommes") is outside what the answer archive packs
// (table.* and the catalog).
#include "quote/SommesLots.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace SommesGardees {

// The file kept beside `fichierTable`.
QString chemin(const QString& fichierTable);
// Writes `sommes` for the table file as it is now (no transaction of it open). Failures are
// swallowed: without the file, the next run sums the quote again.
void ecrire(const QString& fichierTable, const SommesLots& sommes);
// The sums written for the table file as it is now; nullopt when there are none, or when the
// table file changed since, or is in WAL mode or has a journal beside it.
std::optional<SommesLots> lire(const QString& fichierTable);

}  // namespace SommesGardees
