// The recalculation of the totals: the phase sums of the articles, their category amounts,
// the sums of the total rows, and the indexes that serve them.
#include "quote/DevisCourant.h"
#include "quote/CodesEtapes.h"

#include "platform/Dialogs.h"
#include "quote/Bornes.h"
#include "quote/RorUzo.h"
#include "quote/SommesGardees.h"
#include "util/Garde.h"

#include <sqlite3.h>
#include <utility>

// A few set-wide statements whatever the size of the quote: each sum is a correlated
// sub-select served by an index of the table's own file. SQLite evaluates every right-hand
// side of an UPDATE on the old row, so the amounts with tax are written from the rounded
// values explicitly. Products and sums are the engine's exact decimal ones (PRODUIT,
// POURCENTAGE, ADDITION, SOMME), rounded to the column's decimals.

namespace {

// "CREATE INDEX IF NOT EXISTS <schema>."<table>_<suffix>" ON "<table>"(<columns>)":
// an index lives in the file of its table.
QString indexSql(const EdbDatabase& db, const QString& table, const QString& suffixe, const QString& colonnes)
{
    const QString schema = db.schemaOf(table);
    const QString nom = quoteIdentifier(table + QLatin1Char('_') + suffixe);
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1%2 ON %3(%4)")
        .arg(schema.isEmpty() ? QString() : quoteIdentifier(schema) + QLatin1Char('.'), nom, quoteIdentifier(table),
             colonnes);
}

const QString colonnesCategories =
    QStringLiteral("HTN1, HTR1, HTE1, TVAN1, TVAR1, TVAE1, TTCN1, TTCR1, TTCE1");

// The nine category amounts from `totalHt` (an SQL expression of an amount with two
// decimals), in the order of colonnesCategories: the VAT is rounded on the row, the amount
// with tax adds that rounded VAT, both in exact decimals.
QStringList montantsCategories(const QString& totalHt)
{
    QStringList montants;
    const QString tva = QStringLiteral("POURCENTAGE(%1, TVA, 2)").arg(totalHt);
    for (int c = 0; c < 3; ++c)
        montants << QStringLiteral("CASE WHEN TauxTVA = %1 THEN %2 ELSE 0 END").arg(c).arg(totalHt);
    for (int c = 0; c < 3; ++c)
        montants << QStringLiteral("CASE WHEN TauxTVA = %1 THEN %2 ELSE 0 END").arg(c).arg(tva);
    for (int c = 0; c < 3; ++c)
        montants << QStringLiteral("CASE WHEN TauxTVA = %1 THEN ADDITION(%2, %3, 2) ELSE 0 END").arg(c).arg(totalHt, tva);
    return montants;
}

// The total rows of `lot` set from `sommes`, those whose values change only, through `q`
// (one statement prepared once for all of them); their numbers go to `ecrites`.
void ecrireTotaux(EdbQuery& q, const QString& t, const SommesLots& sommes, double lot, QList<qint64>& ecrites)
{
    const QList<qint64> lignes = sommes.lignesTotaux(lot);
    if (lignes.isEmpty())
        return;
    if (q.sql().isEmpty()) {
        QStringList valeurs;
        for (int i = 0; i <= SommesLots::colonnes; ++i)
            valeurs << QStringLiteral(":v%1").arg(i);
        const QString v = valeurs.join(QLatin1String(", "));
        q.setSql(QStringLiteral("UPDATE %1 SET (T1, %2) = (%3) WHERE (Ligne = :ligne) AND ((T1, %2) IS NOT (%3))")
                     .arg(t, colonnesCategories, v));
    }
    const auto totaux = sommes.totaux(lot);
    for (int i = 0; i <= SommesLots::colonnes; ++i)
        q.setParam(QStringLiteral(":v%1").arg(i), totaux[i] ? QVariant(totaux[i]->versDouble()) : QVariant());
    for (qint64 ligne : lignes) {
        q.setParam(QStringLiteral(":ligne"), ligne);
        q.execPrepared();
        ecrites << ligne;
    }
}

SommesLots::Montants montantsLus(const EdbQuery& q, int row, int premiere)
{
    SommesLots::Montants m;
    for (int c = 0; c < SommesLots::colonnes; ++c)
        m[c] = SommesLots::montant(q.valueAt(row, premiere + c));
    return m;
}

}  // namespace

