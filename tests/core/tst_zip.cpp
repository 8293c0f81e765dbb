#include "Fichiers.h"
#include "platform/ZipArchive.h"

#include <QtTest>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Fixtures are written and archives read back by Python's zipfile module (and Info-ZIP's zip
// for encryption), so the code is checked against independent zip implementations.

namespace {

// Writes the archive argv[1] from the JSON list argv[2]. Keys of an entry: name; text (UTF-8)
// or hex or zeros (a count of zero bytes) or random (a count of random bytes); store (no
// compression); attr (external attributes); raw (hex bytes that replace the name in both
// headers, same length: a name without the UTF-8 flag); declare (uncompressed size to write
// into the central directory, as a lying archive would).
const char* kWriter = R"PY(
import json, os, struct, sys, zipfile
path, fixture = sys.argv[1], json.loads(sys.argv[2])
with zipfile.ZipFile(path, 'w') as z:
    for e in fixture:
        i = zipfile.ZipInfo(e['name'], date_time=(2021, 3, 4, 5, 6, 8))
        i.compress_type = zipfile.ZIP_STORED if e.get('store') else zipfile.ZIP_DEFLATED
        if 'attr' in e:
            i.external_attr = int(e['attr'])
        if 'hex' in e: data = bytes.fromhex(e['hex'])
        elif 'zeros' in e: data = bytes(int(e['zeros']))
        elif 'random' in e: data = os.urandom(int(e['random']))
        else: data = e.get('text', '').encode('utf-8')
        z.writestr(i, data)
raw = open(path, 'rb').read()
for e in fixture:
    if 'raw' in e:
        old, new = e['name'].encode('utf-8'), bytes.fromhex(e['raw'])
        assert len(old) == len(new) and raw.count(old) == 2
        raw = raw.replace(old, new)
    if 'declare' in e:
        pos = raw.find(b'PK\x01\x02')
        while pos >= 0:
            n = struct.unpack_from('<H', raw, pos + 28)[0]
            if raw[pos + 46:pos + 46 + n] == e['name'].encode('utf-8'):
                raw = raw[:pos + 24] + struct.pack('<I', int(e['declare'])) + raw[pos + 28:]
            pos = raw.find(b'PK\x01\x02', pos + 4)
open(path, 'wb').write(raw)
)PY";

// Prints, as JSON, what zipfile reads in argv[1]: every entry in order, with its content
// checked by zipfile itself (testzip) and whether it carries a zip64 extra field.
const char* kReader = R"PY(
import base64, json, struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    out = []
    for i in z.infolist():
        extra, tags = i.extra, []
        while len(extra) >= 4:
            tag, size = struct.unpack_from('<HH', extra)
            tags.append(tag)
            extra = extra[4 + size:]
        out.append({'name': i.filename, 'method': i.compress_type, 'flags': i.flag_bits,
                    'dir': i.is_dir(), 'zip64': 1 in tags,
                    'data': base64.b64encode(z.read(i)).decode()})
print(json.dumps({'bad': bad, 'entries': out}))
)PY";

QString zipErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ZipError& e) {
        return e.message();
    }
    return {};
}

QJsonObject entry(const QString& name, const QString& text)
{
    return {{"name", name}, {"text", text}};
}

} // namespace

class TstZip : public QObject {
    Q_OBJECT

private:
    QString m_python;

    // Runs `program args`; empty text when it succeeded, else what went wrong.
    static QString run(const QString& program, const QStringList& args, QByteArray* output = nullptr)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(120000))
            return QStringLiteral("%1 : %2").arg(program, p.errorString());
        if (output)
            *output = p.readAllStandardOutput();
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return QStringLiteral("%1 a échoué : %2").arg(program, QString::fromUtf8(p.readAllStandardError()));
        return {};
    }

    QString writeZip(const QString& path, const QJsonArray& fixture) const
    {
        return run(m_python, {"-c", kWriter, path, QString::fromUtf8(QJsonDocument(fixture).toJson(QJsonDocument::Compact))});
    }

    QString readZip(const QString& path, QJsonObject* result) const
    {
        QByteArray out;
        const QString err = run(m_python, {"-c", kReader, path}, &out);
        if (err.isEmpty())
            *result = QJsonDocument::fromJson(out).object();
        return err;
    }

