// reprendre: the prices of another quote (a stored quote's folder, an answer archive) or of
// the price library, matched with the current quote's articles and listed; nothing written.
#include "Commandes.h"
#include "TerminalDialogs.h"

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
    if (!texte.contains(QLatin1Char(';')) && !texte.contains(QLatin1Char('"')) && !texte.contains(QLatin1Char('\n')))
        return texte;
    return QLatin1Char('"') + texte.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString prix(const Decimal& d)
{
    return d.texte(2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The source named by --depuis: an answer archive, a quote folder, or a folder of the store by its name.
Reprise::Source lireSource(const QString& depuis, const TRorUzo& dir, const Reprise::Unites& unites)
{
    const QFileInfo f(depuis);
    if (f.isFile())
        return Reprise::lireReponse(f.absoluteFilePath(), unites);
    if (f.isDir())
        return Reprise::lireDossier(f.absoluteFilePath(), unites);
    const QString dansLeMagasin = QDir(dir.Rep().Devis).filePath(depuis);
    if (!dir.Rep().Devis.isEmpty() && QFileInfo(dansLeMagasin).isDir())
        return Reprise::lireDossier(dansLeMagasin, unites);
    throw EngineError(QStringLiteral("Source introuvable : %1 n'est ni une réponse archivée ni un dossier de devis.")
                          .arg(QDir::toNativeSeparators(depuis)));
}

int reprendre(QStringList args)
{
    const bool appliquer = args.removeAll(QStringLiteral("--appliquer")) > 0;
    const bool bibliotheque = args.removeAll(QStringLiteral("--bibliotheque")) > 0;
    std::optional<QString> depuis, accepter;
    for (auto [nom, valeur] : {std::pair{QStringLiteral("--depuis"), &depuis}, std::pair{QStringLiteral("--accepter"), &accepter}}) {
        const qsizetype i = args.indexOf(nom);
        if (i < 0)
            continue;
        if (i + 1 >= args.size())
            return usage();
        *valeur = args.at(i + 1);
        args.remove(i, 2);
    }
    if (!args.isEmpty() || depuis.has_value() == bibliotheque
        || (accepter && *accepter != QLatin1String("sur") && *accepter != QLatin1String("probable")))
        return usage();
    if (appliquer) {
        // Writing the prices goes through the price path of the quote: not wired yet.
        err() << "L'application des prix repris n'est pas encore disponible : relancez sans --appliquer pour la liste.\n"
              << Qt::flush;
        return 2;
    }

    TRorUzo Dir;
    TerminalDialogs dialogs;
    DevisCourant courant{Dir, dialogs};
    if (!attacherDevisCourant(courant, dialogs))
        return 1;
    QList<Reprise::Correspondance> correspondances;
    Reprise::Source source;
    int nombreArticles = 0;
    try {
        const Reprise::Unites unites = Reprise::unitesDuProgramme();
        const QList<Reprise::Article> articles = Reprise::articlesDuDevis(courant.connexion(), courant.tableSql(), unites);
        nombreArticles = int(articles.size());
        if (bibliotheque) {
            BibliothequePrix b(BibliothequePrix::fichierUtilisateur(), unites);
            source = Reprise::lireBibliotheque(b, articles);
        } else {
            source = lireSource(*depuis, Dir, unites);
        }
        correspondances = Reprise::apparier(articles, source);
    } catch (const ErreurZav& e) {
        err() << e.message() << "\n" << Qt::flush;
        return 1;
    }
    // --accepter lists what it would take: that level or a surer one.
    if (accepter)
        correspondances = Reprise::selection(correspondances,
                                             *accepter == QLatin1String("probable") ? Reprise::Niveau::Probable : Reprise::Niveau::Sur,
                                             true);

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
    out() << texte << Qt::flush;
    err() << correspondances.size() << " article(s) trouvé(s) dans " << source.nom << " sur " << nombreArticles << " : " << surs
          << " sûr(s), " << probables << " probable(s), dont " << dejaChiffres << " déjà chiffré(s). Rien n'a été écrit.\n"
          << Qt::flush;
    return 0;
}

const Inscription i1({"reprendre",
                      "reprendre (--depuis DOSSIER|REPONSE.zip | --bibliotheque) [--accepter sur|probable]\n"
                      "                                 liste les prix d'un autre devis ou de la bibliothèque de prix",
                      reprendre});

}  // namespace
}  // namespace devis
