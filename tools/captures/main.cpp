// captures_manuel: the screenshots of the user manual, taken from the real windows on the
// offscreen platform, on a throw-away installation holding the sample quote. Run by
// scripts/captures-manuel.sh, never by the build; the images are committed in docs/images.
//
//   captures_manuel DOSSIER
#include "../../tests/support/DevisChiffre.cpp"
#include "../../tests/support/TestInstall.cpp"
#include "ActionsTest.h"
#include "app/DataModule.h"
#include "app/EditionMontant.h"
#include "app/FenetreReprise.h"
#include "app/FrmParam.h"
#include "app/QtDialogs.h"
#include "app/StyleApplication.h"
#include "app/Unit1.h"
#include "quote/BibliothequePrix.h"
#include "quote/DevisCourant.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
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
    // The throw-away installation's own price library, never the user's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(inst.racine() + QStringLiteral("/donnees")));
    inst.ajouterDevisExemple();
    // A previous issue of the same lot, priced, to take prices from.
    ecrireDevisChiffre(inst.magasin() + QStringLiteral("/14 0009_3_CHARPENTE BOIS"));

    TDM1 dm;
    QtDialogs dialogs;
    TFormMain fenetre(dm, dialogs);
    dialogs.setParent(&fenetre);
    if (!fenetre.FormCreate())
        return 1;
    // The size at which every label of the window shows whole.
    fenetre.resize(1366, 768);
    fenetre.show();
    EdbQuery& grille = fenetre.devis().QSZav;
    // On the first article, as after loading a package.
    for (int r = 0; r < grille.recordCount(); ++r)
        if (!grille.valueAt(r, grille.fieldIndex(QStringLiteral("Unite"))).toString().trimmed().isEmpty()) {
            grille.moveTo(r);
            break;
        }
    ok = enregistrer(fenetre, dossier + QStringLiteral("/fenetre.png")) && ok;

    // Pricing from the keyboard: space bar, the price typed; the library knows a last price.
    fenetre.devis().bibliotheque().noter(
        {PrixBibliotheque{0, QStringLiteral("Lisses basses en douglas classe 3, 45 x 145"), QStringLiteral("ML"),
                          Decimal::depuisEntier(1230).divisePuissanceDeDix(2), QDateTime(QDate(2026, 12, 15), QTime(10, 0)),
                          QStringLiteral("14 0009_3_CHARPENTE BOIS"), QStringLiteral("CHARPENTE BOIS"),
                          QStringLiteral("Menuiserie Dupont"), QString()}});
    const VueFenetre vue(fenetre);
    QTest::keyClick(vue.DBGrid1, Qt::Key_Space);
    vue.AdvEdit4->selectAll();
    QTest::keyClicks(vue.AdvEdit4, QStringLiteral("12,50"));
    ok = enregistrer(fenetre, dossier + QStringLiteral("/saisie-prix.png")) && ok;
    QTest::keyClick(vue.AdvEdit4, Qt::Key_Escape);

    // "Reprendre les prix…": the review of the previous issue's prices.
    actionNommee(fenetre, "ActionReprendrePrix")->trigger();
    if (auto* reprise = qobject_cast<FenetreReprise*>(vue.zoneTravail->currentWidget())) {
        reprise->choisirDevis->click();
        ok = enregistrer(fenetre, dossier + QStringLiteral("/reprise-prix.png")) && ok;
        reprise->fermer->click();
    } else {
        ok = false;
    }

    // A tender's spreadsheet opened with the program: its preview before the import.
    const QString dpgf = inst.racine() + QStringLiteral("/DPGF Lot 2 Gros oeuvre.csv");
    QFile f(dpgf);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(QStringLiteral(
        "N°;Désignation;U;Qté;PU HT;Montant HT\n"
        "2;GROS OEUVRE;;;;\n"
        "2.1;TERRASSEMENTS;;;;\n"
        "2.1.1;Décapage de la terre végétale sur 20 cm;m2;420;;\n"
        "2.1.2;Fouilles en rigole pour semelles filantes;m3;38,5;;\n"
        "2.1.3;Remblai compacté en grave;m3;22;;\n"
        "2.2;FONDATIONS;;;;\n"
        "2.2.1;Béton de propreté dosé à 150 kg;m3;4,2;;\n"
        "2.2.2;Semelles filantes en béton armé;m3;18,6;;\n"
        "2.2.3;Armatures HA pour semelles;kg;1250;;\n"
        ";Nota : les terres excédentaires sont évacuées en décharge agréée.;;;;\n"
        "2.3;PSE 1 : Drainage périphérique;;;;\n"
        "2.3.1;Drain PVC ø 100 sous géotextile;ml;64;;\n"
        ";Total HT;;;;\n"
        ";TVA 20 %;;;;\n"
        ";Total TTC;;;;\n").toUtf8());
    f.close();
    fenetre.chargerLigneDeCommande({QStringLiteral("Zav_Ent"), dpgf});
    ok = enregistrer(fenetre, dossier + QStringLiteral("/import-dpgf.png")) && ok;
    return ok ? 0 : 1;
}
