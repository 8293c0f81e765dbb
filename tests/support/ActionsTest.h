#pragma once
// How the tests reach the main window from outside, as a user does: its widgets by their
// object names, its commands by the names of their actions.
#include "app/BarrePhase.h"
#include "app/BarreQuantitePrix.h"
#include "app/BarreSaisieArticle.h"
#include "app/BoutonRuban.h"
#include "app/ChampRecherche.h"
#include "app/EditionMontant.h"
#include "app/FenetreArticle.h"
#include "app/IndicationGrilleVide.h"
#include "app/PanneauTotaux.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

// The descendant of `parent` of that name and type; a name that is missing ends the test
// program, naming it.
template <typename T = QWidget>
T* enfantNomme(const QObject& parent, const char* nom)
{
    T* enfant = parent.findChild<T*>(QLatin1String(nom));
    if (!enfant)
        qFatal("« %s » introuvable sous « %s »", nom, qPrintable(parent.objectName()));
    return enfant;
}

inline QAction* actionNommee(const QWidget& fenetre, const char* nom)
{
    return enfantNomme<QAction>(fenetre, nom);
}

// A command, as its button or its menu entry runs it: nothing when the action is disabled.
inline void triggerAction(QWidget& fenetre, const char* nom)
{
    actionNommee(fenetre, nom)->trigger();
}

// The main window's widgets and actions that the tests drive or read, found once by name.
// Names that the entry windows repeat (Memo1, AdvEdit4...) are looked for in their own panel
// or tool bar.
struct VueFenetre {
    explicit VueFenetre(QWidget& f) : fenetre(f) {}

    // The entry window shown in place of the grid; nullptr while the grid is shown.
    FenetreArticle* fenetreSaisie() const { return qobject_cast<FenetreArticle*>(zoneTravail->currentWidget()); }

    QWidget& fenetre;
    QTabWidget* AdvToolBarPager1 = enfantNomme<QTabWidget>(fenetre, "AdvToolBarPager1");
    QWidget* AdvToolBarPager11 = enfantNomme(fenetre, "AdvToolBarPager11");
    QWidget* AdvToolBarPager13 = enfantNomme(fenetre, "AdvToolBarPager13");
    BoutonRuban* AdvGlowButton1 = enfantNomme<BoutonRuban>(fenetre, "AdvGlowButton1");
    BoutonRuban* AdvGlowButton3 = enfantNomme<BoutonRuban>(fenetre, "AdvGlowButton3");
    BoutonRuban* AdvGlowButton4 = enfantNomme<BoutonRuban>(fenetre, "AdvGlowButton4");
    BoutonRuban* AdvGlowButton5 = enfantNomme<BoutonRuban>(fenetre, "AdvGlowButton5");
    BoutonRuban* AdvGlowButton6 = enfantNomme<BoutonRuban>(fenetre, "AdvGlowButton6");
    BoutonRuban* AdvGlowButton7 = enfantNomme<BoutonRuban>(fenetre, "AdvGlowButton7");
    BoutonRuban* AdvGlowButton8 = enfantNomme<BoutonRuban>(fenetre, "AdvGlowButton8");
    BoutonRuban* AdvGlowButton10 = enfantNomme<BoutonRuban>(fenetre, "AdvGlowButton10");
    BoutonRuban* AdvGlowButton11 = enfantNomme<BoutonRuban>(fenetre, "AdvGlowButton11");
    BoutonRuban* AdvGlowButton12 = enfantNomme<BoutonRuban>(fenetre, "AdvGlowButton12");
    BoutonRuban* AdvGlowButton13 = enfantNomme<BoutonRuban>(fenetre, "AdvGlowButton13");
    QAction* MenuStyle[3] = {actionNommee(fenetre, "MenuStyle1"), actionNommee(fenetre, "MenuStyle2"),
                             actionNommee(fenetre, "MenuStyle3")};
    QCheckBox* CLoc = enfantNomme<QCheckBox>(fenetre, "CLoc");
    QCheckBox* CChap = enfantNomme<QCheckBox>(fenetre, "CChap");
    QCheckBox* CDesc = enfantNomme<QCheckBox>(fenetre, "CDesc");
    QLineEdit* AdvEdit2 = enfantNomme<QLineEdit>(fenetre, "AdvEdit2");
    QLineEdit* AdvEditSiret = enfantNomme<QLineEdit>(fenetre, "AdvEditSiret");

    BarreSaisieArticle* barreAjoutArticle = enfantNomme<BarreSaisieArticle>(fenetre, "barreAjoutArticle");
    BarreSaisieArticle* barreModificationArticle = enfantNomme<BarreSaisieArticle>(fenetre, "barreModificationArticle");
    BarrePhase* barrePhase = enfantNomme<BarrePhase>(fenetre, "barrePhase");
    BarreQuantitePrix* barreQuantitePrix = enfantNomme<BarreQuantitePrix>(fenetre, "barreQuantitePrix");
    EditionMontant* AdvEdit4 = enfantNomme<EditionMontant>(*barreQuantitePrix, "AdvEdit4");
    EditionMontant* AdvEdit6 = enfantNomme<EditionMontant>(*barreQuantitePrix, "AdvEdit6");
    BoutonRuban* AdvGlowButton19 = enfantNomme<BoutonRuban>(*barreQuantitePrix, "AdvGlowButton19");
    BoutonRuban* AdvGlowButton20 = enfantNomme<BoutonRuban>(*barreQuantitePrix, "AdvGlowButton20");

    QAction* ActionEnregistrer = actionNommee(fenetre, "ActionEnregistrer");
    QAction* M01 = actionNommee(fenetre, "M01");
    QAction* M02 = actionNommee(fenetre, "M02");
    QAction* M03 = actionNommee(fenetre, "M03");
    QAction* M04 = actionNommee(fenetre, "M04");
    QAction* M05 = actionNommee(fenetre, "M05");
    QAction* M06 = actionNommee(fenetre, "M06");
    QAction* M07 = actionNommee(fenetre, "M07");
    QAction* M08 = actionNommee(fenetre, "M08");
    QAction* M09 = actionNommee(fenetre, "M09");
    QMenu* PopupMenu1 = enfantNomme<QMenu>(fenetre, "PopupMenu1");

    QStackedWidget* zoneTravail = enfantNomme<QStackedWidget>(fenetre, "zoneTravail");
    QWidget* panneauGrille = enfantNomme(*zoneTravail, "panneauGrille");
    ChampRecherche* ChampRecherche1 = enfantNomme<ChampRecherche>(*panneauGrille, "ChampRecherche");
    QTableView* DBGrid1 = enfantNomme<QTableView>(*panneauGrille, "DBGrid1");
    QAbstractItemModel* modeleGrille = DBGrid1->model();
    IndicationGrilleVide* indicationGrille = enfantNomme<IndicationGrilleVide>(*DBGrid1, "IndicationGrilleVide");
    QSplitter* Splitter1 = enfantNomme<QSplitter>(*panneauGrille, "Splitter1");
    QPlainTextEdit* Memo1 = enfantNomme<QPlainTextEdit>(*Splitter1, "Memo1");
    PanneauTotaux* Totaux = enfantNomme<PanneauTotaux>(fenetre, "Totaux");
    QLabel* InfoVersion = enfantNomme<QLabel>(fenetre, "InfoVersion");
};
