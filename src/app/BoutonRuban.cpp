/*
 * Draws a tool button whose style supplies only the frame, while the icon and caption are placed
 * by hand. sizeHint() and paintEvent() share the same constants and the same legendeAffichee(), so
 * a change to one layout must be made in both.
 */
#include "app/BoutonRuban.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {
constexpr int tailleIcone = 32;
constexpr int petiteIcone = 16;
constexpr int marge = 2;
}  // namespace

BoutonRuban::BoutonRuban(const QString& nom, const QString& legende, const QString& bulle, const QIcon& icone, QWidget* parent,
                         Taille taille)
    : QToolButton(parent), m_taille(taille)
{
    setObjectName(nom);
    setText(legende);
    setToolTip(bulle);
    setIcon(icone);
    setIconSize(QSize(tailleIcone, tailleIcone));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setFocusPolicy(Qt::NoFocus);   // the keyboard stays on the grid
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString BoutonRuban::legendeAffichee() const
{
    const QString t = text();
    if (m_taille == Taille::Petit)
        return t;
    const QFontMetrics fm(font());
    QString meilleure = t;
    int largeur = fm.horizontalAdvance(t);
    // Tries each blank as the line break and keeps the one whose wider half is narrowest. With
    // widths of 30, 20 and 40 for three words and 5 for a blank, the first cut gives max(30, 65) =
    // 65 and the second max(55, 40) = 55, so the second wins. A tie keeps the earlier cut, and a
    // caption without a blank stays on one line.
    for (int i = t.indexOf(QLatin1Char(' ')); i >= 0; i = t.indexOf(QLatin1Char(' '), i + 1)) {
        const int l = qMax(fm.horizontalAdvance(t.left(i)), fm.horizontalAdvance(t.mid(i + 1)));
        if (l < largeur) {
            largeur = l;
            meilleure = t.left(i) + QLatin1Char('\n') + t.mid(i + 1);
        }
    }
    return meilleure;
}

QSize BoutonRuban::sizeHint() const
{
    const QFontMetrics fm(font());
    const QSize texte = fm.size(0, legendeAffichee());
    if (m_taille == Taille::Petit)
        return {petiteIcone + texte.width() + 3 * marge, qMax(petiteIcone, fm.height()) + 2 * marge};
    // Room for two lines is reserved even when the caption has one, so large buttons with the same
    // font have the same height.
    return {qMax(tailleIcone, texte.width()) + 2 * marge, tailleIcone + 2 * fm.height() + 3 * marge};
}

void BoutonRuban::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // The frame and hover of the style, then our own icon and two-line caption.
    opt.text.clear();
    // Only the option's copy is emptied; icon() and text() still give the button's own below.
    opt.icon = QIcon();
    p.drawComplexControl(QStyle::CC_ToolButton, opt);

    const QIcon::Mode mode = isEnabled() ? (underMouse() ? QIcon::Active : QIcon::Normal) : QIcon::Disabled;
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    if (m_taille == Taille::Petit) {
        // QRect::right() is x + width - 1, here 17. For a caption 40 wide, sizeHint() gives 16 +
        // 40 + 6 = 62; the text then starts at 19 with 62 - 17 - 4 = 41 to fit in.
        const QRect zoneIcone(marge, (height() - petiteIcone) / 2, petiteIcone, petiteIcone);
        icon().paint(&p, zoneIcone, Qt::AlignCenter, mode);
        p.drawText(QRect(zoneIcone.right() + marge, 0, width() - zoneIcone.right() - 2 * marge, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
        return;
    }
    const QRect zoneIcone((width() - tailleIcone) / 2, marge, tailleIcone, tailleIcone);
    icon().paint(&p, zoneIcone, Qt::AlignCenter, mode);
    const QRect zoneTexte(marge, zoneIcone.bottom() + marge, width() - 2 * marge, height() - zoneIcone.bottom() - 2 * marge);
    p.drawText(zoneTexte, Qt::AlignHCenter | Qt::AlignTop, legendeAffichee());
}
