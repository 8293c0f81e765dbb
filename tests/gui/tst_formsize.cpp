// The window placement component on real windows, offscreen, on two monitors: a
// 1024 x 768 primary one and a 1280 x 1024 one on its right (virtual desktop 2304 x 1024).
#include "Fichiers.h"
#include "app/FormSize.h"
#include "platform/ProfileFile.h"
#include "platform/RegistreUtilisateur.h"
#include "platform/SqlEngine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

#include <memory>

// Checks that a window's placement survives being stored and read back, in an INI file, a registry
// file and a database table, and that snapping and dragging move the window as set. Most tests
// follow one path: values are put in storage or written by a closing window, the component reads
// them, and the window's real geometry is compared. The helpers read storage without asking the
// component. Each data row gets a new temporary folder, which is both the current folder and the
// home of the registry file, so no row sees another's values. The expected coordinates hold only
// on the two monitors that main describes before the application starts.
Q_DECLARE_METATYPE(TPersistLocation)

namespace {

// Shared by the component and by the reading helpers; if the two used different keys, values the
// component had written would look absent.
const QString cleRegistre = QStringLiteral("Software\\Orvane\\RORUZO");
// The order is a contract: index i here goes with index i of the value lists in stocker, stockes
// and the data rows, so a reordering means rewriting those lists.
const QStringList noms{QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Right"), QStringLiteral("Bottom"),
                       QStringLiteral("Maximized")};

class Fenetre : public QMainWindow {
public:
    // The object name equals the section that stocker and stockes use by default. With the INI
    // file the component is given no key, so it is this name that makes both sides meet.
    explicit Fenetre(const QRect& g)
    {
        setObjectName(QStringLiteral("FormMain"));
        move(g.topLeft());
        resize(g.size());
    }
    bool refuserFermeture = false;
    int deplacements = 0;      // moves the window's own handler was told of
    QPoint dernierDeplacement;

protected:
    // A refused event makes close() leave the window open, which lets a test check that a close
    // that did not happen stores nothing.
    void closeEvent(QCloseEvent* e) override { e->setAccepted(!refuserFermeture); }
    // Counts only what gets as far as the window itself: in Qt, a move event consumed by an event
    // filter does not arrive here.
    void moveEvent(QMoveEvent* e) override
    {
        ++deplacements;
        dernierDeplacement = e->pos();
    }
};

// The component as the main window holds it, in the INI file of the current folder (the
// default name) or under the program's registry key.
TFormSize* composant(QWidget& fenetre, TPersistLocation ou)
{
    // The window is the parent and so the owner: the component dies with it, and callers keep a
    // plain pointer they must not delete.
    auto* fs = new TFormSize(&fenetre);
    fs->setLocation(ou);
    // The INI file keeps the component's default name and key, so those defaults are tested too. A
    // database caller adds the binding and the data source itself.
    if (ou == plRegistry) {
        fs->setSaveName(cleRegistre);
        fs->setSaveKey(QStringLiteral("FormMain"));
    }
    return fs;
}

// Any location other than the registry is read from the INI file, so this cannot check the
// database; databaseRoundTrip has its own query for that.
QString lu(TPersistLocation ou, const QString& section, const QString& nom)
{
    if (ou == plRegistry)
        return RegistreUtilisateur(cleRegistre).readString(section, nom);
    return ProfileFile(QDir::current().filePath(QStringLiteral("FORM.INI"))).readString(section, nom);
}

// The five values in their order; "" for a value not stored.
QStringList stockes(TPersistLocation ou, const QString& section = QStringLiteral("FormMain"))
{
    QStringList valeurs;
    for (const QString& nom : noms)
        valeurs << lu(ou, section, nom);
    return valeurs;
}

// An empty entry is skipped, not written as an empty value, so a row can leave a name absent:
// {"300", "", "", "", ""} stores Left alone. A single space is not empty and is stored. A list
// shorter than five is accepted, because value(i) gives an empty string past the end.
void stocker(TPersistLocation ou, const QStringList& valeurs)
{
    for (int i = 0; i < noms.size(); ++i) {
        if (valeurs.value(i).isEmpty())
            continue;
        if (ou == plRegistry)
            QVERIFY(RegistreUtilisateur(cleRegistre).writeString(QStringLiteral("FormMain"), noms.at(i), valeurs.at(i)));
        else
            QVERIFY(ProfileFile(QDir::current().filePath(QStringLiteral("FORM.INI"))).writeString(QStringLiteral("FormMain"), noms.at(i), valeurs.at(i)));
    }
}

// Looks up the effective user in the system's account database, not in the environment. An account
// without an entry gives an empty string, which keyWithUserAndComputer rules out before comparing.
QString nomDeConnexion()
{
    const passwd* compte = getpwuid(geteuid());
    return compte ? QString::fromLocal8Bit(compte->pw_name) : QString();
}

// The eight field names, as the columns of the test's table are called.
void nommerChamps(TDataBinding& b)
{
    // These names must stay equal to the columns of the CREATE TABLE in databaseRoundTrip and to
    // the list compared in defaults. They all differ, so two fields swapped in a copy would show.
    b.setFieldFormName(QStringLiteral("Nom"));
    b.setFieldUser(QStringLiteral("Utilisateur"));
    b.setFieldMachine(QStringLiteral("Poste"));
    b.setFieldPosX(QStringLiteral("X"));
    b.setFieldPosY(QStringLiteral("Y"));
    b.setFieldSizeWidth(QStringLiteral("Largeur"));
    b.setFieldSizeHeight(QStringLiteral("Hauteur"));
    b.setFieldWindowState(QStringLiteral("Etat"));
}

// show() returns before the window is on screen, hence the wait. The result is false when the wait
// times out, so callers wrap it in QVERIFY.
bool montree(QWidget& w)
{
    w.show();
    return QTest::qWaitForWindowExposed(&w);
}

// pos() is the outer corner, frame included, while size() leaves the frame out. These are the same
// measures that move() and resize() take, so a window created from a rectangle gives that
// rectangle back; geometry() would be shifted by the frame.
QRect bords(const QWidget& w)
{
    return QRect(w.pos(), w.size());
}

}  // namespace