QString DevisCourant::affectationsCategories(const QString& totalHt)
{
    const QStringList colonnes = colonnesDesCategories();
    const QStringList montants = montantsCategories(totalHt);
    QStringList affectations;
    for (int i = 0; i < colonnes.size(); ++i)
        affectations << colonnes.at(i) + QLatin1String(" = ") + montants.at(i);
    return affectations.join(QLatin1String(", "));
}

QStringList DevisCourant::colonnesDesCategories()
{
    return colonnesCategories.split(QLatin1String(", "));
}

QStringList DevisCourant::valeursCategories(const QString& totalHt)
{
    return montantsCategories(totalHt);
}

QString DevisCourant::categoriesAutresQue(const QString& totalHt)
{
    return QStringLiteral("((%1) IS NOT (%2))").arg(colonnesCategories, montantsCategories(totalHt).join(QLatin1String(", ")));
}

const ResumeDevis::Comptes& DevisCourant::comptesArticles()
{
    if (!m_comptes)
        m_comptes = ResumeDevis::lireComptes(*requete(), Dir.Devis().table);
    return *m_comptes;
}

void DevisCourant::prixEcrits(int n)
{
    if (!m_comptes)
        return;
    m_comptes->chiffres += n;
    m_comptes->nonChiffres -= n;
    m_seulementDesPrix = true;
}

void DevisCourant::creerIndex()
{
    const QString table = Dir.Devis().table;
    const auto q = requete();
    for (const auto& [suffixe, colonnes] : {std::pair{"Lot", "Lot"}, std::pair{"Ref", "Ref"}, std::pair{"MetreA_Lot", "MetreA, Lot"}}) {
        q->setSql(indexSql(DB1, table, QLatin1String(suffixe), QLatin1String(colonnes)));
        q->execSql();
    }
}

void DevisCourant::memoriserLigneRetour(const QVariant& ligneRetour)
{
    try {
        const QVariant ligne = ligneRetour.isNull() ? QSZav.value(QStringLiteral("Ligne")) : ligneRetour;
        if (!ligne.isNull())
            ligneMemorisee = ligne;
    } catch (const std::exception&) {
        // No current row: the row remembered by the previous run stays.
    }
}

SommesLots DevisCourant::lireSommesLots()
{
    const QString t = tableSql();
    QStringList lues;
    for (const QString& c : colonnesDesCategories())
        lues << QStringLiteral("SOMME(%1, 2), COUNT(%1)").arg(c);
    const auto q = requete(QStringLiteral("SELECT Lot, %2 FROM %1 WHERE (Unite IS NOT NULL) GROUP BY Lot")
                               .arg(t, lues.join(QLatin1String(", "))));
    q->open();
    SommesLots sommes;
    for (int r = 0; r < q->recordCount(); ++r) {
        if (q->valueAt(r, 0).isNull())
            continue;   // articles without a lot: no total row sums them
        SommesLots::Montants m;
        std::array<qint64, SommesLots::colonnes> termes;
        for (int c = 0; c < SommesLots::colonnes; ++c) {
            m[c] = SommesLots::montant(q->valueAt(r, 1 + 2 * c));
            termes[c] = q->valueAt(r, 2 + 2 * c).toLongLong();
        }
        sommes.poserSommes(q->valueAt(r, 0).toDouble(), m, termes);
    }
    q->setSql(QStringLiteral("SELECT Ligne, Lot FROM %1 WHERE (Ref = 'T') OR (Ref = 'o') OR (Ref = 'v')").arg(t));
    q->open();
    for (int r = 0; r < q->recordCount(); ++r)
        if (!q->valueAt(r, 1).isNull())   // Lot = NULL matches no article: its sums stay NULL
            sommes.ajouterTotal(q->valueAt(r, 1).toDouble(), q->valueAt(r, 0).toLongLong());
    return sommes;
}

