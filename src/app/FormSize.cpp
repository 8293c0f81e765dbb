/*
 * Saves and restores a window's position, size and state in an INI file, the registry or a
 * database table, and can also snap the window to screen edges or let it be dragged by its
 * surface. ReadPlacement runs from Loaded, from LoadFormSettings and whenever the linked table
 * opens or closes. WritePlacement runs from SaveFormSettings and just before the native window is
 * destroyed. Reading and writing build their key in the same way, so that a placement is found
 * again. The window's events arrive through an event filter and are sorted in HookWndProc.
 */
#include "app/FormSize.h"

#include "platform/ProfileFile.h"
#include "platform/RegistreUtilisateur.h"
#include "platform/SqlEngine.h"
#include "util/Garde.h"
#include "util/PlacementFenetre.h"

#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPlatformSurfaceEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// Checks the owner before the QObject base is built, so a refused owner throws before anything is
// attached to it. The component being created is not yet a child, hence any direct TFormSize child
// found is another one.
QWidget* formeProprietaire(QObject* owner)
{
    auto* fenetre = qobject_cast<QWidget*>(owner);
    if (!fenetre || !fenetre->isWindow())
        throw EFormSizeError(QStringLiteral("Control parent must be a form!"));
    if (!fenetre->findChildren<TFormSize*>(Qt::FindDirectChildrenOnly).isEmpty())
        throw EFormSizeError(QStringLiteral("The form already contains a TFormSize component"));
    return fenetre;
}

// Position of the frame, size of the client area: what move() and resize() take back, so
// that a placement read at start-up, before the frame is known, restores what was written.
BordsFenetre bordsActuels(const QWidget* w)
{
    return BordsFenetre::depuis(QRect(w->pos(), w->size()));
}

void donnerBords(QWidget* w, const BordsFenetre& r)
{
    // Only what changes: moving a window that was never placed would pin it where the
    // window system had not yet put it.
    if (w->pos() != QPoint(r.left, r.top))
        w->move(r.left, r.top);
    if (w->size() != QSize(r.largeur(), r.hauteur()))
        w->resize(r.largeur(), r.hauteur());
}

// A window minimized from its maximized state carries both flags and counts here as not maximized.
bool afficheeMaximisee(const QWidget* w)
{
    const Qt::WindowStates etat = w->windowState();
    return (etat & Qt::WindowMaximized) && !(etat & Qt::WindowMinimized);
}

// Backslashes become slashes and a relative name is resolved against the current directory at the
// time of the call: ".\FORM.INI" under /srv/app gives /srv/app/FORM.INI. An absolute path keeps
// its place.
QString cheminIni(const QString& saveName)
{
    QString chemin = saveName;
    chemin.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir::current().absoluteFilePath(chemin));
}

}  // namespace

// Copies the names of the fields only; the component each binding belongs to does not change.
void TDataBinding::Assign(const TDataBinding& source)
{
    FFieldUser = source.FFieldUser;
    FFieldSizeWidth = source.FFieldSizeWidth;
    FFieldPosX = source.FFieldPosX;
    FFieldPosY = source.FFieldPosY;
    FFieldMachine = source.FFieldMachine;
    FFieldFormName = source.FFieldFormName;
    FFieldSizeHeight = source.FFieldSizeHeight;
    FFieldWindowState = source.FFieldWindowState;
}

// ---------------------------------------------------------------------------------------

void TFormSizeDataLink::setDataSource(EdbTable* table)
{
    if (table == m_table)
        return;
    // The old table's connections go first, otherwise its opening or destruction would still act
    // on the link to the new one.
    disconnect(m_ouverture);
    disconnect(m_destruction);
    m_table = table;
    if (table) {
        m_ouverture = connect(&table->cursor(), &EdbQuery::dataReset, this, [this] {
            // The table opened inside someone's call: a failure cannot travel back through
            // the signal.
            SansEchec([&] {
                suivreEtat();
            });
        });
        // Forgets the table without calling ActiveChanged, so no placement is read while the
        // cursor is being destroyed.
        m_destruction = connect(&table->cursor(), &QObject::destroyed, this, [this] {
            m_table = nullptr;
            m_actif = false;
        });
    }
    // A table that is already open will not announce its opening again, so its state is looked at
    // right away.
    suivreEtat();
}

// Turns repeated resets into single transitions: ActiveChanged is called only when the state
// differs from the one remembered, on closing as well as on opening.
void TFormSizeDataLink::suivreEtat()
{
    const bool actif = m_table && m_table->isActive();
    if (actif == m_actif)
        return;   // read again after a post: neither opened nor closed
    // Remembered before the call, so a reset caused by the callback itself finds the state
    // unchanged and stops there.
    m_actif = actif;
    ActiveChanged();
}

