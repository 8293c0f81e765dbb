// The ".xls" reader: the "Workbook" stream of the OLE2 compound file (through libgsf), its
// BIFF8 records turned back into the model. Records the model has no place for are skipped.
#include "excel/Biff8.h"
#include "excel/EnregistrementsBiff8.h"
#include "excel/ErreurClasseur.h"
#include "excel/FichierClasseur.h"

#include <QFile>
#include <QHash>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>

#include <cmath>
#include <cstring>

namespace Excel {

namespace {

using namespace Biff8;

// FORMULA holds a cell's last result, STRING the text of that result when it is text, SHRFMLA the
// tokens a group of cells shares. A FILEPASS record stops the reading.
constexpr quint16 formula = 0x0006, string = 0x0207, filePass = 0x002F, shrFmla = 0x04BC;

// Whether a formula's parsed tokens (rgce) call ROUND, ROUNDUP or ROUNDDOWN. The tokens are
// walked by their sizes; a token this walk does not know ends it (the formula then counts as
// not rounding, which only costs a note about cents).
bool formuleArrondit(const QByteArray& rgce)
{
    // Reads past the end give 0, so a token cut short cannot index outside rgce; its size then
    // carries i past the end and the walk stops.
    const auto u8 = [&](qsizetype i) { return i < rgce.size() ? quint8(rgce[i]) : 0; };
    // The function numbers of ROUND (27), ROUNDUP (212) and ROUNDDOWN (213) in BIFF8.
    const auto arrondi = [](int fonction) { return fonction == 27 || fonction == 212 || fonction == 213; };
    qsizetype i = 0;
    while (i < rgce.size()) {
        const quint8 ptg = u8(i++);
        // These tokens are a single byte with no operand, so the index has already moved past
        // them.
        if (ptg >= 0x03 && ptg <= 0x16)
            continue;   // operators, parentheses, missing argument
        // Tokens from 0x20 up exist in three classes (reference, value, array) that differ only in
        // the two bits above the low five. Folding them leaves one case for each: 0x41 and 0x61
        // both become 0x21.
        const quint8 base = ptg < 0x20 ? ptg : quint8((ptg & 0x1F) | 0x20);
        qsizetype taille = -1;
        switch (base) {
        case 0x01: case 0x02: taille = 4; break;                       // ptgExp, ptgTbl
        // A length byte and a flag byte, then one or two bytes a character: three characters take
        // 2 + 3 = 5 bytes, or 2 + 6 = 8 when wide.
        case 0x17: taille = 2 + qsizetype(u8(i)) * (u8(i + 1) & 1 ? 2 : 1); break;   // ptgStr
        // With bit 0x04 (the jump of a CHOOSE) a table of n + 1 offsets follows the three fixed
        // bytes: for n = 3 the size is 3 + 2 * 4 = 11.
        case 0x19: taille = 3 + (u8(i) & 0x04 ? 2 * (qsizetype(u8(i + 1)) + u8(i + 2) * 256 + 1) : 0); break;   // ptgAttr
        case 0x1C: case 0x1D: taille = 1; break;
        case 0x1E: taille = 2; break;
        case 0x1F: taille = 8; break;
        case 0x20: taille = 7; break;                                  // ptgArray
        case 0x21:                                                     // ptgFunc
            if (arrondi(u8(i) + u8(i + 1) * 256))
                return true;
            taille = 2;
            break;
        case 0x22:                                                     // ptgFuncVar
            // The argument count comes first, then the function number, whose high bit is a flag
            // and not part of the number.
            if (arrondi((u8(i + 1) + u8(i + 2) * 256) & 0x7FFF))
                return true;
            taille = 3;
            break;
        case 0x23: case 0x24: case 0x2A: case 0x2C: taille = 4; break;
        case 0x25: case 0x2B: case 0x2D: taille = 8; break;
        // Only the header of a memory token is counted here: the tokens of its subexpression
        // follow in line and are walked like the others.
        case 0x26: case 0x27: case 0x28: taille = 6; break;
        case 0x29: taille = 2; break;
        case 0x39: case 0x3A: case 0x3C: taille = 6; break;
        case 0x3B: case 0x3D: taille = 10; break;
        default: return false;
        }
        // Each case that reaches this line has set a size of at least 1, so the walk always moves
        // forward.
        i += taille;
    }
    return false;
}

// A stream of another kind or version.
struct PasUnClasseur {};
// A workbook saved with a password: what follows FILEPASS is encrypted.
struct ClasseurChiffre {};

// The fields of an XF record almost as stored, kept raw because fonts, palette and parent styles
// can be resolved only once all the globals are read; format() does that. One list holds both cell
// XFs and style XFs, and cells point to them by position.
struct XfLu {
    quint16 police = 0, format = 0, protection = 0;
    quint8 alignement = 0, attributs = 0;
    quint32 traits = 0, traits2 = 0;
    quint16 fond = 0;
    bool style() const { return protection & 0x0004; }
    // The parent's index is in the upper twelve bits: 0x0021 gives parent 2, with bit 0 (locked)
    // set. A style XF has no real parent and usually holds 0xFFF there.
    int parent() const { return protection >> 4; }
};

// A NAME record between globaux() and noms(). Until noms() runs, reference.feuille is the index of
// a sheet of the file, charts included, not of the model.
struct NomLu {
    QString nom;
    quint8 integre = 0;
    int feuille = 0;   // 1-based, 0: the workbook's
    ReferenceClasseur reference;
};

// Turns one workbook stream into a Classeur. The globals come first and fill the tables (fonts,
// formats, XFs, palette, strings, sheet positions) that the sheets then refer to by index; each
// sheet is next read from its own position, and names and styles are converted last. An object
// serves for one reading, since the tables are only ever appended to. It keeps a reference to the
// stream, which must outlive it.
class LecteurClasseur {
public:
    explicit LecteurClasseur(const QByteArray& flux) : m_flux(flux) {}

