#pragma once

#include "widgets/ZephrinComponent.h"

#include <juce_events/juce_events.h>

#include <atomic>

/** The invisible, learnable control that stands for one variation: a mapping drives it like any
    control, and a value that reaches it is passed on as a change message, so the variations
    manager recalls the variation and the Variations dialog refreshes its table. */
class SnapShotComponent : public ZephrinComponent,
                          public juce::ChangeBroadcaster
{
public:
    /** Takes the next widget id and names itself after it. */
    explicit SnapShotComponent (ZephrinObjects* objects);

    /** The full value is a request to recall. Any thread: off the message thread the request
        only waits, without a lock, for the message thread's next call, which the mapping engine
        makes for every value it gave from the audio thread. */
    void SetComponentValue (double value, bool updateGUI, bool notifyJava) override;
    double GetComponentNormalizedValue() override  { return 0.0; }
    double GetComponentValue() override            { return 0.0; }

    /** The mapping engine's repaint after it learned a message for this control. */
    void thread_safe_repaint (juce::Rectangle<int> area, bool forceQueue) override;

    /** Only the full value recalls. */
    void thread_safe_SetComponentNormalizedValue (double value, bool updateGUI, bool notifyJava, bool notifyListeners) override;

private:
    std::atomic<bool> recallDue { false };
    // Made on the message thread; compared without asking the message manager, which locks to answer.
    const juce::Thread::ThreadID messageThread = juce::Thread::getCurrentThreadId();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapShotComponent)
};
