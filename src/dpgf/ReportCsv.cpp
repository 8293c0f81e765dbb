// The CSV write-back: the source's text with the given fields replaced, every other character
// kept (separator, quotes, line ends, encoding); the added articles after the table.
#include "dpgf/ReportDpgf.h"
#include "dpgf/TexteCsv.h"

#include "platform/ListFile.h"

#include <QMap>
#include <QSet>
#include <QRegularExpression>

namespace Dpgf {

namespace {

// The decimal mark of the numbers already in the columns written (prices, amounts, quantities;
// never the codes, where "1.2" is no number), the one most used; without any, the comma
// unless the comma separates the fields.
QChar marqueDecimale(const QList<EnregistrementCsv>& enregistrements, QChar separateur, const QSet<int>& colonnes)
{
    static const QRegularExpression virgule(QStringLiteral("^[-+]?\\d[\\d \\x{00A0}\\x{202F}]*,\\d+$"));
    static const QRegularExpression point(QStringLiteral("^[-+]?\\d[\\d \\x{00A0}\\x{202F}]*\\.\\d+$"));
    qint64 virgules = 0, points = 0;
    for (const EnregistrementCsv& e : enregistrements) {
        for (const int c : colonnes) {
            const QString champ = e.champs.value(c);
            if (virgule.match(champ).hasMatch())
                ++virgules;
            else if (point.match(champ).hasMatch())
                ++points;
        }
    }
    if (virgules != points)
        return virgules > points ? u',' : u'.';
    return separateur == u',' ? u'.' : u',';
}

// At least two decimals (amounts), three when a quantity needs them.
QString nombre(const Decimal& d, QChar marque)
{
    QString t = d.texte(3);
    if (t.endsWith(u'0'))
        t.chop(1);
    return t.replace(u'.', marque);
}

QString champ(const QString& texte, QChar separateur)
{
    if (!texte.contains(separateur) && !texte.contains(u'"') && !texte.contains(u'\n') && !texte.contains(u'\r'))
        return texte;
    QString t = texte;
    return u'"' + t.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

}  // namespace

QByteArray reporterCsv(const QByteArray& source, const Report& report)
{
    if (source.size() > tailleMaxFichier)
        throw ErreurDpgf(QStringLiteral("Le fichier dépasse 50 Mo."));
    const CodageTexte codage = detecterCodage(source);
    const QString texte = decodeTexte(source, codage);
    const QChar separateur = separateurCsv(texte);
    const QList<EnregistrementCsv> enregistrements = enregistrementsCsv(texte, separateur);
    QSet<int> colonnes;
    for (const NombreEcrit& n : report.nombres)
        colonnes.insert(n.colonne);
    const QChar marque = marqueDecimale(enregistrements, separateur, colonnes);

    // The replacements, by place in the text: [start, end) -> new text.
    QMap<qsizetype, std::pair<qsizetype, QString>> remplacements;
    QMap<int, QMap<int, QString>> parLigne;
    for (const NombreEcrit& n : report.nombres) {
        if (n.ligne < 0 || n.ligne >= enregistrements.size() || n.colonne < 0 || n.colonne >= colonnesMax)
            throw ErreurDpgf(QStringLiteral("La ligne %1 n'est pas dans le fichier.").arg(n.ligne + 1));
        parLigne[n.ligne].insert(n.colonne, nombre(n.valeur, marque));
    }
    for (auto l = parLigne.cbegin(); l != parLigne.cend(); ++l) {
        const EnregistrementCsv& e = enregistrements.at(l.key());
        QString ajout;   // fields past the record's last one
        int derniere = int(e.etendues.size()) - 1;
        for (auto c = l->cbegin(); c != l->cend(); ++c) {
            if (c.key() < e.etendues.size()) {
                const auto [debut, fin] = e.etendues.at(c.key());
                remplacements.insert(debut, {fin, champ(*c, separateur)});
            } else {
                ajout += QString(c.key() - derniere, separateur) + champ(*c, separateur);
                derniere = c.key();
            }
        }
        if (!ajout.isEmpty()) {
            // An empty last field ends where the record does: its new text comes first.
            auto& r = remplacements[e.fin];
            r = {e.fin, r.second + ajout};
        }
    }

    QString resultat;
    resultat.reserve(texte.size() + remplacements.size() * 8);
    qsizetype position = 0;
    for (auto it = remplacements.cbegin(); it != remplacements.cend(); ++it) {
        resultat += QStringView(texte).mid(position, it.key() - position);
        resultat += it->second;
        position = it->first;
    }
    resultat += QStringView(texte).mid(position);

    if (!report.ajoutes.isEmpty()) {
        // The line end of the source, its last line ended or not.
        const QString fin = texte.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
        if (!resultat.isEmpty() && !resultat.endsWith(u'\n') && !resultat.endsWith(u'\r'))
            resultat += fin;
        resultat += fin + champ(nomFeuilleAjouts(), separateur) + fin;
        for (const QList<CelluleAjoutee>& ligne : report.ajoutes) {
            QStringList champs;
            for (const CelluleAjoutee& c : ligne)
                champs << (c.nombre ? nombre(*c.nombre, marque) : champ(c.texte, separateur));
            resultat += champs.join(separateur) + fin;
        }
    }
    return codage == CodageTexte::Windows1252 ? encodeWindows1252(resultat) : encodeTexte(resultat, codage);
}

}  // namespace Dpgf
