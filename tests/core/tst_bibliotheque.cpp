// The price library: its file for the user, batches recorded and removed, the last price of a
// label and unit however they are spelt, prices kept as exact texts, a file that cannot be
// written keeping the batch waiting, the search by words, unit and dates, deletion and the
// CSV export.
#include "Fichiers.h"
#include "platform/EdbQuery.h"
#include "quote/BibliothequePrix.h"

#include <QtTest>

namespace {

const Reprise::Unites kUnites({QStringLiteral("U"), QStringLiteral("ML"), QStringLiteral("M2"), QStringLiteral("ENS")});

PrixBibliotheque prix(const char* libelle, const char* unite, const char* montant, const char* date, const char* devis = "Ecole",
                      const char* lot = "MENUISERIES")
{
    PrixBibliotheque p;
    p.libelle = QString::fromUtf8(libelle);
    p.unite = QString::fromUtf8(unite);
    p.prix = Decimal::lire(QString::fromUtf8(montant)).value();
    p.date = QDateTime::fromString(QString::fromUtf8(date), Qt::ISODate);
    p.devis = QString::fromUtf8(devis);
    p.lot = QString::fromUtf8(lot);
    p.entreprise = QStringLiteral("Dupont");
    return p;
}

QString montant(const std::optional<PrixBibliotheque>& p)
{
    return p ? p->prix.texte(2) + QLatin1Char(' ') + p->devis : QStringLiteral("-");
}

}  // namespace

class TestBibliotheque : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

    QString fichier() const { return m_tmp.filePath(QStringLiteral("b/prix.sqlite")); }

