// Prices written back into an Office Open XML workbook (.xlsx): the cells of the table's sheet
// edited in its own part, the cached results of every formula dropped and a full calculation
// asked for on load, the added articles on a new worksheet part. Every other part is copied as
// it is stored.
#include "dpgf/ReportDpgf.h"
#include "dpgf/ReportXml.h"

#include "platform/ZipArchive.h"

#include <QMap>
#include <QSet>

namespace Dpgf {

using namespace ReportXml;

namespace {

const QLatin1StringView nsRelations("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Row -> column -> the number's text, rows and columns from 0.
using Cibles = QMap<int, QMap<int, QByteArray>>;

// "B12" -> (11, 1): the column, and the row when the reference has one.
bool lireReference(QStringView r, int* ligne, int* colonne)
{
    qsizetype i = 0;
    int c = 0;
    // The letters form a base 26 number whose digits run from 1 to 26: "AB12" gives 1 * 26 + 2 =
    // 28, so column 27 from 0. Stopping after three letters keeps c at 18278 or less; a fourth
    // letter falls into the row text, where toInt refuses it.
    while (i < r.size() && i < 3 && ((r[i] >= u'A' && r[i] <= u'Z') || (r[i] >= u'a' && r[i] <= u'z'))) {
        c = c * 26 + (r[i].toUpper().unicode() - u'A' + 1);
        ++i;
    }
    if (i == 0)
        return false;
    bool ok = false;
    const int l = r.mid(i).toInt(&ok);
    // Rows count from 1 in the text, so "B0" is refused like "B" alone. On any refusal *ligne and
    // *colonne keep the caller's values, since both are set only past this point.
    if (!ok || l < 1)
        return false;
    *ligne = l - 1;
    *colonne = c - 1;
    return true;
}

QByteArray reference(int ligne, int colonne)
{
    return referenceCellule(ligne, colonne).toLatin1();
}

// A cell of the table's sheet, written as a number: `s` its style when it has one.
QByteArray celluleNombre(const QByteArray& p, int ligne, int colonne, const QByteArray& s, const QByteArray& nombre)
{
    // `p` goes straight before the element name, so it must carry its own colon, or be empty when
    // the sheet uses the default namespace. The cell gets no `t`, which makes its value a number.
    QByteArray c = '<' + p + "c r=\"" + reference(ligne, colonne) + '"';
    if (!s.isEmpty())
        c += " s=\"" + s + '"';
    return c + "><" + p + "v>" + nombre + "</" + p + "v></" + p + "c>";
}

// One sheet's part: the cached values of its formulas dropped, and when `cibles` is given the
// numbers set, the cells and rows that lack created in their order.
QByteArray modifierFeuille(const QByteArray& xml, const QString& partie, const Cibles* cibles)
{
    // x and m work on the same bytes: the positions x gives are offsets into xml, and m copies
    // from there. The part is walked once from start to end, so every edit below has to be made in
    // document order.
    Lecteur x(xml, partie);
    Montage m(xml);
    QByteArray p;   // the prefix of the sheet's elements
    // The style of each column (<col min max style>): a cell created takes it, as the cell
    // that was not there showed it.
    QList<std::tuple<int, int, QByteArray>> stylesColonnes;
    // ligneCible goes forward through the targets in row order, and the rows behind it are already
    // taken care of. Without targets both iterators are default ones and compare equal, so every
    // test against finCibles fails and only the formula handling is left.
    auto ligneCible = cibles ? cibles->cbegin() : Cibles::const_iterator();
    const auto finCibles = cibles ? cibles->cend() : Cibles::const_iterator();

    const auto styleColonne = [&](int colonne) {
        for (const auto& [min, max, s] : std::as_const(stylesColonnes)) {
            // min and max count from 1 and include both ends: min="2" max="4" covers columns 1 to
            // 3 from 0.
            if (colonne + 1 >= min && colonne + 1 <= max)
                return s;
        }
        return QByteArray();
    };
    // The rows of targets before row `avant`, written whole.
    const auto lignesAvant = [&](int avant) {
        QByteArray t;
        // The shared iterator moves on as rows are written, so a later call can't write them
        // twice. INT_MAX as `avant` writes all that are left. Key 11 becomes r="12".
        for (; ligneCible != finCibles && ligneCible.key() < avant; ++ligneCible) {
            t += '<' + p + "row r=\"" + QByteArray::number(ligneCible.key() + 1) + "\">";
            for (auto c = ligneCible->cbegin(); c != ligneCible->cend(); ++c)
                t += celluleNombre(p, ligneCible.key(), c.key(), styleColonne(c.key()), *c);
            t += "</" + p + "row>";
        }
        return t;
    };

    bool dansDonnees = false;
    // Starting at -1 puts a first row without `r` at row 0.
    int ligne = -1;
    QByteArray styleLigne;
    // The targets of the current row, those not yet written.
    const QMap<int, QByteArray>* ciblesLigne = nullptr;
    QMap<int, QByteArray>::const_iterator colonneCible;
    const auto cellulesAvant = [&](int avant) {
        QByteArray t;
        if (!ciblesLigne)
            return t;
        // The test is strict: a target at column `avant` itself stays pending, so that the caller
        // can put it into the cell that already exists there.
        for (; colonneCible != ciblesLigne->cend() && colonneCible.key() < avant; ++colonneCible) {
            // The row's own style wins over the column's, as it does for an empty cell shown in
            // the sheet.
            const QByteArray s = styleLigne.isEmpty() ? styleColonne(colonneCible.key()) : styleLigne;
            t += celluleNombre(p, ligne, colonneCible.key(), s, *colonneCible);
        }
        return t;
    };

    while (x.suivant()) {
        if (x.isStartElement()) {
            const QStringView n = x.name();
            // The <col> elements come before <sheetData>, so all the column styles are known by
            // the time a row or cell has to be created.
            if (n == u"col" && !dansDonnees) {
                bool ok1 = false, ok2 = false;
                const int min = x.attribut(QLatin1StringView("min")).toInt(&ok1), max = x.attribut(QLatin1StringView("max")).toInt(&ok2);
                const QStringView s = x.attribut(QLatin1StringView("style"));
                if (ok1 && ok2 && !s.isEmpty())
                    stylesColonnes.append({min, max, s.toUtf8()});
            } else if (n == u"sheetData") {
                // Taken here because new markup is only written from <sheetData> on: the prefix is
                // known before the first use.
                p = x.prefixe();
                dansDonnees = true;
                // An empty <sheetData/> has no inside to insert into, so it is replaced by an
                // opening tag, all the target rows and a closing tag. That leaves ligneCible at
                // the end, and nothing more is added at the end of the element.
                if (x.vide() && ligneCible != finCibles) {
                    m.copierJusqua(x.debut());
                    m.ajouter('<' + p + "sheetData>" + lignesAvant(INT_MAX) + "</" + p + "sheetData>");
                    m.sauterA(x.fin());
                }
            } else if (n == u"row" && dansDonnees) {
                bool ok = false;
                const int r = x.attribut(QLatin1StringView("r")).toInt(&ok);
                // A row without a usable `r` follows the one before it: after r="5" (row 4 from 0)
                // it is row 5.
                ligne = ok && r >= 1 ? r - 1 : ligne + 1;
                const qsizetype debutLigne = x.debut();
                // Rows must stay in rising order, so target rows that the sheet lacks go in ahead
                // of the next existing one. With targets on rows 3 and 9 and <row r="8"> reached
                // (row 7), row 3 is written here and row 9 waits.
                if (ligneCible != finCibles && ligneCible.key() < ligne) {
                    m.copierJusqua(debutLigne);
                    m.ajouter(lignesAvant(ligne));
                }
                ciblesLigne = nullptr;
                styleLigne.clear();
                const QStringView personnalise = x.attribut(QLatin1StringView("customFormat"));
                // A row's `s` only counts when customFormat is set; otherwise the cells created in
                // it fall back to the column's style.
                if (personnalise == u"1" || personnalise == u"true")
                    styleLigne = x.attribut(QLatin1StringView("s")).toUtf8();
                if (ligneCible != finCibles && ligneCible.key() == ligne) {
                    // ciblesLigne points into the caller's map, which doesn't change during the
                    // walk. ligneCible can move on at once, because colonneCible now follows what
                    // is left to write in this row.
                    ciblesLigne = &*ligneCible;
                    colonneCible = ciblesLigne->cbegin();
                    ++ligneCible;
                    // <row r="5"/> has no end tag to insert before: it is rewritten as an opening
                    // tag with its attributes, then the cells and the end tag. Clearing
                    // ciblesLigne keeps the loop below from adding cells again.
                    if (x.vide()) {
                        m.copierJusqua(debutLigne);
                        m.ajouter(Balise(tranche(xml, debutLigne, x.fin() - debutLigne)).texte(false)
                                  + cellulesAvant(INT_MAX) + "</" + p + "row>");
                        m.sauterA(x.fin());
                        ciblesLigne = nullptr;
                    }
                }
                int colonne = -1;
                // The row's cells.
                while (x.suivant()) {
                    if (x.isEndElement() && x.name() == u"row") {
                        m.copierJusqua(x.debut());
                        m.ajouter(cellulesAvant(INT_MAX));
                        break;
                    }
                    if (!x.isStartElement())
                        continue;
                    // Anything else in the row is skipped whole, so that an element nested in it
                    // can't be taken for a cell or for the end of the row.
                    if (x.name() != u"c") {
                        x.sauterElement();
                        continue;
                    }
                    const qsizetype debutCellule = x.debut(), finBalise = x.fin();
                    // A cell without a reference stands just right of the one before it, and the
                    // first of a row in column 0.
                    int l = ligne, c = colonne + 1;
                    const QStringView ref = x.attribut(QLatin1StringView("r"));
                    if (!ref.isEmpty() && !lireReference(ref, &l, &c))
                        x.endommage(QStringLiteral("la référence de cellule « %1 » est invalide").arg(ref.left(20)));
                    colonne = c;
                    // Read now, while x is still on the cell's start tag; the loop below moves it
                    // on to the children.
                    const bool type = !x.attribut(QLatin1StringView("t")).isEmpty();
                    // Cells must also stay in column order. With targets in columns 2 and 5 and a
                    // cell found in column 4, column 2 is written before it and column 5 waits.
                    if (ciblesLigne && colonneCible != ciblesLigne->cend() && colonneCible.key() < colonne) {
                        m.copierJusqua(debutCellule);
                        m.ajouter(cellulesAvant(colonne));
                    }
                    // Its children: the formula, the cached value.
                    bool formule = false;
                    // Start and end offsets of each <v>, kept because what to do with them is only
                    // known once the whole cell has been read.
                    QList<std::pair<qsizetype, qsizetype>> valeurs;
                    qsizetype finCellule = finBalise;
                    while (x.suivant()) {
                        if (x.isEndElement() && x.name() == u"c") {
                            finCellule = x.fin();
                            break;
                        }
                        if (!x.isStartElement())
                            continue;
                        if (x.name() == u"f")
                            formule = true;
                        // The name and the start are saved before sauterElement moves x past the
                        // child; x.fin() then gives the end of the <v>.
                        const bool v = x.name() == u"v";
                        const qsizetype debutEnfant = x.debut();
                        x.sauterElement();
                        if (v)
                            valeurs.append({debutEnfant, x.fin()});
                    }
                    // The existing cell is replaced up to its end tag, formula and old value
                    // included, while its other attributes, such as the style, stay. `t` has to
                    // go: under t="s" the new number would be read as an index into the shared
                    // strings.
                    if (ciblesLigne && colonneCible != ciblesLigne->cend() && colonneCible.key() == colonne) {
                        Balise b(tranche(xml, debutCellule, finBalise - debutCellule));
                        b.retirer("t");
                        b.retirer("vm");
                        m.copierJusqua(debutCellule);
                        m.ajouter(b.texte(false) + '<' + p + "v>" + *colonneCible + "</" + p + "v></" + p + "c>");
                        m.sauterA(finCellule);
                        ++colonneCible;
                    } else if (formule && (type || !valeurs.isEmpty())) {
                        // The formula stays and only its result goes. `t` describes that result
                        // (t="str" for a text), so it is dropped with it. A formula cell with
                        // neither `t` nor <v> has nothing cached and is left alone.
                        Balise b(tranche(xml, debutCellule, finBalise - debutCellule));
                        b.retirer("t");
                        m.copierJusqua(debutCellule);
                        m.ajouter(b.texte(false));
                        m.sauterA(finBalise);
                        // Only the <v> ranges are left out; the bytes around them, the <f> among
                        // them, are still copied.
                        for (const auto& [debut, fin] : std::as_const(valeurs)) {
                            m.copierJusqua(debut);
                            m.sauterA(fin);
                        }
                    }
                }
                ciblesLigne = nullptr;
            }
        } else if (x.isEndElement() && x.name() == u"sheetData" && dansDonnees) {
            dansDonnees = false;
            // Target rows below the last existing one go just before the end of <sheetData>.
            if (ligneCible != finCibles) {
                m.copierJusqua(x.debut());
                m.ajouter(lignesAvant(INT_MAX));
            }
        }
    }
    // Either form of <sheetData> writes out every remaining target, so any left here means that
    // the sheet has no such element.
    if (ligneCible != finCibles)
        x.endommage(QStringLiteral("la feuille n'a pas de données de cellules"));
    // A null result tells the caller that there is nothing to replace.
    return m.modifie() ? m.resultat() : QByteArray();
}

// A relationship's target from xl/, as a part's name.
QString cheminPartie(const QString& cible)
{
    // A leading slash means a path from the package root: "/xl/worksheets/sheet2.xml" only loses
    // the slash. A relative "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and
    // "../docProps/app.xml" becomes "docProps/app.xml".
    if (cible.startsWith(u'/'))
        return cible.mid(1);
    QStringList parties = {QStringLiteral("xl")};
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

// `element` as the last child of the part's document element, in its namespace (the
// relationships and the content types have no prefix).
QByteArray ajouterAvantFin(const QByteArray& xml, const QString& partie, const QByteArray& element)
{
    Lecteur x(xml, partie);
    Montage m(xml);
    int profondeur = 0;
    while (x.suivant()) {
        if (x.isStartElement()) {
            ++profondeur;
            if (profondeur == 1 && x.vide()) {
                m.copierJusqua(x.debut());
                m.ajouter(Balise(tranche(xml, x.debut(), x.fin() - x.debut())).texte(false) + element + "</"
                          + x.qualifiedName().toUtf8() + '>');
                m.sauterA(x.fin());
            }
        } else if (x.isEndElement() && --profondeur == 0) {
            m.copierJusqua(x.debut());
            m.ajouter(element);
        }
    }
    return m.resultat();
}

// The worksheet of the added articles: texts as inline strings (the shared strings stay as
// they were), numbers as numbers.
QByteArray feuilleAjouts(const QList<QList<CelluleAjoutee>>& lignes)
{
    QByteArray t = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // 1048576 rows and 16384 columns are the limits of an .xlsx sheet; what lies beyond them is
    // not written.
    for (qsizetype l = 0; l < lignes.size() && l < 1048576; ++l) {
        t += "<row r=\"" + QByteArray::number(l + 1) + "\">";
        const QList<CelluleAjoutee>& ligne = lignes.at(l);
        for (qsizetype c = 0; c < ligne.size() && c < 16384; ++c) {
            const CelluleAjoutee& cellule = ligne.at(c);
            const QByteArray r = reference(int(l), int(c));
            // The number wins when a cell has both a number and a text. A cell with neither is
            // left out, which doesn't shift the next ones because each carries its own reference.
            if (cellule.nombre) {
                t += "<c r=\"" + r + "\"><v>" + texteNombre(*cellule.nombre) + "</v></c>";
            } else if (!cellule.texte.isEmpty()) {
                // Without xml:space="preserve" the blanks at either end of the text could be lost
                // on reading.
                const bool blancs = cellule.texte.front().isSpace() || cellule.texte.back().isSpace();
                t += "<c r=\"" + r + "\" t=\"inlineStr\"><is><t" + (blancs ? " xml:space=\"preserve\"" : "") + '>'
                     + echapper(cellule.texte) + "</t></is></c>";
            }
        }
        t += "</row>";
    }
    return t + "</sheetData></worksheet>";
}

// The steps depend on each other: the relationships come first, because a sheet in the workbook
// names its part only by a relationship id; then the workbook, which gives the list of sheets;
// then the sheets themselves, and last the new part with its declarations.
QByteArray reporter(const QByteArray& source, const Report& report)
{
    ZipArchive zip;
    ouvrir(zip, source);
    Parties parties(zip);
    const QString partieClasseur = QStringLiteral("xl/workbook.xml");
    const QString partieRelations = QStringLiteral("xl/_rels/workbook.xml.rels");
    const QString partieTypes = QStringLiteral("[Content_Types].xml");
    if (!parties.contient(partieClasseur))
        throw ErreurDpgf(QStringLiteral("Le classeur d'origine n'est pas un classeur .xlsx."));

    Cibles cibles;
    for (const NombreEcrit& n : report.nombres) {
        if (n.ligne < 0 || n.ligne >= 1048576 || n.colonne < 0 || n.colonne >= 16384)
            throw ErreurDpgf(QStringLiteral("La cellule de ligne %1, colonne %2 est hors de la feuille.").arg(n.ligne + 1).arg(n.colonne + 1));
        // When two numbers aim at the same cell, the later one in the list wins.
        cibles[n.ligne][n.colonne] = texteNombre(n.valeur);
    }
    const bool ajouts = !report.ajoutes.isEmpty();

    // The workbook's relationships: the part of each sheet, a free id for the new one.
    const QByteArray xmlRelations = parties.lire(partieRelations);
    QHash<QString, QString> cibleRelation;
    qint64 rIdMax = 0;
    {
        Lecteur x(xmlRelations, partieRelations);
        while (x.suivant()) {
            if (x.isStartElement() && x.name() == u"Relationship") {
                const QString id = x.attribut(QLatin1StringView("Id")).toString();
                cibleRelation.insert(id, cheminPartie(x.attribut(QLatin1StringView("Target")).toString()));
                // "rId12" counts as 12. An id whose tail isn't a number converts to 0 and leaves
                // the maximum as it is.
                if (id.startsWith(u"rId"))
                    rIdMax = std::max(rIdMax, QStringView(id).mid(3).toLongLong());
            }
        }
    }
    QString rIdAjouts = QStringLiteral("rId%1").arg(rIdMax + 1);
    while (cibleRelation.contains(rIdAjouts))
        rIdAjouts += u'_';
    QString partieAjouts;
    // The empty name makes the loop run at least once; it stops at the first free one, sheet3.xml
    // when sheet1.xml and sheet2.xml are taken.
    for (int i = 1; partieAjouts.isEmpty() || parties.contientNom(partieAjouts); ++i)
        partieAjouts = QStringLiteral("xl/worksheets/sheet%1.xml").arg(i);

    // The workbook: its sheets, a full calculation asked for on load, the new sheet named.
    const QByteArray xmlClasseur = parties.lire(partieClasseur);
    QList<std::pair<QString, QString>> feuilles;   // name, part
    {
        Lecteur x(xmlClasseur, partieClasseur);
        Montage m(xmlClasseur);
        // The children of <workbook> that follow <calcPr>, in their schema's order.
        static const QSet<QString> apresCalcul = {QStringLiteral("oleSize"), QStringLiteral("customWorkbookViews"),
                                                  QStringLiteral("pivotCaches"), QStringLiteral("smartTagPr"),
                                                  QStringLiteral("smartTagTypes"), QStringLiteral("webPublishing"),
                                                  QStringLiteral("fileRecoveryPr"), QStringLiteral("webPublishObjects"),
                                                  QStringLiteral("extLst")};
        int profondeur = 0;
        bool calcul = false;
        qint64 idMax = 0;
        QSet<QString> noms;
        QByteArray p;
        // Setting `calcul` here makes sure that <calcPr> is inserted once, even when several of
        // the elements that must follow it are present.
        const auto calculComplet = [&](qsizetype position) {
            calcul = true;
            m.copierJusqua(position);
            m.ajouter('<' + p + "calcPr fullCalcOnLoad=\"1\"/>");
        };
        while (x.suivant()) {
            if (x.isStartElement()) {
                ++profondeur;
                if (profondeur == 1) {
                    p = x.prefixe();
                } else if (profondeur == 2 && x.name() == u"calcPr") {
                    calcul = true;
                    // An existing <calcPr> keeps its other settings and its form, empty or not;
                    // only fullCalcOnLoad is set.
                    Balise b(tranche(xmlClasseur, x.debut(), x.fin() - x.debut()));
                    b.poser("fullCalcOnLoad", "1");
                    m.copierJusqua(x.debut());
                    m.ajouter(b.texte(x.vide()));
                    // When the workbook has no <calcPr>, it goes before the first child that the
                    // schema puts after it, for example before <extLst>.
                    m.sauterA(x.fin());
                } else if (profondeur == 2 && !calcul && apresCalcul.contains(x.name().toString())) {
                    calculComplet(x.debut());
                } else if (profondeur == 3 && x.name() == u"sheet") {
                    const QString nom = x.attribut(QLatin1StringView("name")).toString();
                    // The id is looked up by namespace, so the prefix the workbook gives it
                    // doesn't matter. An id without a relationship gives an empty part name.
                    feuilles.append({nom, cibleRelation.value(x.attributes().value(nsRelations, QLatin1StringView("id")).toString())});
                    noms.insert(nom.toCaseFolded());
                    idMax = std::max(idMax, x.attribut(QLatin1StringView("sheetId")).toLongLong());
                }
            } else if (x.isEndElement()) {
                --profondeur;
                // The depth has just been lowered, so 1 means that a direct child of the workbook
                // is closing. By then every existing name and sheetId has been seen, which the new
                // sheet needs to differ from them.
                if (profondeur == 1 && x.name() == u"sheets" && ajouts) {
                    // Excel tells sheet names apart without regard to case.
                    QString nom = nomFeuilleAjouts();
                    for (int i = 2; noms.contains(nom.toCaseFolded()); ++i)
                        nom = QStringLiteral("%1 (%2)").arg(nomFeuilleAjouts()).arg(i);
                    QByteArray feuille = '<' + p + "sheet name=\"" + echapper(nom) + "\" sheetId=\"" + QByteArray::number(idMax + 1) + '"';
                    // The prefix already bound to the relationships namespace is used when there
                    // is one in scope here; otherwise the element declares `r` itself. An empty
                    // prefix won't do, since a default namespace doesn't apply to attributes.
                    if (const auto r = x.prefixeDe(nsRelations); r && !r->isEmpty())
                        feuille += ' ' + *r + ":id=\"" + rIdAjouts.toUtf8() + "\"/>";
                    else
                        feuille += " r:id=\"" + rIdAjouts.toUtf8() + "\" xmlns:r=\"" + QByteArray(nsRelations.data(), nsRelations.size()) + "\"/>";
                    m.copierJusqua(x.debut());
                    m.ajouter(feuille);
                }
                // Last resort at the workbook's end tag, when neither <calcPr> nor any element
                // that follows it was found.
                if (profondeur == 0 && !calcul)
                    calculComplet(x.debut());
            }
        }
        zip.setEntry(partieClasseur, m.resultat());
    }

    // Each worksheet: no cached result of a formula left; the numbers in the table's sheet.
    qsizetype table = -1;
    for (qsizetype i = 0; i < feuilles.size() && table < 0; ++i) {
        if (feuilles.at(i).first == report.feuille)
            table = i;
    }
    if (table < 0 || !parties.contient(feuilles.at(table).second))
        throw ErreurDpgf(QStringLiteral("Le classeur d'origine n'a pas de feuille « %1 ».").arg(report.feuille));
    QSet<QString> faites;
    for (qsizetype i = 0; i < feuilles.size(); ++i) {
        const QString& partie = feuilles.at(i).second;
        // An entry whose part isn't in the archive is passed over; the table's own part was
        // already checked above.
        if (!parties.contient(partie) || faites.contains(partie))
            continue;
        faites.insert(partie);
        // Only the table's sheet receives the numbers. The others are still gone through with no
        // targets, because their formulas may depend on the prices and their cached results would
        // be out of date.
        const QByteArray modifiee = modifierFeuille(parties.lire(partie), partie, i == table ? &cibles : nullptr);
        if (!modifiee.isNull())
            zip.setEntry(partie, modifiee);
    }

    // The new sheet needs all of these together with its <sheet> entry written above: the part,
    // the relationship that leads to it under the same id, and its content type.
    if (ajouts) {
        zip.setEntry(partieAjouts, feuilleAjouts(report.ajoutes));
        // The relationship's target is relative to xl/, so "xl/worksheets/sheet3.xml" becomes
        // "worksheets/sheet3.xml". The content type below takes the full name from the package
        // root, with a leading slash.
        const QByteArray cible = partieAjouts.mid(3).toUtf8();   // from xl/
        zip.setEntry(partieRelations, ajouterAvantFin(xmlRelations, partieRelations,
                                                      "<Relationship Id=\"" + rIdAjouts.toUtf8()
                                                          + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                                            "relationships/worksheet\" Target=\""
                                                          + cible + "\"/>"));
        zip.setEntry(partieTypes, ajouterAvantFin(parties.lire(partieTypes), partieTypes,
                                                  "<Override PartName=\"/" + partieAjouts.toUtf8()
                                                      + "\" ContentType=\"application/vnd.openxmlformats-officedocument."
                                                        "spreadsheetml.worksheet+xml\"/>"));
    }
    return zip.closeToBuffer();
}

}  // namespace

QByteArray reporterXlsx(const QByteArray& source, const Report& report)
{
    // Archive errors are turned into ErreurDpgf with the same message, so a caller handles them
    // like the errors raised above; other exceptions pass through unchanged.
    try {
        return reporter(source, report);
    } catch (const ZipError& e) {
        throw ErreurDpgf(e.message());
    }
}

}  // namespace Dpgf
