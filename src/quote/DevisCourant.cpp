#include "quote/DevisCourant.h"

#include "platform/Dialogs.h"
#include "platform/Modifications.h"
#include "platform/ProfileFile.h"
#include "quote/CodesEtapes.h"
#include "quote/Disponibilite.h"
#include "quote/ReprisePrix.h"
#include "quote/TableDevis.h"
#include "quote/RorUzo.h"
#include "quote/SommesGardees.h"
#include "util/Garde.h"

#include <QDir>
#include <QSet>
#include <algorithm>
#include <utility>

DevisCourant::DevisCourant(TRorUzo& dir, Dialogs& dlg, QObject* parent)
    : QObject(parent), Dir(dir), dialogs(dlg)
{
    EDBEngine1.beforeStart = [this] {
        const QString install = Dir.Rep().Rep;
        EDBEngine1.setSettings(EngineSettings::read(ProfileFile(cheminIniProgramme())));
        EDBEngine1.setConfigFolder(install + QStringLiteral("/ELEVATEDB"));
        EDBEngine1.setTempFolder(install + QStringLiteral("/TEMP"));
    };
    EDBSession1.beforeConnect = [this] {
        const EngineSettings& s = EDBEngine1.settings();
        EDBSession1.setLogin(s.userName, s.password);
        EDBSession1.setSecrets(s.signature, s.encryptionPassword);
    };
    QueryConfig.setParent(this);
    QSZav.setParent(this);
}

DevisCourant::~DevisCourant()
{
    fermer();
}

void DevisCourant::demarrerMoteur()
{
    EDBEngine1.start();
    QueryConfig.setConnection(&EDBEngine1.configuration());
    EDBSession1.connect();
}

QString DevisCourant::nomDepuisDossier(const QString& dossierDevis, const QString& magasin)
{
    // A separator closing the store's setting is not part of its length.
    qsizetype longueur = magasin.length();
    while (longueur > 1 && magasin.at(longueur - 1) == QLatin1Char('/'))
        --longueur;
    return dossierDevis.mid(longueur + 1);
}

bool DevisCourant::ouvrirDevisCourant(bool attacher)
{
    Dir.Execute();
    // An engine that does not start still lets the attachment try, so that its steps report
    // what fails; the failure itself is thrown once they have.
    std::optional<EngineError> panne;
    if (!moteurOuvert()) {
        try {
            demarrerMoteur();
        } catch (const EngineError& e) {
            panne = e;
        }
    }
    const bool nomme = !Dir.Devis().Rep.isEmpty();
    if (nomme) {
        nomDevis = nomDepuisDossier(Dir.Devis().Rep, Dir.Rep().Devis);
        if (attacher)
            Init();
    }
    if (panne)
        throw *panne;
    return nomme;
}

bool DevisCourant::estConnecte() const
{
    return DB1.isConnected();
}

QString DevisCourant::nomBase() const
{
    return DB1.databaseName();
}

bool DevisCourant::moteurOuvert() const
{
    return EDBEngine1.isRunning() && EDBSession1.isConnected();
}

QString DevisCourant::signature() const
{
    return EDBEngine1.settings().signature;
}

bool DevisCourant::liberer()
{
    const bool connecte = DB1.isConnected();
    DB1.disconnect();
    return connecte;
}

void DevisCourant::reconnecter(bool etaitConnecte)
{
    if (!etaitConnecte)
        return;
    try {
        DB1.connect();
    } catch (const EngineError&) {
        // Its files are where they were: the grid reads them again at the next command, whose
        // first statement reports what prevents it.
    }
}

std::unique_ptr<EdbQuery> DevisCourant::requete(const QString& sql)
{
    auto q = std::make_unique<EdbQuery>();
    q->setConnection(&DB1.connection());
    if (!sql.isEmpty())
        q->setSql(sql);
    return q;
}

SqlConnection& DevisCourant::connexion()
{
    return DB1.connection();
}

QString DevisCourant::schemaTable() const
{
    return DB1.schemaOf(Dir.Devis().table);
}

QString DevisCourant::tableSql() const
{
    return quoteIdentifier(Dir.Devis().table);
}

bool Etapes::operator()(const QString& code, const std::function<void()>& fn)
{
    SqlConnection& c = m_devis.connexion();
    if (m_echec || c.transactionAnnulee()) {
        m_reussies = false;
        return false;
    }
    QString message;
    try {
        if (m_regle == Regle::UneParUne)
            c.transaction(fn);
        else
            fn();
        return true;
    } catch (const EngineError& e) {
        message = stepMessage(code, e.message());
    } catch (const std::exception& e) {
        message = stepMessage(code, QString::fromLocal8Bit(e.what()));
    }
    m_reussies = false;
    // What it moved may or may not stay: the grid will read the rows whole.
    m_devis.noterDeplacement(std::nullopt);
    if (m_regle == Regle::ToutOuRien)
        m_echec = message;
    else
        m_devis.dialogs.error(message);
    return false;
}

