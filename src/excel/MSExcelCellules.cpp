// The spreadsheet component: values, rows and columns, clearing, inserting, sorting.
#include "excel/MSExcel.h"

#include "excel/MSExcelInterne.h"
#include "util/Garde.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

using namespace Excel;
using namespace Excel::Composant;

namespace Excel::Composant {

QVariant texteSaisi(const QString& texte)
{
    if (texte.isEmpty())
        return {};
    if (texte.size() > 32767)
        echouer(QStringLiteral("Texte trop long pour une cellule."));
    return texte;
}

namespace {

// A plain number as a print types it, "-1234,50" in the user's notation: digits, at most one
// decimal mark between digits, no group separator, no leading zero but a lone one. Read
// without the locale's general reader, which asks the system for its marks at each call and
// took a tenth of a large print; the same correctly rounded double. nullopt for anything else.
std::optional<double> nombreSimple(const QString& texte, QChar decimale)
{
    const qsizetype n = texte.size();
    if (n == 0 || n > 40)
        return std::nullopt;
    char tampon[48];
    qsizetype i = 0, chiffresEntiers = 0, chiffresDecimaux = 0;
    bool virgule = false;
    if (texte[0] == u'-')
        tampon[i++] = '-';
    for (qsizetype k = i; k < n; ++k) {
        const QChar c = texte[k];
        if (c >= u'0' && c <= u'9') {
            (virgule ? chiffresDecimaux : chiffresEntiers) += 1;
            tampon[k] = char(c.unicode());
        } else if (c == decimale && !virgule && chiffresEntiers > 0) {
            virgule = true;
            tampon[k] = '.';
        } else {
            return std::nullopt;
        }
    }
    const qsizetype debut = tampon[0] == '-' ? 1 : 0;
    if (chiffresEntiers == 0 || (virgule && chiffresDecimaux == 0) || (tampon[debut] == '0' && chiffresEntiers > 1))
        return std::nullopt;
    double valeur = 0;
    const auto [fin, erreur] = std::from_chars(tampon, tampon + n, valeur);
    if (erreur != std::errc() || fin != tampon + n)
        return std::nullopt;
    return valeur;
}

// The decimal mark of the default locale, asked of the system only when the locale changes.
QChar marqueDecimale()
{
    thread_local std::optional<std::pair<QLocale, QString>> connue;
    const QLocale locale;
    if (!connue || !(connue->first == locale))
        connue.emplace(locale, locale.decimalPoint());
    return connue->second.size() == 1 ? connue->second[0] : QChar();
}

}  // namespace

QVariant valeurSaisie(const QString& texte)
{
    const QVariant saisi = texteSaisi(texte);
    if (saisi.isNull())
        return saisi;
    if (const QChar decimale = marqueDecimale(); !decimale.isNull() && decimale != u'-')
        if (const std::optional<double> simple = nombreSimple(texte, decimale))
            return *simple;
    bool nombre = false;
    const double valeur = QLocale().toDouble(texte, &nombre);
    if (nombre && std::isfinite(valeur))
        return valeur;
    return texte;
}

int entier(const QVariant& v)
{
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok)
        echouer(QStringLiteral("Nombre attendu : %1").arg(v.toString()));
    return n;
}

}  // namespace Excel::Composant

