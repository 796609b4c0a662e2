#pragma once

#include <QFont>
#include <QtGlobal>

#include <thread>

namespace platform {

// The windows' layouts are drawn for Liberation Sans 11 pixels high; headings and links take
// other sizes of the same font.
inline constexpr int kWindowFontPixels = 11;
QFont windowFont(int pixels = kWindowFontPixels, bool bold = false);

// Reads the system's font configuration on a thread of its own. Reading it is the largest part
// of the first text a window lays out, and nothing of it needs the display: made before the
// application object, the reader does that work while the application connects to the display
// and loads its plugins. wait() returns once the configuration is read, and must be called before
// the first window is made; the destructor waits too. Fonts resolve exactly as without it.
class FontConfigurationReader
{
public:
    FontConfigurationReader();
    ~FontConfigurationReader();
    Q_DISABLE_COPY_MOVE(FontConfigurationReader)

    void wait();

private:
    std::thread m_thread;
};

// While it lives, the application's font is the one a window being made gives all its controls;
// the desktop's font is the application's again at its end. Text controls lay out their empty
// text as they are made, before the window's font reaches them: with the desktop's font that
// first layout would look the desktop's font up, with its fallback fonts, only for the window to
// drop it. It ends before the window shows anything, so no box and no window ever shows the
// borrowed font.
class ApplicationFontWhileMaking
{
public:
    explicit ApplicationFontWhileMaking(const QFont &windowFont);
    ~ApplicationFontWhileMaking();
    Q_DISABLE_COPY_MOVE(ApplicationFontWhileMaking)

private:
    QFont m_desktopFont;
};

} // namespace platform
