/*
 * Converts a Windows metafile to SVG bytes with libwmf. Player owns the library handle, set up for
 * its SVG device, and MemoryFile owns a growing in-memory FILE that the device writes into.
 * windowsMetafileToSvg opens the bytes, scans them for their bounds and size, points the device at
 * the file and plays the metafile, and any failing step gives an empty array.
 */
#include "kind.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

namespace platform {

namespace {

class Player
{
public:
    Player()
    {
        wmfAPI_Options options{};
        options.function = wmf_svg_function;
        const unsigned long flags =
            WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        // A failed create may still leave a handle; it is destroyed so that get() answers null and
        // the caller gives up.
        if (wmf_api_create(&m_api, flags, &options) != wmf_E_None && m_api != nullptr) {
            wmf_api_destroy(m_api);
            m_api = nullptr;
        }
    }
    ~Player()
    {
        if (m_api != nullptr)
            wmf_api_destroy(m_api);
    }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    wmfAPI *get() const { return m_api; }

private:
    wmfAPI *m_api = nullptr;
};

class MemoryFile
{
public:
    MemoryFile() : m_file(open_memstream(&m_buffer, &m_length)) {}
    ~MemoryFile()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
        std::free(m_buffer);
    }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    FILE *get() const { return m_file; }

    QByteArray take()
    {
        // The buffer and length of a memory stream are settled only once it is closed; m_file is
        // cleared either way so that the destructor does not close it again, while the buffer is
        // still freed there.
        if (m_file == nullptr || std::fclose(m_file) != 0) {
            m_file = nullptr;
            return {};
        }
        m_file = nullptr;
        return QByteArray(m_buffer, static_cast<qsizetype>(m_length));
    }

private:
    char *m_buffer = nullptr;
    size_t m_length = 0;
    FILE *m_file;
};

} // namespace

QByteArray windowsMetafileToSvg(const QByteArray &bytes)
{
    const Player player;
    wmfAPI *api = player.get();
    if (api == nullptr)
        return {};
    // The player reads from the buffer without writing to it but takes a plain pointer.
    QByteArray input = bytes;
    if (wmf_mem_open(api, reinterpret_cast<unsigned char *>(input.data()),
                     static_cast<long>(input.size())) != wmf_E_None)
        return {};
    wmfD_Rect bounds{};
    if (wmf_scan(api, 0, &bounds) != wmf_E_None)
        return {};
    float width = 0;
    float height = 0;
    if (wmf_size(api, &width, &height) != wmf_E_None || !(width > 0) || !(height > 0))
        return {};

    MemoryFile output;
    if (output.get() == nullptr)
        return {};
    wmf_svg_t *device = WMF_SVG_GetData(api);
    device->out = wmf_stream_create(api, output.get());
    if (device->out == nullptr)
        return {};
    device->Description = const_cast<char *>("");
    device->bbox = bounds;
    // Sizes are rounded up and capped at 65535, so a width of 100.2 becomes 101.
    device->width = static_cast<unsigned int>(std::ceil(qMin(width, 65535.0f)));
    device->height = static_cast<unsigned int>(std::ceil(qMin(height, 65535.0f)));
    // The stream's memory belongs to the player and goes with it; its file is ours.
    if (wmf_play(api, 0, &bounds) != wmf_E_None)
        return {};
    return output.take();
}

} // namespace platform
