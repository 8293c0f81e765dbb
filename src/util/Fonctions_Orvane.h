#pragma once
#include <QString>
#include <QVariant>
#include <QtGlobal>

// Small stateless routines shared by the windows. None of them throws or shows anything:
// each falls back to a fixed result (empty text, 0, the format's zero text).

// Block-wise copy (8192 bytes). A missing source leaves the destination untouched; after a
// read or write error the destination keeps what was written.
void CopierFichier(const QString& source, const QString& destination);

// "major.minor.release.build" stamped in the program file (ELF section ".zav_version"),
// read from the file without running it; "" when there is none or on any error.
QString VersionFichier(const QString& chemin);

// Size in bytes; 0 when missing (or not a regular file).
qint64 TailleFichier(const QString& chemin);

// Waits while the event loop keeps running, so the window stays responsive.
void Attendre(quint32 millisecondes);

// Tolerant conversion: numbers, texts in the user's format (12,5), and failing that any
// text stripped to its digits, marks and leading minus (12.5, "1 234,5", "12-3" -> 123). 0 otherwise.
double ValeurNumerique(const QVariant& valeur);

// Number formats in the user's decimal mark, no thousands separator, halves away from zero.
QString FormatEntier(const QVariant& valeur);          // "0;-0"
QString FormatDeuxDecimales(const QVariant& valeur);   // "0.00;-0.00"
QString FormatTroisDecimales(const QVariant& valeur);  // "0.000;-0.000"
QString FormatTroisChiffres(const QVariant& valeur);   // "000": 7 -> "007", 1000 -> "1000"

// For texts spliced into an SQL literal: trimmed, apostrophes doubled.
QString DoublerApostrophes(const QString& texte);
// For a multi-line text spliced into an SQL literal (after DoublerApostrophes): each line
// break becomes '+#13+#10+', a trailing one is dropped, nothing after a NUL is kept.
QString TexteMultiLigneSQL(const QString& texte);

// The preparations for texts passed as bound parameters.
// Trimmed like DoublerApostrophes (characters <= U+0020 at both ends), nothing doubled.
QString TexteNettoye(const QString& texte);
// Trimmed, cut at the first NUL, every line break (CR LF, a lone CR, a lone LF) stored as
// CR LF: the descriptions keep the lines typed in a text box.
QString DescriptifPourBase(const QString& texte);
