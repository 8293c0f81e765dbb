#include "quote/DevisCourant.h"

#include "platform/Dialogs.h"
#include "platform/ProfileFile.h"
#include "quote/Bornes.h"
#include "quote/Disponibilite.h"
#include "quote/QuoteTable.h"
#include "quote/RorUzo.h"

#include <QDir>
#include <utility>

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
    // A separator closing the store's setting is not part of its length.
    qsizetype longueur = magasin.length();
    while (longueur > 1 && magasin.at(longueur - 1) == QLatin1Char('/'))
        --longueur;
    return dossierDevis.mid(longueur + 1);
}

QString DevisCourant::tableSql() const
{
    return quoteIdentifier(Dir.Devis().table);
}

bool DevisCourant::etape(const QString& code, const std::function<void()>& fn)
{
    // The steps after SQLite cancelled their transaction do not run: the end of the
    // transaction reports the cancellation once.
    if (DB1.connection().transactionAnnulee())
        return false;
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

bool DevisCourant::etapesEnTransaction(const QString& codeCommit, const std::function<void()>& etapes)
{
    bool commence = false;
    try {
        DB1.connection().transaction([&] {
            commence = true;
            etapes();
        });
    } catch (const EngineError& e) {
        if (commence) {
            dialogs.error(stepMessage(codeCommit, e.message()));
            return false;
        }
        etapes();
    }
    return true;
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
        QueryConfig.setSql(QStringLiteral("SELECT Name, Path FROM Databases WHERE Name = :nom"));
        QueryConfig.setParam(QStringLiteral(":nom"), nomBase);
        QueryConfig.open();
        const bool connue = !QueryConfig.isEmpty();
        const QString cheminConnu = connue ? QueryConfig.text(QStringLiteral("Path")) : QString();
        QueryConfig.close();
        const auto net = [](const QString& chemin) { return QDir::cleanPath(QDir(chemin).absolutePath()); };
        if (!connue) {
            EDBEngine1.registerDatabase(nomBase, Dir.Devis().Rep);
        } else if (net(cheminConnu) != net(Dir.Devis().Rep)) {
            // Quotes whose names share their first seven characters and their lot (a
            // re-issued package, "… indice B") share the name too: it must lead to the folder
            // being attached, or the grid and the prices would go to the other quote.
            EDBEngine1.setDatabasePath(nomBase, Dir.Devis().Rep);
        }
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
        // Written only when they change: each write replaces the settings file on the disk,
        // which every start would otherwise pay three times for nothing.
        const auto drapeau = [&](const QString& cle, bool valeur) {
            if (ini.readString(QStringLiteral("TABLE"), cle) != QLatin1String(valeur ? "1" : "0"))
                ini.writeBool(QStringLiteral("TABLE"), cle, valeur);
        };
        drapeau(QStringLiteral("RENO"), !taux.isNull() && taux.toInt() == 3);
        drapeau(QStringLiteral("AJOUT"), !retenue.isNull() && retenue.toBool());
        drapeau(QStringLiteral("QUANTITE"), true);
        QSZav.close();
        Dir.Execute();
    } catch (const std::exception&) {
    }
    etape(QStringLiteral("008 "), [&] {
        QSZav.setSql(QuoteTable::selectDisplayed(Dir.Devis().table));
        if (grilleAffichee)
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
        titreLot = PROC.isEmpty() ? QString() : PROC.text(QStringLiteral("Libelle"));
        Q_EMIT captionChanged(QStringLiteral("Vir Udorararir : - Lot ") + titreLot);
    });
    etape(QStringLiteral("027 "), [&] {
        PROC.setSql(QStringLiteral("SELECT Ligne FROM %1 WHERE (Ref = 'M')").arg(tableSql()));
        PROC.open();
        phasesPresentes = !PROC.isEmpty();
    });
    m_comptes.reset();
    m_seulementDesPrix = false;
    Q_EMIT totauxChanges();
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

// ---------------------------------------------------------------------------------------
// Totals
//
// A few set-wide statements whatever the size of the quote: each sum is a correlated
// sub-select served by an index of the table's own file. SQLite evaluates every right-hand
// side of an UPDATE on the old row, so the amounts with tax are written from the rounded
// values explicitly. Products and sums are the engine's exact decimal ones (PRODUIT,
// POURCENTAGE, ADDITION, SOMME), rounded to the column's decimals.

namespace {

// "CREATE INDEX IF NOT EXISTS <schema>."<table>_<suffix>" ON "<table>"(<columns>)":
// an index lives in the file of its table.
QString indexSql(const EdbDatabase& db, const QString& table, const QString& suffixe, const QString& colonnes)
{
    const QString schema = db.schemaOf(table);
    const QString nom = quoteIdentifier(table + QLatin1Char('_') + suffixe);
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1%2 ON %3(%4)")
        .arg(schema.isEmpty() ? QString() : quoteIdentifier(schema) + QLatin1Char('.'), nom, quoteIdentifier(table),
             colonnes);
}

const QString colonnesCategories =
    QStringLiteral("HTN1, HTR1, HTE1, TVAN1, TVAR1, TVAE1, TTCN1, TTCR1, TTCE1");

// The nine category amounts from `totalHt` (an SQL expression of an amount with two
// decimals), in the order of colonnesCategories: the VAT is rounded on the row, the amount
// with tax adds that rounded VAT, both in exact decimals.
QStringList montantsCategories(const QString& totalHt)
{
    QStringList montants;
    const QString tva = QStringLiteral("POURCENTAGE(%1, TVA, 2)").arg(totalHt);
    for (int c = 0; c < 3; ++c)
        montants << QStringLiteral("CASE WHEN TauxTVA = %1 THEN %2 ELSE 0 END").arg(c).arg(totalHt);
    for (int c = 0; c < 3; ++c)
        montants << QStringLiteral("CASE WHEN TauxTVA = %1 THEN %2 ELSE 0 END").arg(c).arg(tva);
    for (int c = 0; c < 3; ++c)
        montants << QStringLiteral("CASE WHEN TauxTVA = %1 THEN ADDITION(%2, %3, 2) ELSE 0 END").arg(c).arg(totalHt, tva);
    return montants;
}

}  // namespace

QString DevisCourant::affectationsCategories(const QString& totalHt)
{
    const QStringList colonnes = colonnesCategories.split(QLatin1String(", "));
    const QStringList montants = montantsCategories(totalHt);
    QStringList affectations;
    for (int i = 0; i < colonnes.size(); ++i)
        affectations << colonnes.at(i) + QLatin1String(" = ") + montants.at(i);
    return affectations.join(QLatin1String(", "));
}

const ResumeDevis::Comptes& DevisCourant::comptesArticles()
{
    if (!m_comptes) {
        EdbQuery q;
        q.setConnection(&DB1.connection());
        m_comptes = ResumeDevis::lireComptes(q, Dir.Devis().table);
    }
    return *m_comptes;
}

void DevisCourant::prixEcrits(int n)
{
    if (!m_comptes)
        return;
    m_comptes->chiffres += n;
    m_comptes->nonChiffres -= n;
    m_seulementDesPrix = true;
}

void DevisCourant::creerIndex()
{
    const QString table = Dir.Devis().table;
    PROC_SQL2.setConnection(&DB1.connection());
    PROC_SQL2.setSql(indexSql(DB1, table, QStringLiteral("Lot"), QStringLiteral("Lot")));
    PROC_SQL2.execSql();
    PROC_SQL2.setSql(indexSql(DB1, table, QStringLiteral("Ref"), QStringLiteral("Ref")));
    PROC_SQL2.execSql();
    PROC_SQL2.setSql(indexSql(DB1, table, QStringLiteral("MetreA_Lot"), QStringLiteral("MetreA, Lot")));
    PROC_SQL2.execSql();
}

void DevisCourant::Recalcul(const QVariant& ligneRetour)
{
    const QString t = tableSql();

    // 1. The grid row to come back to.
    try {
        const QVariant ligne = ligneRetour.isNull() ? QSZav.value(QStringLiteral("Ligne")) : ligneRetour;
        if (!ligne.isNull())
            ligneMemorisee = ligne;
    } catch (const std::exception&) {
    }
    // 2.
    try {
        PROC_SQL2.setConnection(&DB1.connection());
    } catch (const std::exception&) {
    }
    // 3. Phase test: a failure reaches the calling command.
    PROC.setSql(QStringLiteral("SELECT Ligne FROM %1 WHERE (Ref = 'M') LIMIT 1").arg(t));
    PROC.open();
    const bool phases = !PROC.isEmpty();
    // The quote as it is now: a command may have added the first phase row or deleted the
    // last one since the quote was attached.
    phasesPresentes = phases;

    // Every statement computes its values for all its rows but writes only the rows whose
    // values change (a price typed changes a handful): the commit then writes a few pages
    // instead of the whole table. Comparing with IS NOT is exact: the decimal columns store
    // an integral value as an integer and any other as the double written, so a row left
    // alone holds what the write would have stored.
    const auto calculs = [&] {
        if (phases) {
            etape(QStringLiteral("011 "), [&] { creerIndex(); });
            // Only an article that has phase rows takes their sums: any other keeps the
            // quantity it was received or typed with (deleting an article's last phase row
            // clears its quantity and amount there).
            etape(QStringLiteral("012 "), [&] {
                const QString phasesDe = QStringLiteral(
                    "FROM %1 AS P WHERE (P.Ref = 'M') AND (P.MetreA = %1.MetreA) AND (P.Lot = %1.Lot)").arg(t);
                const QString sommes = QStringLiteral("(SELECT SOMME(P.Q, 3), SOMME(P.T1, 2) %1)").arg(phasesDe);
                PROC_SQL2.setSql(QStringLiteral("UPDATE %1 SET (Q, T1) = %2 WHERE (Unite IS NOT NULL) "
                                                "AND EXISTS (SELECT 1 %3) AND ((Q, T1) IS NOT %2)")
                                     .arg(t, sommes, phasesDe));
                PROC_SQL2.execSql();
            });
        }
        etape(QStringLiteral("013 "), [&] {
            const QString montants = QLatin1Char('(') + montantsCategories(QStringLiteral("T1")).join(QLatin1String(", "))
                                     + QLatin1Char(')');
            PROC_SQL2.setSql(QStringLiteral("UPDATE %1 SET (%2) = %3 WHERE (Unite IS NOT NULL) AND ((%2) IS NOT %3)")
                                 .arg(t, colonnesCategories, montants));
            PROC_SQL2.execSql();
        });
        // The indexes that serve the next statements, the phase test and the tool bar's
        // statements on one article.
        etape(QStringLiteral("014 "), [&] {
            PROC.setSql(QStringLiteral("SELECT Ligne,Lot,Ref FROM %1 WHERE (Ref = 'T') OR (Ref = 'o') OR (Ref = 'v')").arg(t));
            PROC.open();
            creerIndex();
        });
        etape(QStringLiteral("015 "), [&] {
            PROC_SQL2.setSql(QStringLiteral(
                "UPDATE %1 SET (T1, %2) = (0, 0, 0, 0, 0, 0, 0, 0, 0, 0) "
                "WHERE ((Ref = 'T') OR (Ref = 'v') OR (Ref = 'o') OR (Ref = 'd')) "
                "AND ((T1, %2) IS NOT (0, 0, 0, 0, 0, 0, 0, 0, 0, 0))").arg(t, colonnesCategories));
            PROC_SQL2.execSql();
        });
        // The sums of each lot, computed once for all its total rows. A lot without articles
        // gets NULL totals (no row of sums); no VAT is computed on a total, it only adds
        // the rounded amounts of its articles.
        etape(QStringLiteral("016 "), [&] {
            QStringList sommes, lues;
            for (const QString& c : colonnesCategories.split(QLatin1String(", "))) {
                sommes << QStringLiteral("SOMME(%1, 2) AS %1").arg(c);
                lues << QStringLiteral("S.") + c;
            }
            PROC_SQL2.setSql(QStringLiteral(
                "WITH S AS MATERIALIZED (SELECT Lot, %3 FROM %1 WHERE (Unite IS NOT NULL) GROUP BY Lot) "
                "UPDATE %1 SET (T1, %2) = (SELECT ADDITION(ADDITION(S.HTN1, S.HTR1, 2), S.HTE1, 2), %4 "
                "FROM S WHERE S.Lot = %1.Lot) "
                "WHERE (Ref = 'T') OR (Ref = 'o') OR (Ref = 'v')")
                                 .arg(t, colonnesCategories, sommes.join(QLatin1String(", ")), lues.join(QLatin1String(", "))));
            PROC_SQL2.execSql();
        });
    };

    // The quote is never left half recalculated, nor with an amount a stored value cannot
    // keep to the cent: then none of the run stays, and inside a command none of the command.
    try {
        etapesEnTransaction(QStringLiteral("016 "), [&] {
            calculs();
            if (const std::optional<QString> message = montantHorsBornes())
                throw Bornes::Depassement{Bornes::Champ::Montant, *message};
        });
    } catch (const Bornes::Depassement& d) {
        if (m_commandesEnCours > 0) {
            m_refus = d.message;   // the command's transaction undoes the rest and says so
            return;
        }
        dialogs.error(d.message);
        m_comptes.reset();
        return;
    }
    if (!std::exchange(m_seulementDesPrix, false))
        m_comptes.reset();   // another command changed the quote: read the counts again
    Q_EMIT totauxChanges();

    // 9.-10. Back on the remembered row, then on to the next row with a unit (or the last
    // row). The display is reset once; each row passed still fires the scroll handling.
    if (!grilleAffichee)
        return;
    QSZav.disableControls();
    struct Reactive {
        EdbQuery& q;
        ~Reactive() { q.enableControls(); }
    } reactive{QSZav};
    try {
        QSZav.refresh();
        QSZav.locate(QStringLiteral("Ligne"), ligneMemorisee);
    } catch (const std::exception&) {
    }
    try {
        QSZav.next();
        while (!QSZav.eof() && QSZav.text(QStringLiteral("Unite")).isEmpty())
            QSZav.next();
    } catch (const std::exception&) {
    }
}

std::optional<QString> DevisCourant::montantHorsBornes()
{
    QStringList conditions;
    for (const QString& c : (QStringLiteral("T1, ") + colonnesCategories).split(QLatin1String(", ")))
        conditions << QStringLiteral("(ABS(%1) > :borne)").arg(c);
    EdbQuery q;
    q.setConnection(&DB1.connection());
    q.setSql(QStringLiteral("SELECT Ligne, Code, Libelle FROM %1 WHERE %2 ORDER BY Ligne LIMIT 1")
                 .arg(tableSql(), conditions.join(QLatin1String(" OR "))));
    q.setParam(QStringLiteral(":borne"), QVariant::fromValue(Bornes::montantMax()));
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    return Bornes::messageMontant(Bornes::nomRangee(q.text(QStringLiteral("Code")), q.text(QStringLiteral("Libelle")),
                                                    q.value(QStringLiteral("Ligne")).toLongLong()));
}

// ---------------------------------------------------------------------------------------
// Commands

namespace {

// Undoes a command's transaction; its box is shown once the transaction is undone. Not a
// std::exception: the steps' own guards let it through.
struct RefusCommande {
    DevisCourant::Issue issue;
    QString message;
};

bool memeValeur(const QVariant& a, const QVariant& b)
{
    return a.isNull() == b.isNull() && a.toString() == b.toString();
}

}  // namespace

DevisCourant::Issue DevisCourant::commande(const QString& codeCommit, const std::function<void()>& fn)
{
    m_refus.reset();
    ++m_commandesEnCours;
    struct Fin {
        int& n;
        ~Fin() { --n; }
    } fin{m_commandesEnCours};
    bool validee = false;
    try {
        validee = etapesEnTransaction(codeCommit, [&] {
            fn();
            if (m_refus)
                throw RefusCommande{Issue::Refusee, *std::exchange(m_refus, std::nullopt)};
        });
    } catch (const RefusCommande& r) {
        dialogs.error(r.message);
        reafficher();
        return r.issue;
    }
    if (!validee)
        reafficher();
    return Issue::Faite;
}

void DevisCourant::exigerRangee(const LigneSelectionnee& rangee)
{
    EdbQuery q;
    try {
        q.setConnection(&DB1.connection());
        q.setSql(QStringLiteral("SELECT Ref, Code, Libelle, MetreA, Lot, Phase FROM %1 WHERE Ligne = :n").arg(tableSql()));
        q.setParam(QStringLiteral(":n"), rangee.Ligne);
        q.open();
    } catch (const std::exception&) {
        // Not read: the command's own statements fail on the same table and say so.
        return;
    }
    const auto v = [&](const char* nom) { return q.value(QLatin1String(nom)); };
    const bool inchangee = !rangee.Ligne.isNull() && !q.isEmpty() && memeValeur(v("Ref"), rangee.Ref)
                           && memeValeur(v("Code"), rangee.Code) && memeValeur(v("Libelle"), rangee.Libelle)
                           && memeValeur(v("MetreA"), rangee.MetreA) && memeValeur(v("Lot"), rangee.Lot)
                           && memeValeur(v("Phase"), rangee.Phase);
    if (!inchangee)
        throw RefusCommande{Issue::RangeeChangee,
                            QStringLiteral("La ligne sur laquelle la saisie a été ouverte a changé entre-temps : "
                                           "rien n'a été enregistré.")};
}

void DevisCourant::reafficher()
{
    m_comptes.reset();
    m_seulementDesPrix = false;
    if (grilleAffichee) {
        try {
            const QVariant ligne = QSZav.recNo() < 0 ? QVariant() : QSZav.value(QStringLiteral("Ligne"));
            QSZav.refresh();
            if (!ligne.isNull())
                QSZav.locate(QStringLiteral("Ligne"), ligne);
        } catch (const std::exception&) {
            // The grid stays as it was; the next command reads it again.
        }
    }
    Q_EMIT totauxChanges();
}

// ---------------------------------------------------------------------------------------
// Renumbering

void DevisCourant::DecaleNumMinute(int ligne)
{
    // Both statements in one transaction, so that a failure never leaves negative numbers.
    etapesIndivisibles([&](QString& code) { decaler(ligne, code); });
}

void DevisCourant::decaler(int ligne, QString& code)
{
    // Through negative numbers, so that no two rows ever share a number mid-statement.
    code = QStringLiteral("083 ");
    PROC.setSql(QStringLiteral("UPDATE %1 SET Ligne = Ligne * -1 WHERE (Ligne >= :n)").arg(tableSql()));
    PROC.setParam(QStringLiteral(":n"), ligne);
    PROC.execSql();
    code = QStringLiteral("084 ");
    PROC.setSql(QStringLiteral("UPDATE %1 SET Ligne = (Ligne * -1)+1 WHERE (Ligne < 0)").arg(tableSql()));
    PROC.execSql();
}

bool DevisCourant::etapesIndivisibles(const std::function<void(QString& code)>& etapes)
{
    QString code;
    try {
        DB1.connection().transaction([&] { etapes(code); });
        return true;
    } catch (const EngineError& e) {
        dialogs.error(stepMessage(code, e.message()));
    } catch (const std::exception& e) {
        dialogs.error(stepMessage(code, QString::fromLocal8Bit(e.what())));
    }
    return false;
}

void DevisCourant::RenumeroterDevis()
{
    // First every row moves below both 0 and the lowest number, all by the same amount (so
    // that no new number is an old one), then takes its rank counted from 0: no two rows
    // share a number at any moment, and the order is kept.
    etape(QStringLiteral("026 "), [&] {
        const QString t = tableSql();
        DB1.connection().transaction([&] {
            PROC.setSql(QStringLiteral("SELECT MAX(Ligne) - MIN(MIN(Ligne), 0) + 1 AS D FROM %1").arg(t));
            PROC.open();
            const QVariant decalage = PROC.value(QStringLiteral("D"));
            PROC.close();
            if (decalage.isNull())
                return;   // no row
            PROC.setSql(QStringLiteral("UPDATE %1 SET Ligne = Ligne - :d").arg(t));
            PROC.setParam(QStringLiteral(":d"), decalage.toLongLong());
            PROC.execSql();
            PROC.setSql(QStringLiteral(
                "UPDATE %1 SET Ligne = R.N FROM (SELECT Ligne AS Ancienne, ROW_NUMBER() OVER (ORDER BY Ligne) - 1 AS N "
                "FROM %1) AS R WHERE %1.Ligne = R.Ancienne").arg(t));
            PROC.execSql();
        });
    });
}
