/*
 * Lets the user pick where prices come from, then tick which of the matches found are to be
 * written. Two stacked pages share one row of buttons: the sources page emits signals for the
 * chosen source, and montrerRevue fills the model and switches to the second page. A row's tick
 * and chosen proposition live only in the model, which the view, the price delegate and the space
 * bar change through setData. Each such change comes back by dataChanged to suivreCoches, which
 * refreshes the summary and the "Appliquer" button. choisies then hands the ticked rows to the
 * caller, so nothing is written here.
 */
#include "app/FenetreReprise.h"

#include <QAbstractTableModel>
#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>

namespace {

// For display only: the decimal goes through a double and is rounded to two places with the
// locale's separators, so 1234.5 reads "1 234,50" in French. The text must not be fed back into a
// calculation.
QString montant(const Decimal& d)
{
    return QLocale().toString(d.versDouble(), 'f', 2);
}

// The order is the column order on screen, and the titles in headerData follow it one for one.
// NombreColonnes must stay last, since its value is the number of columns.
enum Colonne { Coche, Code, Libelle, Quantite, Unite, LibelleSource, Prix, Niveau, PrixActuel, Provenance, NombreColonnes };

// A proposition as the list of choices shows it.
QString texteProposition(const Reprise::Source& source, const Reprise::Proposition& p)
{
    // The three texts go in by a single arg() call, which replaces the markers in one pass: a "%1"
    // inside a provenance is left as it is.
    return QStringLiteral("%1 € — %2 — %3").arg(montant(p.candidat.prix), Reprise::nomNiveau(p.niveau),
                                                 Reprise::provenance(source, p.candidat));
}

}  // namespace

