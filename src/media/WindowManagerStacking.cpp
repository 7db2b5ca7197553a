#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1 // the toolkit's display connection
#include "media/WindowManagerStacking.h"

#include <algorithm>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
namespace
{
/** The atoms of a window's property of atoms; empty when it has none. */
std::vector<Atom> atomsOf (Display* display, ::Window w, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;

    if (juce::X11Symbols::getInstance()->xGetWindowProperty (display, w, property, 0, 64, False, XA_ATOM, &type, &format,
                                                             &count, &remaining, &data) == Success && data != nullptr)
    {
        if (type == XA_ATOM && format == 32)
            atoms.assign ((const Atom*) data, (const Atom*) data + count);

        juce::X11Symbols::getInstance()->xFree (data);
    }

    return atoms;
}

/** Whether the window manager holds the window: it has given it a state other than withdrawn. */
bool heldByManager (Display* display, ::Window w)
{
    auto* symbols = juce::X11Symbols::getInstance();
    const auto property = symbols->xInternAtom (display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    if (symbols->xGetWindowProperty (display, w, property, 0, 1, False, property, &type, &format,
                                     &count, &remaining, &data) != Success || data == nullptr)
        return false;

    const bool held = format == 32 && count == 1 && *(const long*) data != WithdrawnState;
    symbols->xFree (data);
    return held;
}
}
#endif

bool WindowManagerStacking::AskToKeepAbove (juce::Component& window, bool above)
{
   #if JUCE_LINUX || JUCE_BSD
    JUCE_ASSERT_MESSAGE_THREAD

    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowing != nullptr ? windowing->getDisplay() : nullptr;
    auto* peer = window.getPeer();

    if (display == nullptr || peer == nullptr)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* symbols = juce::X11Symbols::getInstance();
    const auto screen = symbols->xDefaultScreen (display);
    const auto manager = symbols->xInternAtom (display, ("WM_S" + juce::String (screen)).toRawUTF8(), False);

    if (symbols->xGetSelectionOwner (display, manager) == None)
        return false;

    const auto w = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto state = symbols->xInternAtom (display, "_NET_WM_STATE", False);
    const auto aboveState = symbols->xInternAtom (display, "_NET_WM_STATE_ABOVE", False);

    // A window the manager does not hold yet (hidden, or being shown) is shown with the states
    // its property names.
    if (! heldByManager (display, w))
    {
        auto atoms = atomsOf (display, w, state);
        atoms.erase (std::remove (atoms.begin(), atoms.end(), aboveState), atoms.end());

        if (above)
            atoms.push_back (aboveState);

        symbols->xChangeProperty (display, w, state, XA_ATOM, 32, PropModeReplace, (const unsigned char*) atoms.data(), (int) atoms.size());
    }

    // One it holds is changed by asking it; one it does not hold yet ignores the request.
    XClientMessageEvent message {};
    message.type = ClientMessage;
    message.display = display;
    message.window = w;
    message.message_type = state;
    message.format = 32;
    message.data.l[0] = above ? 1 : 0;  // add, remove
    message.data.l[1] = (long) aboveState;
    message.data.l[3] = 1;              // asked by an application
    symbols->xSendEvent (display, symbols->xRootWindow (display, screen), False,
                         SubstructureRedirectMask | SubstructureNotifyMask, (XEvent*) &message);
    symbols->xFlush (display);
    return true;
   #else
    juce::ignoreUnused (window, above);
    return false;
   #endif
}
