#pragma once
// The tool bar "Phase de travaux": the quantity and the phase of a phase row, to add one to
// an article or to change the one selected. Enter validates, Escape cancels, from the
// quantity as from the closed list.
#include "app/BarreRuban.h"
#include "quote/Disponibilite.h"
#include "quote/PhasesTravaux.h"

class BoutonRuban;
class EditionMontant;
class QComboBox;

class BarrePhase : public BarreRuban {
    Q_OBJECT
public:
    enum Mode { Modifier = 1, Ajouter = 2 };

    explicit BarrePhase(QWidget* page);

    EditionMontant* AdvEdit3;        // "Quantité"
    QComboBox* CPhase;               // "Phase"
    BoutonRuban* AdvGlowButton17;    // "Valider"
    BoutonRuban* AdvGlowButton18;    // "Annuler"

    // Fills the fields for `mode` on the row `rangee` (the phase changed, or the row a new
    // phase is added at), the list from `phases`; the quantity then has the keyboard.
    void ouvrir(Mode mode, const QStringList& phases, const LigneSelectionnee& rangee);
    Mode mode() const { return m_mode; }
    // The row the tool bar was opened on: validated for it even when the grid moved since.
    const LigneSelectionnee& rangee() const { return m_rangee; }
    SaisiePhase saisie() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Mode m_mode = Ajouter;
    LigneSelectionnee m_rangee;
};
