#include "excel/FichierClasseur.h"
#include "platform/SqlEngine.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// The files written are read back by readers that share nothing with the program: xlrd for
// ".xls", openpyxl for ".xlsx" (tests/support/lire_classeur.py prints what they find), and
// LibreOffice, which turns the ".xls" into CSV.

using namespace Excel;

namespace {

constexpr Couleur bleu = 0x0000FF, sarcelle = 0x008080, rouge = 0xFF0000, blanc = 0xFFFFFF;
constexpr Couleur marine = 0x000080, vert = 0x008000, jaune = 0xFFFF00;
// No colour of Excel's palette: the writer must give it a slot of its own.
constexpr Couleur ardoise = 0x123456;

Format format(const QString& police, double taille, bool gras, bool italique, Couleur couleur,
              std::optional<Couleur> fond = {}, const QString& nombre = QStringLiteral("General"))
{
    Format f;
    f.police.nom = police;
    f.police.taille = taille;
    f.police.gras = gras;
    f.police.italique = italique;
    f.police.couleur = couleur;
    f.fond = fond;
    f.formatNombre = nombre;
    return f;
}

void poser(Feuille& f, int ligne, int colonne, const QVariant& valeur, const Format& format)
{
    Cellule& c = f.celluleModifiable(ligne, colonne);
    c.valeur = valeur;
    c.format = format;
}

// A quote's printout in small: title, merged lot heading, a text that looks like a formula,
// accents inside and outside Latin-1, amounts with the quote's number format.
Classeur exemple()
{
    Classeur c = Classeur::nouveau();
    Feuille& f = c.feuilles[0];
    f.nom = QStringLiteral("Devis");
    Format titre = format(QStringLiteral("Arial"), 9, true, false, bleu);
    poser(f, 0, 0, QStringLiteral("Désignation des ouvrages"), titre);
    Format lot = format(QStringLiteral("Arial"), 9, true, false, blanc, bleu);
    lot.alignementH = AlignementH::Centre;
    poser(f, 2, 1, QStringLiteral("Lot 03 - Charpente bois"), lot);
    for (int colonne = 2; colonne <= 5; ++colonne)
        poser(f, 2, colonne, QVariant(), lot);
    f.fusions.append({2, 1, 2, 5});
    f.hauteurs.insert(2, 36);
    Format formule = format(QStringLiteral("Arial"), 8, false, true, sarcelle, vert);
    formule.retourALaLigne = true;
    formule.alignementV = AlignementV::Haut;
    poser(f, 3, 0, QStringLiteral("=SOMME(E5:F5)"), formule);
    poser(f, 4, 0, QStringLiteral("Œuvre créée à l'été"), format(QStringLiteral("Arial"), 8, false, false, marine));
    poser(f, 4, 3, 42.0, format(QStringLiteral("Arial"), 8, false, false, ardoise));
    const Format montant = format(QStringLiteral("Arial"), 8, false, false, rouge, jaune, QStringLiteral("# ##0.00"));
    poser(f, 4, 4, 1234.5, montant);
    poser(f, 4, 5, -0.25, montant);
    poser(f, 4, 2, QVariant(), format(QStringLiteral("Arial"), 8, false, false, 0x000000, jaune));
    const double largeurs[] = {50, 8, 12, 10.5, 15, 15};
    for (int colonne = 0; colonne < 6; ++colonne)
        f.largeurs.insert(colonne, largeurs[colonne]);
    f.colonnesMasquees.append(2);
    return c;
}

struct Sortie {
    int code = -1;
    QByteArray sortie, erreurs;
};

Sortie lancer(const QString& programme, const QStringList& arguments, int delai = 120000)
{
    QProcess p;
    p.start(programme, arguments);
    Sortie s;
    if (!p.waitForFinished(delai)) {
        p.kill();
        p.waitForFinished();
        return s;
    }
    s.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.sortie = p.readAllStandardOutput();
    s.erreurs = p.readAllStandardError();
    return s;
}

QJsonObject lireAvecPython(const QString& chemin)
{
    // The system's Python, which the Debian packages python3-xlrd and python3-openpyxl serve,
    // ahead of any other on the PATH.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                              : QStringLiteral("python3");
    const Sortie s = lancer(python,
                            {QStringLiteral(ZAV_SOURCE_DIR "/tests/support/lire_classeur.py"), chemin});
    if (s.code != 0)
        qWarning().noquote() << s.erreurs;
    return QJsonDocument::fromJson(s.sortie).object();
}

void comparerFormat(const Format& a, const Format& b)
{
    QCOMPARE(a.police, b.police);
    QCOMPARE(a.fond, b.fond);
    QCOMPARE(a.alignementH, b.alignementH);
    QCOMPARE(a.alignementV, b.alignementV);
    QCOMPARE(a.retourALaLigne, b.retourALaLigne);
    QCOMPARE(a.formatNombre, b.formatNombre);
    QCOMPARE(a.verrouille, b.verrouille);
    QCOMPARE(a.formuleMasquee, b.formuleMasquee);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(a.bordures[i].style, b.bordures[i].style);
        QCOMPARE(a.bordures[i].epaisseur, b.bordures[i].epaisseur);
        QCOMPARE(a.bordures[i].couleur, b.bordures[i].couleur);
    }
    QCOMPARE(a.style, b.style);
}

}  // namespace

