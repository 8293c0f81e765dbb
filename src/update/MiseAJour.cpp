#include "update/MiseAJour.h"

#include "platform/Dialogs.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFile.h"
#include "platform/RegistreUtilisateur.h"
#include "platform/RemplacementFichier.h"
#include "platform/Telechargement.h"
#include "platform/ZipArchive.h"
#include "quote/RorUzo.h"
#include "update/Menage.h"
#include "update/SignatureMinisign.h"
#include "util/Fonctions_Orvane.h"
#include "util/Garde.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryFile>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace {

const QString kEchecTelechargement = QStringLiteral("Une erreur est survenue pendant le téléchargement de la mise à jour !");

// The bounds of the downloads: a manifest and a signature are a few hundred bytes.
constexpr qint64 kTailleMaxProgramme = qint64(200) * 1024 * 1024; // when TAILLE is -1
constexpr qint64 kTailleMaxManifeste = qint64(1) * 1024 * 1024;
constexpr qint64 kTailleMaxSignature = qint64(64) * 1024;
// Unpacked, the manifest is read whole: a few lines.
constexpr qint64 kTailleMaxVersionIni = qint64(64) * 1024;

const QString kDossierProtege = QStringLiteral("La mise à jour ne peut pas être installée : le dossier du programme n'est pas accessible en écriture.");
// Where the user's registry keeps the manifest date already said not installable.
const QString kCleRegistre = QStringLiteral("Software\\Orvane\\RORUZO");
const QString kSousCleMaj = QStringLiteral("MiseAJour");
const QString kNonInstallable = QStringLiteral("NonInstallable");

// A program file's mode: the one it was given (that of the former program), runnable by
// whoever may read it.
bool rendreExecutable(QFile& fichier)
{
    QFileDevice::Permissions droits = fichier.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (droits & QFileDevice::ReadGroup)
        droits |= QFileDevice::ExeGroup;
    if (droits & QFileDevice::ReadOther)
        droits |= QFileDevice::ExeOther;
    return fichier.setPermissions(droits);
}

// A date that far ahead is no release date: recorded, it would hide every real one after it.
bool tropLointaine(const QDateTime& date)
{
    return date > QDateTime::currentDateTime().addYears(1);
}

// Why the manifest archive is refused before anything is unpacked; "" when it is not.
QString refusManifeste(const ZipArchive& zip)
{
    for (const ZipArchive::Entry& e : zip.entries()) {
        const QString nom = QDir::cleanPath(QString(e.name).replace(u'\\', u'/'));
        if (nom.compare(QStringLiteral("Version.ini"), Qt::CaseInsensitive) == 0 && e.size > kTailleMaxVersionIni)
            return QStringLiteral("Le fichier Version.ini dépasse la taille permise (%1 Kio).").arg(kTailleMaxVersionIni / 1024);
    }
    return {};
}

// Whether a file can be created in `dossier`: the installation writes the new program there.
bool dossierInscriptible(const QString& dossier)
{
    QTemporaryFile essai(dossier + QStringLiteral("/.Zav_Ent.XXXXXX"));
    return QFileInfo(dossier).isDir() && essai.open();
}

std::filesystem::path cheminNatif(const QString& chemin)
{
    return std::filesystem::path(QFile::encodeName(chemin).toStdString());
}

// Copies what remains of `source` into `copie`.
bool recopier(QFile& source, QFile& copie)
{
    QByteArray bloc(64 * 1024, Qt::Uninitialized);
    while (true) {
        const qint64 n = source.read(bloc.data(), bloc.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (copie.write(bloc.constData(), n) != n)
            return false;
    }
}

// Gives the program file `fichier` the second name `ancien` without taking its own away.
bool garderAncien(const QString& fichier, const QString& ancien)
{
    std::error_code erreur;
    std::filesystem::create_hard_link(cheminNatif(fichier), cheminNatif(ancien), erreur);
    if (!erreur)
        return true;
    // Where links are not possible (a FAT disk), a copy, complete or absent.
    QFile source(fichier);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    return remplacerFichier(ancien, [&](QFile& copie) { return rendreExecutable(copie) && recopier(source, copie); });
}

// "1.2.0.10" as numbers; nothing when a part is not a number.
std::optional<QList<quint64>> composantes(const QString& version)
{
    QList<quint64> r;
    const QString t = version.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (const QString& p : t.split(u'.')) {
        bool ok = false;
        const quint64 n = p.toULongLong(&ok);
        if (!ok || p.isEmpty() || !p.front().isDigit())
            return std::nullopt;
        r.append(n);
    }
    return r;
}

} // namespace

QString ReglagesMiseAJour::temporaire() const
{
    return installation + QStringLiteral("/TEMP");
}

