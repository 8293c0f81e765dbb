// "Imprimer": the quote's rows laid out on the spreadsheet component's workbook — texts as
// typed, numbers by unit, styles by row kind, descriptions below their row — read back from
// the workbook in memory and from the file written.
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "Fichiers.h"
#include "LecteursClasseur.h"
#include "Processus.h"
#include "excel/MSExcel.h"
#include "impression/ImpressionDevis.h"
#include "quote/TableDevis.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QtTest>

#ifdef Q_OS_UNIX
#include "DisquePlein.h"
#endif

using namespace DevisGenere;

namespace {

Ligne rangee(const QVariant& ref, const QVariant& code, const QString& libelle, const QVariant& unite = QVariant(),
             const QVariant& q = QVariant(), const QVariant& p1 = QVariant(), const QVariant& t1 = QVariant(),
             const QVariant& metreA = QVariant(), bool qModif = false, const QVariant& desc = QVariant())
{
    return {{QStringLiteral("Ref"), ref},     {QStringLiteral("Code"), code}, {QStringLiteral("Libelle"), libelle},
            {QStringLiteral("Unite"), unite}, {QStringLiteral("Q"), q},       {QStringLiteral("P1"), p1},
            {QStringLiteral("T1"), t1},       {QStringLiteral("MetreA"), metreA}, {QStringLiteral("QModif"), qModif},
            {QStringLiteral("Desc"), desc},   {QStringLiteral("Lot"), 3.0}};
}

// One row of every kind the layout tells apart.
QList<Ligne> fixture()
{
    const QVariant n;
    return {
        rangee(n, n, QStringLiteral("Entête")),
        rangee(n, n, QStringLiteral("CHARPENTE BOIS")),
        rangee(QStringLiteral("L"), n, QStringLiteral("Bâtiment A")),
        rangee(QStringLiteral("A"), QStringLiteral("3.1.1"), QStringLiteral("Lisses"), QStringLiteral("u"), 3.0, 1081.25, 3243.75,
               QStringLiteral("30101"), false, QStringLiteral("Douglas classe 3.\r\nFixation chimique.")),
        rangee(QStringLiteral("A"), QStringLiteral("3.1.2"), QStringLiteral("Équerres"), QStringLiteral("Ens"), 2.75),
        rangee(QStringLiteral("A"), QStringLiteral("3.1.3"), QStringLiteral("Béton"), QStringLiteral("m3"), 2.5, 0.0, 0.0),
        rangee(QStringLiteral("A"), QStringLiteral("3.1.4"), QStringLiteral("=SOMME(A1:A3)"), QStringLiteral("ML"), 0.0),
        rangee(QStringLiteral("K"), QStringLiteral("x.x.x.x."), QStringLiteral("Ajouté et changé"), QStringLiteral("M2"), 4.0,
               12.5, 50.0, QStringLiteral("RORUZO001"), true),
        rangee(QStringLiteral("M"), QStringLiteral("RORUZO"), QStringLiteral("Phase Gros oeuvre"), n, 1.5, 10.5, 15.75,
               QStringLiteral("30101")),
        rangee(QStringLiteral("A"), QStringLiteral("3.2"), QStringLiteral("Sans unité"), QStringLiteral(""), 1.0, 5.0, 5.0),
        rangee(QStringLiteral("A"), QStringLiteral("3.V"), QStringLiteral("Chapitre"), n, n, n, n, QStringLiteral("3V01")),
        rangee(QStringLiteral("o"), n, QStringLiteral("Sous-total nul"), n, n, n, 0.0),
        rangee(QStringLiteral("T"), n, QStringLiteral("TOTAL LOT 3"), n, n, n, 3298.75, n, false, QStringLiteral("jamais imprimé")),
        rangee(QStringLiteral("V"), QStringLiteral("RORUZO"), QStringLiteral("Variante : Bardage"), n, n, n, n, n, true),
    };
}

// A cell as "n:<number>", "t:<text>" or "" (empty).
QString valeur(const Excel::Feuille& f, int ligne, int colonne)
{
    const Excel::Cellule* c = f.cellule(ligne, colonne);
    if (!c || c->valeur.isNull())
        return QString();
    if (c->valeur.metaType().id() == QMetaType::Double)
        return QStringLiteral("n:") + QString::number(c->valeur.toDouble(), 'g', 17);
    return QStringLiteral("t:") + c->valeur.toString();
}

QStringList rangeeFeuille(const Excel::Feuille& f, int ligne)
{
    QStringList l;
    for (int c = 0; c < 6; ++c)
        l << valeur(f, ligne, c);
    return l;
}

// Font colour, fill, bold, italic of a cell as "RRGGBB/RRGGBB|-/b/i".
QString style(const Excel::Feuille& f, int ligne, int colonne)
{
    const Excel::Cellule* c = f.cellule(ligne, colonne);
    if (!c)
        return QStringLiteral("<aucune>");
    const Excel::Format& x = *c->format;
    return QStringLiteral("%1/%2/%3%4%5")
        .arg(x.police.couleur, 6, 16, QLatin1Char('0'))
        .arg(x.fond ? QStringLiteral("%1").arg(*x.fond, 6, 16, QLatin1Char('0')) : QStringLiteral("-"))
        .arg(x.police.gras ? QStringLiteral("b") : QString(), x.police.italique ? QStringLiteral("i") : QString(),
             QStringLiteral("/%1 %2").arg(x.police.nom).arg(x.police.taille));
}

struct Impression {
    DevisAttache d;
    EdbQuery lignes;
    TMSExcel mse;
    explicit Impression(const QList<Ligne>& rangees, bool masquerLocalisations = false)
    {
        ecrire(d.c(), rangees);
        lignes.setConnection(&d.c());
        lignes.setSql(TableDevis::selectionFiltree(table, masquerLocalisations, false));
        lignes.open();
    }
    const Excel::Feuille& feuille() const
    {
        const Excel::Classeur* c = mse.classeurActif();
        return c->feuilles.at(c->feuilleActive);
    }
};

// Numbered words, "mot00001 mot00002 …", so that a reader's text shows what is missing.
QString motsNumerotes(int nombre)
{
    QStringList mots;
    for (int i = 1; i <= nombre; ++i)
        mots << QStringLiteral("mot%1").arg(i, 5, 10, QLatin1Char('0'));
    return mots.join(QLatin1Char(' '));
}


}  // namespace

