// Pricing benchmark: the whole validation of the quantity and price tool bar (both
// statements, the recalculation of the article's group, the grid rows read again and the
// move to the next article) on generated quotes of 1,000, 10,000, 32,000 and 100,000 rows,
// with and without phases, with the commit's waits for the disk apart, against the same
// validation with the row-by-row recalculation (up to 10,000 rows: it grows with the square
// of the quote); the other commands one by one (modify, phases, undo and redo, add, delete,
// variant deletion, clearing prices); the attachment of the quote with its grid and the
// memory of a process that prices it; `devis prix` as whole processes (one article, the
// whole price list) and the start of the engine and its session. Prints figures against
// their targets; asserts nothing.
//
//   bench_prix                 every size
//   bench_prix 10000           one size
//   bench_prix --commandes 100000
//                              the other commands only (after one validation)
//   bench_prix --prix-effaces 100000
//                              clearing the prices only, its undo and redo
//   bench_prix --devis-prix 1000 100000
//                              devis prix only
//   bench_prix --attache       (internal) attaches the quote of the installation whose
//                              program folder it reads on its standard input, prices it
//                              and prints its memory and the attachment's time
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "Fichiers.h"
#include "Processus.h"
#include "platform/ProgramFile.h"
#include "quote/AjoutArticle.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/Disponibilite.h"
#include "quote/ModificationArticle.h"
#include "quote/PhasesTravaux.h"
#include "quote/ResumeDevis.h"
#include "quote/SuppressionArticle.h"
#include "quote/Variantes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>
#include <QMap>
#include <algorithm>
#include <array>
#include <functional>
#include <cstdio>
#include <sys/resource.h>
#include <time.h>

using namespace DevisGenere;

namespace {

double crete()   // peak resident memory of this process, in MB
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// A line of /proc/self/status in MB ("VmRSS:": resident now).
double statut(const char* cle)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& ligne : f.readAll().split('\n'))
        if (ligne.startsWith(cle))
            return ligne.mid(qstrlen(cle)).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

double mediane(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
}

void allerAuPremierArticle(DevisCourant& dc)
{
    dc.QSZav.first();
    while (!dc.QSZav.eof() && dc.QSZav.text(QStringLiteral("Unite")).trimmed().isEmpty())
        dc.QSZav.next();
}

// After the last article, start again from the first one.
void articleSuivant(DevisCourant& dc)
{
    if (dc.QSZav.text(QStringLiteral("Unite")).trimmed().isEmpty())
        allerAuPremierArticle(dc);
}

// One validation as the tool bar runs it, the price changing at each run so that every
// run writes; milliseconds.
double valider(DevisCourant& dc, int essai)
{
    articleSuivant(dc);
    const double quantite = dc.QSZav.value(QStringLiteral("Q")).toDouble();
    // Taken when the tool bar opens, before the validation.
    const LigneSelectionnee article = LigneSelectionnee::courante(dc.QSZav);
    QElapsedTimer chrono;
    chrono.start();
    validerQuantitePrix(dc, article, dec(10.0 + essai / 100.0), dec(quantite));
    return chrono.nsecsElapsed() / 1e6;
}

// The same validation with the recalculation row by row, each statement its own write to
// disk, and the same return to the grid.
double validerLitteral(DevisCourant& dc, int essai)
{
    articleSuivant(dc);
    const QVariant ligne = dc.QSZav.value(QStringLiteral("Ligne"));
    const double quantite = dc.QSZav.value(QStringLiteral("Q")).toDouble();
    QElapsedTimer chrono;
    chrono.start();
    ecrireQuantitePrix(dc, dc.QSZav.value(QStringLiteral("MetreA")), dec(10.0 + essai / 100.0), dec(quantite),
                       dc.QSZav.value(QStringLiteral("Q")));
    recalculLitteral(dc.connexion());
    dc.QSZav.refresh();
    dc.QSZav.locate(QStringLiteral("Ligne"), ligne);
    dc.QSZav.next();
    while (!dc.QSZav.eof() && dc.QSZav.text(QStringLiteral("Unite")).isEmpty())
        dc.QSZav.next();
    return chrono.nsecsElapsed() / 1e6;
}

