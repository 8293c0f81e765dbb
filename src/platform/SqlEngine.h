#pragma once
// The embedded SQL engine of the program, over SQLite 3.
//
// A quote database is a folder holding a catalog "EDBDatabase.EDBCat" and one file per
// table, "<table>.EDBTbl"; each is a SQLite 3 file. Connecting a database opens its
// catalog and attaches every table file, so statements name tables without a schema.
// The engine's configuration ("EDBConfig.EDBCfg" in its configuration folder) registers
// databases by name for a folder and holds the users. docs/format-paquet.md describes
// the files for other programs.
//
// Its parts, each in a header of its own:
// - EngineError.h: the engine's failures and the French messages of SQLite's;
// - SqlConnection.h: one SQLite connection, its statements and transactions;
// - EdbEngine.h: the engine with its configuration, the session and the databases;
// - EdbQuery.h, EdbTable.h: the query and table components.
// Beside them, for the engine itself: FonctionsDecimales.h (the decimal SQL functions) and
// MotDePasse.h (the users' password hashes).
#include "platform/EdbEngine.h"
#include "platform/EdbQuery.h"
#include "platform/EdbTable.h"
#include "platform/EngineError.h"
#include "platform/SqlConnection.h"
