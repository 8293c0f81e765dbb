#pragma once
// Where "Reprendre les prix" takes its prices: the articles of the current quote, another
// quote of the store, an answer archive. Each is read into memory and never written.
#include "quote/ReprisePrix.h"

class SqlConnection;

namespace Reprise {

// The articles of the quote table `tableSql` (quoted identifier) on `connexion`, in Ligne
// order: one per MetreA of rows with a unit. Throws EngineError.
QList<Article> articlesDuDevis(SqlConnection& connexion, const QString& tableSql, const Unites& unites);

// The priced articles of the quote table `table` on `connexion`, with its lot's title.
// Throws EngineError.
Source lireTable(SqlConnection& connexion, const QString& table, const Unites& unites);
// Another quote of the store, from its folder (its table file read into memory: the
// quote's files are neither written nor locked). Throws EngineError with the reason.
Source lireDossier(const QString& dossier, const Unites& unites);
// An answer archive REPONSE_*.zip, its table file read from the archive into memory.
// Throws EngineError with the reason.
Source lireReponse(const QString& archive, const Unites& unites);

// The stored quotes of the store `magasin` other than the folder `courant`, as the source
// list shows them.
struct DevisStocke {
    QString nom, dossier, lot;
    QDateTime modifie;       // when its table file was last changed
    int correspondances = 0; // how many of the current articles it matches
    QString erreur;          // why it could not be read; empty when it was
};
QList<DevisStocke> devisStockes(const QString& magasin, const QString& courant, const QList<Article>& articles,
                                const Unites& unites);

}  // namespace Reprise
