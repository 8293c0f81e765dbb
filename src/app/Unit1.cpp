#include "app/Unit1.h"

#include "app/DataModule.h"
#include "app/FrmParam.h"
#include "app/QuoteGridModel.h"
#include "platform/Dialogs.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFile.h"
#include "quote/DevisCourant.h"
#include "util/Fonctions_Orvane.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

TFormMain::TFormMain(TDM1& dm, Dialogs& dlg, QWidget* parent)
    : QMainWindow(parent), DM1(dm), dialogs(dlg), m_devis(new DevisCourant(dm.Dir, dlg, this))
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Vir Udorararir"));
    resize(1008, 730);

    auto* identification = new QToolBar(QStringLiteral("Identification"), this);
    identification->setObjectName(QStringLiteral("Identification"));
    identification->addWidget(new QLabel(QStringLiteral("Nom de l'entreprise "), identification));
    AdvEdit2 = new QLineEdit(identification);
    AdvEdit2->setObjectName(QStringLiteral("AdvEdit2"));
    AdvEdit2->setFixedWidth(217);
    identification->addWidget(AdvEdit2);
    identification->addWidget(new QLabel(QStringLiteral("  N° SIRET "), identification));
    AdvEditSiret = new QLineEdit(identification);
    AdvEditSiret->setObjectName(QStringLiteral("AdvEditSiret"));
    AdvEditSiret->setFixedWidth(121);
    identification->addWidget(AdvEditSiret);
    addToolBar(identification);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setHandleWidth(5);
    DBGrid1 = new QTableView(splitter);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    gridModel = new QuoteGridModel(m_devis->QSZav, this);
    DBGrid1->setModel(gridModel);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    for (int c = 0; c < 6; ++c)
        if (QuoteGridModel::colonnes[c].largeur > 0)
            DBGrid1->setColumnWidth(c, QuoteGridModel::colonnes[c].largeur);
    DBGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    Memo1 = new QPlainTextEdit(splitter);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    splitter->setSizes({600, 79});
    setCentralWidget(splitter);

    InfoVersion = new QLabel(this);
    InfoVersion->setFixedWidth(80);
    InfoEditeur = new QLabel(this);
    InfoEditeur->setFixedWidth(100);
    statusBar()->addWidget(InfoVersion);
    statusBar()->addWidget(InfoEditeur);

    // The grid and the query's cursor are one current row.
    connect(&m_devis->QSZav, &EdbQuery::afterScroll, this, &TFormMain::QSZavAfterScroll);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.row() != m_devis->QSZav.recNo())
                    m_devis->QSZav.moveTo(current.row());
            });
    connect(&m_devis->QSZav, &EdbQuery::currentRowChanged, this, [this](int row) {
        if (row >= 0 && DBGrid1->currentIndex().row() != row)
            DBGrid1->setCurrentIndex(gridModel->index(row, qMax(0, DBGrid1->currentIndex().column())));
    });
    connect(m_devis, &DevisCourant::captionChanged, this, &QWidget::setWindowTitle);
}

TFormMain::~TFormMain()
{
    // A program ended before its window closed (identification refused) writes nothing.
    m_devis->fermer();
}

bool TFormMain::FormCreate()
{
    TRorUzo& Dir = DM1.Dir;
    try {
        Dir.Execute();
        InfoVersion->setText(QStringLiteral("v. ") + VersionFichier(QCoreApplication::applicationFilePath()));
        InfoEditeur->setText(QStringLiteral("© Orvane %1   ").arg(QDate::currentDate().year()));
    } catch (...) {
    }
    try {
        const QString ent = ProfileFile(cheminIniProg(Dir.Rep().Prog)).readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT"));
        if (ent.isEmpty()) {
            TFormParam param(Dir.Rep().Prog, this);
            param.exec();
            if (param.finProgramme())
                return false;
        }
    } catch (...) {
    }
    try {
        m_devis->demarrerMoteur();
    } catch (...) {
        // The engine's failures surface at the first statement that needs the database.
    }
    try {
        if (!Dir.Devis().Rep.isEmpty()) {
            m_devis->nomDevis = DevisCourant::nomDepuisDossier(Dir.Devis().Rep, Dir.Rep().Devis);
            m_devis->Init();
        }
    } catch (...) {
    }
    int moisMaj = 0;
    try {
        ProfileFile ini(cheminIniProgramme());
        const int style = ini.readInteger(QStringLiteral("PARAMETRES"), QStringLiteral("STYLE"), 1);
        Q_UNUSED(style);
        AdvEdit2->setText(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT")));
        AdvEditSiret->setText(ini.readString(QStringLiteral("PARAMETRES"), QStringLiteral("SIRET")));
        moisMaj = ini.readInteger(QStringLiteral("DATEMAJ"), QStringLiteral("MOISMAJ"), 0);
        DM1.styler.apply();
    } catch (...) {
    }
    try {
        if (QDate::currentDate().month() != moisMaj)
            VerifierMaj();
        supprimerRestesMiseAJour();
    } catch (...) {
    }
    return true;
}

void TFormMain::VerifierMaj()
{
    // The update check is not part of this version of the program.
}

void TFormMain::supprimerRestesMiseAJour()
{
    const QString install = DM1.Dir.Rep().Rep;
    for (const QString& f : {ProgramFile::folder() + QStringLiteral("/Zav_Ent.old"), install + QStringLiteral("/TEMP/Zav_Ent"),
                             install + QStringLiteral("/TEMP/version.ini"), install + QStringLiteral("/TEMP/version.zip")})
        if (QFile::exists(f))
            QFile::remove(f);
}

void TFormMain::QSZavAfterScroll()
{
    try {
        const QVariant desc = m_devis->QSZav.value(QStringLiteral("Desc"));
        Memo1->setPlainText(desc.isNull() ? QString() : desc.toString());
    } catch (...) {
        Memo1->clear();
    }
}

void TFormMain::FormCloseQuery()
{
    try {
        ProfileFile ini(cheminIniProg(DM1.Dir.Rep().Prog));
        ini.writeString(QStringLiteral("PARAMETRES"), QStringLiteral("ENT"), TexteNettoye(AdvEdit2->text()));
        ini.writeString(QStringLiteral("PARAMETRES"), QStringLiteral("SIRET"), TexteNettoye(AdvEditSiret->text()));
    } catch (...) {
    }
    m_devis->fermer();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    FormCloseQuery();
    event->accept();
}
