#pragma once

#include <thread>

namespace platform {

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
    FontConfigurationReader(const FontConfigurationReader &) = delete;
    FontConfigurationReader &operator=(const FontConfigurationReader &) = delete;

    void wait();

private:
    std::thread m_thread;
};

} // namespace platform
