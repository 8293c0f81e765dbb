// The ".xlsx" writer: the parts of an Office Open XML workbook built in memory as text, zipped
// in memory by libzip at deflate's fast level (the default level took twice as long for a
// file a quarter smaller), and the file replaced by the whole archive. What the model has and
// the writer leaves out: the workbook's protection, its named styles (cells keep their
// formats), draft and black and white printing, and the window's scroll bars, tabs and
// reference style.
#include "excel/Biff8.h"
#include "excel/ErreurClasseur.h"
#include "excel/FichierClasseur.h"
#include "excel/ReferenceA1.h"
#include "platform/RemplacementFichier.h"
#include "platform/ZipArchive.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace Excel {

namespace {

// A growing buffer of XML text: a quarter of a million cells are written through it, a few
// pieces each, so it grows by doubling and writes in place.
class Xml {
public:
    explicit Xml(qsizetype reserve = 4096) { m_octets.resize(reserve); }

    Xml& operator<<(std::string_view s)
    {
        char* p = place(qsizetype(s.size()));
        std::memcpy(p, s.data(), s.size());
        m_taille += qsizetype(s.size());
        return *this;
    }
    Xml& operator<<(char c)
    {
        *place(1) = c;
        ++m_taille;
        return *this;
    }
    Xml& operator<<(qint64 n)
    {
        char* p = place(24);
        m_taille = std::to_chars(p, p + 24, n).ptr - m_octets.data();
        return *this;
    }
    Xml& operator<<(int n) { return *this << qint64(n); }
    // The shortest text that reads back as the same double.
    Xml& nombre(double d)
    {
        char* p = place(32);
        m_taille = std::to_chars(p, p + 32, d).ptr - m_octets.data();
        return *this;
    }
    // "A1" for row 0, column 0.
    Xml& cellule(int ligne, int colonne)
    {
        char lettres[4];
        int n = 0;
        for (int c = colonne + 1; c > 0; c = (c - 1) / 26)
            lettres[n++] = char('A' + (c - 1) % 26);
        char* p = place(n);
        while (n > 0)
            *p++ = lettres[--n];
        m_taille = p - m_octets.data();
        return *this << qint64(ligne) + 1;
    }

    // A text in an element or an attribute: the five markup characters as entities, UTF-8.
    // XML 1.0 has no place for most control characters: they are written as Excel's escape
    // "_xHHHH_" (as is a carriage return, which XML would read back as a line feed); in a
    // cell's text, an underscore that would read as the start of such an escape is escaped
    // itself ("_x005F_"), so that a label "_x0041_" is read back as typed.
    Xml& texte(QStringView s, bool echappementsExcel = true)
    {
        char* p = place(s.size() * 7);
        const char16_t* u = s.utf16();
        const qsizetype n = s.size();
        auto echapper = [&p](char16_t c) {
            static const char hex[] = "0123456789ABCDEF";
            *p++ = '_';
            *p++ = 'x';
            for (int decalage = 12; decalage >= 0; decalage -= 4)
                *p++ = hex[(c >> decalage) & 0xF];
            *p++ = '_';
        };
        auto entite = [&p](std::string_view e) {
            std::memcpy(p, e.data(), e.size());
            p += e.size();
        };
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = u[i];
            if (c < 0x80) {
                if (c >= 0x20) {
                    switch (c) {
                    case u'&': entite("&amp;"); break;
                    case u'<': entite("&lt;"); break;
                    case u'>': entite("&gt;"); break;
                    case u'"': entite("&quot;"); break;
                    case u'_':
                        if (echappementsExcel && ressembleAUnEchappement(u + i, n - i))
                            echapper(c);
                        else
                            *p++ = '_';
                        break;
                    default: *p++ = char(c);
                    }
                } else if (c == u'\t' || c == u'\n') {
                    *p++ = char(c);
                } else {
                    echapper(c);
                }
            } else if (c < 0x800) {
                *p++ = char(0xC0 | (c >> 6));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                if (c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
                    const char32_t point = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (u[i + 1] - 0xDC00);
                    *p++ = char(0xF0 | (point >> 18));
                    *p++ = char(0x80 | ((point >> 12) & 0x3F));
                    *p++ = char(0x80 | ((point >> 6) & 0x3F));
                    *p++ = char(0x80 | (point & 0x3F));
                    ++i;
                } else {
                    // Half a pair has no UTF-8: the replacement character.
                    entite("\xEF\xBF\xBD");
                }
            } else if (c >= 0xFFFE) {
                echapper(c);
            } else {
                *p++ = char(0xE0 | (c >> 12));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            }
        }
        m_taille = p - m_octets.data();
        return *this;
    }


