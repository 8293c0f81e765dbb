// Prices written back into the tender's own workbook (.xlsx, .ods): workbooks written by
// openpyxl and LibreOffice, edited by the program, read again by openpyxl
// (tests/support/lire_classeur.py) and by LibreOffice, which computes their formulas again.
#include "LecteursClasseur.h"
#include "Processus.h"
#include "dpgf/LectureDpgf.h"
#include "dpgf/ReportDpgf.h"
#include "platform/ZipArchive.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Picks the interpreter by absolute path when it exists, so the order of PATH decides nothing
// there; otherwise the bare name is left for the process launch to resolve.
QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// A workbook of tests/support/ecrire_dpgf.py: layout, path, its arguments; empty when it
// could not be written.
QString ecrire(const QStringList& arguments)
{
    // arguments.at(1) is both the file to write and the value returned, so a call needs at least a
    // layout and a path. The parent folder is made first, as tests ask for subfolders such as
    // "openpyxl/" that do not exist yet.
    QDir().mkpath(QFileInfo(arguments.at(1)).path());
    // ZAV_SOURCE_DIR is joined to the literal after it at compile time, so the build must define
    // it as a quoted string.
    const Sortie s = lancer(python(), QStringList{QStringLiteral(ZAV_SOURCE_DIR "/tests/support/ecrire_dpgf.py")} + arguments, 240000);
    if (s.code != 0) {
        qWarning().noquote() << s.erreurs;
        // The empty path is the failure signal: initTestCase() and grand() check it directly, and
        // in refus_data() it goes through contenu(), giving an empty source that refus() rejects.
        return QString();
    }
    return arguments.at(1);
}

// Reads the file whole. A file that cannot be opened gives an empty array, the same as an empty
// file, so a caller that must tell has to check the result.
QByteArray contenu(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the bytes, replacing a previous file. By default QVERIFY and QCOMPARE return from this
// helper alone: the test is marked as failed, but its body goes on after the call.
void poserContenu(const QString& chemin, const QByteArray& octets)
{
    QDir().mkpath(QFileInfo(chemin).path());
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(octets), octets.size());
}

// The result is dereferenced without a check, so pass a literal that Decimal::lire() accepts; the
// ones here write the decimal mark as a dot.
Decimal d(const char* texte)
{
    return *Decimal::lire(QString::fromLatin1(texte));
}

// A text cell for an added row: the number stays unset, so "1.5" given here is a text, whereas
// nombre("1.5") would be a number.
Dpgf::CelluleAjoutee texte(const QString& t)
{
    return {t, std::nullopt};
}

Dpgf::CelluleAjoutee nombre(const char* n)
{
    return {QString(), d(n)};
}

// The prices of the workbook "report": E5, E6 (an inline string until now), E7 (a hidden
// row), E9, E11 (a row the sheet lacks).
Dpgf::Report prix()
{
    Dpgf::Report r;
    r.feuille = QStringLiteral("DPGF");
    // Row and column count from 0: {4, 4} is E5 and {10, 4} is E11. prixAttendus() lists the same
    // prices by cell name, so a change here needs the same change there.
    r.nombres = {{4, 4, d("12.5")}, {5, 4, d("40.25")}, {6, 4, d("8")}, {8, 4, d("1234.50")}, {10, 4, d("0.001")}};
    // The first row holds the headings, the second one article. Its designation has an accent, an
    // ampersand and two spaces in a row, which cellules() expects back unchanged, so escaping and
    // white space are both tested.
    r.ajoutes = {{texte(QStringLiteral("N°")), texte(QStringLiteral("Désignation")), texte(QStringLiteral("U")),
                  texte(QStringLiteral("Qté")), texte(QStringLiteral("P.U. HT"))},
                 {texte(QStringLiteral("1.5")), texte(QStringLiteral("Blindage  de fouilles & étais")), texte(QStringLiteral("m2")),
                  nombre("20"), nombre("15.75")}};
    return r;
}

