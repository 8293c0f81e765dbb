#pragma once
// A workbook in memory: what the spreadsheet component builds and what the file writers
// save (Excel 97-2003 ".xls", ".xlsx") and read back. Plain values, no behaviour beyond
// finding a cell; rows and columns count from 0 (row 0, column 0 is "A1").
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>

namespace Excel {

// 0xRRGGBB.
using Couleur = quint32;
// What the component's callers pass for "no colour" (no fill).
constexpr Couleur aucune = 0x1FFFFFFF;

struct Police {
    QString nom = QStringLiteral("Arial");
    double taille = 10;   // points
    bool gras = false;
    bool italique = false;
    bool souligne = false;
    Couleur couleur = 0x000000;
    bool operator==(const Police&) const = default;
};

enum class AlignementH { Standard, Gauche, Centre, Droite, CentreSurSelection };
enum class AlignementV { Bas, Centre, Haut };

// Excel's line style (XlLineStyle: 1 continuous, -4115 dash, -4118 dot, -4119 double,
// -4142 none...) and weight (XlBorderWeight: 1 hairline, 2 thin, -4138 medium, 4 thick).
struct Bordure {
    int style = -4142;
    int epaisseur = 2;
    Couleur couleur = 0x000000;
    bool operator==(const Bordure&) const = default;
};

// Edges in the order of Excel's XlBordersIndex 5 to 12: diagonal down, diagonal up, left,
// top, bottom, right, inside vertical, inside horizontal.
enum Bord { DiagonaleBas, DiagonaleHaut, Gauche, Haut, Bas, Droite, InterieurVertical, InterieurHorizontal };

struct Format {
    Police police;
    std::optional<Couleur> fond;          // no fill when empty
    AlignementH alignementH = AlignementH::Standard;
    AlignementV alignementV = AlignementV::Bas;
    bool retourALaLigne = false;
    QString formatNombre = QStringLiteral("General");   // Excel's code: "# ##0.00", "0.000"...
    bool verrouille = true;
    bool formuleMasquee = false;
    std::array<Bordure, 8> bordures{};
    QString style = QStringLiteral("Normal");
    bool operator==(const Format&) const = default;
};

// A cell's format, shared by every cell that has the same: a printed quote has a quarter of
// a million cells and a handful of formats, and a cell holding a whole format of its own
// made the print allocate and touch most of its memory for copies. Copied on write.
class FormatPartage {
public:
    FormatPartage() : m_format(parDefaut()) {}
    FormatPartage(const Format& format) : m_format(std::make_shared<Format>(format)) {}
    FormatPartage(Format&& format) : m_format(std::make_shared<Format>(std::move(format))) {}