    QByteArray octets()
    {
        m_octets.resize(m_taille);
        return std::move(m_octets);
    }

private:
    static bool ressembleAUnEchappement(const char16_t* u, qsizetype reste)
    {
        if (reste < 7 || u[1] != u'x' || u[6] != u'_')
            return false;
        for (int i = 2; i < 6; ++i) {
            const char16_t c = u[i];
            if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
                return false;
        }
        return true;
    }

    char* place(qsizetype n)
    {
        if (m_taille + n > m_octets.size())
            m_octets.resize(std::max(m_octets.size() * 2, m_taille + n + 4096));
        return m_octets.data() + m_taille;
    }

    QByteArray m_octets;
    qsizetype m_taille = 0;
};

constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view espaceMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view espaceRelations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// "FF" and the colour, as the files write an opaque one.
Xml& rgb(Xml& x, Couleur c)
{
    static const char hex[] = "0123456789ABCDEF";
    char texte[8] = {'F', 'F'};
    for (int i = 0; i < 6; ++i)
        texte[2 + i] = hex[(c >> (20 - 4 * i)) & 0xF];
    return x << "rgb=\"" << std::string_view(texte, 8) << '"';
}

// A cell's borders as the file writes them: the line style of each side (Biff8's numbering,
// which is also the order of the names below) with its colour, and the diagonals.
struct Bords {
    std::array<quint8, 5> trait{};          // left, right, top, bottom, diagonal
    std::array<Couleur, 5> teinte{aucune, aucune, aucune, aucune, aucune};
    bool diagonaleBas = false, diagonaleHaut = false;
    bool operator==(const Bords&) const = default;

    explicit Bords(const Format& f = Format{})
    {
        const Bord cotes[] = {Gauche, Droite, Haut, Bas};
        for (int i = 0; i < 4; ++i) {
            trait[i] = Biff8::styleTrait(f.bordures[cotes[i]]);
            if (trait[i] != 0)
                teinte[i] = f.bordures[cotes[i]].couleur;
        }
        diagonaleBas = Biff8::styleTrait(f.bordures[DiagonaleBas]) != 0;
        diagonaleHaut = Biff8::styleTrait(f.bordures[DiagonaleHaut]) != 0;
        if (diagonaleBas || diagonaleHaut) {
            const Bordure& d = f.bordures[diagonaleBas ? DiagonaleBas : DiagonaleHaut];
            trait[4] = Biff8::styleTrait(d);
            teinte[4] = d.couleur;
        }
    }
};

constexpr std::string_view nomsTraits[] = {
    "", "thin", "medium", "dashed", "dotted", "thick", "double", "hair", "mediumDashed", "dashDot",
    "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot",
};

// The styles of the workbook: each distinct format of the cells becomes a cell format record
// ("xf") of styles.xml, its font, fill, border and number format shared with the others.
// Record 0 is the Normal style's: Arial 10, the font of the ".xls" and of its rows' height.
class Styles {
public:
    // Cells that share a format share its record, found by the format's identity.
    int format(const FormatPartage& f)
    {
        auto it = m_parIdentite.constFind(f.identite());
        if (it == m_parIdentite.cend())
            it = m_parIdentite.insert(f.identite(), format(*f));
        return *it;
    }

    int format(const Format& f)
    {
        // A row's cells take a few formats, again and again: the one used last first.
        if (m_dernier >= 0 && m_formats.at(m_dernier) == f)
            return int(m_dernier) + 1;
        for (qsizetype i = 0; i < m_formats.size(); ++i) {
            if (m_formats.at(i) == f) {
                m_dernier = i;
                return int(i) + 1;
            }
        }
        m_formats.append(f);
        m_dernier = m_formats.size() - 1;
        return int(m_formats.size());
    }

