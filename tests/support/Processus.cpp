#include "Processus.h"

#include <QDir>
#include <QFile>
#include <QProcess>

Sortie lancer(const QString& programme, const QStringList& arguments, int delai)
{
    QProcess p;
    p.start(programme, arguments);
    Sortie s;
    if (!p.waitForFinished(delai)) {
        p.kill();
        p.waitForFinished();
        return s;
    }
    s.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.sortie = QString::fromUtf8(p.readAllStandardOutput());
    s.erreurs = QString::fromUtf8(p.readAllStandardError());
    return s;
}

OutilDevis::OutilDevis(const QString& dossierProgramme) : m_programme(QStringLiteral(ZAV_BIN_DIR "/devis"))
{
    if (dossierProgramme.isEmpty())
        return;
    const QString copie = dossierProgramme + QStringLiteral("/devis");
    QFile::remove(copie);
    m_pret = QDir().mkpath(dossierProgramme) && QFile::copy(m_programme, copie);
    m_programme = copie;
}

Sortie OutilDevis::lancer(const QStringList& arguments, int delai) const
{
    return ::lancer(m_programme, arguments, delai);
}
