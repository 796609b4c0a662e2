/*
 * Serves picture bytes from memory through PictureSource, and lets SourceCursor walk any source
 * forward through a cached block of up to 64 KiB, which is read again from the cursor's position
 * whenever a request falls outside it.
 */
#include "platform/picture/reading.h"
#include "platform/system/error.h"

namespace platform {

void cutShort()
{
    throw Error(QStringLiteral("Stream read error"));
}

namespace {

class BytesSource final : public PictureSource
{
public:
    explicit BytesSource(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    qint64 size() const override { return m_bytes.size(); }
    QByteArray read(qint64 offset, qint64 count) const override
    {
        // An offset at or past the end, or a count that is not positive, gives an empty array;
        // otherwise the count is cut to what is left, so 10 bytes asked for at offset 95 of 100
        // give 5.
        if (offset < 0 || offset >= m_bytes.size() || count <= 0)
            return {};
        return m_bytes.mid(offset, qMin(count, m_bytes.size() - offset));
    }

private:
    QByteArray m_bytes;
};

constexpr qint64 cursorBlock = 65536;

} // namespace

std::shared_ptr<const PictureSource> bytesSource(QByteArray bytes)
{
    return std::make_shared<BytesSource>(std::move(bytes));
}

bool SourceCursor::holds(qint64 count) const
{
    // True only when all count bytes from the cursor lie inside the block; a skip can move the
    // cursor past it.
    return m_at >= m_blockAt && m_at + count <= m_blockAt + m_block.size();
}

void SourceCursor::fill()
{
    m_block = m_source.read(m_at, cursorBlock);
    m_blockAt = m_at;
}

int SourceCursor::next()
{
    if (!holds(1)) {
        fill();
        if (m_block.isEmpty())
            return -1;
    }
    return static_cast<quint8>(m_block[m_at++ - m_blockAt]);
}

QByteArray SourceCursor::take(qint64 count)
{
    QByteArray bytes;
    if (count <= 0)
        return bytes;
    if (holds(count)) {
        bytes = m_block.mid(m_at - m_blockAt, count);
    } else if (count <= cursorBlock) {
        // A walk takes many small fields in a row: one read serves those that follow.
        fill();
        bytes = m_block.left(count);
    } else {
        bytes = m_source.read(m_at, count);
    }
    m_at += bytes.size();
    return bytes;
}

} // namespace platform
