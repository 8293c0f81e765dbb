#include "platform/RegistreUtilisateur.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

QString& fichierImpose()
{
    static QString chemin;
    return chemin;
}

QStringList partiesDuChemin(const QString& cle, const QString& sousCle)
{
    QString chemin = cle + QLatin1Char('\\') + sousCle;
    chemin.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return chemin.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString orthographe(const QStringList& existants, const QString& nom)
{
    for (const QString& e : existants)
        if (e.compare(nom, Qt::CaseInsensitive) == 0)
            return e;
    return nom;
}

// Enters the groups of a key path, each under the spelling it already has in the file.
void entrer(QSettings& s, const QString& cle, const QString& sousCle)
{
    for (const QString& partie : partiesDuChemin(cle, sousCle))
        s.beginGroup(orthographe(s.childGroups(), partie));
}

}  // namespace

RegistreUtilisateur::RegistreUtilisateur(const QString& cle) : m_cle(cle) {}

QString RegistreUtilisateur::readString(const QString& sousCle, const QString& nom, const QString& defaut) const
{
    QSettings s(fichier(), QSettings::IniFormat);
    s.sync();   // another process may have written since this file was last read
    entrer(s, m_cle, sousCle);
    const QString valeur = orthographe(s.childKeys(), nom);
    return s.contains(valeur) ? s.value(valeur).toString() : defaut;
}

bool RegistreUtilisateur::writeString(const QString& sousCle, const QString& nom, const QString& valeur)
{
    QSettings s(fichier(), QSettings::IniFormat);
    s.sync();
    // A file that could not be read is not written over: what it holds would be lost.
    if (s.status() != QSettings::NoError)
        return false;
    entrer(s, m_cle, sousCle);
    s.setValue(orthographe(s.childKeys(), nom), valeur);
    s.sync();
    return s.status() == QSettings::NoError;
}

QString RegistreUtilisateur::fichier()
{
    if (!fichierImpose().isEmpty())
        return fichierImpose();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Orvane/registre.ini");
}

void RegistreUtilisateur::setFichier(const QString& chemin)
{
    fichierImpose() = chemin;
}
