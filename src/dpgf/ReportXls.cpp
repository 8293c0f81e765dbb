// The prices written back into an .xls: the BIFF8 records of the "Workbook" stream edited
// where they lie, never rebuilt from a model. The table's sheet gets its NUMBER records (a
// cell inside a MULRK or MULBLANK splits it), the stream positions that the change moves are
// set again (BOUNDSHEET8, INDEX, DBCELL, EXTSST), every FORMULA is marked to be computed
// again and RECALCID goes, so that no stale result is shown; the added articles go on a
// sheet of their own at the end of the stream, their texts at the end of the SST. The other
// streams and storages of the compound file are copied as they are, with their class ids.
#include "dpgf/ReportDpgf.h"

#include "excel/Biff8.h"
#include "excel/EnregistrementsBiff8.h"

#include <QHash>
#include <QSet>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <map>
#include <vector>

namespace Dpgf {

namespace {

using namespace Excel::Biff8;

constexpr quint16 idFormule = 0x0006, idChaineFormule = 0x0207, idFilePass = 0x002F, idIndex = 0x020B,
                  idDbCell = 0x00D7, idRecalcId = 0x01C1, idRString = 0x00D6, idShrFmla = 0x04BC, idArray = 0x0221,
                  idTable = 0x0236, idTabId = 0x013D;
// FORMULA's grbit: fAlwaysCalc, the formula is computed again whenever the workbook opens.
constexpr quint16 calculerToujours = 0x0001;
// The default cell format of Excel's files (0 to 14 are styles).
constexpr quint16 xfCelluleParDefaut = 15;
// As the .xls writer: a Workbook stream below this goes into the small blocks, which some
// readers refuse.
constexpr qsizetype tailleMinFlux = 4096;
// Nested storages of a compound file: past this depth, a loop of a damaged directory.
constexpr int profondeurMaxOle = 32;

// A record or an offset that does not hold together: the file is damaged.
struct Endommage {};

QString messageEndommage()
{
    return QStringLiteral("Le classeur .xls est endommagé : les prix ne peuvent pas y être reportés.");
}

quint16 lu16(const QByteArray& d, qsizetype p)
{
    if (p < 0 || p + 2 > d.size())
        throw Endommage{};
    return quint16(quint8(d[p]) | quint8(d[p + 1]) << 8);
}

quint32 lu32(const QByteArray& d, qsizetype p)
{
    if (p < 0 || p + 4 > d.size())
        throw Endommage{};
    return quint32(lu16(d, p)) | quint32(lu16(d, p + 2)) << 16;
}

void ecrit16(QByteArray& d, qsizetype p, quint32 v) { qToLittleEndian(quint16(v), d.data() + p); }
void ecrit32(QByteArray& d, qsizetype p, quint32 v) { qToLittleEndian(v, d.data() + p); }

QByteArray enregistrement(quint16 id, const QByteArray& donnees)
{
    QByteArray r(4, '\0');
    ecrit16(r, 0, id);
    ecrit16(r, 2, quint32(donnees.size()));
    return r + donnees;
}

struct Rec {
    quint16 id = 0;
    quint16 taille = 0;
    qsizetype pos = 0;      // of its header
    int profondeur = 0;     // 1 for the substream's own records, more in a chart inside it
    qsizetype donnees() const { return pos + 4; }
    qsizetype fin() const { return pos + 4 + taille; }
};

// The records of the substream that starts at `debut`, from its BOF to its EOF, with those of
// the substreams inside it (an embedded chart's).
QList<Rec> sousFlux(const QByteArray& flux, qsizetype debut)
{
    QList<Rec> recs;
    int profondeur = 0;
    qsizetype p = debut;
    for (;;) {
        Rec r;
        r.id = lu16(flux, p);
        r.taille = lu16(flux, p + 2);
        r.pos = p;
        if (r.fin() > flux.size() || (recs.isEmpty() && r.id != Bof))
            throw Endommage{};
        if (r.id == Bof)
            ++profondeur;
        r.profondeur = profondeur;
        recs.append(r);
        p = r.fin();
        if (r.id == Eof && --profondeur == 0)
            return recs;
    }
}

bool estCellule(quint16 id)
{
    switch (id) {
    case Blank: case Number: case Label: case BoolErr: case idFormule: case Rk: case MulRk: case MulBlank:
    case LabelSst: case idRString:
        return true;
    default:
        return false;
    }
}

QByteArray cellule(quint16 id, int ligne, int colonne, quint16 xf, const QByteArray& valeur)
{
    EcrivainChamps t;
    t.u16(quint32(ligne));
    t.u16(quint32(colonne));
    t.u16(xf);
    return enregistrement(id, t.donnees() + valeur);
}

QByteArray nombre(int ligne, int colonne, quint16 xf, double v)
{
    EcrivainChamps t;
    t.f64(v);
    return cellule(Number, ligne, colonne, xf, t.donnees());
}

QByteArray ligneRow(int ligne, int colMic, int colMac, quint16 hauteur, quint32 options)
{
    EcrivainChamps t;
    t.u16(quint32(ligne));
    t.u16(quint32(colMic));
    t.u16(quint32(colMac));
    t.u16(hauteur);
    t.u16(0);
    t.u16(0);
    t.u32(options);
    return enregistrement(Row, t.donnees());
}

// The FORMULA records among `octets` (whole records, in a substream) marked to be computed
// again.
void marquerFormules(QByteArray& octets, qsizetype debut, qsizetype fin)
{
    for (qsizetype p = debut; p + 4 <= fin;) {
        const quint16 id = lu16(octets, p), n = lu16(octets, p + 2);
        if (id == idFormule && n >= 16)
            ecrit16(octets, p + 4 + 14, lu16(octets, p + 4 + 14) | calculerToujours);
        p += 4 + n;
    }
}

// ---------------------------------------------------------------------------------------
// The shared strings: those there are, walked to know their number and where each starts;
// new ones appended after them.

class TableSst {
public:
    // `recs`: the SST record and its CONTINUE records.
    void lire(const QByteArray& flux, const QList<Rec>& recs)
    {
        for (const Rec& r : recs)
            m_enregistrements.append(flux.mid(r.donnees(), r.taille));
        QByteArray d;
        QList<qsizetype> coupures;
        for (const QByteArray& e : std::as_const(m_enregistrements)) {
            if (!d.isEmpty())
                coupures.append(d.size());
            d += e;
        }
        m_total = lu32(d, 0);
        const quint32 n = lu32(d, 4);
        if (n > quint32(d.size() / 3))
            throw Endommage{};
        qsizetype p = 8;
        int k = 0;   // the first cut at or after p
        auto avancer = [&] {
            while (k < coupures.size() && coupures[k] < p)
                ++k;
        };
        auto octet = [&]() -> quint8 {
            if (p >= d.size())
                throw Endommage{};
            return quint8(d[p++]);
        };
        for (quint32 i = 0; i < n; ++i) {
            avancer();
            m_debuts.append(lieu(p, coupures));
            const quint16 cch = lu16(d, p);
            p += 2;
            quint8 options = octet();
            const quint32 runs = options & 0x08 ? lu16(d, (p += 2) - 2) : 0;
            const quint32 ext = options & 0x04 ? lu32(d, (p += 4) - 4) : 0;
            QString s;
            for (quint32 c = 0; c < cch;) {
                avancer();
                if (k < coupures.size() && coupures[k] == p) {
                    options = octet();
                    ++k;
                    continue;
                }
                const qsizetype limite = k < coupures.size() ? coupures[k] : d.size();
                const bool large = options & 0x01;
                const qsizetype place = (limite - p) / (large ? 2 : 1);
                if (place <= 0)
                    throw Endommage{};
                const qsizetype m = std::min<qsizetype>(place, cch - c);
                for (qsizetype j = 0; j < m; ++j)
                    s.append(QChar(large ? lu16(d, p + 2 * j) : quint8(d[p + j])));
                p += m * (large ? 2 : 1);
                c += quint32(m);
            }
            p += qsizetype(runs) * 4 + ext;
            if (p > d.size())
                throw Endommage{};
            m_indices.insert(s, i);
        }
        m_fin = p == d.size();
        m_unique = n;
    }

