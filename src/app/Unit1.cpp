#include "app/Unit1.h"

#include "app/BoutonRuban.h"
#include "app/ChampRecherche.h"
#include "app/DataModule.h"
#include "app/EditionMontant.h"
#include "app/FormSize.h"
#include "app/FrmParam.h"
#include "app/IndicationGrilleVide.h"
#include "app/PanneauTotaux.h"
#include "app/QuoteGridModel.h"
#include "exchange/Echange.h"
#include "platform/Dialogs.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFile.h"
#include "platform/Shell.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/DevisCourant.h"
#include "quote/Disponibilite.h"
#include "quote/QuoteTable.h"
#include "update/Menage.h"
#include "util/Fonctions_Orvane.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int hauteurRuban = 149;
// The five fixed columns and the room the grid keeps for its indicator, scroll bar and frame.
constexpr int largeursFixes = 100 + 30 + 70 + 80 + 80;
constexpr int margeLibelle = 39;

// The grid asks the main window to paint each of its cells.
class DelegueGrille : public QStyledItemDelegate {
public:
    DelegueGrille(const TFormMain& fenetre, QObject* parent) : QStyledItemDelegate(parent), m_fenetre(fenetre) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_fenetre.DBGrid1DrawColumnCell(painter, option.rect, index, option.state & QStyle::State_Selected);
    }

private:
    const TFormMain& m_fenetre;
};

// A tool bar of a ribbon page: its controls above, its caption below.
QFrame* barreRuban(const QString& nom, const QString& legende, QWidget* page, QBoxLayout** contenu)
{
    auto* barre = new QFrame(page);
    barre->setObjectName(nom);
    barre->setFrameShape(QFrame::StyledPanel);
    auto* colonne = new QVBoxLayout(barre);
    colonne->setContentsMargins(3, 2, 3, 1);
    colonne->setSpacing(1);
    *contenu = new QHBoxLayout;
    (*contenu)->setSpacing(1);
    colonne->addLayout(*contenu, 1);
    auto* titre = new QLabel(legende, barre);
    titre->setObjectName(nom + QStringLiteral("Legende"));
    titre->setAlignment(Qt::AlignCenter);
    colonne->addWidget(titre);
    page->layout()->addWidget(barre);
    return barre;
}

QFrame* separateur(QWidget* parent)
{
    auto* s = new QFrame(parent);
    s->setFrameShape(QFrame::VLine);
    s->setFrameShadow(QFrame::Sunken);
    return s;
}

QIcon icone(const QWidget* w, const char* theme, QStyle::StandardPixmap secours)
{
    return QIcon::fromTheme(QLatin1String(theme), w->style()->standardIcon(secours));
}

}  // namespace

