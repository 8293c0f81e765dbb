#pragma once
// The program as a window test runs it: the data module, the main window created and
// started on the test's installation, the dialogs double recording every message.
#include "ActionsTest.h"
#include "TestDialogs.h"
#include "TestInstall.h"
#include "app/DataModule.h"
#include "app/PanneauTotaux.h"
#include "app/Unit1.h"
#include "platform/SqlEngine.h"
#include "quote/DevisCourant.h"

#include <QLabel>
#include <QTest>
#include <functional>
#include <memory>

struct ProgrammeTest {
    TestDialogs dialogs;
    TDM1 dm;
    std::unique_ptr<TFormMain> fenetre;
    bool demarre = false;

    // `arguments` are the program's command line after its name, as main passes them;
    // `reponses` answer the questions asked while the program starts.
    explicit ProgrammeTest(bool montrer = true, const QStringList& arguments = {}, const QList<bool>& reponses = {})
    {
        for (bool r : reponses)
            dialogs.questionAnswers.enqueue(r);
        fenetre = std::make_unique<TFormMain>(dm, dialogs);
        demarre = fenetre->FormCreate();
        if (!demarre)
            return;
        if (montrer)
            fenetre->show();
        fenetre->chargerLigneDeCommande(QStringList{QStringLiteral("Zav_Ent")} + arguments);
    }
    DevisCourant& devis() { return fenetre->devis(); }
    EdbQuery& grille() { return devis().QSZav; }
    QVariant champ(int rangee, const char* nom) { return grille().valueAt(rangee, grille().fieldIndex(QLatin1String(nom))); }
    // The grid row of the first row matching the test, -1 when none.
    int rangee(const std::function<bool(int)>& test)
    {
        for (int r = 0; r < grille().recordCount(); ++r)
            if (test(r))
                return r;
        return -1;
    }
    int rangeeRef(const char* ref)
    {
        return rangee([&](int r) { return champ(r, "Ref").toString() == QLatin1String(ref); });
    }
    // A statement on the quote, then the grid read again.
    void executer(const QString& sql)
    {
        devis().requete(sql)->execSql();
        grille().refresh();
    }
    // A text of the totals panel by the name of its label; "<absent>" when there is none.
    QString totaux(const QString& nom)
    {
        const auto* l = enfantNomme<PanneauTotaux>(*fenetre, "Totaux")->findChild<QLabel*>(nom);
        return l ? l->text() : QStringLiteral("<absent>");
    }
    QList<int> lignesAffichees()
    {
        QList<int> l;
        for (int r = 0; r < grille().recordCount(); ++r)
            l << champ(r, "Ligne").toInt();
        return l;
    }
};

// The sample quote (with phases or not) installed and identified, the program started on it,
// its window shown and active so that the keyboard reaches it.
struct ProgrammeSurExemple {
    InstallationExemple inst;
    std::unique_ptr<ProgrammeTest> programme;

    explicit ProgrammeSurExemple(bool phases = false) : inst(phases)
    {
        programme = std::make_unique<ProgrammeTest>();
        programme->fenetre->activateWindow();
        if (!QTest::qWaitForWindowActive(programme->fenetre.get()))
            qWarning("La fenêtre principale n'est pas devenue active.");
    }
};
