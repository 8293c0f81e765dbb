// The ".xls" writer: the workbook as BIFF8 records in the "Workbook" stream of an OLE2
// compound file, which libgsf builds.
#include "excel/Biff8.h"
#include "excel/EnregistrementsBiff8.h"
#include "excel/ErreurClasseur.h"
#include "excel/FichierClasseur.h"
#include "platform/RemplacementFichier.h"

#include <QHash>
#include <QSet>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace Excel {

namespace {

using namespace Biff8;

// Record number of the calculation precision setting, beside those listed in Biff8; the value 1
// written with it means full precision, not precision as displayed.
constexpr quint16 precision = 0x000E;
// The default cell format: Excel's files keep XF 0 to 14 for styles and 15 for cells.
constexpr int xfCelluleParDefaut = 15;
constexpr int premierXfPropre = 16;
// An OLE2 stream shorter than this goes into the small blocks, which some readers of
// workbooks refuse: the stream is padded after its last EOF.
constexpr int tailleMinFlux = 4096;

// Opens a substream: `genre` is 0x0005 for the workbook's globals and 0x0010 for a worksheet. The
// caller ends the substream with an Eof record.
void bof(EcrivainEnregistrements& f, quint16 genre)
{
    EcrivainChamps t;
    t.u16(0x0600);   // BIFF8
    t.u16(genre);
    t.u16(0x0DBB);   // build and year of the application that wrote the file: Excel 97's
    t.u16(0x07CC);
    t.u32(0);
    t.u32(0x06);     // lowest version able to read it: BIFF8
    f.ecrire(Bof, t);
}

// Writes a record whose whole data is one 16-bit number. Booleans are passed directly and become 0
// or 1.
void entier16(EcrivainEnregistrements& f, quint16 id, quint32 v)
{
    EcrivainChamps t;
    t.u16(v);
    f.ecrire(id, t);
}

// The same for one 64-bit floating-point number, as the page margins need.
void reel(EcrivainEnregistrements& f, quint16 id, double v)
{
    EcrivainChamps t;
    t.f64(v);
    f.ecrire(id, t);
}

// The workbook's palette: the colours used take the slots that already hold them, the others
// replace default colours from the end of the palette; past 56 colours, the nearest one.
class PaletteClasseur {
public:
    // Works in two passes, because a colour that already has a slot must hold it before
    // replacements begin: in a single pass, an early new colour could overwrite a default colour
    // that a later cell uses. It must run before index() is asked for a colour.
    void reserver(const QList<Couleur>& couleurs)
    {
        std::array<bool, taillePalette> pris{};
        QList<Couleur> autres;
        for (const Couleur c : couleurs) {
            if (m_index.contains(c))
                continue;
            // Some default colours occur twice, such as 0x000080 in slots 10 and 24: the first is
            // taken and the second stays free for a replacement.
            const auto it = std::find(m_couleurs.cbegin(), m_couleurs.cend(), c);
            if (it == m_couleurs.cend()) {
                if (!autres.contains(c))
                    autres.append(c);
                continue;
            }
            const int i = int(it - m_couleurs.cbegin());
            pris[i] = true;
            m_index.insert(c, quint16(premierIndexPalette + i));
        }
        int libre = taillePalette - 1;
        for (const Couleur c : std::as_const(autres)) {
            // With slot 55 free, the first new colour goes there and gets index 8 + 55 = 63. The
            // next one starts from 55 again, finds it taken and moves down.
            while (libre >= 0 && pris[libre])
                --libre;
            if (libre < 0) {
                // The 56 slots are all taken at this point, so the palette compared against is
                // final and the slot chosen will not change colour afterwards.
                m_index.insert(c, plusProche(c));
                continue;
            }
            m_couleurs[libre] = c;
            pris[libre] = true;
            m_index.insert(c, quint16(premierIndexPalette + libre));
        }
    }
    // A colour that was not reserved falls back to the first slot, index 8.
    quint16 index(Couleur c) const { return m_index.value(c, premierIndexPalette); }
    const PaletteCouleurs& couleurs() const { return m_couleurs; }

private:
    // Takes the smallest squared distance over red, green and blue; on a tie the lower slot wins,
    // as the comparison is strict. The largest sum, 3 * 255 * 255 = 195075, fits an int.
    quint16 plusProche(Couleur c) const
    {
        auto distance = [c](Couleur p) {
            const int dr = int(c >> 16 & 0xFF) - int(p >> 16 & 0xFF);
            const int dg = int(c >> 8 & 0xFF) - int(p >> 8 & 0xFF);
            const int db = int(c & 0xFF) - int(p & 0xFF);
            return dr * dr + dg * dg + db * db;
        };
        int meilleur = 0;
        for (int i = 1; i < taillePalette; ++i) {
            if (distance(m_couleurs[i]) < distance(m_couleurs[meilleur]))
                meilleur = i;
        }
        return quint16(premierIndexPalette + meilleur);
    }

    PaletteCouleurs m_couleurs = paletteParDefaut();
    QHash<Couleur, quint16> m_index;
};

// The table of shared strings: each text once, in the order of first use.
class TableChaines {
public:
    // A cell holds at most 32767 characters in Excel: the rest is cut.
    quint32 indice(const QString& texte)
    {
        // Cut before the lookup, so that two texts differing only past the limit share one entry.
        const QString s = texte.left(32767);
        // Counts uses, not texts, as the SST header holds both numbers: three cells with the same
        // text give a total of 3 and one string.
        ++m_total;
        const auto it = m_indices.constFind(s);
        if (it != m_indices.cend())
            return *it;
        m_chaines.append(s);
        m_indices.insert(s, quint32(m_chaines.size() - 1));
        return quint32(m_chaines.size() - 1);
    }

