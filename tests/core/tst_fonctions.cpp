/*
 * Runs Qt Test checks on number reading and formatting, SQL text preparation, file copy and size,
 * version stamps read from ELF programs, and an event-processing wait. Most tests come in pairs: a
 * `_data` slot fills a table and the slot of the same base name runs once per row, fetching
 * columns by name. The expected texts assume the French default locale set before the first test,
 * and the file tests share one temporary folder. ELF inputs are built in memory by the helpers at
 * the top, then written to that folder so the reader sees an ordinary file.
 */
#include "Fichiers.h"
#include "util/Fonctions_Orvane.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <limits>

namespace {

// A small ELF file: section 0, the section-name table, a ".text" that holds a copy of the
// version magic (a reader that scans bytes would take it), and the section under test.
struct ElfFactice {
    bool elf64 = true;
    // Governs the headers only. The bytes in `contenu` are copied as they are, so the caller must
    // encode them in the same order.
    bool petitBoutien = true;
    QByteArray nomSection = ".zav_version";
    QByteArray contenu;
    quint64 decalageContenu = 0; // added to the recorded offset of the section under test
    quint64 decalageTable = 0;   // added to the recorded offset of the section headers
};

// Writes the low `taille` bytes of `valeur` in the chosen byte order, first growing the array with
// zeros if the field would pass its end; it never shrinks it. For 300 (0x012C) on two bytes,
// little-endian gives 2C 01 and big-endian gives 01 2C.
void poser(QByteArray& octets, int position, quint64 valeur, int taille, bool petitBoutien)
{
    if (octets.size() < position + taille)
        octets.resize(position + taille, '\0');
    for (int i = 0; i < taille; ++i) {
        const int rang = petitBoutien ? i : taille - 1 - i;
        octets[position + i] = static_cast<char>((valeur >> (8 * rang)) & 0xFF);
    }
}

// Builds a stamp of the magic followed by four unsigned 16-bit numbers, 16 bytes in all with an
// eight-byte magic. The numbers start where the magic ends, so a magic of another length would
// shift them.
QByteArray tamponVersion(quint16 a, quint16 b, quint16 c, quint16 d, bool petitBoutien = true,
                         const QByteArray& magique = "ZAVVERS1")
{
    QByteArray t = magique;
    const int base = t.size();
    poser(t, base, a, 2, petitBoutien);
    poser(t, base + 2, b, 2, petitBoutien);
    poser(t, base + 4, c, 2, petitBoutien);
    poser(t, base + 6, d, 2, petitBoutien);
    return t;
}

// Lays the file out as header, names, decoy stamp, tested content, padding and section table,
// noting each position as it goes. The header fields that depend on the table are filled in last,
// once its position is known. With the default 64-bit settings and a 16-byte stamp, the names
// start at 64, the decoy at 94, the content at 110 and the table at 128, for 384 bytes in total.
QByteArray construireElf(const ElfFactice& e)
{
    const bool le = e.petitBoutien;
    const int tailleEntete = e.elf64 ? 64 : 52;
    const int tailleSection = e.elf64 ? 64 : 40;

    QByteArray f(tailleEntete, '\0');
    f[0] = '\x7f';
    f[1] = 'E';
    f[2] = 'L';
    f[3] = 'F';
    f[4] = e.elf64 ? 2 : 1;
    // Byte 4 gives the class (1 for 32 bits, 2 for 64) and byte 5 the byte order (1 for
    // little-endian, 2 for big-endian). A reader needs both before it can locate or decode any
    // wider field.
    f[5] = le ? 1 : 2;
    f[6] = 1;

    // The explicit length 17 keeps the embedded NULs, which would otherwise end the string at
    // once. It also fixes the name offsets used below: ".shstrtab" at 1, ".text" at 11 and the
    // tested name at 17. Changing this literal means changing those three numbers.
    const QByteArray noms = QByteArray("\0.shstrtab\0.text\0", 17) + e.nomSection + QByteArray(1, '\0');
    const int posNoms = f.size();
    f += noms;
    const int posLeurre = f.size();
    const QByteArray leurre = tamponVersion(9, 9, 9, 9, le);
    f += leurre;
    const int posContenu = f.size();
    f += e.contenu;
    // Pads so that the section table starts on a multiple of 8, the alignment of its 64-bit
    // fields; an end at 126 moves to 128.
    while (f.size() % 8)
        f += '\0';
    const int posTable = f.size();

    // One neutral description serves both classes; the loop below writes it at the offsets and
    // widths of the chosen one. Only the last entry takes `decalageContenu`, so the names and the
    // decoy stay readable when the tested section points elsewhere.
    struct {
        quint32 nom, type;
        quint64 position, taille;
    } sections[] = {
        { 0, 0, 0, 0 },
        { 1, 3, quint64(posNoms), quint64(noms.size()) },
        { 11, 1, quint64(posLeurre), quint64(leurre.size()) },
        { 17, 1, quint64(posContenu) + e.decalageContenu, quint64(e.contenu.size()) },
    };
    for (int i = 0; i < 4; ++i) {
        const int s = posTable + i * tailleSection;
        f.resize(s + tailleSection, '\0');
        poser(f, s, sections[i].nom, 4, le);
        poser(f, s + 4, sections[i].type, 4, le);
        // The name and type fields sit at the same place in both classes, but position and size
        // move and go from eight bytes to four.
        if (e.elf64) {
            poser(f, s + 0x18, sections[i].position, 8, le);
            poser(f, s + 0x20, sections[i].taille, 8, le);
        } else {
            poser(f, s + 0x10, sections[i].position, 4, le);
            poser(f, s + 0x14, sections[i].taille, 4, le);
        }
    }

    // The 32-bit branch stores only the low four bytes of this sum, so a shift such as 2^62 has an
    // effect only in a 64-bit file.
    const quint64 shoff = quint64(posTable) + e.decalageTable;
    poser(f, 0x10, 2, 2, le);  // executable
    poser(f, 0x14, 1, 4, le);  // version
    if (e.elf64) {
        poser(f, 0x12, 62, 2, le);
        poser(f, 0x28, shoff, 8, le);
        poser(f, 0x34, 64, 2, le);
        poser(f, 0x3A, 64, 2, le);
        // Four section headers, and below, index 1 as the section that holds the names. Both must
        // follow the order and count of `sections`.
        poser(f, 0x3C, 4, 2, le);
        poser(f, 0x3E, 1, 2, le);
    } else {
        poser(f, 0x12, 3, 2, le);
        poser(f, 0x20, shoff, 4, le);
        poser(f, 0x28, 52, 2, le);
        poser(f, 0x2E, 40, 2, le);
        poser(f, 0x30, 4, 2, le);
        poser(f, 0x32, 1, 2, le);
    }
    return f;
}

// The fixed seed gives the same bytes on every run, so a failure can be reproduced. It also makes
// a shorter array the beginning of a longer one.
QByteArray octetsAleatoires(int taille)
{
    QRandomGenerator generateur(20240611);
    QByteArray octets(taille, '\0');
    for (char& c : octets)
        c = static_cast<char>(generateur.bounded(256));
    return octets;
}

// The four-part version the build stamps into the programs, from the project declaration.
QString versionDuProjet()
{
    const QString cmake = QString::fromUtf8(lireFichier(QStringLiteral(ZAV_SOURCE_DIR "/CMakeLists.txt")));
    // Takes the first `project(<name> VERSION ...)` found, across line breaks since `\s` matches
    // them too. VERSION must come straight after the project name; otherwise nothing matches and
    // the result is empty.
    const auto m = QRegularExpression(QStringLiteral(R"(project\s*\(\s*\S+\s+VERSION\s+([0-9][0-9.]*))"))
                       .match(cmake);
    if (!m.hasMatch())
        return {};
    QStringList parties;
    // Going through a number drops leading zeros, so "07" becomes "7", as it would once stored as
    // an integer.
    for (const QString& p : m.captured(1).split(u'.', Qt::SkipEmptyParts))
        parties << QString::number(p.toUInt());
    while (parties.size() < 4)
        parties << QStringLiteral("0");
    return parties.join(u'.');
}

} // namespace

