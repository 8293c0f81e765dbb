#pragma once
// The readers of a tender's workbook, each defensive: a file of another world is bounded in
// size (tailleMaxFichier, lignesMax, the uncompressed size of a zip's parts), refused with a
// French message when it is malformed, encrypted or no workbook, and never read past its end.
#include "dpgf/ClasseurDpgf.h"

#include <QByteArray>

class ZipArchive;

namespace Dpgf {

enum class FormatClasseur { Xlsx, Ods, Xls, Csv };

// Reads the file in its format, found by its content (a zip holding an Office Open XML or an
// OpenDocument workbook, an OLE2 compound file, else text taken as CSV when its name ends in
// .csv or .txt). Hidden rows and columns are marked, merges resolved. Throws ErreurDpgf.
Classeur lireClasseur(const QString& chemin, FormatClasseur* format = nullptr);

// Each format from what the file holds; `nom` is the file's name for the messages.
// CSV: separator ';', ',' or tab (the one that splits the first lines most); UTF-8 with or
// without its mark, else Windows-1252; every cell a text (numbers are read where a number is
// expected, with a decimal comma or point and blanks between thousands).
Classeur lireCsv(const QByteArray& contenu, const QString& nom);
Classeur lireXlsx(const ZipArchive& zip, const QString& nom);
Classeur lireOds(const ZipArchive& zip, const QString& nom);

}  // namespace Dpgf