class TestFormSize : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    // Kept so that cleanup can leave the temporary folder before deleting it.
    QString dossierInitial;

private Q_SLOTS:
    void initTestCase()
    {
        // Sends the standard locations to test folders, away from the settings of the user running
        // the tests.
        QStandardPaths::setTestModeEnabled(true);
        dossierInitial = QDir::currentPath();
        // A failure here stops the whole run, which is better than many wrong coordinates. The
        // virtual desktop is 1024 + 1280 = 2304 wide and as tall as the taller monitor, 1024.
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->virtualGeometry(), QRect(0, 0, 2304, 1024));
    }
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        // The component's default INI name is relative, so the current folder decides where
        // FORM.INI is created.
        QDir::setCurrent(tmp->path());
        RegistreUtilisateur::setFichier(tmp->filePath(QStringLiteral("registre.ini")));
    }
    void cleanup()
    {
        // Must come before tmp.reset(), or the process would be left in a folder that is being
        // removed.
        QDir::setCurrent(dossierInitial);
        RegistreUtilisateur::setFichier(QString());
        tmp.reset();
    }

    void constructionErrors_data()
    {
        QTest::addColumn<QString>("proprietaire");
        QTest::addColumn<QString>("message");
        QTest::newRow("no owner") << "aucun" << "Control parent must be a form!";
        QTest::newRow("not a widget") << "objet" << "Control parent must be a form!";
        QTest::newRow("a widget inside a window") << "enfant" << "Control parent must be a form!";
        QTest::newRow("a window that has one") << "seconde" << "The form already contains a TFormSize component";
    }
    void constructionErrors()
    {
        QFETCH(QString, proprietaire);
        QFETCH(QString, message);
        Fenetre fenetre(QRect(10, 10, 300, 200));
        QObject objet;
        auto* enfant = new QWidget(&fenetre);
        QObject* owner = nullptr;
        if (proprietaire == QLatin1String("objet"))
            owner = &objet;
        else if (proprietaire == QLatin1String("enfant"))
            owner = enfant;
        else if (proprietaire == QLatin1String("seconde")) {
            // Owned by the window, so nothing deletes it here; it is the one component still
            // expected at the end of the row.
            new TFormSize(&fenetre);
            owner = &fenetre;
        }
        try {
            TFormSize fs(owner);
            QFAIL("constructed");
        } catch (const EFormSizeError& e) {
            QCOMPARE(e.message(), message);
            QCOMPARE(QString::fromStdString(e.what()), message);
        }
        // A constructor that throws must leave nothing among the window's children: one component
        // remains when the first was accepted, otherwise none.
        QCOMPARE(fenetre.findChildren<TFormSize*>().size(), proprietaire == QLatin1String("seconde") ? 1 : 0);
        QVERIFY(enfant->findChildren<TFormSize*>().isEmpty());
    }

    void defaults()
    {
        Fenetre fenetre(QRect(10, 10, 300, 200));
        // Declared after the window, so it is destroyed first and withdraws from the window's
        // children. In the opposite order the window would delete an object that lives on the
        // stack.
        TFormSize fs(&fenetre);
        QCOMPARE(fs.parent(), &fenetre);
        QVERIFY(fs.SavePosition());
        QVERIFY(fs.SaveSize());
        QVERIFY(!fs.SaveUser());
        QVERIFY(!fs.SaveMachine());
        QVERIFY(!fs.Magnet());
        QVERIFY(!fs.DragAlways());
        QCOMPARE(fs.MagnetDistance(), 32);
        QCOMPARE(fs.Location(), plIniFile);
        // The backslash is part of the default name, even on Unix;
        // firstRunKeepsTheWindowAndClosingWritesAll shows that it leads to FORM.INI in the current
        // folder.
        QCOMPARE(fs.SaveName(), QStringLiteral(".\\FORM.INI"));
        QCOMPARE(fs.SaveKey(), QStringLiteral("FormMain"));
        QCOMPARE(fs.GetVersionNumber(), 0x01040000u);
        QCOMPARE(fs.Version(), QStringLiteral("1.4.0.0"));
        QCOMPARE(fs.DataSource(), nullptr);
        QCOMPARE(fs.DataBinding().FormSize(), &fs);

        // Assigning a binding copies its eight field names, not its owner.
        TDataBinding b;
        nommerChamps(b);
        fs.setDataBinding(b);
        const TDataBinding& c = fs.DataBinding();
        // The extra parentheses are needed: the preprocessor would otherwise take the commas
        // inside the braces for separators between macro arguments.
        QCOMPARE((QStringList{c.FieldPosX(), c.FieldPosY(), c.FieldSizeWidth(), c.FieldSizeHeight(), c.FieldFormName(),
                              c.FieldUser(), c.FieldMachine(), c.FieldWindowState()}),
                 (QStringList{"X", "Y", "Largeur", "Hauteur", "Nom", "Utilisateur", "Poste", "Etat"}));
        QCOMPARE(c.FormSize(), &fs);
    }

    void firstRunKeepsTheWindowAndClosingWritesAll_data()
    {
        QTest::addColumn<TPersistLocation>("ou");
        QTest::newRow("INI file in the current folder") << plIniFile;
        QTest::newRow("registry") << plRegistry;
    }
    void firstRunKeepsTheWindowAndClosingWritesAll()
    {
        QFETCH(TPersistLocation, ou);
        Fenetre fenetre(QRect(120, 80, 400, 300));
        TFormSize* fs = composant(fenetre, ou);
        fs->Loaded();
        QVERIFY(montree(fenetre));
        QCOMPARE(bords(fenetre), QRect(120, 80, 400, 300));
        QVERIFY(!fenetre.isMaximized());
        QCOMPARE(stockes(ou), (QStringList{"", "", "", "", ""}));   // reading writes nothing
        fenetre.close();
        // Right and Bottom are stored as corner plus size: 120 + 400 = 520 and 80 + 300 = 380.
        // They are not QRect::right() and bottom(), which would be 519 and 379.
        QCOMPARE(stockes(ou), (QStringList{"120", "80", "520", "380", "0"}));
        if (ou == plIniFile)
            QVERIFY(QFile::exists(tmp->filePath(QStringLiteral("FORM.INI"))));

        // A window that was never placed, without values, is left for the window system
        // to place.
        QMainWindow neuve;
        neuve.resize(400, 300);
        TFormSize* autre = composant(neuve, ou);
        // FormMain has values by now, so another section is needed to have a window without any.
        autre->setSaveKey(QStringLiteral("FormAdd"));
        autre->Loaded();
        QVERIFY(!neuve.testAttribute(Qt::WA_Moved));
    }

    void restoresTheStoredPlacement_data()
    {
        QTest::addColumn<TPersistLocation>("ou");
        QTest::addColumn<QStringList>("valeurs");   // Left, Top, Right, Bottom, Maximized
        QTest::addColumn<bool>("position");
        QTest::addColumn<bool>("taille");
        QTest::addColumn<QRect>("attendu");
        QTest::addColumn<QString>("maximiseeSur");   // monitor of the maximized window, or ""
        // The window is created at (100, 100), 400 x 300.
        QTest::newRow("inside the desktop") << plRegistry << QStringList{"200", "150", "900", "650", "0"} << true << true
                                            << QRect(200, 150, 700, 500) << "";
        QTest::newRow("INI file") << plIniFile << QStringList{"200", "150", "900", "650", "0"} << true << true
                                  << QRect(200, 150, 700, 500) << "";
        QTest::newRow("on the second monitor") << plRegistry << QStringList{"1500", "600", "2100", "1000", "0"} << true << true
                                               << QRect(1500, 600, 600, 400) << "";
        // The stored size is 2600 - 2000 = 600 by 1300 - 900 = 400. To fit in 2304 x 1024 the
        // corner goes back to 2304 - 600 = 1704 and 1024 - 400 = 624.
        QTest::newRow("beyond the right and bottom edges: back, same size")
            << plRegistry << QStringList{"2000", "900", "2600", "1300", "0"} << true << true << QRect(1704, 624, 600, 400) << "";
        // The size is taken before the corner is moved: 100 + 500 = 600 wide and 360 + 40 = 400
        // high, then the corner is brought to (0, 0).
        QTest::newRow("left of and above the desktop") << plRegistry << QStringList{"-500", "-40", "100", "360", "0"} << true
                                                       << true << QRect(0, 0, 600, 400) << "";
        // The centre is at x = (800 + 1700) / 2 = 1250, past 1024 and so on B, although the left
        // edge is on A. Choosing by the corner would fail this row.
        QTest::newRow("maximized, centre on the second monitor")
            << plRegistry << QStringList{"800", "100", "1700", "600", "1"} << true << true << QRect() << "B";
        // The mirror case: the right edge, 1200, reaches into B, but the centre is at x = 600.
        QTest::newRow("maximized, centre on the primary monitor")
            << plRegistry << QStringList{"0", "0", "1200", "600", "1"} << true << true << QRect() << "A";
        // The missing edges come from the window as created: top 100, right 500, bottom 400. With
        // Left at 300 the width becomes 500 - 300 = 200 and the height stays 300.
        QTest::newRow("only Left stored: the other edges stay") << plRegistry << QStringList{"300", "", "", "", ""} << true
                                                                << true << QRect(300, 100, 200, 300) << "";
        // Text that is not entirely a whole number counts as missing, so "12px" does not become 12
        // and the window keeps its own edges.
        QTest::newRow("values that are no numbers") << plRegistry << QStringList{"abc", "12px", "1e3", " ", "oui"} << true
                                                    << true << QRect(100, 100, 400, 300) << "";
        QTest::newRow("SaveSize false: stored position, current size")
            << plRegistry << QStringList{"200", "150", "900", "650", "0"} << true << false << QRect(200, 150, 400, 300) << "";
        QTest::newRow("SaveSize false still reads Maximized")
            << plRegistry << QStringList{"200", "150", "900", "650", "1"} << true << false << QRect() << "A";
        // Only the right and bottom edges are taken, so the size follows from the current corner:
        // 900 - 100 = 800 by 650 - 100 = 550, not the stored 700 x 500.
        QTest::newRow("SavePosition false: current corner, stored edges")
            << plRegistry << QStringList{"200", "150", "900", "650", "0"} << false << true << QRect(100, 100, 800, 550) << "";
    }
    void restoresTheStoredPlacement()
    {
        QFETCH(TPersistLocation, ou);
        QFETCH(QStringList, valeurs);
        QFETCH(bool, position);
        QFETCH(bool, taille);
        QFETCH(QRect, attendu);
        QFETCH(QString, maximiseeSur);
        stocker(ou, valeurs);
        Fenetre fenetre(QRect(100, 100, 400, 300));
        TFormSize* fs = composant(fenetre, ou);
        fs->setSavePosition(position);
        fs->setSaveSize(taille);
        fs->Loaded();
        QVERIFY(montree(fenetre));
        // For a maximized window only the state and the monitor are compared, and the rectangle in
        // the row is ignored.
        QCOMPARE(fenetre.isMaximized(), !maximiseeSur.isEmpty());
        if (maximiseeSur.isEmpty())
            QCOMPARE(bords(fenetre), attendu);
        else
            QCOMPARE(fenetre.screen()->name(), maximiseeSur);
    }

    void closingWritesWhatIsKept_data()
    {
        QTest::addColumn<bool>("position");
        QTest::addColumn<bool>("taille");
        QTest::addColumn<bool>("maximisee");
        QTest::addColumn<QString>("fin");
        QTest::addColumn<QStringList>("attendu");   // "*": written, any value
        const QStringList rien{"", "", "", "", ""};
        QTest::newRow("closed") << true << true << false << "close" << QStringList{"120", "80", "520", "380", "0"};
        // No close event comes before the destruction here, yet the placement must still be
        // written.
        QTest::newRow("deleted while shown") << true << true << false << "delete" << QStringList{"120", "80", "520", "380", "0"};
        // Writing has to wait for the window's own answer to the close event; a component that
        // wrote as soon as the event arrived would fail this row.
        QTest::newRow("close refused") << true << true << false << "refuse" << rien;
        QTest::newRow("maximized") << true << true << true << "close" << QStringList{"*", "*", "*", "*", "1"};
        QTest::newRow("SaveSize false: position only") << true << false << false << "close" << QStringList{"120", "80", "", "", ""};
        QTest::newRow("SaveSize false, maximized: Maximized never written")
            << true << false << true << "close" << QStringList{"*", "*", "", "", ""};
        // SaveSize alone writes nothing, whereas on reading it does apply the stored edges, as the
        // last row of restoresTheStoredPlacement shows.
        QTest::newRow("SavePosition false: nothing") << false << true << false << "close" << rien;
    }
    void closingWritesWhatIsKept()
    {
        QFETCH(bool, position);
        QFETCH(bool, taille);
        QFETCH(bool, maximisee);
        QFETCH(QString, fin);
        QFETCH(QStringList, attendu);
        // Held by pointer so that the "delete" row can destroy the window before storage is read.
        auto fenetre = std::make_unique<Fenetre>(QRect(120, 80, 400, 300));
        TFormSize* fs = composant(*fenetre, plRegistry);
        fs->setSavePosition(position);
        fs->setSaveSize(taille);
        if (maximisee)
            fenetre->showMaximized();
        else
            fenetre->show();
        QVERIFY(QTest::qWaitForWindowExposed(fenetre.get()));
        if (fin == QLatin1String("delete")) {
            fenetre.reset();
        } else {
            fenetre->refuserFermeture = fin == QLatin1String("refuse");
            fenetre->close();
        }
        QStringList ecrits = stockes(plRegistry);
        // Only a value that was really written becomes "*", so a missing one stays empty and still
        // fails against an expected "*".
        for (int i = 0; i < ecrits.size(); ++i)
            if (attendu.at(i) == QLatin1String("*") && !ecrits.at(i).isEmpty())
                ecrits[i] = QStringLiteral("*");
        QCOMPARE(ecrits, attendu);
    }

    void loadAndSaveFormSettingsTakeEverything()
    {
        Fenetre fenetre(QRect(120, 80, 400, 300));
        TFormSize* fs = composant(fenetre, plRegistry);
        // Both flags are off, yet the explicit save must write all five values and leave the flags
        // off afterwards.
        fs->setSavePosition(false);
        fs->setSaveSize(false);
        QVERIFY(montree(fenetre));
        fs->SaveFormSettings();
        QCOMPARE(stockes(plRegistry), (QStringList{"120", "80", "520", "380", "0"}));
        QVERIFY(!fs->SavePosition());
        QVERIFY(!fs->SaveSize());
        // Moved away from the stored placement, so that the comparison after loading cannot pass
        // by itself.
        fenetre.move(300, 200);
        fenetre.resize(500, 350);
        fs->LoadFormSettings();
        QCOMPARE(bords(fenetre), QRect(120, 80, 400, 300));
        QVERIFY(!fs->SavePosition());
        QVERIFY(!fs->SaveSize());
        // Loaded reads nothing when neither is kept.
        stocker(plRegistry, {"10", "10", "310", "210", "0"});
        fs->Loaded();
        QCOMPARE(bords(fenetre), QRect(120, 80, 400, 300));
    }

    void writeFailures()
    {
        // The INI file's folder is a plain file.
        QFile bloque(tmp->filePath(QStringLiteral("bloque")));
        // A plain file where a folder is needed makes the write fail whatever the user's rights
        // are; a read-only folder would not stop an administrator.
        QVERIFY(bloque.open(QIODevice::WriteOnly));
        bloque.close();
        Fenetre fenetre(QRect(120, 80, 400, 300));
        TFormSize* fs = composant(fenetre, plIniFile);
        fs->setSaveName(QStringLiteral(".\\bloque\\FORM.INI"));
        QVERIFY(montree(fenetre));
        // Asked for: the caller hears of it, and the flags are given back.
        fs->setSaveSize(false);
        // The flag is checked after the exception on purpose: it must be given back on the failing
        // path as well.
        QVERIFY_THROWS_EXCEPTION(EFormSizeError, fs->SaveFormSettings());
        QVERIFY(!fs->SaveSize());
        // At the window's end nothing may leave the event handler.
        fenetre.close();
        QVERIFY(!fenetre.isVisible());
    }

    void keyWithUserAndComputer_data()
    {
        QTest::addColumn<bool>("utilisateur");
        QTest::addColumn<bool>("machine");
        QTest::addColumn<QString>("section");
        const QString login = nomDeConnexion();
        const QString poste = QSysInfo::machineHostName();
        QTest::newRow("SaveUser") << true << false << QStringLiteral("FormMain-") + login;
        QTest::newRow("SaveMachine") << false << true << QStringLiteral("FormMain-") + poste;
        // The user comes before the computer. The two-argument arg() replaces both markers in one
        // pass, so a percent sign in a login is not taken for a marker.
        QTest::newRow("both") << true << true << QStringLiteral("FormMain-%1-%2").arg(login, poste);
    }
    void keyWithUserAndComputer()
    {
        QFETCH(bool, utilisateur);
        QFETCH(bool, machine);
        QFETCH(QString, section);
        QVERIFY(!nomDeConnexion().isEmpty());
        {
            Fenetre fenetre(QRect(120, 80, 400, 300));
            TFormSize* fs = composant(fenetre, plRegistry);
            fs->setSaveUser(utilisateur);
            fs->setSaveMachine(machine);
            QVERIFY(montree(fenetre));
            fenetre.close();
        }
        QCOMPARE(stockes(plRegistry, section), (QStringList{"120", "80", "520", "380", "0"}));
        // The plain section must stay empty; otherwise users or computers sharing the storage
        // would overwrite each other's placement.
        QCOMPARE(stockes(plRegistry), (QStringList{"", "", "", "", ""}));
        // And it is read back from there.
        Fenetre suivante(QRect(0, 0, 200, 100));
        TFormSize* fs = composant(suivante, plRegistry);
        fs->setSaveUser(utilisateur);
        fs->setSaveMachine(machine);
        fs->Loaded();
        QCOMPARE(bords(suivante), QRect(120, 80, 400, 300));
    }

    void magnetSticksToTheWorkArea_data()
    {
        QTest::addColumn<bool>("aimant");
        QTest::addColumn<QPoint>("deplacement");
        QTest::addColumn<QPoint>("attendu");   // x = -1: against the right edge
        QTest::newRow("20 px from the left limit") << true << QPoint(20, 200) << QPoint(0, 200);
        QTest::newRow("near the top") << true << QPoint(300, 25) << QPoint(300, 0);
        // The right edge is at 600 + 400 = 1000 or a little more with the frame, at most 24 px
        // from 1024 and so within the distance of 32.
        QTest::newRow("near the right edge") << true << QPoint(600, 200) << QPoint(-1, 200);
        // 40 is more than the default distance of 32, so the window stays where it was put.
        QTest::newRow("further than the distance") << true << QPoint(40, 200) << QPoint(40, 200);
        QTest::newRow("magnet off") << false << QPoint(20, 200) << QPoint(20, 200);
    }
    void magnetSticksToTheWorkArea()
    {
        QFETCH(bool, aimant);
        QFETCH(QPoint, deplacement);
        QFETCH(QPoint, attendu);
        Fenetre fenetre(QRect(300, 200, 400, 300));
        TFormSize* fs = composant(fenetre, plRegistry);
        fs->setMagnet(aimant);
        QVERIFY(montree(fenetre));
        // Creating and showing the window may already have caused moves; only the one below is to
        // be counted.
        fenetre.deplacements = 0;
        fenetre.move(deplacement);
        // The frame's width is known only once the window is shown, so this value cannot be
        // written in the row. The whole frame, not just the client area, must touch x = 1024.
        if (attendu.x() == -1)
            attendu.setX(1024 - fenetre.frameGeometry().width());
        QCOMPARE(fenetre.pos(), attendu);
        // The window's own handler is told of the final position only.
        QCOMPARE(fenetre.deplacements, 1);
        QCOMPARE(fenetre.dernierDeplacement, fenetre.pos());
    }

    void restoringIsNotSnapped()
    {
        // Both coordinates are within 32 of an edge: if restoring were snapped, the window would
        // end at (0, 0) instead of (10, 10).
        stocker(plRegistry, {"10", "10", "410", "310", "0"});
        Fenetre fenetre(QRect(300, 200, 400, 300));
        TFormSize* fs = composant(fenetre, plRegistry);
        fs->setMagnet(true);
        QVERIFY(montree(fenetre));
        fs->LoadFormSettings();
        QCOMPARE(fenetre.pos(), QPoint(10, 10));
        QVERIFY(fs->Magnet());
        fenetre.move(15, 300);   // the user's next move snaps again
        QCOMPARE(fenetre.pos(), QPoint(0, 300));
    }

    void dragByTheClientArea_data()
    {
        QTest::addColumn<bool>("glisser");
        QTest::addColumn<QString>("sous");   // what the press lands on
        QTest::addColumn<QPoint>("attendu");
        QTest::newRow("window's own area") << true << "fenetre" << QPoint(330, 220);
        QTest::newRow("a label lets the press through") << true << "etiquette" << QPoint(330, 220);
        QTest::newRow("an edit keeps the press") << true << "saisie" << QPoint(300, 200);
        QTest::newRow("DragAlways false") << false << "fenetre" << QPoint(300, 200);
    }
    void dragByTheClientArea()
    {
        QFETCH(bool, glisser);
        QFETCH(QString, sous);
        QFETCH(QPoint, attendu);
        // A plain QWidget without a parent is a window too, so this also shows that the component
        // does not need a QMainWindow.
        QWidget fenetre;
        fenetre.setObjectName(QStringLiteral("FormAdd"));
        fenetre.move(300, 200);
        fenetre.resize(400, 300);
        auto* etiquette = new QLabel(QStringLiteral("Quantité"), &fenetre);
        etiquette->setGeometry(10, 10, 100, 20);
        auto* saisie = new QLineEdit(&fenetre);
        saisie->setGeometry(10, 40, 100, 20);
        TFormSize* fs = composant(fenetre, plRegistry);
        fs->setDragAlways(glisser);
        QVERIFY(montree(fenetre));
        QWidget* cible = sous == QLatin1String("etiquette") ? static_cast<QWidget*>(etiquette)
                         : sous == QLatin1String("saisie")  ? static_cast<QWidget*>(saisie)
                                                            : &fenetre;
        // (200, 200) is clear of both children, which end at x = 110 and y = 60. (50, 10) is the
        // middle of either child, in its own coordinates.
        const QPoint depart = sous == QLatin1String("fenetre") ? QPoint(200, 200) : QPoint(50, 10);
        QTest::mousePress(cible, Qt::LeftButton, {}, depart);
        QTest::mouseMove(cible, depart + QPoint(30, 20));
        QTest::mouseRelease(cible, Qt::LeftButton, {}, depart + QPoint(30, 20));
        QCOMPARE(fenetre.pos(), attendu);
    }

    void databaseRoundTrip()
    {
        const QString dossier = tmp->filePath(QStringLiteral("base"));
        const QString signature = EngineSettings::defaults().signature;
        EdbDatabase::createFolderDatabase(dossier, signature);
        EdbDatabase::createTable(dossier, QStringLiteral("Fenetres"),
                                 QStringLiteral("CREATE TABLE \"Fenetres\" (Nom VARCHAR(40), Utilisateur VARCHAR(40), Poste VARCHAR(40), "
                                                "X INTEGER, Y INTEGER, Largeur INTEGER, Hauteur INTEGER, Etat INTEGER)"));
        EdbDatabase base(nullptr);
        base.connectFolder(dossier, signature);
        {
            // Another user's placement of the same window, the same user's on another
            // computer, and another window's.
            EdbQuery q;
            q.setConnection(&base.connection());
            // Each row differs from the record looked for in exactly one of user, computer and
            // window name, so a search that forgot one of the three would find a wrong placement.
            q.setSql(QStringLiteral("INSERT INTO \"Fenetres\" VALUES ('FormMain', 'autre', :poste, 900, 700, 300, 200, 0), "
                                    "('FormMain', :moi, 'ailleurs', 800, 600, 300, 200, 0), "
                                    "('FormAdd', :moi, :poste, 5, 5, 300, 200, 0)"));
            q.setParam(QStringLiteral(":moi"), nomDeConnexion());
            q.setParam(QStringLiteral(":poste"), QSysInfo::machineHostName());
            q.execSql();
        }
        EdbTable table;
        table.setConnection(&base.connection());
        table.setTableName(QStringLiteral("Fenetres"));
        TDataBinding champs;
        nommerChamps(champs);
        // The field names go in before the table: linking to a table that is already open reads at
        // once and needs them.
        const auto brancher = [&](QWidget& fenetre) {
            TFormSize* fs = composant(fenetre, plDatabase);
            fs->setDataBinding(champs);
            fs->setDataSource(&table);
            return fs;
        };
        // Reads through a separate query, not the linked table, so it sees what reached the
        // database. The table holds width and height, not right and bottom edges, and the
        // component's record is expected to have no value in Etat.
        const auto mesLignes = [&] {
            EdbQuery q;
            q.setConnection(&base.connection());
            q.setSql(QStringLiteral("SELECT X || ',' || Y || ',' || Largeur || ',' || Hauteur AS v FROM \"Fenetres\" "
                                    "WHERE Nom = 'FormMain' AND Utilisateur = :moi AND Poste = :poste AND Etat IS NULL"));
            q.setParam(QStringLiteral(":moi"), nomDeConnexion());
            q.setParam(QStringLiteral(":poste"), QSysInfo::machineHostName());
            q.open();
            QStringList v;
            for (; !q.eof(); q.next())
                v << q.text(QStringLiteral("v"));
            return v;
        };

        {
            Fenetre fenetre(QRect(120, 80, 400, 300));
            brancher(fenetre);
            QVERIFY(montree(fenetre));
            table.open();   // read: no record of this user for this window
            QCOMPARE(bords(fenetre), QRect(120, 80, 400, 300));
            fenetre.close();   // inserts one
            QCOMPARE(mesLignes(), QStringList{"120,80,400,300"});
        }
        {
            // Linked to the table already open: read at once.
            Fenetre fenetre(QRect(10, 10, 200, 100));
            // The table has stayed open since the block above, so the placement is already applied
            // when this returns, without a call to Loaded.
            TFormSize* fs = brancher(fenetre);
            QCOMPARE(bords(fenetre), QRect(120, 80, 400, 300));
            QVERIFY(montree(fenetre));
            fenetre.move(200, 150);
            fenetre.resize(500, 400);
            fs->SaveFormSettings();   // edits the record
            QCOMPARE(bords(fenetre), QRect(200, 150, 500, 400));
            QCOMPARE(mesLignes(), QStringList{"200,150,500,400"});
            // Closing and opening the table reads the placement each time.
            fenetre.move(0, 0);
            table.close();
            QCOMPARE(fenetre.pos(), QPoint(0, 0));   // no table: nothing to read
            table.open();
            QCOMPARE(bords(fenetre), QRect(200, 150, 500, 400));
        }
        // Three records inserted by hand and one by the first window; the second window's save
        // must have changed that record and not added a fifth.
        QCOMPARE(table.recordCount(), 4);
    }

    void tableDestroyedWhileLinked()
    {
        Fenetre fenetre(QRect(120, 80, 400, 300));
        TFormSize* fs = composant(fenetre, plDatabase);
        {
            // The table goes first, at the end of this block. The component must then forget it,
            // and the load and save that follow must neither throw nor use the dead pointer.
            EdbTable table;
            fs->setDataSource(&table);
            QCOMPARE(fs->DataSource(), &table);
        }
        QCOMPARE(fs->DataSource(), nullptr);
        fs->LoadFormSettings();
        fs->SaveFormSettings();
    }
};

int main(int argc, char** argv)
{
    // Offscreen, with window frames, on two monitors side by side (the environment is
    // overridden; a -platform argument is not, and initTestCase then fails).
    QTemporaryDir config;
    // The folder has to exist until the application has read the file, so it is a local of main.
    // The monitor names A and B are the ones restoresTheStoredPlacement expects.
    const QString ecrans = config.filePath(QStringLiteral("ecrans.json"));
    if (!ecrireFichier(ecrans, R"({"screens": [{"name": "A", "x": 0, "y": 0, "width": 1024, "height": 768},
                                             {"name": "B", "x": 1024, "y": 0, "width": 1280, "height": 1024}]})"))
        return 1;
    // Must be set before QApplication is constructed, which is when Qt chooses and loads its
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=") + ecrans.toLocal8Bit());
    QApplication app(argc, argv);
    TestFormSize test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formsize.moc"
