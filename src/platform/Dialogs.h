#pragma once
#include <QString>
#include <QStringList>
#include <optional>

// Every modal exchange with the user goes through this interface, so that the commands
// run without a display: the windows use QtDialogs, the tests a double that queues
// answers and records each message, the devis tool one that prints to the terminal.
class Dialogs {
public:
    enum class Kind { Error, Question, Information, Input, FileChoice };

    struct FileRequest {
        QString title;
        QString filter;          // "Devis archivés|*.zip" as the commands write it
        int filterIndex = 1;
        QString initialFolder;   // empty: the last folder used
        bool enregistrer = false;   // a file to write (its name may be new), not one to open
    };

    virtual ~Dialogs() = default;
    // "Erreur", error icon, one "OK".
    virtual void error(const QString& text) = 0;
    // "Confirmer", question icon, "&Oui" / "&Non": true for Oui.
    virtual bool question(const QString& text) = 0;
    // "Informations", information icon, one "OK".
    virtual void information(const QString& text) = 0;
    // An input box: nullopt when cancelled.
    virtual std::optional<QString> input(const QString& caption, const QString& prompt,
                                         const QString& value) = 0;
    // A file-open choice, or a file to write (FileRequest::enregistrer): nullopt when cancelled.
    virtual std::optional<QString> chooseFile(const FileRequest& request) = 0;

    static QString title(Kind kind);
};

// The failed step's error box: step code (with its trailing blank) followed by the message.
inline QString stepMessage(const QString& stepCode, const QString& message)
{
    return stepCode + message;
}
