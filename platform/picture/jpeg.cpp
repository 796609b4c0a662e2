#include "platform/picture/kind.h"
#include "platform/picture/raster.h"
#include "platform/picture/reading.h"
#include "platform/system/error.h"

#include <QPaintDevice>
#include <QPainter>
#include <QtMath>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace platform {

namespace {

// Error manager that turns libjpeg's fatal errors into a jump back to the caller; warnings
// (damaged data that libjpeg decodes as far as it can, a file cut short) are no error here.
struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

extern "C" void jumpOnError(j_common_ptr cinfo)
{
    auto *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    std::longjmp(manager->jump, 1);
}

extern "C" void ignoreMessage(j_common_ptr, int) {}

extern "C" void printNothing(j_common_ptr) {}

// A source that reads the file a block at a time as libjpeg asks, so that a file is read only as
// far as the decoder goes, and a skipped segment is not read at all. At the file's end it
// supplies an end-of-image marker, as libjpeg's own file source does, so a file cut short is
// decoded as far as it goes. Two bytes may be given in place of the file's own (the frame's
// height, lowered to the rows the data can hold).
struct StreamSource
{
    jpeg_source_mgr pub;
    const PictureSource *file;
    qint64 next; // where the next block starts
    QByteArray *block;
    qint64 patchAt; // -1: none
    JOCTET patch[2];
    bool readFailed;
    qint64 given;     // bytes given so far; skipped ones are not
    int scan;         // libjpeg's count of scans begun when scanStart was set
    qint64 scanStart; // the bytes given by then
};

const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};

constexpr qint64 sourceBlock = 65536;

// The most data the decoder can use between two scan headers: tables, and the coded data of one
// scan, at most every block of the image at the most a block's codes can take (Huffman codes of
// all 64 coefficients with their extra bits, each byte stuffed; more for arithmetic coding,
// which can spend more than a bit on a decision). Past that libjpeg only looks for a marker, as
// through a file that goes on without one: a hole or garbage, never needed to show the picture.
qint64 scanDataBound(j_decompress_ptr cinfo)
{
    qint64 bound = qint64(1) << 20;
    if (cinfo->input_scan_number == 0 || cinfo->comp_info == nullptr)
        return bound;
    const qint64 perBlock = cinfo->arith_code ? 4096 : 512;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info &component = cinfo->comp_info[c];
        bound += qint64(component.width_in_blocks) * component.height_in_blocks * perBlock;
    }
    return bound;
}

extern "C" void initSource(j_decompress_ptr) {}

extern "C" boolean fillInput(j_decompress_ptr cinfo)
{
    auto *source = reinterpret_cast<StreamSource *>(cinfo->src);
    const qint64 start = source->next;
    if (cinfo->input_scan_number != source->scan) {
        source->scan = cinfo->input_scan_number;
        source->scanStart = source->given;
    }
    source->block->clear();
    // No C++ exception may cross libjpeg: a read error ends the data here, and is reported after.
    try {
        if (source->given - source->scanStart <= scanDataBound(cinfo))
            *source->block = source->file->read(start, sourceBlock);
    } catch (const Error &) {
        source->block->clear();
        source->readFailed = true;
    }
    if (!source->block->isEmpty()) {
        QByteArray &block = *source->block;
        for (int i = 0; i < 2; ++i) {
            const qint64 at = source->patchAt + i - start;
            if (source->patchAt >= 0 && at >= 0 && at < block.size())
                block[at] = static_cast<char>(source->patch[i]);
        }
        source->next += block.size();
        source->given += block.size();
        source->pub.next_input_byte = reinterpret_cast<const JOCTET *>(block.constData());
        source->pub.bytes_in_buffer = static_cast<size_t>(block.size());
        return TRUE;
    }
    if (start == 0)
        ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->pub.next_input_byte = endOfImage;
    source->pub.bytes_in_buffer = sizeof endOfImage;
    return TRUE;
}

