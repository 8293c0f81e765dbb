/*
 * Searches the price library as the criteria change and shows the result, with deletion and CSV
 * export on top. Each change of a criterion runs chercher(), which fills the table and, row for
 * row, the list of identifiers that deletion relies on. Table and export build their search from
 * the same fields through one helper and differ only in the limit. Deletion asks first, then
 * searches again, so that the table follows the library.
 */
#include "app/FenetreBibliotheque.h"

#include "platform/Dialogs.h"
#include "platform/ListFile.h"
#include "platform/ProgramFile.h"
#include "quote/BibliothequePrix.h"
#include "util/Erreur.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <limits>

namespace {

// The date edits' lowest value stands for "no bound".
const QDate sansBorne(2000, 1, 1);

// Qt shows the special text in place of the minimum date, so an edit left at its minimum reads
// "—". Starting there means a new window filters on no date.
QDateEdit* champDate(const char* nom, QWidget* parent)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(nom));
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setMinimumDate(sansBorne);
    d->setSpecialValueText(QStringLiteral("—"));
    d->setDate(sansBorne);
    d->setCalendarPopup(true);
    return d;
}

// Item 0 of the unit list, "Toutes", becomes an empty unit, and a date left at its minimum becomes
// a null QDate. So 01/01/2000 sets no bound, while 02/01/2000 is the earliest that does.
BibliothequePrix::Recherche recherche(const FenetreBibliotheque& f, int limite)
{
    BibliothequePrix::Recherche r;
    r.mots = f.mots->text();
    r.unite = f.unite->currentIndex() > 0 ? f.unite->currentText() : QString();
    r.depuis = f.depuis->date() > sansBorne ? f.depuis->date() : QDate();
    r.jusqua = f.jusqua->date() > sansBorne ? f.jusqua->date() : QDate();
    r.limite = limite;
    return r;
}

}  // namespace

FenetreBibliotheque::FenetreBibliotheque(BibliothequePrix& bibliotheque, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_bibliotheque(&bibliotheque), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("FenetreBibliotheque"));
    setWindowTitle(QStringLiteral("Bibliothèque de prix"));
    resize(900, 560);
    auto* l = new QVBoxLayout(this);
    auto* criteres = new QHBoxLayout;
    criteres->addWidget(new QLabel(QStringLiteral("Mots du libellé"), this));
    mots = new QLineEdit(this);
    mots->setObjectName(QStringLiteral("MotsLibelle"));
    mots->setClearButtonEnabled(true);
    criteres->addWidget(mots, 1);
    criteres->addWidget(new QLabel(QStringLiteral("Unité"), this));
    unite = new QComboBox(this);
    unite->setObjectName(QStringLiteral("UnitePrix"));
    unite->addItem(QStringLiteral("Toutes"));
    // Added after "Toutes", which must stay at index 0: the search reads that index as no unit
    // filter.
    unite->addItems(lireListe(QDir(ProgramFile::folder()).filePath(QStringLiteral("Unit.lst"))));
    criteres->addWidget(unite);
    criteres->addWidget(new QLabel(QStringLiteral("Du"), this));
    depuis = champDate("DateDepuis", this);
    criteres->addWidget(depuis);
    criteres->addWidget(new QLabel(QStringLiteral("au"), this));
    jusqua = champDate("DateJusqua", this);
    criteres->addWidget(jusqua);
    l->addLayout(criteres);

    liste = new QTableWidget(0, 7, this);
    liste->setObjectName(QStringLiteral("ListePrix"));
    liste->setHorizontalHeaderLabels({QStringLiteral("Libellé"), QStringLiteral("Unité"), QStringLiteral("Prix"), QStringLiteral("Date"),
                                      QStringLiteral("Devis"), QStringLiteral("Lot"), QStringLiteral("Entreprise")});
    liste->setSelectionBehavior(QAbstractItemView::SelectRows);
    liste->setSelectionMode(QAbstractItemView::ExtendedSelection);
    liste->setEditTriggers(QAbstractItemView::NoEditTriggers);
    liste->verticalHeader()->hide();
    liste->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    l->addWidget(liste, 1);

    auto* bas = new QHBoxLayout;
    nombre = new QLabel(this);
    nombre->setObjectName(QStringLiteral("NombrePrix"));
    bas->addWidget(nombre, 1);
    supprimer = new QPushButton(QStringLiteral("Supprimer"), this);
    supprimer->setObjectName(QStringLiteral("SupprimerPrix"));
    exporter = new QPushButton(QStringLiteral("Exporter…"), this);
    exporter->setObjectName(QStringLiteral("ExporterPrix"));
    fermer = new QPushButton(QStringLiteral("Fermer"), this);
    fermer->setObjectName(QStringLiteral("FermerBibliotheque"));
    for (QPushButton* b : {supprimer, exporter, fermer}) {
        // Push buttons in a QDialog are auto-default, so Enter typed in the words field would
        // click one of them; this turns that off.
        b->setAutoDefault(false);
        bas->addWidget(b);
    }
    l->addLayout(bas);

    // Connected once every widget exists and is filled, because chercher() reads all the criteria
    // and writes to the table, the count and the buttons. The first search is therefore the
    // explicit call below.
    connect(mots, &QLineEdit::textChanged, this, &FenetreBibliotheque::chercher);
    connect(unite, &QComboBox::currentIndexChanged, this, &FenetreBibliotheque::chercher);
    connect(depuis, &QDateEdit::dateChanged, this, &FenetreBibliotheque::chercher);
    connect(jusqua, &QDateEdit::dateChanged, this, &FenetreBibliotheque::chercher);
    connect(liste, &QTableWidget::itemSelectionChanged, this, [this] { supprimer->setEnabled(!liste->selectedItems().isEmpty()); });
    connect(supprimer, &QPushButton::clicked, this, &FenetreBibliotheque::supprimerSelection);
    connect(exporter, &QPushButton::clicked, this, &FenetreBibliotheque::exporterCsv);
    connect(fermer, &QPushButton::clicked, this, &QDialog::accept);
    chercher();
    mots->setFocus();
}

