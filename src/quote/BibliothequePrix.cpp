/*
 * Keeps price records in a SQLite file and gives them back by label key and unit, by search, as
 * CSV or as a source for price matching. noter queues a batch in m_aEcrire, retirer flags it and
 * queues its Ids in m_aSupprimer, and remettre queues it again. All three end in ecrireEnAttente,
 * which empties both queues in one transaction or leaves them for the next call. An id of 0 marks
 * a record not in the table, so readers can add waiting records without doubling stored ones.
 * chercher and nombre first try to write what waits; dernierPrix and prixDe look through it in
 * memory.
 */
#include "quote/BibliothequePrix.h"

#include "platform/EdbQuery.h"
#include "platform/EngineError.h"
#include "platform/RemplacementFichier.h"
#include "quote/Bornes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

namespace {

// Dates are kept as UTC instants, "2026-12-15T17:00:00Z": they sort as texts.
QString texteDate(const QDateTime& d)
{
    // Qt::ISODate stops at whole seconds: a date read back from the file has lost the milliseconds
    // it had in memory.
    return d.toUTC().toString(Qt::ISODate);
}

QDateTime lireDate(const QString& t)
{
    return QDateTime::fromString(t, Qt::ISODate).toUTC();
}

// The records, and the words of their labels for the search. Prices are exact texts
// ("31.20"): never a binary fraction between two runs.
const char* const schema = R"(
CREATE TABLE IF NOT EXISTS Prix (
  Id INTEGER PRIMARY KEY NOT NULL,
  Libelle TEXT NOT NULL,
  Cle TEXT NOT NULL,
  Unite TEXT NOT NULL,
  Prix TEXT NOT NULL,
  Date TEXT NOT NULL,
  Devis TEXT,
  Lot TEXT,
  Entreprise TEXT);
CREATE INDEX IF NOT EXISTS Prix_Cle ON Prix(Cle, Unite, Date);
CREATE INDEX IF NOT EXISTS Prix_Date ON Prix(Date);
CREATE VIRTUAL TABLE IF NOT EXISTS PrixMots USING fts5(Libelle, tokenize = 'unicode61 remove_diacritics 2');
)";

// lu reads these columns by position, so a change of order here must be made there too. The prefix
// obliges each query to name its row source P, even when that source is a subquery.
const QString colonnesLues = QStringLiteral("P.Id, P.Libelle, P.Unite, P.Prix, P.Date, P.Devis, P.Lot, P.Entreprise, P.Cle");

PrixBibliotheque lu(const EdbQuery& q, int r)
{
    PrixBibliotheque p;
    p.id = q.valueAt(r, 0).toLongLong();
    p.libelle = q.valueAt(r, 1).toString();
    p.unite = q.valueAt(r, 2).toString();
    // A price text that cannot be read becomes a default Decimal: one bad row does not stop the
    // reading of the others.
    p.prix = Decimal::lire(q.valueAt(r, 3).toString()).value_or(Decimal()).arrondi(2);
    p.date = lireDate(q.valueAt(r, 4).toString());
    p.devis = q.valueAt(r, 5).toString();
    p.lot = q.valueAt(r, 6).toString();
    p.entreprise = q.valueAt(r, 7).toString();
    p.cle = q.valueAt(r, 8).toString();
    return p;
}

// Both tables must lose the Id, because inserer numbers from the highest one left. With Ids 1 to
// 5, deleting 5 lets the next record take 5; if PrixMots still held rowid 5, indexerMots would
// skip the new record and a search would answer with the old words. An Id that is not indexed yet
// simply deletes nothing there. Callers wrap this in a transaction so that the two tables change
// together.
void supprimerIds(SqlConnection& c, const QList<qint64>& ids)
{
    EdbQuery q;
    q.setConnection(&c);
    for (const char* table : {"Prix WHERE Id", "PrixMots WHERE rowid"}) {
        q.setSql(QStringLiteral("DELETE FROM %1 = :id").arg(QLatin1String(table)));
        for (qint64 id : ids) {
            q.setParam(QStringLiteral(":id"), id);
            q.execPrepared();
        }
    }
}

}  // namespace

