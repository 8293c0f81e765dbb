/*
 * Reads a TrueType font's tables into metrics, then builds a smaller font file from them. lire()
 * refuses fonts it cannot use and leaves in the object the raw tables, the advances and the glyph
 * offsets widened to 32 bits. sousEnsemble() relies on those checks: it follows composite glyphs
 * to their parts, rebuilds the outlines and their offsets, and lays the tables out again with new
 * checksums. Glyph numbers do not change, so the metrics tables are copied as they are.
 */
#include "impression/pdf/PoliceTrueType.h"

namespace {

// Big-endian fields; 0 past the end of a table that lies about its size.
quint32 u16(const QByteArray& t, qsizetype i)
{
    return i >= 0 && i + 2 <= t.size() ? quint32(quint8(t[i])) << 8 | quint8(t[i + 1]) : 0;
}
// Takes the 16 bits as signed: 0xFF38 is -200, as for a descender.
int i16(const QByteArray& t, qsizetype i) { return qint16(quint16(u16(t, i))); }
quint32 u32(const QByteArray& t, qsizetype i) { return u16(t, i) << 16 | u16(t, i + 2); }

// No bounds check here, unlike the readers: the bytes must already exist. For head, lire() has
// required 54 of them.
void ecrire16(QByteArray& t, qsizetype i, quint32 v)
{
    t[i] = char(v >> 8);
    t[i + 1] = char(v);
}
void ecrire32(QByteArray& t, qsizetype i, quint32 v)
{
    ecrire16(t, i, v >> 16);
    ecrire16(t, i + 2, v & 0xFFFF);
}
void ajouter16(QByteArray& t, quint32 v)
{
    t.append(char(v >> 8));
    t.append(char(v));
}
void ajouter32(QByteArray& t, quint32 v)
{
    ajouter16(t, v >> 16);
    ajouter16(t, v & 0xFFFF);
}

// Adds the table up as big-endian 32-bit words, wrapping on overflow. A short last word counts as
// if filled with zeros, so the padding added in the file does not change the sum: 00 00 00 01 02
// gives 0x02000001.
quint32 sommeDeControle(const QByteArray& t)
{
    quint32 somme = 0;
    for (qsizetype i = 0; i < t.size(); i += 4) {
        quint32 mot = 0;
        for (int j = 0; j < 4; ++j)
            mot = mot << 8 | (i + j < t.size() ? quint8(t[i + j]) : 0);
        somme += mot;
    }
    return somme;
}

// Name id 6 of the name table, in its Windows (UTF-16) or Macintosh (Roman) record.
QByteArray lireNomPostScript(const QByteArray& name)
{
    const quint32 nombre = u16(name, 2), chaines = u16(name, 4);
    for (quint32 i = 0; i < nombre; ++i) {
        // Records of 12 bytes follow a 6-byte header; their text offsets count from `chaines`.
        const qsizetype r = 6 + 12 * qsizetype(i);
        if (u16(name, r + 6) != 6)
            continue;
        const quint32 plateforme = u16(name, r), longueur = u16(name, r + 8), debut = chaines + u16(name, r + 10);
        if (debut + longueur > quint32(name.size()))
            continue;
        QByteArray nom;
        const bool large = plateforme == 0 || plateforme == 3;
        // UTF-16 is big-endian here, so the low bytes are at the odd places: 00 44 00 65 gives
        // "De".
        for (quint32 j = large ? 1 : 0; j < longueur; j += large ? 2 : 1)
            nom.append(name[debut + j]);
        if (!nom.isEmpty())
            return nom;
    }
    return {};
}

}  // namespace

