/*
 * Loads Qt's own catalogue for a language, trying names such as qtbase_fr, and installs it in the
 * running application.
 */
#include "app/TraductionsQt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace TraductionsQt {

QTranslator* installer(const QLocale& langue)
{
    // The application is the parent and deletes it at its own end; a translator that fails to load
    // or install is deleted below.
    auto* traduction = new QTranslator(QCoreApplication::instance());
    if (!traduction->load(langue, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(traduction)) {
        delete traduction;
        return nullptr;
    }
    return traduction;
}

}  // namespace TraductionsQt
