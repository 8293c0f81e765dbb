#include "platform/EngineError.h"

#include <QRegularExpression>

QString messageFrancais(const QString& m)
{
    static const QRegularExpression lengthCheck(
        QStringLiteral("^CHECK constraint failed: longueur_(\\w+)_(\\d+)$"));
    static const QRegularExpression boolCheck(QStringLiteral("^CHECK constraint failed: booleen_(\\w+)$"));
    static const QRegularExpression noTable(QStringLiteral("^no such table: (.*)$"));
    static const QRegularExpression noColumn(QStringLiteral("^no such column: (.*)$"));
    static const QRegularExpression unique(QStringLiteral("^UNIQUE constraint failed: (.*)$"));
    static const QRegularExpression syntax(QStringLiteral("^near \"(.*)\": syntax error$"));
    QRegularExpressionMatch r;
    if ((r = lengthCheck.match(m)).hasMatch())
        return QStringLiteral("Le texte de la colonne %1 dépasse sa longueur maximale de %2 caractères.")
            .arg(r.captured(1), r.captured(2));
    if ((r = boolCheck.match(m)).hasMatch())
        return QStringLiteral("La colonne %1 n'accepte que les valeurs vrai ou faux.").arg(r.captured(1));
    if ((r = noTable.match(m)).hasMatch())
        return QStringLiteral("La table %1 est introuvable dans la base du devis.").arg(r.captured(1));
    if ((r = noColumn.match(m)).hasMatch())
        return QStringLiteral("La colonne %1 est introuvable dans la table du devis.").arg(r.captured(1));
    if ((r = unique.match(m)).hasMatch())
        return QStringLiteral("Une autre ligne porte déjà cette valeur de %1.").arg(r.captured(1));
    if ((r = syntax.match(m)).hasMatch())
        return QStringLiteral("Erreur de syntaxe SQL près de « %1 ».").arg(r.captured(1));
    if (m.contains(QLatin1String("file is not a database")))
        return QStringLiteral("Le fichier n'est pas une base de données valide.");
    if (m.contains(QLatin1String("database disk image is malformed")))
        return QStringLiteral("Le fichier de la base de données est endommagé.");
    if (m.contains(QLatin1String("unable to open database file")))
        return QStringLiteral("Impossible d'ouvrir le fichier de la base de données.");
    if (m.contains(QLatin1String("database is locked")))
        return QStringLiteral("La base de données est verrouillée par un autre programme.");
    if (m.contains(QLatin1String("readonly database")))
        return QStringLiteral("La base de données est en lecture seule.");
    if (m.contains(QLatin1String("disk is full")) || m.contains(QLatin1String("database or disk is full")))
        return QStringLiteral("Le disque est plein.");
    return QStringLiteral("Erreur de la base de données : %1").arg(m);
}