    // The index of a text, appended when the table lacks it; only when the strings end where
    // the records do (else something unknown follows them).
    quint32 indice(const QString& texte)
    {
        const QString s = texte.left(32767);
        ++m_total;
        if (const auto it = m_indices.constFind(s); it != m_indices.cend())
            return *it;
        if (!m_fin)
            throw Endommage{};
        if (m_enregistrements.isEmpty())
            m_enregistrements.append(QByteArray(8, '\0'));
        ajouter(s);
        m_indices.insert(s, m_unique);
        m_change = true;
        return m_unique++;
    }

    void retirerReference() { m_total = m_total > 0 ? m_total - 1 : 0; }
    bool change() const { return m_change; }
    bool vide() const { return m_enregistrements.isEmpty(); }

    // SST and CONTINUE records, with the counts set.
    QByteArray octets(qsizetype position, QList<qsizetype>* debutsEnregistrements = nullptr) const
    {
        QByteArray r;
        for (int i = 0; i < m_enregistrements.size(); ++i) {
            if (debutsEnregistrements)
                debutsEnregistrements->append(position + r.size());
            QByteArray e = m_enregistrements[i];
            if (i == 0) {
                ecrit32(e, 0, m_total);
                ecrit32(e, 4, m_unique);
            }
            r += enregistrement(i == 0 ? quint16(Sst) : quint16(Continue), e);
        }
        return r;
    }

    // EXTSST: every dsst-th string's stream position and its offset in its record.
    QByteArray extSst(const QList<qsizetype>& debutsEnregistrements, quint16 dsstSource) const
    {
        const int dsst = std::max({8, int(dsstSource), int((m_debuts.size() + 127) / 128)});
        EcrivainChamps t;
        t.u16(quint32(dsst));
        for (qsizetype i = 0; i < m_debuts.size(); i += dsst) {
            const auto [e, decalage] = m_debuts[i];
            t.u32(quint32(debutsEnregistrements[e] + 4 + decalage));
            t.u16(quint32(4 + decalage));
            t.u16(0);
        }
        return enregistrement(ExtSst, t.donnees());
    }

private:
    static std::pair<int, qsizetype> lieu(qsizetype p, const QList<qsizetype>& coupures)
    {
        const auto it = std::upper_bound(coupures.cbegin(), coupures.cend(), p);
        const int e = int(it - coupures.cbegin());
        return {e, e == 0 ? p : p - coupures[e - 1]};
    }

    // As the .xls writer does: a string's count and flags never leave their record; its
    // characters may, and each CONTINUE then starts with their flag byte again.
    void ajouter(const QString& s)
    {
        const bool court = EcrivainChamps::tientSurUnOctet(s);
        const int tailleCar = court ? 1 : 2;
        if (m_enregistrements.last().size() + 3 + (s.isEmpty() ? 0 : tailleCar) > tailleMaxDonnees)
            m_enregistrements.append(QByteArray());
        QByteArray* courant = &m_enregistrements.last();
        m_debuts.append({int(m_enregistrements.size() - 1), courant->size()});
        courant->append(char(s.size() & 0xFF)).append(char(s.size() >> 8 & 0xFF)).append(char(court ? 0 : 1));
        qsizetype fait = 0;
        while (fait < s.size()) {
            const qsizetype place = (tailleMaxDonnees - courant->size()) / tailleCar;
            if (place == 0) {
                m_enregistrements.append(QByteArray(1, char(court ? 0 : 1)));
                courant = &m_enregistrements.last();
                continue;
            }
            const qsizetype n = std::min(place, s.size() - fait);
            for (qsizetype k = fait; k < fait + n; ++k) {
                courant->append(char(s[k].unicode() & 0xFF));
                if (!court)
                    courant->append(char(s[k].unicode() >> 8));
            }
            fait += n;
        }
    }

    QList<QByteArray> m_enregistrements;
    QList<std::pair<int, qsizetype>> m_debuts;   // record, offset in its data
    QHash<QString, quint32> m_indices;
    quint32 m_total = 0, m_unique = 0;
    bool m_fin = true, m_change = false;
};

// ---------------------------------------------------------------------------------------
// The table's sheet: its cell table cut into units (a record with those that belong to it:
// a FORMULA's STRING, SHRFMLA, ARRAY or TABLE, CONTINUE), the units into row blocks (each
// closed by its DBCELL when the file has them).

struct Unite {
    quint16 id = 0;
    qsizetype debut = 0, fin = 0;   // in the source stream
    int ligne = -1, col1 = 0, col2 = 0;
    int bloc = 0, rang = 0;         // its block, its place in it
    bool suiteFormule = false;      // SHRFMLA, ARRAY or TABLE follows the FORMULA
};

struct Bloc {
    std::vector<int> unites;        // in order, the DBCELL last if any
    std::vector<int> rows, cellules;
    bool dbcell = false;
    bool change = false;
    int ligneMin = INT_MAX, ligneMax = -1, lignesRow = 0;
};

struct Ajout {
    int avant = 0;                  // the unit of the block it goes before (the block's size: at its end)
    int ordre = 0;                  // 0 ROW, 1 cell
    int ligne = 0, colonne = 0;
    QByteArray octets;
};

// A block for rows of 32 that no block of the file holds, before the source block `avant`.
struct NouveauBloc {
    int avant = 0;
    int lignesRow = 0;
    std::vector<Ajout> ajouts;
};

struct FormatColonne {
    int premiere = 0, derniere = 0;
    quint16 xf = 0;
};

class FeuilleCible {
public:
    FeuilleCible(const QByteArray& flux, const QList<Rec>& recs, const QString& nom, quint16 xfDefaut)
        : m_flux(flux), m_recs(recs), m_nom(nom), m_xfDefaut(xfDefaut)
    {
        analyser();
    }

