#pragma once
// Qt's own texts (file choice, input box, standard buttons) in the user's language, from the
// translations that Qt installs beside itself.
class QLocale;
class QTranslator;

namespace TraductionsQt {

// Loads Qt's translations ("qtbase") for `langue` and installs them in the application, which
// owns them; nullptr when Qt has none for that language.
QTranslator* installer(const QLocale& langue);

}  // namespace TraductionsQt
