#include "update/MiseAJour.h"

#include "platform/Dialogs.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFile.h"
#include "platform/Telechargement.h"
#include "platform/ZipArchive.h"
#include "quote/RorUzo.h"
#include "update/Menage.h"
#include "update/SignatureMinisign.h"
#include "util/Fonctions_Orvane.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <optional>
#include <stdexcept>

namespace {

const QString kEchecTelechargement = QStringLiteral("Une erreur est survenue pendant le téléchargement de la mise à jour !");

// The bounds of the downloads: a manifest and a signature are a few hundred bytes.
constexpr qint64 kTailleMaxProgramme = qint64(200) * 1024 * 1024; // when TAILLE is -1
constexpr qint64 kTailleMaxManifeste = qint64(1) * 1024 * 1024;
constexpr qint64 kTailleMaxSignature = qint64(64) * 1024;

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
    }

    const QString archive = temp + QStringLiteral("/Version.zip");
    if (!QFileInfo(archive).isFile()) {
        // No record: the next start tries again.
        m_dialogs.error(QStringLiteral("Impossible de télécharger le fichier de mise à jour."));
        return false;
    }
    try {
        // The same safe extraction as the quote packages: no name leaves the folder.
        ZipArchive zip;
        zip.openExisting(archive);
        zip.extractAll(temp, {QStringLiteral("Version.ini")});
        zip.close();
        Attendre(250);
    } catch (const ZipError& e) {
        m_dialogs.error(stepMessage(QStringLiteral("00M2 "), e.message()));
    } catch (...) {
    }

    ProfileFile ini(m_reglages.parametres);
    const QDateTime locale = ini.readDateTime(QStringLiteral("DATEMAJ"), QStringLiteral("MAJLE"), QDateTime::currentDateTime());
    const QString manifeste = temp + QStringLiteral("/Version.ini");
    QDateTime dateManifeste(QDate(1899, 12, 30), QTime(0, 0));
    bool nouveau = false;
    try {
        if (!QFileInfo(manifeste).isFile())
            throw std::runtime_error("Version.zip ne contient pas Version.ini.");
        const QString texte = ProfileFile(manifeste).readString(QStringLiteral("DATEMAJ"), QStringLiteral("MAJLE"));
        if (!texte.isEmpty()) {
            dateManifeste = lireDateParametres(texte);
            if (!dateManifeste.isValid())
                dateManifeste = QDateTime::currentDateTime();
            nouveau = dateManifeste > locale;
        }
    } catch (const std::exception& e) {
        m_dialogs.error(stepMessage(QStringLiteral("001 "), QString::fromUtf8(e.what())));
    } catch (...) {
    }

    bool finir = false;
    try {
        if (nouveau) {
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
    }
    try {
        ini.writeStrings(QStringLiteral("DATEMAJ"),
                         {{QStringLiteral("MOISMAJ"), QString::number(QDate::currentDate().month())},
                          {QStringLiteral("MAJLE"), texteDateParametres(dateManifeste.date())}});
    } catch (...) {
    }
    return finir;
}

bool MiseAJour::TelechargerFichier(const QString& Fic, const QString& LeRep, qint64 Taille, const QString& Version)
{
    const QString temp = m_reglages.temporaire();
    const QString telecharge = temp + u'/' + Fic;
    const QString cible = LeRep + u'/' + Fic;
    QFile::remove(cible + QStringLiteral(".old"));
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
    if (!accepte || !installer(telecharge, cible)) {
        m_dialogs.error(kEchecTelechargement);
        return false;
    }
    return true;
}

// The new file is copied beside the running one under a name of its own and renamed into
// place complete; the running file keeps its place as ".old" (it cannot go while it runs
// everywhere), and gets its name back when anything fails after it took that name.
bool MiseAJour::installer(const QString& telecharge, const QString& cible)
{
    const QString ancien = cible + QStringLiteral(".old");
    const QString provisoire = cible + QStringLiteral(".nouveau");
    bool renomme = false;
    try {
        if (QFileInfo::exists(cible)) {
            if (!QFile::rename(cible, ancien))
                return false;
            renomme = true;
        }
        QFile::remove(provisoire);
        CopierFichier(telecharge, provisoire);
        const bool copie = QFileInfo(provisoire).isFile() && TailleFichier(provisoire) == TailleFichier(telecharge);
        if (copie
            && QFile::setPermissions(provisoire, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                     | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther)
            && QFile::rename(provisoire, cible))
            return true;
    } catch (...) {
    }
    try {
        if (QFileInfo(provisoire).isFile())
            QFile::remove(provisoire);
        if (renomme && !QFileInfo::exists(cible))
            QFile::rename(ancien, cible);
    } catch (...) {
    }
    return false;
}
