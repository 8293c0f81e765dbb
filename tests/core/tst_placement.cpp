// Window placement arithmetic and the user's registry file.
#include "Fichiers.h"
#include "platform/RegistreUtilisateur.h"
#include "util/PlacementFenetre.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Checks pure placement arithmetic (key names, stored numbers, keeping a window on the desktop,
// choosing a monitor, snapping to edges) and then the settings store that reads and writes an INI
// file. The arithmetic tests are table driven: a slot ending in _data fills rows, and QtTest runs
// its namesake once per row, fetching columns by name and type. Screens and work areas are passed
// in as plain values, so results do not depend on the machine's display. The registry tests
// instead share state, a process-wide file path set through a static call, which is reset between
// tests. Their files live under one temporary folder, in different subpaths, so one test's values
// do not reach another.
Q_DECLARE_METATYPE(BordsFenetre)

namespace {

// The four numbers are edges, not a position and a size: bords(100, 50, 900, 650) is 800 x 600.
// QRect, used beside it in the rows, takes a width and a height instead.
BordsFenetre bords(int left, int top, int right, int bottom)
{
    return BordsFenetre{left, top, right, bottom};
}

}  // namespace

namespace QTest {
// QCOMPARE picks up this specialization to print both values when they differ; it has to be in
// namespace QTest and be declared before the comparisons that use it.
template <>
char* toString(const BordsFenetre& r)
{
    // QtTest releases the returned text with delete[], and the UTF-8 buffer is a temporary that
    // dies with this statement, hence the qstrdup copy.
    return qstrdup(QStringLiteral("(%1, %2, %3, %4)").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom).toUtf8().constData());
}
}  // namespace QTest

class TestPlacement : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

