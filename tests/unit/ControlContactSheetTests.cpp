/*
 * Paints knobs, sliders, switches, buttons and toggles in many states onto one image and writes it
 * out as a PNG. The test sets a control up, cell() snapshots it into the next column, and
 * nextRow() starts a titled section; both move the shared row and column, so the order of calls is
 * the layout. Pixels are checked on the first three knobs; beyond that the test asks that the PNG
 * could be written.
 */
#include "DressedControlsFixture.h"

#include "performance/ControlMappingManager.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinKnob.h"
#include "widgets/ZephrinSlider.h"
#include "widgets/ZephrinSwitch.h"
#include "widgets/ZephrinToggle.h"

namespace
{
/** Every control look on one sheet: each cell is the control painted as the rack paints it, with a
    caption; some cells are also checked at a pixel so the sheet cannot silently go blank. */
class ControlContactSheet : public DressedControlsTest
{
protected:
    /** Paints the component into the next cell of the current row, under its caption. */
    juce::Colour cell (juce::Component& c, const juce::String& caption)
    {
        // Cells sit on a 92 by 136 grid after a margin of 8 pixels: column 2 of row 1 starts at x
        // = 8 + 2 * 92 = 192 and y = 8 + 136 = 144. The caption takes the top 14 pixels and the
        // picture starts 16 below the cell's top.
        const int x = 8 + column * cellWidth, y = 8 + row * cellHeight;
        c.setEnabled (c.isEnabled());
        juce::Graphics g (sheet);
        g.setColour (juce::Colours::white);
        g.setFont (11.0f);
        g.drawText (caption, x, y, cellWidth - 4, 14, juce::Justification::centredLeft);
        auto image = c.createComponentSnapshot (c.getLocalBounds());
        g.drawImageAt (image, x, y + 16);
        ++column;
        // The centre pixel comes from the snapshot and not from the sheet, whose opaque background
        // would make a blank control look painted.
        return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
    }

    void nextRow (const juce::String& title)
    {
        // A section takes two grid rows, the title's and the cells'. As row starts at -1, the
        // first title lands in row 0 and its cells in row 1.
        ++row;
        column = 0;
        juce::Graphics g (sheet);
        g.setColour (juce::Colours::lightgrey);
        g.setFont (13.0f);
        g.drawText (title, 8, 8 + row * cellHeight - 2, 400, 14, juce::Justification::centredLeft);
        ++row;
    }

    static constexpr int cellWidth = 92, cellHeight = 136;
    // Room for 10 columns and 14 rows, which the seven sections of two rows fill exactly; an
    // eighth needs a taller sheet, since drawing beyond the image is clipped away. The longest
    // row, the knobs, has 9 cells.
    juce::Image sheet { juce::Image::ARGB, 8 + 10 * cellWidth, 8 + 14 * cellHeight, true };
    int row = -1, column = 0;
};
}

