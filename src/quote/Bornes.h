#pragma once
// The largest values a quote holds exactly. Amounts are stored as doubles, which keep every
// cent up to 9 999 999 999 999,99; a quantity and a price stay well inside, so that a row's
// amount is checked before it is written and no total past the bound is ever stored.
#include "util/Decimal.h"

#include <QString>
#include <optional>

namespace Bornes {

// 999 999 999,999
const Decimal& quantiteMax();
// 99 999 999,99
const Decimal& prixMax();
// 9 999 999 999 999,99: a row amount, with or without tax, and every total.
const Decimal& montantMax();

enum class Champ { Quantite, Prix, Montant };

struct Depassement {
    Champ champ;       // the field to give the keyboard back to
    QString message;   // names the row and the bound
};

// A quantity and a price for the row `rangee` (as messages name it: "l'article 30101 «
// Chevrons »"), with the amounts they give at `tauxTva` percent. nullopt when all fit.
std::optional<Depassement> verifier(const Decimal& quantite, const Decimal& prix, const Decimal& tauxTva,
                                    const QString& rangee);

// "l'article <code> « <libellé> »"; for a row without code "la ligne <n> « <libellé> »", or
// "l'article « <libellé> »" for one not written yet (`ligne` < 0).
QString nomRangee(const QString& code, const QString& libelle, qint64 ligne);

// The message of a stored amount past montantMax() on the row named `rangee`.
QString messageMontant(const QString& rangee);

// A bound in the user's writing: "9 999 999 999 999,99".
QString texte(const Decimal& borne, int decimales);

}  // namespace Bornes
