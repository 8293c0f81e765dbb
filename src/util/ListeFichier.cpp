/*
 * Walks a folder tree and gathers the paths of matching files in one list shared by the whole
 * search. Cherche and Chercher both empty that list and go through Fdir, which hands the folder to
 * the recursive parcourir, where extensionVoulue decides on each file. The name prefix is applied
 * only afterwards, and only by setCherche. Folder, extension and Sous_Rep must therefore be set
 * before a search starts.
 */
#include "util/ListeFichier.h"

#include "util/Garde.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

TListeFichier::TListeFichier() = default;

QString TListeFichier::Repertoire() const
{
    return m_repertoire;
}

void TListeFichier::setRepertoire(const QString& r)
{
    m_repertoire = r;
}

const QStringList& TListeFichier::Fichier() const
{
    return m_fichier;
}

void TListeFichier::setFichier(const QStringList& f)
{
    m_fichier = f;
}

int TListeFichier::NbFichier() const
{
    return m_nbFichier;
}

bool TListeFichier::Cherche() const
{
    return false;
}

void TListeFichier::setCherche(bool v)
{
    if (!v)
        return;
    SansEchec([&] {
        m_fichier.clear();
        Fdir(m_repertoire);
        QStringList retenus;
        for (const QString& chemin : std::as_const(m_fichier)) {
            const QString nom = chemin.mid(chemin.lastIndexOf(u'/') + 1);
            if (nom.startsWith(m_nomCherche, Qt::CaseInsensitive))
                retenus << chemin;
        }
        m_fichier = retenus;
        m_nbFichier = static_cast<int>(m_fichier.size());
    });
}

QString TListeFichier::Extension() const
{
    return m_ext;
}

void TListeFichier::setExtension(const QString& e)
{
    m_ext = e;
}

bool TListeFichier::Sous_Rep() const
{
    return m_sousRep;
}

void TListeFichier::setSous_Rep(bool s)
{
    m_sousRep = s;
}

QString TListeFichier::NomCherche() const
{
    return m_nomCherche;
}

void TListeFichier::setNomCherche(const QString& n)
{
    m_nomCherche = n;
}

bool TListeFichier::Fdir(const QString& Dir)
{
    bool complet = true;
    try {
        QString dossier = Dir;
        // The size test keeps "/" itself, which would otherwise become the empty path that
        // parcourir refuses; "/data//" becomes "/data".
        while (dossier.size() > 1 && dossier.endsWith(u'/'))
            dossier.chop(1);
        // complet goes by reference through the whole recursion and is only ever set to false, so
        // one unreadable sub-folder marks the result while its neighbours are still listed.
        parcourir(dossier, complet);
    } catch (...) {
        return false;
    }
    return complet;
}

bool TListeFichier::Chercher()
{
    try {
        m_fichier.clear();
        Fdir(m_repertoire);
        m_nbFichier = static_cast<int>(m_fichier.size()) - 1;
    } catch (...) {
        // The component reports nothing: a search that fails finds what it found so far.
    }
    return true;
}

void TListeFichier::parcourir(const QString& dossier, bool& complet)
{
    const QFileInfo infoDossier(dossier);
    // An empty path would list the current folder: a search must say where it starts.
    if (dossier.isEmpty() || !infoDossier.isDir() || !infoDossier.isReadable()) {
        complet = false;
        return;
    }
    QDir::Filters filtres = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (m_sousRep)
        filtres |= QDir::Dirs;
    QFileInfoList entrees = QDir(dossier).entryInfoList(filtres, QDir::Unsorted);
    // The file system's own order differs from one disk to the next: names in order, without
    // regard to letter case first, so that the list is the same everywhere.
    std::sort(entrees.begin(), entrees.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const int c = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
        // Names that differ only by case, such as "A.txt" and "a.txt", need this second
        // comparison: std::sort may leave equal entries in either order.
        return c != 0 ? c < 0 : a.fileName() < b.fileName();
    });
    // The root already ends with "/", so it gives "/etc" and not "//etc".
    const QString prefixe = dossier.endsWith(u'/') ? dossier : dossier + u'/';
    for (const QFileInfo& entree : std::as_const(entrees)) {
        const QString nom = entree.fileName();
        if (nom.startsWith(u'.'))
            continue;
        if (entree.isDir()) {
            // isDir follows links, so a linked folder lands in this branch and is neither entered
            // nor listed as a file.
            if (!entree.isSymLink())
                parcourir(prefixe + nom, complet);
        } else if (extensionVoulue(nom)) {
            m_fichier << prefixe + nom;
        }
    }
}

bool TListeFichier::extensionVoulue(const QString& nom) const
{
    if (m_ext == QLatin1String("*"))
        return true;
    const qsizetype point = nom.lastIndexOf(u'.');
    if (point < 0)
        return false;
    // The dot is part of both sides: with "gz", "a.tar.GZ" compares ".GZ" to ".gz" and is kept.
    return QStringView(nom).mid(point).compare(QString(u'.' + m_ext), Qt::CaseInsensitive) == 0;
}
