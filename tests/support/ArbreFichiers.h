#pragma once
// A small folder tree for a test, made of paths relative to `racine`: a path ending in "/" is
// an empty folder, any other a file of one byte (its folders made as needed).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtTest>

inline void creerArbre(const QString& racine, const QStringList& chemins)
{
    for (const QString& chemin : chemins) {
        const QString complet = racine + u'/' + chemin;
        if (chemin.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(complet));
            continue;
        }
        QVERIFY(QDir().mkpath(QFileInfo(complet).path()));
        QFile f(complet);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
}
