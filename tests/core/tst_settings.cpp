// The settings layer: the profile file, the list files, the program folder and TRorUzo.
#include "Fichiers.h"
#include "platform/ListFile.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFile.h"
#include "platform/SqlEngine.h"
#include "quote/Installation.h"
#include "quote/RorUzo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a UTF-16 fixture by hand, byte order mark first, so that the reading and writing tests do
// not depend on the encoder under test. QString already holds UTF-16 units, so a character beyond
// U+FFFF comes out as its two surrogates without special handling.
QByteArray utf16(const QString& texte, bool petitBoutiste)
{
    QByteArray octets = petitBoutiste ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (const QChar c : texte) {
        // Splits the unit into high and low byte, and the order of the two appends decides the
        // byte order. For € (U+20AC) haut is 0x20 and bas is 0xAC, giving AC 20 in little endian
        // and 20 AC in big endian.
        const char haut = char(c.unicode() >> 8), bas = char(c.unicode() & 0xFF);
        if (petitBoutiste)
            octets.append(bas).append(haut);
        else
            octets.append(haut).append(bas);
    }
    return octets;
}

// An empty QByteArray already stands for a file of zero bytes, so "no file" needs a value of its
// own. prepare() compares by content, hence no fixture may use this text as real file content.
const QByteArray kAbsent = "<absent>"; // fixture marker: no file at all

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The tests share m_dir, the default locale, the
// program folder and the replacement hook. cleanup() resets the last three, but files in m_dir
// stay until a test removes them.
class TstSettings : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole run, so a file left by one test is still there for the next.
    // renommageEchoue() lists this folder and expects ZAV_ENT.INI alone: a test declared before it
    // must not leave another file here.
    QTemporaryDir m_dir;
    // The default name is the one cheminIniProgramme() looks for. That is why the TRorUzo tests
    // can call prepare() and then point the program folder at m_dir. The function builds a path
    // and creates nothing.
    QString fichier(const QString& nom = QStringLiteral("ZAV_ENT.INI")) const { return m_dir.filePath(nom); }
    // A fresh file with this content (or none with kAbsent).
    QString prepare(const QByteArray& contenu)
    {
        const QString chemin = fichier();
        // Removing first gives kAbsent its meaning, and also keeps the permissions set by an
        // earlier test from carrying over to the new file.
        QFile::remove(chemin);
        // QVERIFY2 contains a plain return, which does not compile in a function returning
        // QString, so it sits in a lambda returning void. If the write fails, only the lambda is
        // left: the test is marked as failed, but prepare() still returns the path and the caller
        // goes on.
        if (contenu != kAbsent)
            [&] { QVERIFY2(ecrireFichier(chemin, contenu), qPrintable(chemin)); }();
        return chemin;
    }

