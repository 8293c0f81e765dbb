/*
 * Runs the main window: builds the grid, description and totals around one DevisCourant, and turns
 * clicks and keys into calls to the quote, exchange, import and printing code. The query QSZav is
 * the shared centre: its cursor and the grid's selection follow each other, and a move refreshes
 * the description and the enabled commands. While an import, a price review, an article window or
 * an edit bar is open, marquerSaisie holds the commands back, and closing it releases them.
 * FormCreate has to follow the constructor, and its false result means the program should end.
 */
#include "app/Unit1.h"

#include "app/BarrePhase.h"
#include "app/BarreQuantitePrix.h"
#include "app/BarreSaisieArticle.h"
#include "app/BoutonRuban.h"
#include "app/ChampRecherche.h"
#include "app/DataModule.h"
#include "app/DernierPrix.h"
#include "app/EditionMontant.h"
#include "app/FenetreArticle.h"
#include "app/FenetreBibliotheque.h"
#include "app/FenetreImportDpgf.h"
#include "app/FenetreReprise.h"
#include "app/FenetreTelechargement.h"
#include "app/FormSize.h"
#include "app/FrmParam.h"
#include "app/IndicationGrilleVide.h"
#include "app/ModeleGrilleDevis.h"
#include "app/PanneauTotaux.h"
#include "app/ProgressionFenetre.h"
#include "dpgf/ImportDpgf.h"
#include "exchange/Echange.h"
#include "impression/pdf/ImpressionFichier.h"
#include "platform/Dialogs.h"
#include "platform/ListFile.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFile.h"
#include "platform/Shell.h"
#include "quote/AjoutArticle.h"
#include "quote/ApplicationReprise.h"
#include "quote/BibliothequePrix.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/DevisCourant.h"
#include "quote/Disponibilite.h"
#include "quote/ModificationArticle.h"
#include "quote/PhasesTravaux.h"
#include "quote/SourcesPrix.h"
#include "quote/TableDevis.h"
#include "quote/SuppressionArticle.h"
#include "quote/Variantes.h"
#include "reseau/TelechargementHttp.h"
#include "update/Menage.h"
#include "update/MiseAJour.h"
#include "util/Fonctions_Orvane.h"
#include "util/Erreur.h"
#include "util/Garde.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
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
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The five fixed columns and the room the grid keeps for its indicator, scroll bar and frame.
constexpr int largeursFixes = 100 + 30 + 70 + 80 + 80;
// The sum above is 360 and has to follow the widths in ModeleGrilleDevis::colonnes; otherwise
// FormResize gives the Libelle column too much or too little room.
constexpr int margeLibelle = 39;

}  // namespace

// Paints nothing itself: a cell goes to the window's DBGrid1DrawColumnCell, which reaches the
// model and the palette that the style needs.
class TFormMain::DelegueGrille : public QStyledItemDelegate {
public:
    DelegueGrille(const TFormMain& fenetre, QObject* parent) : QStyledItemDelegate(parent), m_fenetre(fenetre) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_fenetre.DBGrid1DrawColumnCell(painter, option.rect, index, option.state & QStyle::State_Selected);
    }

private:
    const TFormMain& m_fenetre;
};

// Builds the widgets and their connections but opens no quote, which is left to FormCreate.
// Members are initialised in the order of their declaration, so m_devis must be declared before
// m_echange, which is built on it.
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
    construireActions();
    construireRuban();
    colonne->addWidget(AdvToolBarPager1);

    // The working area: the grid panel, or in its place the article window being filled.
    zoneTravail = new QStackedWidget(centre);
    zoneTravail->setObjectName(QStringLiteral("zoneTravail"));
    panneauGrille = new QWidget(zoneTravail);
    panneauGrille->setObjectName(QStringLiteral("panneauGrille"));
    auto* colonneGrille = new QVBoxLayout(panneauGrille);
    colonneGrille->setContentsMargins(0, 0, 0, 0);
    colonneGrille->setSpacing(0);
    zoneTravail->addWidget(panneauGrille);
    Splitter1 = new QSplitter(Qt::Vertical, panneauGrille);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(5);
    Splitter1->setChildrenCollapsible(false);
    DBGrid1 = new QTableView(Splitter1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    modeleGrille = new ModeleGrilleDevis(m_devis->QSZav, this);
    DBGrid1->setModel(modeleGrille);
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
    // The Libelle column has width 0 and is skipped: FormResize gives it the room that is left.
    for (int c = 0; c < 6; ++c)
        if (ModeleGrilleDevis::colonnes[c].largeur > 0)
            DBGrid1->setColumnWidth(c, ModeleGrilleDevis::colonnes[c].largeur);
    // The selection stays as visible when the grid loses the focus.
    QPalette pg = DBGrid1->palette();
    pg.setColor(QPalette::Inactive, QPalette::Highlight, pg.color(QPalette::Active, QPalette::Highlight));
    pg.setColor(QPalette::Inactive, QPalette::HighlightedText, pg.color(QPalette::Active, QPalette::HighlightedText));
    DBGrid1->setPalette(pg);
    // The filter lets the window see the grid's resizes and its Space and Menu keys before the
    // table view does.
    DBGrid1->installEventFilter(this);
    indicationGrille = new IndicationGrilleVide(m_devis->QSZav, DBGrid1);
    Memo1 = new QPlainTextEdit(Splitter1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // When the window grows, the extra height goes to the grid and the description keeps its own.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({width(), 79});
    ChampRecherche1 = new ChampRecherche(m_devis->QSZav, DBGrid1, panneauGrille);
    colonneGrille->addWidget(ChampRecherche1);
    colonneGrille->addWidget(Splitter1, 1);
    colonne->addWidget(zoneTravail, 1);
    Totaux = new PanneauTotaux(*m_devis, centre);
    colonne->addWidget(Totaux);
    setCentralWidget(centre);

    // The status bar's panels and height are minimums: a longer text or a larger font
    // widens or heightens them rather than being cut.
    InfoVersion = new QLabel(this);
    InfoVersion->setObjectName(QStringLiteral("InfoVersion"));
    InfoVersion->setMinimumWidth(80);
    InfoEditeur = new QLabel(this);
    InfoEditeur->setObjectName(QStringLiteral("InfoEditeur"));
    InfoEditeur->setMinimumWidth(100);
    statusBar()->setObjectName(QStringLiteral("Info"));
    statusBar()->setMinimumHeight(19);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(InfoVersion);
    statusBar()->addWidget(InfoEditeur);

    construireMenuGrille();

    // The grid and the query's cursor are one current row.
    connect(&m_devis->QSZav, &EdbQuery::afterScroll, this, &TFormMain::QSZavAfterScroll);
    // This connection and the next one call each other, and the comparison of rows ends the loop.
    // An arrow key that reaches row 5 moves the query to 5; the query then reports 5, finds the
    // grid already there and stops.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.row() != m_devis->QSZav.recNo())
                    m_devis->QSZav.moveTo(current.row());
            });
    connect(&m_devis->QSZav, &EdbQuery::currentRowChanged, this, [this](int row) {
        // The current column is kept when the row changes. Without a current cell it is -1, hence
        // the floor of 0.
        if (row >= 0 && DBGrid1->currentIndex().row() != row)
            DBGrid1->setCurrentIndex(modeleGrille->index(row, qMax(0, DBGrid1->currentIndex().column())));
    });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { DBGrid1DblClick(); });
    m_raccourciRecherche = new QShortcut(QKeySequence::Find, this);
    connect(m_raccourciRecherche, &QShortcut::activated, ChampRecherche1, &ChampRecherche::ouvrir);
    connect(m_devis, &DevisCourant::captionChanged, this, &QWidget::setWindowTitle);
    connect(m_devis, &DevisCourant::historiqueChange, this, &TFormMain::suivreHistorique);
    // Called once by hand to give the undo and redo commands their first state, before any change
    // of the history is signalled.
    suivreHistorique();

    // Centred at the first start; where it was closed afterwards.
    SansEchec([&] {
        FormSize1->Loaded();
    });
}

