// The main window's ribbon, its tool bars and the grid's menu, as they are laid out; what
// they do is wired in Unit1.cpp.
#include "app/BarrePhase.h"
#include "app/BarreQuantitePrix.h"
#include "app/BarreRuban.h"
#include "app/BarreSaisieArticle.h"
#include "app/BoutonRuban.h"
#include "app/EditionMontant.h"
#include "app/PeintureGrille.h"
#include "app/Unit1.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <tuple>

namespace {
// In pixels, for the whole tab widget: the row of tabs takes its share first and the pages get the
// height that remains.
constexpr int hauteurRuban = 149;
}  // namespace

// Creates the three empty pages, has one method fill each, then hides the third. The filling
// methods dereference the actions to take their icons and connect to them, so construireActions
// must have run before this one; otherwise they would read pointers that do not yet name an
// action.
void TFormMain::construireRuban()
{
    AdvToolBarPager1 = new QTabWidget(this);
    AdvToolBarPager1->setObjectName(QStringLiteral("AdvToolBarPager1"));
    AdvToolBarPager1->setFixedHeight(hauteurRuban);
    // Neither the tab widget nor its tab bar accepts the focus, so a click on a tab leaves the
    // keyboard with the field or grid that had it.
    AdvToolBarPager1->setFocusPolicy(Qt::NoFocus);
    AdvToolBarPager1->tabBar()->setFocusPolicy(Qt::NoFocus);
    // Returns an empty page already inserted as a tab. Its layout must stay a kind of QBoxLayout:
    // the loop that adds the stretches casts to that type without a check.
    auto page = [this](const char* nom, const QString& titre) {
        auto* p = new QWidget;
        p->setObjectName(QLatin1String(nom));
        auto* l = new QHBoxLayout(p);
        l->setContentsMargins(2, 2, 2, 2);
        l->setSpacing(4);
        AdvToolBarPager1->addTab(p, titre);
        return p;
    };
    AdvToolBarPager11 = page("AdvToolBarPager11", QStringLiteral("Commandes"));
    AdvToolBarPager12 = page("AdvToolBarPager12", QStringLiteral("Paramètres"));
    AdvToolBarPager13 = page("AdvToolBarPager13", QStringLiteral("Ajout / Modification"));
    construireCommandes(AdvToolBarPager11);
    construireParametres(AdvToolBarPager12);
    construireAjoutModification(AdvToolBarPager13);
    // The stretch comes after the pages are filled, so it ends each row and takes the spare width;
    // added earlier, it would push what follows it to the right.
    for (QWidget* p : {AdvToolBarPager11, AdvToolBarPager12, AdvToolBarPager13})
        static_cast<QBoxLayout*>(p->layout())->addStretch(1);
    AdvToolBarPager1->setCurrentIndex(0);
    // The index follows the order of the calls to `page` above: 0 for the commands, 1 for the
    // settings, 2 for the entry bars. Only the tab is hidden; the page and its widgets exist, so
    // the members that point to them can be used. Moving a page means changing this number too.
    AdvToolBarPager1->setTabVisible(2, false);
}

