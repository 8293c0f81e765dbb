#pragma once
// The records of a BIFF8 "Workbook" stream, read and written: each is its number and the
// size of its data on two bytes, then the data, little-endian; data longer than
// tailleMaxDonnees goes on in CONTINUE records. The ".xls" reader and writer go through here
// alone.
#include "excel/Biff8.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <optional>

namespace Excel::Biff8 {

// A record cut short, or a field read past its data: the file is damaged.
struct EnregistrementTronque {};

// One record's data, its CONTINUE records appended; `coupures` are the offsets where each
// of them starts (a string of the SST starts its characters again with a flag byte there).
struct EnregistrementLu {
    quint16 id = 0;
    QByteArray donnees;
    QList<qsizetype> coupures;
};

// The records of a stream from a position on, each with its CONTINUE records.
class LecteurEnregistrements {
public:
    explicit LecteurEnregistrements(const QByteArray& flux, qsizetype position = 0) : m_flux(flux), m_pos(position) {}
    // Empty at the end of the stream or at a record cut short.
    std::optional<EnregistrementLu> suivant();

private:
    const QByteArray& m_flux;
    qsizetype m_pos;
};

// The fields of one record's data, in order; EnregistrementTronque past its end.
class LecteurChamps {
public:
    explicit LecteurChamps(const EnregistrementLu& e) : m_e(e) {}
    quint8 u8() { besoin(1); return quint8(m_e.donnees[m_pos++]); }
    quint16 u16() { besoin(2); const auto v = qFromLittleEndian<quint16>(m_e.donnees.constData() + m_pos); m_pos += 2; return v; }
    quint32 u32() { besoin(4); const auto v = qFromLittleEndian<quint32>(m_e.donnees.constData() + m_pos); m_pos += 4; return v; }
    double f64() { besoin(8); const auto v = qFromLittleEndian<double>(m_e.donnees.constData() + m_pos); m_pos += 8; return v; }
    void sauter(qsizetype n) { besoin(n); m_pos += n; }
    qsizetype reste() const { return m_e.donnees.size() - m_pos; }

    // `n` characters, one or two bytes each by `large`; at a CONTINUE, a flag byte says
    // again which.
    QString caracteres(qsizetype n, bool large);
    // XLUnicodeString (count on two bytes) or ShortXLUnicodeString (on one).
    QString chaine(int octetsLongueur);

private:
    void besoin(qsizetype n) const
    {
        if (n < 0 || m_pos + n > m_e.donnees.size())
            throw EnregistrementTronque{};
    }

    const EnregistrementLu& m_e;
    qsizetype m_pos = 0;
};

// The fields of one record's data, in order.
class EcrivainChamps {
public:
    void u8(quint32 v) { m_d.append(char(v & 0xFF)); }
    void u16(quint32 v) { u8(v); u8(v >> 8); }
    void u32(quint32 v) { u16(v); u16(v >> 16); }
    void f64(double v);
    // The text's characters after their flag byte: one byte each when all fit, else UTF-16.
    void caracteres(const QString& s);
    // XLUnicodeString (count on two bytes) or ShortXLUnicodeString (on one).
    void chaine(const QString& s, int octetsLongueur);
    const QByteArray& donnees() const { return m_d; }
    static bool tientSurUnOctet(const QString& s);

private:
    QByteArray m_d;
};

// A stream of records; data longer than a record goes on in CONTINUE records.
class EcrivainEnregistrements {
public:
    void ecrire(quint16 id, const QByteArray& donnees);
    void ecrire(quint16 id, const EcrivainChamps& champs) { ecrire(id, champs.donnees()); }
    void ecrire(quint16 id) { ecrire(id, QByteArray()); }
    qsizetype position() const { return m_d.size(); }
    // Sets a field written before, once its value is known (a sheet's place in the stream).
    void corriger32(qsizetype position, quint32 v) { qToLittleEndian(v, m_d.data() + position); }
    void ajouter(const QByteArray& d) { m_d.append(d); }
    QByteArray& donnees() { return m_d; }

private:
    QByteArray m_d;
};

}  // namespace Excel::Biff8
