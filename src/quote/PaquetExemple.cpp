/*
 * Builds a sample quote as a table in a folder and packs it into a zip. ecrirePaquet has
 * ecrireDossier fill a temporary folder, then archives the files found there. ecrireDossier
 * creates the table, opens it and sends the rows to one Redacteur, which numbers them as they
 * come, so the order of the calls is the order of the quote. Codes and keys are derived from the
 * position of chapters and articles in the static list. With phases, article rows are followed by
 * phase rows and BNL.lst is added.
 */
#include "quote/PaquetExemple.h"

#include "platform/SqlEngine.h"
#include "platform/ZipArchive.h"
#include "quote/TableDevis.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The label and description are read as UTF-8 and the unit as Latin-1, so a unit must stay within
// characters that both encode alike.
struct Article {
    const char* libelle;
    const char* unite;
    double quantite;
    const char* description;   // lines separated by '|', stored with CR LF
};

struct Chapitre {
    const char* titre;
    int tauxTva;                // VAT category of its articles
    const char* localisation;   // heads the articles when not null
    QList<Article> articles;
};

// Built once, on the first call. Position matters: the second chapter is followed by a note, the
// fourth is wrapped in an option group, and the third article of the fourth shares its key with a
// variant article. Moving entries shifts all of these.
const QList<Chapitre>& chapitres()
{
    static const QList<Chapitre> list = {
        {"OSSATURE BOIS", 0, "Bâtiment A - Logements",
         {{"Lisses basses en douglas classe 3, 45 x 145", "ML", 86.5,
           "Lisse basse en douglas purgé d'aubier, traitée classe 3.|Fixation par chevilles chimiques tous les 60 cm.|Compris bande d'arase bitumineuse."},
          {"Montants d'ossature 45 x 145, entraxe 60 cm", "M2", 212.4,
           "Montants en épicéa C24 séché, raboté 4 faces.|Compris lisses hautes et linteaux."},
          {"Panneaux de contreventement OSB 3, ép. 12 mm", "M2", 212.4,
           "Panneaux OSB 3 cloués au pistolet, joints décalés.|Clouage selon note de calcul du BET."},
          {"Pare-pluie HPV sur ossature", "M2", 230.0, "Écran pare-pluie hautement perméable à la vapeur.|Recouvrements de 10 cm, adhésif sur joints."},
          {"Tasseaux de ventilation 27 x 40", "ML", 410.0, nullptr},
          {"Linteaux bois lamellé-collé GL24h", "U", 14, "Linteaux au-dessus des baies, section selon plans."},
          {"Pré-cadres de menuiseries extérieures", "U", 22, nullptr},
          {"Équerres et connecteurs métalliques galvanisés", "ENS", 1, "Ensemble des ferrures d'assemblage.|Acier galvanisé à chaud, vis et pointes annelées."}}},
        {"CHARPENTE TRADITIONNELLE", 0, "Bâtiment A - Toiture",
         {{"Fermes en sapin 75 x 225, portée 8,40 m", "U", 9, "Fermes à entrait retroussé.|Assemblages par tenons, mortaises et boulons."},
          {"Pannes sablières 100 x 200", "ML", 48.0, nullptr},
          {"Pannes intermédiaires 75 x 225", "ML", 96.0, nullptr},
          {"Faîtage 100 x 250", "ML", 24.0, nullptr},
          {"Chevrons 63 x 75, entraxe 50 cm", "M2", 186.3, "Chevrons en sapin du Nord traité.|Fixation par pointes torsadées sur pannes."},
          {"Chevêtres pour fenêtres de toit", "U", 6, nullptr},
          {"Contreventement par écharpes", "ENS", 1, nullptr},
          {"Levage et mise en oeuvre à la grue", "FT", 1, "Forfait grue mobile 40 t, deux jours.|Compris signalisation et balisage."}}},
        {"PLANCHERS BOIS", 0, "Bâtiment A - Étage",
         {{"Solives en lamellé-collé 80 x 240", "ML", 132.0, nullptr},
          {"Entretoises anti-déversement", "U", 64, nullptr},
          {"Plancher OSB 4 rainé-bouveté, ép. 22 mm", "M2", 118.6, "Panneaux collés et vissés sur solives."},
          {"Trémie d'escalier avec chevêtres", "U", 1, nullptr},
          {"Isolant phonique sous chape sèche", "M2", 118.6, nullptr},
          {"Étriers à ailes extérieures", "U", 48, nullptr},
          {"Poutre maîtresse GL28h 160 x 520", "ML", 11.2, "Poutre de reprise au droit du séjour.|Appuis sur poteaux bois et sabots métalliques."},
          {"Poteaux bois 160 x 160", "U", 4, nullptr}}},
        {"TRAITEMENTS ET FINITIONS", 0, nullptr,
         {{"Traitement insecticide et fongicide des bois", "M2", 420.0, nullptr},
          {"Lasure deux couches sur bois apparents", "M2", 96.4, "Lasure microporeuse teinte chêne clair.|Deux couches après égrenage."},
          {"Habillage de rives en mélèze", "ML", 38.0, nullptr},
          {"Bardage douglas naturel à claire-voie", "M2", 142.0, "Lames 27 x 130 posées verticalement.|Ajours de 15 mm, vis inox."},
          {"Grilles anti-rongeurs en pied de bardage", "ML", 64.0, nullptr},
          {"Protection provisoire des ouvrages", "FT", 1, nullptr},
          {"Nettoyage de fin de chantier", "H", 16, nullptr},
          {"Évacuation des chutes en benne", "T", 3.5, nullptr}}},
        {"RÉNOVATION DE L'EXISTANT", 1, "Bâtiment B - Grange existante",
         {{"Dépose de la couverture et des liteaux", "M2", 164.0, nullptr},
          {"Remplacement de chevrons dégradés", "ML", 72.0, "Chevrons de même section que l'existant.|Compris dépose et évacuation."},
          {"Renforcement de pannes par moisage", "U", 6, nullptr},
          {"Traitement curatif par injection", "M2", 164.0, "Perçage, injection sous pression et bouchonnage."},
          {"Reprise d'assemblages de fermes", "U", 4, nullptr},
          {"Remplacement d'entrait", "U", 1, nullptr},
          {"Étaiement provisoire", "J", 10, nullptr},
          {"Mise en conformité des abouts de solives", "U", 18, nullptr}}},
        {"ISOLATION THERMIQUE", 2, "Bâtiment B - Combles",
         {{"Isolation des rampants en fibre de bois, 200 mm", "M2", 164.0, "Panneaux semi-rigides R = 5,25 m².K/W.|Pose entre chevrons et en sous-face."},
          {"Frein-vapeur hygrovariable", "M2", 170.0, nullptr},
          {"Isolation des murs par l'extérieur, 120 mm", "M2", 96.0, nullptr},
          {"Traitement des ponts thermiques", "ML", 54.0, nullptr},
          {"Ouate de cellulose soufflée en combles perdus", "M3", 28.5, nullptr},
          {"Étanchéité à l'air des menuiseries", "U", 12, nullptr},
          {"Test d'infiltrométrie", "U", 1, nullptr},
          {"Sarking sur chevrons, 160 mm", "M2", 164.0, "Panneaux porteurs rainés-bouvetés.|Contre-lattage et pare-pluie intégrés."}}},
    };
    return list;
}

