/*
 * Fakes pointer, button and key input on an X display through the XTest extension, and reads
 * pixels back from the root window. Library loads the X libraries at run time and holds a display
 * connection of its own, through which the other methods work. usable() must be true before input
 * is faked, the pointer held or an image grabbed, because those calls use the display directly.
 * Xlib buffers requests, so the input methods flush once theirs are queued.
 */
#include "jvm/support/ScreenPointer.h"

#include "support/MessageLoop.h"

#include <dlfcn.h>

// After JUCE: the X headers define macros that clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// dlsym returns untyped pointers, so each alias has to match the prototype of the X function it is
// cast for.
struct ScreenPointer::Library
{
    using OpenDisplay = Display* (*) (const char*);
    using CloseDisplay = int (*) (Display*);
    using Flush = int (*) (Display*);
    using StringToKeysym = KeySym (*) (const char*);
    using KeysymToKeycode = KeyCode (*) (Display*, KeySym);
    using GetImage = XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);
    using SetErrorHandler = XErrorHandler (*) (XErrorHandler);
    using QueryExtension = Bool (*) (Display*, int*, int*, int*, int*);
    using FakeMotion = int (*) (Display*, int, int, int, unsigned long);
    using FakeButton = int (*) (Display*, unsigned int, Bool, unsigned long);
    using FakeKey = int (*) (Display*, unsigned int, Bool, unsigned long);
    using GrabPointer = int (*) (Display*, Window, Bool, unsigned int, int, int, Window, Cursor, Time);
    using UngrabPointer = int (*) (Display*, Time);
    using Sync = int (*) (Display*, Bool);

    Library()
    {
        // Loading at run time means that a machine without these libraries gets usable false, and
        // a test can skip.
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);

        if (x11 == nullptr || xtst == nullptr)
            return;

        openDisplay = (OpenDisplay) dlsym (x11, "XOpenDisplay");
        closeDisplay = (CloseDisplay) dlsym (x11, "XCloseDisplay");
        flush = (Flush) dlsym (x11, "XFlush");
        stringToKeysym = (StringToKeysym) dlsym (x11, "XStringToKeysym");
        keysymToKeycode = (KeysymToKeycode) dlsym (x11, "XKeysymToKeycode");
        getImage = (GetImage) dlsym (x11, "XGetImage");
        setErrorHandler = (SetErrorHandler) dlsym (x11, "XSetErrorHandler");
        grabPointer = (GrabPointer) dlsym (x11, "XGrabPointer");
        ungrabPointer = (UngrabPointer) dlsym (x11, "XUngrabPointer");
        sync = (Sync) dlsym (x11, "XSync");
        auto queryExtension = (QueryExtension) dlsym (xtst, "XTestQueryExtension");
        fakeMotion = (FakeMotion) dlsym (xtst, "XTestFakeMotionEvent");
        fakeButton = (FakeButton) dlsym (xtst, "XTestFakeButtonEvent");
        fakeKey = (FakeKey) dlsym (xtst, "XTestFakeKeyEvent");

        // All or nothing: one missing function leaves usable false, so the methods need not check
        // each pointer.
        if (openDisplay == nullptr || closeDisplay == nullptr || flush == nullptr || stringToKeysym == nullptr
            || keysymToKeycode == nullptr || getImage == nullptr || setErrorHandler == nullptr
            || grabPointer == nullptr || ungrabPointer == nullptr || sync == nullptr
            || queryExtension == nullptr || fakeMotion == nullptr || fakeButton == nullptr || fakeKey == nullptr)
            return;

        // Set before the connection is opened, so that its first requests are covered too.
        quietErrors();
        // A null name makes Xlib take the display from the DISPLAY environment variable. The query
        // then tells whether that server has XTest; the four numbers are only there because the
        // call needs them.
        display = openDisplay (nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        usable = display != nullptr && queryExtension (display, &event, &error, &major, &minor);
    }

    // Without a window manager some window hints name missing atoms, which Xlib would make fatal.
    void quietErrors()
    {
        // Xlib keeps one error handler per process, so this covers JUCE's connection as well, and
        // whichever handler was set last counts. The lambda captures nothing, which lets it
        // convert to a plain function pointer.
        setErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }

    ~Library()
    {
        // Closing the display can run hooks that libXtst registered, so that library has to be
        // still loaded here.
        if (display != nullptr)
            closeDisplay (display);

        if (xtst != nullptr)
            dlclose (xtst);

        // libX11 stays loaded: it may have registered handlers that outlive the connection.
    }

    void* x11 = nullptr;
    void* xtst = nullptr;
    Display* display = nullptr;
    bool usable = false;

    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    Flush flush = nullptr;
    StringToKeysym stringToKeysym = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    GetImage getImage = nullptr;
    SetErrorHandler setErrorHandler = nullptr;
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;
    FakeKey fakeKey = nullptr;
    GrabPointer grabPointer = nullptr;
    UngrabPointer ungrabPointer = nullptr;
    Sync sync = nullptr;
};

