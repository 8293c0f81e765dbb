#include "DevisAttache.h"

DevisAttache::DevisAttache(bool phases) : DevisAttache(Preparation{.phases = phases}) {}

DevisAttache::DevisAttache(const Preparation& preparation)
{
    if (preparation.identifiee)
        inst.identifier();
    if (preparation.exemple)
        dossier = inst.ajouterDevisExemple(preparation.phases);
    if (preparation.attache)
        attacher();
}

void DevisAttache::attacher()
{
    dir.Execute();
    dc = std::make_unique<DevisCourant>(dir, dialogs);
    dc->ouvrirDevisCourant(!dossier.isEmpty());
}

void DevisAttache::sansAttendreLeDisque()
{
    exec(QStringLiteral("PRAGMA main.synchronous=OFF; PRAGMA %1.synchronous=OFF").arg(quoteIdentifier(schema())));
}
