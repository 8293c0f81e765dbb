#include "impression/ImpressionDevis.h"

#include "excel/MSExcel.h"
#include "platform/Dialogs.h"
#include "platform/SqlEngine.h"
#include "util/Fonctions_Orvane.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace {

// Thousands grouped: each reader shows them with its own marks ("1 081,25" in French).
const QString montants = QStringLiteral("#,##0.00");

constexpr Excel::Couleur noir = 0x000000, blanc = 0xFFFFFF, vert = 0x008000, sarcelle = 0x008080, bleu = 0x0000FF,
                         rouge = 0xFF0000, jaune = 0xFFFF00, marine = 0x000080;

struct Style {
    bool gras = false;
    bool italique = false;
    Excel::Couleur couleur = noir;
    Excel::Couleur fond = Excel::aucune;
};

// The columns read, by their place in the result.
// In the order of ImpressionDevis::colonnesLues().
const char* const nomsColonnes[] = {"Code", "Libelle", "Ref", "Unite", "Q", "P1", "T1", "MetreA", "QModif", "Desc"};

struct Colonnes {
    int code, libelle, ref, unite, q, p1, t1, metreA, qModif, desc;
    explicit Colonnes(const EdbQuery& requete)
    {
        int* const indices[] = {&code, &libelle, &ref, &unite, &q, &p1, &t1, &metreA, &qModif, &desc};
        for (std::size_t i = 0; i < std::size(indices); ++i)
            *indices[i] = requete.fieldIndex(QLatin1String(nomsColonnes[i]));
    }
};

bool estTotal(const QString& ref)
{
    return ref == QLatin1String("T") || ref == QLatin1String("v") || ref == QLatin1String("o");
}

// Zero and NULL leave their cell empty.
bool nonNul(const QVariant& v)
{
    return !v.isNull() && ValeurNumerique(v) != 0;
}

// The quantity with the decimals of its unit, and the number format that shows them.
struct Quantite {
    QString texte, format;
};
Quantite quantite(const QVariant& q, const QString& unite)
{
    const QString u = unite.toUpper();
    if (u == QLatin1String("U") || u == QLatin1String("ENS"))
        return {FormatEntier(q), QStringLiteral("#,##0")};
    if (u == QLatin1String("M3"))
        return {FormatTroisDecimales(q), QStringLiteral("#,##0.000")};
    return {FormatDeuxDecimales(q), montants};
}

// The width, in characters, that a number written as `texte` (no grouping) takes once its
// format groups its thousands, with room for the cell's margins and a bold font.
int largeurNombre(const QString& texte)
{
    int chiffres = 0;
    for (const QChar c : texte) {
        if (!c.isDigit())
            break;
        ++chiffres;
    }
    if (texte.startsWith(QLatin1Char('-')))
        for (qsizetype i = 1; i < texte.size() && texte.at(i).isDigit(); ++i)
            ++chiffres;
    return int(texte.size()) + qMax(0, (chiffres - 1) / 3) + 2;
}

class Mise {
public:
    Mise(TMSExcel& mse, ImpressionDevis::TextesEntiers* entiers) : m_mse(mse), m_entiers(entiers) {}

    // Codes, labels, units and descriptions: texts whatever they read as ("001", "1e5",
    // "3.120"), their line breaks as the readers expect them, line feeds alone.
    void ecrireTexte(const QString& texte, char colonne, int ligne) { ecrireTexte(texte, cellule(colonne, ligne), ligne); }
    // The same at `reference`, the cell of `ligne` in the column its letter names.
    void ecrireTexte(QString texte, const QString& reference, int ligne)
    {
        // Only a text that has carriage returns is copied.
        if (texte.contains(QLatin1Char('\r'))) {
            texte.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            texte.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        }
        const QString tenu = ImpressionDevis::texteDeCellule(texte);
        if (m_entiers && tenu.size() != texte.size())
            m_entiers->insert(Excel::Feuille::cle(ligne - 1, reference.at(0).unicode() - 'A'), texte);
        m_mse.InsererTexteRC(tenu, reference);
    }
    // Quantities, prices and amounts, as typed: numbers; each column's width follows its
    // widest number.
    void ecrireNombre(const QString& texte, char colonne, int ligne) { ecrireNombre(texte, cellule(colonne, ligne)); }
    void ecrireNombre(const QString& texte, const QString& reference)
    {
        int& largeur = m_largeurs[reference.at(0).unicode() - 'D'];
        largeur = qMax(largeur, largeurNombre(texte));
        m_mse.InsererCeTextRC(texte, reference);
    }
    int largeur(char colonne) const { return m_largeurs[colonne - 'D']; }
    void style(const QString& zone, int taille, const Style& s)
    {
        m_mse.Format.PoliceSelection(zone, QStringLiteral("Arial"), s.gras, s.italique, false, taille, s.couleur, s.fond);
    }
    static QString cellule(char colonne, int ligne) { return QLatin1Char(colonne) + QString::number(ligne); }
    static QString ligneAF(int ligne) { return cellule('A', ligne) + QLatin1Char(':') + cellule('F', ligne); }

private:
    TMSExcel& m_mse;
    ImpressionDevis::TextesEntiers* m_entiers;
    int m_largeurs[3] = {8, 8, 8};   // D, E, F: never narrower than before
};

}  // namespace

