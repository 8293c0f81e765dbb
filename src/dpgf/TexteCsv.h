#pragma once
// The records of a CSV text, as the import reads them and the write-back edits them: fields
// with where each lies in the text, so that a field can be replaced and the rest kept to the
// character.
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace Dpgf {

struct EnregistrementCsv {
    QStringList champs;                                 // unquoted; trimmed unless quoted
    QList<std::pair<qsizetype, qsizetype>> etendues;    // each field's [start, end) in the text, quotes included
    qsizetype fin = 0;                                  // where the record's line break starts
};

// Fields separated by `separateur`, quoted with '"' ("" for a quote; line breaks allowed
// inside quotes). `premieres` > 0 stops after that many records. Throws ErreurDpgf past
// lignesMax records.
QList<EnregistrementCsv> enregistrementsCsv(const QString& texte, QChar separateur, int premieres = 0);
// The separator that gives the first 30 records the most fields: ';', tab or ',' (';' first
// on a tie: the French spreadsheets' own).
QChar separateurCsv(const QString& texte);

}  // namespace Dpgf
