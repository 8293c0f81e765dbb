#pragma once
// The engine's decimal arithmetic in SQL: ROUND half away from zero on the decimal value, and
// the exact amounts PRODUIT, POURCENTAGE, ADDITION and SOMME on util/Decimal.

struct sqlite3;

// Declares the functions on a connection. They are pure: a package's constraints may call
// them even though its schema is not trusted.
void enregistrerFonctionsDecimales(sqlite3* db);

// x rounded half away from zero to `digits` decimals of its decimal value (arrondiDecimal,
// without its conversion to text for the values a quote holds): what a decimal column reads.
double arrondiColonne(double x, int digits);
