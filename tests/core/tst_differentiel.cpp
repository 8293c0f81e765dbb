// Long random sequences of commands on random quotes: prices and quantities (recalculated
// for their article group alone), additions, deletions, phases, variants, modifications,
// cleared prices, undo and redo. After each command every column of every row is compared
// with a full recalculation from scratch of the same table, and the grid's rows with the
// table read anew; an undo must give back the table exactly as it was before its command, a
// redo as it was after. One series favours what moves rows (additions and deletions anywhere,
// variants deleted) and their undo and redo.
//
//   ZAV_GRAINE=n      the first seed (printed with every failure)
//   ZAV_DEVIS=n       how many quotes (default 10), each with its own seed
//   ZAV_COMMANDES=n   commands per quote (default 30)
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "platform/SqlEngine.h"
#include "quote/AjoutArticle.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/Historique.h"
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
        QTest::addColumn<bool>("deplacements");
        QTest::newRow("sans phases") << false << false;
        QTest::newRow("avec phases") << true << false;
        QTest::newRow("lignes déplacées, sans phases") << false << true;
        QTest::newRow("lignes déplacées, avec phases") << true << true;
    }

    void sequences()
    {
        QFETCH(bool, phases);
        QFETCH(bool, deplacements);
        const quint32 premiere = quint32(parametre("ZAV_GRAINE", 1)) + (phases ? 100000u : 0u) + (deplacements ? 200000u : 0u);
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
            // The table after each step that can be undone or done again: etats[i] with i steps done.
            QList<QStringList> etats{brut(d.c())};
            for (int n = 0; n < commandes; ++n) {
                const int annulables = d.dc->historique().annulables();
                derniere = commande(d, rng, prix, partiels, deplacements);
                QString ecart = comparer(d, reference);
                const Historique& h = d.dc->historique();
                const QStringList table = brut(d.c());
                if (ecart.isEmpty() && h.nombre() == 0) {
                    etats = {table};
                } else if (ecart.isEmpty() && h.annulables() == annulables + 1 && !h.peutRetablir()) {
                    etats.resize(annulables + 1);
                    etats << table;   // a new step
                } else if (ecart.isEmpty() && h.annulables() < etats.size()) {
                    // Undone, done again, or nothing kept: the table as it was at that step.
                    const QStringList& attendu = etats.at(h.annulables());
                    for (int i = 0; i < qMax(table.size(), attendu.size()) && ecart.isEmpty(); ++i)
                        if (table.value(i) != attendu.value(i))
                            ecart = QStringLiteral("ligne de table %1, après %2 pas\n  obtenu   %3\n  attendu  %4")
                                        .arg(i).arg(h.annulables()).arg(table.value(i), attendu.value(i));
                }
                if (!ecart.isEmpty())
                    QFAIL(qPrintable(QStringLiteral("graine %1 (ZAV_GRAINE=%2), commande %3 « %4 » : %5")
                                         .arg(graine).arg(premiere - (phases ? 100000u : 0u) - (deplacements ? 200000u : 0u))
                                         .arg(n).arg(derniere, ecart)));
            }
            QVERIFY2(d.dialogs.errors().isEmpty() && dialogsReference.errors().isEmpty(),
                     qPrintable(QStringLiteral("graine %1 : %2").arg(graine).arg(d.dialogs.errors().join(QLatin1Char('|')))));
        }
        // Most prices took the short way.
        if (!deplacements)
            QVERIFY2(partiels * 2 > prix, qPrintable(QStringLiteral("%1 prix sur %2 recalculés pour leur article").arg(partiels).arg(prix)));
    }

private:
    // One command drawn at random on a row drawn at random; its name.
    QString commande(DevisAttache& d, QRandomGenerator& rng, int& prix, int& partiels, bool deplacements)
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
        int tirage = int(rng.bounded(100));
        if (deplacements) {
            // Undo 30 %, redo 15 %, additions 25 %, deletions 20 %, variants deleted 5 %, prices 3 %,
            // every price cleared 2 % (undone and done again between moves of rows).
            static const int parmi[][2] = {{30, 50}, {45, 57}, {70, 62}, {90, 70}, {95, 92}, {98, 0}, {100, 95}};
            const int r = tirage;
            for (const auto& p : parmi)
                if (r < p[0]) {
                    tirage = p[1];
                    break;
                }
        }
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
