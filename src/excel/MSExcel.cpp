#include "excel/MSExcel.h"

#include "excel/Biff8.h"
#include "excel/ErreurClasseur.h"
#include "excel/FichierClasseur.h"
#include "excel/ReferenceA1.h"
#include "platform/ListFile.h"
#include "util/Garde.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <list>
#include <numeric>

using namespace Excel;

namespace {

// The grid of a worksheet.
constexpr int kLignes = grilleXlsx.lignes;
constexpr int kColonnes = grilleXlsx.colonnes;
// A block of more cells than this is refused rather than filled cell by cell.
constexpr qint64 kCellulesMax = qint64(1) << 22;

enum class Type { Aucun, Xls, Xlsx };

struct ClasseurOuvert {
    Classeur classeur;
    QString nom;          // "Classeur1" until saved, then the file's name
    QString repertoire;   // the file's folder, empty when never saved
    Type type = Type::Aucun;
};

// One started application: its open workbooks, the last of them active as after a
// spreadsheet's "new" or "open".
struct Application {
    std::list<ClasseurOuvert> classeurs;
    ClasseurOuvert* actif = nullptr;
    int nouveaux = 0;          // for the names Classeur1, Classeur2...
    bool visible = false;
    bool referenceA1 = true;
};

// Every application started lives to the end of the program, as a started spreadsheet stays
// open for the user; the handle is the one started last, or none.
std::list<Application>& applications()
{
    static std::list<Application> liste;
    return liste;
}
Application* poignee = nullptr;

[[noreturn]] void echouer(const QString& raison)
{
    throw ErreurClasseur(raison);
}

Application& application()
{
    if (!poignee)
        echouer(QStringLiteral("Aucune application de tableur n'est ouverte."));
    return *poignee;
}

ClasseurOuvert& ouvert()
{
    Application& app = application();
    if (!app.actif)
        echouer(QStringLiteral("Aucun classeur n'est ouvert."));
    return *app.actif;
}

Classeur& classeur()
{
    return ouvert().classeur;
}

Feuille& feuille()
{
    Classeur& c = classeur();
    if (c.feuilleActive < 0 || c.feuilleActive >= c.feuilles.size())
        echouer(QStringLiteral("Aucune feuille n'est active."));
    return c.feuilles[c.feuilleActive];
}

Cellule& celluleActive()
{
    Feuille& f = feuille();
    return f.celluleModifiable(f.ligneActive, f.colonneActive);
}

// ---------------------------------------------------------------------------------------------
// References

// A RowCol argument as a block of the sheet.
struct ReferenceRowCol {
    Zone zone;
    bool colonnesEntieres = false;   // "A:Z"
    bool lignesEntieres = false;     // "3:5"
};

// The corners may come in any order: "F9:A1" is "A1:F9".
std::optional<ReferenceRowCol> lireReference(const QString& texte)
{
    const auto plage = lirePlageA1(texte, grilleXlsx);
    if (!plage)
        return std::nullopt;
    const CoinA1& a = plage->premier;
    const CoinA1& b = plage->dernier;
    ReferenceRowCol r;
    if (a.ligne && a.colonne) {
        r.zone = {std::min(*a.ligne, *b.ligne), std::min(*a.colonne, *b.colonne), std::max(*a.ligne, *b.ligne),
                  std::max(*a.colonne, *b.colonne)};
    } else if (a.colonne) {
        r.zone = {0, std::min(*a.colonne, *b.colonne), kLignes - 1, std::max(*a.colonne, *b.colonne)};
        r.colonnesEntieres = true;
    } else {
        r.zone = {std::min(*a.ligne, *b.ligne), 0, std::max(*a.ligne, *b.ligne), kColonnes - 1};
        r.lignesEntieres = true;
    }
    return r;
}

// The key of a name or style as the workbook spells it, whatever the case of nom; empty when
// there is none.
template <typename Table>
QString cleExistante(const Table& table, const QString& nom)
{
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        if (it.key().compare(nom, Qt::CaseInsensitive) == 0)
            return it.key();
    return {};
}

// An "A1" reference, or a name of the workbook whose reference text reads as one ("A:Z",
// "=Feuil1!$A$1:$F$9").
ReferenceRowCol reference(const QString& texte)
{
    if (const auto r = lireReference(texte))
        return *r;
    const Classeur& c = classeur();
    const QString nom = cleExistante(c.noms, texte);
    if (!nom.isEmpty()) {
        QString cible = c.noms.value(nom);
        if (cible.startsWith(u'='))
            cible.remove(0, 1);
        cible = cible.mid(cible.lastIndexOf(u'!') + 1);
        if (const auto r = lireReference(cible))
            return *r;
    }
    echouer(QStringLiteral("Référence invalide : %1").arg(texte));
}

// The zone an operation works on: whole columns and rows stop at the sheet's last row and
// column holding a cell, so that "A:A" formats the cells there are rather than a million.
Zone zoneUtile(const Feuille& f, const ReferenceRowCol& r)
{
    Zone z = r.zone;
    if (r.colonnesEntieres || r.lignesEntieres) {
        int derniereLigne = -1, derniereColonne = -1;
        for (auto it = f.cellules.cbegin(); it != f.cellules.cend(); ++it) {
            derniereLigne = std::max(derniereLigne, int(it.key() / kColonnes));
            derniereColonne = std::max(derniereColonne, int(it.key() % kColonnes));
        }
        if (r.colonnesEntieres)
            z.ligne2 = derniereLigne;
        if (r.lignesEntieres)
            z.colonne2 = derniereColonne;
    }
    if (qint64(z.ligne2 - z.ligne1 + 1) * (z.colonne2 - z.colonne1 + 1) > kCellulesMax)
        echouer(QStringLiteral("Zone trop grande : %1 cellules.").arg(qint64(z.ligne2 - z.ligne1 + 1) * (z.colonne2 - z.colonne1 + 1)));
    return z;
}

// Runs one property write on every cell of the range; a cell without content is created to
// carry the format.
template <typename Ecriture>
void surZone(const QString& RowCol, Ecriture&& ecriture)
{
    Feuille& f = feuille();
    const Zone z = zoneUtile(f, reference(RowCol));
    for (int l = z.ligne1; l <= z.ligne2; ++l)
        for (int c = z.colonne1; c <= z.colonne2; ++c)
            ecriture(f.celluleModifiable(l, c).format);
}

void selectionner(const QString& RowCol)
{
    const ReferenceRowCol r = reference(RowCol);
    Feuille& f = feuille();
    f.ligneActive = r.zone.ligne1;
    f.colonneActive = r.zone.colonne1;
}

// ---------------------------------------------------------------------------------------------
// Values

// A text as typed: a number in the user's notation becomes a number, the rest stays text, so
// that nothing ever becomes a formula; the empty text empties the cell.
QVariant valeurSaisie(const QString& texte)
{
    if (texte.isEmpty())
        return {};
    if (texte.size() > 32767)
        echouer(QStringLiteral("Texte trop long pour une cellule."));
    bool nombre = false;
    const double valeur = QLocale().toDouble(texte, &nombre);
    if (nombre && std::isfinite(valeur))
        return valeur;
    return texte;
}

int entier(const QVariant& v)
{
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok)
        echouer(QStringLiteral("Nombre attendu : %1").arg(v.toString()));
    return n;
}

