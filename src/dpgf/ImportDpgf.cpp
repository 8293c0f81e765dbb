/*
 * Turns a tender's spreadsheet into a quote folder and makes it the current quote. The import
 * reads and analyses the workbook before writing; ecrireDevis then fills a temporary folder inside
 * the quote store with the database table and the source map, and the source is copied beside
 * them. The current quote is released only once that folder is complete, after which the settings,
 * the folder renames and the attachment follow in that order. The preview goes through the same
 * reading and analysis and stops there.
 */
#include "dpgf/ImportDpgf.h"

#include "platform/Dialogs.h"
#include "platform/RemplacementFichier.h"
#include "platform/SqlEngine.h"
#include "quote/DevisCourant.h"
#include "quote/RorUzo.h"
#include "quote/TableDevis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace Dpgf {

namespace {

// Names the table, its file in the quote folder, and the prefix that the copied source may not
// share.
const QString tableImportee = QStringLiteral("D0");
constexpr double lotBase = 1;

// Cancelled through the progress callback.
struct Annulation {};

// Variant 0 is the base lot. The others are computed in decimal from an integer: variant 12 gives
// 112, shifted by two places to 1.12.
double lotVariante(int variante)
{
    // 1.01, 1.02...: as a variant added by the program would number them after the lot.
    return variante == 0 ? lotBase : Decimal::depuisEntier(100 + variante).divisePuissanceDeDix(2).versDouble();
}

// The source map is a text of tab-separated fields, one record a line: a tab or a line break
// inside a value would shift its fields or split its record. Each is replaced by one blank, so the
// length stays the same.
QString sansTabulation(const QString& texte)
{
    QString t = texte;
    for (QChar& c : t) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return t;
}

// Keeps an absent text NULL in the table instead of storing an empty string.
QVariant texteOuNull(const QString& t)
{
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// Writes the rows in order through one compiled statement: every row binds every column it
// may set (the others NULL, as the table has no defaults).
class Redacteur {
public:
    // Builds the column list and the markers from colonnes() in one loop, so the two lists cannot
    // fall out of step: Lot gives its quoted name in one and :Lot in the other.
    Redacteur(SqlConnection& c)
    {
        QStringList noms, marques;
        for (const QString& colonne : colonnes()) {
            noms << quoteIdentifier(colonne);
            marques << QLatin1Char(':') + colonne;
        }
        m_q.setConnection(&c);
        m_q.setSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(quoteIdentifier(tableImportee), noms.join(u','), marques.join(u',')));
    }
    // Rows are numbered in the order of the calls, so the caller must pass them in the order of
    // the quote. The map is taken by value because the columns common to all rows are added to it
    // here.
    void ligne(QVariantMap v)
    {
        v.insert(QStringLiteral("Ligne"), m_ligne++);
        v.insert(QStringLiteral("Verif"), false);
        v.insert(QStringLiteral("QModif"), false);
        // A value given by the caller wins; the header row relies on this to set Retenue to true.
        if (!v.contains(QStringLiteral("Retenue")))
            v.insert(QStringLiteral("Retenue"), false);
        // The loop below reads only the names in colonnes(), so a misspelt key in a caller's map
        // would be dropped in silence. Debug builds stop on it here.
        Q_ASSERT(QSet<QString>(v.keyBegin(), v.keyEnd()).subtract(QSet<QString>(colonnes().cbegin(), colonnes().cend())).isEmpty());
        // A column missing from the map yields an invalid QVariant, bound as NULL. Binding it
        // anyway also clears what the previous row left in the same parameter.
        for (const QString& colonne : colonnes())
            m_q.setParam(QLatin1Char(':') + colonne, v.value(colonne));
        m_q.execPrepared();
    }

private:
    static const QStringList& colonnes()
    {
        static const QStringList c = {QStringLiteral("Ligne"), QStringLiteral("Verif"), QStringLiteral("QModif"), QStringLiteral("Retenue"),
                                      QStringLiteral("Libelle"), QStringLiteral("Lot"), QStringLiteral("Desc"), QStringLiteral("Code"),
                                      QStringLiteral("Ref"), QStringLiteral("Unite"), QStringLiteral("Q"), QStringLiteral("MetreA"),
                                      QStringLiteral("TauxTVA"), QStringLiteral("TVA")};
        return c;
    }
    EdbQuery m_q;
    // The number of the next row, from 0: the header row takes 0 and the title row 1.
    int m_ligne = 0;
};

// The quote database and the source map in `dossier`.
void ecrireDevis(const QString& dossier, const QString& signature, const QString& chemin, const QString& copie,
                 const Analyse& a, const Progression& progression)
{
    // The catalog and the empty table have to exist before the connection below opens the table's
    // file.
    EdbDatabase::createFolderDatabase(dossier, signature);
    EdbDatabase::createTable(dossier, tableImportee, TableDevis::instructionCreation(tableImportee));
    const Tableau& t = a.tableau;
    // The map is gathered in memory while the rows are written and reaches the disk at the very
    // end, so a cancelled import writes none. Rows are counted from 0 in the analysis and from 1
    // in the map, hence the + 1 on the header row.
    QStringList carte = {QStringLiteral("DPGF\t1"), QStringLiteral("source\t") + sansTabulation(copie),
                         QStringLiteral("original\t") + sansTabulation(QFileInfo(chemin).fileName()),
                         QStringLiteral("feuille\t") + sansTabulation(t.nomFeuille),
                         QStringLiteral("entete\t%1").arg(t.ligneEntete + 1)};
    {
        // One field for each Champ, as name=letters. A column the table lacks keeps its field with
        // nothing after the equals sign.
        QStringList colonnes = {QStringLiteral("colonnes")};
        for (int i = 0; i < nombreChamps; ++i)
            colonnes.append(nomChamp(Champ(i)) + u'=' + (t.colonnes[size_t(i)] >= 0 ? nomColonne(t.colonnes[size_t(i)]) : QString()));
        carte.append(colonnes.join(u'\t'));
    }
    // Gives an empty text when the table has no such column, so the article's line keeps the same
    // number of fields.
    const auto cellule = [&](Champ champ, int ligne) {
        return t.colonne(champ) >= 0 ? referenceCellule(ligne, t.colonne(champ)) : QString();
    };

    SqlConnection c;
    c.open(QDir(dossier).filePath(tableImportee + QLatin1String(EdbDatabase::TableExtension)), false);
    // Annulation thrown in this block leaves through ecrireDevis to importer, past the writing of
    // the map.
    c.transaction([&] {
        Redacteur r(c);
        // Header row: the contractor may choose VAT categories (3) and add rows (Retenue).
        r.ligne({{QStringLiteral("Libelle"), QStringLiteral("Entête du devis")}, {QStringLiteral("TauxTVA"), 3},
                 {QStringLiteral("Retenue"), true}, {QStringLiteral("Lot"), lotBase}});
        // A sheet without a title takes the file's name without its extension.
        const QString titre = a.titre.isEmpty() ? QFileInfo(chemin).completeBaseName().simplified() : a.titre;
        const QString titreCoupe = libelleCoupe(titre);
        // The whole title goes to Desc only when the label had to be cut; otherwise Desc would
        // repeat the label.
        r.ligne({{QStringLiteral("Libelle"), titreCoupe}, {QStringLiteral("Lot"), lotBase},
                 {QStringLiteral("Desc"), titreCoupe.size() < titre.size() ? QVariant(titre) : QVariant()}});
        // Counts the articles alone, so chapters, texts and totals leave no gap in their
        // numbering.
        int article = 0;
        const qint64 total = a.lignes.size();
        for (qint64 i = 0; i < total; ++i) {
            // Asked every 256 rows, the first time before any of them is written: 600 rows give
            // calls at 0, 256 and 512, then the closing call at 600.
            if (progression && i % 256 == 0 && !progression(i, total))
                throw Annulation{};
            const Ligne& l = a.lignes[i];
            QVariantMap v = {{QStringLiteral("Libelle"), texteOuNull(l.libelle)}, {QStringLiteral("Lot"), lotVariante(l.variante)},
                             {QStringLiteral("Desc"), texteOuNull(l.description)}, {QStringLiteral("Code"), texteOuNull(l.code)}};
            switch (l.genre) {
            case Genre::Masquee:
                // Goes on to the next source row, not just out of the switch: a hidden row is not
                // written and uses up no row number.
                continue;
            case Genre::Article: {
                // The first article is DPGF000001. The same identifier goes into the table and
                // into the map, and it is what ties an article of the quote to its row in the
                // sheet.
                const QString metre = QStringLiteral("DPGF%1").arg(++article, 6, 10, QLatin1Char('0'));
                v.insert(QStringLiteral("Ref"), QStringLiteral("A"));
                v.insert(QStringLiteral("Unite"), l.unite);
                // A missing quantity stays NULL, which keeps it distinct from a quantity of zero.
                v.insert(QStringLiteral("Q"), l.quantite ? QVariant(l.quantite->versDouble()) : QVariant());
                v.insert(QStringLiteral("MetreA"), metre);
                v.insert(QStringLiteral("TauxTVA"), 0);
                v.insert(QStringLiteral("TVA"), 20.0);
                // The row is written from 1: a ligneSource of 11 becomes 12. The map takes the
                // code as the sheet has it, tabs and line breaks aside, while the table takes
                // l.code.
                carte.append(QStringList{QStringLiteral("article"), metre, QString::number(l.ligneSource + 1),
                                         sansTabulation(l.codeSource), cellule(Champ::Prix, l.ligneSource),
                                         cellule(Champ::Montant, l.ligneSource)}
                                 .join(u'\t'));
                break;
            }
            case Genre::Chapitre:
                v.insert(QStringLiteral("Ref"), QStringLiteral("C"));
                break;
            case Genre::Texte:
                break;
            case Genre::EnteteVariante:
                v.insert(QStringLiteral("Ref"), QStringLiteral("V"));
                break;
            case Genre::TotalVariante:
                v.insert(QStringLiteral("Ref"), QStringLiteral("v"));
                break;
            case Genre::TotalLot:
                v.insert(QStringLiteral("Ref"), QStringLiteral("T"));
                // Replaces the label set from the sheet: the total row carries TOTAL and the
                // quote's title. It is cut again because the prefix makes the text longer.
                v.insert(QStringLiteral("Libelle"), libelleCoupe(QStringLiteral("TOTAL ") + titreCoupe));
                break;
            }
            r.ligne(v);
        }
        // The last chance to cancel, while the block has not ended yet.
        if (progression && !progression(total, total))
            throw Annulation{};
    });
    // Closed here because importer renames the folder next, and Windows refuses to rename a folder
    // while a file in it is open.
    c.close();
    if (!remplacerFichier(QDir(dossier).filePath(nomCarteSource()), (carte.join(u'\n') + u'\n').toUtf8()))
        throw ErreurDpgf(QStringLiteral("Impossible d'écrire la carte de la source dans « %1 ».").arg(QDir::toNativeSeparators(dossier)));
}

QString montre(const QString& chemin)
{
    return QDir::toNativeSeparators(chemin);
}

}  // namespace

