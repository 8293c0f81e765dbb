#pragma once
// Workbooks as files: Excel 97-2003 (".xls": BIFF8 records in an OLE2 compound file) and
// Office Open XML (".xlsx"). Each writer replaces the file atomically; each failure throws
// ErreurClasseur with a French message.
#include "excel/Classeur.h"
#include "excel/ErreurClasseur.h"

namespace Excel {

void ecrireXls(const Classeur& classeur, const QString& chemin);
void ecrireXlsx(const Classeur& classeur, const QString& chemin);
// Reads a ".xls" file: at least every file ecrireXls writes, whole.
Classeur lireXls(const QString& chemin);

}  // namespace Excel