std::optional<PoliceTrueType> PoliceTrueType::lire(const QRawFont& police)
{
    PoliceTrueType p;
    p.m_head = police.fontTable("head");
    p.m_hhea = police.fontTable("hhea");
    p.m_maxp = police.fontTable("maxp");
    p.m_hmtx = police.fontTable("hmtx");
    p.m_glyf = police.fontTable("glyf");
    const QByteArray loca = police.fontTable("loca");
    // The sizes cover the furthest fields read or rewritten without another check, such as the
    // metric count at 34 in hhea.
    if (p.m_head.size() < 54 || p.m_hhea.size() < 36 || p.m_maxp.size() < 6 || p.m_glyf.isEmpty() || loca.isEmpty())
        return std::nullopt;
    // A font whose licence forbids embedding it, or allows only its bitmaps.
    const QByteArray os2 = police.fontTable("OS/2");
    // A missing OS/2 table reads as 0 and lets the font through. The low four bits refuse it when
    // they are exactly 2.
    const quint32 licence = u16(os2, 8);
    if ((licence & 0x000F) == 0x0002 || (licence & 0x0200))
        return std::nullopt;
    p.m_cvt = police.fontTable("cvt ");
    p.m_fpgm = police.fontTable("fpgm");
    p.m_prep = police.fontTable("prep");

    const int glyphes = int(u16(p.m_maxp, 4));
    const bool longs = i16(p.m_head, 50) == 1;
    // One offset more than there are glyphs, since a glyph ends where the next begins.
    if ((longs ? 4 : 2) * qsizetype(glyphes + 1) > loca.size())
        return std::nullopt;
    // Short offsets are stored halved: 0x0100 means byte 512. Clamping to the size of glyf keeps
    // later copies inside the table.
    p.m_loca.resize(glyphes + 1);
    for (int g = 0; g <= glyphes; ++g)
        p.m_loca[g] = qMin<quint32>(longs ? u32(loca, 4 * g) : 2 * u16(loca, 2 * g), quint32(p.m_glyf.size()));
    // hmtx may hold fewer advances than glyphs, the last one serving for the rest: with 3
    // advances, glyph 9 takes that of glyph 2.
    const int metriques = qMax(1, int(u16(p.m_hhea, 34)));
    p.m_avances.resize(glyphes);
    for (int g = 0; g < glyphes; ++g)
        p.m_avances[g] = quint16(u16(p.m_hmtx, 4 * qsizetype(qMin(g, metriques - 1))));

    p.m_unitesParEm = qMax(16, int(u16(p.m_head, 18)));
    p.m_xMin = i16(p.m_head, 36);
    p.m_yMin = i16(p.m_head, 38);
    p.m_xMax = i16(p.m_head, 40);
    p.m_yMax = i16(p.m_head, 42);
    p.m_ascendant = i16(p.m_hhea, 4);
    p.m_descendant = i16(p.m_hhea, 6);
    // The height of capitals exists from version 2 of OS/2; the ascender stands in for it before.
    p.m_capitales = u16(os2, 0) >= 2 && os2.size() >= 90 ? i16(os2, 88) : p.m_ascendant;
    const QByteArray post = police.fontTable("post");
    // A 16.16 fixed-point number: 0xFFF40000 is -12 degrees.
    p.m_angleItalique = post.size() >= 8 ? qint32(u32(post, 4)) / 65536.0 : 0;

    for (const char c : lireNomPostScript(police.fontTable("name")))
        if (c > ' ' && c < 0x7F && !QByteArrayView("()<>[]{}/%#").contains(c))
            p.m_nom.append(c);
    if (p.m_nom.isEmpty())
        for (const QChar c : police.familyName() + police.styleName())
            if (c.unicode() > ' ' && c.unicode() < 0x7F && !QByteArrayView("()<>[]{}/%#").contains(char(c.unicode())))
                p.m_nom.append(char(c.unicode()));
    return p;
}

