/*
 * Checks decimal rounding, parsing, exact arithmetic and conversion to and from double. Most tests
 * are table driven: a data slot supplies the rows, and its partner runs them and compares both the
 * value and, where there is one, the written text. Two tests use seeded random numbers instead and
 * take Qt's own number formatting and parsing as the reference. The recurring rule is that a
 * double counts as its shortest written decimal, so 2.675 is a true half even though its binary
 * value is not. The remaining tests cover non-finite input and the size limits. No state is shared
 * between tests.
 */
#include "util/Decimal.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

class TstDecimal : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in declaration order. A slot whose name ends in _data is not
    // a test: it fills the rows for the slot of the same name without the suffix, so both names
    // must change together.
    void arrondi_data();
    void arrondi();
    void auPair_data();
    void auPair();
    void nonFinis();
    void lire_data();
    void lire();
    void calculs_data();
    void calculs();
    void formeLaPlusCourte();
    void versLeDoubleLePlusProche();
    void depassement();
};

void TstDecimal::arrondi_data()
{
    // QFETCH looks columns up by name and type, so these must match the fetches in arrondi().
    // attendu is written as a literal because the compiler turns it into the nearest double, which
    // is what the rounding has to return.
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
    // The largest double below 0.5. Adding 0.5 to it gives 1.0 in double arithmetic, so rounding
    // by floor(x + 0.5) would return 1 here instead of 0.
    QTest::newRow("juste sous la moitie") << 0.49999999999999994 << 0 << 0.0 << "0";
    QTest::newRow("123456789.125") << 123456789.125 << 2 << 123456789.13 << "123456789.13";
    QTest::newRow("-1000000000000000.5") << -1000000000000000.5 << 0 << -1000000000000001.0
                                         << "-1000000000000001";
    // Float noise of a sum does not survive.
    QTest::newRow("0.1+0.2") << (0.1 + 0.2) << 2 << 0.3 << "0.30";
    // Carries through every digit.
    QTest::newRow("9.995") << 9.995 << 2 << 10.0 << "10.00";
    // Rounding up the last kept 9 carries into a new integer digit, and the text still shows three
    // decimals.
    QTest::newRow("999.9996 a 3") << 999.9996 << 3 << 1000.0 << "1000.000";
    QTest::newRow("0.0096 a 2") << 0.0096 << 2 << 0.01 << "0.01";
    // Exponent forms.
    QTest::newRow("1e-7 a 2") << 1e-7 << 2 << 0.0 << "0.00";
    QTest::newRow("1e-7 a 6") << 1e-7 << 6 << 0.0 << "0.000000";
    // 5e-7 is exactly half of the sixth decimal place, so it goes up to 0.000001, while 1e-7 above
    // is only a tenth of that place and vanishes.
    QTest::newRow("5e-7 a 6") << 5e-7 << 6 << 0.000001 << "0.000001";
    QTest::newRow("-5e-7 a 6") << -5e-7 << 6 << -0.000001 << "-0.000001";
    QTest::newRow("1.5e-6 a 6") << 1.5e-6 << 6 << 0.000002 << "0.000002";
    QTest::newRow("5e-3 a 2") << 5e-3 << 2 << 0.01 << "0.01";
    QTest::newRow("4.9e-3 a 2") << 4.9e-3 << 2 << 0.0 << "0.00";
    // Beyond the range of a 64-bit integer (about 9.2e18), so scaling by 100 into one would
    // overflow.
    QTest::newRow("1e20") << 1e20 << 2 << 1e20 << "100000000000000000000.00";
    QTest::newRow("1.5e16 a 0") << 1.5e16 << 0 << 1.5e16 << "15000000000000000";
    // Zeros are never negative.
    QTest::newRow("-0.001") << -0.001 << 2 << 0.0 << "0.00";
    QTest::newRow("-0.0") << -0.0 << 2 << 0.0 << "0.00";
    QTest::newRow("-0.4 a 0") << -0.4 << 0 << 0.0 << "0";
    // The sign is dropped only when the result is zero: half a cent rounds to a whole cent here
    // and stays negative.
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
    // == treats 0.0 and -0.0 as equal, so the sign is compared separately. Without this the rows
    // for -0.001 and -0.4 would also accept a negative zero.
    QCOMPARE(std::signbit(resultat), std::signbit(attendu));
    QCOMPARE(texteDecimal(x, decimales), texte);
}

