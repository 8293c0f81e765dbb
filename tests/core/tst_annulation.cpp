// Undo and redo: every command that changes the quote is one step, undone to the table as it
// was before it and done again to the table as it was after it, every column of every row.
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "exchange/Echange.h"
#include "quote/AjoutArticle.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/Disponibilite.h"
#include "quote/Historique.h"
#include "quote/ModificationArticle.h"
#include "quote/PaquetExemple.h"
#include "quote/PhasesTravaux.h"
#include "quote/SuppressionArticle.h"
#include "quote/Variantes.h"

#include <QtTest>
#include <functional>

using namespace DevisGenere;

namespace {

const QString kArticle = QStringLiteral("Unite IS NOT NULL AND Ref <> 'K'");

void prix(DevisAttache& d, double p = 12.5)
{
    QVERIFY(validerQuantitePrix(*d.dc, d.selectionner(kArticle), dec(p), dec(3)));
}

void ajout(DevisAttache& d)
{
    d.dialogs.questionAnswers.enqueue(true);
    QVERIFY(validerAjout(*d.dc, d.selectionner(kArticle), saisieArticleExemple(), false));
}

// Undo, redo, undo again: the table exactly as before the step, after it, before it.
void annulerRetablirAnnuler(DevisAttache& d, const QStringList& avant, const QStringList& apres)
{
    QVERIFY(d.dc->annuler());
    QCOMPARE(brut(d.c()), avant);
    QVERIFY(d.dc->retablir());
    QCOMPARE(brut(d.c()), apres);
    QVERIFY(d.dc->annuler());
    QCOMPARE(brut(d.c()), avant);
}

using Action = std::function<void(DevisAttache&)>;

}  // namespace

