// The user manual that "Aide" opens: the build writes it beside the program from
// docs/manuel.md, and an independent reader (pdftotext) finds every chapter in it.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

class TestManuel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chaqueChapitreEstDansLePdf()
    {
        const QString pdf = QStringLiteral(ZAV_BIN_DIR "/Manuel Vir Udorararir.pdf");
        QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
        QProcess lecteur;
        lecteur.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
        QVERIFY2(lecteur.waitForFinished(60000) && lecteur.exitCode() == 0, qPrintable(lecteur.errorString()));
        // Ligatures (ﬀ, ﬁ) and line breaks of the PDF do not count.
        const QString texte = QString::fromUtf8(lecteur.readAllStandardOutput())
                                  .normalized(QString::NormalizationForm_KC)
                                  .simplified();

        QFile source(QStringLiteral(ZAV_SOURCE_DIR "/docs/manuel.md"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        static const QRegularExpression titre(QStringLiteral("^#{1,2} (.+)$"), QRegularExpression::MultilineOption);
        QStringList titres;
        for (auto it = titre.globalMatch(QString::fromUtf8(source.readAll())); it.hasNext();)
            titres << it.next().captured(1).trimmed();
        QVERIFY(titres.size() >= 10);
        for (const QString& t : std::as_const(titres))
            QVERIFY2(texte.contains(t), qPrintable(t));
        // The screenshots are in it too, not only their place.
        QVERIFY(QFileInfo(pdf).size() > 100 * 1024);
    }
};

QTEST_GUILESS_MAIN(TestManuel)
#include "tst_manuel.moc"
