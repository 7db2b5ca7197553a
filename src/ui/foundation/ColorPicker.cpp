/*
 * Lets the user pick an opaque palette pixel or the random choice. DoColorPicker puts the picker
 * into the window and listens for presses; mouseDown or buttonClicked records the choice, and
 * close takes the picker down and tells the listeners. chosenColour and random carry the result,
 * so an owner sets them before opening and reads them back on the change message.
 */
#include "ui/foundation/ColorPicker.h"

#include "ui/foundation/InWindowParent.h"
#include "ui/foundation/SVNCache.h"

#include "LookAndFeelData.h"

ColorPicker::ColorPicker()
    : randomButton (TRANS ("Random"), juce::DrawableButton::ImageStretched)
{
    using namespace LookAndFeelData;
    palette = juce::ImageCache::getFromMemory (palette_png, palette_pngSize);
    // Unscaled and pinned to the top left, so that a point in the component is the same point in
    // the palette, as mouseDown assumes.
    setImage (palette, juce::RectanglePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop
                                                 | juce::RectanglePlacement::doNotResize));
    setSize (palette.getWidth(), palette.getHeight());

    randomArt = { SVNCache::getFromMemory (randomnormal_svg, randomnormal_svgSize),
                  SVNCache::getFromMemory (randomover_svg, randomover_svgSize),
                  SVNCache::getFromMemory (randomdown_svg, randomdown_svgSize) };
    randomButton.setImages (randomArt[0], randomArt[1], randomArt[2]);
    randomButton.setBounds (5, palette.getHeight() - 5 - 19, 77, 19);
    randomButton.addListener (this);
    addAndMakeVisible (randomButton);
}

ColorPicker::~ColorPicker()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);

    for (auto* drawing : randomArt)
        SVNCache::remove (drawing);
}

void ColorPicker::DoColorPicker (juce::Component* near, juce::Point<int> position)
{
    auto* parent = InWindowParent::find (near);

    if (parent == nullptr)
        return;

    juce::Desktop::getInstance().addGlobalMouseListener (this);
    const auto topLeft = parent->getLocalPoint (near, position);
    setVisible (true);
    parent->addAndMakeVisible (this);
    setTopLeftPosition (topLeft);
}

void ColorPicker::mouseDown (const juce::MouseEvent& e)
{
    // A press on the picker reaches it twice, as a component and as a global listener.
    if (getParentComponent() == nullptr)
        return;

    const auto p = e.getEventRelativeTo (this).getPosition();

    // Left to the button: closing here would take it out of the window before its click arrives.
    if (randomButton.getBounds().contains (p))
        return;

    if (getLocalBounds().contains (p) && palette.getBounds().contains (p))
    {
        const auto pixel = palette.getPixelAt (p.x, p.y);

        // A see-through pixel keeps the earlier choice, and the picker still closes.
        if (pixel.getAlpha() == 255)
        {
            chosenColour = pixel;
            random = false;
        }
    }

    close();
}

void ColorPicker::buttonClicked (juce::Button* button)
{
    if (button != &randomButton)
        return;

    random = true;
    close();
}

void ColorPicker::close()
{
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    // Delivered later by the message loop, so the choice must be stored before close is called.
    sendChangeMessage();
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}
