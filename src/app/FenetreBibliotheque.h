#pragma once
// "Bibliothèque de prix": the prices already given, the newest first, searched by words of
// the label (each the start of a word, accents and case aside), unit and dates; the entries
// selected can be deleted, and what the search finds exported to a .csv file.
#include <QDialog>
#include <memory>

class BibliothequePrix;
class Dialogs;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
struct PrixBibliotheque;

class FenetreBibliotheque : public QDialog {
    Q_OBJECT
public:
    // The current quote's library, the one its commands record their prices in.
    FenetreBibliotheque(BibliothequePrix& bibliotheque, Dialogs& dialogs, QWidget* parent);
    ~FenetreBibliotheque() override;

    // The list again, after a change of the search.
    void chercher();

    QLineEdit* mots;
    QComboBox* unite;      // "Toutes", then the unit list
    QDateEdit* depuis;     // its lowest date: no bound
    QDateEdit* jusqua;
    QTableWidget* liste;
    QLabel* nombre;
    QPushButton* supprimer;
    QPushButton* exporter;
    QPushButton* fermer;

    // The most entries the list shows; the export takes them all.
    static constexpr int montres = 1000;

private:
    void supprimerSelection();
    void exporterCsv();

    BibliothequePrix* m_bibliotheque;
    Dialogs& m_dialogs;
    QList<qint64> m_ids;   // of the rows shown
};