    QByteArray xml() const
    {
        // The records the formats point to, each distinct one once.
        QList<QString> nombres;
        QList<Police> polices{Police{}};
        QList<Couleur> fonds;
        QList<Bords> bordures{Bords{}};
        auto indice = [](auto& liste, const auto& valeur) {
            qsizetype i = liste.indexOf(valeur);
            if (i < 0) {
                liste.append(valeur);
                i = liste.size() - 1;
            }
            return int(i);
        };
        struct Enregistrement {
            int nombre = 0, police = 0, fond = 0, bordure = 0;
        };
        QList<Enregistrement> enregistrements;
        for (const Format& f : m_formats) {
            Enregistrement e;
            e.police = indice(polices, f.police);
            if (f.formatNombre != QLatin1String("General")) {
                const std::optional<quint16> integre = Biff8::indexFormatIntegre(f.formatNombre);
                e.nombre = integre ? int(*integre) : Biff8::premierFormatPropre + indice(nombres, f.formatNombre);
            }
            // Fills 0 and 1 are the file format's own ("none" and "gray125").
            if (f.fond && !Biff8::sansCouleur(*f.fond))
                e.fond = 2 + indice(fonds, *f.fond);
            e.bordure = indice(bordures, Bords(f));
            enregistrements.append(e);
        }

        Xml x(16384);
        x << declaration << "<styleSheet xmlns=\"" << espaceMain << "\">";
        if (!nombres.isEmpty()) {
            x << "<numFmts count=\"" << int(nombres.size()) << "\">";
            for (qsizetype i = 0; i < nombres.size(); ++i) {
                x << "<numFmt numFmtId=\"" << int(Biff8::premierFormatPropre + i) << "\" formatCode=\"";
                x.texte(nombres.at(i), false) << "\"/>";
            }
            x << "</numFmts>";
        }
        x << "<fonts count=\"" << int(polices.size()) << "\">";
        for (const Police& p : std::as_const(polices)) {
            x << "<font>";
            if (p.gras)
                x << "<b/>";
            if (p.italique)
                x << "<i/>";
            if (p.souligne)
                x << "<u/>";
            x << "<sz val=\"";
            x.nombre(p.taille) << "\"/>";
            if (!Biff8::sansCouleur(p.couleur) && p.couleur != 0)
                rgb(x << "<color ", p.couleur) << "/>";
            (x << "<name val=\"").texte(p.nom, false) << "\"/><family val=\"2\"/></font>";
        }
        x << "</fonts><fills count=\"" << int(fonds.size()) + 2
          << "\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
        for (const Couleur c : std::as_const(fonds))
            rgb(x << "<fill><patternFill patternType=\"solid\"><fgColor ", c) << "/><bgColor indexed=\"64\"/></patternFill></fill>";
        x << "</fills><borders count=\"" << int(bordures.size()) << "\">";
        for (const Bords& b : std::as_const(bordures)) {
            x << "<border";
            if (b.diagonaleHaut)
                x << " diagonalUp=\"1\"";
            if (b.diagonaleBas)
                x << " diagonalDown=\"1\"";
            x << '>';
            const std::string_view cotes[] = {"left", "right", "top", "bottom", "diagonal"};
            for (int i = 0; i < 5; ++i) {
                x << '<' << cotes[i];
                if (b.trait[i] == 0) {
                    x << "/>";
                    continue;
                }
                x << " style=\"" << nomsTraits[std::min<size_t>(b.trait[i], std::size(nomsTraits) - 1)] << "\">";
                if (!Biff8::sansCouleur(b.teinte[i]))
                    rgb(x << "<color ", b.teinte[i]) << "/>";
                else
                    x << "<color auto=\"1\"/>";
                x << "</" << cotes[i] << '>';
            }
            x << "</border>";
        }
        x << "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
          << "<cellXfs count=\"" << int(m_formats.size()) + 1
          << "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
        for (qsizetype i = 0; i < m_formats.size(); ++i) {
            const Format& f = m_formats.at(i);
            const Enregistrement& e = enregistrements.at(i);
            x << "<xf numFmtId=\"" << e.nombre << "\" fontId=\"" << e.police << "\" fillId=\"" << e.fond << "\" borderId=\""
              << e.bordure << "\" xfId=\"0\"";
            if (e.nombre != 0)
                x << " applyNumberFormat=\"1\"";
            x << " applyFont=\"1\"";
            if (e.fond != 0)
                x << " applyFill=\"1\"";
            if (e.bordure != 0)
                x << " applyBorder=\"1\"";
            const bool alignement = f.alignementH != AlignementH::Standard || f.alignementV != AlignementV::Bas || f.retourALaLigne;
            const bool protection = !f.verrouille || f.formuleMasquee;
            if (alignement)
                x << " applyAlignment=\"1\"";
            if (protection)
                x << " applyProtection=\"1\"";
            if (!alignement && !protection) {
                x << "/>";
                continue;
            }
            x << '>';
            if (alignement) {
                x << "<alignment";
                switch (f.alignementH) {
                case AlignementH::Standard: break;
                case AlignementH::Gauche: x << " horizontal=\"left\""; break;
                case AlignementH::Centre: x << " horizontal=\"center\""; break;
                case AlignementH::Droite: x << " horizontal=\"right\""; break;
                case AlignementH::CentreSurSelection: x << " horizontal=\"centerContinuous\""; break;
                }
                switch (f.alignementV) {
                case AlignementV::Bas: break;
                case AlignementV::Centre: x << " vertical=\"center\""; break;
                case AlignementV::Haut: x << " vertical=\"top\""; break;
                }
                if (f.retourALaLigne)
                    x << " wrapText=\"1\"";
                x << "/>";
            }
            if (protection) {
                x << "<protection";
                if (!f.verrouille)
                    x << " locked=\"0\"";
                if (f.formuleMasquee)
                    x << " hidden=\"1\"";
                x << "/>";
            }
            x << "</xf>";
        }
        x << "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
          << "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
          << "</styleSheet>";
        return x.octets();
    }

private:
    QList<Format> m_formats;
    qsizetype m_dernier = -1;
    QHash<const void*, int> m_parIdentite;
};

