#include "platform/error.h"
#include "platform/picture/picture.h"
#include "support/testdisc.h"
#include "test_picture_fixtures.h"
#include "test_picture_view.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace platform;
using namespace picturefixtures;
using testsupport::TestDisc;

namespace {

struct Loaded
{
    QString error;
    QImage shot;
    std::vector<QString> drawErrors;
};

// Loads the bytes as a file of that name into the menu's area and paints it once.
Loaded show(const QString &name, const QByteArray &bytes, bool menu = true)
{
    TestDisc disc;
    const QString path = disc.file(name, bytes);
    PictureArea area = menu ? PictureArea::menu() : PictureArea::editor();
    Loaded result;
    try {
        area.control->loadFromFile(path);
    } catch (const Error &error) {
        result.error = error.message();
        return result;
    }
    result.shot = area.shot();
    QCoreApplication::sendPostedEvents();
    result.drawErrors = area.errors;
    return result;
}

QString loadError(const QString &name, const QByteArray &bytes)
{
    return show(name, bytes).error;
}

// The menu's rectangle for a 100 x 50 picture is (0, 22, 237, 118).
void expectWideRectangleIn(const QImage &shot, QColor colour)
{
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(near(shot.pixelColor(118, 80), colour))
        << shot.pixelColor(118, 80).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(3, 25), colour))
        << shot.pixelColor(3, 25).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(233, 136), colour));
    EXPECT_EQ(shot.pixelColor(118, 20), frameColour);
    EXPECT_EQ(shot.pixelColor(118, 141), frameColour);
}

QByteArray patched16(QByteArray bytes, qsizetype at, quint16 value)
{
    set16(bytes, at, value);
    return bytes;
}

QByteArray patched32(QByteArray bytes, qsizetype at, quint32 value)
{
    set32(bytes, at, value);
    return bytes;
}

const QString readError = QStringLiteral("Stream read error");

} // namespace

TEST(BitmapPicture, ShownScaledAndRefusedWithItsMessages)
{
    expectWideRectangleIn(show(QStringLiteral("a.BMP"), bmp(100, 50, Qt::red)).shot, Qt::red);
    // Qt's own writer: a different header layout of the same kind.
    expectWideRectangleIn(
        show(QStringLiteral("q.bmp"), encoded(filled(100, 50, Qt::green), "BMP")).shot, Qt::green);

    // Pixels naming entries past a two-colour table show black.
    QByteArray indexed("BM");
    put32(indexed, 14 + 40 + 8 + 8);
    put32(indexed, 0);
    put32(indexed, 14 + 40 + 8);
    put32(indexed, 40);
    put32(indexed, 4);
    put32(indexed, 2);
    put16(indexed, 1);
    put16(indexed, 8);
    put32(indexed, 0);
    put32(indexed, 8);
    put32(indexed, 0);
    put32(indexed, 0);
    put32(indexed, 2);
    put32(indexed, 0);
    put32(indexed, 0x00FF0000);
    put32(indexed, 0x0000FF00);
    indexed.append(QByteArray(8, char(200)));
    const QImage outside = show(QStringLiteral("i.bmp"), indexed).shot;
    ASSERT_FALSE(outside.isNull());
    EXPECT_EQ(outside.pixelColor(118, 80), QColor(Qt::black));

    const QByteArray good = bmp(100, 50, Qt::red);
    const QString invalid = QStringLiteral("Bitmap image is not valid");
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"no BM", QByteArray("XM") + good.mid(2), invalid},
        {"text", QByteArray("not a bitmap, but long enough to hold headers"), invalid},
        {"shorter than the file header", good.left(10), readError},
        {"shorter than the info header", good.left(30), readError},
        {"unknown header size", patched32(good, 14, 41), invalid},
        {"seven bits a pixel", patched16(good, 28, 7), invalid},
        {"two planes", patched16(good, 26, 2), invalid},
        {"zero width", patched32(good, 18, 0), invalid},
        {"JPEG compression", patched32(good, 30, 4), invalid},
        {"pixels cut short", good.left(good.size() - 1), readError},
        {"offset past the end", patched32(good, 10, 1u << 30), readError},
        {"huge", patched32(patched32(good, 18, 20000), 22, 20000), invalid},
        {"overflowing width", patched32(good, 18, 0x7FFFFFFF), invalid},
    };
    for (const Case &c : cases)
        EXPECT_EQ(loadError(QStringLiteral("x.bmp"), c.bytes), c.message) << c.what;
}