    // SST with its CONTINUE records, then EXTSST, the index Excel uses to find a string
    // without reading those before it. A string's count and flags never leave their record;
    // its characters may, and each CONTINUE then starts with their flag byte again.
    void ecrire(EcrivainEnregistrements& flux) const
    {
        // Strings per EXTSST entry: at least 8, and enough to keep the index to 128 entries. 2000
        // strings give (2000 + 127) / 128 = 16 per entry, hence 125 entries. At 8 bytes an entry,
        // the index fits in one record.
        const int parPaquet = std::max<int>(8, int((m_chaines.size() + 127) / 128));
        QList<QByteArray> enregistrements;
        struct Repere { int enregistrement; int decalage; };
        QList<Repere> reperes;
        QByteArray courant;
        auto u16 = [&](quint32 v) { courant.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF)); };
        u16(m_total & 0xFFFF); u16(m_total >> 16);
        u16(quint32(m_chaines.size()) & 0xFFFF); u16(quint32(m_chaines.size()) >> 16);
        for (int i = 0; i < m_chaines.size(); ++i) {
            const QString& s = m_chaines[i];
            const bool court = EcrivainChamps::tientSurUnOctet(s);
            const int tailleCar = court ? 1 : 2;
            // The 3 bytes are the character count and the flags, which must stay with the first
            // character. With 8221 bytes used, an empty string still fits (8224), but one with a
            // one-byte character would not (8225) and opens a new record.
            if (courant.size() + 3 + (s.isEmpty() ? 0 : tailleCar) > tailleMaxDonnees) {
                enregistrements.append(courant);
                courant.clear();
            }
            // Noted after the possible change of record, so that it points to where the string
            // really starts. The 4 added is the record's header, number and length, which
            // `courant` does not contain.
            if (i % parPaquet == 0)
                reperes.append({int(enregistrements.size()), int(courant.size()) + 4});
            u16(quint32(s.size()));
            courant.append(char(court ? 0 : 1));
            qsizetype fait = 0;
            while (fait < s.size()) {
                // Counts whole characters: with one byte left, a two-byte text gets 0 and the
                // record ends one byte short rather than split a character.
                const qsizetype place = (tailleMaxDonnees - courant.size()) / tailleCar;
                if (place == 0) {
                    enregistrements.append(courant);
                    // A CONTINUE that starts in the middle of a string begins with the flag byte;
                    // one that starts with a new string, as above, begins with that string's
                    // count.
                    courant = QByteArray(1, char(court ? 0 : 1));
                    continue;
                }
                const qsizetype n = std::min(place, s.size() - fait);
                for (qsizetype k = fait; k < fait + n; ++k) {
                    if (court)
                        courant.append(char(s[k].unicode()));
                    else
                        u16(s[k].unicode());
                }
                fait += n;
            }
        }
        enregistrements.append(courant);

        QList<qsizetype> debuts;
        for (int i = 0; i < enregistrements.size(); ++i) {
            // Read before the record is written, because EXTSST needs offsets in the whole stream.
            // The position in `flux` is that offset because the globals, which this belongs to,
            // come first in the stream.
            debuts.append(flux.position());
            flux.ecrire(i == 0 ? quint16(Sst) : quint16(Continue), enregistrements[i]);
        }
        EcrivainChamps ext;
        ext.u16(quint32(parPaquet));
        for (const Repere& r : std::as_const(reperes)) {
            ext.u32(quint32(debuts[r.enregistrement] + r.decalage));
            ext.u16(quint32(r.decalage));
            ext.u16(0);
        }
        flux.ecrire(ExtSst, ext);
    }

private:
    QList<QString> m_chaines;
    QHash<QString, quint32> m_indices;
    quint32 m_total = 0;
};

// Everything of the workbook's globals that the sheets refer to by index.
class Globaux {
public:
    // The order matters here. Colours are gathered from the styles and cells and reserved before
    // the first XF is built, since XF data contains palette indices. Named styles get their XFs
    // before the sheets ask for cell formats, so that a cell can name its style as parent. What
    // xf() finds later is appended and leaves existing numbers unchanged.
    explicit Globaux(const Classeur& c)
    {
        const auto normal = c.styles.constFind(QStringLiteral("Normal"));
        m_formatNormal = normal != c.styles.cend() ? normal->format : Format{};

        QList<const Format*> formats{&m_formatNormal};
        for (auto it = c.styles.cbegin(); it != c.styles.cend(); ++it)
            formats.append(&it->format);
        for (const Feuille& f : c.feuilles) {
            // A run of cells sharing one format adds it once. A format that comes back later is
            // added again, which does no harm because reserver ignores repeated colours.
            const void* precedent = nullptr;
            for (const Cellule& cell : f.cellules)
                if (cell.format.identite() != precedent) {
                    precedent = cell.format.identite();
                    formats.append(&*cell.format);
                }
        }
        QList<Couleur> couleurs;
        for (const Format* f : std::as_const(formats)) {
            if (!sansCouleur(f->police.couleur))
                couleurs.append(f->police.couleur);
            if (f->fond && !sansCouleur(*f->fond))
                couleurs.append(*f->fond);
            for (const Bordure& b : f->bordures) {
                // An edge without a line has no colour in its XF, so its colour must not use up a
                // palette slot.
                if (styleTrait(b) != 0 && !sansCouleur(b.couleur))
                    couleurs.append(b.couleur);
            }
        }
        m_palette.reserver(couleurs);

        // Fonts 0 to 3 are copies of the Normal font; police() relies on these four when it
        // searches from position 4.
        for (int i = 0; i < 4; ++i)
            m_polices.append(m_formatNormal.police);

        // XF 0: the Normal style; 1 to 14: the other built-in slots, copies of it; 15: the
        // default cell format; then the named styles and the cells' formats.
        const StyleNomme styleNormal = normal != c.styles.cend() ? *normal : StyleNomme{};
        for (int i = 0; i < xfCelluleParDefaut; ++i)
            m_xfs.append(xfStyle(styleNormal));
        m_xfs.append(xfCellule(m_formatNormal));
        m_indexStyles.insert(QStringLiteral("Normal"), 0);
        for (auto it = c.styles.cbegin(); it != c.styles.cend(); ++it) {
            if (it.key() == QLatin1String("Normal"))
                continue;
            m_indexStyles.insert(it.key(), quint16(m_xfs.size()));
            m_xfs.append(xfStyle(*it));
        }
        // Registers XF 15 under its own data, so that a cell formatted like Normal gets 15 rather
        // than a new record.
        m_formatsCellule.insert(xfCellule(m_formatNormal), xfCelluleParDefaut);
    }

    // Cells that share a format share its record, found by the format's identity.
    quint16 xf(const FormatPartage& f)
    {
        // The key is the address of the shared format, which stays meaningful only while the
        // workbook being written is alive and unchanged. The dereference below selects the other
        // overload, which compares contents.
        auto it = m_parIdentite.constFind(f.identite());
        if (it == m_parIdentite.cend())
            it = m_parIdentite.insert(f.identite(), xf(*f));
        return *it;
    }