// Every question answered Yes: an article without phases in a quote with phases shows a
// quantity of 0, and the contractor goes on.
struct DialogsOui : TestDialogs {
    DialogsOui() { reponseParDefaut = true; }
};

// Where a validation's time goes: the two statements, Recalcul (with the grid's return),
// the grid query's refresh alone; and the reading of the totals that the window's panel
// shows after each of them (ResumeDevis::lire with the counts the quote keeps, read by a pass
// over the table after the first price only); medians in milliseconds.
struct Detail {
    double ecrire, recalcul, rafraichir, totaux;
};

Detail detailler(DevisCourant& dc)
{
    QList<double> e, r, f, t;
    QElapsedTimer chrono;
    EdbQuery totaux;
    totaux.setConnection(&dc.connexion());
    for (int i = 0; i < 11; ++i) {
        articleSuivant(dc);
        chrono.start();
        ecrireQuantitePrix(dc, dc.QSZav.value(QStringLiteral("MetreA")), dec(20.0 + i), dec(dc.QSZav.value(QStringLiteral("Q")).toDouble()),
                           dc.QSZav.value(QStringLiteral("Q")));
        e << chrono.nsecsElapsed() / 1e6;
        chrono.start();
        dc.Recalcul();
        r << chrono.nsecsElapsed() / 1e6;
        chrono.start();
        dc.QSZav.refresh();
        f << chrono.nsecsElapsed() / 1e6;
        chrono.start();
        ResumeDevis::lire(totaux, table, ResumeDevis::Lecture::Totaux, &dc.comptesArticles());
        t << chrono.nsecsElapsed() / 1e6;
    }
    return {mediane(e), mediane(r), mediane(f), mediane(t)};
}

// A generated quote of `lignes` rows in place of the sample's, then attached.
struct Quote : DevisAttache {
    Quote(bool phases, int lignes) : DevisAttache(Preparation{.attache = false})
    {
        dialogs.reponseParDefaut = true;
        {
            EdbDatabase base(nullptr);
            base.connectFolder(dossier, EngineSettings::defaults().signature);
            ecrire(base.connection(), Generateur(quint32(lignes) + phases).grand(phases, lignes));
        }
        attacher();
        allerAuPremierArticle(*dc);
    }

    QString composition() const
    {
        EdbQuery q;
        q.setConnection(&dc->connexion());
        q.setSql(QStringLiteral("SELECT SUM(Unite IS NOT NULL), SUM(Ref = 'M'), SUM(Ref IN ('T', 'o', 'v')) FROM %1").arg(t));
        q.open();
        return QStringLiteral("%1 articles, %2 phases, %3 totaux")
            .arg(q.valueAt(0, 0).toInt()).arg(q.valueAt(0, 1).toInt()).arg(q.valueAt(0, 2).toInt());
    }
};

// The memory of the program with a quote attached: a process that attaches the quote of
// the installation named on its standard input and prices 20 articles, as the program
// does, then prints its peak (ru_maxrss), its resident memory once attached and at the end.
// It starts with the benchmark, while this process is still small, because a child's
// ru_maxrss counts what its parent held when it forked it.
int attacher()
{
    const QString prog = QTextStream(stdin).readLine();
    ProgramFile::setFolder(prog);
    DialogsOui dialogs;
    TRorUzo dir;
    DevisCourant dc(dir, dialogs);
    QElapsedTimer chrono;
    chrono.start();
    dc.ouvrirDevisCourant();   // the grid query read whole, as the window shows it
    const double ms = chrono.nsecsElapsed() / 1e6;
    const double attache = statut("VmRSS:");
    allerAuPremierArticle(dc);
    // The first price after attaching: its group alone when the sums kept at the last close
    // were taken back, the full recalculation otherwise.
    const bool gardees = dc.sommesConnues();
    const double premiere = valider(dc, 0);
    for (int i = 1; i < 20; ++i)
        valider(dc, i);
    std::printf("%.1f %.1f %.1f %.1f %.2f %d\n", crete(), attache, statut("VmRSS:"), ms, premiere, gardees ? 1 : 0);
    return dialogs.errors().isEmpty() ? 0 : 1;
}

struct Memoire {
    double crete = -1, attache = -1, fin = -1, ms = -1, premiere = -1;
    bool sommesGardees = false;
};