namespace {

// Ends an all-or-nothing transaction after a failed step: everything is undone.
struct EchecDUneEtape {};

}  // namespace

bool DevisCourant::executer(Etapes::Regle regle, const QString& codeValidation, const std::function<void(Etapes&)>& corps)
{
    Etapes etapes(*this, regle);
    if (regle == Etapes::Regle::Separees) {
        corps(etapes);
        return etapes.reussies();
    }
    bool commence = false;
    try {
        DB1.connection().transaction([&] {
            commence = true;
            corps(etapes);
            if (etapes.m_echec)
                throw EchecDUneEtape{};
        });
    } catch (const EchecDUneEtape&) {
        dialogs.error(*etapes.m_echec);
        return false;
    } catch (const EngineError& e) {
        noterDeplacement(std::nullopt);
        if (commence) {
            dialogs.error(stepMessage(codeValidation, e.message()));
            return false;
        }
        return executer(Etapes::Regle::Separees, codeValidation, corps);
    }
    return etapes.reussies();
}

bool DevisCourant::etape(const QString& code, const std::function<void()>& fn)
{
    return executer(Etapes::Regle::Separees, code, [&](Etapes& etapes) { etapes(code, fn); });
}

void DevisCourant::Init()
{
    garderSommes();   // those of the table attached until now
    attache = true;
    // A suffix that cannot be computed leaves the bare prefix: the later blocks then fail
    // on that name with their own codes.
    QString nomBase = QStringLiteral("RORUZO_");
    etape(CodeEtape::DeclarationBase, [&] {
        Dir.Execute();
        nomBase += TableDevis::suffixeBase(nomDevis, Dir.Devis().table);
        QueryConfig.setConnection(&EDBEngine1.configuration());
        QueryConfig.setSql(QStringLiteral("SELECT Name, Path FROM Databases WHERE Name = :nom"));
        QueryConfig.setParam(QStringLiteral(":nom"), nomBase);
        QueryConfig.open();
        const bool connue = !QueryConfig.isEmpty();
        const QString cheminConnu = connue ? QueryConfig.text(QStringLiteral("Path")) : QString();
        QueryConfig.close();
        const auto net = [](const QString& chemin) { return QDir::cleanPath(QDir(chemin).absolutePath()); };
        if (!connue) {
            EDBEngine1.registerDatabase(nomBase, Dir.Devis().Rep);
        } else if (net(cheminConnu) != net(Dir.Devis().Rep)) {
            // Quotes whose names share their first seven characters and their lot (a
            // re-issued package, "… indice B") share the name too: it must lead to the folder
            // being attached, or the grid and the prices would go to the other quote.
            EDBEngine1.setDatabasePath(nomBase, Dir.Devis().Rep);
        }
    });
    etape(CodeEtape::ConnexionBase, [&] {
        Dir.Execute();
        if (DB1.isConnected())
            DB1.disconnect();
        DB1.setDatabaseName(nomBase);
        DB1.setName(nomBase);
        DB1.connect();
    });
    etape(CodeEtape::GrilleConnectee, [&] { QSZav.setConnection(&DB1.connection()); });
    // The quote's permission flags, from its header row; silent, so that a failure leaves
    // the flags as they were.
    try {
        const ControlesSuspendus suspendus(QSZav);
        QSZav.setSql(QStringLiteral("SELECT * FROM %1 WHERE Ligne = 0").arg(tableSql()));
        QSZav.open();
        // A table without a header row allows neither the category choice nor additions.
        const QVariant taux = QSZav.isEmpty() ? QVariant() : QSZav.value(QStringLiteral("TauxTVA"));
        const QVariant retenue = QSZav.isEmpty() ? QVariant() : QSZav.value(QStringLiteral("Retenue"));
        Dir.noterDroits(!taux.isNull() && taux.toInt() == 3, !retenue.isNull() && retenue.toBool());
        QSZav.close();
    } catch (const std::exception&) {
        // Silent, as the permissions' reading always was: the flags stay as they were.
    }
    etape(CodeEtape::LectureGrille, [&] {
        QSZav.setSql(TableDevis::selectionAffichee(Dir.Devis().table));
        if (grilleAffichee)
            QSZav.open();
    });
    etape(CodeEtape::LectureEntete, [&] { requete(QStringLiteral("SELECT * FROM %1 WHERE Ligne = 0").arg(tableSql()))->open(); });
    etape(CodeEtape::LectureTitre, [&] {
        const auto q = requete(QStringLiteral("SELECT Libelle FROM %1 WHERE Ligne = 1").arg(tableSql()));
        q->open();
        titreLot = q->isEmpty() ? QString() : q->text(QStringLiteral("Libelle"));
        Q_EMIT captionChanged(QStringLiteral("Vir Udorararir : - Lot ") + titreLot);
    });
    etape(CodeEtape::LecturePhases, [&] { phasesPresentes = contientPhases(); });
    // Another table attached: what was undoable belongs to the previous one.
    const QString table = QDir::cleanPath(Dir.Devis().Rep) + QLatin1Char('/') + Dir.Devis().table;
    if (table != m_historiqueDe) {
        m_historiqueDe = table;
        oublierHistorique();
    }
    m_comptes.reset();
    m_seulementDesPrix = false;
    m_sommes.reset();
    // The sums a previous run kept, when the table has not changed since.
    SansEchec([&] {
        if (DB1.isConnected())
            if (std::optional<SommesLots> gardees = SommesGardees::lire(fichierTable()))
                noterSommes(std::move(*gardees));
    });
    Q_EMIT totauxChanges();
}

