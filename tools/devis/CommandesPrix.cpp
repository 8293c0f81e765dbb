// prix: prices the current quote from a file, through the statements of the window's tool
// bar "Modification quantité / prix", then recalculates once.
#include "Commandes.h"
#include "TerminalDialogs.h"

#include "platform/ListFile.h"
#include "platform/SqlEngine.h"
#include "quote/Bornes.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/DevisCourant.h"
#include "quote/RorUzo.h"
#include "quote/SaisieArticle.h"
#include "util/Decimal.h"
#include "util/Fonctions_Orvane.h"

#include <QFile>
#include <optional>
#include <utility>

namespace devis {
namespace {

struct LignePrix {
    int numero;   // in the file, from 1
    QString metreA;
    Decimal prix;
    std::optional<Decimal> quantite;   // none: every row keeps its quantity
};

// A number of the file, exactly as written (12,50 or 12.50); failing that, read as the
// program reads any tolerant number.
Decimal nombre(const QString& champ)
{
    if (const std::optional<Decimal> d = Decimal::lire(champ))
        return *d;
    return Decimal::depuisDouble(ValeurNumerique(champ)).value_or(Decimal());
}

// A field as a spreadsheet writes it: trimmed, without the quotes around it.
QString champ(const QString& brut)
{
    QString c = brut.trimmed();
    if (c.size() >= 2 && c.startsWith(QLatin1Char('"')) && c.endsWith(QLatin1Char('"')))
        c = c.mid(1, c.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    return c;
}

// The lines of the file; a line that cannot be read is reported and left out (erreurs
// counts them). nullopt when the file or its header cannot be read.
std::optional<QList<LignePrix>> lireFichier(const QString& chemin, int& erreurs)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly)) {
        err() << "Impossible de lire le fichier " << chemin << ".\n" << Qt::flush;
        return std::nullopt;
    }
    QString texte = QString::fromUtf8(f.readAll());
    if (texte.startsWith(QChar(0xFEFF)))
        texte.remove(0, 1);
    const QStringList lignes = decouperLignes(texte);
    int entete = 0;
    while (entete < lignes.size() && lignes.at(entete).trimmed().isEmpty())
        ++entete;
    QStringList colonnes;
    for (const QString& c : lignes.value(entete).split(QLatin1Char(';')))
        colonnes << champ(c).toLower();
    const bool avecQuantite = colonnes.size() == 3
                              && (colonnes.at(2) == QLatin1String("quantite") || colonnes.at(2) == QStringLiteral("quantité"));
    if (colonnes.size() < 2 || colonnes.at(0) != QLatin1String("metrea") || colonnes.at(1) != QLatin1String("prix")
        || (colonnes.size() > 2 && !avecQuantite)) {
        err() << "L'en-tête du fichier doit être MetreA;Prix ou MetreA;Prix;Quantite.\n" << Qt::flush;
        return std::nullopt;
    }
    QList<LignePrix> resultat;
    for (int i = entete + 1; i < lignes.size(); ++i) {
        if (lignes.at(i).trimmed().isEmpty())
            continue;
        const QStringList champs = lignes.at(i).split(QLatin1Char(';'));
        const auto refus = [&](const char* raison) {
            ++erreurs;
            err() << "Ligne " << i + 1 << " ignorée : " << QString::fromUtf8(raison) << "\n" << Qt::flush;
        };
        if (champs.size() != colonnes.size()) {
            refus("nombre de champs incorrect.");
            continue;
        }
        LignePrix l{i + 1, champ(champs.at(0)), Decimal(), std::nullopt};
        if (l.metreA.isEmpty()) {
            refus("MetreA vide.");
            continue;
        }
        if (champ(champs.at(1)).isEmpty()) {
            refus("prix vide.");
            continue;
        }
        l.prix = nombre(champ(champs.at(1)));
        if (avecQuantite && !champ(champs.at(2)).isEmpty())
            l.quantite = nombre(champ(champs.at(2)));
        resultat << l;
    }
    return resultat;
}

