#include "app/FrmParam.h"

#include "platform/ProfileFile.h"
#include "quote/RorUzo.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

TFormParam::TFormParam(const QString& prog, QWidget* parent) : QDialog(parent), m_prog(prog)
{
    setObjectName(QStringLiteral("FormParam"));
    setWindowTitle(QStringLiteral("Paramètres"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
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

    auto* grille = new QGridLayout;
    grille->addWidget(new QLabel(QStringLiteral("Nom de l'entreprise"), this), 0, 0);
    grille->addWidget(AdvEdit1, 0, 1);
    grille->addWidget(new QLabel(QStringLiteral("N° SIRET"), this), 1, 0);
    grille->addWidget(AdvEdit2, 1, 1, Qt::AlignLeft);
    grille->addWidget(BtValider, 2, 1, Qt::AlignRight);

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

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TFormParam::Timer1Timer);
    Timer1->start();
}

void TFormParam::Timer1Timer()
{
    BtValider->setEnabled(!AdvEdit1->text().trimmed().isEmpty() && !AdvEdit2->text().trimmed().isEmpty());
}

void TFormParam::done(int result)
{
    Timer1->stop();
    if (result == QDialog::Accepted) {
        ProfileFile ini(cheminIniProg(m_prog));
        ini.writeString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT"), AdvEdit1->text().trimmed());
        ini.writeString(QStringLiteral("PARAMETRES"), QStringLiteral("SIRET"), AdvEdit2->text().trimmed());
    } else {
        m_finProgramme = true;
    }
    QDialog::done(result);
}
