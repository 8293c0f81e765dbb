#pragma once
// A PDF written straight into a file, page after page, for the quote's many pages: fills,
// lines, clips and text, each glyph run one text operator positioned once; the fonts embedded
// at the end as subsets of the glyphs drawn (TrueType, with their text for readers). It is also
// the paint device that fonts and text layouts are measured for, so that what is measured is
// what is drawn. Lengths in device units (1/1200 inch), y down from the top left of the page's
// printable area, as Qt's painters count.
#include <QDateTime>
#include <QPageLayout>
#include <QPaintDevice>
#include <QRawFont>
#include <QRgb>

#include <memory>

class QGlyphRun;
class QIODevice;

class DocumentPdf : public QPaintDevice {
public:
    static constexpr int resolution = 1200;

    // The first page begins.
    DocumentPdf(QIODevice& sortie, const QPageLayout& mise);
    ~DocumentPdf() override;

    void nouvellePage();
    void remplir(const QRectF& r, QRgb couleur);
    void trait(const QPointF& a, const QPointF& b, double epaisseur, QRgb couleur);
    // What follows is drawn only within `r`, until retablir().
    void decouper(const QRectF& r);
    void retablir();
    // Glyphs of `police` at their baseline origins.
    void glyphes(const QRawFont& police, const quint32* index, const QPointF* positions, int n, QRgb couleur, bool souligne);
    // A run laid out by QTextLayout, moved by `decalage`.
    void glyphes(const QGlyphRun& suite, const QPointF& decalage, QRgb couleur);

    // Ends the last page and writes the fonts, the pages, the title and date of the document
    // and the cross-reference table. False when the output failed.
    bool terminer(const QString& titre, const QDateTime& creation);

    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override;

private:
    struct Prive;
    std::unique_ptr<Prive> d;
};
