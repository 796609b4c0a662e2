#pragma once

// Small picture files of every kind, built byte by byte so that each test can damage exactly the
// part it is about.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QtEndian>
#include <vector>

namespace picturefixtures {

inline void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

inline void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

inline void set16(QByteArray &out, qsizetype at, quint16 value)
{
    qToLittleEndian(value, out.data() + at);
}

inline void set32(QByteArray &out, qsizetype at, quint32 value)
{
    qToLittleEndian(value, out.data() + at);
}

// A copy of the bytes with one field overwritten.
inline QByteArray patched16(QByteArray bytes, qsizetype at, quint16 value)
{
    set16(bytes, at, value);
    return bytes;
}

inline QByteArray patched32(QByteArray bytes, qsizetype at, quint32 value)
{
    set32(bytes, at, value);
    return bytes;
}

inline QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Rows 0 to 24 in the colour, the rest noise that compresses badly, so that most of the file is
// image data.
inline QImage bandOverNoise(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, y < 25 ? colour.rgb() : QRgb(0xFF000000u | (seed >> 8)));
        }
    }
    return image;
}

inline QByteArray encoded(const QImage &image, const char *format, int quality = -1,
                          QImage::Format as = QImage::Format_Invalid)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    (as == QImage::Format_Invalid ? image : image.convertToFormat(as))
        .save(&buffer, format, quality);
    return bytes;
}

// A 24-bit bottom-up bitmap with a 40-byte header.
inline QByteArray bmp(int width, int height, QColor colour)
{
    const int stride = (width * 3 + 3) / 4 * 4;
    QByteArray out("BM");
    put32(out, quint32(14 + 40 + stride * height));
    put32(out, 0);
    put32(out, 14 + 40);
    put32(out, 40);
    put32(out, quint32(width));
    put32(out, quint32(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, quint32(stride * height));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            out.append(char(colour.blue()));
            out.append(char(colour.green()));
            out.append(char(colour.red()));
        }
        out.append(QByteArray(stride - width * 3, '\0'));
    }
    return out;
}

// Quadrants of a picture: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
inline int quadrantOf(int x, int y, int width, int height)
{
    return (x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2);
}

inline const QColor quadrantColours[4] = {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue),
                                          QColor(Qt::yellow)};

// How a bitmap file lays out its pixels.
struct BitmapLayout
{
    const char *what;
    int bits = 24;
    quint32 headerSize = 40;
    quint32 compression = 0; // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    bool topDown = false;
    std::vector<quint32> masks = {}; // red, green, blue (and alpha) for bit fields
};

// The colour an indexed bitmap of that depth shows for a quadrant: four colours where it can
// hold them, else red and green crosswise, so that the order of rows and columns still shows.
inline QColor expectedQuadrantColour(int bits, int quadrant)
{
    if (bits == 1)
        return quadrantColours[quadrant == 0 || quadrant == 3 ? 0 : 1];
    return quadrantColours[quadrant];
}