class TstFichierClasseur : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dossier;
    QJsonObject m_xls, m_xlsx;

    QString chemin(const QString& nom) const { return m_dossier.filePath(nom); }
    QJsonObject lu(const QString& genre) const { return genre == QLatin1String("xls") ? m_xls : m_xlsx; }

private slots:
    // Both files written once, each read once by its independent reader.
    void initTestCase()
    {
        QVERIFY(m_dossier.isValid());
        ecrireXls(exemple(), chemin(QStringLiteral("Devis.xls")));
        ecrireXlsx(exemple(), chemin(QStringLiteral("Devis.xlsx")));
        m_xls = lireAvecPython(chemin(QStringLiteral("Devis.xls")));
        m_xlsx = lireAvecPython(chemin(QStringLiteral("Devis.xlsx")));
        QVERIFY2(!m_xls.isEmpty(), "xlrd n'a pas lu le classeur .xls");
        QVERIFY2(!m_xlsx.isEmpty(), "openpyxl n'a pas lu le classeur .xlsx");
    }

    void cellules_data()
    {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QVariant>("valeur");
        QTest::addColumn<double>("taille");
        QTest::addColumn<bool>("gras");
        QTest::addColumn<bool>("italique");
        QTest::addColumn<QString>("couleur");
        QTest::addColumn<QString>("fond");   // "" no fill
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("alignH");

        struct Ligne {
            const char* ref;
            QVariant valeur;
            double taille;
            bool gras, italique;
            const char *couleur, *fond, *format, *alignH;
        };
        const Ligne lignes[] = {
            {"A1", QStringLiteral("Désignation des ouvrages"), 9, true, false, "0000FF", "", "General", "standard"},
            {"B3", QStringLiteral("Lot 03 - Charpente bois"), 9, true, false, "FFFFFF", "0000FF", "General", "centre"},
            {"A4", QStringLiteral("=SOMME(E5:F5)"), 8, false, true, "008080", "008000", "General", "standard"},
            {"A5", QStringLiteral("Œuvre créée à l'été"), 8, false, false, "000080", "", "General", "standard"},
            {"D5", 42.0, 8, false, false, "123456", "", "General", "standard"},
            {"E5", 1234.5, 8, false, false, "FF0000", "FFFF00", "# ##0.00", "standard"},
            {"F5", -0.25, 8, false, false, "FF0000", "FFFF00", "# ##0.00", "standard"},
        };
        for (const char* genre : {"xls", "xlsx"}) {
            for (const Ligne& l : lignes) {
                QTest::addRow("%s %s", genre, l.ref)
                    << QString::fromLatin1(l.ref) << l.valeur << l.taille << l.gras << l.italique
                    << QString::fromLatin1(l.couleur) << QString::fromLatin1(l.fond)
                    << QString::fromLatin1(l.format) << QString::fromLatin1(l.alignH);
            }
        }
    }

    // Values (a text stays a text, never a formula), fonts, colours by the file's own palette,
    // fills, number formats and alignment, as each reader sees them.
    void cellules()
    {
        QFETCH(QString, ref);
        QFETCH(QVariant, valeur);
        QFETCH(double, taille);
        QFETCH(bool, gras);
        QFETCH(bool, italique);
        QFETCH(QString, couleur);
        QFETCH(QString, fond);
        QFETCH(QString, format);
        QFETCH(QString, alignH);
        const QString genre = QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 0);
        const QJsonObject feuille = lu(genre)[QStringLiteral("feuilles")][0].toObject();
        QCOMPARE(feuille[QStringLiteral("nom")].toString(), QStringLiteral("Devis"));
        const QJsonObject c = feuille[QStringLiteral("cellules")][ref].toObject();
        QVERIFY2(!c.isEmpty(), qPrintable(ref));
        QCOMPARE(c[QStringLiteral("valeur")].toVariant(), valeur);
        const QJsonObject police = c[QStringLiteral("police")].toObject();
        QCOMPARE(police[QStringLiteral("nom")].toString(), QStringLiteral("Arial"));
        QCOMPARE(police[QStringLiteral("taille")].toDouble(), taille);
        QCOMPARE(police[QStringLiteral("gras")].toBool(), gras);
        QCOMPARE(police[QStringLiteral("italique")].toBool(), italique);
        QCOMPARE(police[QStringLiteral("couleur")].toString(), couleur);
        QCOMPARE(c[QStringLiteral("fond")].toString(), fond);
        QCOMPARE(c[QStringLiteral("format")].toString(), format);
        QCOMPARE(c[QStringLiteral("alignH")].toString(), alignH);
    }

    void feuille_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::newRow("xls") << QStringLiteral("xls");
        QTest::newRow("xlsx") << QStringLiteral("xlsx");
    }

    // Merges, column widths (in characters), row heights (points), hidden columns, wrapping.
    void feuille()
    {
        QFETCH(QString, genre);
        const QJsonObject f = lu(genre)[QStringLiteral("feuilles")][0].toObject();
        QCOMPARE(f[QStringLiteral("fusions")].toArray(), QJsonArray{QStringLiteral("B3:F3")});
        QCOMPARE(f[QStringLiteral("colonnesMasquees")].toArray(), QJsonArray{QStringLiteral("C")});
        QCOMPARE(f[QStringLiteral("hauteurs")][QStringLiteral("3")].toDouble(), 36.0);
        // libxlsxwriter adds the cell padding to the width it stores: less than a character.
        const double marge = genre == QLatin1String("xls") ? 0 : 1;
        const QJsonObject largeurs = f[QStringLiteral("largeurs")].toObject();
        const std::pair<const char*, double> attendues[] = {{"A", 50}, {"B", 8}, {"D", 10.5}, {"E", 15}, {"F", 15}};
        for (const auto& [colonne, largeur] : attendues) {
            const double l = largeurs[QLatin1String(colonne)].toDouble();
            QVERIFY2(l >= largeur && l <= largeur + marge, qPrintable(QStringLiteral("%1 : %2").arg(colonne).arg(l)));
        }
        const QJsonObject a4 = f[QStringLiteral("cellules")][QStringLiteral("A4")].toObject();
        QCOMPARE(a4[QStringLiteral("retour")].toBool(), true);
        QCOMPARE(a4[QStringLiteral("alignV")].toString(), QStringLiteral("haut"));
        QCOMPARE(lu(genre)[QStringLiteral("feuilles")].toArray().size(), 3);
    }

    // LibreOffice opens the ".xls" as a workbook: its first sheet as CSV holds the texts.
    void libreOffice()
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("LibreOffice (soffice) n'est pas installé");
        QTemporaryDir profil, sortie;
        const Sortie s = lancer(soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profil.path()).toString(),
                                          QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                          QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                                          QStringLiteral("--outdir"), sortie.path(), chemin(QStringLiteral("Devis.xls"))},
                                240000);
        QCOMPARE(s.code, 0);
        QFile csv(sortie.filePath(QStringLiteral("Devis.csv")));
        QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(QString::fromUtf8(s.sortie + s.erreurs)));
        const QStringList lignes = QString::fromUtf8(csv.readAll()).split(u'\n');
        QVERIFY(lignes.size() >= 5);
        QCOMPARE(lignes[0].section(u',', 0, 0), QStringLiteral("Désignation des ouvrages"));
        QCOMPARE(lignes[2].section(u',', 1, 1), QStringLiteral("Lot 03 - Charpente bois"));
        QCOMPARE(lignes[3].section(u',', 0, 0), QStringLiteral("=SOMME(E5:F5)"));
        QCOMPARE(lignes[4].section(u',', 0, 0), QStringLiteral("Œuvre créée à l'été"));
        QCOMPARE(lignes[4].section(u',', 3, 3), QStringLiteral("42"));
    }
};

QTEST_GUILESS_MAIN(TstFichierClasseur)
#include "tst_fichierclasseur.moc"
