// devis: the program's commands without its window, through the same code.
#include "platform/Dialogs.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFile.h"
#include "platform/SqlEngine.h"
#include "platform/ZipArchive.h"
#include "quote/Installation.h"
#include "quote/PaquetExemple.h"
#include "quote/ResumeDevis.h"
#include "quote/RorUzo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

const char* const usage =
    "Usage : devis COMMANDE [OPTIONS]\n"
    "  installer [DOSSIER]             prépare une installation (par défaut ~/ZAV_ENT)\n"
    "  exemple [--phases] FICHIER.zip  écrit un paquet de devis d'exemple\n"
    "  resume [--json] CHEMIN          résume un paquet ou un dossier de devis\n";

int installer(const QStringList& args)
{
    const QString dossier = args.value(0, Installation::dossierParDefaut());
    const QString exemple = Installation::installer(dossier);
    out() << "Installation prête dans " << QDir(dossier).absolutePath() << "\n"
          << "Paquet d'exemple : " << exemple << "\n";
    return 0;
}

QString signature()
{
    return EngineSettings::read(ProfileFile(cheminIniProgramme())).signature;
}

int exemple(QStringList args)
{
    const bool phases = args.removeAll(QStringLiteral("--phases")) > 0;
    if (args.size() != 1) {
        err() << usage;
        return 2;
    }
    PaquetExemple::ecrirePaquet(args.first(), phases, signature());
    out() << args.first() << "\n";
    return 0;
}

int resume(QStringList args)
{
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    if (args.size() != 1) {
        err() << usage;
        return 2;
    }
    QString dossier = args.first();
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
    for (const QString& t : base.tables())
        if (t.startsWith(QLatin1Char('D')))
            table = t;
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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        err() << usage;
        return 2;
    }
    const QString commande = args.takeFirst();
    try {
        if (commande == QLatin1String("installer"))
            return installer(args);
        if (commande == QLatin1String("exemple"))
            return exemple(args);
        if (commande == QLatin1String("resume"))
            return resume(args);
    } catch (const EngineError& e) {
        err() << e.message() << "\n";
        return 1;
    } catch (const ZipError& e) {
        err() << e.message() << "\n";
        return 1;
    }
    err() << usage;
    return 2;
}
