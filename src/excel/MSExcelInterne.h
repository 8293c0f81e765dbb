#pragma once
// The spreadsheet component's insides, shared by its files and by nothing else: the started
// applications and their active workbook, the reading of RowCol, the checks of the values
// given. Each function throws ErreurClasseur (echouer) at the first thing it refuses; the
// operation's SansEchec swallows it.
//   MSExcel.cpp            the applications, TMSExcel, the colour index table, page setup,
//                          tools and display options
//   MSExcelReferences.cpp  RowCol and the zones it covers
//   MSExcelCellules.cpp    values, rows and columns, clearing, inserting, sorting
//   MSExcelFormats.cpp     fonts, fills, borders, alignment, sizes, number formats
//   MSExcelStyles.cpp      the named styles
//   MSExcelFichier.cpp     new, open, close and save
#include "excel/Classeur.h"
#include "excel/ErreurClasseur.h"
#include "excel/ReferenceA1.h"

#include <QString>
#include <QVariant>

#include <list>
#include <optional>
#include <vector>

namespace Excel::Composant {

// The grid of a worksheet.
constexpr int kLignes = grilleXlsx.lignes;
constexpr int kColonnes = grilleXlsx.colonnes;
// A block of more cells than this is refused rather than filled cell by cell.
constexpr qint64 kCellulesMax = qint64(1) << 22;

enum class Type { Aucun, Xls, Xlsx };

// The merges of one sheet by their first row, for the test of a new merge against those
// there: a print merges thousands of rows one at a time, and each test went through every
// merge before. Kept by the component, which alone changes the merges of its workbooks:
// valid while the sheet's list is the one indexed (same sheet, same storage, same length);
// any change of the merges but a new one (rows inserted or deleted, a cell cleared) forgets it.
class TableFusions {
public:
    // Whether a merge of f overlaps z.
    bool chevauche(const Feuille& f, const Zone& z);
    // After f.fusions.append(z).
    void ajoutee(const Feuille& f);
    void oublier() { m_feuille = nullptr; }

private:
    void indexer(const Feuille& f);

