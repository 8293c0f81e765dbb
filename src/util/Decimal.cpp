#include "util/Decimal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

enum class Demi { AwayFromZero, ToEven };

// The rounded number as the digits of N in N x 10^-decimales, without leading zeros
// ("" for zero), and its sign.
struct Arrondi {
    bool negatif = false;
    std::string chiffres;
};

// Works on the shortest round-trip form, so that 2.675 (stored as 2.67499999...) is
// rounded as the 2.675 the user typed, not as its binary neighbour.
Arrondi arrondir(double x, int decimales, Demi demi)
{
    Arrondi r;
    if (decimales < 0)
        decimales = 0;

    // Shortest scientific form: d.ddddde[+-]xx
    char tampon[64];
    const auto res = std::to_chars(tampon, tampon + sizeof tampon, x, std::chars_format::scientific);
    const std::string texte(tampon, res.ptr);

    std::size_t i = 0;
    if (i < texte.size() && texte[i] == '-') {
        r.negatif = true;
        ++i;
    }
    std::string mantisse;
    for (; i < texte.size() && texte[i] != 'e'; ++i)
        if (texte[i] != '.')
            mantisse += texte[i];
    const int exposant = (i < texte.size()) ? std::stoi(texte.substr(i + 1)) : 0;

    // Digits of the mantissa kept: those up to the `decimales`-th after the point.
    const long long garde = static_cast<long long>(exposant) + 1 + decimales;
    if (garde < 0) {
        // The first significant digit lies at least two places beyond the last kept: below a half.
        r.chiffres.clear();
    } else if (garde >= static_cast<long long>(mantisse.size())) {
        r.chiffres = mantisse + std::string(static_cast<std::size_t>(garde) - mantisse.size(), '0');
    } else {
        const std::size_t k = static_cast<std::size_t>(garde);
        r.chiffres = mantisse.substr(0, k);
        const char suivant = mantisse[k];
        bool monter = false;
        if (suivant > '5') {
            monter = true;
        } else if (suivant == '5') {
            const bool exactementDemi = mantisse.find_first_not_of('0', k + 1) == std::string::npos;
            if (demi == Demi::AwayFromZero || !exactementDemi)
                monter = true;
            else
                monter = !r.chiffres.empty() && ((r.chiffres.back() - '0') % 2 == 1);
        }
        if (monter) {
            std::size_t j = r.chiffres.size();
            while (j > 0 && r.chiffres[j - 1] == '9') {
                r.chiffres[j - 1] = '0';
                --j;
            }
            if (j == 0)
                r.chiffres.insert(r.chiffres.begin(), '1');
            else
                ++r.chiffres[j - 1];
        }
    }

    const auto premier = r.chiffres.find_first_not_of('0');
    r.chiffres = (premier == std::string::npos) ? std::string() : r.chiffres.substr(premier);
    if (r.chiffres.empty())
        r.negatif = false;
    return r;
}

// "-123.45" from ("12345", 2, negative).
std::string enTexte(const Arrondi& a, int decimales)
{
    if (decimales < 0)
        decimales = 0;
    std::string chiffres = a.chiffres;
    const std::size_t minimum = static_cast<std::size_t>(decimales) + 1;
    if (chiffres.size() < minimum)
        chiffres.insert(0, minimum - chiffres.size(), '0');
    std::string texte;
    if (a.negatif)
        texte += '-';
    texte += chiffres.substr(0, chiffres.size() - decimales);
    if (decimales > 0) {
        texte += '.';
        texte += chiffres.substr(chiffres.size() - decimales);
    }
    return texte;
}

double versDouble(const Arrondi& a, int decimales)
{
    if (a.chiffres.empty())
        return 0.0;
    // from_chars ignores the C locale, which a French desktop sets to ',' as mark.
    const std::string texte = a.chiffres + "e-" + std::to_string(decimales < 0 ? 0 : decimales);
    double valeur = 0.0;
    std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    return a.negatif ? -valeur : valeur;
}

} // namespace

double arrondiDecimal(double x, int decimales)
{
    if (!std::isfinite(x))
        return x;
    return versDouble(arrondir(x, decimales, Demi::AwayFromZero), decimales);
}

double arrondiDecimalAuPair(double x, int decimales)
{
    if (!std::isfinite(x))
        return x;
    return versDouble(arrondir(x, decimales, Demi::ToEven), decimales);
}

QString texteDecimal(double x, int decimales)
{
    if (!std::isfinite(x))
        x = 0.0;
    return QString::fromStdString(enTexte(arrondir(x, decimales, Demi::AwayFromZero), decimales));
}

// ---------------------------------------------------------------------------------------
// Decimal