// Names the quote when there is one, else the lot. The price goes through its exact two-decimal
// text, and only the point is turned into a comma.
QString texteDernierPrix(const PrixBibliotheque& prix)
{
    QString devis = prix.devis.trimmed();
    // A package's name "14 0010_3_CHARPENTE BOIS" as "14 0010 CHARPENTE BOIS".
    static const QRegularExpression paquet(QStringLiteral("^(.{7})_[0-9]+_"));
    // For "14 0010_3_CHARPENTE BOIS" the group holds "14 0010" and the whole match is 10
    // characters long, so mid(10) leaves "CHARPENTE BOIS". A name without seven characters, an
    // underscore, digits and an underscore at its start is shown as it stands.
    if (const auto m = paquet.match(devis); m.hasMatch())
        devis = m.captured(1).trimmed() + QLatin1Char(' ') + devis.mid(m.capturedLength());
    if (devis.isEmpty())
        devis = prix.lot.trimmed();
    // The three texts go into a single arg call: with chained calls, a "%1" typed in a quote's
    // name would be taken for a place to fill.
    return QStringLiteral("Dernier prix : %1 € — %2, %3")
        .arg(prix.prix.texte(2).replace(QLatin1Char('.'), QLatin1Char(',')), devis,
             prix.date.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")));
}

BibliothequePrix::BibliothequePrix(const QString& fichier, const Reprise::Unites& unites)
    : m_fichier(fichier), m_unites(unites)
{
}

BibliothequePrix::~BibliothequePrix() = default;

QString BibliothequePrix::fichierUtilisateur()
{
    // ~/.local/share, or XDG_DATA_HOME when set.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vir-udorararir/prix.sqlite");
}

// Opens the file on the first call, and again after ecrireEnAttente has dropped the connection.
// The schema runs at each opening and does nothing to tables that exist already. The returned
// reference is valid until the connection is reset, so callers ask for it again rather than keep
// it.
SqlConnection& BibliothequePrix::connexion()
{
    if (m_connexion && m_connexion->isOpen())
        return *m_connexion;
    const QString dossier = QFileInfo(m_fichier).absolutePath();
    if (!QDir().mkpath(dossier))
        throw EngineError(QStringLiteral("Impossible de créer le dossier %1.").arg(QDir::toNativeSeparators(dossier)));
    auto c = std::make_unique<SqlConnection>();
    c->open(m_fichier, true);
    // A record is not worth waiting for: another program holding the file makes the batch wait.
    c->exec(QStringLiteral("PRAGMA busy_timeout = 100;"));
    c->exec(QString::fromLatin1(schema));
    // Kept only now: if the opening or the schema throws, the half-prepared connection is
    // destroyed and the next call starts afresh.
    m_connexion = std::move(c);
    return *m_connexion;
}

// ---------------------------------------------------------------------------------------
// Writing

std::shared_ptr<EcriturePrix> BibliothequePrix::noter(QList<PrixBibliotheque> prix)
{
    if (prix.isEmpty())
        return nullptr;
    const QDateTime maintenant = QDateTime::currentDateTimeUtc();
    // Brings the records to the form the lookups compare: the key is computed from the trimmed
    // label, and the unit takes the list's spelling, as dernierPrix does with its own arguments. A
    // caller's id is discarded, since 0 is what makes ecrireEnAttente insert the record.
    for (PrixBibliotheque& p : prix) {
        p.id = 0;
        // One instant is shared by the undated records of the batch; a date given by the caller is
        // kept, in UTC.
        p.date = p.date.isValid() ? p.date.toUTC() : maintenant;
        p.libelle = p.libelle.trimmed();
        p.cle = Reprise::cleLibelle(p.libelle);
        p.unite = m_unites.orthographe(p.unite);
        p.prix = p.prix.arrondi(2);
    }
    auto e = std::make_shared<EcriturePrix>();
    e->prix = std::move(prix);
    // The queue and the caller share the same batch object, so the ids set by a later write are
    // visible to retirer through the caller's handle.
    m_aEcrire << e;
    ecrireEnAttente();
    return e;
}

// Handles both states of a batch. Records already written give their Ids to the deletion queue;
// those still waiting are skipped from now on because of the flag. A null handle, as noter returns
// for an empty batch, or a second call changes nothing.
void BibliothequePrix::retirer(const std::shared_ptr<EcriturePrix>& ecriture)
{
    if (!ecriture || ecriture->retiree)
        return;
    ecriture->retiree = true;
    // The exchange sets the id back to 0 as it is queued, so remettre will have the record
    // inserted as a new one and the same Id is not queued twice.
    for (PrixBibliotheque& p : ecriture->prix)
        if (p.id != 0)
            m_aSupprimer << std::exchange(p.id, 0);
    ecrireEnAttente();
}

void BibliothequePrix::remettre(const std::shared_ptr<EcriturePrix>& ecriture)
{
    if (!ecriture || !ecriture->retiree)
        return;
    ecriture->retiree = false;
    // The batch may still be queued if no write has succeeded since noter; adding it twice would
    // insert its records twice.
    if (!m_aEcrire.contains(ecriture))
        m_aEcrire << ecriture;
    ecrireEnAttente();
}

// Counts records to insert and Ids to delete alike. A removed batch that was never written counts
// for nothing: there is no row to take away.
int BibliothequePrix::enAttente() const
{
    int n = int(m_aSupprimer.size());
    for (const auto& e : m_aEcrire)
        if (!e->retiree)
            for (const PrixBibliotheque& p : e->prix)
                n += p.id == 0 ? 1 : 0;
    return n;
}

// Needs m_connexion open and a transaction around it: ecrireEnAttente provides both. The highest
// Id is read after the deletions of the same transaction, so with 41 left, two records receive 42
// and 43. The ids are set in the batches themselves before the commit, which is why the caller
// must put them back to 0 on failure.
void BibliothequePrix::inserer(const QList<PrixBibliotheque*>& prix)
{
    SqlConnection& c = *m_connexion;
    EdbQuery q;
    q.setConnection(&c);
    q.setSql(QStringLiteral("SELECT COALESCE(MAX(Id), 0) FROM Prix"));
    q.open();
    // Numbered upwards, never reused while the file holds a higher number: the words index
    // knows what it has not seen yet.
    qint64 id = q.valueAt(0, 0).toLongLong();
    EdbQuery ligne;
    ligne.setConnection(&c);
    ligne.setSql(QStringLiteral("INSERT INTO Prix (Id, Libelle, Cle, Unite, Prix, Date, Devis, Lot, Entreprise) "
                                "VALUES (:id, :l, :c, :u, :p, :d, :devis, :lot, :e)"));
    for (PrixBibliotheque* p : prix) {
        ++id;
        ligne.setParam(QStringLiteral(":id"), id);
        ligne.setParam(QStringLiteral(":l"), p->libelle);
        ligne.setParam(QStringLiteral(":c"), p->cle);
        ligne.setParam(QStringLiteral(":u"), p->unite);
        ligne.setParam(QStringLiteral(":p"), p->prix.texte(2));
        ligne.setParam(QStringLiteral(":d"), texteDate(p->date));
        ligne.setParam(QStringLiteral(":devis"), p->devis);
        ligne.setParam(QStringLiteral(":lot"), p->lot);
        ligne.setParam(QStringLiteral(":e"), p->entreprise);
        ligne.execPrepared();
        p->id = id;
    }
}

// Gathers pointers into the queued batches, then deletes and inserts in one transaction. The lists
// must not change between the gathering and the end of the write, or the pointers would dangle.
bool BibliothequePrix::ecrireEnAttente()
{
    QList<PrixBibliotheque*> nouveaux;
    for (const auto& e : std::as_const(m_aEcrire))
        if (!e->retiree)
            for (PrixBibliotheque& p : e->prix)
                if (p.id == 0)
                    nouveaux << &p;
    // Only removed or already written batches can remain queued here. They are let go without
    // opening the file, and remettre can queue them again.
    if (nouveaux.isEmpty() && m_aSupprimer.isEmpty()) {
        m_aEcrire.clear();
        return true;
    }
    try {
        SqlConnection& c = connexion();
        c.transaction([&] {
            // Deletions come first, because an insertion may reuse a freed Id: in the other order,
            // the new row would be deleted with the old one.
            supprimerIds(c, m_aSupprimer);
            inserer(nouveaux);
        });
    } catch (const EngineError& e) {
        // Nothing of the attempt stays: the records keep waiting, numbered again next time.
        for (PrixBibliotheque* p : std::as_const(nouveaux))
            p->id = 0;
        // Dropping the connection makes the next attempt open the file again, which also works if
        // the folder or file has come back meanwhile.
        m_connexion.reset();
        m_erreur = QStringLiteral("La bibliothèque de prix (%1) n'a pas pu être écrite : %2")
                       .arg(QDir::toNativeSeparators(m_fichier), e.message());
        return false;
    }
    // The queues are emptied only after the transaction has succeeded. On failure they stay
    // complete, and the next call takes up the same work.
    m_erreur.clear();
    m_aSupprimer.clear();
    m_aEcrire.clear();
    return true;
}

// ---------------------------------------------------------------------------------------
// Reading

std::optional<PrixBibliotheque> BibliothequePrix::dernierPrix(const QString& libelle, const QString& uniteLue)
{
    const QString cle = Reprise::cleLibelle(libelle);
    const QString unite = m_unites.orthographe(uniteLue);
    // Without a key or a unit there is nothing to compare, and the file is not even opened.
    if (cle.isEmpty() || unite.isEmpty())
        return std::nullopt;
    // The waiting records are looked at first, with ">=" so that the one queued last wins between
    // equal dates. The stored record must then be strictly newer to replace it.
    std::optional<PrixBibliotheque> dernier;
    // What waits to be written is known too.
    for (const auto& e : std::as_const(m_aEcrire))
        if (!e->retiree)
            for (const PrixBibliotheque& p : e->prix)
                if (p.id == 0 && p.unite == unite && p.cle == cle && (!dernier || p.date >= dernier->date))
                    dernier = p;
    try {
        EdbQuery q;
        q.setConnection(&connexion());
        q.setSql(QStringLiteral("SELECT %1 FROM Prix AS P WHERE (P.Cle = :c) AND (P.Unite = :u) ORDER BY P.Date DESC, P.Id DESC LIMIT 1")
                     .arg(colonnesLues));
        q.setParam(QStringLiteral(":c"), cle);
        q.setParam(QStringLiteral(":u"), unite);
        q.open();
        if (!q.isEmpty()) {
            const PrixBibliotheque p = lu(q, 0);
            if (!dernier || p.date > dernier->date)
                dernier = p;
        }
    } catch (const EngineError&) {
        // No library to read: no last price to show; writing it says why.
    }
    return dernier;
}

// Adds the waiting records that match, then the stored ones from a ranked join. Unlike
// dernierPrix, it lets an EngineError reach the caller.
QList<PrixBibliotheque> BibliothequePrix::prixDe(const QList<std::pair<QString, QString>>& clesEtUnites)
{
    QList<PrixBibliotheque> prix;
    // The null character keeps the pairs apart: key "ab" with unit "c" and key "a" with unit "bc"
    // would otherwise give the same text.
    QSet<QString> voulues;
    for (const auto& [cle, unite] : clesEtUnites)
        voulues.insert(cle + QChar(0) + unite);
    for (const auto& e : std::as_const(m_aEcrire))
        if (!e->retiree)
            for (const PrixBibliotheque& p : e->prix)
                if (p.id == 0 && voulues.contains(p.cle + QChar(0) + p.unite))
                    prix << p;
    SqlConnection& c = connexion();
    // The keys in a table of the connection's own, joined through the index on Cle: the
    // library is read only where the quote has articles, whatever its size.
    c.transaction([&] {
        // The temporary table lasts as long as the connection, so rows from an earlier call are
        // cleared before filling.
        c.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS Voulues (Cle TEXT NOT NULL, Unite TEXT NOT NULL, "
                              "PRIMARY KEY (Cle, Unite)) WITHOUT ROWID; DELETE FROM temp.Voulues;"));
        EdbQuery q;
        q.setConnection(&c);
        // Two articles may share a label and unit; the repeated pair is ignored instead of
        // breaking the primary key.
        q.setSql(QStringLiteral("INSERT OR IGNORE INTO temp.Voulues (Cle, Unite) VALUES (:c, :u)"));
        for (const auto& [cle, unite] : clesEtUnites) {
            q.setParam(QStringLiteral(":c"), cle);
            q.setParam(QStringLiteral(":u"), unite);
            q.execPrepared();
        }
        // The most recent of each label and unit only: a label recorded thousands of times
        // proposes no more than a match keeps.
        q.setSql(QStringLiteral("SELECT %1 FROM (SELECT P.*, ROW_NUMBER() OVER (PARTITION BY P.Cle, P.Unite "
                                "ORDER BY P.Date DESC, P.Id DESC) AS Rang FROM temp.Voulues AS V JOIN Prix AS P "
                                "ON (P.Cle = V.Cle) AND (P.Unite = V.Unite)) AS P WHERE P.Rang <= %2 ORDER BY P.Date DESC, P.Id DESC")
                     .arg(colonnesLues).arg(Reprise::propositionsMax));
        q.open();
        prix.reserve(prix.size() + q.recordCount());
        for (int r = 0; r < q.recordCount(); ++r)
            prix << lu(q, r);
        c.exec(QStringLiteral("DELETE FROM temp.Voulues"));
    });
    return prix;
}

