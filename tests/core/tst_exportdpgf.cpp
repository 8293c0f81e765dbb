// "Enregistrer la DPGF chiffrée" on a quote imported from a CSV tender: the prices go back
// into the source's own lines (checked against the literal file expected, byte for byte),
// the quantities changed with them, the articles of the contractor after the table; "Enregistrer
// le devis" does the same on an imported quote; a failed write leaves the previous file; the
// devis tool's exporter.
#include "DevisAttache.h"
#include "DossierProtege.h"
#include "Processus.h"
#include "dpgf/ExportDpgf.h"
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

}  // namespace

class TestExportDpgf : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;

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
