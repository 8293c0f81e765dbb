// The update leftovers: what the clean-up before a check and the one of every start delete,
// and what they leave, on a throw-away installation.
#include "ArbreFichiers.h"
#include "update/Menage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void verifier(const QString& racine, const QStringList& supprimes, const QStringList& gardes)
{
    for (const QString& chemin : supprimes)
        QVERIFY2(!QFileInfo::exists(racine + u'/' + chemin), qPrintable(chemin + QStringLiteral(" reste")));
    for (const QString& chemin : gardes)
        QVERIFY2(QFileInfo::exists(racine + u'/' + chemin), qPrintable(chemin + QStringLiteral(" a disparu")));
}

void colonnes()
{
    QTest::addColumn<QStringList>("supprimes");
    QTest::addColumn<QStringList>("gardes");
}

} // namespace

// Installation folder "ZAV_ENT", temporary folder "ZAV_ENT/TEMP", program folder "prog".
class TestMenage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void faireMenage_data();
    void faireMenage();
    void faireMenageDossiersAbsents();
    void restesAuDemarrage_data();
    void restesAuDemarrage();
};

void TestMenage::faireMenage_data()
{
    colonnes();
    QTest::newRow("fichiers .old de toute casse sous l'installation")
        << QStringList{"ZAV_ENT/Zav_Ent.old", "ZAV_ENT/DEVIS/14 0010_3/ZAV_ENT.OLD", "ZAV_ENT/TEMP/Zav_Ent.exe.Old",
                       "ZAV_ENT/a/b/c/d.old"}
        << QStringList{"ZAV_ENT/Zav_Ent", "ZAV_ENT/notes.txt", "ZAV_ENT/old", "ZAV_ENT/a.old.txt", "ZAV_ENT/dossier.old/",
                       "ZAV_ENT/.cache/a.old", "hors/a.old"};
    QTest::newRow("téléchargements de toute casse")
        << QStringList{"ZAV_ENT/TEMP/version.zip", "ZAV_ENT/TEMP/VERSION.ZIP", "ZAV_ENT/TEMP/Version.Ini",
                       "ZAV_ENT/TEMP/PELMORA", "ZAV_ENT/TEMP/zav_ent.MINISIG"}
        << QStringList{"ZAV_ENT/TEMP/Zav_Ent", "ZAV_ENT/TEMP/Pelmora.txt", "ZAV_ENT/TEMP/notes.txt",
                       "ZAV_ENT/TEMP/sous/version.zip", "ZAV_ENT/version.zip", "ZAV_ENT/Pelmora"};
    // A folder in the way of one name is left, and the other names go all the same.
    QTest::newRow("un nom pris par un dossier")
        << QStringList{"ZAV_ENT/TEMP/version.zip", "ZAV_ENT/TEMP/Pelmora", "ZAV_ENT/x.old"}
        << QStringList{"ZAV_ENT/TEMP/version.ini/", "ZAV_ENT/TEMP/version.ini/notes.txt"};
}

void TestMenage::faireMenage()
{
    QFETCH(QStringList, supprimes);
    QFETCH(QStringList, gardes);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    creerArbre(tmp.path(), supprimes + gardes);
    FaireMenage(tmp.path() + QStringLiteral("/ZAV_ENT"), tmp.path() + QStringLiteral("/ZAV_ENT/TEMP"));
    verifier(tmp.path(), supprimes, gardes);
}

void TestMenage::faireMenageDossiersAbsents()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString r = tmp.path();
    creerArbre(r, {"ZAV_ENT/a.old", "TEMP/version.zip"});
    // Each half works without the other's folder.
    FaireMenage(r + QStringLiteral("/ZAV_ENT"), r + QStringLiteral("/absent"));
    FaireMenage(r + QStringLiteral("/absent"), r + QStringLiteral("/TEMP"));
    verifier(r, {"ZAV_ENT/a.old", "TEMP/version.zip"}, {});

    // Empty folder settings name no folder: the current folder is left alone.
    creerArbre(r, {"a.old", "version.zip", "Zav_Ent.old", "Zav_Ent"});
    const QString courant = QDir::currentPath();
    QVERIFY(QDir::setCurrent(r));
    FaireMenage(QString(), QString());
    SupprimerRestesMiseAJour(QString(), QString());
    QVERIFY(QDir::setCurrent(courant));
    verifier(r, {}, {"a.old", "version.zip", "Zav_Ent.old", "Zav_Ent"});
}

void TestMenage::restesAuDemarrage_data()
{
    colonnes();
    QTest::newRow("dossier du programme")
        << QStringList{"prog/Zav_Ent.old", "prog/ZAV_ENT.OLD", "prog/zav_ent.Old"}
        << QStringList{"prog/Zav_Ent", "prog/notes.txt", "prog/Zav_Ent.exe.old", "prog/version.zip", "prog/sous/Zav_Ent.old"};
    QTest::newRow("dossier temporaire")
        << QStringList{"ZAV_ENT/TEMP/Zav_Ent", "ZAV_ENT/TEMP/ZAV_ENT", "ZAV_ENT/TEMP/zav_ent.MINISIG",
                       "ZAV_ENT/TEMP/Version.INI", "ZAV_ENT/TEMP/VERSION.ZIP", "ZAV_ENT/TEMP/version.zip"}
        << QStringList{"ZAV_ENT/TEMP/Pelmora", "ZAV_ENT/TEMP/Zav_Ent.old", "ZAV_ENT/TEMP/notes.txt", "ZAV_ENT/Zav_Ent.old",
                       "ZAV_ENT/version.zip", "ZAV_ENT/TEMP/sous/Zav_Ent"};
}

void TestMenage::restesAuDemarrage()
{
    QFETCH(QStringList, supprimes);
    QFETCH(QStringList, gardes);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    creerArbre(tmp.path(), supprimes + gardes);
    SupprimerRestesMiseAJour(tmp.path() + QStringLiteral("/prog"), tmp.path() + QStringLiteral("/ZAV_ENT/TEMP"));
    verifier(tmp.path(), supprimes, gardes);
}

QTEST_GUILESS_MAIN(TestMenage)
#include "tst_menage.moc"
