#pragma once
// What a quote holds, read from its database: rows by kind, articles priced or not, and
// the stored totals of each lot and variant. Printed by "devis resume".
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

class EdbQuery;

namespace ResumeDevis {

// Kind of a row as the program handles it (header, title, article, phase...).
QString genreLigne(qint64 ligne, const QVariant& ref, const QVariant& unite, const QVariant& code);

struct Total {
    QString ref;        // "T", "o" or "v"
    QString libelle;
    double lot = 0;
    QVariant t1;        // NULL when the lot holds no article
    QVariant montants[9];   // HTN1 HTR1 HTE1 TVAN1 TVAR1 TVAE1 TTCN1 TTCR1 TTCE1
};

struct Resume {
    QString table;
    int lignes = 0;
    QMap<QString, int> parGenre;
    int articlesChiffres = 0;
    int articlesNonChiffres = 0;
    QList<Total> totaux;
};

// Reads the table through a query on the quote database's connection.
Resume lire(EdbQuery& requete, const QString& table);
QString texte(const Resume& r);
QJsonObject json(const Resume& r);

}  // namespace ResumeDevis