TFormMain::~TFormMain()
{
    // A program ended before its window closed (identification refused) writes nothing.
    m_devis->fermer();
    // Deleted while the DevisCourant it refers to still exists.
    delete m_echange;
}

void TFormMain::ouvrirMenuGrille()
{
    // From the keyboard: under the selected row.
    const QRect rangee = DBGrid1->visualRect(DBGrid1->currentIndex());
    // A popup menu wants screen coordinates, while visualRect answers in those of the viewport.
    // Without a current row the rectangle is invalid and the menu opens at the grid's top left
    // corner.
    PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(rangee.isValid() ? rangee.bottomLeft() : QPoint(0, 0)));
}

// Runs the start in order: folders and version, identification, current quote, settings and look,
// then the update check. It returns false when the identification window or the update asks for
// the program to end. A failure caught in one step lets the next one run.
bool TFormMain::FormCreate()
{
    TRorUzo& Dir = DM1.Dir;
    SansEchec([&] {
        // Comes first because the steps below read their paths from Dir.Rep().
        Dir.Execute();
        InfoVersion->setText(QStringLiteral("v. ") + VersionFichier(QCoreApplication::applicationFilePath()));
        InfoEditeur->setText(QStringLiteral("© Orvane %1   ").arg(QDate::currentDate().year()));
    });
    try {
        const QString ent = ProfileFile(cheminIniProg(Dir.Rep().Prog)).readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT"));
        // An empty ENT means that no company has been entered yet, so its window is shown before
        // the quote is opened.
        if (ent.isEmpty()) {
            TFormParam param(Dir.Rep().Prog, dialogs, this);
            param.exec();
            if (param.finProgramme())
                return false;
        }
    } catch (...) {
        // The identification is asked again at the next start when it could not be saved.
    }
    try {
        m_devis->ouvrirDevisCourant();
    } catch (const std::exception&) {
        // The engine's failures surface at the first statement that needs the database.
    }
    // No month is 0, so a settings file that cannot be read, or that has no MOISMAJ, leads to a
    // check.
    int moisMaj = 0;
    try {
        ProfileFile ini(cheminIniProgramme());
        marquerStyle(ini.readInteger(QStringLiteral("PARAMETRES"), QStringLiteral("STYLE"), 1));
        AdvEdit2->setText(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT")));
        AdvEditSiret->setText(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("SIRET")));
        moisMaj = ini.readInteger(QStringLiteral("DATEMAJ"), QStringLiteral("MOISMAJ"), 0);
        DM1.style.appliquer();
        AdvToolBarPager1->setCurrentWidget(AdvToolBarPager11);
        // The edit tab stays hidden until montrerBarreEdition needs it.
        AdvToolBarPager1->setTabVisible(AdvToolBarPager1->indexOf(AdvToolBarPager13), false);
    } catch (...) {
        // Looks and identification edits: a settings file that cannot be read leaves the defaults.
    }
    bool finMiseAJour = false;
    SansEchec([&] {
        // Compares months only: with MOISMAJ at 3 nothing is checked in March, and a start in
        // April checks.
        if (QDate::currentDate().month() != moisMaj)
            finMiseAJour = VerifierMaj();
        SupprimerRestesMiseAJour(ProgramFile::folder(), Dir.Rep().Rep + QStringLiteral("/TEMP"),
                                 QCoreApplication::applicationFilePath());
    });
    if (finMiseAJour)
        return false;
    // Keyboard first: the arrows and the space bar work at once.
    DBGrid1->setFocus();
    return true;
}

