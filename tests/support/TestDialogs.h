#pragma once
#include "platform/Dialogs.h"
#include <QList>
#include <QQueue>
#include <QVariant>

// Dialogs double: answers come from queues filled by the test, every message is recorded.
class TestDialogs : public Dialogs {
public:
    struct Message {
        Kind kind;
        QString title;
        QString text;
    };

    QList<Message> messages;
    QQueue<bool> questionAnswers;                    // empty queue: reponseParDefaut
    bool reponseParDefaut = false;                   // "Non"
    QQueue<std::optional<QString>> inputAnswers;     // empty queue: cancelled
    QQueue<std::optional<QString>> fileAnswers;      // empty queue: cancelled
    QList<FileRequest> fileRequests;

    void error(const QString& text) override;
    bool question(const QString& text) override;
    void information(const QString& text) override;
    std::optional<QString> input(const QString& caption, const QString& prompt, const QString& value) override;
    std::optional<QString> chooseFile(const FileRequest& request) override;

    QStringList texts(Kind kind) const;
    QStringList errors() const { return texts(Kind::Error); }
    void clear();
};
