// "Reprendre les prix": the labels and units as matches compare them, the matching rules and
// the order of the candidates; the sources read as they are left on disk (a stored quote,
// the answer archive the program packs), never written, and hostile ones refused; the
// prices applied in one undoable command; every price written recorded in the library,
// undone and done again with its command, never held back by a library that cannot be written.
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "DossierProtege.h"
#include "Fichiers.h"
#include "Processus.h"
#include "quote/AjoutArticle.h"
#include "quote/ApplicationReprise.h"
#include "quote/BibliothequePrix.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/ModificationArticle.h"
#include "exchange/Echange.h"
#include "platform/BaseEnMemoire.h"
#include "platform/ZipArchive.h"
#include "quote/ReprisePrix.h"
#include "quote/SourcesPrix.h"
#include "quote/Bornes.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace Reprise;

// Tests the reuse of earlier prices in a quote. The first tests feed hand-built articles and
// candidates to the matching functions, with no quote open. The rest start from Reedition, which
// prices a sample quote, keeps that state as a folder and an answer archive, then alters the open
// quote as a new issue would. Sources read from the folder, the archive or the price library go
// through apparier, selection and appliquer, or through the command-line tool, and results are
// read back by SQL, raw dump or a second library connection. The library's place comes from
// XDG_DATA_HOME, which DonneesTemporaires must redirect before anything opens the library.
Q_DECLARE_METATYPE(Reprise::Article)
Q_DECLARE_METATYPE(Reprise::Candidat)

namespace {

// Ligne doubles as the candidate's identity and as its price, so an expected text such as "sûr 20"
// or a price of 7.00 tells which candidate was taken.
Candidat candidat(qint64 ligne, const char* code, const char* libelle, const char* unite, bool variante = false,
                  const QString& date = QString())
{
    Candidat c;
    c.ligne = ligne;
    c.code = QString::fromUtf8(code);
    c.libelle = QString::fromUtf8(libelle);
    c.unite = QString::fromUtf8(unite);
    c.prix = Decimal::depuisEntier(ligne);
    c.variante = variante;
    // With no date given this is an invalid QDateTime; the rows about the library pass one,
    // because dates decide the order there.
    c.date = QDateTime::fromString(date, Qt::ISODate);
    return c;
}

// base and variante are independent: both true describes an article present in the base lot and in
// a variant. metreA is the same for all, so a test that must tell its articles apart sets it
// afterwards, as selection() does.
Article article(const char* code, const char* libelle, const char* unite, bool base = true, bool variante = false)
{
    Article a;
    a.metreA = QStringLiteral("M");
    a.code = QString::fromUtf8(code);
    a.libelle = QString::fromUtf8(libelle);
    a.unite = QString::fromUtf8(unite);
    a.base = base;
    a.variante = variante;
    return a;
}

// "sûr 20, probable 30": the propositions in their order.
QString propositions(const Correspondance& c)
{
    // A flat text lets one QCOMPARE check the levels, the candidates and their order together, and
    // a failure shows the whole list.
    QStringList l;
    for (const Proposition& p : c.propositions)
        l << nomNiveau(p.niveau) + QLatin1Char(' ') + QString::number(p.candidat.ligne);
    return l.join(QLatin1String(", "));
}

// Serves as the folder's name in the store, as the name given to the tool after --depuis, and as
// the quote recorded in the library, so the lines expected from the tool contain it.
const QString kAncien = QStringLiteral("14 0009_3_CHARPENTE BOIS");

// Cents as the quote's price text: 1005 as "10.05".
QString texteCentimes(qint64 c)
{
    // Whole cents keep binary fractions out of the expected prices. The remainder is padded to two
    // digits: 1005 gives 10 and 5, hence "10.05"; without the padding it would read "10.5".
    return QStringLiteral("%1.%2").arg(c / 100).arg(c % 100, 2, 10, QLatin1Char('0'));
}

// A package re-issued. The sample quote is priced (the k-th article at 10.05 + 3.17 k, the
// variant's row of 30403 at 99.99), packed by the program's answer command and copied to
// another folder of the store; then, as the new issue, unpriced with 30102 reworded, 30103
// in another unit, 30104 spelt otherwise (case, blanks) and 30105's unit in lower case.
struct Reedition {
    // The open quote, which plays the new issue once the constructor has run. Its earlier state
    // survives in the folder and the archive below.
    DevisAttache d{DevisAttache::Preparation{.identifiee = true}};
    QString ancien;                // the previous issue's folder
    QString archive;               // its answer archive
    QMap<QString, QString> prix;   // its price of each MetreA (base lot)

    // The order matters: price the quote, pack and copy it, then strip and reword it. Anything
    // changed before the copy would belong to the previous issue too, and the two issues would no
    // longer differ there.
    Reedition()
    {
        QStringList metres;
        {
            EdbQuery q;
            q.setConnection(&d.c());
            // One entry per MetreA, even for one with rows in several lots. Sorting by the lowest
            // Ligne fixes the rank k, and with it the price the tests expect. The inner block ends
            // the query before the updates start.
            q.setSql(QStringLiteral("SELECT MetreA FROM D2 WHERE Unite IS NOT NULL GROUP BY MetreA ORDER BY MIN(Ligne)"));
            q.open();
            for (int r = 0; r < q.recordCount(); ++r)
                metres << q.valueAt(r, 0).toString();
        }
        // Ranks turn into distinct prices: 30101 has k = 0 and gets 10.05, 30102 gets 13.22, 30103
        // gets 16.39 and 30104 gets 19.56. Distinct prices make a price written to the wrong
        // article visible.
        for (int k = 0; k < metres.size(); ++k) {
            prix.insert(metres.at(k), texteCentimes(1005 + 317 * k));
            d.exec(QStringLiteral("UPDATE D2 SET P1 = %1 WHERE MetreA = '%2' AND Unite IS NOT NULL")
                       .arg(prix.value(metres.at(k)), metres.at(k)));
        }
        // Must follow the loop, whose update covers the rows of a MetreA in all lots and would
        // overwrite this price. The base lot is number 3, so Lot > 3 reaches the variant's row
        // alone, and 30403 ends with two different prices.
        d.exec(QStringLiteral("UPDATE D2 SET P1 = 99.99 WHERE MetreA = '30403' AND Lot > 3 AND Unite IS NOT NULL"));
        // Packs the quote while it is still priced. A constructor cannot report a failure through
        // QVERIFY to the running test, so qFatal stops the program instead of leaving later tests
        // to fail for an unrelated reason.
        TEchange echange(*d.dc);
        if (!echange.emballerReponse(QStringLiteral("Dupont"), true))
            qFatal("réponse non écrite");
        archive = echange.derniereReponse;
        ancien = d.inst.magasin() + QLatin1Char('/') + kAncien;
        QDir().mkpath(ancien);
        // Takes the files at the top of the quote's folder, the priced D2.EDBTbl among them;
        // subfolders are left out.
        for (const QString& f : QDir(d.dossier).entryList(QDir::Files))
            QFile::copy(d.dossier + QLatin1Char('/') + f, ancien + QLatin1Char('/') + f);

        // From here on the open quote is the new issue. Without this reset its articles would
        // count as priced already, and selection() would skip them unless told to replace.
        d.exec(QStringLiteral("UPDATE D2 SET P1 = NULL"));
        // Same code and unit but another label: a match at "probable" when the source is a quote.
        // The doubled quote is SQL's escape for the apostrophe.
        d.exec(QStringLiteral("UPDATE D2 SET Libelle = 'Montants d''ossature en épicéa 45 x 145, entraxe 60 cm' "
                              "WHERE MetreA = '30102' AND Unite IS NOT NULL"));
        // A changed unit rules the match out even though code and label still agree, since a price
        // per another unit means nothing here.
        d.exec(QStringLiteral("UPDATE D2 SET Unite = 'U' WHERE MetreA = '30103' AND Unite IS NOT NULL"));
        // Case and blanks are ignored when labels are compared, so this one must still match as
        // "sûr".
        d.exec(QStringLiteral("UPDATE D2 SET Libelle = '  PARE-PLUIE  hpv   sur ossature ' WHERE MetreA = '30104' AND Unite IS NOT NULL"));
        // Checks that units are brought to the program's spelling before they are compared: "ml"
        // has to meet "ML".
        d.exec(QStringLiteral("UPDATE D2 SET Unite = 'ml' WHERE MetreA = '30105' AND Unite IS NOT NULL"));
    }