void verifierTaillePolice(int taille)
{
    if (taille < 1 || taille > 409)
        echouer(QStringLiteral("Taille de police invalide : %1").arg(taille));
}

QString nomPolice(const QString& nom)
{
    if (nom.trimmed().isEmpty())
        echouer(QStringLiteral("Nom de police vide."));
    return nom;
}

// A colour given through the colour index table: the palette's colour of its index.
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

Couleur couleurDirecte(Couleur couleur)
{
    if (couleur > 0xFFFFFF)
        echouer(QStringLiteral("Couleur invalide : %1").arg(couleur, 0, 16));
    return couleur;
}

Bordure bordure(Bordure b, const QVariant& Ligne, const QVariant& Hauteur, bool avecEpaisseur = true)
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

// A range's edge as the borders of its cells: the outer edges on the cells along them, the
// inner ones on both sides of every inner line, the diagonals in every cell.
void bordureZone(const QString& RowCol, Bord bord, const QVariant& Ligne, const QVariant& Hauteur)
{
    Feuille& f = feuille();
    const Zone z = zoneUtile(f, reference(RowCol));
    // Line style first, then weight, each on the whole range.
    for (const bool epaisseur : {false, true}) {
        for (int l = z.ligne1; l <= z.ligne2; ++l) {
            for (int c = z.colonne1; c <= z.colonne2; ++c) {
                auto poser = [&](Bord b) {
                    auto& cible = f.celluleModifiable(l, c).format.bordures[b];
                    cible = bordure(cible, Ligne, Hauteur, epaisseur);
                };
                switch (bord) {
                case Gauche: if (c == z.colonne1) poser(Gauche); break;
                case Droite: if (c == z.colonne2) poser(Droite); break;
                case Haut: if (l == z.ligne1) poser(Haut); break;
                case Bas: if (l == z.ligne2) poser(Bas); break;
                case InterieurVertical:
                    if (c > z.colonne1) poser(Gauche);
                    if (c < z.colonne2) poser(Droite);
                    break;
                case InterieurHorizontal:
                    if (l > z.ligne1) poser(Haut);
                    if (l < z.ligne2) poser(Bas);
                    break;
                default: poser(bord); break;
                }
            }
        }
    }
}

// Excel's vertical alignment takes neither -4152 nor -4131 (its horizontal right and left):
// the write is refused and nothing changes.
[[noreturn]] void alignementVerticalRefuse(int valeur)
{
    echouer(QStringLiteral("Alignement vertical invalide : %1").arg(valeur));
}

// ---------------------------------------------------------------------------------------------
// Named styles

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
    if (estNormal(nom))
        return QStringLiteral("Normal");
    echouer(QStringLiteral("Style inconnu : %1").arg(nom));
}

// Kept in the workbook from its first change; "Normal" starts with the default format.
StyleNomme& styleNomme(const QVariant& LeStyle)
{
    Classeur& c = classeur();
    return c.styles[nomStyle(c, LeStyle.toString())];
}

// A cell takes a style: the families of properties that the style includes, and its name.
// A later change of the style is not carried to the cells that took it before.
void appliquerStyle(Cellule& cellule, const QString& nom)
{
    const Classeur& c = classeur();
    const QString cle = nomStyle(c, nom);
    const StyleNomme s = c.styles.value(cle);
    Format& f = cellule.format;
    if (s.inclutNombre)
        f.formatNombre = s.format.formatNombre;
    if (s.inclutPolice)
        f.police = s.format.police;
    if (s.inclutAlignement) {
        f.alignementH = s.format.alignementH;
        f.alignementV = s.format.alignementV;
        f.retourALaLigne = s.format.retourALaLigne;
    }
    if (s.inclutBordure)
        f.bordures = s.format.bordures;
    if (s.inclutMotifs)
        f.fond = s.format.fond;
    if (s.inclutProtection) {
        f.verrouille = s.format.verrouille;
        f.formuleMasquee = s.format.formuleMasquee;
    }
    f.style = cle;
}

void bordureStyle(const QVariant& LeStyle, Bord bord, const QVariant& Ligne, const QVariant& Hauteur)
{
    StyleNomme& s = styleNomme(LeStyle);
    s.inclutBordure = true;
    Bordure& b = s.format.bordures[bord];
    b.couleur = couleurPalette(1);
    b = bordure(b, Ligne, Hauteur);
}

