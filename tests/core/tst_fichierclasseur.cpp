/*
 * Checks the workbook writers and the ".xls" reader by building small workbooks in memory, saving
 * them and comparing what comes back. initTestCase writes the samples once and keeps what the
 * outside readers find as JSON; the table-driven tests look up cells and sheet settings in those
 * stored results, so they depend on it having run first. The same builders feed a second path,
 * where the program reopens its own ".xls" and the two models are compared field by field. Other
 * tests make files of their own to try damaged input, failed writes, escaping and exact numbers.
 * Those that need LibreOffice skip themselves when it is missing.
 */
#include "DisquePlein.h"
#include "Fichiers.h"
#include "LecteursClasseur.h"
#include "excel/FichierClasseur.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// The files written are read back by readers that share nothing with the program: xlrd for
// ".xls", openpyxl for ".xlsx" (tests/support/lire_classeur.py prints what they find), and
// LibreOffice, which turns the ".xls" into CSV.

using namespace Excel;
using LecteursClasseur::lireAvecPython;

namespace {

// Colours are 0xRRGGBB, red in the high byte. The readers report the same six digits as text, so
// bleu, 0x0000FF, is expected as "0000FF" in cellules_data().
constexpr Couleur bleu = 0x0000FF, sarcelle = 0x008080, rouge = 0xFF0000, blanc = 0xFFFFFF;
constexpr Couleur marine = 0x000080, vert = 0x008000, jaune = 0xFFFF00;
// No colour of Excel's palette: the writer must give it a slot of its own.
constexpr Couleur ardoise = 0x123456;

// Sets the font, fill and number format only; alignment, wrapping, borders, protection and style
// name keep the defaults of Format, and callers change them on the copy returned. An empty fond
// means no fill, which the readers report as "".
Format format(const QString& police, double taille, bool gras, bool italique, Couleur couleur,
              std::optional<Couleur> fond = {}, const QString& nombre = QStringLiteral("General"))
{
    Format f;
    f.police.nom = police;
    f.police.taille = taille;
    f.police.gras = gras;
    f.police.italique = italique;
    f.police.couleur = couleur;
    f.fond = fond;
    f.formatNombre = nombre;
    return f;
}

// Rows and columns count from 0, while the readers name cells as a spreadsheet does: (2, 1) here
// is "B3" there. The cell always receives a format, even a default one, and comparerFeuille relies
// on that when it dereferences the format of each cell.
void poser(Feuille& f, int ligne, int colonne, const QVariant& valeur, const Format& format)
{
    Cellule& c = f.celluleModifiable(ligne, colonne);
    c.valeur = valeur;
    c.format = format;
}

// A quote's printout in small: title, merged lot heading, a text that looks like a formula,
// accents inside and outside Latin-1, amounts with the quote's number format.
Classeur exemple()
{
    // The new workbook comes with three sheets. Only the first is filled here; classeurComplet()
    // uses the second, and feuille() and complet() expect all three in the file.
    Classeur c = Classeur::nouveau();
    Feuille& f = c.feuilles[0];
    f.nom = QStringLiteral("Devis");
    Format titre = format(QStringLiteral("Arial"), 9, true, false, bleu);
    poser(f, 0, 0, QStringLiteral("Désignation des ouvrages"), titre);
    Format lot = format(QStringLiteral("Arial"), 9, true, false, blanc, bleu);
    lot.alignementH = AlignementH::Centre;
    poser(f, 2, 1, QStringLiteral("Lot 03 - Charpente bois"), lot);
    // The cells covered by the merge get the heading's format with no value, so the file must also
    // carry cells that are formatted but blank.
    for (int colonne = 2; colonne <= 5; ++colonne)
        poser(f, 2, colonne, QVariant(), lot);
    // The zone is first row, first column, last row, last column, counted from 0: {2, 1, 2, 5} is
    // read back as "B3:F3".
    f.fusions.append({2, 1, 2, 5});
    f.hauteurs.insert(2, 36);
    Format formule = format(QStringLiteral("Arial"), 8, false, true, sarcelle, vert);
    formule.retourALaLigne = true;
    formule.alignementV = AlignementV::Haut;
    // The value is a QString that begins with "=". It must reach the file as text: a writer that
    // took it for a formula would fail cellules(), which expects the same characters in A4.
    poser(f, 3, 0, QStringLiteral("=SOMME(E5:F5)"), formule);
    poser(f, 4, 0, QStringLiteral("Œuvre créée à l'été"), format(QStringLiteral("Arial"), 8, false, false, marine));
    poser(f, 4, 3, 42.0, format(QStringLiteral("Arial"), 8, false, false, ardoise));
    const Format montant = format(QStringLiteral("Arial"), 8, false, false, rouge, jaune, QStringLiteral("# ##0.00"));
    poser(f, 4, 4, 1234.5, montant);
    poser(f, 4, 5, -0.25, montant);
    poser(f, 4, 2, QVariant(), format(QStringLiteral("Arial"), 8, false, false, 0x000000, jaune));
    // Widths are in characters, one per column from A to F. Column C gets 12 although it is hidden
    // below; feuille() leaves it out of its list, so only the round trip compares that width.
    const double largeurs[] = {50, 8, 12, 10.5, 15, 15};
    for (int colonne = 0; colonne < 6; ++colonne)
        f.largeurs.insert(colonne, largeurs[colonne]);
    f.colonnesMasquees.append(2);
    return c;
}

// Everything the ".xls" carries, on top of the example: borders, protection, alignments,
// a named style, page setup, panes, names, window options, and enough strings for the string
// table to run over several records, one of them cut in the middle of its characters.
Classeur classeurComplet()
{
    Classeur c = exemple();
    Feuille& devis = c.feuilles[0];
    Format encadre = format(QStringLiteral("Times New Roman"), 10.5, true, true, marine, ardoise, QStringLiteral("0.000"));
    encadre.police.souligne = true;
    // Each border is style, thickness and colour, and the writer must turn the first two into the
    // single line style of an ".xls". complet() shows the expected pairs: {1, 2} gives 1, {-4119,
    // 2} gives 6, {-4115, -4138} gives 8 and {-4118, 2} gives 4. Four different results, so two
    // swapped sides would show.
    encadre.bordures[Gauche] = {1, 2, rouge};
    encadre.bordures[Bas] = {-4119, 2, bleu};
    encadre.bordures[Droite] = {-4115, -4138, 0x000000};
    encadre.bordures[Haut] = {-4118, 2, sarcelle};
    // complet() looks at the four outer sides only; the two diagonals are checked by allerRetour()
    // alone.
    encadre.bordures[DiagonaleBas] = encadre.bordures[DiagonaleHaut] = {1, 4, vert};
    encadre.alignementH = AlignementH::CentreSurSelection;
    encadre.alignementV = AlignementV::Centre;
    encadre.verrouille = false;
    encadre.formuleMasquee = true;
    // 0.1 + 0.2 is not the double nearest to 0.3 but 0.30000000000000004, so a writer that rounds
    // to fifteen digits would change it. The value 1e-300 below likewise cannot survive any fixed
    // number of decimals.
    poser(devis, 6, 1, 0.1 + 0.2, encadre);
    poser(devis, 6, 2, -12345678.901, encadre);
    poser(devis, 6, 3, 1e-300, encadre);
    // Index 7 is the row shown as 8, and index 8 the row shown as 9: complet() expects the hidden
    // row as 8 and the height under "9".
    devis.lignesMasquees.append(7);
    devis.hauteurs.insert(8, 12.75);

    // Two of the inclut flags are turned off and the others left as they are, so that
    // allerRetour() compares a mixture and not six equal values.
    StyleNomme titre;
    titre.format = format(QStringLiteral("Arial"), 14, true, false, blanc, marine);
    titre.inclutBordure = false;
    titre.inclutNombre = false;
    c.styles.insert(QStringLiteral("Titre du devis"), titre);
    // The cell carries both the whole format and the style's name, and comparerFormat compares
    // both. The name must be the key inserted in c.styles, or the cell would point to a style the
    // workbook does not have.
    Format avecStyle = titre.format;
    avecStyle.style = QStringLiteral("Titre du devis");
    poser(devis, 0, 1, QStringLiteral("Marché 2026"), avecStyle);

    Feuille& prix = c.feuilles[1];
    prix.nom = QStringLiteral("Prix 2026");
    for (int i = 0; i < 2000; ++i)
        poser(prix, i, 0, QStringLiteral("Article n° %1").arg(i), Format{});
    // A record of an ".xls" holds at most 8224 bytes, so 9000 characters overflow it even at one
    // byte each and must continue in the next record. The string after it starts with "œ", which
    // is outside Latin-1 and cannot be stored in one byte, so a long text of wide characters is
    // cut as well.
    poser(prix, 0, 1, QString(9000, u'é'), Format{});
    poser(prix, 1, 1, QStringLiteral("œ") + QString(10000, u'x'), Format{});
    // An empty text, as opposed to the blank cells of exemple(), whose value is a null QVariant.
    // The round trip compares the values and the list of occupied cells, so this one may not
    // disappear.
    poser(prix, 2, 1, QString(), Format{});
    prix.voletsFiges = std::pair{1, 2};
    prix.ligneActive = 5;
    prix.colonneActive = 2;
    // A reference, so the assignments below change the sheet inside c. The six margins all differ,
    // which makes a writer or reader that swaps two of them fail in comparerFeuille. The header
    // and footer parts not set here are compared too and must come back unchanged.
    MiseEnPage& m = prix.miseEnPage;
    m.enTeteGauche = QStringLiteral("Société & fils");
    m.enTeteCentre = QStringLiteral("&P / &N");
    m.piedDroit = QStringLiteral("Imprimé le &D");
    m.margeGauche = 30;
    m.margeDroite = 20.5;
    m.margeHaut = 40.25;
    m.margeBas = 10;
    m.margeEnTete = 12;
    m.margePied = 8.5;
    m.imprimerTitresLigneColonne = m.imprimerQuadrillage = true;
    m.centrerHorizontalement = m.centrerVerticalement = true;
    m.paysage = m.brouillon = m.noirEtBlanc = true;
    m.taillePapier = 8;
    // With no zoom the sheet is fitted to 1 page wide by 3 high, while the first sheet gets a zoom
    // of 85 below: the two ways of scaling both go through the round trip.
    m.zoom.reset();
    m.pagesEnLargeur = 1;
    m.pagesEnHauteur = 3;
    // The print area and the repeated rows are stored in the file as the built-in names Print_Area
    // and Print_Titles, and complet() finds them among the names. They are not part of c.noms, and
    // allerRetour() wants the names equal, so lireXls has to give them back as page setup and not
    // as names.
    m.zoneImpression = QStringLiteral("A1:F20");
    m.lignesRepetees = QStringLiteral("$1:$2");
    c.feuilles[0].miseEnPage.zoom = 85;

    // Four shapes of reference: an absolute range, whole columns of a sheet whose name needs
    // quotes, a whole row, and a relative cell. complet() expects only Lot and Entete of these
    // from the Python reader; Articles and Relatif are checked by allerRetour().
    c.noms.insert(QStringLiteral("Lot"), QStringLiteral("=Devis!$B$3:$F$3"));
    c.noms.insert(QStringLiteral("Articles"), QStringLiteral("='Prix 2026'!A:C"));
    c.noms.insert(QStringLiteral("Entete"), QStringLiteral("=Devis!$1:$1"));
    c.noms.insert(QStringLiteral("Relatif"), QStringLiteral("=Devis!B2"));
    c.feuilleActive = 1;
    c.protege = true;
    // Five window options are turned off. The two not named here, titresLigneColonne and
    // barreVerticale, keep their defaults and are compared as well, so a reader that clears every
    // option would not pass if they are on by default.
    c.fenetre.quadrillage = false;
    c.fenetre.zeros = false;
    c.fenetre.barreHorizontale = false;
    c.fenetre.onglets = false;
    c.fenetre.referenceA1 = false;
    return c;
}

// A failing QCOMPARE returns from this helper only, not from the test that called it: the test is
// marked as failed, but its caller goes on with the next cell or style.
void comparerFormat(const Format& a, const Format& b)
{
    QCOMPARE(a.police, b.police);
    QCOMPARE(a.fond, b.fond);
    QCOMPARE(a.alignementH, b.alignementH);
    QCOMPARE(a.alignementV, b.alignementV);
    QCOMPARE(a.retourALaLigne, b.retourALaLigne);
    QCOMPARE(a.formatNombre, b.formatNombre);
    QCOMPARE(a.verrouille, b.verrouille);
    QCOMPARE(a.formuleMasquee, b.formuleMasquee);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(a.bordures[i].style, b.bordures[i].style);
        QCOMPARE(a.bordures[i].epaisseur, b.bordures[i].epaisseur);
        QCOMPARE(a.bordures[i].couleur, b.bordures[i].couleur);
    }
    QCOMPARE(a.style, b.style);
}

