#pragma once
// Prices written back into the tender's own workbook: the file as the project manager sent it,
// edited in place (its own XML or records), with numbers set in given cells of the table's
// sheet, every formula of the workbook left to be computed again from them (no stale cached
// result survives), and the articles the contractor added on a sheet "Articles ajoutés".
// Nothing else changes: other cells, styles, merges, hidden rows and columns, other sheets,
// page setup. Each writer takes the whole source file and gives the whole new one; the caller
// replaces the output file in one piece.
#include "dpgf/ClasseurDpgf.h"
#include "util/Decimal.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace Dpgf {

// A number set in a cell of the table's sheet (rows and columns from 0). The cell keeps its
// style; a cell holding a formula is never given here.
struct NombreEcrit {
    int ligne = 0;
    int colonne = 0;
    Decimal valeur;
};

// A cell of the sheet "Articles ajoutés": a text, or a number when `nombre` holds one.
struct CelluleAjoutee {
    QString texte;
    std::optional<Decimal> nombre;
};

struct Report {
    QString feuille;                          // the table's sheet, by its name
    QList<NombreEcrit> nombres;               // at most one per cell
    QList<QList<CelluleAjoutee>> ajoutes;     // rows of "Articles ajoutés", titles first; empty: no such sheet
};

// The name of the sheet that receives the articles the contractor added.
inline QString nomFeuilleAjouts() { return QStringLiteral("Articles ajoutés"); }

// Each throws ErreurDpgf when the source cannot be edited (malformed, the sheet missing, past
// the bounds of a file received).
QByteArray reporterXlsx(const QByteArray& source, const Report& report);
QByteArray reporterOds(const QByteArray& source, const Report& report);
QByteArray reporterXls(const QByteArray& source, const Report& report);
// The same lines with the cells filled, in the source's separator, encoding and decimal mark;
// the added articles follow the table after an empty line.
QByteArray reporterCsv(const QByteArray& source, const Report& report);

}  // namespace Dpgf