extern "C" void skipInput(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    auto *source = reinterpret_cast<StreamSource *>(cinfo->src);
    if (static_cast<size_t>(count) > source->pub.bytes_in_buffer) {
        // Past the block: the skipped bytes are not read; past the end, the next read supplies
        // the end marker.
        source->next += count - static_cast<qint64>(source->pub.bytes_in_buffer);
        source->pub.next_input_byte += source->pub.bytes_in_buffer;
        source->pub.bytes_in_buffer = 0;
        return;
    }
    source->pub.next_input_byte += count;
    source->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

extern "C" void termSource(j_decompress_ptr) {}

// Memory libjpeg may use for its own buffers (a progressive image keeps all its coefficients).
constexpr long maxDecoderMemory = 512L * 1024 * 1024;

class Decompressor
{
public:
    // patchAt: where two bytes of the file are given as patch instead, or -1.
    Decompressor(const PictureSource &file, qint64 patchAt = -1, int patch = 0)
    {
        m_info.err = jpeg_std_error(&m_errors.pub);
        m_errors.pub.error_exit = jumpOnError;
        m_errors.pub.emit_message = ignoreMessage;
        m_errors.pub.output_message = printNothing;
        m_source.file = &file;
        m_source.next = 0;
        m_source.block = &m_block;
        m_source.patchAt = patchAt;
        m_source.patch[0] = static_cast<JOCTET>(patch >> 8);
        m_source.patch[1] = static_cast<JOCTET>(patch & 0xFF);
        m_source.readFailed = false;
        m_source.given = 0;
        m_source.scan = 0;
        m_source.scanStart = 0;
        m_source.pub.init_source = initSource;
        m_source.pub.fill_input_buffer = fillInput;
        m_source.pub.skip_input_data = skipInput;
        m_source.pub.resync_to_restart = jpeg_resync_to_restart;
        m_source.pub.term_source = termSource;
        m_source.pub.next_input_byte = nullptr;
        m_source.pub.bytes_in_buffer = 0;
    }
    ~Decompressor()
    {
        if (m_created)
            jpeg_destroy_decompress(&m_info);
    }
    Q_DISABLE_COPY_MOVE(Decompressor)

    jpeg_decompress_struct m_info{};
    ErrorManager m_errors{};
    StreamSource m_source{};
    QByteArray m_block;
    bool m_created = false;
};

QString jpegError(int code)
{
    return QStringLiteral("JPEG error #%1").arg(code);
}

struct HeaderResult
{
    int width = 0;
    int height = 0;
    int heldRows = 0;  // the rows the coded data can reach
    int errorCode = 0; // 0: the header was read
};

// Creates the decompressor on the file's bytes and reads the header. Called only after the
// caller's setjmp: an error jumps back there, and nothing here needs cleaning up on the way.
void startDecompressor(Decompressor &d)
{
    jpeg_create_decompress(&d.m_info);
    d.m_created = true;
    d.m_info.mem->max_memory_to_use = maxDecoderMemory;
    d.m_info.src = &d.m_source.pub;
    jpeg_read_header(&d.m_info, TRUE);
}

// The rows of the picture that coded data of this many bytes can reach. Huffman coding spends at
// least one bit on every block of a component: on its DC difference, in a sequential scan and in
// the first scan of a progressive image alike. Blocks past that are not in the file, yet libjpeg
// would allocate and decode them all (every block of a progressive image is held in memory);
// the rows they make are left out. An arithmetic-coded block may cost less than a bit, so those
// files keep all their rows.
int rowsTheDataCanHold(const jpeg_decompress_struct &info, qint64 bytes)
{
    const qint64 height = info.image_height;
    if (info.arith_code)
        return static_cast<int>(height);
    const qint64 bits = bytes * 8;
    const qint64 mcuRows = qint64(DCTSIZE) * info.max_v_samp_factor;
    qint64 rows = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info &component = info.comp_info[c];
        const qint64 across = qMax<qint64>(1, component.width_in_blocks);
        const qint64 blockRows = (bits + across - 1) / across;
        const qint64 factor = qMax(1, component.v_samp_factor);
        rows = qMax(rows, (blockRows * mcuRows + factor - 1) / factor);
    }
    rows = (rows + mcuRows - 1) / mcuRows * mcuRows;
    return static_cast<int>(qMin(rows, height));
}

