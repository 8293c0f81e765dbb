// charger, reponse, exporter: loading a package and packing the answer, as the window's
// buttons do; the priced spreadsheet of an imported quote.
#include "Commandes.h"
#include "TerminalDialogs.h"

#include "dpgf/ExportDpgf.h"
#include "exchange/Echange.h"
#include "platform/ProfileFile.h"
#include "quote/DevisCourant.h"
#include "quote/ResumeDevis.h"
#include "quote/RorUzo.h"

#include <QDir>
#include <QFileInfo>

namespace devis {
namespace {

// The program's start-up as far as the exchange needs it: settings, engine and the quote
// name of the settings; `attacher`: the quote attached too, without reading the grid. The
// engine's failures end the command (exit status 1).
struct Programme {
    TRorUzo Dir;
    TerminalDialogs dialogs;
    DevisCourant courant{Dir, dialogs};
    TEchange echange{courant};

    explicit Programme(bool attacher)
    {
        courant.grilleAffichee = false;
        courant.ouvrirDevisCourant(attacher);
    }

    int statut(bool fait) const { return fait && dialogs.erreurs == 0 ? 0 : 1; }
};

// Takes "--nom VALEUR" out of args; nullopt when absent, usage error when the value is missing.
std::optional<QString> valeurOption(QStringList& args, const QString& nom, bool* erreur)
{
    const qsizetype i = args.indexOf(nom);
    if (i < 0)
        return std::nullopt;
    if (i + 1 >= args.size()) {
        *erreur = true;
        return std::nullopt;
    }
    const QString valeur = args.at(i + 1);
    args.remove(i, 2);
    return valeur;
}

int charger(QStringList args)
{
    const bool ecraser = args.removeAll(QStringLiteral("--ecraser")) > 0;
    const bool garder = args.removeAll(QStringLiteral("--garder")) > 0;
    if (args.size() != 1 || (ecraser && garder))
        return usage();
    const QString paquet = QFileInfo(args.first()).absoluteFilePath();

    Programme p(false);
    std::optional<bool> reponse;
    if (ecraser || garder)
        reponse = ecraser;
    // Nobody is there to answer the question: without an option an existing folder is refused
    // before anything changes.
    const std::optional<TEchange::NomPaquet> nom = TEchange::lireNomPaquet(QFileInfo(paquet).fileName());
    if (!reponse && nom && !TEchange::estReponse(QFileInfo(paquet).fileName())
        && QFileInfo(p.echange.dossierPaquet(nom->nomDevis)).isDir()) {
        err() << "Le dossier " << QDir::toNativeSeparators(p.echange.dossierPaquet(nom->nomDevis))
              << " existe déjà : --ecraser le remplace par le contenu du paquet, --garder ouvre le devis tel qu'il est.\n";
        return 1;
    }
    const bool fait = p.echange.chargerPaquet(paquet, reponse);
    if (fait)
        out() << QDir::toNativeSeparators(p.Dir.Devis().Rep) << "\n";
    return p.statut(fait);
}

int reponse(QStringList args)
{
    bool erreur = false;
    const std::optional<QString> entreprise = valeurOption(args, QStringLiteral("--entreprise"), &erreur);
    const bool ecraser = args.removeAll(QStringLiteral("--ecraser")) > 0;
    const bool forcer = args.removeAll(QStringLiteral("--forcer")) > 0;
    if (erreur || !args.isEmpty())
        return usage();

    // The quote attached as the window holds it, for the check of the unpriced articles.
    Programme p(true);
    // The company of the main window's edit, which shows ENT.
    const QString nom = entreprise.value_or(
        ProfileFile(cheminIniProgramme()).readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT")));
    if (ecraser)
        p.dialogs.reponseAuxQuestions = true;
    else if (!p.Dir.Devis().Rep.isEmpty() && !p.echange.devisImporte() && QFileInfo::exists(p.echange.cheminReponse(nom))) {
        err() << "Le fichier " << QDir::toNativeSeparators(p.echange.cheminReponse(nom))
              << " existe déjà : --ecraser le remplace.\n";
        return 1;
    }
    // The unpriced articles listed stop the answer unless --forcer sends it anyway.
    if (!p.Dir.Devis().Rep.isEmpty()) {
        if (p.dialogs.erreurs > 0)
            return 1;
        constexpr int montres = 20;
        const ResumeDevis::NonChiffres n = ResumeDevis::nonChiffres(*p.courant.requete(), p.Dir.Devis().table, montres);
        if (n.nombre > 0) {
            err() << (forcer ? "Attention, articles non chiffrés :\n" : "Articles non chiffrés :\n");
            for (const ResumeDevis::ArticleNonChiffre& a : n.premiers)
                err() << "  " << ResumeDevis::designation(a) << "\n";
            if (n.nombre > montres)
                err() << "  …\n";
            if (!forcer) {
                err() << n.nombre
                      << " article(s) ne sont pas chiffrés : la réponse n'a pas été enregistrée (--forcer l'enregistre "
                         "quand même).\n";
                return 1;
            }
            err() << n.nombre << " article(s) ne sont pas chiffrés : la réponse est enregistrée quand même.\n";
            err().flush();
        }
    }
    const bool fait = p.echange.emballerReponse(nom, true);
    if (fait)
        out() << QDir::toNativeSeparators(p.echange.derniereReponse) << "\n";
    return p.statut(fait);
}

int exporter(QStringList args)
{
    bool erreur = false;
    const std::optional<QString> sortie = valeurOption(args, QStringLiteral("--sortie"), &erreur);
    const std::optional<QString> entreprise = valeurOption(args, QStringLiteral("--entreprise"), &erreur);
    if (erreur || !args.isEmpty())
        return usage();
    Programme p(true);
    if (p.Dir.Devis().Rep.isEmpty() || !p.courant.estConnecte()) {
        err() << "Aucun devis n'est ouvert.\n";
        return 1;
    }
    const QString nom = entreprise.value_or(
        ProfileFile(cheminIniProgramme()).readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT")));
    try {
        const QString chemin = sortie ? QFileInfo(*sortie).absoluteFilePath() : p.echange.cheminDpgfChiffree(nom);
        const Dpgf::Bilan bilan = Dpgf::exporter(p.courant, chemin);
        for (const QString& m : bilan.messages().mid(1))
            err() << m << "\n";
        out() << QDir::toNativeSeparators(bilan.fichier) << "\n";
        return p.statut(true);
    } catch (const ErreurZav& e) {
        err() << "La DPGF chiffrée n'a pas été enregistrée. " << e.message() << "\n";
        return 1;
    }
}

const Inscription i1({"charger", "charger PAQUET.zip [--ecraser | --garder]  charge un paquet comme devis courant", charger});
const Inscription i2({"reponse", "reponse [--entreprise NOM] [--ecraser] [--forcer]\n"
                                 "                                  enregistre la réponse du devis courant (la DPGF chiffrée "
                                 "pour un devis importé) ; avec des "
                                 "articles non chiffrés,\n"
                                 "                                  les liste et n'enregistre rien, sauf avec --forcer",
                      reponse});
const Inscription i3({"exporter", "exporter [--sortie FICHIER] [--entreprise NOM]\n"
                                  "                                  écrit les prix du devis importé dans une copie de sa DPGF "
                                  "(par défaut\n"
                                  "                                  REPONSES/<fichier> - <entreprise>.<ext>) et en donne le chemin",
                      exporter});

}  // namespace
}  // namespace devis
