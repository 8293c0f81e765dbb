/*
 * Converts the model's borders, alignments, number format codes and header parts into the small
 * codes that BIFF8 stores, and converts those codes back, header parts excepted. The pairs of
 * functions answer each other: a line style number given by styleTrait finds its row in the table
 * of bordureDeTrait, and the alignment codes return to the same enumerators. What has no
 * equivalent falls back to a default instead of failing; indexFormatIntegre alone tells its
 * caller, by an empty result, that nothing matched. Nothing here keeps state besides constant
 * tables.
 */
#include "excel/Biff8.h"

namespace Excel::Biff8 {

namespace {

// Excel's line styles (XlLineStyle) and weights (XlBorderWeight).
constexpr int continu = 1, tirets = -4115, pointilles = -4118, double_ = -4119;
constexpr int tiretPoint = 4, tiretPointPoint = 5, tiretPointIncline = 13;
constexpr int fin = 1, mince = 2, moyen = -4138, epais = 4;

struct FormatIntegre {
    quint16 index;
    const char* code;
    bool ecrit;   // written by its index; the dates follow the user's locale in Excel, so a
                  // code that looks like one is kept as the workbook's own format
};

constexpr FormatIntegre formatsIntegres[] = {
    {0, "General", true}, {1, "0", true}, {2, "0.00", true}, {3, "#,##0", true},
    {4, "#,##0.00", true}, {9, "0%", true}, {10, "0.00%", true}, {11, "0.00E+00", true},
    {12, "# ?/?", true}, {13, "# ?\?/?\?", true}, {14, "m/d/yy", false}, {15, "d-mmm-yy", false},
    {16, "d-mmm", false}, {17, "mmm-yy", false}, {18, "h:mm AM/PM", false},
    {19, "h:mm:ss AM/PM", false}, {20, "h:mm", false}, {21, "h:mm:ss", false},
    {22, "m/d/yy h:mm", false}, {45, "mm:ss", true}, {46, "[h]:mm:ss", true},
    {47, "mm:ss.0", true}, {48, "##0.0E+0", true}, {49, "@", true},
};

}  // namespace

const PaletteCouleurs& paletteParDefaut()
{
    static const PaletteCouleurs palette = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
    };
    return palette;
}

// An entry with `ecrit` false counts as unknown, which makes the writer keep the code as the
// workbook's own format: "0.00" gives 2, but "d-mmm" gives nothing although index 16 has it.
std::optional<quint16> indexFormatIntegre(const QString& code)
{
    for (const FormatIntegre& f : formatsIntegres) {
        if (f.ecrit && code == QLatin1String(f.code))
            return f.index;
    }
    return std::nullopt;
}

// Date entries are found here too, since `ecrit` matters for writing alone. An index absent from
// the table, such as 5, reads as General.
QString codeFormatIntegre(quint16 index)
{
    for (const FormatIntegre& f : formatsIntegres) {
        if (f.index == index)
            return QLatin1String(f.code);
    }
    return QStringLiteral("General");
}

quint8 styleTrait(const Bordure& b)
{
    // Dashed lines have two variants, so thick joins medium: tirets with weight 4 gives 8, which
    // reads back as medium.
    const bool fort = b.epaisseur == moyen || b.epaisseur == epais;
    switch (b.style) {
    case -4142: return 0;
    case continu:
        return b.epaisseur == fin ? 7 : b.epaisseur == moyen ? 2 : b.epaisseur == epais ? 5 : 1;
    case tirets: return fort ? 8 : 3;
    case pointilles: return 4;
    case double_: return 6;
    case tiretPoint: return fort ? 10 : 9;
    case tiretPointPoint: return fort ? 12 : 11;
    case tiretPointIncline: return 13;
    default: return 1;
    }
}

Bordure bordureDeTrait(quint8 style, Couleur couleur)
{
    struct Forme { int style, epaisseur; };
    // The row's position is the line style number, so the order must match the values returned by
    // styleTrait: row 7 is the continuous hairline, row 8 the medium dash.
    static constexpr Forme formes[] = {
        {-4142, mince}, {continu, mince}, {continu, moyen}, {tirets, mince}, {pointilles, mince},
        {continu, epais}, {double_, mince}, {continu, fin}, {tirets, moyen}, {tiretPoint, mince},
        {tiretPoint, moyen}, {tiretPointPoint, mince}, {tiretPointPoint, moyen}, {tiretPointIncline, mince},
    };
    // Zero and numbers past 13 give the default border, whose style is none; the colour received
    // is then dropped.
    if (style == 0 || style >= std::size(formes))
        return Bordure{};
    return Bordure{formes[style].style, formes[style].epaisseur, couleur};
}

quint8 codeAlignementH(AlignementH a)
{
    switch (a) {
    case AlignementH::Standard: return 0;
    case AlignementH::Gauche: return 1;
    case AlignementH::Centre: return 2;
    case AlignementH::Droite: return 3;
    case AlignementH::CentreSurSelection: return 6;
    }
    return 0;
}

AlignementH alignementHDeCode(quint8 code)
{
    switch (code) {
    case 1: return AlignementH::Gauche;
    case 2: return AlignementH::Centre;
    case 3: return AlignementH::Droite;
    case 6: return AlignementH::CentreSurSelection;
    default: return AlignementH::Standard;
    }
}

quint8 codeAlignementV(AlignementV a)
{
    switch (a) {
    case AlignementV::Haut: return 0;
    case AlignementV::Centre: return 1;
    case AlignementV::Bas: return 2;
    }
    return 2;
}

AlignementV alignementVDeCode(quint8 code)
{
    // Codes past 2, which the format uses for justified and distributed text, become Bas.
    return code == 0 ? AlignementV::Haut : code == 1 ? AlignementV::Centre : AlignementV::Bas;
}

// An empty part leaves no mark: "Devis", "" and "Page" give "&LDevis&RPage", and three empty parts
// give an empty text. Codes inside a part pass through unchanged.
QString texteEnTete(const QString& gauche, const QString& centre, const QString& droit)
{
    QString s;
    if (!gauche.isEmpty())
        s += QStringLiteral("&L") + gauche;
    if (!centre.isEmpty())
        s += QStringLiteral("&C") + centre;
    if (!droit.isEmpty())
        s += QStringLiteral("&R") + droit;
    return s;
}

}  // namespace Excel::Biff8
