#pragma once
// A tool bar of a ribbon page: its controls above, its caption below.
#include <QFrame>
#include <QIcon>

class BoutonRuban;
class QBoxLayout;

class BarreRuban : public QFrame {
    Q_OBJECT
public:
    // Added to the end of `page`'s layout.
    BarreRuban(const QString& nom, const QString& legende, QWidget* page);
    // Where the controls go, left to right.
    QBoxLayout* contenu() const { return m_contenu; }
    // A button after the controls: "Valider", "Annuler", "Fermer"...
    BoutonRuban* ajouterBouton(const QString& nom, const QString& legende, const char* icone);

private:
    QBoxLayout* m_contenu;
};

// A vertical line between groups of buttons.
QFrame* separateurRuban(QWidget* parent);
// The icon `nom` of the program's own set (src/app/icones), drawn for menus (16 pixels) and
// for the ribbon (32 pixels): the same on every desktop, whatever icon theme it has.
QIcon iconeRuban(const char* nom);
