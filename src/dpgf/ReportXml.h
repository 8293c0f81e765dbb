#pragma once
// What the writers of the two zipped XML workbooks (.xlsx, .ods) share. A part is edited in
// place: parsed with QXmlStreamReader, which gives where each token lies, and only the
// elements that change are written anew between the original bytes, so that everything else
// (prefixes, attribute order, blanks, entities) stays byte for byte as it was.
#include "dpgf/ClasseurDpgf.h"
#include "util/Decimal.h"

#include <QByteArray>
#include <QHash>
#include <QXmlStreamReader>

class ZipArchive;

namespace Dpgf::ReportXml {

// The source opened in `zip`, within the import's bounds (size of the file, safe entries);
// ErreurDpgf otherwise.
void ouvrir(ZipArchive& zip, const QByteArray& source);

// The parts of the opened source, read whole, all together within the import's bound.
class Parties {
public:
    explicit Parties(const ZipArchive& zip);
    bool contient(const QString& partie) const { return m_index.contains(partie); }
    // Without regard to letter case, as a name chosen for a new part must be.
    bool contientNom(const QString& partie) const;
    // ErreurDpgf when absent or past the bounds.
    QByteArray lire(const QString& partie);

private:
    const ZipArchive& m_zip;
    QHash<QString, qsizetype> m_index;
    qint64 m_reste;
};

// The bytes of a part from `debut`, `n` of them.
inline QByteArrayView tranche(const QByteArray& xml, qsizetype debut, qsizetype n)
{
    return QByteArrayView(xml).sliced(debut, n);
}

// The exact decimal text of a number, as XML writes it: "1234.5", "-0.25", "12".
QByteArray texteNombre(const Decimal& d);
// A text for XML content or an attribute's value: markup characters escaped, characters XML
// cannot hold left out.
QByteArray echapper(QStringView texte);

// A part's tokens with their place in its bytes. The part must be UTF-8 (with or without its
// mark); a document type declaration is refused (no entity is ever expanded), malformed XML
// throws ErreurDpgf naming the part.
class Lecteur : public QXmlStreamReader {
public:
    Lecteur(const QByteArray& donnees, const QString& partie);
    // The next token; false at the end of the document.
    bool suivant();
    // From a start element: on to its end element.
    void sauterElement();
    // Where the current start or end element starts in the part's bytes, and one past its end.
    // An element written as an empty-element tag ("<c/>") spans it with its start; its end
    // spans nothing. Other tokens have no exact bounds.
    qsizetype debut() const { return m_debut; }
    qsizetype fin() const { return m_fin; }
    // The current start element is written "<x .../>": its end element follows at once.
    bool vide() const;
    // The prefix of the current element with its colon ("table:"), empty when it has none.
    QByteArray prefixe() const;
    QStringView attribut(QLatin1StringView nomLocal) const;
    // The prefix bound to `uri` where the document element declares it ("" for the default
    // namespace); nullopt when it is not declared there.
    std::optional<QByteArray> prefixeDe(QLatin1StringView uri) const;
    [[noreturn]] void endommage(const QString& raison) const;

private:
    qsizetype octet(qint64 caractere);

    QByteArray m_donnees;
    QString m_partie;
    qsizetype m_marque = 0;             // the UTF-8 mark, left out of what the parser reads
    qsizetype m_octet = 0;              // the byte of the character m_caractere
    qint64 m_caractere = 0;
    qsizetype m_debut = 0, m_fin = 0;   // exact for elements only
    bool m_finVide = false;             // the end of an empty-element tag comes next
    QXmlStreamNamespaceDeclarations m_racine;
    bool m_racineLue = false;
};

// A start tag as written, taken apart to change some attributes and keep the others' bytes.
class Balise {
public:
    explicit Balise(QByteArrayView texte);
    // By qualified name ("t", "office:value").
    void retirer(QByteArrayView nom);
    bool contient(QByteArrayView nom) const;
    // `valeur` already escaped; replaces the value in place or adds the attribute at the end.
    void poser(QByteArrayView nom, QByteArrayView valeur);
    // The tag again, written "<x ...>" or "<x .../>".
    QByteArray texte(bool vide) const;

private:
    struct Attribut {
        QByteArray nom;
        QByteArray texte;   // as written, from the blank before it to its closing quote
    };
    qsizetype trouver(QByteArrayView nom) const;

    QByteArray m_nom;       // "<c"
    QList<Attribut> m_attributs;
    QByteArray m_queue;     // blanks before the end of the tag
};

// The edited part: the source's bytes copied up to a place, new bytes, bytes skipped.
class Montage {
public:
    explicit Montage(const QByteArray& source) : m_source(source) { m_sortie.reserve(source.size() + source.size() / 8); }
    void copierJusqua(qsizetype position);
    void sauterA(qsizetype position);
    void ajouter(QByteArrayView octets);
    bool modifie() const { return m_modifie; }
    QByteArray resultat();

private:
    const QByteArray& m_source;
    QByteArray m_sortie;
    qsizetype m_position = 0;
    bool m_modifie = false;
};

}  // namespace Dpgf::ReportXml
