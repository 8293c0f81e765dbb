#pragma once
// The progress box of a long command: shown only past half a second, window-modal, with
// "Annuler", which the command's Progression reports as a cancel.
#include "util/Progression.h"

#include <QProgressDialog>

class ProgressionFenetre {
public:
    ProgressionFenetre(QWidget* parent, const QString& texte, const QString& nomObjet);
    // To give to the command; valid while this box lives.
    Progression rappel();

private:
    QProgressDialog m_dialogue;
};
