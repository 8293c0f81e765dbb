#pragma once
#include <QFont>

// One look for the whole application: every window, child window and dialog follows it.
class StyleApplication {
public:
    enum Apparence { Office2003Bleu, Office2010Bleu, Office2010Argent, Office2010Noir };

    // STYLE of the settings: 1 blue, 2 silver, 3 black (Office 2010); anything else 2003 blue.
    void choisir(int style);
    Apparence apparence() const { return m_apparence; }
    // Tahoma 8 points, the program's font: the system's, else the metric-compatible Tahoma
    // that the Wine fonts package installs, else a sans font.
    static QFont police();
    // Applies the look to the application at once (palette and style sheet).
    void appliquer() const;

private:
    Apparence m_apparence = Office2003Bleu;
};
