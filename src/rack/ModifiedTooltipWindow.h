#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The tooltip window of the process, shared by the main interfaces: for a control of a module in
    a rack it shows nothing and lets the rack's value bubbles take over; other components get
    JUCE's own tooltip. Message thread. */
class ModifiedTooltipWindow : public juce::TooltipWindow
{
public:
    ModifiedTooltipWindow();

    juce::String getTipFor (juce::Component& component) override;

    /** How long the mouse rests before a tip shows. */
    static constexpr int delayMs = 700;

    /** Sets the rest before a tip shows and keeps it, since JUCE's window does not tell it. */
    void SetTipDelay (int milliseconds);
    int GetTipDelay() const noexcept  { return tipDelay; }

private:
    int tipDelay = delayMs;

    JUCE_DECLARE_NON_COPYABLE (ModifiedTooltipWindow)
};
