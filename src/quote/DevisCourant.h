#pragma once
// The current quote: the engine, its session, the attached quote database and the
// queries the commands work with. The main window and the devis tool both drive the
// quote through this one object, so that every rule has a single implementation.
#include "platform/Modifications.h"
#include "platform/SqlEngine.h"
#include "quote/BibliothequePrix.h"
#include "quote/Historique.h"
#include "quote/ResumeDevis.h"
#include "quote/SommesLots.h"

#include <QHash>

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class DevisCourant;
class Dialogs;
class TRorUzo;
struct LigneSelectionnee;
namespace Bornes {
struct Depassement;
}

// The steps of one command under one of three failure rules; each step is a statement or a
// few, named by its code (CodeEtape), which heads the error box when it fails.
class Etapes {
public:
    enum class Regle {
        // No transaction: each step is written alone; a failure shows its box and the
        // command goes on.
        Separees,
        // One transaction, each step a savepoint of it: a failed step is undone alone and shows
        // its box, the command goes on, and the whole is written at once.
        UneParUne,
        // One transaction, all or nothing: the first failure undoes every step and shows its
        // box once undone; the steps after it do not run.
        ToutOuRien,
    };
    // Runs one step. False when it failed or did not run (after a failure, all or nothing;
    // once SQLite has cancelled the transaction, whose end then reports it once).
    bool operator()(const QString& code, const std::function<void()>& fn);
    bool reussies() const { return m_reussies; }

private:
    friend class DevisCourant;
    Etapes(DevisCourant& devis, Regle regle) : m_devis(devis), m_regle(regle) {}

    DevisCourant& m_devis;
    Regle m_regle;
    bool m_reussies = true;
    // All or nothing: the failure's box, shown once the transaction is undone.
    std::optional<QString> m_echec;
};

class DevisCourant : public QObject {
    Q_OBJECT
    friend class Etapes;   // a failed step makes the moves of rows unknown
public:
    DevisCourant(TRorUzo& dir, Dialogs& dialogs, QObject* parent = nullptr);
    ~DevisCourant() override;

    TRorUzo& Dir;
    Dialogs& dialogs;

    EdbQuery QSZav;     // the grid query, read-only

    // Name of the current quote folder below the quote store.
    QString nomDevis;
    // The lot's title (the label of row 1), as the caption shows it since the attachment.
    QString titreLot;
    // The quote holds at least one phase row ("M"): found when it is attached, then again
    // at every recalculation.
    bool phasesPresentes = false;
    // Whether a quote has been attached in this run (before that every command is enabled).
    bool attache = false;
    // The grid query is read by Init and again by every Recalcul for the window's grid; the
    // devis tool, which shows no grid, leaves it closed and saves reading every row twice.
    bool grilleAffichee = true;
    // Ligne of the grid row that was current when Recalcul started; kept across runs so
    // that a failed read leaves the previous one.
    QVariant ligneMemorisee;

    // Starts the engine (folders below the installation) and connects the session.
    // Throws EngineError; the start-up swallows it and the first statement reports it.
    void demarrerMoteur();
    // The quote name from the quote folder setting: the path less the quote store and
    // its separator (cut by length; separators closing the store's setting do not count).
    static QString nomDepuisDossier(const QString& dossierDevis, const QString& magasin);
    // Opens the current quote as every part of the program does: the settings read again,
    // the engine and its session started when they are not (a failure is thrown, once the
    // attachment's steps have reported theirs), then the quote the settings name, its name
    // taken from its folder, attached (Init) unless `attacher` is false (a command that
    // attaches another quote itself). False when the settings name no quote.
    bool ouvrirDevisCourant(bool attacher = true);
    // Attaches the quote named by the settings; each block reports its own failure.
    void Init();

    // The quote named in section [TABLE]: its folder (DEVIS) and table (TABLE).
    struct Identite {
        QString dossier, table;
    };
    static Identite identiteParametres();
    // Names another quote in section [TABLE], both keys or neither: when the second write
    // fails, the first goes back to `ancienne` (as far as the file still lets itself be
    // written). False when the settings file cannot be written.
    static bool nommerDevis(const Identite& nouvelle, const Identite& ancienne);
    // Another quote, just named in the settings (nommerDevis), becomes the current one, as
    // loading a package, opening a stored quote and importing a tender's spreadsheet end:
    // its name, nothing before it can be undone, attached (Init).
    void attacherAutreDevis(const QString& nom);
    // Closes the quote database, the session and the engine; failures swallowed.
    void fermer();