// The order of the calls to `commande` is the order on screen, since each one appends its button
// at the right end of the bar. Undo and redo are wired the same way but go to the corner of the
// tabs, and the legend gets a bar of its own.
void TFormMain::construireCommandes(QWidget* page)
{
    auto* barre = new BarreRuban(QStringLiteral("barreCommandes"), QStringLiteral("Commandes"), page);
    QBoxLayout* l = barre->contenu();
    // A button only triggers its command's action and follows its availability.
    auto relier = [](BoutonRuban* b, QAction* action) {
        // The link runs one way for each signal: the click goes to the action, the availability
        // comes back from it. Only changes are carried over, not the state the action has when it
        // is connected, so actions should be enabled or disabled after the ribbon is built.
        connect(b, &QToolButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::enabledChanged, b, &QWidget::setEnabled);
    };
    // The button is taken as a reference to a pointer, so the call fills the form's own member.
    // The icon comes from the action, but the caption and tooltip are given here, since they may
    // differ from the action's menu text: M02 shows "Modifier l'article" on its button and
    // "Modifier l'article sélectionné" in menus.
    auto commande = [&](BoutonRuban*& b, const char* nom, const QString& legende, const QString& bulle, QAction* action,
                        bool separe) {
        b = new BoutonRuban(QLatin1String(nom), legende, bulle, action->icon(), barre);
        l->addWidget(b);
        // The separator follows the button, so `true` marks the last button of a group:
        // BoutonImporterDpgf closes the first one, after AdvGlowButton1.
        if (separe)
            l->addWidget(separateurRuban(barre));
        relier(b, action);
    };
    commande(AdvGlowButton1, "AdvGlowButton1", QStringLiteral("Ouvrir un nouveau devis"), QStringLiteral("Ouvrir un nouveau devis"),
             ActionOuvrirPaquet, false);
    commande(BoutonImporterDpgf, "BoutonImporterDpgf", QStringLiteral("Importer une DPGF"),
             QStringLiteral("Importer le tableur d'un appel d'offres (.xlsx, .ods, .xls, .csv)"), ActionImporterDpgf, true);
    commande(AdvGlowButton2, "AdvGlowButton2", QStringLiteral("Ouvrir un devis existant"), QStringLiteral("Ouvrir un devis existant"),
             ActionOuvrirDevis, false);
    commande(AdvGlowButton3, "AdvGlowButton3", QStringLiteral("Enregistrer le devis"),
             QStringLiteral("Enregistrer et préparer le devis pour l'envoi"), ActionEnregistrer, false);
    commande(BoutonEnregistrerDpgf, "BoutonEnregistrerDpgf", QStringLiteral("Enregistrer la DPGF chiffrée"),
             QStringLiteral("Écrire les prix dans le tableur de l'appel d'offres importé"), ActionEnregistrerDpgf, true);
    commande(AdvGlowButton4, "AdvGlowButton4", QStringLiteral("Ajouter un article"), QStringLiteral("Ajouter un article"), M01, false);
    commande(AdvGlowButton5, "AdvGlowButton5", QStringLiteral("Modifier l'article"), QStringLiteral("Modifier"), M02, false);
    commande(AdvGlowButton6, "AdvGlowButton6", QStringLiteral("Supprimer l'article"), QStringLiteral("Supprimer"), M03, true);
    commande(AdvGlowButton10, "AdvGlowButton10", QStringLiteral("Ajouter phase de travaux"),
             QStringLiteral("Ajouter une phase de travaux"), M04, true);
    commande(AdvGlowButton7, "AdvGlowButton7", QStringLiteral("Ajouter une variante"), QStringLiteral("Ajouter une variante"), M05, false);
    commande(AdvGlowButton11, "AdvGlowButton11", QStringLiteral("Supprimer la variante"),
             QStringLiteral("Supprimer la variante sélectionnée"), M06, true);
    commande(BoutonReprendrePrix, "BoutonReprendrePrix", QStringLiteral("Reprendre les prix…"),
             QStringLiteral("Reprendre les prix d'un autre devis, d'une réponse archivée ou de la bibliothèque de prix"),
             ActionReprendrePrix, false);
    commande(AdvGlowButton8, "AdvGlowButton8", QStringLiteral("Supprimer les prix"), QStringLiteral("Supprimer tous les prix unitaires"),
             M07, true);

    // Undo and redo, small, at the right of the ribbon's tabs, whichever tab shows: the large
    // commands keep the whole width.
    auto* rapides = new QWidget(AdvToolBarPager1);
    // This holder is a child of the tab widget and not of the page, which lets it stand beside the
    // tabs.
    rapides->setObjectName(QStringLiteral("CommandesRapides"));
    auto* lr = new QHBoxLayout(rapides);
    lr->setContentsMargins(0, 0, 4, 0);
    lr->setSpacing(2);
    // The tuples carry the addresses of the two members, because the loop has to assign them; the
    // pointers themselves would be copied and the members left unset. The caption serves as the
    // tooltip as well.
    for (auto [bouton, nom, legende, action] :
         {std::tuple{&BoutonAnnuler, "BoutonAnnuler", QStringLiteral("Annuler"), ActionAnnuler},
          std::tuple{&BoutonRetablir, "BoutonRetablir", QStringLiteral("Rétablir"), ActionRetablir}}) {
        *bouton = new BoutonRuban(QLatin1String(nom), legende, legende, action->icon(), rapides, BoutonRuban::Taille::Petit);
        lr->addWidget(*bouton);
        relier(*bouton, action);
    }
    AdvToolBarPager1->setCornerWidget(rapides, Qt::TopRightCorner);
    // Back in the main bar: the undo and redo buttons went into another layout, so printing comes
    // directly after AdvGlowButton8 and its separator.
    commande(AdvGlowButton9, "AdvGlowButton9", QStringLiteral("Imprimer"), QStringLiteral("Imprimer le devis sous Excel"), M08, false);
    commande(AdvGlowButton13, "AdvGlowButton13", QStringLiteral("Imprimer en PDF"),
             QStringLiteral("Enregistrer le devis en PDF et l'ouvrir"), M09, true);
    commande(AdvGlowButton12, "AdvGlowButton12", QStringLiteral("Aide"), QStringLiteral("Ouvrir le manuel d'utilisation"),
             ActionAide, false);

    // The legend: what the grid's colours mean.
    auto* legende = new BarreRuban(QStringLiteral("barreLegende"), QStringLiteral("Légende"), page);
    QBoxLayout* ll = legende->contenu();
    // Created without a parent; it belongs to the bar only once addLayout is called after the
    // loop.
    auto* grille = new QGridLayout;
    grille->setHorizontalSpacing(4);
    grille->setVerticalSpacing(2);
    const struct {
        // Taken from the constants of PeintureGrille and not written again here, so a colour
        // changed there changes in the legend too.
        QColor couleur;
        // Held as UTF-8 bytes and read back with fromUtf8: the accents of "Articles de rénovation"
        // would be garbled by QLatin1String, which is used elsewhere here for plain ASCII names.
        const char* texte;
    } lignes[] = {{PeintureGrille::bleu, "Articles ajoutés"},        {PeintureGrille::rouge, "Quantités modifiées"},
                  {PeintureGrille::gris, "Articles de rénovation"},  {PeintureGrille::argent, "Articles R énergétique"},
                  {PeintureGrille::vert, "Localisation d'ouvrage"}, {PeintureGrille::sarcelle, "Phases de travaux"}};
    // Counts both the grid rows, from 0, and the object names, from 1: the first swatch is
    // Pastille1 in row 0, the last Pastille6 in row 5.
    int i = 0;
    for (const auto& ligne : lignes) {
        auto* pastille = new QFrame(legende);
        pastille->setObjectName(QStringLiteral("Pastille%1").arg(i + 1));
        pastille->setFixedSize(30, 13);
        pastille->setFrameShape(QFrame::Box);
        pastille->setLineWidth(1);
        pastille->setAutoFillBackground(true);
        QPalette p = pastille->palette();
        p.setColor(QPalette::Window, ligne.couleur);
        pastille->setPalette(p);
        // Once a style sheet gives a background, it is what gets painted, whatever the palette
        // says. The colour is therefore written in both places, and a change of colour must touch
        // both to keep them equal.
        pastille->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(ligne.couleur.name()));
        grille->addWidget(pastille, i, 0);
        grille->addWidget(new QLabel(QString::fromUtf8(ligne.texte), legende), i, 1);
        ++i;
    }
    ll->addLayout(grille);
}

