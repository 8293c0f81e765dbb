#pragma once
// Downloads from the update server, behind an interface so that the update rules run without
// a network stack: the program uses TelechargementHttp (Qt Network, src/reseau), the
// tests the same class against a server of their own.
#include "util/Erreur.h"

#include <QString>
#include <QUrl>

// A failed or cancelled download, with a French message for the error boxes.
class ErreurTelechargement : public ErreurZav {
public:
    using ErreurZav::ErreurZav;
};

// What the user sees of a copy while it runs, and how they stop it: a progress dialog
// ("Téléchargement de la mise à jour", button "Annuler") in the program, a double in tests.
class ProgressionTelechargement {
public:
    virtual ~ProgressionTelechargement() = default;
    virtual void debut(const QString& fichier) = 0;
    // `total` is -1 while the size is not known.
    virtual void avancement(qint64 recus, qint64 total) = 0;
    // True once the user asked to stop.
    virtual bool annule() = 0;
    virtual void fin() = 0;
};

class Telechargement {
public:
    virtual ~Telechargement() = default;
    // Copies `url` into `dossier` under the URL's last segment, synchronously, the event loop
    // turning meanwhile. A file of that name is removed first, and the new one appears only
    // complete: after a failure or a cancel there is none. A response longer than `tailleMax`
    // bytes is refused. ErreurTelechargement on any failure.
    virtual void copier(const QUrl& url, const QString& dossier, qint64 tailleMax) = 0;
};
