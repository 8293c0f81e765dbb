/*
 * Writes a PDF 1.4 file by hand to a QIODevice, front to back, while the caller draws page by
 * page. Drawing calls add operators to the content of the open page, and a mirror of the reader's
 * graphics state leaves out settings already in force. Finishing a page compresses that content
 * and writes it out; fonts wait until the end, when the set of glyphs drawn is complete.
 * terminer() therefore comes once, after the last drawing call: it writes fonts, resources, page
 * tree, catalogue and information, then the table of object offsets gathered along the way.
 */
#include "impression/pdf/DocumentPdf.h"

#include "impression/pdf/PoliceTrueType.h"

#include <QCryptographicHash>
#include <QGlyphRun>
#include <QHash>
#include <QIODevice>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

// Numbers with at most `decimales` decimals and no useless zero: most of a page's bytes.
template<int decimales, typename Octets>
void nombre(Octets& s, double v)
{
    // Works on a rounded integer, so no locale or exponent can enter the file. With two decimals
    // 12.5 becomes 1250, its fraction 50 is cut to 5 and "12.5" comes out; 0.05 keeps its inner
    // zero because `chiffres` stays at 2. A tiny negative value rounds to 0 before the sign test
    // and gives "0", not "-0".
    constexpr qint64 echelle = decimales == 2 ? 100 : 1000;
    qint64 n = std::llround(v * echelle);
    if (n < 0) {
        s.push_back('-');
        n = -n;
    }
    // Filled from the end backwards, since the digits come out lowest first.
    char tampon[32];
    char* fin = tampon + sizeof tampon;
    char* p = fin;
    qint64 fraction = n % echelle;
    if (fraction) {
        int chiffres = decimales;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --chiffres;
        }
        for (; chiffres > 0; --chiffres, fraction /= 10)
            *--p = char('0' + fraction % 10);
        *--p = '.';
    }
    qint64 entier = n / echelle;
    do {
        *--p = char('0' + entier % 10);
        entier /= 10;
    } while (entier);
    s.append(p, fin - p);
}

// Four digits whatever the value, as two-byte codes need: 0x41 gives "0041". Bits above the
// sixteenth are dropped.
template<typename Octets>
void hexa16(Octets& s, quint32 v)
{
    static constexpr char chiffres[] = "0123456789ABCDEF";
    const char c[4] = {chiffres[(v >> 12) & 0xF], chiffres[(v >> 8) & 0xF], chiffres[(v >> 4) & 0xF], chiffres[v & 0xF]};
    s.append(c, 4);
}

// PDF takes components from 0 to 1, so 128 is written as 0.502. The operator chooses the target:
// "rg" for fills and text, "RG" for strokes.
void couleur(std::string& s, QRgb c, const char* operateur)
{
    for (const int composante : {qRed(c), qGreen(c), qBlue(c)}) {
        nombre<3>(s, composante / 255.0);
        s.push_back(' ');
    }
    s.append(operateur);
    s.push_back('\n');
}

// Level 3, the tightest of zlib's fast levels: the pages (short lines of numbers and glyph ids)
// shrink to an eighth; from level 4 on zlib searches lazily, and its default level 6 takes
// two and a half times as long for a seventh less.
QByteArray comprimer(QByteArrayView donnees)
{
    // compressBound gives the largest size the result can have, so the buffer cannot be too small;
    // compress2 then replaces `taille` with the real size, to which the array is cut.
    uLongf taille = compressBound(uLong(donnees.size()));
    QByteArray sortie(qsizetype(taille), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(sortie.data()), &taille, reinterpret_cast<const Bytef*>(donnees.constData()),
                  uLong(donnees.size()), 3)
        != Z_OK)
        return {};
    sortie.truncate(qsizetype(taille));
    return sortie;
}

// A text string of the document's information: UTF-16 with its byte order mark.
QByteArray texteUnicode(const QString& s)
{
    // Written in hexadecimal, so parentheses and backslashes in a title need no escaping: "é"
    // gives <FEFF00E9>. A character beyond the basic plane goes out as its two surrogates, which
    // is what UTF-16 asks for.
    QByteArray hexa("<FEFF");
    for (const QChar c : s)
        hexa16(hexa, c.unicode());
    return hexa + '>';
}

}  // namespace

