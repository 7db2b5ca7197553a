#pragma once

#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeHyperlinkButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;

/** The content of an instance's about dialog: product name, a notice, the program version, a
    link to our web site (opened through the URL opener) and the logo. Shown centred over the main
    interface in an in-window dialog that it keeps and reuses. Message thread. */
class AboutBox : public juce::Component
{
public:
    explicit AboutBox (ZephrinObjects* objects);
    ~AboutBox() override;

    /** Shows the box centred over the main interface, in the same dialog on every call. */
    void Show();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The rectangle the logo is fitted into, never enlarged. */
    static juce::Rectangle<float> logoArea()  { return { 16.0f, 112.0f, 328.0f, 215.0f }; }

    static const juce::String webAddress;

    ZephrinObjects* objects = nullptr;
    juce::WeakReference<SafeDialog> aboutDialog;

    juce::Label productLabel;
    juce::Label noticeLabel;
    juce::Label buildCaptionLabel;
    juce::Label buildLabel;
    SafeHyperlinkButton webLink;
    std::unique_ptr<juce::Drawable> logo;

private:
    std::unique_ptr<SafeDialog> ownedDialog;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AboutBox)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutBox)
};
