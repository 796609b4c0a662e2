#include "kind.h"
#include "platform/error.h"

#include <QPaintDevice>
#include <QPainter>
#include <QtMath>

#include <csetjmp>
#include <cstdio>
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

// A source over the bytes read at loading. At their end it supplies an end-of-image marker, as
// libjpeg's own file source does, so a file cut short is decoded as far as it goes.
struct MemorySource
{
    jpeg_source_mgr pub;
    const JOCTET *data;
    size_t size;
    bool given;
};

const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};

extern "C" void initSource(j_decompress_ptr) {}

extern "C" boolean fillInput(j_decompress_ptr cinfo)
{
    auto *source = reinterpret_cast<MemorySource *>(cinfo->src);
    if (!source->given) {
        source->given = true;
        if (source->size == 0)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        source->pub.next_input_byte = source->data;
        source->pub.bytes_in_buffer = source->size;
        return TRUE;
    }
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->pub.next_input_byte = endOfImage;
    source->pub.bytes_in_buffer = sizeof endOfImage;
    return TRUE;
}

extern "C" void skipInput(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr *source = cinfo->src;
    if (static_cast<size_t>(count) > source->bytes_in_buffer) {
        // Skipping past the end: the next read supplies the end marker.
        source->next_input_byte += source->bytes_in_buffer;
        source->bytes_in_buffer = 0;
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

extern "C" void termSource(j_decompress_ptr) {}

// Memory libjpeg may use for its own buffers (a progressive image keeps all its coefficients).
constexpr long maxDecoderMemory = 512L * 1024 * 1024;

class Decompressor
{
public:
    explicit Decompressor(const QByteArray &bytes)
    {
        m_info.err = jpeg_std_error(&m_errors.pub);
        m_errors.pub.error_exit = jumpOnError;
        m_errors.pub.emit_message = ignoreMessage;
        m_errors.pub.output_message = printNothing;
        m_source.data = reinterpret_cast<const JOCTET *>(bytes.constData());
        m_source.size = static_cast<size_t>(bytes.size());
        m_source.given = false;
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
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    jpeg_decompress_struct m_info{};
    ErrorManager m_errors{};
    MemorySource m_source{};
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

// Everything between setjmp and a possible longjmp works on memory reached through pointers and
// creates no object with a destructor, so the jump skips nothing that needs cleaning up.
void readHeader(Decompressor &d, HeaderResult *result)
{
    if (setjmp(d.m_errors.jump) != 0) {
        result->errorCode = d.m_errors.pub.msg_code;
        return;
    }
    startDecompressor(d);
    result->width = static_cast<int>(d.m_info.image_width);
    result->height = static_cast<int>(d.m_info.image_height);
}

struct DecodeTarget
{
    int wantedWidth = 0;
    int wantedHeight = 0;
    QImage *image = nullptr;
    int rows = 0;
    int errorCode = 0;
    std::vector<JSAMPLE> *cmykRow = nullptr;
};

void convertCmykRow(const JSAMPLE *in, QRgb *out, int width, bool adobe)
{
    for (int x = 0; x < width; ++x, in += 4) {
        // Adobe writes CMYK inverted; others as plain ink amounts.
        const int c = adobe ? in[0] : 255 - in[0];
        const int m = adobe ? in[1] : 255 - in[1];
        const int y = adobe ? in[2] : 255 - in[2];
        const int k = adobe ? in[3] : 255 - in[3];
        out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// libjpeg writes the pixels straight into the kept image, in its 32-bit layout.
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
    *target->image = QImage(width, height, QImage::Format_RGB32);
    if (target->image->isNull())
        ERREXIT(&d.m_info, JERR_OUT_OF_MEMORY);
    if (cmyk)
        target->cmykRow->resize(static_cast<size_t>(width) * 4);
    const bool adobe = d.m_info.saw_Adobe_marker != 0;
    while (d.m_info.output_scanline < d.m_info.output_height) {
        const int line = static_cast<int>(d.m_info.output_scanline);
        JSAMPROW row = cmyk ? target->cmykRow->data() : target->image->scanLine(line);
        if (jpeg_read_scanlines(&d.m_info, &row, 1) != 1)
            break;
        if (cmyk)
            convertCmykRow(row, reinterpret_cast<QRgb *>(target->image->scanLine(line)), width,
                           adobe);
        target->rows = line + 1;
    }
    jpeg_finish_decompress(&d.m_info);
}

class JpegPicture final : public Picture
{
public:
    void load(const QByteArray &bytes) override
    {
        if (!bytes.isEmpty()) {
            Decompressor d(bytes);
            HeaderResult header;
            readHeader(d, &header);
            if (header.errorCode != 0)
                throw Error(jpegError(header.errorCode));
            if (pictureTooLarge(header.width, header.height))
                throw Error(jpegError(JERR_IMAGE_TOO_BIG));
            m_size = QSize(header.width, header.height);
        }
        m_bytes = bytes;
    }

    QSize size() const override { return m_size; }

    QString draw(QPainter &painter, const QRect &target) override
    {
        QString error;
        if (!m_decoded) {
            m_decoded = true;
            const qreal ratio =
                painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
            std::vector<JSAMPLE> cmykRow;
            DecodeTarget into;
            into.wantedWidth = qCeil(target.width() * ratio);
            into.wantedHeight = qCeil(target.height() * ratio);
            into.image = &m_image;
            into.cmykRow = &cmykRow;
            {
                Decompressor d(m_bytes);
                decode(d, &into);
            }
            m_rows = into.rows;
            if (into.errorCode != 0)
                error = jpegError(into.errorCode);
            m_bytes = QByteArray();
        }
        m_scaled.draw(painter, m_image, target, m_rows);
        return error;
    }

private:
    QByteArray m_bytes;
    QSize m_size;
    QImage m_image;
    int m_rows = 0;
    bool m_decoded = false;
    ScaledImage m_scaled;
};

} // namespace

std::unique_ptr<Picture> makeJpegPicture()
{
    return std::make_unique<JpegPicture>();
}

} // namespace platform
