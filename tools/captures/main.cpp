// captures_manuel: the screenshots of the user manual, taken from the real windows on the
// offscreen platform, on a throw-away installation holding the sample quote. Run by
// scripts/captures-manuel.sh, never by the build; the images are committed in docs/images.
//
//   captures_manuel DOSSIER
#include "../../tests/support/TestInstall.cpp"
#include "ActionsTest.h"
#include "app/DataModule.h"
#include "app/EditionMontant.h"
#include "app/FrmParam.h"
#include "app/QtDialogs.h"
#include "app/StyleApplication.h"
#include "app/Unit1.h"
#include "quote/DevisCourant.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTextStream>

namespace {

bool enregistrer(QWidget& fenetre, const QString& fichier)
{
    QCoreApplication::processEvents();
    const bool ok = fenetre.grab().save(fichier);
    QTextStream(ok ? stdout : stderr) << (ok ? "" : "échec : ") << fichier << '\n';
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setFont(StyleApplication::police());
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        QTextStream(stderr) << "usage : captures_manuel DOSSIER\n";
        return 2;
    }
    const QString dossier = args.first();
    bool ok = true;

    TestInstall inst;
    {
        // The first start: the identification, before anything is saved.
        QtDialogs dialogs;
        TFormParam identification(inst.prog(), dialogs);
        identification.AdvEdit1->setText(QStringLiteral("Menuiserie Dupont"));
        identification.AdvEdit2->setText(QStringLiteral("12345678900012"));
        identification.show();
        QTest::qWait(250);   // its timer enables "Valider" once both fields are filled
        ok = enregistrer(identification, dossier + QStringLiteral("/identification.png")) && ok;
    }
    inst.identifier();
    inst.ajouterDevisExemple();

    TDM1 dm;
    QtDialogs dialogs;
    TFormMain fenetre(dm, dialogs);
    dialogs.setParent(&fenetre);
    if (!fenetre.FormCreate())
        return 1;
    fenetre.resize(1008, 730);
    fenetre.show();
    EdbQuery& grille = fenetre.devis().QSZav;
    // On the first article, as after loading a package.
    for (int r = 0; r < grille.recordCount(); ++r)
        if (!grille.valueAt(r, grille.fieldIndex(QStringLiteral("Unite"))).toString().trimmed().isEmpty()) {
            grille.moveTo(r);
            break;
        }
    ok = enregistrer(fenetre, dossier + QStringLiteral("/fenetre.png")) && ok;

    // Pricing from the keyboard: space bar, the price typed.
    const VueFenetre vue(fenetre);
    QTest::keyClick(vue.DBGrid1, Qt::Key_Space);
    vue.AdvEdit4->selectAll();
    QTest::keyClicks(vue.AdvEdit4, QStringLiteral("12,50"));
    ok = enregistrer(fenetre, dossier + QStringLiteral("/saisie-prix.png")) && ok;
    QTest::keyClick(vue.AdvEdit4, Qt::Key_Escape);
    return ok ? 0 : 1;
}
