// The spreadsheet component: the cells' fonts, fills, borders, alignment, sizes, number
// formats and protection.
#include "excel/MSExcel.h"

#include "excel/MSExcelInterne.h"
#include "platform/ListFile.h"
#include "util/Garde.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <array>
#include <exception>

using namespace Excel;
using namespace Excel::Composant;

namespace Excel::Composant {

// Equal formats are found by value, so cells formatted separately still end up holding the same
// shared object. The list belongs to the thread and needs no lock; a format that has dropped out
// of it is simply stored anew the next time it is asked for.
FormatPartage partager(Format&& format)
{
    // The most recent first; a handful covers the columns of a printed row.
    thread_local std::array<FormatPartage, 12> recents;
    for (std::size_t i = 0; i < recents.size(); ++i)
        if (*recents[i] == format) {
            // The copy is taken before the shift, which overwrites slot i. Found at slot 3, for
            // example, slots 0 to 2 move to 1 to 3 and the match goes to slot 0; found at slot 0,
            // nothing moves.
            const FormatPartage trouve = recents[i];
            std::move_backward(recents.begin(), recents.begin() + i, recents.begin() + i + 1);
            recents[0] = trouve;
            return trouve;
        }
    // No match: every entry moves down one place, the twelfth drops out, and slot 0 is free for
    // the new format.
    std::move_backward(recents.begin(), recents.end() - 1, recents.end());
    recents[0] = FormatPartage(std::move(format));
    return recents[0];
}

// Rebuilds the table from nothing, then records the sheet, storage and length that chevauche
// compares to tell whether it still holds.
void TableFusions::indexer(const Feuille& f)
{
    m_debuts.clear();
    m_debuts.reserve(f.fusions.size());
    m_hauteur = 0;
    for (qsizetype i = 0; i < f.fusions.size(); ++i) {
        const Zone& z = f.fusions.at(i);
        m_debuts.emplace_back(z.ligne1, int(i));
        // The span is counted less one: a merge of rows 3 to 7 gives 4. chevauche relies on this
        // maximum to know how far above a zone a merge can start and still reach it.
        m_hauteur = std::max(m_hauteur, z.ligne2 - z.ligne1);
    }
    std::sort(m_debuts.begin(), m_debuts.end());
    m_feuille = &f;
    m_donnees = f.fusions.constData();
    m_taille = f.fusions.size();
}

// The sorted first rows narrow the search to the merges that could reach z; the test on the whole
// zones then decides, since the table knows nothing of columns.
bool TableFusions::chevauche(const Feuille& f, const Zone& z)
{
    // A merge altered in place would leave all three marks unchanged, so code that does this has
    // to call oublier itself.
    if (m_feuille != &f || m_donnees != f.fusions.constData() || m_taille != f.fusions.size())
        indexer(f);
    // Those that start at most m_hauteur rows above z, up to its last row.
    auto it = std::lower_bound(m_debuts.cbegin(), m_debuts.cend(), std::pair{z.ligne1 - m_hauteur, -1});
    // With z starting at row 10 and m_hauteur at 4, the walk starts at row 6: a merge starting at
    // row 5 ends at row 9 at the latest. The -1 in the search key sorts before any place in the
    // list, so no merge starting on row 6 itself is skipped.
    for (; it != m_debuts.cend() && it->first <= z.ligne2; ++it) {
        const Zone& m = f.fusions.at(it->second);
        if (m.chevauche(z))
            return true;
    }
    return false;
}

// Keeps the table current after one append without sorting it again. It must be called after each
// append, because it reads the new merge from the end of the list.
void TableFusions::ajoutee(const Feuille& f)
{
    // The table must have matched the list just before the append. If not, it is forgotten and the
    // next chevauche rebuilds it. The storage is not compared here, since the append may have
    // moved it.
    if (m_feuille != &f || m_taille + 1 != f.fusions.size()) {
        m_feuille = nullptr;
        return;
    }
    // The old length is the new merge's place in the list.
    const Zone& z = f.fusions.back();
    const std::pair debut{z.ligne1, int(m_taille)};
    // Below all the others as a print adds them: at the end.
    m_debuts.insert(std::upper_bound(m_debuts.cbegin(), m_debuts.cend(), debut), debut);
    m_hauteur = std::max(m_hauteur, z.ligne2 - z.ligne1);
    m_donnees = f.fusions.constData();
    m_taille = f.fusions.size();
}

// Both limits, 1 and 409, are accepted.
void verifierTaillePolice(int taille)
{
    if (taille < 1 || taille > 409)
        echouer(QStringLiteral("Taille de police invalide : %1").arg(taille));
}

// A name made of blanks alone is refused; any other comes back exactly as given, surrounding
// spaces included.
QString nomPolice(const QString& nom)
{
    if (nom.trimmed().isEmpty())
        echouer(QStringLiteral("Nom de police vide."));
    return nom;
}

// Index 0 means no fill, which is a valid answer here, whereas policeParIndex refuses it. Any
// other colour is replaced by the palette's colour of its index.
std::optional<Couleur> fondParIndex(Couleur fond)
{
    const int index = indexCouleur(fond);
    if (index == 0)
        return std::nullopt;
    return couleurPalette(index);
}

Couleur policeParIndex(Couleur couleur)
{
    const int index = indexCouleur(couleur);
    if (index == 0)
        echouer(QStringLiteral("Une police a toujours une couleur."));
    return couleurPalette(index);
}

// Works on its own copy of the border, so a refused style or weight leaves the caller's border as
// it was. Without avecEpaisseur, Hauteur is not even read and the old weight stays.
Bordure bordure(Bordure b, const QVariant& Ligne, const QVariant& Hauteur, bool avecEpaisseur)
{
    static const QList<int> styles{1, -4115, -4118, -4119, 4, 5, 13, -4142};
    static const QList<int> epaisseurs{1, 2, -4138, 4};
    const int style = entier(Ligne);
    if (!styles.contains(style))
        echouer(QStringLiteral("Style de trait invalide : %1").arg(style));
    b.style = style;
    if (avecEpaisseur) {
        const int epaisseur = entier(Hauteur);
        if (!epaisseurs.contains(epaisseur))
            echouer(QStringLiteral("Épaisseur de trait invalide : %1").arg(epaisseur));
        b.epaisseur = epaisseur;
    }
    return b;
}

[[noreturn]] void alignementVerticalRefuse(int valeur)
{
    echouer(QStringLiteral("Alignement vertical invalide : %1").arg(valeur));
}

}  // namespace Excel::Composant

