#pragma once

#include "ui/foundation/SafeDialog.h"
#include "ui/foundation/SafeDialogListener.h"
#include "ui/foundation/SafeMsgDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>
#include <utility>

struct ZephrinObjects;

/** What the in-window save dialogs share: a category choice and a name box with their labels,
    Save and Cancel buttons, a question box, and the frame the content is shown in, made on the
    first showing and deleted with the content. After each showing the name box takes the focus,
    or the category choice, with its editor open, while it is empty. Message thread only. */
class SaveDialogContent : public juce::Component,
                          public juce::AsyncUpdater,
                          public SafeDialogListener
{
public:
    ~SaveDialogContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void handleAsyncUpdate() override;

    /** Closing the frame is always let through; the question box closed without an answer
        counts as its Cancel. */
    bool OnDialogClose (juce::String id) override;

    /** Whether the dialog is on screen. */
    bool IsShowing() const;

    ZephrinObjects* objects = nullptr;
    juce::WeakReference<SafeDialog> dialog;
    SafeMsgDialog questionBox;

    juce::Label categoryLabel;
    juce::ComboBox categoryDrop;
    juce::Label nameLabel;
    juce::TextEditor nameEditor;
    juce::TextButton saveButton;
    juce::TextButton cancelButton;

protected:
    /** The question box centres over questionOwner; dialogId names the frame's showings. */
    SaveDialogContent (ZephrinObjects* objects, juce::Component* questionOwner, const juce::String& dialogId);

    /** Shows the content in its frame at topLeft over parent (no showing without a parent), then
        sets the focus. */
    void showInFrame (juce::Component* parent, const juce::String& title, juce::Point<int> topLeft);

    void closeDialog();

    /** Closes and deletes the frame and stops listening: a subclass's destructor does it first,
        while the controls the frame shows still exist. */
    void retireFrame();

    /** Adds each control and gives it its fixed bounds. */
    void place (std::initializer_list<std::pair<juce::Component*, juce::Rectangle<int>>> layout);

    static void styleLabel (juce::Label& label, const juce::String& name, const juce::String& text);
    static void styleChoice (juce::ComboBox& box, const juce::String& name);
    static void styleTextBox (juce::TextEditor& box, const juce::String& name);

    /** Whether the name box's text is selected as it takes the focus after a showing. */
    bool selectNameOnFocus = false;

private:
    const juce::String dialogId;
    std::unique_ptr<SafeDialog> ownedDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveDialogContent)
};
