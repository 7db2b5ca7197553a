/*
 * Edits the category and search terms of a set of items and applies them when OK is pressed. Show
 * reduces the items to one value per field and opens the dialog; the field callbacks handle the
 * placeholder and the question for a new category. OnOk then updates each item, rebuilds the
 * catalog's category list, saves and refreshes the Modules tab. The combo's selected id decides
 * how the category is treated, and a field still showing ITEMS_DIFFER_SHOW_VARIOUS leaves that
 * value of each item alone.
 */
#include "library/TagEditor.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "library/ZephLibrary.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"

namespace
{
const juce::String tagEditorDialogId { "edit_tag" };
// Ties the answer in OnSafeMsgButtonClicked to the question asked in comboBoxChanged.
const juce::String addNewCategoryId { "add_new_cat" };

void styleCaption (juce::Label& label, juce::Justification justification)
{
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
}

// The store client must already hold its catalog when this is called.
Catalog& catalogOfProcess()
{
    return *ZephrinWeb::getInstance()->catalog;
}
} // namespace

TagEditor::TagEditor (ZephrinObjects* context)
    : objects (context)
{
    setName ("public Component");

    categoryLabel = std::make_unique<juce::Label> ("CatText", juce::translate ("Category:"));
    styleCaption (*categoryLabel, juce::Justification::centredRight);
    addAndMakeVisible (*categoryLabel);
    categoryLabel->setBounds (38, 15, 80, 24);

    categoryBox = std::make_unique<juce::ComboBox> ("Category Drop");
    // The user can only pick from the list, but setText can still show a text that is not in it;
    // the selected id is then 0.
    categoryBox->setEditableText (false);
    categoryBox->setJustificationType (juce::Justification::centredLeft);
    categoryBox->setTextWhenNothingSelected ({});
    categoryBox->setTextWhenNoChoicesAvailable (juce::translate ("(no choices)"));
    categoryBox->addListener (this);
    addAndMakeVisible (*categoryBox);
    categoryBox->setBounds (120, 16, 280, 24);

    tagsLabel = std::make_unique<juce::Label> ("Taginfo", juce::translate ("Module Search Terms"));
    styleCaption (*tagsLabel, juce::Justification::centredLeft);
    addAndMakeVisible (*tagsLabel);
    tagsLabel->setBounds (16, 46, 400, 24);

    tagsEditor = std::make_unique<juce::TextEditor> ("Tags");
    tagsEditor->setMultiLine (true, true);
    // The terms wrap over several lines, yet typing Return adds no line break to them.
    tagsEditor->setReturnKeyStartsNewLine (false);
    tagsEditor->setScrollbarsShown (true);
    tagsEditor->setCaretVisible (true);
    tagsEditor->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    tagsEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    tagsEditor->setColour (juce::TextEditor::outlineColourId, juce::Colours::grey);
    tagsEditor->addListener (this);
    addAndMakeVisible (*tagsEditor);
    tagsEditor->setBounds (16, 72, 384, 168);

    cancelButton = std::make_unique<juce::TextButton> ("Cancel");
    cancelButton->setButtonText ("Cancel");
    cancelButton->addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    cancelButton->addListener (this);
    addAndMakeVisible (*cancelButton);
    cancelButton->setBounds (216, 248, 88, 24);

    okButton = std::make_unique<juce::TextButton> ("Ok");
    okButton->setButtonText (juce::translate ("OK"));
    okButton->addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    okButton->addListener (this);
    addAndMakeVisible (*okButton);
    okButton->setBounds (312, 248, 88, 24);

    // The layout is fixed, as resized does nothing: the bounds above must fit this size. The
    // lowest and rightmost child, the OK button, ends at (400, 272).
    setSize (415, 285);
}

