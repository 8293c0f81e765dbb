#include "platform/ProgramFile.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex& verrou()
{
    static QMutex m;
    return m;
}

QString& dossierImpose()
{
    static QString d;
    return d;
}

QString sansSeparateurFinal(QString dossier)
{
    // "/" alone is a folder in its own right; anything longer loses its trailing separators.
    while (dossier.size() > 1 && dossier.endsWith(u'/'))
        dossier.chop(1);
    return dossier;
}

} // namespace

namespace ProgramFile {

QString folder()
{
    {
        QMutexLocker l(&verrou());
        if (!dossierImpose().isEmpty())
            return dossierImpose();
    }
    return sansSeparateurFinal(QCoreApplication::applicationDirPath());
}

void setFolder(const QString& folder)
{
    QMutexLocker l(&verrou());
    dossierImpose() = folder.isEmpty() ? QString() : sansSeparateurFinal(folder);
}

} // namespace ProgramFile