    const Feuille* m_feuille = nullptr;
    const Zone* m_donnees = nullptr;
    qsizetype m_taille = 0;
    std::vector<std::pair<int, int>> m_debuts;   // (first row, place in the list), sorted
    int m_hauteur = 0;                           // the most rows a merge spans, less one
};

struct ClasseurOuvert {
    Classeur classeur;
    TableFusions fusions;   // of the sheet last merged in
    QString nom;          // "Classeur1" until saved, then the file's name
    QString repertoire;   // the file's folder, empty when never saved
    Type type = Type::Aucun;
};

// One started application: its open workbooks, the last of them active as after a
// spreadsheet's "new" or "open".
struct Application {
    std::list<ClasseurOuvert> classeurs;
    ClasseurOuvert* actif = nullptr;
    int nouveaux = 0;          // for the names Classeur1, Classeur2...
    bool visible = false;
    bool referenceA1 = true;
};

// Every application started lives to the end of the program, as a started spreadsheet stays
// open for the user; the handle is the one started last, or none.
std::list<Application>& applications();
extern Application* poignee;

[[noreturn]] void echouer(const QString& raison);

// The targets of the operations; each refuses when there is none.
Application& application();
ClasseurOuvert& ouvert();
Classeur& classeur();
Feuille& feuille();
Cellule& celluleActive();
// The active sheet's merges changed otherwise than by a new merge.
void fusionsChangees();

// ---------------------------------------------------------------------------------------------
// References (MSExcelReferences.cpp)

// A RowCol argument as a block of the sheet.
struct ReferenceRowCol {
    Zone zone;
    bool colonnesEntieres = false;   // "A:Z"
    bool lignesEntieres = false;     // "3:5"
};

// The corners may come in any order: "F9:A1" is "A1:F9".
std::optional<ReferenceRowCol> lireReference(const QString& texte);

// The key of a name or style as the workbook spells it, whatever the case of nom; empty when
// there is none.
template <typename Table>
QString cleExistante(const Table& table, const QString& nom)
{
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        if (it.key().compare(nom, Qt::CaseInsensitive) == 0)
            return it.key();
    return {};
}

// An "A1" reference, or a name of the workbook whose reference text reads as one ("A:Z",
// "=Feuil1!$A$1:$F$9").
ReferenceRowCol reference(const QString& texte);

// The zone an operation works on: whole columns and rows stop at the sheet's last row and
// column holding a cell, so that "A:A" formats the cells there are rather than a million.
Zone zoneUtile(const Feuille& f, const ReferenceRowCol& r);

// The format shared with the cells that already have the same one, when a recent change gave
// it: a print formats its cells one row at a time, and its rows look alike.
FormatPartage partager(Format&& format);

// Changes one cell's format into a shared one; what was written before a refusal stays
// written, as when the cell had a format of its own.
template <typename Ecriture>
void surFormat(FormatPartage& format, Ecriture&& ecriture)
{
    Format nouveau = *format;
    try {
        ecriture(nouveau);
    } catch (...) {
        format = partager(std::move(nouveau));
        throw;
    }
    format = partager(std::move(nouveau));
}

// Runs one property write on every cell of the range; a cell without content is created to
// carry the format. The cells that shared a format share the changed one.
template <typename Ecriture>
void surZone(const QString& RowCol, Ecriture&& ecriture)
{
    Feuille& f = feuille();
    const Zone z = zoneUtile(f, reference(RowCol));
    FormatPartage avant, apres;   // the last format changed, kept alive so that its identity holds
    bool change = false;
    for (int l = z.ligne1; l <= z.ligne2; ++l) {
        // A row's cells are neighbours in the map: found once, then walked (a print formats
        // a quarter of a million cells, each searched from the root before).
        auto it = f.cellules.lowerBound(Feuille::cle(l, z.colonne1));
        for (int c = z.colonne1; c <= z.colonne2; ++c, ++it) {
            const qint64 cle = Feuille::cle(l, c);
            if (it == f.cellules.end() || it.key() != cle)
                it = f.cellules.insert(it, cle, Cellule{});
            FormatPartage& format = it->format;
            if (!change || format.identite() != avant.identite()) {
                avant = format;
                Format nouveau = *format;
                ecriture(nouveau);
                apres = partager(std::move(nouveau));
                change = true;
            }
            format = apres;
        }
    }
}

void selectionner(const QString& RowCol);

// ---------------------------------------------------------------------------------------------
// Values (MSExcelCellules.cpp)

// A text as typed: a number in the user's notation becomes a number, the rest stays text, so
// that nothing ever becomes a formula; the empty text empties the cell.
QVariant valeurSaisie(const QString& texte);
// The same text kept as a text.
QVariant texteSaisi(const QString& texte);
int entier(const QVariant& v);

// ---------------------------------------------------------------------------------------------
// Fonts, colours and borders, of the cells and of the named styles (MSExcelFormats.cpp)

void verifierTaillePolice(int taille);
QString nomPolice(const QString& nom);
// A colour given through the colour index table: the palette's colour of its index.
std::optional<Couleur> fondParIndex(Couleur fond);
Couleur policeParIndex(Couleur couleur);
Bordure bordure(Bordure b, const QVariant& Ligne, const QVariant& Hauteur, bool avecEpaisseur = true);
// Excel's vertical alignment takes neither -4152 nor -4131 (its horizontal right and left):
// the write is refused and nothing changes.
[[noreturn]] void alignementVerticalRefuse(int valeur);

// ---------------------------------------------------------------------------------------------
// Named styles (MSExcelStyles.cpp)

// A cell takes a style: the families of properties that the style includes, and its name.
// A later change of the style is not carried to the cells that took it before.
void appliquerStyle(Cellule& cellule, const QString& nom);

}  // namespace Excel::Composant
