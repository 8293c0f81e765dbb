#pragma once
// The quote as a PDF ready to send: the sheet that the print lays out (the column header,
// then one row per quote row with its styles, the descriptions merged across B to F), on A4
// portrait pages with the company, "Devis — <lot title>", the quote and the date of the print
// at the top of each page, the column header repeated, "Page n / N" at the bottom, and at the
// end the totals before tax, of VAT and with tax of the lot and of each variant, per VAT
// category; the document's title is "Devis — <lot title>". Its text is laid out with Qt Gui's
// fonts, so it needs a QGuiApplication (the offscreen platform is enough).
#include "excel/Classeur.h"
#include "excel/ErreurClasseur.h"
#include "quote/ResumeDevis.h"
#include "util/Progression.h"

#include <QDate>
#include <QString>

namespace Excel {

struct EnTetePdf {
    QString entreprise;
    QString siret;
    QString nomDevis;
    QString titreLot;
    QDate date;   // of the print
};

// Draws the columns A to F of the sheet, row 0 being the column header, and the totals of
// `totaux` (its lot and variants). The file at `chemin` is replaced atomically; ErreurClasseur
// with a French message when it cannot be written. `progression` hears of the rows drawn,
// page by page; a cancel leaves the file as it was: false.
bool ecrirePdf(const Feuille& feuille, const EnTetePdf& entete, const ResumeDevis::Resume& totaux, const QString& chemin,
               const Progression& progression = {});

}  // namespace Excel