// Qt Test finds the private slots through the meta-object, calls `initTestCase` first and treats
// the `_data` slots as table providers rather than tests. A new test therefore has to be declared
// among the private slots to be run.
class TstFonctions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void valeurNumerique_data();
    void valeurNumerique();
    void formats_data();
    void formats();
    void formatsAutreLocale();

    void preparationsTexte_data();
    void preparationsTexte();
    void texteMultiLigneSQL_data();
    void texteMultiLigneSQL();
    void descriptifPourBase_data();
    void descriptifPourBase();

    void copierFichier_data();
    void copierFichier();
    void tailleFichier_data();
    void tailleFichier();

    void versionFichier_data();
    void versionFichier();
    void versionFichierSansTampon();
    void versionProgrammes_data();
    void versionProgrammes();

    void attendreTraiteLesEvenements();

private:
    // Lives as long as the test object and is deleted with its content. Files stay there from one
    // row to the next, so each test must set up the state it needs.
    QTemporaryDir m_dossier;
};

void TstFonctions::initTestCase()
{
    // The default locale is global to the process. Fixing it here keeps the decimal commas in the
    // tables independent of the machine's settings.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QVERIFY(m_dossier.isValid());
}

// ---------------------------------------------------------------------------------------------

void TstFonctions::valeurNumerique_data()
{
    QTest::addColumn<QVariant>("valeur");
    QTest::addColumn<double>("attendu");

    QTest::newRow("texte 12,5") << QVariant(QStringLiteral("12,5")) << 12.5;
    QTest::newRow("texte 12.5") << QVariant(QStringLiteral("12.5")) << 12.5;
    QTest::newRow("texte avec blancs") << QVariant(QStringLiteral("  12,5\t")) << 12.5;
    QTest::newRow("texte -12,5") << QVariant(QStringLiteral("-12,5")) << -12.5;
    QTest::newRow("1 234,5 espace") << QVariant(QStringLiteral("1 234,5")) << 1234.5;
    QTest::newRow("1 234,5 espace fine") << QVariant(QStringLiteral("1\u202F234,5")) << 1234.5;
    // A minus that is not in first position is dropped like a letter, so the digits join up and
    // give 123 rather than a subtraction or an error.
    QTest::newRow("12-3") << QVariant(QStringLiteral("12-3")) << 123.0;
    QTest::newRow("moins seul") << QVariant(QStringLiteral("-")) << 0.0;
    QTest::newRow("texte vide") << QVariant(QString()) << 0.0;
    QTest::newRow("blancs") << QVariant(QStringLiteral("   ")) << 0.0;
    QTest::newRow("variant vide") << QVariant() << 0.0;
    // A variant that has a type but no value, unlike the row above, which has neither. Both must
    // read as zero.
    QTest::newRow("variant nul") << QVariant(QMetaType::fromType<double>()) << 0.0;
    QTest::newRow("lettres") << QVariant(QStringLiteral("abc")) << 0.0;
    // With two decimal marks the text is not a number, and the answer is zero rather than 1234.5
    // or 1.234.
    QTest::newRow("deux marques") << QVariant(QStringLiteral("1.234,5")) << 0.0;
    QTest::newRow("point seul") << QVariant(QStringLiteral(".")) << 0.0;
    // Only the very first character may be a minus sign.
    QTest::newRow("moins apres une lettre") << QVariant(QStringLiteral("a-5")) << 5.0;
    QTest::newRow("12 euros") << QVariant(QStringLiteral("12,50 €")) << 12.5;
    QTest::newRow(",5") << QVariant(QStringLiteral(",5")) << 0.5;
    QTest::newRow("-.5") << QVariant(QStringLiteral("-.5")) << -0.5;
    QTest::newRow("5.") << QVariant(QStringLiteral("5.")) << 5.0;
    QTest::newRow("octets") << QVariant(QByteArray("7,25")) << 7.25;
    // A value that is already a number is rounded to six decimals too: 0.1234567 becomes 0.123457.
    QTest::newRow("nombre 0.1234567") << QVariant(0.1234567) << 0.123457;
    QTest::newRow("nombre -0.1234567") << QVariant(-0.1234567) << -0.123457;
    // Six decimals, an exact half goes to the even neighbour.
    QTest::newRow("nombre 0.0000125") << QVariant(0.0000125) << 0.000012;
    // The companion of the row above: 13.5 millionths goes up to 14, while 12.5 goes down to 12.
    // Plain half-up rounding would give 13 for the former row.
    QTest::newRow("nombre 0.0000135") << QVariant(0.0000135) << 0.000014;
    QTest::newRow("texte francais arrondi") << QVariant(QStringLiteral("1,2345678")) << 1.234568;
    // A text the user's format does not read is only cleaned, not rounded.
    QTest::newRow("texte point non arrondi") << QVariant(QStringLiteral("1.2345678")) << 1.2345678;
    QTest::newRow("entier") << QVariant(42) << 42.0;
    // Needs more than 32 bits, so a conversion through `int` would lose it; a double holds it
    // exactly.
    QTest::newRow("entier long negatif") << QVariant(qint64(-123456789012)) << -123456789012.0;
    QTest::newRow("nombre negatif") << QVariant(-3.75) << -3.75;
    QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN()) << 0.0;
    QTest::newRow("-infini") << QVariant(-std::numeric_limits<double>::infinity()) << 0.0;
}

