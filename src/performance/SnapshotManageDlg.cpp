/*
 * Lays out the variations table beside six buttons and passes their clicks to the table or, for
 * Delete, to a question whose answer comes back in OnSafeMsgButtonClicked. The text of the learn
 * button decides whether a click starts or stops learning, so it is refreshed from the mapping
 * manager's state after a click and on its change messages. Closing goes through OnDialogClose,
 * which ends learn mode and then recalls the first selected variation.
 */
#include "performance/SnapshotManageDlg.h"

#include "core/ZephrinConstants.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapListView.h"
#include "performance/SnapshotManager.h"

SnapshotManageDlg::SnapshotManageDlg (SnapshotManager& managerToUse)
    : manager (managerToUse)
{
    table = std::make_unique<SnapListView> ("new component", this);
    table->setBounds (16, 16, 264, 344);

    auto& header = table->getHeader();
    header.setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colours::black);
    header.setColour (juce::TableHeaderComponent::outlineColourId, juce::Colours::black);
    header.setColour (juce::TableHeaderComponent::textColourId, juce::Colours::white);
    table->setHeaderHeight (20);

    const char* const titles[] = { "#", "Name", "Mapping" };
    const int widths[] = { 30, 130, 100 };

    // Column ids run from 1 to 3, as a table header does not accept 0. The rename editor looks for
    // id 2, so the order of the titles matters. The last two numbers are a minimum width of 30 and
    // no maximum.
    for (int i = 0; i < 3; ++i)
        header.addColumn (juce::translate (titles[i]), i + 1, widths[i], 30, -1, juce::TableHeaderComponent::defaultFlags);

    addAndMakeVisible (*table);

    // Holds a reference, since a button cannot be copied into the list.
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

    // Must come before the selection below, whose selectedRowsChanged enables the buttons again.
    // With no active variation they stay disabled.
    for (auto* b : { &moveUpButton, &moveDownButton, &deleteButton, &renameButton })
        b->setEnabled (false);

    if (const auto current = manager.GetActiveIndex(); current >= 0)
        table->selectRow (current);

    mappings = manager.GetMappingManager();

    if (mappings != nullptr)
        mappings->addChangeListener (this);
}

SnapshotManageDlg::~SnapshotManageDlg()
{
    // The mapping manager lives on, so it must not keep a pointer to this dialog.
    if (mappings != nullptr)
        mappings->removeChangeListener (this);

    // Weak references to this listener read null from here on, so nothing reaches it through them
    // while the members below are taken down.
    SafeDialogListener::masterReference.clear();
    msgDialog.reset();

    if (frame != nullptr)
        frame->CloseDialog();

    frame.reset();
    table.reset();
}

void SnapshotManageDlg::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
    g.setColour (juce::Colours::grey);
    // Spans y 18 to 162 and so encloses the four upper buttons, which reach from 30 to 125 + 24 =
    // 149. Learn at 176 and Ok at 336 stand below it.
    g.drawRoundedRectangle (286.0f, 18.0f, 112.0f, 144.0f, 7.5f, 2.4f);
}

void SnapshotManageDlg::Show (juce::Component* parent, bool learnMode)
{
    if (frame == nullptr)
        frame = std::make_unique<SafeDialog> (true, false, false);

    if (msgDialog == nullptr)
        msgDialog = std::make_unique<SafeMsgDialog> (this, this);

    frame->listener = this;
    frame->ShowCentered (parent, this, juce::translate (VARIATIONS_DIALOG_TITLE), VARIATIONS_DIALOG_ID);

    // The list may have changed since the last showing, as the dialog is kept while hidden.
    table->updateContent();
    table->repaint();
    // Lets the first learning of this showing open an undo transaction of its own.
    table->learnStarted = false;
    SetLearnButtonText (learnMode);
}

void SnapshotManageDlg::SetLearnButtonText (bool learnMode)
{
    const auto text = juce::translate (learnMode ? VARIATION_STOP_TEXT : VARIATION_LEARN_TEXT);

    if (learnButton.getButtonText() != text)
        learnButton.setButtonText (text);
}

void SnapshotManageDlg::AskDelete()
{
    const auto rows = table->SelectedRows();

    if (rows.isEmpty() || msgDialog == nullptr)
        return;

    // A single variation is named in the question in place of "%s"; several get a text without
    // names. The table reads its selection again when the answer is Yes.
    if (rows.size() == 1)
        msgDialog->showYesNoBox (VARIATION_DELETE_DIALOG_ID, SafeMsgDialog::QuestionIcon, juce::translate (VARIATION_DELETE_TITLE),
                                 juce::translate (VARIATION_DELETE_MESSAGE).replaceFirstOccurrenceOf ("%s", manager.GetSnapshotName (rows.getFirst())),
                                 {}, {}, {});
    else
        msgDialog->showYesNoBox (VARIATION_DELETE_DIALOG_ID, SafeMsgDialog::QuestionIcon, juce::translate (VARIATIONS_DELETE_TITLE),
                                 juce::translate (VARIATIONS_DELETE_MESSAGE), {}, {}, {});
}

void SnapshotManageDlg::buttonClicked (juce::Button* button)
{
    if (button == &moveUpButton)
    {
        table->OnUp();
    }
    else if (button == &moveDownButton)
    {
        table->OnDown();
    }
    else if (button == &renameButton)
    {
        table->OnEdit();
    }
    else if (button == &deleteButton)
    {
        AskDelete();
    }
    else if (button == &learnButton)
    {
        // When the text says stop but learn mode has already ended, neither branch runs and only
        // the text is brought up to date.
        if (learnButton.getButtonText() != juce::translate (VARIATION_STOP_TEXT))
            table->StartLearning();
        else if (learning())
            table->OnLearn();

        // Read back from the mapping manager, because StartLearning starts nothing when no row is
        // selected.
        SetLearnButtonText (learning());
    }
    else if (button == &okButton)
    {
        // Ends learning and recalls the selected variation before the frame closes.
        OnDialogClose ({});

        if (frame != nullptr)
            frame->CloseDialog();
    }
}

bool SnapshotManageDlg::learning() const
{
    // Without a mapping manager there is no learn mode to be in.
    return mappings != nullptr && mappings->learnMode;
}

void SnapshotManageDlg::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == mappings)
        SetLearnButtonText (learning());
}

bool SnapshotManageDlg::OnDialogClose (juce::String)
{
    // No variation has the index -1, so this turns learn mode off.
    table->SetLearnSnapshot (-1);
    SetLearnButtonText (false);

    if (const auto row = table->getSelectedRow (0); row >= 0)
        manager.SetSnapshot (row);

    return true;
}

bool SnapshotManageDlg::OnSafeMsgButtonClicked (juce::String dialogId, int button)
{
    // Any other answer leaves the variations as they are.
    if (dialogId == VARIATION_DELETE_DIALOG_ID && button == SafeMsgDialog::YesButton)
        table->OnDelete();

    return true;
}