namespace {

// Keeps the colour as given, without passing through the palette; anything above 24 bits is
// refused, with the value in hexadecimal in the message.
Couleur couleurDirecte(Couleur couleur)
{
    if (couleur > 0xFFFFFF)
        echouer(QStringLiteral("Couleur invalide : %1").arg(couleur, 0, 16));
    return couleur;
}

// A range's edge as the borders of its cells: the outer edges on the cells along them, the
// inner ones on both sides of every inner line, the diagonals in every cell.
void bordureZone(const QString& RowCol, Bord bord, const QVariant& Ligne, const QVariant& Hauteur)
{
    Feuille& f = feuille();
    const Zone z = zoneUtile(f, reference(RowCol));
    // Line style first, then weight, each on the whole range.
    for (const bool epaisseur : {false, true}) {
        // Two passes make a refused weight stop only the second one: the line style is by then on
        // the whole range and stays there. A refused style stops at the first cell concerned,
        // before any border has changed.
        for (int l = z.ligne1; l <= z.ligne2; ++l) {
            for (int c = z.colonne1; c <= z.colonne2; ++c) {
                auto poser = [&](Bord b) {
                    surFormat(f.celluleModifiable(l, c).format,
                              [&](Format& format) { format.bordures[b] = bordure(format.bordures[b], Ligne, Hauteur, epaisseur); });
                };
                switch (bord) {
                case Gauche: if (c == z.colonne1) poser(Gauche); break;
                case Droite: if (c == z.colonne2) poser(Droite); break;
                case Haut: if (l == z.ligne1) poser(Haut); break;
                case Bas: if (l == z.ligne2) poser(Bas); break;
                // Over columns A to C, A takes a right border, B a left and a right one, C a left
                // one. A range of one column has no inner line and gets nothing.
                case InterieurVertical:
                    if (c > z.colonne1) poser(Gauche);
                    if (c < z.colonne2) poser(Droite);
                    break;
                case InterieurHorizontal:
                    if (l > z.ligne1) poser(Haut);
                    if (l < z.ligne2) poser(Bas);
                    break;
                // The diagonals land here, with no test of position.
                default: poser(bord); break;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Column widths from content

// The text a cell shows: a text's longest line, a number in its number format's decimals
// (thousands grouped when the format groups them).
QString texteAffiche(const Cellule& cellule)
{
    // Numbers are written with the default locale's separators, as their length is what counts
    // here.
    if (cellule.valeur.typeId() == QMetaType::Double) {
        const QString code = cellule.format->formatNombre;
        QLocale locale;
        if (code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            return locale.toString(cellule.valeur.toDouble(), 'g', 11);
        }
        // Decimals are the run of 0 and # right after the first point: "#,##0.00" gives 2, and its
        // comma before the point keeps the grouping. A code without a point gives 0 decimals.
        const int point = code.indexOf(u'.');
        int decimales = 0;
        while (point >= 0 && point + 1 + decimales < code.size() &&
               (code[point + 1 + decimales] == u'0' || code[point + 1 + decimales] == u'#'))
            ++decimales;
        const QString entiere = point >= 0 ? code.left(point) : code;
        // QLocale groups thousands by default, so grouping is switched off unless the part before
        // the point holds a comma or a space.
        if (!entiere.contains(u',') && !entiere.contains(u' '))
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(cellule.valeur.toDouble(), 'f', decimales);
    }
    QString plusLongue;
    for (const QString& ligne : decouperLignes(cellule.valeur.toString()))
        if (ligne.size() > plusLongue.size())
            plusLongue = ligne;
    return plusLongue;
}

// Width in characters of the standard font (Arial 10) that shows a cell's text: its length
// scaled by its font size, a little more in bold, and a character of margin.
double largeurContenu(const Cellule& cellule)
{
    // Ten characters in bold at size 12 give 10 × 1.2 × 1.1 + 1 = 14.2.
    const Police& p = cellule.format->police;
    return texteAffiche(cellule).size() * (p.taille / 10.0) * (p.gras ? 1.1 : 1.0) + 1.0;
}

}  // namespace

// =============================================================================================
// Format

void ZFormat::Police(const QString& Nom, bool Gras, bool Italic, int Taille, Excel::Couleur Couleur, Excel::Couleur Fond)
{
    // The order of the writes matters, because surFormat keeps those made before a refusal. A size
    // of 500 leaves the new name, italic and bold in place, and the old size, colour and fill.
    SansEchec([&] {
        surFormat(celluleActive().format, [&](Format& f) {
            f.police.nom = nomPolice(Nom);
            f.police.italique = Italic;
            f.police.gras = Gras;
            verifierTaillePolice(Taille);
            f.police.taille = Taille;
            f.police.couleur = policeParIndex(Couleur);
            f.fond = fondParIndex(Fond);
        });
    });
}

void ZFormat::PoliceSelection(const QString& RowCol, const QString& Nom, bool Gras, bool Italic, bool Soulign, int Taille,
                              Excel::Couleur Couleur, Excel::Couleur Fond)
{
    // The properties in order over the whole range: a refused one leaves the later ones unset.
    // Checked first, then written in one pass over the cells (a print styles every row).
    SansEchec([&] {
        // Checked outside the try: a refused name stops everything before any cell is touched.
        const QString nom = nomPolice(Nom);
        std::optional<int> taille;
        std::optional<Excel::Couleur> couleur;
        // The outer optional tells whether the fill is to be written at all, the inner one whether
        // there is a fill or none.
        std::optional<std::optional<Excel::Couleur>> fond;
        std::exception_ptr refus;
        // The first refusal skips the assignments after it, so their optionals stay empty and the
        // pass below leaves those properties alone. The font colour is taken as given here, while
        // the fill goes through the palette.
        try {
            verifierTaillePolice(Taille);
            taille = Taille;
            couleur = couleurDirecte(Couleur);
            fond = fondParIndex(Fond);
        } catch (const ErreurClasseur&) {
            refus = std::current_exception();
        }
        surZone(RowCol, [&](Format& f) {
            f.police.nom = nom;
            f.police.italique = Italic;
            f.police.gras = Gras;
            // Soulign only adds the underline; false leaves an existing one in place.
            if (Soulign)
                f.police.souligne = true;
            if (taille)
                f.police.taille = *taille;
            if (couleur)
                f.police.couleur = *couleur;
            if (fond)
                f.fond = *fond;
        });
        // Thrown again only once the cells are written, so that SansEchec still receives the
        // refusal.
        if (refus)
            std::rethrow_exception(refus);
    });
}

void ZFormat::Fond(Excel::Couleur Fond)
{
    SansEchec([&] { surFormat(celluleActive().format, [&](Format& f) { f.fond = fondParIndex(Fond); }); });
}

void ZFormat::FondSelection(const QString& RowCol, Excel::Couleur Fond)
{
    SansEchec([&] {
        // The colour is checked before the range is read. Unlike Fond, this keeps the colour as
        // given and always sets one, so it cannot remove a fill.
        const Excel::Couleur fond = couleurDirecte(Fond);
        surZone(RowCol, [&](Format& f) { f.fond = fond; });
    });
}

void ZFormat::BordureDroite(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureZone(RowCol, Droite, Ligne, Hauteur); });
}
void ZFormat::BordureGauche(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureZone(RowCol, Gauche, Ligne, Hauteur); });
}
void ZFormat::BordureHaut(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureZone(RowCol, Haut, Ligne, Hauteur); });
}
void ZFormat::BordureBas(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureZone(RowCol, Bas, Ligne, Hauteur); });
}
// Draws only the lines between rows: a range of one row is left unchanged.
void ZFormat::BordureHorizontale(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureZone(RowCol, InterieurHorizontal, Ligne, Hauteur); });
}
void ZFormat::BordureVerticale(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureZone(RowCol, InterieurVertical, Ligne, Hauteur); });
}
void ZFormat::BordureDiagonaleHaut(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureZone(RowCol, DiagonaleHaut, Ligne, Hauteur); });
}
void ZFormat::BordureDiagonaleBas(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureZone(RowCol, DiagonaleBas, Ligne, Hauteur); });
}