    // Finds or creates the XF of a format. Formats that differ only in something the record does
    // not hold, such as the colour of an absent border, give the same bytes and share one XF. A
    // new XF can also add a font or a number format code to the lists.
    quint16 xf(const Format& f)
    {
        // A row's cells take a few formats, again and again: those seen last are compared
        // first, before the record is built.
        for (size_t k = 0; k < m_nombreRecents; ++k)
            if (m_recents[k].first == f)
                return m_recents[k].second;
        const QByteArray donnees = xfCellule(f);
        auto it = m_formatsCellule.constFind(donnees);
        if (it == m_formatsCellule.cend()) {
            it = m_formatsCellule.insert(donnees, quint16(m_xfs.size()));
            m_xfs.append(donnees);
        }
        // A ring of eight: once it is full, the oldest entry is replaced. m_nombreRecents keeps
        // the unfilled entries, default formats with index 0, from being matched.
        m_recents[m_prochainRecent] = {f, *it};
        m_prochainRecent = (m_prochainRecent + 1) % m_recents.size();
        m_nombreRecents = std::min(m_nombreRecents + 1, m_recents.size());
        return *it;
    }

    // To be called once the sheets are built, since xf() can add fonts, codes and XFs until then.
    // The cells refer to XFs, and the XFs to fonts, by position, so these lists must be written
    // complete and in their stored order.
    void ecrireFormats(EcrivainEnregistrements& flux) const
    {
        for (const Police& p : m_polices) {
            EcrivainChamps t;
            // Height in twentieths of a point: 10 points give 200, 8.5 points give 170.
            t.u16(quint32(std::lround(p.taille * 20)));
            // The bold flag beside the weight: some readers (xlrd) go by the flag alone.
            t.u16((p.gras ? 0x0001 : 0) | (p.italique ? 0x0002 : 0));
            t.u16(sansCouleur(p.couleur) ? couleurAutomatique : m_palette.index(p.couleur));
            t.u16(p.gras ? 700 : 400);
            t.u16(0);
            t.u8(p.souligne ? 1 : 0);
            t.u8(0);    // family: not known
            t.u8(0);    // character set: ANSI, as Excel writes it (the texts are Unicode anyway)
            t.u8(0);
            t.chaine(p.nom.left(31), 1);
            flux.ecrire(Font, t);
        }
        for (int i = 0; i < m_codesFormat.size(); ++i) {
            EcrivainChamps t;
            // The index is stated in the record itself and must be the one formatNombre gave: the
            // first code of the workbook's own is 164, the next 165.
            t.u16(premierFormatPropre + i);
            t.chaine(m_codesFormat[i], 2);
            flux.ecrire(FormatEnr, t);
        }
        for (const QByteArray& x : m_xfs)
            flux.ecrire(Xf, x);
        {
            EcrivainChamps t;
            t.u16(0x8000);   // built-in style 0, Normal, on XF 0
            t.u8(0);
            t.u8(0xFF);
            flux.ecrire(Style, t);
        }
        for (auto it = m_indexStyles.cbegin(); it != m_indexStyles.cend(); ++it) {
            // Normal has just been written as a built-in style; here it would appear a second
            // time, as a user's style.
            if (it.key() == QLatin1String("Normal"))
                continue;
            EcrivainChamps t;
            t.u16(*it);
            t.chaine(it.key(), 2);
            flux.ecrire(Style, t);
        }
        EcrivainChamps pal;
        pal.u16(taillePalette);
        // The 56 slots are written whole, with the defaults that were not replaced, because a
        // reader numbers them from 8 in this order.
        for (const Couleur c : m_palette.couleurs()) {
            pal.u8(c >> 16 & 0xFF);
            pal.u8(c >> 8 & 0xFF);
            pal.u8(c & 0xFF);
            pal.u8(0);
        }
        flux.ecrire(Biff8::Palette, pal);
    }

private:
    // Gives the font index for an XF, adding the font if it is new. The Normal font is answered
    // first with 0, so the search can skip its four copies: the first other font sits at position
    // 4 and gets index 5.
    quint16 police(const Police& p)
    {
        if (p == m_polices.first())
            return 0;
        qsizetype i = m_polices.indexOf(p, 4);
        if (i < 0) {
            m_polices.append(p);
            i = m_polices.size() - 1;
        }
        return quint16(i + 1);   // font index 4 does not exist: the fifth font is number 5
    }

    // A code known by its index alone needs no record: "0.00" gives 2. Another one, such as
    // "0.000", is stored once and numbered from 164 by its position in m_codesFormat.
    quint16 formatNombre(const QString& code)
    {
        if (const auto integre = indexFormatIntegre(code))
            return *integre;
        qsizetype i = m_codesFormat.indexOf(code);
        if (i < 0) {
            m_codesFormat.append(code);
            i = m_codesFormat.size() - 1;
        }
        return quint16(premierFormatPropre + i);
    }

    // `sinon` is the index used when the model holds no colour, as that value has no palette slot.
    quint16 couleur(Couleur c, quint16 sinon) const { return sansCouleur(c) ? sinon : m_palette.index(c); }

