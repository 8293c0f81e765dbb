#pragma once
// A tool bar of a ribbon page: its controls above, its caption below.
#include <QFrame>
#include <QStyle>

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
    BoutonRuban* ajouterBouton(const QString& nom, const QString& legende, const char* theme, QStyle::StandardPixmap secours);

private:
    QBoxLayout* m_contenu;
};

// A vertical line between groups of buttons.
QFrame* separateurRuban(QWidget* parent);
// The theme's icon, or the style's own when the theme has none.
QIcon iconeRuban(const QWidget* w, const char* theme, QStyle::StandardPixmap secours);
