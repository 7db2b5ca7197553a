/*
 * Clicks the buttons of the rack's I/O panel and checks what follows in the variation menu, the
 * variation dialogs, the recording folder, the presets, the help pages and the painting. A
 * scripted presenter answers popup menus and the folder chooser, so a test sets the choice or
 * folder before its click and afterwards reads what was shown. The rack's SnapshotManager holds
 * the variations and the dialogs that a click opens; tests fetch a dialog there and press its
 * buttons by calling buttonClicked directly. Effects that arrive as posted messages are seen only
 * after the message loop is pumped, while the rest is checked straight after the call.
 */
#include "jvm/support/MenuText.h"
#include "jvm/support/PatchTest.h"

#include "PanelModuleFiles.h"
#include "common-library/ZephrinCommonLibrary.h"
#include "core/ZephrinConstants.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapListModel.h"
#include "performance/SnapListView.h"
#include "performance/SnapshotManageDlg.h"
#include "performance/SnapshotManager.h"
#include "rack/ModuleNoteTape.h"
#include "routing/PerformPanel.h"
#include "settings/ZephrinPrefs.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/MessageLoop.h"
#include "support/RecordingUrlOpener.h"
#include "support/ScriptedMenu.h"
#include "ui/foundation/SafeMsgDialog.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinKnob.h"
#include "widgets/ZephrinLabel.h"
#include "widgets/ZephrinMultiJack.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** The rack's I/O panel built from its embedded module file on a running engine, with menus and
    the folder chooser answered by a script. */
class IOPanelControlsTest : public PatchTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        // The preferences are reached through a static accessor and do not belong to the fixture,
        // so a folder chosen in one test could carry over into the next. The old value is kept
        // here for TearDown to put back.
        previousFolder = ZephrinPrefs::get()->settings.RecordingFolder;
    }

    void TearDown() override
    {
        ZephrinPrefs::get()->settings.RecordingFolder = previousFolder;
        PatchTest::TearDown();
    }

    // Gives null both when the panel has no component of that name and when the component is of
    // another type; click turns either into a failure.
    ZephrinButton* button (const juce::String& name)  { return dynamic_cast<ZephrinButton*> (io->GetZephrinComponentByName (name)); }

    /** Presses and releases the named button of the panel with the mouse. */
    void click (const juce::String& name)
    {
        auto* b = button (name);
        // A fatal assertion returns only from this helper, so the calling test still runs on after
        // a wrong name.
        ASSERT_NE (b, nullptr) << name;
        // One point serves for the press and the release, so the pair counts as a click and not as
        // a drag.
        const juce::Point<float> at (5, 5);
        b->mouseDown (display_test::mouseEvent (*b, at, juce::ModifierKeys::leftButtonModifier, at));
        b->mouseUp (display_test::mouseEvent (*b, at, juce::ModifierKeys::leftButtonModifier, at));
    }

    SnapshotManager& variations()  { return *rack->snapshotManager; }

    // Saves the rack's present set-up once for each name, in order, so that indexes follow the
    // list. The last one saved ends up active: after Intro and Verse the variations dialog opens
    // with row 1 selected.
    void addVariations (std::initializer_list<const char*> names)
    {
        for (auto* text : names)
        {
            juce::String name (text);
            ASSERT_TRUE (variations().SaveCurrentSetUpAsSnapShot (name));
        }
    }

    /** The recording folder as the Java side reads it. */
    juce::String recordingPathSeenByJava()
    {
        auto systemClass = e->FindClass ("zephrin/core/ZephrinSystem");
        auto* method = e->GetStaticMethodID (systemClass, "GetRecordingPath", "()Ljava/lang/String;");
        auto* text = static_cast<jstring> (e->CallStaticObjectMethod (systemClass, method));
        // A null string from Java is passed along as null and ends as an empty path, so a
        // comparison with a real folder fails instead of crashing.
        const char* chars = text != nullptr ? e->GetStringUTFChars (text, nullptr) : nullptr;
        const juce::String path = chars != nullptr ? juce::String::fromUTF8 (chars) : juce::String();

        // The String above already has its own copy of the characters, so the buffer can go back
        // to the JVM. It must be released exactly when it was obtained, hence the check.
        if (chars != nullptr)
            e->ReleaseStringUTFChars (text, chars);

        // The caller is a C++ test and not a native method about to return to Java, so the local
        // references are dropped by hand and do not pile up over repeated calls. DeleteLocalRef
        // does nothing for null.
        e->DeleteLocalRef (text);
        e->DeleteLocalRef (systemClass);
        return path;
    }

    ScriptedMenu menu;
    // Declared after the menu it refers to: members are destroyed in reverse order, so the
    // presenter is gone before the menu is.
    ScopedMenuPresenter presenter { menu };
    juce::String previousFolder;
};