    // The order matters: feuille() needs the tables of globaux(), and noms() writes into the page
    // setup of sheets that must already be in the model.
    Classeur lire()
    {
        globaux();
        for (int i = 0; i < m_feuilles.size(); ++i) {
            Feuille f;
            f.nom = m_feuilles[i].nom;
            m_classeur.feuilles.append(f);
            // The reference to the last sheet stays valid during the call because feuille()
            // appends nothing to the list of sheets.
            feuille(i, m_classeur.feuilles.last());
        }
        noms();
        styles();
        // The active index counts the file's sheets. When it points to a chart or macro sheet,
        // whose entry is -1, the model falls back to its first sheet.
        if (m_feuilleActive < m_indexFeuilles.size())
            m_classeur.feuilleActive = std::max(0, m_indexFeuilles[m_feuilleActive]);
        return m_classeur;
    }

private:
    // A worksheet to read later: position is the offset of its BOF record from the start of the
    // stream.
    struct FeuilleLue {
        QString nom;
        qsizetype position;
    };

    // Reads the stream's first part, up to its EOF record. What is stored here stays raw where it
    // depends on a later record, such as font colours on the palette.
    void globaux()
    {
        LecteurEnregistrements flux(m_flux);
        auto premier = flux.suivant();
        if (!premier || premier->id != Bof)
            throw PasUnClasseur{};
        {
            LecteurChamps l(*premier);
            // Version 0x0600 is BIFF8 and type 0x0005 the workbook globals; older versions lay out
            // their records differently.
            if (l.u16() != 0x0600 || l.u16() != 0x0005)
                throw PasUnClasseur{};
        }
        while (auto e = flux.suivant()) {
            LecteurChamps l(*e);
            switch (e->id) {
            case Eof:
                return;
            case filePass:
                throw ClasseurChiffre{};
            case Font: {
                Police p;
                // Heights are in twentieths of a point: 200 is a 10 point font.
                p.taille = l.u16() / 20.0;
                p.italique = l.u16() & 0x0002;
                // Its colour once the palette, which follows, is known.
                const quint16 teinte = l.u16();
                // The weight goes from 100 to 1000, with 400 for normal text and 700 for bold.
                p.gras = l.u16() >= 700;
                l.u16();
                p.souligne = l.u8() != 0;
                // Family, character set and a reserved byte precede the name, whose length takes
                // one byte here and not two as in FORMAT or STYLE.
                l.sauter(3);
                p.nom = l.chaine(1);
                // The two lists run in parallel, index for index, so a font and its colour must be
                // appended together.
                m_polices.append(p);
                m_couleursPolices.append(teinte);
                break;
            }
            case FormatEnr: {
                const quint16 index = l.u16();
                m_formats.insert(index, l.chaine(2));
                break;
            }
            case Xf: {
                XfLu x;
                x.police = l.u16();
                x.format = l.u16();
                x.protection = l.u16();
                x.alignement = l.u8();
                l.sauter(2);
                // The six "used attribute" flags sit in bits 2 to 7. After the shift they are 0x01
                // number, 0x02 font, 0x04 alignment, 0x08 border, 0x10 pattern, 0x20 protection,
                // the values that styles() and format() test.
                x.attributs = l.u8() >> 2;
                x.traits = l.u32();
                x.traits2 = l.u32();
                x.fond = l.u16();
                m_xfs.append(x);
                break;
            }
            case Style: {
                const quint16 xf = l.u16();
                // The high bit marks a built-in style, stored as a number instead of a name; the
                // low twelve bits are its XF. So 0x8010 is a built-in style on XF 16.
                if (xf & 0x8000) {
                    static const QHash<int, QString> integres = {
                        {0, QStringLiteral("Normal")}, {3, QStringLiteral("Comma")}, {4, QStringLiteral("Currency")},
                        {5, QStringLiteral("Percent")}, {6, QStringLiteral("Comma [0]")},
                        {7, QStringLiteral("Currency [0]")}};
                    const quint8 id = l.u8();
                    // A built-in style not listed gets no name, and format() then files its cells
                    // under Normal.
                    if (integres.contains(id))
                        m_nomsStyles.insert(xf & 0x0FFF, integres.value(id));
                } else {
                    m_nomsStyles.insert(xf & 0x0FFF, l.chaine(2));
                    // Only styles with a name of their own are listed for styles(); the built-in
                    // ones just give their names to the cells.
                    m_stylesPropres.append(xf & 0x0FFF);
                }
                break;
            }
            case Palette: {
                // The count comes from the file, so it is capped to keep the writes inside
                // m_palette. Entries not given keep their default colour.
                const int n = std::min<int>(l.u16(), taillePalette);
                for (int i = 0; i < n; ++i) {
                    const quint32 r = l.u8(), g = l.u8(), b = l.u8();
                    l.u8();
                    // The file stores red, green, blue and an unused byte: 33 66 99 00 in
                    // hexadecimal becomes 0x336699.
                    m_palette[i] = r << 16 | g << 8 | b;
                }
                break;
            }
            case BoundSheet: {
                const quint32 position = l.u32();
                l.u8();
                const quint8 genre = l.u8();
                const QString nom = l.chaine(1);
                // Charts and macro sheets have no place in the model; their index does.
                m_indexFeuilles.append(genre == 0 ? int(m_feuilles.size()) : -1);
                // The index appended above was the list's size before this line adds the sheet. A
                // worksheet, a chart and a worksheet give 0, -1, 1.
                if (genre == 0)
                    m_feuilles.append({nom, qsizetype(position)});
                break;
            }
            case Sst:
                chaines(*e);
                break;
            case ExternSheet: {
                const int n = l.u16();
                for (int i = 0; i < n; ++i) {
                    l.u16();
                    // Of each entry only the first sheet is kept. Entries are appended without
                    // gaps because formulas refer to them by position.
                    const int premiere = l.u16();
                    l.u16();
                    m_feuillesExternes.append(premiere);
                }
                break;
            }
            case Name:
                // Names are read against m_feuillesExternes at once, which works because
                // EXTERNSHEET comes before the NAME records in the file.
                nom(l);
                break;
            case Window1:
                // Skips the window's position and size, four 16-bit values.
                l.sauter(8);
                {
                    const quint16 options = l.u16();
                    m_classeur.fenetre.barreHorizontale = options & 0x0008;
                    m_classeur.fenetre.barreVerticale = options & 0x0010;
                    m_classeur.fenetre.onglets = options & 0x0020;
                }
                m_feuilleActive = l.u16();
                break;
            case Protect:
                m_classeur.protege = l.u16() != 0;
                break;
            default:
                break;
            }
        }
    }

