// The quote as a PDF: a sheet laid out by hand as the print makes it, written as a PDF and
// read back by poppler's tools (pdfinfo, pdftotext, pdftoppm, pdffonts), which share nothing
// with the writer: pages, the page header and footer, the column header on each page, every
// row once, a description longer than the sheet's row whole, the fills of the styles, the
// totals, the fonts, characters beyond ASCII read back and drawn, the underline, a font that
// cannot be embedded; and `devis imprimer` writing one outside a desktop session.
#include "Processus.h"
#include "TestInstall.h"
#include "impression/pdf/DevisPdf.h"
#include "impression/pdf/DocumentPdf.h"

#include <QImage>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace Excel;

namespace {

constexpr int articles = 70;
constexpr int lignesDescriptif = 60;
const QString entreprise = QStringLiteral("Charpentes Dupont & Fils");
const QString siret = QStringLiteral("12345678900012");
const QString nomDevis = QStringLiteral("14 0010_3_CHARPENTE BOIS");
const QString titreLot = QStringLiteral("Lot 3 - Charpente bois");
const QDate dateImpression(2026, 3, 9);

// The standard output of a program that succeeded; empty otherwise.
QString sortieDe(const QString& programme, const QStringList& arguments)
{
    const Sortie s = lancer(programme, arguments);
    return s.code == 0 ? s.sortie : QString();
}

Format format(double taille, bool gras, bool italique, Couleur couleur, std::optional<Couleur> fond, QString nombre = QStringLiteral("General"))
{
    Format f;
    f.police.taille = taille;
    f.police.gras = gras;
    f.police.italique = italique;
    f.police.couleur = couleur;
    f.fond = fond;
    f.formatNombre = nombre;
    return f;
}

void ecrireLigne(Feuille& f, int ligne, const QVariantList& valeurs, const Format& fmt)
{
    for (int c = 0; c < 6; ++c) {
        Cellule& cellule = f.celluleModifiable(ligne, c);
        cellule.valeur = c < valeurs.size() ? valeurs.at(c) : QVariant();
        cellule.format = fmt;
        if (c >= 3)
            cellule.format.modifier().formatNombre = QStringLiteral("# ##0.00");
    }
}

QString libelleArticle(int i)
{
    return QStringLiteral("Article %1 fourniture et pose").arg(i, 2, 10, QLatin1Char('0'));
}

// Labels longer than their column: words to wrap, one word longer than a line, and a text
// that only Qt's shaping draws (an accent typed as a combining mark).
const QString libelleMots = [] {
    QStringList mots;
    for (int i = 1; i <= 60; ++i)
        mots << QStringLiteral("mot%1").arg(i, 2, 10, QLatin1Char('0'));
    return mots.join(QLatin1Char(' '));
}();
const QString libelleSansBlanc = QStringLiteral("ABCDEFGHIJ").repeated(24);
const QString libelleCombinant = QStringLiteral("Isolant biosource\u0301 ") + libelleMots;
// Characters beyond ASCII, drawn as the font's glyphs, some of them made of others ("à").
const QString libelleRare = QStringLiteral("Œuvre « à l’ancienne » — 12 € ½ Ω ñ ß à");
// Capitals: nothing of theirs between their letters at the baseline.
const QString motSouligne = QStringLiteral("SOULIGNE");

Feuille feuilleDevis()
{
    Feuille f;
    Format entete = format(9, true, false, 0x000000, std::nullopt);
    entete.alignementH = AlignementH::Centre;
    ecrireLigne(f, 0, {QStringLiteral("Code"), QStringLiteral("Libellé"), QStringLiteral("Unité"), QStringLiteral("Qu."),
                       QStringLiteral("Pu."), QStringLiteral("Total")}, entete);
    int r = 1;
    ecrireLigne(f, r++, {QStringLiteral("3"), QStringLiteral("CHARPENTE BOIS")}, format(8, true, false, 0xFFFFFF, 0x0000FF));
    ecrireLigne(f, r++, {QString(), QStringLiteral("Bâtiment A")}, format(8, false, false, 0xFFFFFF, 0x008000));
    for (int i = 1; i <= articles; ++i) {
        const bool m3 = i % 10 == 0;
        const double q = i == 17 ? 865 : 2.5, p = i == 17 ? 1.25 : 10, t = i == 17 ? 1081.25 : 25;
        ecrireLigne(f, r, {QStringLiteral("3.1.%1").arg(i), libelleArticle(i), m3 ? QStringLiteral("m3") : QStringLiteral("m2"), q, p, t},
                    format(8, false, false, 0x000000, std::nullopt));
        f.celluleModifiable(r, 3).format.modifier().formatNombre = m3 ? QStringLiteral("0.000") : QStringLiteral("0.00");
        ++r;
        if (i == 35) {
            QStringList lignes;
            for (int l = 1; l < lignesDescriptif; ++l)
                lignes << QStringLiteral("Ligne %1 du descriptif").arg(l);
            lignes << QStringLiteral("Fin du descriptif");
            Cellule& d = f.celluleModifiable(r, 1);
            d.valeur = lignes.join(QLatin1String("\r\n"));
            d.format = format(8, false, true, 0x000080, std::nullopt);
            d.format.modifier().alignementH = AlignementH::Gauche;
            d.format.modifier().retourALaLigne = true;
            f.fusions.append(Zone{r, 1, r, 5});
            f.hauteurs.insert(r, 36);
            ++r;
        }
    }
    for (const QString& libelle : {libelleMots, libelleSansBlanc, libelleCombinant, libelleRare})
        ecrireLigne(f, r++, {QStringLiteral("3.9"), libelle, QStringLiteral("m2"), 1.0, 2.0, 2.0}, format(8, false, false, 0x000000, std::nullopt));
    Format souligne = format(8, false, false, 0x000000, std::nullopt);
    souligne.police.souligne = true;
    ecrireLigne(f, r++, {QStringLiteral("3.9"), motSouligne}, souligne);
    ecrireLigne(f, r, {QString(), QStringLiteral("Sous-total charpente"), QVariant(), QVariant(), QVariant(), 123456.78},
                format(8, true, false, 0x000000, 0xFFFF00));
    return f;
}

ResumeDevis::Total total(const QString& ref, const QString& libelle, const QString& variante, const QVariantList& valeurs)
{
    ResumeDevis::Total t;
    t.ref = ref;
    t.libelle = libelle;
    t.variante = variante;
    t.t1 = valeurs.at(0);
    for (int i = 0; i < 9; ++i)
        t.montants[i] = valeurs.at(1 + i);
    t.tva = valeurs.at(10);
    t.ttc = valeurs.at(11);
    return t;
}

ResumeDevis::Resume resume()
{
    ResumeDevis::Resume r;
    r.table = QStringLiteral("D2");
    r.categorieUtilisee[0] = r.categorieUtilisee[2] = true;
    const QVariant n;
    // T1, HTN1 HTR1 HTE1, TVAN1 TVAR1 TVAE1, TTCN1 TTCR1 TTCE1, TVA, TTC
    r.totaux << total(QStringLiteral("T"), QStringLiteral("Total du lot 3"), QString(),
                      {12345.67, 10000.0, 0.0, 2345.67, 2000.0, 0.0, 129.01, 12000.0, 0.0, 2474.68, 2129.01, 14474.68})
             << total(QStringLiteral("o"), QStringLiteral("Total autre"), QString(),
                      {1.0, 1.0, 0.0, 0.0, 0.2, 0.0, 0.0, 1.2, 0.0, 0.0, 0.2, 1.2})
             << total(QStringLiteral("v"), QStringLiteral("Total variante 1"), QStringLiteral("Variante 1 : bardage"),
                      {1500.0, 1500.0, 0.0, n, 300.0, 0.0, n, 1800.0, 0.0, n, n, n});
    return r;
}

// A word of a PDF as poppler reads it: its page (from 1) and its box, in points from the
// page's top left.
struct MotPdf {
    QString texte;
    int page = 0;
    QRectF boite;
};

QList<MotPdf> motsDuPdf(const QString& pdf)
{
    QXmlStreamReader xml(sortieDe(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    QList<MotPdf> mots;
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
        } else if (xml.name() == QLatin1String("word")) {
            const auto a = xml.attributes();
            const QRectF boite(QPointF(a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble()),
                               QPointF(a.value(QLatin1String("xMax")).toDouble(), a.value(QLatin1String("yMax")).toDouble()));
            mots.append({xml.readElementText(), page, boite});
        }
    }
    return mots;
}

// The first word `texte` of `mots`; nullptr when none.
const MotPdf* premier(const QList<MotPdf>& mots, const QString& texte)
{
    const auto it = std::find_if(mots.cbegin(), mots.cend(), [&](const MotPdf& m) { return m.texte == texte; });
    return it == mots.cend() ? nullptr : &*it;
}

}  // namespace