// The texts of the cells, each once, in the order of their first use.
class Textes {
public:
    int indice(const QString& texte)
    {
        ++m_emplois;
        const auto it = m_indices.constFind(texte);
        if (it != m_indices.cend())
            return *it;
        const int i = int(m_textes.size());
        m_indices.insert(texte, i);
        m_textes.append(texte);
        return i;
    }
    bool vide() const { return m_textes.isEmpty(); }

    QByteArray xml() const
    {
        qsizetype taille = 256;
        for (const QString& t : m_textes)
            taille += 16 + t.size() * 2;
        Xml x(taille);
        x << declaration << "<sst xmlns=\"" << espaceMain << "\" count=\"" << m_emplois << "\" uniqueCount=\""
          << int(m_textes.size()) << "\">";
        for (const QString& t : m_textes) {
            // Spaces at either end are kept only when the text says so.
            const bool garder = !t.isEmpty() && (t.front().isSpace() || t.back().isSpace());
            x << (garder ? "<si><t xml:space=\"preserve\">" : "<si><t>");
            x.texte(t) << "</t></si>";
        }
        x << "</sst>";
        return x.octets();
    }

private:
    QHash<QString, int> m_indices;
    QList<QString> m_textes;
    qint64 m_emplois = 0;
};

// Column widths as Excel stores them: in characters of the Normal style's digits (7 pixels
// for Arial 10 as for Calibri 11), with the cell's padding of 5 pixels, to 1/256.
double largeurStockee(double largeur)
{
    constexpr double chiffre = 7, marge = 5;
    if (largeur <= 0)
        return 0;
    const double pixels = largeur < 1 ? std::floor(largeur * (chiffre + marge) + 0.5) : std::floor(largeur * chiffre + 0.5) + marge;
    return std::floor(pixels / chiffre * 256) / 256;
}

constexpr double largeurParDefaut = 8.43;
// The ".xls"'s rows (Arial 10): both files lay out the same.
constexpr double hauteurParDefaut = 12.75;

// A reference of the workbook for a defined name's formula: the sheet's name quoted when needed.
QString reference(int feuille, int ligne1, int colonne1, int ligne2, int colonne2, const QStringList& feuilles)
{
    ReferenceClasseur r;
    r.feuille = feuille;
    r.ligne1 = ligne1;
    r.colonne1 = colonne1;
    r.ligne2 = ligne2;
    r.colonne2 = colonne2;
    r.ligne1Absolue = r.ligne2Absolue = r.colonne1Absolue = r.colonne2Absolue = true;
    return texteReferenceClasseur(r, feuilles);
}

struct NomDefini {
    QString nom;
    int feuille = -1;   // a name of one sheet (the print's), or of the workbook
    QString formule;
};