// Compares with `==` because `QCOMPARE` accepts a small relative difference between doubles, while
// the rounding rows call for the exact value. On failure, 17 significant digits are enough to tell
// any two doubles apart.
void TstFonctions::valeurNumerique()
{
    QFETCH(QVariant, valeur);
    QFETCH(double, attendu);
    const double resultat = ValeurNumerique(valeur);
    QVERIFY2(resultat == attendu, qPrintable(QString::number(resultat, 'g', 17)));
}

// Each row gives one value and the text expected from each of the four formatters, so their
// rounding can be compared side by side.
void TstFonctions::formats_data()
{
    QTest::addColumn<QVariant>("valeur");
    QTest::addColumn<QString>("entier");
    QTest::addColumn<QString>("deux");
    QTest::addColumn<QString>("trois");
    QTest::addColumn<QString>("troisChiffres");

    QTest::newRow("vide") << QVariant() << "0" << "0,00" << "0,000" << "000";
    QTest::newRow("texte vide") << QVariant(QString()) << "0" << "0,00" << "0,000" << "000";
    QTest::newRow("lettres") << QVariant(QStringLiteral("abc")) << "0" << "0,00" << "0,000" << "000";
    QTest::newRow("7") << QVariant(7) << "7" << "7,00" << "7,000" << "007";
    QTest::newRow("1000") << QVariant(1000) << "1000" << "1000,00" << "1000,000" << "1000";
    // The sign does not count among the three digits: -7 gives "-007", not "-07".
    QTest::newRow("-7") << QVariant(-7) << "-7" << "-7,00" << "-7,000" << "-007";
    // Halves go away from zero here, 12.5 to 13 and -12.5 to -13, unlike the half-to-even rule of
    // the six-decimal rounding.
    QTest::newRow("12.5") << QVariant(12.5) << "13" << "12,50" << "12,500" << "013";
    QTest::newRow("-12.5") << QVariant(-12.5) << "-13" << "-12,50" << "-12,500" << "-013";
    QTest::newRow("texte 12,5") << QVariant(QStringLiteral("12,5")) << "13" << "12,50" << "12,500" << "013";
    QTest::newRow("texte 12.5") << QVariant(QStringLiteral("12.5")) << "13" << "12,50" << "12,500" << "013";
    // The nearest double to 2.675 lies slightly below it, so rounding the binary value directly
    // would give 2,67. The expected 2,68 follows the decimal value.
    QTest::newRow("2.675") << QVariant(2.675) << "3" << "2,68" << "2,675" << "003";
    QTest::newRow("1.0005") << QVariant(1.0005) << "1" << "1,00" << "1,001" << "001";
    QTest::newRow("0.1234567") << QVariant(0.1234567) << "0" << "0,12" << "0,123" << "000";
    // Rounded to six decimals first: 0.0004999996 becomes 0.0005, then 0.001.
    QTest::newRow("0.0004999996") << QVariant(0.0004999996) << "0" << "0,00" << "0,001" << "000";
    QTest::newRow("somme 0.1+0.2") << QVariant(0.1 + 0.2) << "0" << "0,30" << "0,300" << "000";
    QTest::newRow("sans separateur de milliers")
        << QVariant(1234567.891) << "1234568" << "1234567,89" << "1234567,891" << "1234568";
    // No negative zero.
    QTest::newRow("-0.0004") << QVariant(-0.0004) << "0" << "0,00" << "0,000" << "000";
    // The sign depends on the rounded result, not on the input: -0.4 loses it as an integer but
    // keeps it with two decimals.
    QTest::newRow("-0.4") << QVariant(-0.4) << "0" << "-0,40" << "-0,400" << "000";
    QTest::newRow("-0.5") << QVariant(-0.5) << "-1" << "-0,50" << "-0,500" << "-001";
}

