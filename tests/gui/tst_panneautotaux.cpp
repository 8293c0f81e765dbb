// The totals panel under the grid: the stored amounts of the total rows, after pricing from
// the keyboard and after a variant was added, read again by SQLite and written by the test;
// and every label of the panel and of the status bar shown whole, at two scales.
#include "ActionsTest.h"
#include "ProgrammeTest.h"
#include "TestInstall.h"
#include "app/EditionMontant.h"
#include "platform/SqlEngine.h"

#include <QProcess>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>
#include <optional>

namespace {

// "-1234567.50" as the user's locale writes it: thousands grouped, its decimal mark.
QString enLocale(QString fixe)
{
    const QLocale l;
    QString signe;
    if (fixe.startsWith(QLatin1Char('-'))) {
        signe = l.negativeSign();
        fixe.remove(0, 1);
    }
    const qsizetype point = fixe.indexOf(QLatin1Char('.'));
    QString entier = fixe.left(point);
    for (qsizetype i = entier.size() - 3; i > 0; i -= 3)
        entier.insert(i, l.groupSeparator());
    return signe + entier + l.decimalPoint() + fixe.mid(point + 1);
}

// Cents as "-1234.50"; nullopt (no amount) as "-", as the panel shows it.
QString texteCentimes(const std::optional<qint64>& c)
{
    if (!c)
        return QStringLiteral("-");
    const qint64 a = qAbs(*c);
    return enLocale(QStringLiteral("%1%2.%3").arg(*c < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0')));
}

// One row of the panel as the stored total rows say it: the variant header's label (or the
// total's), then HT, TVA, TTC of each category and of all (those added here in cents).
struct LigneAttendue {
    QString libelle;
    QStringList montants;   // HT0 TVA0 TTC0 HT1 ... TTC2 HT TVA TTC
};

QList<LigneAttendue> lignesAttendues(const QString& fichierTable)
{
    SqlConnection c;
    c.open(fichierTable, false);
    EdbQuery q;
    q.setConnection(&c);
    const char* const colonnes[10] = {"HTN1", "TVAN1", "TTCN1", "HTR1", "TVAR1", "TTCR1", "HTE1", "TVAE1", "TTCE1", "T1"};
    QStringList cents;
    for (const char* col : colonnes)
        cents << QStringLiteral("CAST(ROUND(%1 * 100) AS INTEGER) AS C_%1").arg(QLatin1String(col));
    q.setSql(QStringLiteral("SELECT %1, (SELECT V.Libelle FROM D2 AS V WHERE V.Ref = 'V' AND V.Lot = T.Lot) AS Entete, "
                            "T.Libelle FROM D2 AS T WHERE T.Ref IN ('T', 'v') ORDER BY T.Ligne")
                 .arg(cents.join(QLatin1String(", "))));
    q.open();
    QList<LigneAttendue> lignes;
    for (q.first(); !q.eof(); q.next()) {
        LigneAttendue l;
        l.libelle = q.value(QStringLiteral("Entete")).isNull() ? q.text(QStringLiteral("Libelle")) : q.text(QStringLiteral("Entete"));
        std::optional<qint64> v[10];
        for (int i = 0; i < 10; ++i) {
            const QVariant x = q.value(QStringLiteral("C_") + QLatin1String(colonnes[i]));
            if (!x.isNull())
                v[i] = x.toLongLong();
        }
        for (int i = 0; i < 9; ++i)
            l.montants << texteCentimes(v[i]);
        const auto somme = [&](int debut) -> std::optional<qint64> {
            if (!v[debut] || !v[debut + 3] || !v[debut + 6])
                return std::nullopt;
            return *v[debut] + *v[debut + 3] + *v[debut + 6];
        };
        l.montants << texteCentimes(v[9]) << texteCentimes(somme(1)) << texteCentimes(somme(2));
        lignes << l;
    }
    return lignes;
}

// Every row of the panel against the total rows of the table file.
void comparerAuxLignesDeTotal(ProgrammeTest& p, const QString& fichierTable)
{
    const QList<LigneAttendue> attendues = lignesAttendues(fichierTable);
    QVERIFY(!attendues.isEmpty());
    for (int i = 0; i < attendues.size(); ++i) {
        // The name whole, however long.
        QCOMPARE(p.totaux(QStringLiteral("TotauxLibelle%1").arg(i)), attendues.at(i).libelle);
        QStringList lus;
        for (const QString& c : {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QString()})
            for (const char* m : {"HT", "TVA", "TTC"})
                lus << p.totaux(QStringLiteral("Totaux%1_%2%3").arg(i).arg(QLatin1String(m), c));
        QCOMPARE(lus, attendues.at(i).montants);
    }
    QCOMPARE(p.totaux(QStringLiteral("TotauxLibelle%1").arg(attendues.size())), QStringLiteral("<absent>"));
}

// Every label of the totals panel and of the status bar shown whole: the text, at the
// label's font, within the label's geometry (for a wrapped name, the height its lines need at
// the label's width, and its longest word within that width); and the label itself not cut
// by the panel's view or another container.
void verifierEtiquettesEntieres(TFormMain& fenetre)
{
    const VueFenetre f(fenetre);
    QList<QLabel*> etiquettes = f.Totaux->findChildren<QLabel*>() + fenetre.statusBar()->findChildren<QLabel*>();
    QVERIFY(etiquettes.size() >= 3);
    for (const QLabel* l : std::as_const(etiquettes)) {
        const QString quoi = QStringLiteral("%1 « %2 », %3 × %4 à (%5, %6) : ")
                                 .arg(l->objectName(), l->text())
                                 .arg(l->width())
                                 .arg(l->height())
                                 .arg(l->x())
                                 .arg(l->y());
        QVERIFY2(l->isVisible(), qPrintable(quoi + QStringLiteral("cachée")));
        if (l->wordWrap()) {
            const int hauteur = l->heightForWidth(l->width());
            QVERIFY2(hauteur <= l->height(), qPrintable(quoi + QString::number(hauteur) + QStringLiteral(" de haut voulus")));
            for (const QString& mot : l->text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const int largeur = l->fontMetrics().horizontalAdvance(mot);
                QVERIFY2(largeur <= l->contentsRect().width(), qPrintable(quoi + QStringLiteral("« %1 » a %2 de large").arg(mot).arg(largeur)));
            }
        } else {
            const QSize voulue = l->sizeHint();
            QVERIFY2(voulue.width() <= l->width() && voulue.height() <= l->height(),
                     qPrintable(quoi + QStringLiteral("%1 × %2 voulus").arg(voulue.width()).arg(voulue.height())));
        }
        QVERIFY2(l->visibleRegion() == QRegion(l->rect()), qPrintable(quoi + QStringLiteral("coupée par son conteneur")));
    }
}

// The scale the test runs at, as QT_SCALE_FACTOR sets it (1 without it).
qreal echelle()
{
    bool ok = false;
    const qreal e = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok ? e : 1;
}

void saisirPrix(const VueFenetre& f, const QString& prix)
{
    QTest::keyClick(f.DBGrid1, Qt::Key_Space);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.AdvEdit4));
    QTest::keyClicks(f.AdvEdit4, prix);
    QTest::keyClick(f.AdvEdit4, Qt::Key_Return);
}

}  // namespace