void DevisCourant::Recalcul(const QVariant& ligneRetour)
{
    const QString t = tableSql();
    const auto proc = requete();
    const auto sql2 = requete();

    // 1. The grid row to come back to.
    memoriserLigneRetour(ligneRetour);
    // 3. Phase test: a failure reaches the calling command.
    const bool phases = contientPhases();
    // The quote as it is now: a command may have added the first phase row or deleted the
    // last one since the quote was attached.
    phasesPresentes = phases;

    // Every statement computes its values for all its rows but writes only the rows whose
    // values change (a price typed changes a handful): the commit then writes a few pages
    // instead of the whole table. Comparing with IS NOT is exact: the decimal columns store
    // an integral value as an integer and any other as the double written, so a row left
    // alone holds what the write would have stored.
    std::optional<SommesLots> nouvelles;
    const auto calculs = [&](Etapes& etape) {
        if (phases) {
            etape(CodeEtape::IndexTotaux, [&] { creerIndex(); });
            // Only an article that has phase rows takes their sums: any other keeps the
            // quantity it was received or typed with (deleting an article's last phase row
            // clears its quantity and amount there).
            etape(CodeEtape::SommesPhases, [&] {
                const QString phasesDe = QStringLiteral(
                    "FROM %1 AS P WHERE (P.Ref = 'M') AND (P.MetreA = %1.MetreA) AND (P.Lot = %1.Lot)").arg(t);
                const QString sommes = QStringLiteral("(SELECT SOMME(P.Q, 3), SOMME(P.T1, 2) %1)").arg(phasesDe);
                sql2->setSql(QStringLiteral("UPDATE %1 SET (Q, T1) = %2 WHERE (Unite IS NOT NULL) "
                                                "AND EXISTS (SELECT 1 %3) AND ((Q, T1) IS NOT %2)")
                                     .arg(t, sommes, phasesDe));
                sql2->execSql();
            });
        }
        etape(CodeEtape::MontantsCategories, [&] {
            const QString montants = QLatin1Char('(') + montantsCategories(QStringLiteral("T1")).join(QLatin1String(", "))
                                     + QLatin1Char(')');
            sql2->setSql(QStringLiteral("UPDATE %1 SET (%2) = %3 WHERE (Unite IS NOT NULL) AND ((%2) IS NOT %3)")
                                 .arg(t, colonnesCategories, montants));
            sql2->execSql();
        });
        // The indexes that serve the next statements, the phase test and the tool bar's
        // statements on one article.
        etape(CodeEtape::ListeTotaux, [&] {
            proc->setSql(QStringLiteral("SELECT Ligne,Lot,Ref FROM %1 WHERE (Ref = 'T') OR (Ref = 'o') OR (Ref = 'v')").arg(t));
            proc->open();
            creerIndex();
        });
        etape(CodeEtape::TotauxAZero, [&] {
            sql2->setSql(QStringLiteral(
                "UPDATE %1 SET (T1, %2) = (0, 0, 0, 0, 0, 0, 0, 0, 0, 0) "
                "WHERE ((Ref = 'T') OR (Ref = 'v') OR (Ref = 'o') OR (Ref = 'd')) "
                "AND ((T1, %2) IS NOT (0, 0, 0, 0, 0, 0, 0, 0, 0, 0))").arg(t, colonnesCategories));
            sql2->execSql();
        });
        // The sums of each lot, read once for all its total rows with the count of their
        // terms (kept for the prices that follow), then written on each total row. A lot
        // without articles gets NULL totals (no row of sums); no VAT is computed on a total,
        // it only adds the rounded amounts of its articles.
        etape(CodeEtape::SommesLots, [&] {
            SommesLots sommes = lireSommesLots();
            QList<double> lots;
            for (const auto& [lot, l] : sommes.lots())
                if (!l.totaux.isEmpty())
                    lots << lot;
            QList<qint64> ecrites;
            EdbQuery ecriture;
            ecriture.setConnection(&connexion());
            for (double lot : std::as_const(lots))
                ecrireTotaux(ecriture, t, sommes, lot, ecrites);
            nouvelles = std::move(sommes);
        });
    };

    // The quote is never left half recalculated, nor with an amount a stored value cannot
    // keep to the cent: then none of the run stays, and inside a command none of the command.
    bool reussi = false;
    try {
        reussi = executer(Etapes::Regle::UneParUne, CodeEtape::SommesLots, [&](Etapes& etapes) {
            calculs(etapes);
            if (const std::optional<QString> message = montantHorsBornes())
                throw Bornes::Depassement{Bornes::Champ::Montant, *message};
        });
    } catch (const Bornes::Depassement& d) {
        refuserMontants(d);
        return;
    }
    // A step that failed leaves the table as it was there: the sums stand for it no longer.
    noterSommes(reussi ? std::move(nouvelles) : std::nullopt);
    if (!std::exchange(m_seulementDesPrix, false))
        m_comptes.reset();   // another command changed the quote: read the counts again
    Q_EMIT totauxChanges();
    revenirALaGrille(nullptr);
}

