#pragma once

// What both record players read libuemf's structures with: its colours, points and rectangles
// as Qt's, and a record's bounds. Included only by the players' source files, so that libuemf's
// types stay out of every other header.

#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <cstddef>

extern "C" {
#include <uemf.h>
}

namespace platform::metafile {

inline quint32 colourRef(const U_COLORREF &c)
{
    return quint32(c.Red) | quint32(c.Green) << 8 | quint32(c.Blue) << 16 |
           quint32(c.Reserved) << 24;
}

inline QPointF point(const U_POINTL &p)
{
    return QPointF(p.x, p.y);
}

inline QPointF point(const U_POINT16 &p)
{
    return QPointF(p.x, p.y);
}

// A rectangle of either size of coordinate (U_RECTL, or the Windows metafile's U_RECT16).
template <typename Rect> QRectF box(const Rect &r)
{
    return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}

// The bytes of one record, its size already checked against the file.
class RecordBytes
{
public:
    RecordBytes(const char *data, std::size_t size) : m_data(data), m_size(size) {}

    const char *data() const { return m_data; }
    const char *end() const { return m_data + m_size; }
    std::size_t size() const { return m_size; }
    // True when count items of itemSize bytes from p lie inside the record.
    bool holds(const void *p, quint64 count, quint64 itemSize) const
    {
        const char *at = static_cast<const char *>(p);
        if (at == nullptr || at < m_data || at > end())
            return false;
        return count <= quint64(end() - at) / (itemSize == 0 ? 1 : itemSize);
    }
    bool holdsBytes(quint64 offset, quint64 bytes) const
    {
        return offset <= m_size && bytes <= m_size - offset;
    }

private:
    const char *m_data;
    std::size_t m_size;
};

} // namespace platform::metafile
