/*
 * Runs a small slider popup that lives inside a parent component instead of its own window. Show
 * starts listening to mouse clicks everywhere and adds the popup to the parent; the first click
 * outside its bounds stops the listening and detaches it. Detaching deletes nothing, so the same
 * popup can be shown again. Value changes go out as change messages.
 */
#include "widgets/PopupSlider.h"

#include "ui/foundation/InWindowParent.h"

#include "LookAndFeelData.h"

PopupSlider::PopupSlider (double minimum, double maximum, int steps)
    : slider (nullptr, false)
{
    for (auto* image : { &slider.trackBackImage, &slider.trackFilledImage, &slider.handleImage })
        for (int state = 0; state < 4; ++state)
        {
            image->ClearState (&image->mainSlots[state]);
            image->ClearState (&image->lowSlots[state]);
        }

    using namespace LookAndFeelData;
    slider.trackBackImage.LoadImageDataToState (popuptrack_svg, popuptrack_svgSize, StateImage::normal);
    slider.handleImage.LoadImageDataToState (popupthumb_svg, popupthumb_svgSize, StateImage::normal);

    // The track image sets the size of slider and popup alike, so it has to be loaded first.
    slider.setSize (slider.trackBackImage.mainBounds.getWidth(), slider.trackBackImage.mainBounds.getHeight());
    slider.addListener (this);
    addAndMakeVisible (slider);
    setSize (slider.getWidth(), slider.getHeight());

    // The interval splits the range into equal parts: 0 to 10 in 5 steps moves by 2.
    slider.setRange (minimum, maximum, steps < 1 ? 0.0 : (maximum - minimum) / steps);
}

PopupSlider::~PopupSlider()
{
    slider.removeListener (this);
}

void PopupSlider::Show (juce::Component* hint, juce::Point<int> position)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (hint != nullptr);

    if (hint == nullptr)
        return;

    globalMouse.setListening (true);
    auto* parent = InWindowParent::find (hint);
    // The popup becomes a child of parent, so the point must be in the parent's coordinates.
    const auto at = parent->getLocalPoint (hint, position);
    setVisible (true);
    parent->addAndMakeVisible (this);
    toFront (false);
    setTopLeftPosition (at);
}

void PopupSlider::mouseDown (const juce::MouseEvent& e)
{
    // The click may have landed on another component, so it is converted from screen coordinates
    // before the bounds test.
    const auto p = getLocalPoint (nullptr, e.getScreenPosition());

    if (juce::isPositiveAndBelow (p.x, getWidth()) && juce::isPositiveAndBelow (p.y, getHeight()))
        return;

    globalMouse.setListening (false);

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
}

void PopupSlider::paint (juce::Graphics& g)
{
    g.fillAll (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::backgroundColourId));
}

void PopupSlider::sliderValueChanged (juce::Slider*)
{
    // Change messages are delivered asynchronously, and several quick changes may arrive as one.
    sendChangeMessage();
}
