// Prices written back into an .xls that LibreOffice made from a workbook of openpyxl, read
// again by readers that share nothing with the program: xlrd for the cells and their formats,
// olefile for the other streams of the compound file, LibreOffice (a profile of its own, no
// forced recalculation) for the formulas computed from the new prices.
#include "LecteursClasseur.h"
#include "Processus.h"
#include "dpgf/ReportDpgf.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace Dpgf;

namespace {

QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// A workbook of tests/support/ecrire_dpgf.py converted to .xls by LibreOffice; empty when it
// could not be made.
QString classeurXls(const QString& disposition, const QString& dossier, const QStringList& arguments = {})
{
    QDir().mkpath(dossier);
    const QString xlsx = dossier + u'/' + disposition + QStringLiteral(".xlsx");
    const Sortie s = lancer(python(), QStringList{QStringLiteral(ZAV_SOURCE_DIR "/tests/support/ecrire_dpgf.py"), disposition, xlsx} + arguments,
                            120000);
    if (s.code != 0) {
        qWarning().noquote() << s.erreurs;
        return QString();
    }
    return LecteursClasseur::convertir(xlsx, QStringLiteral("xls"), dossier + QStringLiteral("/xls"));
}

QByteArray lire(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString ecrire(const QString& chemin, const QByteArray& octets)
{
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly) || f.write(octets) != octets.size())
        return QString();
    return chemin;
}

Decimal d(const char* texte) { return *Decimal::lire(QString::fromLatin1(texte)); }

CelluleAjoutee texte(const QString& t) { return {t, std::nullopt}; }
CelluleAjoutee nombre(const Decimal& n) { return {QString(), n}; }

QJsonObject feuille(const QJsonObject& classeur, const QString& nom)
{
    for (const QJsonValue v : classeur.value(u"feuilles").toArray()) {
        if (v.toObject().value(u"nom").toString() == nom)
            return v.toObject();
    }
    return {};
}

// lire_classeur.py with an option: "--ole" the streams, "--formules" the FORMULA records.
QJsonObject ole(const QString& chemin, const QString& option = QStringLiteral("--ole"))
{
    const Sortie s = lancer(python(), {QStringLiteral(ZAV_SOURCE_DIR "/tests/support/lire_classeur.py"), option, chemin});
    if (s.code != 0)
        qWarning().noquote() << s.erreurs;
    return QJsonDocument::fromJson(s.sortie.toUtf8()).object();
}

// Each sheet's lines as LibreOffice shows them (cells as formatted), by sheet name.
QMap<QString, QStringList> commeLibreOffice(const QString& xls, const QString& dossier)
{
    const QString filtre = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1");
    QMap<QString, QStringList> feuilles;
    if (LecteursClasseur::convertir(xls, filtre, dossier).isEmpty() && QDir(dossier).isEmpty())
        return feuilles;
    const QString base = QFileInfo(xls).completeBaseName() + u'-';
    for (const QString& f : QDir(dossier).entryList({base + QStringLiteral("*.csv")})) {
        const QString nom = f.mid(base.size()).chopped(4);
        feuilles.insert(nom, QString::fromUtf8(lire(dossier + u'/' + f)).split(QStringLiteral("\n"), Qt::SkipEmptyParts));
    }
    return feuilles;
}

QString colonne(const QStringList& lignes, int ligne, int col)
{
    return ligne < lignes.size() ? lignes[ligne].split(u',').value(col) : QString();
}

}  // namespace

