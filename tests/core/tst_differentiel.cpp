// Long random sequences of commands on random quotes: prices and quantities (recalculated
// for their article group alone), additions, deletions, phases, variants, modifications,
// cleared prices, undo and redo. After each command every column of every row is compared
// with a full recalculation from scratch of the same table, and the grid's rows with the
// table read anew.
//
//   ZAV_GRAINE=n      the first seed (printed with every failure)
//   ZAV_DEVIS=n       how many quotes (default 10), each with its own seed
//   ZAV_COMMANDES=n   commands per quote (default 30)
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "platform/SqlEngine.h"
#include "quote/AjoutArticle.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/ModificationArticle.h"
#include "quote/PhasesTravaux.h"
#include "quote/SuppressionArticle.h"
#include "quote/TableDevis.h"
#include "quote/Variantes.h"

#include <QtTest>

using namespace DevisGenere;

namespace {

int parametre(const char* nom, int defaut)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(nom, &ok);
    return ok ? v : defaut;
}

// Undoes the reference's transaction once its table has been read.
struct Relue {};

// A price with a cent, often half a cent's worth of rounding ahead; sometimes 0.
Decimal prixAuHasard(QRandomGenerator& rng)
{
    switch (rng.bounded(6)) {
    case 0: return Decimal();
    case 1: return dec(double(10 * qint64(rng.bounded(100000)) + 5) / 100);
    default: return dec(double(rng.bounded(1000000)) / 100);
    }
}

Decimal quantiteAuHasard(QRandomGenerator& rng)
{
    switch (rng.bounded(5)) {
    case 0: return Decimal();
    case 1: return dec(double(rng.bounded(100000)) / 1000);
    default: return Decimal::depuisEntier(rng.bounded(50));
    }
}

}  // namespace

class TestDifferentiel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void sequences_data()
    {
        QTest::addColumn<bool>("phases");
        QTest::newRow("sans phases") << false;
        QTest::newRow("avec phases") << true;
    }

    void sequences()
    {
        QFETCH(bool, phases);
        const quint32 premiere = quint32(parametre("ZAV_GRAINE", 1)) + (phases ? 100000u : 0u);
        const int devis = parametre("ZAV_DEVIS", 10), commandes = parametre("ZAV_COMMANDES", 30);
        DevisAttache d(DevisAttache::Preparation{.attache = false});
        d.dialogs.reponseParDefaut = true;
        d.attacher();
        // The reference: a second connection to the same table, whose full recalculation is
        // read and undone.
        TestDialogs dialogsReference;
        DevisCourant reference(d.dir, dialogsReference);
        reference.grilleAffichee = false;
        reference.ouvrirDevisCourant();
        int prix = 0, partiels = 0;
        for (quint32 graine = premiere; graine < premiere + quint32(devis); ++graine) {
            ecrire(d.c(), Generateur(graine).devis(phases));
            d.dc->Init();
            d.dc->oublierHistorique();   // another quote in the same table
            d.dialogs.clear();
            d.sansAttendreLeDisque();
            d.dc->Recalcul();   // the program's table, as every command leaves it
            QRandomGenerator rng(graine);
            QString derniere;
            for (int n = 0; n < commandes; ++n) {
                derniere = commande(d, rng, prix, partiels);
                const QString ecart = comparer(d, reference);
                if (!ecart.isEmpty())
                    QFAIL(qPrintable(QStringLiteral("graine %1 (ZAV_GRAINE=%2), commande %3 « %4 » : %5")
                                         .arg(graine).arg(premiere - (phases ? 100000u : 0u)).arg(n).arg(derniere, ecart)));
            }
            QVERIFY2(d.dialogs.errors().isEmpty() && dialogsReference.errors().isEmpty(),
                     qPrintable(QStringLiteral("graine %1 : %2").arg(graine).arg(d.dialogs.errors().join(QLatin1Char('|')))));
        }
        // Most prices took the short way.
        QVERIFY2(partiels * 2 > prix, qPrintable(QStringLiteral("%1 prix sur %2 recalculés pour leur article").arg(partiels).arg(prix)));
    }

