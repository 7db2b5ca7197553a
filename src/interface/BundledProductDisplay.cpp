/*
 * Shows one offered bundle as a tile with picture, name and price, and leads to that bundle's page
 * on a click. If the picture is not at hand during construction, the tile listens to the store
 * until the message for its own image arrives, fetches the picture and stops listening. The
 * listening flag ties the two ends together, so the destructor detaches only a tile that is still
 * waiting.
 */
#include "interface/BundledProductDisplay.h"

#include "core/ZephrinConstants.h"
#include "interface/BuyModuleDialog.h"
#include "store/ZephrinWeb.h"

BundledProductDisplay::BundledProductDisplay (BuyModuleDialog* owner, const TCatItem& offered)
    : page (owner), bundle (offered)
{
    image.setBounds (1, 1, 187, 187);
    // The picture and the labels let the mouse through, so hovering and clicks reach the tile
    // itself.
    image.setInterceptsMouseClicks (false, false);
    image.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (image);

    juce::Image picture;

    if (auto* web = ZephrinWeb::getInstance(); web->catalog->GetImage (bundle, bundle.imageID, picture, true, false))
    {
        image.setImage (picture);
    }
    else
    {
        web->removeActionListener (this);
        web->addActionListener (this);
        listening = true;
    }

    for (auto* label : { &name, &price })
    {
        label->setColour (juce::Label::textColourId, juce::Colour (0xFFFEE600));
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }

    name.setText (bundle.name, juce::dontSendNotification);
    name.setJustificationType (juce::Justification::topLeft);
    name.setBounds (0, 193, 150, 14);
    price.setText (bundle.localizedDisplayPrice, juce::dontSendNotification);
    price.setJustificationType (juce::Justification::topRight);
    // The right edge, 140 + 48 = 188, lines up with that of the picture, 1 + 187.
    price.setBounds (140, 193, 48, 14);
    setSize (kWidth, kHeight);
}

BundledProductDisplay::~BundledProductDisplay()
{
    stopListening();
}

void BundledProductDisplay::stopListening()
{
    // A tile outliving the store client must not make a new one.
    if (auto* web = ZephrinWeb::mInstance; listening && web != nullptr)
        web->removeActionListener (this);

    // Makes a second call harmless: one follows the download, another comes from the destructor.
    listening = false;
}

void BundledProductDisplay::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void BundledProductDisplay::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void BundledProductDisplay::mouseUp (const juce::MouseEvent&)
{
    if (page == nullptr || page->trail == nullptr)
        return;

    // The trail is copied, so the page's own one is not altered here: from a trail of two entries,
    // NavigateTo gets one of three.
    CookieCrumb next (*page->trail);
    next.entries.add (bundle);
    page->NavigateTo (bundle, next);
}

void BundledProductDisplay::paint (juce::Graphics& g)
{
    if (! hovered)
        return;

    g.setColour (juce::Colours::yellow);
    // The picture at (1, 1) grows to a frame at (0, 0), 189 pixels each way; the picture's
    // one-pixel offset keeps the left and top lines inside the tile.
    g.drawRect (image.getBounds().expanded (1), 1);
}

void BundledProductDisplay::actionListenerCallback (const juce::String& message)
{
    if (! message.contains (ZM_IMAGE_DOWNLOADED))
        return;

    // The message names one image, and other tiles' downloads are announced here too, so the ids
    // must match.
    if (BuyModuleDialog::MessageId (message, ZM_IMAGE_DOWNLOADED) != bundle.imageID)
        return;

    juce::Image picture;
    ZephrinWeb::getInstance()->catalog->GetImage (bundle, bundle.imageID, picture, true, false);
    stopListening();
    image.setImage (picture);
}
