// Prices written back into an OpenDocument workbook (.ods): content.xml edited in place (runs
// of repeated rows and cells split where a cell changes, the cached results of every formula
// dropped, the added articles in a new table); every other entry copied as it is stored, the
// "mimetype" first and uncompressed as it came.
#include "dpgf/ReportDpgf.h"
#include "dpgf/ReportXml.h"

#include "platform/ZipArchive.h"

#include <QMap>
#include <QSet>

namespace Dpgf {

using namespace ReportXml;

namespace {

// Elements and attributes are recognised by these namespace URIs, since a workbook may bind them
// to other prefixes than the usual ones.
const QLatin1StringView nsTable("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QLatin1StringView nsOffice("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QLatin1StringView nsTexte("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QLatin1StringView nsCalcext("urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");

// Row -> column -> the number's text.
using Cibles = QMap<qint64, QMap<qint64, QByteArray>>;

// The prefixes of content.xml, with their colon. Text and calcext may lack a declaration on
// the document element: the elements written then declare their own.
struct Prefixes {
    // Each prefix is ready to be put straight before a local name; it is empty when the namespace
    // is the default one.
    QByteArray table, office, texte, calcext;
    // Repeated on every paragraph written; the text elements inside that paragraph inherit it.
    QByteArray declarationTexte;   // " xmlns:text=..." when the document element has none
    bool avecCalcext = false;

    // `contenu` goes in as it is, so it must already be escaped XML.
    QByteArray paragraphe(QByteArrayView contenu) const
    {
        return '<' + texte + 'p' + declarationTexte + '>' + contenu.toByteArray() + "</" + texte + "p>";
    }
    // The attributes of a number's value.
    QByteArray valeurNombre(const QByteArray& nombre) const
    {
        // Starts with a blank, so that it can follow a tag's name or its last attribute directly.
        QByteArray t = ' ' + office + "value-type=\"float\" " + office + "value=\"" + nombre + '"';
        if (avecCalcext)
            t += ' ' + calcext + "value-type=\"float\"";
        return t;
    }
};

// A cell's text as ODF paragraphs: a line each, runs of blanks and tabs kept.
QByteArray paragraphes(const Prefixes& p, const QString& texte)
{
    // An empty text still gives one empty paragraph, and an empty line between two others gives
    // its own. Example: "a", two blanks, "b" becomes a, one plain blank, one blank element, b; two
    // blanks at the start of a line become a single element with a count of 2.
    QByteArray t;
    for (const QString& ligne : texte.split(u'\n')) {
        QByteArray c;
        qsizetype i = 0;
        while (i < ligne.size()) {
            if (ligne[i] == u'\t') {
                c += '<' + p.texte + "tab/>";
                ++i;
            } else if (ligne[i] == u' ') {
                qsizetype n = 0;
                while (i < ligne.size() && ligne[i] == u' ') {
                    ++n;
                    ++i;
                }
                // Blanks in a row fold into one, and a paragraph's first ones go: spell them.
                const bool debut = c.isEmpty();
                // Away from the start of the line the first blank of a run can stay a plain
                // character, and only the others need the element. At the start all of them do.
                if (!debut) {
                    c += ' ';
                    --n;
                }
                if (n > 0)
                    c += '<' + p.texte + "s" + (n > 1 ? " " + p.texte + "c=\"" + QByteArray::number(n) + '"' : QByteArray()) + "/>";
            } else {
                const qsizetype debut = i;
                while (i < ligne.size() && ligne[i] != u' ' && ligne[i] != u'\t')
                    ++i;
                c += echapper(QStringView(ligne).mid(debut, i - debut));
            }
        }
        t += p.paragraphe(c);
    }
    return t;
}

// How many rows or columns one element stands for. An absent, unreadable, zero or negative value
// counts as 1, so the row and column counters always move forward; the cap at 2^40 keeps the
// additions made with it far from the limit of qint64.
qint64 repetition(const Lecteur& x, QLatin1StringView attribut)
{
    bool ok = false;
    const qlonglong n = x.attribut(attribut).toLongLong(&ok);
    return ok && n > 1 ? std::min<qlonglong>(n, 1LL << 40) : 1;
}

// A cell as read: where its bytes lie, what to drop from it when it is rewritten.
struct CelluleLue {
    // Offsets in the source: the start tag is [debut, finBalise), the whole element [debut, fin).
    qsizetype debut = 0, finBalise = 0, fin = 0;
    bool vide = false, couverte = false, formule = false;
    qint64 repetee = 1;
    // Kept as spelt in the source, prefix included, because they are later removed from the tag by
    // that spelling.
    QList<QByteArray> attributsValeur;   // qualified names of its value's attributes
    QList<std::pair<qsizetype, qsizetype>> paragraphes;   // its text:p and text:h children
};

// Builds the new bytes of cells and rows from what was read of them. It changes no state: the same
// row can be produced several times, with or without numbers, when a repeated run is split.
class Edition {
public:
    // Both arguments are held by reference and must outlive the object; the prefixes must be
    // filled in before any method is called.
    Edition(const QByteArray& xml, const Prefixes& p) : m_xml(xml), m_p(p) {}

    // The cell's bytes, its value dropped when it holds a formula, `repetee` times (-1: as it was).
    QByteArray cellule(const CelluleLue& c, qint64 repetee) const
    {
        // The common case: no formula and no new count, so the source bytes come back untouched.
        if (!c.formule && repetee < 0)
            return m_xml.mid(c.debut, c.fin - c.debut);
        // Only the start tag is parsed and written again, which keeps the style and the attributes
        // not named here.
        Balise b(tranche(m_xml, c.debut, c.finBalise - c.debut));
        if (repetee >= 0)
            poserRepetition(b, m_p.table + "number-columns-repeated", repetee);
        if (!c.formule)
            return b.texte(c.vide) + (c.vide ? QByteArray() : m_xml.mid(c.finBalise, c.fin - c.finBalise));
        // The formula attribute itself stays. With its value and its displayed text gone, there is
        // no old result left to show, and the cell has to be computed.
        for (const QByteArray& a : c.attributsValeur)
            b.retirer(a);
        return b.texte(c.vide) + (c.vide ? QByteArray() : sansParagraphes(c));
    }

    // The cell holding the number now, its style and other attributes kept.
    QByteArray celluleNombre(const CelluleLue& c, const QByteArray& nombre) const
    {
        // Value, formula and repetition all go: the number replaces the first two, and it belongs
        // to one column only, even if the cell read stood for several.
        Balise b(tranche(m_xml, c.debut, c.finBalise - c.debut));
        for (const QByteArray& a : c.attributsValeur)
            b.retirer(a);
        b.retirer(m_p.table + "formula");
        b.retirer(m_p.table + "number-columns-repeated");
        QByteArray t = b.texte(false);
        t.insert(t.size() - 1, m_p.valeurNombre(nombre));
        // Its comment stays; the text shown is the number's.
        const QByteArray reste = c.vide ? QByteArray() : sansParagraphes(c);
        // What is left of the content ends with the cell's own end tag. It is cut off here so that
        // the new paragraph goes inside the cell, then written again. For an empty element the
        // search gives -1, and nothing is kept.
        const qsizetype finReste = reste.lastIndexOf("</");
        return t + reste.left(std::max<qsizetype>(finReste, 0)) + m_p.paragraphe(nombre) + "</" + m_p.table + "table-cell>";
    }

    // For a column past the cells the row had: there is no source cell to take a style from.
    QByteArray celluleNouvelle(const QByteArray& nombre) const
    {
        return '<' + m_p.table + "table-cell" + m_p.valeurNombre(nombre) + '>' + m_p.paragraphe(nombre) + "</" + m_p.table
               + "table-cell>";
    }
    QByteArray cellulesVides(qint64 n) const
    {
        return '<' + m_p.table + "table-cell"
               + (n > 1 ? ' ' + m_p.table + "number-columns-repeated=\"" + QByteArray::number(n) + '"' : QByteArray()) + "/>";
    }

    // The row's content, cells from `premiere` (the bytes of the row between its tags), with
    // the numbers of `cibles` set.
    QByteArray contenuLigne(const QList<CelluleLue>& cellules, qsizetype debut, qsizetype fin,
                            const QMap<qint64, QByteArray>* cibles) const
    {
        // Two cursors advance together: `position` in the source bytes and `colonne` in the sheet.
        // Bytes lying between two cells, such as line breaks, are copied as they are. The targets
        // are sorted by column, so a single pass over both lists is enough.
        QByteArray t;
        qsizetype position = debut;
        qint64 colonne = 0;
        // Without targets both iterators are equal, which the tests below read as "none left". The
        // row is then copied with only its formula results dropped.
        auto cible = cibles ? cibles->cbegin() : QMap<qint64, QByteArray>::const_iterator();
        const auto finCibles = cibles ? cibles->cend() : cible;
        for (const CelluleLue& c : cellules) {
            t += tranche(m_xml, position, c.debut - position);
            position = c.fin;
            const qint64 finColonnes = colonne + c.repetee;
            // The next target lies past this cell's run, or the run cannot receive one: the cell
            // is written whole, with its repetition unchanged.
            if (cible == finCibles || cible.key() >= finColonnes || c.couverte) {
                // A merged block's covered cell is never a target: it keeps what it has.
                while (c.couverte && cible != finCibles && cible.key() < finColonnes)
                    ++cible;
                t += cellule(c, -1);
                colonne = finColonnes;
                continue;
            }
            // Splits a repeated run around its targets. Example: a cell standing for columns 2 to
            // 6 with targets 3 and 6 gives one copy for column 2, the number in 3, a copy repeated
            // twice for 4 and 5, then the number in 6 and nothing after it.
            while (cible != finCibles && cible.key() < finColonnes) {
                if (cible.key() > colonne)
                    t += cellule(c, cible.key() - colonne);
                t += celluleNombre(c, *cible);
                colonne = cible.key() + 1;
                ++cible;
            }
            if (colonne < finColonnes)
                t += cellule(c, finColonnes - colonne);
            colonne = finColonnes;
        }
        t += tranche(m_xml, position, fin - position);
        // Targets beyond the last cell of the row. With three cells read and a target in column 5,
        // an empty cell repeated twice fills columns 3 and 4, so that the number falls in the
        // right place.
        for (; cible != finCibles; ++cible) {
            if (cible.key() > colonne)
                t += cellulesVides(cible.key() - colonne);
            t += celluleNouvelle(*cible);
            colonne = cible.key() + 1;
        }
        return t;
    }

    // A count of 1 is written by leaving the attribute out, which also clears the old count from a
    // piece split off a longer run.
    static void poserRepetition(Balise& b, const QByteArray& attribut, qint64 n)
    {
        if (n > 1)
            b.poser(attribut, QByteArray::number(n));
        else
            b.retirer(attribut);
    }

private:
    // The cell's content without its paragraphs, its end tag included.
    QByteArray sansParagraphes(const CelluleLue& c) const
    {
        // The paragraphs were recorded in document order, so the stretches between them can be
        // copied in one forward pass. The cell must not be an empty element, as it has no content
        // to walk through.
        QByteArray t;
        qsizetype position = c.finBalise;
        for (const auto& [debut, fin] : c.paragraphes) {
            t += tranche(m_xml, position, debut - position);
            position = fin;
        }
        t += tranche(m_xml, position, c.fin - position);
        return t;
    }

    const QByteArray& m_xml;
    const Prefixes& m_p;
};

bool estCellule(const Lecteur& x)
{
    return x.namespaceUri() == nsTable && (x.name() == u"table-cell" || x.name() == u"covered-table-cell");
}

// content.xml edited; `nomAjouts` the name of the new table (empty: none).
QByteArray modifierContenu(const QByteArray& xml, const Report& report, const QString& nomAjoutsVoulu)
{
    // One forward pass over the XML. Unchanged stretches are copied from the source and the
    // rewritten rows put between them, so every edit must come in increasing order of position.
    const QString partie = QStringLiteral("content.xml");
    Lecteur x(xml, partie);
    Montage m(xml);
    Prefixes p;
    Cibles cibles;
    // The maps sort the numbers by row, then by column, the order in which the sheet is read. If a
    // cell were given twice, the last number would win.
    for (const NombreEcrit& n : report.nombres) {
        if (n.ligne < 0 || n.colonne < 0)
            throw ErreurDpgf(QStringLiteral("La cellule de ligne %1, colonne %2 est hors de la feuille.").arg(n.ligne + 1).arg(n.colonne + 1));
        cibles[n.ligne][n.colonne] = texteNombre(n.valeur);
    }
    // Created at the document element, since the prefixes it needs are known only there.
    std::optional<Edition> edition;

    bool tableTrouvee = false;
    // `profondeur` counts the open elements. Any branch that consumes an element's end itself must
    // take one off, or the tests on depth below would fail for the rest of the file.
    int profondeur = 0, profondeurClasseur = -1;
    qsizetype finDerniereTable = -1;
    // Sheet names folded in case, to find a free name for the added sheet.
    QSet<QString> noms;
    bool dansTable = false, tableCible = false;
    qint64 ligne = 0;
    qsizetype finDerniereLigne = -1, finColonnes = -1;
    Cibles::const_iterator ligneCible;

    // Rows the sheet does not have yet, for targets past its last one. Example: with `ligne` at 10
    // and a target in row 12, one empty row repeated twice stands for rows 10 and 11, then comes
    // row 12 with its number. The empty byte range given to `contenuLigne` means that nothing is
    // copied from the source.
    const auto lignesNouvelles = [&](qint64 avant) {
        QByteArray t;
        for (; ligneCible != cibles.cend() && ligneCible.key() < avant; ++ligneCible) {
            if (ligneCible.key() > ligne)
                t += '<' + p.table + "table-row " + p.table + "number-rows-repeated=\"" + QByteArray::number(ligneCible.key() - ligne)
                     + "\">" + edition->cellulesVides(1) + "</" + p.table + "table-row>";
            t += '<' + p.table + "table-row>" + edition->contenuLigne({}, 0, 0, &*ligneCible) + "</" + p.table + "table-row>";
            ligne = ligneCible.key() + 1;
        }
        return t;
    };

    while (x.suivant()) {
        if (x.isEndElement()) {
            --profondeur;
            // The depth has already been lowered, so a sheet's end is seen at the depth of the
            // spreadsheet element; a table nested deeper does not match.
            if (dansTable && profondeur == profondeurClasseur && x.name() == u"table") {
                dansTable = false;
                finDerniereTable = x.fin();
                if (tableCible && ligneCible != cibles.cend()) {
                    // New rows go right after the last row, or after the columns if there is no
                    // row, or else just before the sheet's end tag. Anything that follows the rows
                    // in the sheet thus stays after them.
                    const qsizetype ici = finDerniereLigne >= 0 ? finDerniereLigne : finColonnes >= 0 ? finColonnes : x.debut();
                    m.copierJusqua(ici);
                    m.ajouter(lignesNouvelles(std::numeric_limits<qint64>::max()));
                }
                tableCible = false;
            }
            if (profondeur == profondeurClasseur - 1)
                profondeurClasseur = -1;   // past office:spreadsheet
            continue;
        }
        if (!x.isStartElement())
            continue;
        ++profondeur;
        if (profondeur == 1) {
            const auto table = x.prefixeDe(nsTable), office = x.prefixeDe(nsOffice), texte = x.prefixeDe(nsTexte),
                       calcext = x.prefixeDe(nsCalcext);
            // Without these two namespaces no sheet or value could be recognised or written, so
            // the file is refused.
            if (!table || !office)
                x.endommage(QStringLiteral("les espaces de noms d'OpenDocument n'y sont pas déclarés"));
            const auto avecDeuxPoints = [](const QByteArray& q) { return q.isEmpty() ? q : q + ':'; };
            p.table = avecDeuxPoints(*table);
            p.office = avecDeuxPoints(*office);
            // Unlike the two above, a missing text namespace can be made good: the usual prefix is
            // used and declared on each paragraph.
            p.texte = texte ? avecDeuxPoints(*texte) : QByteArrayLiteral("text:");
            if (!texte)
                p.declarationTexte = " xmlns:text=\"" + QByteArray(nsTexte.data(), nsTexte.size()) + '"';
            // An attribute without a prefix belongs to no namespace, so a default declaration is
            // of no use here and the attribute is left out.
            p.avecCalcext = calcext && !calcext->isEmpty();
            p.calcext = p.avecCalcext ? avecDeuxPoints(*calcext) : QByteArray();
            edition.emplace(xml, p);
            continue;
        }
        if (x.name() == u"spreadsheet" && x.namespaceUri() == nsOffice && profondeurClasseur < 0) {
            profondeurClasseur = profondeur;
            continue;
        }
        // Only direct children of the spreadsheet element are sheets.
        if (profondeur == profondeurClasseur + 1 && x.name() == u"table" && x.namespaceUri() == nsTable) {
            const QString nom = x.attribut(QLatin1StringView("name")).toString();
            noms.insert(nom.toCaseFolded());
            dansTable = true;
            // The name must match exactly, and only the first sheet bearing it receives the
            // numbers. The other sheets are still read, as their formulas may depend on those
            // numbers.
            tableCible = !tableTrouvee && nom == report.feuille;
            tableTrouvee = tableTrouvee || tableCible;
            ligne = 0;
            finDerniereLigne = finColonnes = -1;
            ligneCible = cibles.cbegin();
            continue;
        }
        if (!dansTable || x.namespaceUri() != nsTable)
            continue;
        if (x.name() == u"table-column" || x.name() == u"table-columns" || x.name() == u"table-column-group"
            || x.name() == u"table-header-columns") {
            // Skipping reads the element's end too, so the depth raised above is taken back at
            // once.
            x.sauterElement();
            --profondeur;
            finColonnes = x.fin();
            continue;
        }
        // Row groups and header rows are simply entered: the rows inside them arrive here in turn
        // and continue the same row count.
        if (x.name() != u"table-row")
            continue;

        // A row: its cells read, then written again where they change.
        const qsizetype debutLigne = x.debut(), finBaliseLigne = x.fin();
        const bool ligneVide = x.vide();
        const qint64 repetee = repetition(x, QLatin1StringView("number-rows-repeated"));
        QList<CelluleLue> cellules;
        bool formules = false;
        qsizetype debutFinLigne = finBaliseLigne;
        int profondeurLigne = 1;
        // Cells and skipped elements consume their own end tags below, so the only end seen here
        // is the row's.
        while (profondeurLigne > 0 && x.suivant()) {
            if (x.isEndElement()) {
                if (--profondeurLigne == 0)
                    debutFinLigne = x.debut();
                continue;
            }
            if (!x.isStartElement())
                continue;
            // Not recorded as a cell; its bytes lie between two cells and are copied with that
            // stretch.
            if (!estCellule(x)) {
                x.sauterElement();
                continue;
            }
            CelluleLue c;
            c.debut = x.debut();
            c.finBalise = x.fin();
            c.vide = x.vide();
            c.couverte = x.name() == u"covered-table-cell";
            c.repetee = repetition(x, QLatin1StringView("number-columns-repeated"));
            for (const QXmlStreamAttribute& a : x.attributes()) {
                if (a.namespaceUri() == nsTable && a.name() == u"formula") {
                    c.formule = true;
                } else if ((a.namespaceUri() == nsOffice
                            && (a.name() == u"value-type" || a.name() == u"value" || a.name() == u"date-value"
                                || a.name() == u"time-value" || a.name() == u"boolean-value" || a.name() == u"string-value"
                                || a.name() == u"currency"))
                           || (a.namespaceUri() == nsCalcext && a.name() == u"value-type")) {
                    c.attributsValeur.append(a.qualifiedName().toUtf8());
                }
            }
            // One formula is enough for the row to be rewritten, with or without a target, and on
            // any sheet.
            formules = formules || c.formule;
            // Its children: the paragraphs of its text, a comment.
            while (x.suivant() && !x.isEndElement()) {
                if (!x.isStartElement())
                    continue;
                const bool paragraphe = x.namespaceUri() == nsTexte && (x.name() == u"p" || x.name() == u"h");
                // Noted before the skip, after which the reader stands on the child's end. As
                // children are skipped whole, the first end met by the loop is the cell's own.
                const qsizetype debut = x.debut();
                x.sauterElement();
                if (paragraphe)
                    c.paragraphes.append({debut, x.fin()});
            }
            c.fin = x.fin();
            cellules.append(std::move(c));
        }
        --profondeur;   // the row's end was read above
        const qsizetype finLigne = x.fin();
        finDerniereLigne = finLigne;
        const qint64 finRangee = ligne + repetee;

        const bool cible = tableCible && ligneCible != cibles.cend() && ligneCible.key() < finRangee;
        // Nothing to change: the row is left to the next copy of source bytes, and only the row
        // counter moves.
        if (!cible && !formules) {
            ligne = finRangee;
            continue;
        }
        m.copierJusqua(debutLigne);
        m.sauterA(finLigne);
        // Writes the row read, standing for `n` rows. An empty row element must be opened when it
        // receives numbers, since cells have to be created inside it.
        const auto rangee = [&](qint64 n, const QMap<qint64, QByteArray>* ciblesLigne) {
            Balise b(tranche(xml, debutLigne, finBaliseLigne - debutLigne));
            Edition::poserRepetition(b, p.table + "number-rows-repeated", n);
            if (ligneVide && !ciblesLigne)
                return b.texte(true);
            return b.texte(false) + edition->contenuLigne(cellules, finBaliseLigne, debutFinLigne, ciblesLigne) + "</"
                   + p.table + "table-row>";
        };
        // Splits a repeated row as cells are split. Example: an element standing for rows 4 to 13
        // with a target in row 6 gives a copy repeated twice, row 6 with its number, then a copy
        // repeated 7 times.
        while (cible && ligneCible != cibles.cend() && ligneCible.key() < finRangee) {
            if (ligneCible.key() > ligne)
                m.ajouter(rangee(ligneCible.key() - ligne, nullptr));
            m.ajouter(rangee(1, &*ligneCible));
            ligne = ligneCible.key() + 1;
            ++ligneCible;
        }
        // The rest of the run, or all of it when the row is rewritten only for its formulas; its
        // count is then unchanged.
        if (ligne < finRangee)
            m.ajouter(rangee(finRangee - ligne, nullptr));
        ligne = finRangee;
    }

    // Known only once the whole file has been read. The edited text is dropped, and the caller
    // gets the error instead of a workbook without its prices.
    if (!tableTrouvee)
        throw ErreurDpgf(QStringLiteral("Le classeur d'origine n'a pas de feuille « %1 ».").arg(report.feuille));

    if (!nomAjoutsVoulu.isEmpty()) {
        if (finDerniereTable < 0)
            x.endommage(QStringLiteral("il n'a aucune feuille"));
        QString nom = nomAjoutsVoulu;
        // If the name is taken, whatever its case, "(2)" is tried, then "(3)", until one is free.
        for (int i = 2; noms.contains(nom.toCaseFolded()); ++i)
            nom = QStringLiteral("%1 (%2)").arg(nomAjoutsVoulu).arg(i);
        // As wide as the longest row, and at least one column even when all rows are empty.
        qsizetype colonnes = 1;
        for (const QList<CelluleAjoutee>& l : report.ajoutes)
            colonnes = std::max(colonnes, l.size());
        QByteArray t = '<' + p.table + "table " + p.table + "name=\"" + echapper(nom) + "\"><" + p.table + "table-column"
                       + (colonnes > 1 ? ' ' + p.table + "number-columns-repeated=\"" + QByteArray::number(colonnes) + '"' : QByteArray())
                       + "/>";
        for (const QList<CelluleAjoutee>& l : report.ajoutes) {
            t += '<' + p.table + "table-row>";
            for (const CelluleAjoutee& c : l) {
                if (c.nombre) {
                    t += edition->celluleNouvelle(texteNombre(*c.nombre));
                } else if (c.texte.isEmpty()) {
                    t += edition->cellulesVides(1);
                } else {
                    t += '<' + p.table + "table-cell " + p.office + "value-type=\"string\""
                         + (p.avecCalcext ? ' ' + p.calcext + "value-type=\"string\"" : QByteArray()) + '>' + paragraphes(p, c.texte)
                         + "</" + p.table + "table-cell>";
                }
            }
            // A row without cells still gets an empty one, as a table row has to contain at least
            // one.
            if (l.isEmpty())
                t += edition->cellulesVides(1);
            t += "</" + p.table + "table-row>";
        }
        t += "</" + p.table + "table>";
        // This comes last because the new sheet lies after every edited row. Right behind the last
        // sheet, it stays inside the spreadsheet element and before whatever follows the sheets
        // there.
        m.copierJusqua(finDerniereTable);
        m.ajouter(t);
    }
    return m.resultat();
}

QByteArray reporter(const QByteArray& source, const Report& report)
{
    ZipArchive zip;
    ouvrir(zip, source);
    Parties parties(zip);
    const QString contenu = QStringLiteral("content.xml");
    if (!parties.contient(contenu))
        throw ErreurDpgf(QStringLiteral("Le classeur d'origine n'est pas un classeur .ods."));
    // In a password-protected workbook the manifest stays readable while the content is encrypted.
    // Checking it first gives the user a message they can act on rather than an XML error.
    if (parties.contient(QStringLiteral("META-INF/manifest.xml"))
        && parties.lire(QStringLiteral("META-INF/manifest.xml")).contains("encryption-data"))
        throw ErreurDpgf(QStringLiteral("Le classeur d'origine est protégé par un mot de passe : enregistrez-le sans mot de passe."));
    // The only entry replaced; an error thrown while editing leaves before the archive is changed.
    zip.setEntry(contenu, modifierContenu(parties.lire(contenu), report, report.ajoutes.isEmpty() ? QString() : nomFeuilleAjouts()));
    return zip.closeToBuffer();
}

}  // namespace

QByteArray reporterOds(const QByteArray& source, const Report& report)
{
    // Archive errors are turned into the module's own type, so the caller has one kind of error to
    // handle.
    try {
        return reporter(source, report);
    } catch (const ZipError& e) {
        throw ErreurDpgf(e.message());
    }
}

}  // namespace Dpgf
