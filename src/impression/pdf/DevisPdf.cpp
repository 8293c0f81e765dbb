#include "impression/pdf/DevisPdf.h"

#include "excel/ErreurClasseur.h"
#include "platform/RemplacementFichier.h"

#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <memory>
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

// A number as the sheet shows it: the decimals and the grouping of its format's first
// section ("# ##0.00": thousands grouped, two decimals), with the marks of the user's locale
// like every number of the program; "General" shows the number as it is.
QString texteNombre(double v, const QString& formatNombre)
{
    QLocale locale;
    const QString section = formatNombre.section(QLatin1Char(';'), 0, 0);
    if (section.isEmpty() || section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(v, 'g', 15);
    }
    const qsizetype point = section.indexOf(QLatin1Char('.'));
    int decimales = 0;
    if (point >= 0)
        while (point + 1 + decimales < section.size()
               && (section.at(point + 1 + decimales) == u'0' || section.at(point + 1 + decimales) == u'#'))
            ++decimales;
    const QString entier = section.left(point);
    if (!entier.contains(QLatin1Char(',')) && !entier.contains(QLatin1Char(' ')))
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(v, 'f', decimales);
}

QString texteCellule(const Cellule& c)
{
    if (estNombre(c.valeur))
        return texteNombre(c.valeur.toDouble(), c.format.formatNombre);
    // QTextLayout breaks lines at line separators only.
    QString t = c.valeur.toString();
    t.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    t.replace(u'\r', QChar::LineSeparator);
    t.replace(u'\n', QChar::LineSeparator);
    return t;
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

// A cell as drawn: merged cells span their columns, drawn with their first cell.
struct Bloc {
    int colonne = 0, derniere = 0;
    const Cellule* cellule = nullptr;
};

// What follows from top to bottom on the pages: a sheet row or the totals of a lot or variant.
struct Element {
    int ligne = -1;          // the sheet row; -1 for totals
    int total = -1;          // for totals: index in the lot and variants shown
    double hauteur = 0;      // device units, as every length below
    // Where a tall row may go on to the next page: between two lines of all its cells.
    QList<double> coupures;
};

// The part of an element that a page shows.
struct Tranche {
    int element = 0;
    double debut = 0, fin = 0;
};

struct Page {
    bool enTeteColonnes = false;
    QList<Tranche> tranches;
};

class Rendu {
public:
    Rendu(QPdfWriter& pdf, QPainter& peintre, const Feuille& feuille, const EnTetePdf& entete,
          const ResumeDevis::Resume& resume)
        : m_pdf(pdf), m_peintre(peintre), m_feuille(feuille), m_entete(entete),
          m_k(pdf.resolution() / 72.0), m_largeur(pdf.width()), m_hauteur(pdf.height())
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

    void ecrire()
    {
        m_policeGras9 = police(Police{.taille = 9, .gras = true});
        m_police8 = police(Police{.taille = 8});
        m_hauteur9 = QFontMetricsF(m_policeGras9, &m_pdf).height();
        m_hauteur8 = QFontMetricsF(m_police8, &m_pdf).height();
        m_hautCorps = m_hauteur9 + m_hauteur8 + pt(2 + ecart);
        m_hauteurCorps = m_hauteur - m_hautCorps - m_hauteur8 - pt(ecart);
        placerColonnes();

        m_elements.push_back(elementLigne(0, false));
        for (int l = 1; l <= m_derniereLigne; ++l)
            m_elements.push_back(elementLigne(l, true));
        for (int i = 0; i < m_totaux.size(); ++i)
            m_elements.push_back(Element{-1, i, total(i, 0, false), {}});

        const QList<Page> pages = paginer();
        for (int n = 0; n < pages.size(); ++n) {
            if (n > 0)
                m_pdf.newPage();
            dessinerCadre(n + 1, pages.size());
            double y = m_hautCorps;
            if (pages.at(n).enTeteColonnes) {
                dessinerLigne(m_elements.front(), 0, m_elements.front().hauteur, y);
                y += m_elements.front().hauteur;
            }
            for (const Tranche& t : pages.at(n).tranches) {
                const Element& e = m_elements.at(t.element);
                if (e.ligne >= 0)
                    dessinerLigne(e, t.debut, t.fin, y);
                else
                    total(e.total, y, true);
                y += t.fin - t.debut;
            }
        }
    }

private:
    double pt(double points) const { return points * m_k; }

    QFont police(const Police& p)
    {
        for (const auto& [connue, font] : std::as_const(m_polices))
            if (connue == p)
                return font;
        QFont f(p.nom);
        f.setPointSizeF(p.taille);
        f.setBold(p.gras);
        f.setItalic(p.italique);
        f.setUnderline(p.souligne);
        m_polices.append({p, f});
        return f;
    }

    QList<Bloc> blocs(int ligne) const
    {
        QList<Bloc> r;
        for (int c = 0; c < nombreColonnes; ++c) {
            const Bloc b{c, qBound(c, m_fusions.value(Feuille::cle(ligne, c), c), nombreColonnes - 1),
                         m_feuille.cellule(ligne, c)};
            r.append(b);
            c = b.derniere;
        }
        return r;
    }

    // The columns other than B take the width of their widest content (at most a fifth of
    // the page each), as the sheet's fitted columns; B, the label, takes the rest.
    void placerColonnes()
    {
        double naturelle[nombreColonnes] = {};
        for (int l = 0; l <= m_derniereLigne; ++l)
            for (const Bloc& b : blocs(l)) {
                if (!b.cellule || b.derniere != b.colonne)
                    continue;
                const QFontMetricsF fm(police(b.cellule->format.police), &m_pdf);
                for (const QString& morceau : texteCellule(*b.cellule).split(QChar::LineSeparator))
                    naturelle[b.colonne] = qMax(naturelle[b.colonne], fm.horizontalAdvance(morceau) + pt(2 * retraitH));
            }
        double autres = 0;
        for (int c = 0; c < nombreColonnes; ++c)
            if (c != 1)
                autres += naturelle[c] = qMin(naturelle[c], m_largeur / 5);
        // Whatever the content, the label keeps a quarter of the page.
        const double reduction = qMin(1.0, m_largeur * 3 / 4 / qMax(autres, 1.0));
        m_x[0] = 0;
        for (int c = 0; c < nombreColonnes; ++c)
            m_x[c + 1] = m_x[c] + (c == 1 ? m_largeur - autres * reduction : naturelle[c] * reduction);
    }

    double largeurBloc(const Bloc& b) const { return m_x[b.derniere + 1] - m_x[b.colonne]; }

    // Every text wraps within its cell, so that nothing is hidden: a description shows whole,
    // at its natural height, where the sheet's row of 36 points shows only its first lines.
    std::unique_ptr<QTextLayout> disposer(const Bloc& b)
    {
        const Format& f = b.cellule->format;
        const bool nombre = estNombre(b.cellule->valeur);
        auto mise = std::make_unique<QTextLayout>(texteCellule(*b.cellule), police(f.police), &m_pdf);
        QTextOption option(alignement(f, nombre));
        option.setWrapMode(nombre ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        mise->setTextOption(option);
        mise->beginLayout();
        double y = 0;
        for (QTextLine l = mise->createLine(); l.isValid(); l = mise->createLine()) {
            l.setLineWidth(largeurBloc(b) - pt(2 * retraitH));
            l.setPosition(QPointF(0, y));
            y += l.height();
        }
        mise->endLayout();
        return mise;
    }

    static double hauteurTexte(const QTextLayout& mise)
    {
        const QTextLine derniere = mise.lineAt(mise.lineCount() - 1);
        return derniere.y() + derniere.height();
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

    Element elementLigne(int ligne, bool decoupable)
    {
        Element e{ligne, -1, 0, {}};
        struct Texte {
            const Format* format;
            std::unique_ptr<QTextLayout> mise;
        };
        std::vector<Texte> textes;
        double texte = 0;
        for (const Bloc& b : blocs(ligne))
            if (b.cellule) {
                textes.push_back({&b.cellule->format, disposer(b)});
                texte = qMax(texte, hauteurTexte(*textes.back().mise));
            }
        if (textes.empty())
            texte = QFontMetricsF(police(Police{}), &m_pdf).height();
        e.hauteur = texte + pt(2 * retraitV);
        // A short row is kept on one page.
        if (!decoupable || e.hauteur <= m_hauteurCorps / 4)
            return e;
        QList<std::pair<double, double>> lignes;
        for (const Texte& t : textes) {
            const double d = decalage(*t.format, hauteurTexte(*t.mise), e.hauteur);
            for (int i = 0; i < t.mise->lineCount(); ++i)
                lignes.append({d + t.mise->lineAt(i).y(), d + t.mise->lineAt(i).y() + t.mise->lineAt(i).height()});
        }
        // No line across the cut, and some line after it.
        for (const auto& l : std::as_const(lignes)) {
            const double bas = l.second;
            if (std::none_of(lignes.cbegin(), lignes.cend(),
                             [bas](const auto& o) { return o.first < bas - epsilon && o.second > bas + epsilon; })
                && std::any_of(lignes.cbegin(), lignes.cend(), [bas](const auto& o) { return o.first >= bas - epsilon; }))
                e.coupures.append(bas);
        }
        std::sort(e.coupures.begin(), e.coupures.end());
        return e;
    }

    // The part [debut, fin] of a sheet row, its top at `haut` on the page: the fills, and the
    // lines of text that lie whole in it.
    void dessinerLigne(const Element& e, double debut, double fin, double haut)
    {
        for (const Bloc& b : blocs(e.ligne)) {
            if (!b.cellule)
                continue;
            const Format& f = b.cellule->format;
            const QRectF cadre(m_x[b.colonne], haut, largeurBloc(b), fin - debut);
            if (f.fond)
                m_peintre.fillRect(cadre, QColor::fromRgb(*f.fond));
            const auto mise = disposer(b);
            const double d = decalage(f, hauteurTexte(*mise), e.hauteur);
            m_peintre.save();
            m_peintre.setClipRect(cadre);
            m_peintre.setPen(QColor::fromRgb(f.police.couleur));
            for (int i = 0; i < mise->lineCount(); ++i) {
                const QTextLine l = mise->lineAt(i);
                const double y = d + l.y();
                // A line is drawn at its own position from the given origin.
                if (y + epsilon >= debut && y + l.height() <= fin + epsilon)
                    l.draw(&m_peintre, QPointF(cadre.left() + pt(retraitH), haut + d - debut));
            }
            m_peintre.restore();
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
            if (!dessiner)
                return;
            m_peintre.setFont(f);
            m_peintre.setPen(Qt::black);
            m_peintre.drawText(QRectF(x + pt(retraitH), y, largeur - pt(2 * retraitH), hauteur), a | Qt::AlignVCenter, s);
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
                const double reste = m_hauteurCorps - y;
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
                pages.last().tranches.append(Tranche{i, debut, fin});
                y += fin - debut;
                debut = fin;
                if (debut < e.hauteur - epsilon)
                    nouvellePage(feuille);
            }
        }
        if (pages.isEmpty())
            nouvellePage(true);
        return pages;
    }

    // The company and the quote above the body, the page number below it.
    void dessinerCadre(int page, int pages)
    {
        m_peintre.setPen(Qt::black);
        const double moitie = m_largeur / 2 - pt(ecart);
        const auto deuxCotes = [&](const QFont& f, double y, double h, const QString& gauche, const QString& droite) {
            const QFontMetricsF fm(f, &m_pdf);
            m_peintre.setFont(f);
            m_peintre.drawText(QRectF(0, y, m_largeur, h), Qt::AlignLeft | Qt::AlignVCenter,
                               fm.elidedText(gauche, Qt::ElideRight, moitie));
            m_peintre.drawText(QRectF(0, y, m_largeur, h), Qt::AlignRight | Qt::AlignVCenter,
                               fm.elidedText(droite, Qt::ElideRight, moitie));
        };
        deuxCotes(m_policeGras9, 0, m_hauteur9, m_entete.entreprise, m_entete.nomDevis);
        deuxCotes(m_police8, m_hauteur9, m_hauteur8,
                  m_entete.siret.isEmpty() ? QString() : QStringLiteral("SIRET %1").arg(m_entete.siret), m_entete.titreLot);
        const double regle = m_hauteur9 + m_hauteur8 + pt(1);
        m_peintre.setPen(QPen(QColor(0x80, 0x80, 0x80), pt(0.5)));
        m_peintre.drawLine(QPointF(0, regle), QPointF(m_largeur, regle));
        m_peintre.setPen(Qt::black);
        m_peintre.setFont(m_police8);
        m_peintre.drawText(QRectF(0, m_hauteur - m_hauteur8, m_largeur, m_hauteur8), Qt::AlignHCenter | Qt::AlignVCenter,
                           QStringLiteral("Page %1 / %2").arg(page).arg(pages));
    }

    QPdfWriter& m_pdf;
    QPainter& m_peintre;
    const Feuille& m_feuille;
    const EnTetePdf& m_entete;
    const double m_k;                    // device units per point
    const double m_largeur, m_hauteur;   // the page within its margins
    QHash<qint64, int> m_fusions;        // first cell of a merge, on each of its rows -> its last column
    int m_derniereLigne = 0;
    QList<const ResumeDevis::Total*> m_totaux;
    QList<int> m_categories;
    QList<std::pair<Police, QFont>> m_polices;
    QFont m_policeGras9, m_police8;
    double m_hauteur9 = 0, m_hauteur8 = 0;
    double m_hautCorps = 0, m_hauteurCorps = 0;
    double m_x[nombreColonnes + 1] = {};
    std::vector<Element> m_elements;     // the column header first
};

// Qt's PDF writer embeds only the glyphs that the pages use, and tags the font descriptor's
// FontName as a subset ("QABCDE+DejaVuSans"), but not the BaseFont of the font dictionaries,
// where readers look for it (pdffonts then says the font is embedded whole); the PDF
// reference asks for the tag in both. The tag is copied there, and the cross-reference table
// follows the bytes moved. A file of another shape is left as it is.
class SousEnsembles {
public:
    explicit SousEnsembles(const QByteArray& pdf) : m_pdf(pdf) {}

    QByteArray marquer()
    {
        if (!lireTableDeRenvois())
            return m_pdf;
        QHash<int, QByteArray> etiquettes;   // font descriptor -> "QABCDE+"
        QHash<int, int> descendants;         // CIDFont -> its descriptor, Type0 font -> its CIDFont
        QList<std::pair<int, qsizetype>> nomsDeBase;   // font -> where its BaseFont name starts
        for (int objet = 1; objet < int(m_positions.size()); ++objet) {
            const QByteArrayView d = dictionnaire(m_positions.at(objet));
            if (d.isEmpty())
                continue;
            const qsizetype fontName = d.indexOf("/FontName /");
            if (fontName >= 0) {
                const QByteArrayView nom = d.sliced(fontName + 11);
                if (nom.size() > 7 && nom.at(6) == '+'
                    && std::all_of(nom.cbegin(), nom.cbegin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
                    etiquettes.insert(objet, nom.first(7).toByteArray());
            }
            for (const char* cle : {"/FontDescriptor ", "/DescendantFonts ["}) {
                const qsizetype i = d.indexOf(cle);
                if (i >= 0) {
                    int reference = 0;
                    for (qsizetype j = i + qstrlen(cle); j < d.size() && d.at(j) >= '0' && d.at(j) <= '9'; ++j)
                        reference = reference * 10 + (d.at(j) - '0');
                    descendants.insert(objet, reference);
                }
            }
            const qsizetype baseFont = d.indexOf("/BaseFont /");
            if (baseFont >= 0)
                nomsDeBase.append({objet, d.data() - m_pdf.constData() + baseFont + 11});
        }
        QList<std::pair<qsizetype, QByteArray>> insertions;
        for (const auto& [objet, position] : std::as_const(nomsDeBase)) {
            int descripteur = descendants.value(objet);
            if (!etiquettes.contains(descripteur))
                descripteur = descendants.value(descripteur);
            const QByteArray etiquette = etiquettes.value(descripteur);
            if (!etiquette.isEmpty() && !QByteArrayView(m_pdf).sliced(position).startsWith(etiquette))
                insertions.append({position, etiquette});
        }
        if (insertions.isEmpty())
            return m_pdf;
        std::sort(insertions.begin(), insertions.end());
        const auto decalage = [&](qsizetype position) {
            qsizetype d = 0;
            for (const auto& [p, texte] : std::as_const(insertions))
                if (p <= position)
                    d += texte.size();
            return d;
        };
        QByteArray sortie;
        sortie.reserve(m_pdf.size() + decalage(m_pdf.size()));
        qsizetype copie = 0;
        for (const auto& [p, texte] : std::as_const(insertions)) {
            sortie.append(QByteArrayView(m_pdf).sliced(copie, p - copie));
            sortie.append(texte);
            copie = p;
        }
        sortie.append(QByteArrayView(m_pdf).sliced(copie, m_finTable - copie));
        // The entries, ten digits each, then the trailer with the table's new place.
        const qsizetype table = m_table + decalage(m_table);
        for (int objet = 1; objet < int(m_positions.size()); ++objet) {
            const qsizetype p = m_positions.at(objet);
            if (p > 0)
                sortie.replace(table + m_entrees + 20 * objet, 10, QByteArray::number(p + decalage(p)).rightJustified(10, '0'));
        }
        sortie.append(QByteArrayView(m_pdf).sliced(m_finTable, m_startxref - m_finTable));
        sortie.append("startxref\n" + QByteArray::number(table) + "\n%%EOF\n");
        return sortie;
    }

private:
    // The classic table that Qt writes: "xref", "0 N", N entries of 20 bytes.
    bool lireTableDeRenvois()
    {
        m_startxref = m_pdf.lastIndexOf("startxref");
        if (m_startxref < 0)
            return false;
        bool ok = false;
        m_table = m_pdf.mid(m_startxref + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
        if (!ok || m_table <= 0 || m_table >= m_startxref || !QByteArrayView(m_pdf).sliced(m_table).startsWith("xref\n0 "))
            return false;
        const qsizetype finEnTete = m_pdf.indexOf('\n', m_table + 5);
        const int nombre = m_pdf.mid(m_table + 7, finEnTete - m_table - 7).trimmed().toInt(&ok);
        m_entrees = finEnTete + 1 - m_table;
        m_finTable = m_table + m_entrees + 20 * qsizetype(nombre);
        if (!ok || nombre <= 0 || finEnTete < 0 || m_finTable > m_startxref)
            return false;
        m_positions.assign(nombre, 0);
        for (int objet = 1; objet < nombre; ++objet) {
            const QByteArrayView entree = QByteArrayView(m_pdf).sliced(m_table + m_entrees + 20 * objet, 20);
            if (entree.at(17) == 'n')
                m_positions[objet] = entree.first(10).toByteArray().toLongLong();
        }
        return true;
    }

    // The dictionary of the object at `position` ("N 0 obj" then "<<"), up to its ">>";
    // empty for another object. Strings, which may hold any byte, are skipped whole.
    QByteArrayView dictionnaire(qsizetype position) const
    {
        const QByteArrayView pdf(m_pdf);
        if (position <= 0 || position >= m_table)
            return {};
        const qsizetype obj = pdf.sliced(position, qMin<qsizetype>(32, m_table - position)).indexOf("obj");
        if (obj < 0)
            return {};
        qsizetype debut = position + obj + 3;
        while (debut < m_table && QChar::isSpace(uchar(pdf.at(debut))))
            ++debut;
        if (!pdf.sliced(debut).startsWith("<<"))
            return {};
        int profondeur = 0;
        for (qsizetype i = debut; i + 1 < m_table; ++i) {
            const char c = pdf.at(i);
            if (c == '(') {
                for (int niveau = 1; niveau > 0 && ++i < m_table;) {
                    if (pdf.at(i) == '\\')
                        ++i;
                    else if (pdf.at(i) == '(')
                        ++niveau;
                    else if (pdf.at(i) == ')')
                        --niveau;
                }
            } else if (c == '<' && pdf.at(i + 1) == '<') {
                ++profondeur;
                ++i;
            } else if (c == '<') {   // a hexadecimal string
                while (i < m_table && pdf.at(i) != '>')
                    ++i;
            } else if (c == '>' && pdf.at(i + 1) == '>') {
                ++i;
                if (--profondeur == 0)
                    return pdf.sliced(debut, i + 1 - debut);
            }
        }
        return {};
    }

    const QByteArray& m_pdf;
    std::vector<qsizetype> m_positions;   // by object; 0 for a free one
    qsizetype m_startxref = 0, m_table = 0, m_entrees = 0, m_finTable = 0;
};

}  // namespace

void ecrirePdf(const Feuille& feuille, const EnTetePdf& entete, const ResumeDevis::Resume& totaux, const QString& chemin)
{
    const auto echec = [&] {
        return ErreurClasseur(QStringLiteral("Impossible d'écrire le fichier %1.").arg(QDir::toNativeSeparators(chemin)));
    };
    QBuffer tampon;
    tampon.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&tampon);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 12, 15, 12),
                                      QPageLayout::Millimeter));
        pdf.setTitle(entete.nomDevis);
        pdf.setCreator(QStringLiteral("Vir Udorararir"));
        QPainter peintre(&pdf);
        if (!peintre.isActive())
            throw echec();
        Rendu(pdf, peintre, feuille, entete, totaux).ecrire();
        if (!peintre.end())
            throw echec();
    }
    if (!remplacerFichier(chemin, SousEnsembles(tampon.data()).marquer()))
        throw echec();
}

}  // namespace Excel
