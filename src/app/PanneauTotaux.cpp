#include "app/PanneauTotaux.h"

#include "platform/SqlEngine.h"
#include "quote/DevisCourant.h"
#include "quote/ResumeDevis.h"
#include "quote/RorUzo.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>

namespace {

const char* const montantsCategorie[3] = {"HT", "TVA", "TTC"};
// The column of the rule between two groups of amounts, with the grid's spacing on each side.
constexpr int largeurFilet = 4;
// A quote's panel is at most this many lines high; past that it scrolls.
constexpr int lignesMax = 10;
// The first rows of the grid: category names, column titles, the rule under them.
constexpr int premiereLigneTotal = 3;

// Column of the rule before group g and of its first amount.
int colonneFilet(int g)
{
    return 1 + 4 * g;
}
int colonneMontant(int g, int m)
{
    return 2 + 4 * g + m;
}

QFrame* filet(QFrame::Shape forme, QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(forme);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

}  // namespace

PanneauTotaux::PanneauTotaux(DevisCourant& devis, QWidget* parent) : QScrollArea(parent), m_devis(devis)
{
    setObjectName(QStringLiteral("Totaux"));
    setWidgetResizable(true);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy politique(QSizePolicy::Preferred, QSizePolicy::Fixed);
    politique.setHeightForWidth(true);
    setSizePolicy(politique);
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
    grille->setContentsMargins(6, 3, 6, 3);
    grille->setHorizontalSpacing(8);
    grille->setVerticalSpacing(4);
    QFont gras = font();
    gras.setBold(true);
    const auto etiquette = [&](const QString& nom, const QString& texte, int ligne, int colonne, Qt::Alignment alignement,
                               bool enGras = false, int largeur = 1) {
        auto* l = new QLabel(texte, contenu);
        l->setObjectName(nom);
        l->setAlignment(alignement);
        l->setTextFormat(Qt::PlainText);
        if (enGras)
            l->setFont(gras);
        grille->addWidget(l, ligne, colonne, 1, largeur);
        return l;
    };

    if (!r) {
        etiquette(QStringLiteral("TotauxArticles"), QStringLiteral("Aucun devis ouvert"), 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grille->setColumnStretch(0, 1);
    } else {
        // Beside the column titles, on two lines when the names' column is narrow.
        QLabel* articles = etiquette(QStringLiteral("TotauxArticles"),
                                     QStringLiteral("%1 / %2 articles chiffrés").arg(r->articlesChiffres).arg(r->articlesChiffres + r->articlesNonChiffres),
                                     1, 0, Qt::AlignLeft | Qt::AlignBottom, true);
        articles->setWordWrap(true);
        // Column groups: all categories first, then each category in use.
        QList<int> groupes{-1};
        for (int c = 0; c < 3; ++c)
            if (r->categorieUtilisee[c])
                groupes << c;
        for (int g = 0; g < groupes.size(); ++g) {
            const int c = groupes.at(g);
            etiquette(c < 0 ? QStringLiteral("TotauxGeneral") : QStringLiteral("TotauxCategorie%1").arg(c),
                      c < 0 ? QStringLiteral("Total") : ResumeDevis::nomCategorie(c), 0, colonneMontant(g, 0),
                      Qt::AlignHCenter | Qt::AlignBottom, true, 3);
            for (int m = 0; m < 3; ++m)
                etiquette(QStringLiteral("TotauxTitre%1%2").arg(QLatin1String(montantsCategorie[m]), c < 0 ? QString() : QString::number(c)),
                          QLatin1String(montantsCategorie[m]), 1, colonneMontant(g, m), Qt::AlignRight | Qt::AlignBottom, true);
        }
        // The lot and its variants; the other totals of a package only repeat their lot's.
        int ligne = premiereLigneTotal;
        for (const ResumeDevis::Total& t : std::as_const(r->totaux)) {
            if (t.ref != QLatin1String("T") && t.ref != QLatin1String("v"))
                continue;
            const int i = ligne - premiereLigneTotal;
            // Whole, on as many lines as its column's width needs; the amounts face its first.
            QLabel* nom = etiquette(QStringLiteral("TotauxLibelle%1").arg(i), t.variante.isEmpty() ? t.libelle : t.variante, ligne, 0,
                                    Qt::AlignLeft | Qt::AlignTop);
            nom->setWordWrap(true);
            for (int g = 0; g < groupes.size(); ++g) {
                const int c = groupes.at(g);
                const QVariant valeurs[3] = {c < 0 ? t.t1 : t.montants[c], c < 0 ? t.tva : t.montants[3 + c],
                                             c < 0 ? t.ttc : t.montants[6 + c]};
                for (int m = 0; m < 3; ++m)
                    etiquette(QStringLiteral("Totaux%1_%2%3").arg(i).arg(QLatin1String(montantsCategorie[m]),
                                                                        c < 0 ? QString() : QString::number(c)),
                              ResumeDevis::montant(valeurs[m]), ligne, colonneMontant(g, m), Qt::AlignRight | Qt::AlignTop);
            }
            ++ligne;
        }
        // Room for five figures at least, so that the columns stay put as the first prices
        // come in while the sample's table still fits the window's first size; wider amounts
        // widen their column.
        const int largeurMontant = fontMetrics().horizontalAdvance(ResumeDevis::montant(QVariant(88888.88)));
        grille->addWidget(filet(QFrame::HLine, contenu), premiereLigneTotal - 1, 0, 1, colonneMontant(groupes.size() - 1, 2) + 1);
        for (int g = 0; g < groupes.size(); ++g) {
            grille->addWidget(filet(QFrame::VLine, contenu), 0, colonneFilet(g), ligne, 1, Qt::AlignHCenter);
            grille->setColumnMinimumWidth(colonneFilet(g), largeurFilet);
            for (int m = 0; m < 3; ++m)
                grille->setColumnMinimumWidth(colonneMontant(g, m), largeurMontant);
        }
        // The names take the room left, down to a dozen characters before the panel scrolls.
        grille->setColumnStretch(0, 1);
        grille->setColumnMinimumWidth(0, 12 * fontMetrics().averageCharWidth());
    }
    setWidget(contenu);   // the previous content goes with it
    updateGeometry();
}

int PanneauTotaux::heightForWidth(int largeur) const
{
    const int cadre = 2 * frameWidth();
    const QWidget* contenu = widget();
    if (!contenu)
        return cadre;
    // The content gets the view's width, or the table's least when that is wider.
    const int minimum = contenu->minimumSizeHint().width();
    const int vue = largeur - cadre;
    const int hauteur = contenu->hasHeightForWidth() ? contenu->heightForWidth(qMax(minimum, vue)) : contenu->sizeHint().height();
    return qMin(hauteur, lignesMax * fontMetrics().height()) + cadre + (minimum > vue ? horizontalScrollBar()->sizeHint().height() : 0);
}

QSize PanneauTotaux::sizeHint() const
{
    return {QScrollArea::sizeHint().width(), heightForWidth(width())};
}

QSize PanneauTotaux::minimumSizeHint() const
{
    return {QScrollArea::minimumSizeHint().width(), heightForWidth(width())};
}