TEST_F (IOPanelControlsTest, EveryControlOfThePanelIsAJackOrOneOfItsThreeButtons)
{
    // A control with no action of its own would be turned by the user and do nothing.
    juce::StringArray others;

    for (auto& ref : io->components)
    {
        auto* widget = ref.get();

        // Empty references, labels and both kinds of jack are passed over; whatever else the panel
        // holds must turn up in the expected list.
        if (widget == nullptr || dynamic_cast<ZephrinLabel*> (widget) != nullptr || dynamic_cast<ZephrinMultiJack*> (widget) != nullptr
            || dynamic_cast<ZephrinJack*> (widget) != nullptr)
            continue;

        others.add (widget->name);
    }

    // Sorting makes the result independent of the order in which the panel was built. Duplicates
    // stay in, so a second button of the same name would fail too.
    others.sort (false);
    EXPECT_EQ (others.joinIntoString (", "), "Save Variation, Select Record Folder, Variation Name Selector");
}

TEST_F (IOPanelControlsTest, WithoutVariationsTheSelectorShowsNoMenu)
{
    click ("Variation Name Selector");
    EXPECT_EQ (menu.menusShown, 0);
}

TEST_F (IOPanelControlsTest, TheVariationMenuNumbersTicksAndRecalls)
{
    addVariations ({ "Intro", "Verse", "Chorus" });
    // Saving left Chorus active. Going back to index 1 shows that the tick follows the active
    // variation and not the last one saved.
    ASSERT_TRUE (variations().SetSnapshot (1));

    // Item ids are the variation's index plus one, so 3 stands for index 2, which differs from the
    // active index 1 and makes the recall visible.
    menu.choice = 3;
    click ("Variation Name Selector");

    ASSERT_EQ (menu.menusShown, 1);
    EXPECT_EQ (describeMenu (menu.shown), juce::String ("1: Intro, 2: Verse*, 3: Chorus, ---, Manage..."));

    juce::Array<int> ids;

    // Separators are left out because they cannot be chosen. Three variations take the ids 1 to 3,
    // and Manage takes the next one, 4.
    for (juce::PopupMenu::MenuItemIterator it (menu.shown); it.next();)
        if (! it.getItem().isSeparator)
            ids.add (it.getItem().itemID);

    EXPECT_EQ (ids, juce::Array<int> ({ 1, 2, 3, 4 }));
    EXPECT_EQ (variations().GetActiveIndex(), 2) << "the third item recalls index 2";

    auto* b = button ("Variation Name Selector");
    // An empty rectangle at the button's lower left corner, in screen coordinates, makes the menu
    // open directly below the button.
    EXPECT_EQ (menu.target, juce::Rectangle<int> (b->getScreenX(), b->getScreenY() + b->getHeight(), 0, 0));
}