void DevisCourant::recalculerTotaux(const QStringList& colonnes)
{
    const QString t = tableSql();
    memoriserLigneRetour(QVariant());
    std::optional<SommesLots> sommes;
    bool reussi = false;
    try {
        reussi = executer(Etapes::Regle::UneParUne, CodeEtape::SommesLots, [&](Etapes& etape) {
            // The phase sums and the category amounts are what the command wrote, and every
            // other row is as the last recalculation left it: only the total rows change.
            QList<qint64> ecrites;
            etape(CodeEtape::SommesLots, [&] {
                SommesLots s = lireSommesLots();
                EdbQuery ecriture;
                ecriture.setConnection(&connexion());
                for (const auto& [lot, l] : s.lots())
                    ecrireTotaux(ecriture, t, s, lot, ecrites);
                sommes = std::move(s);
            });
            if (const std::optional<QString> message = montantHorsBornes(&ecrites))
                throw Bornes::Depassement{Bornes::Champ::Montant, *message};
        });
    } catch (const Bornes::Depassement& d) {
        refuserMontants(d);
        return;
    }
    noterSommes(reussi ? std::move(sommes) : std::nullopt);
    m_seulementDesPrix = false;
    m_comptes.reset();
    Q_EMIT totauxChanges();
    // The total rows hold the same columns.
    const QStringList relues = reussi ? colonnes : QStringList();
    revenirALaGrille(nullptr, reussi ? &relues : nullptr);
}

void DevisCourant::revenirALaGrille(const QList<qint64>* relues, const QStringList* colonnes)
{
    // 9.-10. Back on the remembered row, then on to the next row with a unit (or the last
    // row). The display is reset once; each row passed still fires the scroll handling.
    const QList<Deplacement> deplacements = std::exchange(m_deplacements, {});
    if (std::exchange(m_deplacementsInconnus, false))
        relues = nullptr;
    if (!grilleAffichee)
        return;
    const ControlesSuspendus suspendus(QSZav);
    // The grid shows no row numbered 0 or below: a move from there is read whole.
    for (const Deplacement& d : deplacements)
        if (d.anciennes.isEmpty() || d.anciennes.first().debut <= 0 || d.nouvelles.first().debut <= 0)
            relues = nullptr;
    try {
        if (relues) {
            const QString ligne = QStringLiteral("Ligne");
            for (const Deplacement& d : deplacements)
                QSZav.deplacerCles(ligne, d);
            QSZav.relireLignes(ligne, *relues);
        } else if (!colonnes || !deplacements.isEmpty() || !QSZav.relireColonnes(QStringLiteral("Ligne"), *colonnes)) {
            QSZav.refresh();
        }
        // The grid is in the order of Ligne: found by halves, not row after row.
        bool entier = false;
        const qint64 ligne = ligneMemorisee.toLongLong(&entier);
        if (entier)
            QSZav.locateCroissant(QStringLiteral("Ligne"), ligne);
        else
            QSZav.locate(QStringLiteral("Ligne"), ligneMemorisee);
    } catch (const std::exception&) {
        // The grid stays as it was; the next command reads it again.
    }
    try {
        QSZav.next();
        while (!QSZav.eof() && QSZav.text(QStringLiteral("Unite")).isEmpty())
            QSZav.next();
    } catch (const std::exception&) {
        // Moving on is a convenience: the grid stays on the remembered row.
    }
}

