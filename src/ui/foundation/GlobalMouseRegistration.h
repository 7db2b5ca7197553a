#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A listener's place among the desktop's global mouse listeners, given up at the latest when
    this goes: a deleted component hears no hierarchy change that would remove it otherwise. */
class GlobalMouseRegistration
{
public:
    explicit GlobalMouseRegistration (juce::MouseListener& listener);
    ~GlobalMouseRegistration();

    void setListening (bool shouldListen);
    bool isListening() const noexcept  { return listening; }

private:
    juce::MouseListener& listener;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE (GlobalMouseRegistration)
};