TFormMain::TFormMain(TDM1& dm, Dialogs& dlg, QWidget* parent)
    : QMainWindow(parent), DM1(dm), dialogs(dlg), FormSize1(nullptr), m_devis(new DevisCourant(dm.Dir, dlg, this)),
      m_echange(new TEchange(*m_devis))
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Vir Udorararir"));
    // The window's place on the screen, kept in the user's registry between runs.
    FormSize1 = new TFormSize(this);
    FormSize1->setLocation(plRegistry);
    FormSize1->setSaveName(QStringLiteral("Software\\Orvane\\RORUZO"));
    FormSize1->setSaveKey(QStringLiteral("FormMain"));
    FormSize1->setSaveUser(false);
    FormSize1->setSaveMachine(false);
    FormSize1->setMagnetDistance(32);
    // The client area of the first start; the window never gets smaller than that.
    setMinimumSize(1008, 730);
    resize(1008, 730);
    if (const QScreen* ecran = QGuiApplication::primaryScreen())
        move(ecran->availableGeometry().center() - rect().center());

    auto* centre = new QWidget(this);
    auto* colonne = new QVBoxLayout(centre);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    construireRuban();
    colonne->addWidget(AdvToolBarPager1);

    Splitter1 = new QSplitter(Qt::Vertical, centre);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(5);
    Splitter1->setChildrenCollapsible(false);
    DBGrid1 = new QTableView(Splitter1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    gridModel = new QuoteGridModel(m_devis->QSZav, this);
    DBGrid1->setModel(gridModel);
    DBGrid1->setItemDelegate(new DelegueGrille(*this, DBGrid1));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setTabKeyNavigation(true);
    DBGrid1->setShowGrid(false);   // the delegate draws the column lines, no row lines
    DBGrid1->setWordWrap(false);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->verticalHeader()->setFixedWidth(12);
    DBGrid1->horizontalHeader()->setObjectName(QStringLiteral("DBGrid1Titres"));
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    QFont titres(QStringLiteral("Tahoma"), 8);
    titres.setBold(true);
    DBGrid1->horizontalHeader()->setFont(titres);
    for (int c = 0; c < 6; ++c)
        if (QuoteGridModel::colonnes[c].largeur > 0)
            DBGrid1->setColumnWidth(c, QuoteGridModel::colonnes[c].largeur);
    // The selection stays as visible when the grid loses the focus.
    QPalette pg = DBGrid1->palette();
    pg.setColor(QPalette::Inactive, QPalette::Highlight, pg.color(QPalette::Active, QPalette::Highlight));
    pg.setColor(QPalette::Inactive, QPalette::HighlightedText, pg.color(QPalette::Active, QPalette::HighlightedText));
    DBGrid1->setPalette(pg);
    DBGrid1->installEventFilter(this);
    indicationGrille = new IndicationGrilleVide(m_devis->QSZav, DBGrid1);
    Memo1 = new QPlainTextEdit(Splitter1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({width(), 79});
    ChampRecherche1 = new ChampRecherche(m_devis->QSZav, DBGrid1, centre);
    colonne->addWidget(ChampRecherche1);
    colonne->addWidget(Splitter1, 1);
    Totaux = new PanneauTotaux(*m_devis, centre);
    colonne->addWidget(Totaux);
    setCentralWidget(centre);

    InfoVersion = new QLabel(this);
    InfoVersion->setObjectName(QStringLiteral("InfoVersion"));
    InfoVersion->setFixedWidth(80);
    InfoEditeur = new QLabel(this);
    InfoEditeur->setObjectName(QStringLiteral("InfoEditeur"));
    InfoEditeur->setFixedWidth(100);
    statusBar()->setObjectName(QStringLiteral("Info"));
    statusBar()->setFixedHeight(19);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(InfoVersion);
    statusBar()->addWidget(InfoEditeur);

    construireMenuGrille();

    // The grid and the query's cursor are one current row.
    connect(&m_devis->QSZav, &EdbQuery::afterScroll, this, &TFormMain::QSZavAfterScroll);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.row() != m_devis->QSZav.recNo())
                    m_devis->QSZav.moveTo(current.row());
            });
    connect(&m_devis->QSZav, &EdbQuery::currentRowChanged, this, [this](int row) {
        if (row >= 0 && DBGrid1->currentIndex().row() != row)
            DBGrid1->setCurrentIndex(gridModel->index(row, qMax(0, DBGrid1->currentIndex().column())));
    });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { DBGrid1DblClick(); });
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, ChampRecherche1, &ChampRecherche::ouvrir);
    connect(m_devis, &DevisCourant::captionChanged, this, &QWidget::setWindowTitle);

    // Centred at the first start; where it was closed afterwards.
    try {
        FormSize1->Loaded();
    } catch (...) {
    }
}

TFormMain::~TFormMain()
{
    // A program ended before its window closed (identification refused) writes nothing.
    m_devis->fermer();
    delete m_echange;
}

void TFormMain::construireRuban()
{
    AdvToolBarPager1 = new QTabWidget(this);
    AdvToolBarPager1->setObjectName(QStringLiteral("AdvToolBarPager1"));
    AdvToolBarPager1->setFixedHeight(hauteurRuban);
    AdvToolBarPager1->setFocusPolicy(Qt::NoFocus);
    AdvToolBarPager1->tabBar()->setFocusPolicy(Qt::NoFocus);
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
    for (QWidget* p : {AdvToolBarPager11, AdvToolBarPager12, AdvToolBarPager13})
        static_cast<QBoxLayout*>(p->layout())->addStretch(1);
    AdvToolBarPager1->setCurrentIndex(0);
    AdvToolBarPager1->setTabVisible(2, false);
}

