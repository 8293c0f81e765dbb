// devis-complet: every command of the devis tool, with the spreadsheet and PDF libraries that
// printing, packages and price schedules need. `devis` runs it for the commands it does not
// have itself.
#include "Commandes.h"

#include "impression/pdf/ImpressionFichier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <optional>

#include <unistd.h>

namespace devis {

// A print in memory taken in large pages where the system gives them, from one range reserved
// up front that keeps what is freed for a while: a large print touches a hundred megabytes, and
// a fault for each page of 4 KB took a third of its time on a virtual machine. The allocator
// reads these settings from the environment when the process starts, before main: the tool
// starts itself again once with them, then takes them out of the environment so that nothing
// it starts inherits them. A failed start goes on with the usual pages.
void grandesPages(char** argv)
{
    static const char* const reglages[] = {"MIMALLOC_LARGE_OS_PAGES", "MIMALLOC_RESERVE_OS_MEMORY", "ZAV_GRANDES_PAGES"};
    if (qEnvironmentVariableIsSet("ZAV_GRANDES_PAGES")) {
        for (const char* r : reglages)
            unsetenv(r);
        return;
    }
    setenv("MIMALLOC_LARGE_OS_PAGES", "1", 1);
    setenv("MIMALLOC_RESERVE_OS_MEMORY", "512MiB", 1);
    setenv("ZAV_GRANDES_PAGES", "1", 1);
    execv("/proc/self/exe", argv);
    for (const char* r : reglages)
        unsetenv(r);
}

// Whether the command line asks for a print into a PDF: only drawing one takes Qt Gui.
bool impressionPdf(int argc, char** argv)
{
    if (argc < 2 || qstrcmp(argv[1], "imprimer") != 0)
        return false;
    for (int i = 2; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--sortie") == 0)
            return ImpressionFichier::formatDe(QFile::decodeName(argv[i + 1])) == ImpressionFichier::Format::Pdf;
    return false;
}

}  // namespace devis

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "imprimer") == 0)
        devis::grandesPages(argv);
    // A print into a PDF draws it, which takes Qt Gui: on the offscreen platform, so that the
    // tool never needs a display. The other commands, and a print into a workbook, keep to
    // Qt Core: a graphical application costs some twenty milliseconds to start.
    std::optional<QTemporaryDir> dossierExecution;   // outlives the application
    std::unique_ptr<QCoreApplication> app;
    if (devis::impressionPdf(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Outside a desktop session XDG_RUNTIME_DIR is not set: Qt Gui would say so on the
        // error output and fall back to a folder shared by every run. A private one, for this run.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            dossierExecution.emplace(QDir::tempPath() + QStringLiteral("/devis-XXXXXX"));
            if (dossierExecution->isValid())
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dossierExecution->path()));
        }
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return devis::lancer(*app);
}