// Here a is the sheet as written and b the sheet as read back.
void comparerFeuille(const Feuille& a, const Feuille& b)
{
    QCOMPARE(a.nom, b.nom);
    // The keys come first because a mismatch leaves the helper at once. Past this line each key of
    // a exists in b, so the lookup in the loop finds a real cell and not a default one without a
    // format.
    QCOMPARE(a.cellules.keys(), b.cellules.keys());
    for (auto it = a.cellules.cbegin(); it != a.cellules.cend(); ++it) {
        const Cellule& lue = b.cellules[it.key()];
        QCOMPARE(lue.valeur, it->valeur);
        comparerFormat(*lue.format, *it->format);
    }
    QCOMPARE(a.largeurs, b.largeurs);
    QCOMPARE(a.hauteurs, b.hauteurs);
    QCOMPARE(a.colonnesMasquees, b.colonnesMasquees);
    QCOMPARE(a.lignesMasquees, b.lignesMasquees);
    QCOMPARE(a.fusions, b.fusions);
    QCOMPARE(a.voletsFiges, b.voletsFiges);
    QCOMPARE(a.ligneActive, b.ligneActive);
    QCOMPARE(a.colonneActive, b.colonneActive);
    const MiseEnPage &m = a.miseEnPage, &n = b.miseEnPage;
    QCOMPARE(n.enTeteGauche, m.enTeteGauche);
    QCOMPARE(n.enTeteCentre, m.enTeteCentre);
    QCOMPARE(n.enTeteDroit, m.enTeteDroit);
    QCOMPARE(n.piedGauche, m.piedGauche);
    QCOMPARE(n.piedCentre, m.piedCentre);
    QCOMPARE(n.piedDroit, m.piedDroit);
    QCOMPARE(n.margeGauche, m.margeGauche);
    QCOMPARE(n.margeDroite, m.margeDroite);
    QCOMPARE(n.margeHaut, m.margeHaut);
    QCOMPARE(n.margeBas, m.margeBas);
    QCOMPARE(n.margeEnTete, m.margeEnTete);
    QCOMPARE(n.margePied, m.margePied);
    QCOMPARE(n.imprimerTitresLigneColonne, m.imprimerTitresLigneColonne);
    QCOMPARE(n.imprimerQuadrillage, m.imprimerQuadrillage);
    QCOMPARE(n.centrerHorizontalement, m.centrerHorizontalement);
    QCOMPARE(n.centrerVerticalement, m.centrerVerticalement);
    QCOMPARE(n.paysage, m.paysage);
    QCOMPARE(n.brouillon, m.brouillon);
    QCOMPARE(n.noirEtBlanc, m.noirEtBlanc);
    QCOMPARE(n.taillePapier, m.taillePapier);
    QCOMPARE(n.zoom, m.zoom);
    QCOMPARE(n.pagesEnLargeur, m.pagesEnLargeur);
    QCOMPARE(n.pagesEnHauteur, m.pagesEnHauteur);
    QCOMPARE(n.zoneImpression, m.zoneImpression);
    QCOMPARE(n.lignesRepetees, m.lignesRepetees);
}

}  // namespace