// Makes one update check with objects that live only for this call. Each is handed the one before
// it, and they are destroyed in the reverse order, so none outlives what it uses. A true result
// makes FormCreate end the start.
bool TFormMain::VerifierMaj()
{
    FenetreTelechargement progression(this);
    TelechargementHttp telechargement(&progression);
    MiseAJour maj(ReglagesMiseAJour::lire(DM1.Dir.Rep().Rep, DM1.Dir.Rep().Prog, VersionFichier(QCoreApplication::applicationFilePath())),
                  telechargement, dialogs);
    return maj.VerifierMaj();
}

// Brings the description and the commands in line with the current row. It runs when the query's
// cursor moves, and marquerSaisie calls it when an entry closes, since the commands were left
// alone meanwhile.
void TFormMain::QSZavAfterScroll()
{
    // Depends on the quote and not on the row, so it is set before the row is read, which may
    // throw.
    if (!m_saisieEnCours)
        ActionEnregistrerDpgf->setEnabled(m_echange->devisImporte());
    Disponibilite r;
    try {
        const LigneSelectionnee ligne = LigneSelectionnee::courante(m_devis->QSZav);
        Memo1->setPlainText(ligne.Desc.toString());
        // While an entry is open the grid may be moved and read; the commands wait.
        if (m_saisieEnCours)
            return;
        r = Disponibilite::pour(ligne, ContexteDevis::actuel(*m_devis));
    } catch (...) {
        // A row that could not be read leaves the commands as they were, rather than applying the
        // unfilled r.
        return;
    }
    M01->setEnabled(r.ajouterArticle);
    M02->setEnabled(r.modifierArticle);
    M03->setEnabled(r.supprimerArticle);
    M04->setEnabled(r.ajouterPhase);
    M05->setEnabled(r.ajouterVariante);
    M06->setEnabled(r.supprimerVariante);
}

// Joins the row's values, the column's field and the selection colours for PeintureGrille::style.
// The colours come from the Active group whatever has the focus, so a selected row looks the same
// in both cases.
StyleCellule TFormMain::styleCellule(int row, int column, bool selectionnee) const
{
    const QPalette& p = DBGrid1->palette();
    return PeintureGrille::style(modeleGrille->ligne(row), QString::fromLatin1(ModeleGrilleDevis::colonnes[column].champ), selectionnee,
                                 p.color(QPalette::Active, QPalette::HighlightedText), p.color(QPalette::Active, QPalette::Highlight));
}

// Draws one cell in full: background, text, then the line on its right. The painter is shared by
// the cells of the view, so its font and pen are saved first and restored at the end.
void TFormMain::DBGrid1DrawColumnCell(QPainter* painter, const QRect& rect, const QModelIndex& index, bool selectionnee) const
{
    const StyleCellule s = styleCellule(index.row(), index.column(), selectionnee);
    painter->save();
    painter->fillRect(rect, s.fond);
    QFont police = DBGrid1->font();
    police.setBold(s.gras);
    painter->setFont(police);
    painter->setPen(s.texte);
    // Leaves 2 pixels on the left and 3 on the right, where the column line goes: a cell 100
    // pixels wide has 95 for its text, and a longer text is cut with an ellipsis.
    const QRect zone = rect.adjusted(2, 0, -3, 0);
    const int alignement = index.data(Qt::TextAlignmentRole).toInt();
    const QString texte = QFontMetrics(police).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, zone.width());
    painter->drawText(zone, alignement, texte);
    // Column lines only: the quote reads as one block per row kind.
    painter->setPen(DBGrid1->palette().color(QPalette::Mid));
    // The right edge of a QRect is its last pixel inside, so the line stays within this cell and
    // is not painted over by the next one.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->restore();
}

