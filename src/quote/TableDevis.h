#pragma once
// The quote table: its thirty columns, its row kinds and the conditions the commands share.
#include <QString>
#include <QStringList>

namespace TableDevis {

// The thirty columns, in the order the grid query binds them.
const QStringList& colonnes();

// CREATE TABLE text of a quote table, the format another program writes a package in
// (docs/format-paquet.md). Lengths are enforced by named CHECK constraints so that the
// engine can say in French which column is too long.
QString instructionCreation(const QString& table);

// Database name under which a quote folder is registered:
// "RORUZO_" + first 7 characters of the quote name + "_" + (table number + 1).
// Throws EngineError when the table name is not "D" followed by a number.
QString suffixeBase(const QString& quoteName, const QString& table);

// "SELECT * FROM <table> WHERE (Ligne > 0)" in key order, the table as a quoted identifier.
QString selectionAffichee(const QString& table);
// The same rows with only these columns: a print reads a tenth of the grid's.
QString selectionAffichee(const QString& table, const QStringList& colonnes);

// The grid query's statement for the two display filters: hide the localisations (rows
// without a kind stay), hide the chapters without numbering (rows without a code that are neither articles nor of the
// kinds M, T, L, O, o, V, v). With neither it is selectionAffichee.
QString selectionFiltree(const QString& table, bool masquerLocalisations, bool masquerChapitres);

// Column lengths of the text columns.
int longueurTexte(const QString& column);

}  // namespace TableDevis