// The JSON members are filled by initTestCase and only read afterwards, which lets the data-driven
// rows share one run of each slow outside reader. m_libreOffice stays empty when LibreOffice is
// missing, so a test must check m_sansLibreOffice before using it.
class TstFichierClasseur : public QObject {
    Q_OBJECT

private:
    // Holds the files shared by the tests and is removed with the test object. A test that lists a
    // folder to look for leftovers uses a temporary folder of its own instead.
    QTemporaryDir m_dossier;
    QJsonObject m_xls, m_xlsx, m_complet;
    // The ".xls" as LibreOffice reads it, saved by LibreOffice as ".xlsx" and read by openpyxl.
    QJsonObject m_libreOffice;
    bool m_sansLibreOffice = !LecteursClasseur::libreOfficeInstalle();

    QString chemin(const QString& nom) const { return m_dossier.filePath(nom); }
    // Any name other than "xls" or "xlsx" falls through to the LibreOffice result, so a misspelt
    // reader in a data row would not be reported here.
    QJsonObject lu(const QString& genre) const
    {
        return genre == QLatin1String("xls") ? m_xls : genre == QLatin1String("xlsx") ? m_xlsx : m_libreOffice;
    }

private slots:
    // Each file written once and read once by its independent reader; the ".xls" also as
    // LibreOffice reads it.
    void initTestCase()
    {
        // If this check or a later one in initTestCase fails, Qt Test runs none of the test
        // functions, so they never work on results that were not produced.
        QVERIFY(m_dossier.isValid());
        ecrireXls(exemple(), chemin(QStringLiteral("Devis.xls")));
        ecrireXlsx(exemple(), chemin(QStringLiteral("Devis.xlsx")));
        m_xls = lireAvecPython(chemin(QStringLiteral("Devis.xls")));
        m_xlsx = lireAvecPython(chemin(QStringLiteral("Devis.xlsx")));
        ecrireXls(classeurComplet(), chemin(QStringLiteral("Complet.xls")));
        m_complet = lireAvecPython(chemin(QStringLiteral("Complet.xls")));
        if (!m_sansLibreOffice) {
            // This conversion yields another Devis.xlsx. It goes to the folder chosen by
            // convertir() below, so it does not replace the one the program has just written.
            const QString xlsx = convertir(chemin(QStringLiteral("Devis.xls")), QStringLiteral("xlsx"));
            QVERIFY(!xlsx.isEmpty());
            m_libreOffice = lireAvecPython(xlsx);
        }
    }

