#pragma once
// A large ribbon button: the icon above a caption of at most two lines, so that the twelve
// commands fit the width of the window. text() is the caption exactly as written.
#include <QToolButton>

class BoutonRuban : public QToolButton {
    Q_OBJECT
public:
    BoutonRuban(const QString& nom, const QString& legende, const QString& bulle, const QIcon& icone, QWidget* parent);

    QSize sizeHint() const override;
    // The caption as displayed: cut at the blank that makes the widest line narrowest.
    QString legendeAffichee() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
