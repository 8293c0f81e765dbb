/*
 * Builds the form shared by the add and modification windows and turns its fields into a
 * SaisieArticle. The base constructor creates the fields, then each derived constructor fills them
 * and disables those the case does not allow. Validating and closing are only signalled: the owner
 * reads saisie() and decides what follows. Once a search function is given, a change of label or
 * unit looks for the last price again, and F4 copies it into the price field.
 */
#include "app/FenetreArticle.h"

#include "app/DernierPrix.h"
#include "app/EditionMontant.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

FenetreArticle::FenetreArticle(const QString& nom, const QString& titre, const QStringList& unites, bool avecPhase,
                               QWidget* parent)
    : QWidget(parent), CPhase(nullptr)
{
    setObjectName(nom);
    setWindowTitle(titre);
    auto* grille = new QGridLayout(this);
    grille->setContentsMargins(12, 12, 12, 12);
    int rangee = 0;
    // Puts a label, its field and an optional widget in columns 0 to 2, then moves `rangee` on.
    // Widgets added to the grid without it must advance `rangee` themselves, or the next row would
    // land on top of them.
    const auto ligne = [&](const QString& libelle, QWidget* champ, QWidget* apres = nullptr) {
        grille->addWidget(new QLabel(libelle, this), rangee, 0, Qt::AlignLeft | Qt::AlignTop);
        grille->addWidget(champ, rangee, 1);
        if (apres)
            grille->addWidget(apres, rangee, 2);
        ++rangee;
    };
    // Created in the order Tab follows.
    AdvEdit1 = new QLineEdit(this);
    AdvEdit1->setObjectName(QStringLiteral("AdvEdit1"));
    AdvEdit1->setMaxLength(100);
    ligne(QStringLiteral("Libellé"), AdvEdit1);
    CB1 = new QComboBox(this);
    CB1->setObjectName(QStringLiteral("CB1"));
    CB1->addItems(unites);
    // Qt selects the first item put into an empty list; -1 undoes that, so that no unit is taken
    // for chosen until the user picks one.
    CB1->setCurrentIndex(-1);
    ligne(QStringLiteral("Unité"), CB1);
    AdvEdit3 = new EditionMontant(QStringLiteral("AdvEdit3"), 3, this);
    ligne(QStringLiteral("Quantité"), AdvEdit3);
    AdvEdit4 = new EditionMontant(QStringLiteral("AdvEdit4"), 2, this);
    ligne(QStringLiteral("Prix unitaire"), AdvEdit4, new QLabel(QStringLiteral("euros"), this));
    dernierPrix = new DernierPrix(this);
    grille->addWidget(dernierPrix, rangee++, 1, 1, 2);
    if (avecPhase) {
        CPhase = new QComboBox(this);
        CPhase->setObjectName(QStringLiteral("CPhase"));
        ligne(QStringLiteral("Phase"), CPhase);
    }
    RTVA = new QGroupBox(QStringLiteral(" TVA "), this);
    RTVA->setObjectName(QStringLiteral("RTVA"));
    auto* boutons = new QVBoxLayout(RTVA);
    m_categories = new QButtonGroup(this);
    const QString categories[] = {QStringLiteral("Neuf"), QStringLiteral("Rénovation"), QStringLiteral("Rénovation énergétique")};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(categories[i], RTVA);
        b->setObjectName(QStringLiteral("RTVA%1").arg(i));
        m_categories->addButton(b, i);
        boutons->addWidget(b);
    }
    // Needs the three buttons in the group already, since it finds them by the identifiers 0 to 2.
    setCategorie(0);
    grille->addWidget(RTVA, rangee++, 1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setTabChangesFocus(true);   // Enter starts a new line, Tab leaves
    ligne(QStringLiteral("Descriptif"), Memo1);
    // `ligne` has already moved on, so `rangee - 1` is the description's row: it takes the spare
    // height.
    grille->setRowStretch(rangee - 1, 1);
    grille->setColumnStretch(1, 1);
    for (QWidget* w : {static_cast<QWidget*>(AdvEdit3), static_cast<QWidget*>(AdvEdit4)})
        w->setMaximumWidth(160);
    BtOK = new QPushButton(QStringLiteral("Valider"), this);
    BtOK->setObjectName(QStringLiteral("BtOK"));
    BtOK->setVisible(false);
}

