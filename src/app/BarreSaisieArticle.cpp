#include "app/BarreSaisieArticle.h"

#include "app/BoutonRuban.h"

#include <QBoxLayout>

BarreSaisieArticle::BarreSaisieArticle(const QString& nom, const QString& legende, QWidget* page)
    : BarreRuban(nom, legende, page)
{
    BtValider = ajouterBouton(QStringLiteral("BtValider"), QStringLiteral("Valider"), "dialog-ok", QStyle::SP_DialogApplyButton);
    BtFermer = ajouterBouton(QStringLiteral("BtFermer"), QStringLiteral("Fermer"), "window-close", QStyle::SP_DialogCloseButton);
}
