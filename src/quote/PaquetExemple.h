#pragma once
// A realistic quote package, written through the engine as the project managers'
// product writes them: for the demo installation, the devis tool and the tests.
#include <QString>

namespace PaquetExemple {

QString nomParDefaut();   // "14 0010_3_CHARPENTE BOIS.zip": package 3, table D2
QString tableExemple();   // "D2"

// Writes the quote database (catalog and table D2) into a folder; with phases, also the
// phase list BNL.lst and two or three phase rows under each article. Prices stay empty.
void ecrireDossier(const QString& dossier, bool phases, const QString& signature);
// Writes the package archive (catalog, table files, phase list).
void ecrirePaquet(const QString& cheminZip, bool phases, const QString& signature);

}  // namespace PaquetExemple
