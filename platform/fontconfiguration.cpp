#include "fontconfiguration.h"

extern "C" {
#include <fontconfig/fontconfig.h>
}

namespace platform {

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

} // namespace platform