class TestReportXls : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_source;
    QByteArray m_octets;

    QString chemin(const QString& nom) const { return m_tmp.filePath(nom); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        if (!LecteursClasseur::libreOfficeInstalle())
            QSKIP("LibreOffice manque (scripts/dependances.sh l'installe)");
        m_source = classeurXls(QStringLiteral("report-xls"), m_tmp.path());
        QVERIFY2(!m_source.isEmpty(), "python3-openpyxl ou LibreOffice manque (scripts/dependances.sh les installe)");
        m_octets = lire(m_source);
    }

    // Numbers into a text cell, an RK, styled blanks (alone and inside a MULBLANK), a hidden
    // row, a cell past its row's last one and a row that has no record: every other cell,
    // format, merge, hidden row and column, sheet and stream as it was; the formulas computed
    // again from the new prices when LibreOffice opens the file.
    void nombres()
    {
        Report r;
        r.feuille = QStringLiteral("DPGF");
        r.nombres = {{3, 4, d("10.5")}, {4, 4, d("100")}, {5, 4, d("22.35")}, {6, 4, d("1.2")},
                     {7, 5, d("1500")}, {8, 4, d("7.5")},  {3, 7, d("5")},     {39, 4, d("99.99")}};
        const QString sortie = ecrire(chemin(QStringLiteral("nombres.xls")), reporterXls(m_octets, r));
        QVERIFY(!sortie.isEmpty());

        const QJsonObject avant = LecteursClasseur::lireAvecPython(m_source), apres = LecteursClasseur::lireAvecPython(sortie);
        QVERIFY(!apres.isEmpty());
        const QMap<QString, double> attendus = {{QStringLiteral("E4"), 10.5}, {QStringLiteral("E5"), 100},
                                                {QStringLiteral("E6"), 22.35}, {QStringLiteral("E7"), 1.2},
                                                {QStringLiteral("F8"), 1500},  {QStringLiteral("E9"), 7.5},
                                                {QStringLiteral("H4"), 5},     {QStringLiteral("E40"), 99.99}};
        QCOMPARE(apres.value(u"feuilles").toArray().size(), avant.value(u"feuilles").toArray().size());
        for (const QJsonValue v : avant.value(u"feuilles").toArray()) {
            const QString nom = v.toObject().value(u"nom").toString();
            QJsonObject f1 = v.toObject(), f2 = feuille(apres, nom);
            const QJsonObject c1 = f1.take(QStringLiteral("cellules")).toObject(), c2 = f2.take(QStringLiteral("cellules")).toObject();
            QCOMPARE(f2, f1);   // merges, widths, heights, hidden rows and columns
            QStringList cles = c1.keys() + c2.keys();
            cles.removeDuplicates();
            for (const QString& cle : std::as_const(cles)) {
                if (nom == u"DPGF" && attendus.contains(cle)) {
                    QVERIFY2(c2.contains(cle), qPrintable(cle));
                    QCOMPARE(c2.value(cle).toObject().value(u"valeur").toDouble(), attendus.value(cle));
                    if (c1.contains(cle))
                        QCOMPARE(c2.value(cle).toObject().value(u"xf"), c1.value(cle).toObject().value(u"xf"));
                    continue;
                }
                QVERIFY2(c2.value(cle) == c1.value(cle), qPrintable(nom + u'!' + cle));
            }
        }

        QJsonObject flux1 = ole(m_source), flux2 = ole(sortie);
        QVERIFY(flux1.contains(u"Workbook"));
        QVERIFY(flux1.value(u"Workbook") != flux2.value(u"Workbook"));
        flux1.remove(QStringLiteral("Workbook"));
        flux2.remove(QStringLiteral("Workbook"));
        QVERIFY(flux1.size() > 2);
        QCOMPARE(flux2, flux1);

        // LibreOffice computes an .xls's formulas on load whatever the file says; Excel takes
        // the results stored unless told: every formula marked, RECALCID gone.
        const QJsonObject formules1 = ole(m_source, QStringLiteral("--formules")), formules2 = ole(sortie, QStringLiteral("--formules"));
        QVERIFY(formules1.value(u"recalcid").toBool());
        QVERIFY(formules1.value(u"toujours").toInt() < formules1.value(u"formules").toInt());
        QCOMPARE(formules2.value(u"formules"), formules1.value(u"formules"));
        QCOMPARE(formules2.value(u"toujours"), formules1.value(u"formules"));
        QCOMPARE(formules2.value(u"recalcid").toBool(), false);

        const auto lo = commeLibreOffice(sortie, chemin(QStringLiteral("csv-nombres")));
        const QStringList dpgf = lo.value(QStringLiteral("DPGF"));
        QVERIFY2(dpgf.size() >= 13, qPrintable(dpgf.join(u'\n')));
        const QStringList montants = {QStringLiteral("131.25"), QStringLiteral("300.00"), QStringLiteral("894.00"),
                                      QStringLiteral("300.00"), QStringLiteral("1500.00"), QStringLiteral("15"),
                                      QStringLiteral("3140.25"), QStringLiteral("628.05"), QStringLiteral("3768.30")};
        for (int i = 0; i < montants.size(); ++i)
            QCOMPARE(colonne(dpgf, 3 + i, 5), montants[i]);
        QCOMPARE(colonne(dpgf, 12, 1), QStringLiteral("Lot 02"));
        QVERIFY2(colonne(dpgf, 39, 4).startsWith(u"99.99"), qPrintable(dpgf.value(39)));
        QCOMPARE(colonne(lo.value(QStringLiteral("Notes")), 1, 2), QStringLiteral("6.5"));
    }

    // The added articles on a sheet of their own after the others, their texts appended to the
    // shared strings: long enough to go on in CONTINUE records, one- and two-byte characters.
    void ajouts()
    {
        Report r;
        r.feuille = QStringLiteral("DPGF");
        r.nombres = {{3, 4, d("10.5")}};
        r.ajoutes.append({texte(QStringLiteral("N°")), texte(QStringLiteral("Désignation")), texte(QStringLiteral("U")),
                          texte(QStringLiteral("Qté")), texte(QStringLiteral("P.U. HT"))});
        QStringList textes;
        for (int i = 0; i < 60; ++i) {
            // 300 characters a line, a third of them in UTF-16 (Œ is past Latin-1).
            const QString libelle = QStringLiteral("Article ajouté %1 ").arg(i)
                + QString(i % 3 == 0 ? u'Œ' : u'é').repeated(280 - QString::number(i).size()) + QStringLiteral(" fin");
            textes << libelle;
            r.ajoutes.append({texte(QStringLiteral("x.%1").arg(i)), texte(libelle), texte(QStringLiteral("m2")),
                              nombre(d("2.5")), nombre(Decimal::depuisEntier(i))});
        }
        const QString sortie = ecrire(chemin(QStringLiteral("ajouts.xls")), reporterXls(m_octets, r));
        QVERIFY(!sortie.isEmpty());
        const QJsonObject avant = LecteursClasseur::lireAvecPython(m_source), apres = LecteursClasseur::lireAvecPython(sortie);
        const QJsonArray feuilles = apres.value(u"feuilles").toArray();
        QCOMPARE(feuilles.size(), avant.value(u"feuilles").toArray().size() + 1);
        QCOMPARE(feuilles.last().toObject().value(u"nom").toString(), nomFeuilleAjouts());
        for (const QJsonValue v : avant.value(u"feuilles").toArray()) {
            if (v.toObject().value(u"nom").toString() != u"DPGF")
                QCOMPARE(feuille(apres, v.toObject().value(u"nom").toString()), v.toObject());
        }
        const QJsonObject c = feuilles.last().toObject().value(u"cellules").toObject();
        QCOMPARE(c.value(u"B1").toObject().value(u"valeur").toString(), QStringLiteral("Désignation"));
        for (int i = 0; i < textes.size(); ++i) {
            const QString l = QString::number(i + 2);
            QCOMPARE(c.value(QStringLiteral("A") + l).toObject().value(u"valeur").toString(), QStringLiteral("x.%1").arg(i));
            QCOMPARE(c.value(QStringLiteral("B") + l).toObject().value(u"valeur").toString(), textes[i]);
            QCOMPARE(c.value(QStringLiteral("D") + l).toObject().value(u"valeur").toDouble(), 2.5);
            QCOMPARE(c.value(QStringLiteral("E") + l).toObject().value(u"valeur").toDouble(), double(i));
        }
        // The old strings still where the cells find them.
        QCOMPARE(feuille(apres, QStringLiteral("DPGF")).value(u"cellules").toObject().value(u"B4").toObject().value(u"valeur").toString(),
                 QStringLiteral("Fouilles en pleine masse"));
        const auto lo = commeLibreOffice(sortie, chemin(QStringLiteral("csv-ajouts")));
        const QStringList ajoutes = lo.value(nomFeuilleAjouts());
        QCOMPARE(ajoutes.size(), textes.size() + 1);
        QCOMPARE(colonne(ajoutes, 60, 1), textes.last());
        QCOMPARE(colonne(lo.value(QStringLiteral("DPGF")), 3, 5), QStringLiteral("131.25"));

        // Written back again, the workbook gets a second sheet of its own.
        const QString encore = ecrire(chemin(QStringLiteral("encore.xls")), reporterXls(lire(sortie), r));
        const QJsonArray noms = LecteursClasseur::lireAvecPython(encore).value(u"feuilles").toArray();
        QCOMPARE(noms.last().toObject().value(u"nom").toString(), nomFeuilleAjouts() + QStringLiteral(" (2)"));
    }

    void refus_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("feuille");
        QTest::addColumn<QString>("message");
        QTest::newRow("pas un classeur") << QByteArray("%PDF-1.4 pas un classeur") << QStringLiteral("DPGF")
                                         << QStringLiteral("n'est pas un classeur Excel");
        QTest::newRow("feuille absente") << m_octets << QStringLiteral("Bordereau") << QStringLiteral("« Bordereau »");
        QTest::newRow("trop grand") << QByteArray(tailleMaxFichier + 1, '\0') << QStringLiteral("DPGF") << QStringLiteral("50 Mo");

        // A FILEPASS where INTERFACEHDR was, just after the globals' BOF: all that follows
        // would be encrypted.
        QByteArray chiffre = m_octets;
        const qsizetype bof = chiffre.indexOf(QByteArray::fromHex("0908100000060500"));
        QVERIFY(bof > 0);
        QCOMPARE(chiffre.mid(bof + 20, 4), QByteArray::fromHex("e1000200"));
        chiffre[bof + 20] = '\x2F';
        QTest::newRow("chiffré") << chiffre << QStringLiteral("DPGF") << QStringLiteral("mot de passe");

        // The sheet "DPGF" placed past the end of the stream, then inside the globals.
        const QByteArray nom = QByteArray::fromHex("0400") + "DPGF";
        const qsizetype feuilleDpgf = m_octets.indexOf(nom) - 6;
        QVERIFY(feuilleDpgf > 0);
        QByteArray loin = m_octets, dedans = m_octets;
        qToLittleEndian<quint32>(0x00FFFFF0, loin.data() + feuilleDpgf);
        qToLittleEndian<quint32>(0x10, dedans.data() + feuilleDpgf);
        QTest::newRow("feuille hors du flux") << loin << QStringLiteral("DPGF") << QStringLiteral("endommagé");
        QTest::newRow("feuille dans les globaux") << dedans << QStringLiteral("DPGF") << QStringLiteral("endommagé");

        // The MULBLANK of row 8 whose last column no longer matches its cells.
        QByteArray multiple = m_octets;
        const qsizetype mulblank = multiple.indexOf(QByteArray::fromHex("be000e0007000400"));
        QVERIFY(mulblank > 0);
        multiple[mulblank + 4 + 12] = '\x09';
        QTest::newRow("MULBLANK incohérent") << multiple << QStringLiteral("DPGF") << QStringLiteral("endommagé");
    }

    void refus()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, feuille);
        QFETCH(QString, message);
        Report r;
        r.feuille = feuille;
        r.nombres = {{7, 4, d("1")}};
        try {
            reporterXls(source, r);
            QFAIL("accepté");
        } catch (const ErreurDpgf& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // Bytes of the stream changed at random: a refusal or a file, never a crash or a hang.
    void abime()
    {
        Report r;
        r.feuille = QStringLiteral("DPGF");
        r.nombres = {{3, 4, d("10.5")}, {7, 5, d("1500")}, {39, 4, d("1")}};
        r.ajoutes = {{texte(QStringLiteral("Texte")), nombre(d("1"))}};
        const qsizetype debut = m_octets.indexOf(QByteArray::fromHex("0908100000060500"));
        QVERIFY(debut > 0);
        QRandomGenerator alea(20240611);
        int refus = 0;
        for (int i = 0; i < 400; ++i) {
            QByteArray abime = m_octets;
            for (int k = 0; k < 4; ++k)
                abime[debut + alea.bounded(4000)] = char(alea.bounded(256));
            try {
                reporterXls(abime, r);
            } catch (const ErreurDpgf&) {
                ++refus;
            }
        }
        qDebug() << refus << "refus sur 400";
    }

    // 5,000 prices, each in its own cell: the time it takes.
    void grand()
    {
        const QString source = classeurXls(QStringLiteral("grand"), chemin(QStringLiteral("grand")), {QStringLiteral("5000")});
        QVERIFY(!source.isEmpty());
        const QJsonObject avant = LecteursClasseur::lireAvecPython(source);
        const QJsonObject cellules = feuille(avant, QStringLiteral("DPGF")).value(u"cellules").toObject();
        Report r;
        r.feuille = QStringLiteral("DPGF");
        for (int l = 0; l < 6000; ++l) {
            if (cellules.value(QStringLiteral("C") + QString::number(l + 1)).toObject().value(u"valeur").toString() == u"m2")
                r.nombres.append({l, 4, Decimal::depuisEntier(l)});
        }
        QCOMPARE(r.nombres.size(), 5000);
        const QByteArray octets = lire(source);
        QElapsedTimer t;
        t.start();
        const QByteArray resultat = reporterXls(octets, r);
        qDebug() << "5000 prix :" << t.elapsed() << "ms";
        const QString sortie = ecrire(chemin(QStringLiteral("grand-sortie.xls")), resultat);
        const QJsonObject apres = feuille(LecteursClasseur::lireAvecPython(sortie), QStringLiteral("DPGF")).value(u"cellules").toObject();
        for (const NombreEcrit& n : std::as_const(r.nombres))
            QCOMPARE(apres.value(referenceCellule(n.ligne, n.colonne)).toObject().value(u"valeur").toDouble(), double(n.ligne));
    }
};

QTEST_GUILESS_MAIN(TestReportXls)
#include "tst_reportxls.moc"
