#pragma once

#include "rack/ZTooltipLabel.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

/** The value bubble of one control: it polls the control every 100 ms, redraws when the value
    text changes, fades out after a pause, and can turn into an edit field. Message thread. */
class ZephrinToolTip : public juce::BubbleMessageComponent,
                       public juce::MultiTimer,
                       public juce::Label::Listener
{
public:
    ZephrinToolTip (ZephrinComponent* control, juce::Component* host, bool whileMouseDown, bool closeOnMouseMove);
    ~ZephrinToolTip() override;

    // The bubble's own timer is JUCE's; the bubble's timers by id are these.
    using juce::MultiTimer::startTimer;
    using juce::MultiTimer::stopTimer;
    using juce::MultiTimer::isTimerRunning;

    void SetMonitoring (bool on, bool whileMouseDown, bool closeOnMouseMove);
    void ShowTip();
    void EditTip();

    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void timerCallback (int timerID) override;
    void labelTextChanged (juce::Label* label) override;
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;

    /** The value a typed text stands for: Java's parser when it can be reached, else the number
        at the start of the text (0 when none). */
    static double ParseValue (const juce::String& text);

    const int updateTimerId = 1, closeTimerId = 2, idleTimerId = 4;
    juce::WeakReference<ZephrinComponent> component;
    juce::Component::SafePointer<juce::Component> componentView;
    double lastValue = -1.0;
    juce::String tipText;
    juce::AttributedString bubbleText;
    bool monitoring = false;
    bool whileMouseDown = false;
    std::unique_ptr<ZTooltipLabel> editLabel;
    bool editing = false;
    bool closeOnMouseMove = false;
    bool mousePositionTaken = false;
    juce::Point<int> startMousePosition;
    juce::Component::SafePointer<juce::Component> host;

    /** How long a bubble waits after the last change, fades, and waits before closing. */
    static constexpr int pollMs = 100, idleMs = 250, fadeMs = 250;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinToolTip)

private:
    void fadeOut();
    bool controlGone() const  { return component == nullptr || componentView == nullptr; }

    JUCE_DECLARE_NON_COPYABLE (ZephrinToolTip)
};