void TFormMain::FormResize()
{
    // The Libelle column takes what the others leave: a grid 1000 pixels wide gives 1000 - 360 -
    // 39 = 601. A very narrow grid gives 0, never a negative width.
    DBGrid1->setColumnWidth(1, qMax(0, DBGrid1->width() - largeursFixes - margeLibelle));
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

// Sees the events of the watched widgets before they do; returning true keeps the event from them.
// Space, Enter and Escape act on release, and only if the same key went down here. An Enter
// pressed in a message box and released over the price edit therefore does nothing.
bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    // The grid's width follows the window only once the layout has run.
    if (watched == DBGrid1 && event->type() == QEvent::Resize)
        FormResize();
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* k = static_cast<QKeyEvent*>(event);
        // A key held down repeats its press and release. The repeats go on to the widget but do
        // not count for the pairing below.
        if (k->isAutoRepeat())
            return false;
        if (event->type() == QEvent::KeyPress) {
            // The Menu key acts on its press, and it is not remembered, so its release finds no
            // matching press.
            if (watched == DBGrid1 && k->key() == Qt::Key_Menu) {
                ouvrirMenuGrille();
                return true;
            }
            m_touchePressee = k->key();
            return false;
        }
        const bool presseeIci = m_touchePressee == k->key();
        // Cleared before the comparison is used, so one press can serve one release at most.
        m_touchePressee = 0;
        if (!presseeIci)
            return false;
        if (watched == DBGrid1 && k->key() == Qt::Key_Space) {
            DBGrid1KeyUp(k->key());
            return true;
        }
        // In the price edit, Enter from the main keys or the keypad validates the tool bar as its
        // button does, and Escape closes it.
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

// Rebuilds the grid's query from both check boxes together, so one call is enough whichever of
// them changed.
void TFormMain::CLocClick()
{
    EdbQuery& q = m_devis->QSZav;
    try {
        // Closed before its SQL is replaced; open() then runs the new selection.
        q.close();
        q.setSql(TableDevis::selectionFiltree(DM1.Dir.Devis().table, CLoc->isChecked(), CChap->isChecked()));
        q.open();
    } catch (...) {
        // The grid stays as the failure left it.
    }
}

void TFormMain::CDescClick()
{
    // A ticked box hides the description. The splitter's handle goes with it, or a bar with
    // nothing below it would stay on screen.
    Memo1->setVisible(!CDesc->isChecked());
    Splitter1->handle(1)->setVisible(!CDesc->isChecked());
}

// Brings a quote that has just been attached in line with the boxes still ticked from the one
// before. Unticked boxes need no work.
void TFormMain::reappliquerFiltres()
{
    if (CLoc->isChecked() || CChap->isChecked())
        CLocClick();
    if (CDesc->isChecked())
        CDescClick();
}

void TFormMain::AdvGlowButton1Click()
{
    apresEchange(m_echange->choisirEtChargerPaquet());
}

void TFormMain::chargerPaquet(const QString& chemin)
{
    apresEchange(m_echange->chargerPaquet(chemin));
}

// Opens the file given when the program is started. The first argument is the program itself, so
// the file is the second, and further ones are ignored. A spreadsheet goes to the import preview,
// anything else is loaded as a package.
void TFormMain::chargerLigneDeCommande(const QStringList& arguments)
{
    if (arguments.size() <= 1 || arguments.at(1).isEmpty())
        return;
    const QFileInfo fichier(arguments.at(1));
    static const QStringList tableurs = {QStringLiteral("xlsx"), QStringLiteral("ods"), QStringLiteral("xls"), QStringLiteral("csv")};
    // Case does not matter: "Devis.XLSX" has the suffix "XLSX" and is taken as a spreadsheet.
    if (tableurs.contains(fichier.suffix(), Qt::CaseInsensitive))
        ouvrirImportDpgf(fichier.absoluteFilePath());
    else
        chargerPaquet(fichier.absoluteFilePath());
}

void TFormMain::importerDpgfClick()
{
    Dialogs::FileRequest demande;
    demande.title = QStringLiteral("Importer une DPGF");
    // The same four suffixes as in chargerLigneDeCommande; a format added to one has to be added
    // to the other.
    demande.filter = QStringLiteral("Tableurs|*.xlsx;*.ods;*.xls;*.csv");
    demande.initialFolder = m_echange->dossierInitial;
    if (const std::optional<QString> chemin = dialogs.chooseFile(demande))
        ouvrirImportDpgf(*chemin);
}

// Reads the preview before touching the window, so a refused spreadsheet is reported and the grid
// stays in view. Otherwise the import window takes the grid's place and its two signals lead to
// lancerImportDpgf and fermerImportDpgf.
void TFormMain::ouvrirImportDpgf(const QString& chemin)
{
    Dpgf::Apercu apercu;
    try {
        apercu = Dpgf::apercu(chemin);
    } catch (const Dpgf::ErreurDpgf& e) {
        dialogs.error(QStringLiteral("La DPGF n'a pas été importée. ") + e.message());
        return;
    }
    // Kept because the import itself runs later, from the window's signal, and reads the same
    // spreadsheet again.
    m_cheminImport = chemin;
    fenetreImport = new FenetreImportDpgf(chemin, apercu, zoneTravail);
    connect(fenetreImport, &FenetreImportDpgf::importDemande, this, &TFormMain::lancerImportDpgf);
    connect(fenetreImport, &FenetreImportDpgf::fermetureDemandee, this, &TFormMain::fermerImportDpgf);
    zoneTravail->addWidget(fenetreImport);
    zoneTravail->setCurrentWidget(fenetreImport);
    marquerSaisie(true);
    fenetreImport->importer->setFocus();
}

// Imports with the choices made in the preview. After an error or a cancel the window stays open,
// so the user can change the choices and try again. The progress box lives as long as this call,
// which covers the use of its callback.
void TFormMain::lancerImportDpgf()
{
    // "Annuler" stops the import before anything is written.
    ProgressionFenetre progression(this, QStringLiteral("Import de la DPGF…"), QStringLiteral("ProgressionImport"));
    Dpgf::Resultat r;
    try {
        r = Dpgf::importer(*m_devis, m_cheminImport, fenetreImport->choix(), std::nullopt, progression.rappel());
    } catch (const Dpgf::ErreurDpgf& e) {
        dialogs.error(QStringLiteral("La DPGF n'a pas été importée. ") + e.message());
        return;
    }
    // Cancelled, or the existing quote folder kept: back to the preview, nothing changed.
    if (r.issue != Dpgf::Resultat::Issue::Importe)
        return;
    // The grid has to be back in view before apresEchange filters it and gives it the focus.
    fermerImportDpgf();
    apresEchange(true);
}

void TFormMain::fermerImportDpgf()
{
    // With no import window open, the steps below still bring the grid back and release the
    // commands.
    if (fenetreImport) {
        zoneTravail->removeWidget(fenetreImport);
        fenetreImport->hide();
        fenetreImport->deleteLater();   // its own button may be running this
        fenetreImport = nullptr;
    }
    zoneTravail->setCurrentWidget(panneauGrille);
    marquerSaisie(false);
    DBGrid1->setFocus();
}

void TFormMain::AdvGlowButton2Click()
{
    apresEchange(m_echange->ouvrirDevisStocke());
}

void TFormMain::AdvGlowButton3Click()
{
    // The answer carries the company name as the edit shows it now.
    apresEnregistrement(m_echange->emballerReponse(AdvEdit2->text()));
}

void TFormMain::enregistrerDpgfClick()
{
    // "Annuler" stops before anything is written.
    ProgressionFenetre progression(this, QStringLiteral("Enregistrement de la DPGF chiffrée…"), QStringLiteral("ProgressionExport"));
    // The returned flag decides in apresEnregistrement whether the cursor moves to the first
    // article without a price.
    apresEnregistrement(m_echange->enregistrerDpgfChiffree(AdvEdit2->text(), std::nullopt, progression.rappel()));
}

// Opens the window that takes prices over from another source into the current quote. The articles
// of the quote are read first and kept in m_articlesReprise, against which each source is matched
// until fermerReprise empties it. A stored quote, an archived answer and the price library all go
// through revueReprise.
void TFormMain::reprendrePrixClick()
{
    if (!m_devis->estConnecte()) {
        dialogs.information(QStringLiteral("Aucun devis n'est ouvert : il n'y a pas de prix à reprendre."));
        return;
    }
    QList<Reprise::DevisStocke> stockes;
    {
        // Each stored quote is read to count what it matches.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Its destructor gives the cursor back on each way out of the block, the return after an
        // error included.
        const struct Retour {
            ~Retour() { QApplication::restoreOverrideCursor(); }
        } retour;
        try {
            const Reprise::Unites unites = Reprise::unitesDuProgramme();
            // Read before the stored quotes, which are compared with these articles.
            m_articlesReprise = Reprise::articlesDuDevis(m_devis->connexion(), m_devis->tableSql(), unites);
            stockes = Reprise::devisStockes(DM1.Dir.Rep().Devis, DM1.Dir.Devis().Rep, m_articlesReprise, unites);
        } catch (const ErreurZav& e) {
            dialogs.error(QStringLiteral("Les prix ne peuvent pas être repris : ") + e.message());
            return;
        }
    }
    fenetreReprise = new FenetreReprise(stockes, zoneTravail);
    connect(fenetreReprise, &FenetreReprise::devisChoisi, this, [this](const QString& dossier) {
        // The lambda only describes the reading; it runs inside revueReprise, so that its errors
        // are caught there. The folder is copied into it.
        revueReprise([dossier] { return Reprise::lireDossier(dossier, Reprise::unitesDuProgramme()); });
    });
    connect(fenetreReprise, &FenetreReprise::reponseDemandee, this, [this] {
        Dialogs::FileRequest demande;
        demande.title = QStringLiteral("Reprendre les prix d'une réponse archivée");
        demande.filter = QStringLiteral("Réponses archivées|REPONSE_*.zip;*.zip");
        demande.initialFolder = m_echange->dossierReponses();
        if (const std::optional<QString> chemin = dialogs.chooseFile(demande))
            revueReprise([chemin] { return Reprise::lireReponse(*chemin, Reprise::unitesDuProgramme()); });
    });
    connect(fenetreReprise, &FenetreReprise::bibliothequeDemandee, this,
            [this] { revueReprise([this] { return Reprise::lireBibliotheque(m_devis->bibliotheque(), m_articlesReprise); }); });
    connect(fenetreReprise, &FenetreReprise::applicationDemandee, this, &TFormMain::appliquerReprise);
    connect(fenetreReprise, &FenetreReprise::fermetureDemandee, this, &TFormMain::fermerReprise);
    zoneTravail->addWidget(fenetreReprise);
    zoneTravail->setCurrentWidget(fenetreReprise);
    marquerSaisie(true);
    fenetreReprise->listeDevis->setFocus();
}

// Reads a source, pairs it with the quote's articles and shows the result. The reading comes as a
// function so that one catch reports the errors of all three sources. If reading or pairing fails,
// montrerRevue is not reached and the window keeps what it showed.
void TFormMain::revueReprise(const std::function<Reprise::Source()>& lire)
{
    try {
        const Reprise::Source source = lire();
        fenetreReprise->montrerRevue(source, Reprise::apparier(m_articlesReprise, source), int(m_articlesReprise.size()));
    } catch (const ErreurZav& e) {
        dialogs.error(e.message());
    }
}

void TFormMain::appliquerReprise()
{
    const QList<Reprise::Correspondance> choisies = fenetreReprise->choisies();
    // With nothing ticked the review stays open and the quote is not touched.
    if (choisies.isEmpty())
        return;
    // Written or refused, the review no longer describes the quote.
    Reprise::appliquer(*m_devis, choisies);
    fermerReprise();
}

void TFormMain::fermerReprise()
{
    if (fenetreReprise) {
        zoneTravail->removeWidget(fenetreReprise);
        fenetreReprise->hide();
        fenetreReprise->deleteLater();   // its own button may be running this
        fenetreReprise = nullptr;
    }
    // The list describes the quote as it was when the window opened; the next opening reads it
    // afresh.
    m_articlesReprise.clear();
    zoneTravail->setCurrentWidget(panneauGrille);
    marquerSaisie(false);
    DBGrid1->setFocus();
}

void TFormMain::bibliothequePrixClick()
{
    // One library window at a time: a second click brings the open one to the front. Since a
    // closed window deletes itself, this test relies on the pointer becoming null at that moment.
    if (!fenetreBibliotheque) {
        fenetreBibliotheque = new FenetreBibliotheque(m_devis->bibliotheque(), dialogs, this);
        fenetreBibliotheque->setAttribute(Qt::WA_DeleteOnClose);
    }
    fenetreBibliotheque->show();
    fenetreBibliotheque->raise();
    fenetreBibliotheque->activateWindow();
}

// Common end of the exchange commands. The filters are applied again only when a quote was really
// attached or saved; the focus returns to the grid in both cases, so the keyboard works there at
// once.
void TFormMain::apresEchange(bool rattache)
{
    if (rattache)
        reappliquerFiltres();
    DBGrid1->setFocus();
}

void TFormMain::apresEnregistrement(bool enregistre)
{
    // Moving the query's cursor is enough: the grid follows through the connections made in the
    // constructor.
    if (!enregistre && m_echange->premierNonChiffre)   // kept to be priced: the grid shows the first unpriced article
        m_devis->QSZav.locate(QStringLiteral("Ligne"), *m_echange->premierNonChiffre);
    apresEchange(enregistre);
}

void TFormMain::AdvGlowButton4Click()
{
    // A copy of the row, because the grid can still be moved while the window is open; the
    // validation uses this copy and not the current row.
    m_rangeeSaisie = LigneSelectionnee::courante(m_devis->QSZav);
    ouvrirFenetreSaisie(1, barreAjoutArticle);
}

void TFormMain::AdvGlowButton5Click()
{
    const LigneSelectionnee rangee = LigneSelectionnee::courante(m_devis->QSZav);
    // An M row is a phase and has its own tool bar; other rows open the article window.
    if (rangee.Ref.toString() == QLatin1String("M")) {
        ouvrirBarrePhase(BarrePhase::Modifier);
        return;
    }
    m_rangeeSaisie = rangee;
    ouvrirFenetreSaisie(2, barreModificationArticle);
}

void TFormMain::AdvGlowButton6Click()
{
    supprimerArticle(*m_devis, LigneSelectionnee::courante(m_devis->QSZav));
    DBGrid1->setFocus();
}

void TFormMain::AdvGlowButton7Click()
{
    ajouterVariante(*m_devis);
    DBGrid1->setFocus();
}

void TFormMain::AdvGlowButton8Click()
{
    supprimerPrix(*m_devis);
    DBGrid1->setFocus();
}

void TFormMain::annulerCommande()
{
    m_devis->annuler();
    DBGrid1->setFocus();
}

void TFormMain::retablirCommande()
{
    m_devis->retablir();
    DBGrid1->setFocus();
}

// Sets the undo and redo commands from the quote's history. It is called when the history changes
// and when an entry closes, because the commands also depend on m_saisieEnCours.
void TFormMain::suivreHistorique()
{
    const Historique& h = m_devis->historique();
    const auto suivre = [this](QAction* action, BoutonRuban* bouton, bool possible, const QString& verbe, const QString& nom) {
        action->setEnabled(possible && !m_saisieEnCours);
        // With a step available the tip names it, as in "Annuler : " followed by its name;
        // otherwise it shows the verb alone. It does so during an entry too, when the action is
        // disabled.
        const QString bulle = possible ? verbe + QStringLiteral(" : ") + nom : verbe;
        action->setToolTip(bulle);
        bouton->setToolTip(bulle);
    };
    // The step is asked for only when there is one, since an empty history has no name to give.
    suivre(ActionAnnuler, BoutonAnnuler, h.peutAnnuler(), QStringLiteral("Annuler"), h.peutAnnuler() ? h.aAnnuler().nom : QString());
    suivre(ActionRetablir, BoutonRetablir, h.peutRetablir(), QStringLiteral("Rétablir"), h.peutRetablir() ? h.aRetablir().nom : QString());
}

void TFormMain::AdvGlowButton9Click()
{
    imprimerVers(QStringLiteral("Devis.xls"));
}

void TFormMain::AdvGlowButton13Click()
{
    imprimerVers(QStringLiteral("Devis.pdf"));
}

// Serves both print buttons, which differ only in the file name they pass. The file goes into the
// quote's own folder and is opened only when the printing returns true, so a failed or cancelled
// one opens nothing.
void TFormMain::imprimerVers(const QString& nom)
{
    // Without a quote there is no folder to print into.
    const QString dossier = DM1.Dir.Devis().Rep;
    if (!dossier.isEmpty()) {
        const QString chemin = QDir(dossier).filePath(nom);
        ProgressionFenetre progression(this, QStringLiteral("Impression du devis…"), QStringLiteral("ProgressionImpression"));
        // The check boxes and the identification are read as they stand at the click, including an
        // identification typed but not yet saved.
        if (ImpressionFichier::imprimer(MSE, *m_devis, m_devis->QSZav, {CLoc->isChecked(), CDesc->isChecked()},
                                        {AdvEdit2->text(), AdvEditSiret->text()}, chemin, progression.rappel()))
            Shell::ouvrirDocument(chemin);
    }
    DBGrid1->setFocus();
}

void TFormMain::AdvGlowButton10Click()
{
    ouvrirBarrePhase(BarrePhase::Ajouter);
}

void TFormMain::AdvGlowButton11Click()
{
    supprimerVariante(*m_devis, LigneSelectionnee::courante(m_devis->QSZav));
    DBGrid1->setFocus();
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
    // Styles count from 1 and the menu array from 0: style 2 checks MenuStyle[1]. A value outside
    // 1 to 3 leaves the three entries unchecked.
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
        // choisir comes before appliquer, which paints the look recorded last.
        DM1.style.choisir(numero);
        DM1.style.appliquer();
    } catch (...) {
        // The look is cosmetic: a failure leaves the window as it was.
    }
}

