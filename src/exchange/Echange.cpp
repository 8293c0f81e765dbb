#include "exchange/Echange.h"

#include "dpgf/ExportDpgf.h"
#include "platform/Dialogs.h"
#include "platform/SqlEngine.h"
#include "platform/ZipArchive.h"
#include "quote/Bornes.h"
#include "quote/CodesEtapes.h"
#include "quote/DevisCourant.h"
#include "quote/TableDevis.h"
#include "quote/ResumeDevis.h"
#include "quote/RorUzo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <optional>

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

// Where the package dialog opens before any command of the run chose a folder: the user's
// download folder, where a package received by mail lands, else the home folder (never the
// folder the program happened to be started from).
QString dossierTelechargements()
{
    const QString telechargements = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !telechargements.isEmpty() && QFileInfo(telechargements).isDir() ? telechargements : QDir::homePath();
}

QString montre(const QString& chemin)
{
    return QDir::toNativeSeparators(chemin);
}

// Every refusal before anything has changed: the box says which check failed.
void refuserPaquet(Dialogs& dialogs, const QString& raison)
{
    dialogs.error(QStringLiteral("Le paquet n'a pas été chargé. ") + raison);
}

QString parametresNonEcrits()
{
    return QStringLiteral("Impossible d'écrire le fichier de paramètres « %1 » (fichier ou dossier en lecture seule, "
                          "disque plein ?) : le devis ouvert jusqu'ici reste le devis courant.")
        .arg(montre(cheminIniProgramme()));
}

using Identite = DevisCourant::Identite;

// The names the program gives a quote's files. A package written where file names ignore
// case may spell them otherwise; they are unpacked under these.
QStringList nomsDuDevis(const QString& table)
{
    return {QLatin1String(EdbDatabase::CatalogFileName), table + QLatin1String(EdbDatabase::TableExtension),
            table + QStringLiteral(".EDBIdx"), table + QStringLiteral(".EDBBlb"), QStringLiteral("BNL.lst")};
}

