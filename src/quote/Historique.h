#pragma once
// The commands of the attached quote that can be undone, and those undone that can be done
// again: each with its name and the changes it made to the table.
#include "platform/Modifications.h"
#include "quote/SommesLots.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <memory>

struct EcriturePrix;

class Historique {
public:
    struct Pas {
        QString nom;              // the command, as its button names it
        QByteArray modifications; // what it changed (EnregistrementModifications) before moving rows
        std::shared_ptr<EcriturePrix> prix = nullptr;   // the prices it recorded in the price library
        // The rows it moved (a gap opened, the numbers closed up after a deletion), each with
        // what it changed after: undone from the last, done again from the first.
        QList<EnregistrementModifications::Suite> suites = {};
        // Rows written by one statement of its own (every price cleared), before all the rest:
        // undone last, done again first.
        QList<EcritureLignes> ecritures = {};
        // With those: the sums of the lots before the command and after it, when they were
        // known (undone or done again, the table is exactly as it was then).
        std::shared_ptr<const SommesLots> sommesAvant = nullptr, sommesApres = nullptr;
        // False when the table before it was not known to be as a full recalculation leaves
        // it (a quote attached as it came): undone, the next command recalculates it whole.
        bool recalculeAvant = true;

        qsizetype octets() const;
        bool deplaceDesLignes() const { return !suites.isEmpty(); }
    };

    // The last steps kept, and the memory their changes may take together: the oldest go
    // first. A step larger than the whole bound cannot be kept at all.
    static constexpr int pasMax = 100;
    static constexpr qsizetype octetsMax = 64 * 1024 * 1024;

    // A new command: it can be undone, and what was undone can no longer be done again.
    void ajouter(Pas pas);
    bool peutAnnuler() const { return !m_faits.empty(); }
    bool peutRetablir() const { return !m_defaits.empty(); }
    // The step an undo or a redo would take; only when there is one.
    const Pas& aAnnuler() const { return m_faits.back(); }
    const Pas& aRetablir() const { return m_defaits.back(); }
    // The step was undone (it moves to the redo side), or done again (back to the undo side).
    void annule();
    void retabli();
    void vider();

    int nombre() const { return int(m_faits.size() + m_defaits.size()); }
    int annulables() const { return int(m_faits.size()); }
    qsizetype octets() const { return m_octets; }

private:
    void borner();

    std::deque<Pas> m_faits;    // oldest first
    std::deque<Pas> m_defaits;  // the next to redo last
    qsizetype m_octets = 0;
};
