/*
 * Lays out a price field and a quantity field, with the library's last price below them and the
 * two buttons after. The fields, the buttons and the last price are public members: this class
 * neither fills the fields nor connects the buttons, it only handles the key that takes the last
 * price into the price field.
 */
#include "app/BarreQuantitePrix.h"

#include "app/BoutonRuban.h"
#include "app/DernierPrix.h"
#include "app/EditionMontant.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

BarreQuantitePrix::BarreQuantitePrix(QWidget* page)
    : BarreRuban(QStringLiteral("barreQuantitePrix"), QStringLiteral("Modification quantité / prix"), page)
{
    auto* champs = new QGridLayout;
    champs->addWidget(new QLabel(QStringLiteral("Nouveau prix"), this), 0, 0);
    AdvEdit4 = new EditionMontant(QStringLiteral("AdvEdit4"), 2, this);
    AdvEdit4->setFixedWidth(100);
    champs->addWidget(AdvEdit4, 0, 1);
    champs->addWidget(new QLabel(QStringLiteral("euros"), this), 0, 2);
    champs->addWidget(new QLabel(QStringLiteral("Nouvelle quantité"), this), 1, 0);
    AdvEdit6 = new EditionMontant(QStringLiteral("AdvEdit6"), 3, this);
    AdvEdit6->setFixedWidth(100);
    champs->addWidget(AdvEdit6, 1, 1);
    champs->setColumnStretch(3, 1);   // a wider last price leaves the fields where they are
    // Under the fields, without moving them.
    auto* colonne = new QVBoxLayout;
    colonne->addLayout(champs);
    dernierPrix = new DernierPrix(this);
    colonne->addWidget(dernierPrix);
    // Takes the spare height, so that the fields and the last price stay together at the top.
    colonne->addStretch(1);
    contenu()->addLayout(colonne);
    AdvGlowButton19 = ajouterBouton(QStringLiteral("AdvGlowButton19"), QStringLiteral("Valider"), "dialog-ok");
    AdvGlowButton20 = ajouterBouton(QStringLiteral("AdvGlowButton20"), QStringLiteral("Annuler"), "process-stop");
}

// The key is consumed only when prendre() returns true; otherwise it goes on to the base class
// like any other. The test of the key comes first, so no other key can change the price.
void BarreQuantitePrix::keyPressEvent(QKeyEvent* event)
{
    // From the fields, which leave the key.
    if (event->key() == DernierPrix::touche && dernierPrix->prendre(AdvEdit4))
        return;
    BarreRuban::keyPressEvent(event);
}