TEST_F (IOPanelControlsTest, ManageOpensOneVariationsDialogWithItsLayout)
{
    addVariations ({ "Intro", "Verse" });
    // Manage comes right after the variations: with two of them its id is 3. A test with another
    // number of variations needs another choice here.
    menu.choice = 3;
    click ("Variation Name Selector");

    auto* dialog = variations().manageDialog.get();
    ASSERT_NE (dialog, nullptr);
    ASSERT_NE (dialog->frame, nullptr);
    EXPECT_TRUE (dialog->frame->isShown());
    EXPECT_EQ (dialog->frame->getTitle(), juce::String ("Variations"));
    EXPECT_EQ (dialog->frame->getDialogId(), juce::String ("variations"));
    EXPECT_EQ (dialog->getLocalBounds(), juce::Rectangle<int> (0, 0, 410, 380));
    EXPECT_EQ (dialog->table->getBounds(), juce::Rectangle<int> (16, 16, 264, 344));
    EXPECT_EQ (dialog->table->getName(), juce::String ("new component"));
    // Passing true counts only the visible columns.
    EXPECT_EQ (dialog->table->getHeader().getNumColumns (true), 3);
    EXPECT_EQ (dialog->table->getSelectedRow(), 1) << "the current variation is selected";

    // The six buttons share their x position, width and height, so the table lists just the text
    // and y. It holds references, so it must not outlive the dialog.
    const struct { juce::TextButton& button; const char* text; int y; } buttons[] = {
        { dialog->moveUpButton, "Move Up", 30 },  { dialog->moveDownButton, "Move Down", 62 },
        { dialog->renameButton, "Rename", 93 },   { dialog->deleteButton, "Delete", 125 },
        { dialog->learnButton, "Learn", 176 },    { dialog->okButton, "OK", 336 },
    };

    for (const auto& c : buttons)
    {
        EXPECT_EQ (c.button.getButtonText(), juce::String (c.text));
        EXPECT_EQ (c.button.getBounds(), juce::Rectangle<int> (297, c.y, 88, 24)) << c.text;
    }

    // The component's name is spelled differently from the text on the button, so the two are
    // checked separately.
    EXPECT_EQ (dialog->okButton.getName(), juce::String ("Ok"));

    const auto image = dialog->createComponentSnapshot (dialog->getLocalBounds());
    const auto file = juce::File (ZEPHRIN_TEST_ARTEFACTS).getChildFile ("variations-dialog.png");
    file.getParentDirectory().createDirectory();
    // A FileOutputStream opens an existing file at its end, so a picture left by an earlier run is
    // deleted first; otherwise the new PNG would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    // Closing hides the dialog but does not destroy it, so the pointer stays good. The menu's
    // choice is still 3, and the next click opens Manage again.
    dialog->frame->CloseDialog();
    click ("Variation Name Selector");
    EXPECT_EQ (variations().manageDialog.get(), dialog) << "the same dialog the second time";
    EXPECT_TRUE (dialog->frame->isShown());

    // In learn mode a click on a widget picks it as the learn target, so the dialog opens as the
    // menu's entry opens it.
    dialog->frame->CloseDialog();
    // Learning is switched on at the manager and not through the dialog. The dialog then has to
    // show Stop, yet must not count the learning as started by itself, which learnStarted tells.
    rack->controlMappingManager->SetLearnMode (true, 0);
    io->ShowVariationsDialog();
    EXPECT_EQ (variations().manageDialog.get(), dialog);
    EXPECT_EQ (dialog->learnButton.getButtonText(), juce::String ("Stop"));
    EXPECT_FALSE (dialog->table->learnStarted);
    rack->controlMappingManager->SetLearnMode (false, 0);
}

