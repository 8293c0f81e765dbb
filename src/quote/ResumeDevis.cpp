#include "quote/ResumeDevis.h"

#include "platform/SqlEngine.h"
#include "util/Decimal.h"

#include <QJsonArray>
#include <QLocale>

namespace ResumeDevis {

namespace {
const char* const colonnesMontants[9] = {"HTN1", "HTR1", "HTE1", "TVAN1", "TVAR1", "TVAE1", "TTCN1", "TTCR1", "TTCE1"};
const char* const categories[3] = {"Neuf (20 %)", "Rénovation (10 %)", "Rénovation énergétique (5,5 %)"};

QString montant(const QVariant& v)
{
    return v.isNull() ? QStringLiteral("-") : QLocale().toString(v.toDouble(), 'f', 2);
}

QJsonValue montantJson(const QVariant& v)
{
    return v.isNull() ? QJsonValue() : QJsonValue(texteDecimal(v.toDouble(), 2));
}
}  // namespace

QString genreLigne(qint64 ligne, const QVariant& ref, const QVariant& unite, const QVariant& code)
{
    if (ligne == 0)
        return QStringLiteral("entête");
    if (ligne == 1)
        return QStringLiteral("titre");
    const QString r = ref.isNull() ? QString() : ref.toString();
    if (!unite.isNull())
        return r == QLatin1String("K") ? QStringLiteral("article ajouté") : QStringLiteral("article");
    if (r == QLatin1String("M")) return QStringLiteral("phase");
    if (r == QLatin1String("L")) return QStringLiteral("localisation");
    if (r == QLatin1String("T")) return QStringLiteral("total du lot");
    if (r == QLatin1String("V")) return QStringLiteral("entête de variante");
    if (r == QLatin1String("v")) return QStringLiteral("total de variante");
    if (r == QLatin1String("o")) return QStringLiteral("autre total");
    if (r == QLatin1String("O")) return QStringLiteral("autre entête");
    if (r == QLatin1String("d")) return QStringLiteral("total remis à zéro");
    return code.isNull() ? QStringLiteral("texte") : QStringLiteral("chapitre");
}

Resume lire(EdbQuery& q, const QString& table)
{
    Resume r;
    r.table = table;
    q.setSql(QStringLiteral("SELECT * FROM %1 ORDER BY Ligne").arg(quoteIdentifier(table)));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        ++r.lignes;
        const QString genre = genreLigne(q.value(QStringLiteral("Ligne")).toLongLong(), q.value(QStringLiteral("Ref")),
                                         q.value(QStringLiteral("Unite")), q.value(QStringLiteral("Code")));
        r.parGenre[genre] += 1;
        if (genre.startsWith(QLatin1String("article"))) {
            if (q.value(QStringLiteral("P1")).isNull())
                ++r.articlesNonChiffres;
            else
                ++r.articlesChiffres;
        }
        const QString ref = q.text(QStringLiteral("Ref"));
        if (q.value(QStringLiteral("Unite")).isNull()
            && (ref == QLatin1String("T") || ref == QLatin1String("o") || ref == QLatin1String("v"))) {
            Total t;
            t.ref = ref;
            t.libelle = q.text(QStringLiteral("Libelle"));
            t.lot = q.value(QStringLiteral("Lot")).toDouble();
            t.t1 = q.value(QStringLiteral("T1"));
            for (int i = 0; i < 9; ++i)
                t.montants[i] = q.value(QString::fromLatin1(colonnesMontants[i]));
            r.totaux.append(t);
        }
    }
    q.close();
    return r;
}

QString texte(const Resume& r)
{
    QString out;
    out += QStringLiteral("Table %1 : %2 lignes\n").arg(r.table).arg(r.lignes);
    for (auto it = r.parGenre.cbegin(); it != r.parGenre.cend(); ++it)
        out += QStringLiteral("  %1 : %2\n").arg(it.key()).arg(it.value());
    out += QStringLiteral("Articles chiffrés : %1, non chiffrés : %2\n").arg(r.articlesChiffres).arg(r.articlesNonChiffres);
    for (const Total& t : r.totaux) {
        out += QStringLiteral("\n%1 (lot %2) : total HT %3\n")
                   .arg(t.libelle, QLocale().toString(t.lot, 'f', 2), montant(t.t1));
        for (int c = 0; c < 3; ++c)
            out += QStringLiteral("  %1 : HT %2, TVA %3, TTC %4\n")
                       .arg(QString::fromUtf8(categories[c]), montant(t.montants[c]), montant(t.montants[3 + c]),
                            montant(t.montants[6 + c]));
    }
    return out;
}

QJsonObject json(const Resume& r)
{
    QJsonObject genres;
    for (auto it = r.parGenre.cbegin(); it != r.parGenre.cend(); ++it)
        genres.insert(it.key(), it.value());
    QJsonArray totaux;
    for (const Total& t : r.totaux) {
        QJsonObject o{{QStringLiteral("ref"), t.ref},
                      {QStringLiteral("libelle"), t.libelle},
                      {QStringLiteral("lot"), texteDecimal(t.lot, 2)},
                      {QStringLiteral("T1"), montantJson(t.t1)}};
        for (int i = 0; i < 9; ++i)
            o.insert(QString::fromLatin1(colonnesMontants[i]), montantJson(t.montants[i]));
        totaux.append(o);
    }
    return {{QStringLiteral("table"), r.table},
            {QStringLiteral("lignes"), r.lignes},
            {QStringLiteral("parGenre"), genres},
            {QStringLiteral("articlesChiffres"), r.articlesChiffres},
            {QStringLiteral("articlesNonChiffres"), r.articlesNonChiffres},
            {QStringLiteral("totaux"), totaux}};
}

}  // namespace ResumeDevis
