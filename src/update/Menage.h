#pragma once
// The leftovers of the self-update: the former program file kept beside the new one under the
// name "Zav_Ent.old", and the downloads waiting in the temporary folder. Only these names are
// deleted, whatever their letter case ("ZAV_ENT.OLD", "Version.Zip"), and only directly in
// those two folders: a user's own ".old" files, wherever they lie, are never touched. Nor is
// the running program's own file, should the user have started "Zav_Ent.old" by hand. Nothing
// is reported: a file that cannot be deleted stays, and the others are deleted all the same.
#include <QString>

// Before an update check: the program folder's "Zav_Ent.old", then the temporary folder's
// "version.zip", "version.ini", "Pelmora" (the maker's other program) and "Zav_Ent.minisig".
// `enCours` is the running program's file.
void FaireMenage(const QString& programme, const QString& temporaire, const QString& enCours);

// At every start: the program folder's "Zav_Ent.old", and the temporary folder's "Zav_Ent",
// "Zav_Ent.minisig", "version.ini" and "version.zip". The program folder's own "Zav_Ent"
// stays, of course.
void SupprimerRestesMiseAJour(const QString& programme, const QString& temporaire, const QString& enCours);

// Whether `chemin` names the running program's file `enCours` (links resolved).
bool EstProgrammeEnCours(const QString& chemin, const QString& enCours);
