/*
 * Plays spreadsheet operations through TMSExcel and compares the workbook they leave in memory, or
 * in a file, with the expected one. Most checks are data: a Cas pairs an operation with a
 * verification, tableau turns a list of them into QTest rows, and effet runs one row on a freshly
 * prepared sheet. The same operations are replayed before an application exists and after it has
 * been replaced or quit, where they must do nothing. The tests share one TMSExcel, and its
 * instances share one application, so each test after initTestCase opens its own application
 * first. The remaining tests cover typed text by locale, several instances, and saving and reading
 * files.
 */
#include "Fichiers.h"
#include "excel/FichierClasseur.h"
#include "excel/MSExcel.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <functional>

using namespace Excel;

namespace {

using Operation = std::function<void(TMSExcel&)>;
using Verification = std::function<void(const Classeur&)>;

// One row of a test table. The verification receives the workbook as const, so it can look at the
// result but not change it; nom becomes the row name that QTest prints on failure.
struct Cas {
    const char* nom;
    Operation operation;
    Verification verification;
};

// The reference points into c, so it is good for as long as that workbook keeps its list of
// sheets. The index must be in range: at() does not extend the list.
const Feuille& active(const Classeur& c)
{
    return c.feuilles.at(c.feuilleActive);
}

// Rows and columns from 0: (1, 2) is C2.
Cellule cel(const Classeur& c, int ligne, int colonne)
{
    // A cell the sheet does not hold reads as a default Cellule: its value is null and its format
    // can still be followed, which lets the cases look at empty neighbours without testing a
    // pointer first.
    const Cellule* x = active(c).cellule(ligne, colonne);
    return x ? *x : Cellule{};
}

// The sheet every case starts from:
//      A             B          ...  AA
//   1  "Code"        "Libellé"       "loin"
//   2  "abc poutre"  "x"
//   3  12            "POUTRE"         (row 3 is 30 points high)
//   4  3             "b"
//   6                B6:D6 merged     (column B is 20 wide)
void preparer(TMSExcel& mse)
{
    // Nine cells in all. The figures are passed as text on purpose: InsererCeTextRC turns "12" and
    // "3" into the numbers 12.0 and 3.0, which the sorting and replacing cases depend on.
    const QList<std::pair<const char*, const char*>> cellules{
        {"Code", "A1"}, {"Libellé", "B1"}, {"loin", "AA1"}, {"abc poutre", "A2"}, {"x", "B2"},
        {"12", "A3"}, {"POUTRE", "B3"}, {"3", "A4"}, {"b", "B4"}};
    for (const auto& [texte, ref] : cellules)
        mse.InsererCeTextRC(QString::fromUtf8(texte), QString::fromLatin1(ref));
    // Besides centring, this call merges: it leaves the zone {5, 1, 5, 3} and brings the sheet
    // from nine cells to twelve, a count that the case of the refused references compares with.
    mse.Format.AlignementHorizontaleCentrerCellule(QStringLiteral("B6:D6"));
    mse.Format.ColonneLargeur(QStringLiteral("B1"), 20);
    mse.Format.LigneHauteur(QStringLiteral("A3"), 30);
    // Writing a cell makes it the active one, so the selection is put back to A1 last. Operations
    // that take no reference work on the selection, and their cases choose another cell where they
    // need it.
    mse.Selection(QStringLiteral("A1"));
}

// What the printout of the quote relies on.
QList<Cas> casImpression()
{
    return {
        {"PoliceSelection: police, couleur telle quelle, fond par l'indice",
         [](TMSExcel& m) { m.Format.PoliceSelection("A1:F1", "Verdana", true, true, false, 9, 0x123456, 0x0000FF); },
         [](const Classeur& c) {
             // Columns 0 to 5 are A to F. The font keeps 0x123456 exactly, although the same
             // colour given to Format.Fond or Format.Police comes back as 0x99CCFF; the fill
             // 0x0000FF is in the colour table and so comes back unchanged.
             for (int col = 0; col <= 5; ++col) {
                 const Police& p = cel(c, 0, col).format->police;
                 QCOMPARE(p.nom, QStringLiteral("Verdana"));
                 QCOMPARE(p.taille, 9.0);
                 QVERIFY(p.gras && p.italique && !p.souligne);
                 QCOMPARE(p.couleur, Couleur(0x123456));
                 QCOMPARE(cel(c, 0, col).format->fond, std::optional<Couleur>(0x0000FF));
             }
             // A2 lies just under the range and must still have the default font.
             QCOMPARE(cel(c, 1, 0).format->police, Police{});
         }},
        {"PoliceSelection: Soulign faux garde le soulignement, aucune retire le fond",
         [](TMSExcel& m) {
             // The three flags are bold, italic and underline. This first call sets an underline
             // and a fill so that the second one has something to keep and something to remove.
             m.Format.PoliceSelection("A2:B2", "Arial", false, false, true, 8, 0, 0xFFFF00);
             m.Format.PoliceSelection("A2:B2", "Arial", false, false, false, 8, 0xFFFFFF, aucune);
         },
         [](const Classeur& c) {
             for (int col = 0; col <= 1; ++col) {
                 QVERIFY(cel(c, 1, col).format->police.souligne);
                 QCOMPARE(cel(c, 1, col).format->police.couleur, Couleur(0xFFFFFF));
                 QCOMPARE(cel(c, 1, col).format->fond, std::nullopt);
             }
         }},
        {"PoliceSelection: une couleur de police refusée laisse le fond",
         [](TMSExcel& m) {
             // The green fill is there to show where the call stops: bold is applied, the font
             // colour aucune is refused, and the 0xFFFF00 that comes after it never replaces
             // 0x00FF00.
             m.Format.FondSelection("A2", 0x00FF00);
             m.Format.PoliceSelection("A2", "Arial", true, false, false, 8, aucune, 0xFFFF00);
         },
         [](const Classeur& c) {
             QVERIFY(cel(c, 1, 0).format->police.gras);
             QCOMPARE(cel(c, 1, 0).format->police.couleur, Couleur(0));
             QCOMPARE(cel(c, 1, 0).format->fond, std::optional<Couleur>(0x00FF00));
         }},
        {"AlignementHorizontaleCentrer",
         [](TMSExcel& m) { m.Format.AlignementHorizontaleCentrer("A1:F1"); },
         [](const Classeur& c) {
             for (int col = 0; col <= 5; ++col)
                 QCOMPARE(cel(c, 0, col).format->alignementH, AlignementH::Centre);
             QCOMPARE(cel(c, 1, 0).format->alignementH, AlignementH::Standard);
         }},
        {"AlignementHorizontaleCentrerCellule: chaque ligne fusionnée à part",
         [](TMSExcel& m) { m.Format.AlignementHorizontaleCentrerCellule("B8:F9"); },
         [](const Classeur& c) {
             // A Zone is first row, first column, last row, last column, from 0: B6:D6 is {5, 1,
             // 5, 3}. B8:F9 gives two zones, one for row 8 and one for row 9, instead of a single
             // block of two rows.
             const QList<Zone> attendu{{5, 1, 5, 3}, {7, 1, 7, 5}, {8, 1, 8, 5}};
             QCOMPARE(active(c).fusions, attendu);
             // F9 is the far end of its merge: the alignment goes to the cells covered by the
             // merge as well as to the first one.
             QCOMPARE(cel(c, 8, 5).format->alignementH, AlignementH::Centre);
         }},
        {"AlignementHorizontaleCentrerCellule: les fusions chevauchées défaites, les voisines gardées",
         [](TMSExcel& m) {
             // Adds {7, 1, 7, 5} and {8, 1, 8, 5} after the {5, 1, 5, 3} of preparer. The calls
             // below then touch or overlap these zones: sharing a cell undoes a merge, being next
             // to it does not.
             m.Format.AlignementHorizontaleCentrerCellule("B8:F9");
             m.Format.AlignementHorizontaleCentrerCellule("B10:F10");   // just below
             m.Format.AlignementHorizontaleCentrerCellule("E9:G9");     // over the end of row 9's
             m.Format.AlignementHorizontaleCentrerCellule("A5:B5");     // just above B6:D6
             m.Format.AlignementHorizontaleCentrerCellule("D6:E7");     // over the end of B6:D6
             // The rows from 3 move down one: the merges looked up after are the moved ones.
             m.Selection("B3");
             // Inserted above row 3, so the zones, which all lie lower, gain one row: B10:F10, {9,
             // 1, 9, 5}, becomes {10, 1, 10, 5}. A11:B11 meets it in B11 and must undo it; a
             // lookup still using the old rows would miss it.
             m.Insertion.Ligne();
             m.Format.AlignementHorizontaleCentrerCellule("A11:B11");   // over row 10's, moved to 11
         },
         [](const Classeur& c) {
             // The zones stay in the order in which they were made, and the comparison depends on
             // it. B8:F8 comes first as {8, 1, 8, 5}, then E9:G9 as {9, 4, 9, 6}; the two rows of
             // D6:E7 give {6, 3, 6, 4} and {7, 3, 7, 4}.
             const QList<Zone> attendu{{8, 1, 8, 5}, {9, 4, 9, 6}, {5, 0, 5, 1}, {6, 3, 6, 4}, {7, 3, 7, 4}, {10, 0, 10, 1}};
             QCOMPARE(active(c).fusions, attendu);
         }},
        {"AlignementHorizontaleGauche et AlignementPlusieurLigne",
         [](TMSExcel& m) {
             m.Format.AlignementHorizontaleCentrerCellule("B8:F8");
             m.Format.AlignementHorizontaleGauche("B8");
             m.Format.AlignementPlusieurLigne("B8", true);
         },
         [](const Classeur& c) {
             // Naming B8 alone changes that cell and not its whole merge: C8, covered by the same
             // merge, stays centred and without wrapping.
             QCOMPARE(cel(c, 7, 1).format->alignementH, AlignementH::Gauche);
             QVERIFY(cel(c, 7, 1).format->retourALaLigne);
             QCOMPARE(cel(c, 7, 2).format->alignementH, AlignementH::Centre);
             QVERIFY(!cel(c, 7, 2).format->retourALaLigne);
         }},
        {"LigneHauteur d'une cellule: toute sa ligne",
         [](TMSExcel& m) { m.Format.LigneHauteur("B8", 36); },
         [](const Classeur& c) { QCOMPARE(active(c).hauteurs, (QMap<int, double>{{2, 30}, {7, 36}})); }},
        {"ColonneLargeur D1:F1: D, E et F",
         [](TMSExcel& m) { m.Format.ColonneLargeur("D1:F1", 8); },
         [](const Classeur& c) { QCOMPARE(active(c).largeurs, (QMap<int, double>{{1, 20}, {3, 8}, {4, 8}, {5, 8}})); }},
        {"ColonneLargeurAuto: la longueur du contenu, sans les cellules fusionnées",
         [](TMSExcel& m) {
             // Sixty characters that would make B far wider than 11 if merged cells were measured.
             // The text goes in before the merge, which must then take B8 out of the reckoning.
             m.InsererCeTextRC(QString(60, u'm'), "B8");
             m.Format.AlignementHorizontaleCentrerCellule("B8:F8");
             // Gives C an explicit width, so that the missing entry checked below proves that the
             // automatic width removed it. The filled cells of C, C6 and C8, are both inside
             // merges.
             m.Format.ColonneLargeur("C1", 30);
             m.Format.ColonneLargeurAuto("A1:C1");
         },
         [](const Classeur& c) {
             // A: "abc poutre", 10 characters; B: "Libellé", 7; C: nothing, the standard width.
             const auto& l = active(c).largeurs;
             // The width may exceed the number of characters by up to four, so the case fixes a
             // range and not an exact margin.
             QVERIFY2(l.value(0) >= 10 && l.value(0) <= 14, qPrintable(QString::number(l.value(0))));
             QVERIFY2(l.value(1) >= 7 && l.value(1) <= 11, qPrintable(QString::number(l.value(1))));
             QVERIFY(!l.contains(2));
         }},
        {"FormaterCellule E2:E10",
         [](TMSExcel& m) { m.Format.FormaterCellule("E2:E10", "# ##0.00"); },
         [](const Classeur& c) {
             for (int ligne = 1; ligne <= 9; ++ligne)
                 QCOMPARE(cel(c, ligne, 4).format->formatNombre, QStringLiteral("# ##0.00"));
             // E1, E11 and F2 surround the range on three sides. preparer writes none of them, so
             // they show that the format did not spill over.
             QCOMPARE(cel(c, 0, 4).format->formatNombre, QStringLiteral("General"));
             QCOMPARE(cel(c, 10, 4).format->formatNombre, QStringLiteral("General"));
             QCOMPARE(cel(c, 1, 5).format->formatNombre, QStringLiteral("General"));
         }},
    };
}

// The other operations, on the same sheet.
QList<Cas> casModele()
{
    return {
        {"Format.Fond: une couleur hors du tableau prend l'indice 37",
         [](TMSExcel& m) {
             // Fond takes no reference and colours the selection, hence the choice of C2 first.
             m.Selection("C2");
             m.Format.Fond(0x123456);
         },
         [](const Classeur& c) { QCOMPARE(cel(c, 1, 2).format->fond, std::optional<Couleur>(0x99CCFF)); }},
        {"Format.Fond: aucune donne l'indice 0, sans fond",
         [](TMSExcel& m) {
             m.Selection("C2");
             // A fill is set first, so that its absence at the end comes from aucune and not from
             // a cell that never had one.
             m.Format.Fond(0x00FF00);
             m.Format.Fond(aucune);
         },
         [](const Classeur& c) { QCOMPARE(cel(c, 1, 2).format->fond, std::nullopt); }},
        {"Format.Police: les deux couleurs par l'indice",
         [](TMSExcel& m) {
             m.Selection("C2");
             // Here the arguments after bold and italic are the size, the font colour and the
             // fill; there is no underline. 0x123456 is not in the table and becomes 0x99CCFF,
             // while 0x008080 is in it and stays.
             m.Format.Police("Verdana", true, false, 11, 0x123456, 0x008080);
         },
         [](const Classeur& c) {
             const Format& f = *cel(c, 1, 2).format;
             QCOMPARE(f.police.nom, QStringLiteral("Verdana"));
             QVERIFY(f.police.gras && !f.police.italique);
             QCOMPARE(f.police.taille, 11.0);
             QCOMPARE(f.police.couleur, Couleur(0x99CCFF));
             QCOMPARE(f.fond, std::optional<Couleur>(0x008080));
         }},
        {"Format.FondSelection: la couleur telle quelle",
         [](TMSExcel& m) { m.Format.FondSelection("C2:D2", 0x123456); },
         [](const Classeur& c) {
             QCOMPARE(cel(c, 1, 2).format->fond, std::optional<Couleur>(0x123456));
             QCOMPARE(cel(c, 1, 3).format->fond, std::optional<Couleur>(0x123456));
         }},
        {"Bordures: bord extérieur et lignes intérieures",
         [](TMSExcel& m) {
             // The numbers after the range are the style, then the thickness. BordureBas draws the
             // lower edge of the range as a whole: A2 and B2 get it, and A1 and B1 keep -4142, the
             // style of a border nobody set.
             m.Format.BordureBas("A1:B2", 1, -4138);
             m.Format.BordureVerticale("A1:B2", -4115, 2);
         },
         [](const Classeur& c) {
             for (int col = 0; col <= 1; ++col) {
                 QCOMPARE(cel(c, 1, col).format->bordures[Bas].style, 1);
                 QCOMPARE(cel(c, 1, col).format->bordures[Bas].epaisseur, -4138);
                 QCOMPARE(cel(c, 0, col).format->bordures[Bas].style, -4142);
             }
             // The line between columns A and B is recorded on both sides of it, as the right
             // border of A1 and the left border of B1. The outer edges, left of A1 and right of
             // B1, stay unset.
             QCOMPARE(cel(c, 0, 0).format->bordures[Droite].style, -4115);
             QCOMPARE(cel(c, 0, 1).format->bordures[Gauche].style, -4115);
             QCOMPARE(cel(c, 0, 0).format->bordures[Gauche].style, -4142);
             QCOMPARE(cel(c, 0, 1).format->bordures[Droite].style, -4142);
         }},
        {"ColonneCacher et LigneCacher: vrai masque",
         [](TMSExcel& m) {
             m.Format.ColonneCacher("B1:C1", true);
             // Any cell of a column stands for the column: C5 shows C again, which leaves B, index
             // 1, as the one hidden column.
             m.Format.ColonneCacher("C5", false);
             m.Format.LigneCacher("A2", true);
         },
         [](const Classeur& c) {
             QCOMPARE(active(c).colonnesMasquees, QList<int>{1});
             QCOMPARE(active(c).lignesMasquees, QList<int>{1});
         }},
        {"Edition.Purger supprime les colonnes A à Z",
         [](TMSExcel& m) { m.Edition.Purger(); },
         [](const Classeur& c) {
             // Deleting columns 0 to 25 brings AA, index 26, to index 0, so "loin" is the one cell
             // left and sits in A1. The width of B and the merge B6:D6 go with their columns; the
             // height of row 3 belongs to a row and stays.
             QCOMPARE(active(c).cellules.size(), 1);
             QCOMPARE(cel(c, 0, 0).valeur, QVariant(QStringLiteral("loin")));
             QVERIFY(active(c).largeurs.isEmpty());
             QVERIFY(active(c).fusions.isEmpty());
             QCOMPARE(active(c).hauteurs, (QMap<int, double>{{2, 30}}));
         }},
        {"Edition.Remplacer: partout, dans les textes, sans égard à la casse",
         [](TMSExcel& m) { m.Edition.Remplacer("poutre", "Solive"); },
         [](const Classeur& c) {
             // Part of a text is enough to match, and the replacement is put in as given: "POUTRE"
             // becomes "Solive", not "SOLIVE".
             QCOMPARE(cel(c, 1, 0).valeur, QVariant(QStringLiteral("abc Solive")));
             QCOMPARE(cel(c, 2, 1).valeur, QVariant(QStringLiteral("Solive")));
             QCOMPARE(cel(c, 2, 0).valeur, QVariant(12.0));
         }},
        {"Edition.Remplacer dans un nombre: il reste un nombre",
         [](TMSExcel& m) { m.Edition.Remplacer("2", "5"); },
         [](const Classeur& c) { QCOMPARE(cel(c, 2, 0).valeur, QVariant(15.0)); }},
        {"Edition.EffacerTout et EffacerContenu",
         [](TMSExcel& m) {
             // Both cells are filled first to tell the two operations apart: EffacerTout takes the
             // cell itself off the sheet, EffacerContenu empties the value and keeps the fill.
             m.Format.FondSelection("A2:A3", 0xFFFF00);
             m.Selection("A2");
             m.Edition.EffacerTout();
             m.Selection("A3");
             m.Edition.EffacerContenu();
         },
         [](const Classeur& c) {
             QVERIFY(!active(c).cellule(1, 0));
             QVERIFY(cel(c, 2, 0).valeur.isNull());
             QCOMPARE(cel(c, 2, 0).format->fond, std::optional<Couleur>(0xFFFF00));
         }},
        {"Edition.SupprimerCellule vers le haut: la colonne seule remonte",
         [](TMSExcel& m) {
             m.Selection("A2");
             m.Edition.SupprimerCellule(-4162);
         },
         [](const Classeur& c) {
             // In column A, 12 moves from row 3 to 2 and 3 from row 4 to 3, which leaves row 4
             // empty. B2 keeps "x", since the other columns do not move.
             QCOMPARE(cel(c, 1, 0).valeur, QVariant(12.0));
             QCOMPARE(cel(c, 2, 0).valeur, QVariant(3.0));
             QVERIFY(cel(c, 3, 0).valeur.isNull());
             QCOMPARE(cel(c, 1, 1).valeur, QVariant(QStringLiteral("x")));
         }},
        {"Insertion.Ligne au-dessus de la cellule active",
         [](TMSExcel& m) {
             m.Selection("B3");
             m.Insertion.Ligne();
         },
         [](const Classeur& c) {
             QVERIFY(cel(c, 2, 0).valeur.isNull());
             QCOMPARE(cel(c, 3, 0).valeur, QVariant(12.0));
             QCOMPARE(cel(c, 1, 0).valeur, QVariant(QStringLiteral("abc poutre")));
             // What belongs to the rows moves with them: the height goes from index 2 to 3, and
             // the merge from row 5 to row 6. A height left behind would end up on the new empty
             // row.
             QCOMPARE(active(c).hauteurs, (QMap<int, double>{{3, 30}}));
             QCOMPARE(active(c).fusions, (QList<Zone>{Zone{6, 1, 6, 3}}));
         }},
        {"Insertion.Colonne à gauche de la cellule active",
         [](TMSExcel& m) {
             m.Selection("B3");
             m.Insertion.Colonne();
         },
         [](const Classeur& c) {
             QVERIFY(cel(c, 0, 1).valeur.isNull());
             QCOMPARE(cel(c, 0, 2).valeur, QVariant(QStringLiteral("Libellé")));
             // Everything from B on moves one to the right: AA1 goes from index 26 to 27, the
             // width of B from 1 to 2, and the merge from columns 1 to 3 to columns 2 to 4.
             QCOMPARE(cel(c, 0, 27).valeur, QVariant(QStringLiteral("loin")));
             QCOMPARE(active(c).largeurs, (QMap<int, double>{{2, 20}}));
             QCOMPARE(active(c).fusions, (QList<Zone>{Zone{5, 2, 5, 4}}));
         }},
        {"Edition.SupprimerLigne de la cellule active",
         [](TMSExcel& m) {
             m.Selection("B2");
             m.Edition.SupprimerLigne();
         },
         [](const Classeur& c) {
             QCOMPARE(cel(c, 1, 0).valeur, QVariant(12.0));
             QCOMPARE(cel(c, 1, 1).valeur, QVariant(QStringLiteral("POUTRE")));
             // Row 2 is gone, so the height of row 3 is now that of index 1 and the merge moves
             // from row 5 to row 4.
             QCOMPARE(active(c).hauteurs, (QMap<int, double>{{1, 30}}));
             QCOMPARE(active(c).fusions, (QList<Zone>{Zone{4, 1, 4, 3}}));
         }},
        {"Edition.SupprimerColone de la cellule active",
         [](TMSExcel& m) {
             m.Selection("A1");
             m.Edition.SupprimerColone();
         },
         [](const Classeur& c) {
             QCOMPARE(cel(c, 0, 0).valeur, QVariant(QStringLiteral("Libellé")));
             // With A removed, B becomes column 0 and brings along its width of 20 and the start
             // of its merge.
             QCOMPARE(active(c).largeurs, (QMap<int, double>{{0, 20}}));
             QCOMPARE(active(c).fusions, (QList<Zone>{Zone{5, 0, 5, 2}}));
         }},
        {"Insertion.Nom garde le texte de la référence et sert de référence",
         [](TMSExcel& m) {
             m.Insertion.Nom("A:Z", "Tout");
             // The name is found whatever its case: it was defined as "Tout". A:Z covers indexes 0
             // to 25, so B4 takes the format and AA1, index 26, does not.
             m.Format.FormaterCellule("tout", "@");
         },
         [](const Classeur& c) {
             QCOMPARE(c.noms, (QMap<QString, QString>{{"Tout", "A:Z"}}));
             QCOMPARE(cel(c, 3, 1).format->formatNombre, QStringLiteral("@"));
             QCOMPARE(cel(c, 0, 26).format->formatNombre, QStringLiteral("General"));
         }},
        {"Donnees.Trier croissant sous le titre: nombres, puis textes",
         [](TMSExcel& m) { m.Donnees.Trier("A1:B4", "A1", true, false, true); },
         [](const Classeur& c) {
             // The last argument keeps row 1 in place as a title. Below it, numbers come before
             // texts, so 3 and 12 precede "abc poutre", and column B follows its rows: "b" stays
             // beside 3.
             const QVariantList a{QStringLiteral("Code"), 3.0, 12.0, QStringLiteral("abc poutre")};
             const QVariantList b{QStringLiteral("Libellé"), QStringLiteral("b"), QStringLiteral("POUTRE"), QStringLiteral("x")};
             for (int ligne = 0; ligne < 4; ++ligne) {
                 QCOMPARE(cel(c, ligne, 0).valeur, a[ligne]);
                 QCOMPARE(cel(c, ligne, 1).valeur, b[ligne]);
             }
         }},
        {"Donnees.Trier décroissant sur B, sans égard à la casse, titre compris",
         [](TMSExcel& m) { m.Donnees.Trier("A2:B4", "B2", false, false, false); },
         [](const Classeur& c) {
             // Compared without case, "POUTRE" falls between "x" and "b". By character code "P"
             // comes before "b", and the descending order would be "x", "b", "POUTRE".
             const QVariantList b{QStringLiteral("x"), QStringLiteral("POUTRE"), QStringLiteral("b")};
             const QVariantList a{QStringLiteral("abc poutre"), 12.0, 3.0};
             for (int i = 0; i < 3; ++i) {
                 QCOMPARE(cel(c, i + 1, 1).valeur, b[i]);
                 QCOMPARE(cel(c, i + 1, 0).valeur, a[i]);
             }
         }},
        {"Outil.FigerVolets",
         [](TMSExcel& m) { m.Outil.FigerVolets("B3"); },
         [](const Classeur& c) {
             // The pair counts the rows above and the columns to the left of B3: two and one. The
             // cell given also becomes the active one.
             QCOMPARE(active(c).voletsFiges, std::make_optional(std::make_pair(2, 1)));
             QCOMPARE(active(c).ligneActive, 2);
             QCOMPARE(active(c).colonneActive, 1);
         }},
        {"Outil.ProtectionEnlever avec un mauvais mot de passe laisse la protection",
         [](TMSExcel& m) {
             m.Outil.ProtectionAciver("secret");
             m.Outil.ProtectionEnlever("Secret");
         },
         [](const Classeur& c) {
             // The two passwords differ in the case of one letter, so the comparison must respect
             // case; the refused attempt also leaves the stored password as it was.
             QVERIFY(c.protege);
             QCOMPARE(c.motDePasseProtection, QStringLiteral("secret"));
         }},
        {"Outil.ProtectionEnlever avec le mot de passe",
         [](TMSExcel& m) {
             m.Outil.ProtectionAciver("secret");
             m.Outil.ProtectionEnlever("secret");
         },
         [](const Classeur& c) { QVERIFY(!c.protege); }},
        {"MiseEnPage.Ajuster coupe le zoom",
         [](TMSExcel& m) {
             m.MiseEnPage.Zoom(80);
             m.MiseEnPage.Ajuster(2, 3);
         },
         [](const Classeur& c) {
             const auto& p = active(c).miseEnPage;
             // A zoom and a fit to a number of pages exclude each other, so Ajuster must empty the
             // zoom set just before it.
             QCOMPARE(p.zoom, std::nullopt);
             QCOMPARE(p.pagesEnLargeur, 2);
             QCOMPARE(p.pagesEnHauteur, 3);
         }},
        {"MiseEnPage: marges en centimètres, orientation, papier, titres",
         [](TMSExcel& m) {
             m.MiseEnPage.MargeGauche(2.54);
             m.MiseEnPage.MargeHaut(-1);
             m.MiseEnPage.OriantationPaysage();
             m.MiseEnPage.TaillePapierA3();
             m.MiseEnPage.ImprimerLesTitres();
             m.MiseEnPage.EnTeteCentrer("Devis");
         },
         [](const Classeur& c) {
             const auto& p = active(c).miseEnPage;
             // 2.54 cm is one inch, which is 72 points, the unit in which the margins are kept.
             QCOMPARE(p.margeGauche, 72.0);
             // A negative margin is ignored: the top margin still equals that of a newly built
             // MiseEnPage.
             QCOMPARE(p.margeHaut, Excel::MiseEnPage{}.margeHaut);
             QVERIFY(p.paysage);
             QCOMPARE(p.taillePapier, 8);
             QCOMPARE(p.lignesRepetees, QStringLiteral("$1:$1"));
             QCOMPARE(p.enTeteCentre, QStringLiteral("Devis"));
         }},
        {"Style: chaque opération inclut sa famille, appliqué à une cellule",
         [](TMSExcel& m) {
             m.Style.Ajouter("Titre");
             m.Style.Police("Titre", "Arial", true, false, 12, 0xA6CAF0, aucune);
             m.Style.BordureBas("Titre", 1, 4);
             m.Style.AlignementHorizontaleCentrerCellule("Titre");
             m.Style.FormaterCellule("Titre", "0.0");
             m.Style.Verouiller("Titre", false);
             // The style is asked for as "titre" and found as "Titre"; the cell records the name
             // under which the style was created.
             m.InsererCeTextRCStyle("7", "C5", "titre");
         },
         [](const Classeur& c) {
             const StyleNomme s = c.styles.value("Titre");
             QVERIFY(s.inclutNombre && s.inclutPolice && s.inclutAlignement && s.inclutBordure && s.inclutMotifs &&
                     s.inclutProtection);
             // The font colour of a style goes through the colour table: 0xA6CAF0 comes back as
             // 0x9999FF.
             QCOMPARE(s.format.police.couleur, Couleur(0x9999FF));
             QCOMPARE(s.format.bordures[Bas], (Bordure{1, 4, 0x000000}));
             // On a style, this operation gives centring across the selection. The operation of
             // the same name in Format centres the cells and merges them.
             QCOMPARE(s.format.alignementH, AlignementH::CentreSurSelection);
             // C5 never had these settings applied directly: bold, unlocked, "0.0" and no fill
             // reach it through the style.
             const Format f = *cel(c, 4, 2).format;
             QCOMPARE(cel(c, 4, 2).valeur, QVariant(7.0));
             QCOMPARE(f.style, QStringLiteral("Titre"));
             QVERIFY(f.police.gras && !f.verrouille);
             QCOMPARE(f.formatNombre, QStringLiteral("0.0"));
             QCOMPARE(f.fond, std::nullopt);
         }},
        {"Style: Ajouter refuse un nom pris, Normal se modifie",
         [](TMSExcel& m) {
             m.Style.Ajouter("S");
             m.Style.FormaterCellule("S", "0.0");
             // Refused because "S" exists and case does not count. "S" must keep its "0.0", which
             // shows that the refusal does not reset the existing style either.
             m.Style.Ajouter("s");
             m.Style.Ajouter("Normal");
             m.Style.CacherFormule("normal", true);
         },
         [](const Classeur& c) {
             QCOMPARE(c.styles.keys(), (QStringList{"Normal", "S"}));
             QCOMPARE(c.styles.value("S").format.formatNombre, QStringLiteral("0.0"));
             QVERIFY(c.styles.value("Normal").format.formuleMasquee);
         }},
        {"Option: les affichages de la fenêtre",
         [](TMSExcel& m) {
             m.Option.AfficherQuadrillage(false);
             m.Option.AfficherReferenceStandard(false);
             m.Option.AfficherOnglets(false);
         },
         [](const Classeur& c) {
             // Starts from the default options and switches off the three that were changed, so
             // the comparison also proves that the others did not move.
             OptionsFenetre attendu;
             attendu.quadrillage = attendu.referenceA1 = attendu.onglets = false;
             QCOMPARE(c.fenetre, attendu);
         }},
        {"Références refusées: rien ne change",
         [](TMSExcel& m) {
             // The list takes one kind of mistake at a time: no text, row 0, a column past XFD, a
             // cell mixed with a column or a row, a row or column alone, a list, a doubled sign, a
             // row past 1048576, and an unknown name.
             for (const char* ref : {"", "A0", "XFE1", "A1:B", "A:1", "1", "B", "A1,B2", "$$A1", "A1048577", "Inconnu"})
                 m.InsererCeTextRC("z", ref);
         },
         [](const Classeur& c) { QCOMPARE(c.feuilles.at(0).cellules.size(), 12); }},
    };
}

}  // namespace

