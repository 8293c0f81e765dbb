/*
 * Builds the SQL text and the registration name of a quote table; nothing is run here. The
 * creation statement takes its text limits from the public length function, so both agree. The
 * column list and the creation statement are written out separately and must keep the same names
 * in the same order, as the grid's SELECT * returns columns in table order.
 */
#include "quote/TableDevis.h"

#include "platform/SqlEngine.h"

#include <QRegularExpression>

namespace TableDevis {

const QStringList& colonnes()
{
    static const QStringList list = {
        QStringLiteral("Ligne"),   QStringLiteral("Code"),    QStringLiteral("Libelle"), QStringLiteral("Ref"),
        QStringLiteral("Unite"),   QStringLiteral("Q"),       QStringLiteral("P1"),      QStringLiteral("T1"),
        QStringLiteral("MetreA"),  QStringLiteral("Verif"),   QStringLiteral("Min1"),    QStringLiteral("Moyenne1"),
        QStringLiteral("Pondere1"), QStringLiteral("Max1"),   QStringLiteral("Retenue"), QStringLiteral("HTN1"),
        QStringLiteral("HTR1"),    QStringLiteral("HTE1"),    QStringLiteral("TVAN1"),   QStringLiteral("TVAR1"),
        QStringLiteral("TVAE1"),   QStringLiteral("TTCN1"),   QStringLiteral("TTCR1"),   QStringLiteral("TTCE1"),
        QStringLiteral("TauxTVA"), QStringLiteral("TVA"),     QStringLiteral("Lot"),     QStringLiteral("QModif"),
        QStringLiteral("Phase"),   QStringLiteral("Desc")};
    return list;
}

int longueurTexte(const QString& column)
{
    // Names are compared with case, and 0 means no limit is known. A new text column needs its
    // length here: with 0, the CHECK built below would refuse any non-empty text.
    if (column == QLatin1String("Code")) return 11;
    if (column == QLatin1String("Libelle")) return 100;
    if (column == QLatin1String("Ref")) return 5;
    if (column == QLatin1String("Unite")) return 5;
    if (column == QLatin1String("MetreA")) return 16;
    return 0;
}

QString instructionCreation(const QString& table)
{
    auto text = [](const char* name) {
        const QString n = QString::fromLatin1(name);
        const int len = longueurTexte(n);
        // SQLite does not enforce the length in VARCHAR, so the CHECK does: Code gives a
        // constraint longueur_Code_11 with a length of at most 11. NULL passes.
        return QStringLiteral("  \"%1\" VARCHAR(%2) CONSTRAINT longueur_%1_%2 CHECK (length(\"%1\") <= %2)")
            .arg(n).arg(len);
    };
    auto money = [](const char* name) { return QStringLiteral("  \"%1\" DECIMAL(15,2)").arg(QString::fromLatin1(name)); };
    auto boolean = [](const char* name) {
        return QStringLiteral("  \"%1\" BOOLEAN CONSTRAINT booleen_%1 CHECK (\"%1\" IN (0, 1))").arg(QString::fromLatin1(name));
    };
    // As INTEGER PRIMARY KEY, Ligne is SQLite's rowid: two rows cannot share a number, and reading
    // in Ligne order needs no sort.
    const QStringList lines = {
        QStringLiteral("  \"Ligne\" INTEGER PRIMARY KEY NOT NULL"),
        text("Code"),
        text("Libelle"),
        text("Ref"),
        text("Unite"),
        QStringLiteral("  \"Q\" DECIMAL(15,3)"),
        money("P1"),
        money("T1"),
        text("MetreA"),
        boolean("Verif"),
        money("Min1"), money("Moyenne1"), money("Pondere1"), money("Max1"),
        boolean("Retenue"),
        money("HTN1"), money("HTR1"), money("HTE1"),
        money("TVAN1"), money("TVAR1"), money("TVAE1"),
        money("TTCN1"), money("TTCR1"), money("TTCE1"),
        QStringLiteral("  \"TauxTVA\" SMALLINT"),
        QStringLiteral("  \"TVA\" DOUBLE"),
        QStringLiteral("  \"Lot\" DOUBLE"),
        boolean("QModif"),
        QStringLiteral("  \"Phase\" SMALLINT"),
        QStringLiteral("  \"Desc\" CLOB"),
    };
    return QStringLiteral("CREATE TABLE %1 (\n%2\n)").arg(quoteIdentifier(table), lines.join(QLatin1String(",\n")));
}

QString suffixeBase(const QString& quoteName, const QString& table)
{
    // The table number: the name with every capital D removed, read as a whole number.
    QString digits = table;
    // Only the capital D goes, so d12 fails the pattern below.
    digits.remove(QLatin1Char('D'));
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    bool ok = number.match(digits).hasMatch();
    // toLongLong sets ok again, so digits too long for 64 bits end in the same error as a bad
    // name.
    const qlonglong n = ok ? digits.trimmed().toLongLong(&ok) : 0;
    if (!ok)
        throw EngineError(QStringLiteral("'%1' n'est pas un nom de table de devis valide (D suivi d'un nombre).").arg(table));
    // Quote Lycee2024 with table D12 gives Lycee20_13.
    return quoteName.left(7) + QLatin1Char('_') + QString::number(n + 1);
}

QString selectionAffichee(const QString& table)
{
    return selectionFiltree(table, false, false);
}

QString selectionAffichee(const QString& table, const QStringList& colonnes)
{
    // Quoting keeps Desc, also an SQL keyword, a plain column name. The list of columns must not
    // be empty: a SELECT without a column is invalid.
    QStringList noms;
    for (const QString& c : colonnes)
        noms.append(quoteIdentifier(c));
    return QStringLiteral("SELECT %1 FROM %2 WHERE (Ligne > 0) ORDER BY Ligne").arg(noms.join(QStringLiteral(", ")), quoteIdentifier(table));
}

QString selectionFiltree(const QString& table, bool masquerLocalisations, bool masquerChapitres)
{
    // Only the localisations go: a row without a kind (NULL) is kept, which "Ref <> 'L'"
    // alone would not do.
    QString condition;
    // Hiding chapters drops a row that has no Code, no Unite and a Ref that is NULL or outside the
    // listed kinds; comparisons with a NULL Ref are not true, so they do not keep it. SQLite
    // compares text with case, hence both O and o. When localisations go too, L leaves the list,
    // and the first condition also drops an L row that has a Code.
    if (!masquerChapitres)
        condition = masquerLocalisations ? QStringLiteral("WHERE (Ligne > 0) AND ((Ref IS NULL) OR (Ref <> 'L'))")
                                         : QStringLiteral("WHERE (Ligne > 0)");
    else if (!masquerLocalisations)
        condition = QStringLiteral(
            "WHERE (Ligne > 0) AND ((Code IS NOT NULL) OR ((Code IS NULL) AND (Unite IS NOT NULL)) OR ((Code IS NULL) AND (Ref = 'M'))\n"
            "OR ((Code IS NULL) AND (Ref = 'T')) OR ((Code IS NULL) AND (Ref = 'L'))\n"
            "OR ((Code IS NULL) AND (Ref = 'O')) OR ((Code IS NULL) AND (Ref = 'o'))\n"
            "OR ((Code IS NULL) AND (Ref = 'V')) OR ((Code IS NULL) AND (Ref = 'v')) )");
    else
        condition = QStringLiteral(
            "WHERE (Ligne > 0) AND ((Ref IS NULL) OR (Ref <> 'L')) AND\n"
            "((Code IS NOT NULL) OR ((Code IS NULL) AND (Unite IS NOT NULL)) OR ((Code IS NULL) AND (Ref = 'M')) OR\n"
            "((Code IS NULL) AND (Ref = 'T')) OR ((Code IS NULL) AND (Ref = 'O')) OR ((Code IS NULL) AND (Ref = 'o')) OR\n"
            "((Code IS NULL) AND (Ref = 'V')) OR ((Code IS NULL) AND (Ref = 'v')) )");
    // The key's order is the quote's order, whatever index the condition may use.
    return QStringLiteral("SELECT * FROM %1 %2 ORDER BY Ligne").arg(quoteIdentifier(table), condition);
}

}  // namespace TableDevis