private slots:
    void initTestCase()
    {
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (m_python.isEmpty())
            QSKIP("python3 est introuvable : les archives de test ne peuvent pas être fabriquées.");
    }

    void extractAll_writesEveryEntryAndOverwrites()
    {
        QTemporaryDir tmp;
        const QString zip = tmp.filePath("paquet.zip");
        QByteArray binary;
        for (int i = 0; i < 256; ++i)
            binary.append(char(i));
        const QJsonArray fixture{
            entry("racine.txt", "nouveau"),
            entry("sous/b.txt", "bé"),
            entry("sous/vide/", ""),
            QJsonObject{{"name", "sous/profond/c.bin"}, {"hex", QString::fromLatin1(binary.toHex())}},
            QJsonObject{{"name", "stocké.txt"}, {"text", "sans compression"}, {"store", true}},
        };
        QVERIFY2(writeZip(zip, fixture).isEmpty(), qPrintable(writeZip(zip, fixture)));

        const QString base = tmp.filePath("devis/14 0010_3");
        QVERIFY(QDir().mkpath(base));
        QVERIFY(ecrireFichier(base + "/racine.txt", "un ancien contenu plus long que le nouveau"));
        QVERIFY(ecrireFichier(base + "/garder.txt", "pas dans le paquet"));

        ZipArchive archive;
        archive.openExisting(zip);
        QVERIFY(archive.isOpen());
        const QList<ZipArchive::Entry> entries = archive.entries();
        QCOMPARE(entries.size(), 5);
        QCOMPARE(entries.at(1).name, QStringLiteral("sous/b.txt"));
        QCOMPARE(entries.at(1).size, qint64(3));
        QVERIFY(entries.at(2).isDirectory);
        QVERIFY(!entries.at(3).isDirectory);
        QCOMPARE(entries.at(3).size, qint64(256));
        QCOMPARE(entries.at(4).compressedSize, entries.at(4).size);
        for (const ZipArchive::Entry& e : entries)
            QVERIFY(!e.isLink && !e.isEncrypted);

        archive.extractAll(base);
        archive.close();
        QVERIFY(!archive.isOpen());

        QCOMPARE(listerArbre(base), QStringList({"garder.txt", "racine.txt", "sous", "sous/b.txt", "sous/profond",
                                          "sous/profond/c.bin", "sous/vide", "stocké.txt"}));
        QCOMPARE(lireFichier(base + "/racine.txt"), QByteArray("nouveau"));
        QCOMPARE(lireFichier(base + "/sous/b.txt"), QStringLiteral("bé").toUtf8());
        QCOMPARE(lireFichier(base + "/sous/profond/c.bin"), binary);
        QCOMPARE(lireFichier(base + "/stocké.txt"), QByteArray("sans compression"));
        QCOMPARE(lireFichier(base + "/garder.txt"), QByteArray("pas dans le paquet"));
        // The entry's date is kept, as the unpacked database files' dates tell the user something.
        QCOMPARE(QFileInfo(base + "/racine.txt").lastModified(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8)));
    }

    void extractAll_createsMissingBaseFolder()
    {
        QTemporaryDir tmp;
        const QString zip = tmp.filePath("Version.zip");
        QVERIFY(writeZip(zip, {entry("Version.ini", "[DATEMAJ]\r\nMAJLE=01/02/2024\r\n")}).isEmpty());
        ZipArchive archive;
        archive.openExisting(zip);
        archive.extractAll(tmp.filePath("a/b/TEMP"));
        QCOMPARE(lireFichier(tmp.filePath("a/b/TEMP/Version.ini")), QByteArray("[DATEMAJ]\r\nMAJLE=01/02/2024\r\n"));
    }

    // Names written where letter case does not count come out as the caller spells them,
    // over the file of that spelling; other names, and names deeper down, stay as stored.
    void extractAll_givenSpellings()
    {
        QTemporaryDir tmp;
        const QString zip = tmp.filePath("paquet.zip");
        QVERIFY(writeZip(zip, {entry("edbdatabase.edbcat", "catalogue"), entry("D2.edbTBL", "table"),
                               entry("sous/bnl.lst", "profond"), entry("Autre.txt", "autre")}).isEmpty());
        const QString base = tmp.filePath("devis");
        QVERIFY(QDir().mkpath(base));
        QVERIFY(ecrireFichier(base + "/D2.EDBTbl", "ancienne table"));

        ZipArchive archive;
        archive.openExisting(zip);
        archive.extractAll(base, {"EDBDatabase.EDBCat", "D2.EDBTbl", "BNL.lst"});
        QCOMPARE(listerArbre(base), QStringList({"Autre.txt", "D2.EDBTbl", "EDBDatabase.EDBCat", "sous", "sous/bnl.lst"}));
        QCOMPARE(lireFichier(base + "/D2.EDBTbl"), QByteArray("table"));
        QCOMPARE(lireFichier(base + "/EDBDatabase.EDBCat"), QByteArray("catalogue"));
    }

    void extractAll_decodesNames_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("UTF-8 flagged") << "Métré é.txt" << "" << "Métré é.txt";
        // 0x82 is é in code page 437; not valid UTF-8, so taken as CP437.
        QTest::newRow("CP437, no flag") << "X.txt" << "822e747874" << "é.txt";
        QTest::newRow("UTF-8, no flag") << "XX.txt" << "c3a92e747874" << "é.txt";
    }

    void extractAll_decodesNames()
    {
        QFETCH(QString, stored);
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        const QString zip = tmp.filePath("noms.zip");
        QJsonObject e = entry(stored, "contenu");
        if (!raw.isEmpty())
            e.insert("raw", raw);
        QVERIFY(writeZip(zip, {e}).isEmpty());

        ZipArchive archive;
        archive.openExisting(zip);
        QCOMPARE(archive.entries().value(0).name, expected);
        archive.extractAll(tmp.filePath("out"));
        QCOMPARE(listerArbre(tmp.filePath("out")), QStringList{expected});
    }

    void unsafeArchive_refusedWholly_data()
    {
        QTest::addColumn<QJsonObject>("evil");
        QTest::addColumn<QString>("reason");
        const auto named = [](const char* name) { return entry(QString::fromUtf8(name), "piège"); };
        QTest::newRow("../evil") << named("../evil") << "« ../evil » remonte";
        QTest::newRow("/abs") << named("/abs") << "« /abs » a un chemin absolu";
        QTest::newRow("a/../../evil") << named("a/../../evil") << "« a/../../evil » remonte";
        QTest::newRow("sub/.. staying inside") << named("sub/../evil") << "« sub/../evil » remonte";
        QTest::newRow("C:\\x") << named("C:\\x") << "« C:\\x » désigne un lecteur";
        QTest::newRow("c:/x") << named("c:/x") << "« c:/x » désigne un lecteur";
        QTest::newRow("..\\evil") << named("..\\evil") << "« ..\\evil » remonte";
        QTest::newRow("a\\..\\..\\evil") << named("a\\..\\..\\evil") << "« a\\..\\..\\evil » remonte";
        QTest::newRow("\\\\serveur\\x") << named("\\\\serveur\\x") << "chemin absolu";
        QTest::newRow("same name but for case") << named("DOSSIER\\Bon.TXT")
                                                << "« DOSSIER\\Bon.TXT » porte le même nom que l'élément « dossier/bon.txt », à la casse près";
        QTest::newRow("symlink") << QJsonObject{{"name", "lien"}, {"text", "/etc/passwd"}, {"attr", qint64(0120777) << 16}}
                                 << "« lien » est un lien symbolique";
        QTest::newRow("encrypted") << QJsonObject{{"encrypted", true}} << "« secret.txt » est chiffré";
        QTest::newRow("ratio above 1000") << QJsonObject{{"name", "bombe.bin"}, {"zeros", 30 * 1024 * 1024}}
                                          << "« bombe.bin » a un taux de compression anormal";
        // Ratio exactly 1000, but the declared size takes the total past 2 GiB.
        QTest::newRow("total above 2 GiB")
            << QJsonObject{{"name", "gros.bin"}, {"random", 2200000}, {"store", true}, {"declare", 2200000000.0}}
            << "« gros.bin » porte la taille totale décompressée au-delà de 2 Gio";
    }

    void unsafeArchive_refusedWholly()
    {
        QFETCH(QJsonObject, evil);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        QTemporaryDir work; // sources of the zip command, outside the watched folder
        const QString zip = tmp.filePath("paquet.zip");
        if (evil.value("encrypted").toBool()) {
            const QString zipTool = QStandardPaths::findExecutable("zip");
            if (zipTool.isEmpty())
                QSKIP("zip est introuvable.");
            QVERIFY(ecrireFichier(work.filePath("bon.txt"), "bon"));
            QVERIFY(ecrireFichier(work.filePath("secret.txt"), "secret"));
            const QString err = run(zipTool, {"-q", "-j", zip, work.filePath("bon.txt")});
            QVERIFY2(err.isEmpty(), qPrintable(err));
            const QString err2 = run(zipTool, {"-q", "-j", "-P", "motdepasse", zip, work.filePath("secret.txt")});
            QVERIFY2(err2.isEmpty(), qPrintable(err2));
        } else {
            const QJsonArray fixture{entry("bon.txt", "bon"), entry("dossier/bon.txt", "bon"), evil};
            const QString err = writeZip(zip, fixture);
            QVERIFY2(err.isEmpty(), qPrintable(err));
        }
        const bool absExisted = QFileInfo::exists("/abs");

        ZipArchive archive;
        archive.openExisting(zip);
        const QString refused = zipErrorOf([&] { archive.checkSafe(); });
        QVERIFY2(refused.contains(reason), qPrintable(refused));
        QVERIFY2(refused.contains(QDir::toNativeSeparators(zip)), qPrintable(refused));

        const QString base = tmp.filePath("devis/quote");
        const QString message = zipErrorOf([&] { archive.extractAll(base); });
        QCOMPARE(message, refused);
        // Nothing at all was written: not the good entries, not even the base folder.
        QCOMPARE(listerArbre(tmp.path()), QStringList{"paquet.zip"});
        QCOMPARE(QFileInfo::exists("/abs"), absExisted);
        QVERIFY(archive.isOpen());
    }

    void notAZip_refused_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<none>": no file at all
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QByteArray("<none>") << "n'existe pas";
        QTest::newRow("text") << QByteArray("[TABLE]\r\nDEVIS=C:\\ZAV_ENT\r\n") << "n'est pas une archive zip valide";
        QTest::newRow("empty") << QByteArray() << "n'est pas une archive zip valide";
        QTest::newRow("folder") << QByteArray("<folder>") << "n'est pas une archive zip valide";
        QTest::newRow("truncated") << QByteArray("<truncated>") << "n'est pas une archive zip valide";
    }

    void notAZip_refused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        const QString path = tmp.filePath("14 0010_3_LOT.zip");
        if (content == "<folder>") {
            QVERIFY(QDir().mkdir(path));
        } else if (content == "<truncated>") {
            QVERIFY(writeZip(path, {QJsonObject{{"name", "D2.EDBTbl"}, {"random", 4000}}}).isEmpty());
            const QByteArray whole = lireFichier(path);
            QVERIFY(ecrireFichier(path, whole.left(whole.size() / 2)));
        } else if (content != "<none>") {
            QVERIFY(ecrireFichier(path, content));
        }
        ZipArchive archive;
        const QString message = zipErrorOf([&] { archive.openExisting(path); });
        QVERIFY2(message.contains(expected), qPrintable(message));
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
        QVERIFY(!archive.isOpen());
    }

    // A damaged entry must not leave the quote folder half old, half new.
    void extractAll_corruptEntryLeavesFolderAsItWas()
    {
        QTemporaryDir tmp;
        const QString zip = tmp.filePath("paquet.zip");
        const QJsonArray fixture{entry("a.txt", QString("premier ").repeated(50)), entry("nouveau/c.txt", "c"),
                              QJsonObject{{"name", "b.txt"}, {"text", "CONTENU-B-INTACT"}, {"store", true}}};
        QVERIFY(writeZip(zip, fixture).isEmpty());
        QByteArray bytes = lireFichier(zip);
        const qsizetype at = bytes.indexOf("CONTENU-B-INTACT");
        QVERIFY(at > 0);
        bytes[at + 10] = 'X'; // the CRC no longer matches
        QVERIFY(ecrireFichier(zip, bytes));

        const QString base = tmp.filePath("devis");
        QVERIFY(QDir().mkpath(base));
        QVERIFY(ecrireFichier(base + "/a.txt", "ancien a"));
        QVERIFY(ecrireFichier(base + "/b.txt", "ancien b"));

        ZipArchive archive;
        archive.openExisting(zip);
        const QString message = zipErrorOf([&] { archive.extractAll(base); });
        QVERIFY2(message.contains("« b.txt »") && message.contains("CRC"), qPrintable(message));
        QCOMPARE(listerArbre(base), QStringList({"a.txt", "b.txt"}));
        QCOMPARE(lireFichier(base + "/a.txt"), QByteArray("ancien a"));
        QCOMPARE(lireFichier(base + "/b.txt"), QByteArray("ancien b"));
    }

    // One entry read whole into memory; one larger than allowed or damaged is refused.
    void readEntry_data()
    {
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<bool>("abime");
        QTest::addColumn<QString>("erreur");   // empty: read whole
        QTest::newRow("entier") << qint64(16) << false << QString();
        QTest::newRow("plus grand que permis") << qint64(15) << false << QStringLiteral("dépasse la taille admise");
        QTest::newRow("CRC faux") << qint64(16) << true << QStringLiteral("CRC");
    }

    void readEntry()
    {
        QFETCH(qint64, maximum);
        QFETCH(bool, abime);
        QFETCH(QString, erreur);
        QTemporaryDir tmp;
        const QString zip = tmp.filePath("classeur.zip");
        QVERIFY(writeZip(zip, {entry("a.txt", QString("premier ").repeated(50)),
                               QJsonObject{{"name", "b.txt"}, {"text", "CONTENU-B-INTACT"}, {"store", true}}})
                    .isEmpty());
        if (abime) {
            QByteArray bytes = lireFichier(zip);
            bytes[bytes.indexOf("CONTENU-B-INTACT") + 10] = 'X';
            QVERIFY(ecrireFichier(zip, bytes));
        }
        ZipArchive archive;
        archive.openExisting(zip);
        QByteArray lu;
        const QString message = zipErrorOf([&] { lu = archive.readEntry(1, maximum); });
        if (erreur.isEmpty()) {
            QCOMPARE(message, QString());
            QCOMPARE(lu, QByteArray("CONTENU-B-INTACT"));
        } else {
            QVERIFY2(message.contains(erreur), qPrintable(message));
        }
    }

    void matchesMask_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("matches");
        QTest::newRow("table file") << "D2.EDBTbl" << "D2.*" << true;
        QTest::newRow("longer table number") << "D21.EDBTbl" << "D2.*" << false;
        QTest::newRow("letter case") << "d2.edbtbl" << "D2.*" << false;
        QTest::newRow("empty extension") << "D2." << "D2.*" << true;
        QTest::newRow("no dot") << "D2" << "D2.*" << false;
        QTest::newRow("catalog") << "EDBDatabase.EDBCat" << "*.EDBCat" << true;
        QTest::newRow("catalog backup") << "EDBDatabase.EDBCat.bak" << "*.EDBCat" << false;
        QTest::newRow("hidden catalog") << ".ancien.EDBCat" << "*.EDBCat" << true;
        QTest::newRow("? is one character") << "D2.EDBTbl" << "D?.EDBTbl" << true;
        QTest::newRow("? not two") << "D21.EDBTbl" << "D?.EDBTbl" << false;
        QTest::newRow("? not none") << "D.EDBTbl" << "D?.EDBTbl" << false;
        QTest::newRow("? on accented") << "Été.txt" << "?té.txt" << true;
        QTest::newRow("* alone") << "BNL.lst" << "*" << true;
        QTest::newRow("* on empty") << "" << "*" << true;
        QTest::newRow("*.* wants a dot") << "README" << "*.*" << false;
        QTest::newRow("backtracking") << "mississippi" << "m*issip*i" << true;
        QTest::newRow("backtracking fails") << "mississippi" << "m*issip*x" << false;
        QTest::newRow("brackets are literal") << "a[1].txt" << "a[1].txt" << true;
        QTest::newRow("no character class") << "a1.txt" << "a[1].txt" << false;
        QTest::newRow("exact") << "Unit.lst" << "Unit.lst" << true;
    }

    void matchesMask()
    {
        QFETCH(QString, name);
        QFETCH(QString, mask);
        QFETCH(bool, matches);
        QCOMPARE(ZipArchive::matchesMask(name, mask), matches);
    }

    void create_packsByMaskReadableByPython()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath("DEVIS/14 0010_3");
        QVERIFY(QDir().mkpath(folder + "/D2.dossier"));
        const QByteArray table = QByteArray("ligne de devis;").repeated(2000);
        const QMap<QString, QByteArray> files{
            {"D2.EDBTbl", table}, {"D2.EDBIdx", "index"}, {"D2.EDBBlb", QByteArray()},
            {"D21.EDBTbl", "autre table"}, {"d2.edbtbl", "casse"}, {"EDBDatabase.EDBCat", "catalogue"},
            {".ancien.EDBCat", "caché"}, {"BNL.lst", "phases"}, {"Devis.xls", "classeur"},
        };
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY(ecrireFichier(folder + "/" + it.key(), it.value()));
        QVERIFY(ecrireFichier(folder + "/D2.dossier/D2.x", "dans un sous-dossier"));

        const QString target = tmp.filePath("REPONSES/REPONSE_14 0010_3_A_B_ l_entreprise.zip");
        QVERIFY(QDir().mkpath(tmp.filePath("REPONSES")));
        ZipArchive archive;
        archive.create(target);
        QCOMPARE(archive.addFiles(folder, "D2.*"), QStringList({"D2.EDBBlb", "D2.EDBIdx", "D2.EDBTbl"}));
        QCOMPARE(archive.addFiles(folder, "*.EDBCat"), QStringList({".ancien.EDBCat", "EDBDatabase.EDBCat"}));
        archive.addFile(folder + "/BNL.lst", "Métré.lst");
        QCOMPARE(archive.entries().size(), 6);
        archive.close();
        QVERIFY(!archive.isOpen());
        QCOMPARE(listerArbre(tmp.filePath("REPONSES")), QStringList{"REPONSE_14 0010_3_A_B_ l_entreprise.zip"});

        QJsonObject read;
        const QString err = readZip(target, &read);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(read.value("bad").isNull());
        const QJsonArray entries = read.value("entries").toArray();
        const QStringList expectedNames{"D2.EDBBlb", "D2.EDBIdx", "D2.EDBTbl", ".ancien.EDBCat", "EDBDatabase.EDBCat", "Métré.lst"};
        QCOMPARE(entries.size(), expectedNames.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QJsonObject e = entries.at(i).toObject();
            const QString name = e.value("name").toString();
            QCOMPARE(name, expectedNames.at(i));
            const QString source = name == "Métré.lst" ? QString("BNL.lst") : name;
            QCOMPARE(QByteArray::fromBase64(e.value("data").toString().toLatin1()), files.value(source));
            QCOMPARE(e.value("method").toInt(), 8); // deflate
            QCOMPARE(e.value("dir").toBool(), false);
            QCOMPARE(e.value("zip64").toBool(), false);
            // General purpose bits 1-2 at 10: deflate's fastest setting.
            if (!files.value(source).isEmpty())
                QCOMPARE(e.value("flags").toInt() & 0x6, 0x4);
        }
        // The non-ASCII name carries the UTF-8 flag.
        QVERIFY(entries.at(5).toObject().value("flags").toInt() & 0x800);

        // Read back by this class too: the same names, and the table really compressed.
        archive.openExisting(target);
        const QList<ZipArchive::Entry> own = archive.entries();
        QCOMPARE(own.size(), 6);
        QCOMPARE(own.at(2).name, QStringLiteral("D2.EDBTbl"));
        QCOMPARE(own.at(2).size, qint64(table.size()));
        QVERIFY(own.at(2).compressedSize < table.size() / 10);
        archive.close();
    }

    // An archive edited in memory: entries set keep their place or come last, the others are
    // copied as stored (a stored entry stays stored, a deflated one keeps its bytes).
    void buffer_editsACopyReadableByPython()
    {
        QTemporaryDir tmp;
        const QString source = tmp.filePath("source.zip");
        QJsonObject mimetype = entry("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
        mimetype.insert("store", true);
        QJsonObject stored{{"name", "b.bin"}, {"random", 3000}, {"store", true}};
        const QString err = writeZip(source, {mimetype, entry("a.xml", "<a>ancien</a>"), stored,
                                              entry("c.txt", QString("texte ").repeated(500))});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const QByteArray original = lireFichier(source);

        ZipArchive archive;
        archive.openBuffer(original, "source");
        archive.setEntry("a.xml", "<a>nouveau</a>");
        archive.setEntry("Métré.txt", "ajouté");
        const QByteArray copy = archive.closeToBuffer();
        QVERIFY(!archive.isOpen());
        QCOMPARE(lireFichier(source), original);

        const QString target = tmp.filePath("copie.zip");
        QVERIFY(ecrireFichier(target, copy));
        QJsonObject read;
        const QString err2 = readZip(target, &read);
        QVERIFY2(err2.isEmpty(), qPrintable(err2));
        QVERIFY(read.value("bad").isNull());
        const QJsonArray entries = read.value("entries").toArray();
        QStringList names;
        for (const QJsonValue e : entries)
            names << e.toObject().value("name").toString();
        QCOMPARE(names, QStringList({"mimetype", "a.xml", "b.bin", "c.txt", "Métré.txt"}));
        const auto data = [&](int i) { return QByteArray::fromBase64(entries.at(i).toObject().value("data").toString().toLatin1()); };
        QCOMPARE(data(1), QByteArray("<a>nouveau</a>"));
        QCOMPARE(data(4), QByteArray("ajouté"));
        QCOMPARE(entries.at(0).toObject().value("method").toInt(), 0);
        QCOMPARE(entries.at(2).toObject().value("method").toInt(), 0);
        QCOMPARE(entries.at(3).toObject().value("method").toInt(), 8);
        // The copied entries' data: the very bytes of the source, not inflated and packed again.
        for (const char* name : {"mimetype", "b.bin", "c.txt"}) {
            const qsizetype at = original.lastIndexOf(QByteArray("PK\x03\x04"), original.indexOf(name));
            const auto le16 = [&](qsizetype i) { return qsizetype(quint8(original.at(i)) | quint8(original.at(i + 1)) << 8); };
            const qsizetype start = at + 30 + le16(at + 26) + le16(at + 28);
            qsizetype end = original.indexOf(QByteArray("PK\x03\x04"), start);
            if (end < 0)
                end = original.indexOf(QByteArray("PK\x01\x02"), start);
            QVERIFY(end - start > 8);
            QVERIFY2(copy.contains(original.mid(start, end - start)), name);
        }

        QVERIFY(!zipErrorOf([&] { archive.openBuffer("PK\x03\x04 pas une archive", "faux"); }).isEmpty());
        QVERIFY(!archive.isOpen());
    }

    void addFiles_failures()
    {
        QTemporaryDir tmp;
        ZipArchive archive;
        QVERIFY(zipErrorOf([&] { archive.addFiles(tmp.path(), "*"); }).contains("Aucune archive"));
        archive.create(tmp.filePath("r.zip"));
        const QString missingFolder = zipErrorOf([&] { archive.addFiles(tmp.filePath("absent"), "*"); });
        QVERIFY2(missingFolder.contains("absent") && missingFolder.contains("n'existe pas"), qPrintable(missingFolder));
        const QString missingFile = zipErrorOf([&] { archive.addFile(tmp.filePath("absent.txt"), "a.txt"); });
        QVERIFY2(missingFile.contains("absent.txt") && missingFile.contains("introuvable"), qPrintable(missingFile));
        QCOMPARE(archive.addFiles(tmp.path(), "*.EDBCat"), QStringList()); // nothing matches: not an error
        archive.discard();
        QCOMPARE(listerArbre(tmp.path()), QStringList());
    }

    void create_emptyArchiveIsAValidZip()
    {
        QTemporaryDir tmp;
        const QString target = tmp.filePath("vide.zip");
        ZipArchive archive;
        archive.create(target);
        archive.close();
        QJsonObject read;
        const QString err = readZip(target, &read);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(read.value("entries").toArray().size(), 0);
        archive.openExisting(target);
        QCOMPARE(archive.entries().size(), 0);
        QCOMPARE(listerArbre(tmp.path()), QStringList{"vide.zip"});
    }

    void create_replacesExistingOnlyAtClose_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("close") << "close";
        QTest::newRow("discard") << "discard";
        QTest::newRow("destructor") << "destructor";
        QTest::newRow("another archive opened") << "reopen";
    }

    void create_replacesExistingOnlyAtClose()
    {
        QFETCH(QString, ending);
        QTemporaryDir tmp;
        const QString target = tmp.filePath("REPONSE_x_y.zip");
        const QString other = tmp.filePath("autre.zip");
        QVERIFY(writeZip(other, {entry("autre.txt", "autre")}).isEmpty());
        QVERIFY(ecrireFichier(target, "ancienne réponse"));
        QVERIFY(ecrireFichier(tmp.filePath("D2.EDBTbl"), "nouvelle table"));
        {
            auto archive = std::make_unique<ZipArchive>();
            archive->create(target);
            archive->addFile(tmp.filePath("D2.EDBTbl"), "D2.EDBTbl");
            QCOMPARE(lireFichier(target), QByteArray("ancienne réponse"));
            if (ending == "close")
                archive->close();
            else if (ending == "discard")
                archive->discard();
            else if (ending == "reopen")
                archive->openExisting(other);
            else
                archive.reset();
            if (archive)
                QCOMPARE(archive->isOpen(), ending == "reopen");
        }
        QCOMPARE(listerArbre(tmp.path()), QStringList({"D2.EDBTbl", "REPONSE_x_y.zip", "autre.zip"}));
        if (ending == "close") {
            QJsonObject read;
            QVERIFY(readZip(target, &read).isEmpty());
            const QJsonArray entries = read.value("entries").toArray();
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries.at(0).toObject().value("name").toString(), QStringLiteral("D2.EDBTbl"));
        } else {
            QCOMPARE(lireFichier(target), QByteArray("ancienne réponse"));
        }
    }

    void close_failureLeavesNoPartialArchive_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder removed") << "folder removed" << "Impossible d'écrire l'archive";
        QTest::newRow("target is a folder") << "target is a folder" << "un dossier porte ce nom";
        QTest::newRow("source removed") << "source removed" << "D2.EDBTbl » n'existe plus";
    }

    void close_failureLeavesNoPartialArchive()
    {
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        const QString sources = tmp.filePath("devis");
        const QString answers = tmp.filePath("REPONSES");
        const QString target = answers + "/REPONSE_x_y.zip";
        QVERIFY(QDir().mkpath(sources));
        QVERIFY(QDir().mkpath(answers));
        QVERIFY(ecrireFichier(sources + "/D2.EDBTbl", QByteArray("table ").repeated(1000)));
        if (failure == "target is a folder")
            QVERIFY(QDir().mkpath(target + "/contenu"));
        else
            QVERIFY(ecrireFichier(target, "ancienne réponse"));

        ZipArchive archive;
        archive.create(target);
        QCOMPARE(archive.addFiles(sources, "D2.*"), QStringList{"D2.EDBTbl"});
        if (failure == "folder removed")
            QVERIFY(QDir(answers).removeRecursively());
        else if (failure == "source removed")
            QVERIFY(QFile::remove(sources + "/D2.EDBTbl"));

        const QString message = zipErrorOf([&] { archive.close(); });
        QVERIFY2(message.contains(expected), qPrintable(message));
        QVERIFY2(message.contains(QDir::toNativeSeparators(target)), qPrintable(message));
        QVERIFY(!archive.isOpen());
        if (failure == "folder removed") {
            QVERIFY(!QFileInfo::exists(answers));
        } else if (failure == "target is a folder") {
            QCOMPARE(listerArbre(answers), QStringList({"REPONSE_x_y.zip", "REPONSE_x_y.zip/contenu"}));
        } else {
            QCOMPARE(listerArbre(answers), QStringList{"REPONSE_x_y.zip"});
            QCOMPARE(lireFichier(target), QByteArray("ancienne réponse"));
        }
        archive.close(); // closing again is harmless
    }

    void create_inMissingFolderFailsAtOnce()
    {
        QTemporaryDir tmp;
        ZipArchive archive;
        const QString target = tmp.filePath("absent/r.zip");
        const QString message = zipErrorOf([&] { archive.create(target); });
        QVERIFY2(message.contains("Impossible de créer l'archive") && message.contains(target), qPrintable(message));
        QVERIFY(!archive.isOpen());
        QCOMPARE(listerArbre(tmp.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TstZip)
#include "tst_zip.moc"
