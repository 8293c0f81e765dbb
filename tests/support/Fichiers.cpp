/*
 * Helpers for tests that write, read, create and list files, reporting failure by the returned
 * value or, while a tree is made, by QVERIFY.
 */
#include "Fichiers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

bool ecrireFichier(const QString& chemin, const QByteArray& octets)
{
    QFile f(chemin);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(octets) == octets.size();
}

QByteArray lireFichier(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<illisible>");
}

void creerArbre(const QString& racine, const QStringList& chemins)
{
    for (const QString& chemin : chemins) {
        const QString complet = racine + u'/' + chemin;
        if (chemin.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(complet));
            continue;
        }
        // For "a/b.txt" this makes racine/a first, since opening a file for writing does not
        // create its folders.
        QVERIFY(QDir().mkpath(QFileInfo(complet).path()));
        QFile f(complet);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
}

QStringList listerArbre(const QString& dossier)
{
    QStringList vus;
    QDirIterator it(dossier, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        vus.append(QDir(dossier).relativeFilePath(it.next()));
    // The iterator promises no order; sorting lets two lists be compared directly.
    vus.sort();
    return vus;
}
