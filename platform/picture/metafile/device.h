#pragma once

// The device context both metafile players draw through: what a record selects, sets or draws
// is held and painted here with QPainter, in the terms of the graphics device interface the
// records were written for (logical units, object table, pens, brushes, fonts, paths, clipping).
// The record readers (emf.cpp, wmf.cpp) translate their records into these calls.

#include <QByteArrayView>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <array>
#include <optional>
#include <set>
#include <unordered_map>
#include <variant>
#include <vector>

namespace platform::metafile {

struct Pen
{
    quint32 style = 0; // style, end cap, join and type bits as the records hold them
    double width = 0;  // logical units; 0 draws one pixel
    quint32 colour = 0;
    QList<qreal> dashes; // user style entries, in logical units
};

struct Brush
{
    enum Style
    {
        Solid,
        Null,
        Hatched,
        Pattern
    };
    Style style = Solid;
    quint32 colour = 0;
    int hatch = 0;
    QImage pattern; // Pattern: the bitmap; a one-bit one takes the text and back colours
    bool monochrome = false;
};

struct Font
{
    int height = 0;
    int width = 0;      // average character width; 0: the face's own
    int escapement = 0; // tenths of a degree
    int weight = 0;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    quint8 charset = 0;
    quint8 pitchAndFamily = 0; // the generic family stands in for a face not installed
    QString face;
};

struct Palette
{
    QList<QRgb> entries;
};

// In the metafile's device units, or in logical units where the kind keeps them so.
struct Region
{
    QRegion region;
    bool logical = false;
};

using Object = std::variant<Pen, Brush, Font, Palette, Region>;

// A packed or split device-independent bitmap as a record holds it.
struct Dib
{
    QByteArrayView header; // the BITMAPINFO: header and colour table
    QByteArrayView bits;
    bool paletteIndices = false; // the colour table holds indices into the selected palette
};

enum class Direction
{
    CounterClockwise,
    Clockwise
};

class Device
{
public:
    // Paints into `painter`, whose device is `pixels` big: the rectangle `frame` of the
    // metafile's device space fills it. `budget` bounds the pixels decoded from bitmaps and
    // filled by gradients and covered by shapes and texts, so that a hostile file cannot make one
    // play last for ever.
    Device(QPainter &painter, const QRectF &frame, QSize pixels, QSizeF devicePixelsPerMm,
           qint64 budget);

    // Object table. An enhanced metafile names the slot; a Windows one takes the first free.
    void setTableSize(quint32 size);
    std::optional<quint32> firstFreeSlot() const;
    void createObject(quint32 index, Object object);
    void selectObject(quint32 index);
    void selectStockObject(quint32 stock);
    void deleteObject(quint32 index);
    const Object *object(quint32 index) const;
    void selectPalette(quint32 index);
    // Palette entries replaced from `start`, as SetPaletteEntries does.
    void setPaletteEntries(quint32 index, quint32 start, const QList<QRgb> &entries);

    // Attributes.
    void setBackgroundColour(quint32 colour) { m_state.backgroundColour = colour; }
    void setBackgroundOpaque(bool opaque) { m_state.backgroundOpaque = opaque; }
    void setTextColour(quint32 colour) { m_state.textColour = colour; }
    void setTextAlign(quint32 align) { m_state.textAlign = align; }
    void setPolyFillWinding(bool winding) { m_state.winding = winding; }
    void setRop2(int rop) { m_state.rop2 = rop; }
    void setArcDirection(Direction direction) { m_state.arcDirection = direction; }
    void setMiterLimit(double limit) { m_state.miterLimit = limit; }
    void setTextCharExtra(int extra) { m_state.charExtra = extra; }
    // In the pixels of the surface the picture is played on, as SetBrushOrgEx sets it.
    void setBrushOrigin(QPoint origin) { m_state.brushOrigin = origin; }
    // Where the surface's top-left lies in the painter's device: brush patterns are anchored
    // to the surface, whatever part of it the picture covers.
    void setSurfaceOrigin(QPoint origin) { m_surfaceOrigin = origin; }

