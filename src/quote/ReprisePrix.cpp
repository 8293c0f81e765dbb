#include "quote/ReprisePrix.h"

#include "quote/RechercheDevis.h"

#include "platform/ListFile.h"
#include "platform/ProgramFile.h"

#include <QDir>

#include <algorithm>

namespace Reprise {

namespace {

// Codes an article may share with any other: none, and those the program gives to the rows
// it adds itself. Such a code says nothing of the work.
bool codeParlant(const QString& code)
{
    return !code.isEmpty() && code != QLatin1String("x.x.x.x.") && code != QLatin1String("RORUZO");
}

bool memeCode(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

QString nomNiveau(Niveau niveau)
{
    return niveau == Niveau::Sur ? QStringLiteral("sûr") : QStringLiteral("probable");
}

QString cleLibelle(const QString& libelle)
{
    // Labels are Latin text: each character's form comes from a table made once (the
    // decomposition and the folding go character by character); anything beyond takes the
    // long way. Tens of thousands of library labels are keyed at each search.
    constexpr char16_t fin = 0x250;
    static const QList<QString> table = [] {
        QList<QString> t;
        t.reserve(fin);
        for (char16_t c = 0; c < fin; ++c)
            t << RechercheDevis::normaliser(QString(QChar(c)));
        return t;
    }();
    QString cle;
    cle.reserve(libelle.size());
    for (QChar c : libelle) {
        if (c.unicode() >= fin)
            return RechercheDevis::normaliser(libelle).simplified();
        cle += table.at(c.unicode());
    }
    return cle.simplified();
}

Unites::Unites(const QStringList& liste)
{
    for (const QString& u : liste) {
        const QString cle = cleLibelle(u);
        if (!cle.isEmpty() && !m_parCle.contains(cle))
            m_parCle.insert(cle, u.trimmed());
    }
}

QString Unites::orthographe(const QString& unite) const
{
    const QString nette = unite.trimmed();
    return m_parCle.value(cleLibelle(nette), nette);
}

Unites unitesDuProgramme()
{
    return Unites(lireListe(QDir(ProgramFile::folder()).filePath(QStringLiteral("Unit.lst"))));
}

QString provenance(const Source& source, const Candidat& candidat)
{
    if (source.genre == Source::Genre::Bibliotheque)
        return QStringLiteral("%1, %2 : %3").arg(candidat.devis, candidat.date.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")),
                                                 candidat.libelle);
    const QString designation = candidat.code.isEmpty() ? candidat.libelle : candidat.code + QLatin1Char(' ') + candidat.libelle;
    return QStringLiteral("%1, ligne %2 : %3").arg(source.nom).arg(candidat.ligne).arg(designation);
}

QList<Correspondance> apparier(const QList<Article>& articles, const Source& source)
{
    const bool bibliotheque = source.genre == Source::Genre::Bibliotheque;
    // Candidates by unit and label, and by unit and code (a code that names an article).
    QHash<QString, QList<qsizetype>> parLibelle, parCode;
    QList<QString> cles;
    cles.reserve(source.articles.size());
    for (qsizetype i = 0; i < source.articles.size(); ++i) {
        const Candidat& c = source.articles.at(i);
        cles << (c.cle.isEmpty() ? cleLibelle(c.libelle) : c.cle);
        parLibelle[c.unite + QChar(0) + cles.constLast()] << i;
        if (!bibliotheque && codeParlant(c.code))
            parCode[c.unite + QChar(0) + c.code.toCaseFolded()] << i;
    }
    QList<Correspondance> resultat;
    struct Trouve {
        qsizetype index;
        Niveau niveau;
    };
    QList<Trouve> trouves;
    for (const Article& a : articles) {
        const QString cle = cleLibelle(a.libelle);
        trouves.clear();
        const auto retenir = [&](qsizetype i) {
            const Candidat& c = source.articles.at(i);
            // A base article never takes a variant's price, nor a variant's article a base one.
            if (!bibliotheque && !(c.variante ? a.variante : a.base))
                return;
            const bool libelleEgal = cles.at(i) == cle;
            trouves.append({i, (bibliotheque || memeCode(c.code, a.code)) && libelleEgal ? Niveau::Sur : Niveau::Probable});
        };
        for (qsizetype i : parLibelle.value(a.unite + QChar(0) + cle))
            retenir(i);
        // By code, those of another label: the same label is found above already.
        if (codeParlant(a.code))
            for (qsizetype i : parCode.value(a.unite + QChar(0) + a.code.toCaseFolded()))
                if (cles.at(i) != cle)
                    retenir(i);
        if (trouves.isEmpty())
            continue;
        const auto avant = [&](const Trouve& x, const Trouve& y) {
            if (x.niveau != y.niveau)
                return x.niveau == Niveau::Sur;
            const Candidat& cx = source.articles.at(x.index);
            const Candidat& cy = source.articles.at(y.index);
            if (bibliotheque)
                return cx.date != cy.date ? cx.date > cy.date : cx.ligne > cy.ligne;
            if (cx.variante != cy.variante)
                return !cx.variante;
            return cx.ligne < cy.ligne;
        };
        // A label repeated all over a quote or a library would otherwise give every article
        // thousands of propositions: the best ones are enough for the review.
        const qsizetype n = qMin(trouves.size(), propositionsMax);
        std::partial_sort(trouves.begin(), trouves.begin() + n, trouves.end(), avant);
        Correspondance m;
        m.article = a;
        m.propositions.reserve(n);
        for (qsizetype k = 0; k < n; ++k)
            m.propositions << Proposition{source.articles.at(trouves.at(k).index), trouves.at(k).niveau};
        resultat << m;
    }
    return resultat;
}

QList<Correspondance> selection(const QList<Correspondance>& correspondances, Niveau accepte, bool remplacer)
{
    QList<Correspondance> choisies;
    for (const Correspondance& c : correspondances)
        if ((c.niveau() == Niveau::Sur || accepte == Niveau::Probable) && (!c.dejaChiffre() || remplacer))
            choisies << c;
    return choisies;
}

}  // namespace Reprise
