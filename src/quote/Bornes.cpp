/*
 * Sets the largest quantity, unit price and amount accepted, and checks a row against them.
 * verifier rounds the values, compares them with the bounds in turn and returns the first excess
 * with its field and a French message, or nullopt. The messages are built from texte and from the
 * row name the caller passes, which nomRangee can make.
 */
#include "quote/Bornes.h"

namespace Bornes {
namespace {

// The result is dereferenced unchecked, so the text must be a number Decimal can read. Each bound
// is parsed once, at its first use.
Decimal constante(const char* texte)
{
    return *Decimal::lire(QString::fromLatin1(texte));
}

}  // namespace

const Decimal& quantiteMax()
{
    static const Decimal d = constante("999999999.999");
    return d;
}

const Decimal& prixMax()
{
    static const Decimal d = constante("99999999.99");
    return d;
}

const Decimal& montantMax()
{
    static const Decimal d = constante("9999999999999.99");
    return d;
}

QString texte(const Decimal& borne, int decimales)
{
    // Thousands by spaces, a decimal comma: the French writing, whatever the desktop's locale.
    const QString brut = borne.texte(decimales);
    const qsizetype point = brut.indexOf(QLatin1Char('.'));
    QString entiers = point < 0 ? brut : brut.left(point);
    // Works from the right so that earlier insertions do not shift the next position:
    // "99999999.99" gives "99 999 999,99". Stopping above 0 avoids a leading space.
    for (qsizetype i = entiers.size() - 3; i > 0; i -= 3)
        entiers.insert(i, QLatin1Char(' '));
    return point < 0 ? entiers : entiers + QLatin1Char(',') + brut.mid(point + 1);
}

// The code comes first, then the line number; a negative line means there is none to show.
QString nomRangee(const QString& code, const QString& libelle, qint64 ligne)
{
    const QString c = code.trimmed();
    const QString rangee = !c.isEmpty() ? QStringLiteral("l'article ") + c
                           : ligne < 0  ? QStringLiteral("l'article")
                                        : QStringLiteral("la ligne %1").arg(ligne);
    return rangee
           + QStringLiteral(" « ") + libelle.trimmed() + QStringLiteral(" »");
}

QString messageMontant(const QString& rangee)
{
    return QStringLiteral("Le montant de %1 dépasserait %2 : rien n'a été enregistré.")
        .arg(rangee, texte(montantMax(), 2));
}

// Bounds are inclusive and apply to absolute values, so negative entries are held to them too.
std::optional<Depassement> verifier(const Decimal& quantite, const Decimal& prix, const Decimal& tauxTva,
                                    const QString& rangee)
{
    const Decimal q = quantite.arrondi(3);
    const Decimal p = prix.arrondi(2);
    if (q.valeurAbsolue() > quantiteMax())
        return Depassement{Champ::Quantite, QStringLiteral("La quantité de %1 dépasse %2 : rien n'a été enregistré.")
                                                .arg(rangee, texte(quantiteMax(), 3))};
    if (p.valeurAbsolue() > prixMax())
        return Depassement{Champ::Prix, QStringLiteral("Le prix unitaire de %1 dépasse %2 : rien n'a été enregistré.")
                                            .arg(rangee, texte(prixMax(), 2))};
    // Both fit: their product and its tax are far from the exact arithmetic's own limits.
    const Decimal ht = (q * p).arrondi(2);
    // The rate is a percentage. At 20, an amount of 9 000 000 000 000 fits but reaches 10 800 000
    // 000 000 with tax, and is refused.
    const Decimal ttc = ht + (ht * tauxTva).divisePuissanceDeDix(2).arrondi(2);
    if (ht.valeurAbsolue() > montantMax() || ttc.valeurAbsolue() > montantMax())
        return Depassement{Champ::Montant, messageMontant(rangee)};
    return std::nullopt;
}

}  // namespace Bornes
