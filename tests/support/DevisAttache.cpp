/*
 * Brings a test to the state the program has after start-up: the preparation is applied first,
 * then attacher() runs Execute and opens the quote. Everything that goes through the connection
 * needs attacher() to have run, since it creates dc.
 */
#include "DevisAttache.h"

DevisAttache::DevisAttache(bool phases) : DevisAttache(Preparation{.phases = phases}) {}

DevisAttache::DevisAttache(const Preparation& preparation)
{
    if (preparation.identifiee)
        inst.identifier();
    if (preparation.exemple)
        dossier = inst.ajouterDevisExemple(preparation.phases);
    if (preparation.attache)
        attacher();
}

void DevisAttache::attacher()
{
    dir.Execute();
    dc = std::make_unique<DevisCourant>(dir, dialogs);
    // An empty dossier means that no sample was added, and the flag is then false.
    dc->ouvrirDevisCourant(!dossier.isEmpty());
}

void DevisAttache::sansAttendreLeDisque()
{
    exec(QStringLiteral("PRAGMA main.synchronous=OFF; PRAGMA %1.synchronous=OFF").arg(quoteIdentifier(schema())));
}

LigneSelectionnee DevisAttache::selectionner(const QString& condition)
{
    EdbQuery q;
    q.setConnection(&c());
    q.setSql(QStringLiteral("SELECT Ligne FROM %1 WHERE %2 ORDER BY Ligne LIMIT 1").arg(dc->tableSql(), condition));
    q.open();
    // The row must satisfy the condition and also be found by the grid query; missing either one
    // stops the program.
    if (q.isEmpty() || !dc->QSZav.locate(QStringLiteral("Ligne"), q.value(QStringLiteral("Ligne"))))
        qFatal("aucune ligne pour %s", qPrintable(condition));
    return LigneSelectionnee::courante(dc->QSZav);
}

SaisieArticle saisieArticleExemple()
{
    SaisieArticle s;
    s.libelle = QStringLiteral("Article ajouté");
    s.unite = QStringLiteral("U");
    s.quantite = Decimal::depuisEntier(2);
    s.prix = Decimal::depuisEntier(10);
    s.phase = 0;
    s.phaseTexte = QStringLiteral("Gros oeuvre");
    return s;
}
