// "Reprendre les prix": the labels and units as matches compare them, the matching rules and
// the order of the candidates.
#include "quote/ReprisePrix.h"

#include <QtTest>

using namespace Reprise;

Q_DECLARE_METATYPE(Reprise::Article)
Q_DECLARE_METATYPE(Reprise::Candidat)

namespace {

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
    c.date = QDateTime::fromString(date, Qt::ISODate);
    return c;
}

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
    QStringList l;
    for (const Proposition& p : c.propositions)
        l << nomNiveau(p.niveau) + QLatin1Char(' ') + QString::number(p.candidat.ligne);
    return l.join(QLatin1String(", "));
}

}  // namespace

class TestReprise : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        QTest::newRow("hors latin") << "Ελληνικά  Ά" << "ελληνικα α" << true;
        QTest::newRow("un mot de plus") << "Chevrons 63 x 75 traités" << "Chevrons 63 x 75" << false;
        QTest::newRow("blanc dans un mot") << "Chev rons" << "Chevrons" << false;
        QTest::newRow("ponctuation") << "Chevrons 63x75" << "Chevrons 63 x 75" << false;
    }

    void libelles()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, egaux);
        QCOMPARE(cleLibelle(a) == cleLibelle(b), egaux);
    }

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
        QTest::newRow("dans la base et une variante : la base d'abord")
            << article("3.4.3", "Rives", "ML", true, true)
            << QList<Candidat>{candidat(90, "3.4.3", "Rives", "ML", true), candidat(40, "3.4.3", "Rives", "ML")} << false
            << "sûr 40, sûr 90";
        QTest::newRow("articles ajoutés : le libellé seul")
            << article("x.x.x.x.", "Trappe de visite", "U")
            << QList<Candidat>{candidat(20, "x.x.x.x.", "Trappe de visite", "U"), candidat(21, "x.x.x.x.", "Autre", "U")} << false
            << "sûr 20";
        QTest::newRow("sans code de part et d'autre")
            << article("", "Trappe de visite", "U") << QList<Candidat>{candidat(20, "", "Trappe de visite", "U")} << false << "sûr 20";
        QTest::newRow("code de casse différente")
            << article("3.A.2", "Montants d'ossature", "M2") << QList<Candidat>{candidat(20, "3.a.2", "Montants d'ossature", "M2")}
            << false << "sûr 20";
        QTest::newRow("bibliothèque : le plus récent d'abord")
            << a
            << QList<Candidat>{candidat(1, "", "Montants d'ossature", "M2", false, "2026-03-01T10:00:00"),
                               candidat(2, "", "montants d'ossature", "M2", false, "2026-11-15T08:00:00"),
                               candidat(3, "", "Montants d'ossature", "M2", false, "2025-12-31T23:00:00")}
            << true << "sûr 2, sûr 1, sûr 3";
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
        s.genre = bibliotheque ? Source::Genre::Bibliotheque : Source::Genre::Devis;
        s.articles = candidats;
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
        if (chiffre)
            QCOMPARE(c.at(0).article.prix->texte(2), QStringLiteral("31.20"));
        QCOMPARE(c.at(0).prix().texte(2), QStringLiteral("7.00"));
        QCOMPARE(c.at(0).cocheeParDefaut(), !chiffre);
        QVERIFY(!c.at(1).cocheeParDefaut());
        QStringList l;
        for (const Correspondance& m : Reprise::selection(c, probable ? Niveau::Probable : Niveau::Sur, remplacer))
            l << m.article.metreA;
        QCOMPARE(l.join(QLatin1Char(' ')), choisis);
    }

};

QTEST_GUILESS_MAIN(TestReprise)
#include "tst_reprise.moc"
