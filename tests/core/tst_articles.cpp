// Adding and modifying an article: the checks and their order, the numbering of the
// contractor's own articles, where the rows go and what they hold, the indivisible writes,
// and the amounts after the recalculation, against decimals written here by hand.
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "quote/AjoutArticle.h"
#include "quote/Disponibilite.h"
#include "quote/ModificationArticle.h"

#include <QtTest>

using namespace DevisGenere;

namespace {

Ligne rangee(const QVariantMap& valeurs, double lot = 3.0)
{
    Ligne l{{"Lot", lot}, {"Verif", false}, {"Retenue", false}, {"QModif", false}};
    l.insert(valeurs);
    return l;
}

// A lot with a chapter, a received article (50.00, new work), an added one (15.30,
// renovation) and its total, then a variant with one article (100.00) and its total.
QList<Ligne> petitDevis()
{
    return {rangee({{"Libelle", "Entête"}, {"TauxTVA", 3}, {"Retenue", true}}),
            rangee({{"Libelle", "CHARPENTE"}}),
            rangee({{"Libelle", "OSSATURE"}, {"Ref", "C"}, {"Code", "3.1"}}),
            rangee({{"Libelle", "Poutre"}, {"Ref", "A"}, {"Code", "3.1.1"}, {"Unite", "ML"}, {"Q", 10.0}, {"P1", 5.0},
                    {"T1", 50.0}, {"MetreA", "30101"}, {"TauxTVA", 0}, {"TVA", 20.0}, {"Desc", "Ancien\r\ntexte"}}),
            rangee({{"Libelle", "Mon article"}, {"Ref", "K"}, {"Code", "x.x.x.x."}, {"Unite", "U"}, {"Q", 1.234},
                    {"P1", 12.4}, {"T1", 15.3}, {"MetreA", "RORUZO001"}, {"TauxTVA", 1}, {"TVA", 10.0}}),
            rangee({{"Libelle", "TOTAL LOT 3"}, {"Ref", "T"}}),
            rangee({{"Libelle", "VARIANTE"}, {"Ref", "V"}}, 3.01),
            rangee({{"Libelle", "Bardage"}, {"Ref", "A"}, {"Unite", "M2"}, {"Q", 1.0}, {"P1", 100.0}, {"T1", 100.0},
                    {"MetreA", "3V0101"}, {"TauxTVA", 0}, {"TVA", 20.0}}, 3.01),
            rangee({{"Libelle", "Total variante"}, {"Ref", "v"}}, 3.01)};
}

// The row numbered `ligne` as the grid gives it.
LigneSelectionnee selection(SqlConnection& c, int ligne)
{
    EdbQuery q;
    q.setConnection(&c);
    q.setSql(QStringLiteral("SELECT * FROM %1 WHERE Ligne = %2").arg(t).arg(ligne));
    q.open();
    return LigneSelectionnee::courante(q);
}

int ligneDe(SqlConnection& c, const QString& condition)
{
    EdbQuery q;
    q.setConnection(&c);
    q.setSql(QStringLiteral("SELECT Ligne FROM %1 WHERE %2").arg(t, condition));
    q.open();
    return q.isEmpty() ? -1 : q.valueAt(0, 0).toInt();
}

// "Ligne Libelle" of every row, in order.
QStringList ordre(SqlConnection& c)
{
    QStringList r;
    for (const Colonnes& l : stocke(c))
        r << l.value("Ligne").section(':', 1) + ' ' + l.value("Libelle").section(':', 1);
    return r;
}

const Colonnes& rangeeNumero(const QList<Colonnes>& lignes, int ligne)
{
    for (const Colonnes& l : lignes)
        if (l.value("Ligne") == QStringLiteral("integer:%1").arg(ligne))
            return l;
    static const Colonnes aucune;
    return aucune;
}

using Attendu = QMap<QString, QString>;

// An amount as a decimal column holds it: the double nearest to the decimal written here.
QString reel(double x)
{
    return QStringLiteral("real:") + QString::number(x, 'g', 17);
}

void comparer(const Colonnes& lue, const Attendu& attendu)
{
    QVERIFY(!lue.isEmpty());
    for (auto it = attendu.cbegin(); it != attendu.cend(); ++it)
        QVERIFY2(lue.value(it.key()) == it.value(),
                 qPrintable(QStringLiteral("%1 : %2 au lieu de %3").arg(it.key(), lue.value(it.key()), it.value())));
}

// The T1 of the first total row of the kind `ref`.
QString totalDe(SqlConnection& c, const QString& ref)
{
    for (const Colonnes& l : stocke(c))
        if (l.value("Ref") == "text:" + ref)
            return l.value("T1");
    return QStringLiteral("<absente>");
}

SaisieArticle saisieValide()
{
    SaisieArticle s;
    s.libelle = "Nouveau";
    s.unite = "M2";
    s.quantite = dec(3);
    s.prix = dec(7.5);
    return s;
}

// Entries typed over `s`: libelle, unite, quantite and prix (as typed), categorie, phase,
// descriptif.
SaisieArticle modifiee(SaisieArticle s, const QVariantMap& tape)
{
    if (tape.contains("libelle"))
        s.libelle = tape.value("libelle").toString();
    if (tape.contains("unite"))
        s.unite = tape.value("unite").toString();
    if (tape.contains("quantite"))
        s.quantite = Decimal::lire(tape.value("quantite").toString()).value();
    if (tape.contains("prix"))
        s.prix = Decimal::lire(tape.value("prix").toString()).value();
    if (tape.contains("categorie"))
        s.categorie = tape.value("categorie").toInt();
    if (tape.contains("phase"))
        s.phase = tape.value("phase").toInt();
    if (tape.contains("descriptif"))
        s.descriptif = tape.value("descriptif").toString();
    return s;
}

}  // namespace