// Fills three bars: the look and the row filters, the price library, then the company's details.
// It reads ActionBibliothequePrix, which must already exist.
void TFormMain::construireParametres(QWidget* page)
{
    auto* barre = new BarreRuban(QStringLiteral("barreParametres"), QStringLiteral("Paramètres"), page);
    QBoxLayout* l = barre->contenu();
    AdvGlowMenuButton1 = new QToolButton(barre);
    AdvGlowMenuButton1->setObjectName(QStringLiteral("AdvGlowMenuButton1"));
    AdvGlowMenuButton1->setText(QStringLiteral("Apparence"));
    AdvGlowMenuButton1->setIcon(iconeRuban("preferences-desktop-theme"));
    AdvGlowMenuButton1->setIconSize(QSize(32, 32));
    AdvGlowMenuButton1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The button has no command of its own: a press opens the menu at once.
    AdvGlowMenuButton1->setPopupMode(QToolButton::InstantPopup);
    AdvGlowMenuButton1->setAutoRaise(true);
    AdvGlowMenuButton1->setFocusPolicy(Qt::NoFocus);
    // The menu is a child of the button because setMenu does not take ownership; this way it is
    // deleted with the button.
    auto* menu = new QMenu(AdvGlowMenuButton1);
    menu->setObjectName(QStringLiteral("MenuApparence"));
    groupeStyles = new QActionGroup(this);
    // One mark at most; a look outside the three entries marks none.
    groupeStyles->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const char* noms[3] = {"Office 2010 bleu", "Office 2010 argent", "Office 2010 noir"};
    // The entries are numbered from 1 and the arrays from 0: for n = 1 the caption is noms[0], the
    // object MenuStyle1, the handler call StyleClick(1), and the action is kept in MenuStyle[0].
    for (int n = 1; n <= 3; ++n) {
        QAction* a = menu->addAction(QString::fromUtf8(noms[n - 1]));
        a->setObjectName(QStringLiteral("MenuStyle%1").arg(n));
        a->setCheckable(true);
        groupeStyles->addAction(a);
        // `triggered` and not `toggled`: marking an entry from the code with setChecked does not
        // call StyleClick, so the mark can be set without applying the look again. The number is
        // captured by value, as the loop variable is gone when the user clicks.
        connect(a, &QAction::triggered, this, [this, n] { StyleClick(n); });
        MenuStyle[n - 1] = a;
    }
    AdvGlowMenuButton1->setMenu(menu);
    l->addWidget(AdvGlowMenuButton1);

    auto* cases = new QVBoxLayout;
    // Builds a box and stacks it under the previous one, but leaves the connection to the caller,
    // as the three boxes do not share one handler.
    auto caseFiltre = [&](const char* nom, const QString& legende) {
        auto* c = new QCheckBox(legende, barre);
        c->setObjectName(QLatin1String(nom));
        c->setFocusPolicy(Qt::NoFocus);
        cases->addWidget(c);
        return c;
    };
    CLoc = caseFiltre("CLoc", QStringLiteral("Masquer les localisations"));
    CChap = caseFiltre("CChap", QStringLiteral("Masquer les chapitres sans numérotation"));
    CDesc = caseFiltre("CDesc", QStringLiteral("Masquer les descriptifs"));
    // `clicked` is emitted for the user's action only, so code that sets a box with setChecked
    // does not run the filter. CLoc and CChap go to the same handler.
    connect(CLoc, &QCheckBox::clicked, this, &TFormMain::CLocClick);
    connect(CChap, &QCheckBox::clicked, this, &TFormMain::CLocClick);
    connect(CDesc, &QCheckBox::clicked, this, &TFormMain::CDescClick);
    l->addLayout(cases);

    // The prices already given, whichever quote is open.
    auto* prix = new BarreRuban(QStringLiteral("barreBibliotheque"), QStringLiteral("Prix"), page);
    BoutonBibliothequePrix = new BoutonRuban(QStringLiteral("BoutonBibliothequePrix"), QStringLiteral("Bibliothèque de prix"),
                                             QStringLiteral("Rechercher, supprimer et exporter les prix déjà donnés"),
                                             ActionBibliothequePrix->icon(), prix);
    prix->contenu()->addWidget(BoutonBibliothequePrix);
    // The same two links as `relier` makes for the command buttons; that helper is local to
    // construireCommandes, so they are written out here.
    connect(BoutonBibliothequePrix, &QToolButton::clicked, ActionBibliothequePrix, &QAction::trigger);
    connect(ActionBibliothequePrix, &QAction::enabledChanged, BoutonBibliothequePrix, &QWidget::setEnabled);

    auto* identification = new BarreRuban(QStringLiteral("barreIdentification"), QStringLiteral("Identification"), page);
    // `l` now points to another bar: a widget added through it from here on lands under the
    // identification, no longer beside the filters.
    l = identification->contenu();
    // One column for each field, with its label in row 0 and the input in row 1.
    auto* champs = new QGridLayout;
    champs->addWidget(new QLabel(QStringLiteral("Nom de l'entreprise"), identification), 0, 0);
    AdvEdit2 = new QLineEdit(identification);
    AdvEdit2->setObjectName(QStringLiteral("AdvEdit2"));
    AdvEdit2->setFixedWidth(217);
    champs->addWidget(AdvEdit2, 1, 0);
    champs->addWidget(new QLabel(QStringLiteral("N° SIRET"), identification), 0, 1);
    AdvEditSiret = new QLineEdit(identification);
    AdvEditSiret->setObjectName(QStringLiteral("AdvEditSiret"));
    AdvEditSiret->setFixedWidth(121);
    champs->addWidget(AdvEditSiret, 1, 1);
    // Row 2 is empty and takes the spare height, which keeps the labels close to their fields at
    // the top.
    champs->setRowStretch(2, 1);
    l->addLayout(champs);
}