TEST(IconPicture, DrawnAtItsOwnSizeFromTheRectanglesCorner)
{
    // The 32-pixel image is chosen among the sizes; an icon is never stretched.
    const QByteArray icon = ico(
        {{filled(16, 16, Qt::red)}, {filled(32, 32, Qt::green)}, {filled(48, 48, Qt::blue), true}});
    const Loaded menu = show(QStringLiteral("a.Ico"), icon);
    ASSERT_EQ(menu.error, QString());
    EXPECT_TRUE(menu.drawErrors.empty());
    EXPECT_EQ(menu.shot.pixelColor(37, 0), QColor(Qt::green));
    EXPECT_EQ(menu.shot.pixelColor(68, 31), QColor(Qt::green));
    EXPECT_EQ(menu.shot.pixelColor(69, 31), frameColour);
    EXPECT_EQ(menu.shot.pixelColor(68, 32), frameColour);
    EXPECT_EQ(menu.shot.pixelColor(36, 0), frameColour);

    const Loaded editor = show(QStringLiteral("a.ico"), icon, false);
    EXPECT_EQ(editor.shot.pixelColor(119, 77), QColor(Qt::green));
    EXPECT_EQ(editor.shot.pixelColor(150, 108), QColor(Qt::green));
    EXPECT_EQ(editor.shot.pixelColor(151, 108), frameColour);

    // A PNG image inside the icon file, and one of another size brought to the icon size.
    const Loaded png = show(QStringLiteral("p.ico"), ico({{filled(64, 64, Qt::blue), true}}));
    EXPECT_EQ(png.shot.pixelColor(37, 0), QColor(Qt::blue));
    EXPECT_EQ(png.shot.pixelColor(68, 31), QColor(Qt::blue));
    EXPECT_EQ(png.shot.pixelColor(69, 31), frameColour);
}

TEST(IconPicture, OnlyTheHeaderIsTestedAtLoading)
{
    const QByteArray icon = ico({{filled(32, 32, Qt::green)}});
    const QString invalid = QStringLiteral("Icon image is not valid");
    EXPECT_EQ(loadError(QStringLiteral("x.ico"), icon.left(5)), readError);
    EXPECT_EQ(loadError(QStringLiteral("x.ico"), patched16(icon, 2, 2)), invalid); // a cursor
    EXPECT_EQ(loadError(QStringLiteral("x.ico"), patched16(icon, 0, 1)), invalid);
    EXPECT_EQ(loadError(QStringLiteral("x.ico"), patched16(icon, 2, 0)), invalid);

    // A sound header over images that cannot be read: nothing drawn, one message at the draw.
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"no images", patched16(icon.left(6), 4, 0), invalid},
        {"directory cut short", patched16(icon.left(6), 4, 3), readError},
        {"image cut short", icon.left(icon.size() - 100), readError},
        {"garbage image", icon.left(22) + QByteArray(icon.size() - 22, '\x55'), invalid},
    };
    for (const Case &c : cases) {
        const Loaded loaded = show(QStringLiteral("x.ico"), c.bytes);
        EXPECT_EQ(loaded.error, QString()) << c.what;
        ASSERT_EQ(loaded.drawErrors.size(), 1u) << c.what;
        EXPECT_EQ(loaded.drawErrors[0], c.message) << c.what;
        EXPECT_EQ(loaded.shot.pixelColor(50, 10), frameColour) << c.what;
    }
}