    const Format& operator*() const { return *m_format; }
    const Format* operator->() const { return m_format.get(); }
    // This cell's format alone, to change.
    Format& modifier()
    {
        if (m_format.use_count() > 1)
            m_format = std::make_shared<Format>(*m_format);
        return *m_format;
    }
    // Two cells with the same identity share their format.
    const void* identite() const { return m_format.get(); }
    bool operator==(const FormatPartage& autre) const { return m_format == autre.m_format || *m_format == *autre.m_format; }

private:
    static const std::shared_ptr<Format>& parDefaut()
    {
        static const std::shared_ptr<Format> format = std::make_shared<Format>();
        return format;
    }
    std::shared_ptr<Format> m_format;
};

struct Cellule {
    // Empty (null), a number (double) or a text (QString): for a formula read from a file,
    // the value last computed (Feuille::formules marks those cells).
    QVariant valeur;
    FormatPartage format;
    bool operator==(const Cellule&) const = default;
};

// A block of cells, inclusive.
struct Zone {
    int ligne1 = 0, colonne1 = 0, ligne2 = 0, colonne2 = 0;
    bool operator==(const Zone&) const = default;
    bool contient(int ligne, int colonne) const
    {
        return ligne >= ligne1 && ligne <= ligne2 && colonne >= colonne1 && colonne <= colonne2;
    }
    bool chevauche(const Zone& z) const
    {
        return ligne1 <= z.ligne2 && ligne2 >= z.ligne1 && colonne1 <= z.colonne2 && colonne2 >= z.colonne1;
    }
};

struct MiseEnPage {
    QString enTeteGauche, enTeteCentre, enTeteDroit;
    QString piedGauche, piedCentre, piedDroit;
    // Margins in points; Excel's defaults.
    double margeGauche = 51.0236, margeDroite = 51.0236, margeHaut = 53.8583, margeBas = 53.8583;
    double margeEnTete = 21.2598, margePied = 21.2598;
    bool imprimerTitresLigneColonne = false;
    bool imprimerQuadrillage = false;
    bool centrerHorizontalement = false;
    bool centrerVerticalement = false;
    bool paysage = false;
    bool brouillon = false;
    bool noirEtBlanc = false;
    int taillePapier = 9;                 // XlPaperSize: 8 A3, 9 A4, 11 A5
    std::optional<int> zoom = 100;        // percent; empty: fitted to pages
    int pagesEnLargeur = 1, pagesEnHauteur = 1;
    QString zoneImpression;               // as given, "A1:F20"
    QString lignesRepetees;               // "$1:$1"
    bool operator==(const MiseEnPage&) const = default;
};

struct OptionsFenetre {
    bool quadrillage = true;
    bool titresLigneColonne = true;
    bool zeros = true;
    bool barreHorizontale = true;
    bool barreVerticale = true;
    bool onglets = true;
    bool referenceA1 = true;
    bool operator==(const OptionsFenetre&) const = default;
};

struct Feuille {
    QString nom;
    QMap<qint64, Cellule> cellules;       // key: ligne * 16384 + colonne
    QMap<int, double> largeurs;           // column -> width in characters of the standard font
    QMap<int, double> hauteurs;           // row -> height in points
    QList<int> colonnesMasquees;
    QList<int> lignesMasquees;
    QList<Zone> fusions;
    // The cells whose value a formula computed (read from a file; the writers write none),
    // each with whether the formula rounds its result (ROUND, ROUNDUP, ROUNDDOWN).
    QMap<qint64, bool> formules;
    MiseEnPage miseEnPage;
    std::optional<std::pair<int, int>> voletsFiges;   // the first unfrozen cell (row, column)
    int ligneActive = 0, colonneActive = 0;
    bool operator==(const Feuille&) const = default;

    static qint64 cle(int ligne, int colonne) { return qint64(ligne) * 16384 + colonne; }
    const Cellule* cellule(int ligne, int colonne) const
    {
        const auto it = cellules.constFind(cle(ligne, colonne));
        return it == cellules.cend() ? nullptr : &*it;
    }
    Cellule& celluleModifiable(int ligne, int colonne)
    {
        // Written in reading order (a print, a file read): after the last one, with no search.
        const qint64 c = cle(ligne, colonne);
        if (cellules.isEmpty() || c > cellules.lastKey())
            return *cellules.insert(cellules.cend(), c, Cellule{});
        return cellules[c];
    }
};

// A named style of the workbook, with the families of properties it includes.
struct StyleNomme {
    Format format;
    bool inclutNombre = true, inclutPolice = true, inclutAlignement = true;
    bool inclutBordure = true, inclutMotifs = true, inclutProtection = true;
    bool operator==(const StyleNomme&) const = default;
};

struct Classeur {
    QList<Feuille> feuilles;
    int feuilleActive = 0;
    QMap<QString, QString> noms;          // defined name -> reference text as given
    QMap<QString, StyleNomme> styles;
    bool protege = false;                 // structure and windows
    QString motDePasseProtection;
    OptionsFenetre fenetre;
    bool operator==(const Classeur&) const = default;

    // A new workbook as a spreadsheet makes one: three empty sheets, the first active.
    static Classeur nouveau()
    {
        Classeur c;
        for (int i = 1; i <= 3; ++i) {
            Feuille f;
            f.nom = QStringLiteral("Feuil%1").arg(i);
            c.feuilles.append(f);
        }
        return c;
    }
};

}  // namespace Excel