ReglagesMiseAJour ReglagesMiseAJour::lire(const QString& installation, const QString& prog, const QString& versionCourante)
{
    ReglagesMiseAJour r;
    r.installation = installation;
    r.dossierProgramme = ProgramFile::folder();
    r.parametres = cheminIniProg(prog);
    r.versionCourante = versionCourante;
    r.programmeEnCours = QCoreApplication::applicationFilePath();
    const ProfileFile ini(r.parametres);
    r.serveur = ini.readString(QStringLiteral("MAJ"), QStringLiteral("SERVEUR")).trimmed();
    r.cle = ini.readString(QStringLiteral("MAJ"), QStringLiteral("CLE"), QStringLiteral(ZAV_CLE_MISE_A_JOUR)).trimmed();
    return r;
}

int ComparerVersions(const QString& a, const QString& b)
{
    const auto va = composantes(a);
    const auto vb = composantes(b);
    if (!va || !vb)
        return (va ? 1 : 0) - (vb ? 1 : 0);
    for (qsizetype i = 0; i < qMax(va->size(), vb->size()); ++i) {
        const quint64 x = i < va->size() ? va->at(i) : 0;
        const quint64 y = i < vb->size() ? vb->at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

MiseAJour::MiseAJour(ReglagesMiseAJour reglages, Telechargement& telechargement, Dialogs& dialogs)
    : m_reglages(std::move(reglages)), m_telechargement(telechargement), m_dialogs(dialogs)
{
}

QUrl MiseAJour::adresse(const QString& fichier) const
{
    QString base = m_reglages.serveur;
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QStringLiteral("/Orvane/ZAV_ENT/") + fichier);
}

bool MiseAJour::VerifierMaj()
{
    const QString temp = m_reglages.temporaire();
    FaireMenage(m_reglages.dossierProgramme, temp, m_reglages.programmeEnCours);
    if (m_reglages.serveur.isEmpty())
        return false;

    try {
        m_telechargement.copier(adresse(QStringLiteral("Version.zip")), temp, kTailleMaxManifeste);
    } catch (const ErreurTelechargement& e) {
        m_dialogs.error(stepMessage(QStringLiteral("00M1 "), e.message()));
    } catch (...) {
        // Anything else: no Version.zip is there, which the next step reports.
    }

    const QString archive = temp + QStringLiteral("/Version.zip");
    if (!QFileInfo(archive).isFile()) {
        // No record: the next start tries again.
        m_dialogs.error(QStringLiteral("Impossible de télécharger le fichier de mise à jour."));
        return false;
    }
    QString refus;
    try {
        // The same safe extraction as the quote packages: no name leaves the folder.
        ZipArchive zip;
        zip.openExisting(archive);
        refus = refusManifeste(zip);
        if (refus.isEmpty())
            zip.extractAll(temp, {QStringLiteral("Version.ini")});
        zip.close();
        Attendre(250);
    } catch (const ZipError& e) {
        m_dialogs.error(stepMessage(QStringLiteral("00M2 "), e.message()));
    } catch (...) {
        // Anything else: no Version.ini is there, which the next step reports.
    }

    ProfileFile ini(m_reglages.parametres);
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    QDateTime locale = ini.readDateTime(QStringLiteral("DATEMAJ"), QStringLiteral("MAJLE"), QDateTime::currentDateTime());
    // A record that far ahead was written from a malformed manifest: no check ever took place then.
    if (tropLointaine(locale))
        locale = zero;
    const QString manifeste = temp + QStringLiteral("/Version.ini");
    QDateTime dateManifeste = zero;
    bool nouveau = false;
    bool enregistrer = true;
    try {
        if (!refus.isEmpty())
            throw std::runtime_error(refus.toStdString());
        if (!QFileInfo(manifeste).isFile())
            throw std::runtime_error("Version.zip ne contient pas Version.ini.");
        const QString texte = ProfileFile(manifeste).readString(QStringLiteral("DATEMAJ"), QStringLiteral("MAJLE"));
        if (!texte.isEmpty()) {
            QDateTime lue = lireDateParametres(texte);
            if (!lue.isValid())
                lue = QDateTime::currentDateTime();
            if (tropLointaine(lue)) {
                enregistrer = false;
                throw std::runtime_error(QStringLiteral("La date de la mise à jour (%1) n'est pas valable.").arg(texte).toStdString());
            }
            dateManifeste = lue;
            nouveau = dateManifeste > locale;
        }
    } catch (const std::exception& e) {
        m_dialogs.error(stepMessage(QStringLiteral("001 "), QString::fromUtf8(e.what())));
    } catch (...) {
        // Anything else: nothing is newer, as for a manifest that cannot be read.
    }

    bool finir = false;
    try {
        if (nouveau && !dossierInscriptible(m_reglages.dossierProgramme)) {
            // Nothing can be installed, and the record may not be writable either: ending
            // here would end every start until the manifest changes.
            signalerDossierProtege(dateManifeste.date());
        } else if (nouveau) {
            const ProfileFile v(manifeste);
            const QString version = v.readString(QStringLiteral("ZAV_ENT"), QStringLiteral("VERSION"));
            const qint64 taille = v.readInteger(QStringLiteral("ZAV_ENT"), QStringLiteral("TAILLE"), 0);
            m_dialogs.information(QStringLiteral("Le programme a détecté une mise à jour, elle va être installée."));
            bool echec = false;
            if (ComparerVersions(version, m_reglages.versionCourante) > 0)
                echec = !TelechargerFichier(QStringLiteral("Zav_Ent"), m_reglages.dossierProgramme, taille, version);
            if (!echec)
                m_dialogs.information(QStringLiteral("Mise à jour terminée.\nPour qu'elle soit active, il est nécéssaire de redémarrer le programme."));
            finir = true;
        }
    } catch (...) {
        // The update is retried next month; the program opens as usual.
    }
    if (enregistrer) {
        // Not reported: the next start checks again.
        SansEchec([&] {
            ini.writeStrings(QStringLiteral("DATEMAJ"),
                             {{QStringLiteral("MOISMAJ"), QString::number(QDate::currentDate().month())},
                              {QStringLiteral("MAJLE"), texteDateParametres(dateManifeste.date())}});
        });
    }
    return finir;
}

void MiseAJour::signalerDossierProtege(const QDate& dateManifeste)
{
    RegistreUtilisateur registre(kCleRegistre);
    const QString marque = texteDateParametres(dateManifeste);
    if (registre.readString(kSousCleMaj, kNonInstallable) == marque)
        return;
    m_dialogs.error(kDossierProtege);
    // Unwritten, the mark only brings the message back at the next start.
    registre.writeString(kSousCleMaj, kNonInstallable, marque);
}

bool MiseAJour::TelechargerFichier(const QString& Fic, const QString& LeRep, qint64 Taille, const QString& Version)
{
    const QString temp = m_reglages.temporaire();
    const QString telecharge = temp + u'/' + Fic;
    const QString cible = LeRep + u'/' + Fic;
    // Nothing of an earlier attempt may pass for this download.
    QFile::remove(telecharge);
    QFile::remove(telecharge + QStringLiteral(".minisig"));

    bool accepte = false;
    try {
        // No key, no installation: nothing is even fetched.
        if (!m_reglages.cle.isEmpty() && Taille >= -1) {
            try {
                m_telechargement.copier(adresse(Fic), temp, Taille == -1 ? kTailleMaxProgramme : Taille);
                m_telechargement.copier(adresse(Fic + QStringLiteral(".minisig")), temp, kTailleMaxSignature);
            } catch (...) {
                // Anything else fails the check of the file below, which says so.
            }
            QFile sig(telecharge + QStringLiteral(".minisig"));
            accepte = QFileInfo(telecharge).isFile() && (Taille == -1 || TailleFichier(telecharge) == Taille)
                && sig.open(QIODevice::ReadOnly)
                && SignatureMinisign::verifier(telecharge, sig.read(kTailleMaxSignature), m_reglages.cle,
                                               QStringLiteral("Zav_Ent ") + Version);
        }
    } catch (...) {
        accepte = false;
    }
    if (!accepte || !RemplacerProgramme(telecharge, cible, m_reglages.programmeEnCours)) {
        m_dialogs.error(kEchecTelechargement);
        return false;
    }
    return true;
}

bool RemplacerProgramme(const QString& nouveau, const QString& cible, const QString& enCours)
{
    const QString ancien = cible + QStringLiteral(".old");
    try {
        QFile source(nouveau);
        if (!source.open(QIODevice::ReadOnly))
            return false;
        const QFileInfo infoCible(cible);
        if (infoCible.exists()) {
            const QFileInfo infoAncien(ancien);
            if (infoAncien.exists() || infoAncien.isSymLink()) {
                if (EstProgrammeEnCours(ancien, enCours) || !QFile::remove(ancien))
                    return false;
            }
            // The file itself, should the program be reached through a link.
            if (!garderAncien(infoCible.canonicalFilePath(), ancien))
                return false;
        }
        // Written beside it, on the disk with its mode set, then renamed over it in one step.
        return remplacerFichier(cible, [&](QFile& copie) { return rendreExecutable(copie) && recopier(source, copie); });
    } catch (...) {
        return false;
    }
}