Memoire mesurerMemoire(QProcess& sonde, const Quote& q)
{
    sonde.write(q.inst.prog().toUtf8() + '\n');
    sonde.closeWriteChannel();
    sonde.waitForFinished(-1);
    const QList<QByteArray> v = sonde.readAllStandardOutput().trimmed().split(' ');
    if (sonde.exitCode() != 0 || v.size() != 6)
        return {};
    return {v.at(0).toDouble(), v.at(1).toDouble(), v.at(2).toDouble(), v.at(3).toDouble(), v.at(4).toDouble(), v.at(5) == "1"};
}

// `devis prix` as a user runs it, a whole process each time, on the installation of the quote:
// one article, then the whole price list; median milliseconds over `fois` runs.
struct DevisPrix {
    double un = 0, tous = 0;
    int lignes = 0;
    QString erreur;
};

DevisPrix mesurerDevisPrix(const Quote& q, int fois)
{
    DevisPrix r;
    const OutilDevis devis(q.inst.prog());
    EdbQuery metres;
    metres.setConnection(&q.dc->connexion());
    metres.setSql(QStringLiteral("SELECT DISTINCT MetreA FROM %1 WHERE Unite IS NOT NULL ORDER BY MetreA").arg(t));
    metres.open();
    QByteArray un = "MetreA;Prix\n", tous = "MetreA;Prix\n";
    for (int i = 0; i < metres.recordCount(); ++i) {
        const QByteArray ligne = metres.valueAt(i, 0).toString().toUtf8() + ';' + QByteArray::number(10 + i % 500) + ",25\n";
        if (i == 0)
            un += ligne;
        tous += ligne;
    }
    r.lignes = metres.recordCount();
    const int foisTous = metres.recordCount() > 10000 ? 1 : qMax(1, fois / 3);
    const auto lancer = [&](const QByteArray& csv) {
        const QString fichier = q.inst.racine() + QStringLiteral("/prix.csv");
        ecrireFichier(fichier, csv);
        QElapsedTimer chrono;
        chrono.start();
        const Sortie s = devis.lancer({QStringLiteral("prix"), fichier}, -1);
        const double ms = chrono.nsecsElapsed() / 1e6;
        if (s.code != 0)
            r.erreur = s.erreurs;
        return ms;
    };
    lancer(un);   // the first run makes the indexes, as the program's first price does
    QList<double> uns, touss;
    for (int i = 0; i < fois; ++i)
        uns << lancer(un);
    for (int i = 0; i < foisTous; ++i)
        touss << lancer(tous);
    r.un = mediane(uns);
    r.tous = mediane(touss);
    return r;
}

// The commits' waits for the disk: the same work with the writes left to the system. A
// validation commits twice, the quote and the price library that records its price in its own
// file; both wait for the disk, then as they did.
void attendreLeDisque(DevisCourant& dc, bool attendre)
{
    const QString mode = attendre ? QStringLiteral("FULL") : QStringLiteral("OFF");
    dc.connexion().exec(QStringLiteral("PRAGMA main.synchronous=%1; PRAGMA %2.synchronous=%1")
                            .arg(mode, quoteIdentifier(dc.schemaTable())));
    static QString modeBibliotheque;
    SqlConnection& bibliotheque = dc.bibliotheque().connexion();
    if (!attendre) {
        EdbQuery q;
        q.setConnection(&bibliotheque);
        q.setSql(QStringLiteral("PRAGMA synchronous"));
        q.open();
        modeBibliotheque = q.valueAt(0, 0).toString();
    }
    bibliotheque.exec(QStringLiteral("PRAGMA synchronous=%1").arg(attendre ? modeBibliotheque : mode));
}

// A row of the table in the middle of the quote (or the first one, `enTete`: every row after
// it moves) that satisfies `condition`, selected in the grid.
LigneSelectionnee choisir(DevisCourant& dc, const QString& condition, bool enTete = false)
{
    const auto q = dc.requete(QStringLiteral("SELECT Ligne FROM %1 WHERE (Ligne >= (SELECT MAX(Ligne) / 2 FROM %1)) AND %2 "
                                             "ORDER BY Ligne LIMIT 1").arg(dc.tableSql(), condition));
    if (enTete)
        q->setSql(QStringLiteral("SELECT Ligne FROM %1 WHERE (Ligne > 0) AND %2 ORDER BY Ligne LIMIT 1").arg(dc.tableSql(), condition));
    q->open();
    if (q->isEmpty() || !dc.QSZav.locateCroissant(QStringLiteral("Ligne"), q->valueAt(0, 0).toLongLong()))
        return {};
    return LigneSelectionnee::courante(dc.QSZav);
}

