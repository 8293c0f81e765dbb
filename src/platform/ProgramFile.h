#pragma once

#include <QString>

// Where the running program lives: the settings file, Unit.lst and the manual lie beside it.
namespace ProgramFile {

// The program's folder, without a trailing slash: QCoreApplication::applicationDirPath()
// unless setFolder() pointed elsewhere.
QString folder();

// Points the program at another installation (tests, the devis tool). An empty folder
// goes back to the running program's folder.
void setFolder(const QString& folder);

} // namespace ProgramFile
