/*
 * Writes the sample quote, lists its articles once per MetreA by their first Ligne, then gives
 * each a price of its own in a single transaction.
 */
#include "DevisChiffre.h"

#include "platform/SqlEngine.h"
#include "quote/PaquetExemple.h"

qint64 prixDevisChiffre(int k)
{
    // In cents: 1005, 1322, 1639 and so on, all different, so a price taken from the wrong article
    // shows.
    return 1005 + 317 * k;
}

QMap<QString, qint64> ecrireDevisChiffre(const QString& dossier, bool phases, qint64 prixVariante30403)
{
    PaquetExemple::ecrireDossier(dossier, phases, EngineSettings::defaults().signature);
    SqlConnection c;
    c.open(dossier + QStringLiteral("/D2.EDBTbl"), false);
    EdbQuery q;
    q.setConnection(&c);
    q.setSql(QStringLiteral("SELECT MetreA FROM D2 WHERE Unite IS NOT NULL GROUP BY MetreA ORDER BY MIN(Ligne)"));
    q.open();
    QStringList metres;
    for (int r = 0; r < q.recordCount(); ++r)
        metres << q.valueAt(r, 0).toString();
    QMap<QString, qint64> prix;
    c.transaction([&] {
        q.setSql(QStringLiteral("UPDATE D2 SET P1 = :p WHERE MetreA = :m AND (Unite IS NOT NULL OR Ref = 'M')"));
        for (int k = 0; k < metres.size(); ++k) {
            prix.insert(metres.at(k), prixDevisChiffre(k));
            q.setParam(QStringLiteral(":p"), double(prixDevisChiffre(k)) / 100);
            q.setParam(QStringLiteral(":m"), metres.at(k));
            q.execSql();
        }
        // Must follow the loop, which has just given every row of 30403 the base price; Lot > 3
        // then picks out the variant.
        q.setSql(QStringLiteral("UPDATE D2 SET P1 = :p WHERE MetreA = '30403' AND Lot > 3 AND Unite IS NOT NULL"));
        q.setParam(QStringLiteral(":p"), double(prixVariante30403) / 100);
        q.execSql();
    });
    return prix;
}
