#pragma once
// Programs run by a test as a user runs them, a whole process each time.
#include <QString>
#include <QStringList>

// What a program left: its exit code (-1 when it could not start, crashed, or outlived its
// time and was killed) and its two outputs, as UTF-8 text.
struct Sortie {
    int code = -1;
    QString sortie, erreurs;
};

// `delai` in milliseconds; -1: no limit.
Sortie lancer(const QString& programme, const QStringList& arguments, int delai = 60000);

// The devis tool of the build. It reads the settings file beside itself: given a program
// folder, it runs its own copy there, on that folder's installation.
class OutilDevis {
public:
    explicit OutilDevis(const QString& dossierProgramme = QString());

    // False when the copy could not be made.
    bool pret() const { return m_pret; }
    QString programme() const { return m_programme; }
    Sortie lancer(const QStringList& arguments, int delai = 60000) const;

private:
    QString m_programme;
    bool m_pret = true;
};