// Builds the WHERE clause from the criteria given. User texts travel as parameters and never enter
// the SQL text, so a "%" or a quote in them changes nothing in the statement.
QList<PrixBibliotheque> BibliothequePrix::chercher(const Recherche& r)
{
    QStringList conditions;
    QList<std::pair<QString, QVariant>> parametres;
    // Each word the start of a word of the label, as FTS5 reads a quoted prefix.
    QStringList termes;
    static const QRegularExpression blancs(QStringLiteral("\\s+"));
    // Quoting makes FTS5 take the word literally, operators included, and inner quotes are doubled
    // for that. "char bois" becomes "char"* "bois"*, where the space means AND: it finds
    // "Charpente en bois".
    for (QString mot : r.mots.split(blancs, Qt::SkipEmptyParts))
        termes << QLatin1Char('"') + mot.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QStringLiteral("\"*");
    if (!termes.isEmpty()) {
        conditions << QStringLiteral("P.Id IN (SELECT rowid FROM PrixMots WHERE PrixMots MATCH :mots)");
        parametres.append({QStringLiteral(":mots"), termes.join(QLatin1Char(' '))});
    }
    if (!r.unite.trimmed().isEmpty()) {
        conditions << QStringLiteral("P.Unite = :u");
        parametres.append({QStringLiteral(":u"), m_unites.orthographe(r.unite)});
    }
    if (r.depuis.isValid()) {
        conditions << QStringLiteral("P.Date >= :depuis");
        parametres.append({QStringLiteral(":depuis"), texteDate(r.depuis.startOfDay())});
    }
    if (r.jusqua.isValid()) {
        conditions << QStringLiteral("P.Date < :jusqua");
        // The bound is the start of the following day, excluded, so the whole last day counts. In
        // a zone one hour ahead of UTC, 15/12/2026 gives "< 2026-12-15T23:00:00Z", compared as
        // text with the stored dates.
        parametres.append({QStringLiteral(":jusqua"), texteDate(r.jusqua.addDays(1).startOfDay())});
    }
    // Must come before the indexing, which sees only rows of the table. If the write fails, the
    // search goes on with what the file holds, provided it can be opened.
    ecrireEnAttente();
    if (!termes.isEmpty())
        indexerMots();
    EdbQuery q;
    q.setConnection(&connexion());
    q.setSql(QStringLiteral("SELECT %1 FROM Prix AS P %2 ORDER BY P.Date DESC, P.Id DESC LIMIT %3")
                 .arg(colonnesLues,
                      conditions.isEmpty() ? QString() : QStringLiteral("WHERE ") + conditions.join(QLatin1String(" AND ")))
                 .arg(qMax(1, r.limite)));
    for (const auto& [nom, valeur] : std::as_const(parametres))
        q.setParam(nom, valeur);
    q.open();
    QList<PrixBibliotheque> prix;
    prix.reserve(q.recordCount());
    for (int i = 0; i < q.recordCount(); ++i)
        prix << lu(q, i);
    return prix;
}

