#include "app/DataModule.h"

#include "platform/ProfileFile.h"

TDM1::TDM1()
{
    // The look saved by the user; any value other than 1 to 3 gives the Office 2003 look.
    const int numero = ProfileFile(cheminIniProgramme()).readInteger(QStringLiteral("PARAMETRES"), QStringLiteral("STYLE"), 0);
    style.choisir(numero);
    // Applied at once, so that the identification dialog of the first start has it too.
    style.appliquer();
}