// The writer's whole state: the file's (position, objets, pages, polices) lasts until the end, the
// page's (contenu, etat, etats, texte, ligne) starts afresh in commencerPage().
struct DocumentPdf::Prive {
    QIODevice& sortie;
    const QPageLayout mise;
    const QRect rectangle;            // the printable area, in device units
    qint64 position = 0;              // written so far
    bool erreur = false;
    std::vector<qint64> objets{0};    // offset of each object by its number; 0: not written yet
    // Object numbers of the finished pages in reading order; terminer() turns them into the page
    // tree.
    QList<int> pages;
    std::string contenu;              // of the page being drawn: appended to a great deal

    // Object numbers known from the start, written last.
    static constexpr int catalogue = 1, arbre = 2, ressources = 3, informations = 4;

    // One face, whatever its sizes. `brute` is the font at the size last asked for, `trueType` is
    // empty when the face cannot be embedded, and `utilises` marks by glyph id what the subset
    // must contain.
    struct Police {
        QRawFont brute;
        std::optional<PoliceTrueType> trueType;
        std::vector<bool> utilises;
    };
    std::vector<Police> polices;
    // From a face's key to its index in `polices`; entries are only added, so an index stays valid
    // while a reference may not.
    QHash<QString, int> parCle;
    int dernierePolice = -1;

    // What the page's graphics state holds, to say only what changes.
    struct Etat {
        // These are the values a PDF page starts with, so a first black fill needs no colour
        // operator. No font is set at the start of a page, hence -1, which forces the first "Tf".
        QRgb remplissage = 0, trait = 0;   // black
        double epaisseur = 1;
        int police = -1;
        double taille = 0;
    };
    Etat etat;
    std::vector<Etat> etats;   // saved by decouper()
    bool texte = false;        // within BT … ET
    QPointF ligne;             // the text line's origin, within a text object
    // Used within one run of glyphes() only; a member so that its storage serves again for the
    // next run.
    std::vector<double> ajustements;

