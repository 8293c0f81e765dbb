#include "quote/RorUzo.h"

#include "platform/ProfileFile.h"
#include "platform/ProgramFile.h"

#include <QDir>

#include <exception>

QString cheminIniProgramme()
{
    return ProgramFile::folder() + QStringLiteral("/ZAV_ENT.INI");
}

QString cheminIniProg(const QString& prog)
{
    // An empty setting is the program's own folder, never the root of the file system.
    if (prog.trimmed().isEmpty())
        return cheminIniProgramme();
    return prog + QStringLiteral("/ZAV_ENT.INI");
}

QString messageEcritureParametres(const QString& chemin)
{
    return QStringLiteral("Impossible d'écrire le fichier de paramètres %1.").arg(QDir::toNativeSeparators(chemin));
}

TRorUzo::TRorUzo() = default;

bool TRorUzo::Lire() const
{
    return false;
}

void TRorUzo::setLire(bool v)
{
    if (v)
        Execute();
}

const ZRep& TRorUzo::Rep() const
{
    return m_rep;
}

const ZDevis& TRorUzo::Devis() const
{
    return m_devis;
}

void TRorUzo::noterDroits(bool reno, bool ajout)
{
    ProfileFile ini(cheminIniProgramme());
    const auto drapeau = [&](const QString& cle, bool valeur) {
        if (ini.readString(QStringLiteral("TABLE"), cle) != QLatin1String(valeur ? "1" : "0"))
            ini.writeBool(QStringLiteral("TABLE"), cle, valeur);
    };
    drapeau(QStringLiteral("RENO"), reno);
    drapeau(QStringLiteral("AJOUT"), ajout);
    drapeau(QStringLiteral("QUANTITE"), true);
    Execute();
}

bool TRorUzo::Execute()
{
    try {
        lireRep();
    } catch (const std::exception&) {
        // A group that cannot be read keeps the values read last.
    }
    try {
        lireDevis();
    } catch (const std::exception&) {
        // A group that cannot be read keeps the values read last.
    }
    return true;
}

void TRorUzo::lireRep()
{
    const ProfileFile ini(cheminIniProgramme());
    m_rep.Rep = ini.readString(QStringLiteral("REP"), QStringLiteral("INSTALL"));
    m_rep.Prog = ini.readString(QStringLiteral("REP"), QStringLiteral("PROG"));
    m_rep.Devis = ini.readString(QStringLiteral("REP"), QStringLiteral("DEVIS"));
}

void TRorUzo::lireDevis()
{
    const ProfileFile ini(cheminIniProgramme());
    const QString table = QStringLiteral("TABLE");
    m_devis.Rep = ini.readString(table, QStringLiteral("DEVIS"));
    m_devis.table = ini.readString(table, QStringLiteral("TABLE"));
    // Cut by the store's length, not matched: a folder outside the store gives a meaningless name.
    m_devis.NomDevis = m_devis.Rep.mid(m_rep.Devis.length() + 1);
    m_devis.Reno = ini.readBool(table, QStringLiteral("RENO"), false);
    m_devis.Ajout = ini.readBool(table, QStringLiteral("AJOUT"), false);
    m_devis.Quantite = ini.readBool(table, QStringLiteral("QUANTITE"), false);
    m_devis.Data = ini.readString(table, QStringLiteral("DATA"));
}
