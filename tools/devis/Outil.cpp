// What every command of the devis tool shares: their list, the terminal's streams, the
// current quote's start-up.
#include "Commandes.h"
#include "TerminalDialogs.h"

#include "platform/ProfileFile.h"
#include "quote/DevisCourant.h"
#include "quote/RorUzo.h"
#include "util/Erreur.h"

#include <QCoreApplication>
#include <algorithm>
#include <vector>

namespace devis {

// Built on the first call: the Inscription objects of the command files are constructed before
// main, in no set order between files, so a plain global list might not exist yet.
static std::vector<Commande>& commandes()
{
    static std::vector<Commande> liste;
    return liste;
}

Inscription::Inscription(const Commande& commande)
{
    commandes().push_back(commande);
}

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

int usage()
{
    // A copy is sorted, because the pointers handed out by commande() point into the shared list.
    std::vector<Commande> liste = commandes();
    std::sort(liste.begin(), liste.end(), [](const Commande& a, const Commande& b) { return qstrcmp(a.nom, b.nom) < 0; });
    err() << "Usage : devis COMMANDE [OPTIONS]\n";
    for (const Commande& c : liste)
        err() << "  " << c.usage << "\n";
    return 2;
}

QString signature()
{
    return EngineSettings::read(ProfileFile(cheminIniProgramme())).signature;
}

bool attacherDevisCourant(DevisCourant& courant, TerminalDialogs& dialogs)
{
    courant.grilleAffichee = false;
    if (!courant.ouvrirDevisCourant()) {
        err() << "Aucun devis courant dans les paramètres.\n" << Qt::flush;
        return false;
    }
    // The quote may open and still have reported errors through the dialogs: it then counts as not
    // attached.
    return dialogs.erreurs == 0;
}

// Null for an unknown name; the main() of devis calls this before a QCoreApplication exists, to
// decide whether to hand over to devis-complet.
const Commande* commande(const char* nom)
{
    for (const Commande& c : commandes())
        if (qstrcmp(nom, c.nom) == 0)
            return &c;
    return nullptr;
}

int lancer(const QCoreApplication& app)
{
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const Commande* c = commande(qPrintable(args.takeFirst()));
    if (!c)
        return usage();
    // A command may throw instead of returning a status: that gives 1, as against 2 from usage().
    try {
        return c->executer(args);
    } catch (const ErreurZav& e) {   // the engine's, an archive's, a workbook's...
        err() << e.message() << "\n";
        return 1;
    }
}

}  // namespace devis
