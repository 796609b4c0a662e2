#include "platform/error.h"
#include "platform/picture/picture.h"
#include "support/testdisc.h"
#include "test_picture_fixtures.h"
#include "test_picture_view.h"

#include <QCoreApplication>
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
