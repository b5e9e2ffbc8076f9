#pragma once

// A private X server for a test process: Xvfb on a display number the server
// chooses itself, so parallel test processes never collide and no test ever
// lands on a user's display (or, with DISPLAY unset, on whatever server holds
// ":0", where JUCE looks by default). start() sets DISPLAY for the process.

#include <sys/types.h>

namespace quarnet_test
{

class PrivateDisplay
{
public:
    ~PrivateDisplay() { stop(); }

    // False when no server could be started; the reason goes to stderr.
    // The screen is 1920 x 1080 unless the environment names another size
    // (QUARNET_TEST_SCREEN, for example "1366x768").
    bool start();
    void stop();

    // start() for a suite whose tests all need the display: when no server
    // starts, the process ends with a failure. A failed assertion in a
    // global set-up would only mark every test skipped, which CTest counts
    // as no failure, and a fault would go unseen.
    void startOrFail();

    // Makes Xlib ignore protocol errors, as JUCE does in a standalone
    // application only: without it a test process that opens windows ends
    // at the first error a window request meets on a server without a
    // window manager (Xlib's default handler exits).
    static void ignoreClientErrors();

    // What the X server itself shows under the mouse pointer, asked over a
    // connection of the test's own (the windows' owner may not have sent or
    // the server not yet carried out what it asked for): the top-level
    // window there, the deepest mapped window inside it, and the pointer's
    // place in the top-level window (all 0 when no window is there), the
    // mouse buttons held down (bit 0 the first), the sizes of the two
    // windows with the deepest one's place in the top-level one, and whether
    // another X client made the deepest one (a plug-in's view in a host's
    // window is the plug-in's own, below windows of the host's that fill it).
    struct UnderPointer
    {
        unsigned long topLevel = 0;
        unsigned long deepest = 0;
        int x = 0, y = 0;
        unsigned int buttons = 0;
        int topLevelWidth = 0, topLevelHeight = 0;
        int deepestX = 0, deepestY = 0, deepestWidth = 0, deepestHeight = 0;
        bool deepestOfAnotherClient = false;
    };
    static UnderPointer underPointer();

    // Whether the X server shows the window: mapped, and its parents too.
    static bool isViewable(unsigned long window);

    // The window that has the keyboard focus as the X server sees it, where
    // typed keys go (0 for none, 1 while the focus follows the pointer).
    static unsigned long inputFocus();

    // Moves the mouse pointer to a place on the screen (the server keeps it
    // on the screen: a place beyond the bottom-right corner is that corner).
    // False when the display cannot be reached.
    static bool movePointerTo(int x, int y);

    // Sends the window's owner an event that means nothing to it. JUCE 7.0.5
    // may read an event from the server while it waits for its own painting
    // and leave it in its connection's queue until the next event comes in
    // (a user's next mouse move): a test that waits for the effect of input
    // sends this now and then, as that next event.
    static void wake(unsigned long window);

private:
    pid_t pid = -1;
};

} // namespace quarnet_test
