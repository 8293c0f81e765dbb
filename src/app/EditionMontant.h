#pragma once
// A number edit with a fixed number of decimals, right-aligned: the user types with a comma
// or a dot, the value is read as the program reads every typed number.
#include "util/Decimal.h"

#include <QLineEdit>

class EditionMontant : public QLineEdit {
    Q_OBJECT
public:
    EditionMontant(const QString& nom, int decimales, QWidget* parent);

    int decimales() const { return m_decimales; }
    // The typed value, exact, rounded to the edit's decimals (0 when empty or unreadable).
    Decimal valeur() const;
    // Shows the value with the edit's decimals and the user's decimal separator.
    void setValeur(const QVariant& valeur);
    void setValeur(const Decimal& valeur);

private:
    int m_decimales;
};
