#include "platform/picture/picture.h"

#include "platform/picture/kind.h"
#include "platform/picture/reading.h"
#include "platform/system/error.h"
#include "platform/system/files.h"
#include "platform/system/text.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace platform {

namespace {

enum class Kind
{
    None,
    Bitmap,
    Icon,
    Jpeg,
    Metafile,
    Gif
};

// Only a to z change: the names come from discs written in a single-byte code page, where no
// other letter upper-cases into the Latin letters the kinds are spelled with.
QString upperCasedExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || name.indexOf(QLatin1Char('/'), dot) >= 0)
        return {};
    return upperAscii(QStringView(name).sliced(dot));
}

Kind kindOf(const QString &name)
{
    const QString extension = upperCasedExtension(name);
    if (extension == QLatin1String(".BMP"))
        return Kind::Bitmap;
    if (extension == QLatin1String(".ICO"))
        return Kind::Icon;
    if (extension == QLatin1String(".JPG") || extension == QLatin1String(".JPEG"))
        return Kind::Jpeg;
    if (extension == QLatin1String(".WMF") || extension == QLatin1String(".EMF"))
        return Kind::Metafile;
    if (extension == QLatin1String(".GIF"))
        return Kind::Gif;
    return Kind::None;
}

std::unique_ptr<Picture> makePicture(Kind kind)
{
    switch (kind) {
    case Kind::Bitmap:
        return makeBitmapPicture();
    case Kind::Icon:
        return makeIconPicture();
    case Kind::Jpeg:
        return makeJpegPicture();
    case Kind::Metafile:
        return makeMetafilePicture();
    case Kind::Gif:
        return makeGifPicture();
    case Kind::None:
        break;
    }
    return nullptr;
}

// The picture file itself, read where the kind asks. Opening does not wait on a pipe or a
// device given a picture's name.
class FileSource final : public PictureSource
{
public:
    explicit FileSource(const QString &path)
    {
        if (const Result<void> opened = m_file.open(path); !opened) {
            throw Error(
                QStringLiteral("Cannot open file \"%1\". %2").arg(fullPath(path), opened.error()));
        }
    }
    qint64 size() const override { return m_file.size(); }
    QByteArray read(qint64 offset, qint64 count) const override
    {
        Result<QByteArray> bytes = m_file.read(offset, count);
        if (!bytes)
            cutShort();
        return std::move(bytes).value();
    }

private:
    FileReader m_file;
};

} // namespace

bool IsPictureFile(const QString &name)
{
    return kindOf(name) != Kind::None;
}

PictureDecision menuPictureDecision(const QString &path, bool exists)
{
    if (!exists || !IsPictureFile(path))
        return PictureDecision::Hide;
    return PictureDecision::Load;
}

PictureDecision editorPictureDecision(const QString &fieldText, const QString &currentFolder,
                                      QString *path)
{
    if (fieldText.isEmpty())
        return PictureDecision::Hide;
    // A typed or stored "\" separates folders, as on the discs these descriptions are made for.
    QString joined =
        currentFolder + QString(fieldText).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool exists = fileExists(joined);
    const bool picture = IsPictureFile(joined);
    if (path != nullptr)
        *path = std::move(joined);
    if (!exists || !picture)
        return PictureDecision::Hide;
    return PictureDecision::Load;
}

namespace {

// The largest size of the picture's proportions that fits the area: the ratio held as a double,
// each side cut toward zero, the longer side of the picture tried against the area first.
QSize proportional(int w, int h, int cw, int ch)
{
    const double r = static_cast<double>(w) / static_cast<double>(h);
    int width = 0;
    int height = 0;
    if (w > h) {
        width = cw;
        height = static_cast<int>(std::trunc(cw / r));
        if (height > ch) {
            height = ch;
            width = static_cast<int>(std::trunc(ch * r));
        }
    } else {
        height = ch;
        width = static_cast<int>(std::trunc(ch * r));
        if (width > cw) {
            width = cw;
            height = static_cast<int>(std::trunc(cw / r));
        }
    }
    return {width, height};
}

// Placed in the middle of the area, halves rounded down.
QRect centred(QSize size, QSize area)
{
    return QRect((area.width() - size.width()) / 2, (area.height() - size.height()) / 2,
                 size.width(), size.height());
}

} // namespace

QRect fitStretched(QSize picture, QSize area)
{
    const int cw = area.width();
    const int ch = area.height();
    const int w = picture.width();
    const int h = picture.height();
    const QSize fitted = (w > 0 && h > 0) ? proportional(w, h, cw, ch) : area;
    return centred(fitted, area);
}

QRect fitShrinkOnly(QSize picture, QSize area)
{
    const int cw = area.width();
    const int ch = area.height();
    const int w = picture.width();
    const int h = picture.height();
    const QSize fitted = (w > cw || h > ch) ? proportional(w, h, cw, ch) : picture;
    return centred(fitted, area);
}

PictureControl::PictureControl(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

PictureControl::~PictureControl() = default;

void PictureControl::setStretch(bool stretch)
{
    m_stretch = stretch;
    update();
}

void PictureControl::loadFromFile(const QString &path)
{
    const Kind kind = kindOf(path);
    if (kind == Kind::None) {
        throw Error(
            QStringLiteral("Unknown picture file extension (%1)").arg(upperCasedExtension(path)));
    }
    const auto source = std::make_shared<const FileSource>(path);
    std::unique_ptr<Picture> picture = makePicture(kind);
    picture->load(source);
    m_picture = std::move(picture);
    update();
}

bool PictureControl::hasPicture() const
{
    return m_picture != nullptr;
}

QRect PictureControl::pictureRect() const
{
    if (!m_picture)
        return {};
    const QSize own = m_picture->size();
    return m_stretch ? fitStretched(own, size()) : fitShrinkOnly(own, size());
}

void PictureControl::setDrawErrorHandler(std::function<void(const QString &)> handler)
{
    m_drawErrorHandler = std::move(handler);
}

QImage PictureControl::beneath(const QRect &rect) const
{
    // The control paints no background of its own: what shows beneath it is the background of
    // the nearest widget that fills its own, a window always doing so.
    const QWidget *filled = this;
    while (filled->parentWidget() != nullptr && !filled->isWindow() &&
           (filled == this || !filled->autoFillBackground()))
        filled = filled->parentWidget();
    const qreal ratio = devicePixelRatioF();
    QImage image(
        QSize(qMax(1, qRound(rect.width() * ratio)), qMax(1, qRound(rect.height() * ratio))),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setBrushOrigin(-QPointF(mapTo(filled, rect.topLeft())));
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(rect.size())),
                         filled->palette().brush(filled->backgroundRole()));
    }
    image.setDevicePixelRatio(1);
    return image;
}

void PictureControl::paintEvent(QPaintEvent *)
{
    if (!m_picture)
        return;
    const QRect rect = pictureRect();
    QString error;
    if (m_picture->drawsOverBeneath() && !rect.isEmpty()) {
        const QImage under = beneath(rect);
        QPainter painter(this);
        error = m_picture->drawOver(painter, rect, under);
    } else {
        QPainter painter(this);
        error = m_picture->draw(painter, rect);
    }
    if (error.isEmpty())
        return;
    // Reported after the paint: a message box opened from inside a paint would repaint this
    // control while it is still painting.
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            if (m_drawErrorHandler)
                m_drawErrorHandler(error);
        },
        Qt::QueuedConnection);
}

} // namespace platform
