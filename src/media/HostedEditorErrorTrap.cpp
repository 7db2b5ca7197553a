// Intercepts X errors in two ways. A trap swaps in a handler that writes errors to a ring shared
// by all traps, and remembers the running count from its start to tell later errors from older
// ones. Separately, three query functions in JUCE's symbol table are replaced by wrappers that
// install another handler for the length of one call. Without a toolkit display neither changes
// anything.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1 // the toolkit's display connection
#include "media/HostedEditorErrorTrap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

#if JUCE_LINUX || JUCE_BSD
namespace
{
/** What the handler keeps of an error: it runs inside Xlib, where it may make no requests. */
struct NotedError
{
    int code = 0, request = 0;
    unsigned long resource = 0;
};

std::array<NotedError, 16> notedErrors;
// Counts up across all traps and is not reset between them; a trap compares it with the value it
// saw when made.
std::atomic<int> notedCount { 0 };

int noteError (Display*, XErrorEvent* event)
{
    // The atomic increment gives each error its own index, and the remainder its slot: index 15
    // goes to slot 15, index 16 to slot 0 again.
    const auto index = (size_t) notedCount.fetch_add (1) % notedErrors.size();
    notedErrors[index] = { event->error_code, event->request_code, event->resourceid };
    return 0;
}

Display* toolkitDisplay()
{
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowing != nullptr ? windowing->getDisplay() : nullptr;
}

/** The request being checked: its connection and first serial (a call may make several). */
struct CheckedRequest
{
    Display* display = nullptr;
    unsigned long serial = 0;
    XErrorHandler passOn = nullptr;
};

// Xlib's handler takes no user pointer, so the request under check is left here for
// answerGoneWindow to find.
CheckedRequest checkedRequest;

int answerGoneWindow (Display* display, XErrorEvent* event)
{
    const auto& checked = checkedRequest;

    // With a first serial of 120, a BadWindow for request 119 passes on, while one for 120 or 121
    // is swallowed and the call returns its failure status.
    if (display == checked.display && event->serial >= checked.serial
        && (event->error_code == BadWindow || event->error_code == BadDrawable))
        return 0;

    return checked.passOn != nullptr ? checked.passOn (display, event) : 0;
}

/** Runs one round-trip request of the toolkit's with a window that has gone meanwhile answered
    as a failure; errors of earlier requests, or of other connections, pass on as they would. */
template <typename Request>
auto checked (Display* display, Request&& request)
{
    auto* symbols = juce::X11Symbols::getInstance();
    const auto outer = checkedRequest;
    // NextRequest is the serial the coming request will get, so it has to be read before request()
    // runs.
    checkedRequest = { display, NextRequest (display), nullptr };
    const auto before = symbols->xSetErrorHandler (answerGoneWindow);
    // In a nested check the handler found is answerGoneWindow itself; passing on to it would
    // recurse without end, so the outer check's target is taken over.
    checkedRequest.passOn = before == answerGoneWindow ? outer.passOn : before;
    const auto answer = request();
    symbols->xSetErrorHandler (before);
    // Restored last, so that an enclosing check goes on with its own connection and serial.
    checkedRequest = outer;
    return answer;
}

juce::X11Symbols::XQueryTree toolkitQueryTree = nullptr;
juce::X11Symbols::XGetWindowAttributes toolkitGetWindowAttributes = nullptr;
juce::X11Symbols::XGetGeometry toolkitGetGeometry = nullptr;

Status checkedQueryTree (Display* display, Window w, Window* root, Window* parent, Window** children, unsigned int* count)
{
    return checked (display, [&] { return toolkitQueryTree (display, w, root, parent, children, count); });
}

Status checkedGetWindowAttributes (Display* display, Window w, XWindowAttributes* attributes)
{
    return checked (display, [&] { return toolkitGetWindowAttributes (display, w, attributes); });
}

Status checkedGetGeometry (Display* display, Drawable d, Window* root, int* x, int* y, unsigned int* width,
                           unsigned int* height, unsigned int* border, unsigned int* depth)
{
    return checked (display, [&] { return toolkitGetGeometry (display, d, root, x, y, width, height, border, depth); });
}
}
#endif

void HostedEditorErrorTrap::CoverToolkitQueries()
{
   #if JUCE_LINUX || JUCE_BSD
    if (toolkitDisplay() == nullptr)
        return;

    auto* symbols = juce::X11Symbols::getInstance();

    // A second call stops here: saving the pointers again would make each wrapper call itself.
    if (symbols->xQueryTree == checkedQueryTree)
        return;

    toolkitQueryTree = symbols->xQueryTree;
    toolkitGetWindowAttributes = symbols->xGetWindowAttributes;
    toolkitGetGeometry = symbols->xGetGeometry;
    symbols->xQueryTree = checkedQueryTree;
    symbols->xGetWindowAttributes = checkedGetWindowAttributes;
    symbols->xGetGeometry = checkedGetGeometry;
   #endif
}

HostedEditorErrorTrap::HostedEditorErrorTrap()
{
   #if JUCE_LINUX || JUCE_BSD
    if (toolkitDisplay() == nullptr)
        return;

    notedBefore = notedCount.load();
    // Inside another trap this is noteError again, so traps must go in the reverse order of their
    // making.
    previous = (void*) juce::X11Symbols::getInstance()->xSetErrorHandler (noteError);
    installed = true;
   #endif
}

HostedEditorErrorTrap::~HostedEditorErrorTrap()
{
   #if JUCE_LINUX || JUCE_BSD
    if (! installed)
        return;

    // Errors of what was sent meanwhile arrive before the process's own handler is back.
    if (auto* display = toolkitDisplay())
        juce::X11Symbols::getInstance()->xSync (display, False);

    juce::X11Symbols::getInstance()->xSetErrorHandler ((XErrorHandler) previous);
   #endif
}

juce::String HostedEditorErrorTrap::firstError()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = toolkitDisplay();

    if (! installed || display == nullptr)
        return {};

    juce::X11Symbols::getInstance()->xSync (display, False);

    // The count has not moved since the trap was made, so there is nothing to describe.
    if (notedCount.load() <= notedBefore)
        return {};

    // The count at the start equals the index of the next error noted: 18 before the trap means
    // slot 2.
    const auto& error = notedErrors[(size_t) notedBefore % notedErrors.size()];
    char text[128] = {}, request[64] = {};
    juce::X11Symbols::getInstance()->xGetErrorText (display, error.code, text, (int) sizeof (text));
    // The request's number is both the key and the fallback text, so a request without an entry in
    // the database shows as its number.
    juce::X11Symbols::getInstance()->xGetErrorDatabaseText (display, "XRequest", juce::String (error.request).toRawUTF8(),
                                                            juce::String (error.request).toRawUTF8(), request, (int) sizeof (request));
    return juce::String (text) + " in " + juce::String (request) + ", resource 0x" + juce::String::toHexString ((juce::int64) error.resource);
   #else
    return {};
   #endif
}
