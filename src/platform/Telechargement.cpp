/*
 * Builds the download error around its message and hands it back.
 */
#include "platform/Telechargement.h"

ErreurTelechargement::ErreurTelechargement(const QString& m) : std::runtime_error(m.toStdString()), m_message(m) {}

QString ErreurTelechargement::message() const { return m_message; }
