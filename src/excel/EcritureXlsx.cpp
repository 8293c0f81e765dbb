// The ".xlsx" writer, on libxlsxwriter. What that library cannot write is left out: the
// workbook's protection, its named styles (cells keep their formats), draft and black and
// white printing, and the window's scroll bars, tabs and reference style.
#include "excel/Biff8.h"
#include "excel/ErreurClasseur.h"
#include "excel/FichierClasseur.h"
#include "excel/ReferenceA1.h"
#include "platform/RemplacementFichier.h"
#include "platform/ZipArchive.h"

#include <QHash>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Excel {

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

class Formats {
public:
    explicit Formats(lxw_workbook* classeur) : m_classeur(classeur) {}

    // Cells that share a format share its record, found by the format's identity.
    lxw_format* format(const FormatPartage& f)
    {
        auto it = m_parIdentite.constFind(f.identite());
        if (it == m_parIdentite.cend())
            it = m_parIdentite.insert(f.identite(), format(*f));
        return *it;
    }

    lxw_format* format(const Format& f)
    {
        // A row's cells take a few formats, again and again: the one used last first.
        if (m_dernier >= 0 && m_formats.at(m_dernier).first == f)
            return m_formats.at(m_dernier).second;
        for (qsizetype i = 0; i < m_formats.size(); ++i) {
            if (m_formats.at(i).first == f) {
                m_dernier = i;
                return m_formats.at(i).second;
            }
        }
        lxw_format* x = workbook_add_format(m_classeur);
        const Police& p = f.police;
        format_set_font_name(x, utf8(p.nom).c_str());
        format_set_font_size(x, p.taille);
        if (p.gras)
            format_set_bold(x);
        if (p.italique)
            format_set_italic(x);
        if (p.souligne)
            format_set_underline(x, LXW_UNDERLINE_SINGLE);
        if (!Biff8::sansCouleur(p.couleur) && p.couleur != 0)
            format_set_font_color(x, p.couleur);
        if (f.fond && !Biff8::sansCouleur(*f.fond)) {
            format_set_pattern(x, LXW_PATTERN_SOLID);
            format_set_bg_color(x, *f.fond);
        }
        switch (f.alignementH) {
        case AlignementH::Standard: break;
        case AlignementH::Gauche: format_set_align(x, LXW_ALIGN_LEFT); break;
        case AlignementH::Centre: format_set_align(x, LXW_ALIGN_CENTER); break;
        case AlignementH::Droite: format_set_align(x, LXW_ALIGN_RIGHT); break;
        case AlignementH::CentreSurSelection: format_set_align(x, LXW_ALIGN_CENTER_ACROSS); break;
        }
        switch (f.alignementV) {
        case AlignementV::Bas: break;
        case AlignementV::Centre: format_set_align(x, LXW_ALIGN_VERTICAL_CENTER); break;
        case AlignementV::Haut: format_set_align(x, LXW_ALIGN_VERTICAL_TOP); break;
        }
        if (f.retourALaLigne)
            format_set_text_wrap(x);
        if (f.formatNombre != QLatin1String("General"))
            format_set_num_format(x, utf8(f.formatNombre).c_str());
        if (!f.verrouille)
            format_set_unlocked(x);
        if (f.formuleMasquee)
            format_set_hidden(x);
        // The line styles of libxlsxwriter are those of the ".xls" file.
        auto bord = [&](Bord b, void (*style)(lxw_format*, uint8_t), void (*teinte)(lxw_format*, lxw_color_t)) {
            const quint8 trait = Biff8::styleTrait(f.bordures[b]);
            if (trait == 0)
                return;
            style(x, trait);
            if (!Biff8::sansCouleur(f.bordures[b].couleur))
                teinte(x, f.bordures[b].couleur);
        };
        bord(Gauche, format_set_left, format_set_left_color);
        bord(Droite, format_set_right, format_set_right_color);
        bord(Haut, format_set_top, format_set_top_color);
        bord(Bas, format_set_bottom, format_set_bottom_color);
        const bool bas = Biff8::styleTrait(f.bordures[DiagonaleBas]) != 0;
        const bool haut = Biff8::styleTrait(f.bordures[DiagonaleHaut]) != 0;
        if (bas || haut) {
            format_set_diag_type(x, bas && haut ? LXW_DIAGONAL_BORDER_UP_DOWN
                                    : bas       ? LXW_DIAGONAL_BORDER_DOWN
                                                : LXW_DIAGONAL_BORDER_UP);
            bord(bas ? DiagonaleBas : DiagonaleHaut, format_set_diag_border, format_set_diag_color);
        }
        m_formats.append({f, x});
        m_dernier = m_formats.size() - 1;
        return x;
    }

private:
    lxw_workbook* m_classeur;
    QList<std::pair<Format, lxw_format*>> m_formats;
    qsizetype m_dernier = -1;
    QHash<const void*, lxw_format*> m_parIdentite;
};

