// The two zipped XML workbooks: Office Open XML (.xlsx) and OpenDocument (.ods). Their parts
// are read whole into memory within bounds, parsed with QXmlStreamReader; a document type
// declaration is refused outright (no entity is ever expanded).
#include "dpgf/LectureDpgf.h"

#include "platform/ZipArchive.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>

namespace Dpgf {

namespace {

// Gives the parts of one archive by name, under a memory budget they all share. It keeps a
// reference to the archive, which must outlive it.
class Parties {
public:
    Parties(const ZipArchive& zip, const QString& nom) : m_zip(zip), m_nom(nom)
    {
        // Each name leads to the position of its entry, the form readEntry takes. If a name occurs
        // twice, the later entry wins.
        const QList<ZipArchive::Entry> e = zip.entries();
        for (qsizetype i = 0; i < e.size(); ++i)
            m_index.insert(e.at(i).name, i);
    }
    bool contient(const QString& partie) const { return m_index.contains(partie); }
    // Empty when absent.
    QByteArray lire(const QString& partie)
    {
        const auto it = m_index.constFind(partie);
        // Parsing the empty result raises the truncated-part error, so a part that may be missing
        // has to be tested with contient first.
        if (it == m_index.cend())
            return QByteArray();
        try {
            // A part may take no more than what the earlier ones left, so many large parts cannot
            // add up past the bound.
            QByteArray d = m_zip.readEntry(*it, std::min(tailleMaxPartie, m_reste));
            m_reste -= d.size();
            return d;
        } catch (const ZipError& e) {
            throw ErreurDpgf(QStringLiteral("Le classeur « %1 » ne peut pas être lu : %2").arg(m_nom, e.message()));
        }
    }
    const QString& nom() const { return m_nom; }

private:
    const ZipArchive& m_zip;
    QString m_nom;
    QHash<QString, qsizetype> m_index;
    // What may still be unpacked for this workbook, in bytes; lire lowers it by the size of each
    // part.
    qint64 m_reste = tailleMaxPartie;
};

// A reader that refuses document type declarations and reports malformed XML in French.
class Xml : public QXmlStreamReader {
public:
    Xml(const QByteArray& d, const QString& nom, const QString& partie) : QXmlStreamReader(d), m_nom(nom), m_partie(partie) {}
    // The next token; a declaration of document type is refused.
    TokenType jeton()
    {
        // Every loop that reads tokens in this code goes through here, which is how the refusal
        // covers them all. The escapes built into XML, such as the one for an ampersand, arrive as
        // ordinary characters and pass.
        const TokenType t = readNext();
        if (t == DTD || t == EntityReference)
            throw ErreurDpgf(QStringLiteral("Le classeur « %1 » est refusé : sa partie « %2 » déclare un type de document "
                                            "(DTD), ce qu'aucun tableur n'écrit.")
                                 .arg(m_nom, m_partie));
        return t;
    }
    // The next start or end of an element; false at the end of the document.
    bool suivant()
    {
        // Text, comments and processing instructions between elements are passed over. The reader
        // is also at its end after an error, so verifier has to run before false may mean a
        // complete document.
        while (!atEnd()) {
            const TokenType t = jeton();
            if (t == StartElement || t == EndElement)
                return true;
        }
        verifier();
        return false;
    }
    void verifier() const
    {
        // Data that stops too early gets its own message: a line number and a parser error would
        // not help the user with a file cut short.
        if (hasError() && error() != PrematureEndOfDocumentError)
            throw ErreurDpgf(QStringLiteral("Le classeur « %1 » est endommagé (partie « %2 », ligne %3 : %4).")
                                 .arg(m_nom, m_partie)
                                 .arg(lineNumber())
                                 .arg(errorString()));
        if (hasError())
            throw ErreurDpgf(QStringLiteral("Le classeur « %1 » est endommagé : sa partie « %2 » est tronquée.").arg(m_nom, m_partie));
    }
    // The text of the current element and its children (a shared string's runs, a cell's
    // inline string), without phonetic runs.
    QString texteElement()
    {
        // Must be called on the element's start tag, and returns with the reader on its end tag.
        // The depth starts at 1 for that element, and the runs are joined as they come: "Bé" and
        // "ton" give "Béton".
        QString t;
        int profondeur = 1;
        while (profondeur > 0 && !atEnd()) {
            const TokenType tok = jeton();
            if (tok == StartElement) {
                ++profondeur;
                if (name() == u"rPh") {
                    // The skip also consumes the end tag of rPh, which therefore never reaches the
                    // branch below; the depth is lowered here in its place.
                    skipCurrentElement();
                    --profondeur;
                }
            } else if (tok == EndElement) {
                --profondeur;
            } else if (tok == Characters) {
                t += text();
            }
        }
        verifier();
        return t;
    }
    // An attribute by its local name, whatever its prefix ("table:visibility").
    QStringView valeurAttribut(const char* nom) const
    {
        // Only local names are compared, and the first match is returned. An absent attribute
        // gives an empty view.
        const QLatin1StringView n(nom);
        for (const QXmlStreamAttribute& a : attributes()) {
            if (a.name() == n)
                return a.value();
        }
        return QStringView();
    }
    // Returns a text of its own, which stays valid when the reader moves on.
    QString attribut(const char* nom) const { return valeurAttribut(nom).toString(); }

private:
    QString m_nom, m_partie;
};

// "B12" -> (11, 1); false when malformed.
bool lireReference(QStringView r, int* ligne, int* colonne)
{
    // Letters count in base 26 with A as 1: in "AB7", A gives 1, then B gives 1 * 26 + 2 = 28, so
    // the column is 27 and the row 6, both from 0. At most three letters are taken; a fourth would
    // fall into the row number and fail there.
    qsizetype i = 0;
    int c = 0;
    while (i < r.size() && r[i].isLetter() && i < 3) {
        c = c * 26 + (r[i].toUpper().unicode() - u'A' + 1);
        ++i;
    }
    if (i == 0 || c <= 0)
        return false;
    bool ok = false;
    const qlonglong l = r.mid(i).toLongLong(&ok);
    // Bounds the row while it is still a 64-bit number, so the conversion to int below cannot
    // overflow. The outputs are set only after every check has passed.
    if (!ok || l < 1 || l > lignesMax + 1)
        return false;
    *ligne = int(l - 1);
    *colonne = c - 1;
    return true;
}

// A single reference such as "B2" gives a zone of one cell. Corners given in reverse, as in
// "C5:A1", are refused. The zone may be partly filled when the result is false, and the caller
// then drops it.
bool lireZone(QStringView z, Fusion* f)
{
    const qsizetype deux = z.indexOf(u':');
    if (deux < 0)
        return lireReference(z, &f->ligne1, &f->colonne1) && lireReference(z, &f->ligne2, &f->colonne2);
    return lireReference(z.left(deux), &f->ligne1, &f->colonne1) && lireReference(z.mid(deux + 1), &f->ligne2, &f->colonne2)
           && f->ligne2 >= f->ligne1 && f->colonne2 >= f->colonne1;
}

// A number as XML writes it ("142.35499999999999", "1E-3"); nullopt when it is none.
std::optional<double> nombreXml(const QString& texte)
{
    bool ok = false;
    const double v = texte.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// Whether a formula's text rounds: ROUND, ROUNDUP, ROUNDDOWN, MROUND (ODF writes them
// "of:=ROUND(...)"), or a French spreadsheet's ARRONDI.
bool formuleArrondit(const QString& formule)
{
    // The word boundary and the opening parenthesis keep out longer names: "ROUND(B2*C2,2)"
    // matches, "BACKGROUND(1)" does not.
    static const QRegularExpression arrondi(QStringLiteral("\\b(M?ROUND(UP|DOWN)?|ARRONDI(\\.SUP|\\.INF)?)\\s*\\("),
                                            QRegularExpression::CaseInsensitiveOption);
    return !formule.isEmpty() && arrondi.match(formule).hasMatch();
}

// Makes a relationship's target into the name of a part in the archive. With base "xl", both
// "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml". A ".."
// that would climb above the root is ignored.
QString cheminRelatif(const QString& base, QString cible)
{
    if (cible.startsWith(u'/'))
        return cible.mid(1);
    QStringList parties = base.split(u'/', Qt::SkipEmptyParts);
    for (const QString& p : cible.split(u'/', Qt::SkipEmptyParts)) {
        if (p == u"..") {
            if (!parties.isEmpty())
                parties.removeLast();
        } else if (p != u".") {
            parties.append(p);
        }
    }
    return parties.join(u'/');
}

// ---------------------------------------------------------------------------------------
// .xlsx

void feuilleXlsx(Xml& x, Feuille& f, const QStringList& chaines)
{
    QHash<QString, bool> partagees;   // shared formulas: group -> whether it rounds
    // The last row met, from 0. Starting at -1 makes a first row that carries no number become row
    // 0.
    int ligneCourante = -1;
    while (x.suivant()) {
        if (!x.isStartElement())
            continue;
        // The name is a view into the reader, so it is compared before a branch moves the reader
        // on.
        const QStringView n = x.name();
        if (n == u"row") {
            bool ok = false;
            const int r = x.attribut("r").toInt(&ok);
            // The row attribute is optional: without it, a row follows the one before. With it,
            // the number counts from 1.
            ligneCourante = ok ? r - 1 : ligneCourante + 1;
            if (ligneCourante < 0 || ligneCourante >= lignesMax)
                throw ErreurDpgf(QStringLiteral("La feuille « %1 » a plus de %2 lignes : le fichier est trop grand pour être importé.")
                                     .arg(f.nom)
                                     .arg(lignesMax));
            // XML allows both spellings of a true boolean.
            const QString masque = x.attribut("hidden");
            if (masque == u"1" || masque == u"true")
                f.lignesMasquees.insert(ligneCourante);
        } else if (n == u"col") {
            const QString masque = x.attribut("hidden");
            if (masque == u"1" || masque == u"true") {
                // One element describes a range of columns, from 1 and with both ends included: 3
                // to 5 marks the indexes 2, 3 and 4. The upper end is cut at colonnesMax, as such
                // a range may run to the edge of the sheet.
                const int min = x.attribut("min").toInt(), max = std::min(x.attribut("max").toInt(), colonnesMax);
                for (int c = std::max(1, min); c <= max; ++c)
                    f.colonnesMasquees.insert(c - 1);
            }
        } else if (n == u"mergeCell") {
            // A merge that cannot be read is left out and the sheet still imports, whereas a
            // malformed cell reference below stops the import.
            Fusion z;
            if (lireZone(x.attribut("ref"), &z))
                f.fusions.append(z);
        } else if (n == u"c") {
            int ligne = ligneCourante, colonne = 0;
            const QString ref = x.attribut("r");
            if (!ref.isEmpty() && !lireReference(ref, &ligne, &colonne))
                throw ErreurDpgf(QStringLiteral("La feuille « %1 » est endommagée : la référence de cellule « %2 » est invalide.").arg(f.nom, ref.left(20)));
            // Reached when a cell comes before any row and carries no reference.
            if (ligne < 0)
                ligne = 0;
            const QString type = x.attribut("t");
            Cellule cell;
            QString v;
            bool aValeur = false;
            // The cell's children: <f>, <v>, <is>.
            while (x.suivant()) {
                // The children's end tags are consumed by texteElement, so the end tag that stops
                // this loop is the cell's own.
                if (x.isEndElement() && x.name() == u"c")
                    break;
                if (!x.isStartElement())
                    continue;
                if (x.name() == u"f") {
                    cell.formule = true;
                    // A shared formula's text is written once, on the first cell of its group.
                    const QString groupe = x.attribut("t") == u"shared" ? x.attribut("si") : QString();
                    const QString texte = x.texteElement();
                    // A formula with its own text is judged on it. A follower in a shared group
                    // has none and takes the group's answer: if the first cell of group 0 holds
                    // "ROUND(D5*E5,2)", the later cells of group 0 count as rounding too. A group
                    // not met before counts as not rounding.
                    if (groupe.isEmpty() || !texte.isEmpty()) {
                        cell.arrondie = formuleArrondit(texte);
                        if (!groupe.isEmpty())
                            partagees.insert(groupe, cell.arrondie);
                    } else {
                        cell.arrondie = partagees.value(groupe);
                    }
                } else if (x.name() == u"v") {
                    v = x.texteElement();
                    // An empty <v> is no stored value (what a library that cannot compute writes).
                    aValeur = !v.isEmpty();
                } else if (x.name() == u"is") {
                    cell.valeur = x.texteElement();
                }
            }
            if (aValeur) {
                // The stored value is here a position in the shared strings. One out of range
                // stops the import, as any other text would put wrong content in the quote.
                if (type == u"s") {
                    bool ok = false;
                    const int i = v.toInt(&ok);
                    if (!ok || i < 0 || i >= chaines.size())
                        throw ErreurDpgf(QStringLiteral("La feuille « %1 » est endommagée : la cellule %2 renvoie à un texte partagé qui n'existe pas.")
                                             .arg(f.nom, referenceCellule(ligne, colonne)));
                    cell.valeur = chaines.at(i);
                } else if (type == u"str" || type == u"inlineStr" || type == u"e") {
                    // Text results of formulas and error values such as #DIV/0! are kept as text.
                    cell.valeur = v;
                } else if (type == u"b") {
                    cell.valeur = v.trimmed() == u"1" ? 1.0 : 0.0;
                } else if (const auto d = nombreXml(v)) {
                    cell.valeur = *d;
                } else {
                    // An unreadable number is kept as text, so the content of the cell is not
                    // lost.
                    cell.valeur = v;
                }
            }
            // Cells that hold only formatting are left out. A formula without a stored result is
            // kept, so that the cell is still known to be computed.
            if (!cell.vide() || cell.formule)
                f.poser(ligne, colonne, cell);
        }
    }
}

// ---------------------------------------------------------------------------------------
// .ods

// A cell's text: its paragraphs one line each; <text:s text:c="n"/> blanks, <text:tab/>,
// <text:line-break/>; spans and links keep their text; annotations are left out.
QString texteCelluleOds(Xml& x)
{
    // Called on the cell's start tag, and returns with the reader past the cell's contents, on its
    // end tag. The attributes of the cell must therefore be read before this call.
    QString t;
    int profondeur = 1, paragraphes = 0;
    while (profondeur > 0 && !x.atEnd()) {
        const auto tok = x.jeton();
        if (tok == QXmlStreamReader::StartElement) {
            const QStringView n = x.name();
            if (n == u"annotation") {
                // The skip consumes the annotation's end tag, and the depth has not been raised
                // yet, so it needs no correction.
                x.skipCurrentElement();
                continue;
            }
            ++profondeur;
            if (n == u"p" || n == u"h") {
                // The break goes before each paragraph but the first, so the text does not end
                // with a stray line break.
                if (paragraphes++ > 0)
                    t += u'\n';
            } else if (n == u"s") {
                bool ok = false;
                const int c = x.attribut("c").toInt(&ok);
                // ODF writes a run of blanks as one element with a count: a count of 3 adds three
                // blanks. A missing count means one, and the upper limit keeps a huge count from
                // filling the memory.
                t += QString(ok ? std::clamp(c, 1, 1000) : 1, u' ');
            } else if (n == u"tab") {
                t += u'\t';
            } else if (n == u"line-break") {
                t += u'\n';
            }
        } else if (tok == QXmlStreamReader::EndElement) {
            --profondeur;
        } else if (tok == QXmlStreamReader::Characters) {
            t += x.text();
        }
    }
    x.verifier();
    return t;
}

// Rows and columns hidden by hand and those hidden by a filter are treated alike; any other value,
// or none, means visible.
bool visibiliteMasquee(const QString& v)
{
    return v == u"collapse" || v == u"filter";
}

// A missing, malformed, zero or negative count gives 1. The cap at 2 to the power 30 leaves room
// for the caller to add a column number in an int without overflow.
int repetition(const Xml& x, const char* attribut)
{
    bool ok = false;
    const qlonglong n = x.valeurAttribut(attribut).toLongLong(&ok);
    return ok && n > 1 ? int(std::min<qlonglong>(n, 1LL << 30)) : 1;
}

void feuilleOds(Xml& x, Feuille& f)
{
    // Called just after the start tag of a table, and returns on its end tag, so lireOds can go on
    // to the next sheet. The file gives no coordinates: both positions are kept by adding up the
    // repeat counts.
    int ligne = 0, colonneDef = 0;
    while (x.suivant()) {
        if (x.isEndElement() && x.name() == u"table")
            return;
        if (!x.isStartElement())
            continue;
        const QStringView n = x.name();
        if (n == u"table-column") {
            // A hidden declaration repeated 3 times at column 2 marks columns 2, 3 and 4.
            const int r = repetition(x, "number-columns-repeated");
            if (visibiliteMasquee(x.attribut("visibility"))) {
                for (int c = colonneDef; c < std::min(colonneDef + r, colonnesMax); ++c)
                    f.colonnesMasquees.insert(c);
            }
            // Visible columns move the position too, otherwise the hidden ones after them would be
            // marked too far to the left.
            colonneDef = int(std::min<qint64>(qint64(colonneDef) + r, colonnesMax));
        } else if (n == u"table-row") {
            // The row's attributes are read before the inner loop moves the reader on to its
            // cells.
            const int repetee = repetition(x, "number-rows-repeated");
            const bool masquee = visibiliteMasquee(x.attribut("visibility"));
            // The row's cells.
            QList<std::pair<int, Cellule>> cellules;
            int colonne = 0;
            while (x.suivant()) {
                if (x.isEndElement() && x.name() == u"table-row")
                    break;
                if (!x.isStartElement())
                    continue;
                // A covered cell lies under a merge. It takes its place in the row like another,
                // but does not open a merge of its own.
                const bool couverte = x.name() == u"covered-table-cell";
                if (x.name() != u"table-cell" && !couverte) {
                    // Skipped whole, so that nothing nested in it is taken for a cell of this row.
                    x.skipCurrentElement();
                    continue;
                }
                const int r = repetition(x, "number-columns-repeated");
                Cellule cell;
                const QString formule = x.attribut("formula");
                cell.formule = !formule.isEmpty();
                cell.arrondie = formuleArrondit(formule);
                const QString type = x.attribut("value-type");
                if (type == u"float" || type == u"percentage" || type == u"currency") {
                    // The number comes from the attribute, not from the text shown: a cell
                    // displayed as 12,35 may hold 12.345.
                    if (const auto d = nombreXml(x.attribut("value")))
                        cell.valeur = *d;
                } else if (type == u"boolean") {
                    cell.valeur = x.attribut("boolean-value") == u"true" ? 1.0 : 0.0;
                }
                const int etendueC = repetition(x, "number-columns-spanned"), etendueL = repetition(x, "number-rows-spanned");
                const QString texte = texteCelluleOds(x);
                // Dates and times are imported as the text the sheet shows. A numeric cell whose
                // value cannot be read stays empty and does not fall back on its text.
                if (cell.valeur.isNull() && !texte.isEmpty() && (type == u"string" || type.isEmpty() || type == u"date" || type == u"time"))
                    cell.valeur = texte;
                // The attributes count cells and a Fusion holds its last row and column, hence the
                // - 1: a cell at row 4, column 1 spanning 2 rows and 3 columns gives rows 4 to 5
                // and columns 1 to 3.
                if (!couverte && (etendueC > 1 || etendueL > 1) && ligne < lignesMax && colonne < colonnesMax)
                    f.fusions.append({ligne, colonne, int(std::min<qint64>(qint64(ligne) + etendueL - 1, lignesMax)),
                                      int(std::min<qint64>(qint64(colonne) + etendueC - 1, colonnesMax))});
                if (!cell.vide() || cell.formule) {
                    // A cell repeated across the row: a hostile repeat stops at the bound.
                    for (int i = 0; i < r && colonne + i < colonnesMax; ++i)
                        cellules.append({colonne + i, cell});
                }
                // Moves over the full repeat, empty cells included, since the next cell's column
                // depends on it.
                colonne = int(std::min<qint64>(qint64(colonne) + r, colonnesMax));
            }
            // Empty rows repeated (a sheet ends with a million of them) only move on.
            if (!cellules.isEmpty() || masquee) {
                const int fin = int(std::min<qint64>(qint64(ligne) + repetee, qint64(lignesMax) + 1));
                // Tested before any copy is made: a row of 5000 cells repeated 1000 times would
                // mean 5 million cells, and is refused.
                if (!cellules.isEmpty() && qint64(repetee) * cellules.size() > 4'000'000)
                    throw ErreurDpgf(QStringLiteral("La feuille « %1 » répète trop de lignes pour être importée.").arg(f.nom));
                for (int l = ligne; l < fin; ++l) {
                    if (masquee && l < lignesMax)
                        f.lignesMasquees.insert(l);
                    for (const auto& [c, cell] : std::as_const(cellules))
                        f.poser(l, c, cell);
                    if (cellules.isEmpty() && l - ligne > 100000)
                        break;   // hidden empty rows: nothing to mark past the table
                }
            }
            // The addition is done in 64 bits and held just past the bound, so repeats that follow
            // one another cannot overflow the row number.
            ligne = int(std::min<qint64>(qint64(ligne) + repetee, qint64(lignesMax) + 1));
        }
    }
}

}  // namespace

// The parts are read in the order they depend on one another: the workbook for names and
// relationship ids, the relationships for the paths, the shared strings for the texts, then each
// sheet with all three at hand.
Classeur lireXlsx(const ZipArchive& zip, const QString& nom)
{
    Parties parties(zip, nom);
    // The sheets in the workbook's order, their parts through its relationships.
    QList<std::pair<QString, QString>> feuilles;   // name, relationship id
    {
        Xml x(parties.lire(QStringLiteral("xl/workbook.xml")), nom, QStringLiteral("xl/workbook.xml"));
        while (x.suivant()) {
            if (x.isStartElement() && x.name() == u"sheet")
                feuilles.append({x.attribut("name"),
                                 x.attributes()
                                     .value(QLatin1StringView("http://schemas.openxmlformats.org/officeDocument/2006/relationships"),
                                            QLatin1StringView("id"))
                                     .toString()});
        }
    }
    // From relationship id to part name, resolved against the xl folder that holds the workbook
    // part.
    QHash<QString, QString> cibles;
    {
        Xml x(parties.lire(QStringLiteral("xl/_rels/workbook.xml.rels")), nom, QStringLiteral("xl/_rels/workbook.xml.rels"));
        while (x.suivant()) {
            if (x.isStartElement() && x.name() == u"Relationship")
                cibles.insert(x.attribut("Id"), cheminRelatif(QStringLiteral("xl"), x.attribut("Target")));
        }
    }
    QStringList chaines;
    // A workbook without shared texts may lack this part, so it is tested for first; parsing an
    // absent part would report a truncated file.
    if (parties.contient(QStringLiteral("xl/sharedStrings.xml"))) {
        Xml x(parties.lire(QStringLiteral("xl/sharedStrings.xml")), nom, QStringLiteral("xl/sharedStrings.xml"));
        while (x.suivant()) {
            // One entry for each item, even an empty one, because cells refer to these texts by
            // position.
            if (x.isStartElement() && x.name() == u"si")
                chaines.append(x.texteElement());
        }
    }
    Classeur classeur;
    for (const auto& [nomFeuille, id] : std::as_const(feuilles)) {
        // An id without a relationship gives an empty path, which fails the test below, and the
        // sheet is skipped.
        const QString partie = cibles.value(id);
        // Chart sheets and the like: no cells.
        if (!partie.startsWith(QLatin1String("xl/worksheets/")) || !parties.contient(partie))
            continue;
        Feuille f;
        f.nom = nomFeuille;
        Xml x(parties.lire(partie), nom, partie);
        feuilleXlsx(x, f, chaines);
        // The merges are listed after the cells in a sheet, so they can be resolved only once the
        // whole part is read.
        f.resoudreFusions();
        classeur.feuilles.append(std::move(f));
    }
    if (classeur.feuilles.isEmpty())
        throw ErreurDpgf(QStringLiteral("Le classeur « %1 » n'a aucune feuille de cellules.").arg(nom));
    return classeur;
}

// All the sheets sit in the one content part, so a single reader runs through it and feuilleOds
// takes over from each table's start tag to its end tag.
Classeur lireOds(const ZipArchive& zip, const QString& nom)
{
    Parties parties(zip, nom);
    // An archive without a manifest gives an empty text here and goes on as unencrypted.
    const QByteArray manifeste = parties.lire(QStringLiteral("META-INF/manifest.xml"));
    // Tested before the content is parsed: encrypted data would fail there as a damaged file,
    // which would tell the user nothing about the password.
    if (manifeste.contains("encryption-data"))
        throw ErreurDpgf(QStringLiteral("Le classeur « %1 » est protégé par un mot de passe : enregistrez-le sans mot de passe, puis importez-le.").arg(nom));
    Xml x(parties.lire(QStringLiteral("content.xml")), nom, QStringLiteral("content.xml"));
    Classeur classeur;
    while (x.suivant()) {
        // The namespace is compared too, so an element of another vocabulary that happens to be
        // called table is not taken for a sheet.
        if (x.isStartElement() && x.name() == u"table" && x.namespaceUri() == u"urn:oasis:names:tc:opendocument:xmlns:table:1.0") {
            Feuille f;
            f.nom = x.attribut("name");
            feuilleOds(x, f);
            f.resoudreFusions();
            classeur.feuilles.append(std::move(f));
        }
    }
    if (classeur.feuilles.isEmpty())
        throw ErreurDpgf(QStringLiteral("Le classeur « %1 » n'a aucune feuille.").arg(nom));
    return classeur;
}

}  // namespace Dpgf