void TFormSizeDataLink::ActiveChanged()
{
    if (OnActiveChanged)
        OnActiveChanged();
}

// ---------------------------------------------------------------------------------------

// The INI file's section or the registry's sub-key that holds one placement.
struct TFormSize::Magasin {
    std::function<QString(const QString&)> lire;
    std::function<void(const QString&, int)> ecrire;
};

// The key defaults to the window's object name as it is now; a later renaming does not change it.
// While the key is empty, reading and writing a placement do nothing.
TFormSize::TFormSize(QObject* owner)
    : QObject(formeProprietaire(owner)),
      m_fenetre(static_cast<QWidget*>(owner)),
      FSaveName(QStringLiteral(".\\FORM.INI")),
      FSaveKey(owner->objectName()),
      FDataLink(std::make_unique<TFormSizeDataLink>()),
      FDataBinding(std::make_unique<TDataBinding>(this))
{
    FDataLink->OnActiveChanged = [this] { ReadPlacement(); };
    m_fenetre->installEventFilter(this);
}

TFormSize::~TFormSize()
{
    // The callback captures this component, so it is cut before the members are destroyed.
    FDataLink->OnActiveChanged = nullptr;
    if (m_fenetre)
        m_fenetre->removeEventFilter(this);
}

void TFormSize::Loaded()
{
    if (FSavePosition || FSaveSize)
        ReadPlacement();
}

quint32 TFormSize::GetVersionNumber() const
{
    return (1u << 24) | (4u << 16) | (0u << 8) | 0u;
}

QString TFormSize::Version() const
{
    const quint32 v = GetVersionNumber();
    return QStringLiteral("%1.%2.%3.%4").arg(v >> 24).arg((v >> 16) & 0xFF).arg((v >> 8) & 0xFF).arg(v & 0xFF);
}

EdbTable* TFormSize::DataSource() const
{
    return FDataLink->DataSource();
}

void TFormSize::setDataSource(EdbTable* table)
{
    FDataLink->setDataSource(table);
}

// An explicit request reads both position and size, whatever the two saving options say;
// SaveFormSettings does the same for writing.
void TFormSize::LoadFormSettings()
{
    avecToutEnregistre([this] { ReadPlacement(); });
}

void TFormSize::SaveFormSettings()
{
    avecToutEnregistre([this] { WritePlacement(); });
}

void TFormSize::avecToutEnregistre(const std::function<void()>& lireOuEcrire)
{
    const bool position = FSavePosition;
    const bool taille = FSaveSize;
    // The guard is set before the options are forced, and puts them back even when the store
    // throws.
    const auto retablir = qScopeGuard([&] {
        FSavePosition = position;
        FSaveSize = taille;
    });
    FSavePosition = true;
    FSaveSize = true;
    lireOuEcrire();
}

QString TFormSize::clePlacement() const
{
    // The leading :: reaches the free function; without it the name would mean this method.
    return ::clePlacement(FSaveKey, FSaveUser, nomUtilisateurSysteme(), FSaveMachine, nomOrdinateurSysteme());
}

TFormSize::Magasin TFormSize::magasin() const
{
    const QString section = clePlacement();
    if (FLocation == plRegistry) {
        // Opened once per placement and shared by both functions, which keep it alive for as long
        // as the Magasin is used.
        auto registre = std::make_shared<RegistreUtilisateur>(FSaveName);
        return {[registre, section](const QString& nom) { return registre->readString(section, nom); },
                [registre, section](const QString& nom, int valeur) {
                    if (!registre->writeString(section, nom, QString::number(valeur)))
                        throw EFormSizeError(QStringLiteral("Impossible d'enregistrer la position de la fenêtre dans le registre (%1).")
                                                 .arg(RegistreUtilisateur::fichier()));
                }};
    }
    auto ini = std::make_shared<ProfileFile>(cheminIni(FSaveName));
    return {[ini, section](const QString& nom) { return ini->readString(section, nom); },
            [ini, section](const QString& nom, int valeur) {
                if (!ini->writeInteger(section, nom, valeur))
                    throw EFormSizeError(QStringLiteral("Impossible d'enregistrer la position de la fenêtre dans %1.").arg(ini->path()));
            }};
}