QByteArray PoliceTrueType::sousEnsemble(std::vector<bool> utilises) const
{
    const int glyphes = nombreGlyphes();
    utilises.resize(glyphes);
    if (glyphes > 0)
        utilises[0] = true;   // what a reader draws for a glyph it lacks
    // The components of composite glyphs, themselves maybe composite.
    std::vector<int> aVoir;
    // A glyph is marked before it is pushed, so it is visited once and a composite that refers
    // back to itself cannot loop.
    for (int g = 0; g < glyphes; ++g)
        if (utilises[g])
            aVoir.push_back(g);
    while (!aVoir.empty()) {
        const int g = aVoir.back();
        aVoir.pop_back();
        const qsizetype debut = m_loca[g], fin = m_loca[g + 1];
        // A negative contour count marks a composite; its components start after the 10-byte
        // header.
        if (fin - debut < 10 || i16(m_glyf, debut) >= 0)
            continue;
        // Each component's flags tell its length: 0x0029 takes 4 + 4 + 2 = 10 bytes and says that
        // another follows.
        for (qsizetype i = debut + 10; i + 4 <= fin;) {
            const quint32 drapeaux = u16(m_glyf, i), composant = u16(m_glyf, i + 2);
            if (composant < quint32(glyphes) && !utilises[composant]) {
                utilises[composant] = true;
                aVoir.push_back(int(composant));
            }
            i += 4 + (drapeaux & 0x0001 ? 4 : 2)             // its two arguments, words or bytes
                 + (drapeaux & 0x0008 ? 2 : 0)                // a scale
                 + (drapeaux & 0x0040 ? 4 : 0)                // an x and a y scale
                 + (drapeaux & 0x0080 ? 8 : 0);               // a 2 by 2 matrix
            if (!(drapeaux & 0x0020))                         // no more components
                break;
        }
    }

    QByteArray glyf, loca;
    loca.reserve(4 * (glyphes + 1));
    // The offset is noted before the outline is added, so an unused glyph gets the same offset as
    // the next and is empty. With 30 bytes for glyph 0 and glyph 1 unused, the offsets run 0, 32,
    // 32.
    for (int g = 0; g < glyphes; ++g) {
        ajouter32(loca, quint32(glyf.size()));
        if (utilises[g] && m_loca[g + 1] > m_loca[g]) {
            glyf.append(m_glyf.constData() + m_loca[g], m_loca[g + 1] - m_loca[g]);
            while (glyf.size() % 4)
                glyf.append('\0');
        }
    }
    ajouter32(loca, quint32(glyf.size()));
    QByteArray head = m_head;
    ecrire32(head, 8, 0);     // checkSumAdjustment, computed on the whole file below
    ecrire16(head, 50, 1);    // indexToLocFormat: long offsets

    // The tables a PDF reader needs to draw TrueType glyphs, in the order of their tags.
    std::vector<std::pair<const char*, const QByteArray*>> tables;
    for (const auto& t : std::initializer_list<std::pair<const char*, const QByteArray*>>{
             {"cvt ", &m_cvt}, {"fpgm", &m_fpgm}, {"glyf", &glyf}, {"head", &head}, {"hhea", &m_hhea},
             {"hmtx", &m_hmtx}, {"loca", &loca}, {"maxp", &m_maxp}, {"prep", &m_prep}})
        if (!t.second->isEmpty())
            tables.push_back(t);
    const quint32 n = quint32(tables.size());
    // The directory header wants the largest power of two within the table count: 9 tables give 8
    // and exponent 3, hence 128, 3 and 16.
    quint32 puissance = 1, exposant = 0;
    while (puissance * 2 <= n) {
        puissance *= 2;
        ++exposant;
    }
    QByteArray sortie;
    ajouter32(sortie, 0x00010000);
    ajouter16(sortie, n);
    ajouter16(sortie, puissance * 16);
    ajouter16(sortie, exposant);
    ajouter16(sortie, n * 16 - puissance * 16);
    quint32 position = 12 + 16 * n;
    qsizetype placeHead = 0;
    for (const auto& [etiquette, table] : tables) {
        sortie.append(etiquette, 4);
        ajouter32(sortie, sommeDeControle(*table));
        ajouter32(sortie, position);
        ajouter32(sortie, quint32(table->size()));
        if (table == &head)
            placeHead = position;
        // The directory keeps the true length but the next table starts on a multiple of 4, as the
        // padding below does: 54 bytes take 56.
        position += (quint32(table->size()) + 3) & ~3u;
    }
    for (const auto& t : tables) {
        sortie.append(*t.second);
        while (sortie.size() % 4)
            sortie.append('\0');
    }
    // Summed while the field in head is still zero; the difference written there brings the whole
    // file's sum to 0xB1B0AFBA.
    ecrire32(sortie, placeHead + 8, 0xB1B0AFBA - sommeDeControle(sortie));
    return sortie;
}
