#include "performance/SnapshotManageDlg.h"

#include "core/ZephrinConstants.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapListModel.h"
#include "performance/SnapListView.h"
#include "performance/SnapshotManager.h"

SnapshotManageDlg::SnapshotManageDlg (SnapshotManager& managerToUse)
    : manager (managerToUse)
{
    model = std::make_unique<SnapListModel> (manager);
    table = std::make_unique<SnapListView> ("new component", model.get(), this);
    table->setBounds (16, 16, 264, 344);

    auto& header = table->getHeader();
    header.setSize (header.getWidth(), 20);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colours::black);
    header.setColour (juce::TableHeaderComponent::outlineColourId, juce::Colours::black);
    header.setColour (juce::TableHeaderComponent::textColourId, juce::Colours::white);
    table->setHeaderHeight (20);

    const int flags = juce::TableHeaderComponent::defaultFlags;
    header.addColumn (juce::translate ("#"), 1, 30, 30, -1, flags);
    header.addColumn (juce::translate ("Name"), 2, 130, 30, -1, flags);
    header.addColumn (juce::translate ("Mapping"), 3, 100, 30, -1, flags);
    addAndMakeVisible (*table);

    struct Place { juce::TextButton& button; int y; };

    for (auto place : { Place { moveUpButton, 30 }, Place { moveDownButton, 62 }, Place { renameButton, 93 },
                        Place { deleteButton, 125 }, Place { learnButton, 176 }, Place { okButton, 336 } })
    {
        place.button.setBounds (297, place.y, 88, 24);
        place.button.addListener (this);
        addAndMakeVisible (place.button);
    }

    okButton.setButtonText (juce::translate (DIALOG_OK_TEXT));
    setSize (410, 380);

    if (const auto current = manager.GetActiveIndex(); current >= 0)
        table->selectRow (current);
}

SnapshotManageDlg::~SnapshotManageDlg()
{
    SafeDialogListener::masterReference.clear();
    msgDialog.reset();

    if (frame != nullptr)
        frame->CloseDialog();

    frame.reset();
    table.reset();
}

void SnapshotManageDlg::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff222222));
}

void SnapshotManageDlg::Show (juce::Component* parent, bool learnMode)
{
    if (frame == nullptr)
        frame = std::make_unique<SafeDialog> (true, false, false);

    if (msgDialog == nullptr)
        msgDialog = std::make_unique<SafeMsgDialog> (this, this);

    frame->listener = this;
    frame->ShowCentered (parent, this, juce::translate (VARIATIONS_DIALOG_TITLE), VARIATIONS_DIALOG_ID);

    table->updateContent();
    table->repaint();
    table->learnStarted = false;
    SetLearnButtonText (learnMode);
}

void SnapshotManageDlg::SetLearnButtonText (bool learnMode)
{
    const auto text = learnMode ? VARIATION_STOP_TEXT : VARIATION_LEARN_TEXT;

    if (learnButton.getButtonText() != text)
    {
        learnButton.setButtonText (text);
        learnButton.repaint();
    }
}

int SnapshotManageDlg::selectedRow() const
{
    const auto row = table->getSelectedRow();
    return row >= 0 && row < manager.GetNumSnapshots() ? row : -1;
}

void SnapshotManageDlg::move (int by)
{
    const auto row = selectedRow();

    if (row < 0 || row + by < 0 || ! manager.MoveSnapshot (manager.GetSnapshotName (row), row + by, true, true))
        return;

    table->updateContent();
    table->selectRow (row + by);
}

void SnapshotManageDlg::buttonClicked (juce::Button* button)
{
    const auto row = selectedRow();

    if (button == &okButton)
    {
        OnDialogClose ({});

        if (frame != nullptr)
            frame->CloseDialog();
    }
    else if (button == &learnButton)
    {
        table->OnLearn();
        auto* mappings = manager.GetMappingManager();
        SetLearnButtonText (mappings != nullptr && mappings->learnMode);
    }
    else if (button == &moveUpButton)
    {
        move (-1);
    }
    else if (button == &moveDownButton)
    {
        move (1);
    }
    else if (button == &renameButton && row >= 0 && msgDialog != nullptr)
    {
        msgDialog->showGetTextBox (VARIATION_RENAME_DIALOG_ID, SafeMsgDialog::QuestionIcon, juce::translate (VARIATION_RENAME_TITLE),
                                   juce::translate (SAVE_VARIATION_MESSAGE), manager.GetSnapshotName (row), row,
                                   juce::translate (DIALOG_OK_TEXT));
    }
    else if (button == &deleteButton && row >= 0 && msgDialog != nullptr)
    {
        msgDialog->showYesNoBox (VARIATION_DELETE_DIALOG_ID, SafeMsgDialog::QuestionIcon, juce::translate (VARIATIONS_DIALOG_TITLE),
                                 juce::translate (VARIATION_DELETE_MESSAGE), juce::translate ("Yes"), juce::translate ("No"), row);
    }
}

bool SnapshotManageDlg::OnDialogClose (juce::String)
{
    table->SetLearnSnapshot (-1);
    SetLearnButtonText (false);
    return true;
}

bool SnapshotManageDlg::OnSafeMsgButtonClicked (juce::String dialogId, int button)
{
    const int row = msgDialog != nullptr ? (int) msgDialog->userData : -1;

    if (dialogId == VARIATION_RENAME_DIALOG_ID && button == SafeMsgDialog::OKButton)
    {
        // A name that is empty or already taken is refused, and the box stays open.
        const auto name = msgDialog->GetTextResult().trim();
        const auto existing = manager.IndexOfSnapshot (name);

        if (name.isEmpty() || (existing >= 0 && existing != row))
            return false;

        manager.RenameSnapshot (row, name, true);
    }
    else if (dialogId == VARIATION_DELETE_DIALOG_ID && button == SafeMsgDialog::YesButton)
    {
        manager.DeleteSnapshot (row, true);
    }

    table->updateContent();
    table->repaint();
    return true;
}
