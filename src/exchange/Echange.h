#pragma once
// Quote exchange: loading a package received from the project manager, reopening a quote
// stored earlier, packing the answer archive sent back. Each operation is the whole command
// of its button; the devis tool runs the same code.
#include "dpgf/ImportDpgf.h"

#include <QString>
#include <optional>

class DevisCourant;

class TEchange {
public:
    explicit TEchange(DevisCourant& devis);

    // What a package's file name says, read by position.
    struct NomPaquet {
        QString nomDevis;     // the name less its last four characters (".zip" cut by length)
        qlonglong numero = 0; // from the ninth character up to the first "_" after it
        QString table;        // "D" + (numero - 1)
    };

    // An answer archive: its first seven characters, upper-cased, are "REPONSE".
    static bool estReponse(const QString& nomFichier);
    // Reads a package's file name (without folder); nullopt when it yields no package number
    // (no "_" at or after the ninth character, or no decimal digits before it).
    static std::optional<NomPaquet> lireNomPaquet(const QString& nomFichier);
    // The company name with "'", "/" and ":" replaced by "_".
    static QString partieEntreprise(const QString& entreprise);
    // Quote part "_" company part: the quote folder less the store and its separator (cut by
    // length), trimmed of blanks and control characters.
    static QString nomBaseReponse(const QString& dossierDevis, const QString& magasin, const QString& entreprise);

    // The folder a package of that quote name unpacks to, below the quote store.
    QString dossierPaquet(const QString& nomDevis) const;
    // The answers folder, and the answer archive of the current quote for that company.
    QString dossierReponses() const;
    QString cheminReponse(const QString& entreprise) const;
    // Whether the current quote was imported from a tender's spreadsheet: its answer is then
    // that spreadsheet priced, "<file name> - <company>.<ext>" in the answers folder.
    bool devisImporte() const;
    QString cheminDpgfChiffree(const QString& entreprise) const;

    // The open dialog's folder, kept for the whole run: reopening a stored quote sets it to
    // the quote store, loading a package leaves it as it is. While it is empty, the package
    // dialog opens in the folder of the package chosen last, or before any in the user's
    // download folder, or the home folder when there is none.
    QString dossierInitial;
    // The archive written by the last successful emballerReponse.
    QString derniereReponse;
    // When the last emballerReponse stopped because the quote still has unpriced
    // articles: the Ligne of the first one, for the grid to show; nullopt otherwise.
    std::optional<qint64> premierNonChiffre;

    // Each returns true when the quote was (re)attached through Init: the window then
    // re-applies the display filters that are switched on.

    // "Ouvrir un nouveau devis": a package chosen in the open dialog.
    bool choisirEtChargerPaquet();
    // The same command without the dialog. ecraser answers the question asked when the quote
    // folder exists already; nullopt asks it through the dialogs.
    bool chargerPaquet(const QString& chemin, std::optional<bool> ecraser = std::nullopt);
    // "Ouvrir un devis existant": a table file chosen below the quote store.
    bool ouvrirDevisStocke();
    // "Enregistrer le devis": packs the current quote's table and catalog for the company
    // named in the main window's edit. A quote with unpriced articles is packed only once
    // the question listing them is answered Yes; malgreNonChiffres answers it beforehand,
    // nullopt asks it through the dialogs.
    // On an imported quote, writes the priced spreadsheet instead (enregistrerDpgfChiffree).
    bool emballerReponse(const QString& entreprise, std::optional<bool> malgreNonChiffres = std::nullopt);
    // "Enregistrer la DPGF chiffrée": the prices written back into the tender's spreadsheet,
    // after the same question on unpriced articles; the summary is shown as information.
    // `progression` may cancel before anything is written.
    bool enregistrerDpgfChiffree(const QString& entreprise, std::optional<bool> malgreNonChiffres = std::nullopt,
                                 const Progression& progression = {});

private:
    // Whether the quote goes out with its unpriced articles, if it has any (the question
    // names the first ten); No sets premierNonChiffre. Throws EngineError.
    bool envoyerNonChiffres(std::optional<bool> reponse);
    // Closes what stays open of the quote, makes sure its files hold every committed write
    // and nothing half written, then writes the archive.
    void emballer(const QString& chemin);

    DevisCourant& devis;
    QString m_dossierDernierPaquet;
};
