// The device context's object table, state and mapping from logical units to the target.
#include "platform/picture/metafile/device.h"
#include "platform/picture/metafile/device_shared.h"

#include "platform/picture/raster.h"

#include <cmath>

namespace platform::metafile {

namespace {

// Save levels kept; deeper saves are counted but keep no state.
constexpr std::size_t maxSaved = 4096;

double ratio(double num, double denom)
{
    const double r = num / denom;
    return std::isfinite(r) && r != 0 ? r : 1.0;
}

QRgb systemColour(quint32 index)
{
    // The twenty colours of the default palette.
    static const QRgb colours[20] = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),     qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128),   qRgb(0, 128, 128),   qRgb(192, 192, 192),
        qRgb(192, 220, 192), qRgb(166, 202, 240), qRgb(255, 251, 240), qRgb(160, 160, 164),
        qRgb(128, 128, 128), qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),   qRgb(255, 255, 255)};
    return index < 20 ? colours[index] : qRgb(0, 0, 0);
}

} // namespace

Device::Device(QPainter &painter, const QRectF &frame, QSize pixels, QSizeF devicePixelsPerMm,
               qint64 budget)
    : m_painter(painter), m_pixels(QPoint(0, 0), pixels), m_perMm(devicePixelsPerMm),
      m_budget(budget), m_regionBudget(budget)
{
    if (frame.width() != 0 && frame.height() != 0 && std::isfinite(frame.width()) &&
        std::isfinite(frame.height())) {
        const double sx = pixels.width() / frame.width();
        const double sy = pixels.height() / frame.height();
        m_base = QTransform(sx, 0, 0, sy, -frame.left() * sx, -frame.top() * sy);
    }
    // The thinnest line is one pixel of the metafile's device, and never more than one of the
    // target: a picture shown smaller than its device keeps its hairlines as light as they
    // look there.
    m_hairline = std::clamp(scaleOf(m_base), 0.05, 1.0);
    if (!(m_perMm.width() > 0) || !(m_perMm.height() > 0) || !std::isfinite(m_perMm.width()) ||
        !std::isfinite(m_perMm.height()))
        m_perMm = QSizeF(96 / 25.4, 96 / 25.4);
    m_painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                             QPainter::SmoothPixmapTransform);
    m_state.pen.colour = 0;
    m_state.brush.colour = 0xFFFFFF;
}

// ---- objects

void Device::setTableSize(quint32 size)
{
    m_tableSize = size;
    m_free.clear();
    for (quint32 i = 0; i < size; ++i)
        m_free.insert(m_free.end(), i);
}

std::optional<quint32> Device::firstFreeSlot() const
{
    if (m_free.empty())
        return std::nullopt;
    return *m_free.begin();
}

void Device::createObject(quint32 index, Object object)
{
    m_free.erase(index);
    m_objects.insert_or_assign(index, std::move(object));
}

const Object *Device::object(quint32 index) const
{
    const auto found = m_objects.find(index);
    return found == m_objects.end() ? nullptr : &found->second;
}

void Device::selectObject(quint32 index)
{
    const Object *selected = object(index);
    if (selected == nullptr)
        return;
    if (const Pen *pen = std::get_if<Pen>(selected))
        m_state.pen = *pen;
    else if (const Brush *brush = std::get_if<Brush>(selected))
        m_state.brush = *brush;
    else if (const Font *font = std::get_if<Font>(selected))
        m_state.font = *font;
    else if (std::holds_alternative<Palette>(*selected))
        selectPalette(index);
    else if (const Region *region = std::get_if<Region>(selected))
        selectClipRegion(region, 5);
}

void Device::selectStockObject(quint32 stock)
{
    auto solid = [](quint32 colour) {
        Brush brush;
        brush.colour = colour;
        return brush;
    };
    auto pen = [](quint32 style, quint32 colour) {
        Pen p;
        p.style = style;
        p.colour = colour;
        return p;
    };
    switch (stock) {
    case 0:
    case 18:
        m_state.brush = solid(0xFFFFFF);
        break;
    case 1:
        m_state.brush = solid(0xC0C0C0);
        break;
    case 2:
        m_state.brush = solid(0x808080);
        break;
    case 3:
        m_state.brush = solid(0x404040);
        break;
    case 4:
        m_state.brush = solid(0);
        break;
    case 5: {
        Brush brush;
        brush.style = Brush::Null;
        m_state.brush = brush;
        break;
    }
    case 6:
        m_state.pen = pen(0, 0xFFFFFF);
        break;
    case 7:
    case 19:
        m_state.pen = pen(0, 0);
        break;
    case 8:
        m_state.pen = pen(penNull, 0);
        break;
    case 15:
        m_state.paletteSelected = false;
        break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        m_state.font = Font();
        break;
    default:
        break;
    }
}

void Device::deleteObject(quint32 index)
{
    if (m_objects.erase(index) != 0 && index < m_tableSize)
        m_free.insert(index);
}

void Device::selectPalette(quint32 index)
{
    m_state.palette = index;
    m_state.paletteSelected = true;
}

