#pragma once

#include <QByteArray>
#include <QtEndian>
#include <memory>

namespace platform {

// Every kind's message for a file that ends before the data its header announces.
[[noreturn]] void cutShort();

// Little-endian fields of a file held whole; the caller has checked that they lie inside it.
inline quint16 u16(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}
inline qint16 i16(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<qint16>(bytes.constData() + at);
}
inline quint32 u32(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
inline qint32 i32(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<qint32>(bytes.constData() + at);
}

// The bytes of a picture file, read where a kind asks for them: a file of any size costs only
// what its kind reads of it to show it or to refuse it.
class PictureSource
{
public:
    virtual ~PictureSource() = default;
    // The file's size when it was opened.
    virtual qint64 size() const = 0;
    // Up to count bytes from offset, fewer only where the file ends; throws "Stream read error"
    // when the file cannot be read.
    virtual QByteArray read(qint64 offset, qint64 count) const = 0;
};

// A source over bytes already in memory.
std::shared_ptr<const PictureSource> bytesSource(QByteArray bytes);

// Reads a source from front to back a block at a time, so that a walk over a file's structure
// reads only as far as the walk goes (and a block past it), and a skip reads nothing.
class SourceCursor
{
public:
    explicit SourceCursor(const PictureSource &source, qint64 at = 0) : m_source(source), m_at(at)
    {
    }

    qint64 at() const { return m_at; }
    qint64 left() const { return m_source.size() - m_at; }
    // The next byte, or -1 where the file ends.
    int next();
    // Up to count bytes from here, fewer where the file ends.
    QByteArray take(qint64 count);
    void skip(qint64 count) { m_at += count; }

private:
    bool holds(qint64 count) const;
    void fill();

    const PictureSource &m_source;
    qint64 m_at;
    QByteArray m_block;
    qint64 m_blockAt = 0;
};

} // namespace platform