    // Mapping.
    void setMapMode(int mode);
    void setWindowOrigin(QPointF origin);
    void setWindowExtent(QSizeF extent);
    void setViewportOrigin(QPointF origin);
    void setViewportExtent(QSizeF extent);
    void offsetWindowOrigin(QPointF by);
    void offsetViewportOrigin(QPointF by);
    void scaleWindowExtent(double xNum, double xDenom, double yNum, double yDenom);
    void scaleViewportExtent(double xNum, double xDenom, double yNum, double yDenom);
    void setWorldTransform(const QTransform &transform);
    // mode: 1 identity, 2 left multiply, 3 right multiply, 4 set.
    void modifyWorldTransform(const QTransform &transform, int mode);

    void save();
    // Negative: that many levels back; positive: that saved instance.
    void restore(int which);

    // Clipping, in logical units except the regions (device units).
    void intersectClipRect(const QRectF &rect);
    void excludeClipRect(const QRectF &rect);
    // mode: 1 and, 2 or, 3 xor, 4 diff, 5 copy. No region with copy removes the clip.
    void selectClipRegion(const Region *region, int mode);
    void offsetClipRegion(QPointF by);
    void selectClipPath(int mode);

    // Current position and lines.
    void moveTo(QPointF point);
    void lineTo(QPointF point);
    QPointF currentPosition() const { return m_state.position; }
    void polylineTo(const QPolygonF &points);
    void polyBezierTo(const QPolygonF &points);
    void polyBezier(const QPolygonF &points);
    // types: 6 move, 2 line, 4 bezier, with 1 closing the figure.
    void polyDraw(const QPolygonF &points, const std::vector<quint8> &types);

    // Shapes.
    void polyline(const QPolygonF &points);
    void polygon(const QPolygonF &points);
    void polyPolygon(const std::vector<QPolygonF> &polygons);
    void polyPolyline(const std::vector<QPolygonF> &polylines);
    void rectangle(const QRectF &box);
    void roundRectangle(const QRectF &box, QSizeF corner);
    void ellipse(const QRectF &box);
    void arc(const QRectF &box, QPointF start, QPointF end);
    void arcTo(const QRectF &box, QPointF start, QPointF end);
    void angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees);
    void pie(const QRectF &box, QPointF start, QPointF end);
    void chord(const QRectF &box, QPointF start, QPointF end);
    void setPixel(QPointF point, quint32 colour);

    // Regions: filled with a brush of the table, framed, painted with the current brush.
    void fillRegion(const Region &region, const Brush &brush);
    void frameRegion(const Region &region, const Brush &brush, QSizeF size);
    void paintRegion(const Region &region);
    void invertRegion(const Region &region);

    // Paths.
    void beginPath();
    void endPath();
    void abortPath();
    void closeFigure();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();
    void flattenPath();
    void widenPath();

    // Text. `dx` holds the advance after each character in logical units, when given;
    // `options` the ExtTextOut flags, `box` its opaque or clipping rectangle.
    void text(QPointF reference, const QString &text, const std::vector<qreal> &dx, quint32 options,
              const QRectF &box);
    // An eight-bit text of the selected font's character set. `advances`, one for each byte
    // when given, become one for each character of the result.
    QString decode(QByteArrayView bytes, std::vector<qreal> *advances = nullptr) const;

    // Raster records. Destination in logical units, source in the bitmap's pixels; a null Dib
    // paints with the current brush (a pattern operation). bottomUpSource: the source rectangle
    // counts its rows from the bitmap's last row, as StretchDIBits does.
    void blit(const QRectF &destination, const Dib &dib, const QRectF &source, quint32 rop,
              bool bottomUpSource = false);
    void blitImage(const QRectF &destination, const QImage &image, const QRectF &source,
                   quint32 rop);
    // image: premultiplied where the source carries its own alpha.
    void alphaBlend(const QRectF &destination, const QImage &image, const QRectF &source,
                    int globalAlpha);
    void transparentBlit(const QRectF &destination, const Dib &dib, const QRectF &source,
                         quint32 transparent);
    // The image a DIB holds, or a null image when it is damaged or over the budget.
    QImage decodeDib(const Dib &dib);
    // Takes pixels a reader decodes by itself from the budget; false when they do not fit.
    bool chargePixels(qint64 pixels);

    struct Vertex
    {
        QPointF point;
        QColor colour;
    };
    // mode: 0 horizontal rectangles, 1 vertical rectangles, 2 triangles.
    void gradientFill(const std::vector<Vertex> &vertices,
                      const std::vector<std::array<quint32, 3>> &shapes, int mode);

