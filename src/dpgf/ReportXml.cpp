/*
 * Reads parts out of a zipped workbook, locates their tags by byte and splices new bytes between
 * the old ones. ouvrir has to succeed before a Parties is built, because the index is taken from
 * the archive's entries at that moment. A Lecteur then walks one part, and its debut() and fin()
 * are offsets in the whole part, UTF-8 mark included, the same scale as the positions Montage
 * takes. Balise rewrites a start tag between the two, with values passed through echapper or
 * texteNombre. Failures of the archive or of the XML surface as ErreurDpgf, with a message that
 * starts with the same subject.
 */
#include "dpgf/ReportXml.h"

#include "platform/ZipArchive.h"

#include <QUtf8StringView>

namespace Dpgf::ReportXml {

namespace {

const QString classeur = QStringLiteral("Le classeur d'origine");

}  // namespace

// The size is checked before the archive is touched, and ZipError is turned into ErreurDpgf so
// that callers have one type to catch.
void ouvrir(ZipArchive& zip, const QByteArray& source)
{
    if (source.size() > tailleMaxFichier)
        throw ErreurDpgf(QStringLiteral("%1 dépasse 50 Mo : il est trop grand pour y reporter les prix.").arg(classeur));
    try {
        zip.openBuffer(source, QStringLiteral("classeur d'origine"));
        zip.checkSafe();
    } catch (const ZipError& e) {
        throw ErreurDpgf(QStringLiteral("%1 ne peut pas être lu : %2").arg(classeur, e.message()));
    }
}

// Keeps a reference to the archive, which must outlive this object. The index maps a name to its
// position in entries(), the number readEntry is given; if a name occurs twice, the last entry
// wins.
Parties::Parties(const ZipArchive& zip) : m_zip(zip), m_reste(tailleMaxPartie)
{
    const QList<ZipArchive::Entry> e = zip.entries();
    for (qsizetype i = 0; i < e.size(); ++i)
        m_index.insert(e.at(i).name, i);
}

// The hash is case-sensitive, so this has to walk all the keys: "XL/Styles.xml" matches
// "xl/styles.xml" here but not in contient or lire.
bool Parties::contientNom(const QString& partie) const
{
    for (auto it = m_index.cbegin(); it != m_index.cend(); ++it) {
        if (it.key().compare(partie, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray Parties::lire(const QString& partie)
{
    const auto it = m_index.constFind(partie);
    if (it == m_index.cend())
        throw ErreurDpgf(QStringLiteral("%1 est endommagé : sa partie « %2 » manque.").arg(classeur, partie));
    try {
        // m_reste is one budget for all the calls: each part read lowers the bound of the next,
        // and reading the same part twice counts twice.
        QByteArray d = m_zip.readEntry(*it, std::min(tailleMaxPartie, m_reste));
        m_reste -= d.size();
        return d;
    } catch (const ZipError& e) {
        throw ErreurDpgf(QStringLiteral("%1 ne peut pas être lu : %2").arg(classeur, e.message()));
    }
}

QByteArray texteNombre(const Decimal& d)
{
    // Every digit it holds, none more: a Decimal has at most 38 after the mark.
    QByteArray t = d.texte(38).toLatin1();
    // Zeros are cut only behind a decimal point: "12.500" gives "12.5" and "12.000" gives "12",
    // while "100" keeps its zeros.
    if (t.contains('.')) {
        while (t.endsWith('0'))
            t.chop(1);
        if (t.endsWith('.'))
            t.chop(1);
    }
    // A small negative value cut to "-0.00" would come out of the trimming as "-0".
    if (t == "-0")
        t = "0";
    return t;
}

QByteArray echapper(QStringView texte)
{
    QString t;
    t.reserve(texte.size());
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QChar c = texte[i];
        switch (c.unicode()) {
        case u'&': t += u"&amp;"; break;
        case u'<': t += u"&lt;"; break;
        case u'>': t += u"&gt;"; break;
        case u'"': t += u"&quot;"; break;
        // Written raw, a carriage return would be read back as a line feed, since XML parsers
        // normalise line ends.
        case u'\r': t += u"&#13;"; break;
        default:
            // A surrogate pair is copied whole and the index moved past its second half; a
            // surrogate without its partner falls to the next branch and is dropped.
            if (c.isHighSurrogate() && i + 1 < texte.size() && texte[i + 1].isLowSurrogate()) {
                t += c;
                t += texte[++i];
            } else if (c.isSurrogate() || (c.unicode() < 0x20 && c != u'\t' && c != u'\n') || c.unicode() == 0xFFFE
                       || c.unicode() == 0xFFFF) {
                // XML 1.0 cannot hold it, not even as a reference.
            } else {
                t += c;
            }
        }
    }
    return t.toUtf8();
}

// ---------------------------------------------------------------------------------------

Lecteur::Lecteur(const QByteArray& donnees, const QString& partie) : m_donnees(donnees), m_partie(partie)
{
    if (donnees.startsWith("\xEF\xBB\xBF"))
        m_marque = 3;
    // Offsets are counted in the characters read and turned back into bytes: only UTF-8 bytes
    // map one way.
    if (!QUtf8StringView(donnees.constData() + m_marque, donnees.size() - m_marque).isValidUtf8())
        endommage(QStringLiteral("ce n'est pas du texte UTF-8"));
    addData(donnees.mid(m_marque));
    m_octet = m_marque;
    m_debut = m_fin = m_marque;
}

// Turns a count of UTF-16 units into a byte offset. The cursor only moves forward, so the part is
// scanned once overall, and calls must come with offsets that do not decrease. After "é€" and one
// emoji, 4 units stand for 2 + 3 + 4 = 9 bytes.
qsizetype Lecteur::octet(qint64 caractere)
{
    const char* d = m_donnees.constData();
    const qsizetype n = m_donnees.size();
    while (m_caractere < caractere && m_octet < n) {
        const uchar b = uchar(d[m_octet]);
        // The lead byte alone gives the length; this holds because the constructor has refused
        // anything but valid UTF-8.
        const int longueur = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        m_caractere += longueur == 4 ? 2 : 1;   // one UTF-16 pair past the basic plane
        m_octet += longueur;
    }
    return std::min(m_octet, n);
}

bool Lecteur::suivant()
{
    // atEnd() is also true after a parse error, so the error must be told apart from a normal end.
    if (atEnd()) {
        if (hasError())
            endommage(errorString());
        return false;
    }
    const TokenType t = readNext();
    if (t == DTD || t == EntityReference)
        throw ErreurDpgf(QStringLiteral("%1 est refusé : sa partie « %2 » déclare un type de document (DTD), ce qu'aucun "
                                        "tableur n'écrit.")
                             .arg(classeur, m_partie));
    if (t == Invalid) {
        if (error() == PrematureEndOfDocumentError)
            endommage(QStringLiteral("elle est tronquée"));
        endommage(errorString());
    }
    if (t == StartDocument) {
        const QStringView codage = documentEncoding();
        if (!codage.isEmpty() && codage.compare(u"UTF-8", Qt::CaseInsensitive) != 0)
            endommage(QStringLiteral("son codage %1 n'est pas pris en charge").arg(codage.left(20)));
    }
    // namespaceDeclarations() speaks of the current element only, so the document element's are
    // kept here for prefixeDe.
    if (t == StartElement && !m_racineLue) {
        m_racine = namespaceDeclarations();
        m_racineLue = true;
    }
    // The parser tells where a token ends, a text's one character too far (it has read the '<'
    // that follows): an element's tag is found back from its end, as no '<' lies inside it.
    if (t == EndElement && m_finVide) {
        m_finVide = false;
        m_debut = m_fin;
        return true;
    }
    const qsizetype fin = octet(characterOffset());
    if (t == StartElement || t == EndElement) {
        m_fin = fin;
        m_debut = m_fin - 1;
        while (m_debut > m_marque && m_donnees.at(m_debut) != '<')
            --m_debut;
        m_finVide = vide();
    } else {
        // Other tokens still move m_fin, but their bounds are approximate.
        m_debut = m_fin;
        m_fin = fin;
    }
    return true;
}

void Lecteur::sauterElement()
{
    // The depth starts at 1 for the element already entered. Nested elements of the same name are
    // thus passed over, and an empty-element tag stops at the end element that follows it.
    int profondeur = 1;
    while (profondeur > 0 && suivant()) {
        if (isStartElement())
            ++profondeur;
        else if (isEndElement())
            --profondeur;
    }
}

bool Lecteur::vide() const
{
    return isStartElement() && m_fin - m_debut >= 2 && m_donnees.at(m_fin - 2) == '/' && m_donnees.at(m_fin - 1) == '>';
}

QByteArray Lecteur::prefixe() const
{
    const QStringView q = qualifiedName();
    const qsizetype deux = q.indexOf(u':');
    return deux < 0 ? QByteArray() : q.left(deux + 1).toUtf8();
}

// Compares local names only, so the prefix is ignored and the first match wins; an absent
// attribute gives a null view.
QStringView Lecteur::attribut(QLatin1StringView nomLocal) const
{
    for (const QXmlStreamAttribute& a : attributes()) {
        if (a.name() == nomLocal)
            return a.value();
    }
    return QStringView();
}

// Finds nothing until suivant() has returned the document element.
std::optional<QByteArray> Lecteur::prefixeDe(QLatin1StringView uri) const
{
    for (const QXmlStreamNamespaceDeclaration& d : m_racine) {
        if (d.namespaceUri() == uri)
            return d.prefix().toUtf8();
    }
    return std::nullopt;
}

void Lecteur::endommage(const QString& raison) const
{
    throw ErreurDpgf(QStringLiteral("%1 est endommagé (partie « %2 », ligne %3 : %4).")
                         .arg(classeur, m_partie)
                         .arg(lineNumber())
                         .arg(raison));
}

// ---------------------------------------------------------------------------------------

Balise::Balise(QByteArrayView t)
{
    // Well formed: the reader has read it already.
    qsizetype fin = t.size();
    if (t.endsWith("/>"))
        fin -= 2;
    else if (t.endsWith('>'))
        fin -= 1;
    const auto blanc = [&](qsizetype i) { return i < fin && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r'); };
    // Starts past the '<', which stays in m_nom. From <c r="A1"  t='s' /> come "<c", then r and t
    // each with the blanks before them, then one blank in m_queue.
    qsizetype i = 1;
    while (i < fin && !blanc(i))
        ++i;
    m_nom = t.first(i).toByteArray();
    while (i < fin) {
        const qsizetype debut = i;
        while (blanc(i))
            ++i;
        if (i >= fin) {
            m_queue = t.sliced(debut, fin - debut).toByteArray();
            break;
        }
        const qsizetype debutNom = i;
        while (i < fin && t[i] != '=' && !blanc(i))
            ++i;
        Attribut a;
        a.nom = t.sliced(debutNom, i - debutNom).toByteArray();
        while (i < fin && t[i] != '"' && t[i] != '\'')
            ++i;
        if (i >= fin)
            break;
        // The closing quote must be the one that opened the value, as the other kind may stand
        // inside it.
        const char guillemet = t[i];
        ++i;
        while (i < fin && t[i] != guillemet)
            ++i;
        i = std::min(i + 1, fin);
        a.texte = t.sliced(debut, i - debut).toByteArray();
        m_attributs.append(std::move(a));
    }
}

qsizetype Balise::trouver(QByteArrayView nom) const
{
    for (qsizetype i = 0; i < m_attributs.size(); ++i) {
        if (m_attributs.at(i).nom == nom)
            return i;
    }
    return -1;
}

void Balise::retirer(QByteArrayView nom)
{
    const qsizetype i = trouver(nom);
    if (i >= 0)
        m_attributs.removeAt(i);
}

bool Balise::contient(QByteArrayView nom) const
{
    return trouver(nom) >= 0;
}

// A replaced attribute keeps its rank but not its spacing or quotes: two blanks and t='s' become
// one blank and t="n". The double quotes suit echapper, which leaves single ones as they are.
void Balise::poser(QByteArrayView nom, QByteArrayView valeur)
{
    QByteArray texte = ' ' + nom.toByteArray() + "=\"" + valeur.toByteArray() + '"';
    const qsizetype i = trouver(nom);
    if (i >= 0)
        m_attributs[i].texte = std::move(texte);
    else
        m_attributs.append({nom.toByteArray(), std::move(texte)});
}

// `vide` is independent of how the tag was first written; passing false for a former "<c/>"
// obliges the caller to write an end tag.
QByteArray Balise::texte(bool vide) const
{
    QByteArray t = m_nom;
    for (const Attribut& a : m_attributs)
        t += a.texte;
    t += m_queue;
    t += vide ? "/>" : ">";
    return t;
}

// ---------------------------------------------------------------------------------------

void Montage::copierJusqua(qsizetype position)
{
    // A position already passed is ignored, so no source byte is written twice.
    if (position > m_position) {
        m_sortie.append(m_source.constData() + m_position, position - m_position);
        m_position = position;
    }
}

// Drops the source bytes up to `position`. With "<a><b/></a>", copierJusqua(3), ajouter("<c/>")
// and sauterA(7) lead to "<a><c/></a>".
void Montage::sauterA(qsizetype position)
{
    if (position > m_position) {
        m_position = position;
        m_modifie = true;
    }
}

void Montage::ajouter(QByteArrayView octets)
{
    if (!octets.isEmpty()) {
        m_sortie.append(octets);
        m_modifie = true;
    }
}

// Copies the rest of the source, then moves the output away: to be called once, last. Copying does
// not set m_modifie, so modifie() stays false when nothing was added or skipped.
QByteArray Montage::resultat()
{
    copierJusqua(m_source.size());
    return std::move(m_sortie);
}

}  // namespace Dpgf::ReportXml