TEST_F (IOPanelControlsTest, LearnInTheVariationsDialogMapsTheSelectedVariationAndShowsItsMapping)
{
    addVariations ({ "Intro", "Verse" });
    rack->undoManager.clearUndoHistory();
    menu.choice = 3;
    click ("Variation Name Selector");
    auto* dialog = variations().manageDialog.get();
    ASSERT_NE (dialog, nullptr);
    auto& mappings = *rack->controlMappingManager;
    auto* verse = variations().GetSnapShotComponent (1);
    ASSERT_NE (verse, nullptr);
    // The prefix in the control's name is also what decides whether its mappings go into presets,
    // as OnlyVariationControlMappingsGoIntoPresets checks.
    EXPECT_TRUE (verse->name.startsWith (SNAP_PREFIX));
    EXPECT_EQ (dialog->table->model->cellText (1, 3), juce::String()) << "no mapping yet";

    // A variation saved elsewhere shows only at the table's next refresh.
    addVariations ({ "Chorus" });
    // A point 5 pixels into the third row: past the header and two full rows. The table still
    // knows two rows, so the position belongs to none and gives -1, although the manager already
    // holds three variations.
    const int thirdRowY = dialog->table->getHeaderHeight() + 2 * dialog->table->getRowHeight() + 5;
    EXPECT_EQ (dialog->table->getRowContainingPosition (10, thirdRowY), -1);

    // Learn takes its target from the selected row, so the selection has to come first.
    dialog->table->selectRow (1);
    dialog->buttonClicked (&dialog->learnButton);
    EXPECT_TRUE (mappings.learnMode);
    EXPECT_EQ (mappings.learnControl.get(), verse) << "the selected row's variation is the learn target";
    EXPECT_EQ (dialog->learnButton.getButtonText(), juce::String ("Stop"));
    EXPECT_TRUE (dialog->table->model->isLearnTarget (1));

    auto* performKnob = dynamic_cast<ZephrinKnob*> (rack->performModule->GetZephrinComponentByName ("Knob 1"));
    ASSERT_NE (performKnob, nullptr);
    // The synchronous notification runs the knob's listeners before setValue returns, so the
    // mapping can be read on the next line. Only the table's own refresh waits for a message.
    performKnob->setValue (0.4, juce::sendNotificationSync);

    EXPECT_EQ (dialog->table->model->cellText (1, 3), juce::String ("Perform Verse (Knob 1)")) << "the perform knob's shown name, then its own";
    EXPECT_EQ (dialog->table->model->cellText (0, 3), juce::String()) << "only the learned variation";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return dialog->table->getRowContainingPosition (10, thirdRowY) == 2; }))
        << "the learned control's message refreshes the table";
    auto* knobLabel = dynamic_cast<juce::Label*> (rack->performModule->GetZephrinComponentByName ("knobText1"));
    ASSERT_NE (knobLabel, nullptr);
    EXPECT_EQ (knobLabel->getText(), juce::String ("Verse")) << "the perform knob is named after the variation";

    // Learn mode lasts until stopped: the target follows the selection.
    dialog->table->selectRow (0);
    // Only the target moves to Intro. No knob is turned while it is the target, so the mapping
    // made for Verse stays the only one.
    EXPECT_EQ (mappings.learnControl.get(), variations().GetSnapShotComponent (0));

    dialog->buttonClicked (&dialog->learnButton);
    EXPECT_FALSE (mappings.learnMode);
    EXPECT_EQ (dialog->learnButton.getButtonText(), juce::String ("Learn"));

    // The learned perform knob turned fully up recalls its variation.
    ASSERT_TRUE (variations().SetSnapshot (0));
    // The knob goes from 0.4 to its maximum, a real change, without which a JUCE slider sends no
    // notification. Index 0 was made active just before, so reaching index 1 can only come from
    // this turn. The recall arrives through the message loop, hence the pumping.
    performKnob->setValue (performKnob->getMaximum(), juce::sendNotificationSync);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return variations().GetActiveIndex() == 1; }));
}

TEST_F (IOPanelControlsTest, ClosingTheVariationsDialogEndsLearningStartedThere)
{
    addVariations ({ "Intro" });
    // With one variation, Manage has the id 2.
    menu.choice = 2;
    click ("Variation Name Selector");
    auto* dialog = variations().manageDialog.get();
    ASSERT_NE (dialog, nullptr);
    dialog->table->selectRow (0);
    dialog->buttonClicked (&dialog->learnButton);
    ASSERT_TRUE (rack->controlMappingManager->learnMode);

    dialog->buttonClicked (&dialog->okButton);
    // Here the Learn button of the dialog started the learning, so closing the dialog has to end
    // it and clear the target as well.
    EXPECT_FALSE (rack->controlMappingManager->learnMode);
    EXPECT_EQ (rack->controlMappingManager->learnControl.get(), nullptr);
    EXPECT_FALSE (dialog->frame->isShown());
}

