#pragma once
// The failures of the embedded SQL engine, and the French messages of SQLite's.
#include "util/Erreur.h"

#include <QString>

// Every failure of the engine: a French message that says what is wrong.
class EngineError : public ErreurZav {
public:
    using ErreurZav::ErreurZav;
};

// The French message of a failure that SQLite reported with this extended result code and
// this text, for the error boxes.
QString messageFrancais(int codeEtendu, const QString& texteSqlite);
