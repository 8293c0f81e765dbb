#pragma once
// The company's identification, asked once when no company name is saved.
#include <QDialog>

class Dialogs;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QTimer;

class TFormParam : public QDialog {
    Q_OBJECT
public:
    TFormParam(const QString& prog, Dialogs& dialogs, QWidget* parent = nullptr);

    QLineEdit* AdvEdit1;     // "Nom de l'entreprise"
    QLineEdit* AdvEdit2;     // "N° SIRET"
    QPushButton* BtValider;
    QTimer* Timer1;

    // The dialog was left by its close box: the program must end.
    bool finProgramme() const { return m_finProgramme; }

protected:
    void done(int result) override;
    // Escape does nothing: only the close box leaves the dialog without "Valider", which
    // ends the program, so a stray key must not end it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Timer1Timer();
    QString m_prog;
    Dialogs& m_dialogs;
    bool m_finProgramme = false;
};