    QColor colour(quint32 ref) const;

private:
    struct State
    {
        Pen pen;
        Brush brush;
        Font font;
        quint32 palette = 0; // 0: the default palette
        bool paletteSelected = false;
        quint32 backgroundColour = 0xFFFFFF;
        bool backgroundOpaque = true;
        quint32 textColour = 0;
        quint32 textAlign = 0;
        bool winding = false;
        int rop2 = 13; // copy pen
        Direction arcDirection = Direction::CounterClockwise;
        double miterLimit = 10;
        int charExtra = 0;
        QPoint brushOrigin;
        int mapMode = 1;
        QPointF windowOrigin;
        QSizeF windowExtent{1, 1};
        QPointF viewportOrigin;
        QSizeF viewportExtent{1, 1};
        QTransform world;
        QPointF position;
        std::optional<QRegion> clip; // target pixels
    };

    QTransform pageTransform() const;
    void updateTransform();
    const QTransform &transform();
    void applyClip();
    QRegion clipBase() const;
    void setClip(std::optional<QRegion> clip);
    bool chargeRegionWork(const QRegion &region);
    // Takes the target pixels a drawing covers (its bounds, widened by margin) from the budget.
    bool chargeArea(const QRectF &pixels, double margin);
    bool chargeOutline(const QRectF &pixels, double width);

    // Combines the current brush, `source` mapped by sourceToTarget (its part `visible`) and the
    // pixels beneath inside `area` (target pixels) by the ternary raster operation `rop`, one
    // pixel at a time, for the operations no composition mode expresses.
    void combinePixels(const QPainterPath &area, const QImage *source,
                       const QTransform &sourceToTarget, const QRectF &visible, quint32 rop);
    QPen qtPen(const Pen &pen);
    // opaqueHatch: a hatch's gaps take the background colour.
    QBrush qtBrush(const Brush &brush, bool opaqueHatch = false);
    bool applyRop2();
    void setComposition(QPainter::CompositionMode mode);
    void drawShape(const QPainterPath &path, bool fill, bool stroke);
    void strokeOutline(const QPainterPath &path, const QPen &pen);
    void strokePolyline(const QPolygonF &points);
    void addToPath(const QPainterPath &piece);
    // A figure in logical units: drawn, or added to the path being defined.
    void shape(const QPainterPath &logical, bool fill);
    void continuePathFrom(QPointF logical);
    void continuePath(const QPainterPath &mapped);
    QPainterPath arcPath(const QRectF &box, QPointF start, QPointF end, int closure);
    QRegion toTarget(const Region &region);
    QRegion pixelRegion(const QPainterPath &pixels);
    QRegion logicalRegion(const QRectF &rect);
    QFont qtFont(double pixelHeight) const;

    // A text placed in the target: the font, the glyphs' stretch across, the transform from
    // the text's own pixels (origin at the reference point) to the target's, each character's
    // advance when the record gives them, and the start and baseline of the line.
    struct TextLayout
    {
        QFont font;
        double unit = 1; // target pixels per logical unit up the text
        double stretch = 1;
        QTransform place;
        std::vector<qreal> advances;
        double width = 0;
        double x = 0;
        double y = 0;
        double ascent = 0;
        double descent = 0;
    };
    // Empty when the text is not drawn: a mapping it cannot be read through, a size beyond what
    // is drawn, or the work it would cost.
    std::optional<TextLayout> layOutText(const QTransform &t, QPointF origin, const QString &string,
                                         const std::vector<qreal> &dx);
    void drawText(const TextLayout &layout, const QTransform &t, const QString &string,
                  quint32 options, const QRectF &box);

    QPainter &m_painter;
    QPoint m_surfaceOrigin;
    QTransform m_base; // device units to target pixels
    double m_hairline = 1;
    QRect m_pixels;
    QSizeF m_perMm;
    qint64 m_budget;
    qint64 m_regionBudget;
    State m_state;
    std::vector<State> m_saved;
    std::unordered_map<quint32, Object> m_objects;
    std::set<quint32> m_free;
    quint32 m_tableSize = 0;
    QTransform m_transform; // logical units to target pixels
    bool m_transformDirty = true;
    bool m_clipDirty = true;
    bool m_inPath = false;
    QPainterPath m_path; // target pixels
    bool m_hasPath = false;
    bool m_pathClosed = false;
};

} // namespace platform::metafile