TEST_F (IOPanelControlsTest, MovingAndRenamingInTheVariationsDialogAreUndoableSteps)
{
    addVariations ({ "Intro", "Verse", "Chorus" });
    // Saving the variations may leave steps in the history. It is emptied so that canUndo can
    // later prove that a single step was added.
    rack->undoManager.clearUndoHistory();
    menu.choice = 4;
    click ("Variation Name Selector");
    auto* dialog = variations().manageDialog.get();
    ASSERT_NE (dialog, nullptr);
    const juce::StringArray start { "Intro", "Verse", "Chorus" };

    struct Step
    {
        const char* name;
        int row;
        std::function<void (SnapshotManageDlg&)> act;
        juce::StringArray after;
        const char* description;
    };

    // Each step begins from Intro, Verse, Chorus, because the loop undoes the one before. Moving
    // row 1 up and moving row 0 down both swap the first two, so they expect the same list.
    const Step steps[] = {
        { "move up", 1, [] (SnapshotManageDlg& d) { d.buttonClicked (&d.moveUpButton); },
          { "Verse", "Intro", "Chorus" }, "Move Variation" },
        { "move down", 0, [] (SnapshotManageDlg& d) { d.buttonClicked (&d.moveDownButton); },
          { "Verse", "Intro", "Chorus" }, "Move Variation" },
        { "rename", 2, [] (SnapshotManageDlg& d)
          {
              d.buttonClicked (&d.renameButton);
              // The assertion leaves only this lambda, so a missing editor is not dereferenced,
              // but the loop goes on to its own checks.
              ASSERT_NE (d.table->editor, nullptr);
              d.table->editor->setText ("Bridge", false);
              // Setting the text alone does not rename; the return key is what commits the
              // editor's content.
              d.table->textEditorReturnKeyPressed (*d.table->editor);
          },
          { "Intro", "Verse", "Bridge" }, "Rename Variation" },
    };

    for (const auto& step : steps)
    {
        dialog->table->selectRow (step.row);
        step.act (*dialog);
        EXPECT_EQ (variations().GetSnapshotList(), step.after) << step.name;
        EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String (step.description)) << step.name;
        // One action in the transaction means that the click recorded nothing besides the change
        // itself.
        EXPECT_EQ (rack->undoManager.getNumActionsInCurrentTransaction(), 1) << step.name;

        // Undo, redo and undo again show that the step works in both directions and leave the
        // starting list for the next step. After that nothing may be left to undo.
        ASSERT_TRUE (rack->undoManager.undo()) << step.name;
        EXPECT_EQ (variations().GetSnapshotList(), start) << step.name;
        ASSERT_TRUE (rack->undoManager.redo()) << step.name;
        EXPECT_EQ (variations().GetSnapshotList(), step.after) << step.name;
        ASSERT_TRUE (rack->undoManager.undo()) << step.name;
        EXPECT_FALSE (rack->undoManager.canUndo()) << "one step: " << step.name;
    }

    // The control keeps standing for the variation through a move and shows a new name.
    auto* chorus = variations().GetSnapShotComponent (2);
    dialog->table->selectRow (2);
    dialog->buttonClicked (&dialog->moveUpButton);
    EXPECT_EQ (variations().GetSnapShotComponent (1), chorus);
    EXPECT_EQ (variations().GetSnapIndex (chorus->zephrinID), 1);
}

