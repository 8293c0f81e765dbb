#include "quote/Installation.h"

#include "platform/ProfileFile.h"
#include "platform/ProgramFile.h"
#include "platform/SqlEngine.h"
#include "quote/PaquetExemple.h"
#include "quote/RorUzo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Installation {

QString dossierParDefaut()
{
    return QDir::home().filePath(QStringLiteral("ZAV_ENT"));
}

QStringList unitesParDefaut()
{
    return {QStringLiteral("U"),  QStringLiteral("ENS"), QStringLiteral("M"),  QStringLiteral("ML"),
            QStringLiteral("M2"), QStringLiteral("M3"),  QStringLiteral("KG"), QStringLiteral("T"),
            QStringLiteral("L"),  QStringLiteral("H"),   QStringLiteral("J"),  QStringLiteral("FT"),
            QStringLiteral("PCE"), QStringLiteral("LOT"), QStringLiteral("SEM")};
}

QString ecrireUnites(const QString& dossier)
{
    const QString unites = QDir(dossier).filePath(QStringLiteral("Unit.lst"));
    if (!QFileInfo::exists(unites)) {
        QFile f(unites);
        const QByteArray texte = unitesParDefaut().join(QLatin1String("\r\n")).toUtf8() + "\r\n";
        if (!f.open(QIODevice::WriteOnly) || f.write(texte) != texte.size() || !f.flush()) {
            f.remove();   // never a list cut short
            throw EngineError(QStringLiteral("Impossible d'écrire la liste des unités %1.").arg(unites));
        }
    }
    return unites;
}

QString installer(const QString& dossier)
{
    const QString racine = QDir::cleanPath(QDir(dossier).absolutePath());
    for (const char* sous : {"DEVIS", "ELEVATEDB", "TEMP", "REPONSES", "EXEMPLES"}) {
        if (!QDir().mkpath(racine + QLatin1Char('/') + QLatin1String(sous)))
            throw EngineError(QStringLiteral("Impossible de créer le dossier %1/%2.").arg(racine, QLatin1String(sous)));
    }
    const QString prog = ProgramFile::folder();
    ecrireUnites(prog);

    // The three folders in one write, once what they point to exists: never one folder of
    // the new installation beside two of an older one.
    ProfileFile ini(cheminIniProgramme());
    const bool ok = ini.writeStrings(QStringLiteral("REP"), {{QStringLiteral("INSTALL"), racine},
                                                             {QStringLiteral("PROG"), prog},
                                                             {QStringLiteral("DEVIS"), racine + QStringLiteral("/DEVIS")}});
    if (!ok)
        throw EngineError(messageEcritureParametres(ini.path()));
    // The demonstration checks no update server; the empty key only shows where to name one,
    // and a missing key means the same, so a failed write changes nothing.
    if (!ini.keys(QStringLiteral("MAJ")).contains(QStringLiteral("SERVEUR"), Qt::CaseInsensitive))
        ini.writeString(QStringLiteral("MAJ"), QStringLiteral("SERVEUR"), QString());

    const QString signature = EngineSettings::read(ini).signature;
    const QDir exemples(racine + QStringLiteral("/EXEMPLES"));
    const QString exemple = exemples.filePath(PaquetExemple::nomParDefaut());
    PaquetExemple::ecrirePaquet(exemple, false, signature);
    // The same quote worked by phases, under its own package number.
    PaquetExemple::ecrirePaquet(exemples.filePath(QStringLiteral("14 0011_3_CHARPENTE BOIS PHASES.zip")), true, signature);
    return exemple;
}

}  // namespace Installation