// Halves go to the even neighbour here, unlike arrondi_data(): 2.5 gives 2 and 3.5 gives 4.
void TstDecimal::auPair_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("decimales");
    QTest::addColumn<double>("attendu");

    QTest::newRow("2.5") << 2.5 << 0 << 2.0;
    QTest::newRow("3.5") << 3.5 << 0 << 4.0;
    QTest::newRow("-2.5") << -2.5 << 0 << -2.0;
    QTest::newRow("0.5") << 0.5 << 0 << 0.0;
    // At six decimals this is 12.5 millionths, which goes down to the even 12. The next row is
    // 13.5 millionths and goes up to 14.
    QTest::newRow("0.0000125") << 0.0000125 << 6 << 0.000012;
    QTest::newRow("0.0000135") << 0.0000135 << 6 << 0.000014;
    // 266.5 hundredths gives the even 266, and 267.5 in the next row gives 268. The tie is judged
    // on the written decimal, not on the binary value.
    QTest::newRow("2.665") << 2.665 << 2 << 2.66;
    QTest::newRow("2.675") << 2.675 << 2 << 2.68;
    // Only an exact half is a tie.
    QTest::newRow("2.66501") << 2.66501 << 2 << 2.67;
    QTest::newRow("0.1234567") << 0.1234567 << 6 << 0.123457;
    // 9999999.5 millionths is a tie between an odd and an even number. The even one is 10000000,
    // so the carry runs through every digit up to 10.
    QTest::newRow("9.9999995") << 9.9999995 << 6 << 10.0;
    QTest::newRow("1e-7") << 1e-7 << 6 << 0.0;
}

void TstDecimal::auPair()
{
    QFETCH(double, x);
    QFETCH(int, decimales);
    QFETCH(double, attendu);

    const double resultat = arrondiDecimalAuPair(x, decimales);
    // Compared with == because QCOMPARE on doubles is approximate and would accept a neighbouring
    // double.
    QVERIFY2(resultat == attendu, qPrintable(QString::number(resultat, 'g', 17)));
    QCOMPARE(std::signbit(resultat), std::signbit(attendu));
}

void TstDecimal::nonFinis()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // NaN is not equal to itself, so it needs isnan, whereas the infinities can be compared
    // directly.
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
    // The largest double is about 1.797e308, hence 309 digits before the point. Only the 17
    // leading digits are checked next, which leaves the digits after them open.
    QCOMPARE(max.size(), 309);
    QVERIFY(max.startsWith(QStringLiteral("17976931348623157")));
    QCOMPARE(arrondiDecimal(std::numeric_limits<double>::max(), 2), std::numeric_limits<double>::max());
}

// A number as the contractor types it, or as a file writes it.
void TstDecimal::lire_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("valeur");   // texte(3); empty: refused

    QTest::newRow("virgule") << "12,50" << "12.500";
    QTest::newRow("point") << "12.5" << "12.500";
    QTest::newRow("blancs autour, signe") << " -3 " << "-3.000";
    QTest::newRow("plus") << "+2,5" << "2.500";
    QTest::newRow("milliers") << "1 234,5" << "1234.500";
    QTest::newRow("milliers insecables") << QStringLiteral("1\u00A0234\u202F567") << "1234567.000";
    QTest::newRow("marque au debut") << ",5" << "0.500";
    QTest::newRow("marque a la fin") << "12." << "12.000";
    // The cut to three decimals comes from texte(3) in lire(): 1234.5 thousandths is a half and
    // goes up to 1.235.
    QTest::newRow("trois decimales au plus ici") << "1,2345" << "1.235";
    QTest::newRow("zeros de tete") << "0007" << "7.000";
    // Thirty digits is the longest number in this table that is accepted; the last row adds one
    // digit and is refused.
    QTest::newRow("30 chiffres") << "123456789012345678901234567890" << "123456789012345678901234567890.000";
    QTest::newRow("vide") << "" << "";
    QTest::newRow("signe seul") << "-" << "";
    QTest::newRow("deux marques") << "1,2.3" << "";
    QTest::newRow("lettre") << "12a" << "";
    QTest::newRow("exposant") << "1e3" << "";
    QTest::newRow("deux blancs") << "1  234" << "";
    QTest::newRow("blanc apres la marque") << "1, 5" << "";
    QTest::newRow("blanc de fin de nombre") << "1 ,5" << "";
    QTest::newRow("31 chiffres") << "1234567890123456789012345678901" << "";
}

