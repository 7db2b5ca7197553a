#include "media/DeferredPluginRelease.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif

#include <cstdint>

JUCE_IMPLEMENT_SINGLETON (DeferredPluginRelease)

DeferredPluginRelease::DeferredPluginRelease()
{
   #if JUCE_LINUX || JUCE_BSD
    descriptor = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

    if (descriptor >= 0)
        juce::LinuxEventLoop::registerFdCallback (descriptor, [this] (int) { serve(); });
   #endif
}

DeferredPluginRelease::~DeferredPluginRelease()
{
   #if JUCE_LINUX || JUCE_BSD
    if (descriptor >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (descriptor);
        close (descriptor);
    }

    // The toolkit shuts down on this thread once no other serves messages (a plug-in's message
    // thread stops before its last user shuts the toolkit down), and a VST3 instance's teardown
    // waits for the message thread: that is this one now.
    if (! settled.empty() || ! letGo.empty())
        if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
            if (! messageManager->isThisTheMessageThread())
                messageManager->setCurrentThreadAsMessageThread();
   #endif

    // No round runs any more: whatever waits goes now, in the order it was let go.
    settled.clear();
    letGo.clear();
    clearSingletonInstance();
}

void DeferredPluginRelease::prepare()
{
    JUCE_ASSERT_MESSAGE_THREAD
    getInstance();
}

void DeferredPluginRelease::release (std::unique_ptr<juce::AudioPluginInstance> instance)
{
    if (instance == nullptr)
        return;

    // Only VST3 hosting lends editors a run loop whose callbacks outlive a round's start.
    if (instance->getPluginDescription().pluginFormatName == "VST3")
    {
        if (auto* self = getInstanceWithoutCreating(); self != nullptr && self->descriptor >= 0)
        {
            const juce::ScopedLock sl (self->lock);
            self->letGo.push_back (std::move (instance));
            self->wake();
            return;
        }
    }

    instance.reset();
}

void DeferredPluginRelease::wake()
{
   #if JUCE_LINUX || JUCE_BSD
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write (descriptor, &one, sizeof (one));
   #endif
}

void DeferredPluginRelease::serve()
{
    Instances due;

    {
        const juce::ScopedLock sl (lock);

       #if JUCE_LINUX || JUCE_BSD
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read (descriptor, &count, sizeof (count));
       #endif

        // What was let go before this callback settles now, and goes in the next round, whose
        // list is taken after this one ends.
        due = std::move (settled);
        settled = std::move (letGo);
        letGo.clear();

        if (! settled.empty())
            wake();
    }

    due.clear();
}