void alignementStyle(const QVariant& LeStyle, AlignementH valeur)
{
    StyleNomme& s = styleNomme(LeStyle);
    s.inclutAlignement = true;
    s.format.alignementH = valeur;
}

// ---------------------------------------------------------------------------------------------
// Rows and columns

enum class Axe { Lignes, Colonnes };

// Gives every cell, size, hidden mark of the sheet its new row (or column) index; -1 drops it.
template <typename Nouveau>
void renumeroter(Feuille& f, Axe axe, Nouveau&& nouveau)
{
    QMap<qint64, Cellule> cellules;
    for (auto it = f.cellules.cbegin(); it != f.cellules.cend(); ++it) {
        int l = int(it.key() / kColonnes), c = int(it.key() % kColonnes);
        int& i = axe == Axe::Lignes ? l : c;
        i = nouveau(i);
        if (i >= 0)
            cellules.insert(Feuille::cle(l, c), *it);
    }
    f.cellules = cellules;
    QMap<int, double>& tailles = axe == Axe::Lignes ? f.hauteurs : f.largeurs;
    QMap<int, double> nouvellesTailles;
    for (auto it = tailles.cbegin(); it != tailles.cend(); ++it)
        if (const int i = nouveau(it.key()); i >= 0)
            nouvellesTailles.insert(i, *it);
    tailles = nouvellesTailles;
    QList<int>& masques = axe == Axe::Lignes ? f.lignesMasquees : f.colonnesMasquees;
    QList<int> nouveauxMasques;
    for (const int i : masques)
        if (const int n = nouveau(i); n >= 0)
            nouveauxMasques.append(n);
    masques = nouveauxMasques;
}

// The rows (or columns) debut to fin go; those after move up (or left), merges shrink.
void supprimer(Feuille& f, Axe axe, int debut, int fin)
{
    const int n = fin - debut + 1;
    renumeroter(f, axe, [&](int i) { return i < debut ? i : i > fin ? i - n : -1; });
    QList<Zone> fusions;
    for (Zone z : f.fusions) {
        int& a = axe == Axe::Lignes ? z.ligne1 : z.colonne1;
        int& b = axe == Axe::Lignes ? z.ligne2 : z.colonne2;
        a = a < debut ? a : a > fin ? a - n : debut;
        b = b < debut ? b : b > fin ? b - n : debut - 1;
        if (a <= b && !(z.ligne1 == z.ligne2 && z.colonne1 == z.colonne2))
            fusions.append(z);
    }
    f.fusions = fusions;
}

// A row (or column) is inserted at position; those from there move down (or right), and a
// merge that spans the position grows.
void inserer(Feuille& f, Axe axe, int position)
{
    const int dernier = (axe == Axe::Lignes ? kLignes : kColonnes) - 1;
    for (auto it = f.cellules.cbegin(); it != f.cellules.cend(); ++it)
        if ((axe == Axe::Lignes ? it.key() / kColonnes : it.key() % kColonnes) == dernier && !it->valeur.isNull())
            echouer(QStringLiteral("Des cellules non vides sortiraient de la feuille."));
    auto nouveau = [&](int i) { return i < position ? i : i < dernier ? i + 1 : -1; };
    renumeroter(f, axe, nouveau);
    QList<Zone> fusions;
    for (Zone z : f.fusions) {
        int& a = axe == Axe::Lignes ? z.ligne1 : z.colonne1;
        int& b = axe == Axe::Lignes ? z.ligne2 : z.colonne2;
        if (a >= position)
            ++a;
        if (b >= position)
            b = std::min(b + 1, dernier);
        if (a <= dernier)
            fusions.append(z);
    }
    f.fusions = fusions;
}

// ---------------------------------------------------------------------------------------------
// Column widths from content

