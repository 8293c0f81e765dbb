#pragma once
// What the ".xls" writer and reader share: the BIFF8 record numbers, the colour palette, the
// built-in number formats, the conversions of the model's borders and alignments (the
// ".xlsx" writer takes these too). Layouts follow Microsoft's [MS-XLS]; FormatEnr is the
// FORMAT record (Format is the model's). The records themselves are read and written by
// EnregistrementsBiff8, the reference texts by ReferenceA1.
#include "excel/Classeur.h"
#include "excel/ReferenceA1.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace Excel::Biff8 {

enum Enregistrement : quint16 {
    Dimensions = 0x0200, Blank = 0x0201, Number = 0x0203, Label = 0x0204, BoolErr = 0x0205,
    Row = 0x0208, Bof = 0x0809, Eof = 0x000A, CalcMode = 0x000D, RefMode = 0x000F,
    Protect = 0x0012, Password = 0x0013, Header = 0x0014, Footer = 0x0015, ExternSheet = 0x0017,
    Name = 0x0018, WindowProtect = 0x0019, Selection = 0x001D, DateMode = 0x0022,
    LeftMargin = 0x0026, RightMargin = 0x0027, TopMargin = 0x0028, BottomMargin = 0x0029,
    PrintHeaders = 0x002A, PrintGridlines = 0x002B, Font = 0x0031, Continue = 0x003C,
    Window1 = 0x003D, Pane = 0x0041, CodePage = 0x0042, DefColWidth = 0x0055, ColInfo = 0x007D,
    Guts = 0x0080, WsBool = 0x0081, GridSet = 0x0082, HCenter = 0x0083, VCenter = 0x0084,
    BoundSheet = 0x0085, Country = 0x008C, Palette = 0x0092, Scl = 0x00A0, Setup = 0x00A1,
    MulRk = 0x00BD, MulBlank = 0x00BE, Xf = 0x00E0, MergedCells = 0x00E5, Sst = 0x00FC,
    LabelSst = 0x00FD, ExtSst = 0x00FF, SupBook = 0x01AE, FormatEnr = 0x041E, Style = 0x0293,
    Window2 = 0x023E, Rk = 0x027E, DefaultRowHeight = 0x0225,
};

// Data of one record at most; longer data goes on in CONTINUE records.
constexpr int tailleMaxDonnees = 8224;
// The palette's first index; 0 to 7 are fixed copies of its first colours.
constexpr int premierIndexPalette = 8;
constexpr int taillePalette = 56;
// Font colour "automatic", fill colours "system foreground / background".
constexpr quint16 couleurAutomatique = 0x7FFF;
constexpr quint16 couleurTexteSysteme = 64, couleurFondSysteme = 65;
// Excel's grid: rows and columns of a sheet.
constexpr int lignesFeuille = grilleXls.lignes, colonnesFeuille = grilleXls.colonnes;

// The model's "no colour" (and any value past 24 bits).
inline bool sansCouleur(Couleur c) { return c > 0xFFFFFF; }

using PaletteCouleurs = std::array<Couleur, taillePalette>;
// The palette of a workbook without PALETTE record.
const PaletteCouleurs& paletteParDefaut();

// The number format codes that Excel knows by their index alone (no FORMAT record).
std::optional<quint16> indexFormatIntegre(const QString& code);
QString codeFormatIntegre(quint16 index);
// The index of the first format of the workbook's own.
constexpr quint16 premierFormatPropre = 164;

// A model border and the line style of a cell edge (0 none, 1 thin, 2 medium, ... 13).
quint8 styleTrait(const Bordure& b);
Bordure bordureDeTrait(quint8 style, Couleur couleur);

quint8 codeAlignementH(AlignementH a);
AlignementH alignementHDeCode(quint8 code);
quint8 codeAlignementV(AlignementV a);
AlignementV alignementVDeCode(quint8 code);

// A header or footer as Excel codes it: "&L" left part, "&C" centre, "&R" right.
QString texteEnTete(const QString& gauche, const QString& centre, const QString& droit);

}  // namespace Excel::Biff8
