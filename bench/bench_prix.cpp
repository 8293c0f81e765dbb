// Pricing benchmark: the whole validation of the quantity and price tool bar (both
// statements, Recalcul, the grid query's refresh and the move to the next article) on
// generated quotes of 1,000, 10,000 and 32,000 rows, with and without phases, against the
// same validation with the row-by-row recalculation; then, at 10,000 rows with phases,
// `devis prix` as whole processes (one article, the whole price list) and the start of the
// engine and its session. Prints figures; asserts nothing.
//
//   bench_prix                 every size
//   bench_prix 10000           one size
//   bench_prix --attache       (internal) attaches the quote of the installation whose
//                              program folder it reads on its standard input, prices it
//                              and prints its memory
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "Fichiers.h"
#include "Processus.h"
#include "platform/ProgramFile.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/Disponibilite.h"
#include "quote/ResumeDevis.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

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
    dc.ouvrirDevisCourant();
    const double attache = statut("VmRSS:");
    allerAuPremierArticle(dc);
    for (int i = 0; i < 20; ++i)
        valider(dc, i);
    std::printf("%.1f %.1f %.1f\n", crete(), attache, statut("VmRSS:"));
    return dialogs.errors().isEmpty() ? 0 : 1;
}

struct Memoire {
    double crete = -1, attache = -1, fin = -1;
};

Memoire mesurerMemoire(QProcess& sonde, const Quote& q)
{
    sonde.write(q.inst.prog().toUtf8() + '\n');
    sonde.closeWriteChannel();
    sonde.waitForFinished(-1);
    const QList<QByteArray> v = sonde.readAllStandardOutput().trimmed().split(' ');
    if (sonde.exitCode() != 0 || v.size() != 3)
        return {};
    return {v.at(0).toDouble(), v.at(1).toDouble(), v.at(2).toDouble()};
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
    for (int i = 0; i < qMax(1, fois / 3); ++i)
        touss << lancer(tous);
    r.un = mediane(uns);
    r.tous = mediane(touss);
    return r;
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

    QList<int> tailles = {1000, 10000, 32000};
    if (!args.isEmpty())
        tailles = {args.first().toInt()};
    QProcess sondes[2];   // without, with phases
    if (tailles.contains(32000))
        for (QProcess& sonde : sondes)
            sonde.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--attache")});

    std::printf("Banc du chiffrage : validation complète (003, 004, Recalcul, rafraîchissement de la grille, "
                "article suivant)\n%s, %d coeurs, %s\n\n",
                qPrintable(QSysInfo::prettyProductName()), QThread::idealThreadCount(),
                qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)));
    std::printf("%7s %7s %11s %11s %13s %9s %9s\n", "lignes", "phases", "valid. ms", "max ms", "littéral ms", "rapport",
                "mémoire");
    for (int lignes : tailles) {
        for (bool phases : {false, true}) {
            Quote q(phases, lignes);
            QList<double> rapide, litteral;
            const int essais = lignes >= 32000 ? 21 : 41;
            valider(*q.dc, 0);   // the indexes are made by the first run
            for (int i = 1; i <= essais; ++i)
                rapide << valider(*q.dc, i);
            const Detail d = detailler(*q.dc);
            const Memoire memoire = lignes >= 32000 ? mesurerMemoire(sondes[phases], q) : Memoire();

            // The row-by-row algorithm as it would find the quote: without the indexes.
            const QString schema = quoteIdentifier(q.dc->schemaTable());
            for (const char* index : {"D2_MetreA_Lot", "D2_Lot", "D2_Ref"})
                q.dc->connexion().exec(QStringLiteral("DROP INDEX IF EXISTS %1.\"%2\"").arg(schema, QLatin1String(index)));
            const int essaisLitteraux = lignes >= 32000 ? 1 : lignes >= 10000 ? 3 : 9;
            for (int i = 0; i < essaisLitteraux; ++i)
                litteral << validerLitteral(*q.dc, 100 + i);

            const double m = mediane(rapide), l = mediane(litteral);
            std::printf("%7d %7s %11.2f %11.2f %13.1f %8.0fx %9s\n", lignes, phases ? "oui" : "non", m,
                        *std::max_element(rapide.begin(), rapide.end()), l, l / m,
                        memoire.crete < 0 ? "" : qPrintable(QStringLiteral("%1 Mo").arg(memoire.crete, 0, 'f', 1)));
            std::printf("%15s %s ; dont 003+004 %.2f ms, Recalcul et retour à la grille %.2f ms, rafraîchissement seul %.2f ms\n"
                        "%15s lecture des totaux du panneau (ResumeDevis::lire) %.2f ms\n",
                        "", qPrintable(q.composition()), d.ecrire, d.recalcul, d.rafraichir, "", d.totaux);
            if (memoire.crete >= 0)
                std::printf("%15s mémoire résidente : %.1f Mo une fois le devis attaché, %.1f Mo après 20 validations\n", "",
                            memoire.attache, memoire.fin);
            std::fflush(stdout);
            if (!q.dialogs.errors().isEmpty())
                std::printf("  messages inattendus : %s\n", qPrintable(q.dialogs.texts(Dialogs::Kind::Error).join(QLatin1String(" | "))));
        }
    }
    if (tailles.contains(10000)) {
        Quote q(true, 10000);
        const DevisPrix d = mesurerDevisPrix(q, 11);
        std::printf("\ndevis prix, processus entier, devis de 10 000 lignes avec phases (%s) :\n"
                    "  un article : %.1f ms (médiane de 11) ; tout le bordereau (%d lignes) : %.1f ms (médiane de 3)\n"
                    "  démarrage du moteur et de la session : %.1f ms (médiane de 11)\n",
                    qPrintable(q.composition()), d.un, d.lignes, d.tous, mesurerDemarrage());
        if (!d.erreur.isEmpty())
            std::printf("  erreur : %s\n", qPrintable(d.erreur));
    }
    std::printf("\nMédianes sur 41 validations (21 à 32 000 lignes) ; littéral : médiane de 9, 3 et 1 exécutions.\n"
                "Mémoire : crête (ru_maxrss) d'un processus qui attache le devis et le chiffre 20 fois.\n"
                "Crête de ce banc : %.1f Mo\n", crete());
    return 0;
}
