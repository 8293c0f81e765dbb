#pragma once
// The devis tool's commands: each file registers its own, so that adding a command never
// touches another one.
#include <QStringList>
#include <QTextStream>

class QCoreApplication;

class DevisCourant;
class TRorUzo;

namespace devis {

class TerminalDialogs;

struct Commande {
    const char* nom;
    const char* usage;   // one line of the usage text, after "devis "
    int (*executer)(QStringList args);
};

// Registers a command at program start (one static object per command file).
struct Inscription {
    explicit Inscription(const Commande& commande);
};

// The command of this name, when this program has it.
const Commande* commande(const char* nom);
// Runs the command the application's arguments name; the usage text when there is none.
int lancer(const QCoreApplication& app);

QTextStream& out();
QTextStream& err();
// Prints the usage text on standard error and returns the exit status 2.
int usage();
// The engine signature of the settings beside the program.
QString signature();
// The program's start-up as far as a command on the current quote needs it: settings,
// engine, the quote attached without reading the grid. False (after saying why) when there is
// no current quote or it could not be attached.
bool attacherDevisCourant(DevisCourant& courant, TerminalDialogs& dialogs);

}  // namespace devis
