#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1 // the toolkit's display connection
#include "ui/foundation/WaitingWindowEvents.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
 #include <dlfcn.h>
#endif

#include <array>
#include <atomic>

#if JUCE_LINUX || JUCE_BSD
namespace
{
    // Xlib converts each event it reads from the wire through a function per event type: the one
    // place every event passes on its way into the queue, whichever call read it. The wire form
    // is left opaque.
    using WireToEvent = Bool (*) (Display*, XEvent*, void*);
    using SetWireToEvent = WireToEvent (*) (Display*, int, WireToEvent);

    // The core types from the first event to the last before the generic one, whose conversion
    // goes another way.
    constexpr int firstCoreEvent = 2;    // the key press; the toolkit hides the name
    constexpr int endOfCoreEvents = 35;  // the generic event

    std::array<WireToEvent, endOfCoreEvents> convertersBefore {};
    std::atomic<bool> lookPosted { false };

    void postLook()
    {
        if (lookPosted.exchange (true))
            return;

        // Posted rather than handled here: this runs inside Xlib, with the connection locked.
        if (! juce::MessageManager::callAsync ([]
              {
                  lookPosted = false;
                  WaitingWindowEvents::HandleNow();
              }))
            lookPosted = false;
    }

    Bool convertAndPostLook (Display* display, XEvent* event, void* wire)
    {
        const auto type = *(const unsigned char*) wire & 0x7f; // the wire's first byte; the top bit marks sent events
        auto* before = type < endOfCoreEvents ? convertersBefore[(size_t) type] : nullptr;

        if (before == nullptr)
            return False;

        const auto keep = before (display, event, wire);

        if (keep)
            postLook();

        return keep;
    }

    SetWireToEvent findSetWireToEvent()
    {
        // The toolkit has loaded the library already; this only finds it.
        static auto* found = [] () -> SetWireToEvent
        {
            if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
                return (SetWireToEvent) dlsym (library, "XESetWireToEvent");

            return nullptr;
        }();

        return found;
    }
}
#endif

bool WaitingWindowEvents::HandleNow()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowing == nullptr || windowing->getDisplay() == nullptr)
        return false;

    auto* display = windowing->getDisplay();

    // The queue's length is a field of the connection: no request, no wait on the server.
    if (QLength (display) == 0)
        return false;

    // The toolkit's own reader of the connection, as if it had become readable.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
    return true;
   #else
    return false;
   #endif
}

void WaitingWindowEvents::WatchTheQueue()
{
   #if JUCE_LINUX || JUCE_BSD
    JUCE_ASSERT_MESSAGE_THREAD

    auto* windowing = juce::XWindowSystem::getInstance();
    auto* display = windowing != nullptr ? windowing->getDisplay() : nullptr;
    auto* setConverter = findSetWireToEvent();

    if (display == nullptr || setConverter == nullptr)
        return;

    for (int type = firstCoreEvent; type < endOfCoreEvents; ++type)
    {
        auto before = setConverter (display, type, convertAndPostLook);

        // Already watched: the connection keeps the converter it had before this one.
        if (before != convertAndPostLook)
            convertersBefore[(size_t) type] = before;
    }
   #endif
}
