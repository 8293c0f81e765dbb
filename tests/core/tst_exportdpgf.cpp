// "Enregistrer la DPGF chiffrée" on a quote imported from a tender: from a CSV the prices go
// back into the source's own lines (checked against the literal file expected, byte for
// byte), the quantities changed with them, the articles of the contractor after the table;
// from a workbook (.xlsx, .ods, .xls written by LibreOffice) every price lands in its cell,
// every other cell stays as it was (openpyxl, xlrd) and LibreOffice opening the file shows
// the totals computed from the new prices. "Enregistrer le devis" does the same on an
// imported quote; a failed write leaves the previous file; the devis tool's exporter.
#include "DevisAttache.h"
#include "DossierProtege.h"
#include "LecteursClasseur.h"
#include "Processus.h"
#include "dpgf/ExportDpgf.h"
#include "dpgf/ReportDpgf.h"
#include "exchange/Echange.h"
#include "quote/AjoutArticle.h"
#include "quote/ChangementQuantitePrix.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QString python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

QString ecrire(const QString& disposition, const QString& chemin)
{
    QDir().mkpath(QFileInfo(chemin).path());
    const Sortie s = lancer(python(), {QStringLiteral(ZAV_SOURCE_DIR "/tests/support/ecrire_dpgf.py"), disposition, chemin}, 120000);
    return s.code == 0 ? chemin : QString();
}

QByteArray lire(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Prices (and a quantity) as the quick pricing bar writes them.
void chiffrer(DevisAttache& da, const QString& code, const char* prix, const char* quantite)
{
    const LigneSelectionnee article = da.selectionner(QStringLiteral("Code = '%1' AND Ref = 'A'").arg(code));
    QVERIFY(validerQuantitePrix(*da.dc, article, *Decimal::lire(QString::fromLatin1(prix)), *Decimal::lire(QString::fromLatin1(quantite))));
}

// The price (and quantity) of the first article whose label starts with `libelle`.
void chiffrerLibelle(DevisAttache& da, const QString& libelle, const QString& prix, const QString& quantite)
{
    QString motif = libelle;
    const LigneSelectionnee article = da.selectionner(QStringLiteral("Ref = 'A' AND Libelle LIKE '%1%'").arg(motif.replace(u'\'', QStringLiteral("''"))));
    QVERIFY(validerQuantitePrix(*da.dc, article, *Decimal::lire(prix), *Decimal::lire(quantite)));
}

QJsonObject feuille(const QJsonObject& classeur, const QString& nom)
{
    for (const QJsonValue v : classeur.value(QStringLiteral("feuilles")).toArray()) {
        if (v.toObject().value(QStringLiteral("nom")).toString() == nom)
            return v.toObject();
    }
    return QJsonObject();
}

// The cells of a sheet saved by LibreOffice as CSV, raw values: "H21" -> "10493.24355".
QHash<QString, QString> cellulesCsv(const QString& chemin)
{
    QHash<QString, QString> cellules;
    const QStringList lignes = QString::fromUtf8(lire(chemin)).split(u'\n');
    for (qsizetype l = 0; l < lignes.size(); ++l) {
        const QStringList champs = lignes.at(l).trimmed().split(u',');
        for (qsizetype c = 0; c < champs.size(); ++c)
            cellules.insert(QString(QChar(u'A' + int(c))) + QString::number(l + 1), champs.at(c));
    }
    return cellules;
}

// What LibreOffice shows, opening the file with a profile of its own and without being asked
// to compute anything: every sheet, one CSV each ("<name>-<sheet>.csv").
QHash<QString, QString> afficheParLibreOffice(const QString& fichier, const QString& nomFeuille)
{
    const QString dossier = QFileInfo(fichier).path() + QStringLiteral("/affiche");
    LecteursClasseur::convertir(fichier, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false,false,-1"),
                                dossier);
    return cellulesCsv(dossier + u'/' + QFileInfo(fichier).completeBaseName() + u'-' + nomFeuille + QStringLiteral(".csv"));
}

// A raw value of LibreOffice rounded to the cent, half away from zero.
QString auCentime(const QString& brut)
{
    const std::optional<Decimal> d = Decimal::lire(brut);
    return d ? d->arrondi(2).texte(2) : QStringLiteral("illisible : ") + brut;
}

QString totalDuDevis(DevisAttache& da, const char* ref)
{
    std::unique_ptr<EdbQuery> q =
        da.dc->requete(QStringLiteral("SELECT T1 FROM %1 WHERE Ref = '%2'").arg(quoteIdentifier(da.dc->Dir.Devis().table), QLatin1String(ref)));
    q->open();
    return Decimal::depuisDouble(q->valueAt(0, 0).toDouble())->arrondi(2).texte(2);
}

}  // namespace

