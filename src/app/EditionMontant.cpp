#include "app/EditionMontant.h"

#include "util/Decimal.h"
#include "util/Fonctions_Orvane.h"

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

double EditionMontant::valeur() const
{
    QString t = text();
    t.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
    return arrondiDecimal(ValeurNumerique(t), m_decimales);
}

void EditionMontant::setValeur(const QVariant& v)
{
    const double x = v.isNull() ? 0.0 : arrondiDecimal(v.toDouble(), m_decimales);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    setText(locale.toString(x, 'f', m_decimales));
}
