#pragma once
// An article as the add and modify windows hold it when "Valider" is pressed.
#include "quote/Bornes.h"
#include "util/Decimal.h"

#include <QString>
#include <optional>

class Dialogs;

struct SaisieArticle {
    QString libelle;        // as typed
    QString unite;          // the unit chosen; empty when none is
    Decimal quantite;       // as typed, already at three decimals
    Decimal prix;           // as typed, already at two decimals
    int categorie = 0;      // VAT category: 0 "Neuf", 1 "Rénovation", 2 "Rénovation énergétique"
    int phase = -1;         // index of the phase chosen in the phase list; -1 when none is
    QString phaseTexte;     // its text in the list
    QString descriptif;     // as typed: its line breaks may be LF, CR LF or CR
};

// The checks of the article windows, in their order: label, unit, phase (when `phaseExigee`),
// quantity (when `quantiteExigee`), price, each failing with its error box; then the
// confirmation `question` + the label as typed + " ?". False when one fails or the answer is
// No: the window then stays open with its entries.
bool confirmerSaisie(Dialogs& dialogs, const SaisieArticle& saisie, const QString& question, bool phaseExigee,
                     bool quantiteExigee);

// The quantity and price typed, and the row amount they give at their category's rate,
// within the bounds for the row named `rangee`; otherwise the error box, the field to give
// the keyboard back to in `champRefuse` (when given), and false.
bool saisieDansBornes(Dialogs& dialogs, const SaisieArticle& saisie, const QString& rangee,
                      std::optional<Bornes::Champ>* champRefuse);

// The category written for `categorie`: 0 ("Neuf") for anything but 1 and 2.
int categorieTva(int categorie);
// The VAT rate that goes with a category; 20 for anything but 1 and 2.
double tauxTva(int categorie);
