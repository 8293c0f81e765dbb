#pragma once
// "Dernier prix : 31,20 € — 14 0010 CHARPENTE BOIS, 15/12/2026": the last price the library
// knows for the label and unit being priced, under the price field of the quick pricing bar
// and of the article windows; F4 takes it into the field.
#include "quote/BibliothequePrix.h"

#include <QLabel>
#include <optional>

class EditionMontant;

class DernierPrix : public QLabel {
    Q_OBJECT
public:
    explicit DernierPrix(QWidget* parent);

    // Shown with this price; hidden without one.
    void montrer(const std::optional<PrixBibliotheque>& prix);
    std::optional<Decimal> prix() const { return m_prix; }
    // F4: the price into `champ`, selected. False when there is none to take.
    bool prendre(EditionMontant* champ) const;

    static constexpr int touche = Qt::Key_F4;

private:
    std::optional<Decimal> m_prix;
};
