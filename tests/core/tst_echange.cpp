// Quote exchange: loading packages, reopening stored quotes, packing the answer. Package
// fixtures are written and answers read back by Python's zipfile module, an independent
// zip implementation.
#include "exchange/Echange.h"
#include "platform/ProfileFile.h"
#include "platform/SqlConnection.h"
#include "platform/SqlEngine.h"
#include "platform/ZipArchive.h"
#include "quote/DevisCourant.h"
#include "quote/PaquetExemple.h"
#include "quote/ResumeDevis.h"
#include "quote/RorUzo.h"

#include "DevisAttache.h"
#include "Fichiers.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Writes the archive argv[1] from the JSON list argv[2]: name, and file (a path to copy),
// text, or link (a symbolic link's target).
const char* kEcrire = R"PY(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for e in json.loads(sys.argv[2]):
        i = zipfile.ZipInfo(e['name'], date_time=(2021, 3, 4, 5, 6, 8))
        i.compress_type = zipfile.ZIP_DEFLATED
        i.create_system = 3
        if 'link' in e:
            i.external_attr = 0o120777 << 16
            data = e['link'].encode()
        elif 'file' in e:
            data = open(e['file'], 'rb').read()
        else:
            data = e.get('text', '').encode()
        z.writestr(i, data)
)PY";

// Writes the SQLite file argv[2], a copy of argv[1] when given, after running the script argv[3].
const char* kBase = R"PY(
import shutil, sqlite3, sys
if sys.argv[1]:
    shutil.copyfile(sys.argv[1], sys.argv[2])
c = sqlite3.connect(sys.argv[2])
c.executescript(sys.argv[3])
c.close()
)PY";

// Prints what zipfile reads in argv[1]: its own check and the entries in order.
const char* kLire = R"PY(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps({'bad': z.testzip(), 'names': [i.filename for i in z.infolist()],
                      'methods': sorted({i.compress_type for i in z.infolist()})}))
)PY";

// The first seven characters, "14 0010", identify the quote, the eighth is a separator, and the
// digits up to the next underscore give the package number. Number 3 leads to table D2, one less
// than the number, which is why the fixtures hold D2 throughout.
const QString kNom = QStringLiteral("14 0010_3_CHARPENTE BOIS");

// Every row of the quote table, in key order, as text.
QStringList lignes(SqlConnection& connexion)
{
    // Reads through a query of its own on the given connection, so the same function serves the
    // attached quote and a plain connection opened on an unpacked table file.
    EdbQuery q;
    q.setConnection(&connexion);
    // The key order makes two lists comparable one by one, wherever the rows lie in their files.
    q.setSql(QStringLiteral("SELECT * FROM D2 ORDER BY Ligne"));
    q.open();
    QStringList rangs;
    for (q.first(); !q.eof(); q.next()) {
        QStringList valeurs;
        for (const EdbField& f : q.fields())
            valeurs << q.value(f.name).toString();
        // One string per row, so a failed comparison shows the whole row. A NULL and an empty text
        // both come out as nothing between two bars.
        rangs << valeurs.join(QLatin1Char('|'));
    }
    return rangs;
}

// An installation with the program's objects, started as the main window starts them.
// The sample's articles are unpriced: the answers that are not about them are saved with
// the question about unpriced articles answered Yes beforehand.
struct Banc : DevisAttache {
    // Built on the dc that the base class has already set up: bases are initialised before
    // members, and destroyed after them, so echange does not outlive what it refers to.
    TEchange echange{*dc};

    // With exemple false the installation starts without an attached quote, as the loading tests
    // need; with true the sample is attached and its grid is open. The constructor is explicit so
    // that a bool does not turn silently into a whole installation.
    explicit Banc(bool exemple = true) : DevisAttache(Preparation{.exemple = exemple, .identifiee = true}) {}

    // Loading a package named kNom unpacks into this same folder, so tests use it both for the
    // sample already attached and for a quote they have just loaded.
    QString dossierExemple() const { return inst.magasin() + QLatin1Char('/') + kNom; }

    // What a refused command must leave as it was: settings, quote name, attached quote,
    // its grid query, and every file of the installation.
    QStringList etat()
    {
        // The dash stands for "no quote attached", so a command that detaches the quote, or
        // attaches one where there was none, changes the snapshot even if the files stay the same.
        QString base = QStringLiteral("-");
        if (dc->estConnecte()) {
            // The count goes through a separate query because the grid's own row number is part of
            // the snapshot and must not move while it is taken.
            EdbQuery q;
            q.setConnection(&c());
            q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM D2"));
            q.open();
            base = dc->nomBase() + QLatin1Char(' ') + q.text(QStringLiteral("N"));
        }
        // The settings are compared as raw text, so a rewritten file with other contents shows up
        // as well as a changed key. The tree listing adds a line for each path, which reveals
        // folders left behind by a refused command.
        return QStringList{QString::fromUtf8(lireFichier(inst.ini())), QStringLiteral("nom=") + dc->nomDevis,
                           QStringLiteral("base=") + base,
                           QStringLiteral("grille=%1 %2 %3").arg(dc->QSZav.isActive()).arg(dc->QSZav.recordCount())
                               .arg(dc->QSZav.recNo())}
               + listerArbre(inst.racine());
    }

    // Sets the price of the first article; returns its Ligne.
    qint64 chiffrerPremierArticle(double prix)
    {
        // An article is a row that has a unit; title and text rows have none and take no price.
        // The number is read into ligne before the same query object receives its next statement.
        const auto q = dc->requete(QStringLiteral("SELECT MIN(Ligne) AS L FROM D2 WHERE Unite IS NOT NULL"));
        q->open();
        const qint64 ligne = q->value(QStringLiteral("L")).toLongLong();
        // T1 is written along with P1 so that the row stays consistent: a quantity of 2 at 12.34
        // gives 24.68. Both uses of :p are one named parameter in SQLite, so it is set once.
        q->setSql(QStringLiteral("UPDATE D2 SET P1 = :p, T1 = ROUND(Q * :p, 2) WHERE Ligne = :l"));
        q->setParam(QStringLiteral(":p"), prix);
        q->setParam(QStringLiteral(":l"), ligne);
        q->execSql();
        return ligne;
    }

    // Returned as a QVariant so that a test can tell an article without a price (null) from one
    // priced 0. It reads through the attached quote, whereas prixLu reads the file on disk from
    // outside the program.
    QVariant prix(qint64 ligne)
    {
        const auto q = dc->requete(QStringLiteral("SELECT P1 FROM D2 WHERE Ligne = :l"));
        q->setParam(QStringLiteral(":l"), ligne);
        q->open();
        return q->value(QStringLiteral("P1"));
    }
};

// Only the path goes into the JSON; Python opens the file when paquet runs the script. If variante
// failed, its error text stands here as the path, the script stops on opening it, and paquet hands
// back an error in turn.
QJsonObject fichier(const QString& nom, const QString& chemin)
{
    return {{"name", nom}, {"file", chemin}};
}

// For entries whose contents do not matter or are wrong on purpose, such as 2000 letters under the
// name of a database.
QJsonObject texte(const QString& nom, const QString& contenu)
{
    return {{"name", nom}, {"text", contenu}};
}

}  // namespace

// Qt Test runs each slot once per row of its _data function. Each run builds its own Banc, so
// installations are not shared; only the Python path, the temporary folder and the sample's source
// files are. The private helpers build packages and databases and read results through Python, so
// the program's zip and SQL code is not checked against itself.
class TstEchange : public QObject {
    Q_OBJECT

    QString m_python;
    // Holds the fixtures, in subfolders such as sources, paquets and variantes, and is deleted
    // with the test object. The refusal tests also list it before and after a load, to catch an
    // entry unpacked outside the quote folder.
    QTemporaryDir m_tmp;
    QString m_sources;   // the sample quote's files, that fixtures put into packages

    // Runs one script and returns an empty string on success, else a message starting with
    // "python3 : " and holding the script's error output. The callers pass this message on in
    // place of a path or result, so that it appears in the failing check.
    QString python(const QStringList& args, QByteArray* sortie = nullptr) const
    {
        // The arguments go to the process as a list, without a shell, so the spaces, quotes and
        // accents in package names need no escaping.
        QProcess p;
        p.start(m_python, args);
        // False here covers both a process that did not start and one still running after 120
        // seconds; an uncaught Python exception shows as a non-zero exit code.
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return QStringLiteral("python3 : %1").arg(QString::fromUtf8(p.readAllStandardError()));
        if (sortie)
            *sortie = p.readAllStandardOutput();
        return {};
    }

