// A command validated from a window or a tool bar acts on the row it was opened on, or on
// nothing: when that row no longer stands at its number as it was (another command moved
// or changed it meanwhile), the validation says so and writes nothing.
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "quote/AjoutArticle.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/Disponibilite.h"
#include "quote/ModificationArticle.h"
#include "quote/PhasesTravaux.h"
#include "quote/Variantes.h"

#include <QtTest>
#include <functional>

using namespace DevisGenere;

namespace {

const QString kChangee =
    QStringLiteral("La ligne sur laquelle la saisie a été ouverte a changé entre-temps : rien n'a été enregistré.");

using Validation = std::function<void(DevisAttache&, const LigneSelectionnee&)>;

}  // namespace

class TestRangeeOuverte : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    // Every command that remembers a row, against two changes made meanwhile: a row inserted
    // above it (every row below moves down one), and the row itself relabelled at its place.
    void rangeeChangeeRienEcrit_data()
    {
        QTest::addColumn<bool>("phases");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<Validation>("valider");
        const QString article = QStringLiteral("Unite IS NOT NULL AND Ref <> 'K'");
        QTest::newRow("prix") << false << article << Validation([](DevisAttache& d, const LigneSelectionnee& r) {
            QVERIFY(validerQuantitePrix(*d.dc, r, dec(12.5), dec(3)));
        });
        QTest::newRow("ajout") << false << article << Validation([](DevisAttache& d, const LigneSelectionnee& r) {
            d.dialogs.questionAnswers.enqueue(true);
            QVERIFY(validerAjout(*d.dc, r, saisieArticleExemple(), false));
        });
        QTest::newRow("ajout avec phase") << true << article << Validation([](DevisAttache& d, const LigneSelectionnee& r) {
            d.dialogs.questionAnswers.enqueue(true);
            QVERIFY(validerAjout(*d.dc, r, saisieArticleExemple(), true));
        });
        QTest::newRow("modification") << false << article << Validation([](DevisAttache& d, const LigneSelectionnee& r) {
            d.dialogs.questionAnswers.enqueue(true);
            QVERIFY(validerModification(*d.dc, r, saisieArticleExemple()));
        });
        QTest::newRow("ajout de phase") << true << article << Validation([](DevisAttache& d, const LigneSelectionnee& r) {
            d.dialogs.questionAnswers.enqueue(true);
            QVERIFY(validerAjoutPhase(*d.dc, r, {dec(50), 0, QStringLiteral("Gros oeuvre")}));
        });
        QTest::newRow("modification de phase") << true << QStringLiteral("Ref = 'M'")
                                               << Validation([](DevisAttache& d, const LigneSelectionnee& r) {
                                                      d.dialogs.questionAnswers.enqueue(true);
                                                      QVERIFY(validerModificationPhase(*d.dc, r, {dec(50), 0, QStringLiteral("Gros oeuvre")}));
                                                  });
    }

    void rangeeChangeeRienEcrit()
    {
        QFETCH(bool, phases);
        QFETCH(QString, condition);
        QFETCH(Validation, valider);
        for (const bool deplacee : {true, false}) {
            DevisAttache d(phases);
            const LigneSelectionnee r = d.selectionner(condition);
            if (deplacee) {
                // Another row added above it meanwhile.
                d.dc->DecaleNumMinute(r.Ligne.toInt());
                d.exec(QStringLiteral("INSERT INTO %1 (Ligne, Libelle, Ref, Lot) VALUES (%2, 'Ajoutée', 'L', 3)")
                           .arg(t).arg(r.Ligne.toInt()));
            } else {
                d.exec(QStringLiteral("UPDATE %1 SET Libelle = 'Autre libellé' WHERE Ligne = %2").arg(t).arg(r.Ligne.toInt()));
            }
            const QStringList avant = brut(d.c());
            valider(d, r);
            QCOMPARE(d.dialogs.errors(), QStringList{kChangee});
            QCOMPARE(brut(d.c()), avant);
        }
    }

    // The same commands on an unchanged row write as usual (the check reads the row's own
    // values, NULLs included).
    void rangeeInchangeeEcrite()
    {
        DevisAttache d;
        const LigneSelectionnee r = d.selectionner(QStringLiteral("Unite IS NOT NULL AND Code IS NOT NULL AND Phase IS NULL"));
        QVERIFY(r.Phase.isNull());
        QVERIFY(validerQuantitePrix(*d.dc, r, dec(12.5), dec(3)));
        QCOMPARE(d.dialogs.errors(), QStringList());
        EdbQuery q;
        q.setConnection(&d.c());
        q.setSql(QStringLiteral("SELECT P1, T1 FROM %1 WHERE Ligne = :n").arg(t));
        q.setParam(QStringLiteral(":n"), r.Ligne);
        q.open();
        QCOMPARE(q.value(QStringLiteral("T1")).toString(), QStringLiteral("37.5"));
    }

    // A variant deleted from a header that another command moved: nothing deleted.
    void varianteDeplacee()
    {
        DevisAttache d;
        d.dialogs.inputAnswers.enqueue(QStringLiteral("Variante : Bardage"));
        QVERIFY(ajouterVariante(*d.dc));
        const LigneSelectionnee entete = d.selectionner(QStringLiteral("Ref = 'V'"));
        d.dc->DecaleNumMinute(entete.Ligne.toInt());
        const QStringList avant = brut(d.c());
        d.dialogs.questionAnswers.enqueue(true);
        QVERIFY(!supprimerVariante(*d.dc, entete));
        QCOMPARE(d.dialogs.errors(), QStringList{kChangee});
        QCOMPARE(brut(d.c()), avant);
    }
};

QTEST_GUILESS_MAIN(TestRangeeOuverte)
#include "tst_rangeeouverte.moc"
