#pragma once
// The commands' dialogs in a terminal: errors on standard error, notices on standard
// output; questions take the answer given on the command line, and no answer is an error
// (a command must never guess what the user would have said).
#include "platform/Dialogs.h"

#include <QList>
#include <optional>

namespace devis {

class TerminalDialogs : public Dialogs {
public:
    // The answer to every question; nullopt: a question is refused and reported.
    std::optional<bool> reponseAuxQuestions;
    // The file that a file choice returns; nullopt: cancelled.
    std::optional<QString> fichierChoisi;

    int erreurs = 0;   // error boxes shown
    int questionsSansReponse = 0;

    void error(const QString& text) override;
    bool question(const QString& text) override;
    void information(const QString& text) override;
    std::optional<QString> input(const QString& caption, const QString& prompt, const QString& value) override;
    std::optional<QString> chooseFile(const FileRequest& request) override;
};

}  // namespace devis
