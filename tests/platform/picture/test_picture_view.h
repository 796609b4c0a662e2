#pragma once

// A picture area as the windows build it: the control inside a frame whose own background
// shows wherever the control paints nothing; and a file shown in it as a test looks at it.

#include "platform/picture/picture.h"
#include "platform/system/error.h"
#include "support/testdisc.h"

#include <QCoreApplication>

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace picturefixtures {

inline const QColor frameColour(255, 0, 255);

struct PictureArea
{
    PictureArea(QSize size, bool stretch)
    {
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, frameColour);
        frame->setPalette(palette);
        frame->resize(size);
        control = new platform::PictureControl(frame.get());
        control->setGeometry(0, 0, size.width(), size.height());
        control->setStretch(stretch);
        control->setDrawErrorHandler([this](const QString &error) { errors.push_back(error); });
    }

    static PictureArea menu() { return PictureArea(QSize(237, 162), true); }
    static PictureArea editor() { return PictureArea(QSize(271, 186), false); }

    QImage shot() const { return frame->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    std::unique_ptr<QWidget> frame = std::make_unique<QWidget>();
    platform::PictureControl *control = nullptr; // owned by frame
    std::vector<QString> errors;
};

inline bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

struct Loaded
{
    QString error;
    QImage shot;
    std::vector<QString> drawErrors;
};

// Loads the bytes as a file of that name into the menu's area and paints it once.
inline Loaded show(const QString &name, const QByteArray &bytes, bool menu = true)
{
    testsupport::TestDisc disc;
    const QString path = disc.file(name, bytes);
    PictureArea area = menu ? PictureArea::menu() : PictureArea::editor();
    Loaded result;
    try {
        area.control->loadFromFile(path);
    } catch (const platform::Error &error) {
        result.error = error.message();
        return result;
    }
    result.shot = area.shot();
    QCoreApplication::sendPostedEvents();
    result.drawErrors = area.errors;
    return result;
}

inline QString loadError(const QString &name, const QByteArray &bytes)
{
    return show(name, bytes).error;
}

// The menu's rectangle for a 100 x 50 picture is (0, 22, 237, 118).
inline void expectWideRectangleIn(const QImage &shot, QColor colour)
{
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(near(shot.pixelColor(118, 80), colour))
        << shot.pixelColor(118, 80).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(3, 25), colour))
        << shot.pixelColor(3, 25).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(233, 136), colour));
    EXPECT_EQ(shot.pixelColor(118, 20), frameColour);
    EXPECT_EQ(shot.pixelColor(118, 141), frameColour);
}

inline const QString readError = QStringLiteral("Stream read error");

} // namespace picturefixtures