    // Reads the quote afresh at each call, so a list taken earlier does not follow later changes;
    // appliquerDevisChange() depends on that.
    QList<Article> articles() { return articlesDuDevis(d.c(), d.dc->tableSql(), unitesDuProgramme()); }

    // The previous issue's prices as its pricing would have left them in the library.
    void noterBibliotheque()
    {
        // Records through a connection of its own, straight into the user's library file, so
        // DonneesTemporaires must exist before this is called. The articles come from the previous
        // issue's folder because the open quote no longer holds their prices.
        BibliothequePrix b(BibliothequePrix::fichierUtilisateur(), unitesDuProgramme());
        QList<PrixBibliotheque> l;
        // All records share one date, 15/12/2026, which the tool's output is checked against. Noon
        // UTC keeps that day in any zone less than twelve hours away from UTC.
        for (const Candidat& c : lireDossier(ancien, unitesDuProgramme()).articles)
            l << PrixBibliotheque{0, c.libelle, c.unite, c.prix, QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC),
                                  kAncien, QStringLiteral("CHARPENTE BOIS"), QStringLiteral("Dupont"), QString()};
        b.noter(l);
        // Records still waiting mean the file was not written. Stopping here avoids a later
        // failure that would look like a fault in the matching.
        if (b.enAttente() != 0)
            qFatal("bibliothèque non écrite");
    }

    // The price each article should hold once the previous issue's are applied: the
    // unchanged ones, the reworded one only at "probable", never the one whose unit changed.
    // From the library, 30403 takes the variant's price: both were recorded at once under
    // the same label, and the library knows no lots (the last one recorded wins).
    QMap<QString, QString> attendus(bool probable, bool bibliotheque = false) const
    {
        // Starts from all the prices of the previous issue, so an article that must stay unpriced
        // appears as "NULL" instead of being absent, just as prixLus() reports it. For 30403 a
        // single price is expected although it has rows in two lots: the match covers the article
        // as a whole.
        QMap<QString, QString> a;
        for (auto it = prix.cbegin(); it != prix.cend(); ++it)
            a.insert(it.key(), it.key() == QLatin1String("30103") || (it.key() == QLatin1String("30102") && !probable)
                                   ? QStringLiteral("NULL")
                                   : it.value());
        if (bibliotheque)
            a.insert(QStringLiteral("30403"), QStringLiteral("99.99"));
        return a;
    }

    // P1 of every article row by MetreA, "NULL" when unpriced; a MetreA whose rows differ
    // shows them all.
    QMap<QString, QString> prixLus()
    {
        EdbQuery q;
        q.setConnection(&d.c());
        // GROUP_CONCAT skips SQL NULLs, so an unpriced row is turned into the text 'NULL';
        // otherwise an article with one priced row and one unpriced row would look fully priced.
        // DISTINCT folds equal prices, so a lone value proves that all the article's rows agree.
        q.setSql(QStringLiteral("SELECT MetreA, GROUP_CONCAT(DISTINCT CASE WHEN P1 IS NULL THEN 'NULL' ELSE printf('%.2f', P1) END) FROM D2 "
                                "WHERE Unite IS NOT NULL AND MetreA IS NOT NULL AND Ligne > 0 GROUP BY MetreA"));
        q.open();
        QMap<QString, QString> l;
        for (int i = 0; i < q.recordCount(); ++i)
            l.insert(q.valueAt(i, 0).toString(), q.valueAt(i, 1).toString());
        return l;
    }

    // One column of an article in the base lot, with two decimals. A NULL comes back as an empty
    // string, so a test can tell "no amount" from "0.00".
    QString valeur(const QString& metreA, const QString& colonne)
    {
        EdbQuery q;
        q.setConnection(&d.c());
        // Both %1 receive the column's name, which SQL cannot take as a bound parameter; the
        // MetreA is bound. The %.2f is left alone by arg() because no digit follows its percent
        // sign.
        q.setSql(QStringLiteral("SELECT CASE WHEN %1 IS NULL THEN NULL ELSE printf('%.2f', %1) END FROM D2 WHERE MetreA = :m AND Unite IS NOT NULL AND Lot = 3").arg(colonne));
        q.setParam(QStringLiteral(":m"), metreA);
        q.open();
        return q.valueAt(0, 0).toString();
    }

    // Knows the two forms of the previous issue: any genre other than "réponse" reads the folder.
    // The library is not handled here, so appliquer() branches before calling this.
    Source source(const QString& genre)
    {
        return genre == QStringLiteral("réponse") ? lireReponse(archive, unitesDuProgramme()) : lireDossier(ancien, unitesDuProgramme());
    }
};

// The test's own price library, whatever XDG_DATA_HOME the test program was given.
struct DonneesTemporaires {
    // The folder goes away with the object, so a library written by one test is not seen by the
    // next. The tool started by outil() and outilPrixNote() is expected to find its library
    // through the same variable.
    QTemporaryDir dossier;
    // Read by its initialiser, before the constructor's body overwrites the variable. The
    // destructor puts the value back while the folder still exists, since members are destroyed
    // after its body.
    QByteArray avant = qgetenv("XDG_DATA_HOME");
    DonneesTemporaires() { qputenv("XDG_DATA_HOME", QFile::encodeName(dossier.path())); }
    ~DonneesTemporaires() { qputenv("XDG_DATA_HOME", avant); }
};

}  // namespace