    // The catalog and table D2 of the sample quote, the entries every package of number 3 holds.
    QJsonArray base() const
    {
        // The order matters to refus_data, which takes at(0) for the catalog and at(1) for the
        // table when it replaces one of the two by a spoiled version.
        return {fichier(QStringLiteral("EDBDatabase.EDBCat"), m_sources + QStringLiteral("/EDBDatabase.EDBCat")),
                fichier(QStringLiteral("D2.EDBTbl"), m_sources + QStringLiteral("/D2.EDBTbl"))};
    }

    // Writes a package in the fixtures folder; an empty list writes a file that is no zip.
    QString paquet(const QString& nom, const QJsonArray& entrees)
    {
        // Many rows use the same package name, so the path is reused and the previous file is
        // removed first. A test must finish with its package before it asks for another of that
        // name.
        const QString chemin = m_tmp.filePath(QStringLiteral("paquets/") + nom);
        QDir().mkpath(QFileInfo(chemin).path());
        QFile::remove(chemin);
        if (entrees.isEmpty()) {
            ecrireFichier(chemin, "ceci n'est pas une archive");
            return chemin;
        }
        // The list travels as compact JSON in a single argument, and the script writes the entries
        // in the order given, so a test controls the order as well as the names.
        const QString err = python({QStringLiteral("-c"), QString::fromLatin1(kEcrire), chemin,
                                    QString::fromUtf8(QJsonDocument(entrees).toJson(QJsonDocument::Compact))});
        // Callers get a path or an error text. refus checks that the file exists before going on;
        // elsewhere the error text is no loadable package and the test stops at its first check.
        return err.isEmpty() ? chemin : err;
    }

    // A database file for the fixtures: the sample's catalog or table (source "EDBDatabase.EDBCat",
    // "D2.EDBTbl"; empty for a new file) changed by an SQL script, written by Python's sqlite3.
    QString variante(const QString& nom, const QString& source, const QString& sql) const
    {
        // sqlite3.connect opens whatever is already at the path. With an empty source, a leftover
        // file would still hold table D2 and the CREATE TABLE of the script would fail, hence the
        // removal.
        const QString chemin = m_tmp.filePath(QStringLiteral("variantes/") + nom);
        QDir().mkpath(QFileInfo(chemin).path());
        QFile::remove(chemin);
        // An empty source is still passed as an empty argument: the script tests argv[1] to decide
        // whether to copy, and the positions of the target and the SQL must not shift.
        const QString err = python({QStringLiteral("-c"), QString::fromLatin1(kBase),
                                    source.isEmpty() ? QString() : m_sources + QLatin1Char('/') + source, chemin, sql});
        return err.isEmpty() ? chemin : err;
    }

    // The price of row `ligne` of table D2, as Python's sqlite3 reads it in a table file or in
    // the D2.EDBTbl entry of an archive (JSON: "null" when empty).
    QByteArray prixLu(const QString& chemin, qint64 ligne) const
    {
        // The table of an archive is extracted to a folder that vanishes with the script, since
        // sqlite3 opens files and not zip entries. If the row does not exist, fetchone gives None,
        // the script fails, and the error text makes the comparison fail.
        const char* script = R"PY(
import json, os, sqlite3, sys, tempfile, zipfile
chemin = sys.argv[1]
with tempfile.TemporaryDirectory() as d:
    if chemin.endswith('.zip'):
        with zipfile.ZipFile(chemin) as z:
            chemin = z.extract('D2.EDBTbl', d)
    c = sqlite3.connect(chemin)
    print(json.dumps(c.execute('SELECT P1 FROM D2 WHERE Ligne = ?', (int(sys.argv[2]),)).fetchone()[0]))
    c.close()
)PY";
        QByteArray sortie;
        const QString err = python({QStringLiteral("-c"), QString::fromLatin1(script), chemin, QString::number(ligne)}, &sortie);
        // print ends the line with a newline, trimmed here so that tests compare with plain text:
        // 43.21 for a priced row, null for an unpriced one.
        return err.isEmpty() ? sortie.trimmed() : err.toUtf8();
    }

    // On success the object holds bad, names and methods; on failure it holds only erreur, so a
    // check of the names fails instead of passing on an empty result.
    QJsonObject lireArchive(const QString& chemin) const
    {
        QByteArray sortie;
        const QString err = python({QStringLiteral("-c"), QString::fromLatin1(kLire), chemin}, &sortie);
        return err.isEmpty() ? QJsonDocument::fromJson(sortie).object() : QJsonObject{{"erreur", err}};
    }

