#pragma once
// An article as the add and modify windows hold it when "Valider" is pressed.
#include "util/Decimal.h"

#include <QString>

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

// The category written for `categorie`: 0 ("Neuf") for anything but 1 and 2.
int categorieTva(int categorie);
// The VAT rate that goes with a category; 20 for anything but 1 and 2.
double tauxTva(int categorie);