// QtTest runs a slot once for each row of the slot of the same name ending in _data, so the names
// of a pair must change together. The class holds no state: a test that needs a quote builds its
// own Reedition, and the tests may run alone or in any order.
class TestReprise : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Sets the limits of the label key: case, accents, ligatures, superscripts and repeated blanks
    // are folded, while words, word breaks and punctuation still count.
    void libelles_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("egaux");
        QTest::newRow("blancs aux bords") << "  Chevrons 63 x 75 " << "Chevrons 63 x 75" << true;
        QTest::newRow("blancs répétés") << "Chevrons  63   x 75" << "Chevrons 63 x 75" << true;
        QTest::newRow("tabulation, espace insécable") << "Chevrons\t63\u00a0x 75" << "Chevrons 63 x 75" << true;
        QTest::newRow("casse") << "CHEVRONS 63 X 75" << "chevrons 63 x 75" << true;
        QTest::newRow("accents") << "Étaiement provisoire" << "etaiement provisoire" << true;
        QTest::newRow("ligature") << "Main d'œuvre" << "main d'oeuvre" << true;
        QTest::newRow("exposant") << "Isolant 12 m²" << "isolant 12 m2" << true;
        // Folding is not limited to Latin letters: Greek capitals and accents go too, along with
        // the doubled blank.
        QTest::newRow("hors latin") << "Ελληνικά  Ά" << "ελληνικα α" << true;
        QTest::newRow("un mot de plus") << "Chevrons 63 x 75 traités" << "Chevrons 63 x 75" << false;
        // Blanks are reduced but not removed. If the key dropped them, "Chev rons" and "Chevrons"
        // would be taken for the same label.
        QTest::newRow("blanc dans un mot") << "Chev rons" << "Chevrons" << false;
        QTest::newRow("ponctuation") << "Chevrons 63x75" << "Chevrons 63 x 75" << false;
    }

    void libelles()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, egaux);
        // Compares two keys with each other and not with a fixed text, so the key's form may
        // change as long as the same labels stay equal.
        QCOMPARE(cleLibelle(a) == cleLibelle(b), egaux);
    }

    // A unit found in the list takes the list's spelling. One outside it loses its outer blanks
    // but keeps its case, so "Pal" does not become "PAL".
    void unites_data()
    {
        QTest::addColumn<QString>("unite");
        QTest::addColumn<QString>("attendue");
        QTest::newRow("de la liste") << "M2" << "M2";
        QTest::newRow("autre casse") << "m2" << "M2";
        QTest::newRow("blancs") << " ml " << "ML";
        QTest::newRow("exposant") << "m²" << "M2";
        QTest::newRow("accent") << "Ens" << "ENS";
        QTest::newRow("hors liste, gardée nette") << " Pal " << "Pal";
    }

    void unites()
    {
        QFETCH(QString, unite);
        QFETCH(QString, attendue);
        const Unites u({QStringLiteral("U"), QStringLiteral("ENS"), QStringLiteral("ML"), QStringLiteral("M2")});
        QCOMPARE(u.orthographe(unite), attendue);
    }

    // The rules of one match, one article against the candidates of one source.
    void apparier_data()
    {
        QTest::addColumn<Article>("art");
        QTest::addColumn<QList<Candidat>>("candidats");
        QTest::addColumn<bool>("bibliotheque");
        QTest::addColumn<QString>("attendu");   // the propositions in order; empty: no match
        // The usual article of these rows: in the base lot, not in a variant. A row that changes
        // one property of the candidate shows what that property does to the match.
        const Article a = article("3.1.2", "Montants d'ossature", "M2");
        QTest::newRow("même code, libellé, unité")
            << a << QList<Candidat>{candidat(20, "3.1.2", "Montants d'ossature", "M2")} << false << "sûr 20";
        QTest::newRow("casse et blancs seuls")
            << a << QList<Candidat>{candidat(20, "3.1.2", "  MONTANTS   D'OSSATURE ", "M2")} << false << "sûr 20";
        QTest::newRow("accents")
            << article("3.1.2", "Étaiement des planchers", "M2") << QList<Candidat>{candidat(20, "3.1.2", "etaiement des planchers", "M2")}
            << false << "sûr 20";
        QTest::newRow("libellé reformulé")
            << a << QList<Candidat>{candidat(20, "3.1.2", "Montants d'ossature épicéa", "M2")} << false << "probable 20";
        // A label that agrees under another code gives "probable", as an agreeing code under
        // another label does in the row above. The unit has to agree in both cases.
        QTest::newRow("autre code")
            << a << QList<Candidat>{candidat(20, "3.4.1", "MONTANTS  d'ossature", "M2")} << false << "probable 20";
        QTest::newRow("autre unité") << a << QList<Candidat>{candidat(20, "3.1.2", "Montants d'ossature", "ML")} << false << "";
        QTest::newRow("autre code et autre libellé")
            << a << QList<Candidat>{candidat(20, "3.1.3", "Panneaux OSB", "M2")} << false << "";
        QTest::newRow("sûr avant probable, quelle que soit la ligne")
            << a
            << QList<Candidat>{candidat(10, "3.1.2", "Montants", "M2"), candidat(30, "3.1.2", "Montants d'ossature", "M2"),
                               candidat(20, "9.9", "Montants d'ossature", "M2")}
            << false << "sûr 30, probable 10, probable 20";
        QTest::newRow("la ligne la plus basse d'abord")
            << a << QList<Candidat>{candidat(40, "3.1.2", "Montants d'ossature", "M2"), candidat(25, "3.1.2", "Montants d'ossature", "M2")}
            << false << "sûr 25, sûr 40";
        QTest::newRow("un article de base ne prend pas le prix d'une variante")
            << a << QList<Candidat>{candidat(20, "3.1.2", "Montants d'ossature", "M2", true)} << false << "";
        QTest::newRow("ni un article de variante celui de la base")
            << article("3.V.1", "Bardage", "M2", false, true) << QList<Candidat>{candidat(20, "3.V.1", "Bardage", "M2")} << false << "";
        QTest::newRow("article de variante")
            << article("3.V.1", "Bardage", "M2", false, true) << QList<Candidat>{candidat(20, "3.V.1", "Bardage", "M2", true)}
            << false << "sûr 20";
        // Both candidates are "sûr". The one from the base lot goes first, here against the order
        // in which they are given.
        QTest::newRow("dans la base et une variante : la base d'abord")
            << article("3.4.3", "Rives", "ML", true, true)
            << QList<Candidat>{candidat(90, "3.4.3", "Rives", "ML", true), candidat(40, "3.4.3", "Rives", "ML")} << false
            << "sûr 40, sûr 90";
        QTest::newRow("articles ajoutés : le libellé seul")
            << article("x.x.x.x.", "Trappe de visite", "U")
            << QList<Candidat>{candidat(20, "x.x.x.x.", "Trappe de visite", "U"), candidat(21, "x.x.x.x.", "Autre", "U")} << false
            << "sûr 20";
        // With no code on either side, the same label and unit are enough for "sûr".
        QTest::newRow("sans code de part et d'autre")
            << article("", "Trappe de visite", "U") << QList<Candidat>{candidat(20, "", "Trappe de visite", "U")} << false << "sûr 20";
        QTest::newRow("code de casse différente")
            << article("3.A.2", "Montants d'ossature", "M2") << QList<Candidat>{candidat(20, "3.a.2", "Montants d'ossature", "M2")}
            << false << "sûr 20";
        // Dates order the library's candidates: November 2026, March 2026, then December 2025,
        // hence 2, 1, 3. Their codes are empty while the article has one, and they are "sûr" all
        // the same, so the code carries no weight here.
        QTest::newRow("bibliothèque : le plus récent d'abord")
            << a
            << QList<Candidat>{candidat(1, "", "Montants d'ossature", "M2", false, "2026-03-01T10:00:00"),
                               candidat(2, "", "montants d'ossature", "M2", false, "2026-11-15T08:00:00"),
                               candidat(3, "", "Montants d'ossature", "M2", false, "2025-12-31T23:00:00")}
            << true << "sûr 2, sûr 1, sûr 3";
        // With a quote as the source, the shared code would make this "probable". From the library
        // the label alone decides, and the code given here must change nothing.
        QTest::newRow("bibliothèque : jamais par un autre libellé")
            << a << QList<Candidat>{candidat(1, "3.1.2", "Montants", "M2", false, "2026-03-01T10:00:00")} << true << "";
        QTest::newRow("bibliothèque : ni une autre unité")
            << a << QList<Candidat>{candidat(1, "", "Montants d'ossature", "ML", false, "2026-03-01T10:00:00")} << true << "";
    }

    void apparier()
    {
        QFETCH(Article, art);
        QFETCH(QList<Candidat>, candidats);
        QFETCH(bool, bibliotheque);
        QFETCH(QString, attendu);
        Source s;
        // The genre picks the set of rules; the same candidates can match from a quote and not
        // from the library.
        s.genre = bibliotheque ? Source::Genre::Bibliotheque : Source::Genre::Devis;
        s.articles = candidats;
        // An article without any proposition yields no Correspondance at all, so the list must be
        // tested for emptiness before first() is called.
        const QList<Correspondance> c = Reprise::apparier({art}, s);
        QCOMPARE(c.isEmpty() ? QString() : propositions(c.first()), attendu);
    }

    // An article priced already keeps both prices, is not ticked, and is chosen only to
    // replace; the level asked for chooses the others.
    void selection_data()
    {
        QTest::addColumn<bool>("chiffre");
        QTest::addColumn<bool>("probable");   // the level accepted
        QTest::addColumn<bool>("remplacer");
        QTest::addColumn<QString>("choisis");   // MetreA chosen
        // A is a "sûr" match and B a "probable" one. Accepting "probable" takes both levels. A
        // price already there removes A unless replacing is asked for, and has no effect on B.
        QTest::newRow("sûr") << false << false << false << "A";
        QTest::newRow("probable") << false << true << false << "A B";
        QTest::newRow("déjà chiffré, laissé") << true << true << false << "B";
        QTest::newRow("déjà chiffré, remplacé") << true << false << true << "A";
    }

    void selection()
    {
        QFETCH(bool, chiffre);
        QFETCH(bool, probable);
        QFETCH(bool, remplacer);
        QFETCH(QString, choisis);
        Article a = article("1.1", "Chevrons", "ML");
        a.metreA = QStringLiteral("A");
        if (chiffre)
            a.prix = Decimal::lire(u"31.20").value();
        Article b = article("1.2", "Liteaux", "ML");
        b.metreA = QStringLiteral("B");
        Source s;
        s.articles = {candidat(7, "1.1", "Chevrons", "ML"), candidat(8, "1.2", "Liteaux 27 x 40", "ML")};
        const QList<Correspondance> c = Reprise::apparier({a, b}, s);
        QCOMPARE(c.size(), 2);
        QCOMPARE(c.at(0).article.prix.has_value(), chiffre);
        // The price held (31.20) and the price proposed (7.00) stay side by side in the match, so
        // both can be shown before one replaces the other.
        if (chiffre)
            QCOMPARE(c.at(0).article.prix->texte(2), QStringLiteral("31.20"));
        QCOMPARE(c.at(0).prix().texte(2), QStringLiteral("7.00"));
        QCOMPARE(c.at(0).cocheeParDefaut(), !chiffre);
        // B has no price, yet it is not ticked: a "probable" match needs a decision from the user.
        QVERIFY(!c.at(1).cocheeParDefaut());
        QStringList l;
        for (const Correspondance& m : Reprise::selection(c, probable ? Niveau::Probable : Niveau::Sur, remplacer))
            l << m.article.metreA;
        QCOMPARE(l.join(QLatin1Char(' ')), choisis);
    }

    // A label repeated all over both quotes: each article keeps the best propositions only
    // (the code's first, then the lowest Ligne), not thousands.
    void libelleRepete()
    {
        // 3,000 articles against 3,000 candidates with the same label make nine million possible
        // pairs. Keeping them all would cost memory and time for propositions nobody could read.
        QList<Article> articles;
        for (int i = 0; i < 3000; ++i)
            articles << article("9.9", "Plus-value", "U");
        Source s;
        for (int i = 3000; i >= 1; --i)
            s.articles << candidat(i, i == 2000 ? "9.9" : "1.1", "Plus-value", "U");
        const QList<Correspondance> c = Reprise::apparier(articles, s);
        QCOMPARE(c.size(), 3000);
        for (const Correspondance& m : c)
            QCOMPARE(propositions(m), QStringLiteral("sûr 2000, probable 1, probable 2, probable 3, probable 4, probable 5, "
                                                     "probable 6, probable 7, probable 8, probable 9"));
    }

    // The previous issue read from its folder and from its answer archive, matched with the
    // new one: "sûr" for the articles left as they were, "probable" for the reworded one,
    // nothing for the changed unit; the prices exactly those written.
    void reedition_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::newRow("dossier") << "dossier";
        QTest::newRow("réponse") << "réponse";
    }

    void reedition()
    {
        QFETCH(QString, genre);
        Reedition r;
        const QList<Article> articles = r.articles();
        // One article per MetreA: the two rows of 30403, base lot and variant, must come back as a
        // single article.
        QCOMPARE(articles.size(), r.prix.size());
        // Names, bytes and modification time are taken before the source is read. A rewrite with
        // identical bytes would escape the first two checks but not the third.
        const QStringList avant = listerArbre(r.d.inst.racine());
        const QByteArray table = lireFichier(r.ancien + QStringLiteral("/D2.EDBTbl"));
        const QDateTime modifie = QFileInfo(r.ancien + QStringLiteral("/D2.EDBTbl")).lastModified();
        const Source source = r.source(genre);
        // Read from memory: no file written, moved or left beside the source.
        QCOMPARE(listerArbre(r.d.inst.racine()), avant);
        QCOMPARE(lireFichier(r.ancien + QStringLiteral("/D2.EDBTbl")), table);
        QCOMPARE(QFileInfo(r.ancien + QStringLiteral("/D2.EDBTbl")).lastModified(), modifie);
        QCOMPARE(source.lot, QStringLiteral("CHARPENTE BOIS"));

        QMap<QString, QString> trouves;
        for (const Correspondance& m : Reprise::apparier(articles, source)) {
            trouves.insert(m.article.metreA, nomNiveau(m.niveau()) + QLatin1Char(' ') + m.prix().texte(2));
            // Reedition removed the prices, so a match reported as priced already would mean the
            // articles were read from the wrong quote.
            QVERIFY(!m.dejaChiffre());
            if (m.article.metreA == QLatin1String("30403")) {
                // In the base lot and in the variant: the base lot's price first, the other kept.
                QCOMPARE(m.propositions.size(), 2);
                QCOMPARE(m.propositions.at(1).candidat.prix.texte(2), QStringLiteral("99.99"));
            }
        }
        QMap<QString, QString> attendus;
        // 30103 is left out altogether instead of being expected as "NULL": an article whose unit
        // changed has no match, so it has no entry in trouves.
        for (auto it = r.prix.cbegin(); it != r.prix.cend(); ++it)
            if (it.key() != QLatin1String("30103"))
                attendus.insert(it.key(), (it.key() == QLatin1String("30102") ? QStringLiteral("probable ") : QStringLiteral("sûr "))
                                              + it.value());
        QCOMPARE(trouves, attendus);
    }

    // The stored quotes offered as sources: not the current one, not a hidden folder, with
    // their lot, the date of their table file and how many current articles they match.
    void devisStockes()
    {
        Reedition r;
        // Three folders to sort out: a hidden one that has a table file, one without a table, and
        // one whose table file is not a readable table.
        creerArbre(r.d.inst.magasin(), {QStringLiteral(".~paquet-abc/D2.EDBTbl"), QStringLiteral("Sans table/notes.txt"),
                                        QStringLiteral("Illisible/D2.EDBTbl")});
        const QList<Article> articles = r.articles();
        const QList<DevisStocke> l = Reprise::devisStockes(r.d.inst.magasin(), r.d.dossier, articles, unitesDuProgramme());
        // Two entries: the previous issue and "Illisible". The hidden folder, the folder without a
        // table and the quote now open are left out.
        QCOMPARE(l.size(), 2);
        QCOMPARE(l.at(0).nom, kAncien);
        QCOMPARE(l.at(0).lot, QStringLiteral("CHARPENTE BOIS"));
        // The count includes "probable" matches, so the reworded 30102 is in it; 30103 alone is
        // missing because of its unit.
        QCOMPARE(l.at(0).correspondances, int(articles.size()) - 1);
        QCOMPARE(l.at(0).modifie, QFileInfo(r.ancien + QStringLiteral("/D2.EDBTbl")).lastModified());
        QVERIFY(l.at(0).erreur.isEmpty());
        // An unreadable quote is still listed, with its error, so that the user can see why its
        // prices are not on offer.
        QCOMPARE(l.at(1).nom, QStringLiteral("Illisible"));
        QVERIFY2(l.at(1).erreur.startsWith(QStringLiteral("Le devis « Illisible » n'a pas pu être lu.")), qPrintable(l.at(1).erreur));
    }

    // Sources that are not what they claim: each refused with its reason, nothing written.
    void sourcesRefusees_data()
    {
        QTest::addColumn<QString>("cas");
        // The beginning of the message only. Where the reason comes from the archive or table
        // reader, the row checks the opening that names the source and leaves the detail free.
        QTest::addColumn<QString>("debut");
        const QString reponse = QStringLiteral("La réponse « REPONSE_x.zip » n'a pas pu être lue. ");
        QTest::newRow("pas une archive") << "pas une archive" << reponse;
        QTest::newRow("archive sans table") << "sans table" << reponse + QStringLiteral("L'archive ne contient pas de table de devis.");
        QTest::newRow("archive abîmée") << "abîmée" << reponse;
        QTest::newRow("archive tronquée") << "tronquée" << reponse;
        QTest::newRow("table tronquée") << "table tronquée" << reponse;
        QTest::newRow("table d'un autre nom") << "autre table" << reponse + QStringLiteral("La table D7 est absente.");
        QTest::newRow("dossier sans table") << "dossier"
                                            << "Le devis « REPONSE_x.zip » n'a pas pu être lu. Le dossier ne contient pas de table de devis.";
    }

    void sourcesRefusees()
    {
        QFETCH(QString, cas);
        QFETCH(QString, debut);
        Reedition r;
        QTemporaryDir tmp;
        // The expected messages quote this file name. The "dossier" case makes a folder at the
        // same path, which is why its message calls REPONSE_x.zip a quote.
        const QString chemin = tmp.filePath(QStringLiteral("REPONSE_x.zip"));
        const QByteArray vraie = lireFichier(r.archive);
        const QByteArray table = lireFichier(r.ancien + QStringLiteral("/D2.EDBTbl"));
        // Builds a well-formed archive with a single file in it, so a refusal comes from the
        // content and not from the ZIP container.
        const auto zipAvec = [&](const QString& nom, const QByteArray& octets) {
            const QString dossier = tmp.filePath(QStringLiteral("contenu"));
            QDir().mkpath(dossier);
            ecrireFichier(dossier + QLatin1Char('/') + nom, octets);
            ZipArchive zip;
            zip.create(chemin);
            zip.addFiles(dossier, QStringLiteral("*"));
            zip.close();
        };
        if (cas == QLatin1String("dossier"))
            QDir().mkpath(chemin);
        else if (cas == QLatin1String("pas une archive"))
            ecrireFichier(chemin, "pas une archive");
        else if (cas == QLatin1String("sans table"))
            zipAvec(QStringLiteral("BNL.lst"), "Gros oeuvre\r\n");
        else if (cas == QLatin1String("abîmée")) {
            QByteArray b = vraie;
            // Flips bytes in the second quarter only. XOR with a non-zero mask changes each byte
            // it touches, and the end of the file, where a ZIP keeps its central directory, stays
            // as it was: the damage lies in the packed data.
            for (qsizetype i = b.size() / 4; i < b.size() / 2; i += 97)
                b[i] = char(b[i] ^ 0x5a);
            ecrireFichier(chemin, b);
        } else if (cas == QLatin1String("tronquée"))
            ecrireFichier(chemin, vraie.left(vraie.size() * 2 / 3));
        else if (cas == QLatin1String("table tronquée"))
            zipAvec(QStringLiteral("D2.EDBTbl"), table.left(table.size() / 3));
        else
            zipAvec(QStringLiteral("D7.EDBTbl"), table);
        // Taken once the bad source is in place, so a difference later can only come from reading
        // it.
        const QStringList avant = listerArbre(tmp.path());
        try {
            // The result is dropped on purpose: the test wants the exception. If the read returns,
            // QFAIL ends the test with a failure.
            cas == QLatin1String("dossier") ? lireDossier(chemin, Unites()) : lireReponse(chemin, Unites());
            QFAIL("lue");
        } catch (const ErreurZav& e) {
            QVERIFY2(e.message().startsWith(debut), qPrintable(e.message()));
        }
        QCOMPARE(listerArbre(tmp.path()), avant);
    }

    // devis reprendre run as a user runs it: one line per match, nothing written; with
    // --appliquer, the prices of the level asked for written, an article priced already kept
    // unless --remplacer.
    void outil_data()
    {
        // The rows are made before the fixture exists, so they hold markers such as {ancien},
        // which outil() replaces with real paths.
        QTest::addColumn<QStringList>("arguments");   // {ancien}: the previous issue's folder, {reponse}: its answer archive
        // 0 for success, 1 when the source cannot be found or read, 2 when the arguments
        // themselves are wrong.
        QTest::addColumn<int>("code");
        // 1 stands for 30103, whose unit changed; 2 adds the reworded 30102, when "sûr" alone is
        // accepted or when the library, which matches by label, is the source.
        QTest::addColumn<int>("lignes");              // articles not in the list; -1: no list printed
        QTest::newRow("dossier") << QStringList{"--depuis", "{ancien}"} << 0 << 1;
        QTest::newRow("nom dans le magasin") << QStringList{"--depuis", kAncien} << 0 << 1;
        QTest::newRow("réponse") << QStringList{"--depuis", "{reponse}"} << 0 << 1;
        QTest::newRow("réponse, sûrs seuls") << QStringList{"--depuis", "{reponse}", "--accepter", "sur"} << 0 << 2;
        QTest::newRow("bibliothèque") << QStringList{"--bibliotheque", "--accepter", "probable"} << 0 << 2;
        // Without --accepter, the list shows the "probable" matches as well but --appliquer writes
        // the "sûr" ones alone: writing asks for more certainty than showing.
        QTest::newRow("appliquer, dossier") << QStringList{"--depuis", "{ancien}", "--appliquer"} << 0 << -1;
        QTest::newRow("appliquer, réponse, probables") << QStringList{"--depuis", "{reponse}", "--appliquer", "--accepter", "probable"}
                                                       << 0 << -1;
        QTest::newRow("appliquer, bibliothèque, remplacer") << QStringList{"--bibliotheque", "--appliquer", "--remplacer"} << 0 << -1;
        QTest::newRow("remplacer sans appliquer") << QStringList{"--depuis", "{ancien}", "--remplacer"} << 2 << -1;
        QTest::newRow("sans source") << QStringList{} << 2 << -1;
        QTest::newRow("deux sources") << QStringList{"--depuis", "{ancien}", "--bibliotheque"} << 2 << -1;
        QTest::newRow("niveau inconnu") << QStringList{"--depuis", "{ancien}", "--accepter", "certain"} << 2 << -1;
        QTest::newRow("source introuvable") << QStringList{"--depuis", "nulle part"} << 1 << -1;
        QTest::newRow("réponse abîmée") << QStringList{"--depuis", "{abimee}"} << 1 << -1;
    }

    void outil()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(int, lignes);
        Reedition r;
        OutilDevis devis(r.d.inst.prog());
        QVERIFY(devis.pret());
        const QString nomReponse = QFileInfo(r.archive).fileName();
        // QFETCH gives a local copy, so the markers can be replaced in place. The archive cut to
        // its first 5,000 bytes is written here, before the tree is listed, and so does not count
        // as something the tool wrote.
        for (QString& a : arguments) {
            if (a == QLatin1String("{ancien}"))
                a = r.ancien;
            else if (a == QLatin1String("{reponse}"))
                a = r.archive;
            else if (a == QLatin1String("{abimee}")) {
                a = r.d.inst.install() + QStringLiteral("/REPONSES/REPONSE_abimee.zip");
                ecrireFichier(a, lireFichier(r.archive).left(5000));
            }
        }
        const bool depuisBibliotheque = arguments.contains(QStringLiteral("--bibliotheque"));
        DonneesTemporaires donnees;
        // Must come after DonneesTemporaires: recorded earlier, these prices would go to whatever
        // library the environment named.
        if (depuisBibliotheque)
            r.noterBibliotheque();
        const bool appliquer = arguments.contains(QStringLiteral("--appliquer"));
        // Priced already: kept unless --remplacer.
        if (appliquer)
            r.d.exec(QStringLiteral("UPDATE D2 SET P1 = 1.00, T1 = Q WHERE MetreA = '30105'"));
        // Listed after all the preparation, including the price put on 30105, so the comparison
        // below isolates what the tool did.
        const QStringList avant = listerArbre(r.d.inst.racine());
        const QByteArray table = lireFichier(r.d.dossier + QStringLiteral("/D2.EDBTbl"));
        const Sortie s = devis.lancer(QStringList{QStringLiteral("reprendre")} + arguments);
        QVERIFY2(s.code == code, qPrintable(s.erreurs));
        if (appliquer && code == 0) {
            // The expected map is built for the level given on the command line, then 30105 goes
            // back to its 1.00 unless --remplacer was given, in which case it takes the earlier
            // price again.
            QMap<QString, QString> attendus = r.attendus(arguments.contains(QStringLiteral("probable")), depuisBibliotheque);
            if (!arguments.contains(QStringLiteral("--remplacer")))
                attendus.insert(QStringLiteral("30105"), QStringLiteral("1.00"));
            QCOMPARE(r.prixLus(), attendus);
            // The summary goes to the error output, which leaves standard output to the list
            // alone.
            QVERIFY2(s.erreurs.contains(QStringLiteral("article(s) chiffré(s)")), qPrintable(s.erreurs));
            return;
        }
        // Nothing written, whatever the outcome.
        QCOMPARE(listerArbre(r.d.inst.racine()), avant);
        QCOMPARE(lireFichier(r.d.dossier + QStringLiteral("/D2.EDBTbl")), table);
        // Rows that expect a refusal stop here: their exit code and the untouched files are all
        // there is to check.
        if (lignes < 0)
            return;
        const QStringList sortie = s.sortie.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(sortie.value(0), QStringLiteral("MetreA;Code;Libellé;Unité;Prix;Niveau;Source;Prix actuel"));
        // One line is the header. Each remaining line is an article with a match, so the total is
        // the number of articles less those the row declares absent.
        QCOMPARE(sortie.size() - 1, r.prix.size() - lignes);
        // With "sur", the line of 30102 must be missing; otherwise it must be there, marked
        // "probable", with its old label and its line in the source. An archive is named by its
        // file and a stored quote by its folder. Prices are shown with a decimal comma.
        const bool sursSeuls = arguments.contains(QStringLiteral("sur"));
        if (depuisBibliotheque)
            QVERIFY(sortie.contains(QStringLiteral("30101;3.1.1;Lisses basses en douglas classe 3, 45 x 145;ML;10,05;sûr;"
                                                   "%1, 15/12/2026 : Lisses basses en douglas classe 3, 45 x 145;").arg(kAncien)));
        else
            QCOMPARE(sortie.contains(QStringLiteral("30102;3.1.2;Montants d'ossature en épicéa 45 x 145, entraxe 60 cm;M2;13,22;probable;"
                                                    "%1, ligne 6 : 3.1.2 Montants d'ossature 45 x 145, entraxe 60 cm;")
                                         .arg(arguments.contains(r.archive) ? nomReponse : kAncien)),
                     !sursSeuls);
    }

    // The matches applied in one command: "sûr" prices exactly the unchanged articles,
    // "probable" the reworded one too, the changed unit never; the amounts those of the exact
    // decimals; one undo puts every column of every row back, and redo writes it all again.
    void appliquer_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<bool>("probable");
        for (const char* genre : {"dossier", "réponse", "bibliothèque"})
            for (bool probable : {false, true})
                QTest::addRow("%s, %s", genre, probable ? "probable" : "sûr") << QString::fromUtf8(genre) << probable;
    }

    void appliquer()
    {
        QFETCH(QString, genre);
        QFETCH(bool, probable);
        // Declared before Reedition, so the variable is already redirected when the quote is
        // opened and whenever it later opens its library.
        DonneesTemporaires donnees;
        Reedition r;
        Source source;
        // The prices are written through one connection and read through the quote's own library
        // object, as when an earlier run has left them there.
        if (genre == QLatin1String("bibliothèque")) {
            r.noterBibliotheque();
            source = lireBibliotheque(r.d.dc->bibliotheque(), r.articles());
        } else {
            source = r.source(genre);
        }
        // A raw dump of the quote, not just its prices, so that undo is held to every value it
        // should restore.
        const QStringList avant = DevisGenere::brut(r.d.c());
        const QList<Correspondance> choisies =
            Reprise::selection(Reprise::apparier(r.articles(), source), probable ? Niveau::Probable : Niveau::Sur, false);
        // -1 cannot be a real count, so a call that forgets to set it is told apart from one that
        // wrote nothing.
        int ecrits = -1;
        QCOMPARE(Reprise::appliquer(*r.d.dc, choisies, &ecrits), DevisCourant::Issue::Faite);
        QVERIFY2(r.d.dialogs.errors().isEmpty(), qPrintable(r.d.dialogs.errors().join(QLatin1Char('\n'))));
        QCOMPARE(ecrits, int(r.prix.size()) - (probable ? 1 : 2));
        QCOMPARE(r.prixLus(), r.attendus(probable, genre == QLatin1String("bibliothèque")));
        // 86.5 ML x 10.05 = 869.325; 212.4 M2 x 13.22 = 2807.928; 230 M2 x 19.56 = 4498.80.
        QCOMPARE(r.valeur(QStringLiteral("30101"), QStringLiteral("T1")), QStringLiteral("869.33"));
        QCOMPARE(r.valeur(QStringLiteral("30102"), QStringLiteral("T1")), probable ? QStringLiteral("2807.93") : QString());
        QCOMPARE(r.valeur(QStringLiteral("30104"), QStringLiteral("T1")), QStringLiteral("4498.80"));
        // No price, hence no amount: valeur() returns an empty string for NULL, which a stored
        // 0.00 would not match.
        QCOMPARE(r.valeur(QStringLiteral("30103"), QStringLiteral("T1")), QString());
        // A single history entry for all the articles, so one undo takes back the whole operation.
        QCOMPARE(r.d.dc->historique().nombre(), 1);
        QCOMPARE(r.d.dc->historique().aAnnuler().nom, QStringLiteral("Reprendre les prix"));
        // Kept so that redo can be compared with what the first run really wrote, in all columns,
        // and not only with the expected prices.
        const QStringList apres = DevisGenere::brut(r.d.c());

        QVERIFY(r.d.dc->annuler());
        QCOMPARE(DevisGenere::brut(r.d.c()), avant);
        QVERIFY(r.d.dc->retablir());
        QCOMPARE(DevisGenere::brut(r.d.c()), apres);
    }

    // The matches were read on a quote that has changed since: nothing written.
    void appliquerDevisChange()
    {
        DonneesTemporaires donnees;
        Reedition r;
        // The matches keep the articles as they were read at this moment. 30104 is among them,
        // which makes the change that follows matter.
        const QList<Correspondance> choisies = Reprise::selection(Reprise::apparier(r.articles(), r.source(QStringLiteral("dossier"))),
                                                         Niveau::Sur, false);
        r.d.exec(QStringLiteral("UPDATE D2 SET Libelle = 'Autre chose' WHERE MetreA = '30104' AND Unite IS NOT NULL"));
        // Taken after the label was changed, so equality below shows that the refusal left the
        // quote alone, the unchanged articles included: one stale row stops the whole command.
        const QStringList avant = DevisGenere::brut(r.d.c());
        QCOMPARE(Reprise::appliquer(*r.d.dc, choisies), DevisCourant::Issue::RangeeChangee);
        QCOMPARE(DevisGenere::brut(r.d.c()), avant);
        QCOMPARE(r.d.dialogs.errors().size(), 1);
        // A refused command leaves no entry, or undo would offer to take back something that did
        // not happen.
        QCOMPARE(r.d.dc->historique().nombre(), 0);
    }

    // Every way a price is written records it in the library with the quote, lot, company
    // and date; undo removes what its command recorded, redo writes it again.
    void enregistrement_data()
    {
        QTest::addColumn<QString>("commande");
        QTest::addColumn<QString>("libelle");
        QTest::addColumn<QString>("unite");
        QTest::addColumn<QString>("prix");
        // The expected price comes from a different place in each row: typed in for "barre" and
        // "modification", from the sample entry for "ajout", from the previous issue for
        // "reprise".
        QTest::newRow("barre") << "barre" << "Lisses basses en douglas classe 3, 45 x 145" << "ML" << "12.35";
        QTest::newRow("ajout") << "ajout" << "Article ajouté" << "U" << "10.00";
        QTest::newRow("modification") << "modification" << "Lisses basses en douglas classe 3, 45 x 145" << "ML" << "7.50";
        QTest::newRow("reprise") << "reprise" << "Lisses basses en douglas classe 3, 45 x 145" << "ML" << "10.05";
    }

    void enregistrement()
    {
        QFETCH(QString, commande);
        QFETCH(QString, libelle);
        QFETCH(QString, unite);
        QFETCH(QString, prix);
        DonneesTemporaires donnees;
        Reedition r;
        DevisCourant& dc = *r.d.dc;
        const LigneSelectionnee article = r.d.selectionner(QStringLiteral("MetreA = '30101' AND Unite IS NOT NULL"));
        // One second of margin, so a date stored with less precision than the clock does not seem
        // to precede the command: 12:00:00.4 kept as 12:00:00 would otherwise fail.
        const QDateTime debut = QDateTime::currentDateTimeUtc().addSecs(-1);
        if (commande == QLatin1String("barre")) {
            // 86.5 is the quantity 30101 has already, so the price is the only thing that changes.
            QVERIFY(validerQuantitePrix(dc, article, Decimal::lire(prix).value(), Decimal::lire(QStringLiteral("86.5")).value()));
        } else if (commande == QLatin1String("ajout")) {
            // The answer is queued before the call because the command asks for a confirmation
            // while it runs.
            r.d.dialogs.questionAnswers.enqueue(true);
            QVERIFY(validerAjout(dc, article, saisieArticleExemple(), false));
        } else if (commande == QLatin1String("modification")) {
            // Starting from the line's current values leaves the price as the one difference, so
            // the library record keeps the article's own label and unit.
            SaisieArticle s = saisieDepuis(article);
            s.prix = Decimal::lire(prix).value();
            r.d.dialogs.questionAnswers.enqueue(true);
            QVERIFY(validerModification(dc, article, s));
        } else {
            // Reduced to 30101, since all the articles applied would be recorded and the count
            // below expects one record.
            QList<Correspondance> c = Reprise::apparier(r.articles(), r.source(QStringLiteral("dossier")));
            c.erase(std::remove_if(c.begin(), c.end(), [](const Correspondance& m) { return m.article.metreA != QLatin1String("30101"); }),
                    c.end());
            QCOMPARE(Reprise::appliquer(dc, c), DevisCourant::Issue::Faite);
        }
        QVERIFY2(r.d.dialogs.errors().isEmpty(), qPrintable(r.d.dialogs.errors().join(QLatin1Char('\n'))));
        // Read by another connection, as the next run would.
        BibliothequePrix autre(BibliothequePrix::fichierUtilisateur(), unitesDuProgramme());
        // The quote had no record before the command, so the single one found must come from it.
        QCOMPARE(autre.nombre(), 1);
        const std::optional<PrixBibliotheque> p = autre.dernierPrix(libelle, unite);
        QVERIFY(p);
        QCOMPARE(p->prix.texte(2), prix);
        QCOMPARE(p->devis, r.d.dc->nomDevis);
        // Without this check, an empty name on both sides would satisfy the comparison above.
        QVERIFY(!p->devis.isEmpty());
        QCOMPARE(p->lot, QStringLiteral("CHARPENTE BOIS"));
        QCOMPARE(p->entreprise, QStringLiteral("Menuiserie Dupont"));
        QVERIFY(p->date >= debut && p->date <= QDateTime::currentDateTimeUtc());

        QVERIFY(dc.annuler());
        // The second connection sees the removal at once, so the count is read from the shared
        // file and not from what was loaded when it was opened.
        QCOMPARE(autre.nombre(), 0);
        QVERIFY(dc.retablir());
        QCOMPARE(autre.nombre(), 1);
        QCOMPARE(autre.dernierPrix(libelle, unite)->prix.texte(2), prix);
    }

    // A library that cannot be written: the price is written all the same, the failure said
    // once in the run, and the records written at the next attempt that can.
    void bibliothequeEnEchec()
    {
        DonneesTemporaires donnees;
        Reedition r;
        DevisCourant& dc = *r.d.dc;
        const QString fichier = BibliothequePrix::fichierUtilisateur();
        QStringList prixLus;
        {
            // The folder is protected for the length of this block; the write made after it is
            // expected to succeed.
            const DossierProtege protege(donnees.dossier.path());
            for (const char* metre : {"30101", "30104"}) {
                const LigneSelectionnee a = r.d.selectionner(QStringLiteral("MetreA = '%1' AND Unite IS NOT NULL").arg(QLatin1String(metre)));
                // The quantity is the row's own, rounded to three decimals, so the price is the
                // only change asked for.
                QVERIFY(validerQuantitePrix(dc, a, Decimal::depuisEntier(3), Decimal::depuisDouble(a.Q.toDouble()).value().arrondi(3)));
            }
            QVERIFY(!QFile::exists(fichier));
            QCOMPARE(r.prixLus().value(QStringLiteral("30101")), QStringLiteral("3.00"));
            QCOMPARE(r.prixLus().value(QStringLiteral("30104")), QStringLiteral("3.00"));
            // Two prices failed to be recorded but one message was shown: repeating it at each
            // price would get in the way of the work.
            QCOMPARE(r.d.dialogs.errors().size(), 1);
            QVERIFY2(r.d.dialogs.errors().at(0).startsWith(QStringLiteral("La bibliothèque de prix (%1) n'a pas pu être écrite")
                                                               .arg(QDir::toNativeSeparators(fichier))),
                     qPrintable(r.d.dialogs.errors().at(0)));
            // Both records wait in memory, and this quote's library object must live on for them
            // to be written later.
            QCOMPARE(dc.bibliotheque().enAttente(), 2);
        }
        const LigneSelectionnee a = r.d.selectionner(QStringLiteral("MetreA = '30105' AND Unite IS NOT NULL"));
        QVERIFY(validerQuantitePrix(dc, a, Decimal::depuisEntier(4), Decimal::depuisDouble(a.Q.toDouble()).value().arrondi(3)));
        QCOMPARE(r.d.dialogs.errors().size(), 1);
        // The third price succeeds and takes the two waiting ones with it: nothing is left
        // pending, and the file then holds 2 + 1 = 3 records.
        QCOMPARE(dc.bibliotheque().enAttente(), 0);
        BibliothequePrix autre(fichier, unitesDuProgramme());
        QCOMPARE(autre.nombre(), 3);
    }

    // devis prix records its prices once its file is applied; a library that cannot be
    // written (its folder's place taken by a file) is said once on the error output and
    // prices the quote all the same.
    void outilPrixNote_data()
    {
        QTest::addColumn<bool>("ecrivable");
        QTest::newRow("bibliothèque écrite") << true;
        QTest::newRow("bibliothèque impossible à écrire") << false;
    }

    void outilPrixNote()
    {
        QFETCH(bool, ecrivable);
        DonneesTemporaires donnees;
        if (!ecrivable) {
            // A regular file stands where the data folder should be, so no folder can be created
            // under it. Unlike removed permissions, this also holds when the tests run as root.
            ecrireFichier(donnees.dossier.filePath(QStringLiteral("occupe")), "un fichier");
            // DonneesTemporaires saved the first value before this second change, so its
            // destructor still restores the right one.
            qputenv("XDG_DATA_HOME", QFile::encodeName(donnees.dossier.filePath(QStringLiteral("occupe"))));
        }
        Reedition r;
        const QString csv = r.d.inst.racine() + QStringLiteral("/prix.csv");
        // The price with a decimal comma, "12,5", must be read as 12.50.
        ecrireFichier(csv, "MetreA;Prix\n30101;12,5\n30104;7\n");
        OutilDevis devis(r.d.inst.prog());
        QVERIFY(devis.pret());
        const Sortie s = devis.lancer({QStringLiteral("prix"), csv});
        QVERIFY2(s.code == 0, qPrintable(s.erreurs));
        QCOMPARE(r.prixLus().value(QStringLiteral("30101")), QStringLiteral("12.50"));
        QCOMPARE(r.prixLus().value(QStringLiteral("30104")), QStringLiteral("7.00"));
        if (!ecrivable) {
            // Two prices could not be recorded, yet the message appears once, and the exit code
            // checked above is still 0.
            QCOMPARE(s.erreurs.count(QStringLiteral("n'a pas pu être écrite")), 1);
            return;
        }
        QVERIFY2(s.erreurs.isEmpty(), qPrintable(s.erreurs));
        BibliothequePrix b(BibliothequePrix::fichierUtilisateur(), unitesDuProgramme());
        // One record for each line of the price file; 30101 is then checked in detail through its
        // label and unit, which are the library's key.
        QCOMPARE(b.nombre(), 2);
        const std::optional<PrixBibliotheque> p = b.dernierPrix(QStringLiteral("Lisses basses en douglas classe 3, 45 x 145"), QStringLiteral("ML"));
        QVERIFY(p);
        QCOMPARE(p->prix.texte(2), QStringLiteral("12.50"));
        QCOMPARE(p->devis, r.d.dc->nomDevis);
    }

    // Any byte of a table file changed: read or refused, never a crash, never a price the
    // quote could not hold.
    void octetsQuelconques()
    {
        Reedition r;
        const QByteArray table = lireFichier(r.ancien + QStringLiteral("/D2.EDBTbl"));
        // A fixed seed gives the same damage on each run, so a failure can be reproduced.
        QRandomGenerator alea(24);
        int lues = 0, refusees = 0;
        for (int essai = 0; essai < 400; ++essai) {
            QByteArray b = table;
            // One to eight bytes are replaced. A draw may equal the byte already there, so some
            // files come out less damaged than planned, which still counts as valid input.
            const int n = 1 + int(alea.bounded(8));
            for (int k = 0; k < n; ++k) {
                // Half the changes in the first pages, where the header and the schema lie.
                const qsizetype i = essai % 2 ? alea.bounded(qMin<qsizetype>(b.size(), 8192)) : alea.bounded(b.size());
                b[i] = char(alea.bounded(256));
            }
            // Eight of the 400 files, at 0, 50 and so on up to 350, are also cut at a random
            // length, which may be zero.
            if (essai % 50 == 0)
                b.truncate(alea.bounded(b.size()));
            try {
                // A new connection each time, so nothing left by one damaged table can influence
                // the next.
                SqlConnection c;
                ouvrirEnMemoire(c, b, QStringLiteral("D2.EDBTbl"));
                // A table that opens may still hold absurd numbers: prices beyond the limit must
                // have been dropped or refused before they reach this list.
                for (const Candidat& cand : lireTable(c, QStringLiteral("D2"), Unites()).articles)
                    QVERIFY(cand.prix.valeurAbsolue() <= Bornes::prixMax());
                ++lues;
            } catch (const ErreurZav&) {
                ++refusees;
            }
        }
        // The split between read and refused is printed and not checked, because it depends on
        // which bytes were hit. The sum shows that each attempt ended in one of the two ways; an
        // exception of another kind would leave the test before this point.
        qInfo("%d lues, %d refusées", lues, refusees);
        QCOMPARE(lues + refusees, 400);
    }
};

// Runs without a graphical application object, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReprise)
#include "tst_reprise.moc"