namespace ImpressionDevis {

QStringList colonnesLues()
{
    QStringList noms;
    for (const char* nom : nomsColonnes)
        noms.append(QLatin1String(nom));
    return noms;
}

QString texteDeCellule(const QString& texte)
{
    if (texte.size() <= caracteresParCellule)
        return texte;
    // The character at `fin` is the first one left out; "…" takes the last place.
    qsizetype fin = caracteresParCellule - 1;
    qsizetype blanc = fin;
    while (blanc > 0 && !texte.at(blanc).isSpace())
        --blanc;
    if (blanc > 0)
        fin = blanc;
    else if (texte.at(fin - 1).isHighSurrogate())
        --fin;   // one word longer than a cell: cut inside it, but not inside a character
    QString debut = texte.left(fin);
    while (!debut.isEmpty() && debut.back().isSpace())
        debut.chop(1);
    return debut + QChar(0x2026);
}

int lignesDeFeuille(const EdbQuery& lignes, const OptionsImpression& options)
{
    const Colonnes c(lignes);
    int n = 1 + lignes.recordCount();
    if (!options.masquerDescriptifs)
        for (int r = 0; r < lignes.recordCount(); ++r)
            if (!estTotal(lignes.valueAt(r, c.ref).toString()) && !lignes.valueAt(r, c.desc).toString().isEmpty())
                ++n;
    return n;
}

int lignesMaximum(const QString& chemin)
{
    const QString extension = QFileInfo(chemin).suffix().toLower();
    if (extension == QLatin1String("xls"))
        return 65536;
    if (extension == QLatin1String("xlsx"))
        return 1048576;
    return std::numeric_limits<int>::max();
}

bool imprimer(TMSExcel& mse, const EdbQuery& lignes, const OptionsImpression& options, const QString& chemin, Dialogs& dialogs,
              TextesEntiers* entiers, const Progression& progression)
{
    const int maximum = lignesMaximum(chemin);
    if (lignesDeFeuille(lignes, options) > maximum) {
        // "65 536", grouped by plain blanks as the message has always been written.
        QString nombre = QString::number(maximum);
        for (qsizetype i = nombre.size() - 3; i > 0; i -= 3)
            nombre.insert(i, QLatin1Char(' '));
        dialogs.error(QStringLiteral("Le devis dépasse le nombre de lignes d'une feuille Excel (%1) : il n'a pas été imprimé.")
                          .arg(nombre));
        return false;
    }
    const bool xlsx = QFileInfo(chemin).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
    Mise m(mse, entiers);
    mse.OuvrirMSExcel();
    mse.Fichier.Nouveau(true);
    const char* titres[] = {"Code", "Libellé", "Unité", "Qu.", "Pu.", "Total"};
    for (int i = 0; i < 6; ++i)
        m.ecrireTexte(QString::fromUtf8(titres[i]), char('A' + i), 1);
    m.style(QStringLiteral("A1:F1"), 9, Style{true});
    mse.Format.AlignementHorizontaleCentrer(QStringLiteral("A1:F1"));

    const Colonnes c(lignes);
    int r = 1;
    const int n = lignes.recordCount();
    for (int i = 0; i < n; ++i) {
        if (progression && i % 512 == 0 && !progression(i, n)) {
            mse.Fichier.Fermer(false);
            return false;
        }
        const auto v = [&](int colonne) { return lignes.valueAt(i, colonne); };
        const QString ref = v(c.ref).toString();
        const QString code = v(c.code).toString();
        const QString unite = v(c.unite).toString();
        ++r;
        // The rows made here for variants and phases carry "RORUZO" as their code.
        if (!code.contains(QLatin1String("RORUZO")))
            m.ecrireTexte(code, 'A', r);
        m.ecrireTexte(v(c.libelle).toString(), 'B', r);
        // Each amount read and tested once.
        const QVariant t1 = v(c.t1);
        const bool t1NonNul = nonNul(t1);
        if (estTotal(ref)) {
            if (t1NonNul)
                m.ecrireNombre(FormatDeuxDecimales(t1), 'F', r);
            m.style(Mise::ligneAF(r), 8, Style{true, false, noir, jaune});
            continue;
        }
        if (!unite.isEmpty())
            m.ecrireTexte(unite, 'C', r);
        if (const QVariant q = v(c.q); nonNul(q)) {
            // The cell keeps the decimals of its unit (2.500 m3), as the sheet shows them.
            const Quantite qte = quantite(q, unite);
            const QString d = Mise::cellule('D', r);
            m.ecrireNombre(qte.texte, d);
            mse.Format.FormaterCellule(d, qte.format);
        }
        if (!unite.isEmpty()) {
            if (const QVariant p1 = v(c.p1); nonNul(p1))
                m.ecrireNombre(FormatDeuxDecimales(p1), 'E', r);
            if (t1NonNul)
                m.ecrireNombre(FormatDeuxDecimales(t1), 'F', r);
        }
        // Each style that applies replaces the colours of the one before.
        Style s;
        if (ref == QLatin1String("L") && !options.masquerLocalisations)
            s = {false, false, blanc, vert};
        if (ref == QLatin1String("M"))
            s = {false, false, sarcelle};
        if (ref == QLatin1String("K"))
            s = {false, false, bleu};
        if (v(c.qModif).toBool())
            s = {false, false, rouge};
        if (v(c.metreA).toString().size() == 4 || ref == QLatin1String("V") || ref == QLatin1String("O"))
            s = {true, false, blanc, bleu};
        m.style(Mise::ligneAF(r), 8, s);

        const QString desc = v(c.desc).toString();
        if (!options.masquerDescriptifs && !desc.isEmpty()) {
            ++r;
            const QString b = Mise::cellule('B', r);
            m.ecrireTexte(desc, b, r);
            const QString bf = b + QLatin1Char(':') + Mise::cellule('F', r);
            mse.Format.AlignementHorizontaleCentrerCellule(bf);
            mse.Format.AlignementHorizontaleGauche(b);
            mse.Format.AlignementPlusieurLigne(b, true);
            // At the top of its tall row, under the article it describes.
            mse.Format.AlignementVerticaleHaut(b);
            m.style(bf, 8, Style{false, true, marine});
            mse.Format.LigneHauteur(b, 36);
        }
    }

    if (progression && !progression(n, n)) {
        mse.Fichier.Fermer(false);
        return false;
    }

    mse.Format.ColonneLargeurAuto(QStringLiteral("A1:C1"));
    mse.Format.ColonneLargeur(QStringLiteral("B1"), 50);
    for (const char colonne : {'D', 'E', 'F'})
        mse.Format.ColonneLargeur(Mise::cellule(colonne, 1), m.largeur(colonne));
    mse.Format.FormaterCellule(QStringLiteral("E2:E") + FormatEntier(r), montants);
    mse.Format.FormaterCellule(QStringLiteral("F2:F") + FormatEntier(r), montants);
    // Ready to print: A4 portrait, the columns on one page's width, the column header on
    // every page, the page numbers at the bottom.
    mse.MiseEnPage.TaillePapierA4();
    mse.MiseEnPage.OriantationPortrait();
    mse.MiseEnPage.Ajuster(1, 0);
    mse.MiseEnPage.ImprimerLesTitres();
    mse.MiseEnPage.PiedPageCentrer(QStringLiteral("Page &P / &N"));
    if (chemin.isEmpty())
        return true;
    // Saved once, when the sheet is whole: until then the previous file stays as it was, so
    // that a print that fails or is stopped (disk full, program killed) never leaves an empty
    // workbook in its place. The component reports nothing, but names the workbook's folder
    // only once a save has landed; a new workbook has none.
    const bool nouveau = mse.Fichier.Repertoire.isEmpty();
    if (xlsx)
        mse.Fichier.EnregistrerSous2(chemin, QString());
    else
        mse.Fichier.EnregistrerSous(chemin, QString());
    const QFileInfo fichier(chemin);
    if (!nouveau || mse.Fichier.Document != fichier.fileName()
        || mse.Fichier.Repertoire != QDir::toNativeSeparators(fichier.absolutePath())) {
        dialogs.error(QStringLiteral("Impossible d'enregistrer le classeur %1.").arg(QDir::toNativeSeparators(chemin)));
        return false;
    }
    return true;
}

}  // namespace ImpressionDevis
