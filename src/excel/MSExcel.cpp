// The spreadsheet component (MSExcel.h): its applications and their active workbook, the
// colour index table, TMSExcel, page setup, tools and display options. The other groups of
// operations are in MSExcel*.cpp (MSExcelInterne.h).
#include "excel/MSExcel.h"

#include "excel/Biff8.h"
#include "excel/MSExcelInterne.h"
#include "util/Garde.h"

using namespace Excel;
using namespace Excel::Composant;

namespace Excel::Composant {

// The shared state of every TMSExcel instance: the applications opened and not yet closed. It is a
// std::list because poignee holds the address of an element, and adding or removing other elements
// must not move that one. The list is built on the first call.
std::list<Application>& applications()
{
    static std::list<Application> liste;
    return liste;
}
// The current target, pointing into applications() and owning nothing. It is null until
// OuvrirMSExcel runs and again after FermerMSExcel, so operations reach it through application(),
// which checks it.
Application* poignee = nullptr;

// Ends an operation by throwing ErreurClasseur, which the SansEchec around each operation's body
// absorbs. Being noreturn, it lets callers use a pointer or an index straight after the check.
// Call it only inside such a guard, or where the caller can take the exception.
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

// Second link of the chain application, open workbook, sheet, cell. Each accessor relies on the
// one before and throws if its own level is missing, so an operation may start from the deepest
// one it needs without testing anything itself.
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

// The active index is checked at both ends because it may match no sheet, for instance when it is
// negative or the list is empty.
Feuille& feuille()
{
    Classeur& c = classeur();
    if (c.feuilleActive < 0 || c.feuilleActive >= c.feuilles.size())
        echouer(QStringLiteral("Aucune feuille n'est active."));
    return c.feuilles[c.feuilleActive];
}

// The active row and column are counted from 0: A1 is (0, 0).
Cellule& celluleActive()
{
    Feuille& f = feuille();
    return f.celluleModifiable(f.ligneActive, f.colonneActive);
}

// Must follow every change to a sheet's merged zones, as the deleting, inserting and clearing
// operations do: what the open workbook remembers about merges would otherwise describe the old
// zones. It acts on the active workbook, so the sheet changed must belong to that one.
void fusionsChangees()
{
    ouvert().fusions.oublier();
}

}  // namespace Excel::Composant

// =============================================================================================
// The colour index table

namespace Excel {

// The index is the colour's position in the table plus one, so the order of the entries is the
// numbering itself. 0x0000FF, at position 4, gives 5; 0x123456 is absent and gives 37.
int indexCouleur(Couleur couleur)
{
    static const QList<Couleur> table{0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                      0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080, 0x808000,
                                      0x800080, 0x008080, 0xC0C0C0, 0x808080, 0xA6CAF0, 0xFF7C3E};
    // Tested before the search, as "no colour" would otherwise fall through to 37 and become a
    // real colour.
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
    // Index 0 has already returned, so the valid range starts at 1 and maps to palette positions
    // from 0.
    if (index < 1 || index > int(palette.size()))
        echouer(QStringLiteral("Indice de couleur invalide : %1").arg(index));
    return palette[index - 1];
}

}  // namespace Excel

// =============================================================================================
// TMSExcel

TMSExcel::TMSExcel(QObject* Owner) : QObject(Owner) {}

TMSExcel::~TMSExcel() = default;

// The new application is appended and becomes the target. One opened earlier stays in the list,
// but nothing here makes it the target again.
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
        // Taken first because application() throws when there is no target: the removal and the
        // reset below are then skipped.
        Application* app = &application();
        // Compared by address, so exactly the current application goes, with its workbooks, and
        // the others are kept.
        applications().remove_if([app](const Application& a) { return &a == app; });
        // The element pointed to has just been destroyed. The target becomes null even if older
        // applications remain in the list.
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
    // A text above 32767 characters makes valeurSaisie throw before the assignment, and the cell
    // keeps its value.
    SansEchec([&] { celluleActive().valeur = valeurSaisie(LeText); });
}

