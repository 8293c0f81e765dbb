#pragma once
// Readers of workbook files that share nothing with the program: xlrd for ".xls" and
// openpyxl for ".xlsx" (tests/support/lire_classeur.py prints what they find as JSON), and
// LibreOffice, which converts a workbook into another format.
#include "Processus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtDebug>

namespace LecteursClasseur {

inline QJsonObject lireAvecPython(const QString& chemin)
{
    // The system's Python, which the Debian packages python3-xlrd and python3-openpyxl serve,
    // ahead of any other on the PATH.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                              : QStringLiteral("python3");
    const Sortie s = lancer(python, {QStringLiteral(ZAV_SOURCE_DIR "/tests/support/lire_classeur.py"), chemin}, 120000);
    if (s.code != 0)
        qWarning().noquote() << s.erreurs;
    return QJsonDocument::fromJson(s.sortie.toUtf8()).object();
}

inline bool libreOfficeInstalle()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

// The file converted by LibreOffice into `dossier`, with a profile of its own so that tests
// running side by side do not share one; empty when it fails.
inline QString convertir(const QString& fichier, const QString& filtre, const QString& dossier)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QTemporaryDir profil;
    QDir().mkpath(dossier);
    const Sortie s = lancer(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profil.path()).toString(),
                                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), filtre,
                                      QStringLiteral("--outdir"), dossier, fichier},
                            240000);
    const QString extension = filtre.section(u':', 0, 0);
    const QString converti = dossier + u'/' + QFileInfo(fichier).completeBaseName() + u'.' + extension;
    if (s.code != 0 || !QFile::exists(converti)) {
        qWarning().noquote() << s.sortie + s.erreurs;
        return QString();
    }
    return converti;
}

}  // namespace LecteursClasseur
