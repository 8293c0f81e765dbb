#pragma once
// The main window: the quote grid and its description, the status bar, the identification
// edits; start-up and closing.
#include <QMainWindow>

class DevisCourant;
class Dialogs;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class QuoteGridModel;
class TDM1;

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    TFormMain(TDM1& dm, Dialogs& dialogs, QWidget* parent = nullptr);
    ~TFormMain() override;

    // Runs the creation steps; false when the program must end (identification refused).
    bool FormCreate();
    // Closing: identification written back, database, session and engine closed.
    void FormCloseQuery();

    DevisCourant& devis() { return *m_devis; }
    TDM1& DM1;
    Dialogs& dialogs;

    QTableView* DBGrid1;
    QPlainTextEdit* Memo1;
    QLabel* InfoVersion;     // status panel 1: "v. " + version
    QLabel* InfoEditeur;     // status panel 2: the maker's notice
    QLineEdit* AdvEdit2;     // "Nom de l'entreprise"
    QLineEdit* AdvEditSiret; // "N° SIRET"
    QuoteGridModel* gridModel;

    // The monthly update check starts here when the month changed since the last one.
    void VerifierMaj();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void QSZavAfterScroll();
    void supprimerRestesMiseAJour();
    DevisCourant* m_devis;
};