TEST_F (IOPanelControlsTest, SaveVariationAsksForANameAndAsksBeforeReplacing)
{
    click ("Save Variation");
    auto* box = variations().saveDialog.get();
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (box->isOpen());
    ASSERT_NE (box->getTextEditor(), nullptr);
    // With nothing saved, the numbering starts at 1.
    EXPECT_EQ (box->getTextEditor()->getText(), juce::String ("Variation 1"));

    EXPECT_EQ (box->getMessage(), juce::String ("Enter in a name for this variation."));
    EXPECT_EQ (box->getIconType(), SafeMsgDialog::InfoIcon);
    ASSERT_NE (box->getFrame(), nullptr);
    EXPECT_EQ (box->getFrame()->getDialogId(), juce::String ("save-name"));
    EXPECT_EQ (box->getFrame()->getTitle(), juce::String ("Save Variation"));

    box->buttonClicked (box->getButton (SafeMsgDialog::OKButton));
    EXPECT_EQ (variations().GetSnapshotList(), juce::StringArray ("Variation 1"));

    // The active variation's name is proposed; taking it asks before it replaces.
    click ("Save Variation");
    // The same box object is used again for the whole test, so the pointer fetched after the first
    // click still holds.
    EXPECT_EQ (box->getTextEditor()->getText(), juce::String ("Variation 1"));
    box->buttonClicked (box->getButton (SafeMsgDialog::OKButton));
    auto* question = variations().questionDialog.get();
    ASSERT_NE (question, nullptr);
    ASSERT_TRUE (question->isOpen()) << "asks before it replaces";
    EXPECT_EQ (question->getFrame()->getDialogId(), juce::String ("confirm-overwrite"));
    EXPECT_EQ (question->getFrame()->getTitle(), juce::String ("Overwrite variation?"));
    EXPECT_EQ (question->getMessage(), juce::String ("A variation called Variation 1 already exists.\n\nOverwrite it?"));
    EXPECT_EQ (question->getIconType(), SafeMsgDialog::QuestionIcon);

    // No asks for a name again.
    ASSERT_NE (question->getButton (SafeMsgDialog::NoButton), nullptr);
    // Answering No must bring the name box back with the name still in it, so that the user can
    // change it.
    question->buttonClicked (question->getButton (SafeMsgDialog::NoButton));
    ASSERT_TRUE (box->isOpen());
    EXPECT_EQ (box->getTextEditor()->getText(), juce::String ("Variation 1"));
    box->buttonClicked (box->getButton (SafeMsgDialog::OKButton));
    ASSERT_TRUE (question->isOpen());
    ASSERT_NE (question->getButton (SafeMsgDialog::YesButton), nullptr);
    question->buttonClicked (question->getButton (SafeMsgDialog::YesButton));
    // The count stays at 1: Yes replaced the variation and did not add a second one of the same
    // name.
    EXPECT_EQ (variations().GetNumSnapshots(), 1);

    // Without an active variation the next number is proposed.
    juce::String second ("Second"), third ("Third");
    ASSERT_TRUE (variations().SaveCurrentSetUpAsSnapShot (second));
    ASSERT_TRUE (variations().SaveCurrentSetUpAsSnapShot (third));
    // The present variations are written to a tree, the active index in it is set to -1, and the
    // tree is loaded back. That keeps all three variations but leaves none active.
    variations().LoadPresetSnapshots ([this]
    {
        juce::ValueTree node ("snapshots");
        variations().SavePresetSnapshots (node);
        node.setProperty ("active-snapshot", -1, nullptr);
        return node;
    }());
    ASSERT_EQ (variations().GetActiveIndex(), -1);
    click ("Save Variation");
    // Three variations are there, so 4 is proposed. The number follows the count: the highest
    // number in a name is 1, which would have led to 2.
    EXPECT_EQ (box->getTextEditor()->getText(), juce::String ("Variation 4"));
}

TEST_F (IOPanelControlsTest, AChosenFolderBecomesTheRecordingFolderWhileTheRackIsInert)
{
    // createTempFile only picks an unused path and creates nothing, so the directory has to be
    // made separately.
    const auto folder = juce::File::createTempFile ("takes");
    ASSERT_TRUE (folder.createDirectory());
    menu.folder = folder;
    addVariations ({ "Intro" });
    // The three start values are the opposite of what is expected below, so the test also fails if
    // the callback never runs.
    bool inertWhileOpen = false;
    bool javaHeardWhileOpen = true;
    int menusWhileOpen = -1;

    // The panel's own buttons and a second chooser are tried while the chooser shows.
    menu.whileDialogOpen = [&]
    {
        inertWhileOpen = rack->bModalDialogShowing;
        const auto menusBefore = menu.menusShown;
        click ("Variation Name Selector");
        click ("Save Variation");
        click ("Select Record Folder");
        // Taking the difference counts only the menus that were shown while the chooser was open.
        menusWhileOpen = menu.menusShown - menusBefore;

        auto* save = io->GetZephrinComponentByName ("Save Variation");
        javaHeardWhileOpen = save != nullptr && save->JavaCallsAllowed();
    };

    click ("Select Record Folder");

    EXPECT_EQ (menu.foldersAsked, 1) << "no second chooser over the first";
    EXPECT_EQ (menu.folderTitle, juce::String ("Choose Recording Folder..."));
    EXPECT_TRUE (inertWhileOpen);
    EXPECT_EQ (menusWhileOpen, 0) << "no variation menu";
    // The box may never have been created, and then its pointer is null; both that and a closed
    // box are right.
    EXPECT_TRUE (variations().saveDialog == nullptr || ! variations().saveDialog->isOpen()) << "no save box";
    EXPECT_FALSE (javaHeardWhileOpen) << "a control's move does not reach Java";
    EXPECT_FALSE (rack->bModalDialogShowing);
    // The folder has to arrive in two places, the preferences and the path that Java reads, so
    // both are checked.
    EXPECT_EQ (ZephrinPrefs::get()->settings.RecordingFolder, folder.getFullPathName());
    EXPECT_EQ (recordingPathSeenByJava(), folder.getFullPathName());
    folder.deleteRecursively();
}

