#include "platform/EngineError.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace {

// What follows "<kind> constraint failed: " in SQLite's text: the constraint's name (a CHECK),
// or the columns it covers (UNIQUE: "D2.Ligne").
QString nomContrainte(const QString& texte)
{
    const qsizetype deuxPoints = texte.indexOf(QLatin1String(": "));
    return deuxPoints < 0 ? QString() : texte.mid(deuxPoints + 2);
}

}  // namespace

// The code says what failed; the text is read only for the names it carries. SQLite's own
// words, after "Erreur de la base de données : ", are left for what has no message here (a
// trigger's RAISE, a function's error, a NOT NULL column...).
QString messageFrancais(int code, const QString& texte)
{
    switch (code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID:
        if (const QString nom = nomContrainte(texte); !nom.isEmpty())
            return QStringLiteral("Une autre ligne porte déjà cette valeur de %1.").arg(nom);
        break;
    case SQLITE_CONSTRAINT_CHECK: {
        // The quote table's constraints are named for what they check.
        static const QRegularExpression longueur(QStringLiteral("^longueur_(\\w+)_(\\d+)$"));
        static const QRegularExpression booleen(QStringLiteral("^booleen_(\\w+)$"));
        const QString nom = nomContrainte(texte);
        QRegularExpressionMatch r;
        if ((r = longueur.match(nom)).hasMatch())
            return QStringLiteral("Le texte de la colonne %1 dépasse sa longueur maximale de %2 caractères.")
                .arg(r.captured(1), r.captured(2));
        if ((r = booleen.match(nom)).hasMatch())
            return QStringLiteral("La colonne %1 n'accepte que les valeurs vrai ou faux.").arg(r.captured(1));
        break;
    }
    default:
        break;
    }
    switch (code & 0xff) {
    case SQLITE_ERROR: {
        // SQLite has one code for every statement it cannot prepare: the fixed form of its
        // text tells a missing table or column, and where the syntax fails.
        static const QRegularExpression table(QStringLiteral("^no such table: (.*)$"));
        static const QRegularExpression colonne(QStringLiteral("^no such column: (.*)$"));
        static const QRegularExpression syntaxe(QStringLiteral("^near \"(.*)\": syntax error$"));
        QRegularExpressionMatch r;
        if ((r = table.match(texte)).hasMatch())
            return QStringLiteral("La table %1 est introuvable dans la base du devis.").arg(r.captured(1));
        if ((r = colonne.match(texte)).hasMatch())
            return QStringLiteral("La colonne %1 est introuvable dans la table du devis.").arg(r.captured(1));
        if ((r = syntaxe.match(texte)).hasMatch())
            return QStringLiteral("Erreur de syntaxe SQL près de « %1 ».").arg(r.captured(1));
        break;
    }
    case SQLITE_NOTADB:
        return QStringLiteral("Le fichier n'est pas une base de données valide.");
    case SQLITE_CORRUPT:
        return QStringLiteral("Le fichier de la base de données est endommagé.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("Impossible d'ouvrir le fichier de la base de données.");
    case SQLITE_BUSY:
        return QStringLiteral("La base de données est verrouillée par un autre programme.");
    case SQLITE_READONLY:
        return QStringLiteral("La base de données est en lecture seule.");
    case SQLITE_FULL:
        return QStringLiteral("Le disque est plein.");
    default:
        break;
    }
    return QStringLiteral("Erreur de la base de données : %1").arg(texte);
}
