/*
 * A search field, hidden until ouvrir(), that moves the current row of a query it shares with the
 * grid. Each change of the text searches again in the Courante sense, while Enter and F3 go to the
 * next match and Shift+F3 to the previous one. The query and the grid are kept by reference and
 * pointer, so both must outlive any use of the field.
 */
#include "app/ChampRecherche.h"

#include "platform/SqlEngine.h"

#include <QKeyEvent>

ChampRecherche::ChampRecherche(EdbQuery& requete, QWidget* grille, QWidget* parent)
    : QLineEdit(parent), m_requete(requete), m_grille(grille)
{
    setObjectName(QStringLiteral("ChampRecherche"));
    setPlaceholderText(QStringLiteral("Rechercher un code ou un libellé (Entrée, F3 : suivant ; Maj+F3 : précédent ; "
                                      "Échap : fermer)"));
    setClearButtonEnabled(true);
    setMaximumWidth(520);
    connect(this, &QLineEdit::textChanged, this, [this] { chercher(RechercheDevis::Sens::Courante); });
    hide();
}

void ChampRecherche::ouvrir()
{
    show();
    // The text of the last search is still there, as fermer() does not clear it: selected, it is
    // replaced by the first key typed.
    selectAll();
    setFocus(Qt::ShortcutFocusReason);
}

void ChampRecherche::fermer()
{
    hide();
    // Hands the keyboard back to the grid.
    m_grille->setFocus();
}

void ChampRecherche::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        chercher(RechercheDevis::Sens::Suivante);
        return;
    case Qt::Key_F3:
        chercher(event->modifiers() & Qt::ShiftModifier ? RechercheDevis::Sens::Precedente : RechercheDevis::Sens::Suivante);
        return;
    case Qt::Key_Escape:
        fermer();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void ChampRecherche::chercher(RechercheDevis::Sens sens)
{
    const RechercheDevis recherche(text());
    // An empty text is not a failed search: the mark is removed and the current row stays.
    if (recherche.vide()) {
        marquer(false);
        return;
    }
    // A negative result means no match: the field is marked and the query stays on its row.
    const int rangee = recherche.chercher(m_requete, sens);
    marquer(rangee < 0);
    // The grid and the selection tracking follow the query's current row.
    if (rangee >= 0 && rangee != m_requete.recNo())
        m_requete.moveTo(rangee);
}

void ChampRecherche::marquer(bool introuvable)
{
    m_introuvable = introuvable;
    // An empty style sheet brings back the normal look.
    setStyleSheet(introuvable ? QStringLiteral("QLineEdit { background-color: #ffc4c4; }") : QString());
}