TEST_F (IOPanelControlsTest, CancelAMissingFolderOrAPathTooLongChangeNeither)
{
    const auto root = juce::File::createTempFile ("deep");
    auto deep = root;

    // Nested names of 200 bytes until the path no longer fits the entry library's buffer.
    while ((int) deep.getFullPathName().getNumBytesAsUTF8() < zephrinCommonPathCapacity)
        deep = deep.getChildFile (juce::String::repeatedString ("d", 200));

    // Names of 200 bytes stay below the usual limit of 255 for one file name, so the folder can
    // really exist. Its path is refused for its total length and not because the folder is absent.
    ASSERT_TRUE (deep.createDirectory());
    // This path is never created, so it stands for a folder that vanished between the choice and
    // its use.
    const auto gone = juce::File::createTempFile ("gone");

    const struct { const char* name; juce::File answer; bool tellsTheUser; } cases[] = {
        { "cancelled", juce::File(), false },
        { "deleted meanwhile", gone, false },
        { "too long for the entry library", deep, true },
    };

    const auto kept = juce::File::createTempFile ("kept");
    ASSERT_TRUE (kept.createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case first chooses a folder that works. This proves that the button does its job
        // and gives a known value that the refused answer must leave alone.
        menu.folder = kept;
        click ("Select Record Folder");
        ASSERT_EQ (recordingPathSeenByJava(), kept.getFullPathName());

        menu.folder = c.answer;
        click ("Select Record Folder");

        EXPECT_EQ (ZephrinPrefs::get()->settings.RecordingFolder, kept.getFullPathName());
        EXPECT_EQ (recordingPathSeenByJava(), kept.getFullPathName());
        EXPECT_FALSE (rack->bModalDialogShowing);

        auto* box = rack->messageDialog.get();
        const bool told = box != nullptr && box->isOpen();
        // Only the path that is too long is explained to the user; after a cancel or a vanished
        // folder the message box must be absent or closed.
        EXPECT_EQ (told, c.tellsTheUser);

        if (told)
        {
            EXPECT_EQ (box->getMessage(), RECORDING_FOLDER_TOO_LONG);
            auto* ok = box->getButton (SafeMsgDialog::OKButton);
            ASSERT_NE (ok, nullptr);
            box->buttonClicked (ok);
        }
    }

    root.deleteRecursively();
    kept.deleteRecursively();
}

TEST_F (IOPanelControlsTest, TheDefaultSetUpRestoresTheStartAndCannotBeUndone)
{
    io->AddModuleNote ("Mic", { 20, 20 }, false, false);
    auto* input = multiJack (io, "Input 1L");
    ASSERT_NE (input, nullptr);
    input->SetBusAssignment (3, false);
    // Checked first, so that the 0 found after the reset is a real change.
    ASSERT_EQ (input->busChannel, 3);
    // Adding the note and moving the bus may be undoable themselves. With the history emptied, an
    // undo step found at the end could come only from SetDefaultSetup.
    rack->undoManager.clearUndoHistory();

    io->SetDefaultSetup();

    EXPECT_TRUE (io->noteTapes.isEmpty());

    for (auto* jack : io->multiJacks)
        EXPECT_EQ (jack->busChannel, 0);

    EXPECT_FALSE (rack->undoManager.canUndo());
}