    // Fills the shared string table, to which LABELSST cells refer by position, so each string
    // must be appended, even an empty one.
    void chaines(const EnregistrementLu& e)
    {
        LecteurChamps l(e);
        // The first count is the number of uses in the workbook; the second, read next, is the
        // number of strings stored.
        l.u32();
        const quint32 n = l.u32();
        for (quint32 i = 0; i < n; ++i) {
            const quint16 longueur = l.u16();
            const quint8 options = l.u8();
            // Both sizes stand before the characters, but the data they measure comes after them,
            // hence the skip once the text is read.
            const quint16 parties = options & 0x08 ? l.u16() : 0;
            const quint32 phonetique = options & 0x04 ? l.u32() : 0;
            m_chaines.append(l.caracteres(longueur, options & 0x01));
            // Four bytes a formatting run, plus the phonetic block: 2 runs and 10 phonetic bytes
            // make 18 to skip. Without it the next string would start in the wrong place.
            l.sauter(qsizetype(parties) * 4 + phonetique);
        }
    }

    // Reads a NAME record and keeps it if its formula is a single reference to a cell or a block.
    // The fields are read strictly in file order, including those not used, to arrive at the first
    // token.
    void nom(LecteurChamps& l)
    {
        const quint16 options = l.u16();
        l.u8();
        const int longueur = l.u8();
        const int tailleFormule = l.u16();
        l.u16();
        NomLu n;
        n.feuille = l.u16();
        l.sauter(4);
        const bool large = l.u8() & 0x01;
        if (options & 0x0020) {
            // A built-in name is stored as one character, its code; any characters left are passed
            // over so that the formula is read from its start.
            n.integre = quint8(large ? l.u16() : l.u8());
            l.caracteres(longueur - 1, large);
        } else {
            n.nom = l.caracteres(longueur, large);
        }
        // Names of the user's (not hidden ones, Excel's own) made of one reference.
        if (options & 0x0001)
            return;
        const quint8 jeton = l.u8();
        // The mask drops the two class bits: 0x3A, 0x5A and 0x7A all give 0x1A, a cell on a sheet,
        // and 0x3B, 0x5B and 0x7B give 0x1B, a block.
        const bool cellule = (jeton & 0x9F) == 0x1A, bloc = (jeton & 0x9F) == 0x1B;
        // The size proves that nothing follows the reference: 1 + 2 + 2 + 2 = 7 bytes for a cell,
        // 1 + 2 + 4 * 2 = 11 for a block. A union of two blocks is longer and is dropped.
        if ((!cellule || tailleFormule != 7) && (!bloc || tailleFormule != 11))
            return;
        const int externe = l.u16();
        ReferenceClasseur& r = n.reference;
        r.feuille = externe < m_feuillesExternes.size() ? m_feuillesExternes[externe] : -1;
        r.ligne1 = l.u16();
        r.ligne2 = bloc ? l.u16() : r.ligne1;
        // Both rows come before both columns. The column is in the low byte, and bits 0x4000 and
        // 0x8000 say that column and row are relative: 0xC002 is column 2 with both relative,
        // 0x0002 the same column with both absolute.
        const quint16 c1 = l.u16(), c2 = bloc ? l.u16() : c1;
        r.colonne1 = c1 & 0xFF;
        r.colonne2 = c2 & 0xFF;
        r.ligne1Absolue = !(c1 & 0x8000);
        r.ligne2Absolue = !(c2 & 0x8000);
        r.colonne1Absolue = !(c1 & 0x4000);
        r.colonne2Absolue = !(c2 & 0x4000);
        m_noms.append(n);
    }

