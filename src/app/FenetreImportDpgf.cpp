/*
 * Lets the user correct how a spreadsheet is read before importing it. montrer() puts a preview
 * into the fields and the table; a change made by the user goes through relire(), which turns the
 * fields into a choice, reads the file again and shows the new preview. `m_enMontre` breaks the
 * loop this would otherwise make, since filling the fields emits the same signals as the user
 * does. Nothing is imported here: the buttons only emit signals, and the owner takes the choice
 * from choix().
 */
#include "app/FenetreImportDpgf.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// In the order of Dpgf::Champ: the same index picks the title, the combo box and the entry in the
// choice, so a new field must be inserted at the same place here.
const char* const kNomsChamps[Dpgf::nombreChamps] = {"Code", "Libellé", "Unité", "Quantité", "Prix unitaire", "Montant"};

QString genre(Dpgf::Genre g)
{
    switch (g) {
    case Dpgf::Genre::Article: return QStringLiteral("Article");
    case Dpgf::Genre::Chapitre: return QStringLiteral("Chapitre");
    case Dpgf::Genre::Texte: return QStringLiteral("Texte");
    case Dpgf::Genre::EnteteVariante: return QStringLiteral("Variante");
    case Dpgf::Genre::TotalVariante: return QStringLiteral("Total variante");
    case Dpgf::Genre::TotalLot: return QStringLiteral("Total du lot");
    case Dpgf::Genre::Masquee: return QStringLiteral("Masquée : ignorée");
    }
    return {};
}

}  // namespace

FenetreImportDpgf::FenetreImportDpgf(const QString& chemin, const Dpgf::Apercu& apercu, QWidget* parent)
    : QWidget(parent), m_chemin(chemin)
{
    setObjectName(QStringLiteral("FenetreImportDpgf"));
    auto* l = new QVBoxLayout(this);
    auto* titre = new QLabel(QStringLiteral("Importer une DPGF : %1").arg(QFileInfo(chemin).fileName()), this);
    QFont gras = titre->font();
    gras.setBold(true);
    titre->setFont(gras);
    l->addWidget(titre);

    auto* choix = new QHBoxLayout;
    auto* gauche = new QFormLayout;
    feuille = new QComboBox(this);
    feuille->setObjectName(QStringLiteral("feuille"));
    feuille->addItems(apercu.feuilles);
    gauche->addRow(QStringLiteral("Feuille :"), feuille);
    ligneEntete = new QSpinBox(this);
    ligneEntete->setObjectName(QStringLiteral("ligneEntete"));
    // 0 is not a row: it shows as "aucune" and means that no header row is given.
    ligneEntete->setRange(0, Dpgf::lignesMax);
    ligneEntete->setSpecialValueText(QStringLiteral("aucune"));
    gauche->addRow(QStringLiteral("Ligne des titres :"), ligneEntete);
    choix->addLayout(gauche);
    auto* droite = new QFormLayout;
    for (int i = 0; i < Dpgf::nombreChamps; ++i) {
        colonnes[i] = new QComboBox(this);
        colonnes[i]->setObjectName(QStringLiteral("colonne_") + Dpgf::nomChamp(Dpgf::Champ(i)));
        // The item data holds the column number, from 0, and -1 for "—". Positions are one higher,
        // column 0 being item 1, so the code reads and finds columns by data, not by position.
        colonnes[i]->addItem(QStringLiteral("—"), -1);
        for (int c = 0; c < 52; ++c)
            colonnes[i]->addItem(Dpgf::nomColonne(c), c);
        droite->addRow(QString::fromUtf8(kNomsChamps[i]) + QStringLiteral(" :"), colonnes[i]);
    }
    choix->addLayout(droite);
    choix->addStretch(1);
    l->addLayout(choix);

    message = new QLabel(this);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color: #a40000;"));
    l->addWidget(message);

    lignes = new QTableWidget(0, 7, this);
    lignes->setObjectName(QStringLiteral("lignes"));
    lignes->setHorizontalHeaderLabels({QStringLiteral("Ligne"), QStringLiteral("Genre"), QStringLiteral("Code"), QStringLiteral("Libellé"),
                                       QStringLiteral("Unité"), QStringLiteral("Quantité"), QStringLiteral("Variante")});
    lignes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lignes->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    lignes->verticalHeader()->hide();
    l->addWidget(lignes, 1);

    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    importer = new QPushButton(QStringLiteral("Importer"), this);
    importer->setObjectName(QStringLiteral("importer"));
    importer->setDefault(true);
    annuler = new QPushButton(QStringLiteral("Annuler"), this);
    annuler->setObjectName(QStringLiteral("annuler"));
    boutons->addWidget(importer);
    boutons->addWidget(annuler);
    l->addLayout(boutons);

    // Before the connections, so that showing the first preview does not read the file a second
    // time.
    montrer(apercu);
    // A sheet chosen: its own table is looked for; a row or a column chosen: read as chosen.
    connect(feuille, &QComboBox::currentIndexChanged, this, [this] {
        if (m_enMontre)
            return;
        // Without the block, setting the row to 0 would start a reading of the new sheet with
        // column choices made for the old one.
        ligneEntete->blockSignals(true);
        ligneEntete->setValue(0);
        ligneEntete->blockSignals(false);
        for (QComboBox* c : colonnes)
            c->setProperty("choisie", false);
        relire();
    });
    connect(ligneEntete, &QSpinBox::valueChanged, this, [this] {
        if (!m_enMontre)
            relire();
    });
    for (QComboBox* c : colonnes)
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] {
            if (m_enMontre)
                return;
            // Marks the column as the user's own, so that choix() passes it on even when there is
            // no header row. Choosing "—" counts too and sends -1.
            c->setProperty("choisie", true);
            relire();
        });
    connect(importer, &QPushButton::clicked, this, &FenetreImportDpgf::importDemande);
    connect(annuler, &QPushButton::clicked, this, &FenetreImportDpgf::fermetureDemandee);
}