int prix(QStringList args)
{
    if (args.size() != 1)
        return usage();
    int erreurs = 0;
    std::optional<QList<LignePrix>> lignes = lireFichier(args.first(), erreurs);
    if (!lignes)
        return 1;

    // The program's start-up as far as pricing needs it: settings, engine, the current quote.
    TRorUzo Dir;
    TerminalDialogs dialogs;
    DevisCourant courant{Dir, dialogs};
    if (!attacherDevisCourant(courant, dialogs))
        return 1;

    // The article's quantity as the grid shows it, to tell whether a quantity changes.
    const auto requete = courant.requete();
    EdbQuery& article = *requete;
    int chiffres = 0;
    const int erreursAvant = dialogs.erreurs;
    // With the sums of the lots known (kept by the previous run when the table has not changed
    // since), a few articles are recalculated by their groups alone; a longer list, or a
    // table whose sums are not known, is summed whole once.
    const bool parGroupe = lignes->size() <= 100 && courant.sommesConnues();
    // The whole file is one unit, written to disk once with its totals: when a statement
    // fails, no line of it stays applied.
    try {
        courant.connexion().transaction([&] {
            // Each line finds its article through the index on MetreA, not by reading the table.
            courant.creerIndex();
            for (const LignePrix& l : *lignes) {
                article.setSql(QStringLiteral("SELECT Q, Code, Libelle, TauxTVA, Ligne FROM %1 WHERE (MetreA = :MetreA) AND ((Unite IS NOT NULL) OR (Ref = 'M')) "
                                              "ORDER BY (Unite IS NULL), Ligne LIMIT 1").arg(courant.tableSql()));
                article.setParam(QStringLiteral(":MetreA"), l.metreA);
                article.open();
                if (article.isEmpty()) {
                    ++erreurs;
                    err() << "MetreA inconnu : " << l.metreA << " (ligne " << l.numero << ")\n" << Qt::flush;
                    continue;
                }
                // As in the tool bar, an article with phase rows has their quantity.
                std::optional<Decimal> quantite = l.quantite;
                if (quantite && articleAvecPhases(courant, l.metreA)) {
                    quantite.reset();
                    err() << "L'article " << l.metreA << " a des phases : la quantité de la ligne " << l.numero
                          << " est ignorée, chaque phase garde la sienne.\n" << Qt::flush;
                }
                const QVariant lue = article.value(QStringLiteral("Q"));
                const Decimal q = quantite.value_or(lue.isNull() ? Decimal() : Decimal::depuisDouble(lue.toDouble()).value_or(Decimal()));
                if (const std::optional<Bornes::Depassement> d = Bornes::verifier(
                        q, l.prix, Decimal::depuisDouble(tauxTva(article.value(QStringLiteral("TauxTVA")).toInt())).value_or(Decimal()),
                        Bornes::nomRangee(article.text(QStringLiteral("Code")), article.text(QStringLiteral("Libelle")),
                                          article.value(QStringLiteral("Ligne")).toLongLong())))
                    throw EngineError(QStringLiteral("Ligne %1 du fichier : %2").arg(l.numero).arg(d->message));
                const std::optional<DevisCourant::Article> groupe = parGroupe ? courant.noterArticle(l.metreA) : std::nullopt;
                if (!ecrireQuantitePrix(courant, l.metreA, l.prix, quantite, lue)) {
                    throw EngineError(QStringLiteral("Échec de l'écriture de la ligne %1 du fichier.").arg(l.numero));
                }
                if (parGroupe)
                    courant.recalculerApres(groupe, QVariant());
                ++chiffres;
            }
            if (!parGroupe)
                courant.Recalcul();
            if (dialogs.erreurs > erreursAvant)
                throw EngineError(QStringLiteral("Échec du recalcul des totaux."));
        });
    } catch (const EngineError& e) {
        err() << e.message() << " Aucune ligne du fichier n'a été appliquée.\n" << Qt::flush;
        return 1;
    }
    // The prices written go to the price library, now that they are committed.
    courant.enregistrerPrix();
    out() << chiffres << " article(s) chiffré(s).\n";
    return erreurs == 0 ? 0 : 1;
}

const Inscription i1({"prix", "prix FICHIER.csv                chiffre le devis courant (MetreA;Prix[;Quantite])", prix});

}  // namespace
}  // namespace devis