// Milliseconds of `fn`, median of `fois`; `preparer` runs before each, untimed.
// The processor time of this thread, in milliseconds: on a shared machine, the wall time
// of a command also counts the others' work.
double processeur()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The median processor time of the last series chronometrer or mesurerAnnulation timed.
double processeurMedian = -1;

double chronometrer(int fois, const std::function<void()>& preparer, const std::function<void()>& fn)
{
    QList<double> v, p;
    for (int i = 0; i < fois; ++i) {
        preparer();
        QElapsedTimer chrono;
        const double debut = processeur();
        chrono.start();
        fn();
        v << chrono.nsecsElapsed() / 1e6;
        p << processeur() - debut;
    }
    processeurMedian = mediane(p);
    return mediane(v);
}

void ligneCommande(const char* nom, double ms, double cible)
{
    std::printf("%17s %-52s %9.1f ms   (objectif %.0f ms)   processeur %.0f ms\n", "", nom, ms, cible, processeurMedian);
}

// The undo and the redo of what `faire` does (untimed), medians of `fois`; undone again after
// each run, then `defaire` (untimed) takes back what `faire` did before it.
void mesurerAnnulation(DevisCourant& dc, const char* quoi, int fois, double cible, const std::function<void()>& faire,
                       const std::function<void()>& defaire)
{
    QList<double> annuler, retablir, pAnnuler, pRetablir;
    QElapsedTimer chrono;
    for (int i = 0; i < fois; ++i) {
        faire();
        double debut = processeur();
        chrono.start();
        dc.annuler();
        annuler << chrono.nsecsElapsed() / 1e6;
        pAnnuler << processeur() - debut;
        debut = processeur();
        chrono.start();
        dc.retablir();
        retablir << chrono.nsecsElapsed() / 1e6;
        pRetablir << processeur() - debut;
        dc.annuler();
        defaire();
    }
    processeurMedian = mediane(pAnnuler);
    ligneCommande(qPrintable(QStringLiteral("annuler %1").arg(QString::fromUtf8(quoi))), mediane(annuler), cible);
    processeurMedian = mediane(pRetablir);
    ligneCommande(qPrintable(QStringLiteral("rétablir %1").arg(QString::fromUtf8(quoi))), mediane(retablir), cible);
}

// Clearing every price, then its undo and redo (medians of `fois`), the quote priced again
// after each.
void mesurerPrixEffaces(DevisCourant& dc, int fois, double cible)
{
    bool efface = false;
    ligneCommande("supprimer les prix", chronometrer(fois, [&] {
        if (std::exchange(efface, true))
            dc.annuler();
    }, [&] { supprimerPrix(dc); }), cible);
    dc.annuler();
    mesurerAnnulation(dc, "la suppression des prix", fois, cible, [&] { supprimerPrix(dc); }, [] {});
}