// The selection moves first and is not restored: if the text is then refused, RowCol stays
// selected with its old content.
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
        // Applied last, so a failure over the style leaves the value already written.
        appliquerStyle(celluleActive(), LeStyle);
    });
}

// Goes through texteSaisi instead of valeurSaisie, so no number is looked for: "001" keeps its
// zeros.
void TMSExcel::InsererTexteRC(const QString& LeText, const QString& RowCol)
{
    SansEchec([&] {
        selectionner(RowCol);
        celluleActive().valeur = texteSaisi(LeText);
    });
}

// Tests the pointers itself instead of calling classeur(), since it runs outside SansEchec and
// must not throw. The result points to the live workbook, not a copy: later operations show
// through it, and it must not be used once that workbook or its application is closed.
const Classeur* TMSExcel::classeurActif() const
{
    return poignee && poignee->actif ? &poignee->actif->classeur : nullptr;
}

bool TMSExcel::visible() const
{
    return poignee && poignee->visible;
}

// =============================================================================================
// MiseEnPage

namespace {

// Runs a setter on the active sheet's page setup. The sheet is looked up, and the setter run,
// inside the guard, so a missing sheet or a value refused by points() or entier() ends the
// operation quietly with the field unchanged.
template <typename Ecriture>
void page(Ecriture&& ecriture)
{
    SansEchec([&] { ecriture(feuille().miseEnPage); });
}

// Centimetres to points, 72 to the inch of 2.54 cm: 2.54 gives 72, and 1 gives about 28.35.
double points(double centimetres)
{
    // Written as a negation so that NaN, for which every comparison is false, is refused along
    // with negative values.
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
// Concerns the row and column headings of the sheet, not the page header texts set above.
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
        // Cleared before the check: a negative page count leaves the zoom off and the former page
        // counts in place.
        p.zoom.reset();
        if (PageLargeur < 0 || PageHeuteur < 0)
            echouer(QStringLiteral("Nombre de pages invalide."));
        p.pagesEnLargeur = PageLargeur;
        p.pagesEnHauteur = PageHeuteur;
    });
}

// Accepts 10 to 400, both included. The page counts set by Ajuster are left as they are; only
// Ajuster clears the zoom.
void ZMiseEnPage::Zoom(int Zoom)
{
    page([&](Excel::MiseEnPage& p) {
        if (Zoom < 10 || Zoom > 400)
            echouer(QStringLiteral("Zoom invalide : %1").arg(Zoom));
        p.zoom = Zoom;
    });
}

// The reference is read only to refuse one that cannot be understood; its result is dropped and
// the text is stored as given. An empty text skips the check and removes the print area.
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
// Outil

// Macros and add-ins need a running spreadsheet application: nothing to run or install.
void ZOutil::LancerMacro(const QString&) {}

void ZOutil::AjouterModele(const QString&) {}

void ZOutil::ProtectionAciver(const QString& MotDePasse)
{
    SansEchec([&] {
        Classeur& c = classeur();
        // A second protection is refused, so it cannot replace the password of the first.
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
        // The password counts only while the workbook is protected; on an unprotected one any
        // password passes and the lines below change nothing of note.
        if (c.protege && c.motDePasseProtection != MotDePasse)
            echouer(QStringLiteral("Mot de passe incorrect."));
        c.protege = false;
        c.motDePasseProtection.clear();
    });
}

// The pair stored holds the rows above and the columns to the left: "B3" gives (2, 1), two rows
// and one column frozen. The selection moves to RowCol even when the panes were already frozen.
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

// The counterpart of page() for display options, which belong to the workbook and not to a sheet:
// it needs an open workbook but no active sheet.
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
        // Asks for the application only, so unlike the other options this one also takes effect
        // with no workbook open.
        Application& app = application();
        app.referenceA1 = Afficher;
        for (ClasseurOuvert& o : app.classeurs)
            o.classeur.fenetre.referenceA1 = Afficher;
    });
}
