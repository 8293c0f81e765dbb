#pragma once
// The progress dialog of the update's downloads: "Téléchargement de la mise à jour", with
// its button "Annuler".
#include "platform/Telechargement.h"

#include <memory>

class QProgressDialog;
class QWidget;

class FenetreTelechargement : public ProgressionTelechargement {
public:
    explicit FenetreTelechargement(QWidget* parent);
    ~FenetreTelechargement() override;

    void debut(const QString& fichier) override;
    void avancement(qint64 recus, qint64 total) override;
    bool annule() override;
    void fin() override;

private:
    QWidget* m_parent;
    std::unique_ptr<QProgressDialog> m_dialogue;
};
