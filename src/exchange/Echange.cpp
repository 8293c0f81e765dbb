#include "exchange/Echange.h"

#include "platform/Dialogs.h"
#include "platform/ProfileFile.h"
#include "platform/SqlEngine.h"
#include "platform/ZipArchive.h"
#include "quote/DevisCourant.h"
#include "quote/RorUzo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Blanks and control characters, as trimmed from the quote part of an answer's name.
bool blancOuControle(QChar c)
{
    return c.unicode() <= 0x20;
}

QString sansBlancsAuxBords(const QString& texte)
{
    qsizetype debut = 0;
    qsizetype fin = texte.size();
    while (debut < fin && blancOuControle(texte.at(debut)))
        ++debut;
    while (fin > debut && blancOuControle(texte.at(fin - 1)))
        --fin;
    return texte.mid(debut, fin - debut);
}

QString montre(const QString& chemin)
{
    return QDir::toNativeSeparators(chemin);
}

// Every refusal before anything has changed: the box says which check failed.
void refuser(Dialogs& dialogs, const QString& raison)
{
    dialogs.error(QStringLiteral("Le paquet n'a pas été chargé. ") + raison);
}

}  // namespace

TEchange::TEchange(DevisCourant& d) : devis(d) {}

// ---------------------------------------------------------------------------------------
// Names

bool TEchange::estReponse(const QString& nomFichier)
{
    // Upper-cased letter by letter in ASCII only, so that no other letter folds onto these.
    static const QString reponse = QStringLiteral("REPONSE");
    const QString debut = nomFichier.left(reponse.size());
    if (debut.size() != reponse.size())
        return false;
    for (qsizetype i = 0; i < debut.size(); ++i) {
        char16_t c = debut.at(i).unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        if (c != reponse.at(i).unicode())
            return false;
    }
    return true;
}

std::optional<TEchange::NomPaquet> TEchange::lireNomPaquet(const QString& nomFichier)
{
    NomPaquet p;
    p.nomDevis = nomFichier.left(qMax<qsizetype>(0, nomFichier.size() - 4));
    // The eighth character is never read: the number starts at the ninth.
    constexpr qsizetype debut = 8;
    const qsizetype fin = p.nomDevis.indexOf(QLatin1Char('_'), debut);
    if (fin < 0)
        return std::nullopt;
    const QString chiffres = p.nomDevis.mid(debut, fin - debut);
    if (chiffres.isEmpty())
        return std::nullopt;
    for (QChar c : chiffres)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    p.numero = chiffres.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    p.table = QStringLiteral("D") + QString::number(p.numero - 1);
    return p;
}

QString TEchange::partieEntreprise(const QString& entreprise)
{
    QString partie = entreprise;
    partie.replace(QLatin1Char('\''), QLatin1Char('_'));
    partie.replace(QLatin1Char('/'), QLatin1Char('_'));
    partie.replace(QLatin1Char(':'), QLatin1Char('_'));
    return partie;
}

QString TEchange::nomBaseReponse(const QString& dossierDevis, const QString& magasin, const QString& entreprise)
{
    return sansBlancsAuxBords(DevisCourant::nomDepuisDossier(dossierDevis, magasin)) + QLatin1Char('_')
           + partieEntreprise(entreprise);
}

QString TEchange::dossierPaquet(const QString& nomDevis) const
{
    return devis.Dir.Rep().Devis + QLatin1Char('/') + nomDevis;
}

QString TEchange::dossierReponses() const
{
    return devis.Dir.Rep().Rep + QStringLiteral("/REPONSES");
}

QString TEchange::cheminReponse(const QString& entreprise) const
{
    return dossierReponses() + QStringLiteral("/REPONSE_")
           + nomBaseReponse(devis.Dir.Devis().Rep, devis.Dir.Rep().Devis, entreprise) + QStringLiteral(".zip");
}

// ---------------------------------------------------------------------------------------
// Loading a package

bool TEchange::AdvGlowButton1Click()
{
    Dialogs::FileRequest demande;
    demande.filter = QStringLiteral("Devis archivés|*.zip");
    demande.filterIndex = 1;
    demande.title = QStringLiteral("Chargement d'un devis archivé");
    demande.initialFolder = dossierInitial;
    const std::optional<QString> chemin = devis.dialogs.chooseFile(demande);
    if (!chemin)
        return false;
    return chargerPaquet(*chemin);
}

