#include "TestInstall.h"

#include "platform/ProfileFile.h"
#include "platform/ProgramFile.h"
#include "platform/RegistreUtilisateur.h"
#include "platform/SqlEngine.h"
#include "quote/Installation.h"
#include "quote/PaquetExemple.h"

#include <QDir>
#include <QFile>

TestInstall::TestInstall()
{
    QDir().mkpath(prog());
    ProgramFile::setFolder(prog());
    // The window's placement goes to this installation, never to the user's configuration.
    RegistreUtilisateur::setFichier(m_tmp.path() + QStringLiteral("/registre.ini"));
    // Nor do the prices written go to the user's price library when the test is run by hand
    // (ctest gives each test a data folder of its own), for this process and the tools it starts.
    m_donneesPropres = qEnvironmentVariableIsEmpty("XDG_DATA_HOME");
    if (m_donneesPropres)
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_tmp.path() + QStringLiteral("/donnees")));
    Installation::installer(install());
}

TestInstall::~TestInstall()
{
    ProgramFile::setFolder(QString());
    RegistreUtilisateur::setFichier(QString());
    if (m_donneesPropres)
        qunsetenv("XDG_DATA_HOME");
}

QString TestInstall::prog() const
{
    return m_tmp.path() + QStringLiteral("/prog");
}

QString TestInstall::install() const
{
    return m_tmp.path() + QStringLiteral("/ZAV_ENT");
}

QString TestInstall::magasin() const
{
    return install() + QStringLiteral("/DEVIS");
}

QString TestInstall::ini() const
{
    return prog() + QStringLiteral("/ZAV_ENT.INI");
}

QString TestInstall::ajouterDevisExemple(bool phases, const QString& nom)
{
    const QString dossier = magasin() + QLatin1Char('/') + nom;
    PaquetExemple::ecrireDossier(dossier, phases, EngineSettings::defaults().signature);
    ProfileFile f(ini());
    f.writeString(QStringLiteral("TABLE"), QStringLiteral("DEVIS"), dossier);
    f.writeString(QStringLiteral("TABLE"), QStringLiteral("TABLE"), PaquetExemple::tableExemple());
    return dossier;
}

void TestInstall::identifier(const QString& entreprise, const QString& siret)
{
    ProfileFile f(ini());
    f.writeString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT"), entreprise);
    f.writeString(QStringLiteral("PARAMETRES"), QStringLiteral("SIRET"), siret);
}

InstallationExemple::InstallationExemple(bool phases, const QString& nom)
{
    identifier();
    m_dossier = ajouterDevisExemple(phases, nom);
}