    // Gives the names their place in the model: the user's in the workbook, print areas and
    // repeated rows in the page setup of the sheet they belong to. It runs after the sheets
    // because it needs their final names and indexes.
    void noms()
    {
        QStringList feuilles;
        for (const Feuille& f : std::as_const(m_classeur.feuilles))
            feuilles.append(f.nom);
        for (NomLu n : std::as_const(m_noms)) {
            const int fichier = n.reference.feuille;
            // From sheet of the file to sheet of the model. A name that points to a chart, or to
            // no known sheet, becomes -1 and is left out.
            n.reference.feuille = fichier >= 0 && fichier < m_indexFeuilles.size() ? m_indexFeuilles[fichier] : -1;
            if (n.reference.feuille < 0)
                continue;
            if (n.integre == 0) {
                m_classeur.noms.insert(n.nom, QStringLiteral("=") + texteReferenceClasseur(n.reference, feuilles));
                continue;
            }
            // A built-in name belongs to one sheet, numbered from 1 among those of the file; one
            // that belongs to the whole workbook gives -1 here and is skipped.
            const int locale = n.feuille - 1;
            if (locale < 0 || locale >= m_indexFeuilles.size() || m_indexFeuilles[locale] < 0)
                continue;
            MiseEnPage& m = m_classeur.feuilles[m_indexFeuilles[locale]].miseEnPage;
            ReferenceClasseur r = n.reference;
            // The page setup already belongs to the sheet, so the reference carries no sheet of
            // its own.
            r.feuille = -1;
            // Code 6 is the print area, whose absolute marks are removed; code 7 is the print
            // titles, which keep theirs.
            if (n.integre == 6) {
                r.ligne1Absolue = r.ligne2Absolue = r.colonne1Absolue = r.colonne2Absolue = false;
                m.zoneImpression = texteReferenceClasseur(r, feuilles);
            } else if (n.integre == 7) {
                m.lignesRepetees = texteReferenceClasseur(r, feuilles);
            }
        }
    }

    void styles()
    {
        for (const int xf : std::as_const(m_stylesPropres)) {
            if (xf >= m_xfs.size())
                continue;
            // In a style XF a set bit means that the style does not include the attribute, hence
            // the negations: 0x3E leaves the number format as the only one included.
            const quint8 a = m_xfs[xf].attributs;
            StyleNomme s;
            s.format = format(xf);
            s.inclutNombre = !(a & 0x01);
            s.inclutPolice = !(a & 0x02);
            s.inclutAlignement = !(a & 0x04);
            s.inclutBordure = !(a & 0x08);
            s.inclutMotifs = !(a & 0x10);
            s.inclutProtection = !(a & 0x20);
            m_classeur.styles.insert(m_nomsStyles.value(xf), s);
        }
        // The Normal style is in every file; the model holds it only when it differs.
        if (!m_xfs.isEmpty() && format(0) != Format{}) {
            StyleNomme s;
            s.format = format(0);
            m_classeur.styles.insert(QStringLiteral("Normal"), s);
        }
    }

