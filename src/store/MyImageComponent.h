#pragma once

#include "ui/foundation/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A component that draws its StateImage in the state it holds; the product pages' and review
    rows' rating stars. Message thread. */
class MyImageComponent : public juce::Component
{
public:
    MyImageComponent();
    ~MyImageComponent() override;

    /** Sets the state drawn, repainting only when it changes. */
    void SetImageState (int state);
    int GetImageState() const noexcept  { return imageState; }

    /** Loads the built-in rating star: white as state 0, yellow as state 1. */
    void LoadStar();

    void paint (juce::Graphics& g) override;

    /** Places five stars in a strip: squares of its height less 4, each step one star and a
        fifth of the room the five leave free, at y 2. */
    static void PlaceInStrip (juce::Component& strip, MyImageComponent (&stars)[5]);

    StateImage image;

private:
    int imageState = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyImageComponent)
};