    // Whether a quote database is connected, and the name the engine declares it under.
    bool estConnecte() const;
    QString nomBase() const;
    // Whether the engine runs with its session connected.
    bool moteurOuvert() const;
    // The signature the engine's databases are written with (a package's must match).
    QString signature() const;
    // Releases the quote's files before they are replaced (a package loaded over the quote
    // attached); `reconnecter` connects it again when it was. True when it was connected.
    bool liberer();
    void reconnecter(bool etaitConnecte);

    // A query of the caller's own on the attached quote (statement `sql`, when given): no two
    // commands, nor two helpers of one command, ever share one.
    std::unique_ptr<EdbQuery> requete(const QString& sql = QString());
    // The connection of the attached quote, for what reads or writes it outside the commands
    // (its own transactions, a quote written whole by a tool or a test).
    SqlConnection& connexion();
    // The schema the quote table is attached under ("main" or its own), for statements that
    // create objects in the table's own file.
    QString schemaTable() const;

    // The quote table's name as the statements write it.
    QString tableSql() const;

    // The command's steps under `regle` (see Etapes): `corps` runs each of them through the
    // Etapes it is given. Unless Separees, they form one transaction of the quote, or a
    // savepoint of the enclosing one inside a command. A commit that fails shows
    // `codeValidation` with its message (nothing of the steps is kept); when the transaction
    // cannot begin, the steps run Separees. True when every step succeeded and was kept.
    bool executer(Etapes::Regle regle, const QString& codeValidation, const std::function<void(Etapes&)>& corps);
    // One step on its own (Separees): "code + message" in an error box when it fails.
    bool etape(const QString& code, const std::function<void()>& fn);

    // Brings every derived amount up to date (phase sums into their articles, category
    // amounts of the articles, sums of the total rows), then puts the grid back on the row
    // numbered `ligneRetour` (NULL: the row that was current) and moves it to the next row
    // with a unit. Each step reports its own failure in an error box; only a failure to read
    // the phase rows is thrown.
    void Recalcul(const QVariant& ligneRetour = QVariant());
    // A command that changes only the rows of one article group (a price, a quantity) and
    // leaves the table's other rows as the last recalculation left them: the amounts its
    // article rows hold before it writes. nullopt when the sums of the lots are not known for
    // the table as it is now (attached since, changed by another command or program): the
    // command then ends with Recalcul.
    struct Article {
        QVariant metreA;
        struct Rangee {
            double lot = 0;
            SommesLots::Montants montants;
        };
        QHash<qint64, Rangee> avant;   // by Ligne
    };
    std::optional<Article> noterArticle(const QVariant& metreA);
    // The same for a command that deletes every row of `lot` (a variant): its articles leave
    // the sums, and no other row changes.
    std::optional<Article> noterLot(const QVariant& lot);
    // Recalcul for that one group, once the command has written: its articles' phase sums and
    // category amounts, the total rows of their lots moved by the difference (the same
    // amounts to the cent, and NULL where Recalcul gives NULL), only the grid rows changed
    // read again, then back to `ligneRetour` and on to the next article. The same step codes,
    // failure rules and bounds as Recalcul; its cost does not depend on the size of the quote.
    // Rows of the group the command inserted or deleted come into or leave the grid, and the
    // rows the command moved (decaler, RenumeroterDevis) move in it, without being read.
    void recalculerArticle(const Article& article, const QVariant& ligneRetour);
    // Recalcul after a command that wrote `colonnes` of many rows exactly as the recalculation
    // computes them, on a table the last recalculation left as it was (sommesConnues() before
    // the command's first write): only the total rows are computed again, the sums of the
    // lots in one pass, and the grid reads those columns alone.
    void recalculerTotaux(const QStringList& colonnes);
    // The grid row a recalculation comes back to: `ligneRetour`, else the current one.
    void memoriserLigneRetour(const QVariant& ligneRetour);
    // recalculerArticle for `groupe` when it was noted, Recalcul otherwise.
    void recalculerApres(const std::optional<Article>& groupe, const QVariant& ligneRetour);
    // The sums of every lot and its total rows, read from the table in one pass.
    SommesLots lireSommesLots();
    // Whether the sums of the lots are known for the table as it is (the next price is then
    // recalculated for its group alone).
    bool sommesConnues();
    // The sums known kept beside the table's file for the next run (SommesGardees), outside
    // any transaction; done when the quote is closed or another one attached. The
    // attachment takes them back when the file has not changed since.
    void garderSommes();