QString nomCarteSource()
{
    return QStringLiteral("DPGF-source.tsv");
}

// The complete base name stops at the last dot, so "Lot 3*a.v2.xlsx" gives "Lot 3_a.v2". Control
// characters become underscores too, before runs of blanks are reduced to one.
QString nomDevisImporte(const QString& chemin)
{
    QString nom = QFileInfo(chemin).completeBaseName();
    for (QChar& c : nom) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = u'_';
    }
    nom = nom.simplified();
    // A name starting with a dot would be hidden, and ".~" folders are the program's own.
    while (nom.startsWith(u'.'))
        nom.remove(0, 1);
    // A name with nothing left, as for a file called ".xlsx", falls back to DPGF. The cut at 120
    // characters bounds the folder's name.
    return nom.isEmpty() ? QStringLiteral("DPGF") : nom.left(120);
}

// Uses the same reading and table search as importer, so the same file and choice show the table
// that would be imported. A row count of zero or less is raised to 1.
Apercu apercu(const QString& chemin, const Choix& choix, int lignes)
{
    Apercu p;
    const Classeur classeur = lireClasseur(chemin, &p.format);
    for (const Feuille& f : classeur.feuilles)
        p.feuilles.append(f.nom);
    p.analyse = analyser(classeur, trouverTableau(classeur, choix), std::max(1, lignes));
    return p;
}