Dpgf::Choix FenetreImportDpgf::choix() const
{
    Dpgf::Choix c;
    c.feuille = feuille->currentText();
    // The field counts rows from 1 and Dpgf from 0: row 5 is passed as 4. At 0 the member keeps
    // its default.
    if (ligneEntete->value() > 0)
        c.ligneEntete = ligneEntete->value() - 1;
    // With a header row every column goes as shown, so correcting one keeps the others. Without
    // one, only the columns the user chose are passed; the rest keep their defaults.
    for (int i = 0; i < Dpgf::nombreChamps; ++i)
        if (colonnes[i]->property("choisie").toBool() || ligneEntete->value() > 0)
            c.colonnes[size_t(i)] = colonnes[i]->currentData().toInt();
    return c;
}

void FenetreImportDpgf::relire()
{
    try {
        // On an error this throws before montrer(), so the fields keep the user's choice, ready to
        // be corrected, while the catch below empties the table and blocks the import.
        const Dpgf::Apercu a = Dpgf::apercu(m_chemin, choix());
        montrer(a);
        // Only the first rows are read here: the import itself says whether any article follows.
        message->setText(a.analyse.articles == 0 ? QStringLiteral("Aucun article dans les premières lignes : vérifiez la "
                                                                  "colonne des unités.")
                                                 : QString());
        importer->setEnabled(true);
    } catch (const Dpgf::ErreurDpgf& e) {
        lignes->setRowCount(0);
        message->setText(e.message());
        importer->setEnabled(false);
    }
}

void FenetreImportDpgf::montrer(const Dpgf::Apercu& apercu)
{
    // Set while the fields are filled: otherwise each change would call relire() from inside this
    // method, and the columns would be marked as chosen by the user.
    m_enMontre = true;
    const Dpgf::Tableau& t = apercu.analyse.tableau;
    feuille->setCurrentIndex(qMax(0, feuille->findText(t.nomFeuille)));
    // Back to numbering from 1; a header row of -1 gives 0, shown as "aucune".
    ligneEntete->setValue(t.ligneEntete + 1);
    for (int i = 0; i < Dpgf::nombreChamps; ++i)
        colonnes[i]->setCurrentIndex(qMax(0, colonnes[i]->findData(t.colonnes[size_t(i)])));
    const QList<Dpgf::Ligne>& ls = apercu.analyse.lignes;
    // Old rows need no clearing: every cell of the rows kept is replaced below, and setItem()
    // deletes the item it replaces.
    lignes->setRowCount(int(ls.size()));
    const QLocale locale;
    for (int r = 0; r < ls.size(); ++r) {
        const Dpgf::Ligne& li = ls.at(r);
        // A negative source row, an absent quantity and a variant of 0 leave their cells blank;
        // source row 11 shows as 12, as the spreadsheet numbers it.
        const QStringList textes = {li.ligneSource < 0 ? QString() : QString::number(li.ligneSource + 1), genre(li.genre), li.code,
                                    li.libelle, li.unite, li.quantite ? li.quantite->texte(3).replace(u'.', locale.decimalPoint()) : QString(),
                                    li.variante > 0 ? QString::number(li.variante) : QString()};
        for (int c = 0; c < textes.size(); ++c) {
            auto* item = new QTableWidgetItem(textes.at(c));
            // Masked rows stay listed but grey, so that the user sees what will be ignored.
            if (li.genre == Dpgf::Genre::Masquee)
                item->setForeground(Qt::gray);
            lignes->setItem(r, c, item);
        }
    }
    m_enMontre = false;
}
