#pragma once
// "Importer une DPGF", before anything is written: in place of the grid, what the import found
// in the tender's spreadsheet (sheet, header row, the column of each field) and its first rows
// as the grid will show them; the user changes any of them, then imports or gives up.
#include "dpgf/ImportDpgf.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

class FenetreImportDpgf : public QWidget {
    Q_OBJECT
public:
    // `chemin` has been read once already: `apercu` is what it gave.
    FenetreImportDpgf(const QString& chemin, const Dpgf::Apercu& apercu, QWidget* parent);

    // What the user chose: the sheet, the header row and every column as shown.
    Dpgf::Choix choix() const;

    QComboBox* feuille;
    QSpinBox* ligneEntete;        // as the spreadsheet numbers its rows, from 1
    QComboBox* colonnes[Dpgf::nombreChamps];
    QTableWidget* lignes;         // the first rows, classified
    QLabel* message;              // why the choice cannot be imported, else empty
    QPushButton* importer;
    QPushButton* annuler;

Q_SIGNALS:
    void importDemande();
    void fermetureDemandee();

private:
    // Reads the file again with the choice made, and shows what it gives.
    void relire();
    void montrer(const Dpgf::Apercu& apercu);

    QString m_chemin;
    bool m_enMontre = false;   // the fields are being filled: no reading again
};
