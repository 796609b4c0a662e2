#include "platform/picture/kind.h"
#include "platform/system/error.h"

#include <QPainter>
#include <QtEndian>

#include <cstring>
#include <vector>

extern "C" {
#include <gif_lib.h>
}

namespace platform {

namespace {

const QString unknownVersion = QStringLiteral("Неизвестная версия изображения GIF");
const QString damagedData = QStringLiteral("Неверные данные в формате GIF");
const QString badCodeSize = QStringLiteral("Размер кода GIF не принадлежит диапазону от 2 до 9");
const QString readError = QStringLiteral("Stream read error");

[[noreturn]] void fail(const QString &message)
{
    throw Error(message);
}

// Walks the block structure of the whole file, which giflib reads only as far as it is asked,
// and gives the first image's place so the decoding can stop there.
class Structure
{
public:
    explicit Structure(const QByteArray &bytes) : m_bytes(bytes) {}

    void check()
    {
        need(6);
        const char *header = m_bytes.constData();
        const bool signature = qstrnicmp(header, "GIF", 3) == 0;
        const bool version =
            qstrnicmp(header + 3, "87a", 3) == 0 || qstrnicmp(header + 3, "89a", 3) == 0;
        if (!signature || !version)
            fail(unknownVersion);
        m_at = 6;
        need(7);
        screenWidth = qFromLittleEndian<quint16>(header + 6);
        screenHeight = qFromLittleEndian<quint16>(header + 8);
        const quint8 flags = byteAt(10);
        m_at += 7;
        if (flags & 0x80) {
            hasGlobalColours = true;
            skip(3 * (qint64(2) << (flags & 7)));
        }
        for (;;) {
            // Image programs write files that end after their last image without the trailer.
            if (images > 0 && m_at == m_bytes.size())
                return;
            need(1);
            const quint8 introducer = byteAt(m_at++);
            if (introducer == 0x3B)
                return;
            if (introducer == 0x21) {
                need(1);
                const quint8 label = byteAt(m_at++);
                if (label != 0xF9 && label != 0xFE && label != 0x01 && label != 0xFF)
                    fail(QStringLiteral("Неопределенное расширение GIF: %1")
                             .arg(label, 2, 16, QLatin1Char('0')));
                skipSubBlocks();
            } else if (introducer == 0x2C) {
                need(9);
                const quint8 imageFlags = byteAt(m_at + 8);
                if (images == 0)
                    firstImageHasColours = hasGlobalColours || (imageFlags & 0x80);
                m_at += 9;
                if (imageFlags & 0x80)
                    skip(3 * (qint64(2) << (imageFlags & 7)));
                need(1);
                const quint8 codeSize = byteAt(m_at++);
                if (codeSize < 2 || codeSize > 9)
                    fail(badCodeSize);
                skipSubBlocks();
                ++images;
            } else {
                fail(damagedData);
            }
        }
    }

    int screenWidth = 0;
    int screenHeight = 0;
    bool hasGlobalColours = false;
    bool firstImageHasColours = false;
    int images = 0;

private:
    quint8 byteAt(qint64 at) const { return static_cast<quint8>(m_bytes[at]); }

    void need(qint64 count) const
    {
        if (count > m_bytes.size() - m_at)
            fail(readError);
    }

    void skip(qint64 count)
    {
        need(count);
        m_at += count;
    }

    void skipSubBlocks()
    {
        for (;;) {
            need(1);
            const quint8 length = byteAt(m_at++);
            if (length == 0)
                return;
            skip(length);
        }
    }

    const QByteArray &m_bytes;
    qint64 m_at = 0;
};

struct Input
{
    const QByteArray *bytes;
    qint64 at;
};

extern "C" int readInput(GifFileType *file, GifByteType *into, int count)
{
    auto *input = static_cast<Input *>(file->UserData);
    const qint64 left = input->bytes->size() - input->at;
    const int given = static_cast<int>(qMin<qint64>(count, left));
    if (given > 0) {
        std::memcpy(into, input->bytes->constData() + input->at, static_cast<size_t>(given));
        input->at += given;
    }
    return given;
}

class GifFile
{
public:
    explicit GifFile(Input *input)
    {
        int error = 0;
        m_file = DGifOpen(input, readInput, &error);
    }
    ~GifFile()
    {
        if (m_file != nullptr) {
            int error = 0;
            DGifCloseFile(m_file, &error);
        }
    }
    GifFile(const GifFile &) = delete;
    GifFile &operator=(const GifFile &) = delete;