    // A colour by its index in the file: the fixed colours first, then the workbook's palette. It
    // must not be used before the globals are read to the end, as a PALETTE record may still
    // change the answer.
    Couleur couleur(quint16 index) const
    {
        static constexpr Couleur fixes[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
        if (index < premierIndexPalette)
            return fixes[index];
        if (index < premierIndexPalette + taillePalette)
            return m_palette[index - premierIndexPalette];
        return 0x000000;   // automatic, system colours
    }

    // A cell format: what its XF sets itself, the rest from its style's XF.
    Format format(int index)
    {
        // An index outside the table falls back to XF 0, the one of the Normal style, rather than
        // failing.
        if (index < 0 || index >= m_xfs.size())
            index = 0;
        // Many cells share an XF, so each is resolved once. The cache is never cleared, so a call
        // before globaux() is done would keep a format with missing fonts or colours.
        if (const auto it = m_cacheFormats.constFind(index); it != m_cacheFormats.cend())
            return *it;
        const XfLu& x = m_xfs.isEmpty() ? XfLu{} : m_xfs[index];
        const int parent = x.parent();
        // Picks the XF that rules one group of attributes: the cell's own when its bit is set,
        // otherwise its parent style. A style XF, or one whose parent is outside the table,
        // answers for itself.
        auto source = [&](quint8 bit) -> const XfLu& {
            return !x.style() && !(x.attributs & bit) && parent < m_xfs.size() ? m_xfs[parent] : x;
        };
        Format f;
        {
            const int p = source(0x02).police;
            // BIFF never uses font index 4: 0 to 3 are the first four fonts and 5 is the fifth, at
            // position 4 of the list.
            const int i = p < 4 ? p : p - 1;
            if (i >= 0 && i < m_polices.size()) {
                f.police = m_polices[i];
                f.police.couleur = couleur(m_couleursPolices[i]);
            }
        }
        {
            const quint16 code = source(0x01).format;
            // A code defined in the file wins over the built-in one with the same number.
            f.formatNombre = m_formats.contains(code) ? m_formats.value(code) : codeFormatIntegre(code);
        }
        {
            const quint8 a = source(0x04).alignement;
            // Bits 0 to 2 are the horizontal alignment, bit 3 the wrapping, bits 4 to 6 the
            // vertical alignment: 0x1A is horizontal 2, wrapped, vertical 1.
            f.alignementH = alignementHDeCode(a & 0x07);
            f.retourALaLigne = a & 0x08;
            f.alignementV = alignementVDeCode(a >> 4 & 0x07);
        }
        {
            const XfLu& b = source(0x08);
            // The masks keep 4 bits of line style and 7 of colour, so the calls below need only
            // shift the wanted field down to bit 0.
            auto bord = [&](quint32 trait, quint32 teinte) { return bordureDeTrait(quint8(trait & 0x0F), couleur(quint16(teinte & 0x7F))); };
            f.bordures[Gauche] = bord(b.traits, b.traits >> 16);
            f.bordures[Droite] = bord(b.traits >> 4, b.traits >> 23);
            f.bordures[Haut] = bord(b.traits >> 8, b.traits2);
            f.bordures[Bas] = bord(b.traits >> 12, b.traits2 >> 7);
            const Bordure diagonale = bord(b.traits2 >> 21, b.traits2 >> 14);
            // Both diagonals share one line style and colour; bits 30 and 31 say which of them are
            // drawn.
            if (b.traits & (1u << 30))
                f.bordures[DiagonaleBas] = diagonale;
            if (b.traits & (1u << 31))
                f.bordures[DiagonaleHaut] = diagonale;
        }
        {
            const XfLu& m = source(0x10);
            // The top six bits are the fill pattern, 0 for none. Any other pattern is taken as a
            // plain fill in its foreground colour.
            if (m.traits2 >> 26)
                f.fond = couleur(m.fond & 0x7F);
        }
        {
            const quint16 p = source(0x20).protection;
            f.verrouille = p & 0x0001;
            f.formuleMasquee = p & 0x0002;
        }
        if (!x.style())
            f.style = m_nomsStyles.value(parent, QStringLiteral("Normal"));
        m_cacheFormats.insert(index, f);
        return f;
    }

    // Removes the noise of unit conversions: 0.7 inch * 72 may give 50.39999999999999 and becomes
    // 50.4; a width of 2340 / 256 = 9.140625 becomes 9.14 with two decimals.
    static double arrondi(double v, int decimales)
    {
        const double p = std::pow(10.0, decimales);
        return std::round(v * p) / p;
    }

    // Reads one sheet from its BOF to the matching EOF. Some records only make sense with an
    // earlier one (PANE with WINDOW2, SELECTION with PANE, STRING with FORMULA), so the locals
    // below carry state between them.
    void feuille(int index, Feuille& f)
    {
        LecteurEnregistrements flux(m_flux, m_feuilles[index].position);
        auto premier = flux.suivant();
        // A position that does not lead to a BOF record means a damaged file, not a file of
        // another kind.
        if (!premier || premier->id != Bof)
            throw EnregistrementTronque{};
        const bool active = index == m_feuilleActive;
        bool ajuster = false;
        int zoom = 100;
        // 3 is the top left pane, the only one when the sheet has no PANE record.
        quint8 voletActif = 3;
        int profondeur = 1;
        bool fige = false;
        // The cell of the last formula whose result is a text, while its STRING record is awaited.
        std::optional<std::pair<int, int>> celluleFormule;
        QList<std::pair<qint64, qint64>> enGroupe;   // cells of shared formulas -> their group
        QHash<qint64, bool> groupes;                 // shared formulas: group -> whether it rounds
        auto poser = [&](int ligne, int colonne, int xf, const QVariant& valeur) {
            Cellule& c = f.celluleModifiable(ligne, colonne);
            c.valeur = valeur;
            c.format = format(xf);
        };
        while (auto e = flux.suivant()) {
            LecteurChamps l(*e);
            if (e->id == Bof) {
                ++profondeur;   // a chart inside the sheet
                continue;
            }
            if (e->id == Eof) {
                if (--profondeur == 0)
                    break;
                continue;
            }
            // An embedded chart has its own margins, headers and page setup; read here, they would
            // overwrite the sheet's.
            if (profondeur > 1)
                continue;
            switch (e->id) {
            case Number: {
                const int ligne = l.u16(), colonne = l.u16(), xf = l.u16();
                poser(ligne, colonne, xf, l.f64());
                break;
            }
            case Rk: {
                const int ligne = l.u16(), colonne = l.u16(), xf = l.u16();
                poser(ligne, colonne, xf, rk(l.u32()));
                break;
            }
            case MulRk: {
                const int ligne = l.u16();
                int colonne = l.u16();
                // Six bytes a cell, then two for the last column. Asking for 8 leaves those two
                // alone: with three cells, 20 bytes remain, then 14, then 8, then 2, and the loop
                // ends.
                while (l.reste() >= 8) {
                    const int xf = l.u16();
                    poser(ligne, colonne++, xf, rk(l.u32()));
                }
                break;
            }
            case LabelSst: {
                const int ligne = l.u16(), colonne = l.u16(), xf = l.u16();
                const quint32 i = l.u32();
                // An index outside the string table gives an empty text; the rest of the sheet is
                // still read.
                poser(ligne, colonne, xf, i < quint32(m_chaines.size()) ? m_chaines[i] : QString());
                break;
            }
            case Label: {
                const int ligne = l.u16(), colonne = l.u16(), xf = l.u16();
                poser(ligne, colonne, xf, l.chaine(2));
                break;
            }
            case Blank:
            // Booleans and errors are read like blank cells: the format is kept, the value is not.
            case BoolErr: {
                const int ligne = l.u16(), colonne = l.u16(), xf = l.u16();
                poser(ligne, colonne, xf, QVariant());
                break;
            }
            case MulBlank: {
                const int ligne = l.u16();
                int colonne = l.u16();
                // Two bytes a cell and two for the last column at the end, hence the same reserve
                // as for MULRK.
                while (l.reste() >= 4)
                    poser(ligne, colonne++, l.u16(), QVariant());
                break;
            }
            case formula: {
                // The value last computed; the formula only marks the cell.
                const int ligne = l.u16(), colonne = l.u16(), xf = l.u16();
                const QByteArray v = e->donnees.mid(6, 8);
                // The size of the tokens is at offset 20 and the tokens start at 22. A record too
                // short for them gives an empty array, which counts as not rounding.
                const QByteArray rgce = e->donnees.mid(22, e->donnees.size() >= 22 ? quint8(e->donnees[20]) | quint8(e->donnees[21]) << 8 : 0);
                if (rgce.size() >= 5 && quint8(rgce[0]) == 0x01) {
                    // Part of a shared formula: its tokens are those of the SHRFMLA of its group.
                    const qint64 groupe = Feuille::cle(quint8(rgce[1]) | quint8(rgce[2]) << 8, quint8(rgce[3]) | quint8(rgce[4]) << 8);
                    enGroupe.append({Feuille::cle(ligne, colonne), groupe});
                    // A provisional answer: SHRFMLA comes after the first formula of its group, so
                    // the real one is set at the end of the sheet.
                    f.formules.insert(Feuille::cle(ligne, colonne), false);
                } else {
                    f.formules.insert(Feuille::cle(ligne, colonne), formuleArrondit(rgce));
                }
                celluleFormule.reset();
                // 0xFFFF in the last two bytes marks a result that is no number; as a double it
                // would be a NaN. The first byte then gives the kind, and 0 announces a text in a
                // STRING record to come. For the other kinds the cell stays empty.
                if (v.size() == 8 && quint8(v[6]) == 0xFF && quint8(v[7]) == 0xFF) {
                    poser(ligne, colonne, xf, QVariant());
                    if (v[0] == 0)
                        celluleFormule = std::pair{ligne, colonne};
                } else {
                    // The three fields read above take 6 bytes, so l stands exactly at the result.
                    poser(ligne, colonne, xf, l.f64());
                }
                break;
            }
            case shrFmla: {
                const int premiereLigne = l.u16();
                l.u16();
                const int premiereColonne = l.u8();
                // Here the size of the tokens is at offset 8 and the tokens start at 10. The
                // pending text cell is left as it is, since SHRFMLA may stand between a FORMULA
                // and its STRING.
                groupes.insert(Feuille::cle(premiereLigne, premiereColonne), formuleArrondit(e->donnees.mid(10, e->donnees.size() >= 10 ? quint8(e->donnees[8]) | quint8(e->donnees[9]) << 8 : 0)));
                break;
            }
            case string:
                // A STRING with no formula waiting for it is ignored.
                if (celluleFormule)
                    f.celluleModifiable(celluleFormule->first, celluleFormule->second).valeur = l.chaine(2);
                celluleFormule.reset();
                break;
            case Row: {
                const int ligne = l.u16();
                l.sauter(4);
                // The top bit is a flag, not part of the height, which is in twentieths of a
                // point: 300 is 15 points.
                const quint16 hauteur = l.u16() & 0x7FFF;
                l.sauter(4);
                const quint32 options = l.u32();
                if (options & 0x0020)
                    f.lignesMasquees.append(ligne);
                // Only a height set by hand is kept; the others are left to the model's default.
                if (options & 0x0040)
                    f.hauteurs.insert(ligne, hauteur / 20.0);
                break;
            }
            case ColInfo: {
                // The last column is capped because a file may name one past the edge of the
                // sheet.
                const int premiere = l.u16(), derniere = std::min<int>(l.u16(), colonnesFeuille - 1);
                const quint16 largeur = l.u16();
                l.u16();
                const quint16 options = l.u16();
                for (int c = premiere; c <= derniere; ++c) {
                    if (options & 0x0001)
                        f.colonnesMasquees.append(c);
                    // A hidden column's width counts only when it was set.
                    if (options & 0x0002 || !(options & 0x0001))
                        f.largeurs.insert(c, arrondi(largeur / 256.0, 2));
                }
                break;
            }
            case MergedCells: {
                const int n = l.u16();
                for (int i = 0; i < n; ++i) {
                    Zone z;
                    z.ligne1 = l.u16();
                    z.ligne2 = l.u16();
                    z.colonne1 = l.u16();
                    z.colonne2 = l.u16();
                    f.fusions.append(z);
                }
                break;
            }
            case Window2: {
                const quint16 options = l.u16();
                if (active) {
                    OptionsFenetre& o = m_classeur.fenetre;
                    o.quadrillage = options & 0x0002;
                    o.titresLigneColonne = options & 0x0004;
                    o.zeros = options & 0x0010;
                }
                // Kept for the PANE record that follows, whose fields mean something else when the
                // window is split but not frozen.
                fige = options & 0x0008;
                break;
            }
            case Pane: {
                // For frozen panes these are counts, columns first; the model's pair is rows
                // first.
                const int colonnes = l.u16(), lignes = l.u16();
                l.sauter(4);
                voletActif = l.u8();
                if (fige)
                    f.voletsFiges = std::pair{lignes, colonnes};
                break;
            }
            case Selection:
                // There is one SELECTION for each pane; the active cell is that of the active
                // pane.
                if (l.u8() == voletActif) {
                    f.ligneActive = l.u16();
                    f.colonneActive = l.u16();
                }
                break;
            case RefMode:
                if (active)
                    m_classeur.fenetre.referenceA1 = l.u16() != 0;
                break;
            case Header:
            case Footer: {
                // An empty header or footer is a record without data, and a string needs at least
                // 3 bytes: two of length and one of flags.
                const QString texte = l.reste() >= 3 ? l.chaine(2) : QString();
                MiseEnPage& m = f.miseEnPage;
                if (e->id == Header)
                    enTete(texte, m.enTeteGauche, m.enTeteCentre, m.enTeteDroit);
                else
                    enTete(texte, m.piedGauche, m.piedCentre, m.piedDroit);
                break;
            }
            // The file's margins are in inches, the model's in points.
            case LeftMargin: f.miseEnPage.margeGauche = arrondi(l.f64() * 72, 4); break;
            case RightMargin: f.miseEnPage.margeDroite = arrondi(l.f64() * 72, 4); break;
            case TopMargin: f.miseEnPage.margeHaut = arrondi(l.f64() * 72, 4); break;
            case BottomMargin: f.miseEnPage.margeBas = arrondi(l.f64() * 72, 4); break;
            case HCenter: f.miseEnPage.centrerHorizontalement = l.u16() != 0; break;
            case VCenter: f.miseEnPage.centrerVerticalement = l.u16() != 0; break;
            case PrintHeaders: f.miseEnPage.imprimerTitresLigneColonne = l.u16() != 0; break;
            case PrintGridlines: f.miseEnPage.imprimerQuadrillage = l.u16() != 0; break;
            // Fit to pages; kept until the end of the sheet because the scale it overrides is in
            // SETUP, a later record.
            case WsBool: ajuster = l.u16() & 0x0100; break;
            case Setup: {
                MiseEnPage& m = f.miseEnPage;
                const int papier = l.u16(), echelle = l.u16();
                l.u16();
                m.pagesEnLargeur = l.u16();
                m.pagesEnHauteur = l.u16();
                const quint16 options = l.u16();
                l.sauter(4);
                m.margeEnTete = arrondi(l.f64() * 72, 4);
                m.margePied = arrondi(l.f64() * 72, 4);
                m.noirEtBlanc = options & 0x0008;
                m.brouillon = options & 0x0010;
                // Paper, scale and orientation are there only without fNoPls.
                if (!(options & 0x0004)) {
                    m.taillePapier = papier;
                    zoom = echelle;
                    // The bit says portrait, so landscape is its negation.
                    m.paysage = !(options & 0x0002);
                }
                break;
            }
            default:
                break;
            }
        }
        // No zoom means that the sheet is fitted to its numbers of pages.
        f.miseEnPage.zoom = ajuster ? std::nullopt : std::optional<int>(zoom);
        // Now that all the SHRFMLA records are read, each cell takes the answer of its group; a
        // group never defined counts as not rounding.
        for (const auto& [cellule, groupe] : enGroupe)
            f.formules[cellule] = groupes.value(groupe);
    }

    // "&L...&C...&R...": the three parts of a header or footer; "&&" is a plain "&".
    static void enTete(const QString& texte, QString& gauche, QString& centre, QString& droit)
    {
        // Text before any section code belongs to the centre.
        QString* partie = &centre;
        for (qsizetype i = 0; i < texte.size(); ++i) {
            if (texte[i] == u'&' && i + 1 < texte.size()) {
                const QChar c = texte[i + 1].toUpper();
                if (c == u'L' || c == u'C' || c == u'R') {
                    partie = c == u'L' ? &gauche : c == u'C' ? &centre : &droit;
                    ++i;
                    continue;
                }
                // Other codes are copied whole, both characters at once. In "&&L" the pair "&&" is
                // thus used up and the L stays a letter instead of opening the left part.
                partie->append(texte[i]);
                partie->append(texte[++i]);
                continue;
            }
            partie->append(texte[i]);
        }
    }

    // Unpacks a number held in 32 bits: bit 1 says integer and bit 0 says divided by 100. 0x134B
    // is 4939; shifted by 2 it gives 1234, then 12.34. Without bit 1 the upper 30 bits are the top
    // of a double: 0x3FF00000 is 1.0. The shift is signed so that negative integers keep their
    // sign.
    static double rk(quint32 v)
    {
        double d;
        if (v & 0x02) {
            d = double(qint32(v) >> 2);
        } else {
            const quint64 bits = quint64(v & 0xFFFFFFFC) << 32;
            std::memcpy(&d, &bits, sizeof d);
        }
        return v & 0x01 ? d / 100 : d;
    }

    const QByteArray& m_flux;
    Classeur m_classeur;
    QList<Police> m_polices;
    QList<quint16> m_couleursPolices;
    QHash<int, QString> m_formats;
    QList<XfLu> m_xfs;
    QHash<int, Format> m_cacheFormats;
    QHash<int, QString> m_nomsStyles;
    QList<int> m_stylesPropres;
    // Used as it is when the file has no PALETTE record.
    PaletteCouleurs m_palette = paletteParDefaut();
    QList<FeuilleLue> m_feuilles;
    QList<int> m_indexFeuilles;      // sheet of the file -> sheet of the model, -1 none
    QList<int> m_feuillesExternes;   // EXTERNSHEET entry -> sheet of the file
    QList<NomLu> m_noms;
    QStringList m_chaines;
    // Counts all the sheets of the file, charts included.
    int m_feuilleActive = 0;
};

// The "Workbook" stream of the compound file; empty when the file is no compound file or
// holds no such stream.
std::optional<QByteArray> fluxClasseur(const QByteArray& fichier)
{
    // A static local, so that libgsf is initialised once, at the first call.
    static const bool initialise = (gsf_init(), true);
    Q_UNUSED(initialise);
    // FALSE leaves the bytes with their owner: libgsf reads them in place, so the array must
    // outlive the input, which is released before each return.
    GsfInput* memoire = gsf_input_memory_new(reinterpret_cast<const guint8*>(fichier.constData()),
                                             gsf_off_t(fichier.size()), FALSE);
    GError* erreur = nullptr;
    GsfInfile* ole = gsf_infile_msole_new(memoire, &erreur);
    // The reason for a refusal is not reported; a null ole is enough to tell that this is no
    // compound file.
    g_clear_error(&erreur);
    std::optional<QByteArray> flux;
    if (ole) {
        // Both spellings of the stream's name are tried.
        GsfInput* classeur = gsf_infile_child_by_name(ole, "Workbook");
        if (!classeur)
            classeur = gsf_infile_child_by_name(ole, "WORKBOOK");
        if (classeur) {
            const gsf_off_t taille = gsf_input_size(classeur);
            // The stream's sectors are the file's: a stream said to be larger lies (and would
            // have its size allocated for nothing).
            if (taille < 0 || taille > gsf_off_t(fichier.size())) {
                g_object_unref(classeur);
                g_object_unref(ole);
                g_object_unref(memoire);
                return std::nullopt;
            }
            QByteArray d(qsizetype(taille), Qt::Uninitialized);
            // An empty stream gives an empty array without a read. A failed read leaves flux
            // unset, as if there were no stream.
            if (taille == 0 || gsf_input_read(classeur, size_t(taille), reinterpret_cast<guint8*>(d.data())))
                flux = d;
            g_object_unref(classeur);
        }
        g_object_unref(ole);
    }
    g_object_unref(memoire);
    return flux;
}

}  // namespace

// Loads the whole file in memory, extracts the workbook stream and has it read. The reader's
// internal exceptions end here: each becomes an ErreurClasseur that names the file.
Classeur lireXls(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        throw ErreurClasseur(QStringLiteral("Impossible de lire le classeur « %1 » : %2.").arg(chemin, fichier.errorString()));
    const QByteArray contenu = fichier.readAll();
    // Held in a local because the reader keeps a reference to it during lire().
    const auto flux = fluxClasseur(contenu);
    // Shared by two cases: no workbook stream at all, and a stream whose first record is not that
    // of a BIFF8 workbook.
    const QString pasUnClasseur = QStringLiteral("Le fichier « %1 » n'est pas un classeur Excel 97-2003.").arg(chemin);
    if (!flux)
        throw ErreurClasseur(pasUnClasseur);
    try {
        return LecteurClasseur(*flux).lire();
    } catch (const PasUnClasseur&) {
        throw ErreurClasseur(pasUnClasseur);
    } catch (const ClasseurChiffre&) {
        throw ErreurClasseur(QStringLiteral("Le classeur « %1 » est protégé par un mot de passe : il ne peut pas être lu.").arg(chemin));
    } catch (const EnregistrementTronque&) {
        throw ErreurClasseur(QStringLiteral("Le classeur « %1 » est endommagé : il ne peut pas être lu.").arg(chemin));
    }
}

}  // namespace Excel