class TestDevisPdf : public QObject {
    Q_OBJECT

    QTemporaryDir m_dossier;
    QString m_pdf;
    QStringList m_pages;   // pdftotext -layout, one text per page

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        QVERIFY(m_dossier.isValid());
        m_pdf = m_dossier.filePath(QStringLiteral("Devis.pdf"));
        // A file already there is replaced.
        QFile ancien(m_pdf);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        ancien.write("ancien");
        ancien.close();
        ecrirePdf(feuilleDevis(), EnTetePdf{entreprise, siret, nomDevis, titreLot, dateImpression}, resume(), m_pdf);
        const QString texte = sortieDe(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                                   QStringLiteral("UTF-8"), m_pdf, QStringLiteral("-")});
        QVERIFY2(!texte.isEmpty(), "pdftotext");
        m_pages = texte.split(QLatin1Char('\f'));
        if (m_pages.last().trimmed().isEmpty())
            m_pages.removeLast();
    }

    // The rows drawn are told page by page; a cancel leaves the file as it was.
    void progression()
    {
        const QString chemin = m_dossier.filePath(QStringLiteral("Annule.pdf"));
        QFile ancien(chemin);
        QVERIFY(ancien.open(QIODevice::WriteOnly));
        ancien.write("ancien");
        ancien.close();
        int appels = 0;
        QVERIFY(!ecrirePdf(feuilleDevis(), EnTetePdf{entreprise, siret, nomDevis, titreLot, dateImpression}, resume(), chemin,
                           [&](qint64, qint64) { return ++appels < 1; }));
        QCOMPARE(appels, 1);
        QVERIFY(ancien.open(QIODevice::ReadOnly));
        QCOMPARE(ancien.readAll(), QByteArray("ancien"));
        ancien.close();
        QCOMPARE(QDir(m_dossier.path()).entryList({QStringLiteral("Annule*")}, QDir::Files | QDir::Hidden), QStringList{"Annule.pdf"});

        QList<std::pair<qint64, qint64>> vus;
        QVERIFY(ecrirePdf(feuilleDevis(), EnTetePdf{entreprise, siret, nomDevis, titreLot, dateImpression}, resume(), chemin,
                          [&](qint64 fait, qint64 total) {
                              vus.append({fait, total});
                              return true;
                          }));
        QCOMPARE(vus.size(), m_pages.size());
        QCOMPARE(vus.last().first, vus.last().second);
    }

    void pagesA4NumeroteesAvecEnTete()
    {
        const QString info = sortieDe(QStringLiteral("pdfinfo"), {m_pdf});
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        QVERIFY2(pages.hasMatch(), qPrintable(info));
        const int n = pages.captured(1).toInt();
        QVERIFY2(info.contains(QLatin1String("(A4)")), qPrintable(info));
        // About 75 rows and a description of 60 lines do not hold on two pages.
        QVERIFY(n >= 3);
        QCOMPARE(m_pages.size(), n);
        static const QRegularExpression enTeteColonnes(QStringLiteral("Code\\s+Libellé\\s+Unité\\s+Qu\\.\\s+Pu\\.\\s+Total"));
        for (int p = 0; p < n; ++p) {
            const QString& page = m_pages.at(p);
            for (const QString& t : {entreprise, QStringLiteral("SIRET ") + siret, QStringLiteral("Devis — Lot 3 - Charpente bois"),
                                     QStringLiteral("14 0010_3_CHARPENTE BOIS, imprimé le 09/03/2026")})
                QVERIFY2(page.contains(t), qPrintable(QStringLiteral("page %1 : %2").arg(p + 1).arg(t)));
            QVERIFY2(page.contains(QStringLiteral("Page %1 / %2").arg(p + 1).arg(n)), qPrintable(page));
            // The column header heads every page that shows rows of the quote.
            const qsizetype premiereLigne = page.indexOf(QRegularExpression(QStringLiteral("Article \\d\\d|Ligne \\d+ du|Fin du")));
            if (premiereLigne >= 0) {
                const qsizetype enTete = page.indexOf(enTeteColonnes);
                QVERIFY2(enTete >= 0 && enTete < premiereLigne, qPrintable(QStringLiteral("page %1").arg(p + 1)));
            }
        }
        QVERIFY(m_pages.at(1).contains(enTeteColonnes));
    }

    // The document's title, as readers show it.
    void titreDuDocument()
    {
        const QString info = sortieDe(QStringLiteral("pdfinfo"), {m_pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Title:\\s+Devis — Lot 3 - Charpente bois$"),
                                                  QRegularExpression::MultilineOption)),
                 qPrintable(info));
    }

    // Every row once, in order, across the page breaks; the description whole, although it
    // runs over a page break.
    void chaqueLigneUneFois()
    {
        const QString texte = m_pages.join(QLatin1Char('\n'));
        QStringList attendus{QStringLiteral("CHARPENTE BOIS"), QStringLiteral("Bâtiment A")};
        for (int i = 1; i <= articles; ++i) {
            attendus << libelleArticle(i);
            if (i == 35) {
                for (int l = 1; l < lignesDescriptif; ++l)
                    attendus << QStringLiteral("Ligne %1 du descriptif").arg(l);
                attendus << QStringLiteral("Fin du descriptif");
            }
        }
        attendus << QStringLiteral("Sous-total charpente");
        qsizetype position = 0;
        for (const QString& a : std::as_const(attendus)) {
            const QRegularExpression seul(QStringLiteral("\\b%1(?!\\d)").arg(QRegularExpression::escape(a)));
            QCOMPARE(texte.count(seul), 1);
            const qsizetype ici = texte.indexOf(seul);
            QVERIFY2(ici > position, qPrintable(a));
            position = ici;
        }
        const auto pageDe = [&](const QString& t) {
            for (int p = 0; p < m_pages.size(); ++p)
                if (m_pages.at(p).contains(t))
                    return p;
            return -1;
        };
        QVERIFY(pageDe(QStringLiteral("Ligne 1 du descriptif")) < pageDe(QStringLiteral("Fin du descriptif")));
    }

    // The description that runs over a page break says "(suite)" above its lines on the next
    // page, and only there.
    void descriptifContinue()
    {
        static const QRegularExpression ligneDuDescriptif(QStringLiteral("Ligne \\d+ du descriptif|Fin du descriptif"));
        int suites = 0;
        for (int p = 0; p < m_pages.size(); ++p) {
            const QString& page = m_pages.at(p);
            const qsizetype premiere = page.indexOf(ligneDuDescriptif);
            if (premiere < 0 || page.contains(QLatin1String("Ligne 1 du descriptif"))) {
                QVERIFY2(!page.contains(QLatin1String("(suite)")), qPrintable(QStringLiteral("page %1").arg(p + 1)));
                continue;
            }
            ++suites;
            QCOMPARE(page.count(QLatin1String("(suite)")), 1);
            QVERIFY2(page.indexOf(QLatin1String("(suite)")) < premiere, qPrintable(QStringLiteral("page %1").arg(p + 1)));
        }
        QVERIFY(suites >= 1);
    }

    void nombresAuFormatDesCellules_data()
    {
        QTest::addColumn<QString>("article");
        QTest::addColumn<QString>("valeurs");
        QTest::newRow("milliers groupés") << libelleArticle(17) << QStringLiteral("m2 865,00 1,25 1 081,25");
        QTest::newRow("m3, trois décimales") << libelleArticle(20) << QStringLiteral("m3 2,500 10,00 25,00");
        QTest::newRow("ligne de total") << QStringLiteral("Sous-total charpente") << QStringLiteral("123 456,78");
    }
    void nombresAuFormatDesCellules()
    {
        QFETCH(QString, article);
        QFETCH(QString, valeurs);
        static const QRegularExpression blancs(QStringLiteral("[ \\t]+"));
        for (const QString& page : std::as_const(m_pages))
            for (QString ligne : page.split(QLatin1Char('\n')))
                if (ligne.contains(article)) {
                    ligne.replace(blancs, QStringLiteral(" "));
                    QVERIFY2(ligne.trimmed().endsWith(article + QLatin1Char(' ') + valeurs), qPrintable(ligne));
                    return;
                }
        QFAIL(qPrintable(article));
    }

    // The totals of the lot and its variant, per category in use; the other totals only
    // repeat their lot's.
    void totauxParCategorie()
    {
        const QString texte = m_pages.join(QLatin1Char('\n'));
        const qsizetype debut = texte.indexOf(QStringLiteral("Récapitulatif par catégorie de TVA"));
        QVERIFY(debut > texte.indexOf(QStringLiteral("Sous-total charpente")));
        static const QRegularExpression blancs(QStringLiteral("[ \\t]+"));
        QStringList lignes;
        for (QString l : texte.mid(debut).split(QLatin1Char('\n')).mid(1)) {
            l = l.replace(blancs, QStringLiteral(" ")).trimmed();
            if (!l.isEmpty() && !l.contains(entreprise) && !l.contains(QLatin1String("SIRET")) && !l.startsWith(QLatin1String("Page ")))
                lignes << l;
        }
        const QStringList attendues{
            QStringLiteral("Total du lot 3"),
            QStringLiteral("HT TVA TTC"),
            QStringLiteral("Neuf 20 % 10 000,00 2 000,00 12 000,00"),
            QStringLiteral("Rénovation énergétique 5,5 % 2 345,67 129,01 2 474,68"),
            QStringLiteral("Total 12 345,67 2 129,01 14 474,68"),
            QStringLiteral("Variante 1 : bardage"),
            QStringLiteral("HT TVA TTC"),
            QStringLiteral("Neuf 20 % 1 500,00 300,00 1 800,00"),
            QStringLiteral("Rénovation énergétique 5,5 % - - -"),
            QStringLiteral("Total 1 500,00 - -"),
        };
        QCOMPARE(lignes, attendues);
    }

    // The fills of the styles, seen on the page as poppler draws it, beside a word of the row.
    void fondsDesStyles_data()
    {
        QTest::addColumn<QString>("mot");
        QTest::addColumn<QColor>("fond");
        QTest::newRow("chapitre") << QStringLiteral("CHARPENTE") << QColor(0, 0, 255);
        QTest::newRow("localisation") << QStringLiteral("Bâtiment") << QColor(0, 128, 0);
        QTest::newRow("total") << QStringLiteral("Sous-total") << QColor(255, 255, 0);
        QTest::newRow("article") << QStringLiteral("Article") << QColor(255, 255, 255);
    }
    void fondsDesStyles()
    {
        QFETCH(QString, mot);
        QFETCH(QColor, fond);
        const QList<MotPdf> mots = motsDuPdf(m_pdf);
        const MotPdf* trouve = premier(mots, mot);
        QVERIFY2(trouve, qPrintable(mot));
        const int page = trouve->page;
        const QPointF point(trouve->boite.left() - 1, trouve->boite.center().y());
        // At 144 dpi, two pixels per point.
        const QString prefixe = m_dossier.filePath(QStringLiteral("page"));
        sortieDe(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-f"), QString::number(page),
                                            QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
                                            QStringLiteral("-png"), m_pdf, prefixe});
        const QImage image(prefixe + QStringLiteral(".png"));
        QVERIFY(!image.isNull());
        const QColor vu = image.pixelColor((point * 2).toPoint());
        QVERIFY2(qAbs(vu.red() - fond.red()) <= 2 && qAbs(vu.green() - fond.green()) <= 2 && qAbs(vu.blue() - fond.blue()) <= 2,
                 qPrintable(vu.name()));
    }

    // Every font embedded as a subset and named so, with the tag before its name in the font
    // dictionaries (where pdffonts looks); a cross-reference table that points at each object.
    void policesEnSousEnsembles()
    {
        const Sortie polices = lancer(QStringLiteral("pdffonts"), {m_pdf});
        QCOMPARE(polices.code, 0);
        QCOMPARE(polices.erreurs, QString());
        // name, type, encoding, then "emb sub uni" and the object, from the end of the line.
        const QStringList lignes = polices.sortie.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        QVERIFY(!lignes.isEmpty());
        static const QRegularExpression etiquette(QStringLiteral("^[A-Z]{6}\\+\\S+$"));
        for (const QString& ligne : lignes) {
            const QStringList champs = ligne.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QVERIFY2(champs.size() >= 7, qPrintable(ligne));
            QVERIFY2(etiquette.match(champs.first()).hasMatch(), qPrintable(ligne));
            QVERIFY2(champs.at(champs.size() - 5) == QLatin1String("yes") && champs.at(champs.size() - 4) == QLatin1String("yes"),
                     qPrintable(ligne));
        }
        // Poppler rebuilds a broken table silently but for a message on its error output.
        for (const QStringList& outil : {QStringList{QStringLiteral("pdfinfo"), m_pdf},
                                         QStringList{QStringLiteral("pdftotext"), m_pdf, QStringLiteral("/dev/null")}}) {
            const Sortie s = lancer(outil.first(), outil.mid(1));
            QCOMPARE(s.code, 0);
            QCOMPARE(s.erreurs, QString());
        }
        QFile fichier(m_pdf);
        QVERIFY(fichier.open(QIODevice::ReadOnly));
        const QByteArray pdf = fichier.readAll();
        const QRegularExpression fin(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
        const QRegularExpressionMatch m = fin.match(QString::fromLatin1(pdf.right(64)));
        QVERIFY(m.hasMatch());
        const QList<QByteArray> table = pdf.mid(m.captured(1).toLongLong()).split('\n');
        QCOMPARE(table.at(0), QByteArray("xref"));
        const int objets = table.at(1).split(' ').value(1).toInt();
        QVERIFY(objets > 10);
        for (int objet = 1; objet < objets; ++objet) {
            const QByteArray entree = table.at(2 + objet);
            if (entree.trimmed().endsWith(" n"))
                QVERIFY2(pdf.mid(entree.left(10).toLongLong()).startsWith(QByteArray::number(objet) + " 0 obj"), entree.constData());
        }
    }

    // Characters beyond ASCII read back as they were typed, and drawn: each word of them
    // leaves ink in its box.
    void caracteresRares()
    {
        static const QRegularExpression blancs(QStringLiteral("[ \\t]+"));
        QVERIFY(QString(m_pages.join(QLatin1Char('\n'))).replace(blancs, QStringLiteral(" ")).contains(libelleRare));
        const QStringList attendus = libelleRare.split(QLatin1Char(' '));
        const QList<MotPdf> lus = motsDuPdf(m_pdf);
        const MotPdf* debut = premier(lus, attendus.first());
        QVERIFY(debut);
        const int page = debut->page;
        QStringList mots;
        QList<QRectF> boites;
        for (const MotPdf* m = debut; m != lus.constData() + lus.size() && mots.size() < attendus.size(); ++m) {
            mots.append(m->texte);
            boites.append(m->boite);
        }
        QCOMPARE(mots, attendus);
        const QString prefixe = m_dossier.filePath(QStringLiteral("rares"));
        sortieDe(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-f"), QString::number(page),
                                            QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
                                            QStringLiteral("-gray"), m_pdf, prefixe});
        const QImage image(prefixe + QStringLiteral(".pgm"));
        QVERIFY(!image.isNull());
        // At two pixels per point.
        for (const QRectF& boite : std::as_const(boites)) {
            const QRect pixels = QRectF(boite.topLeft() * 2, boite.bottomRight() * 2).toAlignedRect() & image.rect();
            int encre = 0;
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x)
                    encre += qGray(image.pixel(x, y)) < 128;
            QVERIFY2(encre > 0, qPrintable(mots.at(boites.indexOf(boite))));
        }
    }

    // An underlined text has its line at its baseline, from its first letter to its last.
    void souligne()
    {
        const QList<MotPdf> mots = motsDuPdf(m_pdf);
        const MotPdf* souligne = premier(mots, motSouligne);
        QVERIFY(souligne);
        const int page = souligne->page;
        const QRectF boite = souligne->boite;
        // The word's box at eight pixels per point; the baseline a fifth of its height above its
        // bottom (the font's descent).
        const QRect pixels = QRectF(boite.topLeft() * 8, boite.bottomRight() * 8).toAlignedRect();
        const QString prefixe = m_dossier.filePath(QStringLiteral("souligne"));
        sortieDe(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("576"), QStringLiteral("-f"), QString::number(page),
                                            QStringLiteral("-l"), QString::number(page), QStringLiteral("-x"),
                                            QString::number(pixels.x()), QStringLiteral("-y"), QString::number(pixels.y()),
                                            QStringLiteral("-W"), QString::number(pixels.width()), QStringLiteral("-H"),
                                            QString::number(pixels.height()), QStringLiteral("-singlefile"), QStringLiteral("-gray"),
                                            m_pdf, prefixe});
        const QImage image(prefixe + QStringLiteral(".pgm"));
        QVERIFY(!image.isNull());
        const int ligneDeBase = qRound(image.height() * 4 / 5.0);
        int pleine = 0;   // the most ink in a row about the baseline
        for (int y = ligneDeBase - 4; y <= qMin(image.height() - 1, ligneDeBase + 8); ++y) {
            int encre = 0;
            for (int x = 0; x < image.width(); ++x)
                encre += qGray(image.pixel(x, y)) < 128;
            pleine = qMax(pleine, encre);
        }
        QVERIFY2(pleine >= image.width() - 16, qPrintable(QStringLiteral("%1 / %2").arg(pleine).arg(image.width())));
    }

    // A font whose licence forbids embedding it is not embedded: its glyphs are drawn as shapes.
    void policeNonIncorporable()
    {
        const QString fichier = sortieDe(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{file}"),
                                                                    QStringLiteral("DejaVu Sans")});
        QFile source(fichier);
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(fichier));
        QByteArray donnees = source.readAll();
        // The fsType of its OS/2 table: "restricted licence".
        const auto u16 = [&](qsizetype i) { return int(uchar(donnees.at(i))) << 8 | uchar(donnees.at(i + 1)); };
        bool trouve = false;
        for (int t = 0; t < u16(4); ++t)
            if (donnees.mid(12 + 16 * t, 4) == "OS/2") {
                const qsizetype os2 = qsizetype(u16(12 + 16 * t + 8)) << 16 | u16(12 + 16 * t + 10);
                donnees[os2 + 8] = 0;
                donnees[os2 + 9] = 2;
                trouve = true;
            }
        QVERIFY(trouve);
        const QRawFont police(donnees, 200);
        QVERIFY(police.isValid());
        const QString chemin = m_dossier.filePath(QStringLiteral("Restreinte.pdf"));
        QFile sortie(chemin);
        QVERIFY(sortie.open(QIODevice::WriteOnly));
        {
            DocumentPdf pdf(sortie, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
            const QList<quint32> h = police.glyphIndexesForString(QStringLiteral("H"));
            const QPointF position(1200, 1200);   // an inch from the page's top left
            pdf.glyphes(police, h.constData(), &position, 1, qRgb(0, 0, 0), false);
            QVERIFY(pdf.terminer(QStringLiteral("Restreinte"), QDateTime::currentDateTimeUtc()));
        }
        sortie.close();
        const Sortie polices = lancer(QStringLiteral("pdffonts"), {chemin});
        QCOMPARE(polices.code, 0);
        QCOMPARE(polices.sortie.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2);   // its heading only
        // The "H", 12 points high above its baseline, an inch (72 pixels) from the top left.
        const QString prefixe = m_dossier.filePath(QStringLiteral("restreinte"));
        sortieDe(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"),
                                            QStringLiteral("-gray"), chemin, prefixe});
        const QImage image(prefixe + QStringLiteral(".pgm"));
        QVERIFY(!image.isNull());
        int encre = 0;
        for (int y = 62; y < 72; ++y)
            for (int x = 72; x < 80; ++x)
                encre += qGray(image.pixel(x, y)) < 128;
        QVERIFY(encre > 10);
    }

    // `devis imprimer` outside a desktop session (no XDG_RUNTIME_DIR): the PDF, and nothing
    // from Qt on the error output; the tool's own runtime folder does not outlive the run.
    void outilHorsSessionDeBureau()
    {
        InstallationExemple inst;
        const OutilDevis devis(inst.prog());
        QVERIFY(devis.pret());
        QTemporaryDir temporaire;
        const QString pdf = inst.racine() + QStringLiteral("/Devis.pdf");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), tmpdir = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temporaire.path()));
        const Sortie s = devis.lancer({QStringLiteral("imprimer"), QStringLiteral("--sortie"), pdf});
        runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtime);
        tmpdir.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmpdir);
        QCOMPARE(s.erreurs, QString());
        QCOMPARE(s.code, 0);
        // The date of the print on its pages, the lot in its title.
        const QString texte = sortieDe(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY2(texte.contains(QStringLiteral("imprimé le ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")))
                     || texte.contains(QStringLiteral("imprimé le ") + QDate::currentDate().addDays(-1).toString(QStringLiteral("dd/MM/yyyy"))),
                 qPrintable(texte.left(300)));
        QVERIFY(sortieDe(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Title:\\s+Devis — \\S"))));
        QCOMPARE(QDir(temporaire.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A label longer than its column wraps within it, every character once and in order,
    // none into the unit's column; a word longer than the column is cut.
    void libelleDansSaColonne_data()
    {
        QTest::addColumn<QString>("libelle");
        QTest::addColumn<QString>("attendu");   // as read back, blanks removed
        QTest::newRow("mots") << libelleMots << QString(libelleMots).remove(QLatin1Char(' '));
        QTest::newRow("un mot plus long que la colonne") << libelleSansBlanc << libelleSansBlanc;
        QTest::newRow("accent combinant") << libelleCombinant
                                          << QString(libelleCombinant).normalized(QString::NormalizationForm_C).remove(QLatin1Char(' '));
    }
    void libelleDansSaColonne()
    {
        QFETCH(QString, libelle);
        QFETCH(QString, attendu);
        // The words of the page that holds the label's first word, in reading order.
        struct Mot {
            QString texte;
            double gauche, droite, haut;
        };
        QList<QList<Mot>> pages;
        QXmlStreamReader xml(sortieDe(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), m_pdf, QStringLiteral("-")}));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("page"))
                pages.append(QList<Mot>());
            else if (xml.name() == QLatin1String("word")) {
                const auto a = xml.attributes();
                const Mot m{QString(), a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("xMax")).toDouble(),
                            a.value(QLatin1String("yMin")).toDouble()};
                pages.last().append(m);
                pages.last().last().texte = xml.readElementText().normalized(QString::NormalizationForm_C);
            }
        }
        const QString premier = attendu.left(5);
        for (const QList<Mot>& mots : std::as_const(pages)) {
            const auto debut = std::find_if(mots.cbegin(), mots.cend(), [&](const Mot& m) { return m.texte.startsWith(premier); });
            if (debut == mots.cend())
                continue;
            const auto unite = std::find_if(mots.cbegin(), mots.cend(), [](const Mot& m) { return m.texte == QStringLiteral("Unité"); });
            QVERIFY(unite != mots.cend());
            QString lu;
            QSet<int> lignes;
            for (auto m = debut; m != mots.cend() && lu.size() < attendu.size(); ++m) {
                if (m->texte == QLatin1String("m2"))
                    continue;   // the unit, on the label's first line
                lu += m->texte;
                lignes.insert(qRound(m->haut));
                QVERIFY2(m->droite <= unite->gauche, qPrintable(m->texte));
            }
            QCOMPARE(lu, attendu);
            QVERIFY2(lignes.size() >= 3, qPrintable(QString::number(lignes.size())));
            return;
        }
        QFAIL("label not found");
    }

    void dossierAbsent()
    {
        const QString chemin = m_dossier.filePath(QStringLiteral("absent/Devis.pdf"));
        try {
            ecrirePdf(feuilleDevis(), {}, {}, chemin);
            QFAIL("no error");
        } catch (const ErreurClasseur& e) {
            QCOMPARE(e.message(), QStringLiteral("Impossible d'écrire le fichier %1.").arg(QDir::toNativeSeparators(chemin)));
        }
        QVERIFY(!QFileInfo::exists(chemin));
    }
};

QTEST_MAIN(TestDevisPdf)
#include "tst_devispdf.moc"
