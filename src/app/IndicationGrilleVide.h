#pragma once
// What the grid shows while no quote is attached: where to begin, in place of a blank page.
#include <QLabel>

class EdbQuery;
class QAbstractScrollArea;

class IndicationGrilleVide : public QLabel {
    Q_OBJECT
public:
    // Lies over the grid's rows and shows itself exactly while `requete` is closed.
    IndicationGrilleVide(EdbQuery& requete, QAbstractScrollArea* grille);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void suivre();
    EdbQuery& m_requete;
};
