// reprendre: the prices of another quote (a stored quote's folder, an answer archive) or of
// the price library, matched with the current quote's articles and listed; written only with
// --appliquer, in one command.
#include "Commandes.h"
#include "TerminalDialogs.h"

#include "quote/ApplicationReprise.h"
#include "quote/BibliothequePrix.h"
#include "quote/DevisCourant.h"
#include "quote/RorUzo.h"
#include "quote/SourcesPrix.h"

#include <QDir>
#include <QFileInfo>

namespace devis {
namespace {

// A field of the list, quoted when it holds the separator or a quote.
QString champ(QString texte)
{
    // texte is a copy, so replace() may change it in place. Porte "A"; bois becomes "Porte ""A"";
    // bois", which a spreadsheet reads back as one field.
    if (!texte.contains(QLatin1Char(';')) && !texte.contains(QLatin1Char('"')) && !texte.contains(QLatin1Char('\n')))
        return texte;
    return QLatin1Char('"') + texte.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString prix(const Decimal& d)
{
    // Prices take a decimal comma, which needs no quotes in a list separated by semicolons: 12.50
    // is written 12,50.
    return d.texte(2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The source named by --depuis: an answer archive, a quote folder, or a folder of the store by its name.
Reprise::Source lireSource(const QString& depuis, const TRorUzo& dir, const Reprise::Unites& unites)
{
    // A path that exists from the working directory comes first, so a local folder hides one of
    // the same name in the store; only a name that is neither a file nor a folder is looked up
    // there.
    const QFileInfo f(depuis);
    if (f.isFile())
        return Reprise::lireReponse(f.absoluteFilePath(), unites);
    if (f.isDir())
        return Reprise::lireDossier(f.absoluteFilePath(), unites);
    const QString dansLeMagasin = QDir(dir.Rep().Devis).filePath(depuis);
    if (!dir.Rep().Devis.isEmpty() && QFileInfo(dansLeMagasin).isDir())
        return Reprise::lireDossier(dansLeMagasin, unites);
    // Caught in reprendre(), which prints it and returns 1 before anything is written.
    throw EngineError(QStringLiteral("Source introuvable : %1 n'est ni une réponse archivée ni un dossier de devis.")
                          .arg(QDir::toNativeSeparators(depuis)));
}

int reprendre(QStringList args)
{
    const bool appliquer = args.removeAll(QStringLiteral("--appliquer")) > 0;
    const bool remplacer = args.removeAll(QStringLiteral("--remplacer")) > 0;
    const bool bibliotheque = args.removeAll(QStringLiteral("--bibliotheque")) > 0;
    std::optional<QString> depuis, accepter;
    // Each option leaves args together with its value, and only its first occurrence is taken: a
    // repeated --depuis stays in args and is refused below like an unknown word.
    for (auto [nom, valeur] : {std::pair{QStringLiteral("--depuis"), &depuis}, std::pair{QStringLiteral("--accepter"), &accepter}}) {
        const qsizetype i = args.indexOf(nom);
        if (i < 0)
            continue;
        // The option came last, without its value.
        if (i + 1 >= args.size())
            return usage();
        *valeur = args.at(i + 1);
        args.remove(i, 2);
    }
    // The equality holds when both sources are given or neither is: exactly one of --depuis and
    // --bibliotheque gets through.
    if (!args.isEmpty() || depuis.has_value() == bibliotheque
        || (accepter && *accepter != QLatin1String("sur") && *accepter != QLatin1String("probable")))
        return usage();
    if (remplacer && !appliquer)
        return usage();

    TRorUzo Dir;
    TerminalDialogs dialogs;
    DevisCourant courant{Dir, dialogs};
    if (!attacherDevisCourant(courant, dialogs))
        return 1;
    // Outside the try because the list below still needs them: provenance() takes source with each
    // retained candidate.
    QList<Reprise::Correspondance> correspondances;
    Reprise::Source source;
    int nombreArticles = 0;
    try {
        // The same units are used to read the current quote and the one given by --depuis.
        const Reprise::Unites unites = Reprise::unitesDuProgramme();
        const QList<Reprise::Article> articles = Reprise::articlesDuDevis(courant.connexion(), courant.tableSql(), unites);
        nombreArticles = int(articles.size());
        if (bibliotheque) {
            source = Reprise::lireBibliotheque(courant.bibliotheque(), articles);
        } else {
            source = lireSource(*depuis, Dir, unites);
        }
        correspondances = Reprise::apparier(articles, source);
    } catch (const ErreurZav& e) {
        err() << e.message() << "\n" << Qt::flush;
        return 1;
    }
    // Without --accepter, or with sur, the level is Sur: a plain --appliquer does not ask for
    // probable matches.
    const Reprise::Niveau niveau = accepter && *accepter == QLatin1String("probable") ? Reprise::Niveau::Probable : Reprise::Niveau::Sur;
    // --accepter lists what it would take: that level or a surer one; --appliquer takes them,
    // the articles already priced only with --remplacer.
    if (appliquer)
        correspondances = Reprise::selection(correspondances, niveau, remplacer);
    else if (accepter)
        correspondances = Reprise::selection(correspondances, niveau, true);

    // The columns follow the order of the fields joined in the loop; the last one stays empty for
    // an article that has no price yet.
    QString texte = QStringLiteral("MetreA;Code;Libellé;Unité;Prix;Niveau;Source;Prix actuel\n");
    int surs = 0, probables = 0, dejaChiffres = 0;
    for (const Reprise::Correspondance& c : std::as_const(correspondances)) {
        texte += QStringList{champ(c.article.metreA), champ(c.article.code), champ(c.article.libelle), champ(c.article.unite),
                             prix(c.prix()), Reprise::nomNiveau(c.niveau()), champ(Reprise::provenance(source, c.retenue().candidat)),
                             c.article.prix ? prix(*c.article.prix) : QString()}
                     .join(QLatin1Char(';'))
                 + QLatin1Char('\n');
        (c.niveau() == Reprise::Niveau::Sur ? surs : probables) += 1;
        dejaChiffres += c.dejaChiffre() ? 1 : 0;
    }
    // The list goes to standard output and the counts to standard error, so that redirecting the
    // list to a file leaves them out of it.
    out() << texte << Qt::flush;
    // The counts by level cover the rows left by selection(), while nombreArticles is the whole
    // quote.
    err() << correspondances.size() << " article(s) trouvé(s) dans " << source.nom << " sur " << nombreArticles << " : " << surs
          << " sûr(s), " << probables << " probable(s), dont " << dejaChiffres << " déjà chiffré(s).";
    if (!appliquer) {
        err() << " Rien n'a été écrit.\n" << Qt::flush;
        return 0;
    }
    err() << "\n" << Qt::flush;
    // One more error is accepted when library prices are still waiting: starting from 0, a count
    // of 1 with 3 waiting passes, the same 1 with none waiting fails.
    const int erreursAvant = dialogs.erreurs;
    int ecrits = 0;
    const DevisCourant::Issue issue = Reprise::appliquer(courant, correspondances, &ecrits);
    // A library that cannot be written has said so; the quote's prices stand all the same.
    if (issue != DevisCourant::Issue::Faite || dialogs.erreurs > erreursAvant + (courant.bibliotheque().enAttente() > 0 ? 1 : 0)) {
        err() << "Les prix n'ont pas été repris.\n" << Qt::flush;
        return 1;
    }
    err() << ecrits << " article(s) chiffré(s).\n" << Qt::flush;
    return 0;
}

const Inscription i1({"reprendre",
                      "reprendre (--depuis DOSSIER|REPONSE.zip | --bibliotheque) [--accepter sur|probable]\n"
                      "          [--appliquer [--remplacer]]\n"
                      "                                 liste les prix d'un autre devis ou de la bibliothèque de prix,\n"
                      "                                 et les écrit avec --appliquer (sûrs seuls par défaut)",
                      reprendre});

}  // namespace
}  // namespace devis
