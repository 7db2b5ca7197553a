/*
 * Collects a name, a category and a cables switch for one cabinet and passes them to the cabinet
 * manager. The rack reaches it through the factory that installAsSaveCabinetWindow stores.
 * DoSaveWindow remembers the cabinet and refills the categories, then the Save button either saves
 * at once or asks first, in which case the answer arrives later in OnSafeMsgButtonClicked. Both
 * routes end in saveAndClose.
 */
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
// Size of the content alone: showInFrame adds 31 to the height, so the frame is asked for at 315
// by 211.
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
}

SaveCabinetDialog::SaveCabinetDialog (ZephrinObjects* context)
    : SaveDialogContent (context, questionOwner (context), SAVE_CABINET_DIALOG_ID)
{
    cablesToggle.setName ("Save Cables On Cabinet");
    cablesToggle.setButtonText (juce::translate ("Save With Cables"));
    cablesToggle.setToggleState (true, juce::dontSendNotification);

    place ({ { &categoryLabel, { 28, 0, 88, 24 } },   { &categoryDrop, { 28, 24, 252, 24 } },
             { &nameLabel, { 28, 48, 88, 24 } },      { &nameEditor, { 28, 72, 252, 24 } },
             { &cablesToggle, { 32, 104, 224, 24 } }, { &saveButton, { 126, 141, 86, 24 } },
             { &cancelButton, { 222, 141, 80, 24 } } });

    categoryDrop.addListener (this);
    saveButton.addListener (this);
    cancelButton.addListener (this);

    setSize (dialogWidth, dialogHeight);
}

SaveCabinetDialog::~SaveCabinetDialog()
{
    // Done here because cablesToggle is destroyed before the base destructor runs. The base calls
    // it again and then finds no frame left.
    retireFrame();
}

void SaveCabinetDialog::installAsSaveCabinetWindow()
{
    SaveCabinetWindow::create = [] (ZephrinObjects* context) -> std::unique_ptr<SaveCabinetWindow>
    {
        return std::make_unique<SaveCabinetDialog> (context);
    };
}

// The cabinet is held by weak reference, since it can be deleted while the dialog is open.
void SaveCabinetDialog::DoSaveWindow (Cabinet* cabinetToSave, juce::Component* parent, juce::Point<int> topLeft)
{
    JUCE_ASSERT_MESSAGE_THREAD

    cabinet = cabinetToSave;

    // The typed category stays while the list is refilled.
    const auto typed = categoryDrop.getText();
    categoryDrop.clear (juce::dontSendNotification);
    juce::StringArray categories;

    {
        // The lock covers only the gathering of names; the combo box is filled from the copied
        // strings after it is released. Names are compared with case, so "Amps" and "amps" would
        // both be listed.
        auto& catalog = *ZephrinWeb::getInstance()->catalog;
        const juce::ScopedLock sl (catalog.lock);

        for (auto& item : catalog.items)
            if (item.localProduct && item.category.isNotEmpty())
                categories.addIfNotAlreadyThere (item.category);
    }

    // Item ids start at 1 because a ComboBox keeps 0 for "nothing selected".
    for (int i = 0; i < categories.size(); ++i)
        categoryDrop.addItem (categories[i], i + 1);

    categoryDrop.setText (typed, juce::dontSendNotification);

    showInFrame (parent, juce::translate (SAVE_CABINET_DIALOG_TITLE), topLeft);
}

void SaveCabinetDialog::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
    {
        closeDialog();
        return;
    }

    if (button != &saveButton)
        return;

    const auto category = categoryDrop.getText();
    const auto name = nameEditor.getText();

    // Without both texts the click does nothing and the dialog stays open.
    if (category.isEmpty() || name.isEmpty())
        return;

    // The file follows from the name alone, so the same name under another category also leads to
    // the question.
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
    // Texts and switch are read now, not when Save was clicked. If the cabinet has gone, nothing
    // is saved but the dialog still closes.
    if (auto* saved = cabinet.get())
        if (objects != nullptr && objects->cabinetMgr != nullptr)
            objects->cabinetMgr->SaveCabinetToCatalog (saved, nameEditor.getText(), categoryDrop.getText(),
                                                      cablesToggle.getToggleState());

    closeDialog();
}

// Any answer but Yes leaves the dialog open with its texts, ready for another name.
bool SaveCabinetDialog::OnSafeMsgButtonClicked (juce::String id, int button)
{
    if (id == SAVE_OVER_EXISTING_DIALOG_ID && button == SafeMsgDialog::YesButton)
        saveAndClose();

    return true;
}