void DevisCourant::fermer()
{
    garderSommes();
    try {
        // The records still waiting get their last chance of this run; no box while closing.
        if (m_bibliotheque)
            m_bibliotheque->ecrireEnAttente();
        QSZav.close();
        QueryConfig.close();
        DB1.disconnect();
        EDBSession1.disconnect();
        EDBEngine1.stop();
    } catch (...) {
        // Closing at the end of the run: nothing is left to save, the files close with the process.
    }
}

// ---------------------------------------------------------------------------------------
// Commands

namespace {

// Undoes a command's transaction; its box is shown once the transaction is undone. Not a
// std::exception: the steps' own guards let it through.
struct RefusCommande {
    DevisCourant::Issue issue;
    QString message;
};

bool memeValeur(const QVariant& a, const QVariant& b)
{
    return a.isNull() == b.isNull() && a.toString() == b.toString();
}

}  // namespace

DevisCourant::Issue DevisCourant::commande(const QString& nom, const QString& codeCommit, const std::function<void()>& fn)
{
    m_refus.reset();
    if (m_commandesEnCours == 0) {
        m_prixNotes.clear();
        oublierDeplacements();
        m_sommesAvantEcriture.reset();
    }
    // One record spans the whole command, whatever transactions it runs.
    std::optional<EnregistrementModifications> session;
    bool recalculeAvant = true;
    if (m_commandesEnCours == 0 && DB1.isConnected()) {
        recalculeAvant = sommesConnues();
        try {
            session.emplace(DB1.connection(), schemaTable(), Dir.Devis().table);
        } catch (const EngineError&) {
            // A table whose changes cannot be recorded (no key) runs its commands without
            // history; the steps kept before can no longer apply after them.
            oublierHistorique();
        }
    }
    const auto enregistrer = [&] {
        if (!session)
            return;
        try {
            QByteArray faites = session->modifications();
            QList<EnregistrementModifications::Suite> suites = session->suites();
            QList<EcritureLignes> ecritures = session->ecritures();
            if (faites.isEmpty() && suites.isEmpty() && ecritures.isEmpty()) {
                m_prixNotes.clear();   // nothing of them stayed written
            } else {
                // The prices go to the library once committed, and with the step that undoes them.
                std::shared_ptr<EcriturePrix> prix = enregistrerPrix();
                std::shared_ptr<const SommesLots> avant, apres;
                if (!ecritures.isEmpty()) {
                    avant = m_sommesAvantEcriture;
                    if (sommesConnues())
                        apres = std::make_shared<const SommesLots>(*m_sommes);
                }
                m_historique.ajouter({nom, std::move(faites), std::move(prix), std::move(suites), std::move(ecritures),
                                      std::move(avant), std::move(apres), recalculeAvant});
            }
        } catch (const EngineError&) {
            // The command's changes are lost to the history: the older steps would no longer
            // apply on top of them.
            m_historique.vider();
        }
        Q_EMIT historiqueChange();
    };
    ++m_commandesEnCours;
    if (session)
        m_enregistrement = &*session;
    struct Fin {
        int& n;
        EnregistrementModifications*& e;
        ~Fin()
        {
            if (--n == 0)
                e = nullptr;
        }
    } fin{m_commandesEnCours, m_enregistrement};
    bool validee = false;
    try {
        validee = executer(Etapes::Regle::UneParUne, codeCommit, [&](Etapes&) {
            fn();
            if (m_refus)
                throw RefusCommande{Issue::Refusee, *std::exchange(m_refus, std::nullopt)};
        });
    } catch (const RefusCommande& r) {
        m_prixNotes.clear();   // none of them stays written
        enregistrer();
        dialogs.error(r.message);
        reafficher();
        return r.issue;
    }
    enregistrer();
    if (!validee)
        reafficher();
    return Issue::Faite;
}