// Everything between setjmp and a possible longjmp works on memory reached through pointers and
// creates no object with a destructor, so the jump skips nothing that needs cleaning up.
void readHeader(Decompressor &d, qint64 bytes, HeaderResult *result)
{
    if (setjmp(d.m_errors.jump) != 0) {
        result->errorCode = d.m_errors.pub.msg_code;
        return;
    }
    startDecompressor(d);
    result->width = static_cast<int>(d.m_info.image_width);
    result->height = static_cast<int>(d.m_info.image_height);
    result->heldRows = rowsTheDataCanHold(d.m_info, bytes);
}

// Where the frame header's height stands, found by walking the markers as libjpeg does (bytes
// between markers skipped), so no further than libjpeg read the header; -1 when there is no frame
// header before the first scan, or it does not announce that height.
qint64 frameHeightAt(const PictureSource &file, int announced)
{
    SourceCursor cursor(file, 2); // after the start-of-image marker
    int byte = cursor.next();
    for (;;) {
        while (byte >= 0 && byte != 0xFF)
            byte = cursor.next();
        while (byte == 0xFF)
            byte = cursor.next();
        if (byte < 0)
            return -1;
        const int marker = byte;
        if (marker == 0 || (marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
            byte = cursor.next();
            continue; // no segment follows these
        }
        if (marker == 0xDA || marker == 0xD9)
            return -1;
        const qint64 lengthAt = cursor.at();
        const QByteArray head = cursor.take(5);
        if (head.size() < 2)
            return -1;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (head.size() < 5 || lengthAt + 5 > file.size())
                return -1;
            const int found = (static_cast<quint8>(head[3]) << 8) | static_cast<quint8>(head[4]);
            return found == announced ? lengthAt + 3 : -1;
        }
        const qint64 length =
            (qint64(static_cast<quint8>(head[0])) << 8) | static_cast<quint8>(head[1]);
        cursor.skip(lengthAt + length - cursor.at());
        byte = cursor.next();
    }
}

struct DecodeTarget
{
    int wantedWidth = 0;
    int wantedHeight = 0;
    QImage *image = nullptr;
    int rows = 0; // output rows read
    int keptRows = 0;
    int outputHeight = 0;
    int errorCode = 0;
    std::vector<JSAMPLE> *scratchRow = nullptr;
};

