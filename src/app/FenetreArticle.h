#pragma once
// The entry windows of an article, "Ajouter un article" (TFormAdd) and "Modification de
// l'article" (TFormModif): shown in place of the grid while the page "Ajout / Modification"
// offers their tool bar. The keyboard alone fills them: Tab in the order of the fields,
// Enter in a one-line field or a closed list validates, Escape closes.
#include "quote/BibliothequePrix.h"
#include "quote/SaisieArticle.h"

#include <QWidget>
#include <functional>
#include <optional>

class DernierPrix;
class EditionMontant;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class FenetreArticle : public QWidget {
    Q_OBJECT
public:
    QLineEdit* AdvEdit1;       // "Libellé"
    QComboBox* CB1;            // "Unité"
    EditionMontant* AdvEdit3;  // "Quantité"
    EditionMontant* AdvEdit4;  // "Prix unitaire"
    QComboBox* CPhase;         // "Phase"; only in the add window
    QGroupBox* RTVA;           // " TVA ": "Neuf", "Rénovation", "Rénovation énergétique"
    QPlainTextEdit* Memo1;     // "Descriptif"
    QPushButton* BtOK;         // hidden; the tool bar's "Valider" presses it
    DernierPrix* dernierPrix;  // under the price: the library's last price of the label and unit

    // Where the last price of a label and unit is looked for, each time either changes.
    using RechercheDernierPrix = std::function<std::optional<PrixBibliotheque>(const QString& libelle, const QString& unite)>;
    void setRechercheDernierPrix(RechercheDernierPrix recherche);

    // What the fields hold now.
    SaisieArticle saisie() const;
    int categorie() const;
    void setCategorie(int categorie);
    // The first field that takes the keyboard.
    void donnerFocus();

Q_SIGNALS:
    void validationDemandee();
    void fermetureDemandee();

protected:
    FenetreArticle(const QString& nom, const QString& titre, const QStringList& unites, bool avecPhase, QWidget* parent);
    void keyPressEvent(QKeyEvent* event) override;

private:
    void chercherDernierPrix();

    QButtonGroup* m_categories;
    RechercheDernierPrix m_rechercheDernierPrix;
};

class TFormAdd : public FenetreArticle {
    Q_OBJECT
public:
    // Empty fields; the phase list enabled when the quote has one (`phases` not empty);
    // the category chosen only when renovation is allowed.
    TFormAdd(const QStringList& unites, const QStringList& phases, bool renovation, QWidget* parent);
};

class TFormModif : public FenetreArticle {
    Q_OBJECT
public:
    // The row's values; label and unit only editable on an added article. A unit missing
    // from the list is shown all the same, so that a received row can be stored.
    TFormModif(const QStringList& unites, const SaisieArticle& rangee, bool articleAjoute, bool renovation, QWidget* parent);
};
