#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1 // the toolkit's display connection
#include "ui/foundation/WaitingWindowEvents.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

WaitingWindowEvents::~WaitingWindowEvents()
{
    stopTimer();
}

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

void WaitingWindowEvents::WatchWhile (std::function<bool()> condition)
{
    stillNeeded = std::move (condition);

    if (! isTimerRunning())
        startTimer (20);
}

void WaitingWindowEvents::timerCallback()
{
    if (stillNeeded == nullptr || ! stillNeeded())
    {
        stopTimer();
        stillNeeded = nullptr;
    }

    // Last: the events handled may end this watch's owner.
    HandleNow();
}
