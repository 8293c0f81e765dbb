/*
 * Shows two fields, a quantity and a list of phases, and returns what was entered as a
 * SaisiePhase; nothing here writes to the quote. ouvrir() must come before saisie(), because it
 * fills the list and the row and mode kept for the caller. Validating or cancelling from the
 * keyboard goes through the two buttons, so a key and a mouse click follow the same path.
 */
#include "app/BarrePhase.h"

#include "app/BoutonRuban.h"
#include "app/EditionMontant.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

BarrePhase::BarrePhase(QWidget* page) : BarreRuban(QStringLiteral("barrePhase"), QStringLiteral("Phase de travaux"), page)
{
    auto* champs = new QGridLayout;
    champs->addWidget(new QLabel(QStringLiteral("Quantité"), this), 0, 0);
    AdvEdit3 = new EditionMontant(QStringLiteral("AdvEdit3"), 3, this);
    AdvEdit3->setFixedWidth(100);
    champs->addWidget(AdvEdit3, 0, 1);
    champs->addWidget(new QLabel(QStringLiteral("Phase"), this), 1, 0);
    CPhase = new QComboBox(this);
    CPhase->setObjectName(QStringLiteral("CPhase"));
    CPhase->setMinimumWidth(160);
    champs->addWidget(CPhase, 1, 1);
    champs->setRowStretch(2, 1);
    contenu()->addLayout(champs);
    AdvGlowButton17 = ajouterBouton(QStringLiteral("AdvGlowButton17"), QStringLiteral("Valider"), "dialog-ok");
    AdvGlowButton18 = ajouterBouton(QStringLiteral("AdvGlowButton18"), QStringLiteral("Annuler"), "process-stop");
}

void BarrePhase::ouvrir(Mode mode, const QStringList& phases, const LigneSelectionnee& rangee)
{
    m_mode = mode;
    m_rangee = rangee;
    // addItems() appends: without this, a second opening would list the phases twice.
    CPhase->clear();
    CPhase->addItems(phases);
    if (mode == Modifier) {
        AdvEdit3->setValeur(rangee.Q);
        // A phase is its position in the list, counted from 0, and saisie() returns it the same
        // way: 2 selects the third entry. The order of `phases` must therefore match the stored
        // numbers.
        CPhase->setCurrentIndex(rangee.Phase.isNull() ? -1 : rangee.Phase.toInt());
    } else {
        AdvEdit3->setValeur(Decimal());
        CPhase->setCurrentIndex(-1);
    }
}

SaisiePhase BarrePhase::saisie() const
{
    SaisiePhase s;
    s.quantite = AdvEdit3->valeur();
    // Index -1 means no phase is chosen: both phase fields then keep the values SaisiePhase starts
    // with.
    if (CPhase->currentIndex() >= 0) {
        s.phase = CPhase->currentIndex();
        s.phaseTexte = CPhase->currentText();
    }
    return s;
}

void BarrePhase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        AdvGlowButton17->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        AdvGlowButton18->click();
        return;
    }
    BarreRuban::keyPressEvent(event);
}
