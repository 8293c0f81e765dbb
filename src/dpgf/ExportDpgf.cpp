/*
 * Writes a quote's prices back into the copy of the workbook it was imported from. The map kept in
 * the quote's folder ties each imported article to its sheet row; exporter reads it through
 * lireCarte, matches it with the quote's articles by their metre, and gathers the cells to fill in
 * a Report. The writer for the workbook's format then applies that report to the file's original
 * bytes. What could not be written, or will add up differently, goes into the Bilan, whose
 * messages tell the user.
 */
#include "dpgf/ExportDpgf.h"

#include "dpgf/ReportDpgf.h"
#include "platform/EdbQuery.h"
#include "platform/RemplacementFichier.h"
#include "platform/SqlConnection.h"
#include "quote/DevisCourant.h"
#include "quote/RorUzo.h"
#include "platform/ListFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>

namespace Dpgf {

namespace {

QString montre(const QString& chemin)
{
    return QDir::toNativeSeparators(chemin);
}

// Only builds the text; the callers throw it. Both values go through a single arg call, so a "%2"
// inside the path is not taken for a placeholder.
QString carteEndommagee(const QString& dossier, const QString& raison)
{
    return QStringLiteral("La carte de la source du devis (« %1 ») est endommagée : %2.")
        .arg(montre(QDir(dossier).filePath(nomCarteSource())), raison);
}

// An article of the quote as its row holds it: of the tender ("A") or the contractor's ("K").
struct ArticleDevis {
    QString metre, code, libelle, unite;
    std::optional<Decimal> quantite, prix, montant;
    // The key that groups amounts and finds a variant's title; 1 is the base quote.
    double lot = 0;
};

// A null stays empty instead of becoming 0: exporter counts an empty price as unpriced, whereas a
// price of 0 is written to its cell.
std::optional<Decimal> decimalLu(const QVariant& v, int decimales)
{
    if (v.isNull())
        return std::nullopt;
    const std::optional<Decimal> d = Decimal::depuisDouble(v.toDouble());
    return d ? std::optional<Decimal>(d->arrondi(decimales)) : std::nullopt;
}

// The order by Ligne matters: exporter places an added article after the last imported one met
// before it.
QList<ArticleDevis> articlesDuDevis(DevisCourant& devis)
{
    const QString table = devis.Dir.Devis().table;
    std::unique_ptr<EdbQuery> q = devis.requete(
        QStringLiteral("SELECT Code, Libelle, Unite, Q, P1, T1, MetreA, Lot FROM %1 WHERE Ref IN ('A', 'K') ORDER BY Ligne").arg(quoteIdentifier(table)));
    q->open();
    QList<ArticleDevis> articles;
    for (q->first(); !q->eof(); q->next()) {
        ArticleDevis a;
        a.metre = q->value(QStringLiteral("MetreA")).toString();
        a.code = q->value(QStringLiteral("Code")).toString();
        a.libelle = q->value(QStringLiteral("Libelle")).toString();
        a.unite = q->value(QStringLiteral("Unite")).toString();
        a.quantite = decimalLu(q->value(QStringLiteral("Q")), 3);
        a.prix = decimalLu(q->value(QStringLiteral("P1")), 2);
        a.montant = decimalLu(q->value(QStringLiteral("T1")), 2);
        a.lot = q->value(QStringLiteral("Lot")).toDouble();
        articles.append(a);
    }
    return articles;
}

// Each variant's title, by its lot.
QMap<double, QString> titresDesVariantes(DevisCourant& devis)
{
    std::unique_ptr<EdbQuery> q = devis.requete(
        QStringLiteral("SELECT Lot, Libelle FROM %1 WHERE Ref = 'V' ORDER BY Ligne").arg(quoteIdentifier(devis.Dir.Devis().table)));
    q->open();
    // Looking up by a double works here because both sides read the same Lot column, without
    // arithmetic in between.
    QMap<double, QString> titres;
    for (q->first(); !q->eof(); q->next())
        titres.insert(q->value(QStringLiteral("Lot")).toDouble(), q->value(QStringLiteral("Libelle")).toString());
    return titres;
}

// A number as the user reads it: "1 234,50".
QString francais(const Decimal& d, int decimales)
{
    QString t = d.texte(decimales);
    const qsizetype point = t.indexOf(u'.');
    const qsizetype debut = t.startsWith(u'-') ? 1 : 0;
    // Separators go in from the right, so the positions still to visit don't move: "1234567.00"
    // takes one at 4, then at 1. Starting the bound after the sign keeps "-123.00" from becoming a
    // minus followed by a separator.
    for (qsizetype i = (point < 0 ? t.size() : point) - 3; i > debut; i -= 3)
        t.insert(i, QChar(0x202F));
    return t.replace(u'.', u',');
}

}  // namespace

bool estDevisImporte(const QString& dossier)
{
    // An empty folder name is refused first, as QDir would take it for the current directory. Only
    // the map's presence is tested; its content is checked by lireCarte.
    return !dossier.isEmpty() && QFileInfo(QDir(dossier).filePath(nomCarteSource())).isFile();
}

// Reads the tab-separated map and returns it only if an export can use it: known version, source,
// sheet and columns present, a price column, and the workbook copy on disk. Each failure throws
// ErreurDpgf. Lines with an unknown key are skipped, and the keys may come in any order, since the
// required ones are checked after the loop.
CarteSource lireCarte(const QString& dossier)
{
    QFile f(QDir(dossier).filePath(nomCarteSource()));
    if (!f.open(QIODevice::ReadOnly))
        throw ErreurDpgf(QStringLiteral("Ce devis n'a pas été importé d'une DPGF : « %1 » manque dans son dossier.").arg(nomCarteSource()));
    // A map lists one line a row of the sheet at most.
    if (f.size() > 64LL * 1024 * 1024)
        throw ErreurDpgf(carteEndommagee(dossier, QStringLiteral("elle est trop grande")));
    const QStringList lignes = decouperLignes(QString::fromUtf8(f.readAll()));
    CarteSource carte;
    bool version = false, colonnes = false;
    for (const QString& ligne : lignes) {
        // split returns at least one element, even for an empty line, so first() has something to
        // return; value(n) gives an empty string for a missing field.
        const QStringList champs = ligne.split(u'\t');
        const QString cle = champs.first();
        if (cle == u"DPGF") {
            version = champs.value(1) == u"1";
        } else if (cle == u"source") {
            carte.source = champs.value(1);
        } else if (cle == u"original") {
            carte.original = champs.value(1);
        } else if (cle == u"feuille") {
            carte.feuille = champs.value(1);
        } else if (cle == u"colonnes") {
            colonnes = true;
            // Each field reads "name=letters": "prix=F" stores 5, and "prix=" stores -1, meaning
            // the sheet has no such column. An unknown field name or unreadable letters reject the
            // whole map.
            for (qsizetype i = 1; i < champs.size(); ++i) {
                const std::optional<Champ> champ = champDepuisNom(champs[i].section(u'=', 0, 0));
                const QString nom = champs[i].section(u'=', 1);
                if (!champ || (!nom.isEmpty() && colonneDepuisNom(nom) < 0))
                    throw ErreurDpgf(carteEndommagee(dossier, QStringLiteral("colonne « %1 » illisible").arg(champs[i].left(20))));
                carte.colonnes[size_t(*champ)] = nom.isEmpty() ? -1 : colonneDepuisNom(nom);
            }
        } else if (cle == u"article") {
            bool ok = false;
            CarteSource::Article a;
            a.metre = champs.value(1);
            // The map counts rows from 1, the sheet from 0: "12" becomes 11. The check below
            // therefore accepts 1 to lignesMax.
            a.ligne = champs.value(2).toInt(&ok) - 1;
            a.code = champs.value(3);
            if (!ok || a.ligne < 0 || a.ligne >= lignesMax || a.metre.isEmpty())
                throw ErreurDpgf(carteEndommagee(dossier, QStringLiteral("article « %1 » illisible").arg(ligne.left(40))));
            carte.articles.append(a);
        }
    }
    if (!version)
        throw ErreurDpgf(carteEndommagee(dossier, QStringLiteral("sa version n'est pas connue")));
    // The copy is a name inside the folder, never a path elsewhere.
    if (carte.source.isEmpty() || carte.source.contains(u'/') || carte.source.contains(u'\\') || carte.source.startsWith(u'.')
        || carte.feuille.isEmpty() || !colonnes)
        throw ErreurDpgf(carteEndommagee(dossier, QStringLiteral("la source, la feuille ou les colonnes manquent")));
    // Checked after the damage tests, because a map without a price column is sound but leaves
    // nowhere to write the prices.
    if (carte.colonne(Champ::Prix) < 0)
        throw ErreurDpgf(QStringLiteral("La DPGF importée n'a pas de colonne de prix unitaire : les prix ne peuvent pas y être "
                                        "reportés."));
    if (!QFileInfo(QDir(dossier).filePath(carte.source)).isFile())
        throw ErreurDpgf(QStringLiteral("La copie de la DPGF (« %1 ») manque dans le dossier du devis.").arg(carte.source));
    return carte;
}

// Suggests the output's name from the tender's own file name: "Lot 3.v2.xlsx" for the company
// "Durand" gives "Lot 3.v2 - Durand.xlsx". Only the last extension is split off, and it is kept at
// the end.
QString nomDpgfChiffree(const CarteSource& carte, const QString& partieEntreprise)
{
    const QFileInfo original(carte.original.isEmpty() ? carte.source : carte.original);
    QString base = original.completeBaseName() + QStringLiteral(" - ") + partieEntreprise.trimmed();
    // A name inside the answers folder whatever the company is called.
    for (QChar& c : base) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            c = u'_';
    }
    return base + u'.' + original.suffix();
}