// Opens the quantity and price tool bar on the current row. A row whose unit is blank has nothing
// to price and is ignored, and so is a double click while another entry is open.
void TFormMain::DBGrid1DblClick()
{
    if (m_saisieEnCours)
        return;
    try {
        // The query's state is tested first, so no value is asked of a closed query.
        if (!m_devis->QSZav.isActive() || m_devis->QSZav.value(QStringLiteral("Unite")).toString().trimmed().isEmpty())
            return;
    } catch (...) {
        return;
    }
    ouvrirQuantitePrix();
}

void TFormMain::DBGrid1KeyUp(int key)
{
    if (key != Qt::Key_Space || !m_devis->QSZav.isActive() || m_saisieEnCours)
        return;
    try {
        // A phase row is changed in the phase tool bar; then a row with a unit is priced.
        if (m_devis->QSZav.value(QStringLiteral("Ref")).toString() == QLatin1String("M"))
            AdvGlowButton5Click();
        // When the phase tool bar has just been opened above, m_saisieEnCours is already true and
        // DBGrid1DblClick returns at once, so a phase row with a unit does not open a second bar.
        if (!m_devis->QSZav.value(QStringLiteral("Unite")).toString().isEmpty())
            DBGrid1DblClick();
    } catch (...) {
        // A grid without a current row: the key does nothing.
    }
}