// QTest keeps the table columns by meta-type, so both function types must be declared to Qt before
// addColumn and QFETCH use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Verification)

class TestMSExcel : public QObject {
    Q_OBJECT

    TMSExcel MSE;

    // An ordinary private function and not a slot, so QTest does not run it as a test. The column
    // names must match the variable names in the QFETCH of effet and sansApplication, which look
    // them up by that text.
    void tableau(const QList<Cas>& cas)
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Verification>("verification");
        for (const Cas& c : cas)
            QTest::newRow(c.nom) << c.operation << c.verification;
    }

    // A fresh application and workbook with the sheet of preparer.
    const Classeur& nouveauClasseur()
    {
        // The order matters: a workbook needs an application, and preparer needs a workbook. The
        // reference returned is to the live workbook and not a copy, so it shows what is done
        // afterwards.
        MSE.OuvrirMSExcel();
        MSE.Fichier.Nouveau(false);
        preparer(MSE);
        return *MSE.classeurActif();
    }

    // A failed check leaves the verification and not this function, so nothing that depends on it
    // may be added after that call.
    void effet()
    {
        QFETCH(Operation, operation);
        QFETCH(Verification, verification);
        const Classeur& c = nouveauClasseur();
        operation(MSE);
        verification(c);
    }

private slots:
    // QTest calls this before the other tests, which is the one moment when no application has
    // been opened yet.
    void initTestCase()
    {
        // Typed numbers are read with the default locale. Fixing it here makes "12,5" a number on
        // any machine, whatever its own settings.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        // Before the first OuvrirMSExcel: nothing to act on, nothing fails.
        for (const QList<Cas>& liste : {casImpression(), casModele()})
            for (const Cas& c : liste)
                c.operation(MSE);
        MSE.Fichier.Nouveau(true);
        MSE.Show();
        QCOMPARE(MSE.classeurActif(), nullptr);
        QVERIFY(!MSE.visible());
        QVERIFY(MSE.Fichier.Document.isEmpty());
    }

    void saisie_data()
    {
        // The expected QVariant fixes the type as well as the value: a double when the text is
        // read as a number, a string when it is kept as typed.
        QTest::addColumn<QLocale>("langue");
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QVariant>("attendu");
        const QLocale fr(QLocale::French, QLocale::France), en(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("décimale de l'utilisateur") << fr << QString("1081,25") << QVariant(1081.25);
        QTest::newRow("négatif") << fr << QString("-3") << QVariant(-3.0);
        QTest::newRow("entier") << fr << QString("12") << QVariant(12.0);
        // The point is not the French decimal sign, so this stays text, and the next row shows the
        // same characters becoming a number in English.
        QTest::newRow("point sous le français") << fr << QString("1081.25") << QVariant(QStringLiteral("1081.25"));
        QTest::newRow("point sous l'anglais") << en << QString("1081.25") << QVariant(1081.25);
        // Plain numbers are read apart from the others: the same values as the locale gives.
        QTest::newRow("zéros en tête") << fr << QString("007") << QVariant(7.0);
        QTest::newRow("virgule finale") << fr << QString("1,") << QVariant(1.0);
        // More digits than a double can hold: the value is rounded to the nearest double, with no
        // error and no return to text.
        QTest::newRow("trente chiffres") << fr << QString("123456789012345678901234567890") << QVariant(1.2345678901234568e+29);
        QTest::newRow("milliers anglais") << en << QString("1,081.25") << QVariant(1081.25);
        // In English the comma separates thousands and needs three digits after it. "1,081.25"
        // fits that; "1081,25" does not and stays text.
        QTest::newRow("virgule sous l'anglais") << en << QString("1081,25") << QVariant(QStringLiteral("1081,25"));
        QTest::newRow("formule") << fr << QString("=SOMME(A1)") << QVariant(QStringLiteral("=SOMME(A1)"));
        QTest::newRow("plus et texte") << fr << QString("+33 6") << QVariant(QStringLiteral("+33 6"));
        QTest::newRow("arobase") << fr << QString("@x") << QVariant(QStringLiteral("@x"));
        QTest::newRow("moins seul") << fr << QString("-") << QVariant(QStringLiteral("-"));
        // Kept as a word: it must not turn into an infinite number.
        QTest::newRow("infini") << fr << QString("inf") << QVariant(QStringLiteral("inf"));
        QTest::newRow("texte") << fr << QString("Poutre 12x20") << QVariant(QStringLiteral("Poutre 12x20"));
        // An empty text leaves an invalid QVariant, not an empty string.
        QTest::newRow("vide") << fr << QString("") << QVariant();
    }

    void saisie()
    {
        QFETCH(QLocale, langue);
        QFETCH(QString, texte);
        QFETCH(QVariant, attendu);
        QLocale::setDefault(langue);
        MSE.OuvrirMSExcel();
        MSE.Fichier.Nouveau(false);
        // The cell is filled first so that the row with the empty text has to erase something. The
        // second entry names the same cell as $C$7, so the dollar signs must not matter.
        MSE.InsererCeTextRC(QStringLiteral("avant"), QStringLiteral("C7"));
        MSE.InsererCeTextRC(texte, QStringLiteral("$C$7"));
        // The locale is put back before the first check: a failed QCOMPARE returns at once, and
        // the tests that follow would otherwise run with the locale of this row.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        const Classeur& c = *MSE.classeurActif();
        QCOMPARE(cel(c, 6, 2).valeur, attendu);
        // Two QVariants holding 12 and 12.0 compare equal, so the type is checked on its own.
        QCOMPARE(cel(c, 6, 2).valeur.typeId(), attendu.typeId());
        QCOMPARE(active(c).ligneActive, 6);
        QCOMPARE(active(c).colonneActive, 2);
    }

    void impression_data() { tableau(casImpression()); }
    void impression() { effet(); }

    void modele_data() { tableau(casModele()); }
    void modele() { effet(); }

    // With a later application started, then quit: the operations find no workbook, then no
    // application, and the earlier workbook stays as it was.
    void sansApplication_data()
    {
        tableau(casImpression() + casModele());
    }

    void sansApplication()
    {
        QFETCH(Operation, operation);
        const Classeur& c = nouveauClasseur();
        // A real copy is needed here: c refers to the live workbook, and without the copy the last
        // check would compare that workbook with itself.
        const Classeur avant = c;
        MSE.OuvrirMSExcel();
        operation(MSE);
        QCOMPARE(MSE.classeurActif(), nullptr);
        MSE.FermerMSExcel();
        operation(MSE);
        QCOMPARE(MSE.classeurActif(), nullptr);
        QVERIFY(c == avant);
    }

    void nouveauClasseurEtInstances()
    {
        TMSExcel autre;
        MSE.OuvrirMSExcel();
        MSE.Fichier.Nouveau(true);
        QCOMPARE(MSE.Fichier.Document, QStringLiteral("Classeur1"));
        QCOMPARE(MSE.Fichier.Repertoire, QString());
        // autre opened nothing itself, yet it sees the application opened through MSE, its
        // visibility and its workbook.
        QVERIFY(MSE.visible() && autre.visible());
        QVERIFY(*MSE.classeurActif() == Classeur::nouveau());
        const Classeur* premier = MSE.classeurActif();
        QCOMPARE(autre.classeurActif(), premier);

        MSE.Fichier.Nouveau(false);
        // The numbering runs within one application: the second workbook is Classeur2, and after
        // autre opens a new application it starts again at Classeur1.
        QCOMPARE(MSE.Fichier.Document, QStringLiteral("Classeur2"));
        QVERIFY(!MSE.visible());
        QVERIFY(MSE.classeurActif() != premier);

        // A second application: the operations of every instance go to it.
        autre.OuvrirMSExcel();
        // MSE did not make this call, but it loses its workbook too. It has to create one again
        // before autre can write to it.
        QCOMPARE(MSE.classeurActif(), nullptr);
        MSE.Fichier.Nouveau(false);
        QCOMPARE(MSE.Fichier.Document, QStringLiteral("Classeur1"));
        autre.InsererCeTextRC("x", "A1");
        QCOMPARE(cel(*MSE.classeurActif(), 0, 0).valeur, QVariant(QStringLiteral("x")));
        // The "x" went to the workbook of the new application: the first one still equals a new
        // workbook.
        QVERIFY(*premier == Classeur::nouveau());
    }

    void fichiersSansApplication()
    {
        QTemporaryDir dossier;
        const QString chemin = dossier.filePath(QStringLiteral("Devis.xls"));
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write("ancien");
        // Closing writes the content to disk and lets the same QFile be opened again for reading
        // at the end.
        fichier.close();
        MSE.OuvrirMSExcel();
        MSE.FermerMSExcel();
        // With no application, the three ways of saving must neither empty nor rewrite the file at
        // this path, and Ouvrir must not load it.
        MSE.Fichier.EnregistrerSous(chemin, QString());
        MSE.Fichier.EnregistrerSous2(chemin, QString());
        MSE.Fichier.EnregistrerSousExcel(chemin, QString());
        MSE.Fichier.Enregistrer();
        MSE.Fichier.Fermer(true);
        MSE.Fichier.Ouvrir(chemin, QString(), true);
        QVERIFY(fichier.open(QIODevice::ReadOnly));
        QCOMPARE(fichier.readAll(), QByteArray("ancien"));
        QCOMPARE(MSE.classeurActif(), nullptr);
        QVERIFY(!MSE.visible());
    }

    // A workbook saved, closed, opened again from its file, changed and saved again: the file
    // holds the change; a save-as replaces the file that was there; Document and Repertoire
    // follow the file.
    void fichiersAllerRetour()
    {
        QTemporaryDir dossier;
        const QString chemin = dossier.filePath(QStringLiteral("Devis.xls"));
        QVERIFY(ecrireFichier(chemin, "ancien"));
        MSE.OuvrirMSExcel();
        MSE.Fichier.Nouveau(false);
        MSE.InsererCeTextRC(QStringLiteral("Lisses"), QStringLiteral("B2"));
        MSE.Format.PoliceSelection(QStringLiteral("B2"), QStringLiteral("Arial"), true, false, false, 8, 0x0000FF, Excel::aucune);
        MSE.Fichier.EnregistrerSous(chemin, QString());
        QCOMPARE(MSE.Fichier.Document, QStringLiteral("Devis.xls"));
        // The folder is given with the separators of the platform and without one at the end.
        QCOMPARE(MSE.Fichier.Repertoire, QDir::toNativeSeparators(dossier.path()));
        MSE.Fichier.Fermer(false);
        QCOMPARE(MSE.classeurActif(), nullptr);

        MSE.Fichier.Ouvrir(chemin, QString(), false);
        QVERIFY(MSE.classeurActif());
        const Excel::Feuille& lue = MSE.classeurActif()->feuilles.at(MSE.classeurActif()->feuilleActive);
        // B2 is (1, 1). Its text and its bold now come from the file, since the workbook that was
        // written to was closed.
        QCOMPARE(lue.cellule(1, 1)->valeur.toString(), QStringLiteral("Lisses"));
        QVERIFY(lue.cellule(1, 1)->format->police.gras);
        // Relies on the French locale set in initTestCase: with a point as decimal sign, "12,5"
        // would not give the 12.5 expected below.
        MSE.InsererCeTextRC(QStringLiteral("12,5"), QStringLiteral("E2"));
        MSE.Fichier.Enregistrer();
        // Reads the file directly, without the application. Looking at the open workbook would
        // find 12.5 in memory even if Enregistrer had written nothing.
        const Excel::Classeur relu = Excel::lireXls(chemin);
        const Excel::Feuille& f = relu.feuilles.at(relu.feuilleActive);
        QCOMPARE(f.cellule(1, 1)->valeur.toString(), QStringLiteral("Lisses"));
        QCOMPARE(f.cellule(1, 1)->format->police.couleur, Excel::Couleur(0x0000FF));
        QCOMPARE(f.cellule(1, 4)->valeur.toDouble(), 12.5);
        MSE.FermerMSExcel();
    }
};

// Runs the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestMSExcel)
#include "tst_msexcel.moc"
