// Start-up of the menu and of the editor under an X server (Xvfb), each beside an empty Qt
// Widgets window built the same way, interleaved. Every start is timed from just before the
// program is executed to
//   Mapped:  the program's main window mapped (the wait window and error boxes are dialogs and
//            do not count), or
//   Painted: the last paint of the main window, once nothing has been drawn into it for 300 ms.
// The menu starts on a copy of the sample disc, with its wait window; any other window before
// its main window (an error box) fails the benchmark. Every program gets the same fresh home
// folder with a desktop of a few folders. DISPLAY must name the X server.
#include "comparison.h"
#include "process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kQuiet = std::chrono::milliseconds(300);
constexpr auto kTimeout = std::chrono::seconds(20);

[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "bench_startup: %s\n", message.c_str());
    std::exit(1);
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

enum class Until
{
    Mapped,
    Painted
};

// Our connection to the X server: told of every top-level window created and mapped, and of
// every paint into those windows (DAMAGE extension).
class Display
{
public:
    Display()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection) != 0)
            fail("cannot connect to the X server named by DISPLAY");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const xcb_query_extension_reply_t *damage =
            xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (damage == nullptr || damage->present == 0)
            fail("the X server has no DAMAGE extension");
        m_damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(m_connection,
                                            xcb_damage_query_version(m_connection, 1, 1), nullptr));
        m_windowType = atom("_NET_WM_WINDOW_TYPE");
        m_normalType = atom("_NET_WM_WINDOW_TYPE_NORMAL");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~Display() { xcb_disconnect(m_connection); }
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // Starts the program and returns the seconds from its start to `until`, then ends it.
    // `dialogs` is how many dialog windows it shows before its main window.
    double start(const bench::Child &program, Until until, int dialogs)
    {
        drain();
        const Clock::time_point started = Clock::now();
        const pid_t process = bench::start(program);
        xcb_window_t main = XCB_NONE;
        int dialogsSeen = 0;
        double result = 0;
        Clock::time_point lastActivity = started;
        while (true) {
            const Clock::time_point now = Clock::now();
            if (main != XCB_NONE && (until == Until::Mapped || now - lastActivity >= kQuiet))
                break;
            if (now - started > kTimeout)
                fail(program.arguments[0] + " showed no main window");
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&descriptor, 1, 10);
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const std::unique_ptr<xcb_generic_event_t, decltype(&free)> owned(event, &free);
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                    if (created->parent == m_root && created->override_redirect == 0)
                        xcb_damage_create(m_connection, xcb_generate_id(m_connection),
                                          created->window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
                } else if (type == XCB_MAP_NOTIFY && main == XCB_NONE) {
                    const auto *mapped = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    if (mapped->override_redirect != 0)
                        continue;
                    if (!isNormalWindow(mapped->window)) {
                        ++dialogsSeen;
                        continue;
                    }
                    main = mapped->window;
                    result = secondsSince(started);
                    lastActivity = Clock::now();
                } else if (type == m_damageNotify) {
                    const auto *damage = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                    if (damage->drawable == main && main != XCB_NONE) {
                        result = secondsSince(started);
                        lastActivity = Clock::now();
                    }
                }
            }
            xcb_flush(m_connection);
            if (xcb_connection_has_error(m_connection) != 0)
                fail("lost the X server");
        }
        kill(process, SIGTERM);
        int status = 0;
        waitpid(process, &status, 0);
        if (dialogsSeen != dialogs)
            fail(program.arguments[0] + " showed " + std::to_string(dialogsSeen) +
                 " dialogs before its main window instead of " + std::to_string(dialogs) +
                 " (an error box?)");
        return result;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(
                m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr),
            &free);
        if (!reply)
            fail("cannot intern an atom");
        return reply->atom;
    }

    // A window without a type is a normal one; dialogs (the wait window, message boxes) are not.
    // The first type is the one meant: Qt lists "normal" after the others as a fallback. A window
    // already gone when asked (the wait window lives for a moment) is no main window either.
    bool isNormalWindow(xcb_window_t window)
    {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
            xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, window, m_windowType, XCB_ATOM_ATOM, 0, 32),
                nullptr),
            &free);
        if (!reply)
            return false;
        if (xcb_get_property_value_length(reply.get()) == 0)
            return true;
        return *static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get())) ==
               m_normalType;
    }

    void drain()
    {
        xcb_flush(m_connection);
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            free(event);
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    uint8_t m_damageNotify = 0;
    xcb_atom_t m_windowType = XCB_NONE;
    xcb_atom_t m_normalType = XCB_NONE;
};

// A home folder of our own for every program started, with a desktop of a few folders.
std::vector<std::string> freshEnvironment(const QTemporaryDir &home)
{
    const QString desktop = home.filePath(QStringLiteral("Desktop"));
    for (const char *folder : {"Documents", "Photos", "Programs"})
        QDir().mkpath(desktop + QLatin1Char('/') + QLatin1String(folder));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return bench::environmentWith({"HOME=" + QFile::encodeName(home.path()).toStdString(),
                                   "XDG_RUNTIME_DIR=" + QFile::encodeName(runtime).toStdString(),
                                   "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                   "QT_QPA_PLATFORM"});
}

} // namespace

int main(int argc, char **argv)
{
    static Display display;
    const QTemporaryDir home;
    const std::vector<std::string> environment = freshEnvironment(home);
    const bench::Child menu{{SAMPLE_DISC_MENU}, environment};
    const bench::Child editor{{EDITOR}, environment};
    const bench::Child empty{{EMPTY_WINDOW}, environment};

    for (const auto &[name, until] : {std::pair{std::string("Mapped"), Until::Mapped},
                                      std::pair{std::string("Painted"), Until::Painted}}) {
        const Until u = until;
        bench::compare(
            "Menu" + name, "empty", [menu, u] { return display.start(menu, u, 1); },
            [empty, u] { return display.start(empty, u, 0); }, 3);
        bench::compare(
            "Editor" + name, "empty", [editor, u] { return display.start(editor, u, 0); },
            [empty, u] { return display.start(empty, u, 0); }, 3);
    }
    return bench::runComparisons(argc, argv);
}
