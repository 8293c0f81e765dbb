#include "impression/pdf/DevisPdf.h"

#include "excel/ErreurClasseur.h"
#include "impression/pdf/DocumentPdf.h"
#include "platform/RemplacementFichier.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QLocale>
#include <QPageLayout>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace Excel {
namespace {

constexpr int nombreColonnes = 6;   // A to F, as the print lays them out
// Lengths in points.
constexpr double retraitH = 3;      // between a cell's edges and its text
constexpr double retraitV = 1;
constexpr double ecart = 6;         // between the page header, the body and the footer
constexpr double epsilon = 0.01;

bool estNombre(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Numbers as the sheet shows them: the decimals and the grouping of their format's first
// section ("# ##0.00": thousands grouped, two decimals), with the marks of the user's locale
// like every number of the program; "General" shows the number as it is. A sheet has few
// formats: each is read once.
class Nombres {
public:
    Nombres() { m_sansGroupes.setNumberOptions(QLocale::OmitGroupSeparator); }

    QString texte(double v, const QString& formatNombre)
    {
        const Lecture& l = m_formats.at(choisir(formatNombre)).lecture;
        if (l.decimales < 0)
            return m_sansGroupes.toString(v, 'g', 15);
        return (l.groupes ? m_locale : m_sansGroupes).toString(v, 'f', l.decimales);
    }

    // The same text kept in `reserve`, made again only for a value not met lately in that
    // format: a quote repeats its prices and quantities. A small table of the last ones, by
    // the value's bits (-0 and 0 apart, as their texts), whatever the size of the quote.
    template<typename Reserve>
    QStringView vue(double v, const QString& formatNombre, Reserve& reserve)
    {
        Connu& connu = m_formats[choisir(formatNombre)];
        if (connu.vues.empty())
            connu.vues.resize(std::size_t(1) << bitsVues);
        const quint64 bits = std::bit_cast<quint64>(v);
        Vue& vue = connu.vues[(bits * 0x9E3779B97F4A7C15ull) >> (64 - bitsVues)];
        if (vue.texte.isNull() || vue.bits != bits)
            vue = {bits, reserve.garder(texte(v, formatNombre))};
        return vue.texte;
    }

private:
    struct Lecture {
        int decimales = -1;   // -1: "General"
        bool groupes = false;
    };

    static Lecture lire(const QString& formatNombre)
    {
        const QString section = formatNombre.section(QLatin1Char(';'), 0, 0);
        if (section.isEmpty() || section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            return {};
        const qsizetype point = section.indexOf(QLatin1Char('.'));
        int decimales = 0;
        if (point >= 0)
            while (point + 1 + decimales < section.size()
                   && (section.at(point + 1 + decimales) == u'0' || section.at(point + 1 + decimales) == u'#'))
                ++decimales;
        const QString entier = section.left(point);
        return {decimales, entier.contains(QLatin1Char(',')) || entier.contains(QLatin1Char(' '))};
    }

    qsizetype choisir(const QString& formatNombre)
    {
        if (m_dernier < 0 || m_formats.at(m_dernier).format != formatNombre) {
            m_dernier = 0;
            while (m_dernier < m_formats.size() && m_formats.at(m_dernier).format != formatNombre)
                ++m_dernier;
            if (m_dernier == m_formats.size())
                m_formats.append({formatNombre, lire(formatNombre), {}});
        }
        return m_dernier;
    }

    static constexpr int bitsVues = 12;
    struct Vue {
        quint64 bits = 0;
        QStringView texte;   // null: none yet
    };
    struct Connu {
        QString format;
        Lecture lecture;
        std::vector<Vue> vues;
    };
    QLocale m_locale, m_sansGroupes;
    QList<Connu> m_formats;
    qsizetype m_dernier = -1;
};

bool finDeLigne(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// The characters that show as their font's glyphs side by side, with no shaping: the
// scripts written left to right without joining (Latin, Greek, Cyrillic), their punctuation
// and symbols. Any other (combining marks, right-to-left or joining scripts, tabs, invisible
// controls) goes through Qt's full text layout.
bool sansMiseEnForme(char16_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x300 && c != 0xAD) || (c >= 0x370 && c < 0x483)
        || (c >= 0x48A && c < 0x530) || (c >= 0x1E00 && c < 0x2000) || (c >= 0x2010 && c < 0x2028)
        || (c >= 0x202F && c < 0x2060) || (c >= 0x2070 && c < 0x20D0) || (c >= 0x2100 && c < 0x2C00);
}
constexpr char16_t limiteDirecte = 0x2C00;

// "Devis — <lot title>" (the quote's name when it has no lot title).
QString titreDocument(const EnTetePdf& entete)
{
    const QString titre = entete.titreLot.isEmpty() ? entete.nomDevis : entete.titreLot;
    return titre.isEmpty() ? QStringLiteral("Devis") : QStringLiteral("Devis — %1").arg(titre);
}

Qt::Alignment alignement(const Format& f, bool nombre)
{
    switch (f.alignementH) {
    case AlignementH::Gauche:
        return Qt::AlignLeft;
    case AlignementH::Droite:
        return Qt::AlignRight;
    case AlignementH::Centre:
    case AlignementH::CentreSurSelection:
        return Qt::AlignHCenter;
    case AlignementH::Standard:
        break;
    }
    return nombre ? Qt::AlignRight : Qt::AlignLeft;
}

// A font of the sheet on the pages, with the glyph and the advance of each character looked
// up once: tens of thousands of rows are measured and drawn from these, without Qt's shaping.
class Fonte {
public:
    Fonte(const QFont& police, QPaintDevice* pages)
        : m_police(police, pages), m_brute(QRawFont::fromFont(m_police)), m_table(limiteDirecte, Glyphe{inconnu, 0})
    {
        const QFontMetricsF fm(m_police, pages);
        m_ascent = fm.ascent();
        m_hauteur = fm.height();
    }

    const QFont& police() const { return m_police; }
    const QRawFont& brute() const { return m_brute; }
    double ascent() const { return m_ascent; }
    double hauteur() const { return m_hauteur; }   // of a line

    struct Glyphe {
        quint32 index;   // 0: the font has none
        float avance;
    };
    // For a character below limiteDirecte.
    const Glyphe& glyphe(char16_t c)
    {
        Glyphe& g = m_table[c];
        if (g.index == inconnu) {
            const QChar q(c);
            quint32 index = 0;
            int n = 1;
            if (!m_brute.glyphIndexesForChars(&q, 1, &index, &n) || n != 1)
                index = 0;
            QPointF avance;
            if (index != 0)
                m_brute.advancesForGlyphIndexes(&index, &avance, 1);
            g = Glyphe{index, float(avance.x())};
        }
        return g;
    }

private:
    static constexpr quint32 inconnu = 0xFFFFFFFF;
    QFont m_police;
    QRawFont m_brute;
    double m_ascent = 0, m_hauteur = 0;
    std::vector<Glyphe> m_table;   // by character
};

// A text on one line in a box (the page header's, the same on every page, the page number, the
// totals): laid out once as QPainter::drawText lays it out, then drawn from its glyphs.
class TexteCadre {
public:
    TexteCadre(const QString& texte, const QFont& police, QPaintDevice* pages)
    {
        QTextLayout mise(texte, police, pages);
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        mise.setTextOption(option);
        mise.beginLayout();
        if (QTextLine l = mise.createLine(); l.isValid()) {
            l.setLineWidth(0x01000000);   // unbounded, as for a text that does not wrap
            l.setPosition(QPointF(0, 0));
            m_hauteur = l.ascent() + l.descent();
            m_avance = l.horizontalAdvance();
        }
        mise.endLayout();
        m_suites = mise.glyphRuns();
    }

    // In black, centred vertically in the box; on its left, its right or its middle.
    void dessiner(DocumentPdf& pdf, const QRectF& cadre, Qt::Alignment a) const
    {
        double x = cadre.x();
        if (a & Qt::AlignRight)
            x += cadre.width() - m_avance;
        else if (a & Qt::AlignHCenter)
            x += (cadre.width() - m_avance) / 2;
        for (const QGlyphRun& suite : m_suites)
            pdf.glyphes(suite, QPointF(x, cadre.y() + (cadre.height() - m_hauteur) / 2), qRgb(0, 0, 0));
    }

private:
    QList<QGlyphRun> m_suites;
    double m_hauteur = 0, m_avance = 0;
};

// The texts made for the pages (numbers as the sheet shows them), end to end in blocks that
// never move: each cell's text is a view, with no string of its own to allocate and keep.
class Reserve {
public:
    QStringView garder(const QString& texte)
    {
        if (m_blocs.empty() || m_blocs.back().size() + texte.size() > m_blocs.back().capacity()) {
            m_blocs.emplace_back();
            m_blocs.back().reserve(qMax<qsizetype>(taille, texte.size()));
        }
        QString& bloc = m_blocs.back();
        const qsizetype debut = bloc.size();
        bloc.append(texte);   // within its capacity: the block stays where it is
        return QStringView(bloc).sliced(debut);
    }

private:
    static constexpr qsizetype taille = 1 << 16;
    std::deque<QString> m_blocs;
};

// A line of a cell's text: its characters [debut, fin), blanks at its end left out, and
// their width.
struct Ligne {
    qint32 debut = 0, fin = 0;
    float largeur = 0;
};

// The text of a cell, laid out once in its block (its cell, or its merge): measured for the
// columns' widths, cut into lines for the rows' heights, then drawn from those lines. Kept
// small: a quote has a hundred thousand and more.
struct Texte {
    const Format* format = nullptr;
    Fonte* fonte = nullptr;
    QStringView texte;   // the cell's own, or one kept in Rendu::m_reserve
    // Its lines in Rendu::m_lignes; when Qt lays it out, its layout in Rendu::m_mises.
    qint32 premiere = 0, lignes = 0;
    float hauteur = 0;   // of its lines
    qint8 colonne = 0, derniere = 0;
    bool nombre = false;
    bool direct = true;   // drawn from its font's glyphs side by side (else laid out by Qt)
};

// What follows from top to bottom on the pages: a sheet row or the totals of a lot or variant.
struct Element {
    int ligne = -1;          // the sheet row; -1 for totals
    int total = -1;          // for totals: index in the lot and variants shown
    double hauteur = 0;      // device units, as every length below
    qint32 premierTexte = 0, textes = 0;   // in Rendu::m_textes
    // Where a tall row may go on to the next page: between two lines of all its cells.
    QList<double> coupures;
};

// The part of an element that a page shows.
struct Tranche {
    int element = 0;
    double debut = 0, fin = 0;
    double suite = 0;   // a row continued from the page before: the height of its "(suite)"
};

struct Page {
    bool enTeteColonnes = false;
    QList<Tranche> tranches;
};

class Rendu {
public:
    Rendu(DocumentPdf& pdf, const Feuille& feuille, const EnTetePdf& entete, const ResumeDevis::Resume& resume,
          const Progression& progression)
        : m_pdf(pdf), m_feuille(feuille), m_entete(entete), m_progression(progression), m_k(DocumentPdf::resolution / 72.0),
          m_largeur(pdf.width()), m_hauteur(pdf.height())
    {
        for (const Zone& z : feuille.fusions)
            for (int l = z.ligne1; l <= z.ligne2; ++l)
                m_fusions.insert(Feuille::cle(l, z.colonne1), z.colonne2);
        m_derniereLigne = feuille.cellules.isEmpty() ? 0 : int(feuille.cellules.lastKey() / Feuille::cle(1, 0));
        // The other totals of a package only repeat their lot's.
        for (const ResumeDevis::Total& t : resume.totaux)
            if (t.ref == QLatin1String("T") || t.ref == QLatin1String("v"))
                m_totaux.append(&t);
        for (int c = 0; c < 3; ++c)
            if (resume.categorieUtilisee[c])
                m_categories.append(c);
    }

    // False when the progression cancelled it.
    bool ecrire()
    {
        m_policeGras9 = police(Police{.taille = 9, .gras = true});
        m_police8 = police(Police{.taille = 8});
        m_hauteur9 = QFontMetricsF(m_policeGras9, &m_pdf).height();
        m_hauteurVide = QFontMetricsF(police(Police{}), &m_pdf).height();
        m_hauteur8 = QFontMetricsF(m_police8, &m_pdf).height();
        m_hautCorps = m_hauteur9 + m_hauteur8 + pt(2 + ecart);
        m_hauteurCorps = m_hauteur - m_hautCorps - m_hauteur8 - pt(ecart);

        lireFeuille();
        placerColonnes();
        for (int i = 0; i < int(m_elements.size()); ++i)
            disposer(m_elements[i], i > 0);
        for (int i = 0; i < m_totaux.size(); ++i)
            m_elements.push_back(Element{-1, i, total(i, 0, false), 0, 0, {}});

        const QList<Page> pages = paginer();
        for (int n = 0; n < pages.size(); ++n) {
            if (n > 0)
                m_pdf.nouvellePage();
            dessinerCadre(n + 1, pages.size());
            double y = m_hautCorps;
            if (pages.at(n).enTeteColonnes) {
                dessinerLigne(m_elements.front(), 0, m_elements.front().hauteur, y);
                y += m_elements.front().hauteur;
            }
            for (const Tranche& t : pages.at(n).tranches) {
                const Element& e = m_elements.at(t.element);
                if (e.ligne >= 0)
                    dessinerLigne(e, t.debut, t.fin, y, t.suite);
                else
                    total(e.total, y, true);
                y += t.suite + t.fin - t.debut;
            }
            if (m_progression && !pages.at(n).tranches.isEmpty()
                && !m_progression(pages.at(n).tranches.last().element + 1, qint64(m_elements.size())))
                return false;
        }
        return true;
    }

private:
    double pt(double points) const { return points * m_k; }

    QFont police(const Police& p)
    {
        QFont f(p.nom);
        f.setPointSizeF(p.taille);
        f.setBold(p.gras);
        f.setItalic(p.italique);
        f.setUnderline(p.souligne);
        return f;
    }

    Fonte* fonte(const Police& p)
    {
        if (m_derniereFonte && m_derniereFonte->first == p)
            return m_derniereFonte->second.get();
        for (auto& connue : m_fontes)
            if (connue.first == p) {
                m_derniereFonte = &connue;
                return connue.second.get();
            }
        m_fontes.emplace_back(p, std::make_unique<Fonte>(police(p), &m_pdf));
        m_derniereFonte = nullptr;   // the list has moved
        return m_fontes.back().second.get();
    }

    // The sheet's rows once, in order: their cells' texts, each in its block (the merged
    // cells span their columns and show the first one's), and the natural width of the
    // columns other than B for those that fit their one cell.
    void lireFeuille()
    {
        m_textes.reserve(m_feuille.cellules.size());
        m_elements.reserve(m_derniereLigne + 1 + m_totaux.size());
        auto cellule = m_feuille.cellules.cbegin();
        const auto finCellules = m_feuille.cellules.cend();
        for (int l = 0; l <= m_derniereLigne; ++l) {
            Element e{l, -1, 0, qint32(m_textes.size()), 0, {}};
            for (int c = 0; c < nombreColonnes; ++c) {
                const qint64 cle = Feuille::cle(l, c);
                while (cellule != finCellules && cellule.key() < cle)
                    ++cellule;
                const int derniere = m_fusions.isEmpty() ? c : qBound(c, m_fusions.value(cle, c), nombreColonnes - 1);
                if (cellule != finCellules && cellule.key() == cle) {
                    Texte t;
                    t.format = &*cellule->format;
                    t.colonne = qint8(c);
                    t.derniere = qint8(derniere);
                    t.fonte = fonte(cellule->format->police);
                    t.nombre = estNombre(cellule->valeur);
                    // Its line breaks as typed.
                    if (t.nombre)
                        t.texte = m_nombres.vue(cellule->valeur.toDouble(), cellule->format->formatNombre, m_reserve);
                    else if (cellule->valeur.typeId() == QMetaType::QString)
                        t.texte = *static_cast<const QString*>(cellule->valeur.constData());
                    else if (!cellule->valeur.isNull())
                        t.texte = m_reserve.garder(cellule->valeur.toString());
                    t.direct = direct(*t.fonte, t.texte);
                    if (c != 1 && derniere == c)
                        m_naturelle[c] = qMax(m_naturelle[c], largeurNaturelle(t) + pt(2 * retraitH));
                    m_textes.push_back(std::move(t));
                }
                c = derniere;
            }
            e.textes = qint32(m_textes.size()) - e.premierTexte;
            m_elements.push_back(std::move(e));
        }
    }

    // Whether the text's characters all show as glyphs of its font, side by side.
    static bool direct(Fonte& f, QStringView texte)
    {
        for (const QChar q : texte) {
            const char16_t c = q.unicode();
            if (!finDeLigne(c) && (!sansMiseEnForme(c) || f.glyphe(c).index == 0))
                return false;
        }
        return true;
    }

    double largeurNaturelle(Texte& t)
    {
        double plus = 0;
        if (!t.direct) {
            const QFontMetricsF fm(t.fonte->police(), &m_pdf);
            for (const QString& morceau : t.texte.toString().replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                              .split(QRegularExpression(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]"))))
                plus = qMax(plus, fm.horizontalAdvance(morceau));
            return plus;
        }
        double largeur = 0;
        for (const QChar q : t.texte) {
            if (finDeLigne(q.unicode())) {
                plus = qMax(plus, largeur);
                largeur = 0;
            } else {
                largeur += t.fonte->glyphe(q.unicode()).avance;
            }
        }
        return qMax(plus, largeur);
    }

    // The columns other than B take the width of their widest content (at most a fifth of
    // the page each), as the sheet's fitted columns; B, the label, takes the rest.
    void placerColonnes()
    {
        double autres = 0;
        for (int c = 0; c < nombreColonnes; ++c)
            if (c != 1)
                autres += m_naturelle[c] = qMin(m_naturelle[c], m_largeur / 5);
        // Whatever the content, the label keeps a quarter of the page.
        const double reduction = qMin(1.0, m_largeur * 3 / 4 / qMax(autres, 1.0));
        m_x[0] = 0;
        for (int c = 0; c < nombreColonnes; ++c)
            m_x[c + 1] = m_x[c] + (c == 1 ? m_largeur - autres * reduction : m_naturelle[c] * reduction);
    }

    double largeurBloc(const Texte& t) const { return m_x[t.derniere + 1] - m_x[t.colonne]; }

    // Every text wraps within its cell, so that nothing is hidden: a description shows whole,
    // at its natural height, where the sheet's row of 36 points shows only its first lines.
    void couper(Texte& t)
    {
        const double largeur = largeurBloc(t) - pt(2 * retraitH);
        if (!t.direct) {
            disposerAvecQt(t, largeur);
            return;
        }
        Fonte& f = *t.fonte;
        const char16_t* s = t.texte.utf16();
        const qint32 n = qint32(t.texte.size());
        t.premiere = qint32(m_lignes.size());
        for (qint32 debut = 0;;) {
            // Breaks after blanks, which hang past the end of the line, and after a hyphen
            // between two letters; a word longer than the line is cut between two characters.
            double avec = 0, sans = 0;   // the width with and without the blanks at the end
            qint32 coupure = -1, finLigne = n, suivante = n;
            double largeurCoupure = 0;
            bool derniere = false;
            for (qint32 i = debut;; ++i) {
                if (i == n || finDeLigne(s[i])) {
                    finLigne = i;
                    derniere = i == n;
                    suivante = derniere ? n : i + (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n' ? 2 : 1);
                    break;
                }
                const double a = f.glyphe(s[i]).avance;
                if (s[i] == u' ') {
                    avec += a;
                    coupure = i + 1;
                    largeurCoupure = sans;
                    continue;
                }
                if (!t.nombre && i > debut && avec + a > largeur + epsilon) {
                    finLigne = suivante = coupure > debut ? coupure : i;
                    if (coupure > debut)
                        sans = largeurCoupure;
                    break;
                }
                avec += a;
                sans = avec;
                if ((s[i] == u'-' || s[i] == 0x2010) && i > debut && i + 1 < n && QChar(s[i - 1]).isLetter()
                    && QChar(s[i + 1]).isLetter()) {
                    coupure = i + 1;
                    largeurCoupure = sans;
                }
            }
            while (finLigne > debut && s[finLigne - 1] == u' ')
                --finLigne;
            m_lignes.push_back(Ligne{debut, finLigne, float(sans)});
            if (derniere)
                break;
            debut = suivante;
        }
        t.lignes = qint32(m_lignes.size()) - t.premiere;
        t.hauteur = float(t.lignes * f.hauteur());
    }

    // The texts that need shaping, in Qt's layout.
    void disposerAvecQt(Texte& t, double largeur)
    {
        QString texte = t.texte.toString();
        // QTextLayout breaks lines at line separators only.
        texte.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
        texte.replace(u'\r', QChar::LineSeparator);
        texte.replace(u'\n', QChar::LineSeparator);
        t.premiere = qint32(m_mises.size());
        QTextLayout& mise = *m_mises.emplace_back(std::make_unique<QTextLayout>(texte, t.fonte->police(), &m_pdf));
        QTextOption option(alignement(*t.format, t.nombre));
        option.setWrapMode(t.nombre ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        mise.setTextOption(option);
        mise.beginLayout();
        double y = 0;
        for (QTextLine l = mise.createLine(); l.isValid(); l = mise.createLine()) {
            l.setLineWidth(largeur);
            l.setPosition(QPointF(0, y));
            y += l.height();
        }
        mise.endLayout();
        t.lignes = mise.lineCount();
        t.hauteur = float(y);
    }

    // Where the text of a cell starts in its row.
    double decalage(const Format& f, double texte, double hauteurLigne) const
    {
        const double libre = hauteurLigne - pt(2 * retraitV) - texte;
        switch (f.alignementV) {
        case AlignementV::Haut:
            return pt(retraitV);
        case AlignementV::Centre:
            return pt(retraitV) + libre / 2;
        case AlignementV::Bas:
            break;
        }
        return pt(retraitV) + libre;
    }

    // The lines of a text, top and bottom, from the top of its row.
    template<typename F>
    void pourChaqueLigne(const Texte& t, double hauteurRangee, F&& f) const
    {
        const double d = decalage(*t.format, t.hauteur, hauteurRangee);
        if (!t.direct) {
            const QTextLayout& mise = *m_mises[t.premiere];
            for (int i = 0; i < mise.lineCount(); ++i) {
                const QTextLine l = mise.lineAt(i);
                f(i, d + l.y(), d + l.y() + l.height());
            }
            return;
        }
        const double h = t.fonte->hauteur();
        for (int i = 0; i < t.lignes; ++i)
            f(i, d + i * h, d + (i + 1) * h);
    }

    void disposer(Element& e, bool decoupable)
    {
        double texte = 0;
        for (Texte* t = premier(e); t != dernier(e); ++t) {
            couper(*t);
            texte = qMax(texte, t->hauteur);
        }
        if (e.textes == 0)
            texte = m_hauteurVide;
        e.hauteur = texte + pt(2 * retraitV);
        // A short row is kept on one page.
        if (!decoupable || e.hauteur <= m_hauteurCorps / 4)
            return;
        std::vector<std::pair<double, double>> lignes;
        for (const Texte* t = premier(e); t != dernier(e); ++t)
            pourChaqueLigne(*t, e.hauteur, [&](int, double haut, double bas) { lignes.emplace_back(haut, bas); });
        // No line across the cut, and some line after it.
        for (const auto& l : lignes) {
            const double bas = l.second;
            if (std::none_of(lignes.cbegin(), lignes.cend(),
                             [bas](const auto& o) { return o.first < bas - epsilon && o.second > bas + epsilon; })
                && std::any_of(lignes.cbegin(), lignes.cend(), [bas](const auto& o) { return o.first >= bas - epsilon; }))
                e.coupures.append(bas);
        }
        std::sort(e.coupures.begin(), e.coupures.end());
    }

    Texte* premier(const Element& e) { return m_textes.data() + e.premierTexte; }
    Texte* dernier(const Element& e) { return m_textes.data() + e.premierTexte + e.textes; }
    const Texte* premier(const Element& e) const { return m_textes.data() + e.premierTexte; }
    const Texte* dernier(const Element& e) const { return m_textes.data() + e.premierTexte + e.textes; }

    // The text of a row that goes on past a page, the tallest: it says "(suite)" on the next.
    const Texte* texteContinue(const Element& e) const
    {
        return e.ligne < 0 || e.textes == 0
            ? nullptr
            : std::max_element(premier(e), dernier(e), [](const Texte& a, const Texte& b) { return a.hauteur < b.hauteur; });
    }

    // The characters [debut, fin) of a text in font f, from the baseline's left at (x, y): one
    // run of glyphs.
    void glyphes(Fonte& f, QStringView texte, qint32 debut, qint32 fin, double x, double y, Couleur couleur, bool souligne)
    {
        m_index.clear();
        m_positions.clear();
        for (qint32 i = debut; i < fin; ++i) {
            const Fonte::Glyphe& g = f.glyphe(texte.at(i).unicode());
            m_index.push_back(g.index);
            m_positions.emplace_back(x, y);
            x += g.avance;
        }
        m_pdf.glyphes(f.brute(), m_index.data(), m_positions.data(), int(m_index.size()), couleur, souligne);
    }

    // The part [debut, fin] of a sheet row, its top at `haut` on the page: the fills, and the
    // lines of text that lie whole in it; below "(suite)" when `suite`, the row's first part
    // being on the page before.
    void dessinerLigne(const Element& e, double debut, double fin, double haut, double suite = 0)
    {
        // The fills first, side by side ones of one colour as one.
        for (const Texte* t = premier(e); t != dernier(e);) {
            const std::optional<Couleur> fond = t->format->fond;
            const Texte* suivant = t + 1;
            if (fond) {
                double droite = m_x[t->derniere + 1];
                for (; suivant != dernier(e) && suivant->format->fond == fond && suivant->colonne == (suivant - 1)->derniere + 1;
                     ++suivant)
                    droite = m_x[suivant->derniere + 1];
                m_pdf.remplir(QRectF(m_x[t->colonne], haut, droite - m_x[t->colonne], suite + fin - debut), *fond);
            }
            t = suivant;
        }
        if (suite > 0) {
            const Texte& t = *texteContinue(e);
            glyphes(*t.fonte, m_suite, 0, qint32(m_suite.size()), m_x[t.colonne] + pt(retraitH), haut + t.fonte->ascent(),
                    t.format->police.couleur, false);
            haut += suite;
        }
        for (const Texte* t = premier(e); t != dernier(e); ++t) {
            const Format& f = *t->format;
            const QRectF cadre(m_x[t->colonne], haut, largeurBloc(*t), fin - debut);
            const double gauche = cadre.left() + pt(retraitH), largeur = cadre.width() - pt(2 * retraitH);
            if (!t->direct)
                m_pdf.decouper(cadre);
            const Qt::Alignment a = alignement(f, t->nombre);
            pourChaqueLigne(*t, e.hauteur, [&](int i, double y, double bas) {
                if (y + epsilon < debut || bas > fin + epsilon)
                    return;
                if (!t->direct) {
                    // A line's glyphs are at its own position from the given origin.
                    const QTextLine l = m_mises[t->premiere]->lineAt(i);
                    for (const QGlyphRun& suite : l.glyphRuns())
                        m_pdf.glyphes(suite, QPointF(gauche, haut + (y - l.y()) - debut), f.police.couleur);
                    return;
                }
                const Ligne& l = m_lignes[t->premiere + i];
                double x = gauche;
                if (a & Qt::AlignRight)
                    x += largeur - l.largeur;
                else if (a & Qt::AlignHCenter)
                    x += (largeur - l.largeur) / 2;
                // A line wider than its cell (a number) stays within it, as in the sheet.
                const bool deborde = l.largeur > largeur + epsilon;
                if (deborde)
                    m_pdf.decouper(cadre);
                glyphes(*t->fonte, t->texte, l.debut, l.fin, x, haut + y - debut + t->fonte->ascent(), f.police.couleur,
                        f.police.souligne);
                if (deborde)
                    m_pdf.retablir();
            });
            if (!t->direct)
                m_pdf.retablir();
        }
    }

    // The totals of the lot or variant i (the first under a title) at `haut`: its name, then
    // HT, TVA and TTC of each category in use and of all. Returns the height; draws only
    // when asked, so that the pages are counted with the same lengths.
    double total(int i, double haut, bool dessiner)
    {
        const ResumeDevis::Total& t = *m_totaux.at(i);
        const QFont gras8 = police(Police{.taille = 8, .gras = true});
        const double ligne = m_hauteur8 + pt(2 * retraitV);
        double y = haut + pt(ecart);
        const auto texte = [&](const QFont& f, double x, double largeur, double hauteur, Qt::Alignment a, const QString& s) {
            if (dessiner)
                TexteCadre(s, f, &m_pdf).dessiner(m_pdf, QRectF(x + pt(retraitH), y, largeur - pt(2 * retraitH), hauteur), a);
        };
        if (i == 0) {
            const QFont titre = police(Police{.taille = 10, .gras = true});
            const double h = QFontMetricsF(titre, &m_pdf).height() + pt(2 * retraitV);
            texte(titre, 0, m_largeur, h, Qt::AlignLeft, QStringLiteral("Récapitulatif par catégorie de TVA"));
            y += h + pt(ecart / 2);
        }
        // The name, then three amounts.
        const double nom = m_largeur * 0.46, montant = (m_largeur - nom) / 3;
        texte(m_policeGras9, 0, m_largeur, m_hauteur9 + pt(2 * retraitV), Qt::AlignLeft,
              t.variante.isEmpty() ? t.libelle : t.variante);
        y += m_hauteur9 + pt(2 * retraitV);
        const char* const colonnes[3] = {"HT", "TVA", "TTC"};
        for (int m = 0; m < 3; ++m)
            texte(gras8, nom + m * montant, montant, ligne, Qt::AlignRight, QLatin1String(colonnes[m]));
        y += ligne;
        QList<int> groupes = m_categories;
        groupes.append(-1);
        for (const int c : std::as_const(groupes)) {
            const QVariant valeurs[3] = {c < 0 ? t.t1 : t.montants[c], c < 0 ? t.tva : t.montants[3 + c],
                                         c < 0 ? t.ttc : t.montants[6 + c]};
            const QFont& f = c < 0 ? gras8 : m_police8;
            texte(f, 0, nom, ligne, Qt::AlignLeft, c < 0 ? QStringLiteral("Total") : ResumeDevis::nomCategorie(c));
            for (int m = 0; m < 3; ++m)
                texte(f, nom + m * montant, montant, ligne, Qt::AlignRight, ResumeDevis::montant(valeurs[m]));
            y += ligne;
        }
        return y - haut;
    }

    // Elements go down the pages; a row that does not fit goes to the next page, or, when tall,
    // is cut between two lines of text.
    QList<Page> paginer() const
    {
        QList<Page> pages;
        double y = 0;
        const auto nouvellePage = [&](bool enTete) {
            enTete = enTete || pages.isEmpty();
            pages.append(Page{enTete, {}});
            y = enTete ? m_elements.front().hauteur : 0;
        };
        for (int i = 1; i < int(m_elements.size()); ++i) {
            const Element& e = m_elements.at(i);
            const bool feuille = e.ligne >= 0;
            if (pages.isEmpty())
                nouvellePage(feuille);
            double debut = 0;
            while (debut < e.hauteur - epsilon) {
                // A row continued from the page before says so above its next lines.
                const Texte* suite = debut > epsilon ? texteContinue(e) : nullptr;
                const double hauteurSuite = suite ? suite->fonte->hauteur() : 0;
                const double reste = m_hauteurCorps - y - hauteurSuite;
                double fin = e.hauteur;
                if (fin - debut > reste + epsilon) {
                    const auto coupe = std::find_if(e.coupures.crbegin(), e.coupures.crend(), [&](double c) {
                        return c > debut + epsilon && c <= debut + reste + epsilon;
                    });
                    const bool pageVide = pages.last().tranches.isEmpty();
                    if (coupe != e.coupures.crend())
                        fin = *coupe;
                    else if (pageVide)
                        fin = debut + reste;   // taller than a page and no line to cut at
                    else {
                        nouvellePage(feuille);
                        continue;
                    }
                }
                pages.last().tranches.append(Tranche{i, debut, fin, hauteurSuite});
                y += hauteurSuite + fin - debut;
                debut = fin;
                if (debut < e.hauteur - epsilon)
                    nouvellePage(feuille);
            }
        }
        if (pages.isEmpty())
            nouvellePage(true);
        return pages;
    }

    // The company, the quote and the date of the print above the body, the page number
    // below it.
    void dessinerCadre(int page, int pages)
    {
        if (m_cadre.empty()) {
            // The same on every page: elided and laid out once; the date stays whole.
            const double moitie = m_largeur / 2 - pt(ecart);
            const QFontMetricsF gras9(m_policeGras9, &m_pdf), normal8(m_police8, &m_pdf);
            const QString date = m_entete.date.isValid()
                ? QStringLiteral(", imprimé le %1").arg(m_entete.date.toString(QStringLiteral("dd/MM/yyyy")))
                : QString();
            const auto texte = [&](const QFont& f, const QString& s) {
                m_cadre.push_back(std::make_unique<TexteCadre>(s, f, &m_pdf));
            };
            texte(m_policeGras9, gras9.elidedText(m_entete.entreprise, Qt::ElideRight, moitie));
            texte(m_policeGras9, gras9.elidedText(titreDocument(m_entete), Qt::ElideRight, moitie));
            texte(m_police8, normal8.elidedText(m_entete.siret.isEmpty() ? QString() : QStringLiteral("SIRET %1").arg(m_entete.siret),
                                                Qt::ElideRight, moitie));
            texte(m_police8, normal8.elidedText(m_entete.nomDevis, Qt::ElideRight, moitie - normal8.horizontalAdvance(date)) + date);
        }
        const auto deuxCotes = [&](double y, double h, const TexteCadre& gauche, const TexteCadre& droite) {
            gauche.dessiner(m_pdf, QRectF(0, y, m_largeur, h), Qt::AlignLeft);
            droite.dessiner(m_pdf, QRectF(0, y, m_largeur, h), Qt::AlignRight);
        };
        deuxCotes(0, m_hauteur9, *m_cadre.at(0), *m_cadre.at(1));
        deuxCotes(m_hauteur9, m_hauteur8, *m_cadre.at(2), *m_cadre.at(3));
        const double regle = m_hauteur9 + m_hauteur8 + pt(1);
        m_pdf.trait(QPointF(0, regle), QPointF(m_largeur, regle), pt(0.5), qRgb(0x80, 0x80, 0x80));
        TexteCadre(QStringLiteral("Page %1 / %2").arg(page).arg(pages), m_police8, &m_pdf)
            .dessiner(m_pdf, QRectF(0, m_hauteur - m_hauteur8, m_largeur, m_hauteur8), Qt::AlignHCenter);
    }

    DocumentPdf& m_pdf;
    const Feuille& m_feuille;
    const EnTetePdf& m_entete;
    const Progression& m_progression;
    const double m_k;                    // device units per point
    const double m_largeur, m_hauteur;   // the page within its margins
    QHash<qint64, int> m_fusions;        // first cell of a merge, on each of its rows -> its last column
    int m_derniereLigne = 0;
    QList<const ResumeDevis::Total*> m_totaux;
    QList<int> m_categories;
    std::vector<std::pair<Police, std::unique_ptr<Fonte>>> m_fontes;
    std::pair<Police, std::unique_ptr<Fonte>>* m_derniereFonte = nullptr;
    QFont m_policeGras9, m_police8;
    double m_hauteur9 = 0, m_hauteur8 = 0;
    double m_hauteurVide = 0;            // of a row with no text: a line of the sheet's standard font
    double m_hautCorps = 0, m_hauteurCorps = 0;
    std::vector<std::unique_ptr<TexteCadre>> m_cadre;   // the page header's texts
    Nombres m_nombres;
    Reserve m_reserve;
    const QString m_suite = QStringLiteral("(suite)");
    double m_naturelle[nombreColonnes] = {};
    double m_x[nombreColonnes + 1] = {};
    std::vector<Element> m_elements;     // the column header first
    std::vector<Texte> m_textes;         // the rows' texts, in order
    std::vector<Ligne> m_lignes;         // the lines of the texts drawn from their glyphs
    std::vector<std::unique_ptr<QTextLayout>> m_mises;   // the texts that Qt lays out
    std::vector<quint32> m_index;        // the run of glyphs being drawn
    std::vector<QPointF> m_positions;
};

}  // namespace

bool ecrirePdf(const Feuille& feuille, const EnTetePdf& entete, const ResumeDevis::Resume& totaux, const QString& chemin,
               const Progression& progression)
{
    const auto echec = [&] {
        return ErreurClasseur(QStringLiteral("Impossible d'écrire le fichier %1.").arg(QDir::toNativeSeparators(chemin)));
    };
    // Written straight into the copy that replaces the file, with no image of the whole
    // document in memory; a failure leaves the file as it was.
    std::exception_ptr exception;
    bool interrompu = false;
    const bool ecrit = remplacerFichier(chemin, [&](QFile& copie) {
        try {
            DocumentPdf pdf(copie, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 15, 12),
                                               QPageLayout::Millimeter));
            if (!Rendu(pdf, feuille, entete, totaux, progression).ecrire()) {
                interrompu = true;
                return false;
            }
            return pdf.terminer(titreDocument(entete), QDateTime::currentDateTimeUtc());
        } catch (...) {
            exception = std::current_exception();
            return false;
        }
    });
    if (exception)
        std::rethrow_exception(exception);
    if (interrompu)
        return false;
    if (!ecrit)
        throw echec();
    return true;
}

}  // namespace Excel