void TFormMain::construireCommandes(QWidget* page)
{
    QBoxLayout* l = nullptr;
    QFrame* barre = barreRuban(QStringLiteral("barreCommandes"), QStringLiteral("Commandes"), page, &l);
    auto bouton = [&](BoutonRuban*& b, const char* nom, const QString& legende, const QString& bulle, const char* theme,
                      QStyle::StandardPixmap secours, void (TFormMain::*clic)(), bool separe) {
        b = new BoutonRuban(QLatin1String(nom), legende, bulle, icone(this, theme, secours), barre);
        connect(b, &QToolButton::clicked, this, clic);
        l->addWidget(b);
        if (separe)
            l->addWidget(separateur(barre));
    };
    bouton(AdvGlowButton1, "AdvGlowButton1", QStringLiteral("Ouvrir un nouveau devis"), QStringLiteral("Ouvrir un nouveau devis"),
           "document-open", QStyle::SP_DialogOpenButton, &TFormMain::AdvGlowButton1Click, true);
    bouton(AdvGlowButton2, "AdvGlowButton2", QStringLiteral("Ouvrir un devis existant"), QStringLiteral("Ouvrir un devis existant"),
           "folder-open", QStyle::SP_DirOpenIcon, &TFormMain::AdvGlowButton2Click, false);
    bouton(AdvGlowButton3, "AdvGlowButton3", QStringLiteral("Enregistrer le devis"),
           QStringLiteral("Enregistrer et préparer le devis pour l'envoi"), "document-save", QStyle::SP_DialogSaveButton,
           &TFormMain::AdvGlowButton3Click, true);
    bouton(AdvGlowButton4, "AdvGlowButton4", QStringLiteral("Ajouter un article"), QStringLiteral("Ajouter un article"),
           "list-add", QStyle::SP_FileIcon, &TFormMain::AdvGlowButton4Click, false);
    bouton(AdvGlowButton5, "AdvGlowButton5", QStringLiteral("Modifier l'article"), QStringLiteral("Modifier"),
           "document-properties", QStyle::SP_FileDialogDetailedView, &TFormMain::AdvGlowButton5Click, false);
    bouton(AdvGlowButton6, "AdvGlowButton6", QStringLiteral("Supprimer l'article"), QStringLiteral("Supprimer"),
           "list-remove", QStyle::SP_TrashIcon, &TFormMain::AdvGlowButton6Click, true);
    bouton(AdvGlowButton10, "AdvGlowButton10", QStringLiteral("Ajouter phase de travaux"),
           QStringLiteral("Ajouter une phase de travaux"), "appointment-new", QStyle::SP_FileDialogListView,
           &TFormMain::AdvGlowButton10Click, true);
    bouton(AdvGlowButton7, "AdvGlowButton7", QStringLiteral("Ajouter une variante"), QStringLiteral("Ajouter une variante"),
           "edit-copy", QStyle::SP_FileDialogNewFolder, &TFormMain::AdvGlowButton7Click, false);
    bouton(AdvGlowButton11, "AdvGlowButton11", QStringLiteral("Supprimer la variante"),
           QStringLiteral("Supprimer la variante sélectionnée"), "edit-delete", QStyle::SP_DialogDiscardButton,
           &TFormMain::AdvGlowButton11Click, true);
    bouton(AdvGlowButton8, "AdvGlowButton8", QStringLiteral("Supprimer les prix"), QStringLiteral("Supprimer tous les prix unitaires"),
           "edit-clear", QStyle::SP_DialogResetButton, &TFormMain::AdvGlowButton8Click, true);
    bouton(AdvGlowButton9, "AdvGlowButton9", QStringLiteral("Imprimer"), QStringLiteral("Imprimer le devis sous Excel"),
           "document-print", QStyle::SP_DesktopIcon, &TFormMain::AdvGlowButton9Click, true);
    bouton(AdvGlowButton12, "AdvGlowButton12", QStringLiteral("Aide"), QStringLiteral("Ouvrir le manuel d'utilisation"),
           "help-contents", QStyle::SP_DialogHelpButton, &TFormMain::AdvGlowButton12Click, false);

    // The legend: what the grid's colours mean.
    QBoxLayout* ll = nullptr;
    QFrame* legende = barreRuban(QStringLiteral("barreLegende"), QStringLiteral("Légende"), page, &ll);
    auto* grille = new QGridLayout;
    grille->setHorizontalSpacing(4);
    grille->setVerticalSpacing(2);
    const struct {
        QColor couleur;
        const char* texte;
    } lignes[] = {{PeintureGrille::bleu, "Articles ajoutés"},        {PeintureGrille::rouge, "Quantités modifiées"},
                  {PeintureGrille::gris, "Articles de rénovation"},  {PeintureGrille::argent, "Articles R énergétique"},
                  {PeintureGrille::vert, "Localisation d'ouvrage"}, {PeintureGrille::sarcelle, "Phases de travaux"}};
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
        pastille->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(ligne.couleur.name()));
        grille->addWidget(pastille, i, 0);
        grille->addWidget(new QLabel(QString::fromUtf8(ligne.texte), legende), i, 1);
        ++i;
    }
    ll->addLayout(grille);
}