private Q_SLOTS:
    void initTestCase()
    {
        // Must run before anything asks for the default registry path: it redirects the standard
        // locations to test folders.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(tmp.isValid());
    }
    // QtTest calls this after each test, even a failed one. The test of the default path sets no
    // file itself, so it relies on this to undo the path left by the tests before it.
    void cleanup() { RegistreUtilisateur::setFichier(QString()); }

    void keyAddsUserThenMachine_data()
    {
        QTest::addColumn<bool>("utilisateur");
        QTest::addColumn<bool>("machine");
        QTest::addColumn<QString>("cle");
        QTest::newRow("neither") << false << false << "FormMain";
        QTest::newRow("user") << true << false << "FormMain-dupont";
        QTest::newRow("machine") << false << true << "FormMain-poste7";
        QTest::newRow("both, user first") << true << true << "FormMain-dupont-poste7";
    }
    void keyAddsUserThenMachine()
    {
        QFETCH(bool, utilisateur);
        QFETCH(bool, machine);
        QFETCH(QString, cle);
        // Both names are passed in each row, even with the flags off, so the flags alone must
        // decide what is appended to the key.
        QCOMPARE(clePlacement(QStringLiteral("FormMain"), utilisateur, QStringLiteral("dupont"), machine, QStringLiteral("poste7")), cle);
    }

    void storedNumbers_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<int>("valeur");
        QTest::newRow("number") << "120" << 120;
        QTest::newRow("negative, left of the primary monitor") << "-1280" << -1280;
        QTest::newRow("blanks around") << " 64 " << 64;
        QTest::newRow("missing") << "" << 7;
        QTest::newRow("trailing text") << "12 px" << 7;
        QTest::newRow("decimal") << "1.5" << 7;
        QTest::newRow("hexadecimal") << "0x10" << 7;
        // This is 2 to the power 32: cut down to 32 bits it would read as 0, so getting 7 shows
        // that overflow is refused, not wrapped.
        QTest::newRow("beyond 32 bits") << "4294967296" << 7;
    }
    void storedNumbers()
    {
        QFETCH(QString, texte);
        QFETCH(int, valeur);
        // The fallback is 7, a number no row stores, so a result of 7 can only mean that the text
        // was rejected.
        QCOMPARE(valeurPlacement(texte, 7), valeur);
    }

    void keptOnTheDesktop_data()
    {
        QTest::addColumn<BordsFenetre>("stocke");
        QTest::addColumn<QRect>("bureau");
        QTest::addColumn<bool>("maximisee");
        QTest::addColumn<BordsFenetre>("attendu");
        // The limits are x + width and y + height, so 1024 and 768 here. QRect::right() would give
        // 1023, one pixel short of the edges expected below.
        const QRect ecran(0, 0, 1024, 768);
        QTest::newRow("inside") << bords(100, 50, 900, 650) << ecran << false << bords(100, 50, 900, 650);
        // The excess is 1400 - 1024 = 376, taken from both sides: left becomes 600 - 376 = 224 and
        // the width stays 800.
        QTest::newRow("beyond the right edge") << bords(600, 100, 1400, 700) << ecran << false << bords(224, 100, 1024, 700);
        QTest::newRow("beyond the bottom edge") << bords(10, 500, 810, 1100) << ecran << false << bords(10, 168, 810, 768);
        // Each axis is corrected separately: 2300 - 1024 = 1276 moves left from 1500 to 224, and
        // 1600 - 768 = 832 moves top from 1000 to 168.
        QTest::newRow("from a larger screen, both") << bords(1500, 1000, 2300, 1600) << ecran << false << bords(224, 168, 1024, 768);
        QTest::newRow("left of the desktop") << bords(-300, 20, 500, 620) << ecran << false << bords(0, 20, 800, 620);
        QTest::newRow("above the desktop") << bords(20, -50, 820, 550) << ecran << false << bords(20, 0, 820, 600);
        // Wider than the desktop: moved left by the excess, then back right onto its left
        // edge; the size never changes.
        QTest::newRow("wider than the desktop") << bords(100, 0, 1300, 600) << ecran << false << bords(0, 0, 1200, 600);
        QTest::newRow("to be maximized: right and bottom stay")
            << bords(600, 400, 1400, 1000) << ecran << true << bords(600, 400, 1400, 1000);
        // The move of 50 right and 10 down applies to all four edges, so the size stays 750 x 510.
        QTest::newRow("to be maximized: left still moves") << bords(-50, -10, 700, 500) << ecran << true << bords(0, 0, 750, 510);
        // The width spans both monitors: -1280 + 2304 puts the right edge at 1024.
        const QRect deuxEcrans(-1280, 0, 2304, 1024);   // a monitor left of the primary one
        QTest::newRow("monitor on the left") << bords(-1200, 100, -400, 700) << deuxEcrans << false << bords(-1200, 100, -400, 700);
        // The limit is the desktop's own left edge, not 0: 120 px are missing, so -1400 and -600
        // become -1280 and -480.
        QTest::newRow("left of a desktop not at 0") << bords(-1400, 100, -600, 700) << deuxEcrans << false << bords(-1280, 100, -480, 700);
    }
    void keptOnTheDesktop()
    {
        QFETCH(BordsFenetre, stocke);
        QFETCH(QRect, bureau);
        QFETCH(bool, maximisee);
        QFETCH(BordsFenetre, attendu);
        QCOMPARE(garderSurBureau(stocke, bureau, maximisee), attendu);
    }

    void maximizedOnTheNearestMonitor_data()
    {
        QTest::addColumn<BordsFenetre>("stocke");
        QTest::addColumn<int>("ecran");
        // A 1024 x 768 primary monitor and a 1280 x 1024 one on its right.
        QTest::newRow("centre on the primary") << bords(0, 0, 1000, 700) << 0;
        QTest::newRow("centre on the second") << bords(900, 0, 1500, 700) << 1;
        // Halves truncated: centre x = 1 + 2047 / 2 = 1024, the second monitor's first column.
        QTest::newRow("centre on the seam") << bords(1, 0, 2048, 100) << 1;
        // 2047 / 2 is truncated to 1023, the primary monitor's last column.
        QTest::newRow("centre one pixel short of the seam") << bords(0, 0, 2047, 100) << 0;
        // The centre (1015, 1000) is on neither monitor. It is over 230 px below the primary but
        // only 9 px left of the second, whose rows reach 1023.
        QTest::newRow("below the primary, nearer the second") << bords(1000, 900, 1030, 1100) << 1;
        QTest::newRow("far left of both") << bords(-3000, 0, -2000, 500) << 0;
    }
    void maximizedOnTheNearestMonitor()
    {
        QFETCH(BordsFenetre, stocke);
        QFETCH(int, ecran);
        // The expected value is an index into this list, so reordering the monitors changes the
        // results.
        const QList<QRect> ecrans{QRect(0, 0, 1024, 768), QRect(1024, 0, 1280, 1024)};
        QCOMPARE(ecranLePlusProche(ecrans, centrePlacement(stocke)), ecran);
    }

    void centreTruncatesTowardZero()
    {
        // C++ integer division gives -5 / 2 = -2; rounding down, as a right shift usually does,
        // would give -3.
        QCOMPARE(centrePlacement(bords(0, 0, -5, -5)), QPoint(-2, -2));
        QCOMPARE(centrePlacement(bords(0, 0, 5, 5)), QPoint(2, 2));
        // With no monitor there is no valid index, so callers must test for -1 before using the
        // result.
        QCOMPARE(ecranLePlusProche({}, QPoint(0, 0)), -1);
    }

    void magnet_data()
    {
        QTest::addColumn<QPoint>("propose");
        QTest::addColumn<BordsFenetre>("zone");
        QTest::addColumn<int>("distance");
        QTest::addColumn<QPoint>("attendu");
        // A 400 x 300 window on a 1024 x 768 work area.
        const BordsFenetre ecran = bords(0, 0, 1024, 768);
        QTest::newRow("20 px from the left limit") << QPoint(20, 200) << ecran << 32 << QPoint(0, 200);
        QTest::newRow("31 px from the left limit") << QPoint(31, 200) << ecran << 32 << QPoint(0, 200);
        // The comparison is strict: at 31 px the window snaps, at exactly 32 it stays where it was
        // proposed.
        QTest::newRow("32 px: free") << QPoint(32, 200) << ecran << 32 << QPoint(32, 200);
        // Past the limit the distance no longer counts: 150 px outside is far more than 32 and
        // still comes back to 0.
        QTest::newRow("beyond the left limit") << QPoint(-150, 200) << ecran << 32 << QPoint(0, 200);
        QTest::newRow("near the top") << QPoint(300, 10) << ecran << 32 << QPoint(300, 0);
        // The bottom edge is what snaps: 440 + 300 = 740 is 28 px from 768, so top becomes 768 -
        // 300 = 468.
        QTest::newRow("near the bottom") << QPoint(300, 440) << ecran << 32 << QPoint(300, 468);
        QTest::newRow("near the right") << QPoint(600, 200) << ecran << 32 << QPoint(624, 200);
        QTest::newRow("into a corner") << QPoint(610, 450) << ecran << 32 << QPoint(624, 468);
        // The task bar's side shifts its limit.
        QTest::newRow("task bar on the left") << QPoint(60, 200) << bords(48, 0, 1024, 768) << 32 << QPoint(48, 200);
        // The gap is measured from the work area's edge: 80 - 48 = 32, just out of reach.
        QTest::newRow("task bar on the left, free") << QPoint(80, 200) << bords(48, 0, 1024, 768) << 32 << QPoint(80, 200);
        QTest::newRow("task bar at the bottom") << QPoint(300, 420) << bords(0, 0, 1024, 728) << 32 << QPoint(300, 428);
        QTest::newRow("task bar at the top") << QPoint(300, 50) << bords(0, 40, 1024, 768) << 32 << QPoint(300, 40);
        // The right edge, 580 + 400 = 980, is 4 px past the limit of 976, so left becomes 576.
        QTest::newRow("task bar on the right") << QPoint(580, 200) << bords(0, 0, 976, 768) << 32 << QPoint(576, 200);
        // Larger than the work area: left then right; the right edge wins.
        QTest::newRow("wider than the work area") << QPoint(10, 200) << bords(0, 0, 300, 768) << 32 << QPoint(-100, 200);
        QTest::newRow("distance 0") << QPoint(1, 1) << ecran << 0 << QPoint(1, 1);
    }
    void magnet()
    {
        QFETCH(QPoint, propose);
        QFETCH(BordsFenetre, zone);
        QFETCH(int, distance);
        QFETCH(QPoint, attendu);
        QCOMPARE(aimanter(propose, QSize(400, 300), zone, distance), attendu);
    }

    void systemNames()
    {
        // The names differ from one machine to the next, so only their presence can be checked.
        QVERIFY(!nomUtilisateurSysteme().isEmpty());
        QVERIFY(!nomOrdinateurSysteme().isEmpty());
    }

    void registryRoundTripIgnoresCase()
    {
        const QString fichier = tmp.filePath(QStringLiteral("rt/registre.ini"));
        RegistreUtilisateur::setFichier(fichier);
        QCOMPARE(RegistreUtilisateur::fichier(), fichier);
        RegistreUtilisateur cle(QStringLiteral("Software\\Orvane\\RORUZO"));
        // Nothing has been written yet and the file's folder does not exist: reading must give the
        // caller's default, not fail.
        QCOMPARE(cle.readString(QStringLiteral("FormMain"), QStringLiteral("Left"), QStringLiteral("absent")), QStringLiteral("absent"));
        QVERIFY(cle.writeString(QStringLiteral("FormMain"), QStringLiteral("Left"), QStringLiteral("120")));
        // The blanks around the 8 have to survive the INI format, which the read below confirms.
        QVERIFY(cle.writeString(QStringLiteral("FormMain"), QStringLiteral("Top"), QStringLiteral(" 8 ")));
        QVERIFY(QFile::exists(fichier));   // folder created
        QCOMPARE(cle.readString(QStringLiteral("FormMain"), QStringLiteral("Left")), QStringLiteral("120"));
        QCOMPARE(cle.readString(QStringLiteral("FormMain"), QStringLiteral("Top")), QStringLiteral(" 8 "));
        // Another spelling reaches the same key and value, and writing keeps one value.
        RegistreUtilisateur autre(QStringLiteral("\\software\\ORVANE/roruzo\\"));
        QCOMPARE(autre.readString(QStringLiteral("formmain"), QStringLiteral("LEFT")), QStringLiteral("120"));
        QVERIFY(autre.writeString(QStringLiteral("FORMMAIN"), QStringLiteral("left"), QStringLiteral("-40")));
        QCOMPARE(cle.readString(QStringLiteral("FormMain"), QStringLiteral("Left")), QStringLiteral("-40"));
        // Reading the raw file shows what the class would hide: a second entry under the other
        // spelling. Exactly two keys must remain, in the spelling of the first write.
        QSettings brut(fichier, QSettings::IniFormat);
        QCOMPARE(brut.allKeys(), (QStringList{QStringLiteral("Software/Orvane/RORUZO/FormMain/Left"),
                                              QStringLiteral("Software/Orvane/RORUZO/FormMain/Top")}));
        // Values of the key itself and of a sibling sub-key are apart.
        QVERIFY(cle.writeString(QString(), QStringLiteral("Left"), QStringLiteral("1")));
        QVERIFY(cle.writeString(QStringLiteral("FormAdd"), QStringLiteral("Left"), QStringLiteral("2")));
        QCOMPARE(cle.readString(QString(), QStringLiteral("Left")), QStringLiteral("1"));
        QCOMPARE(cle.readString(QStringLiteral("FormAdd"), QStringLiteral("Left")), QStringLiteral("2"));
        QCOMPARE(cle.readString(QStringLiteral("FormMain"), QStringLiteral("Left")), QStringLiteral("-40"));
    }

    void registrySeesOtherWriters()
    {
        const QString fichier = tmp.filePath(QStringLiteral("autre/registre.ini"));
        RegistreUtilisateur::setFichier(fichier);
        RegistreUtilisateur cle(QStringLiteral("Software\\Orvane\\RORUZO"));
        QVERIFY(cle.writeString(QStringLiteral("FormMain"), QStringLiteral("Left"), QStringLiteral("1")));
        // This read matters as well as checking the value: it gives the object a chance to hold on
        // to 1 before the file changes underneath it.
        QCOMPARE(cle.readString(QStringLiteral("FormMain"), QStringLiteral("Left")), QStringLiteral("1"));
        // Another program rewrites the file (a size that differs, so a change is seen
        // even within the file system's time resolution).
        QVERIFY(ecrireFichier(fichier, "[Software]\nOrvane\\RORUZO\\FormMain\\Left=250\n"));
        QCOMPARE(cle.readString(QStringLiteral("FormMain"), QStringLiteral("Left")), QStringLiteral("250"));
    }

    void registryWriteFailureIsReported()
    {
        // The folder of the file is a plain file: nothing can be written.
        const QString bloque = tmp.filePath(QStringLiteral("bloque"));
        // An empty plain file takes the name the folder would need, so creating the folder fails
        // whatever the user's rights are.
        QVERIFY(ecrireFichier(bloque, QByteArray()));
        RegistreUtilisateur::setFichier(bloque + QStringLiteral("/registre.ini"));
        RegistreUtilisateur cle(QStringLiteral("Software\\Orvane\\RORUZO"));
        QVERIFY(!cle.writeString(QStringLiteral("FormMain"), QStringLiteral("Left"), QStringLiteral("1")));
        // A refused write must leave no trace in memory either: the same object still answers with
        // the default.
        QCOMPARE(cle.readString(QStringLiteral("FormMain"), QStringLiteral("Left"), QStringLiteral("d")), QStringLiteral("d"));
    }

    void registryDefaultsToTheUserConfiguration()
    {
        // Test mode: the user's own configuration folder is never touched.
        QCOMPARE(RegistreUtilisateur::fichier(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Orvane/registre.ini"));
        // The comparison above builds both sides from the same location, so it would also pass on
        // the real configuration folder; this check proves that test mode is on.
        QVERIFY(RegistreUtilisateur::fichier().contains(QStringLiteral("qttest")));
    }
};

// Runs with a QCoreApplication, so no display is needed; code that requires a GUI application
// cannot be tested here.
QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
