#include "util/Decimal.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TstDecimal : public QObject
{
    Q_OBJECT

private slots:
    void arrondi_data();
    void arrondi();
    void auPair_data();
    void auPair();
    void nonFinis();
};

void TstDecimal::arrondi_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("decimales");
    QTest::addColumn<double>("attendu");
    QTest::addColumn<QString>("texte");

    // Numbers whose binary value lies just below the written half.
    QTest::newRow("2.675") << 2.675 << 2 << 2.68 << "2.68";
    QTest::newRow("0.0165") << 0.0165 << 2 << 0.02 << "0.02";
    QTest::newRow("-2.675") << -2.675 << 2 << -2.68 << "-2.68";
    QTest::newRow("1.005") << 1.005 << 2 << 1.01 << "1.01";
    QTest::newRow("8.325") << 8.325 << 2 << 8.33 << "8.33";
    QTest::newRow("1.0005 a 3") << 1.0005 << 3 << 1.001 << "1.001";
    QTest::newRow("1.45 a 1") << 1.45 << 1 << 1.5 << "1.5";
    // Halves that are exact in binary go away from zero, not to even.
    QTest::newRow("0.125") << 0.125 << 2 << 0.13 << "0.13";
    QTest::newRow("2.5 a 0") << 2.5 << 0 << 3.0 << "3";
    QTest::newRow("-2.5 a 0") << -2.5 << 0 << -3.0 << "-3";
    QTest::newRow("0.5 a 0") << 0.5 << 0 << 1.0 << "1";
    QTest::newRow("juste sous la moitie") << 0.49999999999999994 << 0 << 0.0 << "0";
    QTest::newRow("123456789.125") << 123456789.125 << 2 << 123456789.13 << "123456789.13";
    QTest::newRow("-1000000000000000.5") << -1000000000000000.5 << 0 << -1000000000000001.0
                                         << "-1000000000000001";
    // Float noise of a sum does not survive.
    QTest::newRow("0.1+0.2") << (0.1 + 0.2) << 2 << 0.3 << "0.30";
    // Carries through every digit.
    QTest::newRow("9.995") << 9.995 << 2 << 10.0 << "10.00";
    QTest::newRow("999.9996 a 3") << 999.9996 << 3 << 1000.0 << "1000.000";
    QTest::newRow("0.0096 a 2") << 0.0096 << 2 << 0.01 << "0.01";
    // Exponent forms.
    QTest::newRow("1e-7 a 2") << 1e-7 << 2 << 0.0 << "0.00";
    QTest::newRow("1e-7 a 6") << 1e-7 << 6 << 0.0 << "0.000000";
    QTest::newRow("5e-7 a 6") << 5e-7 << 6 << 0.000001 << "0.000001";
    QTest::newRow("-5e-7 a 6") << -5e-7 << 6 << -0.000001 << "-0.000001";
    QTest::newRow("1.5e-6 a 6") << 1.5e-6 << 6 << 0.000002 << "0.000002";
    QTest::newRow("5e-3 a 2") << 5e-3 << 2 << 0.01 << "0.01";
    QTest::newRow("4.9e-3 a 2") << 4.9e-3 << 2 << 0.0 << "0.00";
    QTest::newRow("1e20") << 1e20 << 2 << 1e20 << "100000000000000000000.00";
    QTest::newRow("1.5e16 a 0") << 1.5e16 << 0 << 1.5e16 << "15000000000000000";
    // Zeros are never negative.
    QTest::newRow("-0.001") << -0.001 << 2 << 0.0 << "0.00";
    QTest::newRow("-0.0") << -0.0 << 2 << 0.0 << "0.00";
    QTest::newRow("-0.4 a 0") << -0.4 << 0 << 0.0 << "0";
    QTest::newRow("-0.005") << -0.005 << 2 << -0.01 << "-0.01";
    // Padding and no-op cases.
    QTest::newRow("0") << 0.0 << 3 << 0.0 << "0.000";
    QTest::newRow("12 a 2") << 12.0 << 2 << 12.0 << "12.00";
    QTest::newRow("1234.5 a 0") << 1234.5 << 0 << 1235.0 << "1235";
    QTest::newRow("1/3 a 6") << (1.0 / 3.0) << 6 << 0.333333 << "0.333333";
    QTest::newRow("2/3 a 6") << (2.0 / 3.0) << 6 << 0.666667 << "0.666667";
    QTest::newRow("deja court") << 0.25 << 6 << 0.25 << "0.250000";
}

void TstDecimal::arrondi()
{
    QFETCH(double, x);
    QFETCH(int, decimales);
    QFETCH(double, attendu);
    QFETCH(QString, texte);

    const double resultat = arrondiDecimal(x, decimales);
    // Exact: the result must be the double nearest to the decimal, as the literal is.
    QVERIFY2(resultat == attendu, qPrintable(QString::number(resultat, 'g', 17)));
    QCOMPARE(std::signbit(resultat), std::signbit(attendu));
    QCOMPARE(texteDecimal(x, decimales), texte);
}

void TstDecimal::auPair_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("decimales");
    QTest::addColumn<double>("attendu");

    QTest::newRow("2.5") << 2.5 << 0 << 2.0;
    QTest::newRow("3.5") << 3.5 << 0 << 4.0;
    QTest::newRow("-2.5") << -2.5 << 0 << -2.0;
    QTest::newRow("0.5") << 0.5 << 0 << 0.0;
    QTest::newRow("0.0000125") << 0.0000125 << 6 << 0.000012;
    QTest::newRow("0.0000135") << 0.0000135 << 6 << 0.000014;
    QTest::newRow("2.665") << 2.665 << 2 << 2.66;
    QTest::newRow("2.675") << 2.675 << 2 << 2.68;
    // Only an exact half is a tie.
    QTest::newRow("2.66501") << 2.66501 << 2 << 2.67;
    QTest::newRow("0.1234567") << 0.1234567 << 6 << 0.123457;
    QTest::newRow("9.9999995") << 9.9999995 << 6 << 10.0;
    QTest::newRow("1e-7") << 1e-7 << 6 << 0.0;
}

void TstDecimal::auPair()
{
    QFETCH(double, x);
    QFETCH(int, decimales);
    QFETCH(double, attendu);

    const double resultat = arrondiDecimalAuPair(x, decimales);
    QVERIFY2(resultat == attendu, qPrintable(QString::number(resultat, 'g', 17)));
    QCOMPARE(std::signbit(resultat), std::signbit(attendu));
}

void TstDecimal::nonFinis()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    QVERIFY(std::isnan(arrondiDecimal(nan, 2)));
    QCOMPARE(arrondiDecimal(inf, 2), inf);
    QCOMPARE(arrondiDecimal(-inf, 0), -inf);
    QVERIFY(std::isnan(arrondiDecimalAuPair(nan, 6)));
    // No decimal form: written as zero.
    QCOMPARE(texteDecimal(nan, 2), QStringLiteral("0.00"));
    QCOMPARE(texteDecimal(inf, 3), QStringLiteral("0.000"));
    QCOMPARE(texteDecimal(-inf, 0), QStringLiteral("0"));

    // The largest double is written in full.
    const QString max = texteDecimal(std::numeric_limits<double>::max(), 0);
    QCOMPARE(max.size(), 309);
    QVERIFY(max.startsWith(QStringLiteral("17976931348623157")));
    QCOMPARE(arrondiDecimal(std::numeric_limits<double>::max(), 2), std::numeric_limits<double>::max());
}

QTEST_GUILESS_MAIN(TstDecimal)
#include "tst_decimal.moc"
