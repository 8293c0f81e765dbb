#pragma once
// The desktop's "open" verb: hands a document to the program the user chose for its type.
#include <QString>
#include <functional>

namespace Shell {

// Asks the desktop to open the document; the result is not looked at. The path is one
// argument of the opener, never a command line to interpret.
void ouvrirDocument(const QString& chemin);

// Tests replace the opener to see what would have been opened; an empty function restores it.
void setOuvreur(std::function<void(const QString&)> ouvreur);

}  // namespace Shell