private slots:
    void initTestCase()
    {
        // Reading dates falls back on the user's short format, so the result depends on the
        // default locale. Setting it here keeps the outcome independent of the machine;
        // dateSelonLaLocale() changes it and cleanup() puts it back.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QVERIFY(m_dir.isValid());
    }

    // Runs after each data row, also when a QVERIFY has left the test early, which is why the
    // global state is reset here and not just at the end of the tests.
    void cleanup()
    {
        // The hooks installed below capture local variables by reference. One left in place after
        // its test has returned would write through dangling references at the next replacement of
        // a settings file.
        ProfileFile::setAvantRemplacement({});
        // An empty folder means "back to the application's own folder", as dossierProgramme()
        // checks.
        ProgramFile::setFolder(QString());
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }

    // ---------------------------------------------------------------- reading

    void lectureDefauts_data()
    {
        // The rows are different ways for ENT to be missing from [PARAMETRES], including files
        // where the name does occur but in a place that must not count. They share one expected
        // result, the caller's default, so no column holds it.
        QTest::addColumn<QByteArray>("contenu");
        QTest::newRow("fichier absent") << kAbsent;
        QTest::newRow("fichier vide") << QByteArray();
        QTest::newRow("section absente") << QByteArray("[AUTRE]\nENT=x\n");
        QTest::newRow("cle absente") << QByteArray("[PARAMETRES]\nSIRET=1\n");
        QTest::newRow("cle avant toute section") << QByteArray("ENT=x\n[PARAMETRES]\n");
        // The second comment line is indented: a semicolon marks a comment after leading blanks
        // too, not just in the first column.
        QTest::newRow("cle en commentaire") << QByteArray("[PARAMETRES]\n;ENT=x\n  ; ENT=y\n");
        QTest::newRow("cle d'une section suivante") << QByteArray("[PARAMETRES]\n[APRES]\nENT=x\n");
        QTest::newRow("ligne sans egal") << QByteArray("[PARAMETRES]\nENT\n");
    }
    void lectureDefauts()
    {
        QFETCH(QByteArray, contenu);
        const ProfileFile ini(prepare(contenu));
        // The time is deliberately not midnight. A default that went through the date-only form on
        // its way back would lose 03:04:05 and fail the comparison.
        const QDateTime date(QDate(2020, 1, 2), QTime(3, 4, 5));
        QCOMPARE(ini.readString("PARAMETRES", "ENT", "défaut"), QString("défaut"));
        QVERIFY(ini.readString("PARAMETRES", "ENT").isEmpty());
        QCOMPARE(ini.readInteger("PARAMETRES", "ENT", 7), 7);
        // Asked with both defaults, because a readBool that ignored its default and returned a
        // constant would pass one of the two checks.
        QCOMPARE(ini.readBool("PARAMETRES", "ENT", true), true);
        QCOMPARE(ini.readBool("PARAMETRES", "ENT", false), false);
        QCOMPARE(ini.readDateTime("PARAMETRES", "ENT", date), date);
    }

    void lectureTexte_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("cle");
        QTest::addColumn<QString>("attendu");
        const QByteArray base = "[PARAMETRES]\nENT=Dupont\n";
        QTest::newRow("simple") << base << "PARAMETRES" << "ENT" << "Dupont";
        QTest::newRow("section en minuscules") << base << "parametres" << "ENT" << "Dupont";
        QTest::newRow("cle en casse mixte") << base << "PARAMETRES" << "eNt" << "Dupont";
        // The names given by the caller are trimmed as well as those in the file, which the next
        // row covers.
        QTest::newRow("noms avec blancs") << base << " PARAMETRES " << " ENT " << "Dupont";
        QTest::newRow("blancs autour") << QByteArray("  [ PARAMETRES ]  \n\t ENT \t=  Dupont SA \t\n")
                                       << "PARAMETRES" << "ENT" << "Dupont SA";
        // Blanks are trimmed before the quotes are removed, so quoting is the way to keep leading
        // and trailing blanks in a value. The value here still has two spaces in front and one
        // behind.
        QTest::newRow("guillemets retires") << QByteArray("[P]\nENT=\"  Dupont \"\n") << "P" << "ENT" << "  Dupont ";
        QTest::newRow("apostrophes retirees") << QByteArray("[P]\nENT='Dupont'\n") << "P" << "ENT" << "Dupont";
        // Quotes are removed when the same character stands at both ends of the value. A lone
        // quote, a mixed pair and quotes inside the text belong to the value, as this row and the
        // two after it show.
        QTest::newRow("guillemet seul garde") << QByteArray("[P]\nENT=\"Dupont\n") << "P" << "ENT" << "\"Dupont";
        QTest::newRow("guillemets differents gardes") << QByteArray("[P]\nENT=\"Dupont'\n") << "P" << "ENT" << "\"Dupont'";
        QTest::newRow("guillemets interieurs gardes") << QByteArray("[P]\nENT=a \"b\" c\n") << "P" << "ENT" << "a \"b\" c";
        // A key that is present with nothing after the equals sign reads as an empty string, not
        // as the default. lectureTexte() passes "défaut" to every read so that the two cases
        // cannot be confused.
        QTest::newRow("valeur vide") << QByteArray("[P]\nENT=\n") << "P" << "ENT" << "";
        QTest::newRow("egal dans la valeur") << QByteArray("[P]\nENT=a=b\n") << "P" << "ENT" << "a=b";
        // With a duplicate key the first one wins. The writing tests follow the same rule for
        // repeated sections: a value is changed at the place where it would be read.
        QTest::newRow("premiere occurrence") << QByteArray("[P]\nENT=un\nENT=deux\n") << "P" << "ENT" << "un";
        // Blocks bearing the same section name are searched as one section, so a key missing from
        // the first block is still found in a later one.
        QTest::newRow("section repetee") << QByteArray("[P]\nA=1\n[Q]\n[P]\nENT=deux\n") << "P" << "ENT" << "deux";
        QTest::newRow("fins CRLF") << QByteArray("[P]\r\nENT=Dupont\r\nSIRET=1\r\n") << "P" << "ENT" << "Dupont";
        QTest::newRow("sans fin de ligne") << QByteArray("[P]\nENT=Dupont") << "P" << "ENT" << "Dupont";
        QTest::newRow("UTF-8 avec BOM") << QByteArray("\xEF\xBB\xBF[P]\nENT=Modélisation\n") << "P" << "ENT" << "Modélisation";
        // The byte E9 followed by a plain letter is not valid UTF-8, so the file is taken as
        // Windows-1252, where E9 is é and 80 is €.
        QTest::newRow("Windows-1252") << QByteArray("[P]\nENT=Mod\xE9lisation \x80\n") << "P" << "ENT" << "Modélisation €";
        QTest::newRow("UTF-16 LE") << utf16("[P]\r\nENT=Modélisation\r\n", true) << "P" << "ENT" << "Modélisation";
        // A bracket opens a section at the start of a line, not after an equals sign. If [x] were
        // taken for a header, B would no longer belong to P and the read would return the default.
        QTest::newRow("crochet dans la valeur") << QByteArray("[P]\nENT=[x]\nB=2\n") << "P" << "B" << "2";
    }
    void lectureTexte()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(QString, section);
        QFETCH(QString, cle);
        QFETCH(QString, attendu);
        const ProfileFile ini(prepare(contenu));
        const QString lu = ini.readString(section, cle, "défaut");
        QCOMPARE(lu, attendu);
    }

    void lectureEntierEtBooleen_data()
    {
        QTest::addColumn<QString>("valeur");
        QTest::addColumn<int>("entier");      // with default 7
        QTest::addColumn<bool>("vraiDefaut"); // readBool with default true
        QTest::addColumn<bool>("fauxDefaut"); // readBool with default false
        QTest::newRow("1") << "1" << 1 << true << true;
        QTest::newRow("0") << "0" << 0 << false << false;
        QTest::newRow("2") << "2" << 2 << true << true;
        QTest::newRow("-1") << "-1" << -1 << true << true;
        QTest::newRow("+4") << "+4" << 4 << true << true;
        // The integer at the start of the value is used and the text behind it ignored, so "12
        // mois" gives 12. A value with no leading number, such as "oui", gives the default
        // instead.
        QTest::newRow("entier en tete") << "12 mois" << 12 << true << true;
        QTest::newRow("zero en tete") << "0abc" << 0 << false << false;
        QTest::newRow("blancs") << "  3  " << 3 << true << true;
        QTest::newRow("entre guillemets") << "\"5\"" << 5 << true << true;
        // readBool follows readInteger: non-zero is true, zero is false, and a value that is not a
        // number leaves the default. "oui" is therefore not a yes: it reads as true or false
        // depending on the default passed.
        QTest::newRow("texte") << "oui" << 7 << true << false;
        QTest::newRow("vide") << "" << 7 << true << false;
        QTest::newRow("signe seul") << "-" << 7 << true << false;
        // A number beyond the int range counts as unreadable and gives the default; it is neither
        // clamped nor wrapped. The next two rows hold the limits that must still read.
        QTest::newRow("trop grand") << "99999999999" << 7 << true << false;
        QTest::newRow("maximum") << "2147483647" << 2147483647 << true << true;
        // Written as a subtraction because 2147483648 does not fit in an int, so a literal with a
        // minus sign in front would have a wider type than the column.
        QTest::newRow("minimum") << "-2147483648" << int(-2147483647 - 1) << true << true;
    }
    void lectureEntierEtBooleen()
    {
        QFETCH(QString, valeur);
        QFETCH(int, entier);
        QFETCH(bool, vraiDefaut);
        QFETCH(bool, fauxDefaut);
        const ProfileFile ini(prepare("[TABLE]\nRENO=" + valeur.toUtf8() + "\n"));
        QCOMPARE(ini.readInteger("TABLE", "RENO", 7), entier);
        QCOMPARE(ini.readBool("TABLE", "RENO", true), vraiDefaut);
        QCOMPARE(ini.readBool("TABLE", "RENO", false), fauxDefaut);
    }

    void lectureDate_data()
    {
        QTest::addColumn<QString>("valeur");
        QTest::addColumn<QDateTime>("attendu"); // invalid: the default
        QTest::newRow("date courte") << "15/03/2024" << QDateTime(QDate(2024, 3, 15), QTime(0, 0));
        QTest::newRow("date et heure") << "15/03/2024 14:30:05" << QDateTime(QDate(2024, 3, 15), QTime(14, 30, 5));
        QTest::newRow("jour et mois sur un chiffre") << "5/3/2024" << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        // An early date is an ordinary value and must come back as itself. It must not be mistaken
        // for a missing date and replaced by the default.
        QTest::newRow("date zero") << "30/12/1899" << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("jour impossible") << "31/02/2024" << QDateTime();
        QTest::newRow("format ISO") << "2024-03-15" << QDateTime();
        // Under the French locale the user's short format puts the day first too, so no accepted
        // form allows a month 15. The parts are not swapped to make the date fit.
        QTest::newRow("ordre americain") << "03/15/2024" << QDateTime();
        // A bad time rejects the whole value. It does not fall back to the valid date in front of
        // it.
        QTest::newRow("heure invalide") << "15/03/2024 25:00" << QDateTime();
        QTest::newRow("texte") << "jamais" << QDateTime();
        QTest::newRow("vide") << "" << QDateTime();
    }
    void lectureDate()
    {
        QFETCH(QString, valeur);
        QFETCH(QDateTime, attendu);
        const ProfileFile ini(prepare("[DATEMAJ]\nMAJLE=" + valeur.toUtf8() + "\n"));
        const QDateTime defaut(QDate(2001, 2, 3), QTime(4, 5, 6));
        // An invalid attendu in the row stands for "the default comes back". The default carries a
        // time and a year that no row uses, so it cannot be taken for a parsed value.
        QCOMPARE(ini.readDateTime("DATEMAJ", "MAJLE", defaut), attendu.isValid() ? attendu : defaut);
    }

    // The settings' date form is dd/MM/yyyy under every locale, for writing and reading; a
    // value of an earlier version in the user's short format still reads, a two-digit
    // year always as 20yy.
    void dateSelonLaLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("valeur");
        QTest::addColumn<QDateTime>("attendu"); // invalid: the default
        const QDateTime le5mars(QDate(2026, 3, 5), QTime(0, 0));
        // The same texts must give the same dates under five locales whose own short formats
        // differ in order and separator.
        for (const char* l : {"fr_FR", "en_US", "de_DE", "it_IT", "ja_JP"}) {
            QTest::addRow("%s 05/03/2026", l) << l << "05/03/2026" << le5mars;
            // This is the ambiguous case under en_US: the fixed day-first form wins over the
            // user's month-first format, so 5/3/2026 is 5 March and not 3 May.
            QTest::addRow("%s 5/3/2026", l) << l << "5/3/2026" << le5mars;
            QTest::addRow("%s avec l'heure", l) << l << "05/03/2026 14:30:05" << QDateTime(QDate(2026, 3, 5), QTime(14, 30, 5));
            QTest::addRow("%s date zero", l) << l << "30/12/1899" << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
            QTest::addRow("%s 15/03/2026", l) << l << "15/03/2026" << QDateTime(QDate(2026, 3, 15), QTime(0, 0));
            QTest::addRow("%s jour impossible", l) << l << "30/02/2026" << QDateTime();
            QTest::addRow("%s texte", l) << l << "jamais" << QDateTime();
        }
        // Values of earlier versions, in the user's short format.
        QTest::newRow("en_US ancien 3/5/26") << "en_US" << "3/5/26" << le5mars;
        QTest::newRow("en_US ancien 3/15/26 14:30") << "en_US" << "3/15/26 14:30" << QDateTime(QDate(2026, 3, 15), QTime(14, 30));
        // Read day first, this would need a month 15, so the fixed form fails and the en_US format
        // gives 15 March. By the same rule a four-digit 3/5/2026 would read as 3 May, since the
        // fixed form already accepts it.
        QTest::newRow("en_US ancien a quatre chiffres") << "en_US" << "3/15/2026" << QDateTime(QDate(2026, 3, 15), QTime(0, 0));
        QTest::newRow("de_DE ancien 05.03.26") << "de_DE" << "05.03.26" << le5mars;
        // Two-digit years get 2000 added whatever their size, so 99 becomes 2099 and not 1999.
        QTest::newRow("de_DE ancien 5.3.99") << "de_DE" << "5.3.99" << QDateTime(QDate(2099, 3, 5), QTime(0, 0));
        QTest::newRow("de_DE ancien a quatre chiffres") << "de_DE" << "05.03.2026" << le5mars;
        QTest::newRow("de_DE ancien impossible") << "de_DE" << "31.02.26" << QDateTime();
        QTest::newRow("it_IT ancien 05/03/26") << "it_IT" << "05/03/26" << le5mars;
        QTest::newRow("ja_JP ancien") << "ja_JP" << "2026/03/05" << le5mars;
        QTest::newRow("fr_FR deux chiffres") << "fr_FR" << "05/03/26" << le5mars;
        // Under fr_FR the older user format has the same day-first order as the fixed one, so the
        // fallback cannot rescue a month-first value here as it does under en_US.
        QTest::newRow("fr_FR ordre americain") << "fr_FR" << "03/15/2026" << QDateTime();
        QTest::newRow("fr_FR ISO") << "fr_FR" << "2026-03-05" << QDateTime();
    }
    void dateSelonLaLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, valeur);
        QFETCH(QDateTime, attendu);
        // Must come before the read, since the fallback format comes from the default locale.
        // cleanup() restores French even if a check below ends the test.
        QLocale::setDefault(QLocale(locale));
        ProfileFile ini(prepare("[DATEMAJ]\nMAJLE=" + valeur.toUtf8() + "\n"));
        const QDateTime defaut(QDate(2001, 2, 3), QTime(4, 5, 6));
        QCOMPARE(ini.readDateTime("DATEMAJ", "MAJLE", defaut), attendu.isValid() ? attendu : defaut);
        // lireDateParametres() parses by the same rules but takes no default: an unreadable text
        // gives an invalid QDateTime, which is compared directly with the row's value.
        QCOMPARE(lireDateParametres(valeur), attendu);

        // Written back in the fixed form, which reads the same date under any locale.
        if (!attendu.isValid())
            return;
        QVERIFY(ini.writeDateTime("DATEMAJ", "MAJLE", attendu));
        // The expected text is put together without QLocale and without the function under test.
        // Day and month are padded to two digits, so 5 March 2026 becomes 05/03/2026.
        const QString texte = QStringLiteral("%1/%2/%3").arg(attendu.date().day(), 2, 10, QChar('0'))
                                  .arg(attendu.date().month(), 2, 10, QChar('0')).arg(attendu.date().year());
        QCOMPARE(lireFichier(ini.path()), ("[DATEMAJ]\nMAJLE=" + texte + "\n").toUtf8());
        QCOMPARE(texteDateParametres(attendu.date()), texte);
        for (const char* autre : {"fr_FR", "en_US", "de_DE", "it_IT", "ja_JP"}) {
            QLocale::setDefault(QLocale(QString::fromLatin1(autre)));
            // writeDateTime stores the date alone, so a row that read 14:30:05 comes back at
            // midnight. Comparing with attendu itself would fail for the rows that have a time.
            QCOMPARE(ini.readDateTime("DATEMAJ", "MAJLE", defaut), attendu.date().startOfDay());
        }
    }

    void enumeration()
    {
        const ProfileFile ini(prepare("; tete\nX=0\n[REP]\nINSTALL=a\nPROG=b\n; DEVIS=c\n"
                                      "[table]\nDEVIS=d\n[Rep]\ninstall=e\nDEVIS=f\n[VIDE]\n"));
        // REP and Rep differ only in case and count as one section, listed once under its first
        // spelling. The empty section VIDE is listed too, while X=0 above the first header creates
        // no section.
        QCOMPARE(ini.sections(), QStringList({"REP", "table", "VIDE"}));
        // The keys come in file order from both REP blocks. "install" repeats INSTALL in another
        // case and is dropped. DEVIS comes from the second block, not from the commented line in
        // the first.
        QCOMPARE(ini.keys("rep"), QStringList({"INSTALL", "PROG", "DEVIS"}));
        QCOMPARE(ini.keys("TABLE"), QStringList({"DEVIS"}));
        QVERIFY(ini.keys("VIDE").isEmpty());
        QVERIFY(ini.keys("ABSENTE").isEmpty());
        QVERIFY(ini.sectionExists("Table"));
        QVERIFY(ini.sectionExists("VIDE"));
        QVERIFY(!ini.sectionExists("DATEMAJ"));
        QVERIFY(!ProfileFile(fichier("absent.ini")).sectionExists("REP"));
        QVERIFY(ProfileFile(fichier("absent.ini")).sections().isEmpty());
    }

    // ---------------------------------------------------------------- writing

    // The whole file after one write, byte for byte: only the line of the key changes
    // (or the new lines appear), everything else stays as it was.
    void ecritureExacte_data()
    {
        QTest::addColumn<QByteArray>("avant");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("cle");
        QTest::addColumn<QString>("valeur");
        QTest::addColumn<QByteArray>("apres");

        // A file with something to lose on most lines: CRLF ends, an unknown line, blanks around
        // an equals sign and after a value, an indented comment, and a comment and empty line
        // between two sections. A rewrite that normalised any of this would show in the byte
        // comparison.
        const QByteArray fichierType =
            "; Réglages de Vir Udorararir\r\n"
            "[REP]\r\n"
            "INSTALL=C:\\ZAV_ENT\r\n"
            "ligne inconnue\r\n"
            "\r\n"
            "[PARAMETRES]\r\n"
            "ENT = Ancienne SA   \r\n"
            "  ; commentaire garde\r\n"
            "SIRET=123\r\n"
            "; avant la section suivante\r\n"
            "\r\n"
            "[DATEMAJ]\r\n"
            "MOISMAJ=3\r\n";
        // Derives the expected file from the one change a row describes. The assertion matters in
        // debug builds: a fragment with a typing error would otherwise replace nothing, and the
        // row would expect an unchanged file.
        auto remplace = [&](const QByteArray& de, const QByteArray& par) {
            QByteArray r = fichierType;
            Q_ASSERT(r.contains(de));
            return r.replace(de, par);
        };

        QTest::newRow("cle existante")
            << fichierType << "PARAMETRES" << "SIRET" << "456"
            << remplace("SIRET=123\r\n", "SIRET=456\r\n");
        QTest::newRow("noms sans casse, orthographe du fichier gardee")
            << fichierType << "parametres" << "siret" << "456"
            << remplace("SIRET=123\r\n", "SIRET=456\r\n");
        // What stands before the value is kept, including the blanks around the equals sign, but
        // the blanks after the old value go with it. With an empty new value, in the next row, the
        // blank after the sign goes too.
        QTest::newRow("blancs autour de egal gardes")
            << fichierType << "PARAMETRES" << "ENT" << "Nouvelle SARL"
            << remplace("ENT = Ancienne SA   \r\n", "ENT = Nouvelle SARL\r\n");
        QTest::newRow("valeur vide")
            << fichierType << "PARAMETRES" << "ENT" << ""
            << remplace("ENT = Ancienne SA   \r\n", "ENT =\r\n");
        // The new key goes right after the last key of its section, not at the section's end.
        // STYLE therefore lands above the comment and the empty line that lead up to [DATEMAJ].
        QTest::newRow("nouvelle cle apres la derniere cle de sa section")
            << fichierType << "PARAMETRES" << "STYLE" << "3"
            << remplace("SIRET=123\r\n", "SIRET=123\r\nSTYLE=3\r\n");
        // With no key to follow, the new line goes directly under the header, ahead of the
        // comments in the section.
        QTest::newRow("nouvelle cle dans une section sans cle")
            << QByteArray("[TABLE]\n; rien\n[REP]\nPROG=x\n") << "TABLE" << "RENO" << "1"
            << QByteArray("[TABLE]\nRENO=1\n; rien\n[REP]\nPROG=x\n");
        // New lines take the line ending the file already uses, CRLF here. An empty or absent file
        // gets LF, as the rows further down show.
        QTest::newRow("nouvelle section a la fin")
            << fichierType << "TABLE" << "DEVIS" << "D:\\DEVIS\\14 0010"
            << fichierType + "[TABLE]\r\nDEVIS=D:\\DEVIS\\14 0010\r\n";
        // The unfinished last line must be closed before anything is appended; otherwise the
        // header would be glued on as PROG=x[TABLE] and become part of the value.
        QTest::newRow("fichier sans fin de ligne finale")
            << QByteArray("[REP]\nPROG=x") << "TABLE" << "RENO" << "0"
            << QByteArray("[REP]\nPROG=x\n[TABLE]\nRENO=0\n");
        QTest::newRow("derniere cle sans fin de ligne")
            << QByteArray("[REP]\nPROG=x") << "rep" << "INSTALL" << "y"
            << QByteArray("[REP]\nPROG=x\nINSTALL=y\n");
        QTest::newRow("fichier vide")
            << QByteArray() << "TABLE" << "RENO" << "1" << QByteArray("[TABLE]\nRENO=1\n");
        QTest::newRow("fichier absent")
            << kAbsent << "TABLE" << "RENO" << "1" << QByteArray("[TABLE]\nRENO=1\n");
        QTest::newRow("cle avant toute section non touchee")
            << QByteArray("RENO=9\n[TABLE]\n") << "TABLE" << "RENO" << "1"
            << QByteArray("RENO=9\n[TABLE]\nRENO=1\n");
        QTest::newRow("commentaire de meme nom non touche")
            << QByteArray("[TABLE]\n;RENO=9\n") << "TABLE" << "RENO" << "1"
            << QByteArray("[TABLE]\nRENO=1\n;RENO=9\n");
        // The key is changed in the second block because that is where a read finds it. Adding y
        // to the first block would leave two values for one key.
        QTest::newRow("section repetee: la cle la ou elle est lue")
            << QByteArray("[A]\nx=1\n[B]\n[A]\ny=2\n") << "A" << "y" << "3"
            << QByteArray("[A]\nx=1\n[B]\n[A]\ny=3\n");
        QTest::newRow("section repetee: nouvelle cle dans le premier bloc")
            << QByteArray("[A]\nx=1\n[B]\n[A]\ny=2\n") << "A" << "z" << "4"
            << QByteArray("[A]\nx=1\nz=4\n[B]\n[A]\ny=2\n");
        // CR and LF are each turned into one space, so the CRLF after X leaves two spaces and the
        // lone CR before Y leaves one. Without this the value would add a section and a key of its
        // own to the file.
        QTest::newRow("saut de ligne dans la valeur")
            << QByteArray("[P]\nENT=a\n") << "P" << "ENT" << "X\r\n[REP]\nPROG=pirate\rY"
            << QByteArray("[P]\nENT=X  [REP] PROG=pirate Y\n");
        // Section and key names get the same treatment: "P\n[Q" becomes "P [Q" and is then put
        // between brackets, which gives the odd but single header line [P [Q].
        QTest::newRow("saut de ligne dans les noms")
            << QByteArray() << "P\n[Q" << "A\nB" << "v"
            << QByteArray("[P [Q]\nA B=v\n");
        QTest::newRow("texte accentue en UTF-8")
            << QByteArray("[P]\nENT=x\n") << "P" << "ENT" << "Société Générale €"
            << QByteArray("[P]\nENT=Société Générale €\n");
        QTest::newRow("BOM UTF-8 garde")
            << QByteArray("\xEF\xBB\xBF[P]\nENT=x\n") << "P" << "SIRET" << "é"
            << QByteArray("\xEF\xBB\xBF[P]\nENT=x\nSIRET=é\n");
        // A write converts the whole file, not just the changed line. Adding UTF-8 text to
        // Windows-1252 lines would make a mix that no single decoding reads correctly. No byte
        // order mark is added.
        QTest::newRow("Windows-1252 reecrit en UTF-8")
            << QByteArray("[P]\nENT=Mod\xE9lisation \x80\n") << "P" << "SIRET" << "1"
            << QByteArray("[P]\nENT=Modélisation €\nSIRET=1\n");
        // A file with a UTF-16 mark keeps its encoding and byte order, unlike the Windows-1252
        // one. The line ends must be written as two-byte units as well, which the exact comparison
        // checks.
        QTest::newRow("UTF-16 LE garde")
            << utf16("[P]\r\nENT=x\r\n", true) << "P" << "ENT" << "Modélisation"
            << utf16("[P]\r\nENT=Modélisation\r\n", true);
        QTest::newRow("UTF-16 BE garde")
            << utf16("[P]\nENT=x\n", false) << "P" << "SIRET" << "€"
            << utf16("[P]\nENT=x\nSIRET=€\n", false);
    }
    void ecritureExacte()
    {
        QFETCH(QByteArray, avant);
        QFETCH(QString, section);
        QFETCH(QString, cle);
        QFETCH(QString, valeur);
        QFETCH(QByteArray, apres);
        ProfileFile ini(prepare(avant));
        QVERIFY(ini.writeString(section, cle, valeur));
        QCOMPARE(lireFichier(ini.path()), apres);
    }

    // Whatever the value, it comes back as the only key added: no line break gets through.
    void sautDeLigneNeCreeRien_data()
    {
        QTest::addColumn<QString>("valeur");
        QTest::newRow("LF") << "a\nINTRUS=1";
        QTest::newRow("CR") << "a\rINTRUS=1";
        QTest::newRow("CRLF et section") << "a\r\n[INTRUS]\r\nINTRUS=1";
        // The line break becomes a trailing space in the file, and reading trims it, so the value
        // comes back as plain "a". The test trims its expected text for this reason.
        QTest::newRow("fin de ligne finale") << "a\n";
    }
    void sautDeLigneNeCreeRien()
    {
        QFETCH(QString, valeur);
        ProfileFile ini(prepare("[P]\nENT=x\n"));
        QVERIFY(ini.writeString("P", "SIRET", valeur));
        // Reading the value back is not enough to show that nothing else was added, so the
        // sections and keys are listed as well: a break that got through would appear here as
        // INTRUS.
        QCOMPARE(ini.sections(), QStringList({"P"}));
        QCOMPARE(ini.keys("P"), QStringList({"ENT", "SIRET"}));
        QString attendu = valeur;
        attendu.replace('\r', ' ').replace('\n', ' ');
        QCOMPARE(ini.readString("P", "SIRET"), attendu.trimmed());
    }

    void ecritureTypee()
    {
        // Starts without a file: the first write creates it, and the later ones append sections in
        // the order they are first used.
        ProfileFile ini(prepare(kAbsent));
        QVERIFY(ini.writeInteger("DATEMAJ", "MOISMAJ", 11));
        QVERIFY(ini.writeInteger("PARAMETRES", "STYLE", -2));
        QVERIFY(ini.writeBool("TABLE", "RENO", true));
        QVERIFY(ini.writeBool("TABLE", "AJOUT", false));
        // The time 14:30 is dropped on writing, so the read further down expects midnight of the
        // same day.
        QVERIFY(ini.writeDateTime("DATEMAJ", "MAJLE", QDateTime(QDate(2024, 3, 5), QTime(14, 30))));
        QVERIFY(ini.writeDateTime("DATEMAJ", "ZERO", QDateTime(QDate(1899, 12, 30), QTime(0, 0))));
        QCOMPARE(lireFichier(ini.path()),
                 QByteArray("[DATEMAJ]\nMOISMAJ=11\nMAJLE=05/03/2024\nZERO=30/12/1899\n"
                            "[PARAMETRES]\nSTYLE=-2\n[TABLE]\nRENO=1\nAJOUT=0\n"));
        QCOMPARE(ini.readInteger("DATEMAJ", "MOISMAJ", 0), 11);
        QCOMPARE(ini.readBool("TABLE", "RENO", false), true);
        QCOMPARE(ini.readBool("TABLE", "AJOUT", true), false);
        QCOMPARE(ini.readDateTime("DATEMAJ", "MAJLE", QDateTime()), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
        QCOMPARE(ini.readDateTime("DATEMAJ", "ZERO", QDateTime()), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    }

    // No copy is kept between calls: each object sees what the others, or another program,
    // wrote in between.
    void aucunCache()
    {
        const QString chemin = prepare("[P]\nENT=a\n");
        ProfileFile un(chemin), deux(chemin);
        QCOMPARE(deux.readString("P", "ENT"), QString("a"));
        QVERIFY(un.writeString("P", "ENT", "b"));
        QCOMPARE(deux.readString("P", "ENT"), QString("b"));
        // Writes the file behind the back of both objects, as another program would.
        QVERIFY(ecrireFichier(chemin, "[P]\nENT=b\n; ajout externe\nAUTRE=c\n"));
        // This write must start from the file as it is now. If deux worked from what it read
        // earlier, the external comment and AUTRE would be erased.
        QVERIFY(deux.writeString("P", "SIRET", "1"));
        QCOMPARE(lireFichier(chemin), QByteArray("[P]\nENT=b\n; ajout externe\nAUTRE=c\nSIRET=1\n"));
        QCOMPARE(un.readString("P", "AUTRE"), QString("c"));
    }

    // The new content is complete in its copy before the file is touched; when the rename
    // fails, the old file stays whole, the copy is cleaned away and the write says so.
    void renommageEchoue()
    {
        const QByteArray ancien = "[P]\nENT=ancien\n; garde\n";
        const QString chemin = prepare(ancien);
        QString copieVue;
        QByteArray contenuCopie, fichierPendant;
        // The hook is called with the finished copy and the target, just before the rename.
        // Reading both at that moment shows that the copy holds the complete new text while the
        // settings file is still untouched.
        ProfileFile::setAvantRemplacement([&](const QString& copie, const QString& fichier) {
            copieVue = copie;
            contenuCopie = lireFichier(copie);
            fichierPendant = lireFichier(fichier);
            QFile::remove(copie); // the rename now fails for real
        });
        ProfileFile ini(chemin);
        QVERIFY(!ini.writeString("P", "ENT", "nouveau"));
        // The copy lies beside its target so that the rename stays within one file system, where
        // it can replace the file in one step.
        QCOMPARE(QFileInfo(copieVue).absolutePath(), QFileInfo(chemin).absolutePath());
        QCOMPARE(contenuCopie, QByteArray("[P]\nENT=nouveau\n; garde\n"));
        QCOMPARE(fichierPendant, ancien);
        QCOMPARE(lireFichier(chemin), ancien);
        // Hidden files are listed as well, so a leftover copy would be seen even if its name began
        // with a dot.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"ZAV_ENT.INI"}));

        // The same object must work again once the obstacle is gone: a failed write leaves no
        // state behind that blocks the next.
        ProfileFile::setAvantRemplacement({});
        QVERIFY(ini.writeString("P", "ENT", "nouveau"));
        QCOMPARE(lireFichier(chemin), QByteArray("[P]\nENT=nouveau\n; garde\n"));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"ZAV_ENT.INI"}));
    }

    // Several keys in one replacement: all of them land, in order, or none when the file
    // cannot be replaced.
    void ecritureGroupee()
    {
        const QByteArray avant = "[PARAMETRES]\r\nENT=Ancienne SA\r\n; garde\r\n[DATEMAJ]\r\nMOISMAJ=3\r\n";
        ProfileFile ini(prepare(avant));
        const QList<std::pair<QString, QString>> valeurs{{"ENT", "Nouvelle SARL"}, {"SIRET", "456"}, {"STYLE", "2"}};
        // Counts replacements, not keys. The first attempt fails and the second succeeds, so the
        // value 2 checked below shows that three keys cost one replacement per call.
        int remplacements = 0;
        ProfileFile::setAvantRemplacement([&](const QString& copie, const QString&) {
            if (++remplacements == 1)
                QFile::remove(copie);
        });
        QVERIFY(!ini.writeStrings("PARAMETRES", valeurs));
        QCOMPARE(lireFichier(ini.path()), avant);
        QVERIFY(ini.writeStrings("PARAMETRES", valeurs));
        QCOMPARE(remplacements, 2);
        QCOMPARE(lireFichier(ini.path()),
                 QByteArray("[PARAMETRES]\r\nENT=Nouvelle SARL\r\nSIRET=456\r\nSTYLE=2\r\n; garde\r\n"
                            "[DATEMAJ]\r\nMOISMAJ=3\r\n"));
        QVERIFY(ini.writeStrings("TABLE", {{"DEVIS", "/d/A"}, {"TABLE", "D2"}}));
        QVERIFY(lireFichier(ini.path()).endsWith("MOISMAJ=3\r\n[TABLE]\r\nDEVIS=/d/A\r\nTABLE=D2\r\n"));
        // A key without a name refuses the whole write.
        const QByteArray ecrit = lireFichier(ini.path());
        // The valid pair comes first on purpose: ENT must not be written before the blank name
        // after it is noticed. An empty list also reports failure, and neither call changes the
        // file.
        QVERIFY(!ini.writeStrings("PARAMETRES", {{"ENT", "x"}, {" ", "y"}}));
        QVERIFY(!ini.writeStrings("PARAMETRES", {}));
        QCOMPARE(lireFichier(ini.path()), ecrit);
    }

    // `devis installer` writes INSTALL, PROG and DEVIS together: whichever replacement of the
    // settings file fails, the section is either the old one whole, with the error, or the
    // new one whole.
    void installationSansEtatIntermediaire_data()
    {
        QTest::addColumn<int>("echec");   // number of the replacement that fails
        QTest::newRow("premiere ecriture") << 1;
        QTest::newRow("deuxieme ecriture") << 2;
        QTest::newRow("troisieme ecriture") << 3;
    }
    void installationSansEtatIntermediaire()
    {
        QFETCH(int, echec);
        // A folder of its own keeps the installation's files out of m_dir, whose contents other
        // tests list.
        QTemporaryDir dir;
        const QString prog = dir.filePath("prog");
        QVERIFY(QDir().mkpath(prog));
        // The installer finds its settings file through the program folder, so this must be set
        // before installer() runs, or it would work on the folder of the test executable.
        ProgramFile::setFolder(prog);
        const QString chemin = prog + "/ZAV_ENT.INI";
        const QByteArray avant = "[REP]\nINSTALL=/ancienne\nPROG=/ancien\nDEVIS=/ancienne/DEVIS\n[PARAMETRES]\nENT=Dupont\n";
        QVERIFY(ecrireFichier(chemin, avant));
        int remplacements = 0;
        ProfileFile::setAvantRemplacement([&](const QString& copie, const QString&) {
            // Makes the replacement with the row's number fail for real by taking away its copy.
            // If the installer makes fewer replacements than that, nothing fails and the row
            // checks the successful outcome.
            if (++remplacements == echec)
                QFile::remove(copie);
        });
        const QString install = dir.filePath("ZAV_ENT");
        QString erreur;
        // The error is caught rather than left to end the test, because the state of the file
        // after a failure is what matters here.
        try {
            Installation::installer(install);
        } catch (const EngineError& e) {
            erreur = e.message();
        }
        ProfileFile::setAvantRemplacement({});
        // At least one replacement must happen, so the first row has to produce this message. The
        // other rows may or may not fail, depending on how many replacements the installer makes,
        // and are judged by the branches below.
        if (echec == 1)
            QCOMPARE(erreur, "Impossible d'écrire le fichier de paramètres " + chemin + ".");
        const ProfileFile ini(chemin);
        if (!erreur.isEmpty()) {
            // After an error the entire file must be byte for byte the old one, not merely the
            // [REP] section.
            QCOMPARE(lireFichier(chemin), avant);
            return;
        }
        QCOMPARE(QStringList({ini.readString("REP", "INSTALL"), ini.readString("REP", "PROG"), ini.readString("REP", "DEVIS")}),
                 QStringList({install, prog, install + "/DEVIS"}));
        QCOMPARE(ini.readString("PARAMETRES", "ENT"), QString("Dupont"));
    }

    // The demonstration names no update server; a server already named stays.
    void installationSansServeurDeMiseAJour_data()
    {
        QTest::addColumn<QByteArray>("avant");
        QTest::addColumn<QString>("serveur");
        QTest::newRow("aucun réglage") << QByteArray() << QString("");
        QTest::newRow("serveur déjà nommé") << QByteArray("[maj]\nserveur=https://maj.example.fr\n")
                                            << QString("https://maj.example.fr");
    }
    void installationSansServeurDeMiseAJour()
    {
        QFETCH(QByteArray, avant);
        QFETCH(QString, serveur);
        QTemporaryDir dir;
        const QString prog = dir.filePath("prog");
        QVERIFY(QDir().mkpath(prog));
        ProgramFile::setFolder(prog);
        if (!avant.isEmpty())
            QVERIFY(ecrireFichier(prog + "/ZAV_ENT.INI", avant));
        Installation::installer(dir.filePath("ZAV_ENT"));
        ProgramFile::setFolder(QString());
        const ProfileFile ini(prog + "/ZAV_ENT.INI");
        // A key that the installer creates is spelled SERVEUR, while one already present keeps its
        // lower-case spelling and is not doubled. The section name is matched without regard to
        // case.
        QCOMPARE(ini.keys("MAJ"), QStringList({avant.isEmpty() ? "SERVEUR" : "serveur"}));
        // The default tells a key that is present but empty from one that is missing: with no
        // server named, the key must exist and read as "", not as "<absent>".
        QCOMPARE(ini.readString("MAJ", "SERVEUR", "<absent>"), serveur);
    }

    void ecritureImpossible_data()
    {
        QTest::addColumn<QString>("relatif");
        QTest::newRow("dossier absent") << "absent/ZAV_ENT.INI";
        // The path names an existing folder, so the replacement itself cannot succeed, whereas in
        // the row above the parent folder is missing.
        QTest::newRow("chemin d'un dossier") << "dossier";
    }
    void ecritureImpossible()
    {
        QFETCH(QString, relatif);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("dossier"));
        ProfileFile ini(dir.filePath(relatif));
        QVERIFY(!ini.writeString("P", "ENT", "x"));
        // A failed write must not create the missing parent folder, and the listing below shows
        // that no temporary copy is left beside the target either.
        QVERIFY(!QFileInfo::exists(dir.filePath("absent")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"dossier"}));
        QCOMPARE(ini.readString("P", "ENT", "d"), QString("d"));
    }

    void ecritureSansNom()
    {
        ProfileFile ini(prepare("[P]\nENT=x\n"));
        // An empty section name and a blank key name are both refused before the file is touched.
        // Names are trimmed, so a single space counts as no name.
        QVERIFY(!ini.writeString("", "ENT", "y"));
        QVERIFY(!ini.writeString("P", " ", "y"));
        QCOMPARE(lireFichier(ini.path()), QByteArray("[P]\nENT=x\n"));
    }

    // Replacing the file must not change who may read it, nor turn a link into a file.
    void droitsEtLiens()
    {
        const QString chemin = prepare("[P]\nENT=x\n");
        // The User flags are listed beside the Owner flags because QFile::permissions() also
        // reports the rights of the current user. Without them the exact comparison after the
        // write would fail even with unchanged rights.
        const auto droits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                          | QFileDevice::WriteUser | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(chemin, droits));
        ProfileFile ini(chemin);
        QVERIFY(ini.writeString("P", "ENT", "y"));
        QCOMPARE(QFile::permissions(chemin), droits);

        const QString lien = fichier("lien.ini");
        QFile::remove(lien);
        QVERIFY(QFile::link(chemin, lien));
        ProfileFile parLien(lien);
        // Renaming a copy onto the link's own path would replace the link with a regular file and
        // leave the target at its old content. The checks below require the opposite: the link
        // survives and the target changes.
        QVERIFY(parLien.writeString("P", "SIRET", "1"));
        QVERIFY(QFileInfo(lien).isSymLink());
        QCOMPARE(lireFichier(chemin), QByteArray("[P]\nENT=y\nSIRET=1\n"));
        // Removes the link so that the shared folder holds no extra entry for later tests.
        QFile::remove(lien);
    }

    // ---------------------------------------------------------------- list files

    void decodage_data()
    {
        QTest::addColumn<QByteArray>("octets");
        QTest::addColumn<QString>("texte");
        QTest::newRow("ASCII") << QByteArray("m2") << "m2";
        QTest::newRow("UTF-8") << QByteArray("Modélisation €") << "Modélisation €";
        // A character outside the basic plane takes four bytes in UTF-8 and becomes a surrogate
        // pair in the QString.
        QTest::newRow("UTF-8 quatre octets") << QByteArray("\xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBFModélisation") << "Modélisation";
        QTest::newRow("UTF-16 LE") << utf16("Modélisation €", true) << "Modélisation €";
        QTest::newRow("UTF-16 BE") << utf16("Modélisation €", false) << "Modélisation €";
        QTest::newRow("1252 e accent") << QByteArray("Mod\xE9lisation") << "Modélisation";
        QTest::newRow("1252 euro") << QByteArray("\x80") << "€";
        // In this range Windows-1252 differs from Latin-1, which has control characters there. A
        // decoder using plain Latin-1 would pass the accent row above but fail here.
        QTest::newRow("1252 zone 80-9F")
            << QByteArray("\x8C\x9C\x92\x93\x94\x96\x97\x85\x8A\x9F")
            << QString::fromUtf16(u"Œœ’“”–—…ŠŸ");
        // Windows-1252 assigns no character to these five bytes. They map to the code points of
        // the same number, so no byte is lost or replaced by a question mark.
        QTest::newRow("1252 non assignes") << QByteArray("\x81\x8D\x8F\x90\x9D")
                                           << QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D");
        QTest::newRow("1252 Latin-1") << QByteArray("\xA0\xC7\xFF") << QString::fromUtf16(u"\u00A0Çÿ");
        // One invalid sequence makes the whole text Windows-1252. The lone lead byte C3 therefore
        // reads as Ã instead of being dropped or replaced.
        QTest::newRow("UTF-8 tronque") << QByteArray("ab\xC3") << QString::fromUtf16(u"abÃ");
        // An overlong form, a surrogate and a code above 10FFFF follow the bit pattern of UTF-8
        // but are not valid in it. Here and in the next two rows the bytes are read one by one as
        // Windows-1252: C0 AF gives À¯.
        QTest::newRow("UTF-8 surlong") << QByteArray("\xC0\xAF") << QString::fromUtf16(u"À¯");
        QTest::newRow("UTF-8 surrogate") << QByteArray("\xED\xA0\x80") << QString::fromUtf16(u"í\u00A0€");
        QTest::newRow("UTF-8 au-dela de 10FFFF") << QByteArray("\xF4\x90\x80\x80")
                                                  << QString::fromUtf16(u"ô\u0090€€");
        QTest::newRow("vide") << QByteArray() << "";
    }
    void decodage()
    {
        QFETCH(QByteArray, octets);
        QFETCH(QString, texte);
        QCOMPARE(decodeTexte(octets), texte);
    }

    void lectureListe_data()
    {
        QTest::addColumn<QByteArray>("octets");
        QTest::addColumn<QStringList>("lignes");
        // A final line end closes the last line and does not open an empty one after it: three
        // lines, not four. The result is the same with CRLF, and without a final end.
        QTest::newRow("LF et fin finale") << QByteArray("u\nm2\nml\n") << QStringList{"u", "m2", "ml"};
        QTest::newRow("CRLF et fin finale") << QByteArray("u\r\nm2\r\nml\r\n") << QStringList{"u", "m2", "ml"};
        QTest::newRow("sans fin finale") << QByteArray("u\r\nm2") << QStringList{"u", "m2"};
        QTest::newRow("CR seuls") << QByteArray("u\rm2\r") << QStringList{"u", "m2"};
        // Empty lines count, as the position of a line may matter to the caller. The last line
        // feed ends the second empty line, so the list has four entries and not five.
        QTest::newRow("lignes vides gardees") << QByteArray("u\n\nm2\n\n") << QStringList{"u", "", "m2", ""};
        QTest::newRow("blancs gardes") << QByteArray(" u \n") << QStringList{" u "};
        QTest::newRow("fichier vide") << QByteArray() << QStringList();
        // A lone line end is one empty line, unlike an empty file, which has none. CRLF counts as
        // a single end, otherwise there would be two.
        QTest::newRow("une fin de ligne") << QByteArray("\r\n") << QStringList{""};
        QTest::newRow("UTF-8 sans BOM") << QByteArray("Maçonnerie\nCharpente\n") << QStringList{"Maçonnerie", "Charpente"};
        QTest::newRow("UTF-8 avec BOM") << QByteArray("\xEF\xBB\xBFMaçonnerie\r\n") << QStringList{"Maçonnerie"};
        QTest::newRow("UTF-16 LE") << utf16("Modélisation\r\nm²\r\n", true) << QStringList{"Modélisation", "m²"};
        QTest::newRow("UTF-16 BE") << utf16("Modélisation\nm²", false) << QStringList{"Modélisation", "m²"};
        QTest::newRow("Windows-1252") << QByteArray("Mod\xE9lisation\r\n\x80\r\nm\xB2\r\n")
                                      << QStringList{"Modélisation", "€", "m²"};
    }
    void lectureListe()
    {
        QFETCH(QByteArray, octets);
        QFETCH(QStringList, lignes);
        const QString chemin = fichier("Unit.lst");
        QVERIFY(ecrireFichier(chemin, octets));
        // Starts at false so that the check proves that lireListe() sets it on success.
        // listeIllisible() starts from true for the opposite reason.
        bool ok = false;
        QCOMPARE(lireListe(chemin, &ok), lignes);
        QVERIFY(ok);
        QCOMPARE(lireListe(chemin), lignes);
    }

    void listeIllisible_data()
    {
        QTest::addColumn<QString>("relatif");
        QTest::newRow("absente") << "BNL.lst";
        QTest::newRow("dossier") << "dossier";
    }
    void listeIllisible()
    {
        QFETCH(QString, relatif);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("dossier"));
        bool ok = true;
        // An unreadable file and an empty one both give an empty list, so the flag is the sole way
        // for a caller to tell them apart.
        QVERIFY(lireListe(dir.filePath(relatif), &ok).isEmpty());
        QVERIFY(!ok);
    }

    // ---------------------------------------------------------------- program folder, TRorUzo

    void dossierProgramme()
    {
        QCOMPARE(ProgramFile::folder(), QCoreApplication::applicationDirPath());
        // The trailing slash is removed, so that adding "/ZAV_ENT.INI" does not produce a double
        // one.
        ProgramFile::setFolder(m_dir.path() + "/");
        QCOMPARE(ProgramFile::folder(), m_dir.path());
        QCOMPARE(cheminIniProgramme(), m_dir.path() + "/ZAV_ENT.INI");
        QCOMPARE(cheminIniProg("/opt/zav/prog"), QString("/opt/zav/prog/ZAV_ENT.INI"));
        // An empty PROG is the program's folder, not the root of the file system.
        QCOMPARE(cheminIniProg(QString()), m_dir.path() + "/ZAV_ENT.INI");
        QCOMPARE(cheminIniProg("  "), m_dir.path() + "/ZAV_ENT.INI");
        // The root is the exception to removing the slash: without it the path would be empty, and
        // an empty folder means the application's own.
        ProgramFile::setFolder("/");
        QCOMPARE(ProgramFile::folder(), QString("/"));
        ProgramFile::setFolder(QString());
        QCOMPARE(ProgramFile::folder(), QCoreApplication::applicationDirPath());
    }

    void rorUzo_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QStringList>("rep");     // Rep, Prog, Devis
        QTest::addColumn<QStringList>("devis");   // Rep, table, NomDevis, Data
        QTest::addColumn<QList<bool>>("drapeaux"); // Reno, Ajout, Quantite

        // A flag is true for any non-zero integer, so AJOUT=5 counts as set. NomDevis is not read
        // from the file: it is what remains of the [TABLE] folder after the [REP] one and the
        // slash.
        QTest::newRow("complet")
            << QByteArray("[REP]\nINSTALL=/srv/ZAV_ENT\nPROG=/opt/zav\nDEVIS=/srv/ZAV_ENT/DEVIS\n"
                          "[TABLE]\nDEVIS=/srv/ZAV_ENT/DEVIS/14 0010_3_CHARPENTE BOIS\nTABLE=D2\n"
                          "RENO=1\nAJOUT=5\nQUANTITE=0\nDATA=abc\n")
            << QStringList{"/srv/ZAV_ENT", "/opt/zav", "/srv/ZAV_ENT/DEVIS"}
            << QStringList{"/srv/ZAV_ENT/DEVIS/14 0010_3_CHARPENTE BOIS", "D2", "14 0010_3_CHARPENTE BOIS", "abc"}
            << QList<bool>{true, true, false};
        QTest::newRow("fichier absent")
            << kAbsent << QStringList{"", "", ""} << QStringList{"", "", "", ""}
            << QList<bool>{false, false, false};
        // Flags default to false, so the unreadable "oui" and the empty value both leave them
        // unset.
        QTest::newRow("sections en minuscules, drapeaux illisibles")
            << QByteArray("[rep]\ndevis=/d\n[table]\ndevis=/d/Q1\nreno=oui\najout=\n")
            << QStringList{"", "", "/d"} << QStringList{"/d/Q1", "", "Q1", ""}
            << QList<bool>{false, false, false};
        // The name is cut by length without comparing the paths. /srv/DEVIS has 10 characters, so
        // 11 are skipped, the extra one being the slash, and /home/paul/XY leaves XY although it
        // lies elsewhere.
        QTest::newRow("dossier hors du magasin: nom coupe a la longueur")
            << QByteArray("[REP]\nDEVIS=/srv/DEVIS\n[TABLE]\nDEVIS=/home/paul/XY\n")
            << QStringList{"", "", "/srv/DEVIS"} << QStringList{"/home/paul/XY", "", "XY", ""}
            << QList<bool>{false, false, false};
        // The cut starts beyond the end of the shorter path, which must give an empty name rather
        // than an error or the whole path.
        QTest::newRow("dossier plus court que le magasin")
            << QByteArray("[REP]\nDEVIS=/srv/ZAV_ENT/DEVIS\n[TABLE]\nDEVIS=/srv\n")
            << QStringList{"", "", "/srv/ZAV_ENT/DEVIS"} << QStringList{"/srv", "", "", ""}
            << QList<bool>{false, false, false};
        // With an empty store folder the length is 0 and one character is still skipped, so /Q1
        // gives Q1.
        QTest::newRow("magasin vide")
            << QByteArray("[TABLE]\nDEVIS=/Q1\n")
            << QStringList{"", "", ""} << QStringList{"/Q1", "", "Q1", ""}
            << QList<bool>{false, false, false};
    }
    void rorUzo()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(QStringList, rep);
        QFETCH(QStringList, devis);
        QFETCH(QList<bool>, drapeaux);
        prepare(contenu);
        // TRorUzo is given no path: it looks for the settings file in the program folder, so this
        // must be set before Execute().
        ProgramFile::setFolder(m_dir.path());

        TRorUzo dir;
        dir.Execute();
        QCOMPARE(QStringList({dir.Rep().Rep, dir.Rep().Prog, dir.Rep().Devis}), rep);
        QCOMPARE(QStringList({dir.Devis().Rep, dir.Devis().table, dir.Devis().NomDevis, dir.Devis().Data}), devis);
        QCOMPARE(QList<bool>({dir.Devis().Reno, dir.Devis().Ajout, dir.Devis().Quantite}), drapeaux);
    }

    // The component holds what the last Execute read, and only that.
    void rorUzoCycle()
    {
        ProgramFile::setFolder(m_dir.path());
        ProfileFile ini(prepare("[REP]\nDEVIS=/d\n[TABLE]\nDEVIS=/d/A\nTABLE=D1\nRENO=1\n"));

        TRorUzo dir;
        QVERIFY(dir.Devis().table.isEmpty()); // creation reads nothing
        QVERIFY(!dir.Devis().Reno);
        QVERIFY(!dir.Lire());

        dir.setLire(false); // stores false, reads nothing
        QVERIFY(dir.Devis().table.isEmpty());

        // Setting the property to true acts as a command: it performs the read, and the property
        // itself still reads false afterwards.
        dir.setLire(true);
        QVERIFY(!dir.Lire());
        QCOMPARE(dir.Devis().table, QString("D1"));
        QCOMPARE(dir.Devis().NomDevis, QString("A"));
        QVERIFY(dir.Devis().Reno);

        // Section TABLE rewritten: the copy stays stale until the next Execute.
        QVERIFY(ini.writeString("TABLE", "DEVIS", "/d/B"));
        QVERIFY(ini.writeString("TABLE", "TABLE", "D7"));
        QVERIFY(ini.writeBool("TABLE", "RENO", false));
        QCOMPARE(dir.Devis().table, QString("D1"));
        dir.Execute();
        QCOMPARE(dir.Devis().table, QString("D7"));
        QCOMPARE(dir.Devis().NomDevis, QString("B"));
        QVERIFY(!dir.Devis().Reno);

        // Keys removed from the file fall back to their defaults.
        prepare("[REP]\nDEVIS=/d\n");
        // Execute() must overwrite every field, also for keys that are gone. Otherwise the folder
        // and table of the previous file would linger in the component.
        dir.Execute();
        QVERIFY(dir.Devis().table.isEmpty());
        QVERIFY(dir.Devis().Rep.isEmpty());
        QCOMPARE(dir.Rep().Devis, QString("/d"));

        // Another program folder, another file.
        QTemporaryDir autre;
        // The folder is looked up at each Execute(), not stored at creation, so the same component
        // follows the change. The new file has no [REP] section, and the /d read before must
        // therefore disappear.
        ProgramFile::setFolder(autre.path());
        QVERIFY(ecrireFichier(autre.filePath("ZAV_ENT.INI"), "[TABLE]\nTABLE=D9\n"));
        dir.Execute();
        QCOMPARE(dir.Devis().table, QString("D9"));
        QVERIFY(dir.Rep().Devis.isEmpty());
    }
};

// The guiless variant creates a QCoreApplication, which applicationDirPath() needs, and requires
// no display. The .moc file is included below because a Q_OBJECT class declared in a .cpp file has
// its generated code compiled there.
QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
