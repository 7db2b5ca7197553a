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
std::atomic<int> notedCount { 0 };

int noteError (Display*, XErrorEvent* event)
{
    const auto index = (size_t) notedCount.fetch_add (1) % notedErrors.size();
    notedErrors[index] = { event->error_code, event->request_code, event->resourceid };
    return 0;
}

Display* toolkitDisplay()
{
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowing != nullptr ? windowing->getDisplay() : nullptr;
}
}
#endif

HostedEditorErrorTrap::HostedEditorErrorTrap()
{
   #if JUCE_LINUX || JUCE_BSD
    if (toolkitDisplay() == nullptr)
        return;

    notedBefore = notedCount.load();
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

    if (notedCount.load() <= notedBefore)
        return {};

    const auto& error = notedErrors[(size_t) notedBefore % notedErrors.size()];
    char text[128] = {}, request[64] = {};
    juce::X11Symbols::getInstance()->xGetErrorText (display, error.code, text, (int) sizeof (text));
    juce::X11Symbols::getInstance()->xGetErrorDatabaseText (display, "XRequest", juce::String (error.request).toRawUTF8(),
                                                            juce::String (error.request).toRawUTF8(), request, (int) sizeof (request));
    return juce::String (text) + " in " + juce::String (request) + ", resource 0x" + juce::String::toHexString ((juce::int64) error.resource);
   #else
    return {};
   #endif
}
