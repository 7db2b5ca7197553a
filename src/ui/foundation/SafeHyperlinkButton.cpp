/*
 * A click passes the address held at that moment to UrlOpener, so setAddress works from the next
 * click on and leaves the text alone.
 */
#include "ui/foundation/SafeHyperlinkButton.h"

#include "ui/foundation/UrlOpener.h"

SafeHyperlinkButton::SafeHyperlinkButton (const juce::String& linkText, const juce::String& linkAddress)
    : juce::HyperlinkButton (linkText, juce::URL()),
      address (linkAddress)
{
}

void SafeHyperlinkButton::setAddress (const juce::String& newAddress)
{
    address = newAddress;
}

void SafeHyperlinkButton::clicked()
{
    UrlOpener::OpenUrl (address);
}
