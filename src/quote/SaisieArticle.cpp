/*
 * Decides whether an article typed in a window can be accepted: confirmerSaisie looks for missing
 * entries and asks for confirmation, saisieDansBornes checks the amounts at the rate of the
 * category. Both show their own error box, so a caller only has to stop on false.
 */
#include "quote/SaisieArticle.h"

#include "platform/Dialogs.h"
#include "util/Fonctions_Orvane.h"

bool confirmerSaisie(Dialogs& dialogs, const SaisieArticle& saisie, const QString& question, bool phaseExigee,
                     bool quantiteExigee)
{
    const auto refus = [&](const QString& message) {
        dialogs.error(message);
        return false;
    };
    // Only the test uses the cleaned label; the confirmation shows it as typed.
    if (TexteNettoye(saisie.libelle).isEmpty())
        return refus(QStringLiteral("Vous devez saisir un libellé !"));
    if (saisie.unite.isEmpty())
        return refus(QStringLiteral("Vous devez saisir une unité !"));
    if (phaseExigee && saisie.phase < 0)
        return refus(QStringLiteral("Vous devez saisir une phase de travaux !"));
    if (quantiteExigee && saisie.quantite.estNul())
        return refus(QStringLiteral("Vous devez saisir une quantité !"));
    if (saisie.prix.estNul())
        return refus(QStringLiteral("Vous devez saisir un prix unitaire !"));
    // The label is appended directly, so question must bring its own trailing space.
    return dialogs.question(question + saisie.libelle + QStringLiteral(" ?"));
}

bool saisieDansBornes(Dialogs& dialogs, const SaisieArticle& saisie, const QString& rangee,
                      std::optional<Bornes::Champ>* champRefuse)
{
    const std::optional<Bornes::Depassement> d = Bornes::verifier(
        saisie.quantite, saisie.prix, Decimal::depuisDouble(tauxTva(saisie.categorie)).value_or(Decimal()), rangee);
    if (!d)
        return true;
    dialogs.error(d->message);
    // Written only on a refusal; on success the caller's variable keeps its earlier value.
    if (champRefuse)
        *champRefuse = d->champ;
    return false;
}

int categorieTva(int categorie)
{
    return categorie == 1 || categorie == 2 ? categorie : 0;
}

// Goes through categorieTva so that the rate matches the category written: 7 becomes category 0,
// hence 20.
double tauxTva(int categorie)
{
    switch (categorieTva(categorie)) {
    case 1: return 10.0;
    case 2: return 5.5;
    default: return 20.0;
    }
}
