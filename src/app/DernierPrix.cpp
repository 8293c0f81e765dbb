/*
 * Keeps the price beside its text, so that F4 copies the stored decimal into the field instead of
 * reading the label back.
 */
#include "app/DernierPrix.h"

#include "app/EditionMontant.h"

DernierPrix::DernierPrix(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("DernierPrix"));
    setToolTip(QStringLiteral("F4 : reprendre ce prix"));
    setVisible(false);
}

void DernierPrix::montrer(const std::optional<PrixBibliotheque>& prix)
{
    m_prix = prix ? std::optional<Decimal>(prix->prix) : std::nullopt;
    setText(prix ? texteDernierPrix(*prix) : QString());
    setVisible(prix.has_value());
}

bool DernierPrix::prendre(EditionMontant* champ) const
{
    // False leaves the key unused: FenetreArticle then hands it to QWidget.
    if (!m_prix)
        return false;
    champ->setValeur(*m_prix);
    champ->selectAll();
    champ->setFocus();
    return true;
}