    // Builds the 20 bytes of an XF record. The result also serves as the key that recognises equal
    // cell formats, so it must depend on nothing but the arguments and the indices already given
    // out. `attributs` has one bit per family of properties, in the order number, font, alignment,
    // border, pattern, protection.
    QByteArray donneesXf(const Format& f, bool style, quint16 parent, quint8 attributs)
    {
        EcrivainChamps t;
        t.u16(police(f.police));
        t.u16(formatNombre(f.formatNombre));
        // The low bits hold locked, hidden formula and style; the upper 12 hold the parent's XF
        // index. A style has no parent, which is written 0xFFF.
        t.u16((f.verrouille ? 0x0001 : 0) | (f.formuleMasquee ? 0x0002 : 0) | (style ? 0x0004 : 0)
              | (quint32(style ? 0xFFF : parent) << 4));
        // Horizontal alignment in bits 0 to 2, wrapping in bit 3, vertical from bit 4: centred,
        // wrapped and at the bottom gives 0x02 | 0x08 | 0x20 = 0x2A.
        t.u8(codeAlignementH(f.alignementH) | (f.retourALaLigne ? 0x08 : 0) | codeAlignementV(f.alignementV) << 4);
        t.u8(0);     // rotation
        t.u8(0);     // indent, shrink to fit, reading order
        t.u8(quint32(attributs) << 2);

        auto trait = [&](Bord b) { return quint32(styleTrait(f.bordures[b])); };
        // Colour 0 for an edge without a line, so that a leftover colour in the model does not
        // make two equal-looking formats differ.
        auto teinte = [&](Bord b) { return trait(b) == 0 ? 0u : quint32(couleur(f.bordures[b].couleur, couleurTexteSysteme)); };
        // The record has room for one diagonal line style and colour, shared by both directions:
        // when both are drawn, those of DiagonaleBas are used. Bits 30 and 31 below say which
        // directions appear.
        const Bord diagonale = trait(DiagonaleBas) != 0 ? DiagonaleBas : DiagonaleHaut;
        // Four line styles of 4 bits each, then the left and right colours of 7 bits each. The
        // top, bottom and diagonal colours follow in the next number.
        t.u32(trait(Gauche) | trait(Droite) << 4 | trait(Haut) << 8 | trait(Bas) << 12 | teinte(Gauche) << 16
              | teinte(Droite) << 23 | (trait(DiagonaleBas) != 0 ? 1u << 30 : 0u)
              | (trait(DiagonaleHaut) != 0 ? 1u << 31 : 0u));
        const bool plein = f.fond && !sansCouleur(*f.fond);
        t.u32(teinte(Haut) | teinte(Bas) << 7 | teinte(diagonale) << 14 | trait(diagonale) << 21
              | (plein ? 1u << 26 : 0u));
        // In a solid fill the visible colour is the pattern's foreground, hence the low 7 bits.
        // Red in its default slot 2 has index 10 and gives 10 | 64 << 7 = 8202. Without a fill,
        // the two system colours are written and the pattern bit stays 0.
        if (plein)
            t.u16(m_palette.index(*f.fond) | quint32(couleurTexteSysteme) << 7);
        else
            t.u16(couleurTexteSysteme | quint32(couleurFondSysteme) << 7);
        return t.donnees();
    }

    // A cell format uses all its own attributes; a style says which families it holds.
    QByteArray xfCellule(const Format& f)
    {
        // A style name that the workbook does not define falls back to XF 0, Normal. XF 15 is
        // built while the map is still empty and gets the same parent this way.
        const auto it = m_indexStyles.constFind(f.style);
        return donneesXf(f, false, it == m_indexStyles.cend() ? 0 : *it, 0x3F);
    }
    QByteArray xfStyle(const StyleNomme& s)
    {
        // In a style the bits have the opposite sense: a set bit marks a family that the style
        // leaves out. A style that includes them all gives 0, and one without its number format
        // gives 0x01.
        const quint8 exclus = (s.inclutNombre ? 0 : 0x01) | (s.inclutPolice ? 0 : 0x02)
            | (s.inclutAlignement ? 0 : 0x04) | (s.inclutBordure ? 0 : 0x08)
            | (s.inclutMotifs ? 0 : 0x10) | (s.inclutProtection ? 0 : 0x20);
        return donneesXf(s.format, true, 0, exclus);
    }

    Format m_formatNormal;
    PaletteClasseur m_palette;
    QList<Police> m_polices;
    QStringList m_codesFormat;
    QList<QByteArray> m_xfs;
    QMap<QString, quint16> m_indexStyles;
    QHash<QByteArray, quint16> m_formatsCellule;
    std::array<std::pair<Format, quint16>, 8> m_recents{};
    QHash<const void*, quint16> m_parIdentite;
    size_t m_prochainRecent = 0, m_nombreRecents = 0;
};

// Writes the page setup records of one sheet, in the order in which feuille() needs them: after
// the calculation settings and before the columns.
void miseEnPage(EcrivainEnregistrements& f, const MiseEnPage& m)
{
    entier16(f, PrintHeaders, m.imprimerTitresLigneColonne);
    entier16(f, PrintGridlines, m.imprimerQuadrillage);
    entier16(f, GridSet, 1);
    {
        EcrivainChamps t;
        t.u16(0); t.u16(0); t.u16(0); t.u16(0);
        f.ecrire(Guts, t);
    }
    {
        EcrivainChamps t;
        t.u16(0);
        t.u16(255);   // 12.75 points
        f.ecrire(DefaultRowHeight, t);
    }
    // Automatic page breaks shown, summary rows below and columns right, outline symbols;
    // fit to pages when there is no zoom.
    entier16(f, WsBool, 0x04C1 | (m.zoom ? 0 : 0x0100));
    // An empty header or footer still gets its record, with no data. The text is cut at 255
    // characters, the "&L", "&C" and "&R" marks included.
    for (const auto& [id, texte] : {std::pair{Header, texteEnTete(m.enTeteGauche, m.enTeteCentre, m.enTeteDroit)},
                                   std::pair{Footer, texteEnTete(m.piedGauche, m.piedCentre, m.piedDroit)}}) {
        EcrivainChamps t;
        if (!texte.isEmpty())
            t.chaine(texte.left(255), 2);
        f.ecrire(id, t);
    }
    entier16(f, HCenter, m.centrerHorizontalement);
    entier16(f, VCenter, m.centrerVerticalement);
    // The model keeps margins in points and the file in inches: 51.0236 points give about 0.709.
    // The header and footer margins in SETUP are converted the same way.
    reel(f, LeftMargin, m.margeGauche / 72);
    reel(f, RightMargin, m.margeDroite / 72);
    reel(f, TopMargin, m.margeHaut / 72);
    reel(f, BottomMargin, m.margeBas / 72);
    EcrivainChamps t;
    t.u16(quint32(m.taillePapier));
    // An empty zoom means fitting to pages, which WSBOOL has announced above; 100 is then a
    // filler. Other values are kept within 10 to 400 percent.
    t.u16(quint32(std::clamp(m.zoom.value_or(100), 10, 400)));
    t.u16(1);   // first page number
    t.u16(quint32(m.pagesEnLargeur));
    t.u16(quint32(m.pagesEnHauteur));
    // Bit 0x0002 means portrait, so it is set when the page is not landscape.
    t.u16((m.paysage ? 0 : 0x0002) | (m.noirEtBlanc ? 0x0008 : 0) | (m.brouillon ? 0x0010 : 0));
    t.u16(600);
    t.u16(600);
    t.f64(m.margeEnTete / 72);
    t.f64(m.margePied / 72);
    t.u16(1);   // copies
    f.ecrire(Setup, t);
}

