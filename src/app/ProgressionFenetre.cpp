/*
 * Turns a QProgressDialog into a progress callback: each call moves the bar and returns false once
 * the user has cancelled, which is how the running command learns to stop.
 */
#include "ProgressionFenetre.h"

ProgressionFenetre::ProgressionFenetre(QWidget* parent, const QString& texte, const QString& nomObjet)
    : m_dialogue(texte, QStringLiteral("Annuler"), 0, 1, parent)
{
    m_dialogue.setObjectName(nomObjet);
    m_dialogue.setWindowModality(Qt::WindowModal);
    m_dialogue.setMinimumDuration(500);
}

Progression ProgressionFenetre::rappel()
{
    return [this](qint64 fait, qint64 total) {
        // At least 1, because a range of 0 to 0 would turn the bar into Qt's endless busy
        // indicator.
        m_dialogue.setMaximum(int(qMax<qint64>(1, total)));
        m_dialogue.setValue(int(qMin(fait, total)));
        return !m_dialogue.wasCanceled();
    };
}
