#include "presets/SaveCabinetDialog.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"

namespace
{
constexpr int dialogWidth = 315;
constexpr int dialogHeight = 180;

/** The question box centres over the main interface, the visible window; the rack may be far
    larger than what its viewport shows. */
juce::Component* questionOwner (ZephrinObjects* context)
{
    if (context == nullptr)
        return nullptr;

    if (context->mainInterface != nullptr)
        return context->mainInterface;

    return context->cabinetMgr;
}

void styleLabel (juce::Label& label, const juce::String& name, const juce::String& text)
{
    label.setName (name);
    label.setText (juce::translate (text), juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
}
}

SaveCabinetDialog::SaveCabinetDialog (ZephrinObjects* context)
    : objects (context),
      questionBox (this, questionOwner (context))
{
    styleLabel (categoryLabel, "categoryLabel", "Category:");
    addAndMakeVisible (categoryLabel);
    categoryLabel.setBounds (28, 0, 88, 24);

    categoryDrop.setName ("categoryDrop");
    categoryDrop.setEditableText (true);
    categoryDrop.setJustificationType (juce::Justification::centredLeft);
    categoryDrop.setTextWhenNothingSelected ({});
    categoryDrop.setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
    categoryDrop.addListener (this);
    addAndMakeVisible (categoryDrop);
    categoryDrop.setBounds (28, 24, 252, 24);

    styleLabel (nameLabel, "presetName", "Name:");
    addAndMakeVisible (nameLabel);
    nameLabel.setBounds (28, 48, 88, 24);

    nameEditor.setName ("new text editor");
    nameEditor.setMultiLine (false);
    nameEditor.setReturnKeyStartsNewLine (false);
    nameEditor.setEscapeAndReturnKeysConsumed (false);
    addAndMakeVisible (nameEditor);
    nameEditor.setBounds (28, 72, 252, 24);

    cablesToggle.setName ("Save Cables On Cabinet");
    cablesToggle.setButtonText (juce::translate ("Save With Cables"));
    cablesToggle.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (cablesToggle);
    cablesToggle.setBounds (32, 104, 224, 24);

    saveButton.setName ("SaveButton");
    saveButton.setButtonText (juce::translate ("Save"));
    saveButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    saveButton.setWantsKeyboardFocus (true);
    saveButton.addListener (this);
    addAndMakeVisible (saveButton);
    saveButton.setBounds (126, 141, 86, 24);

    cancelButton.setName ("Cancel Button");
    cancelButton.setButtonText (juce::translate ("Cancel"));
    cancelButton.setWantsKeyboardFocus (true);
    cancelButton.addListener (this);
    addAndMakeVisible (cancelButton);
    cancelButton.setBounds (222, 141, 80, 24);

    setSize (dialogWidth, dialogHeight);
}

SaveCabinetDialog::~SaveCabinetDialog()
{
    SafeDialogListener::masterReference.clear();
    cancelPendingUpdate();

    if (ownedDialog != nullptr)
        ownedDialog->CloseDialog();

    ownedDialog.reset();
}

void SaveCabinetDialog::installAsSaveCabinetWindow()
{
    SaveCabinetWindow::create = [] (ZephrinObjects* context) -> std::unique_ptr<SaveCabinetWindow>
    {
        return std::make_unique<SaveCabinetDialog> (context);
    };
}

void SaveCabinetDialog::DoSaveWindow (Cabinet* cabinetToSave, juce::Component* parent, juce::Point<int> topLeft)
{
    JUCE_ASSERT_MESSAGE_THREAD

    cabinet = cabinetToSave;

    // The typed category stays while the list is refilled.
    const auto typed = categoryDrop.getText();
    categoryDrop.clear (juce::dontSendNotification);
    juce::StringArray categories;

    {
        auto& catalog = *ZephrinWeb::getInstance()->catalog;
        const juce::ScopedLock sl (catalog.lock);

        for (auto& item : catalog.items)
            if (item.localProduct && item.category.isNotEmpty())
                categories.addIfNotAlreadyThere (item.category);
    }

    for (int i = 0; i < categories.size(); ++i)
        categoryDrop.addItem (categories[i], i + 1);

    categoryDrop.setText (typed, juce::dontSendNotification);

    if (dialog == nullptr)
    {
        ownedDialog = std::make_unique<SafeDialog> (true, false, false);
        dialog = ownedDialog.get();
        ownedDialog->listener = this;
    }

    if (parent != nullptr)
        dialog->ShowAt (parent, this, juce::translate (SAVE_CABINET_DIALOG_TITLE),
                        { topLeft.x, topLeft.y, getWidth(), getHeight() + 31 }, SAVE_CABINET_DIALOG_ID);

    triggerAsyncUpdate();
}

void SaveCabinetDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void SaveCabinetDialog::resized()
{
}

void SaveCabinetDialog::handleAsyncUpdate()
{
    if (! isShowing())
        return;

    if (categoryDrop.getText().isNotEmpty())
    {
        nameEditor.grabKeyboardFocus();
    }
    else
    {
        categoryDrop.grabKeyboardFocus();
        categoryDrop.showEditor();
    }
}

void SaveCabinetDialog::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
    {
        if (dialog != nullptr)
            dialog->CloseDialog();

        return;
    }

    if (button != &saveButton)
        return;

    const auto category = categoryDrop.getText();
    const auto name = nameEditor.getText();

    if (category.isEmpty() || name.isEmpty())
        return;

    const auto file = CabinetMgr::SavedCabinetFile (name);

    if (file.existsAsFile())
    {
        questionBox.showYesNoCancelBox (SAVE_OVER_EXISTING_DIALOG_ID, SafeMsgDialog::QuestionIcon,
                                        juce::translate (SAVE_OVER_EXISTING_TITLE), juce::translate (SAVE_OVER_EXISTING_MESSAGE),
                                        {}, {}, {}, {});
        return;
    }

    saveAndClose();
}

void SaveCabinetDialog::saveAndClose()
{
    if (auto* saved = cabinet.get())
        if (objects != nullptr && objects->cabinetMgr != nullptr)
            objects->cabinetMgr->SaveCabinetToCatalog (saved, nameEditor.getText(), categoryDrop.getText(),
                                                      cablesToggle.getToggleState());

    if (dialog != nullptr)
        dialog->CloseDialog();
}

bool SaveCabinetDialog::OnSafeMsgButtonClicked (juce::String id, int button)
{
    if (id == SAVE_OVER_EXISTING_DIALOG_ID && button == SafeMsgDialog::YesButton)
        saveAndClose();

    return true;
}

bool SaveCabinetDialog::OnDialogClose (juce::String id)
{
    if (id != SAVE_CABINET_DIALOG_ID)
        OnSafeMsgButtonClicked (id, 0);

    return true;
}
