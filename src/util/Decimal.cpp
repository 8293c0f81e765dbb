#include "util/Decimal.h"

#include <charconv>
#include <cmath>
#include <string>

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
