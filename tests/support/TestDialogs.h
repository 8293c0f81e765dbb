#pragma once
#include "platform/Dialogs.h"
#include <QList>
#include <QQueue>
#include <QVariant>

// Dialogs double: answers come from queues filled by the test, every message is recorded.
// A question, input or file choice that finds its queue empty fails the running test, naming
// it: each exchange a command has with the user is one the test expects.
class TestDialogs : public Dialogs {
public:
    struct Message {
        Kind kind;
        QString title;
        QString text;
    };

    QList<Message> messages;
    QQueue<bool> questionAnswers;
    // Set, the answer to every question the queue leaves unanswered, for a test that asks
    // many on purpose (true: "Oui").
    std::optional<bool> reponseParDefaut;
    QQueue<std::optional<QString>> inputAnswers;     // nullopt: cancelled
    QQueue<std::optional<QString>> fileAnswers;      // nullopt: cancelled
    QList<FileRequest> fileRequests;

    // An answer left in a queue fails the running test: the exchange it was meant for never
    // came, so the test did not go where it says.
    ~TestDialogs() override;

    void error(const QString& text) override;
    bool question(const QString& text) override;
    void information(const QString& text) override;
    std::optional<QString> input(const QString& caption, const QString& prompt, const QString& value) override;
    std::optional<QString> chooseFile(const FileRequest& request) override;

    QStringList texts(Kind kind) const;
    QStringList errors() const { return texts(Kind::Error); }
    void clear();
};
