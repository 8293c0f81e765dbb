#pragma once
// The totals of the current quote, always in view under the grid: for the lot and each
// variant, the amounts before tax, of VAT and with tax in every VAT category the quote uses
// and overall, and how many articles are priced. The amounts are the total rows' stored
// values as ResumeDevis reads them (a few aggregate queries), shown again after every
// recalculation and attachment; nothing is added up here.
//
// A table: the names of the lot and its variants whole, wrapped in the column that takes the
// room left; the amounts right-aligned in their columns, a group of three per category under
// its name.
#include <QScrollArea>

class DevisCourant;

class PanneauTotaux : public QScrollArea {
    Q_OBJECT
public:
    explicit PanneauTotaux(DevisCourant& devis, QWidget* parent = nullptr);

    // Reads the totals again; without a quote that can be read, the panel says so.
    void actualiser();

    // As high as its rows at the width it is given (up to ten lines), plus the horizontal
    // scroll bar when even the narrowest table does not fit: the wrapped names make the
    // height depend on the width, which the window's layout asks here.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int largeur) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    DevisCourant& m_devis;
};