private Q_SLOTS:
    void init() { QFile::remove(fichier()); }

    void fichierUtilisateur()
    {
        const QByteArray avant = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_tmp.filePath(QStringLiteral("donnees")).toUtf8());
        QCOMPARE(BibliothequePrix::fichierUtilisateur(), m_tmp.filePath(QStringLiteral("donnees/vir-udorararir/prix.sqlite")));
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(BibliothequePrix::fichierUtilisateur(), QDir::homePath() + QStringLiteral("/.local/share/vir-udorararir/prix.sqlite"));
        if (!avant.isNull())
            qputenv("XDG_DATA_HOME", avant);
    }

    // The last price: the most recent of the same label and unit, however spelt; a batch
    // removed (its command undone) is forgotten, written again (redone) is back.
    void dernierPrix_data()
    {
        QTest::addColumn<QString>("libelle");
        QTest::addColumn<QString>("unite");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("tel quel") << "Porte isoplane 83 x 204" << "U" << "412.00 Collège";
        QTest::newRow("casse, accents, blancs") << "  PORTE   isoplane 83 x 204 " << "u" << "412.00 Collège";
        QTest::newRow("autre unité") << "Porte isoplane 83 x 204" << "ENS" << "-";
        QTest::newRow("autre libellé") << "Porte isoplane 93 x 204" << "U" << "-";
        QTest::newRow("accents du libellé") << "Plinthe chêne" << "ML" << "8.35 Ecole";
        QTest::newRow("sans accents") << "plinthe chene" << "ml" << "8.35 Ecole";
    }

    void dernierPrix()
    {
        QFETCH(QString, libelle);
        QFETCH(QString, unite);
        QFETCH(QString, attendu);
        BibliothequePrix b(fichier(), kUnites);
        b.noter({prix("Porte isoplane 83 x 204", "U", "398.5", "2026-10-01T09:00:00Z"),
                 prix("Plinthe chêne", "ML", "8.345", "2026-10-01T09:00:00Z")});
        const auto recent = b.noter({prix("Porte Isoplane 83 x 204", "u", "412", "2026-12-15T17:00:00Z", "Collège")});
        QCOMPARE(b.enAttente(), 0);
        QCOMPARE(montant(b.dernierPrix(libelle, unite)), attendu);
        b.retirer(recent);
        QCOMPARE(b.enAttente(), 0);
        if (attendu.endsWith(QLatin1String("Collège")))
            QCOMPARE(montant(b.dernierPrix(libelle, unite)), QStringLiteral("398.50 Ecole"));
        b.remettre(recent);
        // Another connection sees what the file holds.
        BibliothequePrix relue(fichier(), kUnites);
        QCOMPARE(montant(relue.dernierPrix(libelle, unite)), attendu);
        QCOMPARE(relue.nombre(), 3);
    }

    // Prices kept as the exact texts of two decimals, half away from zero.
    void prixExacts()
    {
        BibliothequePrix b(fichier(), kUnites);
        b.noter({prix("A", "U", "0.125", "2026-12-01T10:00:00Z"), prix("B", "U", "-2.675", "2026-12-01T10:00:00Z"),
                 prix("C", "U", "99999999.995", "2026-12-01T10:00:00Z")});
        SqlConnection c;
        c.open(fichier(), false);
        EdbQuery q;
        q.setConnection(&c);
        q.setSql(QStringLiteral("SELECT typeof(Prix) || ' ' || Prix FROM Prix ORDER BY Libelle"));
        q.open();
        QStringList l;
        for (int r = 0; r < q.recordCount(); ++r)
            l << q.valueAt(r, 0).toString();
        QCOMPARE(l, QStringList({"text 0.13", "text -2.68", "text 100000000.00"}));
    }

    // A file that cannot be written: the batch waits, the reason is said; written at the
    // next attempt once it can be, and known meanwhile as the last price.
    void ecritureDifferee()
    {
        // A file where the library's folder should be.
        QVERIFY(ecrireFichier(m_tmp.filePath(QStringLiteral("bloque")), "x"));
        const QString chemin = m_tmp.filePath(QStringLiteral("bloque/prix.sqlite"));
        BibliothequePrix b(chemin, kUnites);
        const auto e = b.noter({prix("Porte", "U", "10", "2026-12-01T10:00:00Z"), prix("Seuil", "ML", "4", "2026-12-01T10:00:00Z")});
        QVERIFY(e);
        QCOMPARE(b.enAttente(), 2);
        QVERIFY2(b.erreur().startsWith(QStringLiteral("La bibliothèque de prix (")), qPrintable(b.erreur()));
        QCOMPARE(montant(b.dernierPrix(QStringLiteral("porte"), QStringLiteral("U"))), QStringLiteral("10.00 Ecole"));
        QVERIFY(!b.ecrireEnAttente());
        QVERIFY(QFile::remove(m_tmp.filePath(QStringLiteral("bloque"))));
        QVERIFY(b.ecrireEnAttente());
        QCOMPARE(b.enAttente(), 0);
        QVERIFY(b.erreur().isEmpty());
        QCOMPARE(BibliothequePrix(chemin, kUnites).nombre(), 2);
        // Removed while it could not be written either: nothing of it is ever written.
        BibliothequePrix c(m_tmp.filePath(QStringLiteral("autre/prix.sqlite")), kUnites);
        QVERIFY(ecrireFichier(m_tmp.filePath(QStringLiteral("autre")), "x"));
        const auto f = c.noter({prix("Porte", "U", "10", "2026-12-01T10:00:00Z")});
        c.retirer(f);
        QVERIFY(QFile::remove(m_tmp.filePath(QStringLiteral("autre"))));
        QVERIFY(c.ecrireEnAttente());
        QCOMPARE(c.nombre(), 0);
    }

    void chercher_data()
    {
        QTest::addColumn<QString>("mots");
        QTest::addColumn<QString>("unite");
        QTest::addColumn<QString>("depuis");
        QTest::addColumn<QString>("jusqua");
        QTest::addColumn<QString>("attendus");   // the labels, newest first
        QTest::newRow("tout") << "" << "" << "" << "" << "Porte coupe-feu|Plinthe chêne|Porte isoplane|Bloc-porte";
        QTest::newRow("un mot") << "porte" << "" << "" << "" << "Porte coupe-feu|Porte isoplane|Bloc-porte";
        QTest::newRow("début de mot, accents") << "CHE" << "" << "" << "" << "Plinthe chêne";
        QTest::newRow("deux mots") << "porte iso" << "" << "" << "" << "Porte isoplane";
        QTest::newRow("guillemets et opérateurs tapés") << "\"porte OR" << "" << "" << "" << "";
        QTest::newRow("guillemet tapé") << "\"porte" << "" << "" << "" << "Porte coupe-feu|Porte isoplane|Bloc-porte";
        QTest::newRow("unité") << "" << "u" << "" << "" << "Porte coupe-feu|Porte isoplane";
        QTest::newRow("dates") << "" << "" << "2026-10-01" << "2026-11-30" << "Plinthe chêne|Porte isoplane";
        QTest::newRow("mot et date") << "porte" << "" << "2026-11-01" << "" << "Porte coupe-feu";
    }

    void chercher()
    {
        QFETCH(QString, mots);
        QFETCH(QString, unite);
        QFETCH(QString, depuis);
        QFETCH(QString, jusqua);
        QFETCH(QString, attendus);
        BibliothequePrix b(fichier(), kUnites);
        b.noter({prix("Bloc-porte", "ENS", "900", "2026-09-20T12:00:00Z"), prix("Porte isoplane", "U", "400", "2026-10-02T12:00:00Z")});
        b.noter({prix("Plinthe chêne", "ML", "8", "2026-11-30T12:00:00Z"), prix("Porte coupe-feu", "U", "700", "2026-12-10T12:00:00Z")});
        BibliothequePrix::Recherche r;
        r.mots = mots;
        r.unite = unite;
        r.depuis = QDate::fromString(depuis, Qt::ISODate);
        r.jusqua = QDate::fromString(jusqua, Qt::ISODate);
        QStringList l;
        for (const PrixBibliotheque& p : b.chercher(r))
            l << p.libelle;
        QCOMPARE(l.join(QLatin1Char('|')), attendus);
    }

    // As a source: the most recent prices of each label and unit, however many it holds.
    void commeSource()
    {
        BibliothequePrix b(fichier(), kUnites);
        QList<PrixBibliotheque> l;
        for (int i = 1; i <= 40; ++i)
            l << prix("Porte isoplane", "U", qPrintable(QString::number(i)), qPrintable(QStringLiteral("2026-10-01T12:%1:00Z").arg(i, 2, 10, QLatin1Char('0'))));
        l << prix("Seuil", "ML", "4", "2026-10-01T12:00:00Z");
        b.noter(l);
        Reprise::Article a;
        a.libelle = QStringLiteral("PORTE isoplane");
        a.unite = QStringLiteral("U");
        const Reprise::Source s = Reprise::lireBibliotheque(b, {a});
        QStringList prixLus;
        for (const Reprise::Candidat& c : s.articles)
            prixLus << c.prix.texte(0);
        QCOMPARE(prixLus, QStringList({"40", "39", "38", "37", "36", "35", "34", "33", "32", "31"}));
        const QList<Reprise::Correspondance> c = Reprise::apparier({a}, s);
        QCOMPARE(c.size(), 1);
        QCOMPARE(c.first().prix().texte(2), QStringLiteral("40.00"));
        QCOMPARE(c.first().propositions.size(), 10);
    }

    // Deleted records are found neither by the search nor as the last price.
    void supprimer()
    {
        BibliothequePrix b(fichier(), kUnites);
        b.noter({prix("Porte isoplane", "U", "400", "2026-10-02T12:00:00Z"), prix("Porte isoplane", "U", "450", "2026-11-02T12:00:00Z")});
        BibliothequePrix::Recherche r;
        r.mots = QStringLiteral("porte");
        const QList<PrixBibliotheque> l = b.chercher(r);
        QCOMPARE(l.size(), 2);
        b.supprimer({l.first().id});
        QCOMPARE(b.chercher(r).size(), 1);
        QCOMPARE(montant(b.dernierPrix(QStringLiteral("Porte isoplane"), QStringLiteral("U"))), QStringLiteral("400.00 Ecole"));
    }

    // The export, byte for byte: fields with ";" or quotes quoted, decimal comma, dates in
    // local time (the test runs in UTC or elsewhere: the date written here is mid-day).
    void exporterCsv()
    {
        QList<PrixBibliotheque> l = {prix("Porte \"isoplane\"; 83", "U", "412", "2026-12-15T12:00:00Z", "14 0010_3_MENUISERIES"),
                                     prix("Plinthe chêne", "ML", "8.35", "2026-10-01T12:00:00Z")};
        const QString chemin = m_tmp.filePath(QStringLiteral("export.csv"));
        QVERIFY(BibliothequePrix::exporterCsv(chemin, l));
        QCOMPARE(lireFichier(chemin),
                 QByteArray("\xEF\xBB\xBFLibell\xC3\xA9;Unit\xC3\xA9;Prix;Date;Devis;Lot;Entreprise\r\n"
                            "\"Porte \"\"isoplane\"\"; 83\";U;412,00;15/12/2026;14 0010_3_MENUISERIES;MENUISERIES;Dupont\r\n"
                            "Plinthe ch\xC3\xAAne;ML;8,35;01/10/2026;Ecole;MENUISERIES;Dupont\r\n"));
        QVERIFY(!BibliothequePrix::exporterCsv(m_tmp.filePath(QStringLiteral("absent/export.csv")), l));
    }

    void texteDernierPrix()
    {
        QCOMPARE(::texteDernierPrix(prix("X", "U", "31.2", "2026-12-15T12:00:00Z", "14 0010_3_CHARPENTE BOIS", "CHARPENTE BOIS")),
                 QStringLiteral("Dernier prix : 31,20 € — 14 0010 CHARPENTE BOIS, 15/12/2026"));
    }
};

QTEST_GUILESS_MAIN(TestBibliotheque)
#include "tst_bibliotheque.moc"
