#include "quote/SommesGardees.h"

#include "platform/RemplacementFichier.h"
#include "util/Garde.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace SommesGardees {
namespace {

const QByteArray kEntete = QByteArrayLiteral("Vir Udorararir sommes des lots 1");

// What identifies the table file's content: its 100-byte header (change counter, page count,
// schema cookie...), its size and its time. nullopt when the file is not an SQLite file in
// rollback-journal mode at rest.
std::optional<QByteArray> empreinte(const QString& fichierTable)
{
    for (const char* suffixe : {"-journal", "-wal"})
        if (QFileInfo::exists(fichierTable + QLatin1String(suffixe)))
            return std::nullopt;   // a write under way, or a WAL file the header does not count
    QFile f(fichierTable);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray entete = f.read(100);
    if (entete.size() != 100 || !entete.startsWith(QByteArrayLiteral("SQLite format 3")) || entete.at(18) != 1
        || entete.at(19) != 1)
        return std::nullopt;
    const QFileInfo info(fichierTable);
    return entete.toHex() + ' ' + QByteArray::number(info.size()) + ' '
           + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

// An exact decimal as a text that reads back to the same value; nullopt when none is short
// enough.
std::optional<QByteArray> texte(const Decimal& d)
{
    for (int decimales : {2, 6, 12}) {
        const QString t = d.texte(decimales);
        if (Decimal::lire(t) == d)
            return t.toLatin1();
    }
    return std::nullopt;
}

}  // namespace

QString chemin(const QString& fichierTable)
{
    const QFileInfo info(fichierTable);
    return info.path() + QStringLiteral("/.") + info.completeBaseName() + QStringLiteral(".sommes");
}

void ecrire(const QString& fichierTable, const SommesLots& sommes)
{
    SansEchec([&] {
        const std::optional<QByteArray> e = empreinte(fichierTable);
        if (!e)
            return;
        QByteArray contenu = kEntete + '\n' + *e + '\n';
        for (const auto& [lot, l] : sommes.lots()) {
            contenu += QByteArray::number(lot, 'g', 17);
            for (const SommesLots::Somme& s : l.sommes) {
                const std::optional<QByteArray> t = texte(s.valeur);
                if (!t)
                    return;
                contenu += ' ' + *t + ' ' + QByteArray::number(s.termes);
            }
            contenu += '\n';
        }
        remplacerFichier(chemin(fichierTable), contenu);
    });
}

std::optional<SommesLots> lire(const QString& fichierTable)
{
    QFile f(chemin(fichierTable));
    // A line per lot of some hundred bytes: a file far larger was not written by us.
    constexpr qint64 tailleMax = 16 * 1024 * 1024;
    if (!f.open(QIODevice::ReadOnly) || f.size() > tailleMax)
        return std::nullopt;
    const QList<QByteArray> lignes = f.readAll().split('\n');
    const std::optional<QByteArray> e = empreinte(fichierTable);
    if (!e || lignes.size() < 3 || lignes.at(0) != kEntete || lignes.at(1) != *e || !lignes.last().isEmpty())
        return std::nullopt;
    SommesLots sommes;
    for (qsizetype i = 2; i + 1 < lignes.size(); ++i) {
        const QList<QByteArray> champs = lignes.at(i).split(' ');
        if (champs.size() != 1 + 2 * SommesLots::colonnes)
            return std::nullopt;
        bool ok = false;
        const double lot = champs.at(0).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        SommesLots::Montants m;
        std::array<qint64, SommesLots::colonnes> termes;
        for (int c = 0; c < SommesLots::colonnes; ++c) {
            const std::optional<Decimal> v = Decimal::lire(QString::fromLatin1(champs.at(1 + 2 * c)));
            termes[c] = champs.at(2 + 2 * c).toLongLong(&ok);
            if (!v || !ok || termes[c] < 0)
                return std::nullopt;
            m[c] = v;
        }
        sommes.poserSommes(lot, m, termes);
    }
    return sommes;
}

}  // namespace SommesGardees
