/*
 * Finds the price table of a workbook and turns its rows into the lines of a quote. trouverTableau
 * settles the sheet, the header row and the column of each field, from the titles it recognises
 * and the user's choices. analyser takes that result and walks the rows below the header, sorting
 * them into articles, chapters, variants and texts while it tracks the open variant, then adds the
 * totals. Both report what they cannot use with ErreurDpgf; a positive limit makes analyser a
 * preview, which stops early and tolerates unreadable units and quantities.
 */
#include "dpgf/AnalyseDpgf.h"

#include "quote/Bornes.h"
#include "quote/RechercheDevis.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Dpgf {

namespace {

// Only this many rows from the top are searched for the titles; the error message of
// trouverTableau quotes the number.
constexpr int lignesEntete = 60;
// In characters, like the two below: a longer label is cut at a blank, a longer code keeps its
// end, and a longer unit is refused unless uniteNormalisee knows it.
constexpr int longueurLibelle = 100;
constexpr int longueurCode = 11;
constexpr int longueurUnite = 5;

// Without case, accents and punctuation: "P.U. HT (€)" is "puht", "N°" is "n".
QString cle(const QString& texte)
{
    QString n = RechercheDevis::normaliser(texte), r;
    for (const QChar c : std::as_const(n)) {
        if (c.isLetterOrNumber())
            r += c;
    }
    return r;
}

// The words of a text without case and accents: "PSE n°1 :" is "pse n 1".
QStringList mots(const QString& texte)
{
    static const QRegularExpression separateurs(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return RechercheDevis::normaliser(texte).split(separateurs, Qt::SkipEmptyParts);
}

// Tells which field a column title announces, or nothing. The tests run from top to bottom and the
// first match wins. Short forms such as "n", "u" or "pu" must match the whole title, because as
// prefixes they would catch ordinary words; longer stems may be followed by anything, so "Quantité
// prévue" is a quantity.
std::optional<Champ> champDuTitre(const QString& titre)
{
    const QString t = cle(titre);
    // Counted after blanks and signs are gone. A long sentence that merely starts with
    // "Description" is thereby not taken for a title.
    if (t.isEmpty() || t.size() > 40)
        return std::nullopt;
    const auto parmi = [&](std::initializer_list<const char*> l) {
        for (const char* m : l) {
            if (t == QLatin1String(m))
                return true;
        }
        return false;
    };
    const auto commence = [&](std::initializer_list<const char*> l) {
        for (const char* m : l) {
            if (t.startsWith(QLatin1String(m)))
                return true;
        }
        return false;
    };
    if (parmi({"n", "no", "num", "numero", "art", "article", "narticle", "nart", "nprix", "repere", "code", "ref", "reference"})
        || commence({"numero", "repere", "code", "ref"}))
        return Champ::Code;
    if (commence({"designation", "libelle", "description", "ouvrage", "intitule"}))
        return Champ::Libelle;
    if (parmi({"u", "un", "unite", "unites"}))
        return Champ::Unite;
    if (parmi({"qt", "qte", "qtes"}) || commence({"quantite", "qte"}))
        return Champ::Quantite;
    // "P.U. en €" becomes "puen" and "Prix unitaire HT" becomes "prixunitaireht", both found by
    // their start. "Prix total" matches nothing here and goes on to the amounts.
    if (parmi({"pu", "prixu"}) || commence({"puht", "puen", "prixunitaire"}))
        return Champ::Prix;
    if (commence({"montant", "total", "prixtotal"}))
        return Champ::Montant;
    return std::nullopt;
}

QString texteValeur(const QVariant& v)
{
    // The 'g' format also drops useless zeros, so a code stored as 12.0 reads "12". Infinite and
    // undefined numbers give an empty text.
    if (v.typeId() == QMetaType::Double) {
        // A code written as a number: its 15-digit form (3.1 for the 3.10 the sheet shows).
        return std::isfinite(v.toDouble()) ? QString::number(v.toDouble(), 'g', 15) : QString();
    }
    return v.toString();
}

// A negative column stands for a field the table does not have and gives an empty text, so callers
// can pass the result of `col` without testing it. Line breaks and repeated blanks inside a cell
// become single blanks.
QString texteCellule(const Feuille& f, int ligne, int colonne)
{
    if (colonne < 0)
        return QString();
    const Cellule* c = f.cellule(ligne, colonne);
    return c ? texteValeur(c->valeur).simplified() : QString();
}

// Cells of the header row, one field each (the first column wins); hidden columns are left
// out (the user picks one if he means it).
std::array<int, nombreChamps> champsDeLaLigne(const Feuille& f, int ligne)
{
    // -1 means that the field has no column. Each field needs its own -1 in the braces: a value
    // left out would be 0, which is the first column.
    std::array<int, nombreChamps> colonnes{-1, -1, -1, -1, -1, -1};
    for (int c = 0; c < f.colonnes; ++c) {
        if (f.colonnesMasquees.contains(c))
            continue;
        const Cellule* cell = f.cellule(ligne, c);
        // Only texts can be titles; a number in the row is passed over.
        if (!cell || cell->valeur.typeId() != QMetaType::QString)
            continue;
        if (const std::optional<Champ> champ = champDuTitre(cell->valeur.toString())) {
            int& place = colonnes[size_t(*champ)];
            if (place < 0)
                place = c;
        }
    }
    return colonnes;
}

int score(const std::array<int, nombreChamps>& colonnes)
{
    return int(std::count_if(colonnes.begin(), colonnes.end(), [](int c) { return c >= 0; }));
}

// The least a table must have. The unit is required because analyser recognises an article by it;
// quantity, price and code may be absent.
bool complet(const std::array<int, nombreChamps>& colonnes)
{
    return colonnes[size_t(Champ::Libelle)] >= 0 && colonnes[size_t(Champ::Unite)] >= 0;
}

struct Candidat {
    // Counted from 0 for a real header row. -1 means that the columns were chosen and there is no
    // header, -2 that nothing usable was found; trouverTableau accepts everything from -1 up.
    int ligne = -1;
    std::array<int, nombreChamps> colonnes{-1, -1, -1, -1, -1, -1};
};

// The header row of a sheet: the row with the label and the unit that has the most fields,
// the first on a tie; else the row with the most fields (for the message).
Candidat meilleureLigne(const Feuille& f, const Choix& choix)
{
    Candidat meilleur, partiel;
    // A column chosen by the user replaces the one found by its title, field by field; the other
    // fields keep what was found.
    const auto avecChoix = [&](std::array<int, nombreChamps> c) {
        for (int i = 0; i < nombreChamps; ++i) {
            if (choix.colonnes[size_t(i)])
                c[size_t(i)] = *choix.colonnes[size_t(i)];
        }
        return c;
    };
    // A header row given by the user replaces the search: neither the bound of 60 rows nor the
    // test for hidden rows applies. A negative one means no header, so no titles are read and only
    // the chosen columns count.
    if (choix.ligneEntete) {
        const int l = *choix.ligneEntete;
        return {l, avecChoix(l >= 0 ? champsDeLaLigne(f, l) : std::array<int, nombreChamps>{-1, -1, -1, -1, -1, -1})};
    }
    for (int l = 0; l < std::min(f.lignes, lignesEntete); ++l) {
        if (f.lignesMasquees.contains(l))
            continue;
        const auto trouves = champsDeLaLigne(f, l);
        const auto c = avecChoix(trouves);
        // If the user chose both the label and the unit, any row would be complete, even a blank
        // one; asking for at least one recognised title keeps such a row from passing for the
        // header. The strict comparison leaves the earlier row in place on a tie.
        if (complet(c) && score(trouves) > 0 && (meilleur.ligne < 0 || score(c) > score(meilleur.colonnes)))
            meilleur = {l, c};
        if (partiel.ligne < 0 || score(c) > score(partiel.colonnes))
            partiel = {l, c};
    }
    if (meilleur.ligne >= 0)
        return meilleur;
    // Columns chosen without any title found: the data starts at the top.
    const auto choisies = avecChoix({-1, -1, -1, -1, -1, -1});
    // The -1 makes analyser start at row 0, since it begins at the row after the header.
    if (complet(choisies) && score(partiel.colonnes) <= score(choisies))
        return {-1, choisies};
    // The columns are kept so that the message can name the missing titles, but the row number is
    // overwritten, or the caller would take this row for a header.
    partiel.ligne = -2;   // none
    return partiel;
}

// Counts the parts of a code: "3.1.2" gives 3, "A-2" gives 2, an empty code 0. analyser compares
// these levels to find where a variant ends.
int niveauCode(const QString& code)
{
    static const QRegularExpression separateurs(QStringLiteral("[\\s./\\-]+"));
    return int(code.split(separateurs, Qt::SkipEmptyParts).size());
}

// Looks at whole words from the start of the text: "PSE n°1" and "Option 2" are headings,
// "Optionnel" is not.
bool enteteVariante(const QString& texte)
{
    const QStringList m = mots(texte);
    if (m.isEmpty())
        return false;
    static const QStringList premiers = {QStringLiteral("pse"), QStringLiteral("option"), QStringLiteral("options"),
                                         QStringLiteral("variante"), QStringLiteral("variantes")};
    if (premiers.contains(m.first()))
        return true;
    // Compared by prefix so that singular and plural both match, as in "Prestations
    // supplémentaires éventuelles". The size is tested first because three words are read.
    return m.size() >= 3 && m[0].startsWith(QLatin1String("prestation")) && m[1].startsWith(QLatin1String("supplementaire"))
           && m[2].startsWith(QLatin1String("eventuelle"));
}

// A total of the whole table ("Total HT", "TVA 20 %", "Montant total TTC", "Total général",
// "Total lot 3"): it closes a variant that no heading closed, so that the closing totals of a
// sheet ending with its PSE stay in the base quote. A total that names a variant ("Total
// PSE 1") and a plain sub-total ("Total chapitre 3.1") do not.
bool totalDuTableau(const QString& texte)
{
    const QStringList m = mots(texte);
    if (m.isEmpty())
        return false;
    static const QStringList variante = {QStringLiteral("pse"), QStringLiteral("option"), QStringLiteral("options"),
                                         QStringLiteral("variante"), QStringLiteral("variantes"), QStringLiteral("prestation"),
                                         QStringLiteral("prestations")};
    static const QStringList ensemble = {QStringLiteral("ht"), QStringLiteral("ttc"), QStringLiteral("tva"), QStringLiteral("general"),
                                         QStringLiteral("generale"), QStringLiteral("lot"), QStringLiteral("marche"),
                                         QStringLiteral("offre"), QStringLiteral("base")};
    // The words of a variant are looked for first, anywhere in the text: "Total HT option 1" is
    // refused here although "ht" would accept it further down.
    for (const QString& mot : m) {
        if (variante.contains(mot))
            return false;
    }
    if (m.first() == u"tva" || m.first() == u"ttc")
        return true;
    const bool total = m.first() == u"total" || m.first() == u"totaux" || (m.first() == u"montant" && m.contains(QStringLiteral("total")));
    // The search starts after the first word, so "Total" alone is false and leaves a variant open.
    // "Montant total TTC" passes through "montant" with "total", then finds "ttc"; "Total chapitre
    // 3.1" finds nothing in the list.
    return total && std::any_of(m.cbegin() + 1, m.cend(), [&](const QString& mot) { return ensemble.contains(mot); });
}

// A quantity written as a text: blanks, "-" or "PM" (for the record) are none.
bool sansQuantite(const QString& texte)
{
    const QString t = cle(texte);
    return t.isEmpty() || t == u"pm" || t == u"so" || t == u"memoire";
}

}  // namespace

QString nomChamp(Champ champ)
{
    // Indexed by the value of Champ, so the names must stay in the order of the enumeration.
    static const char* noms[] = {"code", "libelle", "unite", "quantite", "prix", "montant"};
    return QLatin1String(noms[int(champ)]);
}

// The reverse of nomChamp. The name goes through `cle`, so "Unité" finds "unite"; an unknown name
// gives no field.
std::optional<Champ> champDepuisNom(const QString& nom)
{
    for (int i = 0; i < nombreChamps; ++i) {
        if (cle(nom) == nomChamp(Champ(i)))
            return Champ(i);
    }
    return std::nullopt;
}

// Sample titles for the user, quoted by trouverTableau when a column is missing. They are written
// by hand and must be kept in step with what champDuTitre accepts.
QString titresAttendus(Champ champ)
{
    switch (champ) {
    case Champ::Code: return QStringLiteral("« N° », « Art. », « Repère », « Code » ou « Réf. »");
    case Champ::Libelle: return QStringLiteral("« Désignation », « Libellé », « Description » ou « Ouvrage »");
    case Champ::Unite: return QStringLiteral("« U » ou « Unité »");
    case Champ::Quantite: return QStringLiteral("« Qté » ou « Quantité »");
    case Champ::Prix: return QStringLiteral("« P.U. », « PU HT » ou « Prix unitaire »");
    case Champ::Montant: return QStringLiteral("« Montant », « Total » ou « Prix total »");
    }
    return QString();
}

// Takes the first sheet, in the order of the workbook, that has an acceptable table, even if a
// later one has more columns. When none has, it throws and names the titles missing from the
// closest candidate.
Tableau trouverTableau(const Classeur& classeur, const Choix& choix)
{
    QList<int> feuilles;
    if (choix.feuille) {
        // The exact name is tried on all sheets before case is ignored: with sheets "dpgf" and
        // "DPGF", the choice "DPGF" gets the second. The test on `feuilles` ends each loop at the
        // first match, so one sheet at most is kept.
        for (int i = 0; i < classeur.feuilles.size() && feuilles.isEmpty(); ++i) {
            if (classeur.feuilles[i].nom == *choix.feuille)
                feuilles.append(i);
        }
        for (int i = 0; i < classeur.feuilles.size() && feuilles.isEmpty(); ++i) {
            if (classeur.feuilles[i].nom.compare(*choix.feuille, Qt::CaseInsensitive) == 0)
                feuilles.append(i);
        }
        if (feuilles.isEmpty()) {
            QStringList noms;
            for (const Feuille& f : classeur.feuilles)
                noms.append(QStringLiteral("« %1 »").arg(f.nom));
            // Both texts go into one call of arg(), which replaces them in a single pass: a "%1"
            // inside a sheet's name is left as it stands.
            throw ErreurDpgf(QStringLiteral("Le classeur n'a pas de feuille « %1 » (ses feuilles : %2).").arg(*choix.feuille, noms.join(QStringLiteral(", "))));
        }
    } else {
        for (int i = 0; i < classeur.feuilles.size(); ++i)
            feuilles.append(i);
    }
    Candidat plusProche;
    int feuilleProche = -1;
    for (const int i : std::as_const(feuilles)) {
        const Feuille& f = classeur.feuilles[i];
        const Candidat c = meilleureLigne(f, choix);
        // -1 is accepted too: the columns were chosen and the data starts without a header.
        if (c.ligne >= -1) {
            Tableau t;
            t.feuille = i;
            t.nomFeuille = f.nom;
            t.ligneEntete = c.ligne;
            t.colonnes = c.colonnes;
            return t;
        }
        if (feuilleProche < 0 || score(c.colonnes) > score(plusProche.colonnes)) {
            plusProche = c;
            feuilleProche = i;
        }
    }
    QStringList manquants;
    // Only these two are looked at, because they are the ones `complet` requires.
    for (const Champ champ : {Champ::Libelle, Champ::Unite}) {
        if (plusProche.colonnes[size_t(champ)] < 0)
            manquants.append(titresAttendus(champ));
    }
    const QString ou = choix.feuille ? QStringLiteral("la feuille « %1 »").arg(*choix.feuille)
                                     : QStringLiteral("aucune feuille du classeur");
    throw ErreurDpgf(QStringLiteral("Aucun tableau de prix trouvé dans %1 : parmi les %2 premières lignes, aucune n'a les "
                                    "titres de colonnes attendus. Titre manquant : %3.")
                         .arg(ou)
                         .arg(lignesEntete)
                         .arg(manquants.join(QStringLiteral(" ; "))));
}

// Gives the short form used in the quote. "Forfait" becomes "FT"; "pce" is not listed but is short
// enough and becomes "PCE"; "palette", with 7 letters, gives an empty text. An empty unit gives an
// empty text as well, so a caller who needs to tell the two apart must test the unit beforehand,
// as analyser does.
QString uniteNormalisee(const QString& unite)
{
    const QString t = unite.simplified();
    if (t.isEmpty())
        return QString();
    const QString k = cle(t);
    static const QHash<QString, QString> connues = {
        {QStringLiteral("m2"), QStringLiteral("M2")},     {QStringLiteral("mc"), QStringLiteral("M2")},
        {QStringLiteral("m3"), QStringLiteral("M3")},     {QStringLiteral("ml"), QStringLiteral("ML")},
        {QStringLiteral("mètre"), QStringLiteral("ML")},  {QStringLiteral("metre"), QStringLiteral("ML")},
        {QStringLiteral("m"), QStringLiteral("M")},       {QStringLiteral("u"), QStringLiteral("U")},
        {QStringLiteral("un"), QStringLiteral("U")},      {QStringLiteral("unite"), QStringLiteral("U")},
        {QStringLiteral("ens"), QStringLiteral("ENS")},   {QStringLiteral("ensemble"), QStringLiteral("ENS")},
        {QStringLiteral("ft"), QStringLiteral("FT")},     {QStringLiteral("forfait"), QStringLiteral("FT")},
        {QStringLiteral("fft"), QStringLiteral("FT")},    {QStringLiteral("kg"), QStringLiteral("KG")},
        {QStringLiteral("t"), QStringLiteral("T")},       {QStringLiteral("tonne"), QStringLiteral("T")},
        {QStringLiteral("l"), QStringLiteral("L")},       {QStringLiteral("litre"), QStringLiteral("L")},
        {QStringLiteral("h"), QStringLiteral("H")},       {QStringLiteral("heure"), QStringLiteral("H")},
        {QStringLiteral("j"), QStringLiteral("J")},       {QStringLiteral("jour"), QStringLiteral("J")},
        {QStringLiteral("pm"), QStringLiteral("PM")},
    };
    if (const auto it = connues.constFind(k); it != connues.cend())
        return *it;
    const QString capitales = t.toUpper();
    // Signs count towards the length here, as the text is no longer the one reduced by `cle`:
    // "u/ml" is kept as "U/ML", 4 characters.
    return capitales.size() <= longueurUnite ? capitales : QString();
}

// Shortens a label to at most 100 characters without splitting a word where it can. analyser sees
// from the shorter result that the full text has to be kept elsewhere.
QString libelleCoupe(const QString& libelle)
{
    if (libelle.size() <= longueurLibelle)
        return libelle;
    // The last blank within the bound; a single word longer than the bound is cut there.
    qsizetype coupe = libelle.lastIndexOf(u' ', longueurLibelle);
    // 0 is treated like "not found": cutting at a blank in first place would leave an empty label.
    // A blank found at index 100 is fine, as it leaves exactly 100 characters before it.
    if (coupe <= 0)
        coupe = longueurLibelle;
    return libelle.left(coupe).trimmed();
}

// Has three outcomes: a quantity rounded to 3 decimals; none, with `lisible` true, for an empty
// cell or a text that means no quantity; none, with `lisible` false, for a text that is not a
// number. The pointer may be null when the caller does not need the difference.
std::optional<Decimal> quantiteDeCellule(const Cellule* cellule, bool* lisible)
{
    if (lisible)
        *lisible = true;
    if (!cellule || cellule->valeur.isNull())
        return std::nullopt;
    if (cellule->valeur.typeId() == QMetaType::Double)
        return quantiteArrondie(cellule->valeur.toDouble());
    if (sansQuantite(cellule->valeur.toString()))
        return std::nullopt;
    const std::optional<Decimal> q = Decimal::lire(cellule->valeur.toString());
    if (!q && lisible)
        *lisible = false;
    return q ? std::optional<Decimal>(q->arrondi(3)) : std::nullopt;
}

Decimal quantiteArrondie(double valeur)
{
    // 142.35499999999999 is what a workbook stores for 142.355: its 15-digit form is.
    const std::optional<Decimal> d = Decimal::lire(QString::number(valeur, 'g', 15));
    // A text that cannot be read back gives a default Decimal, not a missing quantity.
    return d ? d->arrondi(3) : Decimal();
}

// Reads the rows once, from top to bottom. Each visible row gets its kind from its unit first,
// then from its words, then from its code; after that the variant state is updated and the row is
// appended. The order matters: a variant's total must enter the list before the row that ends it.
Analyse analyser(const Classeur& classeur, const Tableau& tableau, int limite)
{
    // The index comes from the Tableau, which may have been made for another workbook or never
    // filled.
    if (tableau.feuille < 0 || tableau.feuille >= classeur.feuilles.size())
        throw ErreurDpgf(QStringLiteral("Le classeur n'a pas la feuille choisie."));
    const Feuille& f = classeur.feuilles[tableau.feuille];
    const bool apercu = limite > 0;
    Analyse a;
    a.tableau = tableau;
    const auto col = [&](Champ c) { return tableau.colonne(c); };
    const auto reference = [&](int ligne, int colonne) {
        return QStringLiteral("%1!%2").arg(f.nom, referenceCellule(ligne, colonne));
    };

    // The title block: the texts above the header, row by row.
    QStringList titre;
    // The length is tested before each row, so the last row taken may run past 400 characters.
    // With the header in row 0, or with none, nothing is read and the title stays empty.
    for (int l = 0; l < tableau.ligneEntete && titre.join(u' ').size() < 400; ++l) {
        if (f.lignesMasquees.contains(l))
            continue;
        QStringList textes;
        for (int c = 0; c < f.colonnes; ++c) {
            const QString t = texteCellule(f, l, c);
            if (!t.isEmpty() && !f.colonnesMasquees.contains(c))
                textes.append(t);
        }
        if (!textes.isEmpty())
            titre.append(textes.join(u' '));
    }
    a.titre = titre.join(QStringLiteral(" - "));

    // `variante` is the number of the latest variant, counted from 1 and never lowered;
    // `niveauVariante` is the code level of its heading. A line numbered 0 belongs to the base
    // quote.
    int variante = 0, niveauVariante = 0;
    bool dansVariante = false;
    // Does nothing when no variant is open, so it can be called without a test. The total it
    // appends carries the number of the variant being closed.
    const auto fermerVariante = [&] {
        if (!dansVariante)
            return;
        Ligne t;
        t.genre = Genre::TotalVariante;
        t.libelle = QStringLiteral("Total variante");
        t.variante = variante;
        a.lignes.append(t);
        dansVariante = false;
    };

    // A ligneEntete of -1 makes this start at row 0.
    for (int l = tableau.ligneEntete + 1; l < f.lignes; ++l) {
        if (apercu && a.lignes.size() >= limite)
            break;
        Ligne ligne;
        ligne.ligneSource = l;
        ligne.codeSource = texteCellule(f, l, col(Champ::Code));
        QString libelle = texteCellule(f, l, col(Champ::Libelle));
        const QString unite = texteCellule(f, l, col(Champ::Unite));
        // Kept as a cell and not as a text: its type, and whether it is a formula without a value,
        // are needed below.
        const Cellule* quantite = col(Champ::Quantite) >= 0 ? f.cellule(l, col(Champ::Quantite)) : nullptr;
        // A hidden row with some content is kept under its own kind, with the unit as written. It
        // raises no error, is not counted as an article and neither opens nor closes a variant,
        // but it takes the number of the one it stands in.
        if (f.lignesMasquees.contains(l)) {
            if (ligne.codeSource.isEmpty() && libelle.isEmpty() && unite.isEmpty())
                continue;
            ligne.genre = Genre::Masquee;
            ligne.code = ligne.codeSource.right(longueurCode);
            ligne.libelle = libelleCoupe(libelle);
            ligne.unite = unite;
            ligne.variante = dansVariante ? variante : 0;
            a.lignes.append(ligne);
            continue;
        }
        // The header repeated on every printed page.
        if (champDuTitre(libelle) == Champ::Libelle && champDuTitre(unite) == Champ::Unite)
            continue;
        if (ligne.codeSource.isEmpty() && libelle.isEmpty() && unite.isEmpty()) {
            // A total written in another column ("Total HT" under the prices): a text row.
            for (int c = 0; c < f.colonnes && libelle.isEmpty(); ++c) {
                const Cellule* cell = f.cellule(l, c);
                if (cell && cell->valeur.typeId() == QMetaType::QString && !f.colonnesMasquees.contains(c))
                    libelle = cell->valeur.toString().simplified();
            }
            // Rows that are blank, or hold only numbers outside the known columns, are left out.
            if (libelle.isEmpty())
                continue;
        }
        ligne.code = ligne.codeSource.right(longueurCode);
        ligne.libelle = libelleCoupe(libelle);
        // The full label is kept only if something was cut from it.
        if (ligne.libelle.size() < libelle.size())
            ligne.description = libelle;
        ligne.niveau = niveauCode(ligne.codeSource);

        // A unit makes the row an article whatever its label says, so an article whose label
        // starts with "Option" does not open a variant.
        if (!unite.isEmpty()) {
            ligne.genre = Genre::Article;
            ligne.unite = uniteNormalisee(unite);
            if (ligne.unite.isEmpty()) {
                if (!apercu)
                    throw ErreurDpgf(QStringLiteral("L'unité « %1 » de la cellule %2 n'est pas une unité connue et dépasse %3 "
                                                    "caractères : choisissez une autre colonne d'unités ou corrigez la cellule.")
                                         .arg(unite.left(40), reference(l, col(Champ::Unite)))
                                         .arg(longueurUnite));
                // The preview shows the start of the unit as written, so the user can see that the
                // column may be the wrong one.
                ligne.unite = unite.left(longueurUnite);
            }
            // In a preview the quantity stays empty here. The import stops, since a missing value
            // would otherwise look like an article without a quantity.
            if (quantite && quantite->formule && quantite->valeur.isNull()) {
                if (!apercu)
                    throw ErreurDpgf(QStringLiteral("La quantité de la cellule %1 est une formule dont le classeur n'a pas gardé "
                                                    "la valeur : ouvrez le fichier dans un tableur, enregistrez-le, puis "
                                                    "importez-le de nouveau.")
                                         .arg(reference(l, col(Champ::Quantite))));
            } else {
                bool lisible = true;
                ligne.quantite = quantiteDeCellule(quantite, &lisible);
                if (!lisible && !apercu)
                    throw ErreurDpgf(QStringLiteral("La quantité de la cellule %1 (« %2 ») n'est pas un nombre.")
                                         .arg(reference(l, col(Champ::Quantite)), quantite->valeur.toString().left(40)));
            }
            // The bound applies to the absolute value, so a large negative quantity is caught too;
            // the preview drops the quantity and keeps the row.
            if (ligne.quantite && ligne.quantite->valeurAbsolue() > Bornes::quantiteMax()) {
                if (!apercu)
                    throw ErreurDpgf(QStringLiteral("La quantité de la cellule %1 dépasse %2.")
                                         .arg(reference(l, col(Champ::Quantite)), Bornes::texte(Bornes::quantiteMax(), 3)));
                ligne.quantite.reset();
            }
            // Counts the articles of variants as well as those of the base quote.
            ++a.articles;
        } else if (enteteVariante(ligne.codeSource) || enteteVariante(libelle)) {
            ligne.genre = Genre::EnteteVariante;
            // A code such as "PSE 1" is a name, not a position, yet niveauCode would give it 2 and
            // a chapter "1.1" would then close the variant. At level 0, numbered chapters stay
            // inside, and the variant runs to the next heading of level 0 or the totals of the
            // table.
            if (enteteVariante(ligne.codeSource) && !enteteVariante(libelle))
                ligne.niveau = 0;
        } else if (!ligne.codeSource.isEmpty()) {
            ligne.genre = Genre::Chapitre;
        } else {
            ligne.genre = Genre::Texte;
        }

        // A variant runs up to the next heading with as many or fewer code levels, or to the
        // totals of the whole table.
        const bool titre = ligne.genre == Genre::Chapitre || ligne.genre == Genre::EnteteVariante;
        // For a variant opened at "4.2", level 2, the chapter "4.2.1" stays inside while "4.3" or
        // "5" closes it. The total is looked for in the full label, since the cut one may have
        // lost the words that count.
        if (dansVariante && ((titre && ligne.niveau <= niveauVariante) || (ligne.genre == Genre::Texte && totalDuTableau(libelle))))
            fermerVariante();
        // Comes after the closing test, so a variant ended by this heading receives its total
        // under its own number before the counter moves.
        if (ligne.genre == Genre::EnteteVariante) {
            ++variante;
            dansVariante = true;
            niveauVariante = ligne.niveau;
        }
        // The heading already carries the number of its variant; the chapter or total that closed
        // one is back at 0.
        ligne.variante = dansVariante ? variante : 0;
        a.lignes.append(ligne);
    }
    // Closes a variant that runs to the end of the sheet. A preview stopped by its limit leaves it
    // open, as its next rows were not read.
    if (!apercu || a.lignes.size() < limite)
        fermerVariante();
    a.variantes = variante;

    // The lot total closes the base quote: after its last row.
    qsizetype apres = 0;
    // Finds the place after the last line numbered 0. With the numbers 0, 0, 1, 1 the total goes
    // in at index 2, before the variant; with 0, 1, 1, 0 it goes to the end. If every line belongs
    // to a variant, it comes first.
    for (qsizetype i = 0; i < a.lignes.size(); ++i) {
        if (a.lignes[i].variante == 0)
            apres = i + 1;
    }
    Ligne total;
    total.genre = Genre::TotalLot;
    total.libelle = QStringLiteral("Total");
    // A preview cut by its limit gets no total, because base rows may still follow.
    if (!apercu || a.lignes.size() < limite)
        a.lignes.insert(apres, total);

    // Without a single article the import stops; a preview returns what it found, so the user can
    // still see the sheet and change the columns.
    if (!apercu && a.articles == 0)
        throw ErreurDpgf(QStringLiteral("Aucun article dans la feuille « %1 » : aucune ligne sous l'entête (ligne %2) n'a "
                                        "d'unité dans la colonne %3.")
                             .arg(f.nom)
                             .arg(tableau.ligneEntete + 1)
                             .arg(nomColonne(col(Champ::Unite))));
    return a;
}

}  // namespace Dpgf
