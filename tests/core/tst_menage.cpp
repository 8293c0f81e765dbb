// The update leftovers: what the clean-up before a check and the one of every start delete,
// and what they leave (a user's own ".old" files, the running program), on a throw-away
// installation.
#include "Fichiers.h"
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
    QTest::addColumn<QString>("enCours"); // the running program's file; "" the test program
}

QString enCoursSous(const QString& racine, const QString& enCours)
{
    return enCours.isEmpty() ? QCoreApplication::applicationFilePath() : racine + u'/' + enCours;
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
    QTest::newRow("l'ancien programme, de toute casse")
        << QStringList{"prog/Zav_Ent.old", "prog/ZAV_ENT.OLD"}
        << QStringList{"prog/Zav_Ent", "prog/notes.old", "prog/Zav_Ent.exe.old", "prog/Zav_Ent.old.txt", "prog/sous/Zav_Ent.old"}
        << QString();
    // Only the program's own names go: a user's ".old" files stay wherever they lie, below the
    // installation folder or in a home folder taken for it.
    QTest::newRow("les fichiers .old de l'utilisateur")
        << QStringList{"prog/Zav_Ent.old"}
        << QStringList{"ZAV_ENT/DEVIS/q/devis-client.old", "ZAV_ENT/Documents/compta-2025.old", "ZAV_ENT/Zav_Ent.old",
                       "ZAV_ENT/TEMP/Zav_Ent.exe.Old", "ZAV_ENT/TEMP/Zav_Ent.old", "ZAV_ENT/a/b/c/d.old"}
        << QString();
    QTest::newRow("téléchargements de toute casse")
        << QStringList{"ZAV_ENT/TEMP/version.zip", "ZAV_ENT/TEMP/VERSION.ZIP", "ZAV_ENT/TEMP/Version.Ini",
                       "ZAV_ENT/TEMP/PELMORA", "ZAV_ENT/TEMP/zav_ent.MINISIG"}
        << QStringList{"ZAV_ENT/TEMP/Zav_Ent", "ZAV_ENT/TEMP/Pelmora.txt", "ZAV_ENT/TEMP/notes.txt",
                       "ZAV_ENT/TEMP/sous/version.zip", "ZAV_ENT/version.zip", "ZAV_ENT/Pelmora", "prog/version.zip"}
        << QString();
    // A folder in the way of one name is left, and the other names go all the same.
    QTest::newRow("un nom pris par un dossier")
        << QStringList{"ZAV_ENT/TEMP/version.zip", "ZAV_ENT/TEMP/Pelmora", "prog/Zav_Ent.old"}
        << QStringList{"ZAV_ENT/TEMP/version.ini/", "ZAV_ENT/TEMP/version.ini/notes.txt"}
        << QString();
    // The user started the former program by hand: it does not delete itself.
    QTest::newRow("l'ancien programme lancé à la main")
        << QStringList{"ZAV_ENT/TEMP/version.zip"}
        << QStringList{"prog/Zav_Ent.old", "prog/Zav_Ent"}
        << QStringLiteral("prog/Zav_Ent.old");
}

void TestMenage::faireMenage()
{
    QFETCH(QStringList, supprimes);
    QFETCH(QStringList, gardes);
    QFETCH(QString, enCours);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    creerArbre(tmp.path(), supprimes + gardes);
    FaireMenage(tmp.path() + QStringLiteral("/prog"), tmp.path() + QStringLiteral("/ZAV_ENT/TEMP"),
                enCoursSous(tmp.path(), enCours));
    verifier(tmp.path(), supprimes, gardes);
}

void TestMenage::faireMenageDossiersAbsents()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString r = tmp.path();
    const QString enCours = QCoreApplication::applicationFilePath();
    creerArbre(r, {"prog/Zav_Ent.old", "TEMP/version.zip"});
    // Each half works without the other's folder.
    FaireMenage(r + QStringLiteral("/prog"), r + QStringLiteral("/absent"), enCours);
    FaireMenage(r + QStringLiteral("/absent"), r + QStringLiteral("/TEMP"), enCours);
    verifier(r, {"prog/Zav_Ent.old", "TEMP/version.zip"}, {});

    // Empty folder settings name no folder: the current folder is left alone.
    creerArbre(r, {"a.old", "version.zip", "Zav_Ent.old", "Zav_Ent"});
    const QString courant = QDir::currentPath();
    QVERIFY(QDir::setCurrent(r));
    FaireMenage(QString(), QString(), enCours);
    SupprimerRestesMiseAJour(QString(), QString(), enCours);
    QVERIFY(QDir::setCurrent(courant));
    verifier(r, {}, {"a.old", "version.zip", "Zav_Ent.old", "Zav_Ent"});
}

void TestMenage::restesAuDemarrage_data()
{
    colonnes();
    QTest::newRow("dossier du programme")
        << QStringList{"prog/Zav_Ent.old", "prog/ZAV_ENT.OLD", "prog/zav_ent.Old"}
        << QStringList{"prog/Zav_Ent", "prog/notes.txt", "prog/Zav_Ent.exe.old", "prog/version.zip", "prog/sous/Zav_Ent.old"}
        << QString();
    QTest::newRow("dossier temporaire")
        << QStringList{"ZAV_ENT/TEMP/Zav_Ent", "ZAV_ENT/TEMP/ZAV_ENT", "ZAV_ENT/TEMP/zav_ent.MINISIG",
                       "ZAV_ENT/TEMP/Version.INI", "ZAV_ENT/TEMP/VERSION.ZIP", "ZAV_ENT/TEMP/version.zip"}
        << QStringList{"ZAV_ENT/TEMP/Pelmora", "ZAV_ENT/TEMP/Zav_Ent.old", "ZAV_ENT/TEMP/notes.txt", "ZAV_ENT/Zav_Ent.old",
                       "ZAV_ENT/version.zip", "ZAV_ENT/TEMP/sous/Zav_Ent"}
        << QString();
    QTest::newRow("l'ancien programme lancé à la main")
        << QStringList{"prog/zav_ent.old", "ZAV_ENT/TEMP/Zav_Ent"}
        << QStringList{"prog/ZAV_ENT.OLD", "prog/Zav_Ent"}
        << QStringLiteral("prog/ZAV_ENT.OLD");
    QTest::newRow("le téléchargement lancé à la main")
        << QStringList{"prog/Zav_Ent.old", "ZAV_ENT/TEMP/version.zip"}
        << QStringList{"ZAV_ENT/TEMP/Zav_Ent"}
        << QStringLiteral("ZAV_ENT/TEMP/Zav_Ent");
}

void TestMenage::restesAuDemarrage()
{
    QFETCH(QStringList, supprimes);
    QFETCH(QStringList, gardes);
    QFETCH(QString, enCours);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    creerArbre(tmp.path(), supprimes + gardes);
    SupprimerRestesMiseAJour(tmp.path() + QStringLiteral("/prog"), tmp.path() + QStringLiteral("/ZAV_ENT/TEMP"),
                             enCoursSous(tmp.path(), enCours));
    verifier(tmp.path(), supprimes, gardes);
}

QTEST_GUILESS_MAIN(TestMenage)
#include "tst_menage.moc"