// A sheet's part, in three pieces: what comes before its cells, its cells, what follows.
QList<QByteArray> feuille(const Classeur& c, int index, Styles& styles, Textes& textes)
{
    const Feuille& f = c.feuilles[index];
    const MiseEnPage& m = f.miseEnPage;

    // A merge gives all its cells the format of its first one: its other cells are written
    // blank with that format, whatever the model holds there.
    std::vector<std::pair<qint64, int>> couvertes;
    for (const Zone& z : f.fusions) {
        const Cellule* premiere = f.cellule(z.ligne1, z.colonne1);
        const int x = premiere ? styles.format(premiere->format) : styles.format(Format{});
        for (int l = z.ligne1; l <= z.ligne2; ++l)
            for (int col = z.colonne1; col <= z.colonne2; ++col)
                if (l != z.ligne1 || col != z.colonne1)
                    couvertes.emplace_back(Feuille::cle(l, col), x);
    }
    std::sort(couvertes.begin(), couvertes.end());
    couvertes.erase(std::unique(couvertes.begin(), couvertes.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    couvertes.end());

    std::vector<int> masquees(f.lignesMasquees.cbegin(), f.lignesMasquees.cend());
    std::sort(masquees.begin(), masquees.end());
    // Rows with a height or hidden, in order, written even without cells.
    QList<int> lignesDecrites = f.hauteurs.keys() + f.lignesMasquees;
    std::sort(lignesDecrites.begin(), lignesDecrites.end());
    lignesDecrites.erase(std::unique(lignesDecrites.begin(), lignesDecrites.end()), lignesDecrites.end());

    int premiereLigne = INT_MAX, derniereLigne = -1, premiereColonne = INT_MAX, derniereColonne = -1;
    auto etendre = [&](int l, int col) {
        premiereLigne = std::min(premiereLigne, l);
        derniereLigne = std::max(derniereLigne, l);
        premiereColonne = std::min(premiereColonne, col);
        derniereColonne = std::max(derniereColonne, col);
    };
    // The cells first, apart: the sheet's dimension, written before them, is known once they are.
    Xml donnees(qsizetype(f.cellules.size() + couvertes.size()) * 40 + 8192);
    donnees << "<sheetData>";
    int ligneOuverte = -1;
    // Every row says its height, the default one too: LibreOffice fits the height of a row
    // that does not to its texts, and the sheet would no longer lay out as the ".xls".
    auto decrireLigne = [&](int l) {
        donnees << "<row r=\"" << l + 1 << "\" ht=\"";
        donnees.nombre(f.hauteurs.value(l, hauteurParDefaut)) << "\" customHeight=\"1\"";
        if (std::binary_search(masquees.cbegin(), masquees.cend(), l))
            donnees << " hidden=\"1\"";
    };
    auto lignesDecritesAvant = lignesDecrites.cbegin();
    // Closes the open row and writes the described rows without cells up to `l` (excluded).
    auto allerALigne = [&](int l) {
        if (l == ligneOuverte)
            return;
        if (ligneOuverte >= 0)
            donnees << "</row>";
        while (lignesDecritesAvant != lignesDecrites.cend() && *lignesDecritesAvant < l) {
            decrireLigne(*lignesDecritesAvant++);
            donnees << "/>";
        }
        if (lignesDecritesAvant != lignesDecrites.cend() && *lignesDecritesAvant == l)
            ++lignesDecritesAvant;
        ligneOuverte = l;
        if (l < INT_MAX) {
            decrireLigne(l);
            donnees << '>';
        }
    };
    auto couverte = couvertes.cbegin();
    auto it = f.cellules.cbegin();
    while (it != f.cellules.cend() || couverte != couvertes.cend()) {
        const bool parLaFusion = couverte != couvertes.cend() && (it == f.cellules.cend() || couverte->first <= it.key());
        const qint64 cle = parLaFusion ? couverte->first : it.key();
        const int ligne = int(cle / 16384), colonne = int(cle % 16384);
        etendre(ligne, colonne);
        allerALigne(ligne);
        donnees << "<c r=\"";
        donnees.cellule(ligne, colonne) << "\" s=\"";
        if (parLaFusion) {
            donnees << couverte->second << "\"/>";
            if (it != f.cellules.cend() && it.key() == cle)
                ++it;
            ++couverte;
            continue;
        }
        donnees << styles.format(it->format) << '"';
        const QVariant& v = it->valeur;
        if (v.typeId() == QMetaType::QString && !static_cast<const QString*>(v.constData())->isEmpty()) {
            donnees << " t=\"s\"><v>" << textes.indice(*static_cast<const QString*>(v.constData())) << "</v></c>";
        } else if (!v.isNull() && v.typeId() != QMetaType::QString && v.canConvert<double>()) {
            // No file format writes an infinity or NaN: such a cell stays blank.
            const double d = v.toDouble();
            if (std::isfinite(d)) {
                donnees << "><v>";
                donnees.nombre(d) << "</v></c>";
            } else {
                donnees << "/>";
            }
        } else {
            donnees << "/>";
        }
        ++it;
    }
    allerALigne(INT_MAX);
    donnees << "</sheetData>";

    Xml x;
    x << declaration << "<worksheet xmlns=\"" << espaceMain << "\" xmlns:r=\"" << espaceRelations << "\">";
    if (!m.zoom)
        x << "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
    x << "<dimension ref=\"";
    if (derniereLigne < 0)
        x << "A1";
    else {
        x.cellule(premiereLigne, premiereColonne);
        if (derniereLigne != premiereLigne || derniereColonne != premiereColonne)
            (x << ':').cellule(derniereLigne, derniereColonne);
    }
    x << "\"/><sheetViews><sheetView";
    if (!c.fenetre.quadrillage)
        x << " showGridLines=\"0\"";
    if (!c.fenetre.zeros)
        x << " showZeros=\"0\"";
    if (index == c.feuilleActive)
        x << " tabSelected=\"1\"";
    x << " workbookViewId=\"0\">";
    auto selection = [&](std::string_view volet) {
        x << "<selection";
        if (!volet.empty())
            x << " pane=\"" << volet << '"';
        x << " activeCell=\"";
        x.cellule(f.ligneActive, f.colonneActive) << "\" sqref=\"";
        x.cellule(f.ligneActive, f.colonneActive) << "\"/>";
    };
    if (f.voletsFiges && (f.voletsFiges->first > 0 || f.voletsFiges->second > 0)) {
        const auto [ligne, colonne] = *f.voletsFiges;
        const std::string_view volet = ligne > 0 && colonne > 0 ? "bottomRight" : ligne > 0 ? "bottomLeft" : "topRight";
        x << "<pane";
        if (colonne > 0)
            x << " xSplit=\"" << colonne << '"';
        if (ligne > 0)
            x << " ySplit=\"" << ligne << '"';
        x << " topLeftCell=\"";
        x.cellule(ligne, colonne) << "\" activePane=\"" << volet << "\" state=\"frozen\"/>";
        selection(volet);
    } else if (f.ligneActive != 0 || f.colonneActive != 0) {
        selection({});
    }
    x << "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"";
    x.nombre(hauteurParDefaut) << "\" customHeight=\"1\"/>";

    QList<int> colonnes = f.largeurs.keys() + f.colonnesMasquees;
    std::sort(colonnes.begin(), colonnes.end());
    colonnes.erase(std::unique(colonnes.begin(), colonnes.end()), colonnes.end());
    if (!colonnes.isEmpty()) {
        x << "<cols>";
        for (const int col : std::as_const(colonnes)) {
            x << "<col min=\"" << col + 1 << "\" max=\"" << col + 1 << "\" width=\"";
            x.nombre(largeurStockee(f.largeurs.value(col, largeurParDefaut))) << '"';
            if (f.colonnesMasquees.contains(col))
                x << " hidden=\"1\"";
            x << " customWidth=\"1\"/>";
        }
        x << "</cols>";
    }
    // The three parts are zipped one after the other, the cells not copied again.
    Xml t(qsizetype(f.fusions.size()) * 40 + 8192);


    if (!f.fusions.isEmpty()) {
        t << "<mergeCells count=\"" << int(f.fusions.size()) << "\">";
        for (const Zone& z : f.fusions) {
            t << "<mergeCell ref=\"";
            t.cellule(z.ligne1, z.colonne1) << ':';
            t.cellule(z.ligne2, z.colonne2) << "\"/>";
        }
        t << "</mergeCells>";
    }

    const bool quadrillage = m.imprimerQuadrillage;
    if (m.centrerHorizontalement || m.centrerVerticalement || m.imprimerTitresLigneColonne || quadrillage) {
        t << "<printOptions";
        if (m.centrerHorizontalement)
            t << " horizontalCentered=\"1\"";
        if (m.centrerVerticalement)
            t << " verticalCentered=\"1\"";
        if (m.imprimerTitresLigneColonne)
            t << " headings=\"1\"";
        if (quadrillage)
            t << " gridLines=\"1\"";
        t << "/>";
    }
    auto pouces = [&](std::string_view nom, double points) {
        t << ' ' << nom << "=\"";
        t.nombre(points / 72) << '"';
    };
    t << "<pageMargins";
    pouces("left", m.margeGauche);
    pouces("right", m.margeDroite);
    pouces("top", m.margeHaut);
    pouces("bottom", m.margeBas);
    pouces("header", m.margeEnTete);
    pouces("footer", m.margePied);
    t << "/><pageSetup paperSize=\"" << m.taillePapier << '"';
    if (m.zoom && *m.zoom != 100)
        t << " scale=\"" << std::clamp(*m.zoom, 10, 400) << '"';
    else
        t << " fitToWidth=\"" << m.pagesEnLargeur << "\" fitToHeight=\"" << m.pagesEnHauteur << '"';
    t << " orientation=\"" << (m.paysage ? "landscape" : "portrait") << "\"/>";
    const QString enTete = Biff8::texteEnTete(m.enTeteGauche, m.enTeteCentre, m.enTeteDroit).left(255);
    const QString pied = Biff8::texteEnTete(m.piedGauche, m.piedCentre, m.piedDroit).left(255);
    if (!enTete.isEmpty() || !pied.isEmpty()) {
        t << "<headerFooter>";
        if (!enTete.isEmpty())
            (t << "<oddHeader>").texte(enTete, false) << "</oddHeader>";
        if (!pied.isEmpty())
            (t << "<oddFooter>").texte(pied, false) << "</oddFooter>";
        t << "</headerFooter>";
    }
    t << "</worksheet>";
    return {x.octets(), donnees.octets(), t.octets()};
}

// Excel's rules for a sheet's name: 31 characters at most, none of : \ / ? * [ ], no
// apostrophe at either end, and no two names the same but for their letters' case. The index
// of the first name refused, -1 when none is.
qsizetype nomRefuse(const QStringList& noms)
{
    for (qsizetype i = 0; i < noms.size(); ++i) {
        const QString& nom = noms.at(i);
        const bool admis = !nom.isEmpty() && nom.toUcs4().size() <= 31
            && !std::any_of(nom.cbegin(), nom.cend(), [](QChar c) { return QStringView(u":\\/?*[]").contains(c); })
            && !nom.startsWith(u'\'') && !nom.endsWith(u'\'');
        if (!admis)
            return i;
        for (qsizetype j = 0; j < i; ++j)
            if (noms.at(j).compare(nom, Qt::CaseInsensitive) == 0)
                return i;
    }
    return -1;
}

// A defined name as Excel admits one: a letter, "_" or "\" first, then letters, digits, "_"
// and "."; never a cell's reference ("Lot" is a name, "LOT1" a cell).
bool nomAdmis(const QString& nom)
{
    static const QRegularExpression forme(QStringLiteral("^[\\p{L}_\\\\][\\p{L}\\p{N}_.]*$"));
    const std::optional<CoinA1> coin = lireCoinA1(nom, grilleXlsx);
    return nom.size() <= 255 && forme.match(nom).hasMatch() && !(coin && coin->ligne && coin->colonne)
        && !nom.startsWith(QLatin1String("_xlnm."), Qt::CaseInsensitive);
}

QByteArray classeurXml(const Classeur& c, const QStringList& feuilles)
{
    QList<NomDefini> noms;
    for (int i = 0; i < c.feuilles.size(); ++i) {
        const MiseEnPage& m = c.feuilles[i].miseEnPage;
        if (const auto zone = lireReferenceClasseur(m.zoneImpression, feuilles))
            noms.append({QStringLiteral("_xlnm.Print_Area"), i,
                         reference(i, zone->ligne1, zone->colonne1, zone->ligne2, zone->colonne2, feuilles)});
        if (const auto lignes = lireReferenceClasseur(m.lignesRepetees, feuilles))
            noms.append({QStringLiteral("_xlnm.Print_Titles"), i,
                         reference(i, lignes->ligne1, 0, lignes->ligne2, grilleXls.colonnes - 1, feuilles)});
    }
    // A name whose text is no reference of this workbook is left out, as in ".xls".
    for (auto it = c.noms.cbegin(); it != c.noms.cend(); ++it) {
        auto r = lireReferenceClasseur(*it, feuilles);
        if (!r || !nomAdmis(it.key()))
            continue;
        if (r->feuille < 0)
            r->feuille = std::clamp(c.feuilleActive, 0, int(feuilles.size()) - 1);
        noms.append({it.key(), -1, texteReferenceClasseur(*r, feuilles)});
    }
    // Excel keeps them in the order of their names, without the prefix of its own.
    auto cle = [](const NomDefini& n) { return QStringView(n.nom).mid(n.nom.startsWith(u'_') ? 6 : 0); };
    std::stable_sort(noms.begin(), noms.end(), [&](const NomDefini& a, const NomDefini& b) {
        const int ordre = cle(a).compare(cle(b), Qt::CaseInsensitive);
        return ordre != 0 ? ordre < 0 : a.feuille < b.feuille;
    });

    Xml x;
    x << declaration << "<workbook xmlns=\"" << espaceMain << "\" xmlns:r=\"" << espaceRelations
      << "\"><workbookPr/><bookViews><workbookView";
    const int active = std::clamp(c.feuilleActive, 0, int(c.feuilles.size()) - 1);
    if (active > 0)
        x << " activeTab=\"" << active << '"';
    x << "/></bookViews><sheets>";
    for (int i = 0; i < c.feuilles.size(); ++i) {
        (x << "<sheet name=\"").texte(feuilles.at(i), false) << "\" sheetId=\"" << i + 1 << "\" r:id=\"rId" << i + 1
                                                         << "\"/>";
    }
    x << "</sheets>";
    if (!noms.isEmpty()) {
        x << "<definedNames>";
        for (const NomDefini& n : std::as_const(noms)) {
            (x << "<definedName name=\"").texte(n.nom, false) << '"';
            if (n.feuille >= 0)
                x << " localSheetId=\"" << n.feuille << '"';
            (x << '>').texte(n.formule, false) << "</definedName>";
        }
        x << "</definedNames>";
    }
    x << "</workbook>";
    return x.octets();
}

QByteArray relationsClasseur(int feuilles, bool textes)
{
    Xml x;
    x << declaration << "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    constexpr std::string_view type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    for (int i = 1; i <= feuilles; ++i)
        x << "<Relationship Id=\"rId" << i << "\" Type=\"" << type << "worksheet\" Target=\"worksheets/sheet" << i << ".xml\"/>";
    x << "<Relationship Id=\"rId" << feuilles + 1 << "\" Type=\"" << type << "styles\" Target=\"styles.xml\"/>";
    if (textes)
        x << "<Relationship Id=\"rId" << feuilles + 2 << "\" Type=\"" << type << "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    x << "</Relationships>";
    return x.octets();
}

QByteArray typesDeContenu(int feuilles, bool textes)
{
    constexpr std::string_view type = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    Xml x;
    x << declaration << "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      << "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      << "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      << "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" << type << "sheet.main+xml\"/>";
    for (int i = 1; i <= feuilles; ++i)
        x << "<Override PartName=\"/xl/worksheets/sheet" << i << ".xml\" ContentType=\"" << type << "worksheet+xml\"/>";
    x << "<Override PartName=\"/xl/styles.xml\" ContentType=\"" << type << "styles+xml\"/>";
    if (textes)
        x << "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" << type << "sharedStrings+xml\"/>";
    x << "</Types>";
    return x.octets();
}

constexpr std::string_view relationsPaquet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\""
    " Target=\"xl/workbook.xml\"/></Relationships>";

}  // namespace

