#pragma once

#include "ui/foundation/ColorSquare.h"
#include "ui/foundation/StateImage.h"

/** The round swatch (the toolbar's cable colour): a multi-coloured icon when random is chosen. */
class ColorCircle : public ColorSquare
{
public:
    ColorCircle();

    void paint (juce::Graphics& g) override;

    StateImage randomIcon;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorCircle)
};