void TstFonctions::formats()
{
    QFETCH(QVariant, valeur);
    QFETCH(QString, entier);
    QFETCH(QString, deux);
    QFETCH(QString, trois);
    QFETCH(QString, troisChiffres);

    QCOMPARE(FormatEntier(valeur), entier);
    QCOMPARE(FormatDeuxDecimales(valeur), deux);
    QCOMPARE(FormatTroisDecimales(valeur), trois);
    QCOMPARE(FormatTroisChiffres(valeur), troisChiffres);
}

void TstFonctions::formatsAutreLocale()
{
    // The user's format decides both the reading and the writing.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const double virguleAnglaise = ValeurNumerique(QStringLiteral("1,234"));
    const QString deux = FormatDeuxDecimales(1234.5);
    const QString trois = FormatTroisDecimales(QStringLiteral("12,5"));
    // The French locale comes back before any `QCOMPARE`, because a failed comparison returns from
    // the function at once and would leave the English format in place for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));

    // A thousands separator is not read as such: the comma becomes a mark.
    QCOMPARE(virguleAnglaise, 1.234);
    QCOMPARE(deux, QStringLiteral("1234.50"));
    QCOMPARE(trois, QStringLiteral("12.500"));
}

// ---------------------------------------------------------------------------------------------

void TstFonctions::preparationsTexte_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("nettoye");
    QTest::addColumn<QString>("doublee");

    QTest::newRow("apostrophe") << QStringLiteral("  l'entrée  ") << QStringLiteral("l'entrée")
                                << QStringLiteral("l''entrée");
    // Each apostrophe is doubled on its own, with no attempt to recognise a pair as already
    // escaped: the four here become eight. Applying the function twice would therefore change the
    // text again.
    QTest::newRow("plusieurs") << QStringLiteral("'a''b'") << QStringLiteral("'a''b'")
                               << QStringLiteral("''a''''b''");
    QTest::newRow("controles aux bouts") << QStringLiteral("\t\r\n\x01x y\x1f ") << QStringLiteral("x y")
                                         << QStringLiteral("x y");
    QTest::newRow("controles au milieu") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb")
                                         << QStringLiteral("a\r\nb");
    QTest::newRow("NUL au debut") << QString(QChar(0)) + QStringLiteral("a") << QStringLiteral("a")
                                  << QStringLiteral("a");
    // Only characters up to U+0020 are trimmed; others, and typographic quotes, stay.
    QTest::newRow("espace insecable") << QStringLiteral("\u00A0a\u00A0") << QStringLiteral("\u00A0a\u00A0")
                                      << QStringLiteral("\u00A0a\u00A0");
    QTest::newRow("apostrophe typographique") << QStringLiteral("l’eau") << QStringLiteral("l’eau")
                                              << QStringLiteral("l’eau");
    QTest::newRow("blancs seuls") << QStringLiteral("  \t ") << QString() << QString();
    QTest::newRow("vide") << QString() << QString() << QString();
}