FenetreBibliotheque::~FenetreBibliotheque() = default;

void FenetreBibliotheque::chercher()
{
    QList<PrixBibliotheque> prix;
    try {
        // One entry more than the table shows is asked for, only to learn whether there are
        // others: 1001 received means the list is cut. The extra one is dropped before display.
        prix = m_bibliotheque->chercher(recherche(*this, montres + 1));
    } catch (const std::exception&) {
        // An unreadable library shows empty; writing to it reports why.
    }
    const bool plus = prix.size() > montres;
    if (plus)
        prix.removeLast();
    // Going through zero rows removes the old cells and their selection before the new rows are
    // made.
    liste->setRowCount(0);
    liste->setRowCount(int(prix.size()));
    m_ids.clear();
    for (int r = 0; r < prix.size(); ++r) {
        const PrixBibliotheque& p = prix.at(r);
        // Row r of the table is entry r of `m_ids`. Deletion depends on this match, so letting the
        // user sort the table would need another way to find the identifier.
        m_ids << p.id;
        const QStringList cellules = {p.libelle, p.unite, p.prix.texte(2).replace(QLatin1Char('.'), QLatin1Char(',')),
                                      p.date.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")), p.devis, p.lot,
                                      p.entreprise};
        for (int c = 0; c < cellules.size(); ++c) {
            auto* cellule = new QTableWidgetItem(cellules.at(c));
            if (c == 2)
                cellule->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            liste->setItem(r, c, cellule);
        }
    }
    nombre->setText(plus ? QStringLiteral("Les %1 prix les plus récents sont montrés : précisez la recherche.").arg(montres)
                         : QStringLiteral("%1 prix").arg(prix.size()));
    // The refilled table has no selection; the button comes back with the next one.
    supprimer->setEnabled(false);
    exporter->setEnabled(!prix.isEmpty());
}

void FenetreBibliotheque::supprimerSelection()
{
    // selectedItems() gives one item per cell, so two whole rows come as 14 items; the set brings
    // them back to 2, the number the question shows.
    QSet<int> rangees;
    for (const QTableWidgetItem* i : liste->selectedItems())
        rangees.insert(i->row());
    if (rangees.isEmpty())
        return;
    if (!m_dialogs.question(QStringLiteral("Supprimer %1 prix de la bibliothèque ?").arg(rangees.size())))
        return;
    QList<qint64> ids;
    // Rows become identifiers here, before the new search below rebuilds `m_ids` and gives the
    // rows other entries.
    for (int r : rangees)
        ids << m_ids.at(r);
    try {
        m_bibliotheque->supprimer(ids);
    } catch (const ErreurZav& e) {
        m_dialogs.error(QStringLiteral("Les prix n'ont pas été supprimés : %1").arg(e.message()));
    }
    // Done after a failure too: the table then shows what the library holds, not what was asked of
    // it.
    chercher();
}

void FenetreBibliotheque::exporterCsv()
{
    Dialogs::FileRequest demande;
    demande.title = QStringLiteral("Exporter la bibliothèque de prix");
    demande.filter = QStringLiteral("Fichiers CSV|*.csv");
    demande.enregistrer = true;
    std::optional<QString> chemin = m_dialogs.chooseFile(demande);
    if (!chemin)
        return;
    // The extension is appended, not substituted: "prix" becomes "prix.csv" and "prix.txt" becomes
    // "prix.txt.csv", while "PRIX.CSV" stays as it is.
    if (!chemin->endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        *chemin += QStringLiteral(".csv");
    QList<PrixBibliotheque> prix;
    try {
        // Searched again instead of read from the table, which stops at 1000 rows; the criteria
        // are those in the fields now.
        prix = m_bibliotheque->chercher(recherche(*this, std::numeric_limits<int>::max()));
    } catch (const ErreurZav& e) {
        m_dialogs.error(QStringLiteral("La bibliothèque de prix n'a pas été exportée : %1").arg(e.message()));
        return;
    }
    // A failed write is reported by a false result, not by the exception caught above, hence its
    // own message.
    if (!BibliothequePrix::exporterCsv(*chemin, prix)) {
        m_dialogs.error(QStringLiteral("Impossible d'écrire le fichier %1.").arg(QDir::toNativeSeparators(*chemin)));
        return;
    }
    m_dialogs.information(QStringLiteral("%1 prix exportés dans %2.").arg(prix.size()).arg(QDir::toNativeSeparators(*chemin)));
}