// Catches up from the highest rowid indexed: with 120 indexed and 125 stored, it adds 121 to 125.
// This relies on new Ids being above all the indexed ones, which inserer and supprimerIds ensure
// together.
void BibliothequePrix::indexerMots()
{
    connexion().exec(QStringLiteral("INSERT INTO PrixMots (rowid, Libelle) SELECT Id, Libelle FROM Prix "
                                    "WHERE Id > (SELECT COALESCE(MAX(rowid), 0) FROM PrixMots) ORDER BY Id"));
}

// Records that still cannot be written are not in this count; enAttente gives them.
int BibliothequePrix::nombre()
{
    ecrireEnAttente();
    EdbQuery q;
    q.setConnection(&connexion());
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM Prix"));
    q.open();
    return q.valueAt(0, 0).toInt();
}

void BibliothequePrix::supprimer(const QList<qint64>& ids)
{
    SqlConnection& c = connexion();
    c.transaction([&] { supprimerIds(c, ids); });
}

bool BibliothequePrix::exporterCsv(const QString& chemin, const QList<PrixBibliotheque>& prix)
{
    // Quotes a field only when it holds a separator, a quote or a line break, and doubles its
    // quotes: the label Bois "A"; sec is written "Bois ""A""; sec". The decimal comma needs no
    // quoting, as the separator is a semicolon.
    const auto champ = [](QString t) {
        if (!t.contains(QLatin1Char(';')) && !t.contains(QLatin1Char('"')) && !t.contains(QLatin1Char('\n'))
            && !t.contains(QLatin1Char('\r')))
            return t;
        return QLatin1Char('"') + t.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
    };
    // With its byte-order mark, so that a spreadsheet reads the accents as UTF-8.
    QString texte = QStringLiteral("\uFEFFLibellé;Unité;Prix;Date;Devis;Lot;Entreprise\r\n");
    for (const PrixBibliotheque& p : prix)
        texte += QStringList{champ(p.libelle), champ(p.unite), p.prix.texte(2).replace(QLatin1Char('.'), QLatin1Char(',')),
                             p.date.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")), champ(p.devis), champ(p.lot),
                             champ(p.entreprise)}
                     .join(QLatin1Char(';'))
                 + QStringLiteral("\r\n");
    return remplacerFichier(chemin, texte.toUtf8());
}

