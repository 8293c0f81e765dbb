// imprimer: the window's "Imprimer" on the current quote, every row printed (no display
// filter), into "Devis.xls" of the quote folder or the file given, whose extension picks the
// format.
#include "Commandes.h"
#include "TerminalDialogs.h"

#include "excel/MSExcel.h"
#include "impression/ImpressionDevis.h"
#include "impression/pdf/ImpressionFichier.h"
#include "platform/ProfileFile.h"
#include "platform/SqlEngine.h"
#include "quote/DevisCourant.h"
#include "quote/TableDevis.h"
#include "quote/RorUzo.h"

#include <QDir>
#include <QFileInfo>

namespace devis {
namespace {

// The arguments are checked in full before the quote is attached: a bad command line returns 2, a
// failure after that 1.
int imprimer(QStringList args)
{
    QString sortie;
    // Recognised only as the first argument; whatever follows its value reaches the usage text
    // below.
    if (!args.isEmpty() && args.first() == QLatin1String("--sortie")) {
        args.removeFirst();
        if (args.isEmpty())
            return usage();
        sortie = QFileInfo(args.takeFirst()).absoluteFilePath();
        // An extension that gives no known format, such as "devis.txt", stops here, before any
        // quote is opened.
        if (ImpressionFichier::formatDe(sortie) == ImpressionFichier::Format::Inconnu) {
            err() << "Le fichier de sortie doit finir par .xls, .xlsx ou .pdf : " << sortie << "\n" << Qt::flush;
            return 2;
        }
    }
    if (!args.isEmpty())
        return usage();

    TRorUzo Dir;
    TerminalDialogs dialogs;
    DevisCourant courant{Dir, dialogs};
    if (!attacherDevisCourant(courant, dialogs))
        return 1;
    // The default has to wait for the quote to be attached, since its folder comes from
    // `Dir.Devis()`.
    if (sortie.isEmpty())
        sortie = QDir(Dir.Devis().Rep).filePath(QStringLiteral("Devis.xls"));

    // The columns come from ImpressionDevis itself, so that the query and the printing agree on
    // them.
    const auto lignes = courant.requete(TableDevis::selectionAffichee(Dir.Devis().table, ImpressionDevis::colonnesLues()));
    lignes->open();
    const ProfileFile ini(cheminIniProgramme());
    const ImpressionFichier::Entreprise entreprise{ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT")),
                                                   ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("SIRET"))};
    TMSExcel mse;
    // The error count is read after the printing, so an error shown on the way gives status 1 and
    // no path, even when imprimer returned true.
    if (!ImpressionFichier::imprimer(mse, courant, *lignes, OptionsImpression{}, entreprise, sortie) || dialogs.erreurs > 0)
        return 1;
    out() << QDir::toNativeSeparators(sortie) << "\n" << Qt::flush;
    return 0;
}

const Inscription i1({"imprimer", "imprimer [--sortie FICHIER]      imprime le devis courant (Devis.xls ; .xls, .xlsx ou .pdf)",
                      imprimer});

}  // namespace
}  // namespace devis