void TstDecimal::lire()
{
    QFETCH(QString, texte);
    QFETCH(QString, valeur);
    const std::optional<Decimal> d = Decimal::lire(texte);
    // A refused text leaves no Decimal to print, so it is compared as an empty string.
    QCOMPARE(d ? d->texte(3) : QString(), valeur);
}

// Exact results, rounded half away from zero once at the end.
void TstDecimal::calculs_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("decimales");
    QTest::addColumn<QString>("attendu");

    // The exact product is 9.345, a half at two decimals, which gives 9.35. The negative row
    // mirrors it.
    QTest::newRow("3,5 x 2,67") << "3.5" << "2.67" << "x" << 2 << "9.35";
    QTest::newRow("-3,5 x 2,67") << "-3.5" << "2.67" << "x" << 2 << "-9.35";
    QTest::newRow("1,15 a 10 %") << "1.15" << "10" << "%" << 2 << "0.12";
    QTest::newRow("0,10 a 5,5 %") << "0.10" << "5.5" << "%" << 2 << "0.01";
    // The exact result is 0.00495, which gives 0.00. Rounding first to three decimals would make
    // 0.005 and then 0.01, so this row catches a double rounding.
    QTest::newRow("0,09 a 5,5 %") << "0.09" << "5.5" << "%" << 2 << "0.00";
    QTest::newRow("0,1 + 0,2") << "0.1" << "0.2" << "+" << 2 << "0.30";
    QTest::newRow("9,995 + 0") << "9.995" << "0" << "+" << 2 << "10.00";
    QTest::newRow("-0,004 + 0") << "-0.004" << "0" << "+" << 2 << "0.00";
    QTest::newRow("quantite x prix a 3 decimales") << "1234.567" << "8901.23" << "x" << 2 << "10989164.82";
    // The exact product is 4999999999999.995, a half whose carry runs through every digit.
    QTest::newRow("grand montant, moitie") << "9999999999999.99" << "0.5" << "x" << 2 << "5000000000000.00";
    // The exact product is 9999999999999980000000000.00001, thirty digits that a double could not
    // hold.
    QTest::newRow("grand produit") << "9999999999999.99" << "999999999999.999" << "x" << 2
                                   << "9999999999999980000000000.00";
}

void TstDecimal::calculs()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, operation);
    QFETCH(int, decimales);
    QFETCH(QString, attendu);
    // The optionals are dereferenced unchecked, so a row may only hold operands that Decimal::lire
    // accepts.
    const Decimal x = *Decimal::lire(a), y = *Decimal::lire(b);
    // Anything other than x or + is taken as a percentage: multiply, then divide by 10^2. For 1.15
    // at 10 % that is 11.5, then 0.115, and only texte() rounds it to 0.12.
    const Decimal r = operation == QLatin1String("x") ? x * y
                      : operation == QLatin1String("+") ? x + y
                                                        : (x * y).divisePuissanceDeDix(2);
    QCOMPARE(r.texte(decimales), attendu);
    // The rounded value is checked as well as the text, so arrondi() and texte() must agree.
    QVERIFY(r.arrondi(decimales) == *Decimal::lire(attendu));
}

