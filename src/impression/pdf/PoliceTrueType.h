#pragma once
// A TrueType font as a PDF embeds it: its metrics read from its tables, and its program cut
// down to the glyphs that the document draws. The glyph ids stay those of the font (the PDF
// names glyphs by them): the glyphs not drawn keep their place with no outline.
#include <QByteArray>
#include <QRawFont>

#include <optional>
#include <vector>

class PoliceTrueType {
public:
    // Empty for a font with no TrueType outlines (a CFF one, a bitmap one) or whose licence
    // forbids embedding it.
    static std::optional<PoliceTrueType> lire(const QRawFont& police);

    int unitesParEm() const { return m_unitesParEm; }
    int nombreGlyphes() const { return int(m_avances.size()); }
    // In the font's units.
    int avance(quint32 glyphe) const { return glyphe < m_avances.size() ? m_avances[glyphe] : 0; }
    int xMin() const { return m_xMin; }
    int yMin() const { return m_yMin; }
    int xMax() const { return m_xMax; }
    int yMax() const { return m_yMax; }
    int ascendant() const { return m_ascendant; }
    int descendant() const { return m_descendant; }   // below the baseline: negative
    int hauteurCapitales() const { return m_capitales; }
    double angleItalique() const { return m_angleItalique; }
    // Its PostScript name ("DejaVuSans-Bold"), with only the characters a PDF name allows.
    QByteArray nomPostScript() const { return m_nom; }

    // The font program with the outlines of the glyphs marked in `utilises` (by glyph id) and
    // of the glyphs that these are made of; glyph 0 always.
    QByteArray sousEnsemble(std::vector<bool> utilises) const;

private:
    QByteArray m_head, m_hhea, m_maxp, m_hmtx, m_glyf, m_cvt, m_fpgm, m_prep;
    std::vector<quint32> m_loca;   // numGlyphs + 1 offsets into glyf
    std::vector<quint16> m_avances;
    int m_unitesParEm = 1000;
    int m_xMin = 0, m_yMin = 0, m_xMax = 0, m_yMax = 0;
    int m_ascendant = 0, m_descendant = 0, m_capitales = 0;
    double m_angleItalique = 0;
    QByteArray m_nom;
};
