/*
 * Converts between "A1" text and zero-based row and column numbers, in both directions. Reading is
 * layered: one corner is parsed first, two corners are paired into a range, and a workbook
 * reference adds the sheet and fills in the bounds of whole rows or columns. Writing goes back
 * through the same corner form. Text that does not fit yields an empty optional, and the functions
 * keep no state between calls that callers need to care about.
 */
#include "excel/ReferenceA1.h"

#include <QRegularExpression>

namespace Excel {

// Column letters have no zero digit, hence the n - 1 at each step. For column 27, n = 28 gives
// "B", then n = 1 puts "A" before it: "AB". A column of -1 gives an empty text.
QString lettresDeColonne(int colonne)
{
    QString s;
    for (int n = colonne + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

std::optional<CoinA1> lireCoinA1(const QString& texte, Grille grille)
{
    return lireCoinA1(QStringView(texte), grille);
}

// Read by hand rather than by a regular expression: a print reads one for every cell it writes.
std::optional<CoinA1> lireCoinA1(QStringView texte, Grille grille)
{
    // [$]letters (1 to 3), then [$]digits (1 to 7), either part optional, not both.
    qsizetype i = 0;
    const qsizetype n = texte.size();
    const auto lettre = [&](qsizetype k) {
        return k < n && ((texte[k] >= u'A' && texte[k] <= u'Z') || (texte[k] >= u'a' && texte[k] <= u'z'));
    };
    const auto chiffre = [&](qsizetype k) { return k < n && texte[k] >= u'0' && texte[k] <= u'9'; };
    CoinA1 c;
    // A "$" is taken for the column only when a letter follows; in "$12" it is left for the row
    // part below.
    if (lettre(i) || (i < n && texte[i] == u'$' && lettre(i + 1))) {
        c.colonneAbsolue = texte[i] == u'$';
        i += c.colonneAbsolue ? 1 : 0;
        int colonne = 0, lettres = 0;
        // Letters count from 1 while reading: "AB" gives 1, then 1 * 26 + 2 = 28, stored as column
        // 27.
        for (; lettre(i); ++i, ++lettres)
            colonne = colonne * 26 + (QChar(texte[i]).toUpper().unicode() - u'A' + 1);
        // In the 256-column grid "IV" (column 255) is the last one accepted and "IW" is refused.
        if (lettres > 3 || colonne - 1 >= grille.colonnes)
            return std::nullopt;
        c.colonne = colonne - 1;
    }
    if (chiffre(i) || (i < n && texte[i] == u'$' && chiffre(i + 1))) {
        c.ligneAbsolue = texte[i] == u'$';
        i += c.ligneAbsolue ? 1 : 0;
        // No more digits than the grid's last row has: "A000001" is no reference of ".xls".
        int chiffresMax = 0;
        // Counts the digits of the row total: 5 for 65536, 7 for 1048576. Leading zeros within
        // that length are accepted, so "A00012" reads as row 12.
        for (int m = grille.lignes; m > 0; m /= 10)
            ++chiffresMax;
        qint64 ligne = 0;
        int chiffres = 0;
        for (; chiffre(i); ++i, ++chiffres)
            ligne = ligne * 10 + (texte[i].unicode() - u'0');
        // Rows are numbered from 1 in the text, so "A0" is refused.
        if (chiffres > 7 || chiffres > chiffresMax || ligne < 1 || ligne > grille.lignes)
            return std::nullopt;
        c.ligne = int(ligne - 1);
    }
    // The whole text must be consumed: "A1B" stops before its last letter and is refused. An empty
    // text fails for having neither part.
    if (i != n || (!c.colonne && !c.ligne))
        return std::nullopt;
    return c;
}

// An absent part is simply not written, so a row alone gives "$12" and a column alone "B".
QString texteCoinA1(const CoinA1& coin)
{
    QString s;
    if (coin.colonne)
        s += (coin.colonneAbsolue ? QStringLiteral("$") : QString()) + lettresDeColonne(*coin.colonne);
    if (coin.ligne)
        s += (coin.ligneAbsolue ? QStringLiteral("$") : QString()) + QString::number(*coin.ligne + 1);
    return s;
}

std::optional<PlageA1> lirePlageA1(const QString& texte, Grille grille)
{
    const QStringView t(texte);
    const qsizetype deuxPoints = t.indexOf(u':');
    const bool plage = deuxPoints >= 0;
    if (plage && t.indexOf(u':', deuxPoints + 1) >= 0)
        return std::nullopt;
    const auto a = lireCoinA1(plage ? t.left(deuxPoints) : t, grille);
    // A single cell serves as both corners, so callers handle cells and blocks alike.
    const auto b = plage ? lireCoinA1(t.mid(deuxPoints + 1), grille) : a;
    // Both corners must have the same parts: "A1:B" and "A:3" are refused. A lone "B" or "3",
    // though a valid corner, is refused too: a whole column is written "B:B".
    if (!a || !b || a->ligne.has_value() != b->ligne.has_value()
        || a->colonne.has_value() != b->colonne.has_value()
        || (!plage && !(a->ligne && a->colonne)))
        return std::nullopt;
    return PlageA1{*a, *b};
}

std::optional<ReferenceClasseur> lireReferenceClasseur(const QString& texte, const QStringList& feuilles)
{
    QString t = texte.trimmed();
    if (t.startsWith(u'='))
        t = t.mid(1).trimmed();
    ReferenceClasseur r;
    QString nomFeuille;
    bool feuilleNommee = false;
    if (t.startsWith(u'\'')) {
        int i = 1;
        for (; i < t.size(); ++i) {
            if (t[i] == u'\'') {
                // A doubled apostrophe inside the quotes stands for one: "'L''an'!A1" names the
                // sheet "L'an".
                if (i + 1 < t.size() && t[i + 1] == u'\'') {
                    nomFeuille += u'\'';
                    ++i;
                    continue;
                }
                break;
            }
            nomFeuille += t[i];
        }
        // i is on the closing quote, which "!" must follow. A quote never closed leaves i at the
        // end of the text and is refused here as well.
        if (i + 1 >= t.size() || t[i + 1] != u'!')
            return std::nullopt;
        t = t.mid(i + 2);
        feuilleNommee = true;
    } else if (const int p = t.indexOf(u'!'); p >= 0) {
        nomFeuille = t.left(p);
        t = t.mid(p + 1);
        feuilleNommee = true;
    }
    if (feuilleNommee) {
        // Once a sheet is named, -1 means not found and the reference is refused; without a sheet
        // name it is a valid result.
        r.feuille = -1;
        for (int i = 0; i < feuilles.size(); ++i) {
            if (feuilles[i].compare(nomFeuille, Qt::CaseInsensitive) == 0)
                r.feuille = i;
        }
        if (r.feuille < 0)
            return std::nullopt;
    }

    const auto plage = lirePlageA1(t, grilleXls);
    if (!plage)
        return std::nullopt;
    const CoinA1& a = plage->premier;
    const CoinA1& b = plage->dernier;
    // A missing part takes the grid's full extent: "A:C" becomes rows 0 to 65535.
    r.ligne1 = a.ligne.value_or(0);
    r.ligne2 = b.ligne.value_or(grilleXls.lignes - 1);
    r.colonne1 = a.colonne.value_or(0);
    r.colonne2 = b.colonne.value_or(grilleXls.colonnes - 1);
    // A whole row or column spans the other direction absolutely.
    r.ligne1Absolue = a.ligne ? a.ligneAbsolue : true;
    r.ligne2Absolue = b.ligne ? b.ligneAbsolue : true;
    r.colonne1Absolue = a.colonne ? a.colonneAbsolue : true;
    r.colonne2Absolue = b.colonne ? b.colonneAbsolue : true;
    // Reversed corners are refused here, not put in order: "B2:A1" gives nothing.
    if (r.ligne1 > r.ligne2 || r.colonne1 > r.colonne2)
        return std::nullopt;
    return r;
}

QString texteReferenceClasseur(const ReferenceClasseur& r, const QStringList& feuilles)
{
    QString s;
    // An index outside the list, -1 included, writes the reference without a sheet.
    if (r.feuille >= 0 && r.feuille < feuilles.size()) {
        const QString& nom = feuilles[r.feuille];
        static const QRegularExpression simple(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_.]*$"));
        // A name such as "AB12" would read as a cell, so it is quoted even though its characters
        // are plain.
        const bool ressembleAUneCellule = lireCoinA1(nom, grilleXls).has_value();
        if (simple.match(nom).hasMatch() && !ressembleAUneCellule)
            s = nom;
        else
            s = u'\'' + QString(nom).replace(u'\'', QStringLiteral("''")) + u'\'';
        s += u'!';
    }
    // Whole columns are recognised by their bounds alone, so a block read from "A1:C65536" is
    // written "A:C" and its row "$" marks are not kept.
    const bool colonnesEntieres = r.ligne1 == 0 && r.ligne2 == grilleXls.lignes - 1;
    const bool lignesEntieres = r.colonne1 == 0 && r.colonne2 == grilleXls.colonnes - 1;
    const CoinA1 colonne1{{}, r.colonne1, false, r.colonne1Absolue};
    const CoinA1 colonne2{{}, r.colonne2, false, r.colonne2Absolue};
    const CoinA1 ligne1{r.ligne1, {}, r.ligne1Absolue, false};
    const CoinA1 ligne2{r.ligne2, {}, r.ligne2Absolue, false};
    // When the block covers the whole grid both tests hold, and it is written with its two corners
    // instead.
    if (colonnesEntieres && !lignesEntieres)
        return s + texteCoinA1(colonne1) + u':' + texteCoinA1(colonne2);
    if (lignesEntieres && !colonnesEntieres)
        return s + texteCoinA1(ligne1) + u':' + texteCoinA1(ligne2);
    const QString premier = texteCoinA1({r.ligne1, r.colonne1, r.ligne1Absolue, r.colonne1Absolue});
    const QString dernier = texteCoinA1({r.ligne2, r.colonne2, r.ligne2Absolue, r.colonne2Absolue});
    // The texts are compared, "$" included: "A1:$A$1" stays a two-corner block although both
    // corners are the same cell.
    return s + (premier == dernier ? premier : premier + u':' + dernier);
}

}  // namespace Excel