void DevisCourant::ecrireEnBloc(const QStringList& colonnes, const QStringList& valeurs, const QString& condition)
{
    if (m_enregistrement) {
        if (m_enregistrement->ecritures().isEmpty())
            m_sommesAvantEcriture = sommesConnues() ? std::make_shared<const SommesLots>(*m_sommes) : nullptr;
        m_enregistrement->ecrire(colonnes, valeurs, condition);
    } else {
        DB1.connection().transaction([&] { ecrireLignes(DB1.connection(), schemaTable(), Dir.Devis().table, colonnes, valeurs, condition); });
    }
}

void DevisCourant::exigerRangee(const LigneSelectionnee& rangee)
{
    EdbQuery q;
    try {
        q.setConnection(&DB1.connection());
        q.setSql(QStringLiteral("SELECT Ref, Code, Libelle, MetreA, Lot, Phase FROM %1 WHERE Ligne = :n").arg(tableSql()));
        q.setParam(QStringLiteral(":n"), rangee.Ligne);
        q.open();
    } catch (const std::exception&) {
        // Not read: the command's own statements fail on the same table and say so.
        return;
    }
    const auto v = [&](const char* nom) { return q.value(QLatin1String(nom)); };
    const bool inchangee = !rangee.Ligne.isNull() && !q.isEmpty() && memeValeur(v("Ref"), rangee.Ref)
                           && memeValeur(v("Code"), rangee.Code) && memeValeur(v("Libelle"), rangee.Libelle)
                           && memeValeur(v("MetreA"), rangee.MetreA) && memeValeur(v("Lot"), rangee.Lot)
                           && memeValeur(v("Phase"), rangee.Phase);
    if (!inchangee)
        throw RefusCommande{Issue::RangeeChangee,
                            QStringLiteral("La ligne sur laquelle la saisie a été ouverte a changé entre-temps : "
                                           "rien n'a été enregistré.")};
}

void DevisCourant::relireGrilleEntiere()
{
    const QVariant ligne = QSZav.recNo() < 0 ? QVariant() : QSZav.value(QStringLiteral("Ligne"));
    QSZav.refresh();
    if (!ligne.isNull())
        QSZav.locate(QStringLiteral("Ligne"), ligne);
}

void DevisCourant::reafficher()
{
    m_comptes.reset();
    m_sommes.reset();
    m_seulementDesPrix = false;
    if (grilleAffichee) {
        try {
            relireGrilleEntiere();
        } catch (const std::exception&) {
            // The grid stays as it was; the next command reads it again.
        }
    }
    Q_EMIT totauxChanges();
}

bool DevisCourant::contientPhases()
{
    const auto q = requete(QStringLiteral("SELECT Ligne FROM %1 WHERE (Ref = 'M') LIMIT 1").arg(tableSql()));
    q->open();
    return !q->isEmpty();
}

// ---------------------------------------------------------------------------------------
// Undo and redo

bool DevisCourant::annuler()
{
    return rejouer(true);
}

bool DevisCourant::retablir()
{
    return rejouer(false);
}

DevisCourant::Identite DevisCourant::identiteParametres()
{
    const ProfileFile ini(cheminIniProgramme());
    return {ini.readString(QStringLiteral("TABLE"), QStringLiteral("DEVIS")),
            ini.readString(QStringLiteral("TABLE"), QStringLiteral("TABLE"))};
}

bool DevisCourant::nommerDevis(const Identite& nouvelle, const Identite& ancienne)
{
    ProfileFile ini(cheminIniProgramme());
    if (!ini.writeString(QStringLiteral("TABLE"), QStringLiteral("DEVIS"), nouvelle.dossier))
        return false;
    if (ini.writeString(QStringLiteral("TABLE"), QStringLiteral("TABLE"), nouvelle.table))
        return true;
    ini.writeString(QStringLiteral("TABLE"), QStringLiteral("DEVIS"), ancienne.dossier);
    return false;
}

void DevisCourant::attacherAutreDevis(const QString& nom)
{
    nomDevis = nom;
    oublierHistorique();
    Init();
}

BibliothequePrix& DevisCourant::bibliotheque()
{
    if (!m_bibliotheque)
        m_bibliotheque = std::make_unique<BibliothequePrix>(BibliothequePrix::fichierUtilisateur(), Reprise::unitesDuProgramme());
    return *m_bibliotheque;
}

void DevisCourant::noterPrix(const QString& libelle, const QString& unite, const Decimal& prix)
{
    if (libelle.trimmed().isEmpty() || unite.trimmed().isEmpty())
        return;   // not an article the library can give back
    PrixBibliotheque p;
    p.libelle = libelle;
    p.unite = unite;
    p.prix = prix.arrondi(2);
    m_prixNotes << p;
}