class TestPanneauTotaux : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }

    // One article of each VAT category priced from the keyboard: the panel follows.
    void followsThePricing()
    {
        InstallationExemple inst;
        const QString table = inst.dossier() + QStringLiteral("/D2.EDBTbl");
        ProgrammeTest p;
        VueFenetre f(*p.fenetre);
        f.fenetre.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.fenetre));
        QVERIFY(f.Totaux->isVisible());
        QCOMPARE(p.totaux(QStringLiteral("TotauxArticles")), QStringLiteral("0 / 51 articles chiffrés"));
        QCOMPARE(p.totaux(QStringLiteral("TotauxCategorie0")), QStringLiteral("Neuf 20 %"));
        QCOMPARE(p.totaux(QStringLiteral("TotauxCategorie1")), QStringLiteral("Rénovation 10 %"));
        QCOMPARE(p.totaux(QStringLiteral("TotauxCategorie2")), QStringLiteral("Rénovation énergétique 5,5 %"));
        QCOMPARE(p.totaux(QStringLiteral("TotauxGeneral")), QStringLiteral("Total"));
        comparerAuxLignesDeTotal(p, table);

        const QStringList prix = {QStringLiteral("1234,56"), QStringLiteral("87,5"), QStringLiteral("3,33")};
        for (int categorie = 0; categorie < 3; ++categorie) {
            p.grille().moveTo(p.rangee([&](int r) {
                return !p.champ(r, "Unite").isNull() && p.champ(r, "TauxTVA").toInt() == categorie;
            }));
            saisirPrix(f, prix.at(categorie));
            QCOMPARE(p.totaux(QStringLiteral("TotauxArticles")), QStringLiteral("%1 / 51 articles chiffrés").arg(categorie + 1));
            comparerAuxLignesDeTotal(p, table);
        }
        QVERIFY(p.dialogs.messages.isEmpty());
        QCOMPARE(p.totaux(QStringLiteral("TotauxLibelle0")), QStringLiteral("TOTAL LOT 3 - CHARPENTE BOIS"));
        QVERIFY(p.totaux(QStringLiteral("Totaux0_HT")) != QStringLiteral("0,00"));
    }

    // A variant written straight in the table, then the totals recalculated.
    void showsANewVariant()
    {
        InstallationExemple inst;
        const QString table = inst.dossier() + QStringLiteral("/D2.EDBTbl");
        ProgrammeTest p;
        const QString commun = QStringLiteral("Verif, Retenue, QModif, Lot) VALUES ((SELECT MAX(Ligne) + 1 FROM D2), ");
        p.executer(QStringLiteral("INSERT INTO D2 (Ligne, Code, Libelle, Ref, ") + commun
                   + QStringLiteral("'RORUZO', 'VARIANTE : Escalier en chêne', 'V', 0, 0, 0, 3.02)"));
        p.executer(QStringLiteral("INSERT INTO D2 (Ligne, Code, Libelle, Ref, Unite, Q, P1, T1, MetreA, TauxTVA, TVA, ") + commun
                   + QStringLiteral("'3.V2.1', 'Escalier quart tournant', 'A', 'U', 2, 1500.25, 3000.5, '3V0201', 1, 10, 0, 0, 0, 3.02)"));
        p.executer(QStringLiteral("INSERT INTO D2 (Ligne, Code, Libelle, Ref, ") + commun
                   + QStringLiteral("'RORUZO', 'Total variante', 'v', 0, 0, 0, 3.02)"));
        QCOMPARE(p.totaux(QStringLiteral("TotauxLibelle2")), QStringLiteral("<absent>"));
        p.devis().Recalcul();

        QCOMPARE(p.totaux(QStringLiteral("TotauxArticles")), QStringLiteral("1 / 52 articles chiffrés"));
        QCOMPARE(p.totaux(QStringLiteral("TotauxLibelle2")), QStringLiteral("VARIANTE : Escalier en chêne"));
        const QString milliers = QLocale().groupSeparator();
        QCOMPARE(p.totaux(QStringLiteral("Totaux2_HT1")), QStringLiteral("3") + milliers + QStringLiteral("000,50"));
        QCOMPARE(p.totaux(QStringLiteral("Totaux2_TVA1")), QStringLiteral("300,05"));
        QCOMPARE(p.totaux(QStringLiteral("Totaux2_TTC")), QStringLiteral("3") + milliers + QStringLiteral("300,55"));
        comparerAuxLignesDeTotal(p, table);
        QVERIFY(p.dialogs.messages.isEmpty());
    }

    // At a 1366 × 768 window, no label of the panel or of the status bar is cut: without a
    // quote, on the sample quote, and on one whose lot and variant have long names (near the
    // column's 100 characters) and whose totals run to millions; the sample also at the
    // window's first size. The same at twice the scale: see atScaleFactorTwo.
    void labelsShownWhole_data()
    {
        QTest::addColumn<QString>("devis");
        QTest::addColumn<QSize>("taille");
        const QSize ecranCourant(1366, 768), premiere(1008, 730);
        QTest::newRow("sans devis") << QString() << ecranCourant;
        QTest::newRow("exemple") << QStringLiteral("exemple") << ecranCourant;
        QTest::newRow("noms longs, millions") << QStringLiteral("longs") << ecranCourant;
        QTest::newRow("exemple, première taille") << QStringLiteral("exemple") << premiere;
    }
    void labelsShownWhole()
    {
        QFETCH(QString, devis);
        QFETCH(QSize, taille);
        std::optional<TestInstall> sansDevis;
        std::optional<InstallationExemple> exemple;
        if (devis.isEmpty()) {
            sansDevis.emplace();
            sansDevis->identifier();
        } else {
            exemple.emplace();
        }
        ProgrammeTest p;
        QVERIFY(p.demarre);
        p.fenetre->resize(taille);
        if (devis == QLatin1String("longs")) {
            p.executer(QStringLiteral("UPDATE D2 SET Libelle = 'TOTAL LOT 3 - CHARPENTE BOIS, COUVERTURE, ZINGUERIE ET BARDAGES "
                                      "DES FAÇADES NORD ET SUD' WHERE Ref = 'T'"));
            p.executer(QStringLiteral("UPDATE D2 SET Libelle = 'VARIANTE : Bardage en mélèze des Alpes à claire-voie, lames "
                                      "rabotées de 27 mm posées verticalement' WHERE Ref = 'V'"));
            p.executer(QStringLiteral("UPDATE D2 SET P1 = 1234.56, T1 = PRODUIT(Q, 1234.56, 2) WHERE Ref = 'A' AND Unite IS NOT NULL"));
            p.devis().Recalcul();
        }
        QTRY_COMPARE(p.fenetre->size(), taille);
        QTest::qWait(50);   // the layouts that the new totals asked for
        QCOMPARE(p.fenetre->devicePixelRatio(), echelle());

        if (devis.isEmpty()) {
            QCOMPARE(p.totaux(QStringLiteral("TotauxArticles")), QStringLiteral("Aucun devis ouvert"));
        } else {
            comparerAuxLignesDeTotal(p, exemple->dossier() + QStringLiteral("/D2.EDBTbl"));
            if (QTest::currentTestFailed())
                return;
            if (devis == QLatin1String("longs"))
                QVERIFY2(p.totaux(QStringLiteral("Totaux0_TTC")).count(QLocale().groupSeparator()) == 2, qPrintable(p.totaux(QStringLiteral("Totaux0_TTC"))));
        }
        verifierEtiquettesEntieres(*p.fenetre);
    }

    // The same cases with QT_SCALE_FACTOR=2, which a running program cannot change: in a
    // second run of this test program.
    void atScaleFactorTwo()
    {
        if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
            QSKIP("already run at a scale of its own");
        QProcess enfant;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        enfant.setProcessEnvironment(env);
        enfant.setProcessChannelMode(QProcess::MergedChannels);
        enfant.start(QCoreApplication::applicationFilePath(), {QStringLiteral("labelsShownWhole")});
        QVERIFY(enfant.waitForFinished(240000));
        const QByteArray sortie = enfant.readAll();
        QVERIFY2(enfant.exitStatus() == QProcess::NormalExit && enfant.exitCode() == 0, sortie.constData());
        QVERIFY2(sortie.contains("PASS   : TestPanneauTotaux::labelsShownWhole(") && sortie.contains(" passed, 0 failed"),
                 sortie.constData());
    }
};

QTEST_MAIN(TestPanneauTotaux)
#include "tst_panneautotaux.moc"
