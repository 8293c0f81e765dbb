#pragma once
// The totals of the current quote, always in view under the grid: for the lot and each
// variant, the amounts before tax, of VAT and with tax in every VAT category the quote uses
// and overall, and how many articles are priced. The amounts are the total rows' stored
// values as ResumeDevis reads them (a few aggregate queries), shown again after every
// recalculation and attachment; nothing is added up here.
#include <QScrollArea>

class DevisCourant;

class PanneauTotaux : public QScrollArea {
    Q_OBJECT
public:
    explicit PanneauTotaux(DevisCourant& devis, QWidget* parent = nullptr);

    // Reads the totals again; without a quote that can be read, the panel says so.
    void actualiser();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // As high as its rows (up to eight lines), plus the horizontal scroll bar when needed.
    void ajusterHauteur();

    DevisCourant& m_devis;
};