void ZFormat::AlignementHorizontaleDroite(const QString& RowCol)
{
    SansEchec([&] { surZone(RowCol, [](Format& f) { f.alignementH = AlignementH::Droite; }); });
}

void ZFormat::AlignementHorizontaleCentrer(const QString& RowCol)
{
    SansEchec([&] { surZone(RowCol, [](Format& f) { f.alignementH = AlignementH::Centre; }); });
}

void ZFormat::AlignementHorizontaleCentrerCellule(const QString& RowCol)
{
    SansEchec([&] {
        // The alignment goes on every cell before the merge, so a range one column wide is centred
        // and nothing more.
        surZone(RowCol, [](Format& f) { f.alignementH = AlignementH::Centre; });
        Feuille& f = feuille();
        const Zone z = zoneUtile(f, reference(RowCol));
        if (z.colonne1 == z.colonne2)
            return;
        // Each row becomes one merged cell that keeps the value of its first cell; merges it
        // overlaps are undone first. The merges near the range are looked up in the sorted table,
        // and nothing changes in the usual case of a range not merged yet: a printed quote
        // merges thousands of rows one by one.
        TableFusions& table = ouvert().fusions;
        if (table.chevauche(f, z)) {
            // An overlapping merge is removed whole, even where it extends beyond the range. The
            // places held in the table no longer match the list after that, hence oublier.
            f.fusions.removeIf([&](const Zone& m) { return m.chevauche(z); });
            table.oublier();
        }
        // B2:D3 becomes two merges, B2:D2 and B3:D3. If the table was just forgotten, ajoutee
        // leaves it so, and the next chevauche indexes the list once.
        for (int l = z.ligne1; l <= z.ligne2; ++l) {
            f.fusions.append(Zone{l, z.colonne1, l, z.colonne2});
            table.ajoutee(f);
            // Columns after the first lose their value but keep their cell and its format.
            for (int c = z.colonne1 + 1; c <= z.colonne2; ++c)
                if (auto it = f.cellules.find(Feuille::cle(l, c)); it != f.cellules.end())
                    it->valeur.clear();
        }
    });
}

