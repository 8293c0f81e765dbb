/*
 * Computes window positions from plain numbers, with no state kept between calls. A BordsFenetre
 * can go through garderSurBureau, which applies one rule to each axis, then through
 * centrePlacement, whose point suits ecranLePlusProche for choosing a monitor. The last two
 * functions ask the system for names of the kind clePlacement takes.
 */
#include "util/PlacementFenetre.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

QString clePlacement(const QString& saveKey, bool parUtilisateur, const QString& utilisateur,
                     bool parMachine, const QString& machine)
{
    QString cle = saveKey;
    if (parUtilisateur)
        cle += QLatin1Char('-') + utilisateur;
    if (parMachine)
        cle += QLatin1Char('-') + machine;
    return cle;
}

int valeurPlacement(const QString& texte, int defaut)
{
    bool ok = false;
    const int valeur = texte.toInt(&ok, 10);
    return ok ? valeur : defaut;
}

namespace {

// One axis of the desktop rules: the window's span [debut, fin[ against the desktop's
// origin and extent.
void garderSurAxe(int& debut, int& fin, int origine, int etendue, bool maximisee)
{
    // Taken before either edge moves, so that the second rule can restore the size. With origin 0
    // and extent 1920, 1800..2200 becomes 1520..1920; 0..2500 first becomes -580..1920, then
    // 0..2500 again.
    const int longueur = fin - debut;
    if (etendue < fin && !maximisee) {
        debut -= fin - etendue;
        fin = etendue;
    }
    if (debut < origine) {
        debut = origine;
        fin = debut + longueur;
    }
}

}  // namespace

BordsFenetre garderSurBureau(BordsFenetre r, const QRect& bureau, bool maximisee)
{
    garderSurAxe(r.left, r.right, bureau.x(), bureau.width(), maximisee);
    garderSurAxe(r.top, r.bottom, bureau.y(), bureau.height(), maximisee);
    return r;
}

QPoint centrePlacement(const BordsFenetre& r)
{
    return QPoint(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2);
}

int ecranLePlusProche(const QList<QRect>& ecrans, const QPoint& point)
{
    // Distance along one axis from a coordinate to the span [debut, fin[.
    const auto ecart = [](qint64 v, qint64 debut, qint64 fin) -> qint64 {
        if (v < debut)
            return debut - v;
        // fin is outside the span, so a point on it is already 1 away. Without the + 1 it would
        // tie with an adjoining monitor that really holds it.
        if (v >= fin)
            return v - fin + 1;
        return 0;
    };
    int meilleur = -1;
    qint64 meilleureDistance = 0;
    for (int i = 0; i < ecrans.size(); ++i) {
        const QRect& e = ecrans.at(i);
        const qint64 dx = ecart(point.x(), e.x(), qint64(e.x()) + e.width());
        const qint64 dy = ecart(point.y(), e.y(), qint64(e.y()) + e.height());
        const qint64 distance = dx * dx + dy * dy;
        if (meilleur < 0 || distance < meilleureDistance) {
            meilleur = i;
            meilleureDistance = distance;
        }
    }
    return meilleur;
}

QPoint aimanter(const QPoint& propose, const QSize& taille, const BordsFenetre& zone, int distance)
{
    int x = propose.x();
    int y = propose.y();
    // The test has no lower limit, so a corner beyond the edge is pulled back too. With left 0 and
    // distance 10, -50 and 9 both give 0, while 10 stays.
    if (x < zone.left + distance)
        x = zone.left;
    if (y < zone.top + distance)
        y = zone.top;
    if (y + taille.height() > zone.bottom - distance)
        y = zone.bottom - taille.height();
    if (x + taille.width() > zone.right - distance)
        x = zone.right - taille.width();
    return QPoint(x, y);
}

QString nomUtilisateurSysteme()
{
    // The account the program runs as, like the logon name of the session; getlogin only
    // when the account database has no entry for it.
    long taille = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit, hence the fixed size.
    std::vector<char> tampon(taille > 0 ? size_t(taille) : 16384);
    passwd compte{};
    passwd* trouve = nullptr;
    // A missing account also returns 0, with trouve left null, so both are tested. pw_name points
    // into tampon and is converted before that buffer is released.
    if (getpwuid_r(geteuid(), &compte, tampon.data(), tampon.size(), &trouve) == 0 && trouve && trouve->pw_name)
        return QString::fromLocal8Bit(trouve->pw_name);
    char nom[512] = {};
    if (getlogin_r(nom, sizeof nom) == 0)
        return QString::fromLocal8Bit(nom);
    return QString();
}

QString nomOrdinateurSysteme()
{
    return QSysInfo::machineHostName();
}
