#pragma once
// The current user's registry: text values below keys such as "Software\Orvane\RORUZO" and
// their sub-keys ("Software\Orvane\RORUZO\FormMain", values "Left", "Top"...).
//
// It lives in one file per user, <configuration folder>/Orvane/registre.ini, where the
// configuration folder is QStandardPaths::GenericConfigLocation (~/.config on Linux); the
// file is in QSettings' INI format, a key being a group path such as
// Software/Orvane/RORUZO/FormMain. setFichier moves it elsewhere (tests, other tools), and
// QStandardPaths' test mode moves the default too.
//
// As in the registry, key and value names are compared without case: a name takes the
// spelling it already has in the file. Parts of a key path are separated by "\" (or "/");
// empty parts are ignored. Nothing is cached: every read sees the file as it is on disk.
#include <QString>

class RegistreUtilisateur {
public:
    // The key below the user's root that this object reads and writes under.
    explicit RegistreUtilisateur(const QString& cle);

    QString cle() const { return m_cle; }

    // The value of sousCle (relative to the key; "" for the key itself); defaut when the
    // key, the sub-key or the value is missing, or when the file cannot be read.
    QString readString(const QString& sousCle, const QString& nom, const QString& defaut = QString()) const;
    // Creates the key and the sub-key when missing. False when the file could not be
    // written; it is then left as it was.
    bool writeString(const QString& sousCle, const QString& nom, const QString& valeur);

    // The file standing for the user's registry.
    static QString fichier();
    // Another file in place of the default one; "" goes back to the default.
    static void setFichier(const QString& chemin);

private:
    QString m_cle;
};