// Puts one edit bar in place of the ordinary ribbon tabs and starts the entry. fermerBarreEdition
// is its counterpart and undoes the tab changes.
void TFormMain::montrerBarreEdition(QFrame* barre)
{
    for (QFrame* b : std::initializer_list<QFrame*>{barreAjoutArticle, barreModificationArticle, barrePhase, barreQuantitePrix})
        b->setVisible(b == barre);
    const int edition = AdvToolBarPager1->indexOf(AdvToolBarPager13);
    // The edit tab is shown and made current before the other two are hidden; hiding the current
    // tab first would let the tab widget pick another by itself.
    AdvToolBarPager1->setTabVisible(edition, true);
    AdvToolBarPager1->setCurrentIndex(edition);
    AdvToolBarPager1->setTabVisible(AdvToolBarPager1->indexOf(AdvToolBarPager11), false);
    AdvToolBarPager1->setTabVisible(AdvToolBarPager1->indexOf(AdvToolBarPager12), false);
    marquerSaisie(true);
}

// The single switch between reading the grid and filling in an entry. Each window or bar that
// opens calls it with true and has to call it with false when it closes, or the commands would
// stay disabled.
void TFormMain::marquerSaisie(bool enCours)
{
    // Set before the rest, since QSZavAfterScroll and suivreHistorique read it to decide what to
    // enable.
    m_saisieEnCours = enCours;
    m_raccourciRecherche->setEnabled(!enCours);
    if (enCours) {
        ChampRecherche1->fermer();
        for (QAction* a : commandes())
            a->setEnabled(false);
        return;
    }
    // Every command again; then the editing ones as the selected row allows them.
    for (QAction* a : commandes())
        a->setEnabled(true);
    // Both calls must come after the loop, which would otherwise enable again what they have just
    // disabled for this row or for an empty history.
    QSZavAfterScroll();
    suivreHistorique();
}