// The matches, their ticks and the proposition chosen for each.
class ModeleReprise : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the whole review. The three lists are indexed by row and must keep the same length.
    // Each match needs at least one proposition, because data() reads the chosen one without
    // testing for an empty list.
    void remplir(const Reprise::Source& source, const QList<Reprise::Correspondance>& c)
    {
        // Everything up to endResetModel() changes under a reset: the view drops its indexes and
        // editors instead of reading rows that no longer exist. A reset emits no dataChanged, so
        // the caller has to refresh whatever depends on the ticks.
        beginResetModel();
        m_source = source;
        m_source.articles.clear();   // the candidates are in the matches
        m_correspondances = c;
        m_cochees.fill(false, c.size());
        // Each row starts on its first proposition; ticks and choices from an earlier review are
        // not carried over.
        m_choix.fill(0, c.size());
        for (qsizetype i = 0; i < c.size(); ++i)
            m_cochees[i] = c.at(i).cocheeParDefaut();
        endResetModel();
    }

    // Good for naming the provenance of a candidate, but its list of articles has been emptied by
    // remplir.
    const Reprise::Source& source() const { return m_source; }
    const Reprise::Correspondance& correspondance(int r) const { return m_correspondances.at(r); }
    int choix(int r) const { return m_choix.at(r); }
    bool cochee(int r) const { return m_cochees.at(r); }
    int cochees() const { return int(m_cochees.count(true)); }

    // A valid parent means a cell, and cells have no children in a table: zero there keeps the
    // model flat.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_correspondances.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : NombreColonnes; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const titres[] = {"", "Code", "Libellé", "Quantité", "Unité", "Libellé de la source", "Prix",
                                             "Niveau", "Prix actuel", "Provenance"};
        // The range test protects the access to the array of titles; vertical headers and the
        // other roles go to the base class.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < NombreColonnes)
            return QString::fromUtf8(titres[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    // Decides what the view lets the user do: a check box in the first column, and an editor in
    // the price column only when there is a real choice, that is, at least two propositions.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == Coche)
            f |= Qt::ItemIsUserCheckable;
        if (index.column() == Prix && m_correspondances.at(index.row()).propositions.size() > 1)
            f |= Qt::ItemIsEditable;
        return f;
    }

    // Label, price, level and provenance come from the chosen proposition, while code, quantity,
    // unit and current price come from the article. Changing the choice therefore changes several
    // cells of the row at once.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const Reprise::Correspondance& c = m_correspondances.at(index.row());
        const Reprise::Proposition& p = c.propositions.at(m_choix.at(index.row()));
        if (role == Qt::CheckStateRole && index.column() == Coche)
            return m_cochees.at(index.row()) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::TextAlignmentRole && (index.column() == Quantite || index.column() == Prix || index.column() == PrixActuel))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::ToolTipRole && index.column() == Prix && c.propositions.size() > 1)
            return QStringLiteral("%1 propositions : double-cliquez pour en choisir une autre").arg(c.propositions.size());
        // The value edited in the price column is the position of the proposition in its list, not
        // the price; setData expects the same number back.
        if (role == Qt::EditRole && index.column() == Prix)
            return m_choix.at(index.row());
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case Code: return c.article.code;
        case Libelle: return c.article.libelle;
        case Quantite:
            // A missing quantity shows as an empty cell rather than as zero; a present one has
            // three decimals.
            return c.article.quantite.isNull() ? QString() : QLocale().toString(c.article.quantite.toDouble(), 'f', 3);
        case Unite: return c.article.unite;
        case LibelleSource: return p.candidat.libelle;
        case Prix:
            // The count in brackets tells that other prices exist: three propositions with 12.5
            // chosen read "12,50 (3)" in French, a single one just "12,50".
            return c.propositions.size() > 1 ? QStringLiteral("%1 (%2)").arg(montant(p.candidat.prix)).arg(c.propositions.size())
                                             : montant(p.candidat.prix);
        case Niveau: return Reprise::nomNiveau(p.niveau);
        case PrixActuel: return c.article.prix ? montant(*c.article.prix) : QString();
        case Provenance: return Reprise::provenance(m_source, p.candidat);
        default: return {};
        }
    }

    // The only way ticks and choices change after remplir. It returns false, with nothing altered,
    // for any other column or role.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (index.column() == Coche && role == Qt::CheckStateRole) {
            // Only Qt::Checked counts as ticked; any other value, a partial check included,
            // unticks the row.
            m_cochees[index.row()] = value.toInt() == Qt::Checked;
            Q_EMIT dataChanged(index, index, {role});
            return true;
        }
        if (index.column() == Prix && role == Qt::EditRole) {
            const int i = value.toInt();
            // Also refuses the -1 that a combo box gives when nothing is selected, so m_choix
            // always holds a valid position.
            if (i < 0 || i >= m_correspondances.at(index.row()).propositions.size())
                return false;
            m_choix[index.row()] = i;
            // The signal covers the whole row because the source's label, the level and the
            // provenance change along with the price. The tick itself is left alone.
            Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), NombreColonnes - 1));
            return true;
        }
        return false;
    }

private:
    Reprise::Source m_source;
    QList<Reprise::Correspondance> m_correspondances;
    // One entry per match, in row order, as for m_choix.
    QList<bool> m_cochees;
    // Position of the chosen proposition in the match's list, 0 being the first.
    QList<int> m_choix;
};

namespace {

// The price column: a list of the propositions to choose from.
class DeleguePropositions : public QStyledItemDelegate {
public:
    DeleguePropositions(ModeleReprise* modele, QObject* parent) : QStyledItemDelegate(parent), m_modele(modele) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Items are added in the order of the propositions and are not sorted, so the position in
        // the combo box is the position in the match. setEditorData and setModelData both rely on
        // this.
        auto* liste = new QComboBox(parent);
        liste->setObjectName(QStringLiteral("ChoixProposition"));
        for (const Reprise::Proposition& p : m_modele->correspondance(index.row()).propositions)
            liste->addItem(texteProposition(m_modele->source(), p));
        return liste;
    }
    void setEditorData(QWidget* editeur, const QModelIndex& index) const override
    {
        static_cast<QComboBox*>(editeur)->setCurrentIndex(m_modele->choix(index.row()));
    }
    void setModelData(QWidget* editeur, QAbstractItemModel* modele, const QModelIndex& index) const override
    {
        // Passes the position under EditRole; the model checks its range and tells the view to
        // redraw the row.
        modele->setData(index, static_cast<QComboBox*>(editeur)->currentIndex(), Qt::EditRole);
    }

private:
    ModeleReprise* m_modele;
};

