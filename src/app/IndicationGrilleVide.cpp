#include "app/IndicationGrilleVide.h"

#include "platform/SqlEngine.h"

#include <QAbstractScrollArea>
#include <QEvent>

IndicationGrilleVide::IndicationGrilleVide(EdbQuery& requete, QAbstractScrollArea* grille)
    : QLabel(QStringLiteral("Chargez un paquet de devis reçu avec « Ouvrir un nouveau devis »"), grille->viewport()),
      m_requete(requete)
{
    setObjectName(QStringLiteral("IndicationGrilleVide"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    // Clicks and the wheel still reach the grid below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = font();
    f.setPointSize(f.pointSize() + 3);
    setFont(f);
    setStyleSheet(QStringLiteral("color: #606060;"));
    grille->viewport()->installEventFilter(this);
    setGeometry(grille->viewport()->rect());
    // A filter that leaves no row keeps the quote attached: only a closed query means none.
    connect(&m_requete, &EdbQuery::dataReset, this, &IndicationGrilleVide::suivre);
    suivre();
}

void IndicationGrilleVide::suivre()
{
    setVisible(!m_requete.isActive());
}

bool IndicationGrilleVide::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(static_cast<QWidget*>(watched)->rect());
    return QLabel::eventFilter(watched, event);
}
