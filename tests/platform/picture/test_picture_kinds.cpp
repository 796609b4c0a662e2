#include "platform/picture/picture.h"
#include "platform/system/error.h"
#include "support/testdisc.h"
#include "test_picture_fixtures.h"
#include "test_picture_view.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>
#include <gtest/gtest.h>
#include <malloc.h>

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
        {"huge, its rows not in the file", patched32(patched32(good, 18, 20000), 22, 20000),
         readError},
        {"overflowing width", patched32(good, 18, 0x7FFFFFFF), readError},
    };
    for (const Case &c : cases)
        EXPECT_EQ(loadError(QStringLiteral("x.bmp"), c.bytes), c.message) << c.what;
}

// The colour at the middle of each quadrant of the rectangle the picture is drawn into.
void expectQuadrants(const PictureArea &area, const QImage &shot, int bits, const char *what)
{
    const QRect r = area.control->pictureRect();
    ASSERT_FALSE(r.isEmpty()) << what;
    for (int q = 0; q < 4; ++q) {
        const QPoint at(r.left() + r.width() * (q % 2 == 0 ? 1 : 3) / 4,
                        r.top() + r.height() * (q < 2 ? 1 : 3) / 4);
        EXPECT_TRUE(near(shot.pixelColor(at), expectedQuadrantColour(bits, q)))
            << what << ", quadrant " << q << ": " << shot.pixelColor(at).name().toStdString();
    }
}

// Bytes held on the heap, to bound what a picture keeps once shown.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

constexpr qint64 megabyte = 1024 * 1024;

// Milliseconds to load the file into the menu's area and the editor's and paint each once;
// check(area, shot, heap) sees each area after its paint, with the heap it grew by.
template <typename Check>
qint64 timeInBothAreas(const QString &name, const QByteArray &bytes, Check check)
{
    TestDisc disc;
    const QString path = disc.file(name, bytes);
    QElapsedTimer timer;
    timer.start();
    for (const bool menu : {true, false}) {
        PictureArea area = menu ? PictureArea::menu() : PictureArea::editor();
        const qint64 before = heapInUse();
        area.control->loadFromFile(path);
        const QImage shot = area.shot();
        QCoreApplication::sendPostedEvents();
        check(area, shot, heapInUse() - before);
    }
    return timer.elapsed();
}

