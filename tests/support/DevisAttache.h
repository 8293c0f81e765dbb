#pragma once
// The current quote of a test, as the program has it after start-up: the installation, the
// dialogs double, the settings and the quote attached.
#include "TestDialogs.h"
#include "TestInstall.h"
#include "platform/SqlEngine.h"
#include "quote/DevisCourant.h"
#include "quote/Disponibilite.h"
#include "quote/RorUzo.h"
#include "quote/SaisieArticle.h"

#include <memory>

struct DevisAttache {
    // What the test starts from.
    struct Preparation {
        bool phases = false;       // the sample quote with phases
        bool exemple = true;       // false: no quote at all, the engine started alone
        bool identifiee = false;   // the company identified first
        bool attache = true;       // false: attacher() once the test has changed the stored quote
    };

    TestInstall inst;
    TestDialogs dialogs;
    TRorUzo dir;
    std::unique_ptr<DevisCourant> dc;
    QString dossier;   // the sample quote's folder; empty without it

    explicit DevisAttache(bool phases = false);
    explicit DevisAttache(const Preparation& preparation);

    // Opens the current quote as every part of the program does.
    void attacher();

    SqlConnection& c() { return dc->connexion(); }
    // Tests that write thousands of small quotes do not wait for the disk at each commit;
    // to call again after every Init, which connects anew.
    void sansAttendreLeDisque();
    void exec(const QString& sql) { c().exec(sql); }
    QString schema() const { return dc->schemaTable(); }
    // The first row of the table (in key order) that satisfies `condition`, selected in the
    // grid as a window would have it; stops the test program when there is none.
    LigneSelectionnee selectionner(const QString& condition);
};

// What a contractor types in the add window: an article of 2 U at 10, phase "Gros oeuvre".
SaisieArticle saisieArticleExemple();