// The window's other commands on the quote, one by one (medians), each taken back when it
// would change what the next run finds.
void mesurerCommandes(Quote& q, bool phases, int lignes)
{
    DevisCourant& dc = *q.dc;
    const int fois = lignes >= 32000 ? 5 : 9;
    const auto rien = [] {};
    const double petite = 50, grande = lignes >= 100000 ? 500 : 50 + 450.0 * lignes / 100000;
    const QString article = QStringLiteral("(Unite IS NOT NULL) AND (Ref IS NOT 'K')");
    int n = 0;
    ligneCommande("modifier l'article", chronometrer(fois, rien, [&] {
        const LigneSelectionnee a = choisir(dc, article);
        SaisieArticle s = saisieDepuis(a);
        s.prix = dec(30.0 + ++n);
        if (s.unite.trimmed().isEmpty())
            s.unite = QStringLiteral("U");
        validerModification(dc, a, s);
    }), petite);
    ligneCommande("annuler la modification", chronometrer(fois, [&] {
        const LigneSelectionnee a = choisir(dc, article);
        SaisieArticle s = saisieDepuis(a);
        s.prix = dec(40.0 + ++n);
        if (s.unite.trimmed().isEmpty())
            s.unite = QStringLiteral("U");
        validerModification(dc, a, s);
    }, [&] { dc.annuler(); }), petite);
    ligneCommande("prix depuis la barre, puis annuler", chronometrer(fois, rien, [&] {
        const LigneSelectionnee a = choisir(dc, article);
        validerQuantitePrix(dc, a, dec(50.0 + ++n), dec(a.Q.toDouble()));
        dc.annuler();
    }), petite);
    ligneCommande("annuler un prix", chronometrer(fois, [&] {
        const LigneSelectionnee a = choisir(dc, article);
        validerQuantitePrix(dc, a, dec(60.0 + ++n), dec(a.Q.toDouble()));
    }, [&] { dc.annuler(); }), petite);
    ligneCommande("rétablir un prix", chronometrer(fois, [&] { dc.annuler(); }, [&] { dc.retablir(); }), petite);
    if (phases) {
        ligneCommande("modifier une phase", chronometrer(fois, rien, [&] {
            validerModificationPhase(dc, choisir(dc, QStringLiteral("(Ref = 'M')")), {dec(1.0 + ++n), 0, QStringLiteral("Gros oeuvre")});
        }), petite);
        ligneCommande("annuler la modification d'une phase", chronometrer(fois, [&] {
            validerModificationPhase(dc, choisir(dc, QStringLiteral("(Ref = 'M')")), {dec(1.0 + ++n), 0, QStringLiteral("Gros oeuvre")});
        }, [&] { dc.annuler(); }), petite);
        ligneCommande("ajouter une phase (décale les lignes)", chronometrer(fois, rien, [&] {
            validerAjoutPhase(dc, choisir(dc, article), {dec(2), 1, QStringLiteral("Second oeuvre")});
        }), grande);
    }
    ligneCommande("ajouter un article (décale les lignes)", chronometrer(fois, rien, [&] {
        validerAjout(dc, choisir(dc, article), saisieArticleExemple(), phases);
    }), grande);
    ligneCommande("supprimer l'article ajouté (renumérote)", chronometrer(fois, rien, [&] {
        supprimerArticle(dc, choisir(dc, QStringLiteral("(Ref = 'K')")));
    }), grande);
    // The worst place: before the first article, every row after it moves.
    const int foisEnTete = qMin(fois, 3);
    ligneCommande("ajouter un article en tête (décale tout)", chronometrer(foisEnTete, rien, [&] {
        validerAjout(dc, choisir(dc, article, true), saisieArticleExemple(), phases);
    }), grande);
    ligneCommande("supprimer l'article ajouté en tête (renumérote tout)", chronometrer(foisEnTete, rien, [&] {
        supprimerArticle(dc, choisir(dc, QStringLiteral("(Ref = 'K')"), true));
    }), grande);
    mesurerAnnulation(dc, "l'ajout en tête", foisEnTete, grande, [&] {
        validerAjout(dc, choisir(dc, article, true), saisieArticleExemple(), phases);
    }, rien);
    mesurerAnnulation(dc, "la suppression en tête", foisEnTete, grande, [&] {
        validerAjout(dc, choisir(dc, article, true), saisieArticleExemple(), phases);
        supprimerArticle(dc, choisir(dc, QStringLiteral("(Ref = 'K')"), true));
    }, [&] { dc.annuler(); });
    mesurerAnnulation(dc, "l'ajout au milieu", foisEnTete, grande, [&] {
        validerAjout(dc, choisir(dc, article), saisieArticleExemple(), phases);
    }, rien);
    ligneCommande("supprimer une variante", chronometrer(qMin(fois, 3), rien, [&] {
        supprimerVariante(dc, choisir(dc, QStringLiteral("(Ref = 'V')")));
    }), grande);
    ligneCommande("annuler la suppression de la variante", chronometrer(1, rien, [&] { dc.annuler(); }), grande);
    ligneCommande("rétablir la suppression de la variante", chronometrer(1, rien, [&] { dc.retablir(); }), grande);
    dc.annuler();
    mesurerPrixEffaces(dc, qMin(fois, 3), grande);
    if (!q.dialogs.errors().isEmpty())
        std::printf("  messages inattendus : %s\n", qPrintable(q.dialogs.texts(Dialogs::Kind::Error).join(QLatin1String(" | "))));
    q.dialogs.clear();
    std::fflush(stdout);
}