// A stored double stands for its shortest decimal form; Qt's own shortest formatting is
// the independent witness, for amounts, quantities, rates and numbers of every size.
void TstDecimal::formeLaPlusCourte()
{
    // The fixed seed gives the same values on every run, so a failure can be reproduced.
    QRandomGenerator rng(7);
    QList<double> valeurs = {0.0, -0.0, 9.345, 1.15, 0.1 + 0.2, 1e-7, 5e-324, 1.7976931348623157e308 / 1e280, 123456789012.345};
    for (int i = 0; i < 20000; ++i) {
        // Each round adds an amount in cents, a negative quantity in thousandths and a number of
        // widely varying size, with a power of ten from -20 to 19.
        valeurs << double(rng.bounded(2000000000)) / 100.0 << -double(rng.bounded(1000000)) / 1000.0
                << rng.generateDouble() * std::pow(10.0, int(rng.bounded(40)) - 20);
        // The double next to the last one, towards zero. Its shortest form often needs up to 17
        // digits, which a conversion keeping fewer would merge with its neighbour.
        valeurs << std::nextafter(valeurs.last(), 0.0);
    }
    int differences = 0;
    for (double x : valeurs) {
        const std::optional<Decimal> d = Decimal::depuisDouble(x);
        QVERIFY(d);
        const QString court = QString::number(x, 'f', QLocale::FloatingPointShortest);
        // The witness can be empty, since Decimal::lire refuses some long texts, such as 31
        // digits. The value is then only required to convert, not to match.
        const std::optional<Decimal> temoin = Decimal::lire(court);
        // Every difference is counted but only the first four are printed. The count is checked
        // after the loop, so one failure does not hide the others.
        if (temoin && !(*d == *temoin) && ++differences < 5)
            qWarning("%.17g : %s au lieu de %s", x, qPrintable(d->texte(40)), qPrintable(court));
        if (temoin)   // exactly the double it came from
            QCOMPARE(d->versDouble(), x == 0 ? 0.0 : x);
    }
    QCOMPARE(differences, 0);
    QVERIFY(!Decimal::depuisDouble(std::numeric_limits<double>::infinity()));
    // 1e30 has 31 digits before the point and is refused, while 9.99e29 has 30 and is accepted,
    // the same limit as in lire_data().
    QVERIFY(!Decimal::depuisDouble(1e30));
    QVERIFY(Decimal::depuisDouble(9.99e29));
}

// The double a decimal column stores is the one nearest to the value, as Qt reads the text.
void TstDecimal::versLeDoubleLePlusProche()
{
    QRandomGenerator rng(3);
    for (int i = 0; i < 20000; ++i) {
        // The fraction is padded on the left to nine digits and then cut to between zero and nine,
        // so leading zeros after the point are covered too.
        QString texte = QString::number(rng.bounded(1000000000)) + QLatin1Char('.')
                        + QString::number(rng.bounded(1000000000)).rightJustified(9, QLatin1Char('0')).left(int(rng.bounded(10)));
        if (i % 3 == 0)
            texte.prepend(QLatin1Char('-'));
        // When the cut leaves no decimals the text ends with the point. It is removed for Qt's
        // reading only; Decimal::lire gets it as it stands, a form it accepts.
        const double attendu = texte.endsWith(QLatin1Char('.')) ? texte.chopped(1).toDouble() : texte.toDouble();
        QCOMPARE(Decimal::lire(texte)->versDouble(), attendu);
    }
    QVERIFY(!std::signbit(Decimal::lire(QStringLiteral("-0,000"))->versDouble()));
}

// A product or a sum that an exact computation cannot hold is an error, never a wrong amount.
void TstDecimal::depassement()
{
    const Decimal grand = *Decimal::lire(QStringLiteral("123456789012345678901234567890"));
    // The square is about 1.5e58, twice the length of the factors, so it has to throw.
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, grand * grand);
    Decimal somme = grand;
    for (int i = 0; i < 100; ++i)
        somme = somme + grand;   // still within the type's range
    // The starting value plus 100 additions makes 101 times grand. The sum has 32 digits, so the
    // 30-digit limit on reading does not apply to results.
    QCOMPARE(somme.texte(0), QStringLiteral("12469135690246913569024691356890"));
}

QTEST_GUILESS_MAIN(TstDecimal)
#include "tst_decimal.moc"