namespace {

// ---------------------------------------------------------------------------------------------
// Rows and columns

enum class Axe { Lignes, Colonnes };

// Gives every cell, size, hidden mark of the sheet its new row (or column) index; -1 drops it.
template <typename Nouveau>
void renumeroter(Feuille& f, Axe axe, Nouveau&& nouveau)
{
    QMap<qint64, Cellule> cellules;
    for (auto it = f.cellules.cbegin(); it != f.cellules.cend(); ++it) {
        int l = int(it.key() / kColonnes), c = int(it.key() % kColonnes);
        int& i = axe == Axe::Lignes ? l : c;
        i = nouveau(i);
        if (i >= 0)
            cellules.insert(Feuille::cle(l, c), *it);
    }
    f.cellules = cellules;
    QMap<int, double>& tailles = axe == Axe::Lignes ? f.hauteurs : f.largeurs;
    QMap<int, double> nouvellesTailles;
    for (auto it = tailles.cbegin(); it != tailles.cend(); ++it)
        if (const int i = nouveau(it.key()); i >= 0)
            nouvellesTailles.insert(i, *it);
    tailles = nouvellesTailles;
    QList<int>& masques = axe == Axe::Lignes ? f.lignesMasquees : f.colonnesMasquees;
    QList<int> nouveauxMasques;
    for (const int i : masques)
        if (const int n = nouveau(i); n >= 0)
            nouveauxMasques.append(n);
    masques = nouveauxMasques;
}

// The rows (or columns) debut to fin go; those after move up (or left), merges shrink.
void supprimer(Feuille& f, Axe axe, int debut, int fin)
{
    const int n = fin - debut + 1;
    renumeroter(f, axe, [&](int i) { return i < debut ? i : i > fin ? i - n : -1; });
    QList<Zone> fusions;
    for (Zone z : f.fusions) {
        int& a = axe == Axe::Lignes ? z.ligne1 : z.colonne1;
        int& b = axe == Axe::Lignes ? z.ligne2 : z.colonne2;
        a = a < debut ? a : a > fin ? a - n : debut;
        b = b < debut ? b : b > fin ? b - n : debut - 1;
        if (a <= b && !(z.ligne1 == z.ligne2 && z.colonne1 == z.colonne2))
            fusions.append(z);
    }
    f.fusions = fusions;
    fusionsChangees();
}

// A row (or column) is inserted at position; those from there move down (or right), and a
// merge that spans the position grows.
void inserer(Feuille& f, Axe axe, int position)
{
    const int dernier = (axe == Axe::Lignes ? kLignes : kColonnes) - 1;
    for (auto it = f.cellules.cbegin(); it != f.cellules.cend(); ++it)
        if ((axe == Axe::Lignes ? it.key() / kColonnes : it.key() % kColonnes) == dernier && !it->valeur.isNull())
            echouer(QStringLiteral("Des cellules non vides sortiraient de la feuille."));
    auto nouveau = [&](int i) { return i < position ? i : i < dernier ? i + 1 : -1; };
    renumeroter(f, axe, nouveau);
    QList<Zone> fusions;
    for (Zone z : f.fusions) {
        int& a = axe == Axe::Lignes ? z.ligne1 : z.colonne1;
        int& b = axe == Axe::Lignes ? z.ligne2 : z.colonne2;
        if (a >= position)
            ++a;
        if (b >= position)
            b = std::min(b + 1, dernier);
        if (a <= dernier)
            fusions.append(z);
    }
    f.fusions = fusions;
    fusionsChangees();
}

// ---------------------------------------------------------------------------------------------
// Sorting

// The spreadsheet's ascending order: numbers, then texts without regard to case, then
// booleans; empty keys last in either direction.
int rang(const QVariant& v)
{
    if (v.isNull())
        return 3;
    switch (v.typeId()) {
    case QMetaType::Double: return 0;
    case QMetaType::Bool: return 2;
    default: return 1;
    }
}

int comparer(const QVariant& a, const QVariant& b)
{
    if (rang(a) != rang(b))
        return rang(a) < rang(b) ? -1 : 1;
    switch (rang(a)) {
    case 0: return a.toDouble() < b.toDouble() ? -1 : a.toDouble() > b.toDouble() ? 1 : 0;
    case 1: return a.toString().compare(b.toString(), Qt::CaseInsensitive);
    case 2: return int(a.toBool()) - int(b.toBool());
    default: return 0;
    }
}

}  // namespace

// =============================================================================================
// Edition

void ZEdition::EffacerTout()
{
    SansEchec([] {
        Feuille& f = feuille();
        f.cellules.remove(Feuille::cle(f.ligneActive, f.colonneActive));
        f.fusions.removeIf([&](const Zone& z) { return z.contient(f.ligneActive, f.colonneActive); });
        fusionsChangees();
    });
}

void ZEdition::EffacerFormats()
{
    SansEchec([] {
        Feuille& f = feuille();
        celluleActive().format = {};
        f.fusions.removeIf([&](const Zone& z) { return z.contient(f.ligneActive, f.colonneActive); });
        fusionsChangees();
    });
}

void ZEdition::EffacerContenu()
{
    SansEchec([] { celluleActive().valeur.clear(); });
}

// The workbook keeps neither notes nor outlines: there is nothing to clear.
void ZEdition::EffacerCommentaires() {}

void ZEdition::EffacerPlan() {}

void ZEdition::SupprimerLigne()
{
    SansEchec([] {
        Feuille& f = feuille();
        supprimer(f, Axe::Lignes, f.ligneActive, f.ligneActive);
    });
}

void ZEdition::SupprimerColone()
{
    SansEchec([] {
        Feuille& f = feuille();
        supprimer(f, Axe::Colonnes, f.colonneActive, f.colonneActive);
    });
}

void ZEdition::SupprimerCellule(const QVariant& Sens)
{
    SansEchec([&] {
        Feuille& f = feuille();
        const int sens = entier(Sens);
        if (sens != -4162 && sens != -4159)
            echouer(QStringLiteral("Sens de décalage invalide : %1").arg(sens));
        const bool versLeHaut = sens == -4162;
        const int l0 = f.ligneActive, c0 = f.colonneActive;
        // The cells that move: the rest of the active cell's column below it, or of its row
        // to its right; merged cells there cannot be cut.
        const Zone bande = versLeHaut ? Zone{l0, c0, kLignes - 1, c0} : Zone{l0, c0, l0, kColonnes - 1};
        for (const Zone& z : f.fusions)
            if (z.chevauche(bande))
                echouer(QStringLiteral("Impossible de décaler des cellules fusionnées."));
        QMap<qint64, Cellule> cellules;
        for (auto it = f.cellules.cbegin(); it != f.cellules.cend(); ++it) {
            int l = int(it.key() / kColonnes), c = int(it.key() % kColonnes);
            if (bande.contient(l, c)) {
                if (l == l0 && c == c0)
                    continue;
                (versLeHaut ? l : c) -= 1;
            }
            cellules.insert(Feuille::cle(l, c), *it);
        }
        f.cellules = cellules;
    });
}