// The file and the price count are always told; the other messages appear only when they concern
// something. The quantities to copy by hand form a single message, one per line, while each gap
// between totals is its own.
QStringList Bilan::messages() const
{
    QStringList m;
    m << QStringLiteral("La DPGF chiffrée est enregistrée : %1.").arg(montre(fichier));
    m << QStringLiteral("%1 prix reporté(s) dans leurs cellules.").arg(prix);
    if (nonChiffres > 0)
        m << QStringLiteral("%1 article(s) sans prix : leurs cellules restent vides.").arg(nonChiffres);
    if (ajoutes > 0)
        m << QStringLiteral("%1 article(s) ajouté(s) au devis ne sont pas dans la DPGF : ils sont sur la feuille « %2 ».")
                 .arg(ajoutes)
                 .arg(nomFeuilleAjouts());
    if (!quantites.isEmpty())
        m << QStringLiteral("Quantités modifiées à reporter à la main (leur cellule tient une formule ou manque) :\n")
                 + quantites.join(u'\n');
    m += ecarts;
    return m;
}

// Returns an empty Bilan, with no file name, when the progress callback asks to stop; throws
// ErreurDpgf when the map, the workbook or the output fails. The output is written in one step at
// the end, so a stop or an error before that leaves an earlier export untouched.
Bilan exporter(DevisCourant& devis, const QString& sortie, const Progression& progression)
{
    // Without a callback the export runs to its end; otherwise a false return stops it at the next
    // step.
    const auto avancer = [&](int fait) { return !progression || progression(fait, 3); };
    const QString dossier = devis.Dir.Devis().Rep;
    const CarteSource carte = lireCarte(dossier);
    const QString copie = QDir(dossier).filePath(carte.source);
    if (!avancer(0))
        return {};

    FormatClasseur format = FormatClasseur::Csv;
    const Classeur classeur = lireClasseur(copie, &format);
    // Points into classeur, which must stay alive and unchanged while the rows are compared.
    const Feuille* feuille = nullptr;
    for (const Feuille& f : classeur.feuilles) {
        if (f.nom == carte.feuille)
            feuille = &f;
    }
    if (!feuille)
        throw ErreurDpgf(QStringLiteral("La feuille « %1 » n'est plus dans la copie de la DPGF.").arg(carte.feuille));
    QFile fichierSource(copie);
    if (!fichierSource.open(QIODevice::ReadOnly))
        throw ErreurDpgf(QStringLiteral("Impossible de lire « %1 » : %2.").arg(montre(copie), fichierSource.errorString()));
    // The raw bytes are needed besides the parsed workbook: the report is applied to them, while
    // the parsed cells serve only to decide what to write.
    const QByteArray source = fichierSource.readAll();
    if (!avancer(1))
        return {};

    // The pointers refer to carte.articles, so carte must outlive this table. If a metre is listed
    // twice, the later line wins.
    QHash<QString, const CarteSource::Article*> parMetre;
    for (const CarteSource::Article& a : carte.articles)
        parMetre.insert(a.metre, &a);

    Bilan bilan;
    Report report;
    report.feuille = carte.feuille;
    const int colPrix = carte.colonne(Champ::Prix), colMontant = carte.colonne(Champ::Montant),
              colQuantite = carte.colonne(Champ::Quantite);
    // False too for a column of -1 or a missing cell; a caller for which a missing column matters
    // must test it separately.
    const auto formule = [&](int ligne, int colonne) {
        const Cellule* c = colonne >= 0 ? feuille->cellule(ligne, colonne) : nullptr;
        return c && c->formule;
    };
    // Per lot: what the workbook's unrounded products add up to, beside the quote's sum.
    struct Sommes {
        Decimal exacte, arrondie;
        bool formulesSansArrondi = false;
    };
    QMap<double, Sommes> sommes;
    QString derniereSource;   // the code of the last article of the sheet met in the quote
    const QList<ArticleDevis> articles = articlesDuDevis(devis);
    for (const ArticleDevis& a : articles) {
        const CarteSource::Article* place = parMetre.value(a.metre);
        if (!place) {
            const auto texte = [](const QString& t) { return CelluleAjoutee{t, std::nullopt}; };
            const auto nombre = [](const std::optional<Decimal>& d) { return CelluleAjoutee{QString(), d}; };
            // The heading row is added with the first extra article, so a quote without any leaves
            // the list empty.
            if (report.ajoutes.isEmpty())
                report.ajoutes.append({texte(QStringLiteral("Après l'article")), texte(QStringLiteral("Code")),
                                       texte(QStringLiteral("Désignation")), texte(QStringLiteral("Unité")),
                                       texte(QStringLiteral("Quantité")), texte(QStringLiteral("P.U. HT")),
                                       texte(QStringLiteral("Montant HT"))});
            report.ajoutes.append({texte(derniereSource), texte(a.code), texte(a.libelle), texte(a.unite), nombre(a.quantite),
                                   nombre(a.prix), nombre(a.montant)});
            ++bilan.ajoutes;
            continue;
        }
        // Kept even for an unpriced article, since an added one may follow it. Before the first
        // imported article it is empty, and so is the "Après l'article" cell.
        derniereSource = place->code;
        // An unpriced article leaves its price and amount cells alone, but its quantity is still
        // compared below.
        if (!a.prix) {
            ++bilan.nonChiffres;
        } else {
            report.nombres.append({place->ligne, colPrix, *a.prix});
            ++bilan.prix;
            if (colMontant >= 0 && a.montant) {
                // A formula in the amount column is kept, as the workbook will compute it from the
                // new price; only a plain cell receives the quote's amount.
                if (!formule(place->ligne, colMontant)) {
                    report.nombres.append({place->ligne, colMontant, *a.montant});
                } else if (a.quantite) {
                    // A ROUND formula gives the quote's own amount: only the others drift.
                    Sommes& s = sommes[a.lot];
                    const bool arrondie = feuille->cellule(place->ligne, colMontant)->arrondie;
                    // For 1.5 × 0.33 with a quote amount of 0.50, an unrounded formula adds 0.495
                    // to exacte and 0.50 to arrondie. Two such rows show 0.99 in the workbook
                    // against 1.00 in the quote. A rounding formula adds the same amount to both
                    // sums and so leaves the gap unchanged.
                    s.exacte = s.exacte + (arrondie ? *a.montant : *a.quantite * *a.prix);
                    s.arrondie = s.arrondie + *a.montant;
                    s.formulesSansArrondi = s.formulesSansArrondi || !arrondie;
                }
            }
        }
        // A quantity the contractor gave or changed.
        const Cellule* cq = colQuantite >= 0 ? feuille->cellule(place->ligne, colQuantite) : nullptr;
        // A formula without a stored value counts as no earlier quantity, so the quote's quantity
        // is seen as changed and ends in the list to copy by hand. Otherwise the cell is rounded
        // to 3 decimals like the quote's value, so extra decimals in the sheet don't pass for a
        // change.
        const std::optional<Decimal> avant = cq && cq->formule && cq->valeur.isNull() ? std::nullopt : quantiteDeCellule(cq);
        // A quantity emptied in the quote is not reported: the sheet keeps its own.
        if (a.quantite != avant && a.quantite) {
            if (colQuantite >= 0 && !formule(place->ligne, colQuantite)) {
                report.nombres.append({place->ligne, colQuantite, *a.quantite});
            } else {
                bilan.quantites << QStringLiteral("  %1 %2 (ligne %3) : %4 %5")
                                       .arg(place->code, a.libelle.left(40))
                                       .arg(place->ligne + 1)
                                       .arg(francais(*a.quantite, 3), a.unite);
            }
        }
    }
    const QMap<double, QString> variantes = titresDesVariantes(devis);
    for (auto it = sommes.cbegin(); it != sommes.cend(); ++it) {
        // The unrounded sum is rounded once, at the end, as a total shown to the cent would be. A
        // positive gap means the workbook shows more than the quote; with the two rows above it is
        // -0.01. A gap is not told when all the lot's formulas round.
        const Decimal ecart = it->exacte.arrondi(2) + -it->arrondie;
        if (!it->formulesSansArrondi || ecart.estNul())
            continue;
        bilan.ecarts << QStringLiteral("Les montants de la DPGF sont des formules sans arrondi (quantité × prix) : le total %1 "
                                       "qu'affichera le classeur diffère de %2 € de celui du devis.")
                            .arg(it.key() == 1 ? QStringLiteral("du lot") : QStringLiteral("de la variante « %1 »").arg(variantes.value(it.key())),
                                 francais(ecart, 2));
    }

    QByteArray contenu;
    switch (format) {
    case FormatClasseur::Xlsx: contenu = reporterXlsx(source, report); break;
    case FormatClasseur::Ods: contenu = reporterOds(source, report); break;
    case FormatClasseur::Xls: contenu = reporterXls(source, report); break;
    case FormatClasseur::Csv: contenu = reporterCsv(source, report); break;
    }
    // The last point where the user can stop: nothing has been written to disk yet.
    if (!avancer(2))
        return {};
    // The folder is created first; if that fails, the replacement is not attempted.
    if (!QDir().mkpath(QFileInfo(sortie).absolutePath()) || !remplacerFichier(sortie, contenu))
        throw ErreurDpgf(QStringLiteral("Impossible d'écrire « %1 » : le fichier précédent, s'il y en avait un, est resté tel quel.")
                             .arg(montre(sortie)));
    // Its answer is ignored, because the file is already in place. Setting fichier is what tells a
    // finished export from a stopped one.
    avancer(3);
    bilan.fichier = sortie;
    return bilan;
}

}  // namespace Dpgf