    // The nine category amounts of an article from its amount before tax `totalHt` (an SQL
    // expression), as one UPDATE's assignments: SQLite evaluates every right-hand side on
    // the old row, so the VAT and the amount with tax are written from `totalHt` itself.
    static QString affectationsCategories(const QString& totalHt);
    // The nine category columns, HTN1, HTR1, HTE1, TVAN1 ... TTCE1.
    static QStringList colonnesDesCategories();
    // The same amounts as expressions, in that order.
    static QStringList valeursCategories(const QString& totalHt);
    // The condition that a row's nine category amounts are not those of `totalHt`.
    static QString categoriesAutresQue(const QString& totalHt);
    // Creates, when missing, the indexes of the table's own file that serve Recalcul and the
    // statements on one article (MetreA, Lot; Lot; Ref). Throws EngineError.
    void creerIndex();
    // The counts of the articles to price (priced, unpriced, categories), for the totals
    // shown after every Recalcul. Read once by a pass over the table, then kept: a price
    // written by the tool bar's statements makes its article's unpriced rows priced
    // (prixEcrits), and every other change reads them again, since each command that
    // changes articles ends with Recalcul or an attachment, which forget them.
    const ResumeDevis::Comptes& comptesArticles();
    // Whether the counts are kept now (the price statements then track what they change).
    bool comptesSuivis() const { return m_comptes.has_value(); }
    // The tool bar's statements priced `n` articles that had no price: the next Recalcul
    // keeps the counts, so moved on.
    void prixEcrits(int n);
    // Frees the number `ligne`: every row numbered `ligne` or above moves one place down, all
    // of them or none. Each row moved is written once: the cost follows the rows moved.
    void DecaleNumMinute(int ligne);
    // The same shift as two steps ("083 " reads the rows to move, "084 " moves them) of the
    // caller's; `places` numbers freed from `ligne` on (two rows inserted there together cost
    // one move of the rows after them).
    void decaler(int ligne, Etapes& etapes, int places = 1);
    // Numbers the rows 0, 1, 2... again in their current order, any number of rows. Only the
    // rows from the first one out of its rank are written, once each. `depuis`: the caller
    // knows no row below that number was deleted or moved (the rows below it are read only to
    // check that they hold 0, 1, 2...; when they do not, the whole table is looked at).
    void RenumeroterDevis(qint64 depuis = 0);

    // "UPDATE SET colonnes = valeurs WHERE condition" on the quote table, over many rows:
    // inside a command and as its first change, recorded as the values it replaces
    // (ecrireLignes), which costs far less than the session's record of each row.
    void ecrireEnBloc(const QStringList& colonnes, const QStringList& valeurs, const QString& condition);

    // What a command came to.
    enum class Issue {
        Faite,           // written (or nothing to write), committed
        Refusee,         // an amount would pass the bounds: nothing stays written
        RangeeChangee,   // its row is no longer the one it was opened on: nothing written
    };
    // Runs one command: its statements and the recalculation that follows them, in one
    // transaction. When the recalculation finds an amount past Bornes::montantMax() or `fn`
    // finds its row changed (exigerRangee), the box says why and none of it stays; the grid
    // and the totals then show the quote as it was. Inside, each group of steps keeps its own
    // failure rule (executer). A failed commit shows `codeCommit` with its message.
    // What the command changed in the table, even in part, becomes one step of the history
    // under `nom` (as its button names it).
    Issue commande(const QString& nom, const QString& codeCommit, const std::function<void()>& fn);
    // Inside commande, before any write: the row a window or a tool bar was opened on still
    // stands at its number with the Ref, Code, Libelle, MetreA, Lot and Phase read then.
    // Otherwise the command is refused (RangeeChangee). When the table cannot be read, the
    // command's own statements report the failure.
    void exigerRangee(const LigneSelectionnee& rangee);

    // The commands that can be undone and done again, since the quote was attached (loading
    // a package or opening a stored quote forgets them; attaching the same quote again, as
    // packing the answer does, keeps them).
    const Historique& historique() const { return m_historique; }
    // Puts the table back as it was before the last command, or as it was after the last
    // command undone, in one transaction; the grid (on the same row), the counts and the
    // totals follow. When the table no longer holds what the step left (another program
    // changed it), the box says so, nothing changes and the history is forgotten. False
    // when nothing was undone or done again.
    bool annuler();
    bool retablir();
    // Loading a package or opening a stored quote: nothing before can be undone.
    void oublierHistorique();

