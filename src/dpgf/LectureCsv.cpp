// The CSV reader. Its records are cut here, not by decouperLignes: a quoted field may hold
// line breaks and separators.
#include "dpgf/LectureDpgf.h"
#include "dpgf/TexteCsv.h"

#include "platform/ListFile.h"

#include <array>

namespace Dpgf {

// Reads the text once, character by character; separators and line breaks cut only outside quotes.
// Each field also keeps its extent in the text, quotes included and end excluded: a;"b;c" gives
// the fields a and b;c with extents 0 to 1 and 2 to 7. A positive premieres stops after that many
// records.
QList<EnregistrementCsv> enregistrementsCsv(const QString& texte, QChar separateur, int premieres)
{
    QList<EnregistrementCsv> resultat;
    EnregistrementCsv courant;
    QString champ;
    qsizetype debutChamp = 0;
    bool entreGuillemets = false, guillemete = false;
    const auto finChamp = [&](qsizetype fin) {
        // Blanks around a plain field are dropped, those inside quotes are kept.
        courant.champs.append(guillemete ? champ : champ.trimmed());
        courant.etendues.append({debutChamp, fin});
        debutChamp = fin + 1;
        champ.clear();
        guillemete = false;
    };
    const qsizetype n = texte.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texte.at(i);
        if (entreGuillemets) {
            if (c == u'"') {
                // A doubled quote stands for one quote character, and the second is skipped so
                // that it does not close the field.
                if (i + 1 < n && texte.at(i + 1) == u'"') {
                    champ.append(u'"');
                    ++i;
                } else {
                    entreGuillemets = false;
                }
            } else {
                champ.append(c);
            }
            continue;
        }
        // A quote opens a quoted field only when nothing but blanks precede it. In 12" tube it is
        // an ordinary character.
        if (c == u'"' && champ.trimmed().isEmpty()) {
            champ.clear();
            entreGuillemets = guillemete = true;
        } else if (c == separateur) {
            finChamp(i);
        } else if (c == u'\r' || c == u'\n') {
            finChamp(i);
            courant.fin = i;
            // CR LF counts as one break. The field's start must be set again after the skip, as
            // finChamp placed it on the LF.
            if (c == u'\r' && i + 1 < n && texte.at(i + 1) == u'\n')
                ++i;
            debutChamp = i + 1;
            resultat.append(courant);
            courant = {};
            if (premieres > 0 && resultat.size() >= premieres)
                return resultat;
            if (resultat.size() > lignesMax)
                throw ErreurDpgf(QStringLiteral("Le fichier a plus de %1 lignes : il est trop grand pour être importé.").arg(lignesMax));
        } else {
            champ.append(c);
        }
    }
    // Takes the last record of a text that does not end in a line break. After a final break both
    // are empty, so no extra record appears.
    if (!champ.isEmpty() || !courant.champs.isEmpty()) {
        finChamp(n);
        courant.fin = n;
        resultat.append(courant);
    }
    return resultat;
}

// Scores each candidate by the separators it finds in the first 30 records. Only a strictly higher
// score replaces the best, so a tie keeps the earlier candidate, and a text without separators
// gets the semicolon.
QChar separateurCsv(const QString& texte)
{
    static constexpr std::array<char16_t, 3> candidats = {u';', u'\t', u','};
    QChar meilleur = u';';
    qint64 meilleurScore = -1;
    for (const char16_t s : candidats) {
        qint64 score = 0;
        for (const EnregistrementCsv& e : enregistrementsCsv(texte, QChar(s), 30))
            score += e.champs.size() - 1;
        if (score > meilleurScore) {
            meilleurScore = score;
            meilleur = QChar(s);
        }
    }
    return meilleur;
}

Classeur lireCsv(const QByteArray& contenu, const QString& nom)
{
    // A zero byte marks binary content, refused before it is decoded as text.
    if (contenu.contains('\0'))
        throw ErreurDpgf(QStringLiteral("Le fichier « %1 » n'est pas un tableur : ni classeur (.xlsx, .ods, .xls) ni texte CSV.").arg(nom));
    const QString texte = decodeTexte(contenu);
    Feuille f;
    f.nom = QStringLiteral("CSV");
    const QList<EnregistrementCsv> lignes = enregistrementsCsv(texte, separateurCsv(texte));
    for (int l = 0; l < lignes.size(); ++l) {
        const QStringList& champs = lignes.at(l).champs;
        // Columns past colonnesMax are dropped. Empty fields are not stored, but they still count
        // in the column numbers.
        for (int c = 0; c < champs.size() && c < colonnesMax; ++c) {
            if (!champs.at(c).isEmpty())
                f.poser(l, c, {champs.at(c), false});
        }
    }
    Classeur classeur;
    classeur.feuilles.append(f);
    return classeur;
}

}  // namespace Dpgf
