#pragma once
// What a quote holds, read from its database: rows by kind, articles priced or not, the
// stored totals of each lot and variant, the articles still to price. The one reader of
// the totals: "devis resume", the window's totals panel and the check before an answer is
// saved all read them here, with a few aggregate queries whatever the size of the quote.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

class EdbQuery;

namespace ResumeDevis {

// The VAT categories 0, 1, 2 as the contractor reads them: "Neuf 20 %", "Rénovation 10 %",
// "Rénovation énergétique 5,5 %".
QString nomCategorie(int categorie);

// An amount with two decimals in the user's locale; "-" when there is none (NULL).
QString montant(const QVariant& v);

struct Total {
    QString ref;        // "T", "o" or "v"
    QString libelle;
    QString variante;   // label of the variant's header ("V" of the same lot); empty when none
    double lot = 0;
    QVariant t1;        // NULL when the lot holds no article
    QVariant montants[9];   // HTN1 HTR1 HTE1 TVAN1 TVAR1 TVAE1 TTCN1 TTCR1 TTCE1
    // VAT and amount with tax of all categories: the exact sums of the three stored amounts
    // (the table stores no such column); NULL when one of them is NULL, as T1 is.
    QVariant tva, ttc;
};

struct Resume {
    QString table;
    int lignes = 0;
    QMap<QString, int> parGenre;
    // Articles to price are the rows whose unit is not blank; priced once P1 holds a value
    // (0 included: a zero price was confirmed on purpose).
    int articlesChiffres = 0;
    int articlesNonChiffres = 0;
    bool categorieUtilisee[3] = {false, false, false};   // some article to price is in that category
    QList<Total> totaux;
};

// The articles to price: how many are priced, how many are not, in which categories.
struct Comptes {
    int chiffres = 0;
    int nonChiffres = 0;
    bool categorie[3] = {false, false, false};
    bool operator==(const Comptes&) const = default;
};
// One pass over the table.
Comptes lireComptes(EdbQuery& requete, const QString& table);
// The articles to price with this MetreA that have no price yet: a price written on the
// article makes exactly these priced. Served by the index on MetreA.
int nonChiffresDe(EdbQuery& requete, const QString& table, const QVariant& metreA);
// The articles to price among the rows `lignes` that have a price.
int chiffresParmi(EdbQuery& requete, const QString& table, const QList<qint64>& lignes);

// What lire reads: everything (devis resume), or all but the rows by kind (lignes and
// parGenre stay empty), which spares a pass over the table (the window's panel).
enum class Lecture { Complete, Totaux };
// Reads the table through a query on the quote database's connection. With `connus`, the
// articles' counts are those given (kept up to date by the caller) instead of read.
Resume lire(EdbQuery& requete, const QString& table, Lecture lecture = Lecture::Complete,
            const Comptes* connus = nullptr);
QString texte(const Resume& r);
QJsonObject json(const Resume& r);

struct ArticleNonChiffre {
    qint64 ligne = 0;
    QString code, libelle;
};
// The unpriced articles: how many, and the first `limite` of them in Ligne order.
struct NonChiffres {
    int nombre = 0;
    QList<ArticleNonChiffre> premiers;
};
NonChiffres nonChiffres(EdbQuery& requete, const QString& table, int limite);
// "code libellé", as the lists of unpriced articles show an article.
QString designation(const ArticleNonChiffre& a);

}  // namespace ResumeDevis