// Both functions start from the same raw text, so the second column also shows that
// `DoublerApostrophes` trims the ends itself.
void TstFonctions::preparationsTexte()
{
    QFETCH(QString, texte);
    QFETCH(QString, nettoye);
    QFETCH(QString, doublee);

    QCOMPARE(TexteNettoye(texte), nettoye);
    QCOMPARE(DoublerApostrophes(texte), doublee);
}

// The expected texts are the inside of a quoted SQL string: each break closes the quote, adds the
// characters 13 and 10, then opens it again. The outermost quotes are not part of the result, so
// the caller has to supply them.
void TstFonctions::texteMultiLigneSQL_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("attendu");

    QTest::newRow("trois lignes") << QStringLiteral("A\r\nB\r\nC") << QStringLiteral("A'+#13+#10+'B'+#13+#10+'C");
    QTest::newRow("CR seul") << QStringLiteral("A\rB") << QStringLiteral("A'+#13+#10+'B");
    // The carriage return alone makes the break. A lone line feed vanishes and the two lines are
    // joined.
    QTest::newRow("LF seul") << QStringLiteral("A\nB") << QStringLiteral("AB");
    QTest::newRow("fin CRLF") << QStringLiteral("A\r\nB\r\n") << QStringLiteral("A'+#13+#10+'B");
    QTest::newRow("fin CR") << QStringLiteral("A\r") << QStringLiteral("A");
    QTest::newRow("ligne vide") << QStringLiteral("A\r\n\r\nB") << QStringLiteral("A'+#13+#10+''+#13+#10+'B");
    // Only the last break is dropped. The first one stays, which leaves an empty piece after the
    // reopened quote.
    QTest::newRow("fin deux CRLF") << QStringLiteral("A\r\n\r\n") << QStringLiteral("A'+#13+#10+'");
    QTest::newRow("NUL") << QStringLiteral("A") + QChar(0) + QStringLiteral("B\r\nC") << QStringLiteral("A");
    // A NUL ends the text, so the carriage return just before it counts as a final one and adds no
    // break.
    QTest::newRow("CR avant NUL") << QStringLiteral("A\r") + QChar(0) + QStringLiteral("B") << QStringLiteral("A");
    // Apostrophes were doubled beforehand; nothing is doubled again, blanks stay.
    QTest::newRow("apostrophes") << QStringLiteral(" l''eau ") << QStringLiteral(" l''eau ");
    QTest::newRow("vide") << QString() << QString();
}

