#include "platform/picture/kind.h"
#include "platform/picture/raster.h"
#include "platform/picture/reading.h"
#include "platform/system/error.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <cstring>

namespace platform {

namespace {

const QString invalidBitmap = QStringLiteral("Bitmap image is not valid");

[[noreturn]] void refuse()
{
    throw Error(invalidBitmap);
}

constexpr qint64 fileHeaderSize = 14;

enum Compression : quint32
{
    Rgb = 0,
    Rle8 = 1,
    Rle4 = 2,
    Bitfields = 3,
};

// Where the parts of a bitmap file stand, as its headers announce them.
struct Layout
{
    quint32 headerSize = 0;
    qint64 width = 0;
    qint64 height = 0; // rows, whatever the order
    bool topDown = false;
    quint16 bitCount = 0;
    quint32 compression = Rgb;
    qint64 tableEnd = 0;  // the end of the headers, masks and colour table
    qint64 dataStart = 0; // the first row, or the run-length data
    qint64 stride = 0;
    qint64 colours = 0; // entries of the colour table
};

// The most the headers, masks and colour table can take.
constexpr qint64 mostHeaderBytes = fileHeaderSize + 124 + 256 * 4 + 12;

// Checks what the headers announce against the file of that size, so that a cut-short or
// inconsistent file is refused with the right message before the decoder sees it. The bytes are
// the start of the file, up to mostHeaderBytes of it.
Layout checkHeaders(const QByteArray &bytes, qint64 size)
{
    if (size < fileHeaderSize)
        cutShort();
    if (bytes[0] != 'B' || bytes[1] != 'M')
        refuse();
    const quint32 dataOffset = u32(bytes, 10);
    if (size < fileHeaderSize + 4)
        cutShort();
    Layout layout;
    const quint32 headerSize = u32(bytes, fileHeaderSize);
    layout.headerSize = headerSize;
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

    const qint64 tableEnd = fileHeaderSize + headerSize + tableBytes;
    if (size < tableEnd)
        cutShort();
    const qint64 start = dataOffset != 0 ? qint64(dataOffset) : tableEnd;
    const qint64 stride = (width * bitCount + 31) / 32 * 4;
    const bool runLength = compression == Rle8 || compression == Rle4;
    const qint64 dataBytes = runLength ? qint64(imageSize) : stride * height;
    if (start > size || dataBytes > size - start)
        cutShort();

    layout.width = width;
    layout.height = height;
    layout.topDown = topDown;
    layout.bitCount = bitCount;
    layout.compression = compression;
    layout.tableEnd = tableEnd;
    layout.dataStart = start;
    layout.stride = stride;
    layout.colours = colours;
    return layout;
}

constexpr quint32 fourthVersionSize = 108;

// The headers and colour table of a bitmap with its 52- or 56-byte header (masks after the
// 40-byte fields) widened to the 108-byte form, which holds the same fields at the same places
// and which Qt's reader knows.
QByteArray widenedHeader(const QByteArray &bytes, const Layout &layout)
{
    const qint64 headerEnd = fileHeaderSize + layout.headerSize;
    const qint64 added = fourthVersionSize - layout.headerSize;
    QByteArray out;
    out.reserve(bytes.size() + added);
    out.append(bytes.constData(), headerEnd);
    out.append(QByteArray(added, '\0'));
    out.append(bytes.constData() + headerEnd, bytes.size() - headerEnd);
    qToLittleEndian<quint32>(fourthVersionSize, out.data() + fileHeaderSize);
    const quint32 dataOffset = u32(bytes, 10);
    if (dataOffset >= headerEnd)
        qToLittleEndian<quint32>(dataOffset + static_cast<quint32>(added), out.data() + 10);
    return out;
}

// The pixel at x of a row of packed samples of 1, 4, 8, 16, 24 or 32 bits.
void copySample(const uchar *row, qint64 x, uchar *out, qint64 to, int bits)
{
    if (bits >= 8) {
        const int bytes = bits / 8;
        std::memcpy(out + to * bytes, row + x * bytes, static_cast<size_t>(bytes));
        return;
    }
    const int perByte = 8 / bits;
    const int mask = (1 << bits) - 1;
    const int value = (row[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & mask;
    out[to / perByte] |= static_cast<uchar>(value << ((perByte - 1 - to % perByte) * bits));
}

// A row longer than this is not read whole for a few of its pixels: each kept pixel is read.
constexpr qint64 rowReadWhole = 1 << 20;

// An uncompressed bitmap of every across-th pixel of every down-th row of the file, with the
// given headers and colours, for Qt's reader to decode without the whole picture in memory. Only
// the rows kept are read, and of a long row only the pixels kept.
QByteArray sampledBitmap(const PictureSource &file, const QByteArray &headers, const Layout &layout,
                         int across, int down)
{
    const int keptWidth = sampledLength(layout.width, across);
    const int keptHeight = sampledLength(layout.height, down);
    const qint64 keptStride = (qint64(keptWidth) * layout.bitCount + 31) / 32 * 4;
    QByteArray out(layout.tableEnd + keptStride * keptHeight, '\0');
    std::memcpy(out.data(), headers.constData(), static_cast<size_t>(layout.tableEnd));
    char *header = out.data() + fileHeaderSize;
    qToLittleEndian<quint32>(static_cast<quint32>(out.size()), out.data() + 2);
    qToLittleEndian<quint32>(static_cast<quint32>(layout.tableEnd), out.data() + 10);
    if (layout.headerSize == 12) {
        qToLittleEndian<quint16>(static_cast<quint16>(keptWidth), header + 4);
        qToLittleEndian<quint16>(static_cast<quint16>(keptHeight), header + 6);
    } else {
        qToLittleEndian<qint32>(keptWidth, header + 4);
        qToLittleEndian<qint32>(layout.topDown ? -keptHeight : keptHeight, header + 8);
        qToLittleEndian<quint32>(static_cast<quint32>(keptStride * keptHeight), header + 20);
    }
    // The bytes of the row that the kept pixels take.
    const qint64 rowSpan =
        qMin(layout.stride, ((qint64(keptWidth) - 1) * across * layout.bitCount + 32) / 8);
    const bool eachPixel = rowSpan > rowReadWhole;
    const int sampleBytes = (layout.bitCount + 7) / 8;
    for (int i = 0; i < keptHeight; ++i) {
        // Rows stand in the file in the bitmap's own order, bottom-up unless told otherwise.
        const qint64 keptRow = layout.topDown ? i : keptHeight - 1 - i;
        const qint64 row = keptRow * down;
        const qint64 fileRow = layout.topDown ? row : layout.height - 1 - row;
        const qint64 rowStart = layout.dataStart + fileRow * layout.stride;
        auto *to = reinterpret_cast<uchar *>(out.data() + layout.tableEnd + i * keptStride);
        if (!eachPixel) {
            const QByteArray in = file.read(rowStart, rowSpan);
            if (in.size() < rowSpan)
                cutShort();
            const auto *from = reinterpret_cast<const uchar *>(in.constData());
            for (int x = 0; x < keptWidth; ++x)
                copySample(from, qint64(x) * across, to, x, layout.bitCount);
            continue;
        }
        for (int x = 0; x < keptWidth; ++x) {
            const qint64 bit = qint64(x) * across * layout.bitCount;
            const QByteArray in = file.read(rowStart + bit / 8, sampleBytes);
            if (in.size() < sampleBytes)
                cutShort();
            // The pixel's place within its byte: the same as in the row.
            const qint64 within = layout.bitCount < 8 ? (bit % 8) / layout.bitCount : 0;
            copySample(reinterpret_cast<const uchar *>(in.constData()), within, to, x,
                       layout.bitCount);
        }
    }
    return out;
}

// The same bitmap with only its headers, colours and pixel rows, whatever lies between them in
// the file.
QByteArray compactBitmap(const PictureSource &file, const QByteArray &headers, const Layout &layout)
{
    const qint64 dataBytes = layout.stride * layout.height;
    const QByteArray data = file.read(layout.dataStart, dataBytes);
    if (data.size() < dataBytes)
        cutShort();
    QByteArray out = headers.left(layout.tableEnd) + data;
    qToLittleEndian<quint32>(static_cast<quint32>(out.size()), out.data() + 2);
    qToLittleEndian<quint32>(static_cast<quint32>(layout.tableEnd), out.data() + 10);
    return out;
}

// The image of every across-th pixel of every down-th row of a run-length bitmap. Expanding the
// runs here costs time in proportion to the codes and the pixels kept, where Qt's reader costs it
// in proportion to the size announced; pixels that the codes skip or never reach keep the first
// colour (Qt's reader leaves them as the memory happened to be).
QImage expandedRunLength(const PictureSource &file, const QByteArray &headers, const Layout &layout,
                         int across, int down)
{
    const qint64 width = layout.width;
    const qint64 height = layout.height;
    const int keptHeight = sampledLength(height, down);
    QImage image(sampledLength(width, across), keptHeight, QImage::Format_Indexed8);
    if (image.isNull())
        refuse();
    image.fill(0);
    QList<QRgb> colours;
    const qint64 table = fileHeaderSize + layout.headerSize;
    for (qint64 i = 0; i < layout.colours; ++i) {
        const char *entry = headers.constData() + table + i * 4;
        colours.append(qRgb(static_cast<quint8>(entry[2]), static_cast<quint8>(entry[1]),
                            static_cast<quint8>(entry[0])));
    }
    image.setColorTable(colours);

    const bool fourBits = layout.compression == Rle4;
    // The codes are read as far as they go, to the file's end at most.
    SourceCursor codes(file, layout.dataStart);
    const auto next = [&codes] { return static_cast<uchar>(codes.next()); };
    qint64 x = 0;
    qint64 y = 0; // rows from the bottom, as the codes run
    // Puts count pixels from x on the current row, index(i) giving the i-th of them.
    auto run = [&](qint64 count, auto index) {
        const qint64 row = height - 1 - y;
        if (row % down != 0)
            return;
        uchar *to = image.scanLine(static_cast<int>(row / down));
        const qint64 stop = qMin(x + count, width);
        for (qint64 c = (x + across - 1) / across * across; c < stop; c += across)
            to[c / across] = index(c - x);
    };
    while (y < height && codes.left() > 0) {
        const uchar count = next();
        if (count != 0) {
            if (codes.left() <= 0)
                break;
            const uchar value = next();
            if (fourBits)
                run(count, [value](qint64 i) { return i % 2 == 0 ? value >> 4 : value & 0x0F; });
            else
                run(count, [value](qint64) { return value; });
            x += count;
            continue;
        }
        if (codes.left() <= 0)
            break;
        const uchar code = next();
        if (code == 1) // end of the bitmap
            break;
        if (code == 0) { // end of the line
            x = 0;
            ++y;
            continue;
        }
        if (code == 2) { // a jump right and up
            if (codes.left() < 2)
                break;
            x += next();
            y += next();
            continue;
        }
        // Pixels given one by one, padded to a whole number of 16-bit words.
        const qsizetype length = fourBits ? (code + 1) / 2 : code;
        if (codes.left() < length)
            break;
        const QByteArray pixels = codes.take(length);
        if (pixels.size() < length)
            break;
        const auto *given = reinterpret_cast<const uchar *>(pixels.constData());
        if (fourBits)
            run(code,
                [given](qint64 i) { return i % 2 == 0 ? given[i / 2] >> 4 : given[i / 2] & 0x0F; });
        else
            run(code, [given](qint64 i) { return given[i]; });
        x += code;
        codes.skip(length & 1);
    }
    return image;
}

class BitmapPicture final : public DecodedPicture
{
public:
    void load(const std::shared_ptr<const PictureSource> &source) override
    {
        const PictureSource &file = *source;
        QByteArray headers = file.read(0, mostHeaderBytes);
        if (headers.size() < qMin(file.size(), mostHeaderBytes))
            cutShort();
        Layout layout = checkHeaders(headers, file.size());
        headers.truncate(layout.tableEnd);
        if (layout.headerSize == 52 || layout.headerSize == 56) {
            headers = widenedHeader(headers, layout);
            const qint64 added = fourthVersionSize - layout.headerSize;
            layout.headerSize = fourthVersionSize;
            layout.tableEnd += added;
        }
        const QSize size(static_cast<int>(layout.width), static_cast<int>(layout.height));
        const int across = samplingStep(layout.width);
        const int down = samplingStep(layout.height);
        QImage image;
        if (layout.compression == Rle8 || layout.compression == Rle4) {
            image = expandedRunLength(file, headers, layout, across, down);
        } else {
            const QByteArray readable = across > 1 || down > 1
                                            ? sampledBitmap(file, headers, layout, across, down)
                                            : compactBitmap(file, headers, layout);
            QBuffer buffer;
            buffer.setData(readable);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, "bmp");
            image = reader.read();
            if (image.isNull())
                refuse();
        }
        image = withFullColourTable(std::move(image));
        // A bitmap has no transparency: a fourth byte per pixel is not an alpha channel here.
        if (image.hasAlphaChannel())
            image = image.convertToFormat(QImage::Format_RGB32);
        keep(size, std::move(image), QRectF(QPointF(0, 0), QSizeF(size)));
    }
};

} // namespace

std::unique_ptr<Picture> makeBitmapPicture()
{
    return std::make_unique<BitmapPicture>();
}

} // namespace platform