// The text a cell shows: a text's longest line, a number in its number format's decimals
// (thousands grouped when the format groups them).
QString texteAffiche(const Cellule& cellule)
{
    if (cellule.valeur.typeId() == QMetaType::Double) {
        const QString code = cellule.format.formatNombre;
        QLocale locale;
        if (code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            return locale.toString(cellule.valeur.toDouble(), 'g', 11);
        }
        const int point = code.indexOf(u'.');
        int decimales = 0;
        while (point >= 0 && point + 1 + decimales < code.size() &&
               (code[point + 1 + decimales] == u'0' || code[point + 1 + decimales] == u'#'))
            ++decimales;
        const QString entiere = point >= 0 ? code.left(point) : code;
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
    const Police& p = cellule.format.police;
    return texteAffiche(cellule).size() * (p.taille / 10.0) * (p.gras ? 1.1 : 1.0) + 1.0;
}

// ---------------------------------------------------------------------------------------------
// Sorting

// The spreadsheet's ascending order: numbers, then texts without regard to case, then
// booleans; empty keys last in either direction.
int rang(const QVariant& v)
{
    if (v.isNull())
        return 3;
    switch (v.typeId()) {
    case QMetaType::Double: return 0;
    case QMetaType::Bool: return 2;
    default: return 1;
    }
}

int comparer(const QVariant& a, const QVariant& b)
{
    if (rang(a) != rang(b))
        return rang(a) < rang(b) ? -1 : 1;
    switch (rang(a)) {
    case 0: return a.toDouble() < b.toDouble() ? -1 : a.toDouble() > b.toDouble() ? 1 : 0;
    case 1: return a.toString().compare(b.toString(), Qt::CaseInsensitive);
    case 2: return int(a.toBool()) - int(b.toBool());
    default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Files

const ClasseurOuvert& enregistrerSous(const QVariant& Document, const QVariant& MotDePasse, Type type)
{
    ClasseurOuvert& o = ouvert();
    // The files are written without encryption: a workbook meant to be protected by a
    // password is not written at all rather than written open.
    if (!MotDePasse.toString().isEmpty())
        echouer(QStringLiteral("Les classeurs ne sont pas chiffrés."));
    const QString nom = Document.toString();
    if (nom.isEmpty())
        echouer(QStringLiteral("Nom de fichier vide."));
    const QFileInfo fichier(nom);
    const QString chemin = fichier.absoluteFilePath();
    // Not deleted first: the writers replace the file whole, so a save that fails keeps the
    // file that was there, and the folder never lacks it.
    if (type == Type::Xlsx)
        ecrireXlsx(o.classeur, chemin);
    else
        ecrireXls(o.classeur, chemin);
    o.nom = fichier.fileName();
    o.repertoire = QDir::toNativeSeparators(fichier.absolutePath());
    o.type = type;
    return o;
}

void ecrire(const ClasseurOuvert& o)
{
    const QString chemin = QDir(o.repertoire).filePath(o.nom);
    if (o.type == Type::Xlsx)
        ecrireXlsx(o.classeur, chemin);
    else
        ecrireXls(o.classeur, chemin);
}

}  // namespace

// =============================================================================================
// The colour index table

namespace Excel {

int indexCouleur(Couleur couleur)
{
    static const QList<Couleur> table{0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                      0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080, 0x808000,
                                      0x800080, 0x008080, 0xC0C0C0, 0x808080, 0xA6CAF0, 0xFF7C3E};
    if (couleur == aucune)
        return 0;
    const qsizetype i = table.indexOf(couleur);
    return i >= 0 ? int(i) + 1 : 37;
}

Couleur couleurPalette(int index)
{
    // The spreadsheet's default palette, as the ".xls" files carry it.
    const Biff8::PaletteCouleurs& palette = Biff8::paletteParDefaut();
    if (index == 0)
        return aucune;
    if (index < 1 || index > int(palette.size()))
        echouer(QStringLiteral("Indice de couleur invalide : %1").arg(index));
    return palette[index - 1];
}

}  // namespace Excel

// =============================================================================================
// TMSExcel

TMSExcel::TMSExcel(QObject* Owner) : QObject(Owner) {}

TMSExcel::~TMSExcel() = default;

void TMSExcel::OuvrirMSExcel()
{
    SansEchec([] {
        applications().emplace_back();
        poignee = &applications().back();
    });
}

void TMSExcel::FermerMSExcel()
{
    SansEchec([] {
        Application* app = &application();
        applications().remove_if([app](const Application& a) { return &a == app; });
        poignee = nullptr;
    });
}

void TMSExcel::Show()
{
    SansEchec([] { application().visible = true; });
}

void TMSExcel::Hide()
{
    SansEchec([] { application().visible = false; });
}

void TMSExcel::Selection(const QString& RowCol)
{
    SansEchec([&] { selectionner(RowCol); });
}

void TMSExcel::InsererCeText(const QString& LeText)
{
    SansEchec([&] { celluleActive().valeur = valeurSaisie(LeText); });
}

void TMSExcel::InsererCeTextRC(const QString& LeText, const QString& RowCol)
{
    SansEchec([&] {
        selectionner(RowCol);
        celluleActive().valeur = valeurSaisie(LeText);
    });
}

void TMSExcel::InsererCeTextRCStyle(const QString& LeText, const QString& RowCol, const QString& LeStyle)
{
    SansEchec([&] {
        selectionner(RowCol);
        celluleActive().valeur = valeurSaisie(LeText);
        appliquerStyle(celluleActive(), LeStyle);
    });
}

const Classeur* TMSExcel::classeurActif() const
{
    return poignee && poignee->actif ? &poignee->actif->classeur : nullptr;
}

bool TMSExcel::visible() const
{
    return poignee && poignee->visible;
}

// =============================================================================================
// Fichier

void ZFichier::Nouveau(bool Visible)
{
    SansEchec([&] {
        Application& app = application();
        ClasseurOuvert& o = app.classeurs.emplace_back();
        o.classeur = Classeur::nouveau();
        o.classeur.fenetre.referenceA1 = app.referenceA1;
        o.nom = QStringLiteral("Classeur%1").arg(++app.nouveaux);
        app.actif = &o;
        this->Document = o.nom;
        this->Repertoire.clear();
        app.visible = Visible;
    });
}

void ZFichier::Ouvrir(const QVariant& Document, const QVariant& MotDePasse, bool Visible)
{
    // The files are never encrypted, so there is no password to give: MotDePasse is ignored
    // as the spreadsheet ignores it for an open file.
    Q_UNUSED(MotDePasse)
    SansEchec([&] {
        Application& app = application();
        const QFileInfo fichier(Document.toString());
        Classeur lu = lireXls(fichier.absoluteFilePath());
        ClasseurOuvert& o = app.classeurs.emplace_back();
        o.classeur = std::move(lu);
        o.nom = fichier.fileName();
        o.repertoire = QDir::toNativeSeparators(fichier.absolutePath());
        o.type = Type::Xls;
        app.actif = &o;
        this->Document = o.nom;
        this->Repertoire = o.repertoire;
        app.visible = Visible;
    });
}

void ZFichier::Fermer(bool Sauver)
{
    SansEchec([&] {
        Application& app = application();
        ClasseurOuvert& o = ouvert();
        // A workbook never saved has no file of its own: it is closed without writing one in
        // whatever the current folder is.
        if (Sauver && o.type != Type::Aucun)
            ecrire(o);
        app.classeurs.remove_if([&o](const ClasseurOuvert& c) { return &c == &o; });
        app.actif = app.classeurs.empty() ? nullptr : &app.classeurs.back();
        Document.clear();
        Repertoire.clear();
    });
}

void ZFichier::Enregistrer()
{
    SansEchec([] {
        const ClasseurOuvert& o = ouvert();
        if (o.type == Type::Aucun)
            echouer(QStringLiteral("Le classeur n'a pas encore de fichier."));
        ecrire(o);
    });
}

void ZFichier::EnregistrerSousExcel(const QVariant& Document, const QVariant& MotDePasse)
{
    // The Excel 95 format is no longer written: the same Excel 97-2003 file as
    // EnregistrerSous, which every Excel since opens.
    SansEchec([&] {
        const ClasseurOuvert& o = enregistrerSous(Document, MotDePasse, Type::Xls);
        this->Document = o.nom;
        this->Repertoire = o.repertoire;
    });
}

void ZFichier::EnregistrerSous(const QVariant& Document, const QVariant& MotDePasse)
{
    SansEchec([&] {
        const ClasseurOuvert& o = enregistrerSous(Document, MotDePasse, Type::Xls);
        this->Document = o.nom;
        this->Repertoire = o.repertoire;
    });
}

void ZFichier::EnregistrerSous2(const QVariant& Document, const QVariant& MotDePasse)
{
    SansEchec([&] {
        const ClasseurOuvert& o = enregistrerSous(Document, MotDePasse, Type::Xlsx);
        this->Document = o.nom;
        this->Repertoire = o.repertoire;
    });
}

// Printing is left to the spreadsheet in which the user opens the saved file.
void ZFichier::Imprimer(int) {}

void ZFichier::ImprimerPage(const QVariant&, const QVariant&, int) {}

// =============================================================================================
// MiseEnPage

namespace {

template <typename Ecriture>
void page(Ecriture&& ecriture)
{
    SansEchec([&] { ecriture(feuille().miseEnPage); });
}

double points(double centimetres)
{
    if (!(centimetres >= 0))
        echouer(QStringLiteral("Marge invalide : %1").arg(centimetres));
    return centimetres * 72.0 / 2.54;
}

}  // namespace

void ZMiseEnPage::EnTeteGauche(const QString& Texte) { page([&](Excel::MiseEnPage& p) { p.enTeteGauche = Texte; }); }
void ZMiseEnPage::EnTeteCentrer(const QString& Texte) { page([&](Excel::MiseEnPage& p) { p.enTeteCentre = Texte; }); }
void ZMiseEnPage::EnTeteDroit(const QString& Texte) { page([&](Excel::MiseEnPage& p) { p.enTeteDroit = Texte; }); }
void ZMiseEnPage::PiedPageGauche(const QString& Texte) { page([&](Excel::MiseEnPage& p) { p.piedGauche = Texte; }); }
void ZMiseEnPage::PiedPageCentrer(const QString& Texte) { page([&](Excel::MiseEnPage& p) { p.piedCentre = Texte; }); }
void ZMiseEnPage::PiedPageDroit(const QString& Texte) { page([&](Excel::MiseEnPage& p) { p.piedDroit = Texte; }); }
void ZMiseEnPage::MargeDroit(double Marge) { page([&](Excel::MiseEnPage& p) { p.margeDroite = points(Marge); }); }
void ZMiseEnPage::MargeGauche(double Marge) { page([&](Excel::MiseEnPage& p) { p.margeGauche = points(Marge); }); }
void ZMiseEnPage::MargeHaut(double Marge) { page([&](Excel::MiseEnPage& p) { p.margeHaut = points(Marge); }); }
void ZMiseEnPage::MargeBas(double Marge) { page([&](Excel::MiseEnPage& p) { p.margeBas = points(Marge); }); }
void ZMiseEnPage::MargeEnTete(double Marge) { page([&](Excel::MiseEnPage& p) { p.margeEnTete = points(Marge); }); }
void ZMiseEnPage::MargePiedPage(double Marge) { page([&](Excel::MiseEnPage& p) { p.margePied = points(Marge); }); }
void ZMiseEnPage::EnTeteImprimer(bool Valeur) { page([&](Excel::MiseEnPage& p) { p.imprimerTitresLigneColonne = Valeur; }); }
void ZMiseEnPage::GrilleImprimer(bool Valeur) { page([&](Excel::MiseEnPage& p) { p.imprimerQuadrillage = Valeur; }); }
void ZMiseEnPage::CentrerHorizontale(bool Afficher) { page([&](Excel::MiseEnPage& p) { p.centrerHorizontalement = Afficher; }); }
void ZMiseEnPage::CentrerVerticale(bool Afficher) { page([&](Excel::MiseEnPage& p) { p.centrerVerticalement = Afficher; }); }
void ZMiseEnPage::OriantationPortrait() { page([](Excel::MiseEnPage& p) { p.paysage = false; }); }
void ZMiseEnPage::OriantationPaysage() { page([](Excel::MiseEnPage& p) { p.paysage = true; }); }
void ZMiseEnPage::GraphiqueImprimer(bool Valeur) { page([&](Excel::MiseEnPage& p) { p.brouillon = Valeur; }); }
void ZMiseEnPage::TaillePapier(const QVariant& Valeur) { page([&](Excel::MiseEnPage& p) { p.taillePapier = entier(Valeur); }); }
void ZMiseEnPage::TaillePapierA3() { page([](Excel::MiseEnPage& p) { p.taillePapier = 8; }); }
void ZMiseEnPage::TaillePapierA4() { page([](Excel::MiseEnPage& p) { p.taillePapier = 9; }); }
void ZMiseEnPage::TaillePapierA5() { page([](Excel::MiseEnPage& p) { p.taillePapier = 11; }); }
void ZMiseEnPage::ImprimerEnNoirEtBlanc(bool Valeur) { page([&](Excel::MiseEnPage& p) { p.noirEtBlanc = Valeur; }); }

void ZMiseEnPage::Ajuster(int PageLargeur, int PageHeuteur)
{
    page([&](Excel::MiseEnPage& p) {
        p.zoom.reset();
        if (PageLargeur < 0 || PageHeuteur < 0)
            echouer(QStringLiteral("Nombre de pages invalide."));
        p.pagesEnLargeur = PageLargeur;
        p.pagesEnHauteur = PageHeuteur;
    });
}

void ZMiseEnPage::Zoom(int Zoom)
{
    page([&](Excel::MiseEnPage& p) {
        if (Zoom < 10 || Zoom > 400)
            echouer(QStringLiteral("Zoom invalide : %1").arg(Zoom));
        p.zoom = Zoom;
    });
}

void ZMiseEnPage::ZoneImpression(const QString& Zone)
{
    page([&](Excel::MiseEnPage& p) {
        if (!Zone.isEmpty())
            reference(Zone);
        p.zoneImpression = Zone;
    });
}

void ZMiseEnPage::ImprimerLesTitres() { page([](Excel::MiseEnPage& p) { p.lignesRepetees = QStringLiteral("$1:$1"); }); }

// =============================================================================================
// Edition

void ZEdition::EffacerTout()
{
    SansEchec([] {
        Feuille& f = feuille();
        f.cellules.remove(Feuille::cle(f.ligneActive, f.colonneActive));
        f.fusions.removeIf([&](const Zone& z) { return z.contient(f.ligneActive, f.colonneActive); });
    });
}

void ZEdition::EffacerFormats()
{
    SansEchec([] {
        Feuille& f = feuille();
        celluleActive().format = {};
        f.fusions.removeIf([&](const Zone& z) { return z.contient(f.ligneActive, f.colonneActive); });
    });
}

void ZEdition::EffacerContenu()
{
    SansEchec([] { celluleActive().valeur.clear(); });
}

// The workbook keeps neither notes nor outlines: there is nothing to clear.
void ZEdition::EffacerCommentaires() {}

void ZEdition::EffacerPlan() {}

void ZEdition::SupprimerLigne()
{
    SansEchec([] {
        Feuille& f = feuille();
        supprimer(f, Axe::Lignes, f.ligneActive, f.ligneActive);
    });
}

void ZEdition::SupprimerColone()
{
    SansEchec([] {
        Feuille& f = feuille();
        supprimer(f, Axe::Colonnes, f.colonneActive, f.colonneActive);
    });
}

void ZEdition::SupprimerCellule(const QVariant& Sens)
{
    SansEchec([&] {
        Feuille& f = feuille();
        const int sens = entier(Sens);
        if (sens != -4162 && sens != -4159)
            echouer(QStringLiteral("Sens de décalage invalide : %1").arg(sens));
        const bool versLeHaut = sens == -4162;
        const int l0 = f.ligneActive, c0 = f.colonneActive;
        // The cells that move: the rest of the active cell's column below it, or of its row
        // to its right; merged cells there cannot be cut.
        const Zone bande = versLeHaut ? Zone{l0, c0, kLignes - 1, c0} : Zone{l0, c0, l0, kColonnes - 1};
        for (const Zone& z : f.fusions)
            if (z.ligne1 <= bande.ligne2 && z.ligne2 >= bande.ligne1 && z.colonne1 <= bande.colonne2 && z.colonne2 >= bande.colonne1)
                echouer(QStringLiteral("Impossible de décaler des cellules fusionnées."));
        QMap<qint64, Cellule> cellules;
        for (auto it = f.cellules.cbegin(); it != f.cellules.cend(); ++it) {
            int l = int(it.key() / kColonnes), c = int(it.key() % kColonnes);
            if (bande.contient(l, c)) {
                if (l == l0 && c == c0)
                    continue;
                (versLeHaut ? l : c) -= 1;
            }
            cellules.insert(Feuille::cle(l, c), *it);
        }
        f.cellules = cellules;
    });
}

void ZEdition::Remplacer(const QString& Ancien, const QString& Nouveau)
{
    SansEchec([&] {
        if (Ancien.isEmpty())
            echouer(QStringLiteral("Rien à remplacer."));
        QLocale saisi;
        saisi.setNumberOptions(QLocale::OmitGroupSeparator);
        Feuille& f = feuille();
        for (Cellule& cellule : f.cellules) {
            if (cellule.valeur.isNull())
                continue;
            // A number is searched in the form it is typed in.
            const QString texte = cellule.valeur.typeId() == QMetaType::Double ? saisi.toString(cellule.valeur.toDouble(), 'g', 15)
                                                                                : cellule.valeur.toString();
            if (!texte.contains(Ancien, Qt::CaseInsensitive))
                continue;
            cellule.valeur = valeurSaisie(QString(texte).replace(Ancien, Nouveau, Qt::CaseInsensitive));
        }
    });
}

void ZEdition::Purger()
{
    SansEchec([] { supprimer(feuille(), Axe::Colonnes, 0, 25); });
}

// Selecting a sheet by name is not part of this component: no effect.
void ZEdition::SelectionnerFeuille(const QString&) {}

// =============================================================================================
// Insertion

void ZInsertion::Nom(const QString& RowCol, const QString& Nom)
{
    SansEchec([&] {
        selectionner(RowCol);
        static const QRegularExpression forme(QStringLiteral("^[\\p{L}_\\\\][\\p{L}\\p{N}_.\\\\]*$"));
        if (!forme.match(Nom).hasMatch() || lireReference(Nom))
            echouer(QStringLiteral("Nom invalide : %1").arg(Nom));
        Classeur& c = classeur();
        c.noms.remove(cleExistante(c.noms, Nom));
        c.noms.insert(Nom, RowCol);
    });
}

void ZInsertion::Ligne()
{
    SansEchec([] {
        Feuille& f = feuille();
        inserer(f, Axe::Lignes, f.ligneActive);
    });
}

void ZInsertion::Colonne()
{
    SansEchec([] {
        Feuille& f = feuille();
        inserer(f, Axe::Colonnes, f.colonneActive);
    });
}

void ZInsertion::Style(const QString& Nom)
{
    SansEchec([&] { appliquerStyle(celluleActive(), Nom); });
}

// Page breaks are not kept: reading one changes nothing.
void ZInsertion::SautPage() {}

// =============================================================================================
// Format

void ZFormat::Police(const QString& Nom, bool Gras, bool Italic, int Taille, Excel::Couleur Couleur, Excel::Couleur Fond)
{
    SansEchec([&] {
        Format& f = celluleActive().format;
        f.police.nom = nomPolice(Nom);
        f.police.italique = Italic;
        f.police.gras = Gras;
        verifierTaillePolice(Taille);
        f.police.taille = Taille;
        f.police.couleur = policeParIndex(Couleur);
        f.fond = fondParIndex(Fond);
    });
}

void ZFormat::PoliceSelection(const QString& RowCol, const QString& Nom, bool Gras, bool Italic, bool Soulign, int Taille,
                              Excel::Couleur Couleur, Excel::Couleur Fond)
{
    // One property at a time over the whole range: a refused one leaves the later ones unset.
    SansEchec([&] {
        const QString nom = nomPolice(Nom);
        surZone(RowCol, [&](Format& f) { f.police.nom = nom; });
        surZone(RowCol, [&](Format& f) { f.police.italique = Italic; });
        surZone(RowCol, [&](Format& f) { f.police.gras = Gras; });
        if (Soulign)
            surZone(RowCol, [&](Format& f) { f.police.souligne = true; });
        verifierTaillePolice(Taille);
        surZone(RowCol, [&](Format& f) { f.police.taille = Taille; });
        const Excel::Couleur couleur = couleurDirecte(Couleur);
        surZone(RowCol, [&](Format& f) { f.police.couleur = couleur; });
        const auto fond = fondParIndex(Fond);
        surZone(RowCol, [&](Format& f) { f.fond = fond; });
    });
}

void ZFormat::Fond(Excel::Couleur Fond)
{
    SansEchec([&] { celluleActive().format.fond = fondParIndex(Fond); });
}

void ZFormat::FondSelection(const QString& RowCol, Excel::Couleur Fond)
{
    SansEchec([&] {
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
        surZone(RowCol, [](Format& f) { f.alignementH = AlignementH::Centre; });
        Feuille& f = feuille();
        const Zone z = zoneUtile(f, reference(RowCol));
        if (z.colonne1 == z.colonne2)
            return;
        // Each row becomes one merged cell that keeps the value of its first cell; merges it
        // overlaps are undone first.
        for (int l = z.ligne1; l <= z.ligne2; ++l) {
            const Zone rangee{l, z.colonne1, l, z.colonne2};
            f.fusions.removeIf([&](const Zone& m) {
                return m.ligne1 <= l && m.ligne2 >= l && m.colonne1 <= z.colonne2 && m.colonne2 >= z.colonne1;
            });
            f.fusions.append(rangee);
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

void ZFormat::AlignementPlusieurLigne(const QString& RowCol, bool Valeur)
{
    SansEchec([&] { surZone(RowCol, [&](Format& f) { f.retourALaLigne = Valeur; }); });
}

void ZFormat::ColonneLargeur(const QString& RowCol, int Largeur)
{
    SansEchec([&] {
        Feuille& f = feuille();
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
        for (const Zone& m : f.fusions)
            for (int l = m.ligne1; l <= m.ligne2; ++l)
                for (int c = std::max(m.colonne1, z.colonne1); c <= std::min(m.colonne2, z.colonne2); ++c)
                    fusionnees.insert(Feuille::cle(l, c));
        QMap<int, double> largeurs;
        for (auto it = f.cellules.cbegin(); it != f.cellules.cend(); ++it) {
            const int c = int(it.key() % kColonnes);
            if (c < z.colonne1 || c > z.colonne2 || it->valeur.isNull() || fusionnees.contains(it.key()))
                continue;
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
        f.hauteurs.removeIf([&](auto it) { return it.key() >= z.ligne1 && it.key() <= z.ligne2; });
    });
}

void ZFormat::LigneCacher(const QString& RowCol, bool Afficher)
{
    SansEchec([&] {
        Feuille& f = feuille();
        const Zone z = zoneUtile(f, reference(RowCol));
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
    SansEchec([&] { celluleActive().format.verrouille = Valeur; });
}

void ZFormat::CacherFormule(const QString& RowCol, bool Valeur)
{
    SansEchec([&] { surZone(RowCol, [&](Format& f) { f.formuleMasquee = Valeur; }); });
}

void ZFormat::CacherFormuleSelection(bool Valeur)
{
    SansEchec([&] { celluleActive().format.formuleMasquee = Valeur; });
}

// =============================================================================================
// Style

void ZStyle::Ajouter(const QVariant& LeStyle)
{
    SansEchec([&] {
        Classeur& c = classeur();
        const QString nom = LeStyle.toString();
        if (nom.trimmed().isEmpty())
            echouer(QStringLiteral("Nom de style vide."));
        if (!cleExistante(c.styles, nom).isEmpty() || estNormal(nom))
            echouer(QStringLiteral("Le style existe déjà : %1").arg(nom));
        // Based on the built-in style's default format, every family of properties included.
        StyleNomme s;
        s.inclutNombre = s.inclutPolice = s.inclutAlignement = true;
        s.inclutBordure = s.inclutMotifs = s.inclutProtection = true;
        c.styles.insert(nom, s);
    });
}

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
        verifierTaillePolice(Taille);
        s.format.police.taille = Taille;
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

void ZStyle::AlignementHorizontaleCentrerCellule(const QVariant& LeStyle)
{
    SansEchec([&] { alignementStyle(LeStyle, AlignementH::CentreSurSelection); });
}

void ZStyle::AlignementHorizontaleGauche(const QVariant& LeStyle)
{
    SansEchec([&] { alignementStyle(LeStyle, AlignementH::Gauche); });
}

void ZStyle::AlignementVerticaleDroite(const QVariant& LeStyle)
{
    SansEchec([&] {
        styleNomme(LeStyle).inclutAlignement = true;
        alignementVerticalRefuse(-4152);
    });
}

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

void ZStyle::AlignementPlusieurLigne(const QVariant& LeStyle, bool Valeur)
{
    SansEchec([&] { styleNomme(LeStyle).format.retourALaLigne = Valeur; });
}

void ZStyle::FormaterCellule(const QVariant& LeStyle, const QVariant& Formatage)
{
    SansEchec([&] {
        StyleNomme& s = styleNomme(LeStyle);
        s.inclutNombre = true;
        s.format.formatNombre = Formatage.toString();
    });
}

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

// =============================================================================================
// Outil

// Macros and add-ins need a running spreadsheet application: nothing to run or install.
void ZOutil::LancerMacro(const QString&) {}

void ZOutil::AjouterModele(const QString&) {}

void ZOutil::ProtectionAciver(const QString& MotDePasse)
{
    SansEchec([&] {
        Classeur& c = classeur();
        if (c.protege)
            echouer(QStringLiteral("Le classeur est déjà protégé."));
        c.protege = true;
        c.motDePasseProtection = MotDePasse;
    });
}

void ZOutil::ProtectionEnlever(const QString& MotDePasse)
{
    // Its own guard, as the unsharing would be tried whatever became of it; the workbook is
    // never shared, so there is nothing more to lift.
    SansEchec([&] {
        Classeur& c = classeur();
        if (c.protege && c.motDePasseProtection != MotDePasse)
            echouer(QStringLiteral("Mot de passe incorrect."));
        c.protege = false;
        c.motDePasseProtection.clear();
    });
}

void ZOutil::FigerVolets(const QString& RowCol)
{
    SansEchec([&] {
        selectionner(RowCol);
        Feuille& f = feuille();
        // Panes frozen once stay where they are; at A1 nothing lies above or to the left.
        if (!f.voletsFiges && (f.ligneActive > 0 || f.colonneActive > 0))
            f.voletsFiges = std::make_pair(f.ligneActive, f.colonneActive);
    });
}

// =============================================================================================
// Option

namespace {

template <typename Ecriture>
void fenetre(Ecriture&& ecriture)
{
    SansEchec([&] { ecriture(classeur().fenetre); });
}

}  // namespace

void ZOption::AfficherQuadrillage(bool Afficher) { fenetre([&](OptionsFenetre& o) { o.quadrillage = Afficher; }); }
void ZOption::AfficherTitreLigneColonne(bool Afficher) { fenetre([&](OptionsFenetre& o) { o.titresLigneColonne = Afficher; }); }
void ZOption::AfficherLesZero(bool Afficher) { fenetre([&](OptionsFenetre& o) { o.zeros = Afficher; }); }
void ZOption::AfficherBarreHorizontale(bool Afficher) { fenetre([&](OptionsFenetre& o) { o.barreHorizontale = Afficher; }); }
void ZOption::AfficherBarreVerticale(bool Afficher) { fenetre([&](OptionsFenetre& o) { o.barreVerticale = Afficher; }); }
void ZOption::AfficherOnglets(bool Afficher) { fenetre([&](OptionsFenetre& o) { o.onglets = Afficher; }); }

void ZOption::AfficherReferenceStandard(bool Afficher)
{
    // An application setting: every workbook of the application shows it, the next ones too.
    SansEchec([&] {
        Application& app = application();
        app.referenceA1 = Afficher;
        for (ClasseurOuvert& o : app.classeurs)
            o.classeur.fenetre.referenceA1 = Afficher;
    });
}

// =============================================================================================
// Donnees

void ZDonnees::Trier(const QString& RowCol, const QString& Critere, bool Croissant, bool Ligne, bool Titre)
{
    SansEchec([&] {
        Feuille& f = feuille();
        const Zone z = zoneUtile(f, reference(RowCol));
        const Zone cle = reference(Critere).zone;
        for (const Zone& m : f.fusions)
            if (m.ligne1 <= z.ligne2 && m.ligne2 >= z.ligne1 && m.colonne1 <= z.colonne2 && m.colonne2 >= z.colonne1)
                echouer(QStringLiteral("Impossible de trier des cellules fusionnées."));
        // The units reordered: the rows of the range, or its columns with Ligne; the key is
        // the cell of each in the key's column (or row).
        const int indiceCle = Ligne ? cle.ligne1 : cle.colonne1;
        if (Ligne ? (indiceCle < z.ligne1 || indiceCle > z.ligne2) : (indiceCle < z.colonne1 || indiceCle > z.colonne2))
            echouer(QStringLiteral("La clé de tri est hors de la zone."));
        const int premier = (Ligne ? z.colonne1 : z.ligne1) + (Titre ? 1 : 0);
        const int dernier = Ligne ? z.colonne2 : z.ligne2;
        const int travers1 = Ligne ? z.ligne1 : z.colonne1, travers2 = Ligne ? z.ligne2 : z.colonne2;
        if (premier > dernier)
            return;
        auto cellule = [&](int unite, int travers) { return Ligne ? Feuille::cle(travers, unite) : Feuille::cle(unite, travers); };
        auto valeurCle = [&](int unite) { return f.cellules.value(cellule(unite, indiceCle)).valeur; };
        std::vector<int> ordre(dernier - premier + 1);
        std::iota(ordre.begin(), ordre.end(), premier);
        std::stable_sort(ordre.begin(), ordre.end(), [&](int a, int b) {
            const QVariant va = valeurCle(a), vb = valeurCle(b);
            if (va.isNull() || vb.isNull())
                return !va.isNull() && vb.isNull();
            const int n = comparer(va, vb);
            return Croissant ? n < 0 : n > 0;
        });
        QMap<qint64, Cellule> avant = f.cellules;
        for (int i = 0; i < int(ordre.size()); ++i) {
            for (int t = travers1; t <= travers2; ++t) {
                const qint64 source = cellule(ordre[i], t), cible = cellule(premier + i, t);
                if (avant.contains(source))
                    f.cellules.insert(cible, avant.value(source));
                else
                    f.cellules.remove(cible);
            }
        }
    });
}
