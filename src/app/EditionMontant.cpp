/*
 * Converts both ways between typed text and an exact Decimal: reading strips the blanks, parses
 * and rounds, writing formats with the edit's own number of decimals.
 */
#include "app/EditionMontant.h"

#include <QLocale>
#include <QRegularExpressionValidator>

EditionMontant::EditionMontant(const QString& nom, int decimales, QWidget* parent)
    : QLineEdit(parent), m_decimales(decimales)
{
    setObjectName(nom);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Digits, one sign, blanks of thousands and either decimal separator.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9 \\x{00A0}\\x{202F}]*([.,][0-9]*)?")), this));
    setValeur(0);
}

Decimal EditionMontant::valeur() const
{
    QString t = text();
    // The three blanks the validator admits: "1 234,5" is parsed as "1234,5".
    t.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
    return Decimal::lire(t).value_or(Decimal()).arrondi(m_decimales);
}

void EditionMontant::setValeur(const QVariant& v)
{
    // A null variant, or a double without a Decimal equivalent, shows as zero.
    setValeur(v.isNull() ? Decimal() : Decimal::depuisDouble(v.toDouble()).value_or(Decimal()));
}

void EditionMontant::setValeur(const Decimal& x)
{
    setText(x.texte(m_decimales).replace(QLatin1Char('.'), QLocale().decimalPoint()));
}
