#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace platform {

class Picture;

// True when the extension (from the last "." that stands after every "/") upper-cased equals
// ".BMP", ".ICO", ".JPG", ".JPEG", ".WMF", ".EMF" or ".GIF" exactly.
bool IsPictureFile(const QString &name);

enum class PictureDecision
{
    Hide,
    Load
};

// The menu's decision: path and existence given by the caller.
PictureDecision menuPictureDecision(const QString &path, bool exists);

// The editor's decision: empty field first (file system untouched), then existence of
// currentFolder + fieldText (a folder does not count), then the kind. *path gets the joined path.
PictureDecision editorPictureDecision(const QString &fieldText, const QString &currentFolder,
                                      QString *path);

// Placement of a picture in an area, centred and keeping its proportions: the ratio is a double,
// sizes are truncated and the offsets are integer halves.
QRect fitStretched(QSize picture, QSize area);  // grows or shrinks to the area
QRect fitShrinkOnly(QSize picture, QSize area); // only shrinks; a smaller picture keeps its size

// Holds at most one picture and paints it into the fitted rectangle; nothing outside it is
// painted, so the parent's background shows. Shown or hidden through QWidget's visibility;
// hiding keeps the picture, and only a successful load replaces it.
class PictureControl : public QWidget
{
    Q_OBJECT
public:
    explicit PictureControl(QWidget *parent = nullptr);
    ~PictureControl() override;

    void setStretch(bool stretch);
    bool stretch() const { return m_stretch; }

    // Reads and checks the file by its upper-cased extension, no more of it than the kind needs
    // to show or refuse it; throws platform::Error with the kind's message and keeps the held
    // picture on failure. Does not change visibility.
    void loadFromFile(const QString &path);
    bool hasPicture() const;
    // The rectangle the held picture is painted into; empty without a picture.
    QRect pictureRect() const;

    // Called with an error found when the held picture was first drawn: once per picture, after
    // the paint has finished (queued), never from inside it.
    void setDrawErrorHandler(std::function<void(const QString &)> handler);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The rectangle as the area shows it without the picture, in device pixels.
    QImage beneath(const QRect &rect) const;

    std::unique_ptr<Picture> m_picture;
    std::function<void(const QString &)> m_drawErrorHandler;
    bool m_stretch = false;
};

} // namespace platform