void ZEdition::Remplacer(const QString& Ancien, const QString& Nouveau)
{
    SansEchec([&] {
        if (Ancien.isEmpty())
            echouer(QStringLiteral("Rien à remplacer."));
        QLocale saisi;
        saisi.setNumberOptions(QLocale::OmitGroupSeparator);
        Feuille& f = feuille();
        for (Cellule& cellule : f.cellules) {
            if (cellule.valeur.isNull())
                continue;
            // A number is searched in the form it is typed in.
            const QString texte = cellule.valeur.typeId() == QMetaType::Double ? saisi.toString(cellule.valeur.toDouble(), 'g', 15)
                                                                                : cellule.valeur.toString();
            if (!texte.contains(Ancien, Qt::CaseInsensitive))
                continue;
            cellule.valeur = valeurSaisie(QString(texte).replace(Ancien, Nouveau, Qt::CaseInsensitive));
        }
    });
}

void ZEdition::Purger()
{
    SansEchec([] { supprimer(feuille(), Axe::Colonnes, 0, 25); });
}

// Selecting a sheet by name is not part of this component: no effect.
void ZEdition::SelectionnerFeuille(const QString&) {}

// =============================================================================================
// Insertion

void ZInsertion::Nom(const QString& RowCol, const QString& Nom)
{
    SansEchec([&] {
        selectionner(RowCol);
        static const QRegularExpression forme(QStringLiteral("^[\\p{L}_\\\\][\\p{L}\\p{N}_.\\\\]*$"));
        if (!forme.match(Nom).hasMatch() || lireReference(Nom))
            echouer(QStringLiteral("Nom invalide : %1").arg(Nom));
        Classeur& c = classeur();
        c.noms.remove(cleExistante(c.noms, Nom));
        c.noms.insert(Nom, RowCol);
    });
}

void ZInsertion::Ligne()
{
    SansEchec([] {
        Feuille& f = feuille();
        inserer(f, Axe::Lignes, f.ligneActive);
    });
}

void ZInsertion::Colonne()
{
    SansEchec([] {
        Feuille& f = feuille();
        inserer(f, Axe::Colonnes, f.colonneActive);
    });
}

void ZInsertion::Style(const QString& Nom)
{
    SansEchec([&] { appliquerStyle(celluleActive(), Nom); });
}

// Page breaks are not kept: reading one changes nothing.
void ZInsertion::SautPage() {}

// =============================================================================================
// Donnees

void ZDonnees::Trier(const QString& RowCol, const QString& Critere, bool Croissant, bool Ligne, bool Titre)
{
    SansEchec([&] {
        Feuille& f = feuille();
        const Zone z = zoneUtile(f, reference(RowCol));
        const Zone cle = reference(Critere).zone;
        for (const Zone& m : f.fusions)
            if (m.chevauche(z))
                echouer(QStringLiteral("Impossible de trier des cellules fusionnées."));
        // The units reordered: the rows of the range, or its columns with Ligne; the key is
        // the cell of each in the key's column (or row).
        const int indiceCle = Ligne ? cle.ligne1 : cle.colonne1;
        if (Ligne ? (indiceCle < z.ligne1 || indiceCle > z.ligne2) : (indiceCle < z.colonne1 || indiceCle > z.colonne2))
            echouer(QStringLiteral("La clé de tri est hors de la zone."));
        const int premier = (Ligne ? z.colonne1 : z.ligne1) + (Titre ? 1 : 0);
        const int dernier = Ligne ? z.colonne2 : z.ligne2;
        const int travers1 = Ligne ? z.ligne1 : z.colonne1, travers2 = Ligne ? z.ligne2 : z.colonne2;
        if (premier > dernier)
            return;
        auto cellule = [&](int unite, int travers) { return Ligne ? Feuille::cle(travers, unite) : Feuille::cle(unite, travers); };
        auto valeurCle = [&](int unite) { return f.cellules.value(cellule(unite, indiceCle)).valeur; };
        std::vector<int> ordre(dernier - premier + 1);
        std::iota(ordre.begin(), ordre.end(), premier);
        std::stable_sort(ordre.begin(), ordre.end(), [&](int a, int b) {
            const QVariant va = valeurCle(a), vb = valeurCle(b);
            if (va.isNull() || vb.isNull())
                return !va.isNull() && vb.isNull();
            const int n = comparer(va, vb);
            return Croissant ? n < 0 : n > 0;
        });
        QMap<qint64, Cellule> avant = f.cellules;
        for (int i = 0; i < int(ordre.size()); ++i) {
            for (int t = travers1; t <= travers2; ++t) {
                const qint64 source = cellule(ordre[i], t), cible = cellule(premier + i, t);
                if (avant.contains(source))
                    f.cellules.insert(cible, avant.value(source));
                else
                    f.cellules.remove(cible);
            }
        }
    });
}