class TestImpression : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    // The layout of every kind of row, as one table: sheet row -> six cells and the style of
    // its first cell.
    void miseEnPage_data()
    {
        QTest::addColumn<bool>("masquerLocalisations");
        QTest::addColumn<bool>("masquerDescriptifs");
        QTest::addColumn<QStringList>("attendu");
        const QString arial8 = QStringLiteral("/Arial 8");
        // Rows as "cells | style of A".
        const QStringList tout = {
            QStringLiteral("t:Code,t:Libellé,t:Unité,t:Qu.,t:Pu.,t:Total | 000000/-/b/Arial 9"),
            QStringLiteral(",t:CHARPENTE BOIS,,,, | 000000/-/") + arial8,
            QStringLiteral(",t:Bâtiment A,,,, | ffffff/008000/") + arial8,
            // u: whole quantity; a price in the user's decimal mark is a number.
            QStringLiteral("t:3.1.1,t:Lisses,t:u,n:3,n:1081.25,n:3243.75 | 000000/-/") + arial8,
            // Line feeds alone, as the readers break lines.
            QStringLiteral(",t:Douglas classe 3.\nFixation chimique.,,,, | <aucune>"),
            // Ens: 2.75 written whole, 3; no price: empty.
            QStringLiteral("t:3.1.2,t:Équerres,t:Ens,n:3,, | 000000/-/") + arial8,
            // m3: three decimals; zero price and total: empty.
            QStringLiteral("t:3.1.3,t:Béton,t:m3,n:2.5,, | 000000/-/") + arial8,
            // A label that reads as a formula stays a text; a zero quantity stays empty.
            QStringLiteral("t:3.1.4,t:=SOMME(A1:A3),t:ML,,, | 000000/-/") + arial8,
            // Added and changed: red wins.
            QStringLiteral("t:x.x.x.x.,t:Ajouté et changé,t:M2,n:4,n:12.5,n:50 | ff0000/-/") + arial8,
            // A phase: no unit, so no price nor total; its "RORUZO" code is not printed.
            QStringLiteral(",t:Phase Gros oeuvre,,n:1.5,, | 008080/-/") + arial8,
            // An empty unit: no price, no total.
            QStringLiteral("t:3.2,t:Sans unité,,n:1,, | 000000/-/") + arial8,
            // A four-character key: a heading.
            QStringLiteral("t:3.V,t:Chapitre,,,, | ffffff/0000ff/b/") + arial8.mid(1),
            // A total of 0: code and label only; its description is never printed.
            QStringLiteral(",t:Sous-total nul,,,, | 000000/ffff00/b/") + arial8.mid(1),
            QStringLiteral(",t:TOTAL LOT 3,,,,n:3298.75 | 000000/ffff00/b/") + arial8.mid(1),
            // A variant header with a changed quantity: white on blue.
            QStringLiteral(",t:Variante : Bardage,,,, | ffffff/0000ff/b/") + arial8.mid(1),
        };
        QTest::newRow("tout") << false << false << tout;
        QStringList sansDescriptifs = tout;
        sansDescriptifs.removeAt(4);
        QTest::newRow("descriptifs masqués") << false << true << sansDescriptifs;
        QStringList sansLocalisations = tout;
        sansLocalisations.removeAt(2);
        QTest::newRow("localisations masquées") << true << false << sansLocalisations;
    }

    void miseEnPage()
    {
        QFETCH(bool, masquerLocalisations);
        QFETCH(bool, masquerDescriptifs);
        QFETCH(QStringList, attendu);
        Impression i(fixture(), masquerLocalisations);
        QVERIFY(ImpressionDevis::imprimer(i.mse, i.lignes, {masquerLocalisations, masquerDescriptifs}, QString(), i.d.dialogs));
        const Excel::Feuille& f = i.feuille();
        QStringList lu;
        for (int r = 0; r < attendu.size() + 1; ++r) {
            const QStringList cellules = rangeeFeuille(f, r);
            if (r == attendu.size()) {
                QCOMPARE(cellules.join(QString()), QString());   // nothing after
                break;
            }
            lu << cellules.join(QLatin1Char(',')) + QStringLiteral(" | ") + style(f, r, 0);
        }
        QCOMPARE(lu, attendu);
        QVERIFY(i.d.dialogs.messages.isEmpty());

        // Widths: B 50, D to F at least 8 (fitted to their numbers: see pageLibreOffice); A and C
        // fitted to their content.
        QCOMPARE(f.largeurs.value(1), 50.0);
        for (int c : {3, 4, 5})
            QVERIFY(f.largeurs.value(c) >= 8.0);
        QVERIFY(f.largeurs.value(0) > 0 && f.largeurs.value(2) > 0);
        // The amounts' grouped number format on E and F below the header, not on D.
        const int derniere = attendu.size() - 1;
        for (int r : {1, derniere}) {
            for (int c : {4, 5})
                QCOMPARE(f.cellule(r, c) ? f.cellule(r, c)->format->formatNombre : QStringLiteral("<aucune>"), QStringLiteral("#,##0.00"));
        }
        QVERIFY(!f.cellule(0, 4) || f.cellule(0, 4)->format->formatNombre != QLatin1String("#,##0.00"));
        // Ready to print: A4 portrait, one page wide, the header row on every page, page numbers.
        const Excel::MiseEnPage& page = f.miseEnPage;
        QCOMPARE(page.taillePapier, 9);
        QVERIFY(!page.paysage);
        QVERIFY(!page.zoom);
        QCOMPARE(page.pagesEnLargeur, 1);
        QCOMPARE(page.pagesEnHauteur, 0);
        QCOMPARE(page.lignesRepetees, QStringLiteral("$1:$1"));
        QVERIFY(page.piedCentre.contains(QLatin1String("&P")));
        // The description: merged B:F, left, wrapped, navy italic, 36 points.
        if (!masquerDescriptifs) {
            const int d = masquerLocalisations ? 3 : 4;
            QVERIFY(f.fusions.contains(Excel::Zone{d, 1, d, 5}));
            QCOMPARE(f.fusions.size(), 1);
            QCOMPARE(f.hauteurs.value(d), 36.0);
            const Excel::Format& x = *f.cellule(d, 1)->format;
            QCOMPARE(x.alignementH, Excel::AlignementH::Gauche);
            QCOMPARE(x.alignementV, Excel::AlignementV::Haut);
            QVERIFY(x.retourALaLigne);
            QCOMPARE(style(f, d, 1), QStringLiteral("000080/-/i/Arial 8"));
        } else {
            QVERIFY(f.fusions.isEmpty());
        }
    }

    // "Devis.xls" as independent readers see it: xlrd the cells, fonts, fills, merges, widths,
    // heights and number formats; LibreOffice the texts, as CSV.
    void fichierXls()
    {
        Impression i(fixture());
        const QString chemin = i.d.inst.racine() + QStringLiteral("/Devis.xls");
        QVERIFY(ImpressionDevis::imprimer(i.mse, i.lignes, {}, chemin, i.d.dialogs));
        const QJsonObject feuille = LecteursClasseur::lireAvecPython(chemin).value(QStringLiteral("feuilles")).toArray().at(0).toObject();
        const QJsonObject cellules = feuille.value(QStringLiteral("cellules")).toObject();
        const auto cellule = [&](const char* ref) { return cellules.value(QLatin1String(ref)).toObject(); };
        const auto police = [&](const char* ref) { return cellule(ref).value(QStringLiteral("police")).toObject(); };
        QCOMPARE(cellule("B1").value(QStringLiteral("valeur")).toString(), QStringLiteral("Libellé"));
        QVERIFY(police("B1").value(QStringLiteral("gras")).toBool());
        QCOMPARE(police("B1").value(QStringLiteral("taille")).toDouble(), 9.0);
        QCOMPARE(police("B1").value(QStringLiteral("nom")).toString(), QStringLiteral("Arial"));
        // The localisation, white on green.
        QCOMPARE(police("B3").value(QStringLiteral("couleur")).toString(), QStringLiteral("FFFFFF"));
        QCOMPARE(cellule("B3").value(QStringLiteral("fond")).toString(), QStringLiteral("008000"));
        // Numbers, with the formats of their column.
        QCOMPARE(cellule("D4").value(QStringLiteral("valeur")).toDouble(), 3.0);
        QCOMPARE(cellule("D4").value(QStringLiteral("format")).toString(), QStringLiteral("#,##0"));
        QCOMPARE(cellule("E4").value(QStringLiteral("valeur")).toDouble(), 1081.25);
        QCOMPARE(cellule("E4").value(QStringLiteral("format")).toString(), QStringLiteral("#,##0.00"));
        QCOMPARE(cellule("D7").value(QStringLiteral("format")).toString(), QStringLiteral("#,##0.000"));
        // The formula-like label stays a text.
        QCOMPARE(cellule("B8").value(QStringLiteral("valeur")).toString(), QStringLiteral("=SOMME(A1:A3)"));
        // The description: merged, wrapped, navy italic, 36 points.
        QVERIFY(feuille.value(QStringLiteral("fusions")).toArray().contains(QStringLiteral("B5:F5")));
        QVERIFY(cellule("B5").value(QStringLiteral("retour")).toBool());
        QCOMPARE(cellule("B5").value(QStringLiteral("alignV")).toString(), QStringLiteral("haut"));
        QVERIFY(police("B5").value(QStringLiteral("italique")).toBool());
        QCOMPARE(police("B5").value(QStringLiteral("couleur")).toString(), QStringLiteral("000080"));
        QCOMPARE(feuille.value(QStringLiteral("hauteurs")).toObject().value(QStringLiteral("5")).toDouble(), 36.0);
        // Added and changed: red; the total, bold on yellow.
        QCOMPARE(police("B9").value(QStringLiteral("couleur")).toString(), QStringLiteral("FF0000"));
        QCOMPARE(cellule("B14").value(QStringLiteral("fond")).toString(), QStringLiteral("FFFF00"));
        const QJsonObject largeurs = feuille.value(QStringLiteral("largeurs")).toObject();
        QCOMPARE(qRound(largeurs.value(QStringLiteral("B")).toDouble()), 50);
        QVERIFY(largeurs.value(QStringLiteral("E")).toDouble() >= 8);

        if (!LecteursClasseur::libreOfficeInstalle())
            QSKIP("LibreOffice (soffice) n'est pas installé");
        const QString csv = LecteursClasseur::convertir(chemin, QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76"),
                                                        i.d.inst.racine() + QStringLiteral("/csv"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lignes = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lignes.value(0).trimmed(), QStringLiteral("Code;Libellé;Unité;Qu.;Pu.;Total"));
        // The numbers shown through their formats, thousands grouped by the reader's own mark.
        QCOMPARE(lignes.value(3).trimmed(), QStringLiteral("3.1.1;Lisses;u;3;1,081.25;3,243.75"));
        // The label that reads as a formula, shown as written (the description above spans two
        // lines of the CSV).
        QVERIFY(lignes.contains(QStringLiteral("3.1.4;=SOMME(A1:A3);ML;;;")));
        QVERIFY(lignes.contains(QStringLiteral("3.1.3;Béton;m3;2.500;;")));
    }

    // "Devis.xlsx" as openpyxl reads it: every cell in Arial, rows of the ".xls"'s default
    // height rather than Calibri's, line feeds alone in the descriptions, and the page setup.
    void fichierXlsx()
    {
        Impression i(fixture());
        const QString chemin = i.d.inst.racine() + QStringLiteral("/Devis.xlsx");
        QVERIFY(ImpressionDevis::imprimer(i.mse, i.lignes, {}, chemin, i.d.dialogs));
        const QJsonObject feuille = LecteursClasseur::lireAvecPython(chemin).value(QStringLiteral("feuilles")).toArray().at(0).toObject();
        const QJsonObject cellules = feuille.value(QStringLiteral("cellules")).toObject();
        QVERIFY(cellules.size() > 40);
        for (auto it = cellules.begin(); it != cellules.end(); ++it) {
            const QJsonObject c = it.value().toObject();
            QCOMPARE(c.value(QStringLiteral("police")).toObject().value(QStringLiteral("nom")).toString(), QStringLiteral("Arial"));
            QVERIFY2(!c.value(QStringLiteral("valeur")).toString().contains(QLatin1Char('\r')), qPrintable(it.key()));
        }
        QCOMPARE(cellules.value(QStringLiteral("B5")).toObject().value(QStringLiteral("valeur")).toString(),
                 QStringLiteral("Douglas classe 3.\nFixation chimique."));
        QCOMPARE(cellules.value(QStringLiteral("B5")).toObject().value(QStringLiteral("alignV")).toString(), QStringLiteral("haut"));
        QVERIFY(cellules.value(QStringLiteral("B1")).toObject().value(QStringLiteral("police")).toObject().value(QStringLiteral("gras")).toBool());
        QCOMPARE(feuille.value(QStringLiteral("hauteurParDefaut")).toDouble(), 12.75);
        const QJsonObject page = feuille.value(QStringLiteral("miseEnPage")).toObject();
        QCOMPARE(page.value(QStringLiteral("papier")).toVariant().toInt(), 9);
        QCOMPARE(page.value(QStringLiteral("orientation")).toString(), QStringLiteral("portrait"));
        QVERIFY(page.value(QStringLiteral("ajustee")).toBool());
        QCOMPARE(page.value(QStringLiteral("pagesEnLargeur")).toInt(), 1);
        QCOMPARE(page.value(QStringLiteral("pagesEnHauteur")).toInt(), 0);
        QCOMPARE(page.value(QStringLiteral("titres")).toString(), QStringLiteral("$1:$1"));
        QVERIFY(page.value(QStringLiteral("piedCentre")).toString().contains(QLatin1String("&P")));
    }

    // Codes, labels and units stay the texts they are, whatever they read as in the user's
    // locale ("001", "1e5", "3.120" beside "3.12"), in memory and in both files; quantities,
    // prices and amounts stay numbers.
    void textesEtNombres_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("nom");
        for (const char* locale : {"fr_FR", "en_US"})
            for (const char* nom : {"Devis.xls", "Devis.xlsx"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(locale), QLatin1String(nom))))
                    << QString::fromLatin1(locale) << QString::fromLatin1(nom);
    }

    void textesEtNombres()
    {
        QFETCH(QString, locale);
        QFETCH(QString, nom);
        const QLocale avant;
        QLocale::setDefault(QLocale(locale));
        const auto retour = qScopeGuard([&] { QLocale::setDefault(avant); });
        const QVariant n;
        Impression i({rangee(n, n, QStringLiteral("Entête")),
                      rangee(QStringLiteral("A"), QStringLiteral("001"), QStringLiteral("1e5"), QStringLiteral("U"), 3.0, 12.5, 37.5,
                             QStringLiteral("30101")),
                      rangee(QStringLiteral("A"), QStringLiteral("3.120"), QStringLiteral("12"), QStringLiteral("2"), 1.0, 1.0, 1.0,
                             QStringLiteral("30102")),
                      rangee(QStringLiteral("A"), QStringLiteral("3.12"), QStringLiteral("-4"), QStringLiteral("M2"), 1.0, 1.0, 1.0,
                             QStringLiteral("30103"))});
        const QString chemin = i.d.inst.racine() + QLatin1Char('/') + nom;
        QVERIFY(ImpressionDevis::imprimer(i.mse, i.lignes, {}, chemin, i.d.dialogs));
        QCOMPARE(rangeeFeuille(i.feuille(), 1), (QStringList{"t:001", "t:1e5", "t:U", "n:3", "n:12.5", "n:37.5"}));
        QCOMPARE(rangeeFeuille(i.feuille(), 2).mid(0, 3), (QStringList{"t:3.120", "t:12", "t:2"}));
        QCOMPARE(rangeeFeuille(i.feuille(), 3).mid(0, 3), (QStringList{"t:3.12", "t:-4", "t:M2"}));

        const QJsonObject cellules = LecteursClasseur::lireAvecPython(chemin)
                                         .value(QStringLiteral("feuilles")).toArray().at(0).toObject()
                                         .value(QStringLiteral("cellules")).toObject();
        const auto lu = [&](const char* ref) { return cellules.value(QLatin1String(ref)).toObject().value(QStringLiteral("valeur")); };
        for (const auto& [ref, texte] : {std::pair{"A2", "001"}, {"B2", "1e5"}, {"A3", "3.120"}, {"B3", "12"}, {"C3", "2"},
                                         {"A4", "3.12"}, {"B4", "-4"}})
            QVERIFY2(lu(ref).isString() && lu(ref).toString() == QLatin1String(texte), ref);
        for (const auto& [ref, nombre] : {std::pair{"D2", 3.0}, {"E2", 12.5}, {"F2", 37.5}})
            QVERIFY2(lu(ref).isDouble() && lu(ref).toDouble() == nombre, ref);
    }

    // As LibreOffice prints each file: A4 portrait, every column on each page's width with
    // the column header repeated, page numbers at the foot, and amounts in the millions
    // grouped in full, never "###" (an 11-character code made the sheet two pages wide).
    void pageLibreOffice_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow("xls") << QStringLiteral("Devis.xls");
        QTest::newRow("xlsx") << QStringLiteral("Devis.xlsx");
    }

    void pageLibreOffice()
    {
        QFETCH(QString, nom);
        if (!LecteursClasseur::libreOfficeInstalle())
            QSKIP("LibreOffice (soffice) n'est pas installé");
        const QVariant n;
        QList<Ligne> rangees{rangee(n, n, QStringLiteral("Entête"))};
        for (int r = 1; r <= 150; ++r)
            rangees << rangee(QStringLiteral("A"), QStringLiteral("1.02.03.%1").arg(r, 3, 10, QLatin1Char('0')),
                              QStringLiteral("Article %1").arg(r), QStringLiteral("M2"), 30.0, 99999.99, 2999999.7,
                              QStringLiteral("A%1").arg(r), false, QStringLiteral("Descriptif de l'article %1").arg(r));
        rangees << rangee(QStringLiteral("T"), n, QStringLiteral("TOTAL LOT 3"), n, n, n, 449999955.0);
        Impression i(rangees);
        const QString chemin = i.d.inst.racine() + QLatin1Char('/') + nom;
        QVERIFY(ImpressionDevis::imprimer(i.mse, i.lignes, {}, chemin, i.d.dialogs));
        const QString pdf = LecteursClasseur::convertir(chemin, QStringLiteral("pdf"), i.d.inst.racine() + QStringLiteral("/pdf"));
        QVERIFY(!pdf.isEmpty());

        const QString info = lancer(QStringLiteral("pdfinfo"), {pdf}).sortie;
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595\\.\\d* x 841\\.\\d*|Page size:\\s+595\\.\\d* x 842"))),
                 qPrintable(info));
        const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
        QVERIFY2(pages >= 2 && pages <= 8, qPrintable(info));
        // Any mark between the groups: the reader's own.
        const QRegularExpression groupe(QStringLiteral("\\b2\\D999\\D999\\D70\\b"));
        const QRegularExpression totalLot(QStringLiteral("\\b449\\D999\\D955\\D00\\b"));
        QString tout;
        for (int p = 1; p <= pages; ++p) {
            const QString texte = lancer(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"),
                                                                      QString::number(p), pdf, QStringLiteral("-")}).sortie;
            for (const char* titre : {"Code", "Libellé", "Unité", "Qu.", "Pu.", "Total"})
                QVERIFY2(texte.contains(QString::fromUtf8(titre)), qPrintable(QStringLiteral("page %1 : %2").arg(p).arg(QString::fromUtf8(titre))));
            QVERIFY2(texte.contains(QStringLiteral("Page %1 / %2").arg(p).arg(pages)), qPrintable(QString::number(p)));
            QVERIFY2(texte.contains(groupe), qPrintable(QString::number(p)));
            tout += texte;
        }
        QVERIFY(!tout.contains(QLatin1String("###")));
        QVERIFY(tout.contains(totalLot));
        QVERIFY(tout.contains(QLatin1String("1.02.03.150")));
    }

    // No row: the header alone, and the formats on E2:E1 and F2:F1 harm nothing.
    void grilleVide()
    {
        Impression i({});
        QVERIFY(ImpressionDevis::imprimer(i.mse, i.lignes, {}, QString(), i.d.dialogs));
        QCOMPARE(rangeeFeuille(i.feuille(), 0).join(QLatin1Char(',')), QStringLiteral("t:Code,t:Libellé,t:Unité,t:Qu.,t:Pu.,t:Total"));
        QCOMPARE(rangeeFeuille(i.feuille(), 1).join(QString()), QString());
    }

    // Past the sheet's 65,536 rows: refused, nothing written.
    void tropDeLignes()
    {
        QList<Ligne> rangees;
        for (int r = 0; r < 40000; ++r)
            rangees << rangee(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("U"), 1.0, n(r), n(r),
                              QStringLiteral("M%1").arg(r), false, QStringLiteral("d"));
        Impression i(rangees);
        const QString chemin = i.d.inst.racine() + QStringLiteral("/Devis.xls");
        // Row 0 (the header row of the quote) is never printed: 39,999 rows and their descriptions.
        QCOMPARE(ImpressionDevis::lignesDeFeuille(i.lignes, {}), 79999);
        QVERIFY(!ImpressionDevis::imprimer(i.mse, i.lignes, {}, chemin, i.d.dialogs));
        QCOMPARE(i.d.dialogs.errors(),
                 QStringList{QStringLiteral("Le devis dépasse le nombre de lignes d'une feuille Excel (65 536) : il n'a pas été imprimé.")});
        QVERIFY(!QFile::exists(chemin));
        // Without the descriptions the sheet holds them.
        QVERIFY(ImpressionDevis::imprimer(i.mse, i.lignes, {false, true}, chemin, i.d.dialogs));
        QVERIFY(QFile::exists(chemin));
    }

    // A cell holds 32,767 characters: a longer text keeps its beginning, cut after a whole
    // word and closed by "…", within the limit.
    void texteDeCellule_data()
    {
        QTest::addColumn<QString>("texte");
        QTest::addColumn<QString>("attendu");
        const auto a = [](int n) { return QString(n, QLatin1Char('a')); };
        QTest::newRow("court") << QStringLiteral("Douglas classe 3") << QStringLiteral("Douglas classe 3");
        QTest::newRow("juste la limite") << a(32767) << a(32767);
        QTest::newRow("coupé avant le mot qui déborde") << a(32760) + QStringLiteral(" ") + QString(20, QLatin1Char('b'))
                                                        << a(32760) + QStringLiteral("…");
        QTest::newRow("blanc à la place des points") << a(32766) + QStringLiteral(" bbb") << a(32766) + QStringLiteral("…");
        QTest::newRow("blancs et sauts de ligne ôtés") << a(32000) + QStringLiteral(" \r\n  ") + QString(1000, QLatin1Char('b'))
                                                       << a(32000) + QStringLiteral("…");
        QTest::newRow("un seul mot trop long") << a(32768) << a(32766) + QStringLiteral("…");
        // U+1F600 takes two UTF-16 units, at 32,765 and 32,766: not split.
        QTest::newRow("caractère sur deux unités") << a(32765) + QStringLiteral("\U0001F600zz") << a(32765) + QStringLiteral("…");
    }

    void texteDeCellule()
    {
        QFETCH(QString, texte);
        QFETCH(QString, attendu);
        const QString tenu = ImpressionDevis::texteDeCellule(texte);
        QCOMPARE(tenu.size(), attendu.size());
        QCOMPARE(tenu, attendu);
        QVERIFY(tenu.size() <= 32767);
    }

    // A description longer than a cell is not dropped: the file's cell holds its beginning,
    // as xlrd and openpyxl read it; the rows after it are all there.
    void descriptionTropLongue_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow("xls") << QStringLiteral("Devis.xls");
        QTest::newRow("xlsx") << QStringLiteral("Devis.xlsx");
    }

    void descriptionTropLongue()
    {
        QFETCH(QString, nom);
        const QString longue = motsNumerotes(4500);   // 40,499 characters
        Impression i({rangee(QVariant(), QVariant(), QStringLiteral("Entête")),
                      rangee(QStringLiteral("A"), QStringLiteral("3.1"), QStringLiteral("Lisses"), QStringLiteral("ML"), 2.0, 1.5, 3.0,
                             QStringLiteral("30101"), false, longue),
                      rangee(QStringLiteral("A"), QStringLiteral("3.2"), QStringLiteral("Suivant"), QStringLiteral("U"), 1.0, QVariant(),
                             QVariant(), QStringLiteral("30102"), false, QStringLiteral("court"))});
        const QString chemin = i.d.inst.racine() + QLatin1Char('/') + nom;
        QVERIFY(ImpressionDevis::imprimer(i.mse, i.lignes, {}, chemin, i.d.dialogs));
        QVERIFY(i.d.dialogs.messages.isEmpty());
        const QJsonObject cellules = LecteursClasseur::lireAvecPython(chemin)
                                         .value(QStringLiteral("feuilles")).toArray().at(0).toObject()
                                         .value(QStringLiteral("cellules")).toObject();
        const auto texte = [&](const char* ref) {
            return cellules.value(QLatin1String(ref)).toObject().value(QStringLiteral("valeur")).toString();
        };
        const QString lu = texte("B3");
        QVERIFY2(lu.size() <= 32767, qPrintable(QString::number(lu.size())));
        QVERIFY2(lu.endsWith(QStringLiteral("…")), qPrintable(lu.right(20)));
        const QString debut = lu.chopped(1);
        // Its beginning, cut between two words, no more than a word short of the limit.
        QVERIFY(longue.startsWith(debut));
        QCOMPARE(longue.at(debut.size()), QLatin1Char(' '));
        QVERIFY2(debut.size() > 32767 - 10, qPrintable(QString::number(debut.size())));
        QCOMPARE(texte("B4"), QStringLiteral("Suivant"));
        QCOMPARE(texte("B5"), QStringLiteral("court"));
    }

    // The rows laid out are told as they go, up to all of them; a cancel stops the print
    // before the save: the previous file stays as it was, nothing beside it, no message.
    void progression_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow("xls") << QStringLiteral("Devis.xls");
        QTest::newRow("xlsx") << QStringLiteral("Devis.xlsx");
    }

    void progression()
    {
        QFETCH(QString, nom);
        QList<Ligne> rangees;
        for (int r = 0; r < 2000; ++r)
            rangees << rangee(QStringLiteral("A"), QStringLiteral("3.%1").arg(r), QStringLiteral("Article %1").arg(r),
                              QStringLiteral("M2"), 1.0, 2.5, 2.5, QStringLiteral("A%1").arg(r));
        Impression i(rangees);
        const QString dossier = i.d.inst.racine() + QStringLiteral("/sortie");
        QVERIFY(QDir().mkpath(dossier));
        const QString chemin = dossier + QLatin1Char('/') + nom;
        const QByteArray ancien("le classeur de la veille\n");
        QVERIFY(ecrireFichier(chemin, ancien));

        QList<std::pair<qint64, qint64>> appels;
        const auto annulerAuDeuxieme = [&](qint64 fait, qint64 total) {
            appels.append({fait, total});
            return appels.size() < 2;
        };
        QVERIFY(!ImpressionDevis::imprimer(i.mse, i.lignes, {}, chemin, i.d.dialogs, nullptr, annulerAuDeuxieme));
        QCOMPARE(appels.size(), 2);
        QCOMPARE(lireFichier(chemin), ancien);
        QCOMPARE(QDir(dossier).entryList(QDir::Files | QDir::Hidden), QStringList{nom});
        QVERIFY(i.d.dialogs.messages.isEmpty());

        appels.clear();
        const auto suivre = [&](qint64 fait, qint64 total) {
            appels.append({fait, total});
            return true;
        };
        QVERIFY(ImpressionDevis::imprimer(i.mse, i.lignes, {}, chemin, i.d.dialogs, nullptr, suivre));
        QVERIFY(appels.size() >= 3);
        QCOMPARE(appels.last(), (std::pair<qint64, qint64>(i.lignes.recordCount(), i.lignes.recordCount())));
        for (qsizetype k = 1; k < appels.size(); ++k)
            QVERIFY(appels.at(k).first > appels.at(k - 1).first);
        QVERIFY(lireFichier(chemin) != ancien);
    }

    // A print whose file cannot be written (here the disk is full for a file past 48 KB: the
    // whole sheet does not fit, an empty workbook would) leaves the previous file as it was,
    // byte for byte, and says so; nothing is left beside it.
    void impressionQuiEchoue_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow("xls") << QStringLiteral("Devis.xls");
        QTest::newRow("xlsx") << QStringLiteral("Devis.xlsx");
    }

    void impressionQuiEchoue()
    {
#ifndef Q_OS_UNIX
        QSKIP("La taille des fichiers n'est bornée que sous Unix.");
#else
        QFETCH(QString, nom);
        QList<Ligne> rangees;
        for (int r = 0; r < 3000; ++r)
            rangees << rangee(QStringLiteral("A"), QStringLiteral("3.%1").arg(r), QStringLiteral("Article %1").arg(r),
                              QStringLiteral("M2"), 1.0 + r, 2.5, 2.5 + r, QStringLiteral("A%1").arg(r), false,
                              QStringLiteral("Descriptif %1").arg(r));
        Impression i(rangees);
        const QString dossier = i.d.inst.racine() + QStringLiteral("/sortie");
        QVERIFY(QDir().mkpath(dossier));
        const QString chemin = dossier + QLatin1Char('/') + nom;
        const QByteArray ancien = QByteArray("le classeur de la veille\n").repeated(100);
        QVERIFY(ecrireFichier(chemin, ancien));
        {
            DisquePlein plein(48 * 1024);
            QVERIFY(!ImpressionDevis::imprimer(i.mse, i.lignes, {}, chemin, i.d.dialogs));
        }
        QCOMPARE(lireFichier(chemin), ancien);
        QCOMPARE(QDir(dossier).entryList(QDir::Files | QDir::Hidden), QStringList{nom});
        QCOMPARE(i.d.dialogs.errors(),
                 QStringList{QStringLiteral("Impossible d'enregistrer le classeur %1.").arg(QDir::toNativeSeparators(chemin))});
        // With room again, the same print lands.
        QVERIFY(ImpressionDevis::imprimer(i.mse, i.lignes, {}, chemin, i.d.dialogs));
        QVERIFY(lireFichier(chemin).size() > 48 * 1024);
#endif
    }

    // "devis imprimer" killed part-way through a large quote: "Devis.xls" is still the previous
    // one, byte for byte. The whole run is timed first, so that the kill falls between the
    // start of the layout and the end of the save; a run quicker than that one is killed
    // earlier.
    void impressionInterrompue()
    {
        DevisAttache d;
        d.sansAttendreLeDisque();
        ecrire(d.c(), Generateur(11).grand(false, 30000));
        const QString chemin = d.dir.Devis().Rep + QStringLiteral("/Devis.xls");
        d.dc.reset();
        const OutilDevis devis(d.inst.prog());
        QVERIFY(devis.pret());
        const QByteArray ancien = QByteArray("le classeur de la veille\n").repeated(100);

        QElapsedTimer duree;
        duree.start();
        QCOMPARE(devis.lancer({QStringLiteral("imprimer")}, 240000).code, 0);
        const qint64 entiere = duree.elapsed();
        qInfo("impression entière : %lld ms", entiere);

        QProcess p;
        for (const int part : {2, 4, 8}) {
            QVERIFY(ecrireFichier(chemin, ancien));
            p.start(devis.programme(), {QStringLiteral("imprimer")});
            QVERIFY(p.waitForStarted());
            if (p.waitForFinished(int(entiere / part)))
                continue;   // done before the kill: nothing shown
            p.kill();
            QVERIFY(p.waitForFinished());
            QCOMPARE(lireFichier(chemin), ancien);
            return;
        }
        QFAIL("L'impression a chaque fois fini avant d'être interrompue.");
    }

private:
    static QVariant n(int r) { return double(r); }
};

QTEST_GUILESS_MAIN(TestImpression)
#include "tst_impression.moc"