// Fills two parallel lists, field name and value at the same position. The form's name is always
// included, so callers check first that its field is set; user and machine narrow the search only
// when their fields are named.
void TFormSize::enregistrementDeLaTable(QStringList& champs, QVariantList& valeurs) const
{
    const TDataBinding& b = *FDataBinding;
    champs << b.FieldFormName();
    valeurs << m_fenetre->objectName();
    if (!b.FieldUser().isEmpty()) {
        champs << b.FieldUser();
        valeurs << nomUtilisateurSysteme();
    }
    if (!b.FieldMachine().isEmpty()) {
        champs << b.FieldMachine();
        valeurs << nomOrdinateurSysteme();
    }
}

void TFormSize::ReadPlacement()
{
    // The save name is required for all three locations, the table included, although only the INI
    // file and the registry use it.
    if (FSaveName.isEmpty() || FSaveKey.isEmpty() || !m_fenetre)
        return;
    QWidget* w = m_fenetre;
    // The restoring move is not snapped.
    const bool magnet = FMagnet;
    FMagnet = false;
    const auto retablir = qScopeGuard([&] { FMagnet = magnet; });

    // The current bounds are the starting point, so whatever the store does not provide stays as
    // the window has it.
    BordsFenetre r = bordsActuels(w);
    const int largeur = r.largeur();
    const int hauteur = r.hauteur();
    bool maximisee = false;

    if (FLocation == plIniFile || FLocation == plRegistry) {
        const Magasin m = magasin();
        if (FSavePosition) {
            r.left = valeurPlacement(m.lire(QStringLiteral("Left")), r.left);
            r.top = valeurPlacement(m.lire(QStringLiteral("Top")), r.top);
        }
        if (FSaveSize) {
            r.right = valeurPlacement(m.lire(QStringLiteral("Right")), r.right);
            r.bottom = valeurPlacement(m.lire(QStringLiteral("Bottom")), r.bottom);
        } else {
            // Left and top may just have changed, so the far edges are recomputed to keep the
            // size: a width of 800 with a restored left of 100 gives a right of 900.
            r.right = r.left + largeur;
            r.bottom = r.top + hauteur;
        }
        maximisee = valeurPlacement(m.lire(QStringLiteral("Maximized")), afficheeMaximisee(w) ? 1 : 0) != 0;
    } else if (FLocation == plDatabase) {
        EdbTable* table = FDataLink->DataSource();
        const TDataBinding& b = *FDataBinding;
        if (table && table->isActive() && !b.FieldFormName().isEmpty()) {
            QStringList champs;
            QVariantList valeurs;
            enregistrementDeLaTable(champs, valeurs);
            if (table->locate(champs, valeurs)) {
                // A column that is unnamed in the binding or absent from the table is passed over,
                // and the current value stays.
                const auto present = [table](const QString& champ) { return !champ.isEmpty() && table->hasField(champ); };
                if (present(b.FieldPosX()))
                    r.left = table->value(b.FieldPosX()).toInt();
                if (present(b.FieldPosY()))
                    r.top = table->value(b.FieldPosY()).toInt();
                // The table holds a width, where the other stores hold the right edge, so the left
                // must be read first: left 100 and width 640 give a right of 740. The same goes
                // for top and height.
                if (present(b.FieldSizeWidth()))
                    r.right = r.left + table->value(b.FieldSizeWidth()).toInt();
                if (present(b.FieldSizeHeight()))
                    r.bottom = r.top + table->value(b.FieldSizeHeight()).toInt();
            }
        }
    }

    r = garderSurBureau(r, QGuiApplication::primaryScreen()->virtualGeometry(), maximisee);
    if (maximisee) {
        // For a maximized window the bounds become those of the screen nearest to the placement's
        // centre, so that it is maximized on that screen. With no screen found the bounds stay as
        // they are.
        QList<QRect> ecrans;
        for (const QScreen* ecran : QGuiApplication::screens())
            ecrans << ecran->geometry();
        const int i = ecranLePlusProche(ecrans, centrePlacement(r));
        if (i >= 0)
            r = BordsFenetre::depuis(ecrans.at(i));
    }
    // Bounds first, state afterwards: the window has to be on the right screen before it is
    // maximized. The flag is added to the state, which keeps the others.
    donnerBords(w, r);
    if (maximisee)
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
}

