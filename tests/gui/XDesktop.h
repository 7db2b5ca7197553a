#pragma once

#include <juce_graphics/juce_graphics.h>

#include <sys/types.h>

#include <vector>

// After JUCE: the X headers define macros that clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

/** Other programs' windows on the same screen may vanish between listing and querying them:
    while one of these lives, the X errors that this causes are ignored instead of ending the
    process. Errors arrive late, so the connection is synchronised before the old handler is back. */
class ScopedXErrorTolerance
{
public:
    explicit ScopedXErrorTolerance (Display* d)
        : display (d), previous (XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; }))
    {
    }

    ~ScopedXErrorTolerance()
    {
        XSync (display, False);
        XSetErrorHandler (previous);
    }

private:
    Display* display;
    XErrorHandler previous;
};

/** Talks to the X server directly, as a desktop would: finds the program's window, takes a
    picture of it and asks it to close. */
class XDesktop
{
public:
    // A bare X server has no window manager to create the close-protocol atoms, and programs
    // look them up only once, at start: create them before the program starts.
    XDesktop() : display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
        {
            protocols = XInternAtom (display, "WM_PROTOCOLS", False);
            deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
            XSync (display, False);
        }
    }

    ~XDesktop()  { if (display != nullptr) XCloseDisplay (display); }

    bool isOpen() const  { return display != nullptr; }

    /** The first viewable window with that title; of that process only, when owner is given. */
    Window findViewableWindow (const juce::String& title, pid_t owner = 0)
    {
        const ScopedXErrorTolerance tolerance (display);
        return findIn (DefaultRootWindow (display), title, owner);
    }

    juce::Image capture (Window w)
    {
        const ScopedXErrorTolerance tolerance (display);
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, w, &attributes);
        auto* xi = XGetImage (display, w, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);

        if (xi == nullptr)
            return {};

        juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) XGetPixel (xi, x, y) | 0xff000000));

        XDestroyImage (xi);
        return image;
    }

    /** Starts noting the windows that programs show on the screen's top level, anew: those of
        an earlier watch are forgotten. */
    void watchShownWindows()
    {
        XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
        shownWindows();
        shown.clear();
    }

    /** The top-level windows shown since watchShownWindows(), in order; one shown again after
        being hidden counts again. */
    std::vector<Window> shownWindows()
    {
        XSync (display, False);

        while (XPending (display) > 0)
        {
            XEvent event {};
            XNextEvent (display, &event);

            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow (display))
                shown.push_back (event.xmap.window);
        }

        return shown;
    }

    /** Where the window lies on the screen. */
    juce::Rectangle<int> screenBounds (Window w)
    {
        const ScopedXErrorTolerance tolerance (display);
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, w, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (display, w, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return { x, y, attributes.width, attributes.height };
    }

    /** The whole screen. */
    juce::Rectangle<int> wholeScreen()  { return screenBounds (DefaultRootWindow (display)); }

    void askToClose (Window w)
    {
        const ScopedXErrorTolerance tolerance (display);
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) deleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, w, False, NoEventMask, &event);
        XFlush (display);
    }

    /** Whether the window is viewable with a viewable window at least that many levels below it:
        an embedded editor's own window, inside the host window that the toolkit gives it. */
    bool hasViewableWindowBelow (Window w, int levels)
    {
        const ScopedXErrorTolerance tolerance (display);
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, w, &attributes) != 0 && attributes.map_state == IsViewable
               && viewableDepthBelow (w) >= levels;
    }

    /** The window that the window manager says is active (its _NET_ACTIVE_WINDOW), or 0. */
    Window activeWindow()
    {
        const ScopedXErrorTolerance tolerance (display);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        Window active = 0;

        if (XGetWindowProperty (display, DefaultRootWindow (display), XInternAtom (display, "_NET_ACTIVE_WINDOW", False), 0, 1,
                                False, XA_WINDOW, &type, &format, &count, &remaining, &data) == Success && data != nullptr)
        {
            if (format == 32 && count == 1)
                active = (Window) *reinterpret_cast<unsigned long*> (data);

            XFree (data);
        }

        return active;
    }

    /** Asks the window manager to make the window the active one, as a user who picks it does. */
    void activate (Window w)
    {
        const ScopedXErrorTolerance tolerance (display);
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // asked by a pager, as a user's choice
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush (display);
    }

    /** The window that holds the keyboard focus (None, or PointerRoot when it follows the pointer). */
    Window focusedWindow()
    {
        Window focus = None;
        int revert = 0;
        XGetInputFocus (display, &focus, &revert);
        return focus;
    }

    /** Whether w is the given window or lies inside it. */
    bool isWithin (Window w, Window ancestor)
    {
        const ScopedXErrorTolerance tolerance (display);

        while (w != None && w != PointerRoot)
        {
            if (w == ancestor)
                return true;

            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (! XQueryTree (display, w, &root, &parent, &children, &count))
                return false;

            if (children != nullptr)
                XFree (children);

            if (parent == root)
                return false;

            w = parent;
        }

        return false;
    }

    /** Gives the keyboard focus to the deepest viewable window inside the given one, as a user
        who clicks into an embedded editor's own window does; that window, or 0. */
    Window focusDeepestBelow (Window parent)
    {
        const ScopedXErrorTolerance tolerance (display);
        Window deepest = parent;

        for (Window next = viewableChild (deepest); next != 0; next = viewableChild (deepest))
            deepest = next;

        if (deepest == parent)
            return 0;

        XSetInputFocus (display, deepest, RevertToParent, CurrentTime);
        XSync (display, False);
        return deepest;
    }

    /** Has the server expose every window under the given one, so their clients have events to read. */
    void exposeAllBelow (Window parent)
    {
        const ScopedXErrorTolerance tolerance (display);
        exposeBelow (parent);
        XFlush (display);
    }

