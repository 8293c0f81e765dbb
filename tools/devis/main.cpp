// devis: the program's commands without its window, through the same code.
//
// Pricing from the terminal is run often and must answer at once, and loading the spreadsheet
// and PDF libraries took half of its time: this program has only the commands that need none
// of them and hands every other one, with its arguments, to devis-complet beside it.
#include "Commandes.h"

#include <QCoreApplication>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// Replaces this process with devis-complet, which answers with the same output and exit status.
int passerAuProgrammeComplet(char** argv)
{
    char chemin[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", chemin, sizeof chemin - 1);
    std::string complet = n > 0 ? std::string(chemin, static_cast<size_t>(n)) : std::string(argv[0]);
    complet = complet.substr(0, complet.rfind('/') + 1) + "devis-complet";
    execv(complet.c_str(), argv);
    std::fprintf(stderr, "Le programme %s ne peut pas être lancé : %s\n", complet.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || !devis::commande(argv[1]))
        return passerAuProgrammeComplet(argv);
    QCoreApplication app(argc, argv);
    return devis::lancer(app);
}