QPushButton* bouton(const char* nom, const QString& texte, QWidget* parent)
{
    auto* b = new QPushButton(texte, parent);
    b->setObjectName(QLatin1String(nom));
    return b;
}

}  // namespace

// Builds both pages once and keeps a copy of the quotes, whose order is that of the table rows.
// The window opens on the sources; the review stays empty until montrerRevue is called.
FenetreReprise::FenetreReprise(const QList<Reprise::DevisStocke>& devis, QWidget* parent) : QWidget(parent), m_devis(devis)
{
    setObjectName(QStringLiteral("FenetreReprise"));
    setWindowTitle(QStringLiteral("Reprendre les prix"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(12, 12, 12, 12);
    auto* titre = new QLabel(QStringLiteral("<b>Reprendre les prix</b>"), this);
    l->addWidget(titre);
    m_pages = new QStackedWidget(this);
    l->addWidget(m_pages, 1);

    // The sources.
    m_sources = new QWidget(m_pages);
    auto* ls = new QVBoxLayout(m_sources);
    ls->setContentsMargins(0, 0, 0, 0);
    ls->addWidget(new QLabel(QStringLiteral("Reprendre les prix d'un devis déjà chiffré, d'une réponse archivée ou de la "
                                            "bibliothèque de prix. Rien n'est écrit avant « Appliquer »."),
                             m_sources));
    listeDevis = new QTableWidget(int(devis.size()), 4, m_sources);
    listeDevis->setObjectName(QStringLiteral("ListeDevis"));
    listeDevis->setHorizontalHeaderLabels({QStringLiteral("Devis"), QStringLiteral("Lot"), QStringLiteral("Modifié le"),
                                           QStringLiteral("Articles correspondants")});
    listeDevis->setSelectionBehavior(QAbstractItemView::SelectRows);
    listeDevis->setSelectionMode(QAbstractItemView::SingleSelection);
    listeDevis->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listeDevis->verticalHeader()->hide();
    listeDevis->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < devis.size(); ++r) {
        const Reprise::DevisStocke& d = devis.at(r);
        // A quote with an error keeps its row, but shows "illisible" in place of the number of
        // matches and carries the error as tooltip on each of its cells.
        const QStringList cellules = {d.nom, d.lot, QLocale().toString(d.modifie, QStringLiteral("dd/MM/yyyy HH:mm")),
                                      d.erreur.isEmpty() ? QString::number(d.correspondances) : QStringLiteral("illisible")};
        for (int c = 0; c < cellules.size(); ++c) {
            auto* cellule = new QTableWidgetItem(cellules.at(c));
            if (!d.erreur.isEmpty())
                cellule->setToolTip(d.erreur);
            if (c == 3)
                cellule->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            listeDevis->setItem(r, c, cellule);
        }
    }
    listeDevis->resizeColumnsToContents();
    ls->addWidget(listeDevis, 1);
    auto* bs = new QHBoxLayout;
    choisirDevis = bouton("ChoisirDevis", QStringLiteral("Reprendre de ce devis"), m_sources);
    reponse = bouton("ChoisirReponse", QStringLiteral("Réponse archivée…"), m_sources);
    bibliotheque = bouton("ChoisirBibliotheque", QStringLiteral("Bibliothèque de prix"), m_sources);
    bs->addWidget(choisirDevis);
    bs->addWidget(reponse);
    bs->addWidget(bibliotheque);
    bs->addStretch(1);
    ls->addLayout(bs);
    m_pages->addWidget(m_sources);
    // Shared by the button and the double click. The table's row serves directly as index in
    // m_devis, which holds as long as the table is not made sortable. With no current row,
    // currentRow() is -1 and nothing is emitted.
    const auto devisCourant = [this] {
        const int r = listeDevis->currentRow();
        if (r >= 0 && r < m_devis.size())
            Q_EMIT devisChoisi(m_devis.at(r).dossier);
    };
    connect(choisirDevis, &QPushButton::clicked, this, devisCourant);
    connect(listeDevis, &QTableWidget::cellDoubleClicked, this, devisCourant);
    connect(listeDevis, &QTableWidget::currentCellChanged, this,
            [this] { choisirDevis->setEnabled(listeDevis->currentRow() >= 0); });
    // Disabled first, then selectRow(0) makes a row current and the connection just above enables
    // the button. With an empty list it stays disabled. Selecting before connecting would leave it
    // disabled beside a selected row.
    choisirDevis->setEnabled(false);
    if (!devis.isEmpty())
        listeDevis->selectRow(0);
    connect(reponse, &QPushButton::clicked, this, &FenetreReprise::reponseDemandee);
    connect(bibliotheque, &QPushButton::clicked, this, &FenetreReprise::bibliothequeDemandee);

    // The review.
    m_revue = new QWidget(m_pages);
    auto* lr = new QVBoxLayout(m_revue);
    lr->setContentsMargins(0, 0, 0, 0);
    bilan = new QLabel(m_revue);
    bilan->setObjectName(QStringLiteral("BilanReprise"));
    bilan->setWordWrap(true);
    lr->addWidget(bilan);
    // Owned by the window, since a view does not take ownership of its model.
    m_modele = new ModeleReprise(this);
    revue = new QTableView(m_revue);
    revue->setObjectName(QStringLiteral("RevueReprise"));
    revue->setModel(m_modele);
    // The view does not own a delegate either, so the view is given as its parent to have it
    // deleted with it.
    revue->setItemDelegateForColumn(Prix, new DeleguePropositions(m_modele, revue));
    revue->setSelectionBehavior(QAbstractItemView::SelectRows);
    revue->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    revue->verticalHeader()->hide();
    revue->setWordWrap(false);
    revue->horizontalHeader()->setStretchLastSection(true);
    // Widths from the first rows: a review of thousands of rows opens at once.
    revue->horizontalHeader()->setResizeContentsPrecision(200);
    lr->addWidget(revue, 1);
    // Ticks by mouse and by space bar both end in setData, so this one connection keeps the
    // summary and the button up to date.
    connect(m_modele, &QAbstractItemModel::dataChanged, this, &FenetreReprise::suivreCoches);
    // The filter sees the keys before the table does, which lets the space bar act on the tick
    // from any column.
    revue->installEventFilter(this);
    m_pages->addWidget(m_revue);

    // This row lies outside the stacked pages and so stays on screen for both; montrerSources and
    // montrerRevue show or hide the two buttons that belong to the review.
    auto* bas = new QHBoxLayout;
    appliquer = bouton("Appliquer", QStringLiteral("Appliquer"), this);
    autreSource = bouton("AutreSource", QStringLiteral("Autre source"), this);
    fermer = bouton("FermerReprise", QStringLiteral("Fermer"), this);
    bas->addStretch(1);
    bas->addWidget(autreSource);
    bas->addWidget(appliquer);
    bas->addWidget(fermer);
    l->addLayout(bas);
    connect(appliquer, &QPushButton::clicked, this, &FenetreReprise::applicationDemandee);
    connect(autreSource, &QPushButton::clicked, this, &FenetreReprise::montrerSources);
    connect(fermer, &QPushButton::clicked, this, &FenetreReprise::fermetureDemandee);
    montrerSources();
}

// Switches the page and nothing else: the model keeps the last review, and choisies would still
// return its ticked rows, until montrerRevue fills it again.
void FenetreReprise::montrerSources()
{
    m_pages->setCurrentWidget(m_sources);
    appliquer->setVisible(false);
    autreSource->setVisible(false);
    listeDevis->setFocus();
}

void FenetreReprise::montrerRevue(const Reprise::Source& source, const QList<Reprise::Correspondance>& correspondances, int articles)
{
    // Must come first: the column widths, the count of ticks and the current row set below are all
    // taken from the filled model.
    m_modele->remplir(source, correspondances);
    int surs = 0, dejaChiffres = 0;
    for (const Reprise::Correspondance& c : correspondances) {
        surs += c.niveau() == Reprise::Niveau::Sur ? 1 : 0;
        dejaChiffres += c.dejaChiffre() ? 1 : 0;
    }
    // "Probable" is whatever is not sure: with 10 matches for 12 articles, 7 of them sure, the
    // text says 10 found out of 12, 7 sure and 3 probable. It is kept without the number of ticks,
    // which suivreCoches adds each time.
    m_bilan = QStringLiteral("Source : %1. %2 article(s) trouvé(s) sur %3 : %4 sûr(s), %5 probable(s), dont %6 déjà chiffré(s) "
                             "(non cochés).")
                  .arg(source.nom)
                  .arg(correspondances.size())
                  .arg(articles)
                  .arg(surs)
                  .arg(correspondances.size() - surs)
                  .arg(dejaChiffres);
    revue->resizeColumnsToContents();
    m_pages->setCurrentWidget(m_revue);
    appliquer->setVisible(true);
    autreSource->setVisible(true);
    // Called by hand because the model's reset sends no dataChanged. With no match, or none
    // ticked, "Appliquer" is disabled here.
    suivreCoches();
    revue->setFocus();
    // Gives the space bar a row to act on at once; an empty review has none.
    if (m_modele->rowCount() > 0)
        revue->setCurrentIndex(m_modele->index(0, Coche));
}

void FenetreReprise::suivreCoches()
{
    const int n = m_modele->cochees();
    // The number is put into the suffix alone and m_bilan is left untouched, so repeated ticks
    // replace the count instead of piling up.
    bilan->setText(m_bilan + QStringLiteral(" %1 prix à écrire.").arg(n));
    appliquer->setEnabled(n > 0);
}

// Returns copies in row order, and an empty list when nothing is ticked. The reader finds the
// chosen price as the first proposition and need not know about positions.
QList<Reprise::Correspondance> FenetreReprise::choisies() const
{
    QList<Reprise::Correspondance> l;
    for (int r = 0; r < m_modele->rowCount(); ++r) {
        if (!m_modele->cochee(r))
            continue;
        Reprise::Correspondance c = m_modele->correspondance(r);
        // The chosen proposition moves to the front and the others keep their order: with A, B, C
        // and position 2, the result is C, A, B. Only the copy changes, so m_choix still fits the
        // model's own list.
        if (const int i = m_modele->choix(r); i > 0)
            c.propositions.move(i, 0);
        l << c;
    }
    return l;
}

void FenetreReprise::keyPressEvent(QKeyEvent* event)
{
    // Escape only asks for closing, by the same signal as "Fermer"; the receiver decides what
    // happens to the window.
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT fermetureDemandee();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool FenetreReprise::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == revue && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space
        && revue->currentIndex().isValid()) {
        // Whatever the current column, the tick cell of the same row is toggled, and through
        // setData so that the view and the summary follow.
        const QModelIndex coche = m_modele->index(revue->currentIndex().row(), Coche);
        m_modele->setData(coche, m_modele->cochee(coche.row()) ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        // The key is consumed, otherwise the table would handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