// Consecutive columns of equal width and visibility share one COLINFO.
void colonnes(EcrivainEnregistrements& f, const Feuille& feuille)
{
    // Hidden columns and columns with a width may overlap; the set keeps one of each, and sorting
    // is needed because grouping compares a column with the one just before it.
    QSet<int> toutes(feuille.colonnesMasquees.cbegin(), feuille.colonnesMasquees.cend());
    for (auto it = feuille.largeurs.cbegin(); it != feuille.largeurs.cend(); ++it)
        toutes.insert(it.key());
    QList<int> liste(toutes.cbegin(), toutes.cend());
    std::sort(liste.begin(), liste.end());
    struct GroupeColonnes { int premiere, derniere; quint16 largeur; quint16 options; };
    QList<GroupeColonnes> groupes;
    for (const int c : std::as_const(liste)) {
        if (c < 0 || c >= colonnesFeuille)
            continue;
        const auto largeur = feuille.largeurs.constFind(c);
        const bool donnee = largeur != feuille.largeurs.cend();
        // Width in 1/256 of the standard font's character; a hidden column without a width
        // of its own keeps Excel's default one (8.43).
        const quint16 l = quint16(std::clamp<long>(std::lround((donnee ? *largeur : 8.43) * 256), 0, 0xFFFF));
        // Bit 0x0001 hides the columns, bit 0x0002 says that the width was set. A width of 10
        // characters is stored as 2560, the default 8.43 as 2158.
        const quint16 options = (feuille.colonnesMasquees.contains(c) ? 0x0001 : 0) | (donnee ? 0x0002 : 0);
        // Columns 2, 3 and 4 of equal width become one group; if 3 is missing, 4 starts another,
        // since a group must not cover a column that has no setting.
        if (!groupes.isEmpty() && groupes.last().derniere == c - 1 && groupes.last().largeur == l
            && groupes.last().options == options)
            groupes.last().derniere = c;
        else
            groupes.append({c, c, l, options});
    }
    for (const GroupeColonnes& g : std::as_const(groupes)) {
        EcrivainChamps t;
        t.u16(quint32(g.premiere));
        t.u16(quint32(g.derniere));
        t.u16(g.largeur);
        t.u16(xfCelluleParDefaut);
        t.u16(g.options);
        t.u16(0);
        f.ecrire(ColInfo, t);
    }
}

// Writes the sheet's extent, then its rows and cells. Texts go into `chaines` and formats into
// `globaux`, and the records keep the indices received, so both must be the same objects for the
// workbook's sheets and be written after them.
void cellules(EcrivainEnregistrements& f, const Feuille& feuille, Globaux& globaux, TableChaines& chaines)
{
    // Rows holding cells, a height or hidden, each with its first and last+1 column. The
    // cells come row by row: each row's span in one pass, then the rows with a height or
    // hidden put in among them.
    struct Ligne {
        int ligne, premiere, apres;
    };
    std::vector<Ligne> lignes;
    int gauche = colonnesFeuille, droite = 0;
    for (auto it = feuille.cellules.cbegin(); it != feuille.cellules.cend(); ++it) {
        const int l = int(it.key() / 16384), c = int(it.key() % 16384);
        // The map is sorted by row then column, so a row's cells follow one another: the first
        // opens the entry and the latest gives its end. Cells in columns 1 and 4 give the span 1
        // to 5.
        if (lignes.empty() || lignes.back().ligne != l)
            lignes.push_back({l, c, c + 1});
        else
            lignes.back().apres = c + 1;
        gauche = std::min(gauche, c);
        droite = std::max(droite, c + 1);
    }
    {
        QSet<int> sansCellule;
        for (auto it = feuille.hauteurs.cbegin(); it != feuille.hauteurs.cend(); ++it)
            sansCellule.insert(it.key());
        for (const int l : feuille.lignesMasquees)
            sansCellule.insert(l);
        const qsizetype avecCellule = qsizetype(lignes.size());
        for (const int l : std::as_const(sansCellule)) {
            // The search covers the entries made from cells, which are sorted; rows appended
            // during this loop lie past that range. The set holds a row once, so a row both hidden
            // and given a height is not appended twice.
            const auto trouvee = std::lower_bound(lignes.begin(), lignes.begin() + avecCellule, l,
                                                  [](const Ligne& a, int b) { return a.ligne < b; });
            if (trouvee == lignes.begin() + avecCellule || trouvee->ligne != l)
                lignes.push_back({l, 0, 0});
        }
        // The block loop below advances through rows and cells together and needs the rows in
        // ascending order.
        std::sort(lignes.begin(), lignes.end(), [](const Ligne& a, const Ligne& b) { return a.ligne < b.ligne; });
    }
    const QSet<int> masquees(feuille.lignesMasquees.cbegin(), feuille.lignesMasquees.cend());

    {
        EcrivainChamps t;
        // The end row and end column are one past the last, as in the ROW records. A sheet without
        // cells gives zeros, even if it has rows with a height.
        const int premiere = feuille.cellules.isEmpty() ? 0 : int(feuille.cellules.firstKey() / 16384);
        const int derniere = feuille.cellules.isEmpty() ? 0 : int(feuille.cellules.lastKey() / 16384) + 1;
        t.u32(quint32(premiere));
        t.u32(quint32(derniere));
        t.u16(quint32(feuille.cellules.isEmpty() ? 0 : gauche));
        t.u16(quint32(droite));
        t.u16(0);
        f.ecrire(Dimensions, t);
    }

    // A cell's record built in place: a sheet has hundreds of thousands.
    const auto ecrireCellule = [&f](quint16 id, quint32 l, quint32 c, quint16 xf, const char* valeur, int taille) {
        // Row, column and XF take 6 bytes and the longest value, a double, takes 8.
        char d[14];
        qToLittleEndian(quint16(l), d);
        qToLittleEndian(quint16(c), d + 2);
        qToLittleEndian(xf, d + 4);
        std::memcpy(d + 6, valeur, size_t(taille));
        // fromRawData does not copy: the array refers to `d`, which lives until this call is over.
        f.ecrire(id, QByteArray::fromRawData(d, 6 + taille));
    };
    // Upper estimate with the 4-byte headers: 18 bytes for a numeric cell, the longest kind, and
    // 20 for a ROW record.
    f.donnees().reserve(f.donnees().size() + feuille.cellules.size() * 18 + qsizetype(lignes.size()) * 20);

    // By blocks of 32 rows: their ROW records, then their cells.
    auto ligne = lignes.cbegin();
    auto cellule = feuille.cellules.cbegin();
    while (ligne != lignes.cend()) {
        // Rows 0 to 31 form block 0, rows 32 to 63 block 1. A block without any row in the list is
        // skipped over.
        const int bloc = ligne->ligne / 32;
        for (; ligne != lignes.cend() && ligne->ligne / 32 == bloc; ++ligne) {
            if (ligne->ligne < 0 || ligne->ligne >= lignesFeuille)
                continue;
            const auto hauteur = feuille.hauteurs.constFind(ligne->ligne);
            const bool haute = hauteur != feuille.hauteurs.cend();
            EcrivainChamps t;
            t.u16(quint32(ligne->ligne));
            t.u16(quint32(ligne->premiere));
            t.u16(quint32(ligne->apres));
            // Height in twentieths of a point, limited to 15 bits: 15 points give 300. A row
            // without its own height gets the default 255, and its 0x0040 flag stays clear.
            t.u16(haute ? quint32(std::clamp<long>(std::lround(*hauteur * 20), 0, 0x7FFF)) : 255);
            t.u16(0);
            t.u16(0);
            t.u32(0x0100 | (masquees.contains(ligne->ligne) ? 0x0020 : 0) | (haute ? 0x0040 : 0)
                  | quint32(xfCelluleParDefaut) << 16);
            f.ecrire(Row, t);
        }
        // Since a row that has cells is in the list, this loop consumes the cells of the block
        // just described, and the iterator carries on from there for the next one.
        for (; cellule != feuille.cellules.cend() && cellule.key() / 16384 / 32 <= bloc; ++cellule) {
            const quint32 l = quint32(cellule.key() / 16384), c = quint32(cellule.key() % 16384);
            // The conversion to unsigned turns a negative row into a very large one, so a single
            // comparison per axis rejects what lies outside the grid.
            if (l >= quint32(lignesFeuille) || c >= quint32(colonnesFeuille))
                continue;
            const quint16 xf = globaux.xf(cellule->format);
            const QVariant& v = cellule->valeur;
            char valeur[8];
            // Text must be tested first: QVariant can also convert a QString to double, and a text
            // such as "012" would be stored as a number. An empty text is still a text and goes
            // into the shared strings.
            if (v.typeId() == QMetaType::QString) {
                qToLittleEndian(chaines.indice(v.toString()), valeur);
                ecrireCellule(LabelSst, l, c, xf, valeur, 4);
            } else if (!v.isNull() && v.canConvert<double>()) {
                qToLittleEndian(v.toDouble(), valeur);
                ecrireCellule(Number, l, c, xf, valeur, 8);
            } else {
                // Neither text nor number: the cell is kept for its format. The size 0 means that
                // the unset `valeur` is not read.
                ecrireCellule(Blank, l, c, xf, valeur, 0);
            }
        }
    }
}

