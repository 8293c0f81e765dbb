/*
 * Opens a document by starting xdg-open as a detached process, unless setOuvreur has stored a
 * function, which then receives the path instead.
 */
#include "platform/Shell.h"

#include <QProcess>

namespace Shell {

namespace {
std::function<void(const QString&)>& ouvreur()
{
    static std::function<void(const QString&)> f;
    return f;
}
}  // namespace

void ouvrirDocument(const QString& chemin)
{
    if (ouvreur()) {
        ouvreur()(chemin);
        return;
    }
    QProcess::startDetached(QStringLiteral("xdg-open"), {chemin});
}

void setOuvreur(std::function<void(const QString&)> f)
{
    ouvreur() = std::move(f);
}

}  // namespace Shell
