/*
 * Shows a download's progress in an application-modal dialog that exists only between debut and
 * fin; outside that span avancement does nothing and annule answers false.
 */
#include "app/FenetreTelechargement.h"

#include <QProgressDialog>

#include <climits>

FenetreTelechargement::FenetreTelechargement(QWidget* parent) : m_parent(parent) {}

// Defined here, where QProgressDialog is complete, as unique_ptr needs to delete it.
FenetreTelechargement::~FenetreTelechargement() = default;

void FenetreTelechargement::debut(const QString& fichier)
{
    m_dialogue = std::make_unique<QProgressDialog>(QStringLiteral("Téléchargement de la mise à jour\n%1").arg(fichier),
                                                   QStringLiteral("Annuler"), 0, 0, m_parent);
    m_dialogue->setWindowTitle(QStringLiteral("Téléchargement de la mise à jour"));
    m_dialogue->setWindowModality(Qt::ApplicationModal);
    // Reaching the maximum must neither hide nor reset the dialog; only fin removes it.
    m_dialogue->setAutoClose(false);
    m_dialogue->setAutoReset(false);
    m_dialogue->setMinimumDuration(0);
    m_dialogue->setValue(0);
}

void FenetreTelechargement::avancement(qint64 recus, qint64 total)
{
    if (!m_dialogue)
        return;
    // QProgressDialog counts in int: kilobytes, and a busy bar while the size is unknown.
    if (total > 0) {
        // The added 1 keeps the maximum above zero, which would mean a busy bar: 500 bytes give 1,
        // 10240 give 11.
        m_dialogue->setMaximum(int(qMin<qint64>(total / 1024 + 1, INT_MAX)));
        m_dialogue->setValue(int(qMin<qint64>(recus / 1024, m_dialogue->maximum())));
    } else {
        m_dialogue->setMaximum(0);
    }
}

bool FenetreTelechargement::annule()
{
    return m_dialogue && m_dialogue->wasCanceled();
}

void FenetreTelechargement::fin()
{
    m_dialogue.reset();
}