Q_DECLARE_METATYPE(Attendu)

class TestArticles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---------------------------------------------------------------------------------
    // Adding

    void controlesAjout_data()
    {
        QTest::addColumn<QVariantMap>("tape");
        QTest::addColumn<bool>("avecPhase");
        QTest::addColumn<QList<bool>>("reponses");
        QTest::addColumn<QStringList>("erreurs");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<bool>("ferme");
        const QString libelle = "Vous devez saisir un libellé !", unite = "Vous devez saisir une unité !",
                      phase = "Vous devez saisir une phase de travaux !", quantite = "Vous devez saisir une quantité !",
                      prix = "Vous devez saisir un prix unitaire !";
        const QVariantMap rien{{"libelle", ""}, {"unite", ""}, {"quantite", "0"}, {"prix", "0"}};
        QTest::newRow("tout vide : le libellé d'abord") << rien << true << QList<bool>{} << QStringList{libelle} << QStringList{} << false;
        QTest::newRow("libellé de blancs") << QVariantMap{{"libelle", " \t "}} << false << QList<bool>{} << QStringList{libelle}
                                           << QStringList{} << false;
        QTest::newRow("unité avant phase, quantité, prix")
            << QVariantMap{{"unite", ""}, {"quantite", "0"}, {"prix", "0"}} << true << QList<bool>{} << QStringList{unite}
            << QStringList{} << false;
        QTest::newRow("phase avant quantité et prix") << QVariantMap{{"quantite", "0"}, {"prix", "0"}} << true << QList<bool>{}
                                                      << QStringList{phase} << QStringList{} << false;
        QTest::newRow("quantité avant prix") << QVariantMap{{"quantite", "0"}, {"prix", "0"}} << false << QList<bool>{}
                                             << QStringList{quantite} << QStringList{} << false;
        QTest::newRow("prix") << QVariantMap{{"prix", "0,00"}} << false << QList<bool>{} << QStringList{prix} << QStringList{} << false;
        QTest::newRow("confirmation refusée, libellé tel que tapé")
            << QVariantMap{{"libelle", " Poutre "}, {"phase", 0}} << true << QList<bool>{false} << QStringList{}
            << QStringList{"Voulez-vous ajouter l'article  Poutre  ?"} << false;
        QTest::newRow("négatifs acceptés") << QVariantMap{{"quantite", "-2"}, {"prix", "-3"}} << false << QList<bool>{true}
                                           << QStringList{} << QStringList{"Voulez-vous ajouter l'article Nouveau ?"} << true;
    }

    void controlesAjout()
    {
        QFETCH(QVariantMap, tape);
        QFETCH(bool, avecPhase);
        QFETCH(QList<bool>, reponses);
        QFETCH(QStringList, erreurs);
        QFETCH(QStringList, questions);
        QFETCH(bool, ferme);
        DevisAttache d;
        ecrire(d.c(), petitDevis());
        const QStringList avant = brut(d.c());
        for (bool r : reponses)
            d.dialogs.questionAnswers.enqueue(r);
        QCOMPARE(validerAjout(*d.dc, selection(d.c(), 3), modifiee(saisieValide(), tape), avecPhase), ferme);
        QCOMPARE(d.dialogs.errors(), erreurs);
        QCOMPARE(d.dialogs.texts(Dialogs::Kind::Question), questions);
        if (!ferme)
            QCOMPARE(brut(d.c()), avant);
        else
            QCOMPARE(brut(d.c()).size(), avant.size() + 1);
    }

    // The MetreA present before; the number of the new article, 0 when it is refused.
    void numerotation_data()
    {
        QTest::addColumn<QStringList>("presents");
        QTest::addColumn<int>("numero");
        QTest::newRow("premier") << QStringList{"30101"} << 1;
        QTest::newRow("deuxième") << QStringList{"RORUZO001"} << 2;
        QTest::newRow("005 supprimé, 006 présent") << QStringList{"RORUZO001", "RORUZO002", "RORUZO003", "RORUZO004", "RORUZO006"} << 7;
        QTest::newRow("le plus haut supprimé : repris") << QStringList{"RORUZO001", "RORUZO002"} << 3;
        QTest::newRow("article et sa phase") << QStringList{"RORUZO004", "RORUZO004"} << 5;
        QTest::newRow("identifiant étranger trié après") << QStringList{"RORUZO009", "RORUZOX"} << 10;
        QTest::newRow("998 : le dernier possible") << QStringList{"RORUZO998"} << 999;
        QTest::newRow("999 présent : refusé") << QStringList{"RORUZO012", "RORUZO999"} << 0;
    }

    void numerotation()
    {
        QFETCH(QStringList, presents);
        QFETCH(int, numero);
        DevisAttache d;
        QList<Ligne> lignes = {rangee({{"Libelle", "Entête"}}), rangee({{"Libelle", "Titre"}})};
        for (const QString& m : presents)
            lignes << rangee({{"Libelle", m}, {"Ref", "K"}, {"Unite", "U"}, {"MetreA", m}});
        lignes << rangee({{"Libelle", "TOTAL"}, {"Ref", "T"}});
        ecrire(d.c(), lignes);
        const QStringList avant = brut(d.c());
        d.dialogs.questionAnswers.enqueue(true);
        const int total = int(lignes.size()) - 1;
        QVERIFY(validerAjout(*d.dc, selection(d.c(), total), saisieValide(), false));
        if (numero == 0) {
            QCOMPARE(d.dialogs.errors(), QStringList{"Le devis contient déjà l'article RORUZO999, le dernier numéro possible : "
                                                     "impossible d'en ajouter un autre."});
            QCOMPARE(brut(d.c()), avant);
        } else {
            QCOMPARE(d.dialogs.errors(), QStringList());
            QCOMPARE(rangeeNumero(stocke(d.c()), total).value("MetreA"), QStringLiteral("text:RORUZO%1").arg(numero, 3, 10, QChar('0')));
        }
    }

    void numerotationEnEchec()
    {
        DevisAttache d;
        ecrire(d.c(), petitDevis());
        const QStringList avant = brut(d.c());
        const LigneSelectionnee choisie = selection(d.c(), 3);
        const QString schema = quoteIdentifier(d.schema());
        d.exec(QStringLiteral("ALTER TABLE %1.%2 RENAME TO \"D2_cache\"").arg(schema, t));
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(validerAjout(*d.dc, choisie, saisieValide(), false));
        // Its own box only: nothing is written under a number that does not exist.
        QCOMPARE(d.dialogs.errors().size(), 1);
        QVERIFY2(d.dialogs.errors().first().startsWith("018 "), qPrintable(d.dialogs.errors().first()));
        d.exec(QStringLiteral("ALTER TABLE %1.\"D2_cache\" RENAME TO %2").arg(schema, t));
        QCOMPARE(brut(d.c()), avant);
    }

    // Where the article goes for each kind of selected row, in which lot, and which total
    // counts it after the recalculation (the new article: 3 x 7.50 = 22.50).
    void placement_data()
    {
        QTest::addColumn<int>("choisie");
        QTest::addColumn<QStringList>("ordre");
        QTest::addColumn<QString>("lot");
        QTest::addColumn<QString>("totalLot");
        QTest::addColumn<QString>("totalVariante");
        const QStringList debut = {"0 Entête", "1 CHARPENTE"};
        const QStringList variante = {"VARIANTE", "Bardage", "Total variante"};
        const auto numerotees = [&](const QStringList& suite) {
            QStringList r = debut;
            for (const QString& l : suite)
                r << QStringLiteral("%1 %2").arg(r.size()).arg(l);
            return r;
        };
        QTest::newRow("article") << 3 << numerotees(QStringList{"OSSATURE", "Nouveau", "Poutre", "Mon article", "TOTAL LOT 3"} + variante)
                                 << reel(3) << reel(87.8) << "integer:100";
        QTest::newRow("chapitre") << 2 << numerotees(QStringList{"Nouveau", "OSSATURE", "Poutre", "Mon article", "TOTAL LOT 3"} + variante)
                                  << reel(3) << reel(87.8) << "integer:100";
        QTest::newRow("total du lot : au-dessus, à la fin du lot")
            << 5 << numerotees(QStringList{"OSSATURE", "Poutre", "Mon article", "Nouveau", "TOTAL LOT 3"} + variante) << reel(3)
            << reel(87.8) << "integer:100";
        QTest::newRow("total de variante : dans la variante")
            << 8 << numerotees(QStringList{"OSSATURE", "Poutre", "Mon article", "TOTAL LOT 3", "VARIANTE", "Bardage", "Nouveau", "Total variante"})
            << reel(3.01) << reel(65.3) << reel(122.5);
    }

    void placement()
    {
        QFETCH(int, choisie);
        QFETCH(QStringList, ordre);
        QFETCH(QString, lot);
        QFETCH(QString, totalLot);
        QFETCH(QString, totalVariante);
        DevisAttache d;
        ecrire(d.c(), petitDevis());
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(validerAjout(*d.dc, selection(d.c(), choisie), saisieValide(), false));
        QCOMPARE(d.dialogs.errors(), QStringList());
        QCOMPARE(::ordre(d.c()), ordre);
        d.dc->Recalcul();
        const QList<Colonnes> lignes = stocke(d.c());
        comparer(rangeeNumero(lignes, choisie), {{"Ref", "text:K"}, {"Code", "text:x.x.x.x."}, {"MetreA", "text:RORUZO002"},
                                                 {"Lot", lot}, {"Q", "integer:3"}, {"P1", reel(7.5)}, {"T1", reel(22.5)},
                                                 {"Desc", "text:"}, {"Phase", "null:"}});
        QCOMPARE(totalDe(d.c(), "T"), totalLot);
        QCOMPARE(totalDe(d.c(), "v"), totalVariante);
    }

    // The category chosen, the rate written with it, and the amounts the recalculation
    // derives from 22.50.
    void categories_data()
    {
        QTest::addColumn<int>("categorie");
        QTest::addColumn<Attendu>("attendu");
        const Attendu zeros{{"HTN1", "integer:0"}, {"HTR1", "integer:0"}, {"HTE1", "integer:0"},
                            {"TVAN1", "integer:0"}, {"TVAR1", "integer:0"}, {"TVAE1", "integer:0"},
                            {"TTCN1", "integer:0"}, {"TTCR1", "integer:0"}, {"TTCE1", "integer:0"}};
        Attendu a = zeros;
        a.insert({{"TauxTVA", "integer:0"}, {"TVA", reel(20)}, {"HTN1", reel(22.5)}, {"TVAN1", reel(4.5)}, {"TTCN1", "integer:27"}});
        QTest::newRow("neuf") << 0 << a;
        a = zeros;
        a.insert({{"TauxTVA", "integer:1"}, {"TVA", reel(10)}, {"HTR1", reel(22.5)}, {"TVAR1", reel(2.25)}, {"TTCR1", reel(24.75)}});
        QTest::newRow("rénovation") << 1 << a;
        a = zeros;
        a.insert({{"TauxTVA", "integer:2"}, {"TVA", reel(5.5)}, {"HTE1", reel(22.5)}, {"TVAE1", reel(1.24)}, {"TTCE1", reel(23.74)}});
        QTest::newRow("rénovation énergétique (1,2375)") << 2 << a;
    }

    void categories()
    {
        QFETCH(int, categorie);
        QFETCH(Attendu, attendu);
        DevisAttache d;
        ecrire(d.c(), petitDevis());
        d.dialogs.questionAnswers.enqueue(true);
        SaisieArticle s = saisieValide();
        s.categorie = categorie;
        QVERIFY(validerAjout(*d.dc, selection(d.c(), 5), s, false));
        d.dc->Recalcul();
        comparer(rangeeNumero(stocke(d.c()), 5), attendu);
    }

    // With the phase list: the article and its first phase take two consecutive numbers
    // above the selected row; after the recalculation the article holds its phase's sums.
    void avecPhase()
    {
        DevisAttache d(true);
        const int choisie = ligneDe(d.c(), "MetreA = '30102' AND Ref = 'A'");
        QVERIFY(choisie > 1);
        const int avant = int(stocke(d.c()).size());
        d.dialogs.questionAnswers.enqueue(true);
        SaisieArticle s;
        s.libelle = "  Poutre ajoutée ";
        s.unite = "ML";
        s.quantite = dec(1.234);
        s.prix = dec(12.4);
        s.categorie = 1;
        s.phase = 1;
        s.phaseTexte = " Second oeuvre ";
        s.descriptif = "Ligne 1\nLigne 2\n";
        QVERIFY(validerAjout(*d.dc, selection(d.c(), choisie), s, true));
        QCOMPARE(d.dialogs.errors(), QStringList());
        d.dc->Recalcul();
        const QList<Colonnes> lignes = stocke(d.c());
        QCOMPARE(int(lignes.size()), avant + 2);
        comparer(rangeeNumero(lignes, choisie),
                 {{"Code", "text:x.x.x.x."}, {"Libelle", "text:Poutre ajoutée"}, {"Ref", "text:K"}, {"Unite", "text:ML"},
                  {"Q", reel(1.234)}, {"P1", reel(12.4)}, {"T1", reel(15.3)}, {"MetreA", "text:RORUZO001"},
                  {"Verif", "integer:0"}, {"Retenue", "integer:0"}, {"QModif", "integer:0"}, {"TauxTVA", "integer:1"},
                  {"TVA", reel(10)}, {"Lot", reel(3)}, {"HTR1", reel(15.3)}, {"TVAR1", reel(1.53)},
                  {"TTCR1", reel(16.83)}, {"HTN1", "integer:0"}, {"Phase", "null:"}, {"Desc", "text:Ligne 1\r\nLigne 2"}});
        comparer(rangeeNumero(lignes, choisie + 1),
                 {{"Code", "null:"}, {"Libelle", "text:Phase Second oeuvre"}, {"Ref", "text:M"}, {"Unite", "null:"},
                  {"Q", reel(1.234)}, {"P1", reel(12.4)}, {"T1", reel(15.3)}, {"MetreA", "text:RORUZO001"},
                  {"Verif", "integer:0"}, {"Retenue", "integer:0"}, {"QModif", "integer:0"}, {"TauxTVA", "integer:1"},
                  {"TVA", reel(10)}, {"Lot", reel(3)}, {"Phase", "integer:1"}, {"Desc", "null:"}});
        comparer(rangeeNumero(lignes, choisie + 2), {{"MetreA", "text:30102"}, {"Ref", "text:A"}});
    }

    // A statement that fails undoes the shifts and the other row: the quote is as it was.
    void ajoutIndivisible_data()
    {
        QTest::addColumn<QString>("libelle");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("erreur");
        QTest::newRow("libellé de 101 caractères") << QString(101, 'x') << "Finitions"
                                                   << "019 Le texte de la colonne Libelle dépasse sa longueur maximale de 100 caractères.";
        QTest::newRow("libellé de phase trop long") << "Poutre" << QString(95, 'p')
                                                    << "020 Le texte de la colonne Libelle dépasse sa longueur maximale de 100 caractères.";
    }

    void ajoutIndivisible()
    {
        QFETCH(QString, libelle);
        QFETCH(QString, phase);
        QFETCH(QString, erreur);
        DevisAttache d(true);
        const QStringList avant = brut(d.c());
        d.dialogs.questionAnswers.enqueue(true);
        SaisieArticle s = saisieValide();
        s.libelle = libelle;
        s.phase = 2;
        s.phaseTexte = phase;
        QVERIFY(validerAjout(*d.dc, selection(d.c(), ligneDe(d.c(), "MetreA = '30102' AND Ref = 'A'")), s, true));
        QCOMPARE(d.dialogs.errors(), QStringList{erreur});
        QCOMPARE(brut(d.c()), avant);
    }

    // ---------------------------------------------------------------------------------
    // Modifying

    // The window's fields at opening: the category shown is one of the three, a missing
    // description is an empty text box.
    void saisieDepuisLaLigne_data()
    {
        QTest::addColumn<QVariant>("tauxTva");
        QTest::addColumn<QVariant>("desc");
        QTest::addColumn<int>("categorie");
        QTest::addColumn<QString>("descriptif");
        QTest::newRow("rénovation énergétique") << QVariant(2) << QVariant("A\r\nB") << 2 << "A\r\nB";
        QTest::newRow("catégorie 7 : Neuf") << QVariant(7) << QVariant() << 0 << "";
        QTest::newRow("catégorie NULL : Neuf") << QVariant() << QVariant() << 0 << "";
    }

    void saisieDepuisLaLigne()
    {
        QFETCH(QVariant, tauxTva);
        QFETCH(QVariant, desc);
        QFETCH(int, categorie);
        QFETCH(QString, descriptif);
        LigneSelectionnee l;
        l.Libelle = "Poutre";
        l.Unite = "ML";
        l.Q = 1.234;
        l.P1 = 12.4;
        l.TauxTVA = tauxTva;
        l.Desc = desc;
        const SaisieArticle s = saisieDepuis(l);
        QCOMPARE(s.categorie, categorie);
        QCOMPARE(s.descriptif, descriptif);
        QCOMPARE(s.libelle, QStringLiteral("Poutre"));
        QCOMPARE(s.unite, QStringLiteral("ML"));
        QCOMPARE(s.quantite.texte(3), QStringLiteral("1.234"));
        QCOMPARE(s.prix.texte(2), QStringLiteral("12.40"));
    }

    void controlesModification_data()
    {
        QTest::addColumn<QVariantMap>("tape");
        QTest::addColumn<QList<bool>>("reponses");
        QTest::addColumn<QStringList>("erreurs");
        QTest::addColumn<QStringList>("questions");
        QTest::newRow("libellé de blancs d'abord") << QVariantMap{{"libelle", "  "}, {"unite", ""}, {"prix", "0"}} << QList<bool>{}
                                                   << QStringList{"Vous devez saisir un libellé !"} << QStringList{};
        QTest::newRow("unité avant prix") << QVariantMap{{"unite", ""}, {"prix", "0"}} << QList<bool>{}
                                          << QStringList{"Vous devez saisir une unité !"} << QStringList{};
        QTest::newRow("prix nul") << QVariantMap{{"prix", "0"}, {"quantite", "0"}} << QList<bool>{}
                                  << QStringList{"Vous devez saisir un prix unitaire !"} << QStringList{};
        QTest::newRow("Non, libellé tel que tapé") << QVariantMap{{"libelle", "Mon  article "}} << QList<bool>{false} << QStringList{}
                                                   << QStringList{"Voulez-vous modifier l'article Mon  article  ?"};
    }

    void controlesModification()
    {
        QFETCH(QVariantMap, tape);
        QFETCH(QList<bool>, reponses);
        QFETCH(QStringList, erreurs);
        QFETCH(QStringList, questions);
        DevisAttache d;
        ecrire(d.c(), petitDevis());
        const QStringList avant = brut(d.c());
        for (bool r : reponses)
            d.dialogs.questionAnswers.enqueue(r);
        const LigneSelectionnee ligne = selection(d.c(), 4);
        QVERIFY(!validerModification(*d.dc, ligne, modifiee(saisieDepuis(ligne), tape)));
        QCOMPARE(d.dialogs.errors(), erreurs);
        QCOMPARE(d.dialogs.texts(Dialogs::Kind::Question), questions);
        QCOMPARE(brut(d.c()), avant);
    }

    // The row as it was (`avant` over the small quote), what is typed over the window's
    // fields, the row and the lot's total after the UPDATE and the recalculation. The lot
    // holds 50.00 (received article, new work) and 15.30 (added article, renovation).
    void modification_data()
    {
        QTest::addColumn<int>("ligne");
        QTest::addColumn<QVariantMap>("avant");
        QTest::addColumn<QVariantMap>("tape");
        QTest::addColumn<Attendu>("attendu");
        QTest::addColumn<QString>("totalLot");
        QTest::addColumn<QStringList>("erreurs");
        const auto plus = [](Attendu a, const Attendu& b) {
            a.insert(b);
            return a;
        };
        const Attendu aucuneAutre{{"HTR1", "integer:0"}, {"HTE1", "integer:0"}, {"TVAR1", "integer:0"},
                                  {"TVAE1", "integer:0"}, {"TTCR1", "integer:0"}, {"TTCE1", "integer:0"}};
        const Attendu neuf50 = plus(aucuneAutre, {{"T1", "integer:50"}, {"HTN1", "integer:50"}, {"TVAN1", "integer:10"},
                                                  {"TTCN1", "integer:60"}, {"TauxTVA", "integer:0"}, {"TVA", reel(20)}});
        const Attendu neuf60 = plus(aucuneAutre, {{"T1", "integer:60"}, {"HTN1", "integer:60"}, {"TVAN1", "integer:12"},
                                                  {"TTCN1", "integer:72"}});
        const QVariantMap rien;
        QTest::newRow("reçue : libellé et unité non écrits, rien d'autre changé")
            << 3 << rien << QVariantMap{{"libelle", "Autre"}, {"unite", "M2"}, {"prix", "6"}}
            << plus(neuf60, {{"Libelle", "text:Poutre"}, {"Unite", "text:ML"}, {"Q", "integer:10"}, {"P1", "integer:6"},
                             {"QModif", "integer:0"}, {"Desc", "text:Ancien\r\ntexte"}, {"Code", "text:3.1.1"}})
            << reel(75.3) << QStringList{};
        QTest::newRow("ajoutée : libellé rogné et unité écrits, 1,234 inchangé")
            << 4 << rien << QVariantMap{{"libelle", "  Nouveau nom "}, {"unite", "M2"}}
            << Attendu{{"Libelle", "text:Nouveau nom"}, {"Unite", "text:M2"}, {"Q", reel(1.234)}, {"P1", reel(12.4)},
                       {"T1", reel(15.3)}, {"QModif", "integer:0"}, {"TauxTVA", "integer:1"}, {"TVA", reel(10)},
                       {"HTR1", reel(15.3)}, {"TVAR1", reel(1.53)}, {"TTCR1", reel(16.83)}, {"HTN1", "integer:0"},
                       {"Desc", "null:"}}
            << reel(65.3) << QStringList{};
        QTest::newRow("quantité 10 -> 12 : marquée")
            << 3 << rien << QVariantMap{{"quantite", "12"}} << plus(neuf60, {{"Q", "integer:12"}, {"QModif", "integer:1"}})
            << reel(75.3) << QStringList{};
        QTest::newRow("quantité remise à 10 : reste marquée")
            << 3 << QVariantMap{{"Q", 12.0}, {"T1", 60.0}, {"QModif", true}} << QVariantMap{{"quantite", "10"}}
            << plus(neuf50, {{"Q", "integer:10"}, {"QModif", "integer:1"}}) << reel(65.3) << QStringList{};
        QTest::newRow("quantité nulle acceptée")
            << 3 << rien << QVariantMap{{"quantite", "0"}}
            << plus(aucuneAutre, {{"Q", "integer:0"}, {"T1", "integer:0"}, {"HTN1", "integer:0"}, {"TVAN1", "integer:0"}, {"TTCN1", "integer:0"},
                                  {"QModif", "integer:1"}})
            << reel(15.3) << QStringList{};
        QTest::newRow("descriptif vidé : NULL") << 3 << rien << QVariantMap{{"descriptif", " \r\n "}}
                                               << plus(neuf50, {{"Desc", "null:"}}) << reel(65.3) << QStringList{};
        QTest::newRow("descriptif tapé avec des LF : CR LF")
            << 3 << rien << QVariantMap{{"descriptif", "Ligne 1\n\nLigne 3\n"}}
            << plus(neuf50, {{"Desc", "text:Ligne 1\r\n\r\nLigne 3"}}) << reel(65.3) << QStringList{};
        QTest::newRow("catégorie 7 : écrite 0 et 20")
            << 4 << QVariantMap{{"TauxTVA", 7}, {"TVA", 7.0}} << QVariantMap{}
            << plus(aucuneAutre, {{"TauxTVA", "integer:0"}, {"TVA", reel(20)}, {"HTN1", reel(15.3)}, {"TVAN1", reel(3.06)},
                                  {"TTCN1", reel(18.36)}})
            << reel(65.3) << QStringList{};
        QTest::newRow("rénovation énergétique, 10 x 12,35")
            << 3 << rien << QVariantMap{{"categorie", 2}, {"prix", "12,35"}}
            << Attendu{{"TauxTVA", "integer:2"}, {"TVA", reel(5.5)}, {"P1", reel(12.35)}, {"T1", reel(123.5)},
                       {"HTE1", reel(123.5)}, {"TVAE1", reel(6.79)}, {"TTCE1", reel(130.29)}, {"HTN1", "integer:0"},
                       {"TVAN1", "integer:0"}, {"TTCN1", "integer:0"}, {"QModif", "integer:0"}}
            << reel(138.8) << QStringList{};
        QTest::newRow("UPDATE en échec : 023, ligne inchangée")
            << 4 << rien << QVariantMap{{"libelle", QString(101, 'x')}, {"prix", "99"}}
            << Attendu{{"Libelle", "text:Mon article"}, {"P1", reel(12.4)}, {"T1", reel(15.3)}}
            << reel(65.3)
            << QStringList{"023 Le texte de la colonne Libelle dépasse sa longueur maximale de 100 caractères."};
    }

    void modification()
    {
        QFETCH(int, ligne);
        QFETCH(QVariantMap, avant);
        QFETCH(QVariantMap, tape);
        QFETCH(Attendu, attendu);
        QFETCH(QString, totalLot);
        QFETCH(QStringList, erreurs);
        DevisAttache d;
        QList<Ligne> lignes = petitDevis();
        lignes[ligne].insert(avant);
        ecrire(d.c(), lignes);
        d.dialogs.questionAnswers.enqueue(true);
        const LigneSelectionnee rangee = selection(d.c(), ligne);
        QVERIFY(validerModification(*d.dc, rangee, modifiee(saisieDepuis(rangee), tape)));
        QCOMPARE(d.dialogs.errors(), erreurs);
        QCOMPARE(d.dialogs.texts(Dialogs::Kind::Question).size(), 1);
        d.dc->Recalcul();
        comparer(rangeeNumero(stocke(d.c()), ligne), attendu);
        QCOMPARE(totalDe(d.c(), "T"), totalLot);
    }
};

QTEST_GUILESS_MAIN(TestArticles)
#include "tst_articles.moc"
