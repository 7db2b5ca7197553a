// Looks into JUCE's own X11 connection without handling its events. The look-ups pass Xlib a
// predicate that refuses every event, so the socket is read into the queue while nothing is taken
// out of it. On this rest a wait for the queue to fill and settle and a text for failure messages;
// a further probe asks about a window that is already destroyed. The define must come before the
// include, as it makes the JUCE header bring in the X types used here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/ToolkitDisplay.h"

#include <poll.h>

namespace
{
Display* toolkitDisplay()
{
    // Does not create the windowing system, so a test that has no connection yet gets null and
    // does not open one by looking.
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowing != nullptr ? windowing->getDisplay() : nullptr;
}
}

int ToolkitDisplay::waitingEvents()
{
    auto* display = toolkitDisplay();
    return display != nullptr ? QLength (display) : 0;
}

bool ToolkitDisplay::readIntoQueue (int timeoutMs)
{
    auto* display = toolkitDisplay();

    if (display == nullptr)
        return false;

    // A look-up that matches nothing reads whatever has arrived, even with events queued already
    // (where asking how many are queued would not read).
    const auto readWhatArrived = [display]
    {
        XEvent unused;
        XCheckIfEvent (display, &unused, [] (Display*, XEvent*, XPointer) -> Bool { return False; }, nullptr);
    };

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // One action can come as several events in several writes: read until something waits and
    // the connection has been quiet for a while, so that no later part of it wakes the loop.
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd p { ConnectionNumber (display), POLLIN, 0 };

        // 200 ms of silence ends the wait only if an event is queued; with an empty queue the loop
        // goes round until the deadline. The deadline is checked between polls, so a call can
        // outlast it by up to about 200 ms.
        if (poll (&p, 1, 200) <= 0 && QLength (display) > 0)
            return true;

        readWhatArrived();
    }

    return false;
}

bool ToolkitDisplay::paintsPending (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr && juce::XWindowSystem::getInstance()->getNumPaintsPendingForWindow ((::Window) peer->getNativeHandle()) > 0;
}

juce::String ToolkitDisplay::describe (unsigned long keySymbol)
{
    auto* d = toolkitDisplay();

    if (d == nullptr)
        return " | no toolkit display";

    juce::String s;
    // Queue length and socket state are taken first, since the look-ups further down read the
    // socket and would change both.
    const auto queued = QLength (d);
    s << " | toolkit queue " << queued;
    pollfd p { ConnectionNumber (d), POLLIN, 0 };
    s << ", socket readable " << (poll (&p, 1, 0) > 0 ? "yes" : "no");

    // From here on the look-ups read the connection themselves.
    struct Seen { juce::String* text; int n; } seen { &s, 0 };
    XEvent e;
    XCheckIfEvent (d, &e, [] (Display*, XEvent* ev, XPointer arg) -> Bool
    {
        auto* c = reinterpret_cast<Seen*> (arg);
        *c->text << (c->n++ == 0 ? ", queue holds:" : "") << " " << ev->type;

        if (ev->type == 2 || ev->type == KeyRelease) // 2: the key press, a name the toolkit takes back
            *c->text << "/" << (int) ev->xkey.keycode << "@" << (juce::int64) ev->xkey.time;

        return False;
    }, reinterpret_cast<XPointer> (&seen));

    const auto code = XKeysymToKeycode (d, (KeySym) keySymbol);
    char keys[32] {};
    XQueryKeymap (d, keys);
    // The key map holds one bit for each key code: code 38 is bit 6 of byte 4.
    s << ", server key down " << (((keys[code >> 3] >> (code & 7)) & 1) != 0 ? "yes" : "no");
    s << ", toolkit key down " << (juce::KeyPress::isKeyCurrentlyDown ((int) keySymbol) ? "yes" : "no");
    XKeyboardState kb {};
    XGetKeyboardControl (d, &kb);
    s << ", auto-repeat " << kb.global_auto_repeat;
    return s;
}

int ToolkitDisplay::questionsAnsweredAboutAGoneWindow (juce::Component& window)
{
    auto* display = toolkitDisplay();
    auto* peer = window.getPeer();
    auto* other = XOpenDisplay (nullptr);

    if (display == nullptr || peer == nullptr || other == nullptr)
    {
        if (other != nullptr)
            XCloseDisplay (other);

        // Keeps a failed set-up apart from 0, which means that no question was answered.
        return -1;
    }

    const auto gone = XCreateSimpleWindow (other, DefaultRootWindow (other), 0, 0, 10, 10, 0, 0, 0);
    // The server must have made the window before it is destroyed, so that the id is one that was
    // really in use and is now stale.
    XSync (other, False);
    XDestroyWindow (other, gone);
    XCloseDisplay (other);

    auto* symbols = juce::X11Symbols::getInstance();
    const auto own = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    // Each of the three questions adds at most one, so the result runs from 0 to 3.
    int answered = juce::XWindowSystem::getInstance()->isParentWindowOf (own, gone) ? 1 : 0;

    XWindowAttributes attributes {};
    answered += symbols->xGetWindowAttributes (display, gone, &attributes) != 0 ? 1 : 0;

    ::Window root = None;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    answered += symbols->xGetGeometry (display, gone, &root, &x, &y, &width, &height, &border, &depth) != 0 ? 1 : 0;
    return answered;
}