void TFormSize::WritePlacement()
{
    if (FSaveName.isEmpty() || FSaveKey.isEmpty() || !m_fenetre)
        return;
    const QWidget* w = m_fenetre;
    // State and bounds are taken together before the store is touched, so all the values describe
    // the same moment.
    const bool maximisee = afficheeMaximisee(w);
    const BordsFenetre r = bordsActuels(w);

    if (FLocation == plIniFile || FLocation == plRegistry) {
        const Magasin m = magasin();
        // Each option governs its own values, and the maximized flag goes with the size. The table
        // branch below does not look at these options: it writes position and size together.
        if (FSavePosition) {
            m.ecrire(QStringLiteral("Left"), r.left);
            m.ecrire(QStringLiteral("Top"), r.top);
        }
        if (FSaveSize) {
            m.ecrire(QStringLiteral("Right"), r.right);
            m.ecrire(QStringLiteral("Bottom"), r.bottom);
            m.ecrire(QStringLiteral("Maximized"), maximisee ? 1 : 0);
        }
    } else if (FLocation == plDatabase) {
        EdbTable* table = FDataLink->DataSource();
        const TDataBinding& b = *FDataBinding;
        if (!table || !table->isActive() || b.FieldFormName().isEmpty())
            return;
        QStringList champs;
        QVariantList valeurs;
        enregistrementDeLaTable(champs, valeurs);
        // An existing record is updated and a new one is inserted only when none matches, so
        // saving again does not add records for the same key.
        if (table->locate(champs, valeurs))
            table->edit();
        else
            table->insert();
        const auto poser = [table](const QString& champ, const QVariant& valeur) {
            if (!champ.isEmpty() && table->hasField(champ))
                table->setValue(champ, valeur);
        };
        // The key fields are written too: without them a newly inserted record would not be found
        // by the next locate.
        poser(b.FieldFormName(), w->objectName());
        poser(b.FieldPosX(), r.left);
        poser(b.FieldPosY(), r.top);
        poser(b.FieldSizeWidth(), r.largeur());
        poser(b.FieldSizeHeight(), r.hauteur());
        poser(b.FieldUser(), nomUtilisateurSysteme());
        poser(b.FieldMachine(), nomOrdinateurSysteme());
        table->post();
    }
}

bool TFormSize::eventFilter(QObject* watched, QEvent* event)
{
    // Only the window's own events are handled; a true result keeps the event from reaching the
    // window.
    if (watched == m_fenetre)
        return HookWndProc(event);
    return QObject::eventFilter(watched, event);
}

bool TFormSize::HookWndProc(QEvent* event)
{
    QWidget* w = m_fenetre;
    switch (event->type()) {
    case QEvent::Move:
        // The window system tells of a move once it is done: the window is put back at once
        // on the edge it came near. Only a shown window in its normal state: showing one
        // or maximizing it is no move by the user.
        if (FMagnet && !m_aimantage && w->isVisible() && w->windowState() == Qt::WindowNoState) {
            const QPoint propose = w->pos();
            // Position and size both describe the frame, so it is the visible border that meets
            // the edge, and the available area leaves out the space of task bars.
            const QPoint aimante = aimanter(propose, w->frameGeometry().size(),
                                            BordsFenetre::depuis(QGuiApplication::primaryScreen()->availableGeometry()),
                                            FMagnetDistance);
            if (aimante != propose) {
                // move() sends another Move event through this same filter. The flag stops that
                // one from being snapped again and lets it reach the window.
                m_aimantage = true;
                const auto fin = qScopeGuard([this] { m_aimantage = false; });
                w->move(aimante);
                return true;   // the window's own handlers see only where it ends
            }
        }
        break;
    case QEvent::PlatformSurface:
        if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed
            && FSavePosition) {
            // The last moment when the window still has its native surface. A failure to save is
            // held here, because an exception must not leave an event handler.
            SansEchec([&] {
                WritePlacement();
            });
        }
        break;
    case QEvent::MouseButtonPress: {
        const auto* souris = static_cast<QMouseEvent*>(event);
        // Leaving the switch returns false, so other buttons, and all presses while dragging is
        // off, are handled as usual.
        if (!FDragAlways || souris->button() != Qt::LeftButton || !w->rect().contains(souris->position().toPoint()))
            break;
        // The window system moves the window as by its title bar; where it cannot, the
        // pointer's moves carry the window by hand.
        if (w->windowHandle() && w->windowHandle()->startSystemMove())
            return true;
        m_glissement = true;
        // Remembers where the window was gripped: pointer at (500, 300) and window at (420, 260)
        // give (80, 40). When the pointer reaches (510, 300), the window goes to (430, 260).
        m_prise = souris->globalPosition().toPoint() - w->pos();
        return true;
    }
    case QEvent::MouseMove:
        if (m_glissement) {
            const auto* souris = static_cast<QMouseEvent*>(event);
            // If the button is no longer down, its release was not seen here; the drag ends
            // instead of the window following a free pointer.
            if (souris->buttons() & Qt::LeftButton)
                w->move(souris->globalPosition().toPoint() - m_prise);
            else
                m_glissement = false;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Consumed only when it ends a drag by hand; after a move run by the window system
        // m_glissement is false and the release passes through.
        if (m_glissement && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_glissement = false;
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}
