#pragma once
// The leftovers of the self-update: the replaced program file keeps its place under the name
// "Zav_Ent.old" while it runs, and the downloads wait in the temporary folder. Names compare
// without regard to letter case, so "ZAV_ENT.OLD" or "Version.Zip" go as well. Nothing is
// reported: a file that cannot be deleted stays, and the others are deleted all the same.
#include <QString>

// Before an update check: every ".old" file below the installation folder, then the
// temporary folder's "version.zip", "version.ini", "Pelmora" (the maker's other program) and
// "Zav_Ent.minisig".
void FaireMenage(const QString& installation, const QString& temporaire);

// At every start: the program folder's "Zav_Ent.old", and the temporary folder's "Zav_Ent",
// "Zav_Ent.minisig", "version.ini" and "version.zip". The program folder's own "Zav_Ent"
// stays, of course.
void SupprimerRestesMiseAJour(const QString& programme, const QString& temporaire);
