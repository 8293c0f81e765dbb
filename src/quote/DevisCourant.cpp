#include "quote/DevisCourant.h"

#include "platform/Dialogs.h"
#include "platform/ProfileFile.h"
#include "quote/QuoteTable.h"
#include "quote/RorUzo.h"

#include <QDir>

DevisCourant::DevisCourant(TRorUzo& dir, Dialogs& dlg, QObject* parent)
    : QObject(parent), Dir(dir), dialogs(dlg)
{
    EDBEngine1.beforeStart = [this] {
        const QString install = Dir.Rep().Rep;
        EDBEngine1.setSettings(EngineSettings::read(ProfileFile(cheminIniProgramme())));
        EDBEngine1.setConfigFolder(install + QStringLiteral("/ELEVATEDB"));
        EDBEngine1.setTempFolder(install + QStringLiteral("/TEMP"));
    };
    EDBSession1.beforeConnect = [this] {
        const EngineSettings& s = EDBEngine1.settings();
        EDBSession1.setLogin(s.userName, s.password);
        EDBSession1.setSecrets(s.signature, s.encryptionPassword);
    };
    QueryConfig.setParent(this);
    QSZav.setParent(this);
    PROC.setParent(this);
    PROC_SQL2.setParent(this);
}

DevisCourant::~DevisCourant()
{
    fermer();
}

void DevisCourant::demarrerMoteur()
{
    EDBEngine1.start();
    QueryConfig.setConnection(&EDBEngine1.configuration());
    EDBSession1.connect();
}

QString DevisCourant::nomDepuisDossier(const QString& dossierDevis, const QString& magasin)
{
    return dossierDevis.mid(magasin.length() + 1);
}

QString DevisCourant::tableSql() const
{
    return quoteIdentifier(Dir.Devis().table);
}

bool DevisCourant::etape(const QString& code, const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (const EngineError& e) {
        dialogs.error(stepMessage(code, e.message()));
    } catch (const std::exception& e) {
        dialogs.error(stepMessage(code, QString::fromLocal8Bit(e.what())));
    }
    return false;
}

void DevisCourant::Init()
{
    attache = true;
    // A suffix that cannot be computed leaves the bare prefix: the later blocks then fail
    // on that name with their own codes.
    QString nomBase = QStringLiteral("RORUZO_");
    etape(QStringLiteral("005 "), [&] {
        Dir.Execute();
        nomBase += QuoteTable::databaseSuffix(nomDevis, Dir.Devis().table);
        QueryConfig.setConnection(&EDBEngine1.configuration());
        QueryConfig.setSql(QStringLiteral("SELECT Name FROM Databases WHERE Name = :nom"));
        QueryConfig.setParam(QStringLiteral(":nom"), nomBase);
        QueryConfig.open();
        const bool connue = !QueryConfig.isEmpty();
        QueryConfig.close();
        if (!connue)
            EDBEngine1.registerDatabase(nomBase, Dir.Devis().Rep);
    });
    etape(QStringLiteral("006 "), [&] {
        Dir.Execute();
        if (DB1.isConnected())
            DB1.disconnect();
        DB1.setDatabaseName(nomBase);
        DB1.setName(nomBase);
        DB1.connect();
    });
    etape(QStringLiteral("007 "), [&] {
        QSZav.setConnection(&DB1.connection());
        Lignes.setConnection(&DB1.connection());
    });
    // The quote's permission flags, from its header row; silent, so that a failure leaves
    // the flags as they were.
    try {
        QSZav.disableControls();
        struct Reactive {
            EdbQuery& q;
            ~Reactive() { q.enableControls(); }
        } reactive{QSZav};
        QSZav.setSql(QStringLiteral("SELECT * FROM %1 WHERE Ligne = 0").arg(tableSql()));
        QSZav.open();
        // A table without a header row allows neither the category choice nor additions.
        const QVariant taux = QSZav.isEmpty() ? QVariant() : QSZav.value(QStringLiteral("TauxTVA"));
        const QVariant retenue = QSZav.isEmpty() ? QVariant() : QSZav.value(QStringLiteral("Retenue"));
        ProfileFile ini(cheminIniProgramme());
        ini.writeBool(QStringLiteral("TABLE"), QStringLiteral("RENO"), !taux.isNull() && taux.toInt() == 3);
        ini.writeBool(QStringLiteral("TABLE"), QStringLiteral("AJOUT"), !retenue.isNull() && retenue.toBool());
        ini.writeBool(QStringLiteral("TABLE"), QStringLiteral("QUANTITE"), true);
        QSZav.close();
        Dir.Execute();
    } catch (const std::exception&) {
    }
    etape(QStringLiteral("008 "), [&] {
        QSZav.setSql(QuoteTable::selectDisplayed(Dir.Devis().table));
        QSZav.open();
    });
    etape(QStringLiteral("009 "), [&] {
        PROC.setConnection(&DB1.connection());
        PROC.setSql(QStringLiteral("SELECT * FROM %1 WHERE Ligne = 0").arg(tableSql()));
        PROC.open();
    });
    etape(QStringLiteral("010 "), [&] {
        PROC.setSql(QStringLiteral("SELECT Libelle FROM %1 WHERE Ligne = 1").arg(tableSql()));
        PROC.open();
        const QString titre = PROC.isEmpty() ? QString() : PROC.text(QStringLiteral("Libelle"));
        Q_EMIT captionChanged(QStringLiteral("Vir Udorararir : - Lot ") + titre);
    });
    etape(QStringLiteral("027 "), [&] {
        PROC.setSql(QStringLiteral("SELECT Ligne FROM %1 WHERE (Ref = 'M')").arg(tableSql()));
        PROC.open();
        phasesPresentes = !PROC.isEmpty();
    });
}

void DevisCourant::fermer()
{
    try {
        QSZav.close();
        PROC.close();
        PROC_SQL2.close();
        QueryConfig.close();
        Lignes.close();
        DB1.disconnect();
        EDBSession1.disconnect();
        EDBEngine1.stop();
    } catch (...) {
    }
}
