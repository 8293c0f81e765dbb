// Spreadsheet import and write-back benchmark: a workbook of 5,000 articles (100 chapters, a
// description every tenth article) written by openpyxl, imported in this process (reading,
// analysis, writing, attachment: median of five) and by `devis importer` as a whole process,
// beside LibreOffice's time to convert the same file to .ods; then, in each format (.ods,
// .xls and .csv converted by LibreOffice), every article priced and the priced spreadsheet
// written back (median of five). Prints figures; asserts nothing.
//
//   bench_dpgf          5,000 articles
//   bench_dpgf 20000    another count
#include "DevisAttache.h"
#include "LecteursClasseur.h"
#include "Processus.h"
#include "dpgf/ExportDpgf.h"
#include "dpgf/ImportDpgf.h"
#include "quote/ChangementQuantitePrix.h"
#include "quote/DevisCourant.h"
#include "quote/RorUzo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Takes its list by value, so sorting leaves the caller's order alone. The list must not be empty:
// at(0) on an empty list is out of range. Five times give index 2, the true middle; an even count
// gives the upper of the two middle values.
double mediane(QList<double> temps)
{
    std::sort(temps.begin(), temps.end());
    return temps.at(temps.size() / 2);
}

// Every article of the imported quote at 12.34, then the priced spreadsheet written five times.
void exporter(DevisAttache& da, const QString& fichier, const QString& dossier)
{
    // The exporter below receives only the quote and a destination, so this very file has to be
    // imported first. A refusal drops this format alone and the caller goes on with the next.
    if (Dpgf::importer(*da.dc, fichier, {}, true).issue != Dpgf::Resultat::Issue::Importe) {
        std::printf("%s : import non fait\n", qPrintable(QFileInfo(fichier).suffix()));
        return;
    }
    std::unique_ptr<EdbQuery> q = da.dc->requete(
        QStringLiteral("SELECT MetreA FROM %1 WHERE Ref = 'A'").arg(quoteIdentifier(da.dc->Dir.Devis().table)));
    q->open();
    // The keys are all collected before the first write, so the query is not being walked while
    // the table it reads changes.
    QVariantList metres;
    for (q->first(); !q->eof(); q->next())
        metres << q->value(QStringLiteral("MetreA"));
    for (const QVariant& m : std::as_const(metres))
        ecrireQuantitePrix(*da.dc, m, *Decimal::lire(u"12.34"), std::nullopt, QVariant());
    // One recalculation after all the prices, not one per article: with 5,000 articles,
    // recalculating inside the loop would run it 5,000 times. It stays outside the timed part.
    da.dc->Recalcul();
    QList<double> temps;
    int prix = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        // The output takes the suffix of the imported file, "chiffre.ods" for an .ods, so formats
        // do not overwrite each other. The five runs of one format share the same path.
        prix = Dpgf::exporter(*da.dc, dossier + QStringLiteral("/chiffre.") + QFileInfo(fichier).suffix()).prix;
        temps.append(t.nsecsElapsed() / 1e6);
    }
    std::printf("Export .%s, %d prix reportés : médiane %.0f ms\n", qPrintable(QFileInfo(fichier).suffix()), prix, mediane(temps));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0, which is passed on as the count.
    const int articles = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    QTemporaryDir tmp;
    const QString fichier = tmp.filePath(QStringLiteral("grand.xlsx"));
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    const Sortie s = lancer(python, {QStringLiteral(ZAV_SOURCE_DIR "/tests/support/ecrire_dpgf.py"), QStringLiteral("grand"), fichier,
                                     QString::number(articles)},
                            600000);
    if (s.code != 0) {
        std::fprintf(stderr, "Le classeur n'a pas pu être écrit (python3-openpyxl ?) : %s\n", qPrintable(s.erreurs));
        return 1;
    }
    std::printf("Classeur de %d articles : %.1f Ko\n", articles, double(QFileInfo(fichier).size()) / 1024.0);

    {
        // The phases apart: where the time goes.
        QElapsedTimer t;
        // One clock runs through the three phases and each later phase is found by subtraction:
        // readings of 100, 130 and 180 ms give 100, 30 and 50. These are single runs, not medians.
        t.start();
        const Dpgf::Classeur c = Dpgf::lireClasseur(fichier);
        const double lecture = t.nsecsElapsed() / 1e6;
        const Dpgf::Tableau tableau = Dpgf::trouverTableau(c);
        const double recherche = t.nsecsElapsed() / 1e6 - lecture;
        const Dpgf::Analyse a = Dpgf::analyser(c, tableau);
        const double analyse = t.nsecsElapsed() / 1e6 - lecture - recherche;
        std::printf("Lecture du classeur : %.0f ms ; tableau : %.0f ms ; analyse de %lld lignes : %.0f ms\n", lecture, recherche,
                    qint64(a.lignes.size()), analyse);
    }

    QList<double> temps;
    // Built once, outside the timings, and shared by the five imports and then by the exports at
    // the end.
    DevisAttache da;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        const Dpgf::Resultat r = Dpgf::importer(*da.dc, fichier, {}, true);
        temps.append(t.nsecsElapsed() / 1e6);
        if (r.issue != Dpgf::Resultat::Issue::Importe) {
            std::fprintf(stderr, "Import non fait\n");
            return 1;
        }
    }
    std::printf("Import dans le processus (lecture, analyse, écriture, rattachement) : médiane %.0f ms\n", mediane(temps));

    QTemporaryDir poste;
    const OutilDevis outil(poste.filePath(QStringLiteral("prog")));
    // Installing is not timed. If the tool is not ready or the installation fails, this figure is
    // simply left out and the benchmark continues.
    if (outil.pret() && outil.lancer({QStringLiteral("installer"), poste.filePath(QStringLiteral("ZAV_ENT"))}).code == 0) {
        QElapsedTimer t;
        t.start();
        const Sortie i = outil.lancer({QStringLiteral("importer"), fichier}, 600000);
        // The exit code is printed beside the time because a failed run also yields a duration.
        std::printf("devis importer (processus entier) : %.0f ms, code %d\n", t.nsecsElapsed() / 1e6, i.code);
    }
    // The original .xlsx heads the list, so its export is measured even without LibreOffice.
    QStringList formats{fichier};
    if (LecteursClasseur::libreOfficeInstalle()) {
        QElapsedTimer t;
        t.start();
        const QString ods = LecteursClasseur::convertir(fichier, QStringLiteral("ods"), tmp.filePath(QStringLiteral("lo")));
        // The clock is read here, before the .xls and .csv conversions, so the figure covers .ods
        // alone.
        std::printf("LibreOffice, conversion du même fichier en .ods : %.0f ms%s\n", t.nsecsElapsed() / 1e6,
                    ods.isEmpty() ? " (échec)" : "");
        formats << ods << LecteursClasseur::convertir(fichier, QStringLiteral("xls"), tmp.filePath(QStringLiteral("lo")))
                << LecteursClasseur::convertir(fichier, QStringLiteral("csv"), tmp.filePath(QStringLiteral("lo")));
    } else {
        std::printf("LibreOffice absent : pas de comparaison, export du seul .xlsx\n");
    }
    for (const QString& f : std::as_const(formats)) {
        // A conversion that failed left an empty path in the list; it is skipped here.
        if (!f.isEmpty())
            exporter(da, f, tmp.path());
    }
    return 0;
}
