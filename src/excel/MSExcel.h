#pragma once
// TMSExcel: the spreadsheet component (MSE) through which the quote is printed. No spreadsheet
// application is driven: each "application" that OuvrirMSExcel starts keeps its workbooks in
// memory (Excel::Classeur), every operation changes the active one as the Excel member of the
// same name would, and the file operations write and read them through FichierClasseur.
//
// Conventions of every operation:
// - nothing is reported: each body runs inside SansEchec, and its first failure (no
//   application, a reference it cannot read, a value it refuses) ends it silently, what was
//   done before staying done;
// - the application is shared by every instance: the one started last by OuvrirMSExcel, none
//   before the first or after FermerMSExcel, when every operation does nothing;
// - RowCol is an "A1" reference of the active sheet: a cell "B12", a block "A1:F1", whole
//   columns "A:Z", whole rows "3:5" ($ allowed), or a name given by Insertion.Nom;
// - colours are Excel::Couleur (0xRRGGBB) or Excel::aucune; most go through the colour index
//   table (indexCouleur), so that the colour stored is the palette's colour of that index;
// - texts go into cells as typed: a number in the user's decimal mark ("1081,25" in French,
//   "-3", "12") becomes a number, anything else, "=SOMME(A1)" included, stays a text.
#include "excel/Classeur.h"
#include "excel/ErreurClasseur.h"

#include <QObject>
#include <QString>
#include <QVariant>

namespace Excel {

// The colour index table: 0 for none, 1 black, 2 white, 3 red, 4 lime, 5 blue, 6 yellow,
// 7 fuchsia, 8 aqua, 9 maroon, 10 green, 11 navy, 12 olive, 13 purple, 14 teal, 15 silver,
// 16 grey, 17 sky blue (166, 202, 240), 18 orange (255, 124, 62), 37 for any other colour.
int indexCouleur(Couleur couleur);
// The colour that a palette index shows, in the spreadsheet's default palette (indices 1 to
// 56); aucune for 0. Throws ErreurClasseur for any other index.
Couleur couleurPalette(int index);

}  // namespace Excel

// Workbook files. Document and Repertoire describe the workbook last created, opened or
// saved through this group.
class ZFichier {
public:
    QString Document;     // the workbook's name, "Devis.xls", "Classeur1" before its first save
    QString Repertoire;   // its folder, empty for a workbook never saved

    // A new workbook (three empty sheets, the first one active) becomes the active one; the
    // application is shown or hidden as Visible says.
    void Nouveau(bool Visible);
    // Reads a ".xls" file. MotDePasse is ignored: the files are never encrypted.
    void Ouvrir(const QVariant& Document, const QVariant& MotDePasse, bool Visible);
    // Closes the active workbook, saved first to its file when Sauver and it has one.
    void Fermer(bool Sauver);
    // Saves the active workbook again to its file, in the format it was saved in.
    void Enregistrer();
    // Save-as: the workbook replaces the file at that path whole (a failed save leaves the
    // file that was there). A non-empty password is refused.
    void EnregistrerSousExcel(const QVariant& Document, const QVariant& MotDePasse);
    void EnregistrerSous(const QVariant& Document, const QVariant& MotDePasse);   // ".xls"
    void EnregistrerSous2(const QVariant& Document, const QVariant& MotDePasse);  // ".xlsx"
    // Printing needs a live spreadsheet application: these do nothing.
    void Imprimer(int Nombre);
    void ImprimerPage(const QVariant& De, const QVariant& A, int Nombre);
};

// Page setup of the active sheet. Margins are given in centimetres.
class ZMiseEnPage {
public:
    void EnTeteGauche(const QString& Texte);
    void EnTeteCentrer(const QString& Texte);
    void EnTeteDroit(const QString& Texte);
    void PiedPageGauche(const QString& Texte);
    void PiedPageCentrer(const QString& Texte);
    void PiedPageDroit(const QString& Texte);
    void MargeDroit(double Marge);
    void MargeGauche(double Marge);
    void MargeHaut(double Marge);
    void MargeBas(double Marge);
    void MargeEnTete(double Marge);
    void MargePiedPage(double Marge);
    void EnTeteImprimer(bool Valeur);
    void GrilleImprimer(bool Valeur);
    void CentrerHorizontale(bool Afficher);
    void CentrerVerticale(bool Afficher);
    void OriantationPortrait();
    void OriantationPaysage();
    void GraphiqueImprimer(bool Valeur);
    void TaillePapier(const QVariant& Valeur);
    void TaillePapierA3();
    void TaillePapierA4();
    void TaillePapierA5();
    void ImprimerEnNoirEtBlanc(bool Valeur);
    // Zoom off, then the number of pages across and down.
    void Ajuster(int PageLargeur, int PageHeuteur);
    void Zoom(int Zoom);
    void ZoneImpression(const QString& Zone);
    // The first row is repeated on every printed page.
    void ImprimerLesTitres();
};

