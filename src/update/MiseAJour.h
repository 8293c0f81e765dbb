#pragma once
// The monthly update check and the replacement of the program file. The window only calls
// VerifierMaj; downloads go through Telechargement and every box through Dialogs, so the
// whole sequence runs in the tests against a server of their own.
#include <QDate>
#include <QString>
#include <QUrl>

class Dialogs;
class Telechargement;

// Section MAJ of the settings file, and where the update lands.
struct ReglagesMiseAJour {
    QString installation;       // INSTALL; the downloads go to its TEMP
    QString dossierProgramme;   // the running program's folder, where "Zav_Ent" is replaced
    QString parametres;         // the settings file that holds MAJ and the record DATEMAJ
    QString serveur;            // SERVEUR: base address ("https://maj.example.fr"); "" none
    QString cle;                // CLE: the maker's minisign public key; "" none
    QString versionCourante;    // the running program's "1.2.0.0"; "" when it has none
    QString programmeEnCours;   // the running program's file, which no clean-up deletes

    QString temporaire() const;

    // Reads SERVEUR and CLE from the settings file through PROG (the same file as the
    // record); without CLE, the key built into the program (option ZAV_CLE_MISE_A_JOUR).
    // The running program's file is the application's.
    static ReglagesMiseAJour lire(const QString& installation, const QString& prog, const QString& versionCourante);
};

// Puts the file `nouveau` in place of the program file `cible`, which keeps the name "Zav_Ent"
// at every instant: the former file gets a second name cible.old (a hard link, or a whole copy
// where links are not possible), the new one is written beside it under a name of its own,
// reaches the disk with its mode set (the former file's, runnable), and one rename puts it over
// `cible`. A kill at any moment leaves a complete, runnable program under that name, the
// former or the new one. False when it could not be done; `cible` is then the former file.
// A cible.old that is the running program's file `enCours` is not replaced: that fails too.
bool RemplacerProgramme(const QString& nouveau, const QString& cible, const QString& enCours);

// -1, 0 or 1 as version `a` is lower than, equal to or higher than `b`, component by
// component as numbers (1.0.0.10 is higher than 1.0.0.9); missing components count as 0.
// A version that is not made of numbers and dots is lower than any valid one.
int ComparerVersions(const QString& a, const QString& b);

class MiseAJour {
public:
    MiseAJour(ReglagesMiseAJour reglages, Telechargement& telechargement, Dialogs& dialogs);

    // The check: leftovers deleted, manifest fetched and compared with the record, the new
    // program file installed when it names a higher version, the record written. True when
    // the program must end so that the user restarts it (after an installation, a refused
    // file, a manifest newer without a higher version); false when nothing newer was found,
    // the manifest could not be fetched, or no update server is set.
    //
    // A program folder that cannot be written takes nothing: the user is told once for each
    // manifest date (the mark is kept in the user's registry, since the settings file beside
    // the program cannot be written either) and the program goes on. A "Version.ini" declared
    // over 64 KiB, or dated more than a year ahead, is a malformed manifest ("001 "): nothing
    // is newer, and a date that far is not recorded.
    bool VerifierMaj();

    // Fetches `Fic` and its signature `Fic`.minisig into the temporary folder and, when the
    // file has the size `Taille` (-1: any), is signed by the maker's key and its trusted
    // comment names "Zav_Ent " + `Version`, puts it in place of LeRep/Fic (RemplacerProgramme),
    // the file replaced kept as Fic.old. True when installed; otherwise the error box, and
    // LeRep/Fic as it was.
    bool TelechargerFichier(const QString& Fic, const QString& LeRep, qint64 Taille, const QString& Version);

private:
    QUrl adresse(const QString& fichier) const;
    void signalerDossierProtege(const QDate& dateManifeste);

    ReglagesMiseAJour m_reglages;
    Telechargement& m_telechargement;
    Dialogs& m_dialogs;
};