namespace {

constexpr int echelleMax = 38;   // 10^38 still fits a signed 128-bit integer

constexpr __int128 puissance(int n)
{
    __int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

template <int... N>
constexpr auto tablePuissances(std::integer_sequence<int, N...>)
{
    return std::array<__int128, sizeof...(N)>{puissance(N)...};
}

constexpr auto puissancesDeDix = tablePuissances(std::make_integer_sequence<int, echelleMax + 1>());

__int128 absolu(__int128 x)
{
    return x < 0 ? -x : x;
}

[[noreturn]] void depassement()
{
    throw std::overflow_error("montant trop grand pour un calcul exact");
}

__int128 multiplie(__int128 a, __int128 b)
{
    __int128 r;
    if (__builtin_mul_overflow(a, b, &r))
        depassement();
    return r;
}

// a x 10^n, or the overflow error.
__int128 decale(__int128 a, int n)
{
    if (n > echelleMax)
        return a == 0 ? 0 : (depassement(), 0);
    return multiplie(a, puissancesDeDix[n]);
}

// m / 10^d rounded half away from zero (d >= 0).
__int128 diviseArrondi(__int128 m, int d)
{
    if (d == 0)
        return m;
    if (d > echelleMax)
        return 0;   // |m| < 1.7e38 is below half of 10^39
    if (d <= 18 && m > INT64_MIN && m <= INT64_MAX) {
        // The usual case, in 64-bit arithmetic.
        const qint64 p = qint64(puissancesDeDix[d]);
        const qint64 n = qint64(m);
        const qint64 q = n / p, r = n % p;
        const qint64 ra = r < 0 ? -r : r;
        return ra >= p - ra ? q + (n < 0 ? -1 : 1) : q;
    }
    const __int128 p = puissancesDeDix[d];
    const __int128 q = m / p, ra = absolu(m % p);
    return ra >= p - ra ? q + (m < 0 ? -1 : 1) : q;
}

std::string chiffres(__int128 m)
{
    std::string s;
    __int128 a = absolu(m);
    do {
        s.insert(s.begin(), char('0' + int(a % 10)));
        a /= 10;
    } while (a != 0);
    return s;
}

}  // namespace

Decimal Decimal::depuisEntier(qint64 n)
{
    return Decimal(n, 0);
}

std::optional<Decimal> Decimal::depuisDouble(double x)
{
    if (!std::isfinite(x))
        return std::nullopt;
    // The usual stored value has at most three decimals. When x is the double nearest to
    // r / 1000 for an integer |r| < 2^50, the doubles there lie less than a quarter of a
    // thousandth apart, so no other decimal of as few digits rounds to x: r / 1000 is x's
    // shortest form.
    const double y = x * 1e3;
    const double r = std::nearbyint(y);
    if (std::fabs(r) < 0x1p50 && r / 1e3 == x)
        return Decimal(__int128(qint64(r)), 3);

    // Any other value through its shortest form, d.ddddde[+-]xx.
    char tampon[64];
    const auto res = std::to_chars(tampon, tampon + sizeof tampon, x, std::chars_format::scientific);
    const std::string texte(tampon, res.ptr);
    const std::size_t e = texte.find('e');
    const bool negatif = texte[0] == '-';
    std::string mantisse;
    for (std::size_t i = negatif ? 1 : 0; i < e; ++i)
        if (texte[i] != '.')
            mantisse += texte[i];
    const int exposant = std::stoi(texte.substr(e + 1));
    __int128 m = 0;
    for (char c : mantisse)
        m = m * 10 + (c - '0');
    // value = m x 10^(exposant - (digits - 1))
    int echelle = int(mantisse.size()) - 1 - exposant;
    if (echelle < 0) {
        if (exposant >= 30)
            return std::nullopt;
        m = decale(m, -echelle);
        echelle = 0;
    } else if (echelle > echelleMax) {
        m = diviseArrondi(m, echelle - echelleMax);
        echelle = echelleMax;
    }
    return Decimal(negatif ? -m : m, echelle);
}

std::optional<Decimal> Decimal::lire(QStringView texte)
{
    const auto blanc = [](QChar c) { return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F); };
    texte = texte.trimmed();
    qsizetype i = 0;
    bool negatif = false;
    if (i < texte.size() && (texte[i] == u'-' || texte[i] == u'+'))
        negatif = texte[i++] == u'-';
    __int128 m = 0;
    int significatifs = 0, echelle = 0;
    bool chiffre = false, marque = false, blancAvant = false;
    for (; i < texte.size(); ++i) {
        const QChar c = texte[i];
        if (c.isDigit() && c.unicode() < 128) {
            if (m != 0 || c != u'0')
                ++significatifs;
            if (significatifs > 30)
                return std::nullopt;
            m = m * 10 + (c.unicode() - '0');
            chiffre = true;
            blancAvant = false;
            if (marque)
                ++echelle;
        } else if (blanc(c) && chiffre && !marque && !blancAvant) {
            blancAvant = true;   // a blank of thousands, between digits
        } else if ((c == u',' || c == u'.') && !marque && !blancAvant) {
            marque = true;
        } else {
            return std::nullopt;
        }
    }
    if (!chiffre || blancAvant || echelle > echelleMax)
        return std::nullopt;
    return Decimal(negatif ? -m : m, echelle);
}

