#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/** Deletes hosted plug-in instances where the event loop can no longer call into them.
    JUCE's Linux loop calls a round's descriptor callbacks from a list taken as the round starts,
    and the run loop that VST3 hosting lends to plug-in editors goes with the last VST3 instance:
    an instance let go during a round (by an earlier callback of it, or by another thread while
    the message thread waits in it for a message-manager lock) would still be called from that
    list. Such an instance waits for the second round after it is let go, whose list was taken
    after the first round ended. */
class DeferredPluginRelease : private juce::DeletedAtShutdown
{
public:
    /** Message thread: registers the release's descriptor before any instance needs it. */
    static void prepare();

    /** Any thread. A VST3 instance is deleted by the message thread two rounds on; any other,
        or any instance while nothing was prepared, at once. */
    static void release (std::unique_ptr<juce::AudioPluginInstance> instance);

    ~DeferredPluginRelease() override;

    JUCE_DECLARE_SINGLETON (DeferredPluginRelease, false)

private:
    DeferredPluginRelease();

    /** Message thread, once per round in which the descriptor was readable. */
    void serve();
    void wake();

    using Instances = std::vector<std::unique_ptr<juce::AudioPluginInstance>>;

    juce::CriticalSection lock;
    Instances letGo;    // let go since the descriptor was last served
    Instances settled;  // let go before a round that has since ended
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (DeferredPluginRelease)
};