DevisCourant::Empreinte DevisCourant::empreinte()
{
    Empreinte e;
    e.changements = sqlite3_total_changes64(connexion().handle());
    const auto q = requete(QStringLiteral("PRAGMA %1.data_version").arg(quoteIdentifier(schemaTable())));
    q->open();
    e.version = q->isEmpty() ? -1 : q->valueAt(0, 0).toLongLong();
    return e;
}

void DevisCourant::refuserMontants(const Bornes::Depassement& d)
{
    noterSommes(std::nullopt);
    if (m_commandesEnCours > 0) {
        m_refus = d.message;   // the command's transaction undoes the rest and says so
        return;
    }
    dialogs.error(d.message);
    m_comptes.reset();
}

void DevisCourant::noterSommes(std::optional<SommesLots> sommes)
{
    m_sommes = std::move(sommes);
    if (!m_sommes)
        return;
    try {
        m_empreinteSommes = empreinte();
    } catch (const std::exception&) {
        m_sommes.reset();
    }
}

QString DevisCourant::fichierTable()
{
    const auto q = requete(QStringLiteral("SELECT file FROM pragma_database_list WHERE name = :s"));
    q->setParam(QStringLiteral(":s"), schemaTable());
    q->open();
    return q->isEmpty() ? QString() : q->text(QStringLiteral("file"));
}

void DevisCourant::garderSommes()
{
    SansEchec([&] {
        if (!DB1.isConnected() || !sqlite3_get_autocommit(connexion().handle()) || !sommesConnues())
            return;
        if (const QString fichier = fichierTable(); !fichier.isEmpty())
            SommesGardees::ecrire(fichier, *m_sommes);
    });
}

bool DevisCourant::sommesConnues()
{
    if (!m_sommes)
        return false;
    try {
        if (empreinte() == m_empreinteSommes)
            return true;
    } catch (const std::exception&) {
    }
    m_sommes.reset();
    return false;
}

std::optional<DevisCourant::Article> DevisCourant::noterArticle(const QVariant& metreA)
{
    if (metreA.isNull())
        return std::nullopt;
    return noterRangees(QStringLiteral("MetreA"), metreA);
}

std::optional<DevisCourant::Article> DevisCourant::noterLot(const QVariant& lot)
{
    if (lot.isNull())
        return std::nullopt;
    // No row keeps a MetreA of NULL's: the group's statements then change nothing.
    return noterRangees(QStringLiteral("Lot"), lot);
}

std::optional<DevisCourant::Article> DevisCourant::noterRangees(const QString& colonne, const QVariant& valeur)
{
    if (!sommesConnues())
        return std::nullopt;
    try {
        Article a{colonne == QLatin1String("MetreA") ? valeur : QVariant(), {}};
        const auto q = requete(QStringLiteral("SELECT Ligne, Lot, %2 FROM %1 WHERE (%3 = :v) AND (Unite IS NOT NULL)")
                                   .arg(tableSql(), colonnesCategories, colonne));
        q->setParam(QStringLiteral(":v"), valeur);
        q->open();
        a.avant.reserve(q->recordCount());
        for (int r = 0; r < q->recordCount(); ++r)
            if (!q->valueAt(r, 1).isNull())   // an article without a lot is in no sum
                a.avant.insert(q->valueAt(r, 0).toLongLong(), {q->valueAt(r, 1).toDouble(), montantsLus(*q, r, 2)});
        return a;
    } catch (const std::exception&) {
        return std::nullopt;   // Recalcul then
    }
}

