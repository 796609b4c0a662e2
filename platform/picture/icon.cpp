#include "platform/picture/kind.h"
#include "platform/picture/raster.h"
#include "platform/picture/reading.h"
#include "platform/system/error.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <cstdlib>

namespace platform {

namespace {

// The system's icon size: the image chosen for it is drawn at this size.
constexpr int iconSize = 32;
constexpr qint64 headerSize = 6;
constexpr qint64 entrySize = 16;

const QString invalidIcon = QStringLiteral("Icon image is not valid");

// How much of the image at offset Qt's icon reader reads (at least; fewer where the file ends):
// a compressed image to the end of its last chunk, as far as the directory gives it room;
// a bitmap as far as the sizes in its header and in the directory entry reach.
qint64 imageBytes(const PictureSource &file, qint64 offset, qint64 length, const char *entry)
{
    const qint64 room = file.size() - offset;
    const QByteArray head = file.read(offset, 40);
    if (head.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"))) {
        qint64 at = 8;
        while (at < length) {
            const QByteArray chunk = file.read(offset + at, 8);
            if (chunk.size() < 8)
                break;
            bool named = true;
            for (int i = 4; i < 8; ++i)
                named = named && QChar::isLetter(static_cast<uchar>(chunk[i]));
            if (!named) {
                at += 8; // as far as the decoder reads before it refuses the chunk
                break;
            }
            at += 12 + qint64(qFromBigEndian<quint32>(chunk.constData()));
            if (chunk.mid(4, 4) == QByteArrayLiteral("IEND"))
                break;
        }
        return qMin(at, length);
    }
    if (head.size() < 40)
        return head.size();
    const quint32 headerSize = qFromLittleEndian<quint32>(head.constData());
    const qint32 headerWidth = qFromLittleEndian<qint32>(head.constData() + 4);
    const qint32 headerHeight = qFromLittleEndian<qint32>(head.constData() + 8);
    const quint32 used = qFromLittleEndian<quint32>(head.constData() + 32);
    const double width =
        static_cast<quint8>(entry[0]) != 0 ? static_cast<quint8>(entry[0]) : qMax(0, headerWidth);
    const double height = static_cast<quint8>(entry[1]) != 0 ? static_cast<quint8>(entry[1])
                                                             : qMax(0, headerHeight / 2);
    // Every depth's rows, and the mask's, with room for their padding; every colour, and any
    // header longer than the usual one.
    const double row = width * 4 + 8 + width / 8 + 4;
    const double need =
        40 + qMax(0.0, double(headerSize) - 40) + qMin<double>(used, 256) * 4 + 1024 + height * row;
    return need >= double(room) ? room : static_cast<qint64>(need);
}

struct KeptIcon
{
    QByteArray bytes; // the header and directory, the chosen image behind them
    int index = 0;    // of the chosen image
};

// The header, the directory and the image Qt's reader reads of the directory entry nearest to
// the system's icon size, the one with more colours among equals. Throws the message.
KeptIcon keptIcon(const PictureSource &file, quint16 count)
{
    if (count == 0)
        throw Error(invalidIcon);
    const qint64 directorySize = headerSize + count * entrySize;
    if (file.size() < directorySize)
        cutShort();
    QByteArray directory = file.read(0, directorySize);
    if (directory.size() < directorySize)
        cutShort();

    int best = -1;
    int bestDistance = 0;
    int bestBits = 0;
    for (int i = 0; i < count; ++i) {
        const char *entry = directory.constData() + headerSize + i * entrySize;
        const int width = static_cast<quint8>(entry[0]) == 0 ? 256 : static_cast<quint8>(entry[0]);
        const int height = static_cast<quint8>(entry[1]) == 0 ? 256 : static_cast<quint8>(entry[1]);
        const int colours = static_cast<quint8>(entry[2]);
        int bits = qFromLittleEndian<quint16>(entry + 6);
        if (bits == 0)
            bits = colours == 0 ? 8 : (colours <= 2 ? 1 : (colours <= 16 ? 4 : 8));
        const int distance = std::abs(width - iconSize) + std::abs(height - iconSize);
        if (best < 0 || distance < bestDistance || (distance == bestDistance && bits > bestBits)) {
            best = i;
            bestDistance = distance;
            bestBits = bits;
        }
    }
    char *entry = directory.data() + headerSize + best * entrySize;
    const quint32 length = qFromLittleEndian<quint32>(entry + 8);
    const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
    if (offset > quint64(file.size()) || length > quint64(file.size()) - offset)
        cutShort();
    const QByteArray image = file.read(offset, imageBytes(file, offset, length, entry));
    // The image now stands right behind the directory.
    qToLittleEndian<quint32>(static_cast<quint32>(directorySize), entry + 12);
    return {directory + image, best};
}

// The image for the system's icon size, scaled to that size when it differs. Throws the message.
QImage readIconImage(const KeptIcon &kept)
{
    QBuffer buffer;
    buffer.setData(kept.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    if (!reader.jumpToImage(kept.index))
        throw Error(invalidIcon);
    QImage image = withFullColourTable(reader.read());
    if (image.isNull())
        throw Error(invalidIcon);
    if (image.size() != QSize(iconSize, iconSize)) {
        image = image.scaled(iconSize, iconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

class IconPicture final : public Picture
{
public:
    void load(const std::shared_ptr<const PictureSource> &source) override
    {
        const QByteArray header = source->read(0, headerSize);
        if (header.size() < headerSize)
            cutShort();
        const quint16 reserved = qFromLittleEndian<quint16>(header.constData());
        const quint16 type = qFromLittleEndian<quint16>(header.constData() + 2);
        if (reserved != 0 || type != 1)
            throw Error(invalidIcon);
        // Only what the decoder reads is kept for the first draw, which reports what is wrong.
        try {
            m_kept = keptIcon(*source, qFromLittleEndian<quint16>(header.constData() + 4));
        } catch (const Error &failure) {
            m_error = failure.message();
        }
    }

    QSize size() const override { return {iconSize, iconSize}; }

    QString draw(QPainter &painter, const QRect &target) override
    {
        QString error;
        if (!m_read) {
            m_read = true;
            error = m_error;
            if (error.isEmpty()) {
                try {
                    m_image = readIconImage(m_kept);
                } catch (const Error &failure) {
                    error = failure.message();
                }
            }
            m_kept = {};
        }
        // Not scaled: an icon keeps its own size, from the rectangle's top-left corner.
        if (!m_image.isNull())
            painter.drawImage(target.topLeft(), m_image);
        return error;
    }

private:
    KeptIcon m_kept;
    QString m_error;
    QImage m_image;
    bool m_read = false;
};

} // namespace

std::unique_ptr<Picture> makeIconPicture()
{
    return std::make_unique<IconPicture>();
}

} // namespace platform
