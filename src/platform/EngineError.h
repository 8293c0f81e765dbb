#pragma once
// The failures of the embedded SQL engine, and the French messages of SQLite's.
#include "util/Erreur.h"

#include <QString>

// Every failure of the engine: a French message that says what is wrong.
class EngineError : public ErreurZav {
public:
    using ErreurZav::ErreurZav;
};

// Translates SQLite's messages into French for the error boxes.
QString messageFrancais(const QString& sqliteMessage);