// A bitmap whose quadrants have the colours above, in the given layout. Run-length rows are
// coded as runs of one index each; masks that hold more than 8 bits of a colour are not used.
inline QByteArray bitmapFile(int width, int height, const BitmapLayout &layout)
{
    const int bits = layout.bits;
    const bool indexed = bits <= 8;
    const int colours = indexed ? (bits == 1 ? 2 : 4) : 0;
    const bool core = layout.headerSize == 12;
    auto index = [&](int x, int y) {
        const int q = quadrantOf(x, y, width, height);
        return bits == 1 ? (q == 0 || q == 3 ? 0 : 1) : q;
    };
    // Each quadrant's colour with each channel placed in its mask, scaled to the mask's width.
    const std::vector<quint32> masks = !layout.masks.empty() ? layout.masks
                                       : bits == 16
                                           ? std::vector<quint32>{0x7C00, 0x03E0, 0x001F}
                                           : std::vector<quint32>{0xFF0000, 0x00FF00, 0x0000FF};
    quint32 packed[4] = {};
    for (int q = 0; q < 4 && !indexed; ++q) {
        const int channel[3] = {quadrantColours[q].red(), quadrantColours[q].green(),
                                quadrantColours[q].blue()};
        for (int i = 0; i < 3; ++i) {
            const quint32 mask = masks[size_t(i)];
            int shift = 0;
            while (((mask >> shift) & 1) == 0)
                ++shift;
            packed[q] |= (quint32(channel[i]) * (mask >> shift) / 255) << shift;
        }
    }

    // A 12-byte header has no count of colours: its table holds one for every index.
    QByteArray table;
    for (int i = 0; i < (core && indexed ? 1 << bits : colours); ++i) {
        const QColor c = i < colours ? quadrantColours[i] : QColor(Qt::black);
        table.append(char(c.blue()));
        table.append(char(c.green()));
        table.append(char(c.red()));
        if (!core)
            table.append('\0');
    }
    if (layout.compression == 3 && layout.headerSize == 40) {
        for (quint32 mask : layout.masks)
            put32(table, mask);
    }

    const int stride = (width * bits + 31) / 32 * 4;
    const bool runLength = layout.compression == 1 || layout.compression == 2;
    QByteArray data;
    if (!runLength)
        data = QByteArray(qsizetype(stride) * height, '\0');
    for (int r = 0; r < height; ++r) {
        const int y = layout.topDown ? r : height - 1 - r;
        if (runLength) {
            for (int x = 0; x < width;) {
                const int value = index(x, y);
                int run = 0;
                while (x + run < width && run < 255 && index(x + run, y) == value)
                    ++run;
                data.append(char(run));
                data.append(char(layout.compression == 2 ? value << 4 | value : value));
                x += run;
            }
            data.append('\0');
            data.append('\0');
            continue;
        }
        auto *row = reinterpret_cast<uchar *>(data.data()) + qsizetype(r) * stride;
        for (int x = 0; x < width; ++x) {
            if (indexed) {
                const int perByte = 8 / bits;
                row[x / perByte] |= uchar(index(x, y) << ((perByte - 1 - x % perByte) * bits));
                continue;
            }
            const quint32 value = packed[quadrantOf(x, y, width, height)];
            for (int b = 0; b < bits / 8; ++b)
                row[x * (bits / 8) + b] = uchar(value >> (8 * b));
        }
    }
    if (runLength) {
        data.append('\0');
        data.append('\1');
    }

    QByteArray header;
    put32(header, layout.headerSize);
    if (core) {
        put16(header, quint16(width));
        put16(header, quint16(height));
        put16(header, 1);
        put16(header, quint16(bits));
    } else {
        put32(header, quint32(width));
        put32(header, quint32(layout.topDown ? -height : height));
        put16(header, 1);
        put16(header, quint16(bits));
        put32(header, layout.compression);
        put32(header, quint32(data.size()));
        put32(header, 2835);
        put32(header, 2835);
        put32(header, quint32(colours));
        put32(header, 0);
        if (layout.headerSize > 40) {
            for (size_t i = 0; i < 4; ++i)
                put32(header, i < layout.masks.size() ? layout.masks[i] : 0);
        }
        header.append(QByteArray(qsizetype(layout.headerSize) - header.size(), '\0'));
    }
    header.truncate(layout.headerSize);

    QByteArray out("BM");
    const quint32 offset = quint32(14 + header.size() + table.size());
    put32(out, offset + quint32(data.size()));
    put32(out, 0);
    put32(out, offset);
    return out + header + table + data;
}

struct IconImage
{
    QImage image;
    bool png = false;
};

