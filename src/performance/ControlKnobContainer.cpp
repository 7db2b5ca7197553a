/*
 * Sets up one knob from drawings held in the program and fits it into its cell. The constructor
 * gives the knob its four images, range and default before showing it. After that resized() alone
 * places it, going by the height of the cell.
 */
#include "performance/ControlKnobContainer.h"

namespace
{
// Drawings of the table's knobs, kept at fixed addresses for the drawing cache.
const char knobBaseSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"23\" height=\"23\" viewBox=\"0 0 23 23\">"
    "<circle cx=\"11.5\" cy=\"11.5\" r=\"11\" fill=\"#c8c8c8\" stroke=\"#8c8c8c\" stroke-width=\"1\"/>"
    "<circle cx=\"11.5\" cy=\"11.5\" r=\"8\" fill=\"#dcdcdc\"/></svg>";

const char knobMarkerSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"23\" height=\"23\" viewBox=\"0 0 23 23\">"
    "<rect x=\"10.25\" y=\"1.5\" width=\"2.5\" height=\"8\" rx=\"1\" fill=\"#2a2a2a\"/></svg>";

const char ringOffSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"33\" height=\"33\" viewBox=\"0 0 33 33\">"
    "<circle cx=\"16.5\" cy=\"16.5\" r=\"14.5\" fill=\"none\" stroke=\"#5a5a5a\" stroke-width=\"3\"/></svg>";

const char ringOnSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"33\" height=\"33\" viewBox=\"0 0 33 33\">"
    "<circle cx=\"16.5\" cy=\"16.5\" r=\"14.5\" fill=\"none\" stroke=\"#ffe600\" stroke-width=\"3\"/></svg>";

// Taking the array by reference keeps its length, which a plain pointer would lose. The closing
// zero is counted in n but is not part of the drawing, hence the 1 taken off.
template <size_t n>
int textSize (const char (&)[n])
{
    return (int) n - 1;
}
}

ControlKnobContainer::ControlKnobContainer (ZephrinObjects* objects)
    : knob (objects)
{
    knob.knobBackImage.LoadImageDataToState (knobBaseSvg, textSize (knobBaseSvg), StateImage::normal);
    knob.knobTopImage.LoadImageDataToState (knobMarkerSvg, textSize (knobMarkerSvg), StateImage::normal);
    knob.dialOffImage.LoadImageDataToState (ringOffSvg, textSize (ringOffSvg), StateImage::normal);
    knob.dialOnImage.LoadImageDataToState (ringOnSvg, textSize (ringOnSvg), StateImage::normal);
    knob.dialSize = 5.0f;
    knob.setSize (33, 33);
    knob.SetSafeRange (0.0, 1.0, 0.0);
    knob.SetDefault (0.0);
    knob.defaultValue = 0.0;
    // Not mappable: no learn overlay, no host-automation link.
    knob.canBeAutomated = false;
    knob.showName = true;
    addAndMakeVisible (knob);
}

ControlKnobContainer::~ControlKnobContainer() = default;

void ControlKnobContainer::resized()
{
    // A cell 80 wide and 42 high gives s = 33 and x = 40 - 16 = 24, both halves being rounded
    // down. The width does not limit s, so a narrow, high cell lets the knob reach past its sides.
    const int s = getHeight() - 9;
    knob.setBounds (getWidth() / 2 - s / 2, 5, s, s);
}