std::shared_ptr<EcriturePrix> DevisCourant::enregistrerPrix()
{
    if (m_prixNotes.isEmpty())
        return nullptr;
    QList<PrixBibliotheque> prix = std::exchange(m_prixNotes, {});
    std::shared_ptr<EcriturePrix> ecriture;
    try {
        const QString entreprise = ProfileFile(cheminIniProgramme()).readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT"));
        const QDateTime maintenant = QDateTime::currentDateTimeUtc();
        for (PrixBibliotheque& p : prix) {
            p.date = maintenant;
            p.devis = nomDevis;
            p.lot = titreLot;
            p.entreprise = entreprise;
        }
        ecriture = bibliotheque().noter(std::move(prix));
    } catch (const std::exception&) {
        // The quote's prices stand; only the library misses these.
        return nullptr;
    }
    signalerBibliotheque();
    return ecriture;
}

void DevisCourant::signalerBibliotheque()
{
    if (!m_bibliotheque || m_bibliotheque->enAttente() == 0 || m_echecBibliothequeSignale)
        return;
    m_echecBibliothequeSignale = true;
    dialogs.error(m_bibliotheque->erreur()
                  + QStringLiteral(" Les prix du devis sont enregistrés ; ceux de la bibliothèque attendent la prochaine écriture."));
}

void DevisCourant::oublierHistorique()
{
    m_historique.vider();
    Q_EMIT historiqueChange();
}

