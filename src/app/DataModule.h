#pragma once
// The data module: the settings component and the application styler, created before
// the main window and kept for the whole run.
#include "app/StyleApplication.h"
#include "quote/RorUzo.h"

class TDM1 {
public:
    TDM1();
    TRorUzo Dir;
    StyleApplication style;
};