// The index in this list is the value stored in the Phase column, and BNL.lst is written in the
// same order. ecrireArticle reads up to index 2, so three names are the minimum.
const QStringList& phasesExemple()
{
    static const QStringList list = {QStringLiteral("Gros oeuvre"), QStringLiteral("Second oeuvre"),
                                     QStringLiteral("Finitions")};
    return list;
}

// Category 1 gives 10 %, 2 gives 5.5 %, and any other value falls back to 20 %.
double tauxPour(int categorie)
{
    return categorie == 1 ? 10.0 : categorie == 2 ? 5.5 : 20.0;
}

QString descriptif(const char* texte)
{
    if (!texte)
        return QString();
    return QString::fromUtf8(texte).replace(QLatin1Char('|'), QLatin1String("\r\n"));
}

// Inserts rows into one table and numbers them itself. The counter lives in the object, so a table
// must be filled through a single instance; a second one would start again at 0. The connection is
// held by reference and must outlive it.
class Redacteur {
public:
    Redacteur(SqlConnection& c, const QString& table) : m_c(c), m_table(table) {}

    void ligne(const QVariantMap& valeurs)
    {
        // The statement names just the columns present in the map; the others are left to the
        // table's own defaults.
        QStringList cols, holders;
        EdbQuery q;
        q.setConnection(&m_c);
        QVariantMap v = valeurs;
        // Replaces any Ligne the caller may have put in the map. Numbering starts at 0, so the
        // header row gets 0 and the lot title 1, the two lines that the ligne > 1 tests of
        // Disponibilite leave out.
        v.insert(QStringLiteral("Ligne"), m_ligne++);
        // Columns and placeholders are collected in the same pass over the map, which keeps the
        // two lists in step.
        for (auto it = v.cbegin(); it != v.cend(); ++it) {
            cols << quoteIdentifier(it.key());
            holders << QLatin1Char(':') + it.key();
        }
        q.setSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(quoteIdentifier(m_table), cols.join(QLatin1Char(',')), holders.join(QLatin1Char(','))));
        for (auto it = v.cbegin(); it != v.cend(); ++it)
            q.setParam(QLatin1Char(':') + it.key(), it.value());
        q.execSql();
    }