    // The user's price library (the unit list's spelling), opened at its first use.
    BibliothequePrix& bibliotheque();
    // A price a statement has just written for the article `libelle` in `unite`: recorded in
    // the price library once its command commits, with the quote, lot, company and date, and
    // kept in its undo step (undo removes it, redo writes it again). Outside a command, the
    // caller records it once its own transaction is committed (enregistrerPrix).
    void noterPrix(const QString& libelle, const QString& unite, const Decimal& prix);
    // The prices noted go to the library now. A library that cannot be written never fails
    // the command: the first failure of the run is reported, the records wait for the next
    // attempt. nullptr when none was noted.
    std::shared_ptr<EcriturePrix> enregistrerPrix();

Q_SIGNALS:
    // The ribbon caption, which is the window title.
    void captionChanged(const QString& caption);
    // The stored totals may have changed: after every Recalcul (once its writes are
    // committed) and every attachment.
    void totauxChanges();
    // What can be undone or done again changed.
    void historiqueChange();

private:
    EdbEngine EDBEngine1;
    EdbSession EDBSession1{&EDBEngine1};
    EdbDatabase DB1{&EDBSession1};
    EdbQuery QueryConfig;
    // The first stored amount past the bounds, as a message naming its row; nullopt when none.
    // `lignes`: only among these rows (the others were checked when they were written).
    std::optional<QString> montantHorsBornes(const QList<qint64>* lignes = nullptr);
    // A recalculation that gave an amount out of bounds: the command is refused, or outside
    // one, the contractor told.
    void refuserMontants(const Bornes::Depassement& d);
    // Steps 9 and 10 of Recalcul: back on the remembered row, then on to the next row with a
    // unit. `relues`: only these rows changed (numbered as they are now) and are read again,
    // once the grid has made the moves of the command's rows, else the whole grid.
    // `colonnes`: only these columns changed, of rows that neither came nor went.
    void revenirALaGrille(const QList<qint64>* relues, const QStringList* colonnes = nullptr);
    // The moves of the rows' numbers since the command began, in their order, which the grid
    // makes without reading its rows (EdbQuery::deplacerCles: every row numbered from the
    // first old number on is among the old numbers, or is gone).
    using Deplacement = DeplacementCles;
    QList<Deplacement> m_deplacements;
    // Inside commande: its record, which takes the moves of rows as moves.
    EnregistrementModifications* m_enregistrement = nullptr;
    // The sums of the lots before the command's first ecrireEnBloc, when known.
    std::shared_ptr<const SommesLots> m_sommesAvantEcriture;
    // Moves the rows as `d` says, recorded as one move inside a command.
    void deplacer(const DeplacementCles& d);
    bool m_deplacementsInconnus = false;   // rows moved some other way: the grid is read whole
    void noterDeplacement(std::optional<Deplacement> d);
    void oublierDeplacements();
    // Every write of this connection and every commit of another one changes it: the sums
    // kept stand for the table only while it has not changed.
    struct Empreinte {
        qint64 changements = -1, version = -1;
        bool operator==(const Empreinte&) const = default;
    };
    Empreinte empreinte();
    void noterSommes(std::optional<SommesLots> sommes);
    // noterArticle and noterLot: the article rows whose `colonne` holds `valeur`.
    std::optional<Article> noterRangees(const QString& colonne, const QVariant& valeur);
    // The file of the quote table as attached; empty when unknown.
    QString fichierTable();
    // The lot and nine amounts of the article rows among `lignes` (those with a lot).
    QHash<qint64, Article::Rangee> montantsArticles(const QList<qint64>& lignes);
    // The grid read again on the row it was on, and the totals, after a command was undone.
    void reafficher();
    // The whole grid query read again, back on the row (by Ligne) it was on. Throws.
    void relireGrilleEntiere();
    // Whether the table holds a phase row ("M"). Throws EngineError.
    bool contientPhases();
    bool rejouer(bool arriere);

    Historique m_historique;
    std::unique_ptr<BibliothequePrix> m_bibliotheque;
    QList<PrixBibliotheque> m_prixNotes;   // by the command running, not recorded yet
    bool m_echecBibliothequeSignale = false;
    // A failure of the library said once per run.
    void signalerBibliotheque();
    // The table the history belongs to: its folder and name.
    QString m_historiqueDe;

    std::optional<ResumeDevis::Comptes> m_comptes;
    // The sums of each lot as the last recalculation left them, and the table they stand for.
    std::optional<SommesLots> m_sommes;
    Empreinte m_empreinteSommes;
    // Inside commande: the recalculation's refusal, which the command's transaction undoes.
    int m_commandesEnCours = 0;
    std::optional<QString> m_refus;
    // Set by prixEcrits, used by the next Recalcul: only prices changed since the counts.
    bool m_seulementDesPrix = false;
};