    void poser(const QList<NombreEcrit>& nombres, TableSst& sst);
    // The sheet's new records; `base` is its place in the new stream.
    QByteArray ecrire(qsizetype base) const;

private:
    void analyser();
    int blocPour(int ligne);
    quint16 xfAbsente(int ligne, int colonne) const;
    QByteArray source(int u) const { return m_flux.mid(m_unites[u].debut, m_unites[u].fin - m_unites[u].debut); }
    QByteArray scinder(int u, const QMap<int, double>& valeurs) const;
    void ecrireBloc(QByteArray& o, const std::vector<int>& unites, const std::vector<Ajout>& ajouts, bool change,
                    bool dbcell, QList<qsizetype>& dbcells) const;

    const QByteArray& m_flux;
    const QList<Rec>& m_recs;
    QString m_nom;
    quint16 m_xfDefaut;

    int m_debutTable = 0, m_finTable = 0;   // records [debut, fin) of the cell table
    int m_dimensions = -1, m_index = -1;
    std::vector<Unite> m_unites;
    std::vector<Bloc> m_blocs;
    std::map<int, NouveauBloc> m_nouveaux;  // by row / 32
    QHash<int, int> m_rows;                 // row -> its ROW unit
    QHash<int, int> m_blocLigne;            // row -> its block (-1 - key of a new one)
    QList<FormatColonne> m_colinfos;
    quint16 m_hauteurDefaut = 0x00FF;
    quint32 m_optionsDefaut = 0;
    bool m_avecDbcell = false;

