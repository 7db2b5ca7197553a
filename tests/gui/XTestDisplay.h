#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

/** A connection of the test's own to the X server, through which keys and the pointer are
    pressed as a person's would be; usable when the server has the XTest extension. */
class XTestDisplay
{
public:
    XTestDisplay()
    {
        // Without a window manager some window hints name missing atoms, which Xlib would make fatal.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay (nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        usable = display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
    }

    ~XTestDisplay()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display = nullptr;
    bool usable = false;
};

/** Gives the window the server's keyboard focus unless it has it already; keys typed through the
    server go to the window it focuses. */
inline void keepServerFocus (Display* display, Window window)
{
    Window focused = 0;
    int revert = 0;
    XGetInputFocus (display, &focused, &revert);

    if (focused != window)
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
}
