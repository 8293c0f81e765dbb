// "Importer une DPGF": tender spreadsheets written by tools that share nothing with the program
// (openpyxl, Python's csv, LibreOffice for .xls, .ods and a recomputed .xlsx), imported as the
// current quote and checked against the rows the quote must hold; the refusals, which change
// nothing; the readers on mutated files.
#include "DevisAttache.h"
#include "LecteursClasseur.h"
#include "Processus.h"
#include "dpgf/ImportDpgf.h"
#include "dpgf/ReportDpgf.h"
#include "platform/SqlEngine.h"
#include "platform/ZipArchive.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Prefers the system interpreter by absolute path, so that another python3 earlier in the PATH
// does not replace it; otherwise the PATH decides.
QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// A spreadsheet of tests/support/ecrire_dpgf.py; empty when it could not be written.
QString ecrire(const QString& disposition, const QString& chemin)
{
    // A failing script only leaves a warning with its error output here. The tests that use the
    // path must check that it is not empty, as importe() and refus() do.
    const Sortie s = lancer(python(), {QStringLiteral(ZAV_SOURCE_DIR "/tests/support/ecrire_dpgf.py"), disposition, chemin}, 120000);
    if (s.code != 0) {
        qWarning().noquote() << s.erreurs;
        return QString();
    }
    return chemin;
}

// The rows of the quote table, one text each: Code|Libelle|Ref|Unite|Q|Lot|Desc length.
QStringList lignesDevis(const QString& dossier)
{
    // Opens the table file directly instead of going through the attached quote, so the comparison
    // is with what is really on disk.
    SqlConnection c;
    c.open(dossier + QStringLiteral("/D0.EDBTbl"), false);
    EdbQuery q;
    q.setConnection(&c);
    // ORDER BY Ligne gives the order of the quote, which the expected lists rely on. The
    // description is compared by its length only.
    q.setSql(QStringLiteral("SELECT Code, Libelle, Ref, Unite, Q, Lot, length(Desc) AS LD, MetreA FROM D0 ORDER BY Ligne"));
    q.open();
    QStringList lignes;
    for (q.first(); !q.eof(); q.next()) {
        QStringList champs;
        for (const char* n : {"Code", "Libelle", "Ref", "Unite", "Q", "Lot", "LD"}) {
            const QVariant v = q.value(QLatin1String(n));
            // Null becomes "-", so a column left null and one holding an empty text give different
            // rows.
            champs << (v.isNull() ? QStringLiteral("-") : v.toString());
        }
        lignes << champs.join(u'|');
    }
    return lignes;
}

// What the workbook "complet" must give, whatever its format.
const QStringList& attenduComplet()
{
    // The lot number tells the base from the variant: rows are in lot 1 up to the T total, then in
    // 1.01 from the V heading to its v total. Code 1.2.3.4.5.6.7 of the workbook is held here
    // without its first level, as 2.3.4.5.6.7, while the source map keeps it whole. The cleaning
    // article has no quantity and must stay null, not 0.
    static const QStringList l = {
        QStringLiteral("-|Entête du devis|-|-|-|1|-"),
        QStringLiteral("-|Groupe scolaire des Tilleuls - Lot 03 - Charpente bois|-|-|-|1|-"),
        QStringLiteral("1|OSSATURE BOIS|C|-|-|1|-"),
        QStringLiteral("1.1|Lisses basses en douglas|A|ML|142.355|1|-"),
        QStringLiteral("-|Lisse traitée classe 3, fixation par chevilles.|-|-|-|1|-"),
        QStringLiteral("1.2|Montants d'ossature|A|M2|284.71|1|-"),
        QStringLiteral("1.3|Levage|A|FT|1|1|-"),
        QStringLiteral("1.5|Fourniture et pose de connecteurs métalliques galvanisés à chaud pour assemblages de charpente|A|U|12|1|132"),
        QStringLiteral("2.3.4.5.6.7|Connecteurs|A|KG|3.5|1|-"),
        QStringLiteral("2|COUVERTURE|C|-|-|1|-"),
        QStringLiteral("2.1|Liteaux|A|M3|2.001|1|-"),
        QStringLiteral("2.2|Échafaudage|A|ENS|0.3|1|-"),
        QStringLiteral("2.3|Nettoyage|A|H|-|1|-"),
        QStringLiteral("2.4|Gravats|A|T|3|1|-"),
        QStringLiteral("2.5|Peinture|A|L|20|1|-"),
        QStringLiteral("2.6|Location nacelle|A|J|4|1|-"),
        QStringLiteral("2.7|Pièce spéciale|A|PCE|2|1|-"),
        QStringLiteral("-|Sous-total HT|-|-|-|1|-"),
        QStringLiteral("-|TVA 20 %|-|-|-|1|-"),
        QStringLiteral("-|Total TTC|-|-|-|1|-"),
        QStringLiteral("-|TOTAL Groupe scolaire des Tilleuls - Lot 03 - Charpente bois|T|-|-|1|-"),
        QStringLiteral("3|PSE n°1 : Bardage mélèze|V|-|-|1.01|-"),
        QStringLiteral("3.1|Bardage mélèze|A|M2|142|1.01|-"),
        QStringLiteral("3.2|Lasure|A|M2|142|1.01|-"),
        QStringLiteral("-|Total PSE 1|-|-|-|1.01|-"),
        QStringLiteral("-|Total variante|v|-|-|1.01|-"),
    };
    return l;
}

