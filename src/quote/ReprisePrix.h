#pragma once
// "Reprendre les prix": the articles of the current quote matched with the priced articles
// of a source (another stored quote, an answer archive, the price library). Pure rules on
// plain records: the sources are read elsewhere (SourcesPrix), the prices written elsewhere.
#include "util/Decimal.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace Reprise {

// How sure a match is. "sûr": same code, same label, same unit (library: same label and
// unit); "probable": same code and unit with another label, or same label and unit with
// another code.
enum class Niveau { Sur, Probable };
QString nomNiveau(Niveau niveau);   // "sûr", "probable"

// A label as matches compare it: trimmed, repeated blanks as one, case folded, accents and
// other marks dropped (RechercheDevis::normaliser).
QString cleLibelle(const QString& libelle);

// Units as the unit list spells them: a unit of the list written in another case or form
// ("m2", " M2 ") is that entry; another unit is kept trimmed.
class Unites {
public:
    explicit Unites(const QStringList& liste = {});
    QString orthographe(const QString& unite) const;

private:
    QHash<QString, QString> m_parCle;
};

// The unit list of the program folder (Unit.lst).
Unites unitesDuProgramme();

// A priced article of a source.
struct Candidat {
    QString code, libelle, unite;   // the unit in the unit list's spelling
    Decimal prix;
    qint64 ligne = 0;               // its Ligne; in the library, the record's number
    bool variante = false;          // in a variant of its quote, not in its base lot
    // The library's: when and in which quote the price was written.
    QDateTime date;
    QString devis;
    QString cle;   // the label as compared, when already known
};

struct Source {
    enum class Genre { Devis, Reponse, Bibliotheque };
    Genre genre = Genre::Devis;
    QString nom;       // the quote's name, the archive's file name, "Bibliothèque de prix"
    QString chemin;    // its folder or file
    QString lot;       // the lot's title (row 1) of a quote
    QList<Candidat> articles;
};

// An article of the current quote: an article row with a unit and a MetreA, as the grid
// shows it first (lowest Ligne).
struct Article {
    QString metreA, code, libelle, unite;
    qint64 ligne = 0;
    QVariant quantite;
    std::optional<Decimal> prix;   // none when unpriced
    bool base = false;             // some row of it is in the base lot
    bool variante = false;         // some row of it is in a variant
};

struct Proposition {
    Candidat candidat;
    Niveau niveau = Niveau::Sur;
};

// An article and what the source proposes for it, best first: the best level, then the
// base lot, then the lowest Ligne (library: the most recent). The first is the one taken;
// the others are there for the review.
struct Correspondance {
    Article article;
    QList<Proposition> propositions;

    const Proposition& retenue() const { return propositions.constFirst(); }
    Niveau niveau() const { return retenue().niveau; }
    Decimal prix() const { return retenue().candidat.prix; }
    // Priced already: both prices are shown, and it is not ticked.
    bool dejaChiffre() const { return article.prix.has_value(); }
    bool cocheeParDefaut() const { return niveau() == Niveau::Sur && !dejaChiffre(); }
};

// Where a proposition comes from: "<quote>, ligne <n> : <code> <label>"; in the library
// "<quote>, <date> : <label>".
QString provenance(const Source& source, const Candidat& candidat);

// The most propositions a match keeps: the one taken and the best others.
inline constexpr qsizetype propositionsMax = 10;

// The matches of `articles` in `source`: one per article that has a candidate, in the
// articles' order, with at most propositionsMax propositions. Never across units, never a
// base article with a variant's.
QList<Correspondance> apparier(const QList<Article>& articles, const Source& source);

// The matches of the level `accepte` or a surer one; the articles already priced only with
// `remplacer`.
QList<Correspondance> selection(const QList<Correspondance>& correspondances, Niveau accepte, bool remplacer);

}  // namespace Reprise