private:
    SqlConnection& m_c;
    QString m_table;
    int m_ligne = 0;
};

// The three flags are written as False rather than left out, so they do not depend on a column
// default. A caller that needs another value inserts the key again, which replaces this one.
QVariantMap commun(double lot)
{
    return {{QStringLiteral("Verif"), false}, {QStringLiteral("Retenue"), false},
            {QStringLiteral("QModif"), false}, {QStringLiteral("Lot"), lot}};
}

// An invalid QVariant for ref or code is still inserted as a key, so the column is named in the
// statement with a null value.
QVariantMap texte(double lot, const QString& libelle, const QVariant& ref, const QVariant& code = QVariant())
{
    QVariantMap m = commun(lot);
    m.insert(QStringLiteral("Libelle"), libelle);
    m.insert(QStringLiteral("Ref"), ref);
    m.insert(QStringLiteral("Code"), code);
    return m;
}

// Writes the article row first, then its phase rows right below it. They carry the same lot,
// MetreA and VAT as the article, which is what ties them to it; Unite is set on the article alone.
void ecrireArticle(Redacteur& r, double lot, const QString& code, const QString& metre, const Article& a,
                   int categorie, bool phases)
{
    QVariantMap m = texte(lot, QString::fromUtf8(a.libelle), QStringLiteral("A"), code);
    m.insert(QStringLiteral("Unite"), QString::fromLatin1(a.unite));
    m.insert(QStringLiteral("Q"), a.quantite);
    m.insert(QStringLiteral("MetreA"), metre);
    m.insert(QStringLiteral("TauxTVA"), categorie);
    m.insert(QStringLiteral("TVA"), tauxPour(categorie));
    if (a.description)
        m.insert(QStringLiteral("Desc"), descriptif(a.description));
    r.ligne(m);
    if (!phases)
        return;
    // Two or three phases sharing the article's quantity; the last takes the remainder
    // so that the phases add up to the article exactly (at three decimals).
    const int n = (metre.right(1).toInt() % 2 == 0) ? 3 : 2;
    // The split is done in whole thousandths to keep binary rounding out of the sum. Rounding
    // matters here, as a product such as 212.4 * 1000 may land just under its integer and
    // truncation would lose a thousandth.
    const qint64 milliemes = qRound64(a.quantite * 1000);
    qint64 reste = milliemes;
    for (int p = 0; p < n; ++p) {
        // For 230.0 under key 30104 the last digit is even, so n is 3: 230000 / 3 gives 76666
        // twice and the last phase takes 76668, that is 76.666 + 76.666 + 76.668.
        const qint64 part = p == n - 1 ? reste : milliemes / n;
        reste -= part;
        QVariantMap ph = texte(lot, QStringLiteral("Phase ") + phasesExemple().at(p), QStringLiteral("M"));
        ph.insert(QStringLiteral("Q"), double(part) / 1000.0);
        ph.insert(QStringLiteral("MetreA"), metre);
        ph.insert(QStringLiteral("TauxTVA"), categorie);
        ph.insert(QStringLiteral("TVA"), tauxPour(categorie));
        ph.insert(QStringLiteral("Phase"), p);
        r.ligne(ph);
    }
}

}  // namespace