void TFormMain::construireParametres(QWidget* page)
{
    QBoxLayout* l = nullptr;
    QFrame* barre = barreRuban(QStringLiteral("barreParametres"), QStringLiteral("Paramètres"), page, &l);
    AdvGlowMenuButton1 = new QToolButton(barre);
    AdvGlowMenuButton1->setObjectName(QStringLiteral("AdvGlowMenuButton1"));
    AdvGlowMenuButton1->setText(QStringLiteral("Apparence"));
    AdvGlowMenuButton1->setIcon(icone(this, "preferences-desktop-theme", QStyle::SP_DesktopIcon));
    AdvGlowMenuButton1->setIconSize(QSize(32, 32));
    AdvGlowMenuButton1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    AdvGlowMenuButton1->setPopupMode(QToolButton::InstantPopup);
    AdvGlowMenuButton1->setAutoRaise(true);
    AdvGlowMenuButton1->setFocusPolicy(Qt::NoFocus);
    auto* menu = new QMenu(AdvGlowMenuButton1);
    menu->setObjectName(QStringLiteral("MenuApparence"));
    groupeStyles = new QActionGroup(this);
    // One mark at most; a look outside the three entries marks none.
    groupeStyles->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const char* noms[3] = {"Office 2010 bleu", "Office 2010 argent", "Office 2010 noir"};
    for (int n = 1; n <= 3; ++n) {
        QAction* a = menu->addAction(QString::fromUtf8(noms[n - 1]));
        a->setObjectName(QStringLiteral("MenuStyle%1").arg(n));
        a->setCheckable(true);
        groupeStyles->addAction(a);
        connect(a, &QAction::triggered, this, [this, n] { StyleClick(n); });
        MenuStyle[n - 1] = a;
    }
    AdvGlowMenuButton1->setMenu(menu);
    l->addWidget(AdvGlowMenuButton1);

    auto* cases = new QVBoxLayout;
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
    connect(CLoc, &QCheckBox::clicked, this, &TFormMain::CLocClick);
    connect(CChap, &QCheckBox::clicked, this, &TFormMain::CLocClick);
    connect(CDesc, &QCheckBox::clicked, this, &TFormMain::CDescClick);
    l->addLayout(cases);

    QFrame* identification = barreRuban(QStringLiteral("barreIdentification"), QStringLiteral("Identification"), page, &l);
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
    champs->setRowStretch(2, 1);
    l->addLayout(champs);
}

