#pragma once
// Window placement arithmetic, without a display: the key a placement is stored under, the
// stored numbers, the rules that bring a restored window back onto the desktop, the monitor
// a maximized window opens on and the magnet of the work area's edges.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// A window's edges in screen pixels, right and bottom exclusive: right = left + width,
// bottom = top + height (the four stored numbers "Left", "Top", "Right", "Bottom").
struct BordsFenetre {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int largeur() const { return right - left; }
    int hauteur() const { return bottom - top; }
    QRect rect() const { return QRect(left, top, largeur(), hauteur()); }
    static BordsFenetre depuis(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
    bool operator==(const BordsFenetre&) const = default;
};

// The section (INI file) or sub-key (registry) of a placement: saveKey, then "-" and the
// user's logon name when parUtilisateur, then "-" and the computer's name when parMachine.
QString clePlacement(const QString& saveKey, bool parUtilisateur, const QString& utilisateur,
                     bool parMachine, const QString& machine);

// A stored number: a decimal whole number that fits 32 bits, blanks around it allowed.
// Anything else (missing value read as "", "12 px", "1.5", "0x10") gives defaut.
int valeurPlacement(const QString& texte, int defaut);

// Brings a rectangle back onto the desktop (the virtual desktop spanning all monitors),
// keeping its size, in this order: when the desktop's width is less than the right edge
// and the window is not to be maximized, the rectangle moves left by the excess; when its
// left edge is left of the desktop's, it moves right onto it; then the same two rules for
// the height and bottom edge and for the top edge. The right and bottom edges are compared
// with the desktop's width and height, not with its far edges: on a desktop whose origin
// is not (0, 0) this is what the rule says.
BordsFenetre garderSurBureau(BordsFenetre r, const QRect& bureau, bool maximisee);

// The centre of a rectangle, halves truncated toward zero.
QPoint centrePlacement(const BordsFenetre& r);

// The monitor holding the point, else the nearest one (straight distance to its edges;
// the first in the list wins a tie). -1 when the list is empty.
int ecranLePlusProche(const QList<QRect>& ecrans, const QPoint& point);

// The magnet: a window of the given size whose top-left corner is proposed at propose,
// within distance pixels of an edge of the work area, sticks to that edge. In this order:
// left, top, bottom, right; so a window larger than the work area ends against its right
// and bottom edges.
QPoint aimanter(const QPoint& propose, const QSize& taille, const BordsFenetre& zoneTravail, int distance);

// The names the system gives the current user (the effective user's account) and the
// computer; "" when the system has none.
QString nomUtilisateurSysteme();
QString nomOrdinateurSysteme();