void ZFormat::AlignementHorizontaleGauche(const QString& RowCol)
{
    SansEchec([&] { surZone(RowCol, [](Format& f) { f.alignementH = AlignementH::Gauche; }); });
}

// Always refused: the range is not read and no cell is created or changed.
void ZFormat::AlignementVerticaleDroite(const QString&)
{
    SansEchec([] { alignementVerticalRefuse(-4152); });
}

void ZFormat::AlignementVerticaleCentrer(const QString& RowCol)
{
    SansEchec([&] { surZone(RowCol, [](Format& f) { f.alignementV = AlignementV::Centre; }); });
}

void ZFormat::AlignementVerticaleGauche(const QString&)
{
    SansEchec([] { alignementVerticalRefuse(-4131); });
}

void ZFormat::AlignementVerticaleHaut(const QString& RowCol)
{
    SansEchec([&] { surZone(RowCol, [](Format& f) { f.alignementV = AlignementV::Haut; }); });
}

void ZFormat::AlignementPlusieurLigne(const QString& RowCol, bool Valeur)
{
    SansEchec([&] { surZone(RowCol, [&](Format& f) { f.retourALaLigne = Valeur; }); });
}

void ZFormat::ColonneLargeur(const QString& RowCol, int Largeur)
{
    SansEchec([&] {
        Feuille& f = feuille();
        // Widths belong to columns, so the reference is used without zoneUtile: "A:C" sets all
        // three columns even on an empty sheet. The check comes before the loop, so a refused
        // width changes none.
        const Zone z = reference(RowCol).zone;
        if (Largeur < 0 || Largeur > 255)
            echouer(QStringLiteral("Largeur de colonne invalide : %1").arg(Largeur));
        for (int c = z.colonne1; c <= z.colonne2; ++c)
            f.largeurs[c] = Largeur;
    });
}

