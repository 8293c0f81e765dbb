/*
 * Keeps the undo and redo steps with one running byte total over both sides. A new step enters the
 * undo side, then the oldest are dropped until both bounds hold.
 */
#include "quote/Historique.h"

void Historique::ajouter(Pas pas)
{
    // m_octets counts the redo steps too, so they are subtracted before the clear drops them.
    for (const Pas& p : m_defaits)
        m_octets -= p.octets();
    m_defaits.clear();
    m_octets += pas.octets();
    m_faits.push_back(std::move(pas));
    borner();
}

void Historique::annule()
{
    // The step only changes sides, so m_octets stays as it is. m_faits must not be empty here.
    m_defaits.push_back(std::move(m_faits.back()));
    m_faits.pop_back();
}

void Historique::retabli()
{
    m_faits.push_back(std::move(m_defaits.back()));
    m_defaits.pop_back();
}

void Historique::vider()
{
    m_faits.clear();
    m_defaits.clear();
    m_octets = 0;
}

void Historique::borner()
{
    // Only after a new command, when nothing waits to be redone: the oldest steps go.
    while (!m_faits.empty() && (int(m_faits.size()) > pasMax || m_octets > octetsMax)) {
        m_octets -= m_faits.front().octets();
        m_faits.pop_front();
    }
}

qsizetype Historique::Pas::octets() const
{
    qsizetype n = modifications.size();
    for (const EnregistrementModifications::Suite& s : suites)
        n += s.deplacement.octets() + s.modifications.size();
    for (const EcritureLignes& e : ecritures)
        n += e.octets();
    return n;
}