TEST(BitmapPicture, EveryLayoutShownTheRightWayRoundAlsoWhenSampledDown)
{
    const BitmapLayout layouts[] = {
        {"1 bit", 1},
        {"4 bits", 4},
        {"8 bits", 8},
        {"8 bits, 12-byte header", 8, 12},
        {"24 bits, 12-byte header", 24, 12},
        {"16 bits", 16},
        {"16 bits, 5-6-5 fields", 16, 40, 3, false, {0xF800, 0x07E0, 0x001F}},
        {"24 bits", 24},
        {"24 bits, top-down", 24, 40, 0, true},
        {"32 bits", 32},
        {"32 bits, fields", 32, 40, 3, false, {0xFF000000, 0x00FF0000, 0x0000FF00}},
        {"32 bits, 108-byte header", 32, 108, 3, false, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {"24 bits, 124-byte header", 24, 124},
        {"run-length, 8 bits", 8, 40, 1},
        {"run-length, 4 bits", 4, 40, 2},
        {"24 bits, 52-byte header", 24, 52},
        {"16 bits, 52-byte header, 5-6-5", 16, 52, 3, false, {0xF800, 0x07E0, 0x001F}},
        {"32 bits, 56-byte header, alpha", 32, 56, 3, false, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {"8 bits, 56-byte header", 8, 56},
        {"run-length, 4 bits, 52-byte header", 4, 52, 2},
    };
    // Within both areas, and far larger than either, on each side.
    const QSize sizes[] = {{100, 50}, {2100, 2100}};
    for (const BitmapLayout &layout : layouts) {
        for (const QSize size : sizes) {
            const std::string what = std::string(layout.what) + " at " +
                                     std::to_string(size.width()) + " x " +
                                     std::to_string(size.height());
            TestDisc disc;
            const QString path =
                disc.file(QStringLiteral("b.bmp"), bitmapFile(size.width(), size.height(), layout));
            PictureArea area = PictureArea::menu();
            try {
                area.control->loadFromFile(path);
            } catch (const Error &error) {
                ADD_FAILURE() << what << ": " << error.message().toStdString();
                continue;
            }
            expectQuadrants(area, area.shot(), layout.bits, what.c_str());
        }
    }
}

TEST(BitmapPicture, LargeBitmapKeepsOnlyWhatTheAreaCanShow)
{
    // 8200 x 8200 in one bit a pixel; and run-length data announcing 16384 x 16384.
    QByteArray runs = bitmapFile(64, 64, {"run-length", 8, 40, 1});
    set32(runs, 18, 16384);
    set32(runs, 22, 16384);
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {{"8200 x 8200", bitmapFile(8200, 8200, {"1 bit", 1})}, {"runs", runs}};
    for (const auto &c : cases) {
        TestDisc disc;
        const QString path = disc.file(QStringLiteral("big.bmp"), c.bytes);
        PictureArea area = PictureArea::menu();
        const qint64 before = heapInUse();
        QElapsedTimer timer;
        timer.start();
        area.control->loadFromFile(path);
        const QImage shot = area.shot();
        EXPECT_LT(timer.elapsed(), 1000) << c.what;
        // The decoded picture alone would take 8 and 256 MiB.
        EXPECT_LT(heapInUse() - before, 6 * megabyte) << c.what;
        EXPECT_EQ(area.control->pictureRect(), QRect(37, 0, 162, 162)) << c.what;
        if (c.bytes.size() > runs.size())
            expectQuadrants(area, shot, 1, c.what);
    }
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

// The bytes with the frame header's height and width set.
QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    qsizetype sof = jpeg.indexOf("\xFF\xC0");
    if (sof < 0)
        sof = jpeg.indexOf("\xFF\xC2");
    EXPECT_GT(sof, 0);
    // Height and width, big-endian, after the marker, its length and the precision.
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

TEST(JpegPicture, OnlyAHeaderLibjpegRefusesIsRefused)
{
    const QByteArray small = encoded(filled(16, 16, Qt::red), "JPG");
    EXPECT_EQ(loadError(QStringLiteral("x.jpg"), withFrameSize(small, 65501, 16)),
              QStringLiteral("JPEG error #41"));
    const Loaded huge = show(QStringLiteral("x.jpg"), withFrameSize(small, 32767, 32767));
    EXPECT_EQ(huge.error, QString());
    EXPECT_TRUE(huge.drawErrors.empty());
}

// A grey baseline JPEG in which every block costs two bits: the first sets the level, every
// later one repeats it. Its data reaches every block however large it is.
QByteArray greyJpeg(int width, int height)
{
    QByteArray out("\xFF\xD8", 2);
    // Quantisation table 0: all ones.
    out.append("\xFF\xDB\x00\x43\x00", 5);
    out.append(QByteArray(64, '\x01'));
    // Baseline frame, one component.
    out.append("\xFF\xC0\x00\x0B\x08", 5);
    out.append(char(height >> 8));
    out.append(char(height & 0xFF));
    out.append(char(width >> 8));
    out.append(char(width & 0xFF));
    out.append("\x01\x01\x11\x00", 4);
    // DC table: "0" for no change, "10" for a change of eight bits. AC table: "0" ends a block.
    out.append("\xFF\xC4\x00\x15\x00", 5);
    out.append("\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    out.append("\x00\x08", 2);
    out.append("\xFF\xC4\x00\x14\x10", 5);
    out.append("\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    out.append('\x00');
    out.append("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    // "10", the difference 200 (11001000), "0"; then "00" for each later block; padded with ones.
    const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
    QByteArray data(qsizetype((11 + 2 * (blocks - 1) + 7) / 8), '\0');
    data[0] = char(0xB2);
    data[1] = char(0x00);
    const qint64 bits = 11 + 2 * (blocks - 1);
    if (bits % 8 != 0)
        data[data.size() - 1] = char(data[data.size() - 1] | (0xFF >> (bits % 8)));
    out.append(data);
    out.append("\xFF\xD9", 2);
    return out;
}

TEST(JpegPicture, OverSixtyFourMegapixelsIsShownAndTheRestOfACutFileIsTheBackground)
{
    // 8200 x 8200, its level 128 + 200 / 8.
    const QColor level(153, 153, 153);
    const QByteArray whole = greyJpeg(8200, 8200);
    const Loaded shown = show(QStringLiteral("big.jpg"), whole);
    ASSERT_EQ(shown.error, QString());
    EXPECT_TRUE(shown.drawErrors.empty());
    EXPECT_TRUE(near(shown.shot.pixelColor(40, 2), level));
    EXPECT_TRUE(near(shown.shot.pixelColor(118, 80), level));
    EXPECT_TRUE(near(shown.shot.pixelColor(196, 159), level));

    // A tenth of it: its blocks, then what libjpeg makes of blocks without data, then rows that
    // no data of that length could reach.
    const Loaded cut = show(QStringLiteral("cut.jpg"), whole.left(whole.size() / 10));
    ASSERT_EQ(cut.error, QString());
    EXPECT_TRUE(cut.drawErrors.empty());
    EXPECT_TRUE(near(cut.shot.pixelColor(118, 8), level));
    EXPECT_TRUE(near(cut.shot.pixelColor(118, 25), QColor(128, 128, 128)));
    EXPECT_EQ(cut.shot.pixelColor(118, 100), frameColour);
}

TEST(JpegPicture, CostIsInProportionToTheDataNotTheAnnouncedSize)
{
    // A few hundred bytes announcing 65500 x 1024, progressive and sequential.
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(filled(16, 16, Qt::red)));
    }
    ASSERT_GE(progressive.indexOf("\xFF\xC2"), 0);
    const QByteArray files[] = {
        withFrameSize(progressive, 65500, 1024),
        withFrameSize(encoded(filled(16, 16, Qt::red), "JPG"), 65500, 1024)};
    for (const QByteArray &bytes : files) {
        const qint64 took = timeInBothAreas(QStringLiteral("wide.jpg"), bytes,
                                            [](const PictureArea &area, const QImage &, qint64) {
                                                EXPECT_TRUE(area.errors.empty());
                                            });
        EXPECT_LT(took, 500);
    }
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

TEST(GifPicture, CostIsInProportionToTheDataNotTheAnnouncedScreen)
{
    // Fourteen bytes announcing 8192 x 8191; and a 2 x 2 frame on a screen of 65535 x 65535.
    QByteArray screen("GIF89a", 6);
    put16(screen, 8192);
    put16(screen, 8191);
    screen.append(QByteArray("\0\0\0\x3B", 4));
    ASSERT_EQ(screen.size(), 14);
    const QByteArray corner =
        patched16(patched16(gif(2, 2, {Qt::red}, {solidFrame(2, 2, 0)}), 6, 65535), 8, 65535);
    for (const QByteArray &bytes : {screen, corner}) {
        const qint64 took = timeInBothAreas(
            QStringLiteral("big.gif"), bytes,
            [](const PictureArea &area, const QImage &shot, qint64 heap) {
                EXPECT_LT(heap, 6 * megabyte);
                EXPECT_EQ(area.control->pictureRect().size(),
                          area.control->stretch() ? QSize(162, 162) : QSize(186, 186));
                // What no frame covers is the background.
                EXPECT_EQ(shot.pixelColor(118, 80), frameColour);
            });
        EXPECT_LT(took, 500);
    }

    // A frame larger than the kept size is sampled down and still placed on its screen.
    GifFrame frame = solidFrame(2100, 1050, 0);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x)
            frame.pixels[size_t(y * frame.width + x)] =
                quint8(quadrantOf(x, y, frame.width, frame.height));
    }
    frame.left = 2100;
    const std::vector<QColor> quadrants(std::begin(quadrantColours), std::end(quadrantColours));
    TestDisc disc;
    const QString path = disc.file(QStringLiteral("half.gif"), gif(4200, 1050, quadrants, {frame}));
    PictureArea area = PictureArea::menu();
    area.control->loadFromFile(path);
    const QImage shot = area.shot();
    // The screen's rectangle is (0, 51, 237, 59); the frame fills its right half.
    ASSERT_EQ(area.control->pictureRect(), QRect(0, 51, 237, 59));
    EXPECT_EQ(shot.pixelColor(50, 80), frameColour);
    EXPECT_TRUE(near(shot.pixelColor(148, 65), Qt::red));
    EXPECT_TRUE(near(shot.pixelColor(207, 65), Qt::green));
    EXPECT_TRUE(near(shot.pixelColor(148, 95), Qt::blue));
    EXPECT_TRUE(near(shot.pixelColor(207, 95), Qt::yellow));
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

namespace {

// Bytes this process has read from files so far.
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

TEST(PictureKinds, AHugeFileCostsOnlyWhatTheDecoderReadsOfIt)
{
    // A few GiB that cost no disk: holes read as zeros. Reading such a file whole takes seconds
    // and its size in memory; a kind reads only what it needs to show or refuse the picture.
    constexpr qint64 huge = qint64(3) << 30;
    QByteArray farBitmap = bmp(100, 50, Qt::red);
    set32(farBitmap, 10, quint32(2) << 30); // its rows stand 2 GiB into the file, in a hole
    QByteArray announcedEmf = emf(100, 50, Qt::blue);
    set32(announcedEmf, 48,
          quint32(huge - 1024)); // records to the file's end, the end record early
    const QByteArray jpeg = encoded(filled(100, 50, Qt::red), "JPG", 95);
    const QString gifDamaged = QStringLiteral("Неверные данные в формате GIF");
    struct Case
    {
        const char *name;
        QByteArray start; // the rest of the file is a hole
        QString loadError;
    } cases[] = {
        {"z.bmp", {}, QStringLiteral("Bitmap image is not valid")},
        {"z.ico", {}, QStringLiteral("Icon image is not valid")},
        {"z.gif", {}, QStringLiteral("Неизвестная версия изображения GIF")},
        {"z.jpg", {}, QStringLiteral("JPEG error #53")},
        {"z.wmf", {}, QStringLiteral("Metafile is not valid")},
        {"z.emf", {}, QStringLiteral("Metafile is not valid")},
        {"a.bmp", bmp(100, 50, Qt::red), {}},
        {"far.bmp", farBitmap, {}},
        {"a.ico", ico({{filled(32, 32, Qt::green)}, {filled(48, 48, Qt::blue), true}}), {}},
        {"a.gif", gif(100, 50, {Qt::red}, {solidFrame(100, 50, 0)}), {}},
        {"open.gif", gif(100, 50, {Qt::red}, {}).chopped(1), gifDamaged},
        {"a.jpg", jpeg, {}},
        {"open.jpg", jpeg.chopped(2), {}}, // no end marker: the hole is read as image data
        {"a.wmf", wmf(100, 50, Qt::blue), {}},
        {"a.emf", emf(100, 50, Qt::blue), {}},
        {"announced.emf", announcedEmf, {}},
    };
    for (const Case &c : cases) {
        TestDisc disc;
        const QString path = disc.file(QString::fromLatin1(c.name), c.start);
        ASSERT_TRUE(QFile::resize(path, huge)) << c.name;
        PictureArea area = PictureArea::menu();
        const qint64 before = bytesRead();
        QElapsedTimer timer;
        timer.start();
        QString error;
        try {
            area.control->loadFromFile(path);
            (void)area.shot();
            QCoreApplication::sendPostedEvents();
        } catch (const Error &failure) {
            error = failure.message();
        }
        const qint64 read = bytesRead() - before;
        EXPECT_EQ(error, c.loadError) << c.name;
        EXPECT_TRUE(area.errors.empty()) << c.name;
        EXPECT_GE(read, 0) << c.name;
        EXPECT_LT(read, qint64(4) << 20) << c.name;
        EXPECT_LT(timer.elapsed(), 2000) << c.name;
    }
}