ScreenPointer::ScreenPointer() : x (std::make_unique<Library>()) {}

// Defined here, where Library is complete, because unique_ptr needs the full type to delete it.
ScreenPointer::~ScreenPointer() = default;

bool ScreenPointer::usable() const
{
    return x->usable;
}

void ScreenPointer::quietErrors()
{
    if (x->usable)
        x->quietErrors();
}

void ScreenPointer::moveTo (juce::Point<int> p)
{
    // Screen -1 stands for the screen the pointer is on; the position is absolute on it.
    x->fakeMotion (x->display, -1, p.x, p.y, CurrentTime);
    x->flush (x->display);
}

// True once the pointer is over the window or one of its children. The target alternates by one
// pixel, because a move to the same place causes no motion event. The deadline is checked between
// attempts of up to 500 ms: with a timeout of 1200 ms the third starts at about 1000 and may end
// at about 1500.
bool ScreenPointer::moveUntilHeard (juce::Component& window, juce::Point<int> screenPoint, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (int nudge = 0; juce::Time::getMillisecondCounter() < deadline; ++nudge)
    {
        moveTo (screenPoint.translated (nudge % 2, 0));

        if (pumpMessagesUntil ([&] { return window.isMouseOver (true); }, 500))
            return true;
    }

    return false;
}

// Buttons are numbered as in X: 1 left, 2 middle, 3 right. A press lasts until a call with down
// false.
void ScreenPointer::button (int number, bool down)
{
    x->fakeButton (x->display, (unsigned int) number, down ? True : False, CurrentTime);
    x->flush (x->display);
}

// A count of 2 queues press, release, press, release and sends them in one flush, close enough
// together to pass for a double click.
void ScreenPointer::click (int number, int count)
{
    for (int i = 0; i < count; ++i)
    {
        x->fakeButton (x->display, (unsigned int) number, True, CurrentTime);
        x->fakeButton (x->display, (unsigned int) number, False, CurrentTime);
    }

    x->flush (x->display);
}

// The name is an X keysym name such as "Return". Only that key is pressed: "A" finds the same key
// as "a", so Shift needs a call of its own.
void ScreenPointer::key (const char* name, bool down)
{
    const auto code = x->keysymToKeycode (x->display, x->stringToKeysym (name));
    x->fakeKey (x->display, code, down ? True : False, CurrentTime);
    x->flush (x->display);
}

void ScreenPointer::tap (const char* name)
{
    // One write: a press that waited for its release while this process was held up would repeat.
    const auto code = x->keysymToKeycode (x->display, x->stringToKeysym (name));
    x->fakeKey (x->display, code, True, CurrentTime);
    x->fakeKey (x->display, code, False, CurrentTime);
    x->flush (x->display);
}

// While the grab lasts, pointer events go to this connection instead of to other clients' windows,
// JUCE's included. False when the server refuses, for example because another client holds the
// pointer.
bool ScreenPointer::holdPointer()
{
    const auto result = x->grabPointer (x->display, DefaultRootWindow (x->display), False,
                                        ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                        GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    x->sync (x->display, False);
    return result == GrabSuccess;
}

void ScreenPointer::releasePointer()
{
    x->ungrabPointer (x->display, CurrentTime);
    // The ungrab request has no reply; the sync waits until the server has handled it.
    x->sync (x->display, False);
}

// The area is in root window coordinates and has to lie on the screen. When the server gives no
// image, the result is black at the size asked for.
juce::Image ScreenPointer::grab (juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    auto* xImage = x->getImage (x->display, DefaultRootWindow (x->display), area.getX(), area.getY(),
                                (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (xImage == nullptr)
        return image;

    for (int py = 0; py < area.getHeight(); ++py)
    {
        for (int px = 0; px < area.getWidth(); ++px)
        {
            // Reads red from the top byte of a 24-bit pixel: 0x336699 gives 0x33, 0x66 and 0x99.
            // This relies on a true-colour screen with that layout.
            const auto pixel = XGetPixel (xImage, px, py);
            image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff),
                                                    (juce::uint8) (pixel & 0xff)));
        }
    }

    // Frees the pixel data too. Like XGetPixel, this is a macro that calls through the image's own
    // function table, so neither is looked up with dlsym.
    XDestroyImage (xImage);
    return image;
}
