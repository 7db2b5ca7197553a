/*
 * Lays out the box once and refills it each time Show is called for a module. Show looks the
 * module up in the store catalog by its class name, keeps the record it finds in catItem and fills
 * the fields from that record and the module itself. The picture comes from the catalog's images:
 * where it is not ready, the box registers with the web client and waits for the message that
 * names it. The shown record decides which message counts, and the wait ends when that message
 * comes, when the dialog closes, at the next Show or with the box.
 */
#include "rack/AboutModuleBox.h"

#include "core/JavaModule.h"
#include "core/ZephrinConstants.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"

namespace
{
const juce::Colour boxBackground (0xff282828);
const juce::Colour linkText (0xffecff99);
const juce::Colour descriptionBackground (0xff242424);

// Adds the label to the box as a visible child but does not own it, so the label has to be a
// member that lives as long as the box.
void setUpLabel (juce::Component& box, juce::Label& label, const juce::String& text, bool bold,
                 juce::Justification justification, juce::Rectangle<int> bounds)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, bold ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
    label.setBounds (bounds);
    box.addAndMakeVisible (label);
}
}

AboutModuleBox::AboutModuleBox()
    : webPageLink (juce::translate (ABOUT_WEB_PAGE_LINK), {})
{
    // An opaque component has to cover its whole area itself; paint does so by filling it with a
    // solid colour.
    setOpaque (true);

    image.setBounds (10, 10, 128, 128);
    addAndMakeVisible (image);

    const auto right = juce::Justification::centredRight;
    const auto left = juce::Justification::centredLeft;
    setUpLabel (*this, nameCaption, juce::translate (ABOUT_NAME_CAPTION), true, right, { 151, 16, 55, 24 });
    setUpLabel (*this, buildCaption, juce::translate (ABOUT_BUILD_CAPTION), true, right, { 151, 48, 55, 24 });
    setUpLabel (*this, authorCaption, juce::translate (ABOUT_AUTHOR_CAPTION), true, right, { 151, 80, 55, 24 });
    // Its left edge lies outside the box, so the right-aligned text ends beside the value.
    setUpLabel (*this, copyrightCaption, juce::translate (ABOUT_COPYRIGHT_CAPTION), true, right, { -11, 306, 96, 24 });

    webPageLink.setColour (juce::HyperlinkButton::textColourId, linkText);
    webPageLink.setTooltip (juce::translate (ABOUT_WEB_PAGE_TOOLTIP));
    webPageLink.setBounds (144, 112, 96, 24);
    addAndMakeVisible (webPageLink);

    description.setMultiLine (true, true);
    description.setReadOnly (true);
    description.setReturnKeyStartsNewLine (false);
    description.setScrollbarsShown (true);
    description.setCaretVisible (false);
    description.setPopupMenuEnabled (true);
    description.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    description.setColour (juce::TextEditor::backgroundColourId, descriptionBackground);
    description.setText (ABOUT_VALUE_PLACEHOLDER, false);
    description.setBounds (8, 164, 432, 136);
    addAndMakeVisible (description);

    setUpLabel (*this, nameValue, ABOUT_VALUE_PLACEHOLDER, false, left, { 204, 16, 228, 24 });
    setUpLabel (*this, buildValue, ABOUT_VALUE_PLACEHOLDER, false, left, { 204, 48, 184, 24 });
    setUpLabel (*this, authorValue, ABOUT_VALUE_PLACEHOLDER, false, left, { 204, 80, 184, 24 });
    setUpLabel (*this, copyrightValue, ABOUT_VALUE_PLACEHOLDER, false, left, { 86, 310, 352, 40 });
    setUpLabel (*this, descriptionCaption, juce::translate (ABOUT_DESCRIPTION_CAPTION), true, left, { 7, 141, 137, 24 });

    setSize (boxWidth, boxHeight);
}

AboutModuleBox::~AboutModuleBox()
{
    // Weak references to this listener turn null before the rest is taken down, so nothing can
    // call back through them meanwhile.
    SafeDialogListener::masterReference.clear();
    stopListening();
    // The dialog goes while the box, which it was given as content, is still whole.
    frame.reset();
}

void AboutModuleBox::Show (juce::Component* parent, JavaModule* module)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (module == nullptr || parent == nullptr)
        return;

    auto* web = ZephrinWeb::getInstance();
    TCatItem item;

    // A negative result means that the catalog has no such product. The record is read into a
    // local, so the box keeps what it showed before when the lookup fails.
    if (web->catalog->GetItemByFullyQualifiedPackageName (module->ModuleClassName (false), item) < 0)
        return;

    catItem = item;
    copyrightValue.setText (module->GetCopyrightMessage(), juce::dontSendNotification);
    nameValue.setText (catItem.name, juce::dontSendNotification);
    // A build number of 0 or less counts as unknown and shows the translated text instead of a
    // number.
    buildValue.setText (module->buildNumber > 0 ? juce::String (module->buildNumber) : juce::translate (ABOUT_UNKNOWN_BUILD),
                        juce::dontSendNotification);
    authorValue.setText (catItem.manufacturer, juce::dontSendNotification);
    webPageLink.setAddress (catItem.url);
    description.setText (catItem.description, false);

    // Ends a wait left over from the module shown before; it starts again below if this picture is
    // not there yet.
    stopListening();

    // A picture of the module shown before must not stand for this one while this one's arrives.
    if (! loadPicture())
    {
        image.setImage ({});
        web->addActionListener (this);
    }

    if (dialog == nullptr)
    {
        // The frame is built at the first showing and used again for later modules.
        frame = std::make_unique<SafeDialog> (true, false, false);
        dialog = frame.get();
        frame->listener = this;
    }

    dialog->ShowCentered (parent, this, catItem.name, ABOUT_MODULE_DIALOG_ID);
}

bool AboutModuleBox::loadPicture()
{
    juce::Image picture;

    // On failure the image is left as it was, so the caller has to clear an older picture.
    if (! ZephrinWeb::getInstance()->catalog->GetImage (catItem, catItem.imageID, picture, true, false))
        return false;

    image.setImage (picture);
    image.repaint();
    return true;
}

void AboutModuleBox::stopListening()
{
    if (ZephrinWeb::mInstance != nullptr)
        ZephrinWeb::mInstance->removeActionListener (this);
}

void AboutModuleBox::actionListenerCallback (const juce::String& message)
{
    if (! message.contains (ZM_IMAGE_DOWNLOADED))
        return;

    // What is left of the message without its marker is the image's identifier: the marker
    // followed by " abc" gives "abc". A picture of another product leaves the registration in
    // place.
    if (message.replace (ZM_IMAGE_DOWNLOADED, "").trim() != catItem.imageID)
        return;

    loadPicture();
    stopListening();
}

bool AboutModuleBox::OnDialogClose (juce::String)
{
    stopListening();
    return true;
}

void AboutModuleBox::paint (juce::Graphics& g)
{
    g.fillAll (boxBackground);
}
