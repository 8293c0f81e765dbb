// Spreadsheet import benchmark: a workbook of 5,000 articles (100 chapters, a description
// every tenth article) written by openpyxl, imported in this process (reading, analysis,
// writing, attachment: median of five) and by `devis importer` as a whole process, beside
// LibreOffice's time to convert the same file to .ods. Prints figures; asserts nothing.
//
//   bench_dpgf          5,000 articles
//   bench_dpgf 20000    another count
#include "DevisAttache.h"
#include "LecteursClasseur.h"
#include "Processus.h"
#include "dpgf/ImportDpgf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    std::sort(temps.begin(), temps.end());
    std::printf("Import dans le processus (lecture, analyse, écriture, rattachement) : médiane %.0f ms (min %.0f, max %.0f)\n",
                temps.at(2), temps.first(), temps.last());

    QTemporaryDir poste;
    const OutilDevis outil(poste.filePath(QStringLiteral("prog")));
    if (outil.pret() && outil.lancer({QStringLiteral("installer"), poste.filePath(QStringLiteral("ZAV_ENT"))}).code == 0) {
        QElapsedTimer t;
        t.start();
        const Sortie i = outil.lancer({QStringLiteral("importer"), fichier}, 600000);
        std::printf("devis importer (processus entier) : %.0f ms, code %d\n", t.nsecsElapsed() / 1e6, i.code);
    }
    if (LecteursClasseur::libreOfficeInstalle()) {
        QElapsedTimer t;
        t.start();
        const QString ods = LecteursClasseur::convertir(fichier, QStringLiteral("ods"), tmp.filePath(QStringLiteral("lo")));
        std::printf("LibreOffice, conversion du même fichier en .ods : %.0f ms%s\n", t.nsecsElapsed() / 1e6,
                    ods.isEmpty() ? " (échec)" : "");
    } else {
        std::printf("LibreOffice absent : pas de comparaison\n");
    }
    return 0;
}
