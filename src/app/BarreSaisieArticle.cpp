/*
 * Adds the two buttons to a ribbon bar whose name and caption the caller chooses; connecting them
 * is left to the caller.
 */
#include "app/BarreSaisieArticle.h"

#include "app/BoutonRuban.h"

#include <QBoxLayout>

BarreSaisieArticle::BarreSaisieArticle(const QString& nom, const QString& legende, QWidget* page)
    : BarreRuban(nom, legende, page)
{
    BtValider = ajouterBouton(QStringLiteral("BtValider"), QStringLiteral("Valider"), "dialog-ok");
    BtFermer = ajouterBouton(QStringLiteral("BtFermer"), QStringLiteral("Fermer"), "process-stop");
}
