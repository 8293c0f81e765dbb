/*
 * Builds a small fixed-size dialog that asks for a company name and a SIRET number and stores both
 * in the program's INI file. A timer polls the two edits and enables the button once both hold
 * text. Accepting and closing both end in done(), which writes the values and closes, stays open
 * when the write fails, or records that the program must end. The caller reads that last outcome
 * through finProgramme().
 */
#include "app/FrmParam.h"

#include "platform/Dialogs.h"
#include "platform/ProfileFile.h"
#include "quote/RorUzo.h"

#include <QFont>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

// The Dialogs object is kept by reference and must outlive this one; the widgets and the timer are
// children and go with the dialog.
TFormParam::TFormParam(const QString& prog, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_prog(prog), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("FormParam"));
    setWindowTitle(QStringLiteral("Paramètres"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Set before the centring below, which subtracts the middle of rect(): on a work area of 1920
    // by 1040 at 0, 0 the corner goes to 959 - 163 and 519 - 74, that is 796, 445.
    setFixedSize(328, 150);

    auto* titre = new QLabel(QStringLiteral("Veuillez renseigner les éléments suivants"), this);
    QFont f(QStringLiteral("Tahoma"), 10);
    f.setBold(true);
    titre->setFont(f);
    titre->setAlignment(Qt::AlignCenter);

    AdvEdit1 = new QLineEdit(this);
    AdvEdit1->setObjectName(QStringLiteral("AdvEdit1"));
    AdvEdit1->setFixedWidth(217);
    AdvEdit2 = new QLineEdit(this);
    AdvEdit2->setObjectName(QStringLiteral("AdvEdit2"));
    AdvEdit2->setFixedWidth(121);
    BtValider = new QPushButton(QStringLiteral("Valider"), this);
    BtValider->setObjectName(QStringLiteral("BtValider"));
    BtValider->setEnabled(false);
    connect(BtValider, &QPushButton::clicked, this, &QDialog::accept);

    // Each label above its edit: the company edit alone takes most of the width.
    auto* grille = new QGridLayout;
    grille->setVerticalSpacing(1);
    grille->addWidget(new QLabel(QStringLiteral("Nom de l'entreprise"), this), 0, 0);
    grille->addWidget(AdvEdit1, 1, 0, Qt::AlignLeft);
    grille->addWidget(new QLabel(QStringLiteral("N° SIRET"), this), 2, 0);
    grille->addWidget(AdvEdit2, 3, 0, Qt::AlignLeft);
    grille->addWidget(BtValider, 3, 1, Qt::AlignRight | Qt::AlignBottom);

    auto* barre = new QStatusBar(this);
    barre->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        auto* panneau = new QLabel(this);
        panneau->setFixedWidth(100);
        barre->addWidget(panneau);
    }

    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(6, 6, 6, 0);
    colonne->addWidget(titre);
    colonne->addLayout(grille);
    colonne->addWidget(barre);

    // Centred on the screen: the main window is not shown yet when it opens.
    if (const QScreen* ecran = screen())
        move(ecran->availableGeometry().center() - rect().center());

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TFormParam::Timer1Timer);
    Timer1->start();
}

// Runs at each tick. An edit holding only spaces counts as empty, in line with the trimmed text
// that done() writes.
void TFormParam::Timer1Timer()
{
    BtValider->setEnabled(!AdvEdit1->text().trimmed().isEmpty() && !AdvEdit2->text().trimmed().isEmpty());
}

// QDialog's accept() and reject() both arrive here, and so does the close box, through reject().
void TFormParam::done(int result)
{
    Timer1->stop();
    if (result == QDialog::Accepted) {
        // Both in one write; when it fails the dialog stays open, so that nothing goes on
        // without the identification: "Valider" again, or the close box ends the program.
        ProfileFile ini(cheminIniProg(m_prog));
        if (!ini.writeStrings(QStringLiteral("PARAMETRES"), {{QStringLiteral("ENT"), AdvEdit1->text().trimmed()},
                                                             {QStringLiteral("SIRET"), AdvEdit2->text().trimmed()}})) {
            m_dialogs.error(messageEcritureParametres(ini.path()));
            // The button follows the edits only while the timer runs, so staying open needs it
            // started again.
            Timer1->start();
            return;
        }
    } else {
        m_finProgramme = true;
    }
    // Hides the dialog and ends its exec(); a failed write returns before this.
    QDialog::done(result);
}

void TFormParam::keyPressEvent(QKeyEvent* event)
{
    // Returning before the base class sees the key keeps QDialog from rejecting the dialog.
    if (event->matches(QKeySequence::Cancel))
        return;
    QDialog::keyPressEvent(event);
}