bool TEchange::chargerPaquet(const QString& chemin, std::optional<bool> ecraser)
{
    const QString nomFichier = QFileInfo(chemin).fileName();
    if (estReponse(nomFichier)) {
        devis.dialogs.information(QStringLiteral("Vous ne pouvez pas charger un fichier de réponse archivé !"));
        return false;
    }

    // Every check before anything is closed or written: a refused package leaves the
    // settings, the quote name and the attached quote as they were.
    const std::optional<NomPaquet> nom = lireNomPaquet(nomFichier);
    if (!nom) {
        refuser(devis.dialogs,
                QStringLiteral("Le nom du fichier « %1 » ne donne pas de numéro de paquet : il faut, à partir du "
                               "9e caractère, un nombre suivi de « _ » (par exemple « 14 0010_3_CHARPENTE BOIS.zip »).")
                    .arg(nomFichier));
        return false;
    }
    ZipArchive zip;
    try {
        zip.openExisting(chemin);
        zip.checkSafe();
        bool catalogue = false, table = false;
        const QString fichierTable = nom->table + QLatin1String(EdbDatabase::TableExtension);
        for (const ZipArchive::Entry& e : zip.entries()) {
            catalogue = catalogue || e.name == QLatin1String(EdbDatabase::CatalogFileName);
            table = table || e.name == fichierTable;
        }
        if (!catalogue)
            throw ZipError(QStringLiteral("Le fichier « %1 » ne contient pas le catalogue de la base (%2).")
                               .arg(nomFichier, QLatin1String(EdbDatabase::CatalogFileName)));
        if (!table)
            throw ZipError(QStringLiteral("Le fichier « %1 » ne contient pas la table %2 du devis (%3).")
                               .arg(nomFichier, nom->table, fichierTable));
    } catch (const ZipError& e) {
        refuser(devis.dialogs, e.message());
        return false;
    }

    // The files of the quote attached so far are released before any of them is replaced.
    const bool connectee = devis.DB1.isConnected();
    devis.DB1.disconnect();

    const QString dossier = dossierPaquet(nom->nomDevis);
    bool deballer = true;
    if (QFileInfo(dossier).isDir()) {
        deballer = ecraser ? *ecraser
                           : devis.dialogs.question(QStringLiteral("Le repertoire ") + nom->nomDevis
                                                    + QStringLiteral(" existe déjà !\nVoulez-vous écraser les données "
                                                                     "comprises dans ce repertoire ?"));
    }
    if (deballer) {
        try {
            zip.extractAll(dossier);
            zip.close();
        } catch (const ZipError& e) {
            // Nothing was written (the extraction is all or nothing): the quote of before
            // goes back to its files, its grid query never closed.
            if (connectee) {
                try {
                    devis.DB1.connect();
                } catch (const EngineError&) {
                }
            }
            refuser(devis.dialogs, e.message());
            return false;
        }
    }

    ProfileFile ini(cheminIniProgramme());
    ini.writeString(QStringLiteral("TABLE"), QStringLiteral("DEVIS"), dossier);
    ini.writeString(QStringLiteral("TABLE"), QStringLiteral("TABLE"), nom->table);
    devis.nomDevis = nom->nomDevis;
    devis.Init();
    return true;
}

// ---------------------------------------------------------------------------------------
// Opening a stored quote

bool TEchange::AdvGlowButton2Click()
{
    dossierInitial = devis.Dir.Rep().Devis;
    Dialogs::FileRequest demande;
    demande.initialFolder = dossierInitial;
    demande.filter = QStringLiteral("Table de devis|*.EDBTbl");
    demande.filterIndex = 1;
    demande.title = QStringLiteral("Ouverture d'un devis");
    const std::optional<QString> chemin = devis.dialogs.chooseFile(demande);
    if (!chemin)
        return false;
    // Compared as text with letter case, as the quote store is written in the settings. An
    // empty store setting stands nowhere in a path: nothing passes.
    if (dossierInitial.isEmpty() || !chemin->startsWith(dossierInitial, Qt::CaseSensitive)) {
        devis.dialogs.information(QStringLiteral(
            "Vous ne pouvez charger que les devis se trouvant dans le répertoire '..\\ZAV_ENT\\DEVIS'."));
        return false;
    }
    devis.DB1.disconnect();

    const qsizetype separateur = chemin->lastIndexOf(QLatin1Char('/'));
    const QString dossier = chemin->left(separateur);
    const QString fichier = chemin->mid(separateur + 1);
    ProfileFile ini(cheminIniProgramme());
    ini.writeString(QStringLiteral("TABLE"), QStringLiteral("DEVIS"), dossier);
    ini.writeString(QStringLiteral("TABLE"), QStringLiteral("TABLE"), fichier.left(qMax<qsizetype>(0, fichier.size() - 7)));
    devis.nomDevis = DevisCourant::nomDepuisDossier(dossier, devis.Dir.Rep().Devis);
    devis.Init();
    return true;
}