void Device::setPaletteEntries(quint32 index, quint32 start, const QList<QRgb> &entries)
{
    const auto found = m_objects.find(index);
    if (found == m_objects.end())
        return;
    Palette *palette = std::get_if<Palette>(&found->second);
    if (palette == nullptr || start >= quint32(palette->entries.size()))
        return;
    for (qsizetype i = 0; i < entries.size() && start + i < quint32(palette->entries.size()); ++i)
        palette->entries[qsizetype(start) + i] = entries[i];
}

QColor Device::colour(quint32 ref) const
{
    const quint32 kind = ref >> 24;
    if (kind == 1) {
        const quint32 index = ref & 0xFFFF;
        if (m_state.paletteSelected) {
            if (const Object *found = object(m_state.palette)) {
                if (const Palette *palette = std::get_if<Palette>(found)) {
                    if (index < quint32(palette->entries.size()))
                        return QColor(palette->entries[qsizetype(index)]);
                    return Qt::black;
                }
            }
        }
        return QColor(systemColour(index));
    }
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// ---- mapping

QTransform Device::pageTransform() const
{
    const State &s = m_state;
    double sx = 1;
    double sy = 1;
    auto metric = [&](double unitsPerMm) {
        sx = m_perMm.width() / unitsPerMm;
        sy = -m_perMm.height() / unitsPerMm;
    };
    switch (s.mapMode) {
    case 2:
        metric(10);
        break;
    case 3:
        metric(100);
        break;
    case 4:
        metric(100 / 25.4);
        break;
    case 5:
        metric(1000 / 25.4);
        break;
    case 6:
        metric(1440 / 25.4);
        break;
    case 7:
    case 8:
        sx = ratio(s.viewportExtent.width(), s.windowExtent.width());
        sy = ratio(s.viewportExtent.height(), s.windowExtent.height());
        if (s.mapMode == 7) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default:
        break;
    }
    return QTransform(sx, 0, 0, sy, s.viewportOrigin.x() - s.windowOrigin.x() * sx,
                      s.viewportOrigin.y() - s.windowOrigin.y() * sy);
}

const QTransform &Device::transform()
{
    if (m_transformDirty) {
        m_transform = m_state.world * pageTransform() * m_base;
        if (!finite(m_transform) || m_transform.determinant() == 0 ||
            !std::isfinite(m_transform.determinant()))
            m_transform = QTransform(0, 0, 0, 0, 0, 0);
        m_transformDirty = false;
    }
    return m_transform;
}

void Device::setMapMode(int mode)
{
    if (mode < 1 || mode > 8)
        return;
    m_state.mapMode = mode;
    m_transformDirty = true;
}

void Device::setWindowOrigin(QPointF origin)
{
    m_state.windowOrigin = origin;
    m_transformDirty = true;
}

void Device::setWindowExtent(QSizeF extent)
{
    if (extent.width() == 0 || extent.height() == 0)
        return;
    m_state.windowExtent = extent;
    m_transformDirty = true;
}

void Device::setViewportOrigin(QPointF origin)
{
    m_state.viewportOrigin = origin;
    m_transformDirty = true;
}

void Device::setViewportExtent(QSizeF extent)
{
    if (extent.width() == 0 || extent.height() == 0)
        return;
    m_state.viewportExtent = extent;
    m_transformDirty = true;
}

void Device::offsetWindowOrigin(QPointF by)
{
    setWindowOrigin(m_state.windowOrigin + by);
}

void Device::offsetViewportOrigin(QPointF by)
{
    setViewportOrigin(m_state.viewportOrigin + by);
}

void Device::scaleWindowExtent(double xNum, double xDenom, double yNum, double yDenom)
{
    setWindowExtent(QSizeF(m_state.windowExtent.width() * ratio(xNum, xDenom),
                           m_state.windowExtent.height() * ratio(yNum, yDenom)));
}

void Device::scaleViewportExtent(double xNum, double xDenom, double yNum, double yDenom)
{
    setViewportExtent(QSizeF(m_state.viewportExtent.width() * ratio(xNum, xDenom),
                             m_state.viewportExtent.height() * ratio(yNum, yDenom)));
}

void Device::setWorldTransform(const QTransform &transform)
{
    if (!finite(transform))
        return;
    m_state.world = transform;
    m_transformDirty = true;
}

void Device::modifyWorldTransform(const QTransform &transform, int mode)
{
    switch (mode) {
    case 1:
        setWorldTransform(QTransform());
        break;
    case 2:
        setWorldTransform(transform * m_state.world);
        break;
    case 3:
        setWorldTransform(m_state.world * transform);
        break;
    case 4:
        setWorldTransform(transform);
        break;
    default:
        break;
    }
}

void Device::save()
{
    if (m_saved.size() < maxSaved)
        m_saved.push_back(m_state);
}

void Device::restore(int which)
{
    const qint64 count = qint64(m_saved.size());
    const qint64 level = which < 0 ? count + which : which - 1;
    if (level < 0 || level >= count)
        return;
    m_state = m_saved[std::size_t(level)];
    m_saved.resize(std::size_t(level));
    m_transformDirty = true;
    m_clipDirty = true;
}

} // namespace platform::metafile
