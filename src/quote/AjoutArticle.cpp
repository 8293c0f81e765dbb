#include "quote/AjoutArticle.h"

#include "platform/Dialogs.h"
#include "quote/CodesEtapes.h"
#include "quote/DevisCourant.h"
#include "quote/Disponibilite.h"
#include "util/Fonctions_Orvane.h"

namespace {

const QString kPrefixe = QStringLiteral("RORUZO");
constexpr int kDernierNumero = 999;

// The three digits behind the prefix of an added article's MetreA; nullopt for any other
// identifier that begins with the prefix.
std::optional<int> numeroDe(const QString& metreA)
{
    const QString chiffres = metreA.mid(kPrefixe.size(), 3);
    if (chiffres.size() != 3)
        return std::nullopt;
    int n = 0;
    for (const QChar c : chiffres) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

}  // namespace

bool confirmerAjout(Dialogs& dialogs, const SaisieArticle& saisie, bool avecPhase)
{
    return confirmerSaisie(dialogs, saisie, QStringLiteral("Voulez-vous ajouter l'article "), avecPhase, true);
}

std::optional<int> numeroArticleSuivant(DevisCourant& devis)
{
    std::optional<int> plusHaut;
    const bool lu = devis.etape(CodeEtape::NumeroArticle, [&] {
        const auto q = devis.requete(
            QStringLiteral("SELECT DISTINCT MetreA FROM %1 WHERE (MetreA LIKE 'RORUZO%') ORDER BY MetreA").arg(devis.tableSql()));
        q->open();
        // In the order of the text the last well-formed identifier holds the highest number;
        // one the program did not write ("RORUZOX") may sort after it.
        for (int r = q->recordCount() - 1; r >= 0 && !plusHaut; --r)
            plusHaut = numeroDe(q->valueAt(r, 0).toString());
    });
    if (!lu)
        return std::nullopt;
    if (plusHaut.value_or(0) >= kDernierNumero) {
        devis.dialogs.error(QStringLiteral("Le devis contient déjà l'article RORUZO999, le dernier numéro possible : "
                                           "impossible d'en ajouter un autre."));
        return std::nullopt;
    }
    return plusHaut.value_or(0) + 1;
}

bool validerAjout(DevisCourant& devis, const LigneSelectionnee& choisie, const SaisieArticle& saisie, bool avecPhase,
                  std::optional<Bornes::Champ>* champRefuse)
{
    if (!confirmerAjout(devis.dialogs, saisie, avecPhase))
        return false;
    if (!saisieDansBornes(devis.dialogs, saisie, Bornes::nomRangee(QString(), TexteNettoye(saisie.libelle), -1), champRefuse))
        return false;

    const QString t = devis.tableSql();
    const int ligne = choisie.Ligne.toInt();
    const int categorie = categorieTva(saisie.categorie);
    const QString descriptif = DescriptifPourBase(saisie.descriptif);
    const DevisCourant::Issue issue = devis.commande(QStringLiteral("Ajouter un article"), avecPhase ? CodeEtape::AjoutPremierePhase : CodeEtape::AjoutArticle, [&] {
        devis.exigerRangee(choisie);
        const std::optional<int> numero = numeroArticleSuivant(devis);
        if (!numero)
            return;   // its box said why; nothing is written
        const QString metreA = kPrefixe + FormatTroisChiffres(*numero);
        // A new article group: the sums of its lot take its amounts, without summing the
        // quote again, when they are known.
        const std::optional<DevisCourant::Article> groupe = devis.noterArticle(metreA);
        // Both rows, and the shifts that make room for them, are written together or not
        // at all: a failed INSERT leaves no gap, and a phase row never stands without its
        // article.
        const auto proc = devis.requete();
        const QString dernier = avecPhase ? CodeEtape::AjoutPremierePhase : CodeEtape::AjoutArticle;
        const bool inseree = devis.executer(Etapes::Regle::ToutOuRien, dernier, [&](Etapes& etapes) {
            // Room for both rows at once: the rows after them move once, as far as the two
            // shifts of one place each would have moved them.
            devis.decaler(ligne, etapes, avecPhase ? 2 : 1);
            const Decimal q = saisie.quantite.arrondi(3);
            const Decimal p = saisie.prix.arrondi(2);
            const QVariant total = QVariant::fromValue((q * p).arrondi(2));
            // What the article and its phase row share.
            const auto communs = [&] {
                proc->setParam(QStringLiteral(":Q"), QVariant::fromValue(q));
                proc->setParam(QStringLiteral(":P1"), QVariant::fromValue(p));
                proc->setParam(QStringLiteral(":T1"), total);
                proc->setParam(QStringLiteral(":MetreA"), metreA);
                proc->setParam(QStringLiteral(":TauxTVA"), categorie);
                proc->setParam(QStringLiteral(":TVA"), tauxTva(categorie));
                proc->setParam(QStringLiteral(":Lot"), choisie.Lot);
            };
            etapes(CodeEtape::AjoutArticle, [&] {
                proc->setSql(QStringLiteral(
                    "INSERT INTO %1 (Ligne,Code,Libelle,Ref,Unite,Q,P1,T1,MetreA,Retenue,Verif,TauxTVA,TVA,Lot,QModif,Desc) "
                    "VALUES (:Ligne,'x.x.x.x.',:Libelle,'K',:Unite,:Q,:P1,:T1,:MetreA,FALSE,FALSE,:TauxTVA,:TVA,:Lot,FALSE,:Desc)").arg(t));
                proc->setParam(QStringLiteral(":Ligne"), ligne);
                proc->setParam(QStringLiteral(":Libelle"), TexteNettoye(saisie.libelle));
                proc->setParam(QStringLiteral(":Unite"), saisie.unite);
                communs();
                // An empty description is an empty text, not NULL.
                proc->setParam(QStringLiteral(":Desc"), descriptif.isEmpty() ? QStringLiteral("") : descriptif);
                proc->execSql();
                devis.noterPrix(TexteNettoye(saisie.libelle), saisie.unite, p);
            });
            if (!avecPhase)
                return;
            etapes(CodeEtape::AjoutPremierePhase, [&] {
                proc->setSql(QStringLiteral(
                    "INSERT INTO %1 (Ligne,Libelle,Ref,Q,P1,T1,MetreA,Retenue,Verif,TauxTVA,TVA,Lot,QModif,Phase) "
                    "VALUES (:Ligne,:Libelle,'M',:Q,:P1,:T1,:MetreA,FALSE,FALSE,:TauxTVA,:TVA,:Lot,FALSE,:Phase)").arg(t));
                proc->setParam(QStringLiteral(":Ligne"), ligne + 1);
                proc->setParam(QStringLiteral(":Libelle"), QStringLiteral("Phase ") + TexteNettoye(saisie.phaseTexte));
                communs();
                proc->setParam(QStringLiteral(":Phase"), saisie.phase);
                proc->execSql();
            });
        });
        if (!inseree)
            return;   // its box said why; nothing is written
        try {
            // On the new article, which has taken the selected row's number; then on to the next.
            devis.recalculerApres(groupe, choisie.Ligne);
        } catch (const std::exception&) {
            // Each step of it said what failed; the window closes all the same.
        }
    });
    if (issue == DevisCourant::Issue::Refusee) {
        if (champRefuse)
            *champRefuse = Bornes::Champ::Prix;
        return false;
    }
    return true;
}
