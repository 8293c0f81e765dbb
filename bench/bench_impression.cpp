// Printing benchmark: `devis imprimer` as whole processes, as a user runs it, on generated
// quotes of 5,000 and 30,000 rows with descriptions: to "Devis.xls", to ".xlsx" and to PDF.
// Prints the median of a few runs; asserts nothing.
//
//   bench_impression             both sizes
//   bench_impression 30000       one size
#include "DevisGenere.h"
#include "Processus.h"
#include "TestInstall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>

using namespace DevisGenere;

namespace {

double mediane(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

struct Mesure {
    double ms = 0;
    qint64 octets = 0;
    QString erreur;
};

// `devis imprimer --sortie <fichier>` on the installation's current quote: median of `fois` runs.
Mesure imprimer(const OutilDevis& devis, const QString& fichier, int fois)
{
    Mesure m;
    QList<double> temps;
    for (int i = 0; i < fois; ++i) {
        QElapsedTimer chrono;
        chrono.start();
        const Sortie s = devis.lancer({QStringLiteral("imprimer"), QStringLiteral("--sortie"), fichier}, -1);
        temps << chrono.nsecsElapsed() / 1e6;
        if (s.code != 0)
            m.erreur = s.erreurs;
    }
    m.ms = mediane(temps);
    m.octets = QFileInfo(fichier).size();
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> tailles = {5000, 30000};
    if (argc > 1)
        tailles = {QByteArray(argv[1]).toInt()};
    std::printf("Impression du devis (devis imprimer, processus entier, médiane de 5 passages)\n");
    std::printf("Machine : %s, %d cœurs\n\n", qPrintable(QSysInfo::prettyProductName()), QThread::idealThreadCount());
    for (int n : tailles) {
        TestInstall inst;
        const QString dossier = inst.ajouterDevisExemple(false);
        {
            EdbDatabase base(nullptr);
            base.connectFolder(dossier, EngineSettings::defaults().signature);
            ecrire(base.connection(), Generateur(quint32(n)).grand(false, n));
        }
        const OutilDevis devis(inst.prog());
        int descriptions = 0;
        {
            EdbDatabase base(nullptr);
            base.connectFolder(dossier, EngineSettings::defaults().signature);
            EdbQuery q;
            q.setConnection(&base.connection());
            q.setSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Desc IS NOT NULL AND Desc <> ''").arg(t));
            q.open();
            descriptions = q.valueAt(0, 0).toInt();
        }
        std::printf("%d lignes (%d descriptifs) :\n", n, descriptions);
        for (const char* extension : {"xls", "xlsx", "pdf"}) {
            const QString fichier = inst.racine() + QStringLiteral("/Devis.") + QLatin1String(extension);
            const Mesure m = imprimer(devis, fichier, 5);
            if (!m.erreur.isEmpty())
                std::printf("  %-5s échec : %s\n", extension, qPrintable(m.erreur));
            else
                std::printf("  %-5s %8.0f ms   %8.0f Ko\n", extension, m.ms, m.octets / 1024.0);
        }
    }
    return 0;
}