// An icon file; each image stored as PNG or as a 32-bit DIB with its AND mask.
inline QByteArray ico(const std::vector<IconImage> &images)
{
    std::vector<QByteArray> data;
    for (const IconImage &entry : images) {
        if (entry.png) {
            data.push_back(encoded(entry.image, "PNG"));
            continue;
        }
        const QImage image = entry.image.convertToFormat(QImage::Format_ARGB32);
        const int w = image.width();
        const int h = image.height();
        QByteArray dib;
        put32(dib, 40);
        put32(dib, quint32(w));
        put32(dib, quint32(h * 2));
        put16(dib, 1);
        put16(dib, 32);
        put32(dib, 0);
        put32(dib, 0);
        put32(dib, 0);
        put32(dib, 0);
        put32(dib, 0);
        put32(dib, 0);
        for (int y = h - 1; y >= 0; --y) {
            for (int x = 0; x < w; ++x)
                put32(dib, image.pixel(x, y));
        }
        const int maskStride = (w + 31) / 32 * 4;
        dib.append(QByteArray(maskStride * h, '\0'));
        data.push_back(dib);
    }
    QByteArray out;
    put16(out, 0);
    put16(out, 1);
    put16(out, quint16(images.size()));
    quint32 offset = quint32(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const QImage &image = images[i].image;
        out.append(char(image.width() >= 256 ? 0 : image.width()));
        out.append(char(image.height() >= 256 ? 0 : image.height()));
        out.append('\0');
        out.append('\0');
        put16(out, 1);
        put16(out, 32);
        put32(out, quint32(data[i].size()));
        put32(out, offset);
        offset += quint32(data[i].size());
    }
    for (const QByteArray &d : data)
        out.append(d);
    return out;
}

struct GifFrame
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<quint8> pixels; // palette indices, row by row
    int transparent = -1;
    bool interlaced = false;
};

// LZW data that a decoder reads as one literal per pixel: a clear code before the code table
// would grow past nine bits keeps every code the same width.
inline QByteArray gifImageData(const std::vector<quint8> &pixels)
{
    QByteArray packed;
    quint32 bits = 0;
    int count = 0;
    auto push = [&](quint32 code) {
        bits |= code << count;
        count += 9;
        while (count >= 8) {
            packed.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    push(256);
    int sinceClear = 0;
    for (quint8 p : pixels) {
        if (sinceClear == 250) {
            push(256);
            sinceClear = 0;
        }
        push(p);
        ++sinceClear;
    }
    push(257);
    if (count > 0)
        packed.append(char(bits & 0xFF));
    QByteArray out;
    out.append(char(8));
    for (qsizetype at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append('\0');
    return out;
}

// A GIF89a with a 256-entry global palette (entry i as given, the rest black).
inline QByteArray gif(int width, int height, const std::vector<QColor> &palette,
                      const std::vector<GifFrame> &frames, const char *signature = "GIF89a")
{
    QByteArray out(signature);
    put16(out, quint16(width));
    put16(out, quint16(height));
    out.append(char(0xF7));
    out.append('\0');
    out.append('\0');
    for (int i = 0; i < 256; ++i) {
        const QColor c = i < int(palette.size()) ? palette[size_t(i)] : QColor(Qt::black);
        out.append(char(c.red()));
        out.append(char(c.green()));
        out.append(char(c.blue()));
    }
    if (frames.size() > 1) {
        out.append(QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19));
    }
    for (const GifFrame &frame : frames) {
        out.append(QByteArray("\x21\xF9\x04", 3));
        out.append(char(frame.transparent >= 0 ? 0x01 : 0x00));
        put16(out, 10);
        out.append(char(frame.transparent >= 0 ? frame.transparent : 0));
        out.append('\0');
        out.append(char(0x2C));
        put16(out, quint16(frame.left));
        put16(out, quint16(frame.top));
        put16(out, quint16(frame.width));
        put16(out, quint16(frame.height));
        out.append(char(frame.interlaced ? 0x40 : 0x00));
        std::vector<quint8> order = frame.pixels;
        if (frame.interlaced) {
            order.clear();
            static const int start[] = {0, 4, 2, 1};
            static const int step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int row = start[pass]; row < frame.height; row += step[pass]) {
                    order.insert(order.end(), frame.pixels.begin() + row * frame.width,
                                 frame.pixels.begin() + (row + 1) * frame.width);
                }
            }
        }
        out.append(gifImageData(order));
    }
    out.append(char(0x3B));
    return out;
}

