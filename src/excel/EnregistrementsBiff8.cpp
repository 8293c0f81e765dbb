/*
 * Turns a BIFF8 stream into records and fields, and fields back into records. On reading, a record
 * is joined with its CONTINUE records into one buffer, and the offsets of the joins are kept
 * because text crossing one has a flag byte there. On writing, fields gather in a buffer that is
 * then cut into records.
 */
#include "excel/EnregistrementsBiff8.h"

namespace Excel::Biff8 {

std::optional<EnregistrementLu> LecteurEnregistrements::suivant()
{
    auto entete = [this](qsizetype p, quint16& id, quint16& n) {
        if (p + 4 > m_flux.size())
            return false;
        id = qFromLittleEndian<quint16>(m_flux.constData() + p);
        n = qFromLittleEndian<quint16>(m_flux.constData() + p + 2);
        // The data must fit as well as the header, so the copies made from this size are complete.
        return p + 4 + n <= m_flux.size();
    };
    quint16 id, n;
    if (!entete(m_pos, id, n))
        return std::nullopt;
    EnregistrementLu e;
    e.id = id;
    e.donnees = m_flux.mid(m_pos + 4, n);
    m_pos += 4 + n;
    quint16 suite;
    // A stray CONTINUE comes back as a record of its own and absorbs nothing after it.
    while (e.id != Continue && entete(m_pos, suite, n) && suite == Continue) {
        // Taken before the append, so the offset is that of the first byte added.
        e.coupures.append(e.donnees.size());
        e.donnees += m_flux.mid(m_pos + 4, n);
        m_pos += 4 + n;
    }
    return e;
}

QString LecteurChamps::caracteres(qsizetype n, bool large)
{
    QString s;
    s.reserve(n);
    while (n > 0) {
        // Tested only while characters remain: text ending exactly at a join leaves the next byte
        // unread.
        if (m_e.coupures.contains(m_pos)) {
            large = u8() & 0x01;
            continue;
        }
        qsizetype fin = m_e.donnees.size();
        for (const qsizetype c : m_e.coupures) {
            if (c > m_pos) {
                fin = c;
                break;
            }
        }
        // With 10 two-byte characters wanted and 8 bytes before the join, 4 are read here, then
        // the flag, then 6.
        const qsizetype k = std::min(n, (fin - m_pos) / (large ? 2 : 1));
        if (k == 0)
            throw EnregistrementTronque{};
        for (qsizetype i = 0; i < k; ++i)
            s.append(QChar(large ? u16() : u8()));
        n -= k;
    }
    return s;
}

QString LecteurChamps::chaine(int octetsLongueur)
{
    const qsizetype n = octetsLongueur == 1 ? u8() : u16();
    return caracteres(n, u8() & 0x01);
}

void EcrivainChamps::f64(double v)
{
    char octets[8];
    qToLittleEndian(v, octets);
    m_d.append(octets, 8);
}

void EcrivainChamps::caracteres(const QString& s)
{
    if (tientSurUnOctet(s)) {
        u8(0);
        m_d.append(s.toLatin1());
    } else {
        u8(1);
        for (const QChar c : s)
            u16(c.unicode());
    }
}

void EcrivainChamps::chaine(const QString& s, int octetsLongueur)
{
    if (octetsLongueur == 1)
        u8(quint32(s.size()));
    else
        u16(quint32(s.size()));
    caracteres(s);
}

bool EcrivainChamps::tientSurUnOctet(const QString& s)
{
    for (const QChar c : s) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

void EcrivainEnregistrements::ecrire(quint16 id, const QByteArray& donnees)
{
    qsizetype debut = 0;
    // Runs at least once, so empty data still gets its header, with size 0.
    do {
        const qsizetype n = std::min<qsizetype>(tailleMaxDonnees, donnees.size() - debut);
        char entete[4];
        qToLittleEndian(debut == 0 ? id : quint16(Continue), entete);
        qToLittleEndian(quint16(n), entete + 2);
        m_d.append(entete, 4);
        m_d.append(donnees.constData() + debut, n);
        debut += n;
    } while (debut < donnees.size());
}

}  // namespace Excel::Biff8
