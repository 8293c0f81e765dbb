#include "TestDialogs.h"

void TestDialogs::error(const QString& text)
{
    messages.append({Kind::Error, title(Kind::Error), text});
}

bool TestDialogs::question(const QString& text)
{
    messages.append({Kind::Question, title(Kind::Question), text});
    return questionAnswers.isEmpty() ? reponseParDefaut : questionAnswers.dequeue();
}

void TestDialogs::information(const QString& text)
{
    messages.append({Kind::Information, title(Kind::Information), text});
}

std::optional<QString> TestDialogs::input(const QString& caption, const QString& prompt, const QString&)
{
    messages.append({Kind::Input, caption, prompt});
    return inputAnswers.isEmpty() ? std::nullopt : inputAnswers.dequeue();
}

std::optional<QString> TestDialogs::chooseFile(const FileRequest& request)
{
    messages.append({Kind::FileChoice, request.title, request.filter});
    fileRequests.append(request);
    return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.dequeue();
}

QStringList TestDialogs::texts(Kind kind) const
{
    QStringList out;
    for (const Message& m : messages)
        if (m.kind == kind)
            out.append(m.text);
    return out;
}

void TestDialogs::clear()
{
    messages.clear();
    fileRequests.clear();
}