private Q_SLOTS:
    // Runs after each row. The hook set by parametresNonEcrits captures locals of that test by
    // reference, so it must not outlive the test if that one ends early.
    void cleanup() { ProfileFile::setAvantRemplacement({}); }

    // Skipping here skips all the tests of the class, so none of them has to check that Python is
    // there.
    void initTestCase()
    {
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (m_python.isEmpty())
            QSKIP("python3 est introuvable : les paquets de test ne peuvent pas être fabriqués.");
        m_sources = m_tmp.filePath(QStringLiteral("sources"));
        // The signature must be the one the engine expects by default: the loader refuses a
        // catalog with another one, as the row "autre signature" shows. The folder is then only
        // copied from.
        PaquetExemple::ecrireDossier(m_sources, false, EngineSettings::defaults().signature);
    }

    // The name loses its last four characters, then the number is looked for after the eighth
    // character and up to the next underscore. Where no table is expected, noms does not compare
    // nomDevis, so that column only shows what the cut leaves.
    void noms_data()
    {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<bool>("reponse");
        QTest::addColumn<QString>("nomDevis");
        QTest::addColumn<QString>("table");   // empty: no package number
        QTest::newRow("paquet 3") << "14 0010_3_CHARPENTE BOIS.zip" << false << kNom << "D2";
        QTest::newRow("paquet 1") << "14 0010_1_LOT.zip" << false << "14 0010_1_LOT" << "D0";
        // "03" is read as the number 3 and so gives D2, but the quote name keeps its zero: the
        // name is the folder's, the number only selects the table.
        QTest::newRow("zéro de tête") << "14 0010_03_LOT.zip" << false << "14 0010_03_LOT" << "D2";
        // Any character may stand in eighth place. The X is skipped just like an underscore would
        // be, and the number starts after it.
        QTest::newRow("8e caractère") << "14 0010X3_LOT.zip" << false << "14 0010X3_LOT" << "D2";
        // The underscore inside the first seven characters, "AB_1234", does not count. The one in
        // eighth place is skipped, "12" is read up to the next, and 12 gives D11.
        QTest::newRow("deux chiffres") << "AB_1234_12_X_Y.zip" << false << "AB_1234_12_X_Y" << "D11";
        // The extension is cut by length, whatever its case or content; other rows show the effect
        // on names without one, such as "Reponse", which becomes "Rep".
        QTest::newRow("fin coupée par longueur") << "14 0010_3_LOT.ZIP" << false << "14 0010_3_LOT" << "D2";
        // The digits must be followed by an underscore in the cut name. Here "14 0010_3" ends
        // right after the 3, so there is no package number.
        QTest::newRow("sans _ final") << "14 0010_3.zip" << false << "14 0010_3" << "";
        // The ten characters "14 0010_3_" lose their last four, and the closing underscore with
        // them. What remains, "14 001", is too short to hold a number.
        QTest::newRow("_ dans .zip seulement") << "14 0010_3_" << false << "14 001" << "";
        QTest::newRow("numéro vide") << "14 0010__LOT.zip" << false << "14 0010__LOT" << "";
        QTest::newRow("lettres") << "14 0010_3a_LOT.zip" << false << "14 0010_3a_LOT" << "";
        // Only digits are accepted, although a general number parser would read "+3" as 3.
        QTest::newRow("signe") << "14 0010_+3_LOT.zip" << false << "14 0010_+3_LOT" << "";
        // Twenty nines are more than a 64-bit integer can hold; the name must count as having no
        // number rather than give a wrapped or clipped one.
        QTest::newRow("trop grand") << "14 0010_99999999999999999999_X.zip" << false
                                    << "14 0010_99999999999999999999_X" << "";
        QTest::newRow("court") << "a.zip" << false << "a" << "";
        // Read as a package name this would give "REPONSE" as the first seven characters and "14
        // 0010" in place of the number, whose space rules it out. So an answer has no package
        // number either.
        QTest::newRow("REPONSE") << "REPONSE_14 0010_3_X_Dupont.zip" << true << "REPONSE_14 0010_3_X_Dupont" << "";
        QTest::newRow("reponse") << "reponse_14 0010_3_X.zip" << true << "reponse_14 0010_3_X" << "";
        QTest::newRow("Reponse") << "Reponse" << true << "Rep" << "";
        QTest::newRow("rEpOnSe sans _") << "rEpOnSe.zip" << true << "rEpOnSe" << "";
        // The comparison ignores case but not accents: "é" is another letter than "E", so this is
        // an ordinary name, though one without a number.
        QTest::newRow("réponse accentuée") << "réponse_14 0010_3_X.zip" << false << "réponse_14 0010_3_X" << "";
        QTest::newRow("REPONS") << "REPONS.zip" << false << "REPONS" << "";
    }

    // The two functions are checked apart on the same name: being an answer depends on the
    // beginning of the name alone, and having a table depends on the number.
    void noms()
    {
        QFETCH(QString, fichier);
        QFETCH(bool, reponse);
        QFETCH(QString, nomDevis);
        QFETCH(QString, table);
        QCOMPARE(TEchange::estReponse(fichier), reponse);
        const std::optional<TEchange::NomPaquet> nom = TEchange::lireNomPaquet(fichier);
        // An empty table column means that no result at all is expected, not a result with an
        // empty table.
        QCOMPARE(nom.has_value(), !table.isEmpty());
        if (nom) {
            QCOMPARE(nom->nomDevis, nomDevis);
            QCOMPARE(nom->table, table);
        }
    }

    void nomsDeReponse_data()
    {
        QTest::addColumn<QString>("dossier");
        QTest::addColumn<QString>("entreprise");
        QTest::addColumn<QString>("base");
        // The slash, the colon and the apostrophe each become an underscore, while spaces stay:
        // "A/B: l'entreprise" turns into "A_B_ l_entreprise".
        QTest::newRow("remplacements") << "/i/DEVIS/Q" << "A/B: l'entreprise" << "Q_A_B_ l_entreprise";
        // Without a company the joining underscore stays, so the base name still ends with it.
        QTest::newRow("sans entreprise") << "/i/DEVIS/" + kNom << "" << kNom + "_";
        QTest::newRow("autres caractères gardés") << "/i/DEVIS/Q" << "Dupont & Fils \"SARL\"" << "Q_Dupont & Fils \"SARL\"";
        // Blanks and control characters go from both ends only: the tab and the \x01 disappear,
        // the space between Q and R stays.
        QTest::newRow("devis sans blancs aux bords") << "/i/DEVIS/ \tQ R\x01 " << "E" << "Q R_E";
        // The folder is the store itself, so nothing is left for the quote name and the result
        // starts with the underscore.
        QTest::newRow("table à la racine du magasin") << "/i/DEVIS" << "E" << "_E";
    }

    void nomsDeReponse()
    {
        QFETCH(QString, dossier);
        QFETCH(QString, entreprise);
        QFETCH(QString, base);
        // The function works on the text of the two paths; the test creates no such folders.
        QCOMPARE(TEchange::nomBaseReponse(dossier, QStringLiteral("/i/DEVIS"), entreprise), base);
    }

    void chargement_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::newRow("nom ordinaire") << kNom;
        // The number 03 after the X still gives table D2, and the database name must come out the
        // same as for the ordinary name.
        QTest::newRow("8e caractère quelconque, zéro de tête") << "14 0010X03_CHARPENTE BOIS";
    }

    // A normal package, extra entries included, loaded into an installation without quote.
    void chargement()
    {
        QFETCH(QString, nom);
        Banc b(false);
        QJsonArray entrees = base();
        // Entries that are neither table nor catalog, one of them in a subfolder, must be unpacked
        // too and keep their place.
        entrees << texte(QStringLiteral("Divers.txt"), QStringLiteral("à garder"))
                << texte(QStringLiteral("Notes/lisez-moi.txt"), QStringLiteral("notes"));
        // Dialog answers are queued before the command runs, because the test dialogs give them
        // back while it is running.
        b.dialogs.fileAnswers << paquet(nom + QStringLiteral(".zip"), entrees);

        QVERIFY(b.echange.choisirEtChargerPaquet());
        QCOMPARE(b.dialogs.fileRequests.size(), 1);
        const Dialogs::FileRequest& d = b.dialogs.fileRequests.constFirst();
        QCOMPARE(d.filter, QStringLiteral("Devis archivés|*.zip"));
        QCOMPARE(d.filterIndex, 1);
        QCOMPARE(d.title, QStringLiteral("Chargement d'un devis archivé"));
        QCOMPARE(b.dialogs.messages.size(), 1);   // the file choice only: no question, no error

        const QString dossier = b.inst.magasin() + QLatin1Char('/') + nom;
        QCOMPARE(listerArbre(dossier), QStringList({"D2.EDBTbl", "Divers.txt", "EDBDatabase.EDBCat", "Notes", "Notes/lisez-moi.txt"}));
        ProfileFile ini(b.inst.ini());
        QCOMPARE(ini.readString("TABLE", "DEVIS"), dossier);
        QCOMPARE(ini.readString("TABLE", "TABLE"), QStringLiteral("D2"));
        QCOMPARE(ini.readString("TABLE", "AJOUT"), QStringLiteral("1"));
        QCOMPARE(b.dc->nomDevis, nom);
        // The name is built from the first seven characters and the number as read, so "14
        // 0010_3_…" and "14 0010X03_…" both give RORUZO_14 0010_3. Two different folders can
        // therefore share one database name, which paquetReedite relies on.
        QCOMPARE(b.dc->nomBase(), QStringLiteral("RORUZO_14 0010_3"));
        QVERIFY(b.dc->QSZav.isActive());
        // The sample has 51 rows with a unit, as nonChiffres counts them, so a fully loaded grid
        // has more than 50 rows.
        QVERIFY(b.dc->QSZav.recordCount() > 50);
    }

    // Each refusal says why, and leaves settings, quote name, attached quote, grid and files.
    void refus_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QJsonArray>("entrees");
        QTest::addColumn<bool>("bloquer");   // a file stands where the quote folder would go
        QTest::addColumn<QString>("attendu");
        // This is the name of the quote that refus has attached, so most rows aim at an existing
        // folder with data in it: a refusal that came after the first replaced file would show.
        const QString n = kNom + QStringLiteral(".zip");
        const QString reponse = QStringLiteral("Vous ne pouvez pas charger un fichier de réponse archivé !");
        // The contents are those of a valid package; the name alone causes the refusal.
        QTest::newRow("REPONSE") << "REPONSE_" + n << base() << false << reponse;
        QTest::newRow("Reponse") << "Reponse_" + n << base() << false << reponse;
        QTest::newRow("sans numéro") << "14 0010_X_LOT.zip" << base() << false << "ne donne pas de numéro de paquet";
        // The empty list makes paquet write a text file under a .zip name.
        QTest::newRow("pas une archive") << n << QJsonArray() << false << "n'est pas une archive zip valide";
        // The parentheses add the entry to the array first. Without them the second << would go to
        // the test row, as the value of the next column.
        QTest::newRow("../") << n << (base() << texte("../echappe.txt", "x")) << false << "remonte au-dessus";
        // The absolute path lies in the fixtures folder, which refus lists before and after, so a
        // file unpacked there would be noticed.
        QTest::newRow("chemin absolu") << n << (base() << texte(m_tmp.filePath("absolu.txt"), "x")) << false
                                       << "a un chemin absolu";
        QTest::newRow("lien") << n << (base() << QJsonObject{{"name", "lien"}, {"link", "../../.."}}) << false
                              << "est un lien symbolique";
        QTest::newRow("sans catalogue") << n << QJsonArray{base().at(1)} << false
                                        << "ne contient pas le catalogue de la base (EDBDatabase.EDBCat)";
        // The table's contents are right but its entry is called D1: number 3 asks for D2, and the
        // entry name decides.
        QTest::newRow("sans la table") << n
                                       << QJsonArray{base().at(0), fichier("D1.EDBTbl", m_sources + "/D2.EDBTbl")}
                                       << false << "ne contient pas la table D2 du devis (D2.EDBTbl)";
        // The only row with bloquer true. The name differs from the attached quote's so that refus
        // can put a plain file where this package's folder should go.
        QTest::newRow("déballage impossible") << "14 0010_3_AUTRE.zip" << base() << true
                                              << "un fichier porte ce nom";

        // Databases that are not of the shape the program works on, over the folder of the
        // attached quote: nothing of it is replaced, no question is asked.
        const auto avecTable = [&](const QString& chemin) { return QJsonArray{base().at(0), fichier("D2.EDBTbl", chemin)}; };
        const auto avecCatalogue = [&](const QString& chemin) {
            return QJsonArray{fichier("EDBDatabase.EDBCat", chemin), base().at(1)};
        };
        // 2000 bytes are more than SQLite's 100-byte header, so the file is refused for its
        // contents and not for being too short.
        QTest::newRow("table : pas une base") << n << QJsonArray{base().at(0), texte("D2.EDBTbl", QString(2000, 'x'))} << false
                                              << "Le fichier « D2.EDBTbl » du paquet est refusé. Le fichier n'est pas une base";
        QTest::newRow("catalogue : pas une base") << n << QJsonArray{texte("EDBDatabase.EDBCat", QString(2000, 'x')), base().at(1)}
                                                  << false << "Le fichier « EDBDatabase.EDBCat » du paquet est refusé. Le fichier n'est pas une base";
        QTest::newRow("table sans les trente colonnes")
            << n << avecTable(variante("maigre.EDBTbl", "", "CREATE TABLE D2 (Ligne INTEGER PRIMARY KEY, Libelle TEXT)"))
            << false << "La table D2 n'a pas la colonne Code.";
        // Undo finds each changed row by its number.
        QTest::newRow("Ligne sans clé")
            << n << avecTable(variante("sanscle.EDBTbl", "D2.EDBTbl",
                                       "CREATE TABLE X AS SELECT * FROM D2; DROP TABLE D2; ALTER TABLE X RENAME TO D2"))
            << false << "La colonne Ligne de la table D2 n'est pas sa clé primaire entière.";
        // Setting user_version makes SQLite write its header page. The result is a genuine
        // database without any table, and not the empty file that merely connecting would leave.
        QTest::newRow("fichier de table vide") << n << avecTable(variante("vide.EDBTbl", "", "PRAGMA user_version = 7"))
                                               << false << "Il ne contient pas la table D2.";
        // The catalog stays a readable database with its signature; it only no longer names the
        // table that the package number asks for.
        QTest::newRow("table non déclarée au catalogue")
            << n << avecCatalogue(variante("sans-tables.EDBCat", "EDBDatabase.EDBCat", "DELETE FROM Tables"))
            << false << "Il ne déclare pas la table D2 du devis.";
        QTest::newRow("autre signature")
            << n << avecCatalogue(variante("signature.EDBCat", "EDBDatabase.EDBCat",
                                           "UPDATE Catalogue SET Valeur = 'autre' WHERE Cle = 'Signature'"))
            << false << "Il n'a pas été écrit avec la signature attendue.";
        // The catalog may not carry a D2 of its own, even an empty one, next to the real table in
        // D2.EDBTbl.
        QTest::newRow("catalogue : table du devis en double")
            << n << avecCatalogue(variante("ombre.EDBCat", "EDBDatabase.EDBCat", "CREATE TABLE D2 (Ligne INTEGER)"))
            << false << "Il contient une table en trop (« D2 »).";
        // Table names in the catalog correspond to file names in the quote folder, so a name with
        // a path in it would point to another folder.
        QTest::newRow("catalogue : table hors du dossier")
            << n << avecCatalogue(variante("chemin.EDBCat", "EDBDatabase.EDBCat", "INSERT INTO Tables VALUES ('../autre/D2')"))
            << false << "Il déclare une table au nom invalide ou en double (« ../autre/D2 »).";
        // Once attached, this trigger would set the price back to 0 after an update of the row, so
        // tables may carry no code of this kind.
        QTest::newRow("déclencheur")
            << n << avecTable(variante("declencheur.EDBTbl", "D2.EDBTbl",
                                       "CREATE TRIGGER prix AFTER UPDATE ON D2 BEGIN UPDATE D2 SET P1 = 0; END"))
            << false << "Il contient un déclencheur (« prix »)";
        QTest::newRow("vue") << n << avecTable(variante("vue.EDBTbl", "D2.EDBTbl", "CREATE VIEW resume AS SELECT Ligne FROM D2"))
                             << false << "Il contient une vue (« resume »).";
        // Values past what the quote keeps to the cent: every later total would be refused.
        const QString premier = QStringLiteral("WHERE Ligne = (SELECT MIN(Ligne) FROM D2 WHERE Unite IS NOT NULL)");
        // The limit applies to the size of the number whatever its sign: -1 000 000 000 is just
        // past 999 999 999,999.
        QTest::newRow("quantité hors bornes")
            << n << avecTable(variante("quantite.EDBTbl", "D2.EDBTbl", "UPDATE D2 SET Q = -1000000000 " + premier)) << false
            << " » dépasse 999 999 999,999.";
        // 100 000 000 is the first whole price above 99 999 999,99.
        QTest::newRow("prix hors bornes")
            << n << avecTable(variante("prix.EDBTbl", "D2.EDBTbl", "UPDATE D2 SET P1 = 100000000 " + premier)) << false
            << " » dépasse 99 999 999,99.";
        // Each row's 5 000 000 000 000 is below the limit taken alone, but two of them make 10 000
        // 000 000 000, already above 9 999 999 999 999,99. The check therefore has to add the rows
        // up.
        QTest::newRow("total du lot hors bornes")
            << n << avecTable(variante("total.EDBTbl", "D2.EDBTbl", "UPDATE D2 SET T1 = 5000000000000 WHERE Unite IS NOT NULL"))
            << false << " dépasseraient 9 999 999 999 999,99.";
        // SQLite looks for a file of this name beside a database when opening it and may play it
        // back into the table, so a package must not bring one.
        QTest::newRow("journal") << n << (base() << texte("D2.EDBTbl-journal", "x")) << false
                                 << "contient un journal de base de données (« D2.EDBTbl-journal »)";
        // The suffix and the file name are both matched without regard to case, and the message
        // quotes the entry as it was written.
        QTest::newRow("journal WAL, autre casse") << n << (base() << texte("edbdatabase.edbcat-WAL", "x")) << false
                                                  << "(« edbdatabase.edbcat-WAL »)";
        QTest::newRow("mémoire partagée") << n << (base() << texte("D2.EDBTbl-shm", "x")) << false << "(« D2.EDBTbl-shm »)";
        // Entries are unpacked under the program's spelling, so these two would end up in one file
        // and the later would overwrite the earlier.
        QTest::newRow("même nom à la casse près") << n << (base() << fichier("d2.edbtbl", m_sources + "/D2.EDBTbl")) << false
                                                  << "porte le même nom que l'élément « D2.EDBTbl », à la casse près";
    }

    void refus()
    {
        QFETCH(QString, nom);
        QFETCH(QJsonArray, entrees);
        QFETCH(bool, bloquer);
        QFETCH(QString, attendu);
        Banc b;
        // Away from the first row, so that closing and reopening the grid during a refused load
        // shows in the row number that etat records.
        b.dc->QSZav.moveTo(7);
        if (bloquer)
            QVERIFY(ecrireFichier(b.inst.magasin() + QStringLiteral("/14 0010_3_AUTRE"), "un fichier"));
        // A fixture that could not be made would be refused too, for the wrong reason. The next
        // check stops there and prints Python's error, which paquet returned in place of the path.
        const QString chemin = paquet(nom, entrees);
        QVERIFY2(QFileInfo::exists(chemin), qPrintable(chemin));
        const QStringList avant = b.etat();
        // Listed after the package has been written, since paquet itself adds files to this
        // folder.
        const QStringList dehors = listerArbre(m_tmp.path());

        b.dialogs.fileAnswers << chemin;
        QVERIFY(!b.echange.choisirEtChargerPaquet());
        // The file choice is recorded as the first message, so two messages mean exactly one box
        // after it, and no question before the refusal.
        QCOMPARE(b.dialogs.messages.size(), 2);
        const TestDialogs::Message& m = b.dialogs.messages.at(1);
        // The text about answer files is compared whole and comes as information. The other rows
        // give only a part of the message, which must be an error and begin by saying that nothing
        // was loaded.
        if (attendu.startsWith(QLatin1String("Vous"))) {
            QCOMPARE(m.kind, Dialogs::Kind::Information);
            QCOMPARE(m.text, attendu);
        } else {
            QCOMPARE(m.kind, Dialogs::Kind::Error);
            QVERIFY2(m.text.startsWith(QStringLiteral("Le paquet n'a pas été chargé. ")) && m.text.contains(attendu),
                     qPrintable(m.text));
        }
        QCOMPARE(b.etat(), avant);
        QCOMPARE(listerArbre(m_tmp.path()), dehors);
    }

    // Before any command of the run chose a folder, the package dialog opens where a package
    // received by mail lands: the download folder (the one the desktop names, in French
    // "Téléchargements"), else the home folder; never the folder the program was started from.
    void dossierDuPaquet_data()
    {
        QTest::addColumn<QString>("userDirs");       // line of user-dirs.dirs, empty: no file
        QTest::addColumn<QString>("cree");           // folder made below the home folder
        QTest::addColumn<QString>("attendu");        // below the home folder, "" the home itself
        QTest::newRow("aucun dossier de téléchargement") << QString() << QString() << QString();
        QTest::newRow("Downloads") << QString() << "Downloads" << "Downloads";
        QTest::newRow("Téléchargements nommé par le bureau")
            << "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"" << "Téléchargements" << "Téléchargements";
        // The desktop names a folder that does not exist. Downloads does exist here, yet the
        // dialog must open in the home folder: the name given by the desktop is not replaced by a
        // guess.
        QTest::newRow("Téléchargements nommé mais absent")
            << "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"" << "Downloads" << QString();
    }

    void dossierDuPaquet()
    {
        QFETCH(QString, userDirs);
        QFETCH(QString, cree);
        QFETCH(QString, attendu);
        QTemporaryDir maison;
        // A null byte array means the variable was not set, which differs from set but empty; the
        // restoring code needs this difference.
        const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(maison.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(maison.filePath(QStringLiteral(".config"))));
        // Restores the environment on each way out, a failed check included, so later tests do not
        // see the temporary home. Being declared after maison, it runs before that folder is
        // deleted.
        const auto remettre = qScopeGuard([&] {
            qputenv("HOME", home);
            config.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", config);
        });
        QVERIFY(QDir().mkpath(maison.filePath(QStringLiteral(".config"))));
        if (!userDirs.isEmpty()) {
            QVERIFY(ecrireFichier(maison.filePath(QStringLiteral(".config/user-dirs.dirs")), userDirs.toUtf8() + "\n"));
        }
        if (!cree.isEmpty())
            QVERIFY(QDir(maison.path()).mkdir(cree));
        const QString dossier = attendu.isEmpty() ? maison.path() : maison.filePath(attendu);

        Banc b(false);
        // nullopt stands for a cancelled dialog.
        b.dialogs.fileAnswers << std::nullopt;
        QVERIFY(!b.echange.choisirEtChargerPaquet());
        QCOMPARE(b.dialogs.fileRequests.constFirst().initialFolder, dossier);
        // A cancelled choice changes nothing; once a package was chosen, the next choice opens
        // in its folder.
        b.dialogs.fileAnswers << paquet(kNom + QStringLiteral(".zip"), base()) << std::nullopt;
        QVERIFY(b.echange.choisirEtChargerPaquet());
        // The cancelled choice must not have become the new starting folder, so the second dialog
        // opens where the first one did.
        QCOMPARE(b.dialogs.fileRequests.at(1).initialFolder, dossier);
        QVERIFY(!b.echange.choisirEtChargerPaquet());
        QCOMPARE(b.dialogs.fileRequests.at(2).initialFolder, m_tmp.filePath(QStringLiteral("paquets")));
    }

    // Entry names written where letter case does not count: unpacked under the program's
    // names, so that the phase list is found and the answer packs the table and catalog.
    void nomsSansCasse()
    {
        // A second source folder, written with the flag that adds the phase list BNL.lst, which
        // the shared m_sources does not have.
        const QString phases = m_tmp.filePath(QStringLiteral("phases"));
        PaquetExemple::ecrireDossier(phases, true, EngineSettings::defaults().signature);
        Banc b(false);
        QVERIFY(b.echange.chargerPaquet(paquet(kNom + QStringLiteral(".zip"),
                                               {fichier("edbdatabase.edbcat", phases + "/EDBDatabase.EDBCat"),
                                                fichier("d2.EDBTBL", phases + "/D2.EDBTbl"),
                                                fichier("bnl.lst", phases + "/BNL.lst")})));
        QCOMPARE(b.dialogs.errors(), QStringList());
        // The listing shows the program's spelling for all three, although the entries were in
        // other cases. On a file system where case counts, files kept as "d2.EDBTBL" would not be
        // found by their usual names.
        QCOMPARE(listerArbre(b.dossierExemple()), QStringList({"BNL.lst", "D2.EDBTbl", "EDBDatabase.EDBCat"}));
        QCOMPARE(lireFichier(b.dossierExemple() + "/BNL.lst"), lireFichier(phases + "/BNL.lst"));
        QVERIFY(b.dc->QSZav.recordCount() > 50);

        // The true answers the question about unpriced articles in advance; the sample has no
        // prices and no answer is queued for it. BNL.lst stays out of the answer.
        QVERIFY(b.echange.emballerReponse(QStringLiteral("Dupont"), true));
        QCOMPARE(lireArchive(b.echange.derniereReponse).value("names").toVariant().toStringList(),
                 QStringList({"D2.EDBTbl", "EDBDatabase.EDBCat"}));
    }

    // A re-issued package ("… indice B") shares the first seven characters and the lot of the
    // first one, so its database name: the name must lead to the folder being attached.
    void paquetReedite()
    {
        Banc b(false);
        QVERIFY(b.echange.chargerPaquet(paquet(kNom + QStringLiteral(".zip"), base())));
        const QString premier = b.dossierExemple();
        // Taken before the second load, to prove later that nothing done to the re-issued quote
        // reached the first one's file.
        const QByteArray tablePremier = lireFichier(premier + QStringLiteral("/D2.EDBTbl"));
        const QString nomB = kNom + QStringLiteral(" indice B");
        QVERIFY(b.echange.chargerPaquet(paquet(nomB + QStringLiteral(".zip"), base())));
        QCOMPARE(b.dialogs.errors(), QStringList());
        // The same name as for the first quote, although another folder is now attached. The
        // checks that follow show which folder is really behind it.
        QCOMPARE(b.dc->nomBase(), QStringLiteral("RORUZO_14 0010_3"));

        const qint64 ligne = b.chiffrerPremierArticle(43.21);
        QVERIFY(b.echange.emballerReponse(QStringLiteral("Dupont"), true));
        QCOMPARE(b.echange.derniereReponse,
                 b.inst.install() + QStringLiteral("/REPONSES/REPONSE_") + nomB + QStringLiteral("_Dupont.zip"));
        // The price is looked for in three places: in the answer and in the folder of the
        // re-issue, where it must be, and in the first quote's table, whose bytes must not have
        // changed.
        QCOMPARE(prixLu(b.echange.derniereReponse, ligne), QByteArray("43.21"));
        QCOMPARE(prixLu(b.inst.magasin() + QLatin1Char('/') + nomB + QStringLiteral("/D2.EDBTbl"), ligne), QByteArray("43.21"));
        QCOMPARE(lireFichier(premier + QStringLiteral("/D2.EDBTbl")), tablePremier);

        // And back to the first quote, opened from the store: its own, unpriced rows.
        b.dialogs.fileAnswers << premier + QStringLiteral("/D2.EDBTbl");
        QVERIFY(b.echange.ouvrirDevisStocke());
        QCOMPARE(b.dialogs.errors(), QStringList());
        // ligne comes from the re-issued quote, but both folders were made from the same files, so
        // the number is the same article here. A price of 43.21 would mean that the other folder
        // was still attached.
        QVERIFY(b.prix(ligne).isNull());
    }

    void chargerDeuxFois_data()
    {
        QTest::addColumn<bool>("oui");
        QTest::newRow("Oui : déballé à nouveau") << true;
        QTest::newRow("Non : prix gardés") << false;
    }

    void chargerDeuxFois()
    {
        QFETCH(bool, oui);
        Banc b(false);
        const QString chemin = paquet(kNom + QStringLiteral(".zip"), base());
        QVERIFY(b.echange.chargerPaquet(chemin));
        // The price marks the existing data: unpacking again removes it, keeping the folder leaves
        // it.
        const qint64 ligne = b.chiffrerPremierArticle(12.34);
        const QString perso = b.dossierExemple() + QStringLiteral("/perso.txt");
        QVERIFY(ecrireFichier(perso, "à moi"));

        // Forgets the dialogs of the first load, so that the texts checked below come from the
        // second one.
        b.dialogs.clear();
        b.dialogs.questionAnswers << oui;
        b.dialogs.fileAnswers << chemin;
        QVERIFY(b.echange.choisirEtChargerPaquet());
        QCOMPARE(b.dialogs.texts(Dialogs::Kind::Question),
                 QStringList{"Le repertoire " + kNom
                             + " existe déjà !\nVoulez-vous écraser les données comprises dans ce repertoire ?"});
        QCOMPARE(b.dialogs.errors(), QStringList());
        QVERIFY(b.dc->QSZav.isActive());
        // Both answers load the quote and return true. Yes brings back the package's unpriced
        // table, No attaches the folder as it is with its 12.34.
        QCOMPARE(b.prix(ligne).isNull(), oui);
        if (!oui)
            QCOMPARE(b.prix(ligne).toDouble(), 12.34);
        QVERIFY(QFileInfo::exists(perso));   // files the package does not hold stay
    }

    void devisStocke_data()
    {
        QTest::addColumn<QString>("dossier");   // below the installation folder
        QTest::addColumn<bool>("barreFinale");  // the store's setting ends with a separator
        QTest::addColumn<bool>("accepte");
        QTest::newRow("dans le magasin") << "/DEVIS/" + kNom << false << true;
        QTest::newRow("magasin réglé avec une barre finale") << "/DEVIS/" + kNom << true << true;
        // The path starts with the same text as the store's, "/DEVIS", so comparing beginnings
        // without the separator would wrongly accept it.
        QTest::newRow("voisin DEVIS2") << "/DEVIS2/Q" << false << false;
        // Inside the store but one level too deep: a quote folder must have the store itself as
        // its parent.
        QTest::newRow("sous-dossier d'un devis") << "/DEVIS/a/b" << false << false;
        QTest::newRow("table à la racine du magasin") << "/DEVIS" << false << false;
        QTest::newRow("table à la racine, barre finale") << "/DEVIS" << true << false;
        // A folder of the same name in lower case is another folder where case counts, and is not
        // taken for the store.
        QTest::newRow("casse différente") << "/devis/" + kNom << false << false;
        QTest::newRow("hors du magasin") << "/AILLEURS" << false << false;
    }

    // Only a direct child of the quote store is a quote folder.
    void devisStocke()
    {
        QFETCH(QString, dossier);
        QFETCH(bool, barreFinale);
        QFETCH(bool, accepte);
        Banc b;
        const QString magasin = b.inst.magasin() + (barreFinale ? QStringLiteral("/") : QString());
        if (barreFinale) {
            // The installation was started with the store set without a final separator. The
            // setting is rewritten and Execute run before any command, and the dialog is then
            // expected to open with that same spelling.
            QVERIFY(ProfileFile(b.inst.ini()).writeString("REP", "DEVIS", magasin));
            b.dir.Execute();
        }
        dossier.prepend(b.inst.install());
        // The sample's own folder already exists and is left alone. For the other rows a valid
        // quote is written, so that only its place can be the reason for a refusal.
        if (!QFileInfo::exists(dossier + QStringLiteral("/D2.EDBTbl")))
            PaquetExemple::ecrireDossier(dossier, false, EngineSettings::defaults().signature);
        // Taken after the folder has been created, otherwise the fixture itself would count as a
        // change.
        const QStringList avant = b.etat();

        b.dialogs.fileAnswers << dossier + QStringLiteral("/D2.EDBTbl");
        QCOMPARE(b.echange.ouvrirDevisStocke(), accepte);
        const Dialogs::FileRequest& d = b.dialogs.fileRequests.constFirst();
        QCOMPARE(d.initialFolder, magasin);
        QCOMPARE(d.filter, QStringLiteral("Table de devis|*.EDBTbl"));
        QCOMPARE(d.filterIndex, 1);
        QCOMPARE(d.title, QStringLiteral("Ouverture d'un devis"));
        if (!accepte) {
            QCOMPARE(b.dialogs.texts(Dialogs::Kind::Information),
                     QStringList{"Vous ne pouvez charger que les devis se trouvant dans le répertoire '..\\ZAV_ENT\\DEVIS'."});
            QCOMPARE(b.etat(), avant);
            return;
        }
        QCOMPARE(b.dialogs.errors(), QStringList());
        ProfileFile ini(b.inst.ini());
        QCOMPARE(ini.readString("TABLE", "DEVIS"), dossier);
        QCOMPARE(ini.readString("TABLE", "TABLE"), QStringLiteral("D2"));
        QCOMPARE(b.dc->nomDevis, kNom);
        QCOMPARE(b.dc->nomBase(), QStringLiteral("RORUZO_14 0010_3"));
        QVERIFY(b.dc->QSZav.isActive());
        // The next start finds the same quote name in the settings.
        QCOMPARE(DevisCourant::nomDepuisDossier(ini.readString("TABLE", "DEVIS"), ini.readString("REP", "DEVIS")), kNom);
        QVERIFY(b.echange.emballerReponse(QStringLiteral("Dupont"), true));
        QCOMPARE(QFileInfo(b.echange.derniereReponse).fileName(), "REPONSE_" + kNom + "_Dupont.zip");

        // The package dialog opens in the quote store from now on.
        b.dialogs.fileAnswers << std::nullopt;
        QVERIFY(!b.echange.choisirEtChargerPaquet());
        QCOMPARE(b.dialogs.fileRequests.at(1).initialFolder, magasin);
    }

    // A settings file that cannot be written: the command stops with a box before it attaches
    // anything, and the quote attached so far stays so, with the settings and every file.
    void parametresNonEcrits_data()
    {
        QTest::addColumn<bool>("paquet");       // loading a package, else opening a stored quote
        QTest::addColumn<int>("echec");         // which write of the settings file fails
        QTest::newRow("paquet, première écriture") << true << 1;
        QTest::newRow("paquet, seconde écriture") << true << 2;
        QTest::newRow("devis existant, première écriture") << false << 1;
        QTest::newRow("devis existant, seconde écriture") << false << 2;
    }

    void parametresNonEcrits()
    {
        // This local hides the helper method of the same name, hence this->paquet further down.
        QFETCH(bool, paquet);
        QFETCH(int, echec);
        Banc b;
        const QString autre = b.inst.magasin() + QStringLiteral("/14 0010_3_AUTRE");
        if (!paquet)
            PaquetExemple::ecrireDossier(autre, false, EngineSettings::defaults().signature);
        b.dc->QSZav.moveTo(7);
        // In the opening case the stored quote is already there. In the loading case its folder is
        // not, so the comparison at the end also requires the unpacked folder to be gone again.
        const QStringList avant = b.etat();

        int ecritures = 0;
        // The hook is called with the finished copy just before it replaces the settings file. It
        // spoils only the write numbered echec: with 2 the first write has gone through and must
        // be undone, and a write that puts the old settings back is not disturbed.
        ProfileFile::setAvantRemplacement([&](const QString& copie, const QString&) {
            if (++ecritures == echec)
                QFile::remove(copie);   // the rename over the settings file now fails
        });
        b.dialogs.fileAnswers << (paquet ? this->paquet(QStringLiteral("14 0010_3_AUTRE.zip"), base())
                                         : autre + QStringLiteral("/D2.EDBTbl"));
        const bool fait = paquet ? b.echange.choisirEtChargerPaquet() : b.echange.ouvrirDevisStocke();
        // Removed before the checks, which may leave the function while the hook still refers to
        // its locals.
        ProfileFile::setAvantRemplacement({});
        QVERIFY(!fait);
        const QString attendu = (paquet ? QStringLiteral("Le paquet n'a pas été chargé. ") : QStringLiteral("Le devis n'a pas été ouvert. "))
                                + QStringLiteral("Impossible d'écrire le fichier de paramètres « ") + b.inst.ini();
        QCOMPARE(b.dialogs.errors().size(), 1);
        QVERIFY2(b.dialogs.errors().constFirst().startsWith(attendu), qPrintable(b.dialogs.errors().constFirst()));
        QCOMPARE(b.etat(), avant);
    }

    // The table's files by the exact mask, then the catalogs, under bare names; nothing else.
    void reponseContenu()
    {
        Banc b;
        const QString d = b.dossierExemple();
        // Of these names only D2.EDBIdx, D2.EDBBlb and Autre.EDBCat belong in the answer. The
        // others come close: a longer table name, another case, no extension, a folder whose name
        // fits the mask. This needs a file system where case counts, or "d2.edbtbl" would
        // overwrite the real table.
        for (const char* f : {"D2.EDBIdx", "D2.EDBBlb", "D21.EDBTbl", "d2.edbtbl", "D2", "BNL.lst", "Devis.xls",
                              "Autre.EDBCat", "D2.sous/D2.x"}) {
            QDir().mkpath(QFileInfo(d + QLatin1Char('/') + QLatin1String(f)).path());
            QVERIFY(ecrireFichier(d + QLatin1Char('/') + QLatin1String(f), f));
        }
        // A file that can only be read must still be packed.
        QFile::setPermissions(d + QStringLiteral("/D2.EDBBlb"), QFileDevice::ReadOwner);

        QVERIFY(b.echange.emballerReponse(QStringLiteral("Dupont"), true));
        const QString reponses = b.inst.install() + QStringLiteral("/REPONSES");
        const QString base = kNom + QStringLiteral("_Dupont");
        QCOMPARE(b.echange.derniereReponse, reponses + "/REPONSE_" + base + ".zip");
        QCOMPARE(listerArbre(reponses), QStringList{"REPONSE_" + base + ".zip"});   // no temporary file left
        QCOMPARE(b.dialogs.errors(), QStringList());
        QCOMPARE(b.dialogs.texts(Dialogs::Kind::Information),
                 QStringList{"Le fichier à envoyer au Maitre d'Oeuvre est le fichier REPONSE_" + base
                             + ".zip\nqui se trouve dans le répertoire : " + reponses});
        QVERIFY(b.dc->QSZav.isActive());   // attached again

        const QJsonObject lu = lireArchive(b.echange.derniereReponse);
        // bad is null when zipfile's check of each entry found nothing wrong. If Python failed,
        // the key is not there at all, which does not count as null, and the printed object shows
        // the error.
        QVERIFY2(lu.value("bad").isNull(), qPrintable(QJsonDocument(lu).toJson()));
        // The table's files come first in name order, then the catalogs in theirs.
        QCOMPARE(lu.value("names").toVariant().toStringList(),
                 QStringList({"D2.EDBBlb", "D2.EDBIdx", "D2.EDBTbl", "Autre.EDBCat", "EDBDatabase.EDBCat"}));
        // 8 is the zip format's number for deflate; a single value in the list means that no entry
        // was merely stored.
        QCOMPARE(lu.value("methods").toArray(), QJsonArray{8});
    }

    // Rows left on the table file's free pages as they were (a table rebuilt by copy leaves
    // its former rows so) do not leave with the answer: it carries the same rows, compacted.
    void reponseSansPagesLibres()
    {
        Banc b;
        const QString s = quoteIdentifier(b.schema());
        // With secure_delete off, SQLite leaves deleted contents on the freed pages. The 500
        // recognisable rows are written and dropped in that state, then the setting goes back on
        // so that the packing runs as usual.
        b.c().exec(QStringLiteral("PRAGMA %1.secure_delete = OFF; CREATE TABLE %1.Ancien (T TEXT); "
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                                  "INSERT INTO %1.Ancien SELECT 'PRIX RETIRE ' || i FROM n; DROP TABLE %1.Ancien; "
                                  "PRAGMA %1.secure_delete = ON").arg(s));
        const QString fichier = b.dossierExemple() + QStringLiteral("/D2.EDBTbl");
        // Without this check the test would pass for nothing if SQLite had wiped the pages after
        // all.
        QVERIFY(lireFichier(fichier).contains("PRIX RETIRE"));
        const QStringList rangs = lignes(b.c());

        QVERIFY(b.echange.emballerReponse(QStringLiteral("Dupont"), true));
        QCOMPARE(b.dialogs.errors(), QStringList());
        QCOMPARE(lireFichier(fichier).contains("PRIX RETIRE"), true);   // the working file as it was
        ZipArchive zip;
        zip.openExisting(b.echange.derniereReponse);
        const QList<ZipArchive::Entry> entrees = zip.entries();
        qsizetype i = 0;
        while (i < entrees.size() && entrees.at(i).name != QStringLiteral("D2.EDBTbl"))
            ++i;
        // The loop stops at the end of the list when the table is not there, and the index must
        // not be used then.
        QVERIFY(i < entrees.size());
        const QByteArray envoye = zip.readEntry(i, 1 << 26);
        QVERIFY(!envoye.isEmpty());
        QVERIFY(!envoye.contains("PRIX RETIRE"));
        QTemporaryDir t;
        // SQLite opens files, so the entry is written out before its rows are compared with those
        // taken before packing.
        QVERIFY(ecrireFichier(t.filePath(QStringLiteral("D2.db")), envoye));
        SqlConnection lu;
        lu.open(t.filePath(QStringLiteral("D2.db")), false);
        QCOMPARE(lignes(lu), rangs);
    }

    void reponseExistante_data()
    {
        QTest::addColumn<bool>("oui");
        QTest::newRow("Oui : remplacée") << true;
        QTest::newRow("Non : gardée") << false;
    }

    void reponseExistante()
    {
        QFETCH(bool, oui);
        Banc b;
        QVERIFY(b.echange.emballerReponse(QStringLiteral("Dupont"), true));
        const QString archive = b.echange.derniereReponse;
        const QByteArray premiere = lireFichier(archive);
        // Changes the quote after the first answer, so that an archive written again differs from
        // the one already there.
        b.chiffrerPremierArticle(99.5);

        b.dialogs.clear();
        b.dialogs.questionAnswers << oui;
        QCOMPARE(b.echange.emballerReponse(QStringLiteral("Dupont"), true), oui);
        QCOMPARE(b.dialogs.texts(Dialogs::Kind::Question),
                 QStringList{"Le fichier REPONSE_" + kNom + "_Dupont.zip existe déjà.\nVoulez-vous l'écraser ?"});
        QCOMPARE(b.dialogs.texts(Dialogs::Kind::Information).size(), oui ? 1 : 0);
        // Compares the bytes themselves: No must leave the earlier answer untouched, Yes must
        // really have replaced it.
        QCOMPARE(lireFichier(archive) == premiere, !oui);
        QVERIFY(b.dc->QSZav.isActive());   // No: the grid was never closed
    }

    void reponseEchec_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::addColumn<QString>("attendu");
        // A company of 300 letters makes a file name longer than the 255 bytes that usual file
        // systems allow, so the archive cannot be created.
        QTest::newRow("nom refusé par le système") << "long" << "001 Impossible d'écrire l'archive";
        QTest::newRow("écriture de la table en cours") << "D2.EDBTbl" << "001 Une écriture du devis n'est pas terminée";
        QTest::newRow("écriture du catalogue en cours") << "EDBDatabase.EDBCat" << "001 Une écriture du devis n'est pas terminée";
        QTest::newRow("table absente") << "table" << "001 La table D2 est absente";
        QTest::newRow("dossier des réponses") << "reponses" << "002 Impossible de créer le dossier";
        QTest::newRow("aucun devis") << "aucun" << "002 Aucun devis n'est ouvert";
    }

    // A failure leaves no archive, partial or temporary, in the answers folder.
    void reponseEchec()
    {
        QFETCH(QString, cas);
        QFETCH(QString, attendu);
        Banc b(cas != QLatin1String("aucun"));
        const QString reponses = b.inst.install() + QStringLiteral("/REPONSES");
        QString entreprise = QStringLiteral("Dupont");
        // Declared outside the condition so that its open transaction lasts until the packing has
        // been tried.
        SqlConnection autre;   // another program writing the quote
        if (cas == QLatin1String("long"))
            entreprise = QString(300, QLatin1Char('x'));
        // Cases containing a dot are names of files in the quote folder: the one that the other
        // connection is writing.
        if (cas.contains(QLatin1Char('.'))) {
            const QString f = b.dossierExemple() + QLatin1Char('/') + cas;
            autre.open(f, false);
            // BEGIN IMMEDIATE takes the write lock and the UPDATE is left uncommitted. The
            // statement depends on the first letter of the file, since D2 and Catalogue live in
            // different databases.
            autre.exec(cas.startsWith(QLatin1Char('D')) ? QStringLiteral("BEGIN IMMEDIATE; UPDATE D2 SET P1 = 1 WHERE Ligne = 2;")
                                                        : QStringLiteral("BEGIN IMMEDIATE; UPDATE Catalogue SET Valeur = 'x';"));
            // Proves that the write is really under way: the rollback journal exists from the
            // first change until the transaction ends.
            QVERIFY(QFileInfo::exists(f + QStringLiteral("-journal")));
        }
        if (cas == QLatin1String("table"))
            QVERIFY(QFile::rename(b.dossierExemple() + QStringLiteral("/D2.EDBTbl"), m_tmp.filePath("D2.EDBTbl")));
        if (cas == QLatin1String("reponses")) {
            // A plain file takes the folder's name, so creating the folder must fail.
            QVERIFY(QDir(reponses).removeRecursively());
            QVERIFY(ecrireFichier(reponses, "un fichier"));
        }

        QVERIFY(!b.echange.emballerReponse(entreprise, true));
        QCOMPARE(b.dialogs.errors().size(), 1);
        QVERIFY2(b.dialogs.errors().constFirst().startsWith(attendu), qPrintable(b.dialogs.errors().constFirst()));
        QCOMPARE(b.dialogs.texts(Dialogs::Kind::Information), QStringList());
        QVERIFY(b.echange.derniereReponse.isEmpty());
        // In the case "reponses" the path is a file and there is no folder to list.
        if (QFileInfo(reponses).isDir())
            QCOMPARE(listerArbre(reponses), QStringList());
        // Messages starting with 001 belong to failures that come after the grid was closed for
        // packing; those with 002 stop earlier, so the grid is not checked for them.
        if (attendu.startsWith(QLatin1String("001")))
            QVERIFY(!b.dc->QSZav.isActive());   // closed until the next attachment
    }

    void nonChiffres_data()
    {
        QTest::addColumn<int>("laisses");
        QTest::addColumn<bool>("oui");
        QTest::newRow("tout chiffré : aucune question") << 0 << false;
        QTest::newRow("deux, Oui : enregistré") << 2 << true;
        QTest::newRow("deux, Non : rien") << 2 << false;
        QTest::newRow("douze, Non : dix nommés") << 12 << false;
    }

    // Every article priced but `laisses` of them (every third one from the second); among the
    // others one priced 0 (confirmed on purpose) and one whose unit is blanks, which is no
    // article to price.
    void nonChiffres()
    {
        QFETCH(int, laisses);
        QFETCH(bool, oui);
        Banc b;
        EdbQuery q;
        q.setConnection(&b.dc->connexion());
        q.setSql(QStringLiteral("SELECT Ligne, Code, Libelle FROM D2 WHERE Unite IS NOT NULL ORDER BY Ligne"));
        q.open();
        // The numbers are copied out first, because the same query object then runs the updates
        // below.
        QList<qint64> articles;
        QStringList designations;
        for (q.first(); !q.eof(); q.next()) {
            articles << q.value(QStringLiteral("Ligne")).toLongLong();
            designations << q.text(QStringLiteral("Code")) + QLatin1Char(' ') + q.text(QStringLiteral("Libelle"));
        }
        QCOMPARE(articles.size(), 51);
        QList<qint64> vides;
        QStringList attendus;
        // The indices go 1, 4, 7 and so on, so they miss 3 and 6, which the special cases below
        // use. For 12 articles the last index is 34, well within the 51.
        for (int i = 1; vides.size() < laisses; i += 3) {
            vides << articles.at(i);
            // The question names ten articles at most, so with 12 left unpriced the last two are
            // counted but not listed.
            if (attendus.size() < 10)
                attendus << designations.at(i);
        }
        const auto executer = [&](const QString& sql) {
            q.setSql(sql);
            q.execSql();
        };
        executer(QStringLiteral("UPDATE D2 SET P1 = 12.5 WHERE Unite IS NOT NULL"));
        for (qint64 l : vides)
            executer(QStringLiteral("UPDATE D2 SET P1 = NULL WHERE Ligne = %1").arg(l));
        // A price of 0 counts as priced: this article must not appear in the question.
        executer(QStringLiteral("UPDATE D2 SET P1 = 0 WHERE Ligne = %1").arg(articles.at(3)));
        // A unit made of blanks passes IS NOT NULL but is no unit, so this row without a price
        // must be left out of both counts.
        executer(QStringLiteral("UPDATE D2 SET P1 = NULL, Unite = ' \t ' WHERE Ligne = %1").arg(articles.at(6)));

        // devis resume counts by the same rule.
        const ResumeDevis::Resume r = ResumeDevis::lire(q, QStringLiteral("D2"));
        QCOMPARE(r.articlesNonChiffres, laisses);
        // The 51 rows less the one with a blank unit make 50: with 12 unpriced, 38 are priced.
        QCOMPARE(r.articlesChiffres, 50 - laisses);

        if (laisses > 0)
            b.dialogs.questionAnswers << oui;
        // Called without the second argument, so the question is asked whenever an article has no
        // price.
        QCOMPARE(b.echange.emballerReponse(QStringLiteral("Dupont")), laisses == 0 || oui);
        QStringList questions;
        if (laisses > 0)
            questions << QStringLiteral("%1 article(s) ne sont pas chiffrés. Enregistrer le devis quand même ?\n\n").arg(laisses)
                             + attendus.join(QLatin1Char('\n')) + (laisses > 10 ? QStringLiteral("\n…") : QString());
        QCOMPARE(b.dialogs.texts(Dialogs::Kind::Question), questions);
        QCOMPARE(b.dialogs.errors(), QStringList());
        const bool emballe = laisses == 0 || oui;
        QCOMPARE(listerArbre(b.inst.install() + QStringLiteral("/REPONSES")),
                 emballe ? QStringList{"REPONSE_" + kNom + "_Dupont.zip"} : QStringList());
        QCOMPARE(b.dialogs.texts(Dialogs::Kind::Information).size(), emballe ? 1 : 0);
        // No: the grid is left open for the window to show the first unpriced article.
        QCOMPARE(b.echange.premierNonChiffre, emballe ? std::nullopt : std::optional<qint64>(vides.constFirst()));
        QVERIFY(b.dc->QSZav.isActive());
    }

    // The answer, renamed as a package, loads in another installation with the same rows,
    // prices and totals.
    void allerRetour()
    {
        QStringList envoye;
        QString resumeEnvoye;
        // The answer is copied under the package's name because a name starting with REPONSE is
        // refused. Without that prefix, the number 3 leads to table D2 again.
        const QString commePaquet = m_tmp.filePath(QStringLiteral("retour/") + kNom + QStringLiteral(".zip"));
        {
            // The sending installation is gone before the second one starts, so only the archive
            // and the noted texts pass from one to the other.
            Banc a;
            // The price follows the row number, for instance 137.00 for row 100, so exchanged rows
            // would show. T1 repeats the expression because, in an UPDATE, P1 on the right-hand
            // side is still the old price.
            a.dc->requete(QStringLiteral("UPDATE D2 SET P1 = ROUND(Ligne * 1.37, 2), T1 = ROUND(Q * ROUND(Ligne * 1.37, 2), 2) "
                                               "WHERE Unite IS NOT NULL"))
                ->execSql();
            a.dc->Recalcul();
            QVERIFY(a.echange.emballerReponse(QStringLiteral("Dupont")));
            QCOMPARE(a.dialogs.errors(), QStringList());
            envoye = lignes(a.c());
            EdbQuery q;
            q.setConnection(&a.c());
            const ResumeDevis::Resume r = ResumeDevis::lire(q, QStringLiteral("D2"));
            QCOMPARE(r.articlesNonChiffres, 0);
            resumeEnvoye = ResumeDevis::texte(r);
            QDir().mkpath(QFileInfo(commePaquet).path());
            QVERIFY(QFile::copy(a.echange.derniereReponse, commePaquet));
        }
        Banc b(false);
        QVERIFY(b.echange.chargerPaquet(commePaquet));
        QCOMPARE(b.dialogs.errors(), QStringList());
        // The rows are compared as text, all columns included; the summary below then checks the
        // totals that are worked out from them.
        QCOMPARE(lignes(b.dc->connexion()), envoye);
        EdbQuery q;
        q.setConnection(&b.dc->connexion());
        QCOMPARE(ResumeDevis::texte(ResumeDevis::lire(q, QStringLiteral("D2"))), resumeEnvoye);
    }
};

QTEST_GUILESS_MAIN(TstEchange)
#include "tst_echange.moc"