void ZFormat::ColonneLargeurAuto(const QString& RowCol)
{
    SansEchec([&] {
        Feuille& f = feuille();
        const Zone z = reference(RowCol).zone;
        // Whole columns, as the spreadsheet fits them: merged cells do not count, and a column
        // without content goes back to the standard width.
        // The merged cells of these columns, looked up once (a printed quote has thousands).
        QSet<qint64> fusionnees;
        // Only the part of each merge inside the requested columns is recorded, by cell key.
        for (const Zone& m : f.fusions)
            for (int l = m.ligne1; l <= m.ligne2; ++l)
                for (int c = std::max(m.colonne1, z.colonne1); c <= std::min(m.colonne2, z.colonne2); ++c)
                    fusionnees.insert(Feuille::cle(l, c));
        QMap<int, double> largeurs;
        for (auto it = f.cellules.cbegin(); it != f.cellules.cend(); ++it) {
            // The remainder of a cell's key by the number of columns is its column.
            const int c = int(it.key() % kColonnes);
            // Cells created only to carry a format have a null value and do not widen the column.
            if (c < z.colonne1 || c > z.colonne2 || it->valeur.isNull() || fusionnees.contains(it.key()))
                continue;
            // The widest cell wins, capped at 255, the largest width ColonneLargeur accepts.
            largeurs[c] = std::max(largeurs.value(c), std::min(largeurContenu(*it), 255.0));
        }
        for (int c = z.colonne1; c <= z.colonne2; ++c) {
            if (largeurs.contains(c))
                f.largeurs[c] = largeurs.value(c);
            else
                f.largeurs.remove(c);
        }
    });
}

