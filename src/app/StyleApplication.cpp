/*
 * Holds the chosen look and turns it into a palette and a style sheet for the whole application.
 * choisir only records the choice, so nothing changes on screen until appliquer runs. police
 * stands apart from the looks and finds the font.
 */
#include "app/StyleApplication.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPalette>

void StyleApplication::choisir(int style)
{
    switch (style) {
    case 1: m_apparence = Office2010Bleu; break;
    case 2: m_apparence = Office2010Argent; break;
    case 3: m_apparence = Office2010Noir; break;
    default: m_apparence = Office2003Bleu; break;
    }
}

void StyleApplication::appliquer() const
{
    struct Couleurs {
        const char* fenetre;
        const char* bouton;
        const char* texte;
        const char* selection;
        const char* ruban;
        const char* titres;   // background of the grid's white bold titles
    };
    // The rows must keep the order of the enum Apparence, whose value is the index: Office2010Noir
    // is 3 and takes the fourth row.
    static const Couleurs apparences[] = {
        {"#c3daf9", "#d9e7fb", "#000000", "#316ac5", "#9ebfec", "#2a5aa8"},   // Office 2003 bleu
        {"#dfe9f5", "#eef3fa", "#1e395b", "#3d7cc9", "#c9d9ed", "#3b6ea5"},   // Office 2010 bleu
        {"#e9ecee", "#f4f5f6", "#3b3b3b", "#6d8fb3", "#d4d8dd", "#6b7684"},   // Office 2010 argent
        {"#6b6b6b", "#8a8a8a", "#ffffff", "#2b5797", "#474747", "#303030"},   // Office 2010 noir
    };
    const Couleurs& c = apparences[m_apparence];
    // Starting from the current palette leaves the roles that are not set below as they were.
    QPalette p = QApplication::style() ? QApplication::palette() : QPalette();
    p.setColor(QPalette::Window, QColor(QLatin1String(c.fenetre)));
    p.setColor(QPalette::Button, QColor(QLatin1String(c.bouton)));
    p.setColor(QPalette::WindowText, QColor(QLatin1String(c.texte)));
    p.setColor(QPalette::ButtonText, QColor(QLatin1String(c.texte)));
    p.setColor(QPalette::Highlight, QColor(QLatin1String(c.selection)));
    p.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(p);
    // The selectors go by object name, so renaming AdvToolBarPager1 or DBGrid1Titres without
    // changing them here would silently lose these colours.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(QStringLiteral("QTabWidget#AdvToolBarPager1 > QWidget { background: %1; }"
                                          "QStatusBar { background: %1; color: %2; }"
                                          "QHeaderView#DBGrid1Titres::section { background: %3; color: white;"
                                          " font-family: Tahoma; font-size: 8pt; font-weight: bold; padding: 1px; }")
                               .arg(QLatin1String(c.ruban), QLatin1String(c.texte), QLatin1String(c.titres)));
}

QFont StyleApplication::police()
{
    const QString tahoma = QStringLiteral("Tahoma");
    // Regular and bold are separate files, and each is added only if it exists. When neither does,
    // the style hint below steers Qt to a sans font.
    if (!QFontDatabase::hasFamily(tahoma))
        for (const char* fichier : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
            if (QFile::exists(QLatin1String(fichier)))
                QFontDatabase::addApplicationFont(QLatin1String(fichier));
    QFont f(tahoma, 8);
    f.setStyleHint(QFont::SansSerif);
    return f;
}
