/*
 * Fills its whole area with translucent dark grey, dimming what lies beneath.
 */
#include "ui/foundation/SafeBackground.h"

void SafeBackground::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::darkgrey.withAlpha (0.6f));
}