// After a refused validation, leads the user to the value at fault. An empty field means that the
// refusal was not about a quantity or a price, and the focus then stays where it is.
void TFormMain::focaliserRefus(const std::optional<Bornes::Champ>& champ, QWidget* quantite, QWidget* prix)
{
    if (!champ)
        return;
    QWidget* w = *champ == Bornes::Champ::Quantite ? quantite : prix;
    // Only a line edit has text to select; with it selected, typing replaces the refused value.
    if (auto* edition = qobject_cast<QLineEdit*>(w))
        edition->selectAll();
    w->setFocus();
}

void TFormMain::fermerBarreEdition()
{
    const int commandes = AdvToolBarPager1->indexOf(AdvToolBarPager11);
    // The ordinary tabs return, and the commands tab becomes current, before the edit tab is
    // hidden.
    AdvToolBarPager1->setTabVisible(commandes, true);
    AdvToolBarPager1->setTabVisible(AdvToolBarPager1->indexOf(AdvToolBarPager12), true);
    AdvToolBarPager1->setCurrentIndex(commandes);
    AdvToolBarPager1->setTabVisible(AdvToolBarPager1->indexOf(AdvToolBarPager13), false);
    marquerSaisie(false);
    DBGrid1->setFocus();
}

void TFormMain::ouvrirFenetreSaisie(int genre, BarreSaisieArticle* barre)
{
    SansEchec([&] {
        // Tells CreerFenetreSaisie which window to build, 1 to add and 2 to modify. The value is
        // used once and put back to 0 there.
        TagPager = genre;
        montrerBarreEdition(barre);
        CreerFenetreSaisie();
    });
}

// Builds the article window that TagPager asks for and puts it in the grid's place. Each kind has
// its own OK slot and its own ribbon bar; the wiring after the branches is common to both. Another
// value of TagPager builds nothing.
void TFormMain::CreerFenetreSaisie()
{
    // The settings as the file holds them now: the window offers what the quote allows.
    DM1.Dir.Execute();
    const ZDevis& d = DM1.Dir.Devis();
    const QStringList unites = lireListe(QDir(ProgramFile::folder()).filePath(QStringLiteral("Unit.lst")));
    FenetreArticle* f = nullptr;
    BarreSaisieArticle* barre = nullptr;
    if (TagPager == 1) {
        const QString phases = QDir(d.Rep).filePath(QStringLiteral("BNL.lst"));
        // A quote without a phase list gives the window an empty one rather than an error.
        f = new TFormAdd(unites, QFile::exists(phases) ? lireListe(phases) : QStringList(), d.Reno, zoneTravail);
        connect(f->BtOK, &QPushButton::clicked, this, &TFormMain::FormAddBtOKClick);
        barre = barreAjoutArticle;
    } else if (TagPager == 2) {
        f = new TFormModif(unites, saisieDepuis(m_rangeeSaisie), m_rangeeSaisie.Ref.toString() == QLatin1String("K"), d.Reno,
                           zoneTravail);
        connect(f->BtOK, &QPushButton::clicked, this, &TFormMain::FormModifBtOKClick);
        barre = barreModificationArticle;
    } else {
        return;
    }
    // The window asks for the last price through this function, so it needs no access to the
    // library itself.
    f->setRechercheDernierPrix([this](const QString& libelle, const QString& unite) {
        return m_devis->bibliotheque().dernierPrix(libelle, unite);
    });
    // The window's own requests press the bar's buttons, so the keyboard and the ribbon take the
    // same path.
    connect(f, &FenetreArticle::validationDemandee, barre->BtValider, &QToolButton::click);
    connect(f, &FenetreArticle::fermetureDemandee, barre->BtFermer, &QToolButton::click);
    zoneTravail->addWidget(f);
    zoneTravail->setCurrentWidget(f);
    fenetreSaisie = f;
    f->donnerFocus();
    TagPager = 0;
}

// Presses the window's own OK button, whose slot was chosen when it was built, so adding and
// modifying need no distinction here.
void TFormMain::validerFenetreSaisie()
{
    if (fenetreSaisie)
        fenetreSaisie->BtOK->click();
}