// Clearing, deleting and replacing; without RowCol they act on the active cell.
class ZEdition {
public:
    void EffacerTout();
    void EffacerFormats();
    void EffacerContenu();
    void EffacerCommentaires();
    void EffacerPlan();
    void SupprimerLigne();
    void SupprimerColone();
    // Sens: -4162 shifts the cells below up, -4159 those on the right to the left.
    void SupprimerCellule(const QVariant& Sens);
    // In every cell of the active sheet, inside longer texts too, whatever the letter case.
    void Remplacer(const QString& Ancien, const QString& Nouveau);
    // Deletes the columns A to Z of the active sheet.
    void Purger();
    void SelectionnerFeuille(const QString& Nom);
};

// Names, rows, columns and styles at the active cell.
class ZInsertion {
public:
    // The workbook's name Nom refers to RowCol, the reference text kept as given.
    void Nom(const QString& RowCol, const QString& Nom);
    void Ligne();     // a whole row above the active cell
    void Colonne();   // a whole column left of the active cell
    void Style(const QString& Nom);
    void SautPage();
};

// Cells' fonts, fills, borders, alignment, sizes, number formats and protection.
class ZFormat {
public:
    // On the active cell; both colours through the colour index table.
    void Police(const QString& Nom, bool Gras, bool Italic, int Taille, Excel::Couleur Couleur, Excel::Couleur Fond);
    // On the range: the font colour as given, the fill through the colour index table
    // (aucune removes it); Soulign false leaves an underline in place.
    void PoliceSelection(const QString& RowCol, const QString& Nom, bool Gras, bool Italic, bool Soulign, int Taille,
                         Excel::Couleur Couleur, Excel::Couleur Fond);
    void Fond(Excel::Couleur Fond);
    void FondSelection(const QString& RowCol, Excel::Couleur Fond);   // the colour as given
    // Ligne: Excel's line style (1 continuous, -4142 none...); Hauteur: its weight (1 to 4,
    // -4138 medium).
    void BordureDroite(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur);
    void BordureGauche(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur);
    void BordureHaut(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur);
    void BordureBas(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur);
    void BordureHorizontale(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur);
    void BordureVerticale(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur);
    void BordureDiagonaleHaut(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur);
    void BordureDiagonaleBas(const QString& RowCol, const QVariant& Ligne, const QVariant& Hauteur);
    void AlignementHorizontaleDroite(const QString& RowCol);
    void AlignementHorizontaleCentrer(const QString& RowCol);
    // Centred, and each row of the range merged into one cell.
    void AlignementHorizontaleCentrerCellule(const QString& RowCol);
    void AlignementHorizontaleGauche(const QString& RowCol);
    void AlignementVerticaleDroite(const QString& RowCol);
    void AlignementVerticaleCentrer(const QString& RowCol);
    void AlignementVerticaleGauche(const QString& RowCol);
    void AlignementVerticaleHaut(const QString& RowCol);
    void AlignementPlusieurLigne(const QString& RowCol, bool Valeur);
    // Every column of the range, in characters of the standard font.
    void ColonneLargeur(const QString& RowCol, int Largeur);
    // The range's columns fit the longest content of each.
    void ColonneLargeurAuto(const QString& RowCol);
    void ColonneCacher(const QString& RowCol, bool Afficher);   // true hides
    // Every row of the range, in points.
    void LigneHauteur(const QString& RowCol, int Hauteur);
    void LigneHauteurAuto(const QString& RowCol);
    void LigneCacher(const QString& RowCol, bool Afficher);     // true hides
    // Excel's number-format code: "# ##0.00", "0.000"...
    void FormaterCellule(const QString& RowCol, const QString& Formatage);
    void Verouiller(const QString& RowCol, bool Valeur);
    void VerouillerSelection(bool Valeur);
    void CacherFormule(const QString& RowCol, bool Valeur);
    void CacherFormuleSelection(bool Valeur);
};