bool DevisCourant::rejouer(bool arriere)
{
    if (arriere ? !m_historique.peutAnnuler() : !m_historique.peutRetablir())
        return false;
    // A copy (its data is shared): the history moves the step once it is applied.
    const Historique::Pas pas = arriere ? m_historique.aAnnuler() : m_historique.aRetablir();
    const std::shared_ptr<EcriturePrix> prix = pas.prix;
    const QString quoi = arriere ? QStringLiteral("annulé") : QStringLiteral("rétabli");

    // A step that only updated rows and left what places and groups them (a price, a
    // quantity, an article or a phase modified) puts back its rows, totals included: the sums
    // of the lots and the counts follow by the difference of its article rows, and the grid
    // reads those rows again, as the command itself did.
    struct Montants {
        QList<qint64> lignes;
        QHash<qint64, Article::Rangee> avant;
        std::optional<int> chiffresAvant;
    };
    std::optional<Montants> montants;
    std::optional<ApercuModifications> apercuPas;   // read once for both ways below
    // Undone to a table not known to be recalculated, the sums are not followed: they would
    // spare that table the next command's full recalculation.
    const bool versTableRecalculee = !arriere || pas.recalculeAvant;
    try {
        static const QStringList colonnesQuiGroupent = {QStringLiteral("Ref"), QStringLiteral("Unite"), QStringLiteral("Code"),
                                                        QStringLiteral("Lot"), QStringLiteral("MetreA"), QStringLiteral("Ligne")};
        if (versTableRecalculee && sommesConnues() && !pas.deplaceDesLignes() && pas.ecritures.isEmpty()) {
            apercuPas = apercuModifications(DB1.connection(), schemaTable(), Dir.Devis().table, pas.modifications);
            const ApercuModifications& a = *apercuPas;
            bool sansRegroupement = a.misesAJourSeules;
            for (const QString& c : a.colonnes)
                sansRegroupement = sansRegroupement && !colonnesQuiGroupent.contains(c, Qt::CaseInsensitive);
            // A step over much of the quote (every price cleared) is put back whole: reading
            // its rows by number would cost more than reading the grid again.
            if (sansRegroupement && a.cles.size() <= 2000) {
                Montants m{a.cles, montantsArticles(a.cles), std::nullopt};
                // The categories used follow TauxTVA: read again when it changes.
                if (m_comptes && !a.colonnes.contains(QStringLiteral("TauxTVA"), Qt::CaseInsensitive))
                    m.chiffresAvant = ResumeDevis::chiffresParmi(*requete(), Dir.Devis().table, a.cles);
                montants = std::move(m);
            }
        }
    } catch (const EngineError&) {
        montants.reset();   // the whole way below
    }
    // Any other step (rows inserted, deleted or moved): the grid makes the same moves and
    // reads only the rows the step changed; the sums of the lots follow the difference of
    // those rows when they are few enough to read by number. Each part of the step numbers
    // its rows as they stood then: they are followed through the moves to their numbers
    // before and after.
    struct Deplaces {
        QList<qint64> avantCles, apresCles;
        std::optional<QHash<qint64, Article::Rangee>> avant;
    };
    std::optional<Deplaces> deplaces;
    if (!montants && pas.ecritures.isEmpty()) {
        try {
            QList<QByteArray> parties{pas.modifications};
            for (const EnregistrementModifications::Suite& suite : pas.suites)
                parties << suite.modifications;
            const qsizetype fin = pas.suites.size();
            // Part i's key in the numbering after part `vers`, moving forward or back.
            const auto suivre = [&](qsizetype i, qint64 cle, qsizetype vers) -> std::optional<qint64> {
                std::optional<qint64> c = cle;
                for (qsizetype m = i; c && m < vers; ++m)
                    c = pas.suites.at(m).deplacement.suivre(*c);
                for (qsizetype m = i - 1; c && m >= vers; --m)
                    c = pas.suites.at(m).deplacement.inverse().suivre(*c);
                return c;
            };
            QSet<qint64> avant, apres;
            for (qsizetype i = 0; i < parties.size(); ++i) {
                const QList<qint64> cles = i == 0 && apercuPas
                                               ? apercuPas->cles
                                               : apercuModifications(DB1.connection(), schemaTable(), Dir.Devis().table, parties.at(i)).cles;
                for (const qint64 cle : cles) {
                    if (const std::optional<qint64> c = suivre(i, cle, arriere ? fin : 0))
                        avant.insert(*c);
                    if (const std::optional<qint64> c = suivre(i, cle, arriere ? 0 : fin))
                        apres.insert(*c);
                }
            }
            Deplaces d{avant.values(), apres.values(), std::nullopt};
            std::sort(d.avantCles.begin(), d.avantCles.end());
            std::sort(d.apresCles.begin(), d.apresCles.end());
            if (versTableRecalculee && sommesConnues() && d.avantCles.size() + d.apresCles.size() <= 60000)
                d.avant = montantsArticles(d.avantCles);
            deplaces = std::move(d);
        } catch (const EngineError&) {
            deplaces.reset();   // the whole way below
        }
    }

    try {
        DB1.connection().transaction([&] {
            SqlConnection& c = DB1.connection();
            const QString schema = schemaTable(), table = Dir.Devis().table;
            // Backwards: from the last change, each move undone after what followed it.
            if (arriere) {
                for (qsizetype i = pas.suites.size() - 1; i >= 0; --i) {
                    appliquerModifications(c, schema, table, pas.suites.at(i).modifications, true);
                    deplacerCles(c, schema, table, pas.suites.at(i).deplacement.inverse());
                }
                appliquerModifications(c, schema, table, pas.modifications, true);
                for (qsizetype i = pas.ecritures.size() - 1; i >= 0; --i)
                    defaireEcriture(c, schema, table, pas.ecritures.at(i));
            } else {
                for (const EcritureLignes& e : pas.ecritures)
                    refaireEcriture(c, schema, table, e);
                appliquerModifications(c, schema, table, pas.modifications, false);
                for (const EnregistrementModifications::Suite& suite : pas.suites) {
                    deplacerCles(c, schema, table, suite.deplacement);
                    appliquerModifications(c, schema, table, suite.modifications, false);
                }
            }
        });
    } catch (const ConflitModifications&) {
        dialogs.error(QStringLiteral("« %1 » ne peut plus être %2 : le devis a été modifié par un autre programme "
                                     "entre-temps. Rien n'a été changé.").arg(pas.nom, quoi));
        oublierHistorique();
        return false;
    } catch (const EngineError& e) {
        // The step stays: it may apply once the cause (a full disk...) is gone.
        dialogs.error(QStringLiteral("« %1 » n'a pas pu être %2 : %3 Rien n'a été changé.").arg(pas.nom, quoi, e.message()));
        return false;
    }
    arriere ? m_historique.annule() : m_historique.retabli();
    // The prices the command recorded go and come back with it.
    if (prix) {
        arriere ? bibliotheque().retirer(prix) : bibliotheque().remettre(prix);
        signalerBibliotheque();
    }

    if (deplaces) {
        try {
            if (deplaces->avant && m_sommes) {
                SommesLots sommes = *m_sommes;
                for (const Article::Rangee& r : std::as_const(*deplaces->avant))
                    sommes.remplacer(r.lot, r.montants, {});
                for (const Article::Rangee& r : montantsArticles(deplaces->apresCles))
                    sommes.remplacer(r.lot, {}, r.montants);
                // The total rows where they stand now.
                sommes.oublierTotaux();
                const auto totaux = requete(QStringLiteral("SELECT Ligne, Lot FROM %1 WHERE (Ref = 'T') OR (Ref = 'o') OR (Ref = 'v')").arg(tableSql()));
                totaux->open();
                for (int r = 0; r < totaux->recordCount(); ++r)
                    if (!totaux->valueAt(r, 1).isNull())
                        sommes.ajouterTotal(totaux->valueAt(r, 1).toDouble(), totaux->valueAt(r, 0).toLongLong());
                noterSommes(std::move(sommes));
            } else {
                m_sommes.reset();
            }
        } catch (const std::exception&) {
            m_sommes.reset();
        }
        m_comptes.reset();
        m_seulementDesPrix = false;
        SansEchec([&] { phasesPresentes = contientPhases(); });
        if (grilleAffichee) {
            try {
                const ControlesSuspendus suspendus(QSZav);
                bool parMorceaux = deplaces->apresCles.size() * 2 <= QSZav.recordCount();
                for (const EnregistrementModifications::Suite& s : pas.suites)
                    parMorceaux = parMorceaux && s.deplacement.anciennes.first().debut > 0 && s.deplacement.nouvelles.first().debut > 0;
                if (parMorceaux) {
                    const QString ligne = QStringLiteral("Ligne");
                    if (arriere)
                        for (qsizetype i = pas.suites.size() - 1; i >= 0; --i)
                            QSZav.deplacerCles(ligne, pas.suites.at(i).deplacement.inverse());
                    else
                        for (const EnregistrementModifications::Suite& s : pas.suites)
                            QSZav.deplacerCles(ligne, s.deplacement);
                    QSZav.relireLignes(ligne, deplaces->apresCles);
                } else {
                    relireGrilleEntiere();
                }
            } catch (const std::exception&) {
                // The grid stays as it was; the next command reads it again.
            }
        }
        Q_EMIT totauxChanges();
        Q_EMIT historiqueChange();
        return true;
    }

    bool suivi = false;
    if (montants) {
        try {
            SommesLots sommes = *m_sommes;
            const QHash<qint64, Article::Rangee> apres = montantsArticles(montants->lignes);
            for (const Article::Rangee& r : std::as_const(montants->avant))
                sommes.remplacer(r.lot, r.montants, {});
            for (const Article::Rangee& r : apres)
                sommes.remplacer(r.lot, {}, r.montants);
            std::optional<ResumeDevis::Comptes> comptes = m_comptes;
            if (comptes && montants->chiffresAvant) {
                const int n = ResumeDevis::chiffresParmi(*requete(), Dir.Devis().table, montants->lignes) - *montants->chiffresAvant;
                comptes->chiffres += n;
                comptes->nonChiffres -= n;
            } else {
                comptes.reset();
            }
            noterSommes(std::move(sommes));
            m_comptes = comptes;
            m_seulementDesPrix = false;
            suivi = true;
        } catch (const std::exception&) {
            // Read again below.
        }
    }
    if (!pas.ecritures.isEmpty()) {
        // The table exactly as it was before the command or after it: the sums of the lots
        // as they were then, or read from it in one pass.
        m_comptes.reset();
        m_seulementDesPrix = false;
        try {
            const std::shared_ptr<const SommesLots>& connues = arriere ? pas.sommesAvant : pas.sommesApres;
            if (versTableRecalculee)
                noterSommes(connues ? *connues : lireSommesLots());
            else
                m_sommes.reset();
        } catch (const std::exception&) {
            m_sommes.reset();
        }
        if (grilleAffichee) {
            try {
                // Only the columns the step wrote, when it moved no row.
                bool relues = false;
                if (!pas.deplaceDesLignes()) {
                    QStringList colonnes;
                    bool misesAJourSeules = true;
                    for (const EcritureLignes& e : pas.ecritures)
                        colonnes << e.colonnes;
                    if (!pas.modifications.isEmpty()) {
                        const ApercuModifications a = apercuModifications(DB1.connection(), schemaTable(), Dir.Devis().table, pas.modifications);
                        misesAJourSeules = a.misesAJourSeules;
                        colonnes << a.colonnes;
                    }
                    colonnes.removeDuplicates();
                    relues = misesAJourSeules && QSZav.relireColonnes(QStringLiteral("Ligne"), colonnes);
                }
                if (!relues)
                    relireGrilleEntiere();
            } catch (const std::exception&) {
                // The grid stays as it was; the next command reads it again.
            }
        }
        Q_EMIT totauxChanges();
    } else if (suivi) {
        if (grilleAffichee) {
            try {
                QSZav.relireLignes(QStringLiteral("Ligne"), montants->lignes);
            } catch (const std::exception&) {
                // The grid stays as it was; the next command reads it again.
            }
        }
        Q_EMIT totauxChanges();
    } else {
        try {
            phasesPresentes = contientPhases();
        } catch (const EngineError&) {
            // Read again by the next command's recalculation; the flag only offers the phase command.
        }
        reafficher();
    }
    Q_EMIT historiqueChange();
    return true;
}

