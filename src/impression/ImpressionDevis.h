#pragma once
// "Imprimer": the quote's rows laid out on a new workbook of the spreadsheet component, as
// the contractor gets them to print, to change or to send: header row, one sheet row per
// row of the quote, its description below it, styles by row kind, fitted widths, number
// formats. The window prints the grid's rows as shown; the devis tool all the rows.
#include "util/Progression.h"

#include <QMap>
#include <QString>
#include <QStringList>

class Dialogs;
class EdbQuery;
class TMSExcel;

struct OptionsImpression {
    // The window's boxes: localisations hidden (not drawn white on green when some are
    // printed all the same), descriptions hidden (not printed).
    bool masquerLocalisations = false;
    bool masquerDescriptifs = false;
};

namespace ImpressionDevis {

// The columns of the quote's rows that the layout reads; a query of the rows may hold others.
QStringList colonnesLues();

// The sheet rows the layout takes: the header, each row, each description printed.
int lignesDeFeuille(const EdbQuery& lignes, const OptionsImpression& options);
// The most rows a sheet of the file at `chemin` holds (".xls" 65,536; ".xlsx" 1,048,576);
// none for any other file (a PDF).
int lignesMaximum(const QString& chemin);

// The most characters a cell holds.
constexpr qsizetype caracteresParCellule = 32767;
// A text as a cell holds it: whole when it fits, else its beginning cut after the last whole
// word and closed by "…", within caracteresParCellule (the component refuses a longer text
// whole, and the cell would stay empty).
QString texteDeCellule(const QString& texte);

// The texts that their cell holds cut, whole, by cell (Excel::Feuille::cle): the PDF prints
// them whole.
using TextesEntiers = QMap<qint64, QString>;

// Lays out the rows of `lignes` (every row of its result, in order; its cursor does not
// move) on a new workbook of `mse`, started for the run. With a path ending in ".xls" or
// ".xlsx" the workbook is saved there once, at the end, replacing the file whole: a run that
// fails or is stopped before leaves the file that was there as it was. With an empty path it
// stays in memory (for the PDF). A quote that would pass the file's row limit is refused with
// a message and nothing written: false; false too, after a message, when the save did not
// land. The texts cut to fit their cell go whole into `entiers` when given. `progression`
// hears of the quote's rows laid out; a cancel stops the run, writes nothing and says nothing:
// false.
bool imprimer(TMSExcel& mse, const EdbQuery& lignes, const OptionsImpression& options, const QString& chemin,
              Dialogs& dialogs, TextesEntiers* entiers = nullptr, const Progression& progression = {});

}  // namespace ImpressionDevis
