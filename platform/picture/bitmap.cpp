#include "kind.h"
#include "platform/error.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

namespace platform {

namespace {

const QString invalidBitmap = QStringLiteral("Bitmap image is not valid");

[[noreturn]] void refuse()
{
    throw Error(invalidBitmap);
}

[[noreturn]] void cutShort()
{
    throw Error(QStringLiteral("Stream read error"));
}

quint16 u16(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

qint32 i32(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<qint32>(bytes.constData() + at);
}

constexpr qint64 fileHeaderSize = 14;

enum Compression : quint32
{
    Rgb = 0,
    Rle8 = 1,
    Rle4 = 2,
    Bitfields = 3,
};

// Checks what the headers announce against the file, so that a cut-short or inconsistent file is
// refused with the right message before the decoder sees it.
void checkHeaders(const QByteArray &bytes)
{
    const qint64 size = bytes.size();
    if (size < fileHeaderSize)
        cutShort();
    if (bytes[0] != 'B' || bytes[1] != 'M')
        refuse();
    const quint32 dataOffset = u32(bytes, 10);
    if (size < fileHeaderSize + 4)
        cutShort();
    const quint32 headerSize = u32(bytes, fileHeaderSize);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 &&
        headerSize != 108 && headerSize != 124)
        refuse();
    if (size < fileHeaderSize + headerSize)
        cutShort();

    const qint64 h = fileHeaderSize;
    qint64 width = 0;
    qint64 height = 0;
    quint16 planes = 0;
    quint16 bitCount = 0;
    quint32 compression = Rgb;
    quint32 imageSize = 0;
    qint64 colours = 0;
    qint64 tableBytes = 0;
    if (headerSize == 12) {
        width = u16(bytes, h + 4);
        height = u16(bytes, h + 6);
        planes = u16(bytes, h + 8);
        bitCount = u16(bytes, h + 10);
        if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
            refuse();
        colours = bitCount <= 8 ? qint64(1) << bitCount : 0;
        tableBytes = colours * 3;
    } else {
        width = i32(bytes, h + 4);
        height = i32(bytes, h + 8);
        planes = u16(bytes, h + 12);
        bitCount = u16(bytes, h + 14);
        compression = u32(bytes, h + 16);
        imageSize = u32(bytes, h + 20);
        const quint32 used = u32(bytes, h + 32);
        switch (bitCount) {
        case 1:
        case 4:
        case 8:
            if (used > 256)
                refuse();
            colours = used != 0 ? used : qint64(1) << bitCount;
            break;
        case 16:
        case 24:
        case 32:
            break;
        default:
            refuse();
        }
        const bool fits = compression == Rgb || (compression == Rle8 && bitCount == 8) ||
                          (compression == Rle4 && bitCount == 4) ||
                          (compression == Bitfields && (bitCount == 16 || bitCount == 32));
        if (!fits)
            refuse();
        tableBytes = colours * 4;
        if (compression == Bitfields && headerSize == 40)
            tableBytes += 12;
    }
    if (planes != 1 || width <= 0 || height == 0)
        refuse();
    const bool topDown = height < 0;
    if (topDown) {
        if (compression == Rle8 || compression == Rle4)
            refuse();
        height = -height;
    }
    if (pictureTooLarge(width, height))
        refuse();

    const qint64 tableEnd = fileHeaderSize + headerSize + tableBytes;
    if (size < tableEnd)
        cutShort();
    const qint64 start = dataOffset != 0 ? qint64(dataOffset) : tableEnd;
    qint64 dataBytes = 0;
    if (compression == Rle8 || compression == Rle4) {
        dataBytes = imageSize;
    } else {
        const qint64 stride = (width * bitCount + 31) / 32 * 4;
        dataBytes = stride * height;
    }
    if (start > size || dataBytes > size - start)
        cutShort();
}

class BitmapPicture final : public DecodedPicture
{
public:
    void load(const QByteArray &bytes) override
    {
        checkHeaders(bytes);
        // The headers have passed our own size limit; the reader's default would stop earlier.
        if (QImageReader::allocationLimit() < 256 + 16)
            QImageReader::setAllocationLimit(256 + 16);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "bmp");
        QImage image = withFullColourTable(reader.read());
        if (image.isNull())
            refuse();
        // A bitmap has no transparency: a fourth byte per pixel is not an alpha channel here.
        if (image.hasAlphaChannel())
            image = image.convertToFormat(QImage::Format_RGB32);
        m_image = std::move(image);
    }
};

} // namespace

std::unique_ptr<Picture> makeBitmapPicture()
{
    return std::make_unique<BitmapPicture>();
}

} // namespace platform