void TstFonctions::texteMultiLigneSQL()
{
    QFETCH(QString, texte);
    QFETCH(QString, attendu);
    QCOMPARE(TexteMultiLigneSQL(texte), attendu);
}

// Line ends are brought to CR LF here, and a lone line feed counts as a break, whereas
// `TexteMultiLigneSQL` drops it. Apostrophes are left single.
void TstFonctions::descriptifPourBase_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("attendu");

    QTest::newRow("trois lignes") << QStringLiteral("A\r\nB\r\nC") << QStringLiteral("A\r\nB\r\nC");
    QTest::newRow("rogne") << QStringLiteral("  A\r\nB \r\n ") << QStringLiteral("A\r\nB");
    QTest::newRow("CR seul") << QStringLiteral("A\rB") << QStringLiteral("A\r\nB");
    QTest::newRow("LF seul") << QStringLiteral("A\nB") << QStringLiteral("A\r\nB");
    // Only CR followed by LF forms a pair. In the reverse order they are two separate breaks,
    // hence an empty line.
    QTest::newRow("LF CR") << QStringLiteral("A\n\rB") << QStringLiteral("A\r\n\r\nB");
    QTest::newRow("LF final") << QStringLiteral("A\nB\n") << QStringLiteral("A\r\nB");
    QTest::newRow("ligne vide") << QStringLiteral("A\r\n\r\nB") << QStringLiteral("A\r\n\r\nB");
    QTest::newRow("apostrophe") << QStringLiteral("l'eau") << QStringLiteral("l'eau");
    QTest::newRow("NUL") << QStringLiteral("A") + QChar(0) + QStringLiteral("B") << QStringLiteral("A");
    // Together with the next row this fixes the order of steps: a leading NUL must be trimmed
    // before the text is cut at the first NUL, or nothing would remain, and blanks uncovered by
    // the cut must be trimmed afterwards.
    QTest::newRow("blanc avant NUL") << QStringLiteral("A \r\n") + QChar(0) + QStringLiteral("B")
                                     << QStringLiteral("A");
    QTest::newRow("NUL au debut") << QChar(0) + QStringLiteral("A\r\nB") << QStringLiteral("A\r\nB");
    QTest::newRow("vide") << QString() << QString();
}

void TstFonctions::descriptifPourBase()
{
    QFETCH(QString, texte);
    QFETCH(QString, attendu);
    QCOMPARE(DescriptifPourBase(texte), attendu);
}

// ---------------------------------------------------------------------------------------------

void TstFonctions::copierFichier_data()
{
    QTest::addColumn<bool>("sourcePresente");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<bool>("destinationPresente");
    QTest::addColumn<QByteArray>("destination");
    QTest::addColumn<bool>("resultatPresent");
    QTest::addColumn<QByteArray>("resultat");

    const QByteArray ancien = "ancien contenu";
    // Three times 8192 plus 17, or 24593 bytes, so the copy has to handle a short last piece;
    // `unBloc` covers the case with no remainder.
    const QByteArray gros = octetsAleatoires(3 * 8192 + 17);
    const QByteArray unBloc = octetsAleatoires(8192);

    // A missing source must leave the old destination untouched, while an empty source, two rows
    // below, must empty it.
    QTest::newRow("source absente") << false << QByteArray() << true << ancien << true << ancien;
    QTest::newRow("source absente sans destination")
        << false << QByteArray() << false << QByteArray() << false << QByteArray();
    QTest::newRow("source vide") << true << QByteArray() << true << ancien << true << QByteArray();
    QTest::newRow("nouvelle destination") << true << QByteArray("abc") << false << QByteArray() << true
                                          << QByteArray("abc");
    QTest::newRow("un bloc exact") << true << unBloc << false << QByteArray() << true << unBloc;
    // The destination was longer: nothing of it may remain.
    QTest::newRow("plusieurs blocs") << true << gros << true << octetsAleatoires(100000) << true << gros;
}