    QHash<int, QByteArray> m_remplacements; // unit -> its new records
    std::vector<std::vector<Ajout>> m_ajouts;   // by source block
    int m_dimLigne1 = INT_MAX, m_dimLigne2 = -1, m_dimCol1 = INT_MAX, m_dimCol2 = -1;
};

void FeuilleCible::analyser()
{
    int premier = -1, dernier = -1;
    for (int i = 0; i < m_recs.size(); ++i) {
        const Rec& r = m_recs[i];
        if (r.profondeur != 1)
            continue;
        if (r.id == Dimensions && m_dimensions < 0 && r.taille >= 14)
            m_dimensions = i;
        else if (r.id == idIndex && m_index < 0 && r.taille >= 16)
            m_index = i;
        else if (r.id == ColInfo && r.taille >= 12)
            m_colinfos.append({lu16(m_flux, r.donnees()), lu16(m_flux, r.donnees() + 2), lu16(m_flux, r.donnees() + 6)});
        else if (r.id == DefaultRowHeight && r.taille >= 4) {
            const quint16 options = lu16(m_flux, r.donnees());
            m_hauteurDefaut = lu16(m_flux, r.donnees() + 2);
            // fUnsynced and fDyZero (hidden) of the sheet's default rows.
            m_optionsDefaut = (options & 0x0001 ? 0x0040 : 0) | (options & 0x0002 ? 0x0020 : 0);
        }
        if (r.id == Row || estCellule(r.id) || r.id == idDbCell) {
            if (premier < 0)
                premier = i;
            dernier = i;
        }
    }
    if (m_dimensions < 0)
        throw Endommage{};
    if (premier < 0) {
        m_debutTable = m_finTable = m_dimensions + 1;
    } else {
        m_debutTable = premier;
        m_finTable = dernier + 1;
        // What belongs to the last unit.
        while (m_finTable < m_recs.size() && m_recs[m_finTable].profondeur == 1
               && (m_recs[m_finTable].id == idChaineFormule || m_recs[m_finTable].id == idShrFmla
                   || m_recs[m_finTable].id == idArray || m_recs[m_finTable].id == idTable
                   || m_recs[m_finTable].id == Continue))
            ++m_finTable;
        if (m_debutTable < m_dimensions)
            throw Endommage{};
    }

    m_blocs.emplace_back();
    for (int i = m_debutTable; i < m_finTable; ++i) {
        const Rec& r = m_recs[i];
        const bool propre = r.profondeur == 1 && (r.id == Row || estCellule(r.id) || r.id == idDbCell);
        if (!propre) {
            if (m_unites.empty())
                throw Endommage{};
            Unite& u = m_unites.back();
            u.fin = r.fin();
            u.suiteFormule = u.suiteFormule || (u.id == idFormule && (r.id == idShrFmla || r.id == idArray || r.id == idTable));
            continue;
        }
        Unite u;
        u.id = r.id;
        u.debut = r.pos;
        u.fin = r.fin();
        const qsizetype d = r.donnees();
        if (r.id == Row) {
            if (r.taille < 16)
                throw Endommage{};
            u.ligne = lu16(m_flux, d);
        } else if (r.id == MulRk || r.id == MulBlank) {
            const int largeur = r.id == MulRk ? 6 : 2;
            if (r.taille < 6 + largeur || (r.taille - 6) % largeur != 0)
                throw Endommage{};
            u.ligne = lu16(m_flux, d);
            u.col1 = lu16(m_flux, d + 2);
            u.col2 = lu16(m_flux, d + r.taille - 2);
            if (u.col2 - u.col1 + 1 != (r.taille - 6) / largeur)
                throw Endommage{};
        } else if (r.id != idDbCell) {
            if (r.taille < 6)
                throw Endommage{};
            u.ligne = lu16(m_flux, d);
            u.col1 = u.col2 = lu16(m_flux, d + 2);
        }
        const int n = int(m_unites.size());
        Bloc& b = m_blocs.back();
        u.bloc = int(m_blocs.size() - 1);
        u.rang = int(b.unites.size());
        m_unites.push_back(u);
        b.unites.push_back(n);
        if (u.id == idDbCell) {
            b.dbcell = true;
            m_avecDbcell = true;
            m_blocs.emplace_back();
            continue;
        }
        b.ligneMin = std::min(b.ligneMin, u.ligne);
        b.ligneMax = std::max(b.ligneMax, u.ligne);
        if (!m_blocLigne.contains(u.ligne))
            m_blocLigne.insert(u.ligne, u.bloc);
        if (u.id == Row) {
            ++b.lignesRow;
            b.rows.push_back(n);
            m_rows.insert(u.ligne, n);
        } else {
            b.cellules.push_back(n);
        }
    }
    if (m_blocs.back().unites.empty() && m_blocs.size() > 1)
        m_blocs.pop_back();
    m_avecDbcell = m_avecDbcell || m_index >= 0;
    m_ajouts.resize(m_blocs.size());
}

// The block a row without any record goes in: the one whose rows surround it, else a
// neighbour of the same 32 rows with room left, else a new one, in its place.
int FeuilleCible::blocPour(int ligne)
{
    if (const auto it = m_blocLigne.constFind(ligne); it != m_blocLigne.cend())
        return *it;
    int choisi = -1;
    if (!m_avecDbcell) {
        choisi = 0;
    } else {
        int precedent = -1, suivant = -1;
        for (int b = 0; b < int(m_blocs.size()); ++b) {
            const Bloc& bl = m_blocs[b];
            if (bl.ligneMax < 0)
                continue;
            if (bl.ligneMin <= ligne && ligne <= bl.ligneMax) {
                choisi = b;
                break;
            }
            if (bl.ligneMax < ligne)
                precedent = b;
            else if (suivant < 0)
                suivant = b;
        }
        if (choisi < 0 && precedent >= 0 && m_blocs[precedent].ligneMax / 32 == ligne / 32 && m_blocs[precedent].lignesRow < 32)
            choisi = precedent;
        if (choisi < 0 && suivant >= 0 && m_blocs[suivant].ligneMin / 32 == ligne / 32 && m_blocs[suivant].lignesRow < 32)
            choisi = suivant;
        if (choisi < 0) {
            const auto [it, nouveau] = m_nouveaux.try_emplace(ligne / 32);
            if (nouveau)
                it->second.avant = suivant >= 0 ? suivant : int(m_blocs.size());
            choisi = -1 - ligne / 32;
        }
    }
    if (choisi >= 0) {
        Bloc& b = m_blocs[choisi];
        b.ligneMin = std::min(b.ligneMin, ligne);
        b.ligneMax = std::max(b.ligneMax, ligne);
    }
    m_blocLigne.insert(ligne, choisi);
    return choisi;
}

// An empty cell takes its row's format when the row has one, else its column's, else the
// default cell format: what Excel gives a cell typed into there.
quint16 FeuilleCible::xfAbsente(int ligne, int colonne) const
{
    if (const auto it = m_rows.constFind(ligne); it != m_rows.cend()) {
        const quint32 options = lu32(m_flux, m_unites[*it].debut + 4 + 12);
        if (options & 0x0080)
            return quint16(options >> 16 & 0x0FFF);
    }
    for (const FormatColonne& c : m_colinfos) {
        if (c.premiere <= colonne && colonne <= c.derniere)
            return c.xf;
    }
    return m_xfDefaut;
}

// A MULRK or MULBLANK cut around the cells that get a number: each other cell keeps its
// format (and value); a run of one cell becomes an RK or BLANK.
QByteArray FeuilleCible::scinder(int u, const QMap<int, double>& valeurs) const
{
    const Unite& un = m_unites[u];
    const bool rk = un.id == MulRk;
    const int largeur = rk ? 6 : 2;
    const qsizetype d = un.debut + 4 + 4;
    QByteArray r;
    int c = un.col1;
    while (c <= un.col2) {
        const qsizetype e = d + qsizetype(c - un.col1) * largeur;
        if (const auto it = valeurs.constFind(c); it != valeurs.cend()) {
            r += nombre(un.ligne, c, lu16(m_flux, e), *it);
            ++c;
            continue;
        }
        int fin = c;
        while (fin + 1 <= un.col2 && !valeurs.contains(fin + 1))
            ++fin;
        if (fin == c) {
            r += cellule(rk ? quint16(Rk) : quint16(Blank), un.ligne, c, lu16(m_flux, e), rk ? m_flux.mid(e + 2, 4) : QByteArray());
        } else {
            EcrivainChamps t;
            t.u16(quint32(un.ligne));
            t.u16(quint32(c));
            QByteArray donnees = t.donnees() + m_flux.mid(e, qsizetype(fin - c + 1) * largeur);
            donnees.append(char(fin & 0xFF)).append(char(fin >> 8 & 0xFF));
            r += enregistrement(rk ? quint16(MulRk) : quint16(MulBlank), donnees);
        }
        c = fin + 1;
    }
    return r;
}

void FeuilleCible::poser(const QList<NombreEcrit>& nombres, TableSst& sst)
{
    // The cells aimed at, and the units that hold some of them.
    QHash<qint64, int> trouvees;
    {
        QSet<qint64> cibles;
        for (const NombreEcrit& n : nombres) {
            if (n.ligne < 0 || n.ligne >= lignesFeuille || n.colonne < 0 || n.colonne >= colonnesFeuille)
                throw ErreurDpgf(QStringLiteral("La cellule %1 est hors de la grille d'un classeur .xls (65 536 lignes, 256 "
                                                "colonnes) : le prix ne peut pas y être écrit.")
                                     .arg(referenceCellule(n.ligne, n.colonne)));
            cibles.insert(Feuille::cle(n.ligne, n.colonne));
        }
        for (int u = 0; u < int(m_unites.size()); ++u) {
            const Unite& un = m_unites[u];
            if (un.id == Row || un.id == idDbCell)
                continue;
            for (int c = un.col1; c <= un.col2; ++c) {
                const qint64 k = Feuille::cle(un.ligne, c);
                if (cibles.contains(k))
                    trouvees.insert(k, u);
            }
        }
    }

    QHash<int, QMap<int, double>> multiples;
    QMap<int, std::pair<int, int>> etendues;   // row -> the columns [min, max] set in it
    for (const NombreEcrit& n : nombres) {
        const double v = n.valeur.versDouble();
        m_dimLigne1 = std::min(m_dimLigne1, n.ligne);
        m_dimLigne2 = std::max(m_dimLigne2, n.ligne);
        m_dimCol1 = std::min(m_dimCol1, n.colonne);
        m_dimCol2 = std::max(m_dimCol2, n.colonne);
        if (const auto e = etendues.find(n.ligne); e != etendues.end())
            *e = {std::min(e->first, n.colonne), std::max(e->second, n.colonne)};
        else
            etendues.insert(n.ligne, {n.colonne, n.colonne});

        if (const auto it = trouvees.constFind(Feuille::cle(n.ligne, n.colonne)); it != trouvees.cend()) {
            const int u = *it;
            const Unite& un = m_unites[u];
            m_blocs[un.bloc].change = true;
            if (un.id == MulRk || un.id == MulBlank) {
                multiples[u].insert(n.colonne, v);
                continue;
            }
            if (un.suiteFormule)
                throw ErreurDpgf(QStringLiteral("La cellule %1 de la feuille « %2 » tient une formule partagée : le prix ne "
                                                "peut pas y être écrit.")
                                     .arg(referenceCellule(n.ligne, n.colonne), m_nom));
            if (un.id == LabelSst)
                sst.retirerReference();
            // A FORMULA's STRING goes with it.
            m_remplacements.insert(u, nombre(n.ligne, n.colonne, lu16(m_flux, un.debut + 8), v));
            continue;
        }

        // A cell not in the file: in its row's place in its block.
        const quint16 xf = xfAbsente(n.ligne, n.colonne);
        const int b = blocPour(n.ligne);
        Ajout a{0, 1, n.ligne, n.colonne, nombre(n.ligne, n.colonne, xf, v)};
        if (b < 0) {
            m_nouveaux[-1 - b].ajouts.push_back(a);
            continue;
        }
        Bloc& bl = m_blocs[b];
        bl.change = true;
        const auto& cel = bl.cellules;
        const auto suite = std::lower_bound(cel.cbegin(), cel.cend(), std::pair(n.ligne, n.colonne), [this](int u, const auto& p) {
            return std::pair(m_unites[u].ligne, m_unites[u].col1) < p;
        });
        const int taille = int(bl.unites.size());
        a.avant = suite != cel.cend() ? m_unites[*suite].rang : bl.dbcell ? taille - 1 : taille;
        m_ajouts[b].push_back(a);
    }
    for (auto it = multiples.cbegin(); it != multiples.cend(); ++it)
        m_remplacements.insert(it.key(), scinder(it.key(), *it));

    // The ROW records: their columns widened to the new cells; made for rows without one,
    // with the sheet's default height and options (bit 8, reserved, set as Excel writes it).
    for (auto it = etendues.cbegin(); it != etendues.cend(); ++it) {
        const int ligne = it.key();
        const auto [c1, c2] = *it;
        if (const auto r = m_rows.constFind(ligne); r != m_rows.cend()) {
            const int u = *r;
            QByteArray e = m_remplacements.value(u, source(u));
            const int mic = lu16(e, 4 + 2), mac = lu16(e, 4 + 4);
            const bool vide = mic >= mac;
            ecrit16(e, 4 + 2, quint32(vide ? c1 : std::min(mic, c1)));
            ecrit16(e, 4 + 4, quint32(vide ? c2 + 1 : std::max(mac, c2 + 1)));
            if (e != source(u)) {
                m_remplacements.insert(u, e);
                m_blocs[m_unites[u].bloc].change = true;
            }
            continue;
        }
        Ajout a{0, 0, ligne, 0, ligneRow(ligne, c1, c2 + 1, m_hauteurDefaut, 0x0100 | m_optionsDefaut | quint32(m_xfDefaut) << 16)};
        const int b = blocPour(ligne);
        if (b < 0) {
            m_nouveaux[-1 - b].ajouts.push_back(a);
            continue;
        }
        Bloc& bl = m_blocs[b];
        bl.change = true;
        ++bl.lignesRow;
        const auto& rows = bl.rows;
        const auto apres = std::upper_bound(rows.cbegin(), rows.cend(), ligne, [this](int l, int u) { return l < m_unites[u].ligne; });
        a.avant = apres != rows.cend() ? m_unites[*apres].rang : !rows.empty() ? m_unites[rows.back()].rang + 1 : 0;
        m_ajouts[b].push_back(a);
    }
    auto trier = [](std::vector<Ajout>& ajouts) {
        std::stable_sort(ajouts.begin(), ajouts.end(), [](const Ajout& a, const Ajout& b) {
            return std::tuple(a.avant, a.ordre, a.ligne, a.colonne) < std::tuple(b.avant, b.ordre, b.ligne, b.colonne);
        });
    };
    for (auto& ajouts : m_ajouts)
        trier(ajouts);
    for (auto& [cle, bloc] : m_nouveaux)
        trier(bloc.ajouts);
}

// One row block: its units with the new records among them; a block changed gets its DBCELL
// again (dbRtrw back to its first ROW; rgdb to the first cell of each row, from the end of the
// first ROW, then each from the previous one).
void FeuilleCible::ecrireBloc(QByteArray& o, const std::vector<int>& unites, const std::vector<Ajout>& ajouts, bool change,
                              bool dbcell, QList<qsizetype>& dbcells) const
{
    struct Pose { int ligne; qsizetype pos; };
    std::vector<Pose> rows, cellules;
    auto poser = [&](const QByteArray& octets) {
        for (qsizetype p = 0; p + 4 <= octets.size();) {
            const quint16 id = lu16(octets, p), n = lu16(octets, p + 2);
            if (id == Row)
                rows.push_back({lu16(octets, p + 4), o.size() + p});
            else if (estCellule(id))
                cellules.push_back({lu16(octets, p + 4), o.size() + p});
            p += 4 + n;
        }
        o += octets;
    };
    size_t a = 0;
    for (int k = 0; k <= int(unites.size()); ++k) {
        for (; a < ajouts.size() && ajouts[a].avant <= k; ++a)
            poser(ajouts[a].octets);
        if (k == int(unites.size()))
            break;
        const int u = unites[k];
        if (m_unites[u].id == idDbCell) {
            if (!change) {
                dbcells.append(o.size());
                o += source(u);
            }
            continue;
        }
        if (const auto it = m_remplacements.constFind(u); it != m_remplacements.cend()) {
            poser(*it);
        } else {
            QByteArray e = source(u);
            marquerFormules(e, 0, e.size());
            poser(e);
        }
    }
    if (!change || !dbcell)
        return;
    const qsizetype ici = o.size();
    EcrivainChamps t;
    t.u32(rows.empty() ? 0 : quint32(ici - rows.front().pos));
    qsizetype reference = rows.empty() ? 0 : rows.front().pos + 20;
    size_t c = 0;
    for (const Pose& r : rows) {
        while (c < cellules.size() && cellules[c].ligne < r.ligne)
            ++c;
        const qsizetype cible = c < cellules.size() ? cellules[c].pos : ici;
        t.u16(quint32(std::max<qsizetype>(0, cible - reference) & 0xFFFF));
        reference = std::max(reference, cible);
    }
    dbcells.append(o.size());
    o += enregistrement(idDbCell, t.donnees());
}

QByteArray FeuilleCible::ecrire(qsizetype base) const
{
    // The DBCELL records there will be, for the size of INDEX.
    int nombreDbcell = 0;
    for (int b = 0; b < int(m_blocs.size()); ++b)
        nombreDbcell += m_blocs[b].change ? (m_avecDbcell && !m_blocs[b].unites.empty() ? 1 : 0) : (m_blocs[b].dbcell ? 1 : 0);
    nombreDbcell += int(m_nouveaux.size());

    QByteArray o;
    QHash<qsizetype, qsizetype> positions;   // source record -> its place in `o`
    qsizetype champIndex = -1;
    auto copier = [&](int i) {
        const Rec& r = m_recs[i];
        positions.insert(r.pos, o.size());
        if (i == m_index) {
            champIndex = o.size();
            o += enregistrement(idIndex, m_flux.mid(r.donnees(), 16) + QByteArray(4 * nombreDbcell, '\0'));
            return;
        }
        QByteArray e = m_flux.mid(r.pos, r.fin() - r.pos);
        if (i == m_dimensions && m_dimLigne2 >= 0) {
            const quint32 l1 = lu32(e, 4), l2 = lu32(e, 8);
            const quint16 c1 = lu16(e, 12), c2 = lu16(e, 14);
            const bool vide = l1 >= l2 || c1 >= c2;
            ecrit32(e, 4, vide ? quint32(m_dimLigne1) : std::min(l1, quint32(m_dimLigne1)));
            ecrit32(e, 8, vide ? quint32(m_dimLigne2 + 1) : std::max(l2, quint32(m_dimLigne2 + 1)));
            ecrit16(e, 12, vide ? quint32(m_dimCol1) : std::min<quint32>(c1, quint32(m_dimCol1)));
            ecrit16(e, 14, vide ? quint32(m_dimCol2 + 1) : std::max<quint32>(c2, quint32(m_dimCol2 + 1)));
        }
        if (r.profondeur == 1)
            marquerFormules(e, 0, e.size());
        o += e;
    };

    for (int i = 0; i < m_debutTable; ++i)
        copier(i);
    QList<qsizetype> dbcells;
    auto nouveaux = m_nouveaux.cbegin();
    for (int b = 0; b <= int(m_blocs.size()); ++b) {
        for (; nouveaux != m_nouveaux.cend() && nouveaux->second.avant <= b; ++nouveaux)
            ecrireBloc(o, {}, nouveaux->second.ajouts, true, true, dbcells);
        if (b == int(m_blocs.size()))
            break;
        const Bloc& bl = m_blocs[b];
        ecrireBloc(o, bl.unites, m_ajouts[b], bl.change, m_avecDbcell, dbcells);
    }
    for (int i = m_finTable; i < m_recs.size(); ++i)
        copier(i);

    if (champIndex >= 0) {
        const qsizetype d = champIndex + 4;
        quint32 l1 = lu32(o, d + 4), l2 = lu32(o, d + 8);
        if (m_dimLigne2 >= 0) {
            const bool vide = l1 >= l2;
            l1 = vide ? quint32(m_dimLigne1) : std::min(l1, quint32(m_dimLigne1));
            l2 = vide ? quint32(m_dimLigne2 + 1) : std::max(l2, quint32(m_dimLigne2 + 1));
        }
        ecrit32(o, d + 4, l1);
        ecrit32(o, d + 8, l2);
        // ibXF: the DEFCOLWIDTH record, wherever it went.
        const quint32 ibXf = lu32(o, d + 12);
        if (const auto it = positions.constFind(qsizetype(ibXf)); it != positions.cend())
            ecrit32(o, d + 12, quint32(base + *it));
        if (dbcells.size() != nombreDbcell)
            throw Endommage{};
        for (int i = 0; i < dbcells.size(); ++i)
            ecrit32(o, d + 16 + 4 * i, quint32(base + dbcells[i]));
    }
    return o;
}

// ---------------------------------------------------------------------------------------
// The sheet "Articles ajoutés": a worksheet of its own, as small as Excel reads it.

QByteArray feuilleAjouts(const QByteArray& bofClasseur, const QList<QList<CelluleAjoutee>>& lignes, TableSst& sst,
                         quint16 xf)
{
    EcrivainEnregistrements f;
    QByteArray bof = bofClasseur;
    ecrit16(bof, 2, 0x0010);   // a worksheet
    f.ecrire(Bof, bof);
    int colonnes = 0;
    const int nLignes = int(std::min<qsizetype>(lignes.size(), lignesFeuille));
    for (int l = 0; l < nLignes; ++l)
        colonnes = std::max(colonnes, int(std::min<qsizetype>(lignes[l].size(), colonnesFeuille)));
    {
        EcrivainChamps t;
        t.u32(0);
        t.u32(quint32(nLignes));
        t.u16(0);
        t.u16(quint32(colonnes));
        t.u16(0);
        f.ecrire(Dimensions, t);
    }
    for (int bloc = 0; bloc < nLignes; bloc += 32) {
        const int fin = std::min(nLignes, bloc + 32);
        for (int l = bloc; l < fin; ++l) {
            const int n = int(std::min<qsizetype>(lignes[l].size(), colonnesFeuille));
            f.ajouter(ligneRow(l, 0, n, 0x00FF, 0x0100 | quint32(xf) << 16));
        }
        for (int l = bloc; l < fin; ++l) {
            const int n = int(std::min<qsizetype>(lignes[l].size(), colonnesFeuille));
            for (int c = 0; c < n; ++c) {
                const CelluleAjoutee& cell = lignes[l][c];
                if (cell.nombre) {
                    f.ajouter(nombre(l, c, xf, cell.nombre->versDouble()));
                } else if (!cell.texte.isEmpty()) {
                    EcrivainChamps t;
                    t.u32(sst.indice(cell.texte));
                    f.ajouter(cellule(LabelSst, l, c, xf, t.donnees()));
                }
            }
        }
    }
    {
        EcrivainChamps t;
        t.u16(0x0002 | 0x0004 | 0x0010 | 0x0020 | 0x0080);   // grid, headers, zeros, default colour, outline
        t.u16(0);
        t.u16(0);
        t.u32(couleurTexteSysteme);
        t.u16(0);
        t.u16(0);
        t.u32(0);
        f.ecrire(Window2, t);
    }
    f.ecrire(Eof);
    return f.donnees();
}

// ---------------------------------------------------------------------------------------

struct FeuilleClasseur {
    QString nom;
    quint8 genre = 0;
    int rec = 0;                 // its BOUNDSHEET8 among the globals
    qsizetype debut = 0, fin = 0;
};

QByteArray reporterFlux(const QByteArray& flux, const Report& report)
{
    const QList<Rec> globaux = sousFlux(flux, 0);
    QByteArray bof = flux.mid(globaux[0].donnees(), globaux[0].taille);
    if (bof.size() < 4 || lu16(bof, 0) != 0x0600 || lu16(bof, 2) != 0x0005)
        throw ErreurDpgf(QStringLiteral("Le classeur n'est pas au format Excel 97-2003 : les prix ne peuvent pas y être "
                                        "reportés."));
    QList<FeuilleClasseur> feuilles;
    QList<Rec> recsSst;
    int sst = -1, extSst = -1, derniereFeuille = -1;
    QList<quint16> xfs;
    for (int i = 0; i < globaux.size(); ++i) {
        const Rec& r = globaux[i];
        if (r.profondeur != 1)
            continue;
        if (r.id == idFilePass)
            throw ErreurDpgf(QStringLiteral("Le classeur est protégé par un mot de passe : enregistrez-le sans mot de passe "
                                            "pour y reporter les prix."));
        if (r.id == BoundSheet) {
            EnregistrementLu e{r.id, flux.mid(r.donnees(), r.taille), {}};
            LecteurChamps l(e);
            FeuilleClasseur f;
            f.debut = l.u32();
            l.u8();
            f.genre = l.u8();
            f.nom = l.chaine(1);
            f.rec = i;
            feuilles.append(f);
            derniereFeuille = i;
        } else if (r.id == Sst) {
            sst = i;
            recsSst.append(r);
            for (int k = i + 1; k < globaux.size() && globaux[k].id == Continue; ++k)
                recsSst.append(globaux[k]);
        } else if (r.id == ExtSst) {
            extSst = i;
        } else if (r.id == Xf && r.taille >= 6) {
            xfs.append(lu16(flux, r.donnees() + 4));
        }
    }
    const qsizetype finGlobaux = globaux.last().fin();

    // Where each sheet lies: after the globals, none over another.
    for (FeuilleClasseur& f : feuilles) {
        if (f.debut < finGlobaux || f.debut >= flux.size())
            throw Endommage{};
        f.fin = sousFlux(flux, f.debut).last().fin();
    }
    QList<int> ordre;
    for (int i = 0; i < feuilles.size(); ++i)
        ordre.append(i);
    std::sort(ordre.begin(), ordre.end(), [&](int a, int b) { return feuilles[a].debut < feuilles[b].debut; });
    for (int k = 1; k < ordre.size(); ++k) {
        if (feuilles[ordre[k]].debut < feuilles[ordre[k - 1]].fin)
            throw Endommage{};
    }

    int cible = -1;
    for (int i = 0; i < feuilles.size() && cible < 0; ++i) {
        if (feuilles[i].nom == report.feuille && feuilles[i].genre == 0)
            cible = i;
    }
    if (cible < 0)
        throw ErreurDpgf(QStringLiteral("La feuille « %1 » n'est pas dans le classeur .xls.").arg(report.feuille));

    // The default cell format: 15 when it is one, else the first format of cells.
    quint16 xfDefaut = 0;
    if (xfs.size() > xfCelluleParDefaut && !(xfs[xfCelluleParDefaut] & 0x0004)) {
        xfDefaut = xfCelluleParDefaut;
    } else {
        for (int i = 0; i < xfs.size(); ++i) {
            if (!(xfs[i] & 0x0004)) {
                xfDefaut = quint16(i);
                break;
            }
        }
    }

    TableSst chaines;
    if (sst >= 0)
        chaines.lire(flux, recsSst);

    const QList<Rec> recsCible = sousFlux(flux, feuilles[cible].debut);
    FeuilleCible edition(flux, recsCible, feuilles[cible].nom, xfDefaut);
    edition.poser(report.nombres, chaines);

    // The added articles' sheet, its strings in the SST before the globals are written.
    QByteArray ajouts;
    QString nomAjouts;
    if (!report.ajoutes.isEmpty()) {
        ajouts = feuilleAjouts(bof, report.ajoutes, chaines, xfDefaut);
        // A workbook that already has the sheet (written back before) gets another one.
        QSet<QString> noms;
        for (const FeuilleClasseur& f : std::as_const(feuilles))
            noms.insert(f.nom.toCaseFolded());
        nomAjouts = nomFeuilleAjouts();
        for (int n = 2; noms.contains(nomAjouts.toCaseFolded()); ++n)
            nomAjouts = QStringLiteral("%1 (%2)").arg(nomFeuilleAjouts()).arg(n);
    }

    // The globals: the records as they are, but RECALCID, the new BOUNDSHEET8, the SST and
    // EXTSST set again, the sheets' count of the workbook's own SUPBOOK and TABID.
    QByteArray g;
    QHash<int, qsizetype> champsPosition;   // sheet -> its lbPlyPos in g
    qsizetype champAjouts = -1;
    QList<qsizetype> debutsSst;
    qsizetype positionSstSource = sst >= 0 ? globaux[sst].pos : 0, positionSst = -1;
    const int nombreFeuilles = int(feuilles.size()) + (ajouts.isEmpty() ? 0 : 1);
    for (int i = 0; i < globaux.size(); ++i) {
        const Rec& r = globaux[i];
        QByteArray e = flux.mid(r.pos, r.fin() - r.pos);
        if (r.profondeur == 1) {
            if (r.id == idRecalcId)
                continue;
            if (i == sst) {
                positionSst = g.size();
                g += chaines.octets(g.size(), &debutsSst);
                i += int(recsSst.size()) - 1;
                continue;
            }
            if (i == extSst && r.taille >= 2) {
                if (chaines.change() || positionSst < 0) {
                    if (positionSst >= 0)
                        g += chaines.extSst(debutsSst, lu16(flux, r.donnees()));
                    continue;
                }
                // The same strings, moved along.
                for (qsizetype p = r.donnees() + 2; p + 8 <= r.fin(); p += 8) {
                    const qsizetype o = p - r.pos;
                    ecrit32(e, o, quint32(qsizetype(lu32(e, o)) + positionSst - positionSstSource));
                }
            }
            if (r.id == Eof && r.profondeur == 1 && i == globaux.size() - 1 && chaines.change() && sst < 0) {
                g += chaines.octets(g.size(), &debutsSst);
                g += chaines.extSst(debutsSst, 8);
            }
            if (r.id == SupBook && r.taille >= 4 && lu16(e, 6) == 0x0401 && !ajouts.isEmpty())
                ecrit16(e, 4, quint32(nombreFeuilles));
            if (r.id == idTabId && !ajouts.isEmpty() && r.taille + 2 <= tailleMaxDonnees) {
                quint16 plus = 0;
                for (qsizetype p = 4; p + 2 <= e.size(); p += 2)
                    plus = std::max(plus, lu16(e, p));
                e.append(char((plus + 1) & 0xFF)).append(char((plus + 1) >> 8));
                ecrit16(e, 2, quint32(e.size() - 4));
            }
        }
        if (r.id == BoundSheet && r.profondeur == 1) {
            for (int f = 0; f < feuilles.size(); ++f) {
                if (feuilles[f].rec == i)
                    champsPosition.insert(f, g.size() + 4);
            }
        }
        g += e;
        if (i == derniereFeuille && !ajouts.isEmpty()) {
            EcrivainChamps t;
            t.u32(0);
            t.u8(0);   // visible
            t.u8(0);   // worksheet
            t.chaine(nomAjouts, 1);
            champAjouts = g.size() + 4;
            g += enregistrement(BoundSheet, t.donnees());
        }
    }

    // Then the sheets in the stream's order, what lies between them as it is.
    QByteArray o = g;
    qsizetype lu = finGlobaux;
    for (const int f : std::as_const(ordre)) {
        const FeuilleClasseur& fe = feuilles[f];
        o += flux.mid(lu, fe.debut - lu);
        ecrit32(o, champsPosition.value(f), quint32(o.size()));
        if (f == cible) {
            o += edition.ecrire(o.size());
        } else {
            const qsizetype d = o.size();
            o += flux.mid(fe.debut, fe.fin - fe.debut);
            for (const Rec& r : sousFlux(o, d)) {
                if (r.profondeur == 1 && r.id == idFormule && r.taille >= 16)
                    ecrit16(o, r.donnees() + 14, lu16(o, r.donnees() + 14) | calculerToujours);
            }
        }
        lu = fe.fin;
    }
    if (!ajouts.isEmpty()) {
        ecrit32(o, champAjouts, quint32(o.size()));
        o += ajouts;
    }
    o += flux.mid(lu);
    if (o.size() > 0xFFFFFFFFLL)
        throw Endommage{};
    if (o.size() < tailleMinFlux)
        o.append(QByteArray(tailleMinFlux - o.size(), '\0'));
    return o;
}

// ---------------------------------------------------------------------------------------
// The compound file.

template<typename T>
struct Ref {
    T* p = nullptr;
    explicit Ref(T* x) : p(x) {}
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

// Every stream and storage of `source` into `cible`, with its class id; the Workbook stream
// of the root replaced by `classeur`. `reste`: the bytes a damaged file may still make us copy.
void copier(GsfInfile* source, GsfOutfile* cible, const QByteArray* classeur, int profondeur, qint64& reste)
{
    if (profondeur > profondeurMaxOle)
        throw Endommage{};
    const int n = gsf_infile_num_children(source);
    for (int i = 0; i < n; ++i) {
        const char* nom = gsf_infile_name_by_index(source, i);
        Ref<GsfInput> enfant(gsf_infile_child_by_index(source, i));
        if (!nom || !enfant.p)
            throw Endommage{};
        const bool dossier = GSF_IS_INFILE(enfant.p) && gsf_infile_num_children(GSF_INFILE(enfant.p)) >= 0;
        Ref<GsfOutput> sortie(gsf_outfile_new_child(cible, nom, dossier));
        if (!sortie.p)
            throw Endommage{};
        if (dossier) {
            guint8 clsid[16];
            if (GSF_IS_INFILE_MSOLE(enfant.p) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(enfant.p), clsid))
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(sortie.p), clsid);
            copier(GSF_INFILE(enfant.p), GSF_OUTFILE(sortie.p), nullptr, profondeur + 1, reste);
        } else if (classeur && qstrcmp(nom, "Workbook") == 0) {
            if (!gsf_output_write(sortie.p, gsize(classeur->size()), reinterpret_cast<const guint8*>(classeur->constData())))
                throw Endommage{};
        } else {
            gsf_off_t taille = gsf_input_size(enfant.p);
            if (taille < 0 || taille > reste)
                throw Endommage{};
            reste -= taille;
            guint8 tampon[65536];
            while (taille > 0) {
                const gsize k = gsize(std::min<gsf_off_t>(taille, sizeof tampon));
                if (!gsf_input_read(enfant.p, k, tampon) || !gsf_output_write(sortie.p, k, tampon))
                    throw Endommage{};
                taille -= gsf_off_t(k);
            }
        }
        if (!gsf_output_close(sortie.p))
            throw Endommage{};
    }
}

}  // namespace

