#pragma once
// The price library: prices the contractor wrote, with their label, unit, date, quote, lot
// and company, in a file of the user's own: ~/.local/share/vir-udorararir/prix.sqlite
// (XDG_DATA_HOME honoured). It gives the last price known for a label and unit, serves
// "Reprendre les prix" as a source, and is searched by the words of its labels (FTS5).
//
// A batch of records is written on the library's own connection; when it cannot be, the
// batch waits in memory for the next attempt and erreur() says why, so that a caller never
// loses a price nor waits for the library. The batch handle lets an undone command remove
// its records and a redone one write them again.
#include "platform/SqlConnection.h"
#include "quote/ReprisePrix.h"
#include "util/Decimal.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct PrixBibliotheque {
    qint64 id = 0;            // 0 until written
    QString libelle, unite;   // the label as written, the unit in the unit list's spelling
    Decimal prix;             // two decimals, kept as their exact text
    QDateTime date;           // in UTC once recorded
    QString devis, lot, entreprise;
    QString cle;              // the label as matches compare it (Reprise::cleLibelle)
};

// The records of one batch (one command's prices).
struct EcriturePrix {
    QList<PrixBibliotheque> prix;
    bool retiree = false;   // removed (its command undone)
};

// "Dernier prix : 31,20 € — 14 0010 CHARPENTE BOIS, 15/12/2026" (the date in local time).
QString texteDernierPrix(const PrixBibliotheque& prix);

class BibliothequePrix {
public:
    // The library in `fichier`; the unit list spells the units recorded and searched.
    explicit BibliothequePrix(const QString& fichier = fichierUtilisateur(), const Reprise::Unites& unites = Reprise::Unites());
    ~BibliothequePrix();

    // The library's file for this user.
    static QString fichierUtilisateur();
    QString fichier() const { return m_fichier; }

    // Records a batch; nullptr when it is empty. Written at once when the file can be,
    // else kept waiting (ecrireEnAttente).
    std::shared_ptr<EcriturePrix> noter(QList<PrixBibliotheque> prix);
    // Removes the records of a batch (undo), or writes them again (redo).
    void retirer(const std::shared_ptr<EcriturePrix>& ecriture);
    void remettre(const std::shared_ptr<EcriturePrix>& ecriture);
    // Writes what waits; true when nothing is left waiting, else erreur() says why.
    bool ecrireEnAttente();
    int enAttente() const;
    QString erreur() const { return m_erreur; }

    // The last price known for this label and unit, compared as matches compare them;
    // nullopt when none (or the library cannot be read).
    std::optional<PrixBibliotheque> dernierPrix(const QString& libelle, const QString& unite);
    // The prices of these labels (keys of Reprise::cleLibelle) and units (the list's
    // spelling), the newest first, at most Reprise::propositionsMax of each. Throws EngineError.
    QList<PrixBibliotheque> prixDe(const QList<std::pair<QString, QString>>& clesEtUnites);

    struct Recherche {
        QString mots;           // words of the label, each the start of a word (accents and case aside)
        QString unite;          // empty: any
        QDate depuis, jusqua;   // null: no bound; both days included, in local time
        int limite = 1000;
    };
    // The records that answer, the newest first. Throws EngineError.
    QList<PrixBibliotheque> chercher(const Recherche& recherche);
    int nombre();
    // Its own connection to its file, opened on first use. Throws EngineError.
    SqlConnection& connexion();
    // Throws EngineError.
    void supprimer(const QList<qint64>& ids);
    // The records as a CSV file (";", decimal comma, UTF-8), replaced whole. False when it
    // could not be written.
    static bool exporterCsv(const QString& chemin, const QList<PrixBibliotheque>& prix);

private:
    void inserer(const QList<PrixBibliotheque*>& prix);
    // The words of the labels are indexed when a search needs them, not with each record:
    // a record costs one row.
    void indexerMots();

    QString m_fichier;
    Reprise::Unites m_unites;
    std::unique_ptr<SqlConnection> m_connexion;
    QList<std::shared_ptr<EcriturePrix>> m_aEcrire;   // with records not written yet
    QList<qint64> m_aSupprimer;                       // records of removed batches, still written
    QString m_erreur;
};

namespace Reprise {
// The price library as a source: its prices of the labels and units of `articles`. Throws
// EngineError.
Source lireBibliotheque(BibliothequePrix& bibliotheque, const QList<Article>& articles);
}  // namespace Reprise
