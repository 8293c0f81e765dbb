// The spreadsheet component: the workbook's named styles.
#include "excel/MSExcel.h"

#include "excel/MSExcelInterne.h"
#include "util/Garde.h"

using namespace Excel;
using namespace Excel::Composant;

namespace {

// Ajouter also calls this, so that "normal" or "NORMAL" cannot be created beside the built-in
// style.
bool estNormal(const QString& nom)
{
    return nom.compare(QLatin1String("Normal"), Qt::CaseInsensitive) == 0;
}

// The style's name as the workbook spells it. The built-in style "Normal" is always there.
QString nomStyle(const Classeur& c, const QString& nom)
{
    const QString cle = cleExistante(c.styles, nom);
    if (!cle.isEmpty())
        return cle;
    // Reached while the workbook does not hold "Normal" yet; the fixed spelling becomes its key at
    // its first change.
    if (estNormal(nom))
        return QStringLiteral("Normal");
    echouer(QStringLiteral("Style inconnu : %1").arg(nom));
}

// Kept in the workbook from its first change; "Normal" starts with the default format.
StyleNomme& styleNomme(const QVariant& LeStyle)
{
    Classeur& c = classeur();
    // An unknown name has already been refused by nomStyle, so the insertion that operator[] makes
    // for a missing key can only concern "Normal".
    return c.styles[nomStyle(c, LeStyle.toString())];
}

// Shared by the eight border methods, which differ only by the edge they pass. Other edges of the
// style are kept: a right border followed by a top one leaves both.
void bordureStyle(const QVariant& LeStyle, Bord bord, const QVariant& Ligne, const QVariant& Hauteur)
{
    StyleNomme& s = styleNomme(LeStyle);
    s.inclutBordure = true;
    Bordure& b = s.format.bordures[bord];
    // The colour restarts from palette entry 1 at each call, so the edge's former colour is not
    // what bordure receives.
    b.couleur = couleurPalette(1);
    b = bordure(b, Ligne, Hauteur);
}

// Only the horizontal value changes, but the flag covers three properties: once it is set,
// appliquerStyle also copies the style's vertical alignment and line wrapping into the cell.
void alignementStyle(const QVariant& LeStyle, AlignementH valeur)
{
    StyleNomme& s = styleNomme(LeStyle);
    s.inclutAlignement = true;
    s.format.alignementH = valeur;
}

}  // namespace

namespace Excel::Composant {

// Copies into the cell the families of properties the style includes and leaves the others as they
// are: a style without inclutNombre keeps the cell's number format. The values are copied, so a
// style changed afterwards has to be applied again for the cell to take the change.
void appliquerStyle(Cellule& cellule, const QString& nom)
{
    const Classeur& c = classeur();
    const QString cle = nomStyle(c, nom);
    // value() inserts nothing: a "Normal" never changed gives a default StyleNomme here and stays
    // out of the workbook.
    const StyleNomme s = c.styles.value(cle);
    surFormat(cellule.format, [&](Format& f) {
        if (s.inclutNombre)
            f.formatNombre = s.format.formatNombre;
        if (s.inclutPolice)
            f.police = s.format.police;
        if (s.inclutAlignement) {
            f.alignementH = s.format.alignementH;
            f.alignementV = s.format.alignementV;
            f.retourALaLigne = s.format.retourALaLigne;
        }
        // All the edges are replaced together, so borders the cell had on edges the style leaves
        // blank do not survive.
        if (s.inclutBordure)
            f.bordures = s.format.bordures;
        if (s.inclutMotifs)
            f.fond = s.format.fond;
        if (s.inclutProtection) {
            f.verrouille = s.format.verrouille;
            f.formuleMasquee = s.format.formuleMasquee;
        }
        // The name is recorded in the workbook's spelling, even when the style includes no family
        // at all.
        f.style = cle;
    });
}

}  // namespace Excel::Composant

// =============================================================================================
// Style

void ZStyle::Ajouter(const QVariant& LeStyle)
{
    SansEchec([&] {
        Classeur& c = classeur();
        const QString nom = LeStyle.toString();
        // Trimming serves this test only; a name with blanks around it is stored with them.
        if (nom.trimmed().isEmpty())
            echouer(QStringLiteral("Nom de style vide."));
        // "Normal" is tested apart because the workbook may not hold it yet. Both refusals come
        // before the insertion, so a refused name leaves the styles unchanged.
        if (!cleExistante(c.styles, nom).isEmpty() || estNormal(nom))
            echouer(QStringLiteral("Le style existe déjà : %1").arg(nom));
        // Based on the built-in style's default format, every family of properties included.
        StyleNomme s;
        s.inclutNombre = s.inclutPolice = s.inclutAlignement = true;
        s.inclutBordure = s.inclutMotifs = s.inclutProtection = true;
        // The spelling given here is the one nomStyle returns later, whatever letter case the
        // callers use.
        c.styles.insert(nom, s);
    });
}

