// The devis tool, run as a user runs it: a sample package written, then summarised.
#include "Processus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

class TestDevis : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    // The standard output, when the tool ends with `attendu`.
    QByteArray devis(const QStringList& args, int attendu = 0)
    {
        const Sortie s = OutilDevis().lancer(args);
        if (s.code != attendu)
            qWarning() << args << s.code << s.erreurs;
        // After an unexpected exit code the caller gets this text instead of the output, so both
        // its comparisons and its isEmpty() checks fail.
        return s.code == attendu ? s.sortie.toUtf8() : QByteArray("code de sortie inattendu");
    }

private Q_SLOTS:
    void sampleAndSummary_data()
    {
        QTest::addColumn<bool>("phases");
        QTest::newRow("sans phases") << false;
        QTest::newRow("avec phases") << true;
    }

    void sampleAndSummary()
    {
        QFETCH(bool, phases);
        // tmp belongs to the test object, so the second row meets the package the first one wrote
        // at the same path.
        const QString paquet = tmp.filePath(QStringLiteral("14 0010_3_CHARPENTE BOIS.zip"));
        QStringList args{QStringLiteral("exemple"), paquet};
        // Inserted between the command and the path, giving: exemple --phases package.
        if (phases)
            args.insert(1, QStringLiteral("--phases"));
        QCOMPARE(devis(args).trimmed(), paquet.toUtf8());

        // Read through --json so that the counts can be checked without depending on the wording
        // of the summary.
        const QJsonObject r = QJsonDocument::fromJson(devis({QStringLiteral("resume"), QStringLiteral("--json"), paquet})).object();
        QCOMPARE(r.value(QStringLiteral("table")).toString(), QStringLiteral("D2"));
        const QJsonObject genres = r.value(QStringLiteral("parGenre")).toObject();
        QCOMPARE(genres.value(QStringLiteral("article")).toInt(), 51);
        QCOMPARE(genres.value(QStringLiteral("entête")).toInt(), 1);
        QCOMPARE(genres.value(QStringLiteral("titre")).toInt(), 1);
        QCOMPARE(genres.value(QStringLiteral("total du lot")).toInt(), 1);
        QCOMPARE(genres.value(QStringLiteral("total de variante")).toInt(), 1);
        QCOMPARE(genres.value(QStringLiteral("phase")).toInt(), phases ? 127 : 0);
        // The sample is written without prices: its 51 articles are all unpriced.
        QCOMPARE(r.value(QStringLiteral("articlesNonChiffres")).toInt(), 51);
        QCOMPARE(r.value(QStringLiteral("articlesChiffres")).toInt(), 0);
        QCOMPARE(r.value(QStringLiteral("totaux")).toArray().size(), 3);

        // The unpacked folder reads the same; the text form names the totals.
        const QByteArray texte = devis({QStringLiteral("resume"), paquet});
        QVERIFY(texte.contains("TOTAL LOT 3 - CHARPENTE BOIS"));
        QVERIFY(texte.contains("Total variante"));
    }

    void errorsAreReported()
    {
        // Exit code 1 stands for a command that failed and 2 for one the tool does not know. In
        // both cases standard output must stay empty.
        QVERIFY(devis({QStringLiteral("resume"), tmp.filePath(QStringLiteral("absent.zip"))}, 1).isEmpty());
        QVERIFY(devis({QStringLiteral("inconnue")}, 2).isEmpty());
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDevis)
#include "tst_devis.moc"
