#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;
class ZephrinComponent;
class ZephrinRemoteControl;

/** The remote controls of one rack and its remote learn mode: one remote control learns at a
    time, the next click on a control of another module binds it. */
class RemoteControlManager
{
public:
    explicit RemoteControlManager (ZephrinObjects* objects);

    /** Lists a new remote control, dropping dead entries; each is listed once. */
    void Register (ZephrinRemoteControl* remote);
    void Unregister (ZephrinRemoteControl* remote);

    /** Learn mode on for that remote control. */
    void StartLearning (ZephrinRemoteControl* remote);

    /** Learn mode off; the learning remote control's twin hears it. */
    void StopLearning();

    /** A click on a learnable control while learning: binds the learning remote control to it,
        unless it belongs to the remote control's own module; learning ends either way. */
    void LearnThisControl (ZephrinComponent* clicked);

    /** The overlay text of a control: the display names of the remote controls bound to it, last
        registered first; empty when the learning remote control belongs to its module. */
    juce::String OverlayTextFor (ZephrinComponent* control);

    /** Draws the learn overlay over a control: green, with the names bound to it. */
    void PaintRemoteLearnModeOnControl (juce::Graphics& g, ZephrinComponent* control);

    bool IsLearning() const;

    juce::CriticalSection lock;
    ZephrinObjects* context = nullptr;
    juce::WeakReference<ZephrinComponent> learningRemote;
    juce::Array<juce::WeakReference<ZephrinComponent>> remotes;
    bool learning = false;

private:
    void refreshControls();

    JUCE_DECLARE_NON_COPYABLE (RemoteControlManager)
};
