#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A hyperlink button whose click opens its address through UrlOpener, so that only http and
    https addresses open, and never through a shell.

    It keeps the address itself: JUCE's own URL is never set, since its click is not used and
    assigning a juce::URL copies an empty memory block through a null pointer. */
class SafeHyperlinkButton : public juce::HyperlinkButton
{
public:
    SafeHyperlinkButton (const juce::String& linkText, const juce::String& linkAddress);

    void setAddress (const juce::String& newAddress);
    const juce::String& getAddress() const noexcept { return address; }

protected:
    void clicked() override;

private:
    juce::String address;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeHyperlinkButton)
};
