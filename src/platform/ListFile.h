#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Plain-text files written by hand or by other programs: the unit and phase lists, and
// the settings file. They come from Windows machines, so they may be UTF-8, UTF-16 with a
// byte-order mark, or the Windows Western code page.

enum class CodageTexte {
    Utf8,        // no byte-order mark (also pure ASCII)
    Utf8Bom,
    Utf16LE,     // with its byte-order mark
    Utf16BE,     // with its byte-order mark
    Windows1252, // no mark and not valid UTF-8
};

// Byte-order mark first; without one, valid UTF-8 is UTF-8 and anything else Windows-1252.
CodageTexte detecterCodage(const QByteArray& bytes);

// Byte-order mark selects UTF-8 / UTF-16 LE / UTF-16 BE; without one, valid UTF-8 is read
// as UTF-8 and anything else as Windows-1252. The mark itself is not part of the text.
QString decodeTexte(const QByteArray& bytes);

// Same, with the encoding already known (as detecterCodage gave it).
QString decodeTexte(const QByteArray& bytes, CodageTexte codage);

// Windows-1252: Latin-1 except 0x80-0x9F, where it has the euro sign, typographic quotes,
// dashes, Œ, Š, Ž... The five unassigned bytes map to the control characters of the same
// value, as Windows does.
QString decodeWindows1252(const QByteArray& bytes);

// The inverse of decodeWindows1252: every text it gives comes back to the same bytes; a
// character the code page lacks becomes '?'.
QByteArray encodeWindows1252(const QString& texte);

// The text in the given encoding, with its byte-order mark where the encoding has one.
// Windows1252 is written as UTF-8 (without mark): the program does not produce that code page.
QByteArray encodeTexte(const QString& texte, CodageTexte codage);

// The lines of a text, without their ends: CR LF, LF or a lone CR end a line; a final line
// break does not add an empty line, empty lines inside are kept.
QStringList decouperLignes(const QString& texte);

// One item a line, in file order. Lines come without their CR/LF (CRLF, LF or a lone CR end
// a line); a final line break does not add an empty item, empty lines inside do.
// Missing or unreadable file: ok=false, empty list.
QStringList lireListe(const QString& chemin, bool* ok = nullptr);