// Builds the bars of the page whose tab stays hidden and connects their buttons to the form. The
// adding and modifying bars are two objects of the same class and share their handlers.
void TFormMain::construireAjoutModification(QWidget* page)
{
    barreAjoutArticle = new BarreSaisieArticle(QStringLiteral("barreAjoutArticle"), QStringLiteral("Ajout d'un article"), page);
    barreModificationArticle = new BarreSaisieArticle(QStringLiteral("barreModificationArticle"), QStringLiteral("Modification article"), page);
    for (BarreSaisieArticle* b : {barreAjoutArticle, barreModificationArticle}) {
        // The connection passes nothing that tells the two bars apart, so validerFenetreSaisie has
        // to know from elsewhere which entry is under way.
        connect(b->BtValider, &QToolButton::clicked, this, &TFormMain::validerFenetreSaisie);
        // Not the slot itself: clicked's `checked` (false) would arrive as `recalculer`.
        connect(b->BtFermer, &QToolButton::clicked, this, [this] { fermerFenetreSaisie(); });
    }
    barrePhase = new BarrePhase(page);
    connect(barrePhase->AdvGlowButton17, &QToolButton::clicked, this, &TFormMain::AdvGlowButton17Click);
    connect(barrePhase->AdvGlowButton18, &QToolButton::clicked, this, &TFormMain::fermerBarreEdition);
    barreQuantitePrix = new BarreQuantitePrix(page);
    // These four members are second pointers to the bar's widgets, not new ones. They must be set
    // before the event filter and the connections below use them.
    AdvEdit4 = barreQuantitePrix->AdvEdit4;
    AdvEdit6 = barreQuantitePrix->AdvEdit6;
    AdvGlowButton19 = barreQuantitePrix->AdvGlowButton19;
    AdvGlowButton20 = barreQuantitePrix->AdvGlowButton20;
    // The form sees the events of AdvEdit4 before the field does; AdvEdit6 gets no such filter
    // here.
    AdvEdit4->installEventFilter(this);
    connect(AdvGlowButton19, &QToolButton::clicked, this, &TFormMain::AdvGlowButton19Click);
    connect(AdvGlowButton20, &QToolButton::clicked, this, &TFormMain::AdvGlowButton20Click);
}

