// Printing benchmark: `devis imprimer` as whole processes, as a user runs it, on generated
// quotes of 5,000 and 30,000 rows with descriptions: to "Devis.xls", to ".xlsx" and to PDF.
// Prints the median of a few runs; asserts nothing.
//
//   bench_impression             both sizes
//   bench_impression 30000       one size
#include "../tests/support/DevisGenere.h"
#include "../tests/support/TestDialogs.cpp"
#include "../tests/support/TestInstall.cpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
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
Mesure imprimer(const TestInstall& inst, const QString& fichier, int fois)
{
    Mesure m;
    QList<double> temps;
    for (int i = 0; i < fois; ++i) {
        QProcess p;
        QElapsedTimer chrono;
        chrono.start();
        p.start(inst.prog() + QStringLiteral("/devis"), {QStringLiteral("imprimer"), QStringLiteral("--sortie"), fichier});
        p.waitForFinished(-1);
        temps << chrono.nsecsElapsed() / 1e6;
        if (p.exitCode() != 0)
            m.erreur = QString::fromUtf8(p.readAllStandardError());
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
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/devis"), inst.prog() + QStringLiteral("/devis"));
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
            const Mesure m = imprimer(inst, fichier, 5);
            if (!m.erreur.isEmpty())
                std::printf("  %-5s échec : %s\n", extension, qPrintable(m.erreur));
            else
                std::printf("  %-5s %8.0f ms   %8.0f Ko\n", extension, m.ms, m.octets / 1024.0);
        }
    }
    return 0;
}