void miseEnPage(lxw_worksheet* ws, const MiseEnPage& m, const QStringList& feuilles)
{
    lxw_header_footer_options enTete{};
    enTete.margin = m.margeEnTete / 72;
    worksheet_set_header_opt(ws, utf8(Biff8::texteEnTete(m.enTeteGauche, m.enTeteCentre, m.enTeteDroit).left(255)).c_str(), &enTete);
    lxw_header_footer_options pied{};
    pied.margin = m.margePied / 72;
    worksheet_set_footer_opt(ws, utf8(Biff8::texteEnTete(m.piedGauche, m.piedCentre, m.piedDroit).left(255)).c_str(), &pied);
    worksheet_set_margins(ws, m.margeGauche / 72, m.margeDroite / 72, m.margeHaut / 72, m.margeBas / 72);
    if (m.paysage)
        worksheet_set_landscape(ws);
    worksheet_set_paper(ws, uint8_t(m.taillePapier));
    if (m.centrerHorizontalement)
        worksheet_center_horizontally(ws);
    if (m.centrerVerticalement)
        worksheet_center_vertically(ws);
    if (m.imprimerTitresLigneColonne)
        worksheet_print_row_col_headers(ws);
    if (m.zoom)
        worksheet_set_print_scale(ws, uint16_t(std::clamp(*m.zoom, 10, 400)));
    else
        worksheet_fit_to_pages(ws, uint16_t(m.pagesEnLargeur), uint16_t(m.pagesEnHauteur));
    if (const auto zone = lireReferenceClasseur(m.zoneImpression, feuilles))
        worksheet_print_area(ws, lxw_row_t(zone->ligne1), lxw_col_t(zone->colonne1), lxw_row_t(zone->ligne2),
                             lxw_col_t(zone->colonne2));
    if (const auto lignes = lireReferenceClasseur(m.lignesRepetees, feuilles))
        worksheet_repeat_rows(ws, lxw_row_t(lignes->ligne1), lxw_row_t(lignes->ligne2));
}

