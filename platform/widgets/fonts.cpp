#include "platform/widgets/fonts.h"

#include <QApplication>

extern "C" {
#include <fontconfig/fontconfig.h>
}

namespace platform {

QFont windowFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Qt reads the configuration through the same call at its first font, and then finds it loaded.
FontConfigurationReader::FontConfigurationReader() : m_thread([] { FcInit(); }) {}

FontConfigurationReader::~FontConfigurationReader()
{
    wait();
}

void FontConfigurationReader::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

ApplicationFontWhileMaking::ApplicationFontWhileMaking(const QFont &windowFont)
    : m_desktopFont(QApplication::font())
{
    QApplication::setFont(windowFont);
}

ApplicationFontWhileMaking::~ApplicationFontWhileMaking()
{
    QApplication::setFont(m_desktopFont);
}

} // namespace platform
