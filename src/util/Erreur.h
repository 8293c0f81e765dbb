#pragma once
// The one base of the program's failures: a French message that says what is wrong, for the
// error boxes. Each part throws its own kind (EngineError, ZipError, ErreurClasseur...), so
// that a caller catches what it can answer and a handler that shows any failure catches this.
#include <QString>
#include <stdexcept>

class ErreurZav : public std::runtime_error {
public:
    explicit ErreurZav(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
