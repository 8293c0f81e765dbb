#pragma once
// The main window: the ribbon with its three pages, the quote grid and its description,
// the status bar; start-up, selection tracking, filters, looks and closing.
#include "app/BarrePhase.h"
#include "app/PeintureGrille.h"
#include "excel/MSExcel.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/Disponibilite.h"
#include "quote/ReprisePrix.h"

#include <QMainWindow>
#include <QPointer>

class BarreQuantitePrix;
class BarreSaisieArticle;
class BoutonRuban;
class ChampRecherche;
class DevisCourant;
class Dialogs;
class EditionMontant;
class FenetreArticle;
class FenetreBibliotheque;
class FenetreImportDpgf;
class FenetreReprise;
class IndicationGrilleVide;
class PanneauTotaux;
class QAction;
class QActionGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPlainTextEdit;
class QShortcut;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QToolButton;
class ModeleGrilleDevis;
class TDM1;
class TEchange;
class TFormSize;

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    TFormMain(TDM1& dm, Dialogs& dialogs, QWidget* parent = nullptr);
    ~TFormMain() override;

    // Runs the creation steps; false when the program must end (identification refused,
    // an update check that asks for a restart).
    bool FormCreate();
    // The program's arguments (the first is the program): a quote package named after it,
    // as the desktop passes the file opened with the program, is loaded after start-up.
    void chargerLigneDeCommande(const QStringList& arguments);
    // The quote the window drives.
    DevisCourant& devis() { return *m_devis; }
    // Every command, one named action each, for what acts on all of them.
    QList<QAction*> commandes() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The grid asks the window to paint each of its cells.
    class DelegueGrille;

    // Closing: identification written back, database, session and engine closed.
    void FormCloseQuery();
    // The label column takes the grid's width less the five other columns and 39 pixels.
    void FormResize();

    TDM1& DM1;
    Dialogs& dialogs;

    // Ribbon: pages "Commandes", "Paramètres", "Ajout / Modification".
    QTabWidget* AdvToolBarPager1;
    QWidget* AdvToolBarPager11;
    QWidget* AdvToolBarPager12;
    QWidget* AdvToolBarPager13;
    // Which entry window CreerFenetreSaisie creates: 1 the add window, 2 the modify window;
    // back to 0 once it exists.
    int TagPager = 0;
    // Tool bars of the page "Ajout / Modification": one is shown at a time.
    BarreSaisieArticle* barreAjoutArticle;
    BarreSaisieArticle* barreModificationArticle;
    BarrePhase* barrePhase;
    BarreQuantitePrix* barreQuantitePrix;

    BoutonRuban* AdvGlowButton1;   // Ouvrir un nouveau devis
    BoutonRuban* BoutonImporterDpgf;  // Importer une DPGF
    BoutonRuban* BoutonEnregistrerDpgf;   // Enregistrer la DPGF chiffrée
    BoutonRuban* AdvGlowButton2;   // Ouvrir un devis existant
    BoutonRuban* AdvGlowButton3;   // Enregistrer le devis
    BoutonRuban* AdvGlowButton4;   // Ajouter un article
    BoutonRuban* AdvGlowButton5;   // Modifier l'article
    BoutonRuban* AdvGlowButton6;   // Supprimer l'article
    BoutonRuban* AdvGlowButton10;  // Ajouter phase de travaux
    BoutonRuban* AdvGlowButton7;   // Ajouter une variante
    BoutonRuban* AdvGlowButton11;  // Supprimer la variante
    BoutonRuban* BoutonReprendrePrix;   // Reprendre les prix…
    BoutonRuban* AdvGlowButton8;   // Supprimer les prix
    BoutonRuban* BoutonBibliothequePrix;   // Bibliothèque de prix (page "Paramètres")
    BoutonRuban* BoutonAnnuler;    // Annuler
    BoutonRuban* BoutonRetablir;   // Rétablir
    BoutonRuban* AdvGlowButton9;   // Imprimer
    BoutonRuban* AdvGlowButton13;  // Imprimer en PDF
    BoutonRuban* AdvGlowButton12;  // Aide

    QToolButton* AdvGlowMenuButton1;   // "Apparence"
    QAction* MenuStyle[3];             // "Office 2010 bleu", "argent", "noir"
    QActionGroup* groupeStyles;
    QCheckBox* CLoc;
    QCheckBox* CChap;
    QCheckBox* CDesc;
    QLineEdit* AdvEdit2;     // "Nom de l'entreprise"
    QLineEdit* AdvEditSiret; // "N° SIRET"

    // Tool bar "Modification quantité / prix".
    EditionMontant* AdvEdit4;   // "Nouveau prix"
    EditionMontant* AdvEdit6;   // "Nouvelle quantité"
    BoutonRuban* AdvGlowButton19;  // Valider
    BoutonRuban* AdvGlowButton20;  // Annuler

    // Every command is one named action (the table of Unit1Ruban.cpp): its button and its
    // menu entry only trigger it, and follow its availability.
    QAction* ActionOuvrirPaquet;     // Ouvrir un nouveau devis
    QAction* ActionImporterDpgf;     // Importer une DPGF
    QAction* ActionEnregistrerDpgf;  // Enregistrer la DPGF chiffrée
    QAction* ActionOuvrirDevis;      // Ouvrir un devis existant
    QAction* ActionEnregistrer;      // Enregistrer le devis
    QAction* ActionAide;             // Aide
    QAction* ActionBibliothequePrix; // Bibliothèque de prix (also in the grid's menu)
    QAction* ActionReprendrePrix;    // Reprendre les prix… (also in the grid's menu)
    QAction* ActionAnnuler;          // Annuler (Ctrl+Z)
    QAction* ActionRetablir;         // Rétablir (Ctrl+Maj+Z, Ctrl+Y)
    // The grid's menu; its entries are the editing and printing commands.
    QMenu* PopupMenu1;
    QAction* M01;
    QAction* M02;
    QAction* M03;
    QAction* M04;
    QAction* M05;
    QAction* M06;
    QAction* M07;
    QAction* M08;
    QAction* M09;

    // The working area: the grid panel, or in its place the entry window being filled.
    QStackedWidget* zoneTravail;
    QWidget* panneauGrille;
    FenetreArticle* fenetreSaisie = nullptr;
    FenetreImportDpgf* fenetreImport = nullptr;
    FenetreReprise* fenetreReprise = nullptr;
    // The articles of the quote as "Reprendre les prix…" read them when it opened.
    QList<Reprise::Article> m_articlesReprise;
    QPointer<FenetreBibliotheque> fenetreBibliotheque;   // while open
    QString m_cheminImport;
    ChampRecherche* ChampRecherche1;   // above the grid, opened by Ctrl+F
    QTableView* DBGrid1;
    IndicationGrilleVide* indicationGrille;   // in place of the rows while no quote is attached
    QSplitter* Splitter1;
    QPlainTextEdit* Memo1;
    PanneauTotaux* Totaux;   // the totals of the lot and its variants, under the grid
    QLabel* InfoVersion;     // status panel 1: "v. " + version
    QLabel* InfoEditeur;     // status panel 2: the maker's notice
    ModeleGrilleDevis* modeleGrille;
    TFormSize* FormSize1;

    // The monthly update check, run when the month changed since the last one; true when
    // the program must end so that the user restarts it.
    bool VerifierMaj();

    // How the grid paints a cell, and the painting itself.
    StyleCellule styleCellule(int row, int column, bool selectionnee) const;
    void DBGrid1DrawColumnCell(QPainter* painter, const QRect& rect, const QModelIndex& index, bool selectionnee) const;

    // Commands of the page "Commandes" and of the grid's menu.
    void AdvGlowButton1Click();
    void AdvGlowButton2Click();
    void AdvGlowButton3Click();
    void AdvGlowButton4Click();
    void AdvGlowButton5Click();
    void AdvGlowButton6Click();
    void AdvGlowButton7Click();
    void AdvGlowButton8Click();
    void AdvGlowButton9Click();
    void AdvGlowButton10Click();
    void AdvGlowButton11Click();
    void AdvGlowButton12Click();
    void AdvGlowButton13Click();
    // "Annuler" and "Rétablir": the quote as before the last command, or after the last undone.
    void annulerCommande();
    void retablirCommande();
    // Their availability and tool tips, from the quote's history; both wait while an entry is open.
    void suivreHistorique();
    // "Importer une DPGF": a spreadsheet chosen, its preview in place of the grid, then the
    // import with its progress; the command line's spreadsheet goes to the preview directly.
    void importerDpgfClick();
    void enregistrerDpgfClick();
    // "Reprendre les prix…": the sources in place of the grid, then the review of a source
    // read through the core, "Appliquer" the ticked prices in one command.
    void reprendrePrixClick();
    void revueReprise(const std::function<Reprise::Source()>& lire);
    void appliquerReprise();
    void fermerReprise();
    // "Bibliothèque de prix": its window, beside the main one (raised when open already).
    void bibliothequePrixClick();
    void ouvrirImportDpgf(const QString& chemin);
    void lancerImportDpgf();
    void fermerImportDpgf();
    // The three entries of "Apparence", told apart by their number 1, 2, 3.
    void StyleClick(int numero);
    // Filters: localisations and chapters (one handler for both boxes), descriptions.
    void CLocClick();
    void CDescClick();
    // After a quote is attached again: the filters that are switched on.
    void reappliquerFiltres();
    // A package loaded as "Ouvrir un nouveau devis" loads the file chosen (same questions),
    // then the filters that are switched on.
    void chargerPaquet(const QString& chemin);

    // Grid gestures: the double click and the space bar lead to the quick pricing.
    void DBGrid1DblClick();
    void DBGrid1KeyUp(int key);
    // Quick pricing: validate ("Valider", Enter) and cancel ("Annuler", Escape).
    void AdvGlowButton19Click();
    void AdvGlowButton20Click();
    // The entry window asked for by TagPager, in place of the grid.
    void CreerFenetreSaisie();
    // "Valider" of the tool bars "Ajout d'un article" and "Modification article": the
    // window's own "Valider"; "Fermer": the window closed, the totals recalculated.
    void validerFenetreSaisie();
    // `recalculer`: false after a validation, whose command recalculated already.
    void fermerFenetreSaisie(bool recalculer = true);
    void FormAddBtOKClick();
    void FormModifBtOKClick();
    // "Valider" of the tool bar "Phase de travaux" ("Annuler" closes it).
    void AdvGlowButton17Click();

    void construireRuban();
    void construireCommandes(QWidget* page);
    void construireParametres(QWidget* page);
    void construireAjoutModification(QWidget* page);
    // The table of commands: one named action each.
    void construireActions();
    void construireMenuGrille();
    void ouvrirMenuGrille();
    void QSZavAfterScroll();
    // Marks the "Apparence" entry of STYLE `style`; none outside 1 to 3.
    void marquerStyle(int style);
    // Shows the page "Ajout / Modification" with only `barre`, hiding the two others.
    void montrerBarreEdition(QFrame* barre);
    // Back to the page "Commandes", the keyboard to the grid.
    void fermerBarreEdition();
    // While an entry window or a tool bar is open, nothing else may change the quote or move
    // the row it acts on: the commands, their menu entries and shortcuts and the search wait.
    void marquerSaisie(bool enCours);
    // The keyboard back to the field whose value was past the bounds.
    void focaliserRefus(const std::optional<Bornes::Champ>& champ, QWidget* quantite, QWidget* prix);
    void ouvrirQuantitePrix();
    void ouvrirFenetreSaisie(int genre, BarreSaisieArticle* barre);
    void ouvrirBarrePhase(BarrePhase::Mode mode);

    // After loading a package or opening a stored quote: the filters again when the quote was
    // attached anew, the keyboard back to the grid.
    void apresEchange(bool rattache);
    // After "Enregistrer le devis": a quote kept to be priced shows its first unpriced article.
    void apresEnregistrement(bool enregistre);

    // Prints the grid's rows as shown into the quote folder's file `nom` ("Devis.xls",
    // "Devis.pdf"), then opens it with the desktop's program for its type.
    void imprimerVers(const QString& nom);

    // The spreadsheet component of the print command.
    TMSExcel MSE;
    DevisCourant* m_devis;
    TEchange* m_echange;
    // The article the tool bar "Modification quantité / prix" was opened on.
    LigneSelectionnee m_articleSaisi;
    // The row the add or modify window was opened on.
    LigneSelectionnee m_rangeeSaisie;
    bool m_saisieEnCours = false;
    QShortcut* m_raccourciRecherche = nullptr;
    // A key's release counts only when its press reached the same widget (not a dialog
    // answered with that key).
    int m_touchePressee = 0;
};