inline GifFrame solidFrame(int width, int height, quint8 index)
{
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(size_t(width * height), index);
    return frame;
}

inline quint32 colorRef(QColor c)
{
    return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
}

inline void emfRecord(QByteArray &out, quint32 type, const std::vector<quint32> &params)
{
    put32(out, type);
    put32(out, quint32(8 + params.size() * 4));
    for (quint32 p : params)
        put32(out, p);
}

// An enhanced metafile of width x height pixels (a 96 dots per inch reference device) holding
// the records and an end record.
inline QByteArray emfFile(int width, int height, QByteArray records)
{
    emfRecord(records, 14, {0, 16, 20});

    QByteArray out;
    put32(out, 1);
    put32(out, 88);
    put32(out, 0);
    put32(out, 0);
    put32(out, quint32(width - 1));
    put32(out, quint32(height - 1));
    put32(out, 0);
    put32(out, 0);
    put32(out, quint32(width * 2540 / 96));
    put32(out, quint32(height * 2540 / 96));
    out.append(" EMF");
    put32(out, 0x10000);
    put32(out, quint32(88 + records.size()));
    put32(out, 7);
    put16(out, 2);
    put16(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 1920);
    put32(out, 1080);
    put32(out, 508);
    put32(out, 286);
    out.append(records);
    return out;
}

// Brush 1 of the colour and the stock null pen selected.
inline void emfSolidBrush(QByteArray &records, QColor colour)
{
    emfRecord(records, 39, {1, 0, colorRef(colour), 0}); // CREATEBRUSHINDIRECT
    emfRecord(records, 37, {1});                         // SELECTOBJECT
    emfRecord(records, 37, {0x80000008});
}

// An enhanced metafile of width x height pixels filled by one rectangle of the colour.
inline QByteArray emf(int width, int height, QColor colour)
{
    QByteArray records;
    emfSolidBrush(records, colour);
    emfRecord(records, 43, {0, 0, quint32(width), quint32(height)}); // RECTANGLE
    return emfFile(width, height, records);
}

inline void wmfRecord(QByteArray &out, quint16 function, const std::vector<quint16> &params)
{
    put32(out, quint32(3 + params.size()));
    put16(out, function);
    for (quint16 p : params)
        put16(out, p);
}

// A Windows metafile of width x height units filled by one rectangle; with the 22-byte
// placeable header (96 units per inch) when placeable is set.
inline QByteArray wmf(int width, int height, QColor colour, bool placeable = true)
{
    QByteArray records;
    const quint32 ref = colorRef(colour);
    wmfRecord(records, 0x020B, {0, 0});
    wmfRecord(records, 0x020C, {quint16(height), quint16(width)});
    wmfRecord(records, 0x02FC, {0, quint16(ref & 0xFFFF), quint16(ref >> 16), 0});
    wmfRecord(records, 0x012D, {0});
    wmfRecord(records, 0x02FA, {5, 0, 0, 0, 0});
    wmfRecord(records, 0x012D, {1});
    wmfRecord(records, 0x041B, {quint16(height), quint16(width), 0, 0});
    wmfRecord(records, 0x0000, {});

    QByteArray out;
    if (placeable) {
        put32(out, 0x9AC6CDD7);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, quint16(width));
        put16(out, quint16(height));
        put16(out, 96);
        put32(out, 0);
        quint16 sum = 0;
        for (int i = 0; i < 10; ++i)
            sum ^= qFromLittleEndian<quint16>(out.constData() + i * 2);
        put16(out, sum);
    }
    put16(out, 1);
    put16(out, 9);
    put16(out, 0x0300);
    put32(out, quint32((18 + records.size()) / 2));
    put16(out, 2);
    put32(out, 8);
    put16(out, 0);
    out.append(records);
    return out;
}

} // namespace picturefixtures
