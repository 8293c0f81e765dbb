#include "excel/ReferenceA1.h"

#include <QRegularExpression>

namespace Excel {

namespace {

int colonneDeLettres(const QString& lettres)
{
    int n = 0;
    for (const QChar c : lettres)
        n = n * 26 + (c.toUpper().unicode() - u'A' + 1);
    return n - 1;
}

}  // namespace

QString lettresDeColonne(int colonne)
{
    QString s;
    for (int n = colonne + 1; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

std::optional<CoinA1> lireCoinA1(const QString& texte, Grille grille)
{
    static const QRegularExpression forme(QStringLiteral("^(?:(\\$?)([A-Za-z]{1,3}))?(?:(\\$?)([0-9]{1,7}))?$"));
    const auto m = forme.match(texte);
    if (texte.isEmpty() || !m.hasMatch())
        return std::nullopt;
    // No more digits than the grid's last row has: "A000001" is no reference of ".xls".
    int chiffres = 0;
    for (int n = grille.lignes; n > 0; n /= 10)
        ++chiffres;
    if (m.captured(4).size() > chiffres)
        return std::nullopt;
    CoinA1 c;
    if (!m.captured(2).isEmpty()) {
        c.colonne = colonneDeLettres(m.captured(2));
        c.colonneAbsolue = !m.captured(1).isEmpty();
        if (*c.colonne >= grille.colonnes)
            return std::nullopt;
    }
    if (!m.captured(4).isEmpty()) {
        const int ligne = m.captured(4).toInt();
        if (ligne < 1 || ligne > grille.lignes)
            return std::nullopt;
        c.ligne = ligne - 1;
        c.ligneAbsolue = !m.captured(3).isEmpty();
    }
    return c;
}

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
    const QStringList coins = texte.split(u':');
    if (coins.size() > 2)
        return std::nullopt;
    const auto a = lireCoinA1(coins.first(), grille);
    const auto b = coins.size() == 2 ? lireCoinA1(coins.last(), grille) : a;
    if (!a || !b || a->ligne.has_value() != b->ligne.has_value()
        || a->colonne.has_value() != b->colonne.has_value()
        || (coins.size() == 1 && !(a->ligne && a->colonne)))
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
                if (i + 1 < t.size() && t[i + 1] == u'\'') {
                    nomFeuille += u'\'';
                    ++i;
                    continue;
                }
                break;
            }
            nomFeuille += t[i];
        }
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
    r.ligne1 = a.ligne.value_or(0);
    r.ligne2 = b.ligne.value_or(grilleXls.lignes - 1);
    r.colonne1 = a.colonne.value_or(0);
    r.colonne2 = b.colonne.value_or(grilleXls.colonnes - 1);
    // A whole row or column spans the other direction absolutely.
    r.ligne1Absolue = a.ligne ? a.ligneAbsolue : true;
    r.ligne2Absolue = b.ligne ? b.ligneAbsolue : true;
    r.colonne1Absolue = a.colonne ? a.colonneAbsolue : true;
    r.colonne2Absolue = b.colonne ? b.colonneAbsolue : true;
    if (r.ligne1 > r.ligne2 || r.colonne1 > r.colonne2)
        return std::nullopt;
    return r;
}

QString texteReferenceClasseur(const ReferenceClasseur& r, const QStringList& feuilles)
{
    QString s;
    if (r.feuille >= 0 && r.feuille < feuilles.size()) {
        const QString& nom = feuilles[r.feuille];
        static const QRegularExpression simple(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_.]*$"));
        const bool ressembleAUneCellule = lireCoinA1(nom, grilleXls).has_value();
        if (simple.match(nom).hasMatch() && !ressembleAUneCellule)
            s = nom;
        else
            s = u'\'' + QString(nom).replace(u'\'', QStringLiteral("''")) + u'\'';
        s += u'!';
    }
    const bool colonnesEntieres = r.ligne1 == 0 && r.ligne2 == grilleXls.lignes - 1;
    const bool lignesEntieres = r.colonne1 == 0 && r.colonne2 == grilleXls.colonnes - 1;
    const CoinA1 colonne1{{}, r.colonne1, false, r.colonne1Absolue};
    const CoinA1 colonne2{{}, r.colonne2, false, r.colonne2Absolue};
    const CoinA1 ligne1{r.ligne1, {}, r.ligne1Absolue, false};
    const CoinA1 ligne2{r.ligne2, {}, r.ligne2Absolue, false};
    if (colonnesEntieres && !lignesEntieres)
        return s + texteCoinA1(colonne1) + u':' + texteCoinA1(colonne2);
    if (lignesEntieres && !colonnesEntieres)
        return s + texteCoinA1(ligne1) + u':' + texteCoinA1(ligne2);
    const QString premier = texteCoinA1({r.ligne1, r.colonne1, r.ligne1Absolue, r.colonne1Absolue});
    const QString dernier = texteCoinA1({r.ligne2, r.colonne2, r.ligne2Absolue, r.colonne2Absolue});
    return s + (premier == dernier ? premier : premier + u':' + dernier);
}

}  // namespace Excel