TagEditor::~TagEditor()
{
    // Weak references to this listener turn null first, so that closing the dialog cannot reach a
    // half-destroyed editor through one.
    SafeDialogListener::masterReference.clear();

    // The dialog shows this component as its content, so it closes while the child controls still
    // exist.
    if (dialog != nullptr)
        dialog->CloseDialog();

    okButton.reset();
    tagsEditor.reset();
    categoryLabel.reset();
    tagsLabel.reset();
    categoryBox.reset();
    cancelButton.reset();
    msgDialog.reset();
    dialog.reset();
}

void TagEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

void TagEditor::Show (juce::Component* parent, juce::Array<TCatItem> itemsToEdit)
{
    JUCE_ASSERT_MESSAGE_THREAD

    items = itemsToEdit;
    // Cleared silently, so refilling the list does not look like a choice made by the user.
    categoryBox->clear (juce::dontSendNotification);

    // The message box and the dialog are made on the first Show and reused by later ones.
    if (msgDialog == nullptr)
        msgDialog = std::make_unique<SafeMsgDialog> (this, this);

    juce::String tags, category;

    if (! items.isEmpty())
    {
        // The first item sets both values and the others are compared with it. Two items with the
        // tags "warm" but the categories "Effect" and "Source" keep "warm" and show the
        // placeholder for the category.
        tags = items.getReference (0).metaTags;
        category = items.getReference (0).category;

        for (int i = 1; i < items.size(); ++i)
        {
            // Once both values are the placeholder, no further item can change them.
            if (tags == ITEMS_DIFFER_SHOW_VARIOUS && category == ITEMS_DIFFER_SHOW_VARIOUS)
                break;

            if (items.getReference (i).metaTags != tags)
                tags = ITEMS_DIFFER_SHOW_VARIOUS;

            if (items.getReference (i).category != category)
                category = ITEMS_DIFFER_SHOW_VARIOUS;
        }
    }

    // No change message is sent, so filling the field does not count as the user's first edit.
    tagsEditor->setText (tags, false);
    tagsEditor->setSelectAllWhenFocused (true);
    lastTagText = tags;

    // The client's thread appends to the list while a sync merges pages.
    juce::StringArray categories;

    {
        auto& catalog = catalogOfProcess();
        // The list is copied under the lock and the combo filled from the copy, which keeps the
        // lock short.
        const juce::ScopedLock sl (catalog.lock);
        categories = catalog.categories;
    }

    categoryBox->addItem (ADD_NEW_CATEGORY, newCategoryId);
    categoryBox->addItem (SET_TO_DEFAULT, defaultCategoryId);
    categoryBox->addSeparator();

    // Ids follow the position in the list: index 0 gets 3 and index 4 gets 7. Blank names are
    // skipped but still use up their number.
    for (int i = 0; i < categories.size(); ++i)
        if (categories[i].isNotEmpty())
            categoryBox->addItem (categories[i], firstCategoryId + i);

    // A text that matches an entry selects that entry's id. The placeholder, or a category missing
    // from the list, gives id 0, which OnOk treats as plain text.
    categoryBox->setText (category, juce::sendNotificationAsync);
    bPlaceholderCleared = false;

    if (dialog == nullptr)
    {
        dialog = std::make_unique<SafeDialog> (true, false, false);
        dialog->listener = this;
    }

    dialog->ShowCentered (parent, this, "Tag Editor", tagEditorDialogId);
}

void TagEditor::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != tagsEditor.get())
        return;

    // The first change to "<<Various>>" starts the user from an empty field.
    if (! bPlaceholderCleared && lastTagText == ITEMS_DIFFER_SHOW_VARIOUS)
    {
        // The clearing happens once per Show, so the same text entered later stays.
        bPlaceholderCleared = true;
        tagsEditor->setText ({}, false);
    }

    // The text before the next change has to be remembered here, since by then the editor holds
    // only the new one.
    lastTagText = tagsEditor->getText();
}