const QStringList& attenduCsv()
{
    // Shared by the three CSV files of importe_data(): whatever their separator and encoding, the
    // accents and the quantity 1234.5 must come out the same.
    static const QStringList l = {
        QStringLiteral("-|Entête du devis|-|-|-|1|-"),
        QStringLiteral("-|Réhabilitation de la mairie|-|-|-|1|-"),
        QStringLiteral("1|DÉMOLITION|C|-|-|1|-"),
        QStringLiteral("1.1|Dépose de cloisons|A|M2|1234.5|1|-"),
        QStringLiteral("-|Compris évacuation en décharge agréée|-|-|-|1|-"),
        QStringLiteral("1.2|Œuvre à façon|A|ENS|1|1|-"),
        QStringLiteral("-|Total HT|-|-|-|1|-"),
        QStringLiteral("-|TOTAL Réhabilitation de la mairie|T|-|-|1|-"),
    };
    return l;
}

// Hidden entries are listed too, so a working folder left behind under a dotted name would make
// the before and after lists differ. Only names are compared, not contents.
QStringList contenuMagasin(const QString& magasin)
{
    return QDir(magasin).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TestDpgf : public QObject {
    Q_OBJECT

private:
    // Holds the files written for the tests and is removed with the test object, so paths built by
    // chemin() are valid for the whole run.
    QTemporaryDir m_tmp;
    QString m_complet;                 // openpyxl: formulas without stored values
    QMap<QString, QString> m_classeurs;   // format -> the workbook "complet" in it, values stored

    QString chemin(const QString& nom) const { return m_tmp.filePath(nom); }

private slots:
    // Qt Test runs this before the other functions and their _data functions, which build their
    // rows from m_complet and m_classeurs.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_complet = ecrire(QStringLiteral("complet"), chemin(QStringLiteral("complet.xlsx")));
        QVERIFY2(!m_complet.isEmpty(), "python3-openpyxl manque (scripts/dependances.sh l'installe)");
        // Skipping here makes Qt Test skip the test functions as well, since the stored formula
        // values come from LibreOffice.
        if (!LecteursClasseur::libreOfficeInstalle())
            QSKIP("LibreOffice manque (scripts/dependances.sh l'installe)");
        // LibreOffice computes the formulas and stores their values; the .xlsx is saved again
        // from its .ods, so that it holds them too.
        for (const QString& format : {QStringLiteral("xls"), QStringLiteral("ods")}) {
            // Each format is converted into a folder of its own, which keeps the results apart
            // from m_complet. That first workbook must keep its formulas without values for the
            // "formule sans valeur" refusal.
            const QString f = LecteursClasseur::convertir(m_complet, format, chemin(format));
            QVERIFY2(!f.isEmpty(), qPrintable(format));
            m_classeurs.insert(format, f);
        }
        const QString xlsx = LecteursClasseur::convertir(m_classeurs.value(QStringLiteral("ods")), QStringLiteral("xlsx"),
                                                         chemin(QStringLiteral("xlsx")));
        QVERIFY(!xlsx.isEmpty());
        m_classeurs.insert(QStringLiteral("xlsx"), xlsx);
    }

    void importe_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QStringList>("attendu");
        // One row per format, all with the same expected list: the three readers must agree to the
        // last digit.
        for (auto it = m_classeurs.cbegin(); it != m_classeurs.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << *it << attenduComplet();
        for (const char* csv : {"csv-pointvirgule-1252", "csv-virgule-bom", "csv-tabulation-utf8"})
            QTest::newRow(csv) << ecrire(QLatin1String(csv), chemin(QLatin1String(csv) + QStringLiteral(".csv"))) << attenduCsv();
    }

    // Every layout of the workbook: title block, cover sheet first, table from column B with
    // its header on row 4, hidden column and row, merged chapter title, descriptions,
    // quantities by formula and from their 15-digit form, sub-total and tax rows, a PSE
    // section, long label and code, every kind of unit.
    void importe()
    {
        QFETCH(QString, fichier);
        QFETCH(QStringList, attendu);
        QVERIFY(!fichier.isEmpty());
        // A new store and attached quote for each data row, so an earlier import cannot leave a
        // folder of the same name in the way.
        DevisAttache da;
        // The import names its folder after the file without its last extension: complet.ods goes
        // to "complet" in the store.
        const QString sortie = da.inst.magasin() + u'/' + QFileInfo(fichier).completeBaseName();
        // The empty choice leaves the sheet, the header row and the columns to be found by the
        // import itself.
        const Dpgf::Resultat r = Dpgf::importer(*da.dc, fichier, {}, false);
        QCOMPARE(r.issue, Dpgf::Resultat::Issue::Importe);
        QCOMPARE(r.dossier, sortie);
        QCOMPARE(lignesDevis(sortie), attendu);

        // Attached as a loaded package is: the settings name it, its name, its grid.
        QCOMPARE(DevisCourant::identiteParametres().dossier, sortie);
        QCOMPARE(DevisCourant::identiteParametres().table, QStringLiteral("D0"));
        QCOMPARE(da.dc->nomDevis, QFileInfo(fichier).completeBaseName());
        QVERIFY(da.dc->estConnecte());
        QCOMPARE(da.dialogs.errors(), QStringList());

        // The copy of the source, and the map of each article's cells.
        QVERIFY(QFile::exists(sortie + u'/' + QFileInfo(fichier).fileName()));
        QFile carte(sortie + u'/' + Dpgf::nomCarteSource());
        QVERIFY(carte.open(QIODevice::ReadOnly));
        const QStringList lignes = QString::fromUtf8(carte.readAll()).split(u'\n', Qt::SkipEmptyParts);
        const QStringList articles = lignes.filter(QRegularExpression(QStringLiteral("^article\t")));
        // The map must have one article line per expected row whose third field is A. Headings,
        // totals and plain text rows do not count: 14 lines for the workbook, 2 for the CSV files.
        QCOMPARE(articles.size(), attendu.filter(QRegularExpression(QStringLiteral("^[^|]*\\|[^|]*\\|A\\|"))).size());
        if (attendu == attenduComplet()) {
            QVERIFY(lignes.contains(QStringLiteral("feuille\tDPGF lot 3")));
            // Fields are separated by tabs: a serial identifier, the row as the spreadsheet
            // numbers it, the code, then two cells of that row. The first article is in row 6,
            // hence G6 and H6.
            QCOMPARE(articles.at(0), QStringLiteral("article\tDPGF000001\t6\t1.1\tG6\tH6"));
            // The long code stays whole in the map.
            QCOMPARE(articles.at(4), QStringLiteral("article\tDPGF000005\t12\t1.2.3.4.5.6.7\tG12\tH12"));
        }
    }

    // Formula cells are marked in every format, and so are those that round their result
    // (the write-back tells the contractor when the workbook's own sums may differ by cents).
    void formules_data()
    {
        QTest::addColumn<QString>("fichier");
        for (auto it = m_classeurs.cbegin(); it != m_classeurs.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << *it;
    }

    void formules()
    {
        QFETCH(QString, fichier);
        {
            const Dpgf::Classeur c = Dpgf::lireClasseur(fichier);
            // Sheet 0 is the cover page, so the table is in the second one.
            const Dpgf::Feuille& f = c.feuilles.at(1);
            // Turns a reference with a single column letter into zero-based indexes: "H21" gives
            // row 20, column 7. A longer column name such as AA would not be read properly.
            const auto lue = [&](const char* ref) {
                const int ligne = QByteArray(ref + 1).toInt() - 1, colonne = Dpgf::colonneDepuisNom(QString(QLatin1Char(ref[0])));
                const Dpgf::Cellule* cellule = f.cellule(ligne, colonne);
                // The order of the tests matters: a missing cell is a null pointer and must be
                // ruled out first, and rounding is only looked at on a formula.
                return !cellule ? QStringLiteral("vide") : !cellule->formule ? QStringLiteral("valeur")
                                                         : cellule->arrondie ? QStringLiteral("arrondie") : QStringLiteral("formule");
            };
            const QStringList attendu = {QStringLiteral("valeur"), QStringLiteral("formule"), QStringLiteral("formule"),
                                         QStringLiteral("arrondie"), QStringLiteral("formule"), QStringLiteral("formule")};
            // C6 is the plain value of the set and H8 the rounded formula. F8 is a formula too,
            // the one refus_data() expects to be refused when its value is not stored.
            QCOMPARE(QStringList({lue("C6"), lue("H6"), lue("F8"), lue("H8"), lue("H21"), lue("H22")}), attendu);
        }
    }

    // Where a variant ends, on a table written in memory (code, label, unit per row): at the
    // next heading of as many levels or fewer, at the totals of the whole table, else at the
    // end. Each row of the table is followed by the variant it falls in.
    void finDeVariante_data()
    {
        QTest::addColumn<QStringList>("lignes");
        QTest::addColumn<QString>("variantes");
        // The PSE heading has no code, so it has no level to compare. Its own total still belongs
        // to it, and "Total HT" closes it because it sums the whole table; the tax rows after it
        // are back to 0.
        QTest::newRow("titre sans code, totaux de fin")
            << QStringList{QStringLiteral("1|GROS ŒUVRE|"), QStringLiteral("1.1|Béton|M3"), QStringLiteral("|PSE : Bardage|"),
                           QStringLiteral("|Bardage mélèze|M2"), QStringLiteral("|Total PSE|"), QStringLiteral("|Total HT|"),
                           QStringLiteral("|TVA 20 %|"), QStringLiteral("|Montant total TTC|")}
            << QStringLiteral("0 0 1 1 1 0 0 0");
        // Heading 2 opens the variant with one level. 2.1 has two levels and stays inside, as does
        // its total, and 3 has one level again and ends it.
        QTest::newRow("chapitres dans la variante")
            << QStringList{QStringLiteral("1|GROS ŒUVRE|"), QStringLiteral("1.1|Béton|M3"), QStringLiteral("2|PSE 1 : Auvent|"),
                           QStringLiteral("2.1|Charpente|"), QStringLiteral("2.1.1|Poteaux|U"), QStringLiteral("|Total chapitre 2.1|"),
                           QStringLiteral("3|MENUISERIES|"), QStringLiteral("3.1|Porte|U")}
            << QStringLiteral("0 0 1 1 1 1 0 0");
        // The sub-total of the option is not a total of the whole table, so the variant runs to
        // the last row.
        QTest::newRow("jusqu'à la fin")
            << QStringList{QStringLiteral("1|Béton|M3"), QStringLiteral("2|Option : Peinture|"), QStringLiteral("2.1|Peinture|M2"),
                           QStringLiteral("|Sous-total option|")}
            << QStringLiteral("0 1 1 1");
    }

    void finDeVariante()
    {
        QFETCH(QStringList, lignes);
        QFETCH(QString, variantes);
        Dpgf::Classeur c;
        Dpgf::Feuille f;
        const QStringList entete = {QStringLiteral("N°"), QStringLiteral("Désignation"), QStringLiteral("U")};
        // The header becomes row 0 of the sheet, without which trouverTableau() would have no
        // column titles to recognise.
        lignes.prepend(entete.join(u'|'));
        for (int l = 0; l < lignes.size(); ++l) {
            // split() keeps empty parts, so "|Total HT|" still gives three fields and champs[col]
            // is valid for each column. Every row in the data must therefore have its two bars.
            const QStringList champs = lignes[l].split(u'|');
            for (int col = 0; col < 3; ++col) {
                // An empty field gets no cell at all, like a cell never filled in a spreadsheet.
                if (!champs[col].isEmpty())
                    f.poser(l, col, {champs[col], false});
            }
        }
        c.feuilles.append(f);
        const Dpgf::Analyse a = Dpgf::analyser(c, Dpgf::trouverTableau(c));
        QStringList lues;
        for (const Dpgf::Ligne& l : a.lignes) {
            // Lines with a negative ligneSource match no row of the sheet. Leaving them out keeps
            // one number per table row, as in the expected text.
            if (l.ligneSource >= 0)
                lues << QString::number(l.variante);
        }
        QCOMPARE(lues.join(u' '), variantes);
    }

    void refus_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QString>("message");
        // Writes the bytes as given under the test folder and returns the path, for files that no
        // spreadsheet tool would produce.
        const auto binaire = [&](const QString& nom, const QByteArray& contenu) {
            QFile f(chemin(nom));
            f.open(QIODevice::WriteOnly);
            f.write(contenu);
            return f.fileName();
        };
        // The length is given because the content holds a zero byte, where the implicit length
        // would stop: 8 characters and 3 bytes make 11. The .xlsx name must not be enough to have
        // it taken for a workbook.
        QTest::newRow("pas un tableur") << binaire(QStringLiteral("facture.xlsx"), QByteArray("%PDF-1.4\0\x01\x02", 11))
                                        << QStringLiteral("n'est pas un tableur");
        QByteArray chiffre("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        // 8 bytes and 504 zeros put the stream name at offset 512. It is copied as UTF-16, 16
        // characters of 2 bytes, hence 32.
        chiffre += QByteArray(504, '\0') + QByteArray(reinterpret_cast<const char*>(u"EncryptedPackage"), 32);
        QTest::newRow("chiffré") << binaire(QStringLiteral("chiffre.xlsx"), chiffre) << QStringLiteral("mot de passe");
        if (m_classeurs.contains(QStringLiteral("xls"))) {
            // A FILEPASS where INTERFACEHDR was, just after the globals' BOF: what follows
            // would be encrypted.
            QFile f(m_classeurs.value(QStringLiteral("xls")));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QByteArray xls = f.readAll();
            const qsizetype bof = xls.indexOf(QByteArray::fromHex("0908100000060500"));
            QVERIFY(bof > 0);
            // Checks that the expected record is really there before changing it. If the layout
            // written by LibreOffice differed, this would fail instead of damaging some other
            // byte. Only the first byte of the record is replaced, so its length stays right and
            // the records after it stay aligned.
            QCOMPARE(xls.mid(bof + 20, 4), QByteArray::fromHex("e1000200"));
            xls[bof + 20] = '\x2F';
            QTest::newRow("xls chiffré") << binaire(QStringLiteral("chiffre.xls"), xls) << QStringLiteral("mot de passe");
        }
        QTest::newRow("sans tableau") << ecrire(QStringLiteral("sans-unite"), chemin(QStringLiteral("sans-unite.xlsx")))
                                      << QStringLiteral("Titre manquant : « U » ou « Unité »");
        QTest::newRow("sans article") << ecrire(QStringLiteral("sans-article"), chemin(QStringLiteral("sans-article.xlsx")))
                                      << QStringLiteral("Aucun article");
        // The workbook as openpyxl wrote it. The same one imports once LibreOffice has stored the
        // values, so the refusal comes from the missing result and not from the formula.
        QTest::newRow("formule sans valeur") << m_complet << QStringLiteral("cellule DPGF lot 3!F8 est une formule");
        QTest::newRow("unité inconnue") << ecrire(QStringLiteral("unite-longue"), chemin(QStringLiteral("unite-longue.xlsx")))
                                        << QStringLiteral("« mètre linéaire carré » de la cellule Sheet!C2");
        {
            QFile f(chemin(QStringLiteral("gros.csv")));
            f.open(QIODevice::WriteOnly);
            // Extending the empty file gives it a size one byte over the limit without writing 50
            // Mo of content.
            f.resize(Dpgf::tailleMaxFichier + 1);
            QTest::newRow("50 Mo") << f.fileName() << QStringLiteral("dépasse 50 Mo");
        }
        // One line more than the limit, at 10 bytes a line: about 2 Mo, far below the size limit,
        // so the line count is what refuses it.
        QTest::newRow("200 000 lignes") << binaire(QStringLiteral("lignes.csv"), QByteArray("U;Libelle\n").repeated(Dpgf::lignesMax + 1))
                                        << QStringLiteral("plus de 200000 lignes");
        QTest::newRow("bombe") << ecrire(QStringLiteral("bombe"), chemin(QStringLiteral("bombe.xlsx"))) << QStringLiteral("refusée");
        QTest::newRow("DTD") << ecrire(QStringLiteral("dtd"), chemin(QStringLiteral("dtd.xlsx")))
                             << QStringLiteral("déclare un type de document");
        // The file itself is valid; refus() recognises this row by its tag and asks for a sheet
        // the workbook does not have.
        QTest::newRow("feuille absente") << m_classeurs.value(QStringLiteral("ods"), m_complet) << QStringLiteral("pas de feuille « Bordereau »");
    }

    // A refusal says why, writes nothing and leaves the current quote attached.
    void refus()
    {
        QFETCH(QString, fichier);
        QFETCH(QString, message);
        QVERIFY(!fichier.isEmpty());
        DevisAttache da;
        const QStringList avant = contenuMagasin(da.inst.magasin());
        Dpgf::Choix choix;
        // Tied to the tag in refus_data(). If the row were renamed there alone, no sheet would be
        // asked for, the workbook would import and the test would reach QFAIL.
        if (QByteArray(QTest::currentDataTag()) == "feuille absente")
            choix.feuille = QStringLiteral("Bordereau");
        try {
            Dpgf::importer(*da.dc, fichier, choix, true);
            // Reached only when nothing was thrown. An exception of a type other than ErreurDpgf
            // is not caught here and fails the test as well.
            QFAIL("importé");
        } catch (const Dpgf::ErreurDpgf& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(contenuMagasin(da.inst.magasin()), avant);
        QCOMPARE(DevisCourant::identiteParametres().dossier, da.dossier);
        QVERIFY(da.dc->estConnecte());
    }

    // The window's steps: the preview first (hidden row marked, columns found), then the
    // user's columns (a hidden one only when picked), then a cancelled import that writes
    // nothing.
    void apercuChoixAnnulation()
    {
        const QString ods = m_classeurs.value(QStringLiteral("ods"));
        // The last argument limits the preview to 8 lines, which is the count checked below.
        const Dpgf::Apercu p = Dpgf::apercu(ods, {}, 8);
        QCOMPARE(p.format, Dpgf::FormatClasseur::Ods);
        QCOMPARE(p.feuilles, (QStringList{QStringLiteral("Page de garde"), QStringLiteral("DPGF lot 3")}));
        QCOMPARE(p.analyse.tableau.nomFeuille, QStringLiteral("DPGF lot 3"));
        // Zero-based: 3 is row 4 of the sheet.
        QCOMPARE(p.analyse.tableau.ligneEntete, 3);
        QCOMPARE(p.analyse.tableau.colonne(Dpgf::Champ::Quantite), 5);   // F, not the hidden D
        QCOMPARE(p.analyse.lignes.size(), 8);
        // The preview shows the hidden row with its own kind, whereas the import leaves it out:
        // attenduComplet() has no such article.
        QCOMPARE(p.analyse.lignes.at(5).genre, Dpgf::Genre::Masquee);
        QCOMPARE(p.analyse.lignes.at(5).libelle, QStringLiteral("Article masqué"));

        DevisAttache da;
        Dpgf::Choix choix;
        // Column 3 is D, the hidden one. The choice wins over the detection, so the first article
        // gets 999 from it instead of 142.355 from F.
        choix.colonnes[size_t(Dpgf::Champ::Quantite)] = 3;
        QCOMPARE(Dpgf::importer(*da.dc, ods, choix, false).issue, Dpgf::Resultat::Issue::Importe);
        QVERIFY(lignesDevis(da.inst.magasin() + QStringLiteral("/complet")).at(3).endsWith(QStringLiteral("|ML|999|1|-")));

        // Cancelled halfway: the folder imported just before is kept as it was.
        const QStringList avant = lignesDevis(da.inst.magasin() + QStringLiteral("/complet"));
        const QStringList magasin = contenuMagasin(da.inst.magasin());
        qint64 appels = 0;
        // The callback lets the import go on while fait is below total and answers false once they
        // are equal. Even that late, the import must end as cancelled and leave the store as it
        // was.
        const Dpgf::Resultat r = Dpgf::importer(*da.dc, ods, {}, true, [&](qint64 fait, qint64 total) {
            ++appels;
            return fait < total;
        });
        QCOMPARE(r.issue, Dpgf::Resultat::Issue::Annule);
        QVERIFY(appels > 0);
        QCOMPARE(contenuMagasin(da.inst.magasin()), magasin);
        // The list of names would not show a folder replaced by another of the same name, so its
        // rows are read again.
        QCOMPARE(lignesDevis(da.inst.magasin() + QStringLiteral("/complet")), avant);
    }

    // Mutated files: refused or read, and refused or priced by the write-back, never a crash or
    // a hang (run under the sanitizers with ZAV_SANITIZERS). The zipped formats are mutated
    // inside their XML too, rezipped.
    void fuzz()
    {
        // A fixed seed repeats the same draws from run to run, so a file that fails can be
        // produced again. Adding or removing a draw changes all the mutations after it.
        QRandomGenerator alea(20240611);
        QTemporaryDir dossier;
        int lus = 0, refuses = 0;
        // The write-back reads the copy of the source again: its editors meet the same bytes.
        Dpgf::Report report;
        // One report serves all the files. It asks for changed numbers and for added rows, one
        // with a text and one with a number, so that both kinds of edit meet damaged bytes.
        report.feuille = QStringLiteral("DPGF lot 3");
        report.nombres = {{5, 6, *Decimal::lire(u"12.5")}, {7, 6, *Decimal::lire(u"1")}, {300, 7, *Decimal::lire(u"0.01")}};
        report.ajoutes = {{{QStringLiteral("Code"), std::nullopt}}, {{QString(), *Decimal::lire(u"2")}}};
        int reportes = 0;
        // Reading and write-back are tried separately, so the write-back also meets files the
        // reader has refused. Only ErreurZav counts as a refusal; any other exception escapes and
        // fails the test.
        const auto essayer = [&](const QString& f, const QString& format) {
            try {
                const Dpgf::Classeur c = Dpgf::lireClasseur(f);
                Dpgf::analyser(c, Dpgf::trouverTableau(c));
                ++lus;
            } catch (const ErreurZav&) {
                ++refuses;
            }
            QFile fichier(f);
            QVERIFY(fichier.open(QIODevice::ReadOnly));
            const QByteArray octets = fichier.readAll();
            try {
                // The editor is chosen by the source's format, never by the content, so a file
                // whose signature was damaged still reaches it.
                if (format == u"xlsx")
                    Dpgf::reporterXlsx(octets, report);
                else if (format == u"ods")
                    Dpgf::reporterOds(octets, report);
                else if (format == u"xls")
                    Dpgf::reporterXls(octets, report);
                else
                    Dpgf::reporterCsv(octets, report);
                ++reportes;
            } catch (const ErreurZav&) {
            }
        };
        // Takes the bytes by value: the caller's original stays intact for the next round. Each
        // call makes 1 to 8 changes.
        const auto muter = [&](QByteArray d) {
            const int n = 1 + alea.bounded(8);
            // Removals can empty a small file. The loop then stops, since there is no position
            // left to draw.
            for (int i = 0; i < n && !d.isEmpty(); ++i) {
                const qsizetype p = alea.bounded(d.size());
                switch (alea.bounded(3)) {
                // Three kinds of damage: a byte overwritten, 1 to 63 bytes removed, or 1 to 63
                // bytes of the file copied to another place. The upper bound of bounded() is
                // excluded, and a removal reaching past the end simply cuts the file there.
                case 0: d[p] = char(alea.bounded(256)); break;
                case 1: d.remove(p, alea.bounded(1, 64)); break;
                default: d.insert(p, d.mid(alea.bounded(d.size()), alea.bounded(1, 64))); break;
                }
            }
            return d;
        };
        // A copy, so that the CSV added for this test does not become a row of the others.
        QMap<QString, QString> sources = m_classeurs;
        sources.insert(QStringLiteral("csv"), ecrire(QStringLiteral("csv-pointvirgule-1252"), chemin(QStringLiteral("fuzz.csv"))));
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            QFile f(*it);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray original = f.readAll();
            for (int i = 0; i < 120; ++i) {
                const QString m = dossier.filePath(QStringLiteral("m%1.%2").arg(i).arg(it.key()));
                QFile s(m);
                QVERIFY(s.open(QIODevice::WriteOnly));
                s.write(muter(original));
                s.close();
                essayer(m, it.key());
            }
            if (it.key() != u"ods" && it.key() != u"xlsx")
                continue;
            // Inside: each part's XML mutated, the archive written again.
            ZipArchive zip;
            zip.openExisting(*it);
            // The parts are read once, directories included, so that contenus and entrees share
            // the same indexes in the loops below.
            const QList<ZipArchive::Entry> entrees = zip.entries();
            QList<QByteArray> contenus;
            for (qsizetype e = 0; e < entrees.size(); ++e)
                contenus.append(zip.readEntry(e, 1 << 26));
            zip.close();
            // Damage to the zip file as a whole tends to stop at the archive's own checks. Writing
            // a well-formed archive around damaged XML takes it on to the parsers.
            for (int i = 0; i < 60; ++i) {
                const QString parties = dossier.filePath(QStringLiteral("p%1").arg(i));
                ZipArchive sortie;
                const QString m = dossier.filePath(QStringLiteral("x%1.%2").arg(i).arg(it.key()));
                sortie.create(m);
                for (qsizetype e = 0; e < entrees.size(); ++e) {
                    if (entrees[e].isDirectory)
                        continue;
                    const QString fichier = parties + u'/' + entrees[e].name;
                    QDir().mkpath(QFileInfo(fichier).path());
                    QFile p(fichier);
                    QVERIFY(p.open(QIODevice::WriteOnly));
                    // Only parts named .xml are mutated; the others are copied unchanged, in the
                    // order of the source archive.
                    p.write(entrees[e].name.endsWith(QLatin1String(".xml")) ? muter(contenus[e]) : contenus[e]);
                    // The part must be closed, hence flushed to disk, before addFile() is given
                    // its path.
                    p.close();
                    sortie.addFile(fichier, entrees[e].name);
                }
                sortie.close();
                essayer(m, it.key());
            }
        }
        qInfo("%d fichiers mutés lus, %d refusés ; %d chiffrés", lus, refuses, reportes);
        // Without a single refusal the mutations would not have damaged anything that matters and
        // the run would prove nothing.
        QVERIFY(refuses > 0);
    }

    // devis importer as a user runs it: the folder on standard output; a refusal exits 1 with
    // its message, an existing folder without --ecraser too.
    void outilDevis()
    {
        QTemporaryDir poste;
        // The tool gets a program folder of its own in a temporary place. The "installer" command
        // must come first: it sets up the ZAV_ENT folder where the imports then go.
        const OutilDevis outil(poste.filePath(QStringLiteral("prog")));
        QVERIFY(outil.pret());
        QCOMPARE(outil.lancer({QStringLiteral("installer"), poste.filePath(QStringLiteral("ZAV_ENT"))}).code, 0);
        const QString csv = ecrire(QStringLiteral("csv-virgule-bom"), chemin(QStringLiteral("outil.csv")));
        Sortie s = outil.lancer({QStringLiteral("importer"), csv, QStringLiteral("--colonnes"), QStringLiteral("code=A,libelle=B")});
        QCOMPARE(s.code, 0);
        // The folder is named after outil.csv, and the path is printed with the platform's
        // separators. trimmed() drops the line end.
        QCOMPARE(s.sortie.trimmed(), QDir::toNativeSeparators(poste.filePath(QStringLiteral("ZAV_ENT/DEVIS/outil"))));
        s = outil.lancer({QStringLiteral("importer"), csv});
        QCOMPARE(s.code, 1);
        QVERIFY2(s.erreurs.contains(QStringLiteral("existe déjà")), qPrintable(s.erreurs));
        // With --ecraser the existing folder no longer stops the import, so the refusal comes from
        // the columns: no article is found when the unit is looked for in column H.
        s = outil.lancer({QStringLiteral("importer"), csv, QStringLiteral("--ecraser"), QStringLiteral("--colonnes"), QStringLiteral("unite=H")});
        QCOMPARE(s.code, 1);
        QVERIFY2(s.erreurs.contains(QStringLiteral("La DPGF n'a pas été importée. Aucun article")), qPrintable(s.erreurs));
        s = outil.lancer({QStringLiteral("importer"), csv, QStringLiteral("--colonnes"), QStringLiteral("poids=C")});
        QCOMPARE(s.code, 1);
    }
};

QTEST_GUILESS_MAIN(TestDpgf)
#include "tst_dpgf.moc"
