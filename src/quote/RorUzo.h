#pragma once

#include <QString>

// Folder settings: section REP of ZAV_ENT.INI, written by the installation.
struct ZRep {
    QString Rep;   // INSTALL: installation folder
    QString Prog;  // PROG: program folder
    QString Devis; // DEVIS: quote store, the folder of the quote folders
};

// Quote settings: section TABLE of ZAV_ENT.INI, the quote attached at start.
struct ZDevis {
    QString Rep;       // DEVIS: full path of the current quote folder
    QString table;     // TABLE: quote table name, "D" + number
    QString NomDevis;  // the quote folder's name below the quote store
    bool Reno = false;     // RENO: the VAT category of an article may be chosen
    bool Ajout = false;    // AJOUT: articles, phases and variants may be added and deleted
    bool Quantite = false; // QUANTITE: quantities may be edited
    QString Data;      // DATA
};

// The settings file beside the running program.
QString cheminIniProgramme();
// The settings file through the program folder setting (PROG); the same file when PROG is
// right, and when PROG is empty.
QString cheminIniProg(const QString& prog);
// The error box of a settings write that failed (read-only or full disk).
QString messageEcritureParametres(const QString& chemin);

// The settings component (Dir on the data module): a copy of the folder and quote settings,
// as the last Execute read them. Whoever writes section TABLE calls Execute before relying on it.
class TRorUzo {
public:
    TRorUzo(); // reads nothing: the data module calls Execute

    bool Lire() const;    // always false
    void setLire(bool v); // true runs Execute; the property stays false

    const ZRep& Rep() const;
    const ZDevis& Devis() const;

    // Reloads the folder settings, then the quote settings, from the file beside the program.
    // A failure in one group is swallowed and leaves that group's values not yet read as they
    // were. The result means nothing.
    bool Execute();
    // The attached quote's permissions, from its header row, into section TABLE: RENO (the VAT
    // category may be chosen), AJOUT (additions), QUANTITE (always allowed); then read again.
    // Each key is written only when it changes: every write replaces the settings file.
    void noterDroits(bool reno, bool ajout);

private:
    void lireRep();
    void lireDevis();

    ZRep m_rep;
    ZDevis m_devis;
};
