#include "support/testdisc.h"
#include "test_picture_fixtures.h"
#include "test_picture_view.h"

#include <QFile>
#include <QPalette>
#include <gtest/gtest.h>
#include <vector>

using namespace picturefixtures;
using testsupport::TestDisc;

TEST(MetafilePicture, ContentDecidesTheKindWhateverTheExtension)
{
    expectWideRectangleIn(show(QStringLiteral("a.EMF"), emf(100, 50, Qt::red)).shot, Qt::red);
    expectWideRectangleIn(show(QStringLiteral("a.wmf"), wmf(100, 50, Qt::blue)).shot, Qt::blue);
    // An enhanced metafile named .WMF, a placeable Windows one named .emf.
    expectWideRectangleIn(show(QStringLiteral("e.WMF"), emf(100, 50, Qt::green)).shot, Qt::green);
    expectWideRectangleIn(show(QStringLiteral("w.emf"), wmf(100, 50, Qt::red)).shot, Qt::red);
    // Header fields that are never drawn do not stop the picture: a description far outside
    // the file, a largest record far beyond the file's size.
    expectWideRectangleIn(show(QStringLiteral("d.emf"),
                               patched32(patched32(emf(100, 50, Qt::red), 60, 7), 64, 0x7FFFFFF0))
                              .shot,
                          Qt::red);
    expectWideRectangleIn(
        show(QStringLiteral("r.wmf"), patched32(wmf(100, 50, Qt::blue), 22 + 12, 0x63000000)).shot,
        Qt::blue);

    const QByteArray good = emf(100, 50, Qt::red);
    const QString invalid = QStringLiteral("Metafile is not valid");
    QByteArray badChecksum = wmf(100, 50, Qt::red);
    badChecksum[20] = char(badChecksum[20] ^ 1);
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"Windows metafile without the placeable header", wmf(100, 50, Qt::red, false), invalid},
        {"placeable header with a wrong checksum", badChecksum, invalid},
        {"placeable header alone", wmf(100, 50, Qt::red).left(22), invalid},
        {"Windows metafile cut short", wmf(100, 50, Qt::red).left(60), invalid},
        {"nothing", QByteArray(), invalid},
        {"text", QByteArray(200, 'x'), invalid},
        {"enhanced metafile cut short", good.left(good.size() - 8), readError},
        {"enhanced metafile of 100 bytes", good.left(100), invalid},
        {"record of no size", patched32(good, 88 + 4, 0), invalid},
    };
    for (const Case &c : cases)
        EXPECT_EQ(loadError(QStringLiteral("x.wmf"), c.bytes), c.message) << c.what;
}

