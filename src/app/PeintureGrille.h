#pragma once
// How each cell of the quote grid is painted, by row kind, VAT category and modified
// quantity; the legend on the "Commandes" page explains the colours.
#include <QColor>
#include <QVariant>

struct LigneGrille {
    QVariant Ref, Ligne, TauxTVA, QModif;
};

struct StyleCellule {
    QColor texte;
    QColor fond;
    bool gras = false;
    bool operator==(const StyleCellule&) const = default;
};

namespace PeintureGrille {

inline const QColor bleu{0x00, 0x00, 0xFF};
inline const QColor rouge{0xFF, 0x00, 0x00};
inline const QColor gris{0x80, 0x80, 0x80};
inline const QColor argent{0xC0, 0xC0, 0xC0};
inline const QColor vert{0x00, 0x80, 0x00};
inline const QColor sarcelle{0x00, 0x80, 0x80};
inline const QColor jauneClair{0xFF, 0xFF, 0x80};
inline const QColor orange{0xFF, 0x80, 0x00};

// The style of the cell of `champ` ("Code", "Libelle", "Unite", "Q", "P1", "T1") in a row;
// a selected row starts from the grid's selection colours. "Hidden" cells get their
// background as text colour, so the value is there but not seen.
StyleCellule style(const LigneGrille& ligne, const QString& champ, bool selectionnee, const QColor& selectionTexte,
                   const QColor& selectionFond);

}  // namespace PeintureGrille
