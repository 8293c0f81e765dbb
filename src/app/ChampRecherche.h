#pragma once
// The search field above the grid (Ctrl+F): typing finds the next row whose code or label
// contains the text, Enter and F3 the next match, Shift+F3 the previous one, Escape closes it.
#include "quote/RechercheDevis.h"

#include <QLineEdit>

class EdbQuery;

class ChampRecherche : public QLineEdit {
    Q_OBJECT
public:
    // Moves the current row of `requete`, as every move of the grid does; `grille` takes the
    // keyboard back when the field closes.
    ChampRecherche(EdbQuery& requete, QWidget* grille, QWidget* parent);

    // Shows the field with its text selected, keyboard in it.
    void ouvrir();
    // Hides it; the grid has the keyboard.
    void fermer();
    // The last search found no row: the field is reddish.
    bool introuvable() const { return m_introuvable; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void chercher(RechercheDevis::Sens sens);
    void marquer(bool introuvable);

    EdbQuery& m_requete;
    QWidget* m_grille;
    bool m_introuvable = false;
};
