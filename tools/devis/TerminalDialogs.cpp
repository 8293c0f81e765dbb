/*
 * Sends the program's dialogs to the terminal's streams, flushing each message at once so that the
 * two outputs keep their order, and counts errors for the commands to test.
 */
#include "TerminalDialogs.h"

#include "Commandes.h"

namespace devis {

void TerminalDialogs::error(const QString& text)
{
    ++erreurs;
    err() << text << "\n";
    err().flush();
}

bool TerminalDialogs::question(const QString& text)
{
    // Tests that an answer was given, not its value: a No returns here uncounted.
    if (reponseAuxQuestions)
        return *reponseAuxQuestions;
    ++questionsSansReponse;
    err() << text << "\n(aucune réponse donnée sur la ligne de commande : Non)\n";
    err().flush();
    return false;
}

void TerminalDialogs::information(const QString& text)
{
    out() << text << "\n";
    out().flush();
}

std::optional<QString> TerminalDialogs::input(const QString&, const QString&, const QString&)
{
    return std::nullopt;
}

std::optional<QString> TerminalDialogs::chooseFile(const FileRequest&)
{
    return fichierChoisi;
}

}  // namespace devis