    void cellules_data()
    {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QVariant>("valeur");
        QTest::addColumn<double>("taille");
        QTest::addColumn<bool>("gras");
        QTest::addColumn<bool>("italique");
        QTest::addColumn<QString>("couleur");
        QTest::addColumn<QString>("fond");   // "" no fill
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("alignH");

        struct Ligne {
            const char* ref;
            QVariant valeur;
            double taille;
            bool gras, italique;
            const char *couleur, *fond, *format, *alignH;
        };
        const Ligne lignes[] = {
            {"A1", QStringLiteral("Désignation des ouvrages"), 9, true, false, "0000FF", "", "General", "standard"},
            {"B3", QStringLiteral("Lot 03 - Charpente bois"), 9, true, false, "FFFFFF", "0000FF", "General", "centre"},
            {"A4", QStringLiteral("=SOMME(E5:F5)"), 8, false, true, "008080", "008000", "General", "standard"},
            {"A5", QStringLiteral("Œuvre créée à l'été"), 8, false, false, "000080", "", "General", "standard"},
            {"D5", 42.0, 8, false, false, "123456", "", "General", "standard"},
            {"E5", 1234.5, 8, false, false, "FF0000", "FFFF00", "# ##0.00", "standard"},
            {"F5", -0.25, 8, false, false, "FF0000", "FFFF00", "# ##0.00", "standard"},
        };
        // Seven cells for three readers make 21 rows, with tags such as "xls E5". cellules() takes
        // the reader from the first word of the tag, so the tag must keep the reader first,
        // followed by a space.
        for (const char* genre : {"xls", "xlsx", "libreoffice"}) {
            for (const Ligne& l : lignes) {
                QTest::addRow("%s %s", genre, l.ref)
                    << QString::fromLatin1(l.ref) << l.valeur << l.taille << l.gras << l.italique
                    << QString::fromLatin1(l.couleur) << QString::fromLatin1(l.fond)
                    << QString::fromLatin1(l.format) << QString::fromLatin1(l.alignH);
            }
        }
    }