namespace {

QByteArray metafileFixture(const char *name)
{
    QFile file(QStringLiteral(METAFILE_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

struct Point
{
    int x;
    int y;
    QColor colour;
};

void expectColoursAt(const QImage &shot, const std::vector<Point> &points, int tolerance = 0)
{
    ASSERT_FALSE(shot.isNull());
    for (const Point &p : points) {
        EXPECT_TRUE(near(shot.pixelColor(p.x, p.y), p.colour, tolerance))
            << p.x << "," << p.y << ": " << shot.pixelColor(p.x, p.y).name().toStdString()
            << " instead of " << p.colour.name().toStdString();
    }
}

} // namespace

TEST(MetafilePicture, RealFilesShowWhatTheirRecordsSay)
{
    // Files made by LibreOffice, Inkscape and gnuplot, and a few written by hand for records
    // those programs rarely write. The points lie on what each file paints; the tolerance
    // allows for anti-aliasing and, on text, for the font's rasterisation.
    struct Case
    {
        const char *file;
        bool menu;
        std::vector<Point> points;
        int tolerance;
    } cases[] = {
        // The header's size counts the placeable header too; exact colours (#123456 is no
        // named colour).
        {"inkscape-shapes.wmf",
         true,
         {{61, 37, QColor(0x12, 0x34, 0x56)},
          {163, 37, QColor(0xa0, 0xc0, 0xe0)},
          {79, 113, QColor(0xf0, 0xe6, 0x8c)},
          {63, 113, QColor(0x2e, 0x8b, 0x57)},
          {166, 121, QColor(0xc7, 0x15, 0x85)}},
         10},
        {"libreoffice-shapes.wmf",
         true,
         {{42, 12, QColor(0x12, 0x34, 0x56)},
          {174, 11, QColor(0xa0, 0xc0, 0xe0)},
          {31, 132, QColor(0xf0, 0xe6, 0x8c)},
          {52, 116, QColor(0x2e, 0x8b, 0x57)}},
         8},
        // Polylines drawn with a black brush selected, over a white background: the lines
        // alone, nothing filled.
        {"inkscape-lines.wmf",
         true,
         {{34, 127, QColor(0xe0, 0x60, 0x00)},
          {48, 125, Qt::white},
          {183, 147, Qt::white},
          {120, 48, QColor(0x00, 0x80, 0x00)}},
         10},
        // Russian text in the Cyrillic character set of its fonts: the stem of the first
        // letter of "ЁЖИК в тумане", and the page between the lines.
        {"libreoffice-cyrillic.wmf",
         true,
         {{32, 94, QColor(0x00, 0x40, 0x80)}, {142, 84, Qt::white}},
         45},
        // A JPEG inside the metafile as a bitmap, in four coloured quarters.
        {"libreoffice-bitmap.wmf",
         true,
         {{61, 38, QColor(0xfe, 0x00, 0x00)},
          {172, 38, QColor(0x01, 0xc0, 0x00)},
          {61, 121, QColor(0x00, 0x00, 0xfe)},
          {172, 121, QColor(0xff, 0xff, 0x00)}},
         24},
        // A gradient written as stripes of exact colours.
        {"libreoffice-gradient.wmf",
         true,
         {{23, 81, QColor(0xdf, 0x00, 0x20)},
          {59, 81, QColor(0xbb, 0x00, 0x44)},
          {177, 81, QColor(0x43, 0x00, 0xbc)},
          {213, 81, QColor(0x1d, 0x00, 0xe2)}},
         12},
        // A line of pen width 8 at its own size in the editor.
        {"gnuplot-thick-line.emf",
         false,
         {{130, 89, QColor(0xc0, 0x00, 0x00)},
          {130, 91, QColor(0xc0, 0x00, 0x00)},
          {130, 93, QColor(0xc0, 0x00, 0x00)}},
         40},
        // MM_ANISOTROPIC without extents maps one to one, as MM_TEXT.
        {"anisotropic-without-extents.emf",
         true,
         {{64, 43, QColor(0xe0, 0x20, 0x20)},
          {166, 43, QColor(0xf0, 0xd0, 0x00)},
          {171, 118, QColor(0x20, 0xa0, 0x40)},
          {220, 157, QColor(0xd0, 0xe8, 0xff)}},
         10},
        // MM_ISOTROPIC keeps units square with the smaller of the two scales.
        {"isotropic.emf",
         true,
         {{48, 27, QColor(0xe0, 0x20, 0x20)},
          {167, 43, QColor(0xf0, 0xd0, 0x00)},
          {172, 119, QColor(0x20, 0xa0, 0x40)}},
         10},
        // StretchDIBits of RLE8 (left) and RLE4 (right) bitmaps among others.
        {"dib-depths.emf",
         true,
         {{71, 113, QColor(0xff, 0x00, 0x00)},
          {83, 113, QColor(0x00, 0x00, 0xff)},
          {124, 113, QColor(0xff, 0x00, 0x00)},
          {142, 113, QColor(0xff, 0xff, 0x00)}},
         30},
        // IntersectClipRect, then ExcludeClipRect: a band with a hole.
        {"clip-rectangles.emf",
         true,
         {{53, 43, QColor(0x30, 0x60, 0xc0)}, {118, 43, Qt::white}, {118, 108, Qt::white}},
         10},
        // Java's dotted lines: geometric pens whose dashes are of length 0. With round and
        // square caps each one is a dot (red, blue), with flat caps dashes of length 20 (green);
        // the dot of a dash-dot frame (purple). Between them the page shows.
        {"java-dotted-lines.emf",
         false,
         {{41, 48, QColor(200, 0, 0)},
          {47, 48, Qt::white},
          {54, 48, QColor(200, 0, 0)},
          {41, 75, QColor(0, 0, 200)},
          {47, 75, Qt::white},
          {50, 102, QColor(0, 130, 0)},
          {64, 102, Qt::white},
          {59, 120, QColor(150, 0, 150)},
          {56, 120, Qt::white}},
         16},
        // Pens of the old kind 14 and 10 wide: a zigzag joined round, not mitred (red), a
        // PS_DASH (green) and a PS_DOT (magenta) line drawn solid, with round ends beyond their
        // last points and no square corner.
        {"wine-wide-pens.emf",
         false,
         {{65, 12, QColor(200, 0, 0)},
          {65, 9, frameColour},
          {85, 98, QColor(0, 150, 0)},
          {240, 98, QColor(0, 150, 0)},
          {241, 92, frameColour},
          {45, 128, QColor(200, 0, 200)},
          {238, 128, QColor(200, 0, 200)}},
         16},
        // One-pixel pens keep their styles, in the device's pixels and without caps: PS_DOT
        // three on, three off (on a row boundary, so half covered), PS_ALTERNATE every other
        // pixel.
        {"wine-cosmetic-styles.emf",
         false,
         {{15, 118, QColor(123, 0, 123)},
          {17, 118, QColor(123, 0, 123)},
          {18, 118, frameColour},
          {20, 118, frameColour},
          {21, 118, QColor(123, 0, 123)},
          {15, 138, QColor(123, 0, 123)},
          {16, 138, frameColour},
          {17, 138, QColor(123, 0, 123)}},
         16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const Loaded loaded = show(QString::fromLatin1(c.file), metafileFixture(c.file), c.menu);
        EXPECT_EQ(loaded.error, QString());
        expectColoursAt(loaded.shot, c.points, c.tolerance);
        EXPECT_TRUE(loaded.drawErrors.empty());
    }
}

TEST(MetafilePicture, DrawingThatReadsTheDestinationCombinesWithTheAreasBackground)
{
    // Files recorded by a GDI implementation's own metafile device context, at the menu's size
    // so that one of their pixels is one of the area's. The colours are those its own player
    // draws over the same background.
    const QColor teal(0, 128, 128);
    struct Case
    {
        const char *file;
        std::vector<Point> onTeal;
        std::vector<Point> onMagenta;
    } cases[] = {
        // 10-pixel lines with R2_XORPEN (white, red) and R2_NOT over the bare background and over
        // a yellow panel, then DSTINVERT, PATINVERT with a blue brush, SRCINVERT and SRCAND of
        // small bitmaps.
        {"wine-raster-modes.emf",
         {{50, 20, QColor(0xff, 0x7f, 0x7f)},
          {200, 20, Qt::blue},
          {50, 45, QColor(0xff, 0x80, 0x80)},
          {200, 45, Qt::green},
          {50, 70, QColor(0xff, 0x7f, 0x7f)},
          {50, 95, QColor(0xff, 0x7f, 0x7f)},
          {200, 95, Qt::blue},
          {50, 113, QColor(0x00, 0x80, 0x7f)},
          {200, 113, Qt::white},
          {14, 131, QColor(0xf0, 0x70, 0x70)},
          {200, 150, QColor(0x0f, 0x80, 0x00)}},
         {{50, 20, Qt::green}, {50, 45, Qt::blue}, {50, 95, Qt::green}, {50, 113, Qt::red}}},
        // AlphaBlend of a premultiplied bitmap, transparent, half blue and opaque green in
        // thirds, over a red panel and the background; at full constant alpha, at half, and with
        // a quarter constant alpha alone.
        {"wine-alpha-blend.emf",
         {{100, 30, QColor(0xc8, 0x00, 0x00)},
          {120, 30, teal},
          {140, 30, QColor(0x00, 0x40, 0xc0)},
          {180, 30, Qt::green},
          {100, 100, QColor(0xc8, 0x00, 0x00)},
          {120, 100, teal},
          {140, 100, QColor(0x00, 0x60, 0xa0)},
          {180, 100, QColor(0x00, 0xc0, 0x40)},
          {60, 150, QColor(0x96, 0x00, 0x00)}},
         {{120, 30, frameColour}, {140, 30, QColor(0x80, 0x00, 0xff)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TestDisc disc;
        const QString path = disc.file(QString::fromLatin1(c.file), metafileFixture(c.file));
        PictureArea area = PictureArea::menu();
        area.control->loadFromFile(path);
        expectColoursAt(area.shot(), c.onMagenta, 2);
        // The kept drawing is made anew over a new background.
        QPalette palette = area.frame->palette();
        palette.setColor(QPalette::Window, teal);
        area.frame->setPalette(palette);
        expectColoursAt(area.shot(), c.onTeal, 2);
        EXPECT_TRUE(area.errors.empty());
    }
}

TEST(MetafilePicture, BlitsCombineBrushBitmapAndWhatLiesBeneathAsTheirRasterOperationSays)
{
    // A GDI implementation's recording of an 8 x 8 32-bit DIB section stretched over coloured
    // stripes with fifteen raster operations, a light blue brush selected; its Windows metafile
    // holds the bitmap as a bit-fields DIB. The colours are those its own player draws.
    const std::vector<Point> points = {
        {84, 6, QColor(0xbf, 0xbc, 0x28)},   // SRCPAINT
        {118, 6, QColor(0x28, 0x28, 0x00)},  // SRCAND
        {143, 6, QColor(0x28, 0x00, 0xdc)},  // SRCINVERT
        {156, 6, QColor(0xa5, 0xf4, 0x00)},  // SRCINVERT
        {190, 6, QColor(0x1f, 0x28, 0x00)},  // SRCERASE
        {203, 6, QColor(0x7f, 0x28, 0x00)},  // SRCERASE
        {76, 59, QColor(0x00, 0xd7, 0xd7)},  // NOTSRCERASE
        {84, 59, QColor(0x40, 0x43, 0xd7)},  // NOTSRCERASE
        {154, 59, QColor(0xfa, 0xdf, 0xff)}, // MERGEPAINT
        {143, 72, QColor(0xff, 0xff, 0xdc)}, // MERGEPAINT
        // Brush and bitmap together, which no composition mode combines.
        {101, 65, QColor(0x00, 0x08, 0x1f)},  // MERGECOPY
        {101, 76, QColor(0x00, 0x08, 0x5f)},  // MERGECOPY
        {47, 112, QColor(0xfc, 0xff, 0xff)},  // PATPAINT
        {82, 112, QColor(0x28, 0x7c, 0xd7)},  // PATINVERT
        {118, 112, QColor(0xd7, 0xd7, 0x23)}, // DSTINVERT
    };
    for (const char *file : {"wine-raster-operations.emf", "wine-raster-operations.wmf"}) {
        SCOPED_TRACE(file);
        const Loaded loaded = show(QString::fromLatin1(file), metafileFixture(file));
        EXPECT_EQ(loaded.error, QString());
        expectColoursAt(loaded.shot, points, 1);
    }
}

TEST(MetafilePicture, HatchesAreAnchoredToTheControlAndOnePixelBordersLightWholePixels)
{
    // Rectangles of the six hatch styles with a one-pixel black border, recorded by a GDI
    // implementation: its horizontal hatch lights the rows 3 of every 8 counted from the top of
    // the surface it is played on, its rectangle's border the first and last pixels of the box.
    const QByteArray file = metafileFixture("wine-hatches.emf");
    const QColor ink(0x00, 0x00, 0xa0);
    // In the menu the picture fills the area at its own size.
    const Loaded menu = show(QStringLiteral("h.emf"), file);
    expectColoursAt(menu.shot, {{10, 11, ink},
                                {10, 12, Qt::white},
                                {10, 10, Qt::white},
                                {5, 40, Qt::black},
                                {74, 40, Qt::black},
                                {75, 40, frameColour},
                                {40, 74, Qt::black},
                                {40, 75, frameColour},
                                // Vertical, forward and backward diagonal hatches.
                                {92, 20, ink},
                                {93, 20, Qt::white},
                                {169, 17, ink},
                                {170, 17, Qt::white},
                                {17, 94, ink},
                                {18, 94, Qt::white}});
    // In the editor it stands 17 and 12 pixels in, and the hatch keeps to the control's rows.
    const Loaded editor = show(QStringLiteral("h.emf"), file, false);
    expectColoursAt(editor.shot, {{30, 19, ink},
                                  {30, 23, Qt::white},
                                  {30, 27, ink},
                                  {22, 50, Qt::black},
                                  {91, 50, Qt::black}});
}

TEST(MetafilePicture, LogicalFontWidthStretchesOrCondensesTheGlyphs)
{
    // "mmmm" in Arial 20 high three times: at its own width, with a width of 18 (about twice
    // the face's average) and of 5. The letters' places come with the file; their ink shows
    // the glyphs' own width.
    const Loaded loaded =
        show(QStringLiteral("stretched.emf"), metafileFixture("wine-stretched-text.emf"), false);
    ASSERT_FALSE(loaded.shot.isNull());
    int ink[3] = {};
    for (int line = 0; line < 3; ++line) {
        for (int y = 8 + 50 * line; y < 38 + 50 * line; ++y) {
            for (int x = 0; x < loaded.shot.width(); ++x)
                ink[line] += loaded.shot.pixelColor(x, y).red() < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(ink[0], 100);
    EXPECT_GT(ink[1], ink[0] * 16 / 10) << ink[1] << " against " << ink[0];
    EXPECT_LT(ink[2], ink[0] * 7 / 10) << ink[2] << " against " << ink[0];
}

TEST(MetafilePicture, WindowsMetafileSizeFieldMayCountThePlaceableHeader)
{
    const QByteArray good = wmf(100, 50, Qt::blue);
    const quint32 words = qFromLittleEndian<quint32>(good.constData() + 22 + 6);
    // Counting the placeable header's 11 words: the records end with the file.
    expectWideRectangleIn(show(QStringLiteral("a.wmf"), patched32(good, 22 + 6, words + 11)).shot,
                          Qt::blue);
    // Still larger than the whole file: refused as before.
    EXPECT_EQ(loadError(QStringLiteral("b.wmf"), patched32(good, 22 + 6, words + 12)),
              QStringLiteral("Metafile is not valid"));
}

TEST(MetafilePicture, EnhancedRecordsAreDrawnAsTheySay)
{
    // A pen of width 10 (of 50) from CREATEPEN: 23 pixels wide in the menu's area.
    QByteArray pen;
    emfRecord(pen, 38, {2, 0, 10, 0, colorRef(Qt::red)}); // CREATEPEN
    emfRecord(pen, 37, {2});
    emfRecord(pen, 27, {0, 25});   // MOVETOEX
    emfRecord(pen, 54, {100, 25}); // LINETO
    const QImage thick = show(QStringLiteral("pen.emf"), emfFile(100, 50, pen)).shot;
    expectColoursAt(
        thick,
        {{118, 80, Qt::red}, {118, 71, Qt::red}, {118, 89, Qt::red}, {118, 40, frameColour}});

    // The anisotropic mapping mode without extents maps one to one.
    QByteArray anisotropic;
    emfRecord(anisotropic, 17, {8}); // SETMAPMODE
    emfSolidBrush(anisotropic, Qt::green);
    emfRecord(anisotropic, 43, {0, 0, 100, 50});
    expectWideRectangleIn(show(QStringLiteral("a.emf"), emfFile(100, 50, anisotropic)).shot,
                          Qt::green);

    // An EMF+ comment is skipped; the plain records after it draw.
    QByteArray comment;
    emfRecord(comment, 70, {12, 0x2B464D45, 0x00014001, 0xFFFFFFFF}); // COMMENT "EMF+"
    emfSolidBrush(comment, QColor(0x12, 0x34, 0x56));
    emfRecord(comment, 43, {0, 0, 100, 50});
    const QImage exact = show(QStringLiteral("c.emf"), emfFile(100, 50, comment)).shot;
    expectColoursAt(exact, {{118, 80, QColor(0x12, 0x34, 0x56)}});

    // A horizontal gradient from red to blue over the whole picture.
    QByteArray gradient;
    emfRecord(gradient, 118,
              {0, 0, 100, 50, 2, 1, 0,  // GRADIENTFILL: 2 vertices, 1 rectangle
               0, 0, 0xFF00, 0x0000,    // (0, 0) red
               100, 50, 0x0000, 0xFF00, // (100, 50) blue
               0, 1});
    const QImage blend = show(QStringLiteral("g.emf"), emfFile(100, 50, gradient)).shot;
    expectColoursAt(
        blend,
        {{2, 80, QColor(253, 0, 2)}, {118, 80, QColor(128, 0, 127)}, {234, 80, QColor(2, 0, 253)}},
        6);

    // A file whose records draw nothing shows nothing, and no message.
    const Loaded empty = show(QStringLiteral("e.emf"), emfFile(100, 50, {}));
    EXPECT_EQ(empty.error, QString());
    expectColoursAt(empty.shot, {{118, 80, frameColour}});
    EXPECT_TRUE(empty.drawErrors.empty());
}

TEST(MetafilePicture, ManyOutlinesOverTheWholePictureAreAllDrawn)
{
    // The work a play may do is bounded, but by what outlines cost, not by the area they
    // enclose: a fill of the whole picture after 6000 outlines of it still shows.
    QByteArray records;
    emfRecord(records, 38, {2, 0, 1, 0, colorRef(Qt::red)}); // CREATEPEN
    emfRecord(records, 37, {2});
    emfRecord(records, 37, {0x80000005}); // the null brush
    for (int i = 0; i < 6000; ++i)
        emfRecord(records, 42, {0, 0, 100, 50}); // ELLIPSE
    emfSolidBrush(records, Qt::blue);
    emfRecord(records, 43, {0, 0, 100, 50}); // RECTANGLE
    const QImage shot = show(QStringLiteral("rings.emf"), emfFile(100, 50, records)).shot;
    expectColoursAt(shot, {{118, 80, Qt::blue}});
}