// ---------------------------------------------------------------------------------------
// Renumbering

void DevisCourant::DecaleNumMinute(int ligne)
{
    // Both steps together, so that a failure never leaves a row moved.
    executer(Etapes::Regle::ToutOuRien, CodeEtape::Decalage, [&](Etapes& etapes) { decaler(ligne, etapes); });
}

void DevisCourant::decaler(int ligne, Etapes& etapes, int places)
{
    // One place down each, from the last row: a row only ever takes the number the row after
    // it has just left, so that no two rows share a number at any moment and each row is
    // written once.
    QList<qint64> aDeplacer;
    etapes(CodeEtape::DecalageListe, [&] {
        const auto q = requete(QStringLiteral("SELECT Ligne FROM %1 WHERE (Ligne >= :n) ORDER BY Ligne DESC").arg(tableSql()));
        q->setParam(QStringLiteral(":n"), ligne);
        q->open();
        aDeplacer.reserve(q->recordCount());
        for (int r = 0; r < q->recordCount(); ++r)
            aDeplacer << q->valueAt(r, 0).toLongLong();
    });
    etapes(CodeEtape::Decalage, [&] {
        std::reverse(aDeplacer.begin(), aDeplacer.end());
        QList<qint64> nouvelles = aDeplacer;
        for (qint64& n : nouvelles)
            n += places;
        deplacer({DeplacementCles::plages(aDeplacer), DeplacementCles::plages(nouvelles)});
    });
}