// A SQLite journal unpacked beside a database would be played back into it at its opening.
bool estJournal(const QString& entree)
{
    for (const char* fin : {"-journal", "-wal", "-shm"}) {
        if (entree.endsWith(QLatin1String(fin), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The entries a package must and must not hold, read before anything is unpacked.
void verifierEntrees(const QList<ZipArchive::Entry>& entrees, const QString& nomFichier, const QString& table)
{
    bool catalogue = false, fichierTable = false;
    const QString nomTable = table + QLatin1String(EdbDatabase::TableExtension);
    for (const ZipArchive::Entry& e : entrees) {
        if (estJournal(e.name))
            throw ZipError(QStringLiteral("Le fichier « %1 » contient un journal de base de données (« %2 ») : un "
                                          "paquet ne transporte que des bases au repos.")
                               .arg(nomFichier, e.name));
        catalogue = catalogue || e.name.compare(QLatin1String(EdbDatabase::CatalogFileName), Qt::CaseInsensitive) == 0;
        fichierTable = fichierTable || e.name.compare(nomTable, Qt::CaseInsensitive) == 0;
    }
    if (!catalogue)
        throw ZipError(QStringLiteral("Le fichier « %1 » ne contient pas le catalogue de la base (%2).")
                           .arg(nomFichier, QLatin1String(EdbDatabase::CatalogFileName)));
    if (!fichierTable)
        throw ZipError(QStringLiteral("Le fichier « %1 » ne contient pas la table %2 du devis (%3).")
                           .arg(nomFichier, table, nomTable));
}

// What one database file of the package holds may only be the tables of `tables` and their
// indexes (SQLite's own tables aside): a trigger would run at every change of the quote, a
// view or another table could answer in place of the quote's table. Throws EngineError.
void verifierSchema(SqlConnection& c, const QStringList& tables)
{
    EdbQuery q;
    q.setConnection(&c);
    q.setSql(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        const QString type = q.text(QStringLiteral("type"));
        const QString nom = q.text(QStringLiteral("name"));
        if (type == QLatin1String("trigger"))
            throw EngineError(QStringLiteral("Il contient un déclencheur (« %1 ») : du code qui s'exécuterait à chaque "
                                             "modification du devis.").arg(nom));
        if (type == QLatin1String("view"))
            throw EngineError(QStringLiteral("Il contient une vue (« %1 »).").arg(nom));
        if (q.text(QStringLiteral("sql")).startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            throw EngineError(QStringLiteral("Il contient une table virtuelle (« %1 »).").arg(nom));
        if (type == QLatin1String("table") && nom.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        if (!tables.contains(q.text(QStringLiteral("tbl_name")), Qt::CaseInsensitive))
            throw EngineError(QStringLiteral("Il contient une table en trop (« %1 »).").arg(nom));
    }
    q.setSql(QStringLiteral("PRAGMA quick_check"));
    q.open();
    if (q.isEmpty() || q.valueAt(0, 0).toString() != QLatin1String("ok"))
        throw EngineError(QStringLiteral("Il est endommagé."));
}

// No quantity, price or amount of the package past what the quote keeps exactly, nor a lot
// whose totals could pass it once recalculated (the sum of its amounts, with the highest
// VAT): every later recalculation would be refused. Throws EngineError naming the row.
void verifierBornes(SqlConnection& c, const QString& table)
{
    const QString t = quoteIdentifier(table);
    EdbQuery q;
    q.setConnection(&c);
    // `message`: %1 the row, %2 the bound.
    const auto refus = [&](const QString& message, const Decimal& borne, int decimales) {
        throw EngineError(message.arg(Bornes::nomRangee(q.text(QStringLiteral("Code")), q.text(QStringLiteral("Libelle")),
                                                        q.value(QStringLiteral("Ligne")).toLongLong()),
                                      Bornes::texte(borne, decimales)));
    };
    const auto premiere = [&](const QString& condition, const Decimal& borne) {
        q.setSql(QStringLiteral("SELECT Ligne, Code, Libelle FROM %1 WHERE %2 ORDER BY Ligne LIMIT 1").arg(t, condition));
        q.setParam(QStringLiteral(":borne"), QVariant::fromValue(borne));
        q.open();
        return !q.isEmpty();
    };
    if (premiere(QStringLiteral("ABS(Q) > :borne"), Bornes::quantiteMax()))
        refus(QStringLiteral("La quantité de %1 dépasse %2."), Bornes::quantiteMax(), 3);
    if (premiere(QStringLiteral("ABS(P1) > :borne"), Bornes::prixMax()))
        refus(QStringLiteral("Le prix unitaire de %1 dépasse %2."), Bornes::prixMax(), 2);
    QStringList montants;
    for (const char* col : {"T1", "HTN1", "HTR1", "HTE1", "TVAN1", "TVAR1", "TVAE1", "TTCN1", "TTCR1", "TTCE1"})
        montants << QStringLiteral("(ABS(%1) > :borne)").arg(QLatin1String(col));
    if (premiere(montants.join(QLatin1String(" OR ")), Bornes::montantMax()))
        refus(QStringLiteral("Un montant de %1 dépasse %2."), Bornes::montantMax(), 2);
    // A sum of doubles is enough to tell: the bound is far from any rounding of the sum.
    if (premiere(QStringLiteral("(Unite IS NOT NULL) AND Lot IN (SELECT Lot FROM %1 WHERE (Unite IS NOT NULL) GROUP BY Lot "
                                "HAVING TOTAL(ABS(T1)) * 1.2 > :borne)").arg(t),
                 Bornes::montantMax()))
        refus(QStringLiteral("Les totaux du lot de %1 dépasseraient %2."), Bornes::montantMax(), 2);
}

// Opens one database file of the package for the checks; any failure says which file.
void verifierFichier(const QString& dossier, const QString& nom, const std::function<void(SqlConnection&)>& verifier)
{
    try {
        SqlConnection c;
        c.open(QDir(dossier).filePath(nom), false);
        verifier(c);
    } catch (const EngineError& e) {
        throw EngineError(QStringLiteral("Le fichier « %1 » du paquet est refusé. %2").arg(nom, e.message()));
    }
}

// The unpacked catalog and table files are databases of the shape the program works on:
// the catalog of this engine, naming the quote table, whose file holds it with the thirty
// columns. Throws EngineError with the reason.
void verifierBase(const QString& dossier, const QString& table, const QString& signature)
{
    const QString nomCatalogue = QLatin1String(EdbDatabase::CatalogFileName);
    QStringList tables;
    verifierFichier(dossier, nomCatalogue, [&](SqlConnection& c) {
        verifierSchema(c, {QStringLiteral("Catalogue"), QStringLiteral("Tables")});
        EdbQuery q;
        q.setConnection(&c);
        q.setSql(QStringLiteral("SELECT Valeur FROM Catalogue WHERE Cle = 'Signature'"));
        q.open();
        if (q.isEmpty() || q.text(QStringLiteral("Valeur")) != signature)
            throw EngineError(QStringLiteral("Il n'a pas été écrit avec la signature attendue."));
        q.setSql(QStringLiteral("SELECT Nom FROM Tables"));
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const QString nom = q.text(QStringLiteral("Nom"));
            // Each name becomes a file name beside the catalog, whose table statements find
            // by name: it stays in the folder and names one table only.
            if (nom.isEmpty() || nom == QLatin1String(".") || nom == QLatin1String("..") || nom.contains(QLatin1Char('/'))
                || nom.contains(QLatin1Char('\\')) || tables.contains(nom, Qt::CaseInsensitive))
                throw EngineError(QStringLiteral("Il déclare une table au nom invalide ou en double (« %1 »).").arg(nom));
            tables << nom;
        }
        if (!tables.contains(table))
            throw EngineError(QStringLiteral("Il ne déclare pas la table %1 du devis.").arg(table));
    });
    // Every table file of the catalog is attached with the quote's: each is checked.
    for (const QString& t : std::as_const(tables)) {
        const QString nom = t + QLatin1String(EdbDatabase::TableExtension);
        if (t != table && !QFileInfo::exists(QDir(dossier).filePath(nom)))
            continue;
        verifierFichier(dossier, nom, [&](SqlConnection& c) {
            verifierSchema(c, {t});
            if (t != table)
                return;
            EdbQuery q;
            q.setConnection(&c);
            q.setSql(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(:t)"));
            q.setParam(QStringLiteral(":t"), table);
            q.open();
            if (q.isEmpty())
                throw EngineError(QStringLiteral("Il ne contient pas la table %1.").arg(table));
            QStringList colonnes, cle;
            bool ligneEntiere = false;
            for (q.first(); !q.eof(); q.next()) {
                const QString nom = q.text(QStringLiteral("name"));
                colonnes << nom;
                if (q.value(QStringLiteral("pk")).toInt() > 0) {
                    cle << nom;
                    ligneEntiere = q.text(QStringLiteral("type")).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
                }
            }
            for (const QString& attendue : TableDevis::colonnes()) {
                if (!colonnes.contains(attendue, Qt::CaseInsensitive))
                    throw EngineError(QStringLiteral("La table %1 n'a pas la colonne %2.").arg(table, attendue));
            }
            // Undo finds each changed row by its number: it must be the table's key.
            if (cle.size() != 1 || cle.first().compare(QLatin1String("Ligne"), Qt::CaseInsensitive) != 0 || !ligneEntiere)
                throw EngineError(QStringLiteral("La colonne Ligne de la table %1 n'est pas sa clé primaire entière.").arg(table));
            verifierBornes(c, table);
        });
    }
}

// Where a file and a folder of the same name meet between the unpacked package and the quote
// folder it goes to; empty when the content can move in.
QString conflit(const QString& source, const QString& cible)
{
    const QFileInfo dossier(cible);
    if (dossier.exists() && (!dossier.isDir() || dossier.isSymLink()))
        return QStringLiteral("Impossible de créer le dossier « %1 » : un fichier porte ce nom.").arg(montre(cible));
    if (!dossier.exists())
        return {};
    const QFileInfoList contenu =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : contenu) {
        const QString chemin = cible + QLatin1Char('/') + f.fileName();
        const QFileInfo place(chemin);
        const bool dossierEnPlace = place.isDir() && !place.isSymLink();
        if (f.isDir()) {
            const QString c = conflit(f.filePath(), chemin);
            if (!c.isEmpty())
                return c;
        } else if (dossierEnPlace) {
            return QStringLiteral("Impossible d'écrire le fichier « %1 » : un dossier porte ce nom.").arg(montre(chemin));
        }
    }
    return {};
}

// Moves what `source` holds into `cible` (created when missing), replacing files of the same
// name and keeping the others: renames inside the quote store, nothing is copied.
void deplacer(const QString& source, const QString& cible)
{
    if (!QDir().mkpath(cible))
        throw ZipError(QStringLiteral("Impossible de créer le dossier « %1 ».").arg(montre(cible)));
    const QFileInfoList contenu =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : contenu) {
        const QString chemin = cible + QLatin1Char('/') + f.fileName();
        if (f.isDir() && QFileInfo(chemin).isDir()) {
            deplacer(f.filePath(), chemin);
            continue;
        }
        if (::rename(QFile::encodeName(f.filePath()).constData(), QFile::encodeName(chemin).constData()) != 0)
            throw ZipError(QStringLiteral("Impossible de mettre en place « %1 ».").arg(montre(chemin)));
    }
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
    return QDir::cleanPath(devis.Dir.Rep().Devis) + QLatin1Char('/') + nomDevis;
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

bool TEchange::devisImporte() const
{
    return Dpgf::estDevisImporte(devis.Dir.Devis().Rep);
}

QString TEchange::cheminDpgfChiffree(const QString& entreprise) const
{
    return dossierReponses() + u'/' + Dpgf::nomDpgfChiffree(Dpgf::lireCarte(devis.Dir.Devis().Rep), partieEntreprise(entreprise));
}

// ---------------------------------------------------------------------------------------
// Loading a package

bool TEchange::choisirEtChargerPaquet()
{
    Dialogs::FileRequest demande;
    demande.filter = QStringLiteral("Devis archivés|*.zip");
    demande.filterIndex = 1;
    demande.title = QStringLiteral("Chargement d'un devis archivé");
    demande.initialFolder = !dossierInitial.isEmpty() ? dossierInitial
                            : !m_dossierDernierPaquet.isEmpty() ? m_dossierDernierPaquet
                                                                : dossierTelechargements();
    const std::optional<QString> chemin = devis.dialogs.chooseFile(demande);
    if (!chemin)
        return false;
    m_dossierDernierPaquet = QFileInfo(*chemin).absolutePath();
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
    // settings, the quote name, the attached quote and its folder as they were.
    const std::optional<NomPaquet> nom = lireNomPaquet(nomFichier);
    if (!nom) {
        refuserPaquet(devis.dialogs,
                QStringLiteral("Le nom du fichier « %1 » ne donne pas de numéro de paquet : il faut, à partir du "
                               "9e caractère, un nombre suivi de « _ » (par exemple « 14 0010_3_CHARPENTE BOIS.zip »).")
                    .arg(nomFichier));
        return false;
    }
    // The package is unpacked and its databases checked in a folder of the quote store, so
    // that putting them in place is a rename on the same file system.
    const QString magasin = QDir::cleanPath(devis.Dir.Rep().Devis);
    std::optional<QTemporaryDir> provisoire;
    try {
        ZipArchive zip;
        zip.openExisting(chemin);
        zip.checkSafe();
        verifierEntrees(zip.entries(), nomFichier, nom->table);
        if (QDir().mkpath(magasin))
            provisoire.emplace(magasin + QStringLiteral("/.~paquet-XXXXXX"));
        if (!provisoire || !provisoire->isValid())
            throw ZipError(QStringLiteral("Impossible de créer un dossier provisoire dans « %1 ».").arg(montre(magasin)));
        zip.extractAll(provisoire->path(), nomsDuDevis(nom->table));
        zip.close();
        verifierBase(provisoire->path(), nom->table, devis.signature());
    } catch (const ZipError& e) {
        refuserPaquet(devis.dialogs, e.message());
        return false;
    } catch (const EngineError& e) {
        refuserPaquet(devis.dialogs, e.message());
        return false;
    }

    // The files of the quote attached so far are released before any of them is replaced;
    // every failure from here on attaches it again, its grid query never closed.
    const bool connectee = devis.liberer();
    const auto abandonner = [&](const QString& raison) {
        devis.reconnecter(connectee);
        refuserPaquet(devis.dialogs, raison);
        return false;
    };

    const QString dossier = dossierPaquet(nom->nomDevis);
    bool deballer = true;
    if (QFileInfo(dossier).isDir()) {
        deballer = ecraser ? *ecraser
                           : devis.dialogs.question(QStringLiteral("Le repertoire ") + nom->nomDevis
                                                    + QStringLiteral(" existe déjà !\nVoulez-vous écraser les données "
                                                                     "comprises dans ce repertoire ?"));
    }
    if (deballer) {
        const QString raison = conflit(provisoire->path(), dossier);
        if (!raison.isEmpty())
            return abandonner(raison);
    }

    // The settings first: a settings file that cannot be written leaves the quote folder as
    // it was too.
    const Identite ancienne = DevisCourant::identiteParametres();
    if (!DevisCourant::nommerDevis({dossier, nom->table}, ancienne))
        return abandonner(parametresNonEcrits());
    if (deballer) {
        try {
            deplacer(provisoire->path(), dossier);
        } catch (const ZipError& e) {
            DevisCourant::nommerDevis(ancienne, ancienne);
            return abandonner(e.message());
        }
    }
    // Another quote, or this one as received again: nothing before can be undone.
    devis.attacherAutreDevis(nom->nomDevis);
    return true;
}

// ---------------------------------------------------------------------------------------
// Opening a stored quote

bool TEchange::ouvrirDevisStocke()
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
    // Only a quote folder of the store, that is one of its direct children: not the store
    // itself, not a sibling whose name begins with the store's (DEVIS2), not a folder further
    // down. Paths are compared cleaned (a separator closing the setting changes nothing) and
    // with letter case. An empty store setting holds nothing.
    const QString dossier = QDir::cleanPath(QFileInfo(*chemin).absolutePath());
    const QString magasin = dossierInitial.isEmpty() ? QString() : QDir::cleanPath(QDir(dossierInitial).absolutePath());
    if (magasin.isEmpty() || dossier == magasin || QFileInfo(dossier).path() != magasin) {
        devis.dialogs.information(QStringLiteral(
            "Vous ne pouvez charger que les devis se trouvant dans le répertoire '..\\ZAV_ENT\\DEVIS'."));
        return false;
    }
    const bool connectee = devis.liberer();

    const QString fichier = QFileInfo(*chemin).fileName();
    if (!DevisCourant::nommerDevis({dossier, fichier.left(qMax<qsizetype>(0, fichier.size() - 7))},
                                   DevisCourant::identiteParametres())) {
        devis.reconnecter(connectee);
        devis.dialogs.error(QStringLiteral("Le devis n'a pas été ouvert. ") + parametresNonEcrits());
        return false;
    }
    devis.attacherAutreDevis(QFileInfo(dossier).fileName());
    return true;
}

// ---------------------------------------------------------------------------------------
// Packing the answer

bool TEchange::emballerReponse(const QString& entreprise, std::optional<bool> malgreNonChiffres)
{
    if (devisImporte())
        return enregistrerDpgfChiffree(entreprise, malgreNonChiffres);
    premierNonChiffre.reset();
    // ZipError carries its own French message; the step box shows it after the code.
    const auto bloc = [this](const QString& code, const std::function<void()>& fn) {
        return devis.etape(code, [&] {
            try {
                fn();
            } catch (const ZipError& e) {
                throw EngineError(e.message());
            }
        });
    };

    QString chemin, nomBase;
    bool continuer = false;
    bloc(CodeEtape::PreparationReponse, [&] {
        if (!QDir().mkpath(dossierReponses()))
            throw EngineError(QStringLiteral("Impossible de créer le dossier %1.").arg(montre(dossierReponses())));
        // Without a quote the masks would pick files of whatever folder is current.
        if (devis.Dir.Devis().Rep.isEmpty() || devis.Dir.Devis().table.isEmpty())
            throw EngineError(QStringLiteral("Aucun devis n'est ouvert : il n'y a pas de réponse à enregistrer."));
        if (!envoyerNonChiffres(malgreNonChiffres))
            return;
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

    const bool emballe = bloc(CodeEtape::EmballageReponse, [&] {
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

bool TEchange::enregistrerDpgfChiffree(const QString& entreprise, std::optional<bool> malgreNonChiffres,
                                       const Progression& progression)
{
    premierNonChiffre.reset();
    const QString echec = QStringLiteral("La DPGF chiffrée n'a pas été enregistrée. ");
    try {
        if (devis.Dir.Devis().Rep.isEmpty() || !devis.estConnecte())
            throw Dpgf::ErreurDpgf(QStringLiteral("Aucun devis n'est ouvert."));
        if (!envoyerNonChiffres(malgreNonChiffres))
            return false;
        const Dpgf::Bilan bilan = Dpgf::exporter(devis, cheminDpgfChiffree(entreprise), progression);
        if (bilan.fichier.isEmpty())
            return false;   // cancelled: nothing written
        derniereReponse = bilan.fichier;
        devis.dialogs.information(bilan.messages().join(QStringLiteral("\n\n")));
        return true;
    } catch (const ErreurZav& e) {
        devis.dialogs.error(echec + e.message());
        return false;
    }
}

bool TEchange::envoyerNonChiffres(std::optional<bool> reponse)
{
    constexpr int montres = 10;
    const ResumeDevis::NonChiffres n = ResumeDevis::nonChiffres(*devis.requete(), devis.Dir.Devis().table, montres);
    if (n.nombre == 0)
        return true;
    if (!reponse) {
        QString texte = QStringLiteral("%1 article(s) ne sont pas chiffrés. Enregistrer le devis quand même ?\n").arg(n.nombre);
        for (const ResumeDevis::ArticleNonChiffre& a : n.premiers)
            texte += QLatin1Char('\n') + ResumeDevis::designation(a);
        if (n.nombre > montres)
            texte += QStringLiteral("\n…");
        reponse = devis.dialogs.question(texte);
    }
    if (!*reponse)
        premierNonChiffre = n.premiers.constFirst().ligne;
    return *reponse;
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

    // A table rebuilt by copy leaves its former rows on the file's free pages as they were
    // (deplacerCles does not overwrite them): when the file has any, the answer carries a
    // compacted copy of it, so that no price or row changed or deleted since leaves with it.
    const QString fichierTable = table + QLatin1String(EdbDatabase::TableExtension);
    QHash<QString, QString> sources;
    std::optional<QTemporaryDir> compacte;
    const auto libres = devis.requete(QStringLiteral("PRAGMA %1.freelist_count").arg(quoteIdentifier(devis.schemaTable())));
    libres->open();
    if (libres->valueAt(0, 0).toLongLong() > 0) {
        compacte.emplace();
        if (!compacte->isValid())
            throw EngineError(QStringLiteral("Impossible de créer un dossier temporaire : la réponse n'a pas été enregistrée."));
        const QString copie = compacte->filePath(fichierTable);
        devis.connexion().exec(QStringLiteral("VACUUM %1 INTO '%2'")
                                   .arg(quoteIdentifier(devis.schemaTable()), QString(copie).replace(QLatin1Char('\''), QLatin1String("''"))));
        sources.insert(fichierTable, copie);
    }
    libres->close();

    // Written beside its final name and renamed only when complete.
    ZipArchive zip;
    zip.create(chemin);
    zip.addFiles(dossier, masqueTable, sources);
    zip.addFiles(dossier, masqueCatalogue);
    zip.close();
}