void TagEditor::comboBoxChanged (juce::ComboBox* box)
{
    // Only the "new category" entry asks a question; the id 0 that setText gives an unlisted name
    // passes through.
    if (box != categoryBox.get() || box->getSelectedId() != newCategoryId || msgDialog == nullptr)
        return;

    // The answer arrives later in OnSafeMsgButtonClicked. Until then the combo stays on the "new
    // category" entry.
    msgDialog->showGetTextBox (addNewCategoryId, SafeMsgDialog::NoIcon, "Add New Category",
                               "Enter in the name of a new category.", {}, {}, juce::translate ("OK"));
}

bool TagEditor::OnSafeMsgButtonClicked (juce::String dialogId, int button)
{
    if (dialogId == addNewCategoryId && button == SafeMsgDialog::OKButton && msgDialog != nullptr)
    {
        const auto name = msgDialog->GetTextResult();

        // A name already in the list selects its entry, and a new one is shown with id 0; OK uses
        // the text either way. An empty answer leaves the combo as it was.
        if (name.isNotEmpty())
            categoryBox->setText (name, juce::sendNotificationAsync);
    }

    return true;
}

void TagEditor::buttonClicked (juce::Button* button)
{
    if (button == okButton.get())
        OnOk();
    else if (button == cancelButton.get() && dialog != nullptr)
        dialog->CloseDialog();
}

void TagEditor::OnOk()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto categoryText = categoryBox->getText();
    const auto selectedId = categoryBox->getSelectedId();
    const auto tagText = tagsEditor->getText();

    auto* ui = objects != nullptr ? objects->mainInterface : nullptr;
    auto* modules = ui != nullptr ? ui->GetLibraryTab (ZEPH_LIB_MODULES) : nullptr;
    auto& catalog = catalogOfProcess();

    // Each item is a copy: the results reach the catalog through UpdateItem, and the editor's own
    // array keeps the old values.
    for (auto item : items)
    {
        // The original category must be saved before it is overwritten. An item in "Effect" with
        // no server category that is moved to "Warm" keeps "Effect" here, and choosing the default
        // later brings it back.
        if (item.serverCategory.isEmpty())
            item.serverCategory = item.category;

        if (selectedId == defaultCategoryId)
        {
            // Without any known server category there is nothing to go back to, so the item stays
            // as it is.
            if (item.serverCategory.isNotEmpty())
            {
                item.category = item.serverCategory;
                item.customCategory = {};
            }
        }
        else if (selectedId != newCategoryId && categoryText != ITEMS_DIFFER_SHOW_VARIOUS)
        {
            // "Create New Category..." still chosen (its question cancelled) is no category.
            item.category = categoryText;
            item.customCategory = categoryText;
        }

        // An emptied field is a real value and clears the terms of all the items; only the
        // placeholder leaves them alone.
        if (tagText != ITEMS_DIFFER_SHOW_VARIOUS)
            item.metaTags = tagText;

        // Without a Modules tab the catalog still takes the values the file is written from.
        if (modules != nullptr)
            modules->UpdateItem (item, false);
        else
            catalog.UpdateItem (item, false);
    }

    {
        // The list is rebuilt from the items after all updates, so a new category appears and one
        // no item uses drops out. The lock covers clearing and refilling, so no other holder of it
        // sees a half-filled list.
        const juce::ScopedLock sl (catalog.lock);
        catalog.categories.clearQuick();

        // Local products and the "Bundles" category add no entries; the rest appear once each, in
        // the order the items first use them.
        for (const auto& item : catalog.items)
            if (! item.localProduct && item.category.isNotEmpty() && item.category != "Bundles")
                catalog.categories.addIfNotAlreadyThere (item.category);
    }

    // A failed write is only logged: the new values stay in memory and the dialog still closes.
    if (! catalog.SaveCustomTagsCategories())
        juce::Logger::writeToLog ("TagEditor::OnOk() - customtags.xml could not be written");

    // One rebuild after the loop covers all the edited items.
    if (modules != nullptr)
        modules->UpdatePanels();

    if (dialog != nullptr)
        dialog->CloseDialog();
}