TEST(JpegPicture, HeaderAtLoadingImageAtTheFirstDraw)
{
    const QByteArray good = encoded(filled(100, 50, Qt::red), "JPG", 95);
    const Loaded shown = show(QStringLiteral("a.JPEG"), good);
    expectWideRectangleIn(shown.shot, Qt::red);
    EXPECT_TRUE(shown.drawErrors.empty());
    expectWideRectangleIn(
        show(QStringLiteral("a.jpg"),
             encoded(filled(100, 50, QColor(90, 90, 90)), "JPG", 95, QImage::Format_Grayscale8))
            .shot,
        QColor(90, 90, 90));

    // libjpeg's own message numbers for a header it rejects.
    EXPECT_EQ(loadError(QStringLiteral("x.jpg"), QByteArray("GIF89a, not a JPEG")),
              QStringLiteral("JPEG error #53"));
    EXPECT_EQ(loadError(QStringLiteral("x.jpg"), good.left(2)), QStringLiteral("JPEG error #51"));
}

TEST(JpegPicture, HugeAnnouncedSizeIsRefused)
{
    QByteArray huge = encoded(filled(16, 16, Qt::red), "JPG");
    const qsizetype sof = huge.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // Height and width, big-endian, after the marker, its length and the precision.
    huge[sof + 5] = char(0x7F);
    huge[sof + 6] = char(0xFF);
    huge[sof + 7] = char(0x7F);
    huge[sof + 8] = char(0xFF);
    EXPECT_EQ(loadError(QStringLiteral("x.jpg"), huge), QStringLiteral("JPEG error #41"));
}

TEST(JpegPicture, CutShortIsDecodedAsFarAsItGoesWithoutAMessage)
{
    const QByteArray good = encoded(bandOverNoise(200, 100, Qt::red), "JPG", 95);
    const Loaded cut = show(QStringLiteral("cut.jpg"), good.left(good.size() * 2 / 3));
    EXPECT_EQ(cut.error, QString());
    EXPECT_TRUE(cut.drawErrors.empty());
    EXPECT_TRUE(near(cut.shot.pixelColor(118, 35), Qt::red));
}

TEST(JpegPicture, DamageFoundAtTheFirstDrawIsReportedOnceAndTheDecodedPartShown)
{
    const QByteArray good = encoded(bandOverNoise(200, 100, Qt::red), "JPG", 95);
    // A second frame header after the image data: libjpeg stops with an error once the rows are
    // out.
    QByteArray damaged = good.left(good.size() - 2) + QByteArray("\xFF\xC0\x00\x0B\x08\x00\x10", 7);
    const Loaded loaded = show(QStringLiteral("bad.jpg"), damaged);
    EXPECT_EQ(loaded.error, QString());
    ASSERT_EQ(loaded.drawErrors.size(), 1u);
    EXPECT_EQ(loaded.drawErrors[0], QStringLiteral("JPEG error #58")); // two SOF markers
    EXPECT_TRUE(near(loaded.shot.pixelColor(118, 35), Qt::red));
}

TEST(GifPicture, FirstFrameShownScaledWithItsTransparency)
{
    const std::vector<QColor> palette = {Qt::red, Qt::blue, Qt::green};
    expectWideRectangleIn(
        show(QStringLiteral("a.GIF"), gif(100, 50, palette, {solidFrame(100, 50, 0)})).shot,
        Qt::red);
    // Signature and version in any letter case.
    expectWideRectangleIn(
        show(QStringLiteral("a.gif"), gif(100, 50, palette, {solidFrame(100, 50, 2)}, "gif87A"))
            .shot,
        Qt::green);

    // Several frames: the first stays, later paints show no other.
    TestDisc disc;
    const QString path =
        disc.file(QStringLiteral("anim.gif"),
                  gif(100, 50, palette,
                      {solidFrame(100, 50, 0), solidFrame(100, 50, 1), solidFrame(100, 50, 2)}));
    PictureArea area = PictureArea::menu();
    area.control->loadFromFile(path);
    expectWideRectangleIn(area.shot(), Qt::red);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    expectWideRectangleIn(area.shot(), Qt::red);

    // A frame smaller than the screen, its left half transparent, drawn interlaced.
    GifFrame frame = solidFrame(50, 50, 1);
    frame.left = 50;
    frame.interlaced = true;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 25; ++x)
            frame.pixels[size_t(y * 50 + x)] = 2;
    }
    frame.transparent = 2;
    const QImage shot = show(QStringLiteral("t.gif"), gif(100, 50, palette, {frame})).shot;
    EXPECT_EQ(shot.pixelColor(40, 80), frameColour);
    EXPECT_EQ(shot.pixelColor(150, 80), frameColour);
    EXPECT_TRUE(near(shot.pixelColor(200, 80), Qt::blue));
    EXPECT_TRUE(near(shot.pixelColor(200, 30), Qt::blue));
}