void fenetre(EcrivainEnregistrements& f, const Classeur& classeur, int index)
{
    const Feuille& feuille = classeur.feuilles[index];
    const OptionsFenetre& o = classeur.fenetre;
    const bool active = index == classeur.feuilleActive;
    const auto volets = feuille.voletsFiges;
    // Volets at (0, 0) freeze nothing and are treated as absent.
    const bool fige = volets && (volets->first > 0 || volets->second > 0);
    EcrivainChamps t;
    // 0x0108 marks frozen panes that were not first made as a split, 0x0020 the default grid
    // colour, 0x0080 the outline symbols, and 0x0600 a sheet both selected and shown.
    t.u16((o.quadrillage ? 0x0002 : 0) | (o.titresLigneColonne ? 0x0004 : 0) | (fige ? 0x0108 : 0)
          | (o.zeros ? 0x0010 : 0) | 0x0020 | 0x0080 | (active ? 0x0600 : 0));
    t.u16(0);
    t.u16(0);
    t.u32(couleurTexteSysteme);
    t.u16(0);
    t.u16(0);
    t.u32(0);
    f.ecrire(Window2, t);

    // The pane that holds the active cell: 3 top left (no panes), 2 bottom left, 1 top right,
    // 0 bottom right.
    quint8 volet = 3;
    if (fige) {
        // With frozen panes the sizes are counted in columns and rows, not in screen units, and
        // the scrolling part starts right after them. One frozen row, (1, 0), gives the sizes 0
        // and 1, the first scrolling row 1 and the pane 2.
        const int lignes = volets->first, colonnes = volets->second;
        volet = lignes > 0 && colonnes > 0 ? 0 : lignes > 0 ? 2 : 1;
        EcrivainChamps p;
        p.u16(quint32(colonnes));
        p.u16(quint32(lignes));
        p.u16(quint32(lignes));
        p.u16(quint32(colonnes));
        p.u8(volet);
        p.u8(0);
        f.ecrire(Pane, p);
    }
    EcrivainChamps s;
    s.u8(volet);
    s.u16(quint32(feuille.ligneActive));
    s.u16(quint32(feuille.colonneActive));
    s.u16(0);
    s.u16(1);
    // The selection is a single range made of the active cell. Its columns take one byte, which is
    // enough for the 256 columns of this format.
    s.u16(quint32(feuille.ligneActive));
    s.u16(quint32(feuille.ligneActive));
    s.u8(quint32(feuille.colonneActive));
    s.u8(quint32(feuille.colonneActive));
    f.ecrire(Selection, s);
}

// Splits the merged zones over several records: 1026 zones of 8 bytes and the count make 8210
// bytes, below the 8224 allowed. 2000 zones give records of 1026 and 974, and an empty list gives
// none.
void fusions(EcrivainEnregistrements& f, const QList<Zone>& zones)
{
    constexpr int parEnregistrement = 1026;
    for (qsizetype debut = 0; debut < zones.size(); debut += parEnregistrement) {
        const qsizetype n = std::min<qsizetype>(parEnregistrement, zones.size() - debut);
        EcrivainChamps t;
        t.u16(quint32(n));
        for (qsizetype i = debut; i < debut + n; ++i) {
            t.u16(quint32(zones[i].ligne1));
            t.u16(quint32(zones[i].ligne2));
            t.u16(quint32(zones[i].colonne1));
            t.u16(quint32(zones[i].colonne2));
        }
        f.ecrire(MergedCells, t);
    }
}