namespace Reprise {

// The keys are computed from the labels here, but the units are used as the articles hold them, so
// they must already have the list's spelling to match.
Source lireBibliotheque(BibliothequePrix& bibliotheque, const QList<Article>& articles)
{
    QList<std::pair<QString, QString>> cles;
    cles.reserve(articles.size());
    for (const Article& a : articles)
        cles.append({cleLibelle(a.libelle), a.unite});
    Source s;
    s.genre = Source::Genre::Bibliotheque;
    s.nom = QStringLiteral("Bibliothèque de prix");
    s.chemin = bibliotheque.fichier();
    try {
        const QList<PrixBibliotheque> prix = bibliotheque.prixDe(cles);
        s.articles.reserve(prix.size());
        for (const PrixBibliotheque& p : prix) {
            // A price past the bound is not proposed, since verifier would refuse it for a quote
            // row.
            if (p.prix.valeurAbsolue() > Bornes::prixMax())
                continue;
            Candidat c;
            c.libelle = p.libelle;
            c.unite = p.unite;
            c.prix = p.prix;
            // The candidate carries the record's Id as its row number; it is 0 for a record still
            // waiting.
            c.ligne = p.id;
            c.date = p.date;
            c.devis = p.devis;
            c.cle = p.cle;
            s.articles << c;
        }
    } catch (const EngineError& e) {
        // Adds the library's path to the reason, so that the message tells which source failed.
        throw EngineError(QStringLiteral("La bibliothèque de prix (%1) n'a pas pu être lue. %2")
                              .arg(QDir::toNativeSeparators(s.chemin), e.message()));
    }
    return s;
}

}  // namespace Reprise
