// importer: a tender's spreadsheet (DPGF, DQE, BPU) made into the current quote, as the
// window's "Importer une DPGF" does once its preview is accepted.
#include "Commandes.h"
#include "TerminalDialogs.h"

#include "dpgf/ImportDpgf.h"
#include "quote/DevisCourant.h"
#include "quote/RorUzo.h"

#include <QDir>
#include <QFileInfo>

namespace devis {
namespace {

// "code=B,libelle=C": the columns chosen; false (after saying why) when malformed.
bool lireColonnes(const QString& texte, Dpgf::Choix& choix)
{
    // Empty parts are skipped, so "code=B," reads as one pair and an empty text leaves `choix` as
    // it was.
    for (const QString& paire : texte.split(u',', Qt::SkipEmptyParts)) {
        // The column is everything after the first "=": "code=B=C" gives "B=C", and "prix" alone
        // gives an empty column, like "prix=".
        const QString nom = paire.section(u'=', 0, 0).trimmed(), colonne = paire.section(u'=', 1).trimmed();
        const std::optional<Dpgf::Champ> champ = Dpgf::champDepuisNom(nom);
        const int c = Dpgf::colonneDepuisNom(colonne);
        // A negative index is refused only when a column was written; with an empty one it passes.
        if (!champ || (c < 0 && !colonne.isEmpty())) {
            err() << "--colonnes : « " << paire
                  << " » ne se lit pas ; écrivez champ=COLONNE, les champs étant code, libelle, unite, quantite, prix et "
                     "montant (par exemple code=B,libelle=C).\n";
            return false;
        }
        // A field given twice keeps its last column: "code=B,code=C" leaves C.
        choix.colonnes[size_t(*champ)] = c;   // "prix=" : no column for it
    }
    return true;
}

int importer(QStringList args)
{
    Dpgf::Choix choix;
    // Options are taken out of `args` wherever they stand, so that what remains can be checked as
    // the file alone.
    const bool ecraser = args.removeAll(QStringLiteral("--ecraser")) > 0;
    for (const QString& option : {QStringLiteral("--feuille"), QStringLiteral("--colonnes")}) {
        const qsizetype i = args.indexOf(option);
        if (i < 0)
            continue;
        if (i + 1 >= args.size())
            return usage();
        const QString valeur = args.at(i + 1);
        // The value goes with its option, or it would count as a second file: "a.csv --feuille X"
        // leaves "a.csv". Only the first occurrence is removed, so a repeated option ends in the
        // usage text below.
        args.remove(i, 2);
        if (option == u"--feuille")
            choix.feuille = valeur;
        else if (!lireColonnes(valeur, choix))
            return 1;
    }
    if (args.size() != 1)
        return usage();
    const QString fichier = QFileInfo(args.first()).absoluteFilePath();

    TRorUzo Dir;
    TerminalDialogs dialogs;
    // Built on `Dir` and `dialogs`, hence declared after them: it is destroyed first.
    DevisCourant courant{Dir, dialogs};
    courant.grilleAffichee = false;
    // The current quote is not attached: the import puts another in its place.
    courant.ouvrirDevisCourant(false);
    // Nobody is there to answer the question: without --ecraser an existing folder is refused
    // before anything changes.
    const QString dossier = QDir::cleanPath(Dir.Rep().Devis) + u'/' + Dpgf::nomDevisImporte(fichier);
    if (!ecraser && QFileInfo(dossier).isDir()) {
        err() << "Le dossier " << QDir::toNativeSeparators(dossier) << " existe déjà : --ecraser le remplace par l'import.\n";
        return 1;
    }
    try {
        // With `ecraser` false, the check above has already found no folder of that name.
        const Dpgf::Resultat r = Dpgf::importer(courant, fichier, choix, ecraser);
        if (r.issue != Dpgf::Resultat::Issue::Importe)
            return 1;
        // Standard output carries the folder alone, for a script to read; the counts go to
        // standard error.
        out() << QDir::toNativeSeparators(r.dossier) << "\n";
        err() << r.articles << " article(s)";
        if (r.variantes > 0)
            err() << ", " << r.variantes << " variante(s)";
        err() << " importé(s).\n";
        // An error shown through the dialogs makes the status 1 even though the quote was imported
        // and its folder printed.
        return dialogs.erreurs == 0 ? 0 : 1;
    } catch (const Dpgf::ErreurDpgf& e) {
        err() << "La DPGF n'a pas été importée. " << e.message() << "\n";
        return 1;
    }
}

const Inscription i1({"importer", "importer FICHIER [--feuille NOM] [--colonnes code=B,libelle=C,unite=D,quantite=E,prix=F,montant=G]\n"
                                  "                                  [--ecraser]  importe un tableur (.xlsx, .ods, .xls, .csv) "
                                  "comme devis courant",
                      importer});

}  // namespace
}  // namespace devis
