#include "ui/foundation/SafeHyperlinkButton.h"

#include "ui/foundation/UrlOpener.h"

SafeHyperlinkButton::SafeHyperlinkButton (const juce::String& linkText, const juce::URL& linkUrl)
    : juce::HyperlinkButton (linkText, linkUrl)
{
}

void SafeHyperlinkButton::clicked()
{
    UrlOpener::OpenUrl (getURL().toString (true));
}
