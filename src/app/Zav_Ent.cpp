// The program: the data module, then the main window, a package named on the command line,
// then the message loop.
#include "app/DataModule.h"
#include "app/QtDialogs.h"
#include "app/TraductionsQt.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vir Udorararir"));
    app.setFont(StyleApplication::police());
    // The standard dialogs' own buttons and labels in the user's language, like the rest.
    TraductionsQt::installer(QLocale());

    TDM1 dm;
    QtDialogs dialogs;
    TFormMain fenetre(dm, dialogs);
    dialogs.setParent(&fenetre);
    if (!fenetre.FormCreate())
        return 0;
    fenetre.show();
    // "Zav_Ent PAQUET.zip", as the desktop opens a package with the program.
    fenetre.chargerLigneDeCommande(app.arguments());
    return app.exec();
}