QByteArray reporterXls(const QByteArray& source, const Report& report)
{
    if (source.size() > tailleMaxFichier)
        throw ErreurDpgf(QStringLiteral("Le classeur dépasse 50 Mo : les prix ne peuvent pas y être reportés."));
    static const bool initialise = (gsf_init(), true);
    Q_UNUSED(initialise);
    const QString pasXls = QStringLiteral("Le fichier n'est pas un classeur Excel 97-2003 (.xls) : les prix ne peuvent pas y "
                                          "être reportés.");
    Ref<GsfInput> entree(gsf_input_memory_new(reinterpret_cast<const guint8*>(source.constData()), gsf_off_t(source.size()), FALSE));
    Ref<GsfInfile> ole(entree.p ? gsf_infile_msole_new(entree.p, nullptr) : nullptr);
    if (!ole.p)
        throw ErreurDpgf(pasXls);
    Ref<GsfInput> classeur(gsf_infile_child_by_name(ole.p, "Workbook"));
    if (!classeur.p) {
        Ref<GsfInput> ancien(gsf_infile_child_by_name(ole.p, "Book"));
        throw ErreurDpgf(ancien.p ? QStringLiteral("Le classeur est au format Excel 5 : enregistrez-le au format Excel "
                                                   "97-2003 pour y reporter les prix.")
                                  : pasXls);
    }
    const gsf_off_t taille = gsf_input_size(classeur.p);
    if (taille < 0 || taille > tailleMaxFichier)
        throw ErreurDpgf(messageEndommage());
    QByteArray flux(qsizetype(taille), Qt::Uninitialized);
    if (taille > 0 && !gsf_input_read(classeur.p, gsize(taille), reinterpret_cast<guint8*>(flux.data())))
        throw ErreurDpgf(messageEndommage());

    try {
        const QByteArray nouveau = reporterFlux(flux, report);
        Ref<GsfOutput> memoire(gsf_output_memory_new());
        {
            Ref<GsfOutfile> sortie(gsf_outfile_msole_new(memoire.p));
            if (!sortie.p)
                throw Endommage{};
            guint8 clsid[16];
            if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole.p), clsid))
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(sortie.p), clsid);
            qint64 reste = 4 * tailleMaxFichier;
            copier(ole.p, sortie.p, &nouveau, 0, reste);
            if (!gsf_output_close(GSF_OUTPUT(sortie.p)))
                throw Endommage{};
        }
        const gsf_off_t n = gsf_output_size(memoire.p);
        return QByteArray(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memoire.p))), qsizetype(n));
    } catch (const Endommage&) {
        throw ErreurDpgf(messageEndommage());
    } catch (const EnregistrementTronque&) {
        throw ErreurDpgf(messageEndommage());
    }
}

}  // namespace Dpgf