void TstFonctions::copierFichier()
{
    QFETCH(bool, sourcePresente);
    QFETCH(QByteArray, source);
    QFETCH(bool, destinationPresente);
    QFETCH(QByteArray, destination);
    QFETCH(bool, resultatPresent);
    QFETCH(QByteArray, resultat);

    const QString cheminSource = m_dossier.filePath(QStringLiteral("source.bin"));
    const QString cheminDestination = m_dossier.filePath(QStringLiteral("destination.bin"));
    // Both files may remain from the previous row. Without this removal, a row that expects no
    // source or no destination would find one.
    QFile::remove(cheminSource);
    QFile::remove(cheminDestination);
    if (sourcePresente)
        QVERIFY(ecrireFichier(cheminSource, source));
    if (destinationPresente)
        QVERIFY(ecrireFichier(cheminDestination, destination));

    CopierFichier(cheminSource, cheminDestination);

    QCOMPARE(QFileInfo::exists(cheminDestination), resultatPresent);
    if (resultatPresent)
        QVERIFY(lireFichier(cheminDestination) == resultat);
}

void TstFonctions::tailleFichier_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<qint64>("attendu");

    QTest::newRow("absent") << QStringLiteral("absent.bin") << qint64(0);
    QTest::newRow("vide") << QStringLiteral("vide.bin") << qint64(0);
    QTest::newRow("plein") << QStringLiteral("plein.bin") << qint64(12345);
    QTest::newRow("dossier") << QStringLiteral("sous-dossier") << qint64(0);
    // An empty name is passed on as an empty path by the test, because joining it to the folder
    // would give the folder itself.
    QTest::newRow("chemin vide") << QString() << qint64(0);
}

// The files are written again for every row, so any row can be run alone. `mkpath` also succeeds
// when the folder already exists.
void TstFonctions::tailleFichier()
{
    QFETCH(QString, nom);
    QFETCH(qint64, attendu);

    QVERIFY(ecrireFichier(m_dossier.filePath(QStringLiteral("vide.bin")), QByteArray()));
    QVERIFY(ecrireFichier(m_dossier.filePath(QStringLiteral("plein.bin")), QByteArray(12345, 'x')));
    QVERIFY(QDir(m_dossier.path()).mkpath(QStringLiteral("sous-dossier")));

    QCOMPARE(TailleFichier(nom.isEmpty() ? QString() : m_dossier.filePath(nom)), attendu);
}

// ---------------------------------------------------------------------------------------------

void TstFonctions::versionFichier_data()
{
    QTest::addColumn<QByteArray>("fichier");
    QTest::addColumn<QString>("attendu");

    ElfFactice e;
    e.contenu = tamponVersion(1, 2, 3, 4);
    // Kept aside because the truncated and altered files further down are made from this valid
    // one, so that each differs from it by a single defect.
    const QByteArray elf64 = construireElf(e);
    QTest::newRow("ELF 64 bits") << elf64 << "1.2.3.4";

    ElfFactice e32;
    e32.elf64 = false;
    e32.contenu = tamponVersion(1, 0, 0, 1);
    QTest::newRow("ELF 32 bits") << construireElf(e32) << "1.0.0.1";

    ElfFactice gb;
    gb.petitBoutien = false;
    // The stamp takes the byte order separately from the headers, so `false` must be given in both
    // places. Read in the wrong order, 300 would come out as 11265.
    gb.contenu = tamponVersion(10, 20, 300, 4000, false);
    QTest::newRow("gros-boutien") << construireElf(gb) << "10.20.300.4000";

    ElfFactice grands;
    // The largest 16-bit value, which a signed reading would turn into -1.
    grands.contenu = tamponVersion(65535, 0, 7, 300);
    QTest::newRow("grands nombres") << construireElf(grands) << "65535.0.7.300";

    // A longer section is fine: only its first 16 bytes count.
    ElfFactice long_;
    long_.contenu = tamponVersion(2, 1, 0, 37) + QByteArray(16, '\x7f');
    QTest::newRow("section plus longue") << construireElf(long_) << "2.1.0.37";

    // The decoy ".text" holds the magic in every file; only the named section counts.
    ElfFactice autre;
    autre.nomSection = ".zav_autre";
    autre.contenu = tamponVersion(1, 2, 3, 4);
    QTest::newRow("sans la section") << construireElf(autre) << "";

    ElfFactice prefixe;
    // Begins with the whole expected name, so a comparison limited to that length would wrongly
    // accept it.
    prefixe.nomSection = ".zav_version2";
    prefixe.contenu = tamponVersion(1, 2, 3, 4);
    QTest::newRow("nom plus long") << construireElf(prefixe) << "";

    ElfFactice signature;
    signature.contenu = tamponVersion(1, 2, 3, 4, true, "ZAVVERS2");
    QTest::newRow("mauvaise signature") << construireElf(signature) << "";

    ElfFactice court;
    // Keeps the magic and the first two numbers only. A reader that checks the magic but not the
    // size would run past the section.
    court.contenu = tamponVersion(1, 2, 3, 4).left(12);
    QTest::newRow("section trop courte") << construireElf(court) << "";

    ElfFactice horsFichier;
    horsFichier.contenu = tamponVersion(1, 2, 3, 4);
    // The recorded size stays at 16 bytes; only the position lies beyond the end of the file.
    horsFichier.decalageContenu = 1000000;
    QTest::newRow("contenu hors du fichier") << construireElf(horsFichier) << "";

    ElfFactice tableLoin;
    tableLoin.contenu = tamponVersion(1, 2, 3, 4);
    // Large enough to be far outside the file, yet small enough that adding the table size does
    // not overflow a signed 64-bit number.
    tableLoin.decalageTable = quint64(1) << 62;
    QTest::newRow("table hors du fichier") << construireElf(tableLoin) << "";

    // In a 64-bit header the position of the section table starts at byte 40, so this cut falls
    // just before it. The next row removes the last ten bytes of the fourth section header
    // instead.
    QTest::newRow("tronque dans l'en-tete") << elf64.left(40) << "";
    QTest::newRow("tronque dans la table") << elf64.left(elf64.size() - 10) << "";

    QByteArray classe = elf64;
    classe[4] = 3;
    QTest::newRow("classe inconnue") << classe << "";

    // The text contains the magic, so finding it is not enough without the ELF signature. Taking
    // `sizeof` minus one keeps the embedded NUL and leaves out the final one.
    static const char pasElf[] = "MZ\x90\0 ceci n'est pas un programme ZAVVERS1";
    QTest::newRow("pas un ELF") << QByteArray(pasElf, sizeof pasElf - 1) << "";
    QTest::newRow("vide") << QByteArray() << "";
}