// The start of every process: the engine, then the session's password check.
double mesurerDemarrage()
{
    QList<double> v;
    for (int i = 0; i < 11; ++i) {
        DialogsOui dialogs;
        TRorUzo dir;
        dir.Execute();
        DevisCourant dc(dir, dialogs);
        QElapsedTimer chrono;
        chrono.start();
        dc.demarrerMoteur();
        v << chrono.nsecsElapsed() / 1e6;
    }
    return mediane(v);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QStringList args = app.arguments().mid(1);
    if (args == QStringList{QStringLiteral("--attache")})
        return attacher();

    QList<int> tailles = {1000, 10000, 32000, 100000};
    QStringList tailleDonnees = args;
    const bool commandesSeules = tailleDonnees.removeAll(QStringLiteral("--commandes")) > 0;
    const bool devisPrixSeul = tailleDonnees.removeAll(QStringLiteral("--devis-prix")) > 0;
    const bool prixEffacesSeuls = tailleDonnees.removeAll(QStringLiteral("--prix-effaces")) > 0;
    if (!tailleDonnees.isEmpty()) {
        tailles.clear();
        for (const QString& a : std::as_const(tailleDonnees))
            tailles << a.toInt();
    }
    if (prixEffacesSeuls) {
        for (int lignes : tailles)
            for (bool phases : {false, true}) {
                Quote q(phases, lignes);
                valider(*q.dc, 0);
                std::printf("%7d lignes, phases %s (%s)\n", lignes, phases ? "oui" : "non", qPrintable(q.composition()));
                mesurerPrixEffaces(*q.dc, 3, lignes >= 100000 ? 500 : 50 + 450.0 * lignes / 100000);
                std::fflush(stdout);
            }
        return 0;
    }
    if (commandesSeules) {
        for (int lignes : tailles)
            for (bool phases : {false, true}) {
                Quote q(phases, lignes);
                valider(*q.dc, 0);
                std::printf("%7d lignes, phases %s (%s)\n", lignes, phases ? "oui" : "non", qPrintable(q.composition()));
                mesurerCommandes(q, phases, lignes);
            }
        return 0;
    }
    // The probes start with the benchmark, while it is small: without, with phases, per size.
    QMap<int, std::array<QProcess*, 2>> sondes;
    for (int lignes : tailles)
        if (lignes >= 32000 && !devisPrixSeul)
            for (int p = 0; p < 2; ++p) {
                sondes[lignes][p] = new QProcess(&app);
                sondes[lignes][p]->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--attache")});
            }

    std::printf("Banc du chiffrage : validation complète (003, 004, recalcul du groupe de l'article, lignes changées "
                "de la grille, article suivant)\n%s, %d coeurs, %s\n\n",
                qPrintable(QSysInfo::prettyProductName()), QThread::idealThreadCount(),
                qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)));
    std::printf("Validation d'un prix : objectif 3 ms hors attentes du disque, à toutes les tailles (« disque » : les "
                "attentes du disque des deux fichiers écrits, le devis et la bibliothèque des prix).\n");
    std::printf("%7s %7s %11s %11s %13s %13s %13s %9s\n", "lignes", "phases", "valid. ms", "max ms", "hors disque",
                "disque ms", "littéral ms", "mémoire");
    for (int lignes : devisPrixSeul ? QList<int>() : tailles) {
        for (bool phases : {false, true}) {
            Quote q(phases, lignes);
            QList<double> rapide, sansDisque, litteral;
            const int essais = lignes >= 32000 ? 21 : 41;
            valider(*q.dc, 0);   // the indexes and the sums of the lots are made by the first run
            for (int i = 1; i <= essais; ++i)
                rapide << valider(*q.dc, i);
            attendreLeDisque(*q.dc, false);
            for (int i = 1; i <= essais; ++i)
                sansDisque << valider(*q.dc, 200 + i);
            attendreLeDisque(*q.dc, true);
            const Detail d = detailler(*q.dc);
            // The sums kept beside the table, as a close leaves them, for the probe's attachment.
            if (sondes.contains(lignes))
                q.dc->garderSommes();
            const Memoire memoire = sondes.contains(lignes) ? mesurerMemoire(*sondes[lignes][phases], q) : Memoire();

            // The row-by-row algorithm as it would find the quote: without the indexes (made
            // again below for the commands).
            if (lignes <= 10000) {
                const QString schema = quoteIdentifier(q.dc->schemaTable());
                for (const char* index : {"D2_MetreA_Lot", "D2_Lot", "D2_Ref"})
                    q.dc->connexion().exec(QStringLiteral("DROP INDEX IF EXISTS %1.\"%2\"").arg(schema, QLatin1String(index)));
                const int essaisLitteraux = lignes >= 10000 ? 3 : 9;
                for (int i = 0; i < essaisLitteraux; ++i)
                    litteral << validerLitteral(*q.dc, 100 + i);
                q.dc->creerIndex();
            }

            const double m = mediane(rapide), h = mediane(sansDisque), l = mediane(litteral);
            std::printf("%7d %7s %11.2f %11.2f %13.2f %13.2f %13s %9s\n", lignes, phases ? "oui" : "non", m,
                        *std::max_element(rapide.begin(), rapide.end()), h, m - h,
                        litteral.isEmpty() ? "-" : qPrintable(QString::number(l, 'f', 1)),
                        memoire.crete < 0 ? "" : qPrintable(QStringLiteral("%1 Mo").arg(memoire.crete, 0, 'f', 1)));
            std::printf("%17s %s ; recalcul complet (commandes de structure) : 003+004 %.2f ms, Recalcul et retour à la "
                        "grille %.2f ms, relecture de toute la grille seule %.2f ms\n"
                        "%17s lecture des totaux du panneau (ResumeDevis::lire) %.2f ms\n",
                        "", qPrintable(q.composition()), d.ecrire, d.recalcul, d.rafraichir, "", d.totaux);
            if (memoire.crete >= 0)
                std::printf("%17s rattachement avec la grille : %.0f ms (objectif 1 000 ms à 100 000 lignes) ; mémoire "
                            "résidente : %.1f Mo une fois le devis attaché, %.1f Mo après 20 validations (objectif 150 Mo) ;\n"
                            "%17s première validation après le rattachement : %.2f ms (sommes des lots %s)\n",
                            "", memoire.ms, memoire.attache, memoire.fin, "", memoire.premiere,
                            memoire.sommesGardees ? "reprises du fichier gardé" : "inconnues : recalcul complet");
            if (!q.dialogs.errors().isEmpty())
                std::printf("  messages inattendus : %s\n", qPrintable(q.dialogs.texts(Dialogs::Kind::Error).join(QLatin1String(" | "))));
            q.dialogs.clear();
            std::fflush(stdout);
            mesurerCommandes(q, phases, lignes);   // last: they change the quote
        }
    }
    for (int lignes : tailles) {
        if (lignes != 1000 && lignes != 10000 && lignes != 100000 && !devisPrixSeul)
            continue;
        Quote q(true, lignes);
        const DevisPrix d = mesurerDevisPrix(q, 11);
        std::printf("\ndevis prix, processus entier, devis de %d lignes avec phases (%s) :\n"
                    "  un article : %.1f ms (médiane de 11 ; objectif 40 ms) ; tout le bordereau (%d lignes) : %.1f ms\n",
                    lignes, qPrintable(q.composition()), d.un, d.lignes, d.tous);
        if (!d.erreur.isEmpty())
            std::printf("  erreur : %s\n", qPrintable(d.erreur));
    }
    std::printf("\ndémarrage du moteur et de la session : %.1f ms (médiane de 11)\n", mesurerDemarrage());
    std::printf("\nMédianes sur 41 validations (21 à partir de 32 000 lignes), et autant sans attendre le disque ; "
                "littéral : médiane de 9 et 3 exécutions.\n"
                "Commandes : médianes de 9 (5 à partir de 32 000 lignes), en tête et leurs annulations de 3, la "
                "suppression d'une variante de 3, l'annulation de la suppression d'une variante et la suppression des "
                "prix d'une seule.\n"
                "Mémoire : crête (ru_maxrss) d'un processus qui attache le devis avec sa grille et le chiffre 20 fois.\n"
                "Crête de ce banc : %.1f Mo\n", crete());
    return 0;
}