    GifFileType *get() const { return m_file; }

private:
    GifFileType *m_file = nullptr;
};

struct FirstFrame
{
    QSize screen;
    QImage image;  // the part of the frame within the screen, sampled down when large
    QRectF covers; // where that part stands on the screen
};

// The first frame, placed on a logical screen of the announced size; what the frame does not
// cover, and its transparent colour, are left to the background. Only the frame is held, so a
// large screen costs nothing.
FirstFrame decodeFirstFrame(const QByteArray &bytes, const Structure &structure)
{
    QByteArray stamped = bytes;
    // giflib insists on a capital signature; ours may be in any letter case.
    std::memcpy(stamped.data(), "GIF", 3);
    Input input{&stamped, 0};
    const GifFile gif(&input);
    GifFileType *file = gif.get();
    if (file == nullptr)
        fail(damagedData);

    FirstFrame result;
    result.screen = QSize(structure.screenWidth, structure.screenHeight);
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(file, &record) == GIF_ERROR)
            fail(damagedData);
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(file, &code, &block) == GIF_ERROR)
                fail(damagedData);
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            while (block != nullptr) {
                if (DGifGetExtensionNext(file, &block) == GIF_ERROR)
                    fail(damagedData);
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            fail(damagedData);
        if (DGifGetImageDesc(file) == GIF_ERROR)
            fail(damagedData);
        const GifImageDesc &frame = file->Image;
        if (frame.Width <= 0 || frame.Height <= 0)
            fail(damagedData);
        const ColorMapObject *colours =
            frame.ColorMap != nullptr ? frame.ColorMap : file->SColorMap;
        if (colours == nullptr)
            fail(damagedData);

        if (result.screen.isEmpty())
            result.screen = QSize(frame.Left + frame.Width, frame.Top + frame.Height);
        const int shownWidth = qBound(0, result.screen.width() - frame.Left, frame.Width);
        const int shownHeight = qBound(0, result.screen.height() - frame.Top, frame.Height);
        const int across = samplingStep(shownWidth);
        const int down = samplingStep(shownHeight);
        QImage image;
        if (shownWidth > 0 && shownHeight > 0) {
            image =
                QImage(sampledLength(shownWidth, across), sampledLength(shownHeight, down),
                       transparent == NO_TRANSPARENT_COLOR ? QImage::Format_RGB32
                                                           : QImage::Format_ARGB32_Premultiplied);
            if (image.isNull())
                fail(damagedData);
        }

        // Every line is decoded, so that damage anywhere in the frame is found; only the lines
        // and pixels kept are painted.
        std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
        auto takeLine = [&](int row) {
            if (DGifGetLine(file, line.data(), frame.Width) == GIF_ERROR)
                fail(damagedData);
            if (image.isNull() || row >= shownHeight || row % down != 0)
                return;
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(row / down));
            for (int x = 0; x < image.width(); ++x) {
                const int index = line[static_cast<size_t>(x) * static_cast<size_t>(across)];
                if (index == transparent) {
                    out[x] = 0;
                } else if (index < colours->ColorCount) {
                    const GifColorType &c = colours->Colors[index];
                    out[x] = qRgb(c.Red, c.Green, c.Blue);
                } else {
                    out[x] = qRgb(0, 0, 0);
                }
            }
        };
        if (frame.Interlace) {
            static const int start[] = {0, 4, 2, 1};
            static const int step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int row = start[pass]; row < frame.Height; row += step[pass])
                    takeLine(row);
            }
        } else {
            for (int row = 0; row < frame.Height; ++row)
                takeLine(row);
        }
        result.image = std::move(image);
        result.covers = QRectF(frame.Left, frame.Top, shownWidth, shownHeight);
        break;
    }
    return result;
}

class GifPicture final : public DecodedPicture
{
public:
    void load(const QByteArray &bytes) override
    {
        Structure structure(bytes);
        structure.check();
        if (structure.images > 0 && !structure.firstImageHasColours)
            fail(damagedData);
        FirstFrame frame = decodeFirstFrame(bytes, structure);
        keep(frame.screen, std::move(frame.image), frame.covers);
    }
};

} // namespace

std::unique_ptr<Picture> makeGifPicture()
{
    return std::make_unique<GifPicture>();
}

} // namespace platform
