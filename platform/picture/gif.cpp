#include "platform/picture/kind.h"
#include "platform/picture/raster.h"
#include "platform/picture/reading.h"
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
// and gives the first image's place so the decoding can stop there. The walk reads the length
// bytes and headers it steps on, and skips the data between them unread.
class Structure
{
public:
    explicit Structure(const PictureSource &file) : m_file(file), m_reader(file) {}

    void check()
    {
        need(6);
        const QByteArray start = m_reader.take(13);
        if (start.size() < qMin<qint64>(13, m_file.size()))
            fail(readError);
        const char *header = start.constData();
        const bool signature = qstrnicmp(header, "GIF", 3) == 0;
        const bool version =
            qstrnicmp(header + 3, "87a", 3) == 0 || qstrnicmp(header + 3, "89a", 3) == 0;
        if (!signature || !version)
            fail(unknownVersion);
        m_at = 6;
        need(7);
        screenWidth = qFromLittleEndian<quint16>(header + 6);
        screenHeight = qFromLittleEndian<quint16>(header + 8);
        const quint8 flags = static_cast<quint8>(header[10]);
        m_at += 7;
        if (flags & 0x80) {
            hasGlobalColours = true;
            skip(3 * (qint64(2) << (flags & 7)));
        }
        for (;;) {
            // Image programs write files that end after their last image without the trailer.
            if (images > 0 && m_at == m_file.size())
                return;
            const quint8 introducer = byte();
            if (introducer == 0x3B)
                return;
            if (introducer == 0x21) {
                const quint8 label = byte();
                if (label != 0xF9 && label != 0xFE && label != 0x01 && label != 0xFF)
                    fail(QStringLiteral("Неопределенное расширение GIF: %1")
                             .arg(label, 2, 16, QLatin1Char('0')));
                skipSubBlocks();
            } else if (introducer == 0x2C) {
                need(9);
                const QByteArray descriptor = bytes(9);
                const quint8 imageFlags = static_cast<quint8>(descriptor[8]);
                if (images == 0)
                    firstImageHasColours = hasGlobalColours || (imageFlags & 0x80);
                if (imageFlags & 0x80)
                    skip(3 * (qint64(2) << (imageFlags & 7)));
                const quint8 codeSize = byte();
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
    void need(qint64 count) const
    {
        if (count > m_file.size() - m_at)
            fail(readError);
    }

    quint8 byte()
    {
        need(1);
        m_reader.skip(m_at - m_reader.at());
        const int value = m_reader.next();
        if (value < 0)
            fail(readError);
        ++m_at;
        return static_cast<quint8>(value);
    }

    QByteArray bytes(qint64 count)
    {
        need(count);
        m_reader.skip(m_at - m_reader.at());
        QByteArray taken = m_reader.take(count);
        if (taken.size() < count)
            fail(readError);
        m_at += count;
        return taken;
    }

    void skip(qint64 count)
    {
        need(count);
        m_at += count;
    }

    void skipSubBlocks()
    {
        for (;;) {
            const quint8 length = byte();
            if (length == 0)
                return;
            skip(length);
        }
    }

    const PictureSource &m_file;
    SourceCursor m_reader;
    qint64 m_at = 0; // where the walk stands
};

// What giflib reads: the file from its start, with a capital signature, since giflib insists on
// one and ours may be in any letter case.
struct Input
{
    SourceCursor cursor;
    bool readFailed = false;
};

// giflib refused the data: because the file could not be read, or because the data is damaged.
[[noreturn]] void failDecoding(const Input &input)
{
    fail(input.readFailed ? readError : damagedData);
}

extern "C" int readInput(GifFileType *file, GifByteType *into, int count)
{
    auto *input = static_cast<Input *>(file->UserData);
    const qint64 at = input->cursor.at();
    QByteArray taken;
    // No C++ exception may cross giflib: a read error ends the data, and is reported after.
    try {
        taken = input->cursor.take(count);
    } catch (const Error &) {
        input->readFailed = true;
        return 0;
    }
    for (qint64 i = at; i < 3; ++i) {
        if (i - at < taken.size())
            taken[i - at] = "GIF"[i];
    }
    std::memcpy(into, taken.constData(), static_cast<size_t>(taken.size()));
    return static_cast<int>(taken.size());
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
    Q_DISABLE_COPY_MOVE(GifFile)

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
FirstFrame decodeFirstFrame(const PictureSource &bytes, const Structure &structure)
{
    Input input{SourceCursor(bytes)};
    const GifFile gif(&input);
    GifFileType *file = gif.get();
    if (file == nullptr)
        failDecoding(input);

    FirstFrame result;
    result.screen = QSize(structure.screenWidth, structure.screenHeight);
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(file, &record) == GIF_ERROR)
            failDecoding(input);
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(file, &code, &block) == GIF_ERROR)
                failDecoding(input);
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            while (block != nullptr) {
                if (DGifGetExtensionNext(file, &block) == GIF_ERROR)
                    failDecoding(input);
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            failDecoding(input);
        if (DGifGetImageDesc(file) == GIF_ERROR)
            failDecoding(input);
        const GifImageDesc &frame = file->Image;
        if (frame.Width <= 0 || frame.Height <= 0)
            failDecoding(input);
        const ColorMapObject *colours =
            frame.ColorMap != nullptr ? frame.ColorMap : file->SColorMap;
        if (colours == nullptr)
            failDecoding(input);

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
                failDecoding(input);
        }

        // Every line is decoded, so that damage anywhere in the frame is found; only the lines
        // and pixels kept are painted.
        std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
        auto takeLine = [&](int row) {
            if (DGifGetLine(file, line.data(), frame.Width) == GIF_ERROR)
                failDecoding(input);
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
    void load(const std::shared_ptr<const PictureSource> &source) override
    {
        const PictureSource &bytes = *source;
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