TEST_F (IOPanelControlsTest, OnlyVariationControlMappingsGoIntoPresets)
{
    auto* control = io->GetZephrinComponentByName ("Save Variation");
    ASSERT_NE (control, nullptr);
    const auto name = control->name;

    // Without a control the answer is the same as for an ordinary control of the panel: the
    // mappings belong to the preferences.
    EXPECT_TRUE (io->ControllerMappingsSavedWithAppPreferences (nullptr));
    EXPECT_TRUE (io->ControllerMappingsSavedWithAppPreferences (control));
    // The name alone decides, not the type: the same button counts as a variation's control once
    // its name begins with the prefix.
    control->name = SNAP_PREFIX + "1";
    EXPECT_FALSE (io->ControllerMappingsSavedWithAppPreferences (control));
    control->name = name;
}

TEST_F (IOPanelControlsTest, HelpOpensTheGuidePagesInTheBrowser)
{
    // While this object is in scope it records the addresses that would be launched, in order, so
    // index 0 is the I/O panel's page and index 1 the perform panel's.
    RecordingUrlOpener opener;
    io->DoHelp();
    rack->performModule->DoHelp();

    ASSERT_EQ (opener.launched.size(), 2);
    EXPECT_TRUE (opener.launched[0].contains (DOCUMENTATION_HOST + "/zephrin-modular-user-guide/IO-panel"));
    EXPECT_TRUE (opener.launched[1].contains (DOCUMENTATION_HOST + "/zephrin-modular-user-guide/perform-controls-panel"));
    EXPECT_TRUE (DOCUMENTATION_HOST.startsWith ("https://"));
}

TEST_F (IOPanelControlsTest, PanelsWiderThanTheirImagesShowTheTextureToTheRight)
{
    auto* perform = rack->performModule.get();
    const int wide = 1300;

    const struct { Module* panel; const void* data; int size; } panels[] = {
        { io, PanelModuleFiles::IOPanelTexture_png, PanelModuleFiles::IOPanelTexture_pngSize },
        { perform, PanelModuleFiles::PerformTexture_png, PanelModuleFiles::PerformTexture_pngSize },
    };

    // Tall enough for both panels, one above the other; top keeps the height already used.
    juce::Image sheet (juce::Image::ARGB, wide, io->getHeight() + perform->getHeight(), true);
    int top = 0;

    for (const auto& c : panels)
    {
        SCOPED_TRACE (c.panel->getName());
        c.panel->setSize (wide, c.panel->getHeight());
        const auto image = c.panel->createComponentSnapshot (c.panel->getLocalBounds());
        const auto texture = juce::ImageCache::getFromMemory (c.data, c.size);
        ASSERT_TRUE (texture.isValid());

        // The texture is tiled from the panel's upper left corner, so a pixel is compared with the
        // texture's at the remainder of its position. For a texture 256 pixels wide, x = 1000
        // would be read at 1000 - 3 * 256 = 232. The second point is the last pixel of the lower
        // right corner.
        for (const auto at : { juce::Point<int> (1000, 5), juce::Point<int> (1299, c.panel->getHeight() - 1), juce::Point<int> (1150, 40) })
            EXPECT_EQ (image.getPixelAt (at.x, at.y).getARGB(),
                       texture.getPixelAt (at.x % texture.getWidth(), at.y % texture.getHeight()).getARGB()) << at.toString();

        // At x = 400 the panel's own image must be on top. If the texture were painted over it,
        // the two pixels would be equal.
        EXPECT_NE (image.getPixelAt (400, 2).getARGB(), texture.getPixelAt (400 % texture.getWidth(), 2).getARGB())
            << "the skin image covers the texture where it is";

        juce::Graphics g (sheet);
        g.drawImageAt (image, 0, top);
        top += image.getHeight();
    }

    const auto file = juce::File (ZEPHRIN_TEST_ARTEFACTS).getChildFile ("built-in-panels-wide.png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
}