// The workbook's named styles; each operation first includes in the style the family of
// properties that it sets.
class ZStyle {
public:
    void Ajouter(const QVariant& LeStyle);
    void Police(const QVariant& LeStyle, const QVariant& Police, bool Gras, bool Italic, int Taille, Excel::Couleur Couleur,
                Excel::Couleur Fond);
    void BordureDroite(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur);
    void BordureGauche(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur);
    void BordureHaut(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur);
    void BordureBas(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur);
    void BordureHorizontale(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur);
    void BordureVerticale(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur);
    void BordureDiagonaleHaut(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur);
    void BordureDiagonaleBas(const QVariant& LeStyle, const QVariant& Ligne, const QVariant& Hauteur);
    void AlignementHorizontaleDroite(const QVariant& LeStyle);
    void AlignementHorizontaleCentrer(const QVariant& LeStyle);
    // Centred across the selection (the cells are not merged).
    void AlignementHorizontaleCentrerCellule(const QVariant& LeStyle);
    void AlignementHorizontaleGauche(const QVariant& LeStyle);
    void AlignementVerticaleDroite(const QVariant& LeStyle);
    void AlignementVerticaleCentrer(const QVariant& LeStyle);
    void AlignementVerticaleGauche(const QVariant& LeStyle);
    void AlignementVerticaleHaut(const QVariant& LeStyle);
    void AlignementPlusieurLigne(const QVariant& LeStyle, bool Valeur);
    void FormaterCellule(const QVariant& LeStyle, const QVariant& Formatage);
    void Verouiller(const QVariant& LeStyle, bool Valeur);
    void CacherFormule(const QVariant& LeStyle, bool Valeur);
};

// Macros, workbook protection, add-ins, frozen panes.
class ZOutil {
public:
    // Macros and add-ins need a live spreadsheet application: these do nothing.
    void LancerMacro(const QString& Macro);
    void AjouterModele(const QString& Modele);
    void ProtectionAciver(const QString& MotDePasse);
    // Lifts the protection when MotDePasse is its password; a wrong one changes nothing.
    void ProtectionEnlever(const QString& MotDePasse);
    // Panes frozen above and left of the first cell of RowCol, which becomes the active cell.
    void FigerVolets(const QString& RowCol);
};

// Display options of the active window.
class ZOption {
public:
    void AfficherQuadrillage(bool Afficher);
    void AfficherTitreLigneColonne(bool Afficher);
    void AfficherReferenceStandard(bool Afficher);   // false: R1C1 references
    void AfficherLesZero(bool Afficher);
    void AfficherBarreHorizontale(bool Afficher);
    void AfficherBarreVerticale(bool Afficher);
    void AfficherOnglets(bool Afficher);
};

class ZDonnees {
public:
    // Sorts the range on the column (or, with Ligne, the row) of Critere, a cell reference or
    // a name; with Titre its first row (or column) stays in place. Cells move with their
    // formats; equal keys keep their order, and empty keys go last either way.
    void Trier(const QString& RowCol, const QString& Critere, bool Croissant, bool Ligne, bool Titre);
};

class TMSExcel : public QObject {
public:
    explicit TMSExcel(QObject* Owner = nullptr);
    ~TMSExcel() override;   // the application and its workbooks stay

    ZFichier Fichier;
    ZMiseEnPage MiseEnPage;
    ZEdition Edition;
    ZInsertion Insertion;
    ZFormat Format;
    ZStyle Style;
    ZOutil Outil;
    ZOption Option;
    ZDonnees Donnees;
    QString Titre;   // kept, read by no operation

    // Starts a new application, the target of every later operation of every instance; the
    // one started before stays open with its workbooks.
    void OuvrirMSExcel();
    // Quits the application: no target any more.
    void FermerMSExcel();
    void Show();
    void Hide();
    // The range is selected, its first cell the active cell.
    void Selection(const QString& RowCol);
    // Into the active cell, as typed.
    void InsererCeText(const QString& LeText);
    // RowCol selected, then LeText into its first cell, as typed.
    void InsererCeTextRC(const QString& LeText, const QString& RowCol);
    void InsererCeTextRCStyle(const QString& LeText, const QString& RowCol, const QString& LeStyle);
    // RowCol selected, then LeText into its first cell as a text whatever it reads as: a code
    // "001" or "3.120" stays as written (the empty text empties the cell).
    void InsererTexteRC(const QString& LeText, const QString& RowCol);

    // Read access for the callers and the tests: the application's active workbook (null
    // without application or workbook) and whether the application is shown.
    const Excel::Classeur* classeurActif() const;
    bool visible() const;
};
