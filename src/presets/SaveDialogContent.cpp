/*
 * Builds the shared controls of the save dialogs and runs the life of their frame. A subclass
 * places its controls and calls showInFrame, which creates the frame once, shows it and queues the
 * focus change that handleAsyncUpdate carries out. closeDialog only hides the content's frame from
 * use until the next showing, while retireFrame ends it for good.
 */
#include "presets/SaveDialogContent.h"

SaveDialogContent::SaveDialogContent (ZephrinObjects* context, juce::Component* questionOwner, const juce::String& id)
    : objects (context),
      questionBox (this, questionOwner),
      dialogId (id)
{
    styleLabel (categoryLabel, "categoryLabel", "Category:");
    styleChoice (categoryDrop, "categoryDrop");
    styleLabel (nameLabel, "presetName", "Name:");
    styleTextBox (nameEditor, "new text editor");

    saveButton.setName ("SaveButton");
    saveButton.setButtonText (juce::translate ("Save"));
    // Return reaches this shortcut from the name box because styleTextBox lets that key pass
    // through.
    saveButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    saveButton.setWantsKeyboardFocus (true);
    cancelButton.setName ("Cancel Button");
    cancelButton.setButtonText (juce::translate ("Cancel"));
    cancelButton.setWantsKeyboardFocus (true);
}

SaveDialogContent::~SaveDialogContent()
{
    retireFrame();
}

// The order matters: weak references to this listener go null before the frame closes, so closing
// cannot call back through one into an object being destroyed. The queued focus update is
// cancelled for the same reason. A second call finds no frame and does no harm.
void SaveDialogContent::retireFrame()
{
    SafeDialogListener::masterReference.clear();
    cancelPendingUpdate();

    if (ownedDialog != nullptr)
        ownedDialog->CloseDialog();

    ownedDialog.reset();
}

// The controls stay owned by the caller; the component only gets them as children.
void SaveDialogContent::place (std::initializer_list<std::pair<juce::Component*, juce::Rectangle<int>>> layout)
{
    for (auto& [component, bounds] : layout)
    {
        addAndMakeVisible (component);
        component->setBounds (bounds);
    }
}

void SaveDialogContent::styleLabel (juce::Label& label, const juce::String& name, const juce::String& text)
{
    label.setName (name);
    label.setText (juce::translate (text), juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
}

// The text is editable so that a new name can be typed, which is why the dialogs read getText()
// and not the selected id.
void SaveDialogContent::styleChoice (juce::ComboBox& box, const juce::String& name)
{
    box.setName (name);
    box.setEditableText (true);
    box.setJustificationType (juce::Justification::centredLeft);
    box.setTextWhenNothingSelected ({});
    box.setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
}

void SaveDialogContent::styleTextBox (juce::TextEditor& box, const juce::String& name)
{
    box.setName (name);
    box.setMultiLine (false);
    box.setReturnKeyStartsNewLine (false);
    box.setReadOnly (false);
    box.setScrollbarsShown (true);
    box.setCaretVisible (true);
    box.setPopupMenuEnabled (true);
    // Return goes on to the Save button's shortcut.
    box.setEscapeAndReturnKeysConsumed (false);
}

void SaveDialogContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

// Nothing to lay out: place() gave the controls fixed bounds.
void SaveDialogContent::resized()
{
}

bool SaveDialogContent::IsShowing() const
{
    return dialog != nullptr && dialog->isShown();
}

void SaveDialogContent::showInFrame (juce::Component* parent, const juce::String& title, juce::Point<int> topLeft)
{
    if (dialog == nullptr)
    {
        ownedDialog = std::make_unique<SafeDialog> (true, false, false);
        dialog = ownedDialog.get();
        ownedDialog->listener = this;
    }

    // The frame is 31 higher than the content, so content 180 high gives a frame 211 high.
    if (parent != nullptr)
        dialog->ShowAt (parent, this, title, { topLeft.x, topLeft.y, getWidth(), getHeight() + 31 }, dialogId);

    // Focus is set on a later pass of the message loop, after the showing has been dealt with.
    triggerAsyncUpdate();
}

void SaveDialogContent::closeDialog()
{
    if (dialog != nullptr)
        dialog->CloseDialog();
}

void SaveDialogContent::handleAsyncUpdate()
{
    // This is the Component's own isShowing(), not IsShowing(). The dialog may have closed, or
    // never opened for lack of a parent, since the update was queued.
    if (! isShowing())
        return;

    if (categoryDrop.getText().isNotEmpty())
    {
        nameEditor.grabKeyboardFocus();

        if (selectNameOnFocus)
            nameEditor.selectAll();
    }
    else
    {
        categoryDrop.grabKeyboardFocus();
        categoryDrop.showEditor();
    }
}

// An id other than the frame's own is taken as the question box's, and the virtual call hands its
// Cancel to the subclass.
bool SaveDialogContent::OnDialogClose (juce::String id)
{
    if (id != dialogId)
        OnSafeMsgButtonClicked (id, SafeMsgDialog::CancelButton);

    return true;
}