// ---------------------------------------------------------------------------------------
// Packing the answer

bool TEchange::AdvGlowButton3Click(const QString& entreprise)
{
    // ZipError carries its own French message; the step box shows it after the code.
    const auto bloc = [this](const char* code, const std::function<void()>& fn) {
        return devis.etape(QLatin1String(code), [&] {
            try {
                fn();
            } catch (const ZipError& e) {
                throw EngineError(e.message());
            }
        });
    };

    QString chemin, nomBase;
    bool continuer = false;
    bloc("002 ", [&] {
        if (!QDir().mkpath(dossierReponses()))
            throw EngineError(QStringLiteral("Impossible de créer le dossier %1.").arg(montre(dossierReponses())));
        // Without a quote the masks would pick files of whatever folder is current.
        if (devis.Dir.Devis().Rep.isEmpty() || devis.Dir.Devis().table.isEmpty())
            throw EngineError(QStringLiteral("Aucun devis n'est ouvert : il n'y a pas de réponse à enregistrer."));
        nomBase = nomBaseReponse(devis.Dir.Devis().Rep, devis.Dir.Rep().Devis, entreprise);
        chemin = cheminReponse(entreprise);
        if (QFileInfo::exists(chemin)) {
            if (!devis.dialogs.question(QStringLiteral("Le fichier REPONSE_") + nomBase
                                        + QStringLiteral(".zip existe déjà.\nVoulez-vous l'écraser ?")))
                return;
            if (!QFile::remove(chemin))
                throw EngineError(QStringLiteral("Impossible de supprimer le fichier %1.").arg(montre(chemin)));
        }
        continuer = true;
    });
    if (!continuer)
        return false;

    const bool emballe = bloc("001 ", [&] {
        emballer(chemin);
        derniereReponse = chemin;
        devis.dialogs.information(QStringLiteral("Le fichier à envoyer au Maitre d'Oeuvre est le fichier REPONSE_")
                                  + nomBase + QStringLiteral(".zip\nqui se trouve dans le répertoire : ")
                                  + montre(dossierReponses()));
    });
    if (!emballe)
        return false;   // the grid stays closed until the next attachment
    devis.Init();
    return true;
}

void TEchange::emballer(const QString& chemin)
{
    devis.QSZav.close();

    const QString dossier = devis.Dir.Devis().Rep;
    const QString table = devis.Dir.Devis().table;
    const QString masqueTable = table + QStringLiteral(".*");
    const QString masqueCatalogue = QStringLiteral("*.EDBCat");

    // Every connection writes in rollback-journal mode with synchronous writes: a committed
    // change is in the file itself, and a journal beside a file is the sign of a write still
    // under way (ours or another program's). The files are packed only when none is there.
    const QStringList fichiers = QDir(dossier).entryList(QDir::Files | QDir::Hidden);
    for (const QString& f : fichiers) {
        if (!ZipArchive::matchesMask(f, masqueTable) && !ZipArchive::matchesMask(f, masqueCatalogue))
            continue;
        for (const char* suffixe : {"-journal", "-wal"}) {
            const QString journal = f + QLatin1String(suffixe);
            if (fichiers.contains(journal))
                throw EngineError(QStringLiteral("Une écriture du devis n'est pas terminée (fichier %1) : la réponse "
                                                 "n'a pas été enregistrée. Rouvrez le devis, puis recommencez.")
                                      .arg(montre(QDir(dossier).filePath(journal))));
        }
    }
    if (!fichiers.contains(table + QLatin1String(EdbDatabase::TableExtension)))
        throw EngineError(QStringLiteral("La table %1 est absente du dossier %2 : la réponse n'a pas été enregistrée.")
                              .arg(table, montre(dossier)));

    // Written beside its final name and renamed only when complete.
    ZipArchive zip;
    zip.create(chemin);
    zip.addFiles(dossier, masqueTable);
    zip.addFiles(dossier, masqueCatalogue);
    zip.close();
}
