#include "app/PanneauTotaux.h"

#include "platform/SqlEngine.h"
#include "quote/DevisCourant.h"
#include "quote/ResumeDevis.h"
#include "quote/RorUzo.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>

namespace {

const char* const montantsCategorie[3] = {"HT", "TVA", "TTC"};
// The names of the lot and its variants are cut to this width (whole in their tool tip), so
// that the twelve amounts of a quote using the three categories fit in the window.
constexpr int largeurNoms = 160;

}  // namespace

PanneauTotaux::PanneauTotaux(DevisCourant& devis, QWidget* parent) : QScrollArea(parent), m_devis(devis)
{
    setObjectName(QStringLiteral("Totaux"));
    setWidgetResizable(true);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&devis, &DevisCourant::totauxChanges, this, &PanneauTotaux::actualiser);
    actualiser();
}

void PanneauTotaux::actualiser()
{
    std::optional<ResumeDevis::Resume> r;
    try {
        if (m_devis.estConnecte()) {
            // The counts kept by the quote: no pass over the table after each price.
            r = ResumeDevis::lire(*m_devis.requete(), m_devis.Dir.Devis().table, ResumeDevis::Lecture::Totaux, &m_devis.comptesArticles());
        }
    } catch (const std::exception&) {
        // A quote that cannot be read shows no totals.
    }

    auto* contenu = new QWidget;
    auto* grille = new QGridLayout(contenu);
    grille->setContentsMargins(6, 2, 6, 2);
    grille->setHorizontalSpacing(6);
    grille->setVerticalSpacing(1);
    QFont gras = font();
    gras.setBold(true);
    const auto etiquette = [&](const QString& nom, const QString& texte, int ligne, int colonne, Qt::Alignment alignement,
                               bool enGras = false, int largeur = 1) {
        auto* l = new QLabel(texte, contenu);
        l->setObjectName(nom);
        l->setAlignment(alignement | Qt::AlignVCenter);
        if (enGras)
            l->setFont(gras);
        grille->addWidget(l, ligne, colonne, 1, largeur);
        return l;
    };

    if (!r) {
        etiquette(QStringLiteral("TotauxArticles"), QStringLiteral("Aucun devis ouvert"), 0, 0, Qt::AlignLeft);
    } else {
        etiquette(QStringLiteral("TotauxArticles"),
                  QStringLiteral("%1 / %2 articles chiffrés").arg(r->articlesChiffres).arg(r->articlesChiffres + r->articlesNonChiffres),
                  1, 0, Qt::AlignLeft, true);
        // Column groups: all categories first, then each category in use.
        QList<int> groupes{-1};
        for (int c = 0; c < 3; ++c)
            if (r->categorieUtilisee[c])
                groupes << c;
        for (int g = 0; g < groupes.size(); ++g) {
            const int c = groupes.at(g);
            etiquette(c < 0 ? QStringLiteral("TotauxGeneral") : QStringLiteral("TotauxCategorie%1").arg(c),
                      c < 0 ? QStringLiteral("Total") : ResumeDevis::nomCategorie(c), 0, 1 + 3 * g, Qt::AlignHCenter, true, 3);
            for (int m = 0; m < 3; ++m)
                etiquette(QString(), QLatin1String(montantsCategorie[m]), 1, 1 + 3 * g + m, Qt::AlignRight, true);
        }
        // The lot and its variants; the other totals of a package only repeat their lot's.
        int ligne = 2;
        for (const ResumeDevis::Total& t : std::as_const(r->totaux)) {
            if (t.ref != QLatin1String("T") && t.ref != QLatin1String("v"))
                continue;
            const int i = ligne - 2;
            const QString libelle = t.variante.isEmpty() ? t.libelle : t.variante;
            QLabel* nom = etiquette(QStringLiteral("TotauxLibelle%1").arg(i), libelle, ligne, 0, Qt::AlignLeft);
            nom->setText(nom->fontMetrics().elidedText(libelle, Qt::ElideRight, largeurNoms));
            nom->setToolTip(libelle);
            for (int g = 0; g < groupes.size(); ++g) {
                const int c = groupes.at(g);
                const QVariant valeurs[3] = {c < 0 ? t.t1 : t.montants[c], c < 0 ? t.tva : t.montants[3 + c],
                                             c < 0 ? t.ttc : t.montants[6 + c]};
                for (int m = 0; m < 3; ++m)
                    etiquette(QStringLiteral("Totaux%1_%2%3").arg(i).arg(QLatin1String(montantsCategorie[m]),
                                                                        c < 0 ? QString() : QString::number(c)),
                              ResumeDevis::montant(valeurs[m]), ligne, 1 + 3 * g + m, Qt::AlignRight);
            }
            ++ligne;
        }
    }
    grille->setColumnStretch(grille->columnCount(), 1);
    setWidget(contenu);   // the previous content goes with it
    ajusterHauteur();
}

void PanneauTotaux::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    ajusterHauteur();
}

void PanneauTotaux::ajusterHauteur()
{
    if (!widget())
        return;
    const QSize contenu = widget()->sizeHint();
    const bool defilement = contenu.width() > width() - 2 * frameWidth();
    setFixedHeight(qMin(contenu.height(), 8 * fontMetrics().height()) + 2 * frameWidth()
                   + (defilement ? horizontalScrollBar()->sizeHint().height() : 0));
}