void TFormMain::construireAjoutModification(QWidget* page)
{
    QBoxLayout* l = nullptr;
    // The article and phase tool bars are filled by their commands.
    barreAjoutArticle = barreRuban(QStringLiteral("barreAjoutArticle"), QStringLiteral("Ajout d'un article"), page, &l);
    barreModificationArticle = barreRuban(QStringLiteral("barreModificationArticle"), QStringLiteral("Modification article"), page, &l);
    barrePhase = barreRuban(QStringLiteral("barrePhase"), QStringLiteral("Phase de travaux"), page, &l);

    barreQuantitePrix = barreRuban(QStringLiteral("barreQuantitePrix"), QStringLiteral("Modification quantité / prix"), page, &l);
    auto* champs = new QGridLayout;
    champs->addWidget(new QLabel(QStringLiteral("Nouveau prix"), barreQuantitePrix), 0, 0);
    AdvEdit4 = new EditionMontant(QStringLiteral("AdvEdit4"), 2, barreQuantitePrix);
    AdvEdit4->setFixedWidth(100);
    AdvEdit4->installEventFilter(this);
    champs->addWidget(AdvEdit4, 0, 1);
    champs->addWidget(new QLabel(QStringLiteral("euros"), barreQuantitePrix), 0, 2);
    champs->addWidget(new QLabel(QStringLiteral("Nouvelle quantité"), barreQuantitePrix), 1, 0);
    AdvEdit6 = new EditionMontant(QStringLiteral("AdvEdit6"), 3, barreQuantitePrix);
    AdvEdit6->setFixedWidth(100);
    champs->addWidget(AdvEdit6, 1, 1);
    champs->setRowStretch(2, 1);
    l->addLayout(champs);
    AdvGlowButton19 = new BoutonRuban(QStringLiteral("AdvGlowButton19"), QStringLiteral("Valider"), QString(),
                                      icone(this, "dialog-ok", QStyle::SP_DialogApplyButton), barreQuantitePrix);
    AdvGlowButton20 = new BoutonRuban(QStringLiteral("AdvGlowButton20"), QStringLiteral("Annuler"), QString(),
                                      icone(this, "dialog-cancel", QStyle::SP_DialogCancelButton), barreQuantitePrix);
    connect(AdvGlowButton19, &QToolButton::clicked, this, &TFormMain::AdvGlowButton19Click);
    connect(AdvGlowButton20, &QToolButton::clicked, this, &TFormMain::AdvGlowButton20Click);
    l->addWidget(AdvGlowButton19);
    l->addWidget(AdvGlowButton20);
}

void TFormMain::construireMenuGrille()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto entree = [this](QAction*& a, const char* nom, const QString& texte, void (TFormMain::*clic)(), bool separe) {
        a = PopupMenu1->addAction(texte);
        a->setObjectName(QLatin1String(nom));
        connect(a, &QAction::triggered, this, clic);
        if (separe)
            PopupMenu1->addSeparator();
    };
    entree(M01, "M01", QStringLiteral("Ajouter un article"), &TFormMain::AdvGlowButton4Click, false);
    entree(M02, "M02", QStringLiteral("Modifier l'article sélectionné"), &TFormMain::AdvGlowButton5Click, false);
    entree(M03, "M03", QStringLiteral("Supprimer l'article sélectionné"), &TFormMain::AdvGlowButton6Click, true);
    entree(M04, "M04", QStringLiteral("Ajouter une phase de travaux"), &TFormMain::AdvGlowButton10Click, true);
    entree(M05, "M05", QStringLiteral("Ajouter une variante"), &TFormMain::AdvGlowButton7Click, false);
    entree(M06, "M06", QStringLiteral("Supprimer la variante sélectionnée"), &TFormMain::AdvGlowButton11Click, true);
    entree(M07, "M07", QStringLiteral("Supprimer les prix unitaires"), &TFormMain::AdvGlowButton8Click, true);
    entree(M08, "M08", QStringLiteral("Imprimer"), &TFormMain::AdvGlowButton9Click, false);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(pos)); });
}