// Has to stay in step with the numbers of prix(). cellules() also uses its keys to tell the cells
// allowed to change from those that must not. The map is built on the first call and shared
// afterwards.
const QMap<QString, double>& prixAttendus()
{
    static const QMap<QString, double> m = {{QStringLiteral("E5"), 12.5}, {QStringLiteral("E6"), 40.25}, {QStringLiteral("E7"), 8},
                                            {QStringLiteral("E9"), 1234.5}, {QStringLiteral("E11"), 0.001}};
    return m;
}

// Chooses the writer by the file's extension, compared with its case: a name not ending in ".ods"
// goes to the .xlsx writer. An exception from the writer passes through to the test.
QByteArray reporter(const QString& fichier, const QByteArray& source, const Dpgf::Report& r)
{
    return fichier.endsWith(QLatin1String(".ods")) ? Dpgf::reporterOds(source, r) : Dpgf::reporterXlsx(source, r);
}

// Works on its own copy of the object. What is left describes the cell apart from its value, so
// two cells can be compared when the price alone may differ.
QJsonObject sansValeur(QJsonObject cellule)
{
    cellule.remove(QStringLiteral("valeur"));
    return cellule;
}

// Finds a sheet by its exact name. An unknown name gives an empty object, so the lookups chained
// on it yield undefined values and a comparison fails instead of the program crashing.
QJsonObject feuille(const QJsonObject& classeur, const QString& nom)
{
    for (const QJsonValue v : classeur.value(QStringLiteral("feuilles")).toArray()) {
        if (v.toObject().value(QStringLiteral("nom")).toString() == nom)
            return v.toObject();
    }
    return QJsonObject();
}

// Names in the order of the workbook's array, so comparing two lists also checks the order of the
// sheets.
QStringList nomsFeuilles(const QJsonObject& classeur)
{
    QStringList noms;
    for (const QJsonValue v : classeur.value(QStringLiteral("feuilles")).toArray())
        noms << v.toObject().value(QStringLiteral("nom")).toString();
    return noms;
}

// A CSV line of LibreOffice split on its commas (the texts compared hold none).
QHash<QString, QString> cellulesCsv(const QString& chemin)
{
    QHash<QString, QString> cellules;
    // Trimming each line drops a carriage return left by the split, along with spaces at both ends
    // of the line; spaces inside a field stay.
    const QStringList lignes = QString::fromUtf8(contenu(chemin)).split(QStringLiteral("\n"));
    for (qsizetype l = 0; l < lignes.size(); ++l) {
        const QStringList champs = lignes.at(l).trimmed().split(u',');
        // Column and line indexes become a cell name: field 4 of line index 4 is "E5". The name
        // has a single letter, so this holds for 26 columns, A to Z.
        for (qsizetype c = 0; c < champs.size(); ++c)
            cellules.insert(QString(QChar(u'A' + int(c))) + QString::number(l + 1), champs.at(c));
    }
    return cellules;
}

}  // namespace

// initTestCase() builds one workbook in up to three forms and keeps their paths in m_sources.
// cellules(), totaux() and archive() run once per form on a fresh edit of the source, which they
// leave untouched; refus() feeds damaged or mismatched bytes to the writers, and grand() makes a
// larger workbook of its own.
class TestReportDpgf : public QObject {
    Q_OBJECT

private:
    // Holds the sources and the results of the tests; the folder is removed when the test object
    // is destroyed.
    QTemporaryDir m_tmp;
    QMap<QString, QString> m_sources;   // how it was written -> the workbook "report"

    QString chemin(const QString& nom) const { return m_tmp.filePath(nom); }

    // The workbook as openpyxl reads it; an .ods first saved as .xlsx by LibreOffice.
    QJsonObject lire(const QString& fichier)
    {
        QString xlsx = fichier;
        if (fichier.endsWith(QLatin1String(".ods"))) {
            // The converted copy goes to a subfolder "lu". Beside the source it could replace
            // another one, as "lo" holds both the .ods and the .xlsx that LibreOffice wrote under
            // the same base name.
            xlsx = LecteursClasseur::convertir(fichier, QStringLiteral("xlsx"), QFileInfo(fichier).path() + QStringLiteral("/lu"));
            if (xlsx.isEmpty())
                return QJsonObject();
        }
        return LecteursClasseur::lireAvecPython(xlsx);
    }