private:
    // The title is stored as UTF-8 text, which XFetchName does not read.
    juce::String titleOf (Window w)
    {
        juce::String title;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        for (auto property : { XInternAtom (display, "_NET_WM_NAME", False), (Atom) XA_WM_NAME })
        {
            if (XGetWindowProperty (display, w, property, 0, 1024, False, AnyPropertyType,
                                    &type, &format, &count, &remaining, &data) == Success && data != nullptr)
            {
                title = juce::String::fromUTF8 ((const char*) data, (int) count);
                XFree (data);
                data = nullptr;
            }

            if (title.isNotEmpty())
                break;
        }

        return title;
    }

    /** The process that says it made the window; 0 when it does not say. */
    pid_t ownerOf (Window w)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        pid_t owner = 0;

        if (XGetWindowProperty (display, w, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                                &type, &format, &count, &remaining, &data) == Success && data != nullptr)
        {
            if (format == 32 && count == 1)
                owner = (pid_t) *reinterpret_cast<unsigned long*> (data);

            XFree (data);
        }

        return owner;
    }

    /** The window's viewable children, bottom first. */
    std::vector<Window> viewableChildren (Window parent)
    {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> viewable;

        if (! XQueryTree (display, parent, &root, &up, &children, &count))
            return viewable;

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                viewable.push_back (children[i]);
        }

        if (children != nullptr)
            XFree (children);

        return viewable;
    }

    /** The topmost viewable child of the window, or 0. */
    Window viewableChild (Window parent)
    {
        const auto viewable = viewableChildren (parent);
        return viewable.empty() ? 0 : viewable.back();
    }

    /** How many levels of viewable windows lie below the window, along its deepest branch. */
    int viewableDepthBelow (Window parent)
    {
        int deepest = 0;

        for (const auto child : viewableChildren (parent))
            deepest = juce::jmax (deepest, 1 + viewableDepthBelow (child));

        return deepest;
    }

    void exposeBelow (Window parent)
    {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;

        if (! XQueryTree (display, parent, &root, &up, &children, &count))
            return;

        for (unsigned int i = 0; i < count; ++i)
        {
            XClearArea (display, children[i], 0, 0, 0, 0, True);
            exposeBelow (children[i]);
        }

        if (children != nullptr)
            XFree (children);
    }

    Window findIn (Window parent, const juce::String& title, pid_t owner)
    {
        Window root = 0, parentOut = 0, *children = nullptr;
        unsigned int count = 0;

        if (! XQueryTree (display, parent, &root, &parentOut, &children, &count))
            return 0;

        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, children[i], &attributes) == 0)
                continue;

            if (attributes.map_state == IsViewable && titleOf (children[i]) == title
                && (owner == 0 || ownerOf (children[i]) == owner))
                found = children[i];
            else
                found = findIn (children[i], title, owner);
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }

    Display* display;
    Atom protocols = None, deleteWindow = None;
    std::vector<Window> shown;
};