bool TFormMain::FormCreate()
{
    TRorUzo& Dir = DM1.Dir;
    try {
        Dir.Execute();
        InfoVersion->setText(QStringLiteral("v. ") + VersionFichier(QCoreApplication::applicationFilePath()));
        InfoEditeur->setText(QStringLiteral("© Orvane %1   ").arg(QDate::currentDate().year()));
    } catch (...) {
    }
    try {
        const QString ent = ProfileFile(cheminIniProg(Dir.Rep().Prog)).readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT"));
        if (ent.isEmpty()) {
            TFormParam param(Dir.Rep().Prog, dialogs, this);
            param.exec();
            if (param.finProgramme())
                return false;
        }
    } catch (...) {
    }
    try {
        m_devis->demarrerMoteur();
    } catch (...) {
        // The engine's failures surface at the first statement that needs the database.
    }
    try {
        if (!Dir.Devis().Rep.isEmpty()) {
            m_devis->nomDevis = DevisCourant::nomDepuisDossier(Dir.Devis().Rep, Dir.Rep().Devis);
            m_devis->Init();
        }
    } catch (...) {
    }
    int moisMaj = 0;
    try {
        ProfileFile ini(cheminIniProgramme());
        marquerStyle(ini.readInteger(QStringLiteral("PARAMETRES"), QStringLiteral("STYLE"), 1));
        AdvEdit2->setText(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT")));
        AdvEditSiret->setText(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("SIRET")));
        moisMaj = ini.readInteger(QStringLiteral("DATEMAJ"), QStringLiteral("MOISMAJ"), 0);
        DM1.styler.apply();
        AdvToolBarPager1->setCurrentWidget(AdvToolBarPager11);
        AdvToolBarPager1->setTabVisible(AdvToolBarPager1->indexOf(AdvToolBarPager13), false);
    } catch (...) {
    }
    try {
        if (QDate::currentDate().month() != moisMaj)
            VerifierMaj();
        SupprimerRestesMiseAJour(ProgramFile::folder(), Dir.Rep().Rep + QStringLiteral("/TEMP"));
    } catch (...) {
    }
    // Keyboard first: the arrows and the space bar work at once.
    DBGrid1->setFocus();
    return true;
}

void TFormMain::VerifierMaj()
{
    // The check on the update server comes in a later version; its first step already runs,
    // once a month: the leftovers of earlier updates go. Its failures are not reported.
    const QString install = DM1.Dir.Rep().Rep;
    FaireMenage(install, install + QStringLiteral("/TEMP"));
}

void TFormMain::QSZavAfterScroll()
{
    Disponibilite r;
    try {
        const LigneSelectionnee ligne = LigneSelectionnee::courante(m_devis->QSZav);
        Memo1->setPlainText(ligne.Desc.toString());
        r = Disponibilite::pour(ligne, ContexteDevis::actuel(*m_devis));
    } catch (...) {
        return;
    }
    const std::pair<BoutonRuban*, QAction*> paires[] = {{AdvGlowButton4, M01}, {AdvGlowButton5, M02}, {AdvGlowButton6, M03},
                                                        {AdvGlowButton10, M04}, {AdvGlowButton7, M05}, {AdvGlowButton11, M06}};
    const bool etats[] = {r.ajouterArticle, r.modifierArticle, r.supprimerArticle, r.ajouterPhase, r.ajouterVariante, r.supprimerVariante};
    for (int i = 0; i < 6; ++i) {
        paires[i].first->setEnabled(etats[i]);
        paires[i].second->setEnabled(etats[i]);
    }
}

StyleCellule TFormMain::styleCellule(int row, int column, bool selectionnee) const
{
    const QPalette& p = DBGrid1->palette();
    return PeintureGrille::style(gridModel->ligne(row), QString::fromLatin1(QuoteGridModel::colonnes[column].champ), selectionnee,
                                 p.color(QPalette::Active, QPalette::HighlightedText), p.color(QPalette::Active, QPalette::Highlight));
}

void TFormMain::DBGrid1DrawColumnCell(QPainter* painter, const QRect& rect, const QModelIndex& index, bool selectionnee) const
{
    const StyleCellule s = styleCellule(index.row(), index.column(), selectionnee);
    painter->save();
    painter->fillRect(rect, s.fond);
    QFont police = DBGrid1->font();
    police.setBold(s.gras);
    painter->setFont(police);
    painter->setPen(s.texte);
    const QRect zone = rect.adjusted(2, 0, -3, 0);
    const int alignement = index.data(Qt::TextAlignmentRole).toInt();
    const QString texte = QFontMetrics(police).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, zone.width());
    painter->drawText(zone, alignement, texte);
    // Column lines only: the quote reads as one block per row kind.
    painter->setPen(DBGrid1->palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->restore();
}

