#pragma once

#include "rack/ZephrinToolTip.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The value bubbles of one rack: one per control, the hover bubble after a rest of the mouse,
    the edit field, and the deletion of closed bubbles. Message thread. */
class ZephrinToolTipManager : public juce::MultiTimer
{
public:
    explicit ZephrinToolTipManager (juce::Component* parent);
    ~ZephrinToolTipManager() override;

    void DoTipFor (ZephrinComponent* control, bool whileMouseDown, bool closeOnMouseMove);
    void PrepareForNewTip (ZephrinComponent* control);
    void EditTip (ZephrinComponent* control);
    void RemoveAll();
    void timerCallback (int timerID) override;

    bool suspendTips = false;
    /** The bubbles made so far, open or closed, until housekeeping deletes the closed ones. */
    juce::OwnedArray<ZephrinToolTip> tips;
    juce::Component::SafePointer<juce::Component> parent;
    juce::WeakReference<ZephrinComponent> pendingComponent;
    juce::Point<int> pendingMousePosition;
    int hoverDelayMs = 700;

    static constexpr int housekeepingTimerId = 1, hoverTimerId = 2, housekeepingMs = 5000;

private:
    /** A new bubble for the control, in the main interface or else the control's top-level
        component; the manager keeps it until housekeeping deletes it. */
    ZephrinToolTip* newTip (ZephrinComponent* control, bool whileMouseDown, bool closeOnMouseMove);

    JUCE_DECLARE_NON_COPYABLE (ZephrinToolTipManager)
};