TEST(GifPicture, EachConditionGivesItsMessage)
{
    const std::vector<QColor> palette = {Qt::red};
    const QByteArray good = gif(10, 10, palette, {solidFrame(10, 10, 0)});
    // Header 13, palette 768, control extension 8, then the image descriptor.
    const qsizetype descriptor = 13 + 768 + 8;
    const qsizetype codeSize = descriptor + 10;
    ASSERT_EQ(good[descriptor], char(0x2C));
    const QString version = QStringLiteral("Неизвестная версия изображения GIF");
    const QString damaged = QStringLiteral("Неверные данные в формате GIF");
    const QString codes = QStringLiteral("Размер кода GIF не принадлежит диапазону от 2 до 9");

    QByteArray code1 = good;
    code1[codeSize] = 1;
    QByteArray code10 = good;
    code10[codeSize] = 10;
    QByteArray code9 = good;
    code9[codeSize] = 9;
    QByteArray label = good;
    label[descriptor - 7] = char(0xAB);
    QByteArray lzw = good;
    lzw[codeSize + 2] = char(0xFF); // the first code is no longer the clear code
    lzw[codeSize + 3] = char(0xFF);
    QByteArray introducer = good;
    introducer[descriptor] = char(0x00);

    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"version 88a", QByteArray("GIF88a") + good.mid(6), version},
        {"no signature", QByteArray("PIF89a") + good.mid(6), version},
        {"shorter than the signature", good.left(4), readError},
        {"screen cut short", good.left(9), readError},
        {"palette cut short", good.left(500), readError},
        {"image data cut short", good.left(good.size() - 4), readError},
        {"image data without its terminator", good.left(good.size() - 2), readError},
        {"no image and no trailer", good.left(13 + 768), readError},
        {"code size 1", code1, codes},
        {"code size 10", code10, codes},
        {"code size 9 over 8-bit data", code9, damaged},
        {"unknown extension", label, QStringLiteral("Неопределенное расширение GIF: ab")},
        {"broken codes", lzw, damaged},
        {"unknown block", introducer, damaged},
        {"huge screen", patched16(patched16(good, 6, 65535), 8, 65535), damaged},
    };
    for (const Case &c : cases)
        EXPECT_EQ(loadError(QStringLiteral("x.gif"), c.bytes), c.message) << c.what;
}

TEST(GifPicture, EndingWithoutTrailerAfterCompleteImageDataIsShown)
{
    const std::vector<QColor> palette = {Qt::red, Qt::blue};
    const QByteArray one = gif(100, 50, palette, {solidFrame(100, 50, 0)});
    const QByteArray two = gif(100, 50, palette, {solidFrame(100, 50, 0), solidFrame(100, 50, 1)});
    // The second frame begins with its control extension, eight bytes before its descriptor.
    const qsizetype second = two.lastIndexOf(QByteArray("\x21\xF9\x04", 3));
    ASSERT_GT(second, 0);
    const QByteArray comment("\x21\xFE\x03"
                             "abc"
                             "\x00",
                             7);

    for (const QByteArray &shown :
         {one.left(one.size() - 1), one.left(one.size() - 1) + comment, two.left(second)}) {
        const Loaded loaded = show(QStringLiteral("a.gif"), shown);
        EXPECT_EQ(loaded.error, QString());
        expectWideRectangleIn(loaded.shot, Qt::red);
    }
    // Data cut short inside an image, the first or a later one, keeps its message.
    EXPECT_EQ(loadError(QStringLiteral("x.gif"), two.left(second + 30)), readError);
    EXPECT_EQ(loadError(QStringLiteral("x.gif"), one.left(one.size() - 1) + comment.left(4)),
              readError);
}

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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const Loaded loaded = show(QString::fromLatin1(c.file), metafileFixture(c.file), c.menu);
        EXPECT_EQ(loaded.error, QString());
        expectColoursAt(loaded.shot, c.points, c.tolerance);
        EXPECT_TRUE(loaded.drawErrors.empty());
    }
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