void DevisCourant::recalculerApres(const std::optional<Article>& groupe, const QVariant& ligneRetour)
{
    if (groupe)
        recalculerArticle(*groupe, ligneRetour);
    else
        Recalcul(ligneRetour);
}

QHash<qint64, DevisCourant::Article::Rangee> DevisCourant::montantsArticles(const QList<qint64>& lignes)
{
    QHash<qint64, Article::Rangee> r;
    if (lignes.isEmpty())
        return r;
    QStringList n;
    for (qint64 l : lignes)
        n << QString::number(l);
    const auto q = requete(QStringLiteral("SELECT Ligne, Lot, %2 FROM %1 WHERE (Ligne IN (%3)) AND (Unite IS NOT NULL) "
                                          "AND (Lot IS NOT NULL)").arg(tableSql(), colonnesCategories, n.join(QLatin1Char(','))));
    q->open();
    for (int k = 0; k < q->recordCount(); ++k)
        r.insert(q->valueAt(k, 0).toLongLong(), {q->valueAt(k, 1).toDouble(), montantsLus(*q, k, 2)});
    return r;
}

void DevisCourant::recalculerArticle(const Article& article, const QVariant& ligneRetour)
{
    const QString t = tableSql();
    memoriserLigneRetour(ligneRetour);
    const bool phases = contientPhases();
    phasesPresentes = phases;
    const QString duGroupe = QStringLiteral(" AND (MetreA = :MetreA)");
    const auto sql2 = requete();
    std::optional<SommesLots> sommes = m_sommes;
    QList<qint64> changees;
    bool reussi = false;
    try {
        reussi = executer(Etapes::Regle::UneParUne, CodeEtape::SommesLots, [&](Etapes& etape) {
            // The statements of Recalcul, on the group's rows only: the same arithmetic.
            if (phases)
                etape(CodeEtape::SommesPhases, [&] {
                    const QString phasesDe = QStringLiteral(
                        "FROM %1 AS P WHERE (P.Ref = 'M') AND (P.MetreA = %1.MetreA) AND (P.Lot = %1.Lot)").arg(t);
                    const QString s = QStringLiteral("(SELECT SOMME(P.Q, 3), SOMME(P.T1, 2) %1)").arg(phasesDe);
                    sql2->setSql(QStringLiteral("UPDATE %1 SET (Q, T1) = %2 WHERE (Unite IS NOT NULL) "
                                                "AND EXISTS (SELECT 1 %3) AND ((Q, T1) IS NOT %2)").arg(t, s, phasesDe)
                                 + duGroupe);
                    sql2->setParam(QStringLiteral(":MetreA"), article.metreA);
                    sql2->execSql();
                });
            etape(CodeEtape::MontantsCategories, [&] {
                const QString montants = QLatin1Char('(') + montantsCategories(QStringLiteral("T1")).join(QLatin1String(", "))
                                         + QLatin1Char(')');
                sql2->setSql(QStringLiteral("UPDATE %1 SET (%2) = %3 WHERE (Unite IS NOT NULL) AND ((%2) IS NOT %3)")
                                 .arg(t, colonnesCategories, montants) + duGroupe);
                sql2->setParam(QStringLiteral(":MetreA"), article.metreA);
                sql2->execSql();
            });
            // The difference of each article row goes to the sums of its lot. The rows are
            // matched by number only to skip those that did not change: every row before is
            // taken out of its lot's sums and every row after put in, wherever they moved.
            etape(CodeEtape::SommesLots, [&] {
                // The total rows where they stand now (through the index on Ref).
                sommes->oublierTotaux();
                const auto totaux = requete(QStringLiteral("SELECT Ligne, Lot FROM %1 WHERE (Ref = 'T') OR (Ref = 'o') OR (Ref = 'v')").arg(t));
                totaux->open();
                for (int r = 0; r < totaux->recordCount(); ++r)
                    if (!totaux->valueAt(r, 1).isNull())
                        sommes->ajouterTotal(totaux->valueAt(r, 1).toDouble(), totaux->valueAt(r, 0).toLongLong());
                const auto q = requete(QStringLiteral("SELECT Ligne, Lot, Unite IS NOT NULL, %2 FROM %1 "
                                                      "WHERE (MetreA = :MetreA) AND ((Unite IS NOT NULL) OR (Ref = 'M'))")
                                           .arg(t, colonnesCategories));
                q->setParam(QStringLiteral(":MetreA"), article.metreA);
                q->open();
                QHash<qint64, Article::Rangee> restantes = article.avant;
                QList<double> lots;
                for (int r = 0; r < q->recordCount(); ++r) {
                    const qint64 ligne = q->valueAt(r, 0).toLongLong();
                    changees << ligne;
                    if (!q->valueAt(r, 2).toBool() || q->valueAt(r, 1).isNull())
                        continue;   // a phase row, or an article without a lot: in no sum
                    const double lot = q->valueAt(r, 1).toDouble();
                    const SommesLots::Montants apres = montantsLus(*q, r, 3);
                    const auto avant = restantes.constFind(ligne);
                    if (avant != restantes.cend() && avant->lot == lot && avant->montants == apres) {
                        restantes.erase(avant);
                        continue;
                    }
                    if (avant != restantes.cend()) {
                        sommes->remplacer(avant->lot, avant->montants, {});
                        if (!lots.contains(avant->lot))
                            lots << avant->lot;
                        restantes.erase(avant);
                    }
                    sommes->remplacer(lot, {}, apres);
                    if (!lots.contains(lot))
                        lots << lot;
                }
                for (auto it = restantes.cbegin(); it != restantes.cend(); ++it) {   // rows gone
                    sommes->remplacer(it->lot, it->montants, {});
                    if (!lots.contains(it->lot))
                        lots << it->lot;
                }
                EdbQuery ecriture;
                ecriture.setConnection(&connexion());
                for (double lot : std::as_const(lots))
                    ecrireTotaux(ecriture, t, *sommes, lot, changees);
            });
            if (const std::optional<QString> message = montantHorsBornes(&changees))
                throw Bornes::Depassement{Bornes::Champ::Montant, *message};
        });
    } catch (const Bornes::Depassement& d) {
        refuserMontants(d);
        return;
    }
    noterSommes(reussi ? std::move(sommes) : std::nullopt);
    if (!std::exchange(m_seulementDesPrix, false))
        m_comptes.reset();
    Q_EMIT totauxChanges();
    revenirALaGrille(reussi ? &changees : nullptr);
}

