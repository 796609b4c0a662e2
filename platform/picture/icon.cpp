#include "platform/picture/kind.h"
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

// The image of the icon for the system's icon size: the directory entry nearest to it, the one
// with more colours among equals, scaled to that size when it differs. Throws the message.
QImage readIconImage(const QByteArray &bytes)
{
    const quint16 count = qFromLittleEndian<quint16>(bytes.constData() + 4);
    if (count == 0)
        throw Error(invalidIcon);
    if (bytes.size() < headerSize + count * entrySize)
        cutShort();

    int best = -1;
    int bestDistance = 0;
    int bestBits = 0;
    for (int i = 0; i < count; ++i) {
        const char *entry = bytes.constData() + headerSize + i * entrySize;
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
    const char *entry = bytes.constData() + headerSize + best * entrySize;
    const quint32 length = qFromLittleEndian<quint32>(entry + 8);
    const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
    if (offset > quint64(bytes.size()) || length > quint64(bytes.size()) - offset)
        cutShort();

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    if (!reader.jumpToImage(best))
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
    void load(const QByteArray &bytes) override
    {
        if (bytes.size() < headerSize)
            cutShort();
        const quint16 reserved = qFromLittleEndian<quint16>(bytes.constData());
        const quint16 type = qFromLittleEndian<quint16>(bytes.constData() + 2);
        if (reserved != 0 || type != 1)
            throw Error(invalidIcon);
        m_bytes = bytes;
    }

    QSize size() const override { return {iconSize, iconSize}; }

    QString draw(QPainter &painter, const QRect &target) override
    {
        QString error;
        if (!m_read) {
            m_read = true;
            try {
                m_image = readIconImage(m_bytes);
            } catch (const Error &failure) {
                error = failure.message();
            }
            m_bytes.clear();
        }
        // Not scaled: an icon keeps its own size, from the rectangle's top-left corner.
        if (!m_image.isNull())
            painter.drawImage(target.topLeft(), m_image);
        return error;
    }

private:
    QByteArray m_bytes;
    QImage m_image;
    bool m_read = false;
};

} // namespace

std::unique_ptr<Picture> makeIconPicture()
{
    return std::make_unique<IconPicture>();
}

} // namespace platform
