// installer, exemple, resume: preparing an installation and looking at packages.
#include "Commandes.h"

#include "platform/ProgramFile.h"
#include "platform/SqlEngine.h"
#include "platform/ZipArchive.h"
#include "quote/Installation.h"
#include "quote/PaquetExemple.h"
#include "quote/ResumeDevis.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace devis {
namespace {

int installer(QStringList args)
{
    // The default folder is used only when no argument is given; the path is printed absolute, so
    // that a relative DOSSIER shows where it really landed.
    const QString dossier = args.value(0, Installation::dossierParDefaut());
    const QString exemple = Installation::installer(dossier);
    out() << "Installation prête dans " << QDir(dossier).absolutePath() << "\n"
          << "Paquet d'exemple : " << exemple << "\n";
    return 0;
}

int unites(QStringList args)
{
    // One folder at most; with none, the program's own folder is passed.
    if (args.size() > 1)
        return usage();
    out() << Installation::ecrireUnites(args.value(0, ProgramFile::folder())) << "\n";
    return 0;
}

int exemple(QStringList args)
{
    // The option is taken out first, wherever it stands, so that the count below sees the file
    // name alone.
    const bool phases = args.removeAll(QStringLiteral("--phases")) > 0;
    if (args.size() != 1)
        return usage();
    PaquetExemple::ecrirePaquet(args.first(), phases, signature());
    out() << args.first() << "\n";
    return 0;
}

int resume(QStringList args)
{
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    if (args.size() != 1)
        return usage();
    QString dossier = args.first();
    // Declared before the database and the query, hence destroyed after them: the folder of an
    // unpacked archive is removed only once both are gone.
    QTemporaryDir tmp;
    if (QFileInfo(dossier).isFile()) {
        ZipArchive zip;
        zip.openExisting(dossier);
        zip.extractAll(tmp.path());
        zip.close();
        dossier = tmp.path();
    }
    EdbDatabase base(nullptr);
    base.connectFolder(dossier, signature());
    QString table;
    // The last table whose name starts with a capital D wins: from D1, Lots, D2 the loop keeps D2.
    for (const QString& t : base.tables())
        if (t.startsWith(QLatin1Char('D')))
            table = t;
    // The message names the path the user typed, not the temporary folder; lancer() prints it and
    // returns 1.
    if (table.isEmpty())
        throw EngineError(QStringLiteral("Aucune table de devis dans %1.").arg(args.first()));
    EdbQuery q;
    q.setConnection(&base.connection());
    const ResumeDevis::Resume r = ResumeDevis::lire(q, table);
    if (json)
        out() << QJsonDocument(ResumeDevis::json(r)).toJson(QJsonDocument::Indented);
    else
        out() << ResumeDevis::texte(r);
    return 0;
}

const Inscription i1({"installer", "installer [DOSSIER]             prépare une installation (par défaut ~/ZAV_ENT)", installer});
const Inscription i2({"exemple", "exemple [--phases] FICHIER.zip  écrit un paquet de devis d'exemple", exemple});
const Inscription i3({"unites", "unites [DOSSIER]                écrit la liste des unités Unit.lst si elle manque", unites});
const Inscription i4({"resume", "resume [--json] CHEMIN          résume un paquet ou un dossier de devis", resume});

}  // namespace
}  // namespace devis
