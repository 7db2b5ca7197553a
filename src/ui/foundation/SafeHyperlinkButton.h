#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A hyperlink button whose click opens its address through UrlOpener, so that only http and
    https addresses open, and never through a shell. */
class SafeHyperlinkButton : public juce::HyperlinkButton
{
public:
    SafeHyperlinkButton (const juce::String& linkText, const juce::URL& linkUrl);

protected:
    void clicked() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeHyperlinkButton)
};