void feuille(lxw_worksheet* ws, const Classeur& c, int index, Formats& formats, const QStringList& feuilles)
{
    const Feuille& f = c.feuilles[index];
    // A merge gives all its cells the format of its first one: written first, its other
    // cells are not written again below (tens of thousands in a printed quote).
    std::vector<qint64> couvertes;
    for (const Zone& z : f.fusions) {
        const Cellule* premiere = f.cellule(z.ligne1, z.colonne1);
        lxw_format* x = premiere ? formats.format(premiere->format) : formats.format(Format{});
        worksheet_merge_range(ws, lxw_row_t(z.ligne1), lxw_col_t(z.colonne1), lxw_row_t(z.ligne2),
                              lxw_col_t(z.colonne2), "", x);
        for (int l = z.ligne1; l <= z.ligne2; ++l)
            for (int col = z.colonne1; col <= z.colonne2; ++col)
                if (l != z.ligne1 || col != z.colonne1)
                    couvertes.push_back(Feuille::cle(l, col));
    }
    std::sort(couvertes.begin(), couvertes.end());
    auto couverte = couvertes.cbegin();
    for (auto it = f.cellules.cbegin(); it != f.cellules.cend(); ++it) {
        while (couverte != couvertes.cend() && *couverte < it.key())
            ++couverte;
        if (couverte != couvertes.cend() && *couverte == it.key())
            continue;
        const auto ligne = lxw_row_t(it.key() / 16384);
        const auto colonne = lxw_col_t(it.key() % 16384);
        lxw_format* x = formats.format(it->format);
        const QVariant& v = it->valeur;
        if (v.typeId() == QMetaType::QString)
            worksheet_write_string(ws, ligne, colonne, utf8(v.toString()).c_str(), x);
        else if (!v.isNull() && v.canConvert<double>())
            worksheet_write_number(ws, ligne, colonne, v.toDouble(), x);
        else
            worksheet_write_blank(ws, ligne, colonne, x);
    }

    QList<int> colonnes = f.largeurs.keys() + f.colonnesMasquees;
    std::sort(colonnes.begin(), colonnes.end());
    colonnes.erase(std::unique(colonnes.begin(), colonnes.end()), colonnes.end());
    for (const int col : std::as_const(colonnes)) {
        lxw_row_col_options options{};
        options.hidden = f.colonnesMasquees.contains(col);
        worksheet_set_column_opt(ws, lxw_col_t(col), lxw_col_t(col), f.largeurs.value(col, LXW_DEF_COL_WIDTH), nullptr, &options);
    }
    QList<int> lignes = f.hauteurs.keys() + f.lignesMasquees;
    std::sort(lignes.begin(), lignes.end());
    lignes.erase(std::unique(lignes.begin(), lignes.end()), lignes.end());
    for (const int l : std::as_const(lignes)) {
        lxw_row_col_options options{};
        options.hidden = f.lignesMasquees.contains(l);
        worksheet_set_row_opt(ws, lxw_row_t(l), f.hauteurs.value(l, LXW_DEF_ROW_HEIGHT), nullptr, &options);
    }

    // The Normal style of libxlsxwriter is Calibri 11, whose rows are 15 points: rows keep the
    // height of the ".xls" (Arial 10), so that both files lay out the same.
    worksheet_set_default_row(ws, 12.75, LXW_FALSE);
    miseEnPage(ws, f.miseEnPage, feuilles);
    const OptionsFenetre& o = c.fenetre;
    const bool imprimer = f.miseEnPage.imprimerQuadrillage;
    worksheet_gridlines(ws, o.quadrillage ? (imprimer ? LXW_SHOW_ALL_GRIDLINES : LXW_SHOW_SCREEN_GRIDLINES)
                                          : (imprimer ? LXW_SHOW_PRINT_GRIDLINES : LXW_HIDE_ALL_GRIDLINES));
    if (!o.zeros)
        worksheet_hide_zero(ws);
    if (f.voletsFiges)
        worksheet_freeze_panes(ws, lxw_row_t(f.voletsFiges->first), lxw_col_t(f.voletsFiges->second));
    worksheet_set_selection(ws, lxw_row_t(f.ligneActive), lxw_col_t(f.colonneActive), lxw_row_t(f.ligneActive),
                            lxw_col_t(f.colonneActive));
    if (index == c.feuilleActive)
        worksheet_activate(ws);
}