SaisieArticle FenetreArticle::saisie() const
{
    SaisieArticle s;
    s.libelle = AdvEdit1->text();
    s.unite = CB1->currentIndex() >= 0 ? CB1->currentText() : QString();
    s.quantite = AdvEdit3->valeur();
    s.prix = AdvEdit4->valeur();
    s.categorie = categorie();
    // Without a phase list, or with nothing chosen in it, both phase members keep the defaults of
    // SaisieArticle.
    if (CPhase && CPhase->currentIndex() >= 0) {
        s.phase = CPhase->currentIndex();
        s.phaseTexte = CPhase->currentText();
    }
    s.descriptif = Memo1->toPlainText();
    return s;
}

void FenetreArticle::setRechercheDernierPrix(RechercheDernierPrix recherche)
{
    m_rechercheDernierPrix = std::move(recherche);
    // UniqueConnection lets the function be replaced by a second call without the search running
    // twice per change. It works only with member functions as slots, not with lambdas.
    connect(AdvEdit1, &QLineEdit::textChanged, this, &FenetreArticle::chercherDernierPrix, Qt::UniqueConnection);
    connect(CB1, &QComboBox::currentTextChanged, this, &FenetreArticle::chercherDernierPrix, Qt::UniqueConnection);
    // Run at once, because the modification window filled its fields in its constructor, before
    // these connections existed.
    chercherDernierPrix();
}

void FenetreArticle::chercherDernierPrix()
{
    const SaisieArticle s = saisie();
    // A price is looked for only with both a function and a unit; otherwise nullopt hides the
    // label, so a price found for earlier entries does not stay on show.
    dernierPrix->montrer(m_rechercheDernierPrix && !s.unite.isEmpty() ? m_rechercheDernierPrix(s.libelle, s.unite)
                                                                       : std::nullopt);
}

int FenetreArticle::categorie() const
{
    // checkedId() is -1 when no button is checked, which reads as category 0.
    return qMax(0, m_categories->checkedId());
}

void FenetreArticle::setCategorie(int categorie)
{
    // A category outside 0 to 2 has no button and the lookup would give null; it falls back to 0,
    // so 7 checks "Neuf".
    m_categories->button(categorie >= 0 && categorie <= 2 ? categorie : 0)->setChecked(true);
}

void FenetreArticle::donnerFocus()
{
    // In the modification window label and unit may both be disabled; the quantity then takes the
    // keyboard.
    for (QWidget* w : {static_cast<QWidget*>(AdvEdit1), static_cast<QWidget*>(CB1), static_cast<QWidget*>(AdvEdit3)})
        if (w->isEnabled()) {
            w->setFocus();
            return;
        }
}

void FenetreArticle::keyPressEvent(QKeyEvent* event)
{
    // Reaches here from the one-line fields and the closed lists, which leave these keys;
    // the description keeps Enter for its new lines.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT validationDemandee();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT fermetureDemandee();
        return;
    }
    // With no price to take, F4 goes on to the base class like the keys not handled here.
    if (event->key() == DernierPrix::touche && dernierPrix->prendre(AdvEdit4))
        return;
    QWidget::keyPressEvent(event);
}

TFormAdd::TFormAdd(const QStringList& unites, const QStringList& phases, bool renovation, QWidget* parent)
    : FenetreArticle(QStringLiteral("FormAdd"), QStringLiteral("Ajouter un article"), unites, true, parent)
{
    CPhase->addItems(phases);
    // Again undoes Qt's selection of the first item, so that saisie() reports no phase until one
    // is chosen.
    CPhase->setCurrentIndex(-1);
    CPhase->setEnabled(!phases.isEmpty());
    RTVA->setEnabled(renovation);
}

TFormModif::TFormModif(const QStringList& unites, const SaisieArticle& rangee, bool articleAjoute, bool renovation,
                       QWidget* parent)
    : FenetreArticle(QStringLiteral("FormModif"), QStringLiteral("Modification de l'article"), unites, false, parent)
{
    AdvEdit1->setText(rangee.libelle);
    // The unit is added before it is selected, since findText() would otherwise give -1 and
    // saisie() would return an empty unit. A row without a unit adds nothing to the list.
    if (!rangee.unite.isEmpty() && CB1->findText(rangee.unite) < 0)
        CB1->addItem(rangee.unite);
    CB1->setCurrentIndex(CB1->findText(rangee.unite));
    AdvEdit3->setValeur(rangee.quantite);
    AdvEdit4->setValeur(rangee.prix);
    setCategorie(rangee.categorie);
    Memo1->setPlainText(rangee.descriptif);
    AdvEdit1->setEnabled(articleAjoute);
    CB1->setEnabled(articleAjoute);
    RTVA->setEnabled(renovation);
}
