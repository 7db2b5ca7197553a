#pragma once

#include "store/TCatItem.h"
#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeDialogListener.h"
#include "ui/foundation/SafeHyperlinkButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class JavaModule;

/** The read-only box that tells what a module of the rack is: its product picture, name, build,
    author, copyright, web page and description, from the store catalog and the module file. The
    rack owns one and shows it again and again in the same in-window dialog. Message thread. */
class AboutModuleBox : public juce::Component,
                       public SafeDialogListener,
                       public juce::ActionListener
{
public:
    AboutModuleBox();
    ~AboutModuleBox() override;

    /** Fills the box for the module and shows it centred over parent; nothing happens for a
        module the catalog does not know. */
    void Show (juce::Component* parent, JavaModule* module);

    void paint (juce::Graphics& g) override;
    void resized() override  {}

    /** Shows the product picture once the web client has it. */
    void actionListenerCallback (const juce::String& message) override;

    /** Stops waiting for the picture and lets the dialog close. */
    bool OnDialogClose (juce::String dialogId) override;

    static constexpr int boxWidth = 450;
    static constexpr int boxHeight = 345;

    juce::WeakReference<SafeDialog> dialog;
    TCatItem catItem;
    juce::ImageComponent image;
    juce::Label nameCaption, buildCaption, authorCaption, copyrightCaption;
    SafeHyperlinkButton webPageLink;
    juce::TextEditor description;
    juce::Label nameValue, buildValue, authorValue, copyrightValue;
    juce::Label descriptionCaption;

private:
    std::unique_ptr<SafeDialog> frame;

    /** Loads the record's picture into the image; false when the cache does not have it yet. */
    bool loadPicture();
    void stopListening();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutModuleBox)
};
