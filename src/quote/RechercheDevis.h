#pragma once
// Finding a row of the quote by its code or label, as typed in the grid's search field:
// without regard to case and accents ("echafaudage" finds "Échafaudage").
#include <QString>

#include <functional>
#include <utility>

class EdbQuery;

class RechercheDevis {
public:
    // Where a search starts: the current row included (while typing), or the row after or
    // before it (next and previous match).
    enum class Sens { Courante, Suivante, Precedente };

    explicit RechercheDevis(const QString& texte);

    // Folded to lower case, accents and other combining marks dropped, compatibility forms
    // spelt out ("m²" as "m2"), "œ" and "æ" as "oe" and "ae".
    static QString normaliser(const QString& texte);

    bool vide() const { return m_texte.isEmpty(); }
    // The code or the label contains the searched text.
    bool correspond(const QString& code, const QString& libelle) const;

    // The first of `nombre` rows whose code or label matches, looking from `courante` in the
    // direction of `sens` and wrapping around past either end; the current row comes last for
    // Suivante and Precedente. Without a current row (-1), from the top, or from the bottom
    // for Precedente. -1 when no row matches or the text is empty.
    int chercher(int nombre, int courante, Sens sens,
                 const std::function<std::pair<QString, QString>(int)>& codeLibelle) const;
    // The same over the rows of the grid query (fields Code and Libelle) from its current row.
    int chercher(const EdbQuery& requete, Sens sens) const;

private:
    QString m_texte;   // normalised
};
