/*
 * Keeps the search text in normalised form and compares it with codes and labels put through the
 * same folding. The constructor folds the text once, while a row's code and label are folded again
 * at each visit. The query overload only supplies the row count, the current row and a cell reader
 * to the general chercher, which walks the rows and stops at the first match.
 */
#include "quote/RechercheDevis.h"

#include "platform/SqlEngine.h"

namespace {

bool ascii(const QString& texte)
{
    for (QChar c : texte)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

}  // namespace

RechercheDevis::RechercheDevis(const QString& texte) : m_texte(normaliser(texte))
{
}

QString RechercheDevis::normaliser(const QString& texte)
{
    // Most codes and many labels are plain ASCII: no decomposition for them.
    if (ascii(texte))
        return texte.toCaseFolded();
    // Splits "é" into "e" and a combining accent, which the loop below then drops.
    const QString decompose = texte.normalized(QString::NormalizationForm_KD);
    QString sortie;
    sortie.reserve(decompose.size());
    for (QChar c : decompose) {
        switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            continue;
        default:
            break;
        }
        // The ligatures of French words ("main d'œuvre") have no decomposition.
        switch (c.unicode()) {
        case 0x0152: case 0x0153: sortie += QLatin1String("oe"); break;
        case 0x00C6: case 0x00E6: sortie += QLatin1String("ae"); break;
        default: sortie += c; break;
        }
    }
    return sortie.toCaseFolded();
}

bool RechercheDevis::correspond(const QString& code, const QString& libelle) const
{
    // Every string contains the empty one, so without the vide() test an empty search would match
    // any row.
    return !vide() && (normaliser(code).contains(m_texte) || normaliser(libelle).contains(m_texte));
}

int RechercheDevis::chercher(int nombre, int courante, Sens sens,
                             const std::function<std::pair<QString, QString>(int)>& codeLibelle) const
{
    if (vide() || nombre <= 0)
        return -1;
    const int pas = sens == Sens::Precedente ? -1 : 1;
    int premiere;
    if (courante < 0 || courante >= nombre)
        premiere = sens == Sens::Precedente ? nombre - 1 : 0;
    else
        premiere = sens == Sens::Courante ? courante : courante + pas;
    for (int i = 0; i < nombre; ++i) {
        // The remainder of a negative number is negative or zero in C++, hence the added nombre.
        // With 5 rows, Precedente from row 0 starts at -1 and visits 4, 3, 2, 1, then 0.
        const int rangee = ((premiere + i * pas) % nombre + nombre) % nombre;
        const auto [code, libelle] = codeLibelle(rangee);
        if (correspond(code, libelle))
            return rangee;
    }
    return -1;
}

int RechercheDevis::chercher(const EdbQuery& requete, Sens sens) const
{
    if (!requete.isActive())
        return -1;
    const int code = requete.fieldIndex(QStringLiteral("Code"));
    const int libelle = requete.fieldIndex(QStringLiteral("Libelle"));
    return chercher(requete.recordCount(), requete.recNo(), sens, [&](int rangee) {
        // A negative index reads as empty text, which cannot contain the non-empty search text, so
        // the other field alone decides.
        return std::pair{code < 0 ? QString() : requete.valueAt(rangee, code).toString(),
                         libelle < 0 ? QString() : requete.valueAt(rangee, libelle).toString()};
    });
}
