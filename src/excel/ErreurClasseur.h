#pragma once
// A failure of a workbook or of its file: a French message for the error boxes.
#include "util/Erreur.h"

class ErreurClasseur : public ErreurZav {
public:
    using ErreurZav::ErreurZav;
};