// libxlsxwriter builds each part in a temporary file and zips what it reads back, blind to a
// write that failed there (a full temporary folder): such a part is cut short. Every part of
// the archive written is read back, and must end with the close of the element it opens, so
// that a file with one cut short never replaces the previous one. (Parsing them whole took
// longer than writing them.)
bool partieEntiere(const QByteArray& partie)
{
    // The root element: the first one after the declaration and any comment.
    qsizetype i = 0;
    while ((i = partie.indexOf('<', i)) >= 0 && i + 1 < partie.size() && (partie[i + 1] == '?' || partie[i + 1] == '!'))
        ++i;
    if (i < 0 || i + 1 >= partie.size())
        return false;
    qsizetype fin = i + 1;
    while (fin < partie.size() && !QByteArrayView(" \t\r\n/>").contains(partie[fin]))
        ++fin;
    const QByteArray racine = partie.mid(i + 1, fin - i - 1);
    const QByteArrayView reste = QByteArrayView(partie).sliced(i).trimmed();
    return !racine.isEmpty()
        && (reste.endsWith(QByteArray("</" + racine + '>')) || (reste.endsWith("/>") && reste.indexOf('<', 1) < 0));
}

bool partiesEntieres(const QString& fichier)
{
    try {
        ZipArchive archive;
        archive.openExisting(fichier);
        const QList<ZipArchive::Entry> parties = archive.entries();
        for (qsizetype i = 0; i < parties.size(); ++i) {
            if (!parties.at(i).name.endsWith(QLatin1String(".xml")) && !parties.at(i).name.endsWith(QLatin1String(".rels")))
                continue;
            if (!partieEntiere(archive.readEntry(i, parties.at(i).size)))
                return false;
        }
        return true;
    } catch (const ZipError&) {
        // An archive that cannot be read back is not whole either: the writer reports it.
        return false;
    }
}

}  // namespace

void ecrireXlsx(const Classeur& classeur, const QString& chemin)
{
    if (classeur.feuilles.isEmpty())
        throw ErreurClasseur(QStringLiteral("Un classeur sans feuille ne peut pas être enregistré."));
    QStringList noms;
    for (const Feuille& f : classeur.feuilles)
        noms.append(f.nom);
    QString erreur;
    const bool ecrit = remplacerFichier(chemin, [&](QFile& copie) {
        lxw_workbook* wb = workbook_new(QFile::encodeName(copie.fileName()).constData());
        if (!wb)
            return false;
        Formats formats(wb);
        for (int i = 0; i < classeur.feuilles.size(); ++i) {
            lxw_worksheet* ws = workbook_add_worksheet(wb, utf8(classeur.feuilles[i].nom).c_str());
            if (!ws) {
                erreur = QStringLiteral("le nom de feuille « %1 » n'est pas admis").arg(classeur.feuilles[i].nom);
                lxw_workbook_free(wb);
                return false;
            }
            feuille(ws, classeur, i, formats, noms);
        }
        // A name whose text is no reference of this workbook is left out, as in ".xls".
        for (auto it = classeur.noms.cbegin(); it != classeur.noms.cend(); ++it) {
            auto r = lireReferenceClasseur(*it, noms);
            if (!r)
                continue;
            if (r->feuille < 0)
                r->feuille = std::clamp(classeur.feuilleActive, 0, int(noms.size()) - 1);
            workbook_define_name(wb, utf8(it.key()).c_str(), utf8(u'=' + texteReferenceClasseur(*r, noms)).c_str());
        }
        const lxw_error e = workbook_close(wb);
        if (e != LXW_NO_ERROR) {
            erreur = QString::fromUtf8(lxw_strerror(e));
            return false;
        }
        if (!partiesEntieres(copie.fileName())) {
            erreur = QStringLiteral("une partie du classeur n'a pas pu être écrite en entier");
            return false;
        }
        return true;
    });
    if (!ecrit)
        throw ErreurClasseur(erreur.isEmpty() ? QStringLiteral("Impossible d'écrire le classeur « %1 ».").arg(chemin)
                                           : QStringLiteral("Impossible d'écrire le classeur « %1 » : %2.").arg(chemin, erreur));
}

}  // namespace Excel