void ZFormat::ColonneCacher(const QString& RowCol, bool Afficher)
{
    SansEchec([&] {
        Feuille& f = feuille();
        const Zone z = reference(RowCol).zone;
        // Afficher set to true puts the columns in the hidden list, false takes them out. Removing
        // first keeps a column from being listed twice when the call is repeated.
        for (int c = z.colonne1; c <= z.colonne2; ++c) {
            f.colonnesMasquees.removeAll(c);
            if (Afficher)
                f.colonnesMasquees.append(c);
        }
    });
}

void ZFormat::LigneHauteur(const QString& RowCol, int Hauteur)
{
    SansEchec([&] {
        Feuille& f = feuille();
        // One height is stored per row, so the zone is limited by zoneUtile, where ColonneLargeur
        // takes the reference as it is.
        const Zone z = zoneUtile(f, reference(RowCol));
        if (Hauteur < 0 || Hauteur > 409)
            echouer(QStringLiteral("Hauteur de ligne invalide : %1").arg(Hauteur));
        for (int l = z.ligne1; l <= z.ligne2; ++l)
            f.hauteurs[l] = Hauteur;
    });
}

void ZFormat::LigneHauteurAuto(const QString& RowCol)
{
    // A row without a height of its own fits its content.
    SansEchec([&] {
        Feuille& f = feuille();
        const Zone z = reference(RowCol).zone;
        // The stored heights are walked, not the rows of the range, so a reference to whole
        // columns costs no more than the heights there are.
        f.hauteurs.removeIf([&](auto it) { return it.key() >= z.ligne1 && it.key() <= z.ligne2; });
    });
}

void ZFormat::LigneCacher(const QString& RowCol, bool Afficher)
{
    SansEchec([&] {
        Feuille& f = feuille();
        const Zone z = zoneUtile(f, reference(RowCol));
        // As in ColonneCacher, true hides the rows and false shows them, each row being listed at
        // most once.
        for (int l = z.ligne1; l <= z.ligne2; ++l) {
            f.lignesMasquees.removeAll(l);
            if (Afficher)
                f.lignesMasquees.append(l);
        }
    });
}

void ZFormat::FormaterCellule(const QString& RowCol, const QString& Formatage)
{
    SansEchec([&] {
        // An empty code resets the cells to "General", which texteAffiche treats apart; other
        // codes are stored unchecked.
        const QString code = Formatage.isEmpty() ? QStringLiteral("General") : Formatage;
        surZone(RowCol, [&](Format& f) { f.formatNombre = code; });
    });
}

void ZFormat::Verouiller(const QString& RowCol, bool Valeur)
{
    SansEchec([&] { surZone(RowCol, [&](Format& f) { f.verrouille = Valeur; }); });
}

void ZFormat::VerouillerSelection(bool Valeur)
{
    // Acts on the active cell alone, whatever the extent of the selection.
    SansEchec([&] { surFormat(celluleActive().format, [&](Format& f) { f.verrouille = Valeur; }); });
}

void ZFormat::CacherFormule(const QString& RowCol, bool Valeur)
{
    SansEchec([&] { surZone(RowCol, [&](Format& f) { f.formuleMasquee = Valeur; }); });
}

void ZFormat::CacherFormuleSelection(bool Valeur)
{
    // Like VerouillerSelection, this reaches only the active cell; CacherFormule is the one that
    // covers a range.
    SansEchec([&] { surFormat(celluleActive().format, [&](Format& f) { f.formuleMasquee = Valeur; }); });
}
