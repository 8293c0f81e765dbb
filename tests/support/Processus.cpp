/*
 * Runs a program to its end or its time limit and gathers what it left; the devis tool goes
 * through the same path, from a copy when given a folder.
 */
#include "Processus.h"

#include <QDir>
#include <QFile>
#include <QProcess>

Sortie lancer(const QString& programme, const QStringList& arguments, int delai)
{
    QProcess p;
    p.start(programme, arguments);
    Sortie s;
    // Also false when the program could not start; the result then keeps its code of -1 and empty
    // outputs.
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
    // devis hands most commands to devis-complet, which it looks for beside itself.
    m_pret = QDir().mkpath(dossierProgramme);
    for (const QLatin1String nom : {QLatin1String("devis"), QLatin1String("devis-complet")}) {
        const QString copie = dossierProgramme + QLatin1Char('/') + nom;
        // QFile::copy refuses to overwrite, so an earlier copy has to go first.
        QFile::remove(copie);
        m_pret = m_pret && QFile::copy(QStringLiteral(ZAV_BIN_DIR "/") + nom, copie);
    }
    m_programme = dossierProgramme + QStringLiteral("/devis");
}

Sortie OutilDevis::lancer(const QStringList& arguments, int delai) const
{
    // Without the :: the member would hide the free function.
    return ::lancer(m_programme, arguments, delai);
}
