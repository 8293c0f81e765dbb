// Printing benchmark: `devis imprimer` as whole processes, as a user runs it, on generated
// quotes of 5,000 and 30,000 rows with descriptions: to "Devis.xls", to ".xlsx" and to PDF,
// each beside LibreOffice turning the same sheet (the Devis.xls written) into a PDF. Prints
// the median time of a few runs and the largest peak memory of the process; asserts nothing.
//
//   bench_impression             both sizes
//   bench_impression 30000       one size
//   bench_impression 30000 --avant AUTRE/devis-complet
//                                the same prints by another build of the tool (the one before a
//                                change; its devis-complet, which prints by itself), run in turn
//                                with this one's devis-complet so that both meet the same minutes
//                                of a machine whose speed changes; no LibreOffice
#include "DevisGenere.h"
#include "Processus.h"
#include "TestInstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace DevisGenere;

namespace {

double mediane(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

struct Mesure {
    double ms = 0;
    double cpuMs = 0;   // user and system: what a busy machine does not inflate much
    long picKo = 0;     // the process's peak resident memory, its children included
    long defauts = 0;   // page faults (minor and major): dear on a virtual machine
    bool ok = true;
};

// One run of a program, its outputs thrown away: its time, and its processor time and peak
// memory as the system counted them for that process alone (wait4), which a QProcess does
// not give.
Mesure executer(const QString& programme, const QStringList& arguments)
{
    QList<QByteArray> octets{QFile::encodeName(programme)};
    for (const QString& a : arguments)
        octets << a.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& o : octets)
        argv.push_back(o.data());
    argv.push_back(nullptr);
    QElapsedTimer chrono;
    chrono.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int nul = open("/dev/null", O_WRONLY);
        dup2(nul, 1);
        dup2(nul, 2);
        execv(argv.front(), argv.data());
        _exit(127);
    }
    int statut = 0;
    rusage usage{};
    Mesure m;
    if (pid < 0 || wait4(pid, &statut, 0, &usage) != pid)
        return Mesure{0, 0, 0, 0, false};
    m.ms = chrono.nsecsElapsed() / 1e6;
    m.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    m.picKo = usage.ru_maxrss;
    m.defauts = usage.ru_minflt + usage.ru_majflt;
    m.ok = WIFEXITED(statut) && WEXITSTATUS(statut) == 0;
    return m;
}

// Median time and largest peak of `fois` runs of each program, run in turn.
QList<Mesure> mesurer(const QStringList& programmes, const QStringList& arguments, int fois)
{
    QList<Mesure> r(programmes.size());
    QList<QList<double>> temps(programmes.size()), cpu(programmes.size()), defauts(programmes.size());
    for (int i = 0; i < fois; ++i) {
        for (qsizetype p = 0; p < programmes.size(); ++p) {
            const Mesure m = executer(programmes.at(p), arguments);
            temps[p] << m.ms;
            cpu[p] << m.cpuMs;
            defauts[p] << double(m.defauts);
            r[p].picKo = std::max(r[p].picKo, m.picKo);
            r[p].ok = r[p].ok && m.ok;
        }
    }
    for (qsizetype p = 0; p < programmes.size(); ++p) {
        r[p].ms = mediane(temps[p]);
        r[p].cpuMs = mediane(cpu[p]);
        r[p].defauts = long(mediane(defauts[p]));
    }
    return r;
}

Mesure mesurer(const QString& programme, const QStringList& arguments, int fois)
{
    return mesurer(QStringList{programme}, arguments, fois).first();
}

void afficher(const char* quoi, const Mesure& m, const QString& fichier)
{
    if (!m.ok)
        std::printf("  %-30s échec\n", quoi);
    else if (fichier.isEmpty())
        std::printf("  %-30s %7.0f ms (processeur %6.0f ms)   pic %4ld Mo   %6ld défauts de page\n", quoi, m.ms, m.cpuMs,
                    m.picKo / 1024, m.defauts);
    else
        std::printf("  %-30s %7.0f ms (processeur %6.0f ms)   pic %4ld Mo   %6ld défauts de page   %6.0f Ko\n", quoi, m.ms,
                    m.cpuMs, m.picKo / 1024, m.defauts, QFileInfo(fichier).size() / 1024.0);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> tailles = {5000, 30000};
    if (argc > 1)
        tailles = {QByteArray(argv[1]).toInt()};
    QString avant;
    if (argc > 3 && QByteArray(argv[2]) == "--avant")
        avant = QFileInfo(QFile::decodeName(argv[3])).absoluteFilePath();
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    std::printf("Impression du devis (devis imprimer, processus entier, médiane de 5 passages ;\n"
                "LibreOffice : médiane de 3 après un premier passage qui prépare son profil)\n");
    std::printf("Machine : %s, %d cœurs\n\n", qPrintable(QSysInfo::prettyProductName()), QThread::idealThreadCount());
    for (int n : tailles) {
        TestInstall inst;
        const QString dossier = inst.ajouterDevisExemple(false);
        {
            EdbDatabase base(nullptr);
            base.connectFolder(dossier, EngineSettings::defaults().signature);
            ecrire(base.connection(), Generateur(quint32(n)).grand(false, n));
        }
        // The tool reads the settings file beside itself.
        const QString devis = OutilDevis(inst.prog()).programme();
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
        // The other build reads the same settings file, beside it as beside this one.
        const QString autre = inst.prog() + QStringLiteral("/devis-avant");
        if (!avant.isEmpty()) {
            QFile::remove(autre);
            QFile::copy(avant, autre);
        }
        for (const char* extension : {"xls", "xlsx", "pdf"}) {
            const QString fichier = inst.racine() + QStringLiteral("/Devis.") + QLatin1String(extension);
            const QStringList arguments{QStringLiteral("imprimer"), QStringLiteral("--sortie"), fichier};
            if (avant.isEmpty()) {
                afficher(extension, mesurer(devis, arguments, 5), fichier);
                continue;
            }
            // Both as devis-complet: `devis` hands the print to the devis-complet beside it, one
            // process start more that the other build, run directly, would not pay.
            const QList<Mesure> m = mesurer(QStringList{autre, inst.prog() + QStringLiteral("/devis-complet")}, arguments, 5);
            // Both write the same file: its size is the last one's.
            afficher(qPrintable(QStringLiteral("%1 avant").arg(QLatin1String(extension))), m.at(0), QString());
            afficher(qPrintable(QStringLiteral("%1 après").arg(QLatin1String(extension))), m.at(1), fichier);
        }
        if (!avant.isEmpty())
            continue;
        if (soffice.isEmpty()) {
            std::printf("  LibreOffice absent : pas de comparaison\n");
            continue;
        }
        QTemporaryDir profil;
        const QString sortie = inst.racine() + QStringLiteral("/libreoffice");
        const QStringList conversion{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profil.path()).toString(),
                                     QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                     QStringLiteral("--outdir"), sortie, inst.racine() + QStringLiteral("/Devis.xls")};
        executer(soffice, conversion);
        afficher("LibreOffice, Devis.xls → PDF", mesurer(soffice, conversion, 3), sortie + QStringLiteral("/Devis.pdf"));
    }
    return 0;
}