void TstFonctions::versionFichier()
{
    QFETCH(QByteArray, fichier);
    QFETCH(QString, attendu);

    const QString chemin = m_dossier.filePath(QStringLiteral("programme"));
    QVERIFY(ecrireFichier(chemin, fichier));
    QCOMPARE(VersionFichier(chemin), attendu);
}

void TstFonctions::versionFichierSansTampon()
{
    // A missing file and, next, a folder must both give an empty text, the same answer as for a
    // file without a stamp.
    QCOMPARE(VersionFichier(m_dossier.filePath(QStringLiteral("absent"))), QString());
    QCOMPARE(VersionFichier(m_dossier.path()), QString());
    // A real program linked without the stamp: this test.
    QCOMPARE(VersionFichier(QCoreApplication::applicationFilePath()), QString());
}

void TstFonctions::versionProgrammes_data()
{
    QTest::addColumn<QString>("programme");
    QTest::newRow("Zav_Ent") << QStringLiteral("Zav_Ent");
    QTest::newRow("devis") << QStringLiteral("devis");
    QTest::newRow("devis-complet") << QStringLiteral("devis-complet");
}

void TstFonctions::versionProgrammes()
{
    QFETCH(QString, programme);
    const QString chemin = QStringLiteral(ZAV_BIN_DIR "/") + programme;
    // A partial build is allowed: a program that was not produced is reported as skipped, not as
    // failed.
    if (!QFileInfo(chemin).isFile())
        QSKIP("program not built");
    const QString attendu = versionDuProjet();
    // An unreadable declaration and a missing stamp both give an empty text. Without this check
    // the two would compare equal and the test would pass with nothing verified.
    QVERIFY(!attendu.isEmpty());
    QCOMPARE(VersionFichier(chemin), attendu);
}

// ---------------------------------------------------------------------------------------------

void TstFonctions::attendreTraiteLesEvenements()
{
    bool traite = false;
    // The timer can fire only if events are processed during the wait. A plain sleep of 60 ms
    // would leave `traite` false.
    QTimer::singleShot(10, this, [&traite] { traite = true; });
    QElapsedTimer chrono;
    chrono.start();
    Attendre(60);
    QVERIFY(traite);
    // Only the lower bound is checked, since a busy machine may make the wait longer.
    QVERIFY(chrono.elapsed() >= 60);
}

// Creates a `QCoreApplication` without a graphical interface, which the timer and
// `applicationFilePath` need. The include that follows brings in the meta-object code, required
// because the `Q_OBJECT` class is declared in a source file.
QTEST_GUILESS_MAIN(TstFonctions)
#include "tst_fonctions.moc"