void ecrireXlsx(const Classeur& classeur, const QString& chemin)
{
    const auto echec = [&](const QString& raison) {
        throw ErreurClasseur(raison.isEmpty() ? QStringLiteral("Impossible d'écrire le classeur « %1 ».").arg(chemin)
                                              : QStringLiteral("Impossible d'écrire le classeur « %1 » : %2.").arg(chemin, raison));
    };
    if (classeur.feuilles.isEmpty())
        throw ErreurClasseur(QStringLiteral("Un classeur sans feuille ne peut pas être enregistré."));
    QStringList noms;
    for (const Feuille& f : classeur.feuilles)
        noms.append(f.nom);
    if (const qsizetype refuse = nomRefuse(noms); refuse >= 0)
        echec(QStringLiteral("le nom de feuille « %1 » n'est pas admis").arg(noms.at(refuse)));

    QByteArray archive;
    try {
        Styles styles;
        Textes textes;
        QList<QList<QByteArray>> feuilles;
        for (int i = 0; i < classeur.feuilles.size(); ++i)
            feuilles.append(feuille(classeur, i, styles, textes));
        const int n = int(feuilles.size());
        ZipArchive zip;
        zip.createBuffer(chemin);
        zip.setEntry(QStringLiteral("[Content_Types].xml"), typesDeContenu(n, !textes.vide()));
        zip.setEntry(QStringLiteral("_rels/.rels"), QByteArray(relationsPaquet.data(), qsizetype(relationsPaquet.size())));
        zip.setEntry(QStringLiteral("xl/workbook.xml"), classeurXml(classeur, noms));
        zip.setEntry(QStringLiteral("xl/_rels/workbook.xml.rels"), relationsClasseur(n, !textes.vide()));
        zip.setEntry(QStringLiteral("xl/styles.xml"), styles.xml());
        if (!textes.vide())
            zip.setEntry(QStringLiteral("xl/sharedStrings.xml"), textes.xml());
        for (int i = 0; i < n; ++i) {
            zip.setEntry(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), feuilles[i]);
            feuilles[i].clear();   // libzip holds it now
        }
        archive = zip.closeToBuffer();
    } catch (const ZipError& e) {
        echec(e.message());
    }
    if (!remplacerFichier(chemin, archive))
        echec({});
}

}  // namespace Excel