class TestExportDpgf : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_odsComplet;   // the workbook "complet" as LibreOffice saves it, values stored

private slots:
    // The CSV of the tender in Windows-1252, ';' and decimal commas: every other byte kept.
    void csvChiffre()
    {
        const QString source = ecrire(QStringLiteral("csv-pointvirgule-1252"), m_tmp.filePath(QStringLiteral("mairie.csv")));
        QVERIFY(!source.isEmpty());
        DevisAttache da;
        QCOMPARE(Dpgf::importer(*da.dc, source, {}, false).issue, Dpgf::Resultat::Issue::Importe);
        TEchange echange(*da.dc);
        QVERIFY(echange.devisImporte());
        chiffrer(da, QStringLiteral("1.1"), "12.34", "1234.5");
        chiffrer(da, QStringLiteral("1.2"), "1000", "2");
        // An article of the contractor, put in the place of 1.2 (which moves down).
        const LigneSelectionnee place = da.selectionner(QStringLiteral("Code = '1.2' AND Ref = 'A'"));
        SaisieArticle saisie = saisieArticleExemple();
        saisie.libelle = QStringLiteral("Évacuation ; benne");
        da.dialogs.questionAnswers.enqueue(true);   // "Voulez-vous ajouter l'article … ?"
        QVERIFY(validerAjout(*da.dc, place, saisie, false));

        const QString sortie = m_tmp.filePath(QStringLiteral("REPONSES/mairie - ACME.csv"));
        const Dpgf::Bilan bilan = Dpgf::exporter(*da.dc, sortie);
        QCOMPARE(bilan.fichier, sortie);
        QCOMPARE(bilan.prix, 2);
        QCOMPARE(bilan.ajoutes, 1);
        QCOMPARE(bilan.quantites, QStringList());
        const QByteArray attendu = QByteArray("R\xE9habilitation de la mairie\r\n"
                                              "\r\n"
                                              "Code;Libell\xE9;Unit\xE9;Qt\xE9;PU HT;Prix total\r\n"
                                              "1;D\xC9MOLITION;;;;\r\n"
                                              "1.1;D\xE9pose de cloisons;m\xB2;1 234,5;12,34;15233,73\r\n"
                                              ";Compris \xE9vacuation en d\xE9" "charge agr\xE9\xE9" "e;;;;\r\n"
                                              "1.2;\x8C" "uvre \xE0 fa\xE7on;ens;2,00;1000,00;2000,00\r\n"
                                              ";Total HT;;;;\r\n"
                                              "\r\n"
                                              "Articles ajout\xE9s\r\n"
                                              "Apr\xE8s l'article;Code;D\xE9signation;Unit\xE9;Quantit\xE9;P.U. HT;Montant HT\r\n");
        const QByteArray ecrit = lire(sortie);
        QCOMPARE(ecrit.left(attendu.size()), attendu);
        // The added article's own code is the program's to choose.
        const QByteArray ajout = ecrit.mid(attendu.size());
        QVERIFY2(QRegularExpression(QStringLiteral("^1\\.1;[^;\"]*;\"\u00C9vacuation ; benne\";U;2,00;10,00;20,00\r\n$"))
                     .match(QString::fromLatin1(ajout))
                     .hasMatch(),
                 ajout.constData());
        QVERIFY(bilan.messages().join(u'\n').contains(QStringLiteral("Articles ajoutés")));
    }

    // On an imported quote "Enregistrer le devis" writes the priced spreadsheet, after the
    // question on unpriced articles; a failed write leaves the previous file whole.
    void enregistrerLeDevis()
    {
        const QString source = ecrire(QStringLiteral("csv-virgule-bom"), m_tmp.filePath(QStringLiteral("ecole.csv")));
        DevisAttache da;
        QCOMPARE(Dpgf::importer(*da.dc, source, {}, false).issue, Dpgf::Resultat::Issue::Importe);
        chiffrer(da, QStringLiteral("1.1"), "20", "1234.5");
        TEchange echange(*da.dc);
        const QString sortie = echange.cheminDpgfChiffree(QStringLiteral("ACME / Fils"));
        QCOMPARE(QFileInfo(sortie).fileName(), QStringLiteral("ecole - ACME _ Fils.csv"));

        da.dialogs.questionAnswers.enqueue(false);   // "1 article(s) ne sont pas chiffrés…": No
        QVERIFY(!echange.emballerReponse(QStringLiteral("ACME / Fils")));
        QVERIFY(!QFile::exists(sortie));
        QVERIFY(echange.premierNonChiffre.has_value());

        da.dialogs.questionAnswers.enqueue(true);
        QVERIFY(echange.emballerReponse(QStringLiteral("ACME / Fils")));
        QCOMPARE(echange.derniereReponse, sortie);
        const QByteArray premier = lire(sortie);
        QVERIFY(premier.startsWith("\xEF\xBB\xBF"));
        QVERIFY2(premier.contains("1.1,Dépose de cloisons,m²,1 234.5,20.00,24690.00\r\n"), premier.constData());
        QVERIFY(da.dialogs.texts(TestDialogs::Kind::Information).last().contains(QStringLiteral("1 article(s) sans prix")));

        chiffrer(da, QStringLiteral("1.2"), "5", "1");
        {
            DossierProtege protege(QFileInfo(sortie).absolutePath());
            QVERIFY(!echange.enregistrerDpgfChiffree(QStringLiteral("ACME / Fils"), true));
        }
        QVERIFY(da.dialogs.errors().last().startsWith(QStringLiteral("La DPGF chiffrée n'a pas été enregistrée.")));
        QCOMPARE(lire(sortie), premier);
        QCOMPARE(QDir(QFileInfo(sortie).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(sortie).fileName()});
    }

    void classeurs_data()
    {
        QTest::addColumn<QString>("format");
        for (const char* format : {"xlsx", "ods", "xls"})
            QTest::newRow(format) << QString::fromLatin1(format);
    }

    // The tender "complet" priced in full: a quantity given where there was none, one changed
    // where the sheet computes it, an article of the contractor's own.
    void classeurs()
    {
        QFETCH(QString, format);
        if (!LecteursClasseur::libreOfficeInstalle())
            QSKIP("LibreOffice manque (scripts/dependances.sh l'installe)");
        // The import takes the quantities the formulas last computed: LibreOffice stores them.
        if (m_odsComplet.isEmpty()) {
            const QString openpyxl = ecrire(QStringLiteral("complet"), m_tmp.filePath(QStringLiteral("classeurs/complet.xlsx")));
            QVERIFY(!openpyxl.isEmpty());
            m_odsComplet = LecteursClasseur::convertir(openpyxl, QStringLiteral("ods"), m_tmp.filePath(QStringLiteral("classeurs/ods")));
        }
        const QString source = format == u"ods" ? m_odsComplet
                                                : LecteursClasseur::convertir(m_odsComplet, format, m_tmp.filePath(QStringLiteral("classeurs/") + format));
        QVERIFY(!source.isEmpty());

        DevisAttache da;
        QCOMPARE(Dpgf::importer(*da.dc, source, {}, false).issue, Dpgf::Resultat::Issue::Importe);
        struct Prix {
            QString libelle, prix, quantite, cellulePrix;
        };
        const QList<Prix> prix = {
            {QStringLiteral("Lisses basses"), QStringLiteral("10.01"), QStringLiteral("142.355"), QStringLiteral("G6")},
            {QStringLiteral("Montants d'ossature"), QStringLiteral("20.4"), QStringLiteral("284.71"), QStringLiteral("G8")},
            {QStringLiteral("Levage"), QStringLiteral("1500"), QStringLiteral("1"), QStringLiteral("G9")},
            {QStringLiteral("Fourniture et pose"), QStringLiteral("3.33"), QStringLiteral("12"), QStringLiteral("G11")},
            {QStringLiteral("Connecteurs"), QStringLiteral("7.77"), QStringLiteral("3.5"), QStringLiteral("G12")},
            {QStringLiteral("Liteaux"), QStringLiteral("45"), QStringLiteral("2.001"), QStringLiteral("G14")},
            {QStringLiteral("Échafaudage"), QStringLiteral("100"), QStringLiteral("0.5"), QStringLiteral("G15")},
            {QStringLiteral("Nettoyage"), QStringLiteral("35.5"), QStringLiteral("7"), QStringLiteral("G16")},
            {QStringLiteral("Gravats"), QStringLiteral("60"), QStringLiteral("3"), QStringLiteral("G17")},
            {QStringLiteral("Peinture"), QStringLiteral("4.99"), QStringLiteral("20"), QStringLiteral("G18")},
            {QStringLiteral("Location nacelle"), QStringLiteral("250"), QStringLiteral("4"), QStringLiteral("G19")},
            {QStringLiteral("Pièce spéciale"), QStringLiteral("12.34"), QStringLiteral("2"), QStringLiteral("G20")},
            {QStringLiteral("Bardage mélèze"), QStringLiteral("55"), QStringLiteral("142"), QStringLiteral("G25")},
            {QStringLiteral("Lasure"), QStringLiteral("6.5"), QStringLiteral("142"), QStringLiteral("G26")},
        };
        QMap<QString, double> ecrites;   // cell -> what it must hold now
        for (const Prix& p : prix) {
            chiffrerLibelle(da, p.libelle, p.prix, p.quantite);
            ecrites.insert(p.cellulePrix, p.prix.toDouble());
        }
        // The amounts without formula (H6 multiplies unrounded, H8 rounds), worked out by hand.
        const QMap<QString, double> montants = {{QStringLiteral("H9"), 1500},   {QStringLiteral("H11"), 39.96}, {QStringLiteral("H12"), 27.2},
                                                {QStringLiteral("H14"), 90.05}, {QStringLiteral("H15"), 50},    {QStringLiteral("H16"), 248.5},
                                                {QStringLiteral("H17"), 180},   {QStringLiteral("H18"), 99.8},  {QStringLiteral("H19"), 1000},
                                                {QStringLiteral("H20"), 24.68}, {QStringLiteral("H25"), 7810},  {QStringLiteral("H26"), 923}};
        ecrites.insert(montants);
        ecrites.insert(QStringLiteral("F16"), 7);   // the quantity given where there was none
        const LigneSelectionnee place = da.selectionner(QStringLiteral("Ref = 'A' AND Libelle LIKE 'Montants%'"));
        da.dialogs.questionAnswers.enqueue(true);   // "Voulez-vous ajouter l'article … ?"
        QVERIFY(validerAjout(*da.dc, place, saisieArticleExemple(), false));

        const QString sortie = m_tmp.filePath(QStringLiteral("classeurs/") + format + QStringLiteral("/chiffre/complet.") + format);
        const Dpgf::Bilan bilan = Dpgf::exporter(*da.dc, sortie);
        QCOMPARE(bilan.prix, prix.size());
        QCOMPARE(bilan.nonChiffres, 0);
        QCOMPARE(bilan.ajoutes, 1);
        // 2.2's quantity is a formula of the sheet: said, not written.
        QCOMPARE(bilan.quantites, QStringList{QStringLiteral("  2.2 Échafaudage (ligne 15) : 0,500 ENS")});
        // H6 multiplies unrounded, but a single product stays within the cent.
        QCOMPARE(bilan.ecarts, QStringList());

        // Cell by cell, as openpyxl or xlrd read them (an .ods through LibreOffice's .xlsx).
        const auto lu = [&](const QString& fichier) {
            if (format != u"ods")
                return LecteursClasseur::lireAvecPython(fichier);
            const QString xlsx = LecteursClasseur::convertir(fichier, QStringLiteral("xlsx"), QFileInfo(fichier).path() + QStringLiteral("/lu"));
            return LecteursClasseur::lireAvecPython(xlsx);
        };
        const QJsonObject avant = lu(source), apres = lu(sortie);
        QVERIFY(!avant.isEmpty() && !apres.isEmpty());
        for (const QString& nom : {QStringLiteral("Page de garde"), QStringLiteral("DPGF lot 3")}) {
            const QJsonObject fa = feuille(avant, nom), fp = feuille(apres, nom);
            for (const char* propriete : {"fusions", "largeurs", "colonnesMasquees", "lignesMasquees"})
                QCOMPARE(fp.value(QLatin1String(propriete)), fa.value(QLatin1String(propriete)));
            const QJsonObject ca = fa.value(QStringLiteral("cellules")).toObject(), cp = fp.value(QStringLiteral("cellules")).toObject();
            QStringList refs = ca.keys() + cp.keys();
            refs.removeDuplicates();
            for (const QString& ref : std::as_const(refs)) {
                QJsonObject a = ca.value(ref).toObject(), p = cp.value(ref).toObject();
                if (nom == u"DPGF lot 3" && ecrites.contains(ref)) {
                    QVERIFY2(qAbs(p.value(QStringLiteral("valeur")).toDouble() - ecrites.value(ref)) < 1e-9, qPrintable(ref));
                    if (a.isEmpty())
                        continue;
                    a.remove(QStringLiteral("valeur"));
                    p.remove(QStringLiteral("valeur"));
                }
                QVERIFY2(p == a, qPrintable(nom + u'!' + ref));
            }
        }
        const QJsonObject ajout = feuille(apres, Dpgf::nomFeuilleAjouts()).value(QStringLiteral("cellules")).toObject();
        QCOMPARE(ajout.value(QStringLiteral("A2")).toObject().value(QStringLiteral("valeur")).toString(), QStringLiteral("1.1"));
        QCOMPARE(ajout.value(QStringLiteral("G2")).toObject().value(QStringLiteral("valeur")).toDouble(), 20.0);

        // LibreOffice computes the workbook's own formulas from the new prices: the lot's
        // sub-total is the quote's, less the article added (20.00), with the PSE outside.
        const QHash<QString, QString> affiche = afficheParLibreOffice(sortie, QStringLiteral("DPGF lot 3"));
        QCOMPARE(affiche.value(QStringLiteral("G6")), QStringLiteral("10.01"));
        QCOMPARE(auCentime(affiche.value(QStringLiteral("H6"))), QStringLiteral("1424.97"));
        QCOMPARE(auCentime(affiche.value(QStringLiteral("H8"))), QStringLiteral("5808.08"));
        QCOMPARE(auCentime(affiche.value(QStringLiteral("H21"))), QStringLiteral("10493.24"));
        QCOMPARE(auCentime(affiche.value(QStringLiteral("H23"))), QStringLiteral("12591.89"));
        QCOMPARE(totalDuDevis(da, "T"), QStringLiteral("10513.24"));
        QCOMPARE(totalDuDevis(da, "v"), QStringLiteral("8733.00"));
    }

    // Amounts the workbook multiplies without rounding: its totals drift from the quote's by
    // the half cents, and the command names the drift of the lot and of the variant.
    void ecartsDArrondi()
    {
        const QString source = ecrire(QStringLiteral("sans-arrondi"), m_tmp.filePath(QStringLiteral("ecarts/sans-arrondi.xlsx")));
        QVERIFY(!source.isEmpty());
        DevisAttache da;
        QCOMPARE(Dpgf::importer(*da.dc, source, {}, false).issue, Dpgf::Resultat::Issue::Importe);
        for (const char* article : {"Fouille en rigole 1", "Fouille en rigole 2", "Fouille en rigole 3", "Drain 1", "Drain 2"})
            chiffrerLibelle(da, QString::fromLatin1(article), QStringLiteral("0.1"), QStringLiteral("0.125"));
        const QString sortie = m_tmp.filePath(QStringLiteral("ecarts/chiffre/sans-arrondi.xlsx"));
        const Dpgf::Bilan bilan = Dpgf::exporter(*da.dc, sortie);
        const QString ecart = QStringLiteral("Les montants de la DPGF sont des formules sans arrondi (quantité × prix) : le total %1 "
                                             "qu'affichera le classeur diffère de 0,01 € de celui du devis.");
        QCOMPARE(bilan.ecarts, (QStringList{ecart.arg(QStringLiteral("du lot")), ecart.arg(QStringLiteral("de la variante « PSE n°1 : Drainage »"))}));
        QCOMPARE(totalDuDevis(da, "T"), QStringLiteral("0.03"));
        QCOMPARE(totalDuDevis(da, "v"), QStringLiteral("0.02"));
        if (!LecteursClasseur::libreOfficeInstalle())
            QSKIP("LibreOffice manque (scripts/dependances.sh l'installe)");
        const QHash<QString, QString> affiche = afficheParLibreOffice(sortie, QStringLiteral("DPGF"));
        QCOMPARE(auCentime(affiche.value(QStringLiteral("F6"))), QStringLiteral("0.04"));
        QCOMPARE(auCentime(affiche.value(QStringLiteral("F10"))), QStringLiteral("0.03"));
    }

    void outilDevis()
    {
        QTemporaryDir poste;
        const OutilDevis outil(poste.filePath(QStringLiteral("prog")));
        QVERIFY(outil.pret());
        QCOMPARE(outil.lancer({QStringLiteral("installer"), poste.filePath(QStringLiteral("ZAV_ENT"))}).code, 0);
        Sortie s = outil.lancer({QStringLiteral("exporter")});
        QCOMPARE(s.code, 1);
        const QString csv = ecrire(QStringLiteral("csv-tabulation-utf8"), m_tmp.filePath(QStringLiteral("outil.csv")));
        QCOMPARE(outil.lancer({QStringLiteral("importer"), csv}).code, 0);
        const QString prix = m_tmp.filePath(QStringLiteral("prix.csv"));
        QFile f(prix);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("MetreA;Prix\nDPGF000001;7,5\n");
        f.close();
        s = outil.lancer({QStringLiteral("prix"), prix});
        QVERIFY2(s.code == 0, qPrintable(s.erreurs));
        const QString sortie = m_tmp.filePath(QStringLiteral("chiffre.csv"));
        s = outil.lancer({QStringLiteral("exporter"), QStringLiteral("--sortie"), sortie});
        QCOMPARE(s.code, 0);
        QCOMPARE(s.sortie.trimmed(), QDir::toNativeSeparators(sortie));
        QVERIFY2(s.erreurs.contains(QStringLiteral("1 article(s) sans prix")), qPrintable(s.erreurs));
        QVERIFY(lire(sortie).contains("1.1\tDépose de cloisons\tm²\t1 234,5\t7,50\t9258,75\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestExportDpgf)
#include "tst_exportdpgf.moc"