// Every step-th pixel of a row of CMYK samples.
void convertCmykRow(const JSAMPLE *in, QRgb *out, int width, int step, bool adobe)
{
    for (int x = 0; x < width; ++x, in += 4 * step) {
        // Adobe writes CMYK inverted; others as plain ink amounts.
        const int c = adobe ? in[0] : 255 - in[0];
        const int m = adobe ? in[1] : 255 - in[1];
        const int y = adobe ? in[2] : 255 - in[2];
        const int k = adobe ? in[3] : 255 - in[3];
        out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// libjpeg writes the pixels in the kept image's 32-bit layout.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE keptLayout = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE keptLayout = JCS_EXT_XRGB;
#endif

void decode(Decompressor &d, DecodeTarget *target)
{
    if (setjmp(d.m_errors.jump) != 0) {
        target->errorCode = d.m_errors.pub.msg_code;
        return;
    }
    startDecompressor(d);

    const J_COLOR_SPACE space = d.m_info.jpeg_color_space;
    const bool cmyk = space == JCS_CMYK || space == JCS_YCCK;
    // Grey pictures come out in colour too: one kept format draws the same everywhere.
    d.m_info.out_color_space = cmyk ? JCS_CMYK : keptLayout;

    // The smallest of libjpeg's reduced scales that still covers the rectangle drawn into.
    d.m_info.scale_denom = 8;
    for (unsigned num = 1; num <= 8; ++num) {
        d.m_info.scale_num = num;
        jpeg_calc_output_dimensions(&d.m_info);
        if (static_cast<int>(d.m_info.output_width) >= target->wantedWidth &&
            static_cast<int>(d.m_info.output_height) >= target->wantedHeight)
            break;
    }

    jpeg_start_decompress(&d.m_info);
    const int width = static_cast<int>(d.m_info.output_width);
    const int height = static_cast<int>(d.m_info.output_height);
    target->outputHeight = height;
    const int across = samplingStep(width);
    const int down = samplingStep(height);
    *target->image =
        QImage(sampledLength(width, across), sampledLength(height, down), QImage::Format_RGB32);
    if (target->image->isNull())
        ERREXIT(&d.m_info, JERR_OUT_OF_MEMORY);
    // libjpeg writes straight into the kept image where it keeps every pixel of the row.
    const bool direct = !cmyk && across == 1;
    target->scratchRow->resize(static_cast<size_t>(width) * 4);
    const bool adobe = d.m_info.saw_Adobe_marker != 0;
    const int keptWidth = target->image->width();
    while (d.m_info.output_scanline < d.m_info.output_height) {
        const int line = static_cast<int>(d.m_info.output_scanline);
        const bool kept = line % down == 0;
        JSAMPROW row =
            direct && kept ? target->image->scanLine(line / down) : target->scratchRow->data();
        if (jpeg_read_scanlines(&d.m_info, &row, 1) != 1)
            break;
        if (kept && !direct) {
            auto *out = reinterpret_cast<QRgb *>(target->image->scanLine(line / down));
            if (cmyk) {
                convertCmykRow(row, out, keptWidth, across, adobe);
            } else {
                for (int x = 0; x < keptWidth; ++x)
                    std::memcpy(out + x, row + static_cast<size_t>(x) * across * 4, 4);
            }
        }
        target->rows = line + 1;
        if (kept)
            target->keptRows = line / down + 1;
    }
    jpeg_finish_decompress(&d.m_info);
}

class JpegPicture final : public Picture
{
public:
    void load(const std::shared_ptr<const PictureSource> &source) override
    {
        if (source->size() > 0) {
            Decompressor d(*source);
            HeaderResult header;
            readHeader(d, source->size(), &header);
            if (d.m_source.readFailed)
                cutShort();
            if (header.errorCode != 0)
                throw Error(jpegError(header.errorCode));
            m_size = QSize(header.width, header.height);
            m_heldRows = header.heldRows;
        }
        // The image is decoded from the file at the first draw; only the open file is kept.
        m_source = source;
    }

    QSize size() const override { return m_size; }

    QString draw(QPainter &painter, const QRect &target) override
    {
        QString error;
        if (!m_decoded) {
            m_decoded = true;
            error = decodeFor(painter, target);
        }
        m_scaled.draw(painter, m_image, m_covers, m_size, target);
        return error;
    }

private:
    // Decodes the rows the data can hold, at the smallest scale that covers the rectangle.
    QString decodeFor(QPainter &painter, const QRect &target)
    {
        const qreal ratio =
            painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
        const std::shared_ptr<const PictureSource> source = std::move(m_source);
        if (!source)
            return {};
        const qint64 heightAt =
            m_heldRows < m_size.height() ? frameHeightAt(*source, m_size.height()) : -1;
        const int decodedHeight = heightAt >= 0 ? m_heldRows : m_size.height();

        std::vector<JSAMPLE> scratchRow;
        DecodeTarget into;
        into.wantedWidth = qCeil(target.width() * ratio);
        into.wantedHeight = m_size.height() > 0
                                ? qCeil(target.height() * ratio * decodedHeight / m_size.height())
                                : 0;
        into.image = &m_image;
        into.scratchRow = &scratchRow;
        bool readFailed = false;
        {
            Decompressor d(*source, heightAt, m_heldRows);
            decode(d, &into);
            readFailed = d.m_source.readFailed;
        }
        if (into.keptRows < m_image.height()) {
            m_image =
                into.keptRows > 0 ? m_image.copy(0, 0, m_image.width(), into.keptRows) : QImage();
        }
        if (into.outputHeight > 0)
            m_covers =
                QRectF(0, 0, m_size.width(), qreal(decodedHeight) * into.rows / into.outputHeight);
        if (into.errorCode != 0)
            return jpegError(into.errorCode);
        return readFailed ? QStringLiteral("Stream read error") : QString();
    }

    std::shared_ptr<const PictureSource> m_source;
    QSize m_size;
    int m_heldRows = 0;
    QImage m_image;
    QRectF m_covers;
    bool m_decoded = false;
    ScaledImage m_scaled;
};

} // namespace

std::unique_ptr<Picture> makeJpegPicture()
{
    return std::make_unique<JpegPicture>();
}

} // namespace platform
