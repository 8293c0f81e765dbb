// The file search component on small folder trees built for each case.
#include "Fichiers.h"
#include "util/ListeFichier.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Puts the root in front of each relative path and keeps the order given, so a data row can name
// its files without knowing the temporary folder: "B/c.txt" under "/tmp/x" becomes
// "/tmp/x/B/c.txt".
QStringList sousRacine(const QString& racine, const QStringList& relatifs)
{
    QStringList l;
    for (const QString& r : relatifs)
        l << racine + u'/' + r;
    return l;
}

} // namespace

// Each slot builds its own temporary tree and its own TListeFichier, so no list or count passes
// from one case to another. recherche() runs once per row of recherche_data(); the other slots
// cover what a table of trees cannot show: starting values, direct calls to Fdir, and a link that
// loops.
class TestListeFichier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recherche_data();
    void recherche();
    void valeursInitialesEtCherche();
    void fdirAjouteALaListe();
    void lienEnBoucleNonSuivi();
};

// Every row must stream its values in the order of the columns below and with their exact types,
// since recherche() fetches them by name and type.
void TestListeFichier::recherche_data()
{
    QTest::addColumn<QStringList>("arbre");
    QTest::addColumn<QString>("repertoire"); // below the root; "" is the root itself
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("sousRep");
    QTest::addColumn<QString>("nomCherche");
    QTest::addColumn<bool>("parChercher"); // Chercher instead of Cherche <- true
    QTest::addColumn<QStringList>("attendus");
    // The expected value depends on parChercher: a count after setCherche(true), the index of the
    // last file after Chercher().
    QTest::addColumn<int>("nbFichier");

    const QString tout = QStringLiteral("*");
    const QString old = QStringLiteral("old");
    // Also serves as an expected result further down, so it must stay in search order, compared
    // without case: "sous/" before "Za.old", and "Za.old" before "zav_ent.exe.old" because '.'
    // sorts before 'v'.
    const QStringList noms = {"Pelmora.old", "sous/ZAV.old", "Za.old", "zav_ent.exe.old", "Zav_Ent.old"};

    // A folder's files come at the folder's place, names in order whatever their case.
    QTest::newRow("profondeur d'abord")
        << QStringList{"a.txt", "g.txt", "B/c.txt", "B/d/e.txt", "B/f.txt"} << "" << tout << true << "" << false
        << QStringList{"a.txt", "B/c.txt", "B/d/e.txt", "B/f.txt", "g.txt"} << 5;
    // Hidden files are skipped and hidden folders are not entered, even when what they hold has
    // the right extension.
    QTest::newRow("noms commençant par un point")
        << QStringList{".cache/x.old", ".x.old", "a/.b.old", "a/c.old", ".vide/"} << "" << old << true << "" << false
        << QStringList{"a/c.old"} << 1;
    // "old" has no point and so no extension, "x.old.bak" counts as "bak", and "dossier.old" is a
    // folder, which is never listed itself.
    QTest::newRow("extension depuis le dernier point")
        << QStringList{"Zav_Ent.exe.old", "old", "x.old.bak", "Zav_Ent.OLD", "notes.txt", "dossier.old/"} << "" << old
        << true << "" << false << QStringList{"Zav_Ent.exe.old", "Zav_Ent.OLD"} << 2;
    QTest::newRow("extension sans égard à la casse")
        << QStringList{"a.old", "b.Old", "c.OLD", "d.txt"} << "" << QStringLiteral("OLD") << true << "" << false
        << QStringList{"a.old", "b.Old", "c.OLD"} << 3;
    // The extension is compared without its point, so ".old" matches nothing.
    QTest::newRow("extension donnée avec son point")
        << QStringList{"a.old"} << "" << QStringLiteral(".old") << true << "" << false << QStringList{} << 0;
    QTest::newRow("noms sans extension")
        << QStringList{"LISEZMOI", "Makefile.", "a.txt"} << "" << QStringLiteral("txt") << true << "" << false
        << QStringList{"a.txt"} << 1;
    QTest::newRow("noms sans extension, tout garder")
        << QStringList{"LISEZMOI", "a.txt"} << "" << tout << true << "" << false << QStringList{"a.txt", "LISEZMOI"} << 2;
    QTest::newRow("sans les sous-dossiers")
        << QStringList{"a.old", "b/c.old", "d.old"} << "" << old << false << "" << false << QStringList{"a.old", "d.old"} << 2;
    // Three files are found, so the last index is 2, where setCherche(true) would give 3.
    QTest::newRow("Chercher : NbFichier est l'indice du dernier")
        << QStringList{"a.old", "b/c.old", "d.old"} << "" << old << true << "" << true
        << QStringList{"a.old", "b/c.old", "d.old"} << 2;
    // The prefix applies to the file name alone: "sous" is still entered although it does not
    // start with "zav". "Za.old" is too short to match.
    QTest::newRow("début du nom sans égard à la casse")
        << noms << "" << old << true << QStringLiteral("zav") << false
        << QStringList{"sous/ZAV.old", "zav_ent.exe.old", "Zav_Ent.old"} << 3;
    QTest::newRow("Chercher ne filtre pas le début du nom")
        << noms << "" << old << true << QStringLiteral("zav") << true << noms << 4;
    QTest::newRow("dossier vide") << QStringList{"vide/"} << "vide" << tout << true << "" << false << QStringList{} << 0;
    // With no file the last index is -1, not 0.
    QTest::newRow("dossier vide, Chercher") << QStringList{"vide/"} << "vide" << tout << true << "" << true << QStringList{} << -1;
    QTest::newRow("dossier absent") << QStringList{"a.txt"} << "absent" << tout << true << "" << false << QStringList{} << 0;
    // A missing folder gives the same result as an empty one, and Chercher() still returns true;
    // only Fdir reports the failure.
    QTest::newRow("dossier absent, Chercher") << QStringList{"a.txt"} << "absent" << tout << true << "" << true << QStringList{} << -1;
    // The final slash must not be doubled in the paths found.
    QTest::newRow("dossier avec / final")
        << QStringList{"sous/a.txt", "b.txt"} << "sous/" << tout << true << "" << false << QStringList{"sous/a.txt"} << 1;
}