std::optional<QString> DevisCourant::montantHorsBornes(const QList<qint64>* lignes)
{
    QStringList conditions;
    for (const QString& c : (QStringLiteral("T1, ") + colonnesCategories).split(QLatin1String(", ")))
        conditions << QStringLiteral("(ABS(%1) > :borne)").arg(c);
    QString parmi;
    if (lignes) {
        if (lignes->isEmpty())
            return std::nullopt;
        QStringList n;
        for (qint64 l : *lignes)
            n << QString::number(l);
        parmi = QStringLiteral("(Ligne IN (%1)) AND ").arg(n.join(QLatin1Char(',')));
    }
    const auto q = requete(QStringLiteral("SELECT Ligne, Code, Libelle FROM %1 WHERE %3(%2) ORDER BY Ligne LIMIT 1")
                               .arg(tableSql(), conditions.join(QLatin1String(" OR ")), parmi));
    q->setParam(QStringLiteral(":borne"), QVariant::fromValue(Bornes::montantMax()));
    q->open();
    if (q->isEmpty())
        return std::nullopt;
    return Bornes::messageMontant(Bornes::nomRangee(q->text(QStringLiteral("Code")), q->text(QStringLiteral("Libelle")),
                                                    q->value(QStringLiteral("Ligne")).toLongLong()));
}

