#pragma once
// A ribbon button: large, the icon above a caption of at most two lines, so that the commands
// fit the width of the window; or small, a small icon beside a one-line caption, two of them
// stacked in the room of a large one. text() is the caption exactly as written.
#include <QToolButton>

class BoutonRuban : public QToolButton {
    Q_OBJECT
public:
    enum class Taille { Grand, Petit };
    BoutonRuban(const QString& nom, const QString& legende, const QString& bulle, const QIcon& icone, QWidget* parent,
                Taille taille = Taille::Grand);

    QSize sizeHint() const override;
    // The caption as displayed: cut at the blank that makes the widest line narrowest.
    QString legendeAffichee() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Taille m_taille;
};