void TestListeFichier::recherche()
{
    QFETCH(QStringList, arbre);
    QFETCH(QString, repertoire);
    QFETCH(QString, extension);
    QFETCH(bool, sousRep);
    QFETCH(QString, nomCherche);
    QFETCH(bool, parChercher);
    QFETCH(QStringList, attendus);
    QFETCH(int, nbFichier);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    creerArbre(tmp.path(), arbre);

    TListeFichier LF;
    LF.setRepertoire(repertoire.isEmpty() ? tmp.path() : tmp.path() + u'/' + repertoire);
    LF.setExtension(extension);
    LF.setSous_Rep(sousRep);
    LF.setNomCherche(nomCherche);
    if (parChercher)
        QVERIFY(LF.Chercher());
    else
        LF.setCherche(true);
    // Compares whole paths and their order, not just the set of files.
    QCOMPARE(LF.Fichier(), sousRacine(tmp.path(), attendus));
    QCOMPARE(LF.NbFichier(), nbFichier);
    // Cherche reads false again once the search is over, whichever way it was started.
    QVERIFY(!LF.Cherche());
}

void TestListeFichier::valeursInitialesEtCherche()
{
    TListeFichier LF;
    QCOMPARE(LF.Repertoire(), QStringLiteral("/"));
    QCOMPARE(LF.Extension(), QStringLiteral("*"));
    QVERIFY(LF.Sous_Rep());
    QVERIFY(LF.NomCherche().isEmpty());
    QVERIFY(LF.Fichier().isEmpty());
    QCOMPARE(LF.NbFichier(), 0);
    QVERIFY(!LF.Cherche());

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    creerArbre(tmp.path(), {"a.txt"});
    // Must come before setCherche(true): the starting folder is "/", and the search would
    // otherwise walk the whole file system.
    LF.setRepertoire(tmp.path());
    // Assigning the list copies it; writing false searches nothing.
    LF.setFichier({QStringLiteral("/ailleurs/x.txt")});
    LF.setCherche(false);
    QCOMPARE(LF.Fichier(), QStringList{QStringLiteral("/ailleurs/x.txt")});
    // The count follows searches, not the list: it stays 0 although the list now holds one path.
    QCOMPARE(LF.NbFichier(), 0);
    // A search starts from an empty list.
    LF.setCherche(true);
    QCOMPARE(LF.Fichier(), QStringList{tmp.path() + QStringLiteral("/a.txt")});
    QCOMPARE(LF.NbFichier(), 1);
    QVERIFY(!LF.Cherche());
}

void TestListeFichier::fdirAjouteALaListe()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    creerArbre(tmp.path(), {"a/b.txt", "c.txt"});
    TListeFichier LF;
    LF.setFichier({QStringLiteral("avant")});
    QVERIFY(LF.Fdir(tmp.path() + QStringLiteral("/a")));
    // The second identical call appends the same path again; Fdir neither clears the list nor
    // removes duplicates.
    QVERIFY(LF.Fdir(tmp.path() + QStringLiteral("/a")));
    const QString b = tmp.path() + QStringLiteral("/a/b.txt");
    // The inner parentheses keep the macro from splitting its argument at the commas between the
    // braces.
    QCOMPARE(LF.Fichier(), (QStringList{QStringLiteral("avant"), b, b}));

    // A folder that cannot be listed is a failure, and adds nothing.
    QVERIFY(!LF.Fdir(tmp.path() + QStringLiteral("/absent")));
    // An empty folder name is no folder: never the current folder.
    const QString courant = QDir::currentPath();
    // The current folder now holds files, so an empty name taken for it would lengthen the list
    // and show up in the size check.
    QVERIFY(QDir::setCurrent(tmp.path()));
    const bool vide = LF.Fdir(QString());
    // Restored before the result is checked, because a failing QVERIFY leaves the slot at once and
    // later tests would run from the temporary folder.
    QVERIFY(QDir::setCurrent(courant));
    QVERIFY(!vide);
    QCOMPARE(LF.Fichier().size(), 3);
}

void TestListeFichier::lienEnBoucleNonSuivi()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    creerArbre(tmp.path(), {"a/b.old"});
    // A link back to the root below the root: followed, it would never end.
    QVERIFY(QFile::link(tmp.path(), tmp.path() + QStringLiteral("/a/boucle")));
    TListeFichier LF;
    LF.setRepertoire(tmp.path());
    LF.setExtension(QStringLiteral("old"));
    LF.setCherche(true);
    // A followed link would also list "a/boucle/a/b.old", so a single entry shows that the search
    // did not go through it.
    QCOMPARE(LF.Fichier(), QStringList{tmp.path() + QStringLiteral("/a/b.old")});
}

// Runs the slots without a GUI application, so no display is needed. The moc file is included
// after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestListeFichier)
#include "tst_listefichier.moc"
