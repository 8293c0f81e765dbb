/*
 * Stacks a row of controls over a centred caption and adds the result to a ribbon page; derived
 * bars fill the row through contenu() and ajouterBouton(). Two helpers supply the separators and
 * icons of the ribbon.
 */
#include "app/BarreRuban.h"

#include "app/BoutonRuban.h"

#include <QBoxLayout>
#include <QLabel>

BarreRuban::BarreRuban(const QString& nom, const QString& legende, QWidget* page) : QFrame(page)
{
    setObjectName(nom);
    setFrameShape(QFrame::StyledPanel);
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(3, 2, 3, 1);
    colonne->setSpacing(1);
    m_contenu = new QHBoxLayout;
    m_contenu->setSpacing(1);
    colonne->addLayout(m_contenu, 1);
    auto* titre = new QLabel(legende, this);
    titre->setObjectName(nom + QStringLiteral("Legende"));
    titre->setAlignment(Qt::AlignCenter);
    colonne->addWidget(titre);
    // `page` must already have its layout, since layout() is null without one. Bars appear in the
    // order they are constructed.
    page->layout()->addWidget(this);
}

BoutonRuban* BarreRuban::ajouterBouton(const QString& nom, const QString& legende, const char* icone)
{
    auto* b = new BoutonRuban(nom, legende, QString(), iconeRuban(icone), this);
    m_contenu->addWidget(b);
    return b;
}

QFrame* separateurRuban(QWidget* parent)
{
    auto* s = new QFrame(parent);
    s->setFrameShape(QFrame::VLine);
    s->setFrameShadow(QFrame::Sunken);
    return s;
}

QIcon iconeRuban(const char* nom)
{
    QIcon icone;
    // For "dialog-ok" this registers :/icones/16/dialog-ok.png and :/icones/32/dialog-ok.png, and
    // QIcon picks between them by the size asked.
    for (const int taille : {16, 32})
        icone.addFile(QStringLiteral(":/icones/%1/%2.png").arg(taille).arg(QLatin1String(nom)), QSize(taille, taille));
    return icone;
}
