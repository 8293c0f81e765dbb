#pragma once
// "Imprimer" into a file whose extension picks the format: ".xls" or ".xlsx", the workbook
// itself; ".pdf", the workbook's sheet drawn on A4 pages with the quote's totals. One path
// for the window and the devis tool.
#include "impression/ImpressionDevis.h"

#include <QString>

class DevisCourant;
class EdbQuery;
class TMSExcel;

namespace ImpressionFichier {

enum class Format { Xls, Xlsx, Pdf, Inconnu };
// By the extension, whatever its case.
Format formatDe(const QString& chemin);

// Who answers the quote, for the PDF's page header.
struct Entreprise {
    QString nom, siret;
};

// The rows of `lignes` laid out and written to `chemin`; errors in the dialogs of `devis`.
// False when nothing usable was written: a failure, said, or a cancel of `progression`, which
// leaves the file as it was.
bool imprimer(TMSExcel& mse, DevisCourant& devis, const EdbQuery& lignes, const OptionsImpression& options,
              const Entreprise& entreprise, const QString& chemin, const Progression& progression = {});

}  // namespace ImpressionFichier
