// "Imprimer" and "Imprimer en PDF" from the window: the grid's rows as shown go to the quote
// folder's "Devis.xls" or "Devis.pdf", which the desktop then opens; the grid stays on its row.
#include "DevisGenere.h"
#include "Fichiers.h"
#include "LecteursClasseur.h"
#include "ActionsTest.h"
#include "ProgrammeTest.h"
#include "app/BoutonRuban.h"
#include "excel/FichierClasseur.h"
#include "platform/Shell.h"

#include <QCheckBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QtTest>

namespace {

QString dossierDevis(ProgrammeSurExemple& poste)
{
    return poste.inst.magasin() + QStringLiteral("/14 0010_3_CHARPENTE BOIS");
}

// The sheet's texts of column B, read back from the file.
QStringList libelles(const QString& xls)
{
    const Excel::Classeur c = Excel::lireXls(xls);
    const Excel::Feuille& f = c.feuilles.at(c.feuilleActive);
    QStringList l;
    for (int r = 0; r < 5000; ++r)
        if (const Excel::Cellule* x = f.cellule(r, 1))
            l << x->valeur.toString();
    return l;
}

}  // namespace

class TestImprimer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void cleanup() { Shell::setOuvreur({}); }

    void printsTheGridAsShown()
    {
        ProgrammeSurExemple poste;
        ProgrammeTest& p = *poste.programme;
        VueFenetre f(*p.fenetre);
        QStringList ouverts;
        Shell::setOuvreur([&](const QString& chemin) { ouverts << chemin; });
        f.CLoc->click();
        f.CDesc->click();
        const int r = p.rangee([&](int i) { return p.champ(i, "MetreA").toString() == QLatin1String("30203"); });
        p.grille().moveTo(r);

        f.M08->trigger();
        const QString xls = dossierDevis(poste) + QStringLiteral("/Devis.xls");
        QCOMPARE(ouverts, QStringList{xls});
        QCOMPARE(p.grille().recNo(), r);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.DBGrid1));
        QVERIFY(p.dialogs.messages.isEmpty());
        // Every row the grid shows, in order, and nothing else: no localisation, no description.
        QStringList attendus{QStringLiteral("Libellé")};
        for (int i = 0; i < p.grille().recordCount(); ++i)
            attendus << p.champ(i, "Libelle").toString();
        QCOMPARE(libelles(xls), attendus);
    }

    void pdfWithTheCompanyAndTheTotals()
    {
        ProgrammeSurExemple poste;
        ProgrammeTest& p = *poste.programme;
        VueFenetre f(*p.fenetre);
        QStringList ouverts;
        Shell::setOuvreur([&](const QString& chemin) { ouverts << chemin; });
        p.executer(QStringLiteral("UPDATE \"D2\" SET P1 = 12.5, T1 = 1081.25 WHERE MetreA = '30101'"));
        p.devis().Recalcul();

        f.AdvGlowButton13->click();
        const QString pdf = dossierDevis(poste) + QStringLiteral("/Devis.pdf");
        QCOMPARE(ouverts, QStringList{pdf});
        QProcess lecteur;
        lecteur.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(lecteur.waitForFinished(60000) && lecteur.exitCode() == 0);
        const QString texte = QString::fromUtf8(lecteur.readAllStandardOutput()).replace(QChar(0x202F), QLatin1Char(' '));
        for (const QString& attendu :
             {QStringLiteral("Menuiserie Dupont"), QStringLiteral("12345678900012"), QStringLiteral("14 0010_3_CHARPENTE BOIS"),
              QStringLiteral("Lisses basses en douglas classe 3, 45 x 145"), QStringLiteral("Bâtiment A - Logements"),
              QStringLiteral("Neuf 20 %"), QStringLiteral("1 081,25"), QStringLiteral("VARIANTE : Bardage en mélèze des Alpes")})
            QVERIFY2(texte.contains(attendu), qPrintable(attendu));
        QVERIFY(p.dialogs.messages.isEmpty());
    }

    // A print of a large quote shows its progress past half a second; "Annuler" stops it and
    // leaves the previous file as it was, which is then not opened.
    void longPrintShowsItsProgressAndCancels()
    {
        InstallationExemple inst;
        {
            EdbDatabase base(nullptr);
            base.connectFolder(inst.dossier(), EngineSettings::defaults().signature);
            // Large enough that its PDF takes well over half a second on a fast machine.
            DevisGenere::ecrire(base.connection(), DevisGenere::Generateur(5).grand(false, 100000));
        }
        ProgrammeTest p;
        VueFenetre f(*p.fenetre);
        QStringList ouverts;
        Shell::setOuvreur([&](const QString& chemin) { ouverts << chemin; });
        const QString pdf = inst.dossier() + QStringLiteral("/Devis.pdf");
        const QByteArray ancien("le devis de la veille");
        QVERIFY(ecrireFichier(pdf, ancien));

        // The print runs in the window's thread: the box's own event processing fires this.
        QString texte;
        QTimer guet;
        guet.setInterval(20);
        QObject::connect(&guet, &QTimer::timeout, [&] {
            auto* dialogue = p.fenetre->findChild<QProgressDialog*>(QStringLiteral("ProgressionImpression"));
            if (!dialogue || !dialogue->isVisible())
                return;
            guet.stop();
            texte = dialogue->labelText();
            for (QPushButton* b : dialogue->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Annuler"))
                    b->click();
        });
        guet.start();
        f.AdvGlowButton13->click();
        QCOMPARE(texte, QStringLiteral("Impression du devis…"));
        QCOMPARE(lireFichier(pdf), ancien);
        QVERIFY(ouverts.isEmpty());
        QVERIFY(p.dialogs.messages.isEmpty());
    }

    // A description longer than a sheet's cell: the sheet holds its beginning, closed by "…";
    // the PDF, which has no such limit, prints every word of it, in order.
    void longDescriptionCutInTheSheetWholeInThePdf()
    {
        ProgrammeSurExemple poste;
        ProgrammeTest& p = *poste.programme;
        VueFenetre f(*p.fenetre);
        Shell::setOuvreur([](const QString&) {});
        QStringList mots;
        for (int i = 1; i <= 4500; ++i)
            mots << QStringLiteral("mot%1").arg(i, 5, 10, QLatin1Char('0'));
        p.executer(QStringLiteral("UPDATE \"D2\" SET \"Desc\" = '%1' WHERE Ligne = (SELECT MIN(Ligne) FROM \"D2\" WHERE MetreA = '30101')")
                       .arg(mots.join(QLatin1Char(' '))));

        f.M08->trigger();
        const QJsonObject cellules = LecteursClasseur::lireAvecPython(dossierDevis(poste) + QStringLiteral("/Devis.xls"))
                                         .value(QStringLiteral("feuilles")).toArray().at(0).toObject()
                                         .value(QStringLiteral("cellules")).toObject();
        QString coupe;
        for (const QJsonValue& c : cellules) {
            const QString texte = c.toObject().value(QStringLiteral("valeur")).toString();
            if (texte.startsWith(QStringLiteral("mot00001 ")))
                coupe = texte;
        }
        QVERIFY2(coupe.endsWith(QStringLiteral("…")) && coupe.size() <= 32767, qPrintable(coupe.right(20)));

        f.AdvGlowButton13->click();
        QVERIFY(p.dialogs.messages.isEmpty());
        QProcess lecteur;
        lecteur.start(QStringLiteral("pdftotext"), {dossierDevis(poste) + QStringLiteral("/Devis.pdf"), QStringLiteral("-")});
        QVERIFY(lecteur.waitForFinished(60000) && lecteur.exitCode() == 0);
        QStringList lus;
        const QString texte = QString::fromUtf8(lecteur.readAllStandardOutput());
        for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("mot\\d{5}")).globalMatch(texte))
            lus << m.captured();
        QCOMPARE(lus.size(), mots.size());
        QCOMPARE(lus, mots);
    }
};

QTEST_MAIN(TestImprimer)
#include "tst_imprimer.moc"