// Builds one worksheet substream from BOF to EOF, in the record order that the format expects. Its
// records hold indices into the globals but no stream offsets, so the bytes can be built first and
// placed later. Calling it adds formats and strings to the two tables.
QByteArray feuille(const Classeur& classeur, int index, Globaux& globaux, TableChaines& chaines)
{
    const Feuille& fe = classeur.feuilles[index];
    EcrivainEnregistrements f;
    bof(f, 0x0010);
    entier16(f, CalcMode, 1);
    entier16(f, RefMode, classeur.fenetre.referenceA1 ? 1 : 0);
    miseEnPage(f, fe.miseEnPage);
    entier16(f, DefColWidth, 8);
    colonnes(f, fe);
    cellules(f, fe, globaux, chaines);
    fenetre(f, classeur, index);
    fusions(f, fe.fusions);
    f.ecrire(Eof);
    return f.donnees();
}

// Excel's 16-bit hash of the workbook's protection password.
quint16 hacheMotDePasse(const QString& motDePasse)
{
    // Characters outside Latin-1 are replaced by the conversion, so passwords that differ only in
    // those give the same hash.
    const QByteArray octets = motDePasse.toLatin1();
    quint32 h = 0;
    for (qsizetype i = octets.size() - 1; i >= 0; --i) {
        // Rotates a 15-bit value left by one, bit 14 coming back as bit 0, before mixing in the
        // next byte, from last to first. For "a", 0x61 is rotated to 0xC2 after the loop, then
        // combined with the length 1 and the constant to give 0xCE88.
        h = ((h >> 14) & 0x01) | ((h << 1) & 0x7FFF);
        h ^= quint8(octets[i]);
    }
    h = ((h >> 14) & 0x01) | ((h << 1) & 0x7FFF);
    return quint16(h ^ quint32(octets.size()) ^ 0xCE4B);
}

struct NomDefini {
    QString nom;
    quint8 integre = 0;   // 6: Print_Area, 7: Print_Titles; 0: the user's
    // -1 for a name valid in the whole workbook; otherwise the sheet's position from 0.
    int feuilleLocale = -1;
    ReferenceClasseur reference;
};

// Collects the print areas and repeated rows of the sheets, then the workbook's own names, as
// parsed references. `noms` is the list of sheet names, in workbook order, against which
// references are read.
QList<NomDefini> nomsDefinis(const Classeur& c, const QStringList& noms)
{
    QList<NomDefini> resultat;
    for (int i = 0; i < c.feuilles.size(); ++i) {
        const MiseEnPage& m = c.feuilles[i].miseEnPage;
        for (const auto& [integre, texte] : {std::pair<quint8, QString>{6, m.zoneImpression},
                                            std::pair<quint8, QString>{7, m.lignesRepetees}}) {
            // A sheet whose text does not read as a reference simply gets no such name.
            auto r = lireReferenceClasseur(texte, noms);
            if (!r)
                continue;
            // Excel keeps these two absolute, on their own sheet.
            r->feuille = i;
            r->ligne1Absolue = r->ligne2Absolue = r->colonne1Absolue = r->colonne2Absolue = true;
            resultat.append({QString(), integre, i, *r});
        }
    }
    // A name whose text is no reference of this workbook cannot be written as a formula of
    // the file: it is left out.
    for (auto it = c.noms.cbegin(); it != c.noms.cend(); ++it) {
        auto r = lireReferenceClasseur(*it, noms);
        if (!r)
            continue;
        // A reference that names no sheet is attached to the active one, since the formula written
        // for it needs a sheet index. The clamp keeps that index within the list.
        if (r->feuille < 0)
            r->feuille = std::clamp(c.feuilleActive, 0, int(noms.size()) - 1);
        resultat.append({it.key(), 0, -1, *r});
    }
    return resultat;
}

void ecrireNoms(EcrivainEnregistrements& f, const QList<NomDefini>& noms, int nombreFeuilles)
{
    // The two tables below serve the names alone, so a workbook without names does without them.
    if (noms.isEmpty())
        return;
    // The workbook's own sheets, one reference per sheet.
    EcrivainChamps livre;
    livre.u16(quint32(nombreFeuilles));
    // This value in place of a path marks the entry as the workbook itself.
    livre.u16(0x0401);
    f.ecrire(SupBook, livre);
    EcrivainChamps ext;
    ext.u16(quint32(nombreFeuilles));
    // Entry i designates sheet i from first to last. The formulas below can therefore use the
    // sheet's position directly as their index into this table; another order here would send
    // names to the wrong sheets.
    for (int i = 0; i < nombreFeuilles; ++i) {
        ext.u16(0);
        ext.u16(quint32(i));
        ext.u16(quint32(i));
    }
    f.ecrire(ExternSheet, ext);

    for (const NomDefini& n : noms) {
        const ReferenceClasseur& r = n.reference;
        EcrivainChamps formule;
        auto colonne = [](int c, bool absolue, bool ligneAbsolue) {
            // Both relative flags travel in the column's number, 0x4000 for the column and 0x8000
            // for the row. Column C is 0x0002 when both are absolute and 0xC002 when both are
            // relative.
            return quint32(c) | (absolue ? 0 : 0x4000) | (ligneAbsolue ? 0 : 0x8000);
        };
        // One cell is written in the shorter form only if its two corners also agree on what is
        // absolute; otherwise the area form keeps the difference.
        const bool cellule = r.ligne1 == r.ligne2 && r.colonne1 == r.colonne2
            && r.ligne1Absolue == r.ligne2Absolue && r.colonne1Absolue == r.colonne2Absolue;
        formule.u8(cellule ? 0x3A : 0x3B);   // ptgRef3d, ptgArea3d
        formule.u16(quint32(r.feuille));
        if (cellule) {
            formule.u16(quint32(r.ligne1));
            formule.u16(colonne(r.colonne1, r.colonne1Absolue, r.ligne1Absolue));
        } else {
            formule.u16(quint32(r.ligne1));
            formule.u16(quint32(r.ligne2));
            formule.u16(colonne(r.colonne1, r.colonne1Absolue, r.ligne1Absolue));
            formule.u16(colonne(r.colonne2, r.colonne2Absolue, r.ligne2Absolue));
        }
        EcrivainChamps t;
        t.u16(n.integre ? 0x0020 : 0);
        t.u8(0);
        // A built-in name is one character long, its code; the length does not include the flag
        // byte written before it.
        t.u8(quint32(n.integre ? 1 : n.nom.size()));
        t.u16(quint32(formule.donnees().size()));
        t.u16(0);
        // Sheets count from 1 here and 0 means the whole workbook, so -1 becomes 0 and the first
        // sheet becomes 1.
        t.u16(quint32(n.feuilleLocale + 1));
        t.u32(0);
        if (n.integre) {
            t.u8(0);
            t.u8(n.integre);
        } else {
            t.caracteres(n.nom);
        }
        QByteArray donnees = t.donnees();
        // The formula follows the name directly; its length was given above, which lets a reader
        // find both ends.
        donnees += formule.donnees();
        f.ecrire(Name, donnees);
    }
}

