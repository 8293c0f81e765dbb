#pragma once
// The grid's model reads the grid query directly: no copy per row, so a quote of
// 32,000 rows stays smooth.
#include "app/PeintureGrille.h"

#include <QAbstractTableModel>

class EdbQuery;

class ModeleGrilleDevis : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Colonne {
        const char* champ;
        const char* titre;
        int largeur;      // 0: the label column, which takes the rest
        int decimales;    // -1: text
    };
    static const Colonne colonnes[6];

    explicit ModeleGrilleDevis(EdbQuery& requete, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // ",0.000;-,0.000; ;" and ",0.00;-,0.00; ;" with the user's separators: zero and NULL blank.
    static QString formatNombre(const QVariant& value, int decimales);
    // The fields that decide how a row is painted.
    LigneGrille ligne(int row) const;

private:
    void reinitialiser();
    void ligneCouranteChangee(int row);
    EdbQuery& m_requete;
    int m_index[6] = {-1, -1, -1, -1, -1, -1};
    int m_ref = -1, m_ligne = -1, m_tauxTva = -1, m_qModif = -1;
    int m_ligneCourante = -1;   // the row indicator's row
};
