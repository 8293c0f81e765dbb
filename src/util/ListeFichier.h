#pragma once
// The file search component (LF): lists the files below a folder, depth first, keeping those
// of one extension and, through Cherche, of one name prefix. Nothing is shown and nothing
// escapes: a failure leaves in Fichier what was found so far.
#include <QString>
#include <QStringList>

class TListeFichier {
public:
    TListeFichier(); // Repertoire "/", Extension "*", Sous_Rep true, nothing found

    // The folder where the search starts; a trailing "/" is allowed. An empty folder finds
    // nothing (never the current folder nor the root).
    QString Repertoire() const;
    void setRepertoire(const QString& r);

    // The paths found, folder + "/" + name. Assigning copies the given lines.
    const QStringList& Fichier() const;
    void setFichier(const QStringList& f);

    // After a search through Cherche: the number of paths. After Chercher: the index of the
    // last path, one less than their number (-1 when nothing was found).
    int NbFichier() const;

    // Always reads false; writing true runs a search (Fichier emptied, Fdir on Repertoire,
    // then only the names that begin with NomCherche kept); writing false does nothing.
    bool Cherche() const;
    void setCherche(bool v);

    // The extension kept, without its dot, whatever its letter case: a file's extension is
    // the part from its last dot, so "old" keeps "Zav_Ent.exe.old" but not "old", and ".old"
    // keeps nothing. "*" keeps every file, those without extension included.
    QString Extension() const;
    void setExtension(const QString& e);

    // Whether the sub-folders are searched too.
    bool Sous_Rep() const;
    void setSous_Rep(bool s);

    // The name prefix that Cherche keeps, whatever its letter case; empty keeps every name.
    QString NomCherche() const;
    void setNomCherche(const QString& n);

    // Appends to Fichier the matching files of Dir and, with Sous_Rep, of its sub-folders,
    // each folder's files at the folder's place (depth first), entries in name order. Names
    // beginning with "." are neither listed nor entered; links to folders are not entered,
    // so a link loop cannot run forever. A folder that cannot be read is passed over and the
    // search goes on; the result is then false, as after any other failure.
    bool Fdir(const QString& Dir);

    // Empties Fichier, runs Fdir on Repertoire without the name prefix, and sets NbFichier to
    // the index of the last path. Always true; Cherche is left as it is.
    bool Chercher();

private:
    void parcourir(const QString& dossier, bool& complet);
    bool extensionVoulue(const QString& nom) const;

    QString m_ext = QStringLiteral("*");
    int m_nbFichier = 0;
    QString m_repertoire = QStringLiteral("/");
    QString m_nomCherche;
    QStringList m_fichier;
    bool m_sousRep = true;
};