void TFormMain::FormResize()
{
    DBGrid1->setColumnWidth(1, qMax(0, DBGrid1->width() - largeursFixes - margeLibelle));
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    // The grid's width follows the window only once the layout has run.
    if (watched == DBGrid1 && event->type() == QEvent::Resize)
        FormResize();
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* k = static_cast<QKeyEvent*>(event);
        if (k->isAutoRepeat())
            return false;
        if (event->type() == QEvent::KeyPress) {
            m_touchePressee = k->key();
            return false;
        }
        const bool presseeIci = m_touchePressee == k->key();
        m_touchePressee = 0;
        if (!presseeIci)
            return false;
        if (watched == DBGrid1 && k->key() == Qt::Key_Space) {
            DBGrid1KeyUp(k->key());
            return true;
        }
        if (watched == AdvEdit4 && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            AdvGlowButton19Click();
            return true;
        }
        if (watched == AdvEdit4 && k->key() == Qt::Key_Escape) {
            AdvGlowButton20Click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::CLocClick()
{
    EdbQuery& q = m_devis->QSZav;
    try {
        q.close();
        q.setSql(QuoteTable::selectFiltre(DM1.Dir.Devis().table, CLoc->isChecked(), CChap->isChecked()));
        q.open();
    } catch (...) {
        // The grid stays as the failure left it.
    }
}

void TFormMain::CDescClick()
{
    Memo1->setVisible(!CDesc->isChecked());
    Splitter1->handle(1)->setVisible(!CDesc->isChecked());
}

void TFormMain::reappliquerFiltres()
{
    if (CLoc->isChecked() || CChap->isChecked())
        CLocClick();
    if (CDesc->isChecked())
        CDescClick();
}

void TFormMain::AdvGlowButton1Click()
{
    if (m_echange->AdvGlowButton1Click())
        reappliquerFiltres();
    DBGrid1->setFocus();
}

void TFormMain::chargerPaquet(const QString& chemin)
{
    if (m_echange->chargerPaquet(chemin))
        reappliquerFiltres();
    DBGrid1->setFocus();
}

void TFormMain::chargerLigneDeCommande(const QStringList& arguments)
{
    if (arguments.size() > 1 && !arguments.at(1).isEmpty())
        chargerPaquet(QFileInfo(arguments.at(1)).absoluteFilePath());
}

void TFormMain::AdvGlowButton2Click()
{
    if (m_echange->AdvGlowButton2Click())
        reappliquerFiltres();
    DBGrid1->setFocus();
}

void TFormMain::AdvGlowButton3Click()
{
    // The answer carries the company name as the edit shows it now.
    if (m_echange->AdvGlowButton3Click(AdvEdit2->text()))
        reappliquerFiltres();
    else if (m_echange->premierNonChiffre)   // kept to be priced: the grid shows the first unpriced article
        m_devis->QSZav.locate(QStringLiteral("Ligne"), *m_echange->premierNonChiffre);
    DBGrid1->setFocus();
}

// The article, phase, variant, price-clearing and printing commands come with their windows.
void TFormMain::AdvGlowButton4Click()
{
}

void TFormMain::AdvGlowButton5Click()
{
}

void TFormMain::AdvGlowButton6Click()
{
}

void TFormMain::AdvGlowButton7Click()
{
}

void TFormMain::AdvGlowButton8Click()
{
}

void TFormMain::AdvGlowButton9Click()
{
}

void TFormMain::AdvGlowButton10Click()
{
}

void TFormMain::AdvGlowButton11Click()
{
}

void TFormMain::AdvGlowButton12Click()
{
    // A missing manual is not reported, as the shell's own failure would not be.
    const QString manuel = QDir(ProgramFile::folder()).filePath(QStringLiteral("Manuel Vir Udorararir.pdf"));
    if (QFile::exists(manuel))
        Shell::ouvrirDocument(manuel);
}

void TFormMain::marquerStyle(int style)
{
    for (int n = 1; n <= 3; ++n)
        MenuStyle[n - 1]->setChecked(style == n);
}

void TFormMain::StyleClick(int numero)
{
    try {
        // Saved first: a look that could not be saved is not applied, and the menu marks
        // again the entry of the file, which the failed write left as it was.
        ProfileFile ini(cheminIniProgramme());
        if (!ini.writeInteger(QStringLiteral("PARAMETRES"), QStringLiteral("STYLE"), numero)) {
            marquerStyle(ini.readInteger(QStringLiteral("PARAMETRES"), QStringLiteral("STYLE"), 1));
            dialogs.error(messageEcritureParametres(ini.path()));
            return;
        }
        marquerStyle(numero);
        DM1.styler.setStyle(numero);
        DM1.styler.apply();
    } catch (...) {
    }
}

void TFormMain::DBGrid1DblClick()
{
    try {
        if (!m_devis->QSZav.isActive() || m_devis->QSZav.value(QStringLiteral("Unite")).toString().trimmed().isEmpty())
            return;
    } catch (...) {
        return;
    }
    ouvrirQuantitePrix();
}

void TFormMain::DBGrid1KeyUp(int key)
{
    if (key != Qt::Key_Space || !m_devis->QSZav.isActive())
        return;
    try {
        // A phase row is changed in the phase tool bar; then a row with a unit is priced.
        if (m_devis->QSZav.value(QStringLiteral("Ref")).toString() == QLatin1String("M"))
            AdvGlowButton5Click();
        if (!m_devis->QSZav.value(QStringLiteral("Unite")).toString().isEmpty())
            DBGrid1DblClick();
    } catch (...) {
    }
}

void TFormMain::montrerBarreEdition(QFrame* barre)
{
    for (QFrame* b : {barreAjoutArticle, barreModificationArticle, barrePhase, barreQuantitePrix})
        b->setVisible(b == barre);
    const int edition = AdvToolBarPager1->indexOf(AdvToolBarPager13);
    AdvToolBarPager1->setTabVisible(edition, true);
    AdvToolBarPager1->setCurrentIndex(edition);
    AdvToolBarPager1->setTabVisible(AdvToolBarPager1->indexOf(AdvToolBarPager11), false);
    AdvToolBarPager1->setTabVisible(AdvToolBarPager1->indexOf(AdvToolBarPager12), false);
}

void TFormMain::fermerBarreEdition()
{
    const int commandes = AdvToolBarPager1->indexOf(AdvToolBarPager11);
    AdvToolBarPager1->setTabVisible(commandes, true);
    AdvToolBarPager1->setTabVisible(AdvToolBarPager1->indexOf(AdvToolBarPager12), true);
    AdvToolBarPager1->setCurrentIndex(commandes);
    AdvToolBarPager1->setTabVisible(AdvToolBarPager1->indexOf(AdvToolBarPager13), false);
}

void TFormMain::ouvrirQuantitePrix()
{
    try {
        // Validated for this article even when the grid is moved meanwhile.
        m_articleSaisi = ArticleSaisi::courant(m_devis->QSZav);
        AdvEdit4->setValeur(m_devis->QSZav.value(QStringLiteral("P1")));
        AdvEdit6->setValeur(m_articleSaisi.Q);
        AdvEdit6->setEnabled(!m_devis->phasesPresentes);
        montrerBarreEdition(barreQuantitePrix);
        AdvEdit4->selectAll();
        AdvEdit4->setFocus();
    } catch (...) {
    }
}

void TFormMain::AdvGlowButton19Click()
{
    // Written to the article the tool bar was opened on; a question answered No leaves the
    // tool bar open.
    if (!validerQuantitePrix(*m_devis, m_articleSaisi, AdvEdit4->valeur(), AdvEdit6->valeur()))
        return;
    AdvGlowButton20Click();
}

void TFormMain::AdvGlowButton20Click()
{
    fermerBarreEdition();
    DBGrid1->setFocus();
}

void TFormMain::FormCloseQuery()
{
    try {
        // Both in one write. The window closes even when it fails, after saying so: the
        // file keeps the previous identification whole.
        ProfileFile ini(cheminIniProg(DM1.Dir.Rep().Prog));
        if (!ini.writeStrings(QStringLiteral("PARAMETRES"), {{QStringLiteral("ENT"), TexteNettoye(AdvEdit2->text())},
                                                             {QStringLiteral("SIRET"), TexteNettoye(AdvEditSiret->text())}}))
            dialogs.error(messageEcritureParametres(ini.path()));
    } catch (...) {
    }
    m_devis->fermer();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    FormCloseQuery();
    event->accept();
}