    // Values (a text stays a text, never a formula), fonts, colours by the file's own palette,
    // fills, number formats and alignment, as each reader sees them.
    void cellules()
    {
        QFETCH(QString, ref);
        QFETCH(QVariant, valeur);
        QFETCH(double, taille);
        QFETCH(bool, gras);
        QFETCH(bool, italique);
        QFETCH(QString, couleur);
        QFETCH(QString, fond);
        QFETCH(QString, format);
        QFETCH(QString, alignH);
        // The tag "libreoffice E5" gives "libreoffice". The reader is not a data column, so the
        // tag is the only place it comes from.
        const QString genre = QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 0);
        if (genre == QLatin1String("libreoffice") && m_sansLibreOffice)
            QSKIP("LibreOffice (soffice) n'est pas installé");
        const QJsonObject feuille = lu(genre)[QStringLiteral("feuilles")][0].toObject();
        QCOMPARE(feuille[QStringLiteral("nom")].toString(), QStringLiteral("Devis"));
        const QJsonObject c = feuille[QStringLiteral("cellules")][ref].toObject();
        QVERIFY2(!c.isEmpty(), qPrintable(ref));
        QCOMPARE(c[QStringLiteral("valeur")].toVariant(), valeur);
        const QJsonObject police = c[QStringLiteral("police")].toObject();
        QCOMPARE(police[QStringLiteral("nom")].toString(), QStringLiteral("Arial"));
        QCOMPARE(police[QStringLiteral("taille")].toDouble(), taille);
        QCOMPARE(police[QStringLiteral("gras")].toBool(), gras);
        QCOMPARE(police[QStringLiteral("italique")].toBool(), italique);
        QCOMPARE(police[QStringLiteral("couleur")].toString(), couleur);
        // A key absent from the JSON reads as an empty string, which is what the data rows expect
        // for a cell without fill.
        QCOMPARE(c[QStringLiteral("fond")].toString(), fond);
        // LibreOffice escapes the space of the code ("#\ ##0.00"): the same format.
        QCOMPARE(c[QStringLiteral("format")].toString().remove(u'\\'), format);
        QCOMPARE(c[QStringLiteral("alignH")].toString(), alignH);
    }

    void feuille_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::newRow("xls") << QStringLiteral("xls");
        QTest::newRow("xlsx") << QStringLiteral("xlsx");
        QTest::newRow("libreoffice") << QStringLiteral("libreoffice");
    }

    // Merges, column widths (in characters), row heights (points), hidden columns, wrapping.
    void feuille()
    {
        QFETCH(QString, genre);
        if (genre == QLatin1String("libreoffice") && m_sansLibreOffice)
            QSKIP("LibreOffice (soffice) n'est pas installé");
        const QJsonObject f = lu(genre)[QStringLiteral("feuilles")][0].toObject();
        QCOMPARE(f[QStringLiteral("fusions")].toArray(), QJsonArray{QStringLiteral("B3:F3")});
        QCOMPARE(f[QStringLiteral("colonnesMasquees")].toArray(), QJsonArray{QStringLiteral("C")});
        QCOMPARE(f[QStringLiteral("hauteurs")][QStringLiteral("3")].toDouble(), 36.0);
        // The ".xlsx" stores the width with the cell's padding, LibreOffice rounds it
        // to its own unit: less than a character either way.
        const double marge = genre == QLatin1String("xls") ? 0 : 1;
        const QJsonObject largeurs = f[QStringLiteral("largeurs")].toObject();
        // A width missing from the JSON reads as 0. The smallest one expected is 8, well beyond
        // the tolerance of 1, so a lost column fails even where rounding is allowed.
        const std::pair<const char*, double> attendues[] = {{"A", 50}, {"B", 8}, {"D", 10.5}, {"E", 15}, {"F", 15}};
        for (const auto& [colonne, largeur] : attendues) {
            const double l = largeurs[QLatin1String(colonne)].toDouble();
            QVERIFY2(std::abs(l - largeur) <= marge, qPrintable(QStringLiteral("%1 : %2").arg(colonne).arg(l)));
        }
        const QJsonObject a4 = f[QStringLiteral("cellules")][QStringLiteral("A4")].toObject();
        QCOMPARE(a4[QStringLiteral("retour")].toBool(), true);
        QCOMPARE(a4[QStringLiteral("alignV")].toString(), QStringLiteral("haut"));
        QCOMPARE(lu(genre)[QStringLiteral("feuilles")].toArray().size(), 3);
    }

    // The rest of what ".xls" carries, as xlrd reads it: borders, protection, a value kept to
    // its last bit, hidden rows, heights, frozen panes, names, long strings across records.
    void complet()
    {
        const QJsonArray feuilles = m_complet[QStringLiteral("feuilles")].toArray();
        QCOMPARE(feuilles.size(), 3);
        const QJsonObject devis = feuilles[0].toObject(), prix = feuilles[1].toObject();
        // B7 is the cell posed at (6, 1) in classeurComplet(), the one that gathers the borders,
        // the protection and the special formats.
        const QJsonObject b7 = devis[QStringLiteral("cellules")][QStringLiteral("B7")].toObject();
        QCOMPARE(b7[QStringLiteral("valeur")].toDouble(), 0.1 + 0.2);
        QCOMPARE(b7[QStringLiteral("verrouille")].toBool(), false);
        QCOMPARE(b7[QStringLiteral("format")].toString(), QStringLiteral("0.000"));
        QCOMPARE(b7[QStringLiteral("fond")].toString(), QStringLiteral("123456"));
        QCOMPARE(b7[QStringLiteral("alignH")].toString(), QStringLiteral("centreSurSelection"));
        const QJsonObject police = b7[QStringLiteral("police")].toObject();
        QCOMPARE(police[QStringLiteral("nom")].toString(), QStringLiteral("Times New Roman"));
        QCOMPARE(police[QStringLiteral("taille")].toDouble(), 10.5);
        QCOMPARE(police[QStringLiteral("souligne")].toBool(), true);
        // Line styles: 1 thin, 8 medium dashed, 4 dotted, 6 double.
        const QJsonObject bordures = b7[QStringLiteral("bordures")].toObject();
        QCOMPARE(bordures[QStringLiteral("gauche")].toArray(), (QJsonArray{1, QStringLiteral("FF0000")}));
        QCOMPARE(bordures[QStringLiteral("droite")].toArray(), (QJsonArray{8, QStringLiteral("000000")}));
        QCOMPARE(bordures[QStringLiteral("haut")].toArray(), (QJsonArray{4, QStringLiteral("008080")}));
        QCOMPARE(bordures[QStringLiteral("bas")].toArray(), (QJsonArray{6, QStringLiteral("0000FF")}));
        QCOMPARE(devis[QStringLiteral("lignesMasquees")].toArray(), QJsonArray{8});
        // The whole object is compared, so no other row may come back with a height of its own: 36
        // points on row 3 is from exemple(), 12.75 on row 9 from classeurComplet().
        QCOMPARE(devis[QStringLiteral("hauteurs")].toObject(),
                 (QJsonObject{{QStringLiteral("3"), 36.0}, {QStringLiteral("9"), 12.75}}));
        QCOMPARE(prix[QStringLiteral("volets")].toArray(), (QJsonArray{1, 2}));
        const QJsonObject cellules = prix[QStringLiteral("cellules")].toObject();
        // The last of the 2000 texts. It is found only if the reader stayed in step through all
        // the records of the string table before it.
        QCOMPARE(cellules[QStringLiteral("A2000")][QStringLiteral("valeur")].toString(), QStringLiteral("Article n° 1999"));
        QCOMPARE(cellules[QStringLiteral("B1")][QStringLiteral("valeur")].toString(), QString(9000, u'é'));
        QCOMPARE(cellules[QStringLiteral("B2")][QStringLiteral("valeur")].toString(), QStringLiteral("œ") + QString(10000, u'x'));
        // A whole row is given as a range up to IV, the last of the 256 columns of an ".xls"
        // sheet: "$1:$1" becomes A1:IV1, and the repeated rows "$1:$2" become A1:IV2.
        const QJsonObject noms{{QStringLiteral("Lot"), QStringLiteral("Devis!B3:F3")},
                               {QStringLiteral("Entete"), QStringLiteral("Devis!A1:IV1")},
                               {QStringLiteral("Print_Area"), QStringLiteral("Prix 2026!A1:F20")},
                               {QStringLiteral("Print_Titles"), QStringLiteral("Prix 2026!A1:IV2")}};
        QCOMPARE(m_complet[QStringLiteral("noms")].toObject(), noms);
    }

    // What ecrireXls writes, lireXls reads back whole, so that a saved workbook can be
    // reopened and changed.
    void allerRetour_data()
    {
        QTest::addColumn<bool>("complet");
        QTest::newRow("exemple") << false;
        QTest::newRow("complet") << true;
    }

    void allerRetour()
    {
        QFETCH(bool, complet);
        const Classeur c = complet ? classeurComplet() : exemple();
        // The two data rows use the same file name, so the second write also replaces an existing
        // workbook.
        const QString fichier = chemin(QStringLiteral("allerRetour.xls"));
        ecrireXls(c, fichier);
        const Classeur lu = lireXls(fichier);
        // A wrong number of sheets ends the test here, before the loop uses the indexes of c on
        // the workbook read.
        QCOMPARE(lu.feuilles.size(), c.feuilles.size());
        for (int i = 0; i < c.feuilles.size(); ++i)
            comparerFeuille(c.feuilles[i], lu.feuilles[i]);
        QCOMPARE(lu.feuilleActive, c.feuilleActive);
        // The names are compared as text, with the leading "=", the "$" signs and the quotes
        // around 'Prix 2026', so the reader must rebuild exactly the notation that was given.
        QCOMPARE(lu.noms, c.noms);
        // As with the cells, the keys are checked before the loop so that each style looked up in
        // lu exists.
        QCOMPARE(lu.styles.keys(), c.styles.keys());
        for (auto it = c.styles.cbegin(); it != c.styles.cend(); ++it) {
            const StyleNomme& s = lu.styles[it.key()];
            comparerFormat(s.format, it->format);
            QCOMPARE(s.inclutNombre, it->inclutNombre);
            QCOMPARE(s.inclutPolice, it->inclutPolice);
            QCOMPARE(s.inclutAlignement, it->inclutAlignement);
            QCOMPARE(s.inclutBordure, it->inclutBordure);
            QCOMPARE(s.inclutMotifs, it->inclutMotifs);
            QCOMPARE(s.inclutProtection, it->inclutProtection);
        }
        QCOMPARE(lu.protege, c.protege);
        const OptionsFenetre &o = c.fenetre, &p = lu.fenetre;
        QCOMPARE(p.quadrillage, o.quadrillage);
        QCOMPARE(p.titresLigneColonne, o.titresLigneColonne);
        QCOMPARE(p.zeros, o.zeros);
        QCOMPARE(p.barreHorizontale, o.barreHorizontale);
        QCOMPARE(p.barreVerticale, o.barreVerticale);
        QCOMPARE(p.onglets, o.onglets);
        QCOMPARE(p.referenceA1, o.referenceA1);
    }

    // A name whose text is no reference of the workbook cannot become a formula of the file:
    // it is left out, the others stay.
    void nomsSansReference()
    {
        // exemple() defines no names, so the three added here are the only candidates and the
        // expected map can be complete. Ailleurs refers to a sheet the workbook lacks and Texte is
        // no reference at all.
        Classeur c = exemple();
        c.noms.insert(QStringLiteral("Ailleurs"), QStringLiteral("=Inconnue!A1"));
        c.noms.insert(QStringLiteral("Texte"), QStringLiteral("bonjour"));
        c.noms.insert(QStringLiteral("Zone"), QStringLiteral("A1:B2"));
        const QString fichier = chemin(QStringLiteral("noms.xls"));
        ecrireXls(c, fichier);
        // Zone was given without "=" or sheet; it comes back as "=Devis!A1:B2", tied to a sheet
        // and still relative.
        const QMap<QString, QString> attendus{{QStringLiteral("Zone"), QStringLiteral("=Devis!A1:B2")}};
        QCOMPARE(lireXls(fichier).noms, attendus);
    }

    void pasUnClasseur_data()
    {
        QTest::addColumn<QByteArray>("contenu");
        QTest::addColumn<QString>("message");
        const QString pas = QStringLiteral("n'est pas un classeur Excel 97-2003");
        QTest::newRow("vide") << QByteArray() << pas;
        QTest::newRow("texte") << QByteArray("Désignation;Quantité\n") << pas;
        QTest::newRow("zip") << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') << pas;
        QTest::newRow("tronqué") << QByteArray() << QStringLiteral("est endommagé");
    }

    // Not a workbook, or a workbook cut short: ErreurClasseur, in French.
    void pasUnClasseur()
    {
        QFETCH(QByteArray, contenu);
        QFETCH(QString, message);
        const QString fichier = chemin(QStringLiteral("autre.xls"));
        // The rows "vide" and "tronqué" both carry empty content, and only the expected message
        // tells them apart. For "tronqué" the damaged file is built here from a valid one.
        if (contenu.isEmpty() && message.contains(QStringLiteral("endommagé"))) {
            // A workbook whose last sheet stops in the middle of a record.
            ecrireXls(exemple(), fichier);
            QFile f(fichier);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The last sheet's BOF announces more data than the stream holds.
            QByteArray abime = f.readAll();
            // The last match is the start of the last sheet. The two bytes after the record's type
            // are its length, low byte first: 0xFF and 0x7F make 32767 where the pattern searched
            // for has 16.
            const qsizetype bof = abime.lastIndexOf(QByteArray("\x09\x08\x10\x00", 4));
            QVERIFY(bof > 0);
            abime[bof + 2] = char(0xFF);
            abime[bof + 3] = char(0x7F);
            // readAll() left the position at the end, and without the seek the damaged copy would
            // be appended after the intact one. The length has not changed, so the write covers
            // the whole file.
            f.seek(0);
            f.write(abime);
        } else {
            QVERIFY(ecrireFichier(fichier, contenu));
        }
        // QFAIL returns from the test and is not caught below. Only ErreurClasseur is caught: an
        // exception of another type would escape and fail the test, which is part of the rule
        // checked.
        try {
            lireXls(fichier);
            QFAIL("aucune erreur");
        } catch (const ErreurClasseur& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // The file is replaced whole: nothing is left beside it, and a file that cannot be
    // written throws with the path.
    void remplacement()
    {
        // A folder of its own, so that the listing below shows what this test wrote and nothing
        // else. Hidden files are listed too, since a temporary file left behind could be one.
        QTemporaryDir dossier;
        const QString fichier = dossier.filePath(QStringLiteral("Devis.xls"));
        QVERIFY(ecrireFichier(fichier, "ancien contenu"));
        ecrireXls(exemple(), fichier);
        ecrireXlsx(exemple(), dossier.filePath(QStringLiteral("Devis.xlsx")));
        QCOMPARE(QDir(dossier.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("Devis.xls"), QStringLiteral("Devis.xlsx")}));
        QCOMPARE(lireXls(fichier).feuilles.first().nom, QStringLiteral("Devis"));
        // Both writers have the same signature, which lets one loop try them. The folder "absent"
        // does not exist, and the writers must report that and not create it; the extension plays
        // no part, as nothing gets written.
        for (const auto ecrire : {&ecrireXls, &ecrireXlsx}) {
            try {
                ecrire(exemple(), dossier.filePath(QStringLiteral("absent/Devis.xls")));
                QFAIL("aucune erreur");
            } catch (const ErreurClasseur& e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("Impossible d'écrire le classeur")), qPrintable(e.message()));
            }
        }
    }

    // The disk fills up while the ".xlsx" is written: the previous workbook stays as it was,
    // and nothing is left beside it.
    void xlsxSurUnDisquePlein()
    {
        Classeur c = Classeur::nouveau();
        // 6000 rows of 4 columns give 24000 texts, numbered 0 to 23999. They all differ, so the
        // file cannot shrink by storing a repeated text once.
        for (int l = 0; l < 6000; ++l)
            for (int col = 0; col < 4; ++col)
                poser(c.feuilles[0], l, col, QStringLiteral("Lisses basses %1").arg(l * 4 + col), Format{});
        QTemporaryDir dossier;
        const QString fichier = dossier.filePath(QStringLiteral("Devis.xlsx"));
        QVERIFY(ecrireFichier(fichier, "le classeur de la veille"));
        constexpr int place = 64 * 1024;
        QString message;
        {
            // The limit lasts as long as this object, so the inner block ends it before the files
            // are read back and before the second write. The message is declared outside for the
            // same reason.
            DisquePlein plein(place);
            try {
                ecrireXlsx(c, fichier);
            } catch (const ErreurClasseur& e) {
                message = e.message();
            }
        }
        // If ecrireXlsx had not thrown, the message would still be empty and this check would
        // fail, so no QFAIL is needed above.
        QVERIFY2(message.startsWith(QStringLiteral("Impossible d'écrire le classeur")), qPrintable(message));
        QCOMPARE(lireFichier(fichier), QByteArray("le classeur de la veille"));
        QCOMPARE(QDir(dossier.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Devis.xlsx")});
        // With room, the same workbook is written, and whole: larger than the room there was.
        ecrireXlsx(c, fichier);
        // Shows that the trial was a real one: a workbook of 65536 bytes or less would have fitted
        // in the room allowed, and the first write would have proved nothing.
        QVERIFY(QFileInfo(fichier).size() > place);
        const QJsonObject lu = lireAvecPython(fichier)[QStringLiteral("feuilles")][0][QStringLiteral("cellules")].toObject();
        // D6000 is row 5999 and column 3 counted from 0, hence the number 5999 * 4 + 3 = 23999:
        // the very last text is there.
        QCOMPARE(lu[QStringLiteral("D6000")][QStringLiteral("valeur")].toString(), QStringLiteral("Lisses basses 23999"));
    }

    // The window's gridlines hidden and the printed ones shown: the ".xlsx" says both.
    void xlsxQuadrillage()
    {
        Classeur c = exemple();
        // The two settings get opposite values so that a writer mixing them up is noticed; the
        // reader gives the window's first and the printed one second.
        c.fenetre.quadrillage = false;
        c.feuilles[0].miseEnPage.imprimerQuadrillage = true;
        const QString fichier = chemin(QStringLiteral("quadrillage.xlsx"));
        ecrireXlsx(c, fichier);
        QCOMPARE(lireAvecPython(fichier)[QStringLiteral("feuilles")][0][QStringLiteral("quadrillage")].toArray(),
                 (QJsonArray{false, true}));
    }

    // A number is written to its last bit, as in the ".xls".
    void xlsxNombreAuDernierBit()
    {
        Classeur c = exemple();
        // Row 7 is below everything exemple() fills, so these two cells replace nothing.
        poser(c.feuilles[0], 6, 1, 0.1 + 0.2, Format{});
        poser(c.feuilles[0], 6, 2, -12345678.901, Format{});
        const QString fichier = chemin(QStringLiteral("nombres.xlsx"));
        ecrireXlsx(c, fichier);
        const QJsonObject cellules = lireAvecPython(fichier)[QStringLiteral("feuilles")][0][QStringLiteral("cellules")].toObject();
        // Exactly: QCOMPARE would forgive the last bits.
        QVERIFY(cellules[QStringLiteral("B7")][QStringLiteral("valeur")].toDouble() == 0.1 + 0.2);
        QVERIFY(cellules[QStringLiteral("C7")][QStringLiteral("valeur")].toDouble() == -12345678.901);
    }

    // Excel's files escape characters as "_xHHHH_" (a carriage return "_x000D_"): a text that
    // holds such a sequence as typed is read back as typed, not as the character it names.
    void xlsxTexteCommeUnEchappement()
    {
        if (m_sansLibreOffice)
            QSKIP("LibreOffice (soffice) n'est pas installé");
        Classeur c = Classeur::nouveau();
        // Left unescaped by the writer, this text would be read back as "Réf", a carriage return
        // and "12". The next one tries a sequence with lower-case digits and one with a capital X.
        poser(c.feuilles[0], 0, 0, QStringLiteral("Réf_x000D_12"), Format{});
        poser(c.feuilles[0], 0, 1, QStringLiteral("a_x001f_b_X000D_c"), Format{});
        ecrireXlsx(c, chemin(QStringLiteral("echappement.xlsx")));
        const QString csv = convertir(chemin(QStringLiteral("echappement.xlsx")), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"));
        QVERIFY(!csv.isEmpty());
        // The comparison is on the bytes of the whole CSV, in UTF-8 with the final line feed, so
        // an extra character or a quoted field fails as well.
        QCOMPARE(lireFichier(csv), QByteArray("Réf_x000D_12,a_x001f_b_X000D_c\n"));
    }

    // LibreOffice opens the ".xls" as a workbook: its first sheet as CSV holds the texts.
    void libreOffice()
    {
        if (m_sansLibreOffice)
            QSKIP("LibreOffice (soffice) n'est pas installé");
        const QString csv = convertir(chemin(QStringLiteral("Devis.xls")), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"));
        QVERIFY(!csv.isEmpty());
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lignes = QString::fromUtf8(f.readAll()).split(u'\n');
        QVERIFY(lignes.size() >= 5);
        // The lines are cut at each comma without regard to quotes, which holds as long as the
        // texts of exemple() contain no comma before the field that is read.
        QCOMPARE(lignes[0].section(u',', 0, 0), QStringLiteral("Désignation des ouvrages"));
        QCOMPARE(lignes[2].section(u',', 1, 1), QStringLiteral("Lot 03 - Charpente bois"));
        QCOMPARE(lignes[3].section(u',', 0, 0), QStringLiteral("=SOMME(E5:F5)"));
        QCOMPARE(lignes[4].section(u',', 0, 0), QStringLiteral("Œuvre créée à l'été"));
        // Field 3 is column D. Column C is hidden and blank in this row but still takes its place
        // in the CSV; without it 42 would be field 2.
        QCOMPARE(lignes[4].section(u',', 3, 3), QStringLiteral("42"));
    }

    // lireXls reads a workbook it did not write: LibreOffice's ".xls" (RK and MULRK numbers,
    // its own styles, records the model has no place for).
    void lireXlsDeLibreOffice()
    {
        if (m_sansLibreOffice)
            QSKIP("LibreOffice (soffice) n'est pas installé");
        // The source is the ".xlsx" written by initTestCase, so what lireXls gets here has passed
        // through ecrireXlsx and LibreOffice: a failure may come from any of the three.
        const QString xls = convertir(chemin(QStringLiteral("Devis.xlsx")), QStringLiteral("xls"));
        QVERIFY(!xls.isEmpty());
        const Classeur c = lireXls(xls);
        QCOMPARE(c.feuilles.size(), 3);
        const Feuille& f = c.feuilles.first();
        QCOMPARE(f.nom, QStringLiteral("Devis"));
        QCOMPARE(f.cellule(0, 0)->valeur, QVariant(QStringLiteral("Désignation des ouvrages")));
        QCOMPARE(f.cellule(4, 0)->valeur, QVariant(QStringLiteral("Œuvre créée à l'été")));
        QCOMPARE(f.cellule(4, 3)->valeur.toDouble(), 42.0);
        QCOMPARE(f.cellule(4, 4)->valeur.toDouble(), 1234.5);
        QCOMPARE(f.cellule(4, 5)->valeur.toDouble(), -0.25);
        // LibreOffice escapes the space of the code ("#\ ##0.00"): the same format.
        QCOMPARE(QString(f.cellule(4, 4)->format->formatNombre).remove(u'\\'), QStringLiteral("# ##0.00"));
        QCOMPARE(f.cellule(4, 4)->format->fond, std::optional<Couleur>(jaune));
        QCOMPARE(f.cellule(4, 4)->format->police.couleur, rouge);
        const Police& titre = f.cellule(0, 0)->format->police;
        QCOMPARE(titre.nom, QStringLiteral("Arial"));
        QCOMPARE(titre.taille, 9.0);
        QVERIFY(titre.gras);
        QCOMPARE(titre.couleur, bleu);
        QCOMPARE(f.fusions, (QList<Zone>{Zone{2, 1, 2, 5}}));
        QVERIFY(f.colonnesMasquees.contains(2));
        QCOMPARE(f.hauteurs.value(2), 36.0);
        // The width has gone through two file formats with different units, so it is only expected
        // within one character of 50.
        QVERIFY2(std::abs(f.largeurs.value(0) - 50) < 1, qPrintable(QString::number(f.largeurs.value(0))));
    }

private:
    // Converted files go to a subfolder because they keep the base name of their source: Devis.xls
    // turned into ".xlsx" and Devis.xlsx turned into ".xls" would otherwise overwrite the
    // program's own files, which other tests read.
    QString convertir(const QString& fichier, const QString& filtre)
    {
        return LecteursClasseur::convertir(fichier, filtre, m_dossier.filePath(QStringLiteral("libreoffice")));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The ".moc" include that follows
// is required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstFichierClasseur)
#include "tst_fichierclasseur.moc"
