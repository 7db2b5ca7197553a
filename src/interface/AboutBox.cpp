/*
 * Builds the content of the about dialog once, at fixed positions, in the constructor, and later
 * only shows it. Show makes the dialog on its first call and hands it this box as the content;
 * later calls use the same dialog again. The logo is loaded along with the labels and drawn in
 * paint, while the other parts are child components that draw themselves. The destructor takes the
 * dialog down first, because the dialog was given a pointer to this box.
 */
#include "interface/AboutBox.h"

#include "core/ZephrinObjects.h"
#include "interface/ToolbarArt.h"
#include "interface/ZephrinInterface.h"

const juce::String AboutBox::webAddress ("https://zephrin.example");

namespace
{
void styleLabel (juce::Label& label, const juce::String& text, float height, const juce::String& style,
                 juce::Justification justification, juce::Rectangle<int> bounds)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (height).withTypefaceStyle (style));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
    label.setBounds (bounds);
}
}

AboutBox::AboutBox (ZephrinObjects* context)
    : objects (context),
      webLink ("zephrin.example", webAddress)
{
    styleLabel (productLabel, juce::translate ("Zephrin Zaviviv"), 19.8f, "Bold", juce::Justification::centred, { 40, 8, 264, 24 });
    styleLabel (noticeLabel, juce::translate ("Made for music by the Zephrin team."), 15.0f, "Regular",
                juce::Justification::centred, { 40, 32, 264, 24 });
    styleLabel (buildCaptionLabel, juce::translate ("Build: "), 15.0f, "Regular", juce::Justification::centredRight, { 88, 56, 80, 24 });
    styleLabel (buildLabel, "0.0.1", 15.0f, "Bold", juce::Justification::centredLeft, { 168, 56, 64, 24 });
    buildLabel.setColour (juce::Label::textColourId, juce::Colours::yellow);

    // The version is read once, here; without a context or a main interface the label keeps the
    // text set above.
    if (objects != nullptr && objects->mainInterface != nullptr)
        buildLabel.setText (objects->mainInterface->programVersion(), juce::dontSendNotification);

    webLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffeeff00));
    webLink.setTooltip (webAddress);
    webLink.setBounds (72, 336, 200, 24);

    for (auto* child : { static_cast<juce::Component*> (&productLabel), static_cast<juce::Component*> (&noticeLabel),
                         static_cast<juce::Component*> (&buildCaptionLabel), static_cast<juce::Component*> (&buildLabel),
                         static_cast<juce::Component*> (&webLink) })
        addAndMakeVisible (child);

    // find reports the length through size; when it has no such picture, logo stays null and paint
    // draws the background alone.
    int size = 0;

    if (const auto* bytes = ToolbarArt::find ("about-logo", size))
        logo = juce::Drawable::createFromImageData (bytes, (size_t) size);

    setSize (360, 370);
}

AboutBox::~AboutBox()
{
    if (ownedDialog != nullptr)
        ownedDialog->CloseDialog();

    ownedDialog.reset();
}

void AboutBox::Show()
{
    // The weak reference is null before the first call, and would be again if the dialog were
    // deleted, so a dialog is made just in those cases.
    if (aboutDialog == nullptr)
    {
        ownedDialog = std::make_unique<SafeDialog> (true, false, false);
        aboutDialog = ownedDialog.get();
    }

    juce::Component* parent = objects != nullptr ? objects->mainInterface : nullptr;
    aboutDialog->ShowCentered (parent, this, juce::translate ("About Zephrin Zaviviv"), "aboutBox");
}

void AboutBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
    g.setColour (juce::Colours::black);

    // The area ends at x = 16 + 328 = 344 and y = 112 + 215 = 327, which leaves 16 pixels at the
    // right and stays above the link at y = 336.
    if (logo != nullptr)
        logo->drawWithin (g, logoArea(), juce::RectanglePlacement (0x124), 1.0f);
}

void AboutBox::resized()
{
}
