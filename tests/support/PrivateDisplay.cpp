#include "support/PrivateDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

extern char** environ;

namespace quarnet_test
{

namespace
{

// The few Xlib calls the tests ask the server with, from the library JUCE
// loads itself (the test suites do not link it).
struct Xlib
{
    Xlib()
    {
        void* x11 = ::dlopen("libX11.so.6", RTLD_NOW);
        if (x11 == nullptr)
            return;
        openDisplay = reinterpret_cast<decltype(openDisplay)>(::dlsym(x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype(closeDisplay)>(::dlsym(x11, "XCloseDisplay"));
        queryPointer = reinterpret_cast<decltype(queryPointer)>(::dlsym(x11, "XQueryPointer"));
        getWindowAttributes = reinterpret_cast<decltype(getWindowAttributes)>(::dlsym(x11, "XGetWindowAttributes"));
        getInputFocus = reinterpret_cast<decltype(getInputFocus)>(::dlsym(x11, "XGetInputFocus"));
        internAtom = reinterpret_cast<decltype(internAtom)>(::dlsym(x11, "XInternAtom"));
        sendEvent = reinterpret_cast<decltype(sendEvent)>(::dlsym(x11, "XSendEvent"));
        flush = reinterpret_cast<decltype(flush)>(::dlsym(x11, "XFlush"));
        translateCoordinates = reinterpret_cast<decltype(translateCoordinates)>(::dlsym(x11, "XTranslateCoordinates"));
        warpPointer = reinterpret_cast<decltype(warpPointer)>(::dlsym(x11, "XWarpPointer"));
        sync = reinterpret_cast<decltype(sync)>(::dlsym(x11, "XSync"));
        // Which client made a window: its id's bits above the server's
        // resource mask, read from the connection's set-up (through XCB,
        // below the Xlib connection).
        void* x11xcb = ::dlopen("libX11-xcb.so.1", RTLD_NOW);
        void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW);
        if (x11xcb != nullptr && xcb != nullptr)
        {
            xcbConnection = reinterpret_cast<decltype(xcbConnection)>(::dlsym(x11xcb, "XGetXCBConnection"));
            xcbSetup = reinterpret_cast<decltype(xcbSetup)>(::dlsym(xcb, "xcb_get_setup"));
        }
    }

    Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    Bool (*queryPointer)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned int*) = nullptr;
    Status (*getWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
    int (*getInputFocus)(Display*, Window*, int*) = nullptr;
    Atom (*internAtom)(Display*, const char*, Bool) = nullptr;
    Status (*sendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*flush)(Display*) = nullptr;
    Bool (*translateCoordinates)(Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
    int (*warpPointer)(Display*, Window, Window, int, int, unsigned int, unsigned int, int, int) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    xcb_connection_t* (*xcbConnection)(Display*) = nullptr;
    const xcb_setup_t* (*xcbSetup)(xcb_connection_t*) = nullptr;
};

// The test process's own connection to its display, opened at the first
// question and closed with the server: one for each question would keep the
// server as busy as the windows it serves, on a loaded machine.
class Connection
{
public:
    static Connection& get()
    {
        static Connection connection;
        return connection;
    }

    // Null when the display cannot be reached.
    Display* open()
    {
        if (display == nullptr && x.openDisplay != nullptr && x.closeDisplay != nullptr && x.queryPointer != nullptr &&
            x.getWindowAttributes != nullptr && x.getInputFocus != nullptr && x.internAtom != nullptr &&
            x.sendEvent != nullptr && x.flush != nullptr && x.translateCoordinates != nullptr &&
            x.xcbConnection != nullptr && x.xcbSetup != nullptr && x.warpPointer != nullptr && x.sync != nullptr)
            display = x.openDisplay(nullptr);
        return display;
    }

    // The bits of a window id that name the client that made it.
    unsigned long clientOf(unsigned long window)
    {
        Display* const d = open();
        return d != nullptr ? window & ~static_cast<unsigned long>(x.xcbSetup(x.xcbConnection(d))->resource_id_mask)
                            : 0ul;
    }
    void close()
    {
        if (display != nullptr)
            x.closeDisplay(display);
        display = nullptr;
    }

    const Xlib x;

private:
    Display* display = nullptr;
};

} // namespace

bool PrivateDisplay::start()
{
    int ends[2];
    if (::pipe(ends) != 0)
        return false;
    const std::string fd = std::to_string(ends[1]);
    const char* const size = std::getenv("QUARNET_TEST_SCREEN");
    const std::string screen = std::string(size != nullptr && *size != 0 ? size : "1920x1080") + "x24";
    // No GLX: nothing here draws with OpenGL, and setting it up took most
    // of the server's start, which every test process of the suites pays.
    const char* const arguments[] = {"Xvfb",         "-displayfd", fd.c_str(),  "-screen", "0",   screen.c_str(),
                                     "-nolisten",    "tcp",        "-extension", "GLX",     nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0)
    {
        ::close(ends[0]);
        std::fprintf(stderr, "Xvfb could not be started (scripts/install-deps.sh installs it)\n");
        pid = -1;
        return false;
    }

    // The server writes its display number once it accepts connections (on
    // a loaded machine that may take many seconds).
    std::string number;
    pollfd readable{ends[0], POLLIN, 0};
    while (::poll(&readable, 1, 60000) > 0)
    {
        char c;
        if (::read(ends[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close(ends[0]);
    if (number.empty())
    {
        std::fprintf(stderr, "Xvfb gave no display number\n");
        return false;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

void PrivateDisplay::startOrFail()
{
    if (start())
        return;
    std::fprintf(stderr, "No private X server for this test process: no test of it can run\n");
    std::exit(1);
}

void PrivateDisplay::ignoreClientErrors()
{
    // Xlib keeps one handler per process; it is set in the library JUCE
    // loads itself, which stays loaded from here on.
    using Handler = int (*)(void*, void*);
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW);
    if (x11 == nullptr)
        return;
    if (auto* setHandler = reinterpret_cast<Handler (*)(Handler)>(::dlsym(x11, "XSetErrorHandler")))
        setHandler([](void*, void*) { return 0; });
}

PrivateDisplay::UnderPointer PrivateDisplay::underPointer()
{
    UnderPointer found;
    Connection& connection = Connection::get();
    Display* const display = connection.open();
    if (display == nullptr)
        return found;
    // From the root down, each time into the child the pointer is in; the
    // server answers with mapped windows only.
    Window window = DefaultRootWindow(display);
    for (;;)
    {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int buttons = 0;
        if (!connection.x.queryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &buttons))
            return {};
        found.buttons = (buttons >> 8) & 0x1fu;
        if (found.topLevel != 0 && window == found.topLevel)
        {
            found.x = x;
            found.y = y;
        }
        if (child == 0)
            break;
        if (found.topLevel == 0)
            found.topLevel = child;
        found.deepest = child;
        window = child;
    }
    XWindowAttributes top, deepest;
    Window unused = 0;
    if (found.topLevel != 0 && connection.x.getWindowAttributes(display, found.topLevel, &top) != 0 &&
        connection.x.getWindowAttributes(display, found.deepest, &deepest) != 0 &&
        connection.x.translateCoordinates(display, found.deepest, found.topLevel, 0, 0, &found.deepestX,
                                          &found.deepestY, &unused))
    {
        found.topLevelWidth = top.width;
        found.topLevelHeight = top.height;
        found.deepestWidth = deepest.width;
        found.deepestHeight = deepest.height;
        found.deepestOfAnotherClient = connection.clientOf(found.deepest) != connection.clientOf(found.topLevel);
    }
    return found;
}

bool PrivateDisplay::isViewable(unsigned long window)
{
    Connection& connection = Connection::get();
    Display* const display = connection.open();
    XWindowAttributes attributes;
    return display != nullptr && connection.x.getWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

unsigned long PrivateDisplay::inputFocus()
{
    Connection& connection = Connection::get();
    Display* const display = connection.open();
    Window focus = 0;
    int revertTo = 0;
    if (display != nullptr)
        connection.x.getInputFocus(display, &focus, &revertTo);
    return focus;
}

bool PrivateDisplay::movePointerTo(int x, int y)
{
    Connection& connection = Connection::get();
    Display* const display = connection.open();
    if (display == nullptr)
        return false;
    connection.x.warpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    // Carried out once the server has answered.
    connection.x.sync(display, False);
    return true;
}

void PrivateDisplay::wake(unsigned long window)
{
    Connection& connection = Connection::get();
    Display* const display = connection.open();
    // 1 is the focus that follows the pointer, no window.
    if (display == nullptr || window <= 1)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = connection.x.internAtom(display, "QUARNET_TEST_WAKE", False);
    event.xclient.format = 32;
    connection.x.sendEvent(display, window, False, NoEventMask, &event);
    connection.x.flush(display);
}

void PrivateDisplay::stop()
{
    if (pid <= 0)
        return;
    Connection::get().close();
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

} // namespace quarnet_test