// Creates one action for each row of the table and stores it in the member that the row names. The
// ribbon, the grid's menu and commandes() all read these members, so this runs before them. A new
// command needs a row here, a place in commandes() and a button or menu entry.
void TFormMain::construireActions()
{
    // The table of commands: the action's name, its caption in menus, its icon (of the
    // program's own set, iconeRuban) and its handler. Availability is set on the action
    // alone (QSZavAfterScroll, marquerSaisie).
    const struct {
        // A pointer to member, not to an action: the row says where to store the action before it
        // exists, and `this->*c.action = a` fills that place.
        QAction* TFormMain::*action;
        const char* nom;
        QString texte;
        const char* icone;
        // Handlers take no argument, so the `checked` flag of `triggered` is dropped on the way.
        void (TFormMain::*executer)();
    } table[] = {
        {&TFormMain::ActionOuvrirPaquet, "ActionOuvrirPaquet", QStringLiteral("Ouvrir un nouveau devis"), "document-open",
         &TFormMain::AdvGlowButton1Click},
        {&TFormMain::ActionImporterDpgf, "ActionImporterDpgf", QStringLiteral("Importer une DPGF"), "x-office-spreadsheet",
         &TFormMain::importerDpgfClick},
        {&TFormMain::ActionOuvrirDevis, "ActionOuvrirDevis", QStringLiteral("Ouvrir un devis existant"), "folder-open",
         &TFormMain::AdvGlowButton2Click},
        {&TFormMain::ActionEnregistrer, "ActionEnregistrer", QStringLiteral("Enregistrer le devis"), "document-save",
         &TFormMain::AdvGlowButton3Click},
        {&TFormMain::ActionEnregistrerDpgf, "ActionEnregistrerDpgf", QStringLiteral("Enregistrer la DPGF chiffrée"), "document-save-as",
         &TFormMain::enregistrerDpgfClick},
        {&TFormMain::M01, "M01", QStringLiteral("Ajouter un article"), "list-add", &TFormMain::AdvGlowButton4Click},
        {&TFormMain::M02, "M02", QStringLiteral("Modifier l'article sélectionné"), "accessories-text-editor",
         &TFormMain::AdvGlowButton5Click},
        {&TFormMain::M03, "M03", QStringLiteral("Supprimer l'article sélectionné"), "list-remove", &TFormMain::AdvGlowButton6Click},
        {&TFormMain::M04, "M04", QStringLiteral("Ajouter une phase de travaux"), "appointment-new", &TFormMain::AdvGlowButton10Click},
        {&TFormMain::M05, "M05", QStringLiteral("Ajouter une variante"), "edit-copy", &TFormMain::AdvGlowButton7Click},
        {&TFormMain::M06, "M06", QStringLiteral("Supprimer la variante sélectionnée"), "edit-delete", &TFormMain::AdvGlowButton11Click},
        {&TFormMain::M07, "M07", QStringLiteral("Supprimer les prix unitaires"), "edit-clear", &TFormMain::AdvGlowButton8Click},
        {&TFormMain::ActionReprendrePrix, "ActionReprendrePrix", QStringLiteral("Reprendre les prix…"), "edit-paste",
         &TFormMain::reprendrePrixClick},
        {&TFormMain::ActionBibliothequePrix, "ActionBibliothequePrix", QStringLiteral("Bibliothèque de prix"), "x-office-address-book",
         &TFormMain::bibliothequePrixClick},
        {&TFormMain::M08, "M08", QStringLiteral("Imprimer"), "document-print", &TFormMain::AdvGlowButton9Click},
        {&TFormMain::M09, "M09", QStringLiteral("Imprimer en PDF"), "application-pdf", &TFormMain::AdvGlowButton13Click},
        {&TFormMain::ActionAide, "ActionAide", QStringLiteral("Aide"), "help-browser", &TFormMain::AdvGlowButton12Click},
        {&TFormMain::ActionAnnuler, "ActionAnnuler", QStringLiteral("Annuler"), "edit-undo", &TFormMain::annulerCommande},
        {&TFormMain::ActionRetablir, "ActionRetablir", QStringLiteral("Rétablir"), "edit-redo", &TFormMain::retablirCommande},
    };
    for (const auto& c : table) {
        // Each action is a child of the form and is deleted with it.
        auto* a = new QAction(iconeRuban(c.icone), c.texte, this);
        a->setObjectName(QLatin1String(c.nom));
        connect(a, &QAction::triggered, this, c.executer);
        this->*c.action = a;
    }
    // Window-wide keys; a text field takes Ctrl+Z (and its own redo keys) for itself first.
    ActionAnnuler->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    ActionRetablir->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // A shortcut works only while its action is attached to a widget, and the ribbon's buttons are
    // merely connected to theirs. Attaching both actions to the window makes the keys work across
    // it.
    addActions({ActionAnnuler, ActionRetablir});
}

// The same 19 actions as the table of construireActions, in another order. The list is written by
// hand, so an action added to the table is missing here until it is added too. It holds pointers
// to the form's actions, not copies.
QList<QAction*> TFormMain::commandes() const
{
    return {ActionOuvrirPaquet, ActionImporterDpgf, ActionOuvrirDevis, ActionEnregistrer, ActionEnregistrerDpgf, M01, M02, M03, M04, M05, M06,
            ActionReprendrePrix, M07, ActionAnnuler, ActionRetablir, M08, M09, ActionBibliothequePrix, ActionAide};
}

// The menu shows the very actions the ribbon triggers, so disabling one greys the entry and the
// button together. Both the actions and DBGrid1 must exist by now.
void TFormMain::construireMenuGrille()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({M01, M02, M03});
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(M04);
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({M05, M06});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({ActionReprendrePrix, M07});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({ActionAnnuler, ActionRetablir});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({M08, M09});
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ActionBibliothequePrix);
    // With this policy the grid emits customContextMenuRequested and leaves the menu to the form.
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling view such as this one, the signal gives a position in the viewport, so it is
    // mapped from there; mapping from the grid itself would shift the menu by the size of the
    // headers. popup() returns at once, without waiting for a choice.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(pos)); });
}