// The result starts as Annule and becomes Importe only at the end, so the early returns need not
// set it. The counts of articles and variants are filled in even when the import is then
// cancelled.
Resultat importer(DevisCourant& devis, const QString& chemin, const Choix& choix, std::optional<bool> ecraser,
                  const Progression& progression)
{
    // Every check before anything is written.
    const Analyse a = [&] {
        // The workbook lives only inside this lambda, so its memory is released before the writing
        // starts.
        const Classeur classeur = lireClasseur(chemin);
        return analyser(classeur, trouverTableau(classeur, choix));
    }();
    Resultat resultat;
    resultat.articles = a.articles;
    resultat.variantes = a.variantes;

    const QString magasin = QDir::cleanPath(devis.Dir.Rep().Devis);
    const QString nom = nomDevisImporte(chemin);
    const QString dossier = magasin + u'/' + nom;
    // An empty store path is refused before mkpath runs; otherwise the quote folder would land at
    // the root of the disk.
    if (magasin.isEmpty() || !QDir().mkpath(magasin))
        throw ErreurDpgf(QStringLiteral("Impossible de créer le magasin des devis « %1 ».").arg(montre(magasin)));
    if (QFileInfo::exists(dossier) && !QFileInfo(dossier).isDir())
        throw ErreurDpgf(QStringLiteral("Un fichier porte déjà le nom du dossier du devis « %1 ».").arg(montre(dossier)));

    // Written in a folder of the store, so that putting it in place is a rename.
    QTemporaryDir provisoire(magasin + QStringLiteral("/.~dpgf-XXXXXX"));
    if (!provisoire.isValid())
        throw ErreurDpgf(QStringLiteral("Impossible de créer un dossier provisoire dans « %1 ».").arg(montre(magasin)));
    // The copy keeps the imported file's name unless it clashes: "d0.xlsx" starts with "D0." when
    // case is ignored, so it becomes "Source-d0.xlsx".
    QString copie = QFileInfo(chemin).fileName();
    // A copy named like the quote's own files would travel in the answer archive.
    if (copie.startsWith(tableImportee + u'.', Qt::CaseInsensitive) || copie.endsWith(QLatin1String(".EDBCat"), Qt::CaseInsensitive)
        || copie == nomCarteSource())
        copie.prepend(QStringLiteral("Source-"));
    try {
        ecrireDevis(provisoire.path(), devis.signature(), chemin, copie, a, progression);
    } catch (const Annulation&) {
        // Leaving the function destroys provisoire, which removes the temporary folder and what
        // was written in it.
        return resultat;
    } catch (const ErreurZav& e) {
        // Callers are promised ErreurDpgf, so the error from the writing is converted and its
        // message kept.
        throw ErreurDpgf(QStringLiteral("Le devis n'a pas pu être écrit : %1").arg(e.message()));
    }
    if (!QFile::copy(chemin, QDir(provisoire.path()).filePath(copie)))
        throw ErreurDpgf(QStringLiteral("Impossible de copier « %1 » dans le dossier du devis.").arg(montre(chemin)));

    if (QFileInfo(dossier).isDir()) {
        // Asked once the new folder is complete. A caller that passes a value for ecraser gets no
        // dialog.
        const bool oui = ecraser ? *ecraser
                                 : devis.dialogs.question(QStringLiteral("Le repertoire ") + nom
                                                          + QStringLiteral(" existe déjà !\nVoulez-vous écraser les données "
                                                                           "comprises dans ce repertoire ?"));
        if (!oui)
            return resultat;
    }

    // The quote attached so far lets go of its files (it may be the one replaced); every
    // failure from here on attaches it again.
    const bool connectee = devis.liberer();
    // Read before nommerDevis changes the settings, as it is what the failures below put back.
    const DevisCourant::Identite ancienne = DevisCourant::identiteParametres();
    // The settings are written before any folder moves, so a refusal here only needs the quote
    // connected again.
    if (!DevisCourant::nommerDevis({dossier, tableImportee}, ancienne)) {
        devis.reconnecter(connectee);
        throw ErreurDpgf(messageEcritureParametres(cheminIniProgramme()));
    }
    // The folder replaced whole: what an earlier import left is set aside, then removed.
    QString ecarte;
    if (QFileInfo(dossier).isDir()) {
        QTemporaryDir place(magasin + QStringLiteral("/.~ancien-XXXXXX"));
        ecarte = place.path();
        place.remove();
        if (ecarte.isEmpty() || !QDir().rename(dossier, ecarte)) {
            DevisCourant::nommerDevis(ancienne, ancienne);
            devis.reconnecter(connectee);
            throw ErreurDpgf(QStringLiteral("Le dossier « %1 » ne peut pas être remplacé (un fichier y est-il ouvert ?).").arg(montre(dossier)));
        }
    }
    if (!QDir().rename(provisoire.path(), dossier)) {
        if (!ecarte.isEmpty())
            QDir().rename(ecarte, dossier);
        DevisCourant::nommerDevis(ancienne, ancienne);
        devis.reconnecter(connectee);
        throw ErreurDpgf(QStringLiteral("Le dossier du devis « %1 » ne peut pas être créé.").arg(montre(dossier)));
    }
    // The folder has left its temporary path, so provisoire has nothing left to remove.
    provisoire.setAutoRemove(false);
    if (!ecarte.isEmpty())
        QDir(ecarte).removeRecursively();

    devis.attacherAutreDevis(nom);
    resultat.issue = Resultat::Issue::Importe;
    resultat.dossier = dossier;
    return resultat;
}

}  // namespace Dpgf