Decimal Decimal::arrondi(int decimales) const
{
    if (decimales < 0)
        decimales = 0;
    if (m_echelle <= decimales)
        return *this;
    return Decimal(diviseArrondi(m_mantisse, m_echelle - decimales), decimales);
}

double Decimal::versDouble() const
{
    if (m_mantisse == 0)
        return 0.0;
    static constexpr double puissances[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Both operands exact and one correctly rounded division: the nearest double.
    if (absolu(m_mantisse) < (__int128(1) << 53) && m_echelle <= 22)
        return double(qint64(m_mantisse)) / puissances[m_echelle];
    const std::string texte = (m_mantisse < 0 ? "-" : "") + chiffres(m_mantisse) + "e-" + std::to_string(m_echelle);
    double valeur = 0.0;
    std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    return valeur;
}

QString Decimal::texte(int decimales) const
{
    if (decimales < 0)
        decimales = 0;
    const Decimal r = arrondi(decimales);
    std::string c = chiffres(r.m_mantisse);
    const int echelle = r.m_echelle;
    if (int(c.size()) <= echelle)
        c.insert(0, std::size_t(echelle + 1 - int(c.size())), '0');
    std::string t = r.m_mantisse < 0 ? "-" : "";
    t += c.substr(0, c.size() - std::size_t(echelle));
    if (decimales > 0) {
        t += '.';
        t += c.substr(c.size() - std::size_t(echelle));
        t += std::string(std::size_t(decimales - echelle), '0');
    }
    return QString::fromStdString(t);
}

Decimal Decimal::divisePuissanceDeDix(int n) const
{
    if (n <= 0)
        return *this;
    const int echelle = m_echelle + n;
    if (echelle > echelleMax)
        return Decimal(diviseArrondi(m_mantisse, echelle - echelleMax), echelleMax);
    return Decimal(m_mantisse, echelle);
}

Decimal operator+(const Decimal& a, const Decimal& b)
{
    if (a.m_echelle == b.m_echelle) {
        __int128 somme;
        if (__builtin_add_overflow(a.m_mantisse, b.m_mantisse, &somme))
            depassement();
        return Decimal(somme, a.m_echelle);
    }
    const int echelle = std::max(a.m_echelle, b.m_echelle);
    __int128 somme;
    if (__builtin_add_overflow(decale(a.m_mantisse, echelle - a.m_echelle), decale(b.m_mantisse, echelle - b.m_echelle),
                               &somme))
        depassement();
    return Decimal(somme, echelle);
}

Decimal operator*(const Decimal& a, const Decimal& b)
{
    // Amounts and rates of a quote fit 32 bits at their scale: one 64-bit product.
    const auto petit = [](__int128 m) { return m > -(__int128(1) << 31) && m < (__int128(1) << 31); };
    const __int128 produit = petit(a.m_mantisse) && petit(b.m_mantisse)
                                 ? __int128(qint64(a.m_mantisse) * qint64(b.m_mantisse))
                                 : multiplie(a.m_mantisse, b.m_mantisse);
    const int echelle = a.m_echelle + b.m_echelle;
    if (echelle > echelleMax)
        return Decimal(diviseArrondi(produit, echelle - echelleMax), echelleMax);
    return Decimal(produit, echelle);
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b)
{
    if ((a.m_mantisse < 0) != (b.m_mantisse < 0))
        return a.m_mantisse < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    // Same sign: the difference cannot overflow where both values fit at one scale.
    try {
        const int echelle = std::max(a.m_echelle, b.m_echelle);
        return decale(a.m_mantisse, echelle - a.m_echelle) <=> decale(b.m_mantisse, echelle - b.m_echelle);
    } catch (const std::overflow_error&) {
        // One of them does not fit at the other's scale: that one has the larger magnitude.
        const bool aPlusGrand = a.m_echelle < b.m_echelle;
        return (aPlusGrand != (a.m_mantisse < 0)) ? std::strong_ordering::greater : std::strong_ordering::less;
    }
}

bool operator==(const Decimal& a, const Decimal& b)
{
    const int echelle = std::max(a.m_echelle, b.m_echelle);
    try {
        return decale(a.m_mantisse, echelle - a.m_echelle) == decale(b.m_mantisse, echelle - b.m_echelle);
    } catch (const std::overflow_error&) {
        return false;   // one of them does not fit at the other's scale: they differ
    }
}