private:
    // One command drawn at random on a row drawn at random; its name.
    QString commande(DevisAttache& d, QRandomGenerator& rng, int& prix, int& partiels)
    {
        DevisCourant& dc = *d.dc;
        const auto choisir = [&](const QString& condition) -> std::optional<LigneSelectionnee> {
            const auto q = dc.requete(QStringLiteral("SELECT Ligne FROM %1 WHERE (Ligne > 0) AND %2").arg(dc.tableSql(), condition));
            q->open();
            if (q->isEmpty())
                return std::nullopt;
            const QVariant ligne = q->valueAt(int(rng.bounded(q->recordCount())), 0);
            if (!dc.QSZav.locate(QStringLiteral("Ligne"), ligne))
                return std::nullopt;
            return LigneSelectionnee::courante(dc.QSZav);
        };
        const int tirage = int(rng.bounded(100));
        if (tirage < 45) {
            const auto a = choisir(QStringLiteral("(Unite IS NOT NULL)"));
            if (!a)
                return QStringLiteral("aucun article");
            ++prix;
            partiels += dc.sommesConnues() ? 1 : 0;
            validerQuantitePrix(dc, *a, prixAuHasard(rng), rng.bounded(3) ? quantiteAuHasard(rng) : dec(a->Q.toDouble()));
            return QStringLiteral("prix, ligne %1").arg(a->Ligne.toLongLong());
        }
        if (tirage < 55) {
            if (dc.annuler() && dc.sommesConnues())
                ++partiels;   // put back by its difference, as the price was
            return QStringLiteral("annuler");
        }
        if (tirage < 60) {
            dc.retablir();
            return QStringLiteral("rétablir");
        }
        if (tirage < 67) {
            const auto r = choisir(QStringLiteral("((Unite IS NOT NULL) OR (Ref IN ('T', 'v', 'L')))"));
            if (!r)
                return QStringLiteral("aucune place");
            SaisieArticle s = saisieArticleExemple();   // the window asks for a price and a quantity
            s.quantite = quantiteAuHasard(rng) + dec(0.5);
            s.prix = prixAuHasard(rng) + dec(0.05);
            s.categorie = int(rng.bounded(3));
            validerAjout(dc, *r, s, dc.phasesPresentes);
            return QStringLiteral("ajout, ligne %1").arg(r->Ligne.toLongLong());
        }
        if (tirage < 73) {
            const auto r = choisir(QStringLiteral("(Ref IN ('M', 'K')) AND ((Code = 'RORUZO') OR (MetreA LIKE '%RORUZO%'))"));
            if (!r)
                return QStringLiteral("rien à supprimer");
            supprimerArticle(dc, *r);
            return QStringLiteral("suppression, ligne %1").arg(r->Ligne.toLongLong());
        }
        if (tirage < 79) {
            const auto r = choisir(QStringLiteral("(Ref = 'M')"));
            if (!r)
                return QStringLiteral("aucune phase");
            const SaisiePhase s{dec(double(rng.bounded(10000)) / 1000), 1, QStringLiteral("Second oeuvre")};
            if (rng.bounded(2))
                validerModificationPhase(dc, *r, s);
            else
                validerAjoutPhase(dc, *r, s);
            return QStringLiteral("phase, ligne %1").arg(r->Ligne.toLongLong());
        }
        if (tirage < 85) {
            const auto r = choisir(QStringLiteral("(Unite IS NOT NULL) AND (Ref IS NOT 'M')"));
            if (!r)
                return QStringLiteral("aucun article");
            SaisieArticle s = saisieDepuis(*r);
            s.prix = prixAuHasard(rng) + dec(0.05);
            s.quantite = quantiteAuHasard(rng);
            if (s.libelle.trimmed().isEmpty())
                s.libelle = QStringLiteral("Article");
            if (s.unite.trimmed().isEmpty())
                s.unite = QStringLiteral("U");
            validerModification(dc, *r, s);
            return QStringLiteral("modification, ligne %1").arg(r->Ligne.toLongLong());
        }
        if (tirage < 90) {
            d.dialogs.inputAnswers.enqueue(QStringLiteral("Variante %1").arg(rng.bounded(100)));
            ajouterVariante(dc);
            return QStringLiteral("ajout d'une variante");
        }
        if (tirage < 95) {
            const auto r = choisir(QStringLiteral("(Ref = 'V')"));
            if (!r)
                return QStringLiteral("aucune variante");
            supprimerVariante(dc, *r);
            return QStringLiteral("suppression de variante, ligne %1").arg(r->Ligne.toLongLong());
        }
        supprimerPrix(dc);
        return QStringLiteral("suppression des prix");
    }

    // The first difference with a full recalculation of the same table, then between the
    // grid and the displayed rows read anew; empty when none.
    QString comparer(DevisAttache& d, DevisCourant& reference)
    {
        const QStringList obtenu = brut(d.c());
        QStringList attendu;
        try {
            reference.connexion().transaction([&] {
                reference.Recalcul();
                attendu = brut(reference.connexion());
                throw Relue{};
            });
        } catch (const Relue&) {
        }
        for (int i = 0; i < qMax(obtenu.size(), attendu.size()); ++i)
            if (obtenu.value(i) != attendu.value(i))
                return QStringLiteral("ligne de table %1\n  obtenu   %2\n  attendu  %3").arg(i).arg(obtenu.value(i), attendu.value(i));
        EdbQuery relue;
        relue.setConnection(&d.c());
        relue.setSql(d.dc->QSZav.sql());
        relue.open();
        const EdbQuery& grille = d.dc->QSZav;
        if (relue.recordCount() != grille.recordCount())
            return QStringLiteral("grille de %1 lignes, %2 attendues").arg(grille.recordCount()).arg(relue.recordCount());
        for (int r = 0; r < relue.recordCount(); ++r)
            for (int c = 0; c < relue.fields().size(); ++c)
                if (relue.valueAt(r, c) != grille.valueAt(r, c))
                    return QStringLiteral("grille, ligne %1, %2 : %3 au lieu de %4")
                        .arg(r).arg(relue.fields().at(c).name, grille.valueAt(r, c).toString(), relue.valueAt(r, c).toString());
        return QString();
    }
};

QTEST_GUILESS_MAIN(TestDifferentiel)
#include "tst_differentiel.moc"