// Adds the article typed in the window, relative to the row kept when it was opened. Once
// accepted, the window closes; when refused, it stays with what was typed, and refus tells which
// edit to return to.
void TFormMain::FormAddBtOKClick()
{
    std::optional<Bornes::Champ> refus;
    if (validerAjout(*m_devis, m_rangeeSaisie, fenetreSaisie->saisie(), fenetreSaisie->CPhase->isEnabled(), &refus))
        fermerFenetreSaisie(false);
    else
        focaliserRefus(refus, fenetreSaisie->AdvEdit3, fenetreSaisie->AdvEdit4);
}

void TFormMain::FormModifBtOKClick()
{
    std::optional<Bornes::Champ> refus;
    // The row kept at the opening is the one modified, even if the grid's cursor has moved since.
    if (validerModification(*m_devis, m_rangeeSaisie, fenetreSaisie->saisie(), &refus))
        fermerFenetreSaisie(false);
    else
        focaliserRefus(refus, fenetreSaisie->AdvEdit3, fenetreSaisie->AdvEdit4);
}

// Takes the article window away and brings the grid and the ribbon back. The two OK slots pass
// false for the recalculation; true brings the totals up to date on closing.
void TFormMain::fermerFenetreSaisie(bool recalculer)
{
    SansEchec([&] {
        if (fenetreSaisie) {
            zoneTravail->removeWidget(fenetreSaisie);
            fenetreSaisie->hide();
            fenetreSaisie->deleteLater();   // its own button may be running this
            fenetreSaisie = nullptr;
        }
        zoneTravail->setCurrentWidget(panneauGrille);
        // Also ends the entry through marquerSaisie, so the commands are set for the current row
        // before any recalculation.
        fermerBarreEdition();
        // Also when nothing was added: the totals are brought up to date all the same.
        if (recalculer)
            m_devis->Recalcul();
    });
    DBGrid1->setFocus();
}

void TFormMain::ouvrirBarrePhase(BarrePhase::Mode mode)
{
    SansEchec([&] {
        // The bar is filled with the phase list and the current row before it is shown, and it
        // keeps that row for the validation.
        barrePhase->ouvrir(mode, lireListe(QDir(DM1.Dir.Devis().Rep).filePath(QStringLiteral("BNL.lst"))),
                           LigneSelectionnee::courante(m_devis->QSZav));
        montrerBarreEdition(barrePhase);
        barrePhase->AdvEdit3->selectAll();
        barrePhase->AdvEdit3->setFocus();
    });
}

// Validates the phase tool bar with the rule of its mode, add or modify, on the row it was opened
// for. A refusal leaves the bar open with its values and returns to its edit.
void TFormMain::AdvGlowButton17Click()
{
    const SaisiePhase saisie = barrePhase->saisie();
    const bool fermer = barrePhase->mode() == BarrePhase::Ajouter ? validerAjoutPhase(*m_devis, barrePhase->rangee(), saisie)
                                                                  : validerModificationPhase(*m_devis, barrePhase->rangee(), saisie);
    if (fermer)
        fermerBarreEdition();
    else
        barrePhase->AdvEdit3->setFocus();
}

// Fills the quantity and price tool bar from the current article, then shows it with the price
// selected, so that typing replaces it at once. AdvEdit4 holds the price and AdvEdit6 the
// quantity.
void TFormMain::ouvrirQuantitePrix()
{
    SansEchec([&] {
        // Validated for this article even when the grid is moved meanwhile.
        m_articleSaisi = LigneSelectionnee::courante(m_devis->QSZav);
        AdvEdit4->setValeur(m_articleSaisi.P1);
        AdvEdit6->setValeur(m_articleSaisi.Q);
        // An article with phase rows has their quantity: it is changed phase by phase.
        AdvEdit6->setEnabled(!articleAvecPhases(*m_devis, m_articleSaisi.MetreA));
        // Looked up by label and unit together, as in the article window.
        barreQuantitePrix->dernierPrix->montrer(
            m_devis->bibliotheque().dernierPrix(m_articleSaisi.Libelle.toString(), m_articleSaisi.Unite.toString()));
        montrerBarreEdition(barreQuantitePrix);
        AdvEdit4->selectAll();
        AdvEdit4->setFocus();
    });
}

void TFormMain::AdvGlowButton19Click()
{
    // Written to the article the tool bar was opened on; a question answered No leaves the
    // tool bar open.
    std::optional<Bornes::Champ> refus;
    if (!validerQuantitePrix(*m_devis, m_articleSaisi, AdvEdit4->valeur(), AdvEdit6->valeur(), &refus)) {
        // The quantity edit is passed before the price edit, the order focaliserRefus expects.
        focaliserRefus(refus, AdvEdit6, AdvEdit4);
        return;
    }
    // A successful validation closes the bar by the same way as giving up, since the values are
    // already written.
    AdvGlowButton20Click();
}

void TFormMain::AdvGlowButton20Click()
{
    fermerBarreEdition();
}

// Last work before the window goes: saves the company name and number, then closes the quote. The
// destructor calls fermer once more, so it has to bear a second call.
void TFormMain::FormCloseQuery()
{
    SansEchec([&] {
        // Both in one write. The window closes even when it fails, after saying so: the
        // file keeps the previous identification whole.
        ProfileFile ini(cheminIniProg(DM1.Dir.Rep().Prog));
        // The texts are cleaned before they are written, so the file may differ slightly from what
        // the edits show.
        if (!ini.writeStrings(QStringLiteral("PARAMETRES"), {{QStringLiteral("ENT"), TexteNettoye(AdvEdit2->text())},
                                                             {QStringLiteral("SIRET"), TexteNettoye(AdvEditSiret->text())}}))
            dialogs.error(messageEcritureParametres(ini.path()));
    });
    m_devis->fermer();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    FormCloseQuery();
    // Accepted without condition: nothing in FormCloseQuery can keep the window open.
    event->accept();
}
