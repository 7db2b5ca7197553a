// Takes the keyboard focus out of a window before it goes. It asks the server which window has the
// focus, climbs from there through the parents to see whether it lies inside the given window, and
// if so hands it on. The toolkit's queries are covered first, because the windows on that climb
// may vanish between two steps.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1 // the toolkit's display connection
#include "media/HostedEditorFocus.h"

#include "media/HostedEditorErrorTrap.h"

#if JUCE_LINUX || JUCE_BSD
namespace
{
::Window nativeWindowOf (juce::Component* component)
{
    auto* peer = component != nullptr ? component->getPeer() : nullptr;
    return peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : None;
}

/** Whether w is the window or lies inside it. */
bool isWithin (Display* display, ::Window window, ::Window w)
{
    auto* symbols = juce::X11Symbols::getInstance();

    // None and PointerRoot are special focus values, not windows, and cannot be queried.
    while (w != None && w != PointerRoot)
    {
        if (w == window)
            return true;

        ::Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;

        // A zero status also comes from a window that vanished during the climb; it then counts as
        // not inside.
        if (symbols->xQueryTree (display, w, &root, &parent, &children, &count) == 0)
            return false;

        // Xlib allocates the child list even though just the parent is wanted here.
        if (children != nullptr)
            symbols->xFree (children);

        // A child of the root is top level, so no further ancestor can match.
        if (parent == root)
            return false;

        w = parent;
    }

    return false;
}

bool isViewable (Display* display, ::Window w)
{
    XWindowAttributes attributes {};
    // IsViewable means the window and all its ancestors are mapped; the server refuses the focus
    // to any other window with a BadMatch error.
    return w != None && juce::X11Symbols::getInstance()->xGetWindowAttributes (display, w, &attributes) != 0
           && attributes.map_state == IsViewable;
}
}
#endif

void HostedEditorFocus::MoveOutOf (juce::Component& window, juce::Component* returnTo)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowing != nullptr ? windowing->getDisplay() : nullptr;
    const auto own = nativeWindowOf (&window);

    if (display == nullptr || own == None)
        return;

    // What the editor's windows do meanwhile is theirs: a window of the walk that goes is not ours.
    HostedEditorErrorTrap::CoverToolkitQueries();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* symbols = juce::X11Symbols::getInstance();

    ::Window focus = None;
    int revert = 0;
    symbols->xGetInputFocus (display, &focus, &revert);

    if (isWithin (display, own, focus))
    {
        const auto back = nativeWindowOf (returnTo);
        // Should the new holder stop being viewable later, the focus falls back to the window
        // under the pointer.
        symbols->xSetInputFocus (display, isViewable (display, back) ? back : PointerRoot, RevertToPointerRoot, CurrentTime);
    }

    // Waits until the server has handled the focus change, so that it is done before the caller
    // hides or deletes the window.
    symbols->xSync (display, False);
   #else
    juce::ignoreUnused (window, returnTo);
   #endif
}
