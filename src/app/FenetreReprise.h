#pragma once
// "Reprendre les prix…": shown in place of the grid, as an entry window (the commands wait).
// First the source: a stored quote of the list (its name, lot, date and how many of the
// current articles it matches), an answer archive or the price library; then the review:
// each article found with its label and quantity, the source's label, unit, price and
// level, and its current price, ticked when "sûr" and not priced yet; "Appliquer" writes
// the ticked ones. The window only shows and tells: the main window reads the sources and
// applies, through the core.
#include "quote/SourcesPrix.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTableWidget;
class ModeleReprise;

class FenetreReprise : public QWidget {
    Q_OBJECT
public:
    FenetreReprise(const QList<Reprise::DevisStocke>& devis, QWidget* parent);

    // The review of what `source` proposes for the `articles` articles of the quote.
    void montrerRevue(const Reprise::Source& source, const QList<Reprise::Correspondance>& correspondances, int articles);
    // Back to the choice of the source.
    void montrerSources();
    // The ticked matches, each with the proposition chosen first.
    QList<Reprise::Correspondance> choisies() const;

    QTableWidget* listeDevis;     // the stored quotes
    QPushButton* choisirDevis;    // "Reprendre de ce devis"
    QPushButton* reponse;         // "Réponse archivée…"
    QPushButton* bibliotheque;    // "Bibliothèque de prix"
    QTableView* revue;
    QLabel* bilan;                // what was found
    QPushButton* appliquer;       // "Appliquer"
    QPushButton* autreSource;     // "Autre source"
    QPushButton* fermer;          // "Fermer"

Q_SIGNALS:
    void devisChoisi(const QString& dossier);
    void reponseDemandee();
    void bibliothequeDemandee();
    void applicationDemandee();
    void fermetureDemandee();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The space bar ticks or unticks the review's current row, whichever its column.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void suivreCoches();

    QList<Reprise::DevisStocke> m_devis;
    QStackedWidget* m_pages;
    QWidget* m_sources;
    QWidget* m_revue;
    ModeleReprise* m_modele;
    QString m_bilan;
};