// Sets the font and the background in one call, which is why two families are switched on:
// applying the style then replaces the cell's whole font and its fill.
void ZStyle::Police(const QVariant& LeStyle, const QVariant& Police, bool Gras, bool Italic, int Taille,
                    Excel::Couleur Couleur, Excel::Couleur Fond)
{
    SansEchec([&] {
        StyleNomme& s = styleNomme(LeStyle);
        s.inclutMotifs = true;
        s.inclutPolice = true;
        s.format.police.nom = nomPolice(Police.toString());
        s.format.police.italique = Italic;
        s.format.police.gras = Gras;
        // The size is checked before it is stored in the style.
        verifierTaillePolice(Taille);
        s.format.police.taille = Taille;
        // The two colours are indexes, each translated by its own function: the same index need
        // not mean the same colour for text and for background.
        s.format.police.couleur = policeParIndex(Couleur);
        s.format.fond = fondParIndex(Fond);
    });
}

void ZStyle::BordureDroite(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureStyle(LeStyle, Droite, Ligne, Hauteur); });
}
void ZStyle::BordureGauche(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureStyle(LeStyle, Gauche, Ligne, Hauteur); });
}
void ZStyle::BordureHaut(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureStyle(LeStyle, Haut, Ligne, Hauteur); });
}
void ZStyle::BordureBas(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureStyle(LeStyle, Bas, Ligne, Hauteur); });
}
// The inner horizontal edge is stored apart from Haut and Bas: setting it changes neither of them.
void ZStyle::BordureHorizontale(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureStyle(LeStyle, InterieurHorizontal, Ligne, Hauteur); });
}
void ZStyle::BordureVerticale(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureStyle(LeStyle, InterieurVertical, Ligne, Hauteur); });
}
void ZStyle::BordureDiagonaleHaut(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureStyle(LeStyle, DiagonaleHaut, Ligne, Hauteur); });
}
void ZStyle::BordureDiagonaleBas(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur)
{
    SansEchec([&] { bordureStyle(LeStyle, DiagonaleBas, Ligne, Hauteur); });
}

void ZStyle::AlignementHorizontaleDroite(const QVariant& LeStyle)
{
    SansEchec([&] { alignementStyle(LeStyle, AlignementH::Droite); });
}

void ZStyle::AlignementHorizontaleCentrer(const QVariant& LeStyle)
{
    SansEchec([&] { alignementStyle(LeStyle, AlignementH::Centre); });
}

// A value distinct from AlignementH::Centre: the text is centred across the selected cells, not
// within its own.
void ZStyle::AlignementHorizontaleCentrerCellule(const QVariant& LeStyle)
{
    SansEchec([&] { alignementStyle(LeStyle, AlignementH::CentreSurSelection); });
}

void ZStyle::AlignementHorizontaleGauche(const QVariant& LeStyle)
{
    SansEchec([&] { alignementStyle(LeStyle, AlignementH::Gauche); });
}

// styleNomme comes first, so an unknown style is reported before the alignment value. The
// alignment family is switched on, but nothing here assigns alignementV.
void ZStyle::AlignementVerticaleDroite(const QVariant& LeStyle)
{
    SansEchec([&] {
        styleNomme(LeStyle).inclutAlignement = true;
        alignementVerticalRefuse(-4152);
    });
}

// The horizontal alignment already in the style stays; both directions share the inclutAlignement
// flag.
void ZStyle::AlignementVerticaleCentrer(const QVariant& LeStyle)
{
    SansEchec([&] {
        StyleNomme& s = styleNomme(LeStyle);
        s.inclutAlignement = true;
        s.format.alignementV = AlignementV::Centre;
    });
}

void ZStyle::AlignementVerticaleGauche(const QVariant& LeStyle)
{
    SansEchec([&] {
        styleNomme(LeStyle).inclutAlignement = true;
        alignementVerticalRefuse(-4131);
    });
}

void ZStyle::AlignementVerticaleHaut(const QVariant& LeStyle)
{
    SansEchec([&] {
        StyleNomme& s = styleNomme(LeStyle);
        s.inclutAlignement = true;
        s.format.alignementV = AlignementV::Haut;
    });
}

void ZStyle::AlignementPlusieurLigne(const QVariant& LeStyle, bool Valeur)
{
    SansEchec([&] { styleNomme(LeStyle).format.retourALaLigne = Valeur; });
}

// The format is stored as the text received, with no check at this point; a variant that has no
// text form gives an empty string.
void ZStyle::FormaterCellule(const QVariant& LeStyle, const QVariant& Formatage)
{
    SansEchec([&] {
        StyleNomme& s = styleNomme(LeStyle);
        s.inclutNombre = true;
        s.format.formatNombre = Formatage.toString();
    });
}

// Locking and formula hiding share one flag. After this call, applying the style also writes its
// current formuleMasquee into the cell, and CacherFormule likewise brings verrouille along.
void ZStyle::Verouiller(const QVariant& LeStyle, bool Valeur)
{
    SansEchec([&] {
        StyleNomme& s = styleNomme(LeStyle);
        s.inclutProtection = true;
        s.format.verrouille = Valeur;
    });
}

void ZStyle::CacherFormule(const QVariant& LeStyle, bool Valeur)
{
    SansEchec([&] {
        StyleNomme& s = styleNomme(LeStyle);
        s.inclutProtection = true;
        s.format.formuleMasquee = Valeur;
    });
}