    Prive(QIODevice& s, const QPageLayout& m) : sortie(s), mise(m), rectangle(m.paintRectPixels(resolution))
    {
        // Slot 0 and the four fixed numbers are taken at once, so the first number nouvelObjet()
        // gives is 5.
        objets.resize(informations + 1);
        // The comment line with bytes above 127 tells transfer tools that the file is binary. The
        // first page is then opened, so drawing can start right after construction.
        ecrire("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        commencerPage();
    }

    void ecrire(const QByteArray& octets)
    {
        // A short write marks the document as failed for good without stopping the drawing;
        // terminer() reports it.
        if (sortie.write(octets) != octets.size())
            erreur = true;
        position += octets.size();
    }

    // Reserves a number only. Its offset stays 0 until commencerObjet(), so other objects may
    // refer to it before it is written.
    int nouvelObjet()
    {
        objets.push_back(0);
        return int(objets.size()) - 1;
    }

    void commencerObjet(int numero)
    {
        // The offset must be that of the object's first byte, so it is noted just before the
        // header is written and nothing may come between.
        objets[numero] = position;
        ecrire(QByteArray::number(numero) + " 0 obj\n");
    }

    void objet(int numero, const QByteArray& corps)
    {
        commencerObjet(numero);
        ecrire(corps + "\nendobj\n");
    }

    // Writes a whole compressed stream object and returns its number. `dictionnaire` is either
    // empty or extra entries starting with a space. The data are compressed before the header goes
    // out because /Length is the compressed size.
    int flux(const QByteArray& dictionnaire, QByteArrayView donnees)
    {
        const int numero = nouvelObjet();
        const QByteArray comprime = comprimer(donnees);
        commencerObjet(numero);
        ecrire("<<" + dictionnaire + " /Filter /FlateDecode /Length " + QByteArray::number(comprime.size()) + ">>\nstream\n");
        ecrire(comprime);
        ecrire("\nendstream\nendobj\n");
        return numero;
    }

    // Device units from the printable area's top left, as Qt's PDF writer places them.
    void commencerPage()
    {
        // Points per device unit: 0.12 if the resolution were 600. The "cm" matrix scales by it,
        // turns the y axis downwards and moves the origin to the printable area's top left, so all
        // later coordinates can be written as the caller gives them.
        const double k = 72.0 / resolution;
        contenu.clear();
        contenu.reserve(1 << 16);
        nombre<3>(contenu, k);
        contenu.append(" 0 0 ");
        nombre<3>(contenu, -k);
        contenu.push_back(' ');
        nombre<3>(contenu, rectangle.left() * k);
        contenu.push_back(' ');
        nombre<3>(contenu, mise.fullRectPoints().height() - rectangle.top() * k);
        contenu.append(" cm\n");
        // Each page's content starts from the default graphics state. Keeping the previous page's
        // `etat` would leave out colours and fonts that the new page has never been told.
        etat = Etat();
        etats.clear();
        texte = false;
    }

    void finirPage()
    {
        // Text object and clips still open are closed first, as "BT" and "q" must be balanced
        // within a page; a clip thus never reaches the next page.
        finirTexte();
        while (!etats.empty()) {
            contenu.append("Q\n");
            etats.pop_back();
        }
        const int flot = flux({}, QByteArrayView(contenu.data(), qsizetype(contenu.size())));
        const int page = nouvelObjet();
        const QRect plein = mise.fullRectPoints();
        // The literal 2 and 3 are `arbre` and `ressources`, and must change with them. Both are
        // written later: a reference needs only the number.
        objet(page, "<</Type /Page /Parent 2 0 R /Resources 3 0 R /MediaBox [0 0 " + QByteArray::number(plein.width()) + ' '
                        + QByteArray::number(plein.height()) + "] /Contents " + QByteArray::number(flot) + " 0 R>>");
        pages.append(page);
    }

    void finirTexte()
    {
        // Called before any path is drawn, since path operators are not allowed between BT and ET.
        if (texte)
            contenu.append("ET\n");
        texte = false;
    }

    void commencerTexte()
    {
        if (texte)
            return;
        // Text space upright in the page's downward device space.
        contenu.append("BT 1 0 0 -1 0 0 Tm\n");
        texte = true;
        // The "Tm" just written puts the line origin back at 0,0; the first "Td" is reckoned from
        // there.
        ligne = QPointF();
    }

    // Colours as red, green and blue: the sheet's have no alpha.
    void remplissage(QRgb c)
    {
        // Without the alpha bits, opaque black equals the initial 0 and is not written again.
        c &= RGB_MASK;
        if (etat.remplissage != c) {
            couleur(contenu, c, "rg");
            etat.remplissage = c;
        }
    }

    int police(const QRawFont& brute)
    {
        // The comparison includes the size, so a run of text in one font skips building the key.
        if (dernierePolice >= 0 && polices[dernierePolice].brute == brute)
            return dernierePolice;
        // One embedded font for all the sizes of a face.
        const QString cle = brute.familyName() + QLatin1Char('\n') + brute.styleName() + QLatin1Char('\n')
            + QString::number(brute.weight()) + QLatin1Char('\n') + QString::number(int(brute.style()));
        auto connue = parCle.constFind(cle);
        if (connue == parCle.cend()) {
            // The face is parsed once, and a failed reading is remembered too: its empty
            // `trueType` sends later glyphs to contours() without another try.
            Police p{brute, PoliceTrueType::lire(brute), {}};
            if (p.trueType)
                p.utilises.assign(p.trueType->nombreGlyphes(), false);
            polices.push_back(std::move(p));
            connue = parCle.insert(cle, int(polices.size()) - 1);
        }
        // Kept at this size for the next glyphs, which are mostly of the same font and size.
        dernierePolice = *connue;
        polices[dernierePolice].brute = brute;
        return dernierePolice;
    }

    // A font that is not embedded: its glyphs drawn as shapes (not read back as text).
    void contours(const QRawFont& brute, const quint32* index, const QPointF* positions, int n, QRgb c)
    {
        finirTexte();
        remplissage(c);
        for (int i = 0; i < n; ++i) {
            const QPainterPath chemin = brute.pathForGlyph(index[i]).translated(positions[i]);
            for (int e = 0; e < chemin.elementCount(); ++e) {
                const QPainterPath::Element el = chemin.elementAt(e);
                // Qt stores a curve as a CurveToElement and two data elements. The three points
                // are written before one "c", and `e` then skips the two extra elements.
                const int points = el.type == QPainterPath::CurveToElement ? 3 : 1;
                for (int p = 0; p < points; ++p)
                    point(chemin.elementAt(e + p));
                contenu.append(el.type == QPainterPath::MoveToElement ? "m\n" : points == 3 ? "c\n" : "l\n");
                e += points - 1;
            }
            // Filled glyph by glyph; a space has no outline and needs no "f".
            if (chemin.elementCount() > 0)
                contenu.append("f\n");
        }
    }

    void glyphes(const QRawFont& brute, const quint32* index, const QPointF* positions, int n, QRgb c, bool souligne)
    {
        if (n <= 0)
            return;
        // police() may add to the vector and move its elements, so the reference is taken only
        // after it.
        const int numero = police(brute);
        Police& p = polices[numero];
        if (!p.trueType) {
            contours(brute, index, positions, n, c);
            return;
        }
        const PoliceTrueType& tt = *p.trueType;
        remplissage(c);
        const double taille = brute.pixelSize();
        // The font setting outlives ET, so it is compared across text objects. The name is the
        // index plus one, the same numbering that terminer() uses in the resources.
        if (etat.police != numero || etat.taille != taille) {
            contenu.append("/F");
            nombre<2>(contenu, numero + 1);
            contenu.push_back(' ');
            nombre<2>(contenu, taille);
            contenu.append(" Tf\n");
            etat.police = numero;
            etat.taille = taille;
        }
        const double echelle = taille / tt.unitesParEm();
        for (int debut = 0; debut < n;) {
            // Within the loop because an underline closes the text object, and the next baseline
            // needs a new one.
            commencerTexte();
            // A run on one baseline: placed once; the reader advances by the glyphs' widths,
            // corrected only where the layout's positions stray from them.
            const double y = positions[debut].y();
            double attendu = positions[debut].x();
            int fin = debut;
            ajustements.clear();
            for (; fin < n && std::abs(positions[fin].y() - y) < 0.01; ++fin) {
                // Small gaps are left alone but add up: `attendu` keeps following the reader's
                // position, not the layout's. With advances of 10 from 100, a glyph at 110.3 is
                // 0.3 off and ignored, the next is still expected at 120; at 120.6 it is 0.6 off,
                // gets a correction, and the count restarts from 120.6.
                const double ecartX = positions[fin].x() - attendu;
                ajustements.push_back(std::abs(ecartX) > 0.5 ? ecartX : 0);
                attendu = positions[fin].x() + (std::abs(ecartX) > 0.5 ? 0 : -ecartX) + tt.avance(index[fin]) * echelle;
                // Marks the glyph for the subset and for the width and character tables that
                // ecrirePolice() builds.
                if (index[fin] < p.utilises.size())
                    p.utilises[index[fin]] = true;
            }
            // "Td" moves relative to the last line origin, and text space points upwards, so y is
            // reversed: from 0,0 a run at 50,200 gives "50 -200 Td", then one at 50,230 gives "0
            // -30 Td".
            nombre<2>(contenu, positions[debut].x() - ligne.x());
            contenu.push_back(' ');
            nombre<2>(contenu, ligne.y() - y);
            contenu.append(" Td ");
            ligne = QPointF(positions[debut].x(), y);
            // The first entry is 0, as `attendu` starts at that glyph. With no other correction,
            // the shorter "Tj" takes one string instead of an array.
            const bool tj = std::none_of(ajustements.cbegin() + 1, ajustements.cend(), [](double a) { return a != 0; });
            contenu.append(tj ? "<" : "[<");
            for (int i = debut; i < fin; ++i) {
                if (i > debut && ajustements[i - debut] != 0) {
                    contenu.append("> ");
                    // "TJ" subtracts its numbers, in thousandths of the font size: moving 2 units
                    // to the right at size 40 is written -50.
                    nombre<2>(contenu, -ajustements[i - debut] * 1000 / taille);
                    contenu.append(" <");
                }
                hexa16(contenu, index[i]);
            }
            contenu.append(tj ? "> Tj\n" : ">] TJ\n");
            if (souligne) {
                // The line ends where the last glyph's advance ends, not at its origin. One line
                // is drawn for each baseline.
                const double droite = positions[fin - 1].x() + tt.avance(index[fin - 1]) * echelle;
                const double bas = y + brute.underlinePosition();
                trait(QPointF(std::floor(positions[debut].x()), bas), QPointF(std::floor(droite), bas), brute.lineThickness(), c);
            }
            debut = fin;
        }
    }

    void trait(const QPointF& a, const QPointF& b, double epaisseur, QRgb c)
    {
        // Also ends the text object for glyphes(), which calls this for underlines.
        finirTexte();
        c &= RGB_MASK;
        if (etat.trait != c) {
            couleur(contenu, c, "RG");
            etat.trait = c;
        }
        if (etat.epaisseur != epaisseur) {
            nombre<2>(contenu, epaisseur);
            contenu.append(" w\n");
            etat.epaisseur = epaisseur;
        }
        point(a);
        contenu.append("m ");
        point(b);
        contenu.append("l S\n");
    }

    void point(const QPointF& p)
    {
        nombre<2>(contenu, p.x());
        contenu.push_back(' ');
        nombre<2>(contenu, p.y());
        contenu.push_back(' ');
    }

    // Only adds the path; the caller gives the operator that uses it, "f" to fill or "W n" to
    // clip.
    void rectangleDe(const QRectF& r)
    {
        for (const double v : {r.x(), r.y(), r.width(), r.height()}) {
            nombre<2>(contenu, v);
            contenu.push_back(' ');
        }
        contenu.append("re ");
    }

    // The fonts as CID-keyed TrueType subsets: glyph ids as character codes (Identity-H),
    // widths of the glyphs drawn, and the characters of each glyph for text readers: those
    // that the font's character map gives it, the first by code.
    QByteArray ecrirePolice(Police& p)
    {
        // Needs a face with `trueType`, and complete `utilises`: glyphs drawn afterwards would be
        // missing from the subset. Writes the font program, its descriptor, the CID font, the
        // character map and last the Type0 font that ties them together, whose number it returns
        // as text.
        const PoliceTrueType& tt = *p.trueType;
        std::vector<quint32> utilises;
        for (quint32 g = 0; g < p.utilises.size(); ++g)
            if (p.utilises[g])
                utilises.push_back(g);
        // A tag of six capitals from the font and its glyphs: two subsets of one document
        // differ.
        QCryptographicHash empreinte(QCryptographicHash::Md5);
        empreinte.addData(tt.nomPostScript());
        empreinte.addData(QByteArrayView(reinterpret_cast<const char*>(utilises.data()), qsizetype(utilises.size() * 4)));
        const QByteArray somme = empreinte.result();
        QByteArray nom;
        // Each of the first six bytes of the digest gives a letter by its remainder: 27 gives "B".
        // The "+" after the tag is how PDF names a subset.
        for (int i = 0; i < 6; ++i)
            nom.append(char('A' + quint8(somme[i]) % 26));
        nom += '+' + tt.nomPostScript();

        // PDF measures fonts in thousandths of an em: with 2048 units per em, an advance of 1024
        // becomes 500.
        const auto milliemes = [&](int unites) { return unites * 1000.0 / tt.unitesParEm(); };
        QByteArray programme = tt.sousEnsemble(p.utilises);
        // /Length1 is the size of the font program before compression, unlike the /Length that
        // flux() adds.
        const int fichier = flux(" /Length1 " + QByteArray::number(programme.size()), programme);
        QByteArray descripteur = "<</Type /FontDescriptor /FontName /" + nom + " /Flags 4 /FontBBox [";
        for (const int v : {tt.xMin(), tt.yMin(), tt.xMax(), tt.yMax()}) {
            nombre<2>(descripteur, milliemes(v));
            descripteur.append(' ');
        }
        descripteur.append("] /ItalicAngle ");
        nombre<2>(descripteur, tt.angleItalique());
        descripteur.append(" /Ascent ");
        nombre<2>(descripteur, milliemes(tt.ascendant()));
        descripteur.append(" /Descent ");
        nombre<2>(descripteur, milliemes(tt.descendant()));
        descripteur.append(" /CapHeight ");
        nombre<2>(descripteur, milliemes(tt.hauteurCapitales()));
        descripteur.append(" /StemV 80 /FontFile2 " + QByteArray::number(fichier) + " 0 R>>");
        const int numeroDescripteur = nouvelObjet();
        objet(numeroDescripteur, descripteur);

        QByteArray largeurs = " /W [";
        // Consecutive glyph ids share one bracket: 5, 6 and 9 give "[5 [w5 w6]", then "9 [w9]]".
        // Ids must be in ascending order, as the loop above collects them.
        for (std::size_t i = 0; i < utilises.size(); ++i) {
            if (i == 0 || utilises[i] != utilises[i - 1] + 1) {
                if (i > 0)
                    largeurs.append("]\n");
                largeurs.append(QByteArray::number(utilises[i]) + " [");
            } else {
                largeurs.append(' ');
            }
            nombre<3>(largeurs, milliemes(tt.avance(utilises[i])));
        }
        largeurs.append(utilises.empty() ? "]" : "]]");
        // With the identity map, the codes in the pages are looked up directly as glyph ids, so
        // sousEnsemble() must keep the font's numbering.
        const int cid = nouvelObjet();
        objet(cid, "<</Type /Font /Subtype /CIDFontType2 /BaseFont /" + nom
                       + " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> /FontDescriptor "
                       + QByteArray::number(numeroDescripteur) + " 0 R /CIDToGIDMap /Identity" + largeurs + ">>");

        // The characters of the glyphs: the lowest code of the basic plane that maps to each.
        std::vector<char16_t> caracteres(p.utilises.size(), 0);
        std::vector<QChar> codes;
        codes.reserve(0x10000 - 0x800);
        // 0 is left out because it stands for "no character" in `caracteres`. Surrogates are left
        // out as they are no characters alone, which also keeps one glyph index for each code.
        for (char32_t c = 1; c < 0x10000; ++c)
            if (c < 0xD800 || c > 0xDFFF)
                codes.push_back(QChar(char16_t(c)));
        std::vector<quint32> index(codes.size());
        int n = int(codes.size());
        // Codes are tried in ascending order and a filled entry is kept: if U+0020 and U+00A0
        // share a glyph, it reads back as U+0020. `n` goes in as the room in `index` and comes out
        // as the number of glyphs.
        if (p.brute.glyphIndexesForChars(codes.data(), int(codes.size()), index.data(), &n))
            for (int i = 0; i < n; ++i)
                if (index[i] < caracteres.size() && p.utilises[index[i]] && caracteres[index[i]] == 0)
                    caracteres[index[i]] = codes[i].unicode();
        std::vector<std::pair<quint32, char16_t>> entrees;
        // A glyph that no single character maps to, such as many ligatures, gets no entry.
        for (const quint32 g : utilises)
            if (caracteres[g] != 0)
                entrees.emplace_back(g, caracteres[g]);
        QByteArray correspondances;
        // 250 entries make blocks of 100, 100 and 50, each announcing its own count.
        for (std::size_t i = 0; i < entrees.size(); i += 100) {   // at most 100 a block
            correspondances += QByteArray::number(qMin<std::size_t>(100, entrees.size() - i)) + " beginbfchar\n";
            for (std::size_t j = i; j < qMin<std::size_t>(i + 100, entrees.size()); ++j) {
                correspondances.append('<');
                hexa16(correspondances, entrees[j].first);
                correspondances.append("> <");
                hexa16(correspondances, entrees[j].second);
                correspondances.append(">\n");
            }
            correspondances.append("endbfchar\n");
        }
        const int unicode = flux({}, "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                                     "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
                                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                                         + correspondances
                                         + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
        const int type0 = nouvelObjet();
        objet(type0, "<</Type /Font /Subtype /Type0 /BaseFont /" + nom + " /Encoding /Identity-H /DescendantFonts ["
                         + QByteArray::number(cid) + " 0 R] /ToUnicode " + QByteArray::number(unicode) + " 0 R>>");
        return QByteArray::number(type0);
    }
};

// Only a reference to the device is kept, so `sortie` must outlive the document.
DocumentPdf::DocumentPdf(QIODevice& sortie, const QPageLayout& mise) : d(std::make_unique<Prive>(sortie, mise)) {}

DocumentPdf::~DocumentPdf() = default;

// What Qt asks of a paint device. Sizes are those of the printable area, not of the sheet,
// matching the origin set in commencerPage(); the millimetres are derived from the same rectangle.
int DocumentPdf::metric(PaintDeviceMetric m) const
{
    switch (m) {
    case PdmWidth:
        return d->rectangle.width();
    case PdmHeight:
        return d->rectangle.height();
    case PdmWidthMM:
        return qRound(d->rectangle.width() * 25.4 / resolution);
    case PdmHeightMM:
        return qRound(d->rectangle.height() * 25.4 / resolution);
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return resolution;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    }
    return 0;
}

// Clips, colours and font do not carry over: a clip wanted on the new page must be set again.
void DocumentPdf::nouvellePage()
{
    d->finirPage();
    d->commencerPage();
}

void DocumentPdf::remplir(const QRectF& r, QRgb couleur)
{
    d->finirTexte();
    d->remplissage(couleur);
    d->rectangleDe(r);
    d->contenu.append("f\n");
}

void DocumentPdf::trait(const QPointF& a, const QPointF& b, double epaisseur, QRgb couleur)
{
    d->trait(a, b, epaisseur, couleur);
}

// Narrows drawing to `r` until retablir(). Calls may be nested, and each clip is intersected with
// those around it.
void DocumentPdf::decouper(const QRectF& r)
{
    d->finirTexte();
    d->contenu.append("q ");
    d->rectangleDe(r);
    d->contenu.append("W n\n");
    // Saved to match the "q" just written: it is the state the reader will return to at "Q".
    d->etats.push_back(d->etat);
}

void DocumentPdf::retablir()
{
    // A call without its decouper(), or after a page change that already closed the clip, does
    // nothing; an extra "Q" would unbalance the page.
    if (d->etats.empty())
        return;
    d->finirTexte();
    d->contenu.append("Q\n");
    // "Q" undoes colours and fonts set within the clip. If red was set there over black, `etat`
    // must be black again, or the next red fill would go without its operator.
    d->etat = d->etats.back();
    d->etats.pop_back();
}

void DocumentPdf::glyphes(const QRawFont& police, const quint32* index, const QPointF* positions, int n, QRgb couleur, bool souligne)
{
    d->glyphes(police, index, positions, n, couleur, souligne);
}

void DocumentPdf::glyphes(const QGlyphRun& suite, const QPointF& decalage, QRgb couleur)
{
    const QList<quint32> index = suite.glyphIndexes();
    QList<QPointF> positions = suite.positions();
    // `positions` is this function's own list, so the run itself is not moved; the shorter of the
    // two lists limits what is drawn.
    for (QPointF& p : positions)
        p += decalage;
    d->glyphes(suite.rawFont(), index.constData(), positions.constData(), int(qMin(index.size(), positions.size())), couleur,
               suite.underline());
}

bool DocumentPdf::terminer(const QString& titre, const QDateTime& creation)
{
    // Closes the last page first, so one is written even if nothing was drawn.
    d->finirPage();
    QByteArray polices;
    // A face drawn as outlines gets no resource but still takes its number, so the names may have
    // gaps and still match those in the pages.
    for (std::size_t i = 0; i < d->polices.size(); ++i)
        if (d->polices[i].trueType)
            polices += " /F" + QByteArray::number(i + 1) + ' ' + d->ecrirePolice(d->polices[i]) + " 0 R";
    d->objet(Prive::ressources, "<</Font <<" + polices + ">>>>");
    QByteArray enfants;
    for (const int page : std::as_const(d->pages))
        enfants += QByteArray::number(page) + " 0 R ";
    d->objet(Prive::arbre, "<</Type /Pages /Count " + QByteArray::number(d->pages.size()) + " /Kids [" + enfants + "]>>");
    d->objet(Prive::catalogue, "<</Type /Catalog /Pages 2 0 R>>");
    d->objet(Prive::informations, "<</Title " + texteUnicode(titre) + " /Creator (Vir Udorararir) /CreationDate (D:"
                                      + creation.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)>>");
    // Taken before the table is written: "startxref" must give the offset of the word "xref"
    // itself.
    const qint64 table = d->position;
    QByteArray xref = "xref\n0 " + QByteArray::number(d->objets.size()) + "\n0000000000 65535 f \n";
    // Entries are exactly 20 bytes, ten digits of offset, five of generation, the letter and a
    // two-byte line end, because readers reach them by multiplication. Each object must have been
    // written by now, or its offset would still be 0.
    for (std::size_t i = 1; i < d->objets.size(); ++i)
        xref += QByteArray::number(d->objets[i]).rightJustified(10, '0') + " 00000 n \n";
    xref += "trailer\n<</Size " + QByteArray::number(d->objets.size()) + " /Root 1 0 R /Info 4 0 R>>\nstartxref\n"
        + QByteArray::number(table) + "\n%%EOF\n";
    d->ecrire(xref);
    // True only if the device took all bytes of each write, this table included; flushing or
    // committing the device is left to the caller.
    return !d->erreur;
}