// Assembles the whole stream: globals first, then the sheets in order. The sheets are built
// beforehand, the globals written next with blanks for the sheets' positions, and the blanks
// filled once the size of the globals is known. Throws if the workbook has no sheet.
QByteArray fluxClasseur(const Classeur& c)
{
    if (c.feuilles.isEmpty())
        throw ErreurClasseur(QStringLiteral("Un classeur sans feuille ne peut pas être enregistré."));
    QStringList noms;
    for (const Feuille& f : c.feuilles)
        noms.append(f.nom);

    // The sheets first: their cells give the formats and strings of the globals.
    Globaux globaux(c);
    TableChaines chaines;
    QList<QByteArray> feuilles;
    for (int i = 0; i < c.feuilles.size(); ++i)
        feuilles.append(feuille(c, i, globaux, chaines));

    EcrivainEnregistrements g;
    bof(g, 0x0005);
    entier16(g, CodePage, 1200);   // UTF-16
    entier16(g, WindowProtect, c.protege);
    entier16(g, Protect, c.protege);
    // The hash is written only with the protection; a password on an unprotected workbook leaves
    // no record.
    if (c.protege && !c.motDePasseProtection.isEmpty())
        entier16(g, Password, hacheMotDePasse(c.motDePasseProtection));
    {
        EcrivainChamps t;
        t.u16(0x0000);
        t.u16(0x0000);
        t.u16(0x4000);
        t.u16(0x2000);
        t.u16((c.fenetre.barreHorizontale ? 0x0008 : 0) | (c.fenetre.barreVerticale ? 0x0010 : 0)
              | (c.fenetre.onglets ? 0x0020 : 0));
        t.u16(quint32(std::clamp(c.feuilleActive, 0, int(c.feuilles.size()) - 1)));
        t.u16(0);
        t.u16(1);
        t.u16(600);
        g.ecrire(Window1, t);
    }
    // 0 selects the 1900 date system.
    entier16(g, DateMode, 0);
    entier16(g, precision, 1);
    // Possible here because the sheets above have already registered their formats; the same holds
    // for the strings further down.
    globaux.ecrireFormats(g);
    QList<qsizetype> positions;
    for (const QString& nom : std::as_const(noms)) {
        EcrivainChamps t;
        t.u32(0);   // the sheet's place in the stream, set below
        t.u8(0);    // visible
        t.u8(0);    // worksheet
        t.chaine(nom.left(31), 1);
        // The field to correct is the first of the record's data, 4 bytes after its start because
        // of the header. It must be noted before the record is written.
        positions.append(g.position() + 4);
        g.ecrire(BoundSheet, t);
    }
    {
        EcrivainChamps t;
        t.u16(33);   // France, for the user interface and the system settings
        t.u16(33);
        g.ecrire(Country, t);
    }
    ecrireNoms(g, nomsDefinis(c, noms), int(noms.size()));
    chaines.ecrire(g);
    g.ecrire(Eof);

    // The first sheet starts where the globals end and the others follow without gaps: with 5000
    // bytes of globals and a first sheet of 3000, the positions are 5000 and 8000. Nothing may be
    // added to the globals after this point.
    qsizetype position = g.position();
    for (int i = 0; i < feuilles.size(); ++i) {
        g.corriger32(positions[i], quint32(position));
        position += feuilles[i].size();
    }
    // Same order as the positions just computed.
    for (const QByteArray& f : std::as_const(feuilles))
        g.ajouter(f);
    if (g.donnees().size() < tailleMinFlux)
        g.donnees().append(QByteArray(tailleMinFlux - g.donnees().size(), '\0'));
    return g.donnees();
}

// The stream inside its compound file, built in memory.
QByteArray fichierOle(const QByteArray& flux)
{
    // The library is initialised once, at the first call; the static variable makes that hold
    // between threads too.
    static const bool initialise = (gsf_init(), true);
    Q_UNUSED(initialise);
    GsfOutput* memoire = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memoire);
    bool ok = ole != nullptr;
    if (ok) {
        // Excel looks for a BIFF8 workbook under this exact stream name.
        GsfOutput* classeur = gsf_outfile_new_child(ole, "Workbook", FALSE);
        ok = classeur && gsf_output_write(classeur, gsize(flux.size()), reinterpret_cast<const guint8*>(flux.constData()));
        if (classeur) {
            // The close comes before `&& ok` so that it happens even after a failed write. The
            // child must be closed before its container, which writes the compound file's tables
            // when it closes.
            ok = gsf_output_close(classeur) && ok;
            g_object_unref(classeur);
        }
        ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
        g_object_unref(ole);
    }
    QByteArray fichier;
    if (ok) {
        const gsf_off_t taille = gsf_output_size(memoire);
        // Copies the bytes, as the memory belongs to `memoire` and goes away with it below.
        fichier = QByteArray(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memoire))),
                             qsizetype(taille));
    }
    g_object_unref(memoire);   // closed with the compound file
    // Thrown after the objects are released, so that a failure leaks none of them.
    if (!ok)
        throw ErreurClasseur(QStringLiteral("Le classeur n'a pas pu être mis en forme de fichier Excel."));
    return fichier;
}

}  // namespace

// The file is built completely in memory before the destination is touched: an error while
// building it leaves an existing workbook at `chemin` as it was. Failures reach the caller as
// ErreurClasseur.
void ecrireXls(const Classeur& classeur, const QString& chemin)
{
    const QByteArray fichier = fichierOle(fluxClasseur(classeur));
    if (!remplacerFichier(chemin, fichier))
        throw ErreurClasseur(QStringLiteral("Impossible d'écrire le classeur « %1 ».").arg(chemin));
}

}  // namespace Excel
