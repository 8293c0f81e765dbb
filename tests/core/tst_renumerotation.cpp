// Renumbering of the current quote (DecaleNumMinute, RenumeroterDevis) and the failure rules
// of a command's steps, which they run in: what stays written, which boxes are shown.
#include "DevisAttache.h"
#include "DevisGenere.h"
#include "platform/SqlEngine.h"
#include "quote/DevisCourant.h"

#include <QtTest>
#include <sqlite3.h>

namespace {

using namespace DevisGenere;

QList<int> numeros(SqlConnection& c)
{
    EdbQuery q;
    q.setConnection(&c);
    q.setSql(QStringLiteral("SELECT Ligne FROM %1 ORDER BY Libelle").arg(t));
    q.open();
    QList<int> r;
    for (int i = 0; i < q.recordCount(); ++i)
        r << q.valueAt(i, 0).toInt();
    return r;
}

qint64 entier(DevisAttache& d, const QString& sql)
{
    EdbQuery q;
    q.setConnection(&d.c());
    q.setSql(sql.contains(QLatin1String("%1")) ? sql.arg(quoteIdentifier(d.schema())) : sql);
    q.open();
    return q.valueAt(0, 0).toLongLong();
}

// The table's file passes SQLite's integrity check and the connection has its settings back
// (a copy changes them for its own time).
bool fichierSainEtReglagesRendus(DevisAttache& d)
{
    EdbQuery q;
    q.setConnection(&d.c());
    q.setSql(QStringLiteral("PRAGMA %1.integrity_check").arg(quoteIdentifier(d.schema())));
    q.open();
    return q.valueAt(0, 0).toString() == QStringLiteral("ok")
           && entier(d, QStringLiteral("PRAGMA %1.secure_delete")) == 1
           && entier(d, QStringLiteral("PRAGMA ignore_check_constraints")) == 0;
}

// What the table's file holds besides the rows: its table and indexes as written.
QStringList schemaDe(DevisAttache& d)
{
    EdbQuery q;
    q.setConnection(&d.c());
    q.setSql(QStringLiteral("SELECT type || ' ' || name || ' ' || tbl_name || ' ' || sql FROM %1.sqlite_master ORDER BY name")
                 .arg(quoteIdentifier(d.schema())));
    q.open();
    QStringList l;
    for (int r = 0; r < q.recordCount(); ++r)
        l << q.valueAt(r, 0).toString();
    return l;
}

// A table of `lignes` rows numbered from 0, without those of `absentes`, with its indexes.
void remplir(DevisAttache& d, int lignes, const QList<int>& absentes = {})
{
    QList<Ligne> rangees;
    for (int i = 0; i < lignes; ++i)
        if (!absentes.contains(i))
            rangees << Ligne{{QStringLiteral("Ligne"), i}, {QStringLiteral("Libelle"), QStringLiteral("Article %1").arg(i)},
                             {QStringLiteral("Ref"), i % 7 ? QStringLiteral("K") : QStringLiteral("T")},
                             {QStringLiteral("MetreA"), QStringLiteral("A%1").arg(i % 97)}, {QStringLiteral("Lot"), 1.0 + i % 3},
                             {QStringLiteral("Q"), i % 5 ? QVariant(i * 1.5) : QVariant()},
                             {QStringLiteral("Desc"), i % 4 ? QVariant() : QVariant(QStringLiteral("Fourniture et pose"))}};
    ecrire(d.c(), rangees);
    d.dc->creerIndex();
}

void deplacer(DevisAttache& d, int decale)
{
    if (decale >= 0)
        d.dc->DecaleNumMinute(decale);
    else
        d.dc->RenumeroterDevis();
}

// Refuses the renaming of a table, and the writing of `Ligne` too when `ligne`.
int refuser(void* ligne, int action, const char*, const char* colonne, const char*, const char*)
{
    if (action == SQLITE_ALTER_TABLE)
        return SQLITE_DENY;
    if (*static_cast<bool*>(ligne) && action == SQLITE_UPDATE && colonne && qstrcmp(colonne, "Ligne") == 0)
        return SQLITE_DENY;
    return SQLITE_OK;
}

}  // namespace

