/*
 * Makes the X atoms that a window manager would otherwise have made, by interning a fixed list of
 * names over a short connection of its own. Without a display it does nothing.
 */
#include "support/WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <initializer_list>

WindowManagerAtoms::WindowManagerAtoms()
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        // The False passed to XInternAtom makes the server create a name it does not know; with
        // True it would only look the name up and return None.
        for (const auto* name : { "WM_STATE", "WM_CHANGE_STATE", "WM_TAKE_FOCUS", "WM_PROTOCOLS", "WM_DELETE_WINDOW",
                                  "_MOTIF_WM_HINTS", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ALLOWED_ACTIONS",
                                  "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE",
                                  "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE", "_NET_WM_WINDOW_TYPE",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_PID",
                                  "_NET_WM_PING", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS",
                                  "_NET_WM_ICON", "_NET_WM_NAME", "UTF8_STRING", "_XEMBED", "_XEMBED_INFO", "KWM_WIN_ICON" })
            XInternAtom (display, name, False);

        XSync (display, False);
        XCloseDisplay (display);
    }
}