namespace PaquetExemple {

QString nomParDefaut()
{
    return QStringLiteral("14 0010_3_CHARPENTE BOIS.zip");
}

// Names both the table and its files: ecrireDossier opens the file by this name and ecrirePaquet
// selects what to pack by it.
QString tableExemple()
{
    return QStringLiteral("D2");
}

void ecrireDossier(const QString& dossier, bool phases, const QString& signature)
{
    const QString table = tableExemple();
    const double lot = 3;
    const double lotVariante = 3.01;
    // The folder database has to exist before a table can be created in it, and the table file
    // before the connection below can open it.
    EdbDatabase::createFolderDatabase(dossier, signature);
    EdbDatabase::createTable(dossier, table, TableDevis::instructionCreation(table));
    SqlConnection c;
    c.open(QDir(dossier).filePath(table + QLatin1String(EdbDatabase::TableExtension)), false);
    c.transaction([&] {
        Redacteur r(c, table);
        // Header row: the contractor may choose VAT categories (3) and add rows (Retenue).
        QVariantMap entete = texte(lot, QStringLiteral("Entête du devis"), QVariant());
        // Both inserts replace or complete what texte prepared: Retenue was False from commun and
        // becomes True on this row.
        entete.insert(QStringLiteral("TauxTVA"), 3);
        entete.insert(QStringLiteral("Retenue"), true);
        r.ligne(entete);
        r.ligne(texte(lot, QStringLiteral("CHARPENTE BOIS"), QVariant()));
        r.ligne(texte(lot, QStringLiteral("Les prix s'entendent fournitures et pose comprises, "
                                          "conformément au CCTP du lot 3."),
                      QVariant()));
        int numero = 0;
        for (const Chapitre& ch : chapitres()) {
            ++numero;
            // The fourth chapter gets code 3.4; its third article then gets code 3.4.3 and key
            // 30403, with chapter and article padded to two digits so that keys keep the same
            // length.
            const QString codeChapitre = QStringLiteral("3.%1").arg(numero);
            r.ligne(texte(lot, QString::fromUtf8(ch.titre), QStringLiteral("C"), codeChapitre));
            if (ch.localisation)
                r.ligne(texte(lot, QString::fromUtf8(ch.localisation), QStringLiteral("L")));
            if (numero == 4) {
                // A group of options with its own header and subtotal.
                r.ligne(texte(lot, QStringLiteral("Options de finition"), QStringLiteral("O")));
            }
            int n = 0;
            for (const Article& a : ch.articles) {
                ++n;
                ecrireArticle(r, lot, QStringLiteral("%1.%2").arg(codeChapitre).arg(n),
                              QStringLiteral("3%1%2").arg(numero, 2, 10, QLatin1Char('0')).arg(n, 2, 10, QLatin1Char('0')),
                              a, ch.tauxTva, phases);
            }
            // Closes the option group opened before the articles of the same chapter, so both
            // tests must name the same number.
            if (numero == 4)
                r.ligne(texte(lot, QStringLiteral("Sous-total des options de finition"), QStringLiteral("o")));
            if (numero == 2)
                r.ligne(texte(lot, QStringLiteral("Nota : les bois de charpente sont certifiés PEFC."), QVariant()));
        }
        // These closing rows follow the last chapter and come before the variant, whose rows carry
        // lot 3.01 and end with a total of their own.
        r.ligne(texte(lot, QStringLiteral("Montant repris au récapitulatif général"), QStringLiteral("d")));
        r.ligne(texte(lot, QStringLiteral("TOTAL LOT 3 - CHARPENTE BOIS"), QStringLiteral("T")));
        // A variant of the package, with its own lot number; one of its articles shares the
        // key of a base article, as the project managers' product writes them.
        r.ligne(texte(lotVariante, QStringLiteral("VARIANTE : Bardage en mélèze des Alpes"), QStringLiteral("V")));
        const Article variante[] = {
            {"Bardage mélèze à recouvrement", "M2", 142.0, "Lames 22 x 145 en mélèze des Alpes.|Fixation invisible par clips inox."},
            {"Plus-value pour lasure saturateur", "M2", 142.0, nullptr},
            {"Habillage de rives en mélèze", "ML", 38.0, nullptr},
        };
        int n = 0;
        for (const Article& a : variante) {
            ++n;
            // The third article takes key 30403, the one built above for the third article of
            // chapter 4, which has the same label. The first two get 3V0101 and 3V0102, which no
            // base article can produce.
            const QString metre = n == 3 ? QStringLiteral("30403") : QStringLiteral("3V01%1").arg(n, 2, 10, QLatin1Char('0'));
            ecrireArticle(r, lotVariante, QStringLiteral("3.V.%1").arg(n), metre, a, 0, phases);
        }
        r.ligne(texte(lotVariante, QStringLiteral("Total variante"), QStringLiteral("v")));
    });
    // Closed before returning, because ecrirePaquet then reads the table's files from the disk.
    c.close();
    if (phases) {
        // ContexteDevis::actuel looks for this file in the quote folder, and its presence alone
        // switches the modify rule to phase rows. One name per line, in the order of the Phase
        // values.
        QFile f(QDir(dossier).filePath(QStringLiteral("BNL.lst")));
        if (!f.open(QIODevice::WriteOnly))
            throw EngineError(QStringLiteral("Impossible d'écrire la liste des phases dans %1.").arg(dossier));
        f.write(phasesExemple().join(QLatin1String("\r\n")).toUtf8() + "\r\n");
    }
}

void ecrirePaquet(const QString& cheminZip, bool phases, const QString& signature)
{
    // The folder and its content are deleted when tmp goes out of scope, also when an exception
    // leaves the function. zip is declared after it and so is destroyed first.
    QTemporaryDir tmp;
    if (!tmp.isValid())
        throw EngineError(QStringLiteral("Impossible de créer un dossier temporaire."));
    ecrireDossier(tmp.path(), phases, signature);
    ZipArchive zip;
    zip.create(cheminZip);
    // The catalog is picked by its extension and the table by its name with any extension, so
    // companion files of the table are packed along with it.
    zip.addFiles(tmp.path(), QStringLiteral("*.EDBCat"));
    zip.addFiles(tmp.path(), tableExemple() + QStringLiteral(".*"));
    if (phases)
        zip.addFiles(tmp.path(), QStringLiteral("BNL.lst"));
    zip.close();
}

}  // namespace PaquetExemple