    // Adds one data row per workbook. The row's tag is the map's key, which the tests reuse as a
    // folder name, so a key must be valid in a path.
    void sources()
    {
        QTest::addColumn<QString>("source");
        for (auto it = m_sources.cbegin(); it != m_sources.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << *it;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        const QString xlsx = ecrire({QStringLiteral("report"), chemin(QStringLiteral("openpyxl/report.xlsx"))});
        // A failure in initTestCase() keeps the other test functions from running, so a missing
        // openpyxl gives this one message rather than a series of them.
        QVERIFY2(!xlsx.isEmpty(), "python3-openpyxl manque (scripts/dependances.sh l'installe)");
        m_sources.insert(QStringLiteral("xlsx openpyxl"), xlsx);
        // Skipping here skips the whole class, including the cases that would need the openpyxl
        // workbook alone.
        if (!LecteursClasseur::libreOfficeInstalle())
            QSKIP("LibreOffice manque (scripts/dependances.sh l'installe)");
        // LibreOffice stores the results of the formulas: those are the ones that must go.
        const QString ods = LecteursClasseur::convertir(m_sources.first(), QStringLiteral("ods"), chemin(QStringLiteral("lo")));
        QVERIFY(!ods.isEmpty());
        // Must come after the conversion above: the map sorts its keys, and "ods LibreOffice"
        // comes before "xlsx openpyxl", so from here on first() is no longer the openpyxl
        // workbook.
        m_sources.insert(QStringLiteral("ods LibreOffice"), ods);
        const QString xlsxLo = LecteursClasseur::convertir(ods, QStringLiteral("xlsx"), chemin(QStringLiteral("lo")));
        QVERIFY(!xlsxLo.isEmpty());
        m_sources.insert(QStringLiteral("xlsx LibreOffice"), xlsxLo);
    }

    void cellules_data() { sources(); }

    // Each price in its cell with the cell's style; every other cell, merge, hidden row and
    // column, width, and the other sheets as they were; the added articles on their sheet.
    void cellules()
    {
        QFETCH(QString, source);
        // The tag in the path keeps the forms apart: the openpyxl and LibreOffice workbooks are
        // both named report.xlsx.
        const QString sortie = chemin(QStringLiteral("cellules/") + QTest::currentDataTag() + u'/' + QFileInfo(source).fileName());
        poserContenu(sortie, reporter(source, contenu(source), prix()));
        const QJsonObject avant = lire(source), apres = lire(sortie);
        QVERIFY(!avant.isEmpty() && !apres.isEmpty());
        // Expects the added sheet at the end, after the original ones in their original order.
        QCOMPARE(nomsFeuilles(apres), nomsFeuilles(avant) << Dpgf::nomFeuilleAjouts());

        for (const QString& nom : nomsFeuilles(avant)) {
            const QJsonObject fa = feuille(avant, nom), fp = feuille(apres, nom);
            for (const char* propriete : {"fusions", "largeurs", "hauteurs", "colonnesMasquees", "lignesMasquees"})
                QCOMPARE(fp.value(QLatin1String(propriete)), fa.value(QLatin1String(propriete)));
            const QJsonObject ca = fa.value(QStringLiteral("cellules")).toObject(), cp = fp.value(QStringLiteral("cellules")).toObject();
            // The union of the cells before and after: going through one side alone would miss a
            // cell that was lost or one that appeared.
            QStringList refs = ca.keys() + cp.keys();
            refs.removeDuplicates();
            for (const QString& ref : std::as_const(refs)) {
                if (nom == u"DPGF" && prixAttendus().contains(ref)) {
                    QCOMPARE(cp.value(ref).toObject().value(QStringLiteral("valeur")).toDouble(), prixAttendus().value(ref));
                    // A priced cell may be new, like E11 on a row the sheet lacked; it then has no
                    // earlier style to compare with, and its value is the whole check.
                    if (ca.contains(ref))
                        QCOMPARE(sansValeur(cp.value(ref).toObject()), sansValeur(ca.value(ref).toObject()));
                } else {
                    // An absent cell reads as undefined, which differs from an object, so a cell
                    // added or removed fails here too. The message names it, as in "Garde!B2".
                    QVERIFY2(cp.value(ref) == ca.value(ref), qPrintable(nom + u'!' + ref));
                }
            }
        }
        // The styled price cells kept their fill and format (not only "the same as before").
        const QJsonObject e5 = feuille(apres, QStringLiteral("DPGF")).value(QStringLiteral("cellules")).toObject().value(QStringLiteral("E5")).toObject();
        QCOMPARE(e5.value(QStringLiteral("fond")).toString(), QStringLiteral("FFFF00"));
        QCOMPARE(e5.value(QStringLiteral("format")).toString(), QStringLiteral("#,##0.00"));

        const QJsonObject ajouts = feuille(apres, Dpgf::nomFeuilleAjouts()).value(QStringLiteral("cellules")).toObject();
        // The types count as well as the values: A2 must come back as the string "1.5", while D2
        // and E2 must be numbers, as a JSON string and a JSON number are not equal.
        const QMap<QString, QJsonValue> attendu = {
            {QStringLiteral("A1"), QStringLiteral("N°")}, {QStringLiteral("E1"), QStringLiteral("P.U. HT")},
            {QStringLiteral("A2"), QStringLiteral("1.5")}, {QStringLiteral("B2"), QStringLiteral("Blindage  de fouilles & étais")},
            {QStringLiteral("C2"), QStringLiteral("m2")}, {QStringLiteral("D2"), 20.0}, {QStringLiteral("E2"), 15.75}};
        for (auto it = attendu.cbegin(); it != attendu.cend(); ++it)
            QCOMPARE(ajouts.value(it.key()).toObject().value(QStringLiteral("valeur")), *it);
    }

    void totaux_data() { sources(); }

    // LibreOffice opening the file (fresh profile, no recalculation asked for) shows amounts,
    // sub-total, tax and total computed from the new prices, on every sheet that reads them.
    void totaux()
    {
        QFETCH(QString, source);
        const QString dossier = chemin(QStringLiteral("totaux/") + QTest::currentDataTag());
        const QString sortie = dossier + u'/' + QFileInfo(source).fileName();
        poserContenu(sortie, reporter(source, contenu(source), prix()));
        // Every sheet, raw values, one file each: "report-DPGF.csv".
        QVERIFY(!LecteursClasseur::convertir(sortie, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false,false,-1"),
                                             dossier + QStringLiteral("/csv"))
                     .isNull()
                || QFile::exists(dossier + QStringLiteral("/csv/report-DPGF.csv")));
        // A CSV that was not written gives an empty hash, and the comparisons below then fail on
        // their first cell.
        const QHash<QString, QString> dpgf = cellulesCsv(dossier + QStringLiteral("/csv/report-DPGF.csv"));
        const QHash<QString, QString> garde = cellulesCsv(dossier + QStringLiteral("/csv/report-Garde.csv"));
        const QHash<QString, QString> notes = cellulesCsv(dossier + QStringLiteral("/csv/report-Notes.csv"));
        // F5, F6, F7 and F9 add up to 1500 + 1428.875 + 80 + 1234.5 = 4243.375, the sub-total in
        // F12, so the hidden row 7 counts. Tax at 20 % is 848.675 and the total 5092.05. The
        // comparison is on text, so a rounded or formatted export would fail.
        const QList<std::pair<QString, QString>> attendu = {
            {QStringLiteral("E5"), QStringLiteral("12.5")},     {QStringLiteral("F5"), QStringLiteral("1500")},
            {QStringLiteral("E6"), QStringLiteral("40.25")},    {QStringLiteral("F6"), QStringLiteral("1428.875")},
            {QStringLiteral("F7"), QStringLiteral("80")},       {QStringLiteral("F9"), QStringLiteral("1234.5")},
            {QStringLiteral("E11"), QStringLiteral("0.001")},   {QStringLiteral("F12"), QStringLiteral("4243.375")},
            {QStringLiteral("F13"), QStringLiteral("848.675")}, {QStringLiteral("F14"), QStringLiteral("5092.05")},
            {QStringLiteral("B8"), QStringLiteral("Compris évacuation  des   terres")}};
        for (const auto& [ref, valeur] : attendu)
            QCOMPARE(dpgf.value(ref), valeur);
        // The two other sheets must show the total of DPGF's F14: a result kept from before the
        // edit on either of them would differ.
        QCOMPARE(garde.value(QStringLiteral("B2")), QStringLiteral("5092.05"));
        QCOMPARE(notes.value(QStringLiteral("B1")), QStringLiteral("5092.05"));
        QCOMPARE(notes.value(QStringLiteral("A2")), QStringLiteral("42"));
    }

    void archive_data() { sources(); }

    // The entries not edited are copied as they were stored, in their order; an .ods keeps
    // its "mimetype" first and uncompressed.
    void archive()
    {
        QFETCH(QString, source);
        const QByteArray avant = contenu(source);
        const QByteArray apres = reporter(source, avant, prix());
        ZipArchive za, zp;
        za.openBuffer(avant, QStringLiteral("avant"));
        zp.openBuffer(apres, QStringLiteral("après"));
        const QList<ZipArchive::Entry> ea = za.entries(), ep = zp.entries();
        const bool ods = source.endsWith(QLatin1String(".ods"));
        // An .ods keeps its sheets inside content.xml, so the added one brings no new entry; an
        // .xlsx gains one part for it. This check also makes ep.at(i) valid in the loop below.
        QCOMPARE(ep.size(), ea.size() + (ods ? 0 : 1));
        // Edited: the workbook, its relationships and content types (a new sheet), the
        // sheets that hold formulas or prices.
        const QStringList editees = ods ? QStringList{QStringLiteral("content.xml")}
                                        : QStringList{QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/_rels/workbook.xml.rels"),
                                                      QStringLiteral("[Content_Types].xml"), QStringLiteral("xl/worksheets/sheet1.xml"),
                                                      QStringLiteral("xl/worksheets/sheet2.xml"), QStringLiteral("xl/worksheets/sheet3.xml")};
        int copiees = 0;
        for (qsizetype i = 0; i < ea.size(); ++i) {
            // Compared at the same index, so the new .xlsx part has to come after the original
            // entries; inserted earlier, it would shift the names that follow.
            QCOMPARE(ep.at(i).name, ea.at(i).name);
            if (editees.contains(ea.at(i).name))
                continue;
            ++copiees;
            // Equal compressed sizes point to data copied rather than compressed again; the next
            // comparison covers the content itself.
            QCOMPARE(ep.at(i).compressedSize, ea.at(i).compressedSize);
            QCOMPARE(zp.readEntry(i, 1 << 24), za.readEntry(i, 1 << 24));
        }
        // Keeps the loop from passing with nothing compared, should nearly every entry fall in the
        // edited list.
        QVERIFY(copiees >= 3);
        if (ods) {
            // The local header of the first entry: stored (method 0), named "mimetype".
            QVERIFY(apres.startsWith("PK\x03\x04"));
            // The method is a little-endian 16-bit field at offset 8. The casts to quint8 stop a
            // byte above 127 from being extended with its sign.
            QCOMPARE(quint8(apres.at(8)) | quint8(apres.at(9)) << 8, 0);
            // The fixed part of a local header takes 30 bytes, and the entry's name follows it
            // directly.
            QCOMPARE(apres.mid(30, 8), QByteArray("mimetype"));
        }
    }

    void refus_data()
    {
        // The message column holds a fragment to be found in the error, not its full text, so the
        // wording around it may change.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("feuille");
        QTest::addColumn<QString>("message");
        const QByteArray xlsx = contenu(m_sources.value(QStringLiteral("xlsx openpyxl")));
        const QByteArray ods = contenu(m_sources.value(QStringLiteral("ods LibreOffice")));
        const QString dpgf = QStringLiteral("DPGF");
        QTest::newRow("pas un zip") << "xlsx" << QByteArray("Marché de travaux;;;\n") << dpgf << "n'est pas une archive zip";
        // A zip's directory is at its end, so half the file still begins like an archive but has
        // lost its list of entries: the refusal expected differs from that of a text file.
        QTest::newRow("xlsx coupé") << "xlsx" << xlsx.left(xlsx.size() / 2) << dpgf << "ne peut pas être lu";
        // Removing 100 bytes takes away the 22-byte record that ends the archive's directory,
        // though nearly all the data before it remains.
        QTest::newRow("ods coupé") << "ods" << ods.left(ods.size() - 100) << dpgf << "ne peut pas être lu";
        QTest::newRow("xlsx sans la feuille") << "xlsx" << xlsx << "DPGF lot 2" << "n'a pas de feuille « DPGF lot 2 »";
        QTest::newRow("ods sans la feuille") << "ods" << ods << "DPGF lot 2" << "n'a pas de feuille « DPGF lot 2 »";
        // A readable zip of the wrong kind: the refusal has to come from what the archive
        // contains.
        QTest::newRow("ods donné pour xlsx") << "xlsx" << ods << dpgf << "n'est pas un classeur .xlsx";
        QTest::newRow("xml coupé") << "xlsx" << contenu(ecrire({QStringLiteral("report-tronque"), chemin(QStringLiteral("tronque.xlsx"))}))
                                   << dpgf << "est endommagé (partie « xl/worksheets/sheet2.xml »";
        QTest::newRow("dtd") << "xlsx" << contenu(ecrire({QStringLiteral("report-dtd"), chemin(QStringLiteral("dtd.xlsx"))})) << dpgf
                             << "déclare un type de document";
    }

    // A source that cannot be edited throws a French message, never a crash nor a file.
    void refus()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, source);
        QFETCH(QString, feuille);
        QFETCH(QString, message);
        // Catches a workbook that could not be prepared, which would otherwise be refused for
        // another reason than the one tested.
        QVERIFY(!source.isEmpty());
        Dpgf::Report r = prix();
        r.feuille = feuille;
        try {
            // The format column chooses the writer, not a file name as in reporter(), so that .ods
            // bytes can be given to the .xlsx writer.
            format == u"ods" ? Dpgf::reporterOds(source, r) : Dpgf::reporterXlsx(source, r);
            // Reached when the writer returned normally. An exception of another type than
            // ErreurDpgf is not caught below and also fails the test.
            QFAIL("aucun refus");
        } catch (const Dpgf::ErreurDpgf& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // 5,000 articles priced: the time of each writer, printed.
    void grand()
    {
        const QString xlsx = ecrire({QStringLiteral("grand"), chemin(QStringLiteral("grand/grand.xlsx")), QStringLiteral("5000")});
        QVERIFY(!xlsx.isEmpty());
        const Dpgf::Classeur c = Dpgf::lireClasseur(xlsx);
        Dpgf::Report r;
        r.feuille = QStringLiteral("DPGF");
        // Prices the rows from index 2 on that have a text in column C (index 2), passing over
        // those without one. The price comes from the row, so it varies: index 2 gets 2.25, index
        // 3 gets 3.25.
        for (int l = 0; l < c.feuilles.at(0).lignes; ++l) {
            const Dpgf::Cellule* u = c.feuilles.at(0).cellule(l, 2);
            if (l > 1 && u && !u->valeur.toString().isEmpty())
                r.nombres.append({l, 4, Decimal::depuisEntier(l) + d("0.25")});
        }
        // Confirms that the selection found the 5,000 articles asked of the script, so the times
        // printed are for the intended load.
        QCOMPARE(r.nombres.size(), 5000);
        // The list is built before the loop starts, so the conversion to .ods is not part of the
        // times measured.
        for (const QString& f : {xlsx, LecteursClasseur::convertir(xlsx, QStringLiteral("ods"), chemin(QStringLiteral("grand/lo")))}) {
            QVERIFY(!f.isEmpty());
            const QByteArray source = contenu(f);
            QElapsedTimer t;
            // Started after the file has been read, so the time covers the writer alone. It is
            // printed and not compared with a limit: a slow machine does not fail the test.
            t.start();
            const QByteArray ecrit = reporter(f, source, r);
            qInfo().noquote() << QStringLiteral("%1 : %2 prix reportés en %3 ms (%4 Ko)")
                                     .arg(QFileInfo(f).suffix())
                                     .arg(r.nombres.size())
                                     .arg(t.elapsed())
                                     .arg(ecrit.size() / 1024);
        }
    }
};

// Creates a QCoreApplication without the GUI classes, so this program needs no display.
QTEST_GUILESS_MAIN(TestReportDpgf)
#include "tst_reportdpgf.moc"
