/*
 * Checks a slider that appears over another component: its steps, its fixed size, and how it joins
 * a window and leaves it again.
 */
#include "support/DisplayWidgetTestSupport.h"
#include "widgets/PopupSlider.h"

#include <gtest/gtest.h>

TEST (PopupSlider, TenStepsOverZeroToOneMoveByATenth)
{
    PopupSlider popup (0.0, 1.0, 10);
    EXPECT_DOUBLE_EQ (popup.slider.getInterval(), 0.1);
    // Values snap to the nearest step, not downwards: 0.33 goes back to 0.3, while 0.66 goes up to
    // 0.7.
    popup.slider.setValue (0.33);
    EXPECT_NEAR (popup.slider.getValue(), 0.3, 1e-9);
    popup.slider.setValue (0.66);
    EXPECT_NEAR (popup.slider.getValue(), 0.7, 1e-9);

    PopupSlider continuous (0.0, 1.0, 0);
    EXPECT_DOUBLE_EQ (continuous.slider.getInterval(), 0.0);
}

TEST (PopupSlider, TakesTheTracksSize)
{
    PopupSlider popup (0.0, 1.0, 10);
    EXPECT_EQ (popup.slider.getBounds(), juce::Rectangle<int> (0, 0, 121, 33));
    EXPECT_EQ (popup.getWidth(), 121);
    EXPECT_EQ (popup.getHeight(), 33);
}

TEST (PopupSlider, ShowsAtTheHintsPointAndHidesAtAPressOutside)
{
    juce::Component window, control;
    window.setBounds (0, 0, 800, 600);
    // With the scale, screen coordinates differ from the window's own. The popup still lands at
    // (100 + 10, 50 + 5) in the window's unscaled coordinates.
    window.setTransform (juce::AffineTransform::scale (2.0f));
    control.setBounds (100, 50, 40, 20);
    window.addAndMakeVisible (control);

    PopupSlider popup (0.0, 1.0, 10);
    popup.Show (&control, { 10, 5 });
    EXPECT_EQ (popup.getParentComponent(), &window);
    EXPECT_EQ (popup.getPosition(), juce::Point<int> (110, 55));

    // Goes through the screen because the event below takes its position relative to the window.
    const auto inside = popup.localPointToGlobal (juce::Point<int> (60, 16)).toFloat();
    popup.mouseDown (display_test::mouseEvent (window, window.getLocalPoint (nullptr, inside), {}, {}));
    EXPECT_EQ (popup.getParentComponent(), &window) << "a press on the slider keeps it";

    popup.mouseDown (display_test::mouseEvent (window, { 5.0f, 5.0f }, {}, {}));
    EXPECT_EQ (popup.getParentComponent(), nullptr);
}