void DevisCourant::deplacer(const DeplacementCles& d)
{
    if (m_enregistrement)
        m_enregistrement->deplacer(d);
    else
        DB1.connection().transaction([&] { deplacerCles(DB1.connection(), schemaTable(), Dir.Devis().table, d); });
    noterDeplacement(d);
}

void DevisCourant::RenumeroterDevis(qint64 depuis)
{
    etape(CodeEtape::Renumerotation, [&] {
        const QString t = tableSql();
        DB1.connection().transaction([&] {
            const auto q = requete(QStringLiteral("SELECT MIN(Ligne) AS B, COUNT(*) AS N FROM %1 WHERE Ligne < :d").arg(t));
            q->setParam(QStringLiteral(":d"), depuis);
            q->open();
            // The rows below `depuis` keep their numbers when they are 0, 1, 2... already.
            const bool bas = depuis > 0 && q->value(QStringLiteral("N")).toLongLong() == depuis
                             && q->value(QStringLiteral("B")).toLongLong() == 0;
            q->setSql(QStringLiteral("SELECT MIN(Ligne) AS B FROM %1").arg(t));
            q->open();
            if (q->value(QStringLiteral("B")).toLongLong() < 0) {
                // Numbers below 0 (left by another program): every row moves below both 0
                // and the lowest number, all by the same amount (so that no new number is an
                // old one), then takes its rank counted from 0.
                q->setSql(QStringLiteral("SELECT MAX(Ligne) - MIN(Ligne) + 1 AS D FROM %1").arg(t));
                q->open();
                const qint64 decalage = q->value(QStringLiteral("D")).toLongLong();
                q->setSql(QStringLiteral("UPDATE %1 SET Ligne = Ligne - :d").arg(t));
                q->setParam(QStringLiteral(":d"), decalage);
                q->execSql();
                q->setSql(QStringLiteral("UPDATE %1 SET Ligne = R.N FROM (SELECT Ligne AS Ancienne, ROW_NUMBER() OVER "
                                         "(ORDER BY Ligne) - 1 AS N FROM %1) AS R WHERE %1.Ligne = R.Ancienne").arg(t));
                q->execSql();
                noterDeplacement(std::nullopt);
                return;
            }
            const qint64 debut = bas ? depuis : 0;
            q->setSql(QStringLiteral("SELECT Ligne FROM %1 WHERE Ligne >= :d ORDER BY Ligne").arg(t));
            q->setParam(QStringLiteral(":d"), debut);
            q->open();
            // The first row out of its rank: the rows before it hold 0, 1, 2... already.
            int premiere = 0;
            while (premiere < q->recordCount() && q->valueAt(premiere, 0).toLongLong() == debut + premiere)
                ++premiere;
            QList<qint64> anciennes;
            anciennes.reserve(q->recordCount() - premiere);
            for (int r = premiere; r < q->recordCount(); ++r)
                anciennes << q->valueAt(r, 0).toLongLong();
            q->close();
            // In the table's order, each row takes its rank, which is below its number and
            // above the new number of the row before it: it keeps its place, no two rows share
            // a number, and each row is written once.
            const qint64 rang = debut + premiere;
            deplacer({DeplacementCles::plages(anciennes), {{rang, anciennes.size()}}});
        });
    });
}

void DevisCourant::noterDeplacement(std::optional<Deplacement> d)
{
    if (!d)
        m_deplacementsInconnus = true;
    else if (!m_deplacementsInconnus)
        m_deplacements << std::move(*d);
}

void DevisCourant::oublierDeplacements()
{
    m_deplacements.clear();
    m_deplacementsInconnus = false;
}
