#pragma once
// A quote of the store priced as a contractor left it: the sample quote written into a
// folder, each article at its own price, for the tests that take prices from it.
#include <QMap>
#include <QString>

// Writes the sample quote (with phases or not) into `dossier` and prices it: the k-th
// article (by MetreA, k from 0 in Ligne order) at prixDevisChiffre(k), on its rows and its
// phase rows, but the variant's row of 30403 (also in the base lot) at `prixVariante30403`
// cents. The prices in cents by MetreA (the base lot's).
QMap<QString, qint64> ecrireDevisChiffre(const QString& dossier, bool phases = false, qint64 prixVariante30403 = 9999);
qint64 prixDevisChiffre(int k);