TEST_F (ControlContactSheet, EveryControlLookIsDrawn)
{
    juce::Graphics (sheet).fillAll (juce::Colour (0xff1c1f24));

    nextRow ("Knobs: minimum, middle, maximum; ring kinds; ring value; disabled; learn marks");
    for (double v : { 0.0, 0.5, 1.0 })
    {
        auto* knob = add<ZephrinKnob> ("knob", "plain", 64, 64);
        knob->SetKnobRangeValues (0.0, 1.0, v, false, 0);
        knob->SetDialRing ("arc");
        const auto centre = cell (*knob, "value " + juce::String (v));
        EXPECT_GT (centre.getAlpha(), 0) << v;
    }

    for (const char* ring : { "pan", "flush" })
    {
        for (double v : { 0.5, 0.85 })
        {
            auto* knob = add<ZephrinKnob> ("knob", "plain", 64, 64);
            knob->SetKnobRangeValues (0.0, 1.0, v, false, 0);
            knob->SetDialRing (ring);
            cell (*knob, juce::String (ring) + " " + juce::String (v));
        }
    }

    {
        auto* knob = add<ZephrinKnob> ("knob", "plain", 64, 64);
        knob->SetKnobRangeValues (0.0, 1.0, 0.9, false, 0);
        knob->SetDialRing ("arc");
        // With knobAdjustsRing off the ring keeps a value of its own, so this cell shows 0.3 on
        // the ring and 0.9 on the knob.
        knob->knobAdjustsRing = false;
        knob->SetRingValue (0.3);
        cell (*knob, "ring 0.3, knob 0.9");

        auto* disabled = add<ZephrinKnob> ("knob", "plain", 64, 64);
        disabled->SetKnobRangeValues (0.0, 1.0, 0.6, false, 0);
        disabled->SetDialRing ("arc");
        disabled->setEnabled (false);
        cell (*disabled, "disabled");
    }

    nextRow ("Learn marks: controller-mapping target, other control");
    {
        auto* target = add<ZephrinKnob> ("knob", "plain", 64, 64);
        auto* other = add<ZephrinKnob> ("knob", "plain", 64, 64);
        rack->controlMappingManager->SetLearnMode (true, 0);
        rack->controlMappingManager->SetLearnControl (target, false);
        target->repaint();
        other->repaint();
        cell (*target, "learn target");
        cell (*other, "learn mode");
        // Learn mode belongs to the rack's shared manager, so it ends here, before the sections
        // below are painted.
        rack->controlMappingManager->SetLearnMode (false, 0);
    }

    nextRow ("Sliders: vertical 0, 0.5, 1; blank pixels; custom handle and track; hover; disabled");
    // Draws 7 cells for one direction. Horizontal swaps the width and height, and the sides of the
    // custom handle with them.
    auto sliderRow = [this] (bool vertical)
    {
        const auto w = vertical ? 24 : 100, h = vertical ? 100 : 24;
        const juce::String kind = vertical ? "vert-slider" : "horiz-slider";

        for (double v : { 0.0, 0.5, 1.0 })
        {
            auto* slider = add<ZephrinSlider> (kind, "fader", w, h, vertical);
            slider->SetSliderRangeValues (0.0, 1.0, v, 0);
            cell (*slider, "value " + juce::String (v));
        }

        auto* blank = add<ZephrinSlider> (kind, "fader", w, h, vertical);
        blank->SetSliderRangeValues (0.0, 1.0, 0.5, 0);
        blank->minBlankPixels = 20;
        blank->maxBlankPixels = 10;
        cell (*blank, "blank 20 / 10");

        auto* custom = add<ZephrinSlider> (kind, "fader", w, h, vertical);
        custom->SetSliderRangeValues (0.0, 1.0, 0.7, 0);
        custom->SetHandleSize (vertical ? 14 : 10, vertical ? 10 : 14);
        custom->SetTrackThickness (6);
        cell (*custom, "handle, track 6");

        auto* hover = add<ZephrinSlider> (kind, "fader", w, h, vertical);
        hover->SetSliderRangeValues (0.0, 1.0, 0.3, 0);
        hover->isHovered = true;
        cell (*hover, "hover");

        auto* disabled = add<ZephrinSlider> (kind, "fader", w, h, vertical);
        disabled->SetSliderRangeValues (0.0, 1.0, 0.3, 0);
        disabled->setEnabled (false);
        cell (*disabled, "disabled");
    };

    sliderRow (true);
    nextRow ("Sliders: horizontal");
    sliderRow (false);

    nextRow ("Switch positions 0, 1, 2; hover; disabled");
    for (int p = 0; p < 3; ++p)
    {
        auto* position = add<ZephrinSwitch> ("switch", "three", 24, 40);
        position->setValue (p, juce::dontSendNotification);
        cell (*position, "position " + juce::String (p));
    }
    {
        auto* hover = add<ZephrinSwitch> ("switch", "three", 24, 40);
        hover->isHovered = true;
        cell (*hover, "hover");
        auto* disabled = add<ZephrinSwitch> ("switch", "three", 24, 40);
        disabled->setValue (2, juce::dontSendNotification);
        disabled->setEnabled (false);
        cell (*disabled, "disabled");
    }

    auto withOverlay = [this] (ZephrinButton& b)
    {
        // The second image is for the pushed state and the yellow text for hover, so the cells of
        // a row can differ in their overlay as well as in the button's face.
        b.SetOverlayImage (artwork.idOf ("overlay", "dot"));
        b.SetOverlayImage (artwork.idOf ("overlay", "bar"), StateImage::pushed);
        b.overlayText = "Go";
        b.overlayTextColours[StateImage::hover] = juce::Colours::yellow;
        b.overlayJustification = juce::Justification::centredRight;
        b.showOverlay = true;
    };

    // The state picks one of four looks: 0 normal, 1 hover, 2 pushed, 3 disabled. Pushed goes
    // through the pressed flag while JUCE's button state stays normal, and hover through JUCE's
    // buttonOver, so no mouse events are needed.
    auto fourStates = [this] (ZephrinButton& b, const juce::String& prefix, int state)
    {
        const char* names[] { "normal", "hover", "pushed", "disabled" };
        b.setEnabled (state != 3);
        b.pressed = state == 2;
        b.setState (state == 1 ? juce::Button::buttonOver : juce::Button::buttonNormal);
        cell (b, prefix + names[state]);
    };

    nextRow ("Buttons in four states with overlays");
    for (int state = 0; state < 4; ++state)
    {
        auto* button = add<ZephrinButton> ("button", "plain", 48, 24);
        withOverlay (*button);
        fourStates (*button, "", state);
    }

    nextRow ("Toggles off and on in four states, toggled overlays");
    for (bool on : { false, true })
    {
        for (int state = 0; state < 4; ++state)
        {
            auto* toggle = add<ZephrinToggle> ("toggle", "plain", 48, 24, 0);
            withOverlay (*toggle);
            toggle->SetToggledOverlayImage (artwork.idOf ("overlay", "bar"), StateImage::normal);
            toggle->toggledOverlayTextColours[0] = juce::Colours::white;
            toggle->setToggleState (on, juce::dontSendNotification);
            fourStates (*toggle, on ? "on " : "off ", state);
        }
    }

    auto file = juce::File (ZEPHRIN_TEST_ARTEFACTS).getChildFile ("controls-contact-sheet.png");
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to a file that exists, so an old sheet left in place would stay at
    // the front of the file and hide the new picture.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