class TestAnnulation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    // A lot whose articles are all of category 0 and unpriced sums no amount before tax of
    // that category: NULL. Pricing them one by one and undoing the prices, each by the
    // difference of its rows, brings that sum back to NULL, not to 0, and redoing gives the
    // amount again.
    void sommeSansTermeRedevientNulle()
    {
        DevisAttache d(DevisAttache::Preparation{.attache = false});
        {
            EdbDatabase base(nullptr);
            base.connectFolder(d.dossier, EngineSettings::defaults().signature);
            const auto article = [](const char* metre, int q) {
                return Ligne{{QStringLiteral("Libelle"), QStringLiteral("Article")}, {QStringLiteral("Unite"), QStringLiteral("U")},
                             {QStringLiteral("Q"), q}, {QStringLiteral("MetreA"), QLatin1String(metre)},
                             {QStringLiteral("TauxTVA"), 0}, {QStringLiteral("TVA"), 20.0}, {QStringLiteral("Lot"), 3.0}};
            };
            ecrire(base.connection(), {Ligne{{QStringLiteral("TauxTVA"), 3}, {QStringLiteral("Lot"), 3.0}},
                                       Ligne{{QStringLiteral("Libelle"), QStringLiteral("Titre")}, {QStringLiteral("Lot"), 3.0}},
                                       article("A1", 2), article("A2", 1),
                                       Ligne{{QStringLiteral("Libelle"), QStringLiteral("Total")}, {QStringLiteral("Ref"), QStringLiteral("T")},
                                             {QStringLiteral("Lot"), 3.0}}});
        }
        d.attacher();
        d.dc->Recalcul();
        const auto htn = [&] { return valeurStockee(d.c(), 4, QStringLiteral("HTN1")); };
        QCOMPARE(htn(), QVariant());
        QVERIFY(validerQuantitePrix(*d.dc, d.selectionner(QStringLiteral("MetreA = 'A1'")), dec(10), dec(2)));
        QVERIFY(validerQuantitePrix(*d.dc, d.selectionner(QStringLiteral("MetreA = 'A2'")), dec(5.5), dec(1)));
        QCOMPARE(htn(), QVariant(25.5));
        QVERIFY(d.dc->annuler());
        QCOMPARE(htn(), QVariant(qlonglong(20)));
        QVERIFY(d.dc->annuler());
        QCOMPARE(htn(), QVariant());
        QVERIFY(d.dc->sommesConnues());   // undone by the difference, not by a recalculation
        QVERIFY(d.dc->retablir());
        QCOMPARE(htn(), QVariant(qlonglong(20)));
        QCOMPARE(d.dialogs.errors(), QStringList());
    }

    // A quote attached as it came, its amounts never recalculated here: the first command
    // recalculates it whole, and undoing that command gives it back as it came, so the next
    // command recalculates it whole again instead of following the one article it prices.
    void premierPasAnnule()
    {
        DevisAttache d(DevisAttache::Preparation{.attache = false});
        {
            EdbDatabase base(nullptr);
            base.connectFolder(d.dossier, EngineSettings::defaults().signature);
            const auto article = [](const char* metre) {
                return Ligne{{QStringLiteral("Libelle"), QStringLiteral("Article")}, {QStringLiteral("Unite"), QStringLiteral("U")},
                             {QStringLiteral("Q"), 2}, {QStringLiteral("MetreA"), QLatin1String(metre)}, {QStringLiteral("TauxTVA"), 0},
                             {QStringLiteral("TVA"), 20.0}, {QStringLiteral("Lot"), 3.0}};
            };
            // A1 priced by another program, which left its amount before tax at 99, not 2 x 10.
            Ligne a1 = article("A1");
            a1.insert({{QStringLiteral("P1"), 10.0}, {QStringLiteral("T1"), 20.0}, {QStringLiteral("HTN1"), 99.0}});
            ecrire(base.connection(), {Ligne{{QStringLiteral("TauxTVA"), 3}, {QStringLiteral("Lot"), 3.0}}, a1, article("A2"),
                                       Ligne{{QStringLiteral("Libelle"), QStringLiteral("Total")}, {QStringLiteral("Ref"), QStringLiteral("T")},
                                             {QStringLiteral("Lot"), 3.0}}});
        }
        d.attacher();
        const auto htn = [&](int ligne) { return valeurStockee(d.c(), ligne, QStringLiteral("HTN1")); };
        const auto chiffrerA2 = [&](double p) {
            QVERIFY(validerQuantitePrix(*d.dc, d.selectionner(QStringLiteral("MetreA = 'A2'")), dec(p), dec(2)));
        };
        chiffrerA2(5);
        QCOMPARE(htn(1), QVariant(qlonglong(20)));
        QCOMPARE(htn(3), QVariant(qlonglong(30)));
        QVERIFY(d.dc->annuler());
        QCOMPARE(htn(1), QVariant(99.0));
        chiffrerA2(7);
        QCOMPARE(htn(1), QVariant(qlonglong(20)));
        QCOMPARE(htn(3), QVariant(qlonglong(34)));
        QCOMPARE(d.dialogs.errors(), QStringList());
    }

    void chaqueCommande_data()
    {
        QTest::addColumn<bool>("phases");
        QTest::addColumn<Action>("preparer");
        QTest::addColumn<Action>("commande");
        QTest::addColumn<QString>("nom");
        const Action rien = [](DevisAttache&) {};
        const auto oui = [](DevisAttache& d) { d.dialogs.questionAnswers.enqueue(true); };
        QTest::newRow("prix") << false << rien << Action([](DevisAttache& d) { prix(d); }) << "Chiffrer l'article";
        QTest::newRow("prix avec phases") << true << rien << Action([](DevisAttache& d) { prix(d); }) << "Chiffrer l'article";
        QTest::newRow("ajout") << false << rien << Action(ajout) << "Ajouter un article";
        QTest::newRow("ajout avec phase") << true << rien << Action([=](DevisAttache& d) {
            oui(d);
            QVERIFY(validerAjout(*d.dc, d.selectionner(kArticle), saisieArticleExemple(), true));
        }) << "Ajouter un article";
        QTest::newRow("modification") << false << Action(ajout) << Action([=](DevisAttache& d) {
            oui(d);
            SaisieArticle s = saisieArticleExemple();
            s.libelle = QStringLiteral("Autre libellé");
            s.prix = dec(99.99);
            QVERIFY(validerModification(*d.dc, d.selectionner(QStringLiteral("Libelle = 'Article ajouté'")), s));
        }) << "Modifier l'article";
        QTest::newRow("suppression") << false << Action(ajout) << Action([=](DevisAttache& d) {
            oui(d);
            QVERIFY(supprimerArticle(*d.dc, d.selectionner(QStringLiteral("Libelle = 'Article ajouté'"))));
        }) << "Supprimer l'article";
        QTest::newRow("suppression des prix") << false << Action([](DevisAttache& d) { prix(d); }) << Action([=](DevisAttache& d) {
            oui(d);
            QVERIFY(supprimerPrix(*d.dc));
        }) << "Supprimer les prix";
        QTest::newRow("phase ajoutée") << true << rien << Action([=](DevisAttache& d) {
            oui(d);
            QVERIFY(validerAjoutPhase(*d.dc, d.selectionner(kArticle), {dec(50), 0, QStringLiteral("Gros oeuvre")}));
        }) << "Ajouter phase de travaux";
        QTest::newRow("phase modifiée") << true << rien << Action([=](DevisAttache& d) {
            oui(d);
            QVERIFY(validerModificationPhase(*d.dc, d.selectionner(QStringLiteral("Ref = 'M'")), {dec(7.5), 0, QStringLiteral("Gros oeuvre")}));
        }) << "Modifier la phase de travaux";
        QTest::newRow("variante ajoutée") << false << rien << Action([](DevisAttache& d) {
            d.dialogs.inputAnswers.enqueue(QStringLiteral("Variante : Bardage"));
            QVERIFY(ajouterVariante(*d.dc));
        }) << "Ajouter une variante";
        QTest::newRow("variante supprimée") << false << Action([](DevisAttache& d) {
            d.dialogs.inputAnswers.enqueue(QStringLiteral("Variante : Bardage"));
            QVERIFY(ajouterVariante(*d.dc));
            ajout(d);   // an article of the variant, which goes with it
        }) << Action([=](DevisAttache& d) {
            oui(d);
            QVERIFY(supprimerVariante(*d.dc, d.selectionner(QStringLiteral("Ref = 'V'"))));
        }) << "Supprimer la variante";
    }

    // Undo gives the table as before the command, redo as after it, and again. On a quote
    // recalculated before the command, the sums of the lots known before an undo or a redo
    // stay known after it (the next price is recalculated for its group alone), whatever rows
    // the step inserted, deleted or moved.
    void chaqueCommande()
    {
        QFETCH(bool, phases);
        QFETCH(Action, preparer);
        QFETCH(Action, commande);
        QFETCH(QString, nom);
        DevisAttache d(phases);
        d.dc->Recalcul();
        preparer(d);
        const int pas = d.dc->historique().nombre();
        const QStringList avant = brut(d.c());
        commande(d);
        const QStringList apres = brut(d.c());
        QVERIFY(apres != avant);
        QCOMPARE(d.dc->historique().nombre(), pas + 1);
        QCOMPARE(d.dc->historique().aAnnuler().nom, nom);

        const auto rejouer = [&](bool annuler) {
            const bool connues = d.dc->sommesConnues();
            QVERIFY(annuler ? d.dc->annuler() : d.dc->retablir());
            QVERIFY(!connues || d.dc->sommesConnues());
        };
        rejouer(true);
        QCOMPARE(brut(d.c()), avant);
        QVERIFY(d.dc->historique().peutRetablir());
        QCOMPARE(d.dc->historique().aRetablir().nom, nom);
        rejouer(false);
        QCOMPARE(brut(d.c()), apres);
        rejouer(true);
        QCOMPARE(brut(d.c()), avant);
        QVERIFY2(d.dialogs.errors().isEmpty(), qPrintable(d.dialogs.errors().join(QLatin1Char('|'))));
    }

    // An article added before every row of a large quote moves them by a copy of the table:
    // what the command writes after the copy is recorded on the table of the same name that
    // took its place, and undo and redo (each moving the rows by a copy again) give back each
    // table whole.
    void annulationApresCopie()
    {
        DevisAttache d(DevisAttache::Preparation{.attache = false});
        {
            EdbDatabase base(nullptr);
            base.connectFolder(d.dossier, EngineSettings::defaults().signature);
            ecrire(base.connection(), Generateur(7).grand(false, 21000));
        }
        d.attacher();
        const auto pages = [&] {
            EdbQuery q;
            q.setConnection(&d.c());
            q.setSql(QStringLiteral("PRAGMA %1.page_count").arg(quoteIdentifier(d.schema())));
            q.open();
            return q.valueAt(0, 0).toLongLong();
        };
        const qint64 pagesAvant = pages();
        const QStringList avant = brut(d.c());
        ajout(d);
        const QStringList apres = brut(d.c());
        QCOMPARE(apres.size(), avant.size() + 1);
        QVERIFY(pages() > pagesAvant * 3 / 2);   // copied
        annulerRetablirAnnuler(d, avant, apres);
        QVERIFY2(d.dialogs.errors().isEmpty(), qPrintable(d.dialogs.errors().join(QLatin1Char('|'))));
    }

    // Several steps undone in a row, then done again; a new command forgets what was undone.
    void plusieursPas()
    {
        DevisAttache d;
        QList<QStringList> etats{brut(d.c())};
        prix(d);
        etats << brut(d.c());
        ajout(d);
        etats << brut(d.c());
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(supprimerPrix(*d.dc));
        etats << brut(d.c());
        for (int i = 2; i >= 0; --i) {
            QVERIFY(d.dc->annuler());
            QCOMPARE(brut(d.c()), etats.at(i));
        }
        QVERIFY(!d.dc->annuler());
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(d.dc->retablir());
            QCOMPARE(brut(d.c()), etats.at(i));
        }
        QVERIFY(!d.dc->retablir());
        QVERIFY(d.dc->annuler());
        QVERIFY(d.dc->annuler());
        prix(d, 7);
        QVERIFY(!d.dc->historique().peutRetablir());
        QCOMPARE(d.dc->historique().nombre(), 2);
        QVERIFY(d.dc->annuler());
        QCOMPARE(brut(d.c()), etats.at(1));
    }

    // A command refused writes nothing and is no step; one that failed part way is a step
    // of what it kept, undone like any other.
    void apresUnEchec()
    {
        DevisAttache d;
        prix(d);
        const QStringList apresPrix = brut(d.c());
        QVERIFY(!validerQuantitePrix(*d.dc, d.selectionner(kArticle), dec(99999999.99), dec(999999999)));
        QCOMPARE(d.dialogs.errors().size(), 1);
        QCOMPARE(d.dc->historique().nombre(), 1);
        QCOMPARE(brut(d.c()), apresPrix);

        // The lot's total row can no longer be written: the price is kept, its sum fails.
        d.exec(QStringLiteral("CREATE TRIGGER %1.bloque BEFORE UPDATE OF T1 ON %2 WHEN OLD.Ref = 'T' "
                              "BEGIN SELECT RAISE(ABORT, 'bloqué'); END")
                   .arg(quoteIdentifier(d.schema()), t));
        prix(d, 20);
        QVERIFY(d.dialogs.errors().size() > 1);
        QVERIFY(brut(d.c()) != apresPrix);
        QCOMPARE(d.dc->historique().nombre(), 2);
        d.exec(QStringLiteral("DROP TRIGGER %1.bloque").arg(quoteIdentifier(d.schema())));
        QVERIFY(d.dc->annuler());
        QCOMPARE(brut(d.c()), apresPrix);
    }

    // Another program changed a row the step changed: nothing is undone, the box says so,
    // and the history is forgotten.
    void tableChangeeAilleurs()
    {
        DevisAttache d;
        const LigneSelectionnee r = d.selectionner(kArticle);
        prix(d);
        d.exec(QStringLiteral("UPDATE %1 SET P1 = 13 WHERE Ligne = %2").arg(t).arg(r.Ligne.toInt()));
        const QStringList change = brut(d.c());
        QVERIFY(!d.dc->annuler());
        QCOMPARE(brut(d.c()), change);
        QCOMPARE(d.dialogs.errors(), QStringList{QStringLiteral(
            "« Chiffrer l'article » ne peut plus être annulé : le devis a été modifié par un autre programme "
            "entre-temps. Rien n'a été changé.")});
        QVERIFY(!d.dc->historique().peutAnnuler());
        QVERIFY(!d.dc->historique().peutRetablir());
    }

    // The prices cleared are recorded as the values they replaced: undo finds each row as the
    // clearing left it, redo finds the rows it cleared with those values, or nothing changes.
    void prixEffacesChangesAilleurs_data()
    {
        QTest::addColumn<bool>("annuler");
        QTest::addColumn<QString>("changement");   // %1 the table, %2 the row
        // A priced article, a phase row and an article left without price, a priced phase row.
        QTest::addColumn<int>("rangee");
        QTest::newRow("un prix remis") << true << "UPDATE %1 SET P1 = 13 WHERE Ligne = %2" << 0;
        QTest::newRow("une catégorie écrite") << true << "UPDATE %1 SET HTN1 = 1, HTR1 = 1, HTE1 = 1 WHERE Ligne = %2" << 0;
        QTest::newRow("une phase supprimée") << true << "DELETE FROM %1 WHERE Ligne = %2" << 3;
        QTest::newRow("un prix changé") << false << "UPDATE %1 SET P1 = P1 + 1 WHERE Ligne = %2" << 0;
        QTest::newRow("un article chiffré de plus") << false << "UPDATE %1 SET P1 = 3 WHERE Ligne = %2" << 2;
        QTest::newRow("une phase chiffrée de plus") << false << "UPDATE %1 SET T1 = 3 WHERE Ligne = %2" << 1;
    }

    void prixEffacesChangesAilleurs()
    {
        QFETCH(bool, annuler);
        QFETCH(QString, changement);
        QFETCH(int, rangee);
        DevisAttache d(true);
        const LigneSelectionnee chiffre = d.selectionner(kArticle + QStringLiteral(" AND Ref <> 'M'"));
        prix(d);
        const LigneSelectionnee phase = d.selectionner(QStringLiteral("Ref = 'M'"));
        d.exec(QStringLiteral("UPDATE %1 SET P1 = NULL, T1 = NULL WHERE Ligne = %2").arg(t).arg(phase.Ligne.toLongLong()));
        const LigneSelectionnee sansPrix = d.selectionner(kArticle + QStringLiteral(" AND Ref <> 'M' AND Ligne <> %1").arg(chiffre.Ligne.toLongLong()));
        d.exec(QStringLiteral("UPDATE %1 SET P1 = NULL WHERE Ligne = %2").arg(t).arg(sansPrix.Ligne.toLongLong()));
        const LigneSelectionnee phaseChiffree = d.selectionner(QStringLiteral("Ref = 'M' AND P1 IS NOT NULL"));
        d.dc->Recalcul();
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(supprimerPrix(*d.dc));
        if (!annuler)
            QVERIFY(d.dc->annuler());
        d.exec(changement.arg(t).arg(QList<LigneSelectionnee>{chiffre, phase, sansPrix, phaseChiffree}.at(rangee).Ligne.toLongLong()));
        const QStringList change = brut(d.c());
        QVERIFY(annuler ? !d.dc->annuler() : !d.dc->retablir());
        QCOMPARE(brut(d.c()), change);
        QCOMPARE(d.dialogs.errors(), QStringList{QStringLiteral("« Supprimer les prix » ne peut plus être %1 : le devis a été "
                                                                "modifié par un autre programme entre-temps. Rien n'a été changé.")
                                                     .arg(annuler ? QStringLiteral("annulé") : QStringLiteral("rétabli"))});
        QVERIFY(!d.dc->historique().peutAnnuler());
        QVERIFY(!d.dc->historique().peutRetablir());
    }

    // The phase rows cannot be cleared: the articles' prices are, and are a step undone and
    // done again like any other.
    void effacementQuiEchoue()
    {
        DevisAttache d(true);
        prix(d);
        const QStringList avant = brut(d.c());
        const QString schema = quoteIdentifier(d.schema());
        d.exec(QStringLiteral("CREATE TRIGGER %1.bloque BEFORE UPDATE OF P1 ON %2 WHEN OLD.Ref = 'M' "
                              "BEGIN SELECT RAISE(ABORT, 'bloqué'); END").arg(schema, t));
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(supprimerPrix(*d.dc));
        QCOMPARE(d.dialogs.errors().size(), 1);
        const QStringList apres = brut(d.c());
        QVERIFY(apres != avant);
        d.exec(QStringLiteral("DROP TRIGGER %1.bloque").arg(schema));
        annulerRetablirAnnuler(d, avant, apres);
        QCOMPARE(d.dialogs.errors().size(), 1);
    }

    // Packing the answer attaches the same quote again: the history stays. Loading a package
    // forgets it, even of the same quote.
    void historiqueEtRattachement()
    {
        DevisAttache d;
        TEchange echange(*d.dc);
        prix(d);
        const QStringList apresPrix = brut(d.c());
        QVERIFY(echange.emballerReponse(QStringLiteral("Entreprise"), true));
        QVERIFY(d.dc->historique().peutAnnuler());
        ajout(d);
        QVERIFY(d.dc->annuler());
        QCOMPARE(brut(d.c()), apresPrix);

        const QString paquet = d.inst.racine() + QLatin1Char('/') + PaquetExemple::nomParDefaut();
        PaquetExemple::ecrirePaquet(paquet, false, d.dc->signature());
        QVERIFY(echange.chargerPaquet(paquet, true));
        QVERIFY(!d.dc->historique().peutAnnuler());
        QVERIFY(!d.dc->historique().peutRetablir());
    }

    // Rows moved are one move in the step, not each row deleted and inserted again: adding an
    // article before the first one of 3,000 rows, or deleting it, takes a few kilobytes of
    // history; both are undone and done again exactly, and the grid follows.
    void deplacementsCompacts()
    {
        DevisAttache d(DevisAttache::Preparation{.attache = false});
        {
            EdbDatabase base(nullptr);
            base.connectFolder(d.dossier, EngineSettings::defaults().signature);
            ecrire(base.connection(), Generateur(7).grand(true, 3000));
        }
        d.attacher();
        d.dc->Recalcul();
        const QStringList avant = brut(d.c());
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(validerAjout(*d.dc, d.selectionner(kArticle), saisieArticleExemple(), true));
        const QStringList apresAjout = brut(d.c());
        QVERIFY(d.dc->historique().octets() < 16 * 1024);
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(supprimerArticle(*d.dc, d.selectionner(QStringLiteral("Ref = 'K'"))));
        QCOMPARE(brut(d.c()), avant);
        QVERIFY(d.dc->historique().octets() < 32 * 1024);
        const auto grilleRelue = [&] {
            EdbQuery q;
            q.setConnection(&d.c());
            q.setSql(d.dc->QSZav.sql());
            q.open();
            if (q.recordCount() != d.dc->QSZav.recordCount())
                return false;
            for (int r = 0; r < q.recordCount(); ++r)
                for (int c = 0; c < q.fields().size(); ++c)
                    if (q.valueAt(r, c) != d.dc->QSZav.valueAt(r, c))
                        return false;
            return true;
        };
        QVERIFY(d.dc->annuler());
        QCOMPARE(brut(d.c()), apresAjout);
        QVERIFY(grilleRelue());
        QVERIFY(d.dc->annuler());
        QCOMPARE(brut(d.c()), avant);
        QVERIFY(grilleRelue());
        QVERIFY(d.dc->retablir());
        QCOMPARE(brut(d.c()), apresAjout);
        QVERIFY(d.dc->retablir());
        QCOMPARE(brut(d.c()), avant);
        QVERIFY(grilleRelue());
        QCOMPARE(d.dialogs.errors(), QStringList());
    }

    // A move undone with the transaction that made it leaves the record with it: the phase row
    // cannot be written, the article, its phase and both gaps are undone, and the command is no
    // step. Then a move that cannot be undone (a row may not take its old number back) leaves
    // the table as it is, says so and keeps the step, which undoes once the cause is gone.
    void deplacementQuiEchoue()
    {
        DevisAttache d(true);
        const QString schema = quoteIdentifier(d.schema());
        const QStringList avant = brut(d.c());
        d.exec(QStringLiteral("CREATE TRIGGER %1.bloque BEFORE INSERT ON %2 WHEN NEW.Ref = 'M' "
                              "BEGIN SELECT RAISE(ABORT, 'bloqué'); END").arg(schema, t));
        d.dialogs.questionAnswers.enqueue(true);
        const LigneSelectionnee article = d.selectionner(kArticle);
        validerAjout(*d.dc, article, saisieArticleExemple(), true);
        QCOMPARE(d.dialogs.errors().size(), 1);
        QCOMPARE(brut(d.c()), avant);
        QCOMPARE(d.dc->historique().nombre(), 0);
        d.exec(QStringLiteral("DROP TRIGGER %1.bloque").arg(schema));
        d.dialogs.clear();

        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(validerAjout(*d.dc, d.selectionner(kArticle), saisieArticleExemple(), true));
        const QStringList apres = brut(d.c());
        QCOMPARE(d.dc->historique().nombre(), 1);
        d.exec(QStringLiteral("CREATE TRIGGER %1.bloque BEFORE UPDATE OF Ligne ON %2 WHEN NEW.Ligne = %3 + 5 "
                              "BEGIN SELECT RAISE(ABORT, 'bloqué'); END").arg(schema, t).arg(article.Ligne.toLongLong()));
        QVERIFY(!d.dc->annuler());
        QCOMPARE(d.dialogs.errors().size(), 1);
        QVERIFY(d.dialogs.errors().first().startsWith(QStringLiteral("« Ajouter un article » n'a pas pu être annulé : ")));
        QCOMPARE(brut(d.c()), apres);
        QVERIFY(d.dc->historique().peutAnnuler());
        d.exec(QStringLiteral("DROP TRIGGER %1.bloque").arg(schema));
        QVERIFY(d.dc->annuler());
        QCOMPARE(brut(d.c()), avant);
    }

    // The oldest steps go past 100 steps or 64 MB together.
    void bornes()
    {
        Historique h;
        for (int i = 0; i < 105; ++i)
            h.ajouter({QString::number(i), QByteArray(10, 'x')});
        QCOMPARE(h.nombre(), 100);
        h.annule();
        QCOMPARE(h.aAnnuler().nom, QStringLiteral("103"));
        h.ajouter({QStringLiteral("gros"), QByteArray(30 * 1024 * 1024, 'x')});
        h.ajouter({QStringLiteral("gros 2"), QByteArray(30 * 1024 * 1024, 'x')});
        QCOMPARE(h.nombre(), 100);
        h.ajouter({QStringLiteral("gros 3"), QByteArray(30 * 1024 * 1024, 'x')});
        QCOMPARE(h.nombre(), 2);
        QVERIFY(h.octets() <= Historique::octetsMax);
        QVERIFY(!h.peutRetablir());
    }
};

QTEST_GUILESS_MAIN(TestAnnulation)
#include "tst_annulation.moc"