class TestRenumerotation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    void decale_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<int>>("attendus");   // new numbers of rows 0 to 9
        QTest::newRow("5") << 5 << QList<int>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10};
        QTest::newRow("1: la ligne 0 reste") << 1 << QList<int>{0, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        QTest::newRow("9: la derniere") << 9 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10};
        QTest::newRow("au-dela de la derniere") << 20 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    }

    void decale()
    {
        QFETCH(int, n);
        QFETCH(QList<int>, attendus);
        DevisAttache d;
        QList<Ligne> lignes;
        for (int i = 0; i < 10; ++i)
            lignes << Ligne{{QStringLiteral("Libelle"), QStringLiteral("L%1").arg(i)}, {QStringLiteral("Lot"), 3}};
        ecrire(d.c(), lignes);
        d.dc->DecaleNumMinute(n);
        QCOMPARE(d.dialogs.errors(), QStringList());
        QCOMPARE(numeros(d.c()), attendus);
    }

    void renumerote_data()
    {
        QTest::addColumn<QList<int>>("avant");
        QTest::newRow("trous") << QList<int>{0, 1, 2, 5, 6, 9};
        QTest::newRow("contigus") << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("sans ligne 0") << QList<int>{3, 4, 8};
        QTest::newRow("negatifs") << QList<int>{-4, 0, 2};
        QList<int> grand;
        for (int i = 0; i < 33000; ++i)
            grand << 2 * i + 1;
        QTest::newRow("33000 lignes") << grand;
        // Past what a 16-bit counter numbers (65,535), with numbers far above it.
        QList<int> tresGrand;
        for (int i = 0; i < 70000; ++i)
            tresGrand << 3 * i + (i >= 65536 ? 100000 : 0);
        QTest::newRow("70000 lignes") << tresGrand;
    }

    void renumerote()
    {
        QFETCH(QList<int>, avant);
        DevisAttache d;
        QList<Ligne> lignes;
        for (int i = 0; i < avant.size(); ++i)   // labels sort like the rows
            lignes << Ligne{{QStringLiteral("Ligne"), avant.at(i)},
                            {QStringLiteral("Libelle"), QStringLiteral("L%1").arg(i, 6, 10, QLatin1Char('0'))}};
        ecrire(d.c(), lignes);
        d.dc->RenumeroterDevis();
        QCOMPARE(d.dialogs.errors(), QStringList());
        QList<int> attendus;
        for (int i = 0; i < avant.size(); ++i)
            attendus << i;
        QCOMPARE(numeros(d.c()), attendus);
    }

    // Moving most of a large table builds its indexes again once instead of keeping them row
    // after row: they are all there afterwards, as they were written, and agree with the table.
    void grandDeplacementAvecIndex_data()
    {
        QTest::addColumn<int>("lignes");
        QTest::addColumn<int>("decale");   // DecaleNumMinute there, else RenumeroterDevis after a gap at 1
        QTest::newRow("renumerotation") << 30000 << -1;
        QTest::newRow("decalage") << 30000 << 2;
        QTest::newRow("decalage de la fin") << 30000 << 29000;
    }

    void grandDeplacementAvecIndex()
    {
        QFETCH(int, lignes);
        QFETCH(int, decale);
        DevisAttache d;
        QList<Ligne> rangees;
        for (int i = 0; i < lignes; ++i)
            if (decale >= 0 || i != 1)
                rangees << Ligne{{QStringLiteral("Ligne"), i}, {QStringLiteral("Ref"), i % 7 ? QStringLiteral("K") : QStringLiteral("T")},
                                 {QStringLiteral("MetreA"), QStringLiteral("A%1").arg(i % 97)}, {QStringLiteral("Lot"), 1.0 + i % 3}};
        ecrire(d.c(), rangees);
        d.dc->creerIndex();
        const auto indexDeLaTable = [&] { return schemaDe(d).filter(QRegularExpression(QStringLiteral("^index "))); };
        const QStringList index = indexDeLaTable();
        QCOMPARE(index.size(), 3);
        if (decale >= 0)
            d.dc->DecaleNumMinute(decale);
        else
            d.dc->RenumeroterDevis();
        QCOMPARE(d.dialogs.errors(), QStringList());
        QCOMPARE(indexDeLaTable(), index);
        EdbQuery q;
        q.setConnection(&d.c());
        q.setSql(QStringLiteral("PRAGMA %1.integrity_check").arg(quoteIdentifier(d.schema())));
        q.open();
        QCOMPARE(q.valueAt(0, 0).toString(), QStringLiteral("ok"));
        q.setSql(QStringLiteral("SELECT COUNT(*), MIN(Ligne), MAX(Ligne) FROM %1 WHERE Ref = 'T'").arg(t));
        q.open();
        QCOMPARE(q.valueAt(0, 0).toInt(), (lignes + 6) / 7);
        QCOMPARE(q.valueAt(0, 1).toInt(), 0);
        const int derniere = (lignes - 1) / 7 * 7;
        QCOMPARE(q.valueAt(0, 2).toInt(), decale >= 0 ? (derniere >= decale ? derniere + 1 : derniere) : derniere - 1);
    }

    // Most of a large table moving, a copy of the table with the new numbers takes its place
    // (a trigger on the numbers keeps the row-by-row way, which the copy must match): the same
    // rows in every column, the table and its indexes as written, a sound file, and the
    // connection's settings as they were.
    void copieCommeLigneALigne_data()
    {
        QTest::addColumn<int>("lignes");
        QTest::addColumn<int>("decale");   // DecaleNumMinute there, else RenumeroterDevis
        QTest::addColumn<QList<int>>("absentes");
        QTest::newRow("decalage en tete") << 21000 << 1 << QList<int>{};
        QTest::newRow("decalage au milieu") << 41000 << 20000 << QList<int>{};
        QTest::newRow("renumerotation de trois trous") << 21000 << -1 << QList<int>{1, 9000, 15000};
    }

    void copieCommeLigneALigne()
    {
        QFETCH(int, lignes);
        QFETCH(int, decale);
        QFETCH(QList<int>, absentes);
        DevisAttache copie, ligneALigne;
        remplir(copie, lignes, absentes);
        remplir(ligneALigne, lignes, absentes);
        ligneALigne.exec(QStringLiteral("CREATE TEMP TRIGGER ligneALigne AFTER UPDATE OF Ligne ON %1.%2 BEGIN SELECT 1; END")
                             .arg(quoteIdentifier(ligneALigne.schema()), t));
        const QStringList schema = schemaDe(copie);
        const qint64 pages = entier(copie, QStringLiteral("PRAGMA %1.page_count"));
        deplacer(copie, decale);
        deplacer(ligneALigne, decale);
        QCOMPARE(copie.dialogs.errors(), QStringList());
        QCOMPARE(ligneALigne.dialogs.errors(), QStringList());
        QVERIFY(entier(copie, QStringLiteral("PRAGMA %1.page_count")) > pages * 3 / 2);   // copied
        QCOMPARE(brut(copie.c()), brut(ligneALigne.c()));
        QCOMPARE(schemaDe(copie), schema);
        QCOMPARE(schemaDe(ligneALigne), schema);
        QVERIFY(fichierSainEtReglagesRendus(copie));
    }

    // Each copy takes back the pages its previous one left free: the file does not grow
    // from one move of the whole table to the next. A connection that overwrote deleted
    // content only where it costs nothing (FAST) still does afterwards.
    void copiesSansCroissance()
    {
        DevisAttache d;
        remplir(d, 21000);
        d.exec(QStringLiteral("PRAGMA %1.secure_delete = FAST").arg(quoteIdentifier(d.schema())));
        QList<qint64> pages;
        for (int i = 0; i < 10; ++i) {
            d.dc->DecaleNumMinute(1);
            d.dc->RenumeroterDevis();
            pages << entier(d, QStringLiteral("PRAGMA %1.page_count"));
        }
        QCOMPARE(d.dialogs.errors(), QStringList());
        QCOMPARE(entier(d, QStringLiteral("SELECT MAX(Ligne) FROM %1.") + t), 20999);
        QCOMPARE(pages.last(), pages.at(1));
        QCOMPARE(entier(d, QStringLiteral("PRAGMA %1.secure_delete")), 2);
    }

    // A copy that fails on its way (the renaming refused, after the old table has gone) is
    // undone whole and the rows move one by one; when that fails too, the table, its indexes
    // and the connection's settings are exactly as before.
    void copieQuiEchoue_data()
    {
        QTest::addColumn<bool>("ligneRefusee");
        QTest::newRow("ligne a ligne ensuite") << false;
        QTest::newRow("tout refuse") << true;
    }

    void copieQuiEchoue()
    {
        QFETCH(bool, ligneRefusee);
        DevisAttache d, attendu;
        remplir(d, 21000);
        remplir(attendu, 21000);
        const QStringList avant = brut(d.c()), schema = schemaDe(d);
        attendu.dc->DecaleNumMinute(1);
        bool refus = ligneRefusee;
        sqlite3_set_authorizer(d.c().handle(), &refuser, &refus);
        d.dc->DecaleNumMinute(1);
        sqlite3_set_authorizer(d.c().handle(), nullptr, nullptr);
        QCOMPARE(d.dialogs.errors().size(), ligneRefusee ? 1 : 0);
        QCOMPARE(brut(d.c()), ligneRefusee ? avant : brut(attendu.c()));
        QCOMPARE(schemaDe(d), schema);
        QVERIFY(fichierSainEtReglagesRendus(d));
    }

    // Closing a gap moves only the rows after it, and opening one only the rows from it, each
    // written once: a deletion or an insertion near the end of a large quote writes a few
    // rows, not the whole table, and one in the middle half of it once. The caller may say
    // below which number nothing moved; a wrong hint is not trusted.
    void seulesLesLignesApresLeTrouBougent_data()
    {
        QTest::addColumn<QList<int>>("avant");
        QTest::addColumn<int>("decale");   // DecaleNumMinute there, else RenumeroterDevis
        QTest::addColumn<int>("depuis");   // RenumeroterDevis's hint
        QTest::addColumn<QList<int>>("ecrites");   // the rows written, by their old number
        const QList<int> trou = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10};
        QTest::newRow("renumerotation") << trou << -1 << 0 << QList<int>{8, 9, 10};
        QTest::newRow("renumerotation depuis le trou") << trou << -1 << 7 << QList<int>{8, 9, 10};
        QTest::newRow("indication fausse") << QList<int>{0, 2, 3, 4, 6} << -1 << 5 << QList<int>{2, 3, 4, 6};
        QTest::newRow("rien a renumeroter") << QList<int>{0, 1, 2, 3} << -1 << 2 << QList<int>{};
        QTest::newRow("decalage") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << 5 << 0 << QList<int>{7, 6, 5};
    }

    void seulesLesLignesApresLeTrouBougent()
    {
        QFETCH(QList<int>, avant);
        QFETCH(int, decale);
        QFETCH(int, depuis);
        QFETCH(QList<int>, ecrites);
        DevisAttache d;
        QList<Ligne> lignes;
        for (int i : avant)
            lignes << Ligne{{QStringLiteral("Ligne"), i}, {QStringLiteral("Libelle"), QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0'))}};
        ecrire(d.c(), lignes);
        d.exec(QStringLiteral("CREATE TEMP TABLE deplacees(ancienne INTEGER)"));
        d.exec(QStringLiteral("CREATE TEMP TRIGGER compte AFTER UPDATE OF Ligne ON %1.%2 "
                              "BEGIN INSERT INTO deplacees VALUES (OLD.Ligne); END").arg(quoteIdentifier(d.schema()), t));
        if (decale >= 0)
            d.dc->DecaleNumMinute(decale);
        else
            d.dc->RenumeroterDevis(depuis);
        QCOMPARE(d.dialogs.errors(), QStringList());
        QList<int> attendus;
        for (qsizetype i = 0; i < avant.size(); ++i)
            attendus << (decale >= 0 && avant.at(i) >= decale ? avant.at(i) + 1 : int(i));
        QCOMPARE(numeros(d.c()), attendus);
        EdbQuery q;
        q.setConnection(&d.c());
        q.setSql(QStringLiteral("SELECT ancienne FROM deplacees ORDER BY rowid"));
        q.open();
        QList<int> lues;
        for (int r = 0; r < q.recordCount(); ++r)
            lues << q.valueAt(r, 0).toInt();
        QCOMPARE(lues, ecrites);
    }

    // A failure on the last row moved leaves every number as it was, also when the command
    // runs inside a transaction of its caller, which goes on and commits.
    void echecDuSecondOrdre_data()
    {
        QTest::addColumn<bool>("decale");
        QTest::addColumn<bool>("imbrique");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("derniere");   // the row moved last
        QTest::newRow("DecaleNumMinute") << true << false << QStringLiteral("084 ") << 2;
        QTest::newRow("RenumeroterDevis") << false << false << QStringLiteral("026 ") << 9;
        QTest::newRow("DecaleNumMinute dans une transaction") << true << true << QStringLiteral("084 ") << 2;
        QTest::newRow("RenumeroterDevis dans une transaction") << false << true << QStringLiteral("026 ") << 9;
    }

    void echecDuSecondOrdre()
    {
        QFETCH(bool, decale);
        QFETCH(bool, imbrique);
        QFETCH(QString, code);
        QFETCH(int, derniere);
        DevisAttache d;
        QList<Ligne> lignes;
        for (int i : {0, 1, 2, 5, 6, 9})
            lignes << Ligne{{QStringLiteral("Ligne"), i}, {QStringLiteral("Libelle"), QStringLiteral("L%1").arg(i)}};
        ecrire(d.c(), lignes);
        d.exec(QStringLiteral("CREATE TRIGGER %1.echec BEFORE UPDATE ON %2 WHEN OLD.Ligne = %3 "
                              "BEGIN SELECT RAISE(ABORT, 'refus'); END").arg(quoteIdentifier(d.schema()), t).arg(derniere));
        const auto commande = [&] {
            if (decale)
                d.dc->DecaleNumMinute(2);
            else
                d.dc->RenumeroterDevis();
        };
        if (imbrique)
            d.c().transaction(commande);
        else
            commande();
        QCOMPARE(d.dialogs.errors(), QStringList{code + QStringLiteral("Erreur de la base de données : refus")});
        QCOMPARE(numeros(d.c()), (QList<int>{0, 1, 2, 5, 6, 9}));
        // The connection is usable afterwards (no transaction left open).
        d.exec(QStringLiteral("DROP TRIGGER %1.echec").arg(quoteIdentifier(d.schema())));
        d.dc->RenumeroterDevis();
        QCOMPARE(numeros(d.c()), (QList<int>{0, 1, 2, 3, 4, 5}));
    }

    // Steps in one transaction: when SQLite cancels the whole transaction during a step, the
    // step's box says so, the later steps do not run (nothing of them is written on its own)
    // and the commit's box reports the cancellation; nothing of the earlier steps stays.
    void etapesDUneTransactionAnnulee_data()
    {
        QTest::addColumn<QString>("echec");    // the statement of step 2
        QTest::addColumn<QString>("cause");
        QTest::newRow("conflit ROLLBACK")
            << QStringLiteral("INSERT OR ROLLBACK INTO %1 (Ligne, Libelle) VALUES (1, 'doublon')").arg(t)
            << QStringLiteral("Une autre ligne porte déjà cette valeur de D2.Ligne.");
        QTest::newRow("declencheur RAISE(ROLLBACK)")
            << QStringLiteral("UPDATE %1 SET Libelle = 'annule' WHERE Ligne = 2").arg(t)
            << QStringLiteral("Erreur de la base de données : annule");
        QTest::newRow("disque plein")
            << QStringLiteral("INSERT INTO %1 (Ligne, Libelle, \"Desc\") VALUES (100, 'gros', hex(randomblob(200000)))").arg(t)
            << QStringLiteral("Le disque est plein.");
    }

    void etapesDUneTransactionAnnulee()
    {
        QFETCH(QString, echec);
        QFETCH(QString, cause);
        DevisAttache d;
        QList<Ligne> lignes;
        for (int i = 0; i < 5; ++i)
            lignes << Ligne{{QStringLiteral("Libelle"), QStringLiteral("L%1").arg(i)}, {QStringLiteral("Lot"), 3}};
        ecrire(d.c(), lignes);
        const QString schema = quoteIdentifier(d.schema());
        d.exec(QStringLiteral("CREATE TRIGGER %1.annule BEFORE UPDATE ON %2 WHEN NEW.Libelle = 'annule' "
                              "BEGIN SELECT RAISE(ROLLBACK, 'annule'); END").arg(schema, t));
        EdbQuery pages;
        pages.setConnection(&d.c());
        pages.setSql(QStringLiteral("PRAGMA %1.page_count").arg(schema));
        pages.open();
        d.exec(QStringLiteral("PRAGMA %1.max_page_count = %2").arg(schema).arg(pages.valueAt(0, 0).toInt() + 4));
        const QStringList avant = brut(d.c());

        bool troisiemeLancee = false;
        d.dc->executer(Etapes::Regle::UneParUne, QStringLiteral("099 "), [&](Etapes& etape) {
            etape(QStringLiteral("001 "), [&] { d.exec(QStringLiteral("UPDATE %1 SET P1 = 7 WHERE Ligne = 3").arg(t)); });
            etape(QStringLiteral("002 "), [&] { d.exec(echec); });
            etape(QStringLiteral("003 "), [&] {
                troisiemeLancee = true;
                d.exec(QStringLiteral("UPDATE %1 SET P1 = 8 WHERE Ligne = 4").arg(t));
            });
        });
        const QString annulee = QStringLiteral("La base de données a annulé la transaction : ") + cause;
        QCOMPARE(d.dialogs.errors(), (QStringList{QStringLiteral("002 ") + annulee, QStringLiteral("099 ") + annulee}));
        QVERIFY(!troisiemeLancee);
        QCOMPARE(brut(d.c()), avant);

        // Nothing is left open: the next steps commit.
        d.dialogs.clear();
        d.dc->executer(Etapes::Regle::UneParUne, QStringLiteral("099 "), [&](Etapes& etape) {
            etape(QStringLiteral("001 "), [&] { d.exec(QStringLiteral("UPDATE %1 SET P1 = 7 WHERE Ligne = 3").arg(t)); });
        });
        QCOMPARE(d.dialogs.errors(), QStringList());
        QCOMPARE(valeurStockee(d.c(), 3, QStringLiteral("P1")).toDouble(), 7.0);
    }

    // The three failure rules of a command's steps, with a middle step whose first statement
    // succeeds and whose second fails: what stays written, which boxes are shown, whether the
    // step after it runs.
    void reglesDesEtapes_data()
    {
        QTest::addColumn<int>("regle");
        QTest::addColumn<QString>("apres");   // P1 of rows 3 (first step), 5 (middle), 4 (last)
        QTest::addColumn<bool>("reussies");
        QTest::newRow("séparées") << int(Etapes::Regle::Separees) << QStringLiteral("7 9 8") << false;
        QTest::newRow("une par une") << int(Etapes::Regle::UneParUne) << QStringLiteral("7 NULL 8") << false;
        QTest::newRow("tout ou rien") << int(Etapes::Regle::ToutOuRien) << QStringLiteral("NULL NULL NULL") << false;
    }

    void reglesDesEtapes()
    {
        QFETCH(int, regle);
        QFETCH(QString, apres);
        QFETCH(bool, reussies);
        DevisAttache d;
        d.exec(QStringLiteral("UPDATE %1 SET P1 = NULL WHERE Ligne IN (3, 4, 5)").arg(t));
        bool derniere = false;
        const bool r = d.dc->executer(Etapes::Regle(regle), QStringLiteral("099 "), [&](Etapes& etape) {
            etape(QStringLiteral("001 "), [&] { d.exec(QStringLiteral("UPDATE %1 SET P1 = 7 WHERE Ligne = 3").arg(t)); });
            etape(QStringLiteral("002 "), [&] {
                d.exec(QStringLiteral("UPDATE %1 SET P1 = 9 WHERE Ligne = 5").arg(t));
                d.exec(QStringLiteral("UPDATE %1 SET Ligne = 3 WHERE Ligne = 4").arg(t));
            });
            derniere = etape(QStringLiteral("003 "), [&] { d.exec(QStringLiteral("UPDATE %1 SET P1 = 8 WHERE Ligne = 4").arg(t)); });
        });
        QCOMPARE(r, reussies);
        QCOMPARE(derniere, Etapes::Regle(regle) != Etapes::Regle::ToutOuRien);
        QCOMPARE(d.dialogs.errors(), QStringList{QStringLiteral("002 Une autre ligne porte déjà cette valeur de D2.Ligne.")});
        QStringList p1;
        for (int l : {3, 5, 4}) {
            const QVariant v = valeurStockee(d.c(), l, QStringLiteral("P1"));
            p1 << (v.isNull() ? QStringLiteral("NULL") : QString::number(v.toDouble()));
        }
        QCOMPARE(p1.join(QLatin1Char(' ')), apres);
    }
};

QTEST_GUILESS_MAIN(TestRenumerotation)
#include "tst_renumerotation.moc"
