#pragma once
#include "platform/Dialogs.h"

class QWidget;

// The dialogs of the windows: message boxes with the program's titles and French buttons.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void error(const QString& text) override;
    bool question(const QString& text) override;
    void information(const QString& text) override;
    std::optional<QString> input(const QString& caption, const QString& prompt, const QString& value) override;
    std::optional<QString> chooseFile(const FileRequest& request) override;

private:
    QWidget* m_parent;
    QString m_lastFolder;
};
