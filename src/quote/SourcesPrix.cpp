/*
 * Reads quote tables with SQL and turns their rows into articles to price or priced candidates.
 * The folder reader and the archive reader pick a table file by its name and load its bytes onto a
 * short-lived in-memory connection, then share one row reader and stamp the kind, name and path on
 * its result. Both row readers first settle a base lot and class rows against it. The store
 * listing calls the folder reader quote by quote and keeps a failure as text, so one unreadable
 * quote does not end the list.
 */
#include "quote/SourcesPrix.h"

#include "platform/BaseEnMemoire.h"
#include "platform/EdbQuery.h"
#include "platform/EngineError.h"
#include "platform/SqlConnection.h"
#include "platform/ZipArchive.h"
#include "quote/Bornes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace Reprise {

namespace {

// A table file of a quote folder or an answer archive: "D<n>.EDBTbl", in any case.
const QRegularExpression& nomFichierTable()
{
    // Anchored at both ends, so D12.EDBTbl.bak and sub/D12.EDBTbl do not match. Capture 1 is the
    // table's name, D12.
    static const QRegularExpression re(QStringLiteral("^(D[0-9]+)\\.EDBTbl$"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The largest table file read into memory: far beyond a quote of 32,000 rows (a few MB),
// short of what an archive made to fill the memory would ask.
constexpr qint64 tailleMaxTable = qint64(256) << 20;

bool memeLot(const QVariant& a, double base)
{
    return !a.isNull() && qAbs(a.toDouble() - base) < 1e-9;
}

// The base lot of a quote table: the lot of its lot total, or else the lowest lot of its
// articles. nullopt when the table has neither.
std::optional<double> lotDeBase(EdbQuery& q, const QString& t)
{
    q.setSql(QStringLiteral("SELECT Lot FROM %1 WHERE (Ref = 'T') AND (Lot IS NOT NULL) ORDER BY Ligne LIMIT 1").arg(t));
    q.open();
    if (!q.isEmpty())
        return q.valueAt(0, 0).toDouble();
    // MIN over no rows still returns one row, holding NULL, so the test below looks at the value
    // as well as at the row count.
    q.setSql(QStringLiteral("SELECT MIN(Lot) FROM %1 WHERE (Unite IS NOT NULL)").arg(t));
    q.open();
    if (q.isEmpty() || q.valueAt(0, 0).isNull())
        return std::nullopt;
    return q.valueAt(0, 0).toDouble();
}

std::optional<Decimal> prixLu(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const std::optional<Decimal> p = Decimal::depuisDouble(d);
    if (!p)
        return std::nullopt;
    // Two decimals, as in the P1 column: a stored 12.499999999 becomes 12.50.
    return p->arrondi(2);
}

// The quote table of a folder: its first "D<n>.EDBTbl" by name; empty when none.
QString fichierTableDe(const QString& dossier)
{
    // The wildcard also lets in names such as Total.EDBTbl, which the pattern then drops. Names
    // sort as text: D10 comes before D2.
    const QStringList tables = QDir(dossier).entryList({QStringLiteral("*.EDBTbl")}, QDir::Files, QDir::Name);
    for (const QString& f : tables)
        if (nomFichierTable().match(f).hasMatch())
            return f;
    return QString();
}

Source lireOctets(const QByteArray& octets, const QString& table, const QString& nom, const Unites& unites)
{
    SqlConnection c;
    ouvrirEnMemoire(c, octets, nom);
    return lireTable(c, table, unites);
}

}  // namespace

QList<Article> articlesDuDevis(SqlConnection& connexion, const QString& t, const Unites& unites)
{
    EdbQuery q;
    q.setConnection(&connexion);
    const std::optional<double> base = lotDeBase(q, t);
    q.setSql(QStringLiteral("SELECT Ligne, Code, Libelle, Unite, MetreA, Lot, Q, P1 FROM %1 "
                            "WHERE (Unite IS NOT NULL) AND (MetreA IS NOT NULL) AND (Ligne > 0) ORDER BY Ligne").arg(t));
    q.open();
    QList<Article> articles;
    // MetreA to position in the list. A position stays right when the list grows and moves its
    // items; a pointer would not.
    QHash<QString, qsizetype> parMetreA;
    for (int r = 0; r < q.recordCount(); ++r) {
        const QString unite = q.valueAt(r, 3).toString().trimmed();
        if (unite.isEmpty())
            continue;   // a blank unit: not an article to price
        const QString metreA = q.valueAt(r, 4).toString();
        // Without a base lot, no row is in the base and they all count as variants.
        const bool dansBase = base && memeLot(q.valueAt(r, 5), *base);
        qsizetype i = parMetreA.value(metreA, -1);
        // The first row of a MetreA, by Ligne, supplies the text, quantity and price; later rows
        // only set a flag. With base lot 1, rows of the same MetreA in lots 1 and 1.01 make one
        // article with both base and variante true.
        if (i < 0) {
            Article a;
            a.metreA = metreA;
            a.code = q.valueAt(r, 1).toString().trimmed();
            a.libelle = q.valueAt(r, 2).toString();
            a.unite = unites.orthographe(unite);
            a.ligne = q.valueAt(r, 0).toLongLong();
            a.quantite = q.valueAt(r, 6);
            a.prix = prixLu(q.valueAt(r, 7));
            i = articles.size();
            parMetreA.insert(metreA, i);
            articles << a;
        }
        (dansBase ? articles[i].base : articles[i].variante) = true;
    }
    return articles;
}

Source lireTable(SqlConnection& connexion, const QString& table, const Unites& unites)
{
    EdbQuery q;
    q.setConnection(&connexion);
    // Looked up first so that an absent table gets its own message instead of an SQL error. SQLite
    // compares the name with case, so the upper-case name passed by the file readers has to match
    // exactly.
    q.setSql(QStringLiteral("SELECT 1 FROM sqlite_master WHERE (type = 'table') AND (name = :t)"));
    q.setParam(QStringLiteral(":t"), table);
    q.open();
    if (q.isEmpty())
        throw EngineError(QStringLiteral("La table %1 est absente.").arg(table));
    const QString t = quoteIdentifier(table);
    Source s;
    const std::optional<double> base = lotDeBase(q, t);
    q.setSql(QStringLiteral("SELECT Libelle FROM %1 WHERE Ligne = 1").arg(t));
    q.open();
    s.lot = q.isEmpty() ? QString() : q.valueAt(0, 0).toString();
    q.setSql(QStringLiteral("SELECT Ligne, Code, Libelle, Unite, Lot, P1 FROM %1 "
                            "WHERE (Unite IS NOT NULL) AND (P1 IS NOT NULL) AND (Ligne > 0) ORDER BY Ligne").arg(t));
    q.open();
    s.articles.reserve(q.recordCount());
    for (int r = 0; r < q.recordCount(); ++r) {
        const QString unite = q.valueAt(r, 3).toString().trimmed();
        // The limit applies to the absolute value, so a negative price within it is kept.
        const std::optional<Decimal> prix = prixLu(q.valueAt(r, 5));
        // A price the quote could not hold is never proposed.
        if (unite.isEmpty() || !prix || prix->valeurAbsolue() > Bornes::prixMax())
            continue;
        Candidat c;
        c.ligne = q.valueAt(r, 0).toLongLong();
        c.code = q.valueAt(r, 1).toString().trimmed();
        c.libelle = q.valueAt(r, 2).toString();
        c.unite = unites.orthographe(unite);
        c.prix = *prix;
        c.variante = !(base && memeLot(q.valueAt(r, 4), *base));
        s.articles << c;
    }
    return s;
}

Source lireDossier(const QString& dossier, const Unites& unites)
{
    const QString nom = QFileInfo(dossier).fileName();
    try {
        const QString fichier = fichierTableDe(dossier);
        if (fichier.isEmpty())
            throw EngineError(QStringLiteral("Le dossier ne contient pas de table de devis."));
        QFile f(QDir(dossier).filePath(fichier));
        // The size is refused before opening, and the read below is capped at the same limit in
        // case the file grows in between.
        if (f.size() > tailleMaxTable || !f.open(QIODevice::ReadOnly))
            throw EngineError(QStringLiteral("Impossible de lire le fichier %1.").arg(QDir::toNativeSeparators(f.fileName())));
        // The table inside is named after its file: d12.edbtbl is read as table D12.
        Source s = lireOctets(f.read(tailleMaxTable), nomFichierTable().match(fichier).captured(1).toUpper(), fichier, unites);
        s.genre = Source::Genre::Devis;
        s.nom = nom;
        s.chemin = dossier;
        return s;
    } catch (const EngineError& e) {
        throw EngineError(QStringLiteral("Le devis « %1 » n'a pas pu être lu. %2").arg(nom, e.message()));
    }
}

Source lireReponse(const QString& archive, const Unites& unites)
{
    const QString nom = QFileInfo(archive).fileName();
    try {
        ZipArchive zip;
        zip.openExisting(archive);
        zip.checkSafe();
        const QList<ZipArchive::Entry> entrees = zip.entries();
        qsizetype index = -1;
        // Stops at the first match in archive order, where a folder goes by name order.
        for (qsizetype i = 0; i < entrees.size() && index < 0; ++i)
            if (!entrees.at(i).isDirectory && nomFichierTable().match(entrees.at(i).name).hasMatch())
                index = i;
        if (index < 0)
            throw ZipError(QStringLiteral("L'archive ne contient pas de table de devis."));
        const QString fichier = entrees.at(index).name;
        Source s = lireOctets(zip.readEntry(index, tailleMaxTable), nomFichierTable().match(fichier).captured(1).toUpper(),
                              fichier, unites);
        s.genre = Source::Genre::Reponse;
        s.nom = nom;
        s.chemin = archive;
        return s;
    } catch (const ErreurZav& e) {
        throw EngineError(QStringLiteral("La réponse « %1 » n'a pas pu être lue. %2").arg(nom, e.message()));
    }
}

QList<DevisStocke> devisStockes(const QString& magasin, const QString& courant, const QList<Article>& articles,
                                const Unites& unites)
{
    QList<DevisStocke> liste;
    if (magasin.isEmpty())
        return liste;
    // Both sides of the comparison below are absolute and cleaned, since it is made on plain text:
    // a trailing slash would make the current quote look like another one. No current folder gives
    // an empty string, which equals no listed path.
    const QString ici = courant.isEmpty() ? QString() : QDir::cleanPath(QDir(courant).absolutePath());
    // Hidden folders (a package being unpacked) are not listed.
    for (const QFileInfo& d : QDir(magasin).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        const QString dossier = QDir::cleanPath(d.absoluteFilePath());
        if (dossier == ici)
            continue;
        // A subfolder without a table file is passed over; one whose table cannot be read is
        // listed with its error.
        const QString fichier = fichierTableDe(dossier);
        if (fichier.isEmpty())
            continue;
        DevisStocke s;
        s.nom = d.fileName();
        s.dossier = dossier;
        // Set before the reading is tried, so an unreadable quote still shows its name and date.
        s.modifie = QFileInfo(QDir(dossier).filePath(fichier)).lastModified();
        try {
            const Source source = lireDossier(dossier, unites);
            s.lot = source.lot;
            s.correspondances = int(apparier(articles, source).size());
        } catch (const ErreurZav& e) {
            s.erreur = e.message();
        }
        liste << s;
    }
    return liste;
}

}  // namespace Reprise
