/*
 * Plays the user's part in a test: an exchange is first recorded in `messages`, then answered from
 * the front of the queue for its kind. With that queue empty, a question falls back on
 * `reponseParDefaut`; an exchange still unanswered fails the test through sansReponse and counts
 * as cancelled. The destructor checks the opposite case, answers that no exchange took. A test
 * therefore fills the queues before the code that asks, in the order of its exchanges.
 */
#include "TestDialogs.h"

#include <QTest>

namespace {

// The running test fails, naming the exchange; the program goes on as if it was cancelled
// ("Non" for a question), so that the rest of the test still runs and reports.
void sansReponse(const char* genre, const QString& texte)
{
    const QByteArray message = QStringLiteral("%1 sans réponse prévue : « %2 »").arg(QLatin1String(genre), texte).toUtf8();
    // The location reported is this line, not the test's, so the text has to identify the
    // exchange.
    QTest::qFail(message.constData(), __FILE__, __LINE__);
}

} // namespace

TestDialogs::~TestDialogs()
{
    // Outside a test function there is no test to fail; after a failure, leftover answers may just
    // follow from it.
    if (!QTest::currentTestFunction() || QTest::currentTestFailed())
        return;
    if (questionAnswers.isEmpty() && inputAnswers.isEmpty() && fileAnswers.isEmpty())
        return;
    const QByteArray message = QStringLiteral("Réponses préparées mais jamais demandées : %1 question(s), %2 saisie(s), "
                                              "%3 choix de fichier")
                                   .arg(questionAnswers.size()).arg(inputAnswers.size()).arg(fileAnswers.size())
                                   .toUtf8();
    QTest::qFail(message.constData(), __FILE__, __LINE__);
}

void TestDialogs::error(const QString& text)
{
    messages.append({Kind::Error, title(Kind::Error), text});
}

bool TestDialogs::question(const QString& text)
{
    messages.append({Kind::Question, title(Kind::Question), text});
    if (!questionAnswers.isEmpty())
        return questionAnswers.dequeue();
    // Tests that a default is set, not its value: a default of false answers "Non" without
    // failing.
    if (reponseParDefaut)
        return *reponseParDefaut;
    sansReponse("Question", text);
    return false;
}

void TestDialogs::information(const QString& text)
{
    messages.append({Kind::Information, title(Kind::Information), text});
}

std::optional<QString> TestDialogs::input(const QString& caption, const QString& prompt, const QString&)
{
    messages.append({Kind::Input, caption, prompt});
    // A queued nullopt is a cancellation the test expects, returned without a failure.
    if (!inputAnswers.isEmpty())
        return inputAnswers.dequeue();
    sansReponse("Saisie", caption + QStringLiteral(" / ") + prompt);
    return std::nullopt;
}

std::optional<QString> TestDialogs::chooseFile(const FileRequest& request)
{
    messages.append({Kind::FileChoice, request.title, request.filter});
    fileRequests.append(request);
    if (!fileAnswers.isEmpty())
        return fileAnswers.dequeue();
    sansReponse("Choix de fichier", request.title);
    return std::nullopt;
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
    // Forgets only what was recorded: answers still queued stay, and the destructor still counts
    // them.
    messages.clear();
    fileRequests.clear();
}
