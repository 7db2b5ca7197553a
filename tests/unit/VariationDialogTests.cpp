/*
 * Drives the list of variations through removal, moves, renames, recalls and learning, first
 * straight on the snapshot manager and then through the dialog and its table. A test fills the
 * list with add or loadNamed, acts once or several times, and reads back names, tags, mappings and
 * undo history. The managers and the undo history hang off one rack, so a test that counts undo
 * steps clears the history after its own setup. The list and select helpers reach the table
 * through the manager's dialog pointer and need openDialog first. Where names repeat, a tag in
 * each record's data tells the records apart.
 */
#include "RackFixture.h"

#include "core/ZephrinConstants.h"
#include "performance/ControlMappingManager.h"
#include "performance/MappingHost.h"
#include "performance/SnapListModel.h"
#include "performance/SnapListView.h"
#include "performance/SnapShotComponent.h"
#include "performance/SnapshotHost.h"
#include "performance/SnapshotManageDlg.h"
#include "performance/SnapshotManager.h"
#include "rack/ZephrinToolTipManager.h"
#include "routing/IOModule.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"
#include "ui/foundation/KeyPredicates.h"

#include <gtest/gtest.h>

#include <functional>

// Variations removed, moved and renamed with their controls and mappings, and the Variations
// dialog that lists them.

namespace
{
// Gives each test a rack with its default objects and a counter on the hook that reports patch
// changes. The dialog is not held here: it lives in the snapshot manager's manageDialog, where
// openDialog puts it.
class Variations : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        rack->AddDefaultObjects();
        rack->setSize (1200, 800);
        io = rack->ioModule.get();
        ASSERT_NE (io, nullptr);
        // The hook is not a member of this fixture and outlives it, while the lambda below
        // captures this. The old value is kept so that TearDown can put it back; otherwise a later
        // change would call into a destroyed fixture.
        previousHook = MappingHost::patchChangedOf;
        MappingHost::patchChangedOf = [this] (ZephrinObjects&) { ++patchChanges; };
    }

    void TearDown() override
    {
        MappingHost::patchChangedOf = previousHook;
        // The dialog goes before the variations it lists, and both go while the rack still stands.
        // Passing false removes the variations without an undo step.
        variations().manageDialog.reset();
        variations().DeleteAllSnapshots (false);
        RackTest::TearDown();
    }

    SnapshotManager& variations()      { return *rack->snapshotManager; }
    ControlMappingManager& mappings()  { return *rack->controlMappingManager; }

    // An ASSERT in a helper returns from the helper alone: after a failed save the remaining names
    // are skipped, but the calling test carries on.
    void add (std::initializer_list<const char*> names)
    {
        for (auto* text : names)
        {
            juce::String name (text);
            ASSERT_TRUE (variations().SaveCurrentSetUpAsSnapShot (name));
        }
    }

    /** Maps a controller to the variation's control, as a learn would. */
    void mapController (int row, int number)
    {
        auto* control = variations().GetSnapShotComponent (row);
        ASSERT_NE (control, nullptr);
        ZephrinMapping::MapData data;
        // A variation's control is listed on the I/O panel, so the mapping names that panel as its
        // module, by id and by uuid, and then the control by name and id.
        data.moduleID = io->zephrinID;
        data.moduleUuid = io->uuid.toString();
        data.controlName = control->name;
        data.componentID = control->zephrinID;
        data.kind = ZephrinMapping::midiKind;
        // Channel 1 is the same for all mappings made here, so within a test the controller number
        // is what tells them apart.
        data.midiMessage = juce::MidiMessage::controllerEvent (1, number, 127);
        mappings().AddMapping (data);
    }

    // Counts by the stored control name and not through the list of variations, so it also answers
    // for a control that has left the list. The control object itself must still be alive, because
    // its name is read.
    int mappingsOf (ZephrinComponent* control)
    {
        int found = 0;

        for (int i = 0; i < mappings().GetNumMappings(); ++i)
            found += mappings().GetMappingData (i).controlName == control->name ? 1 : 0;

        return found;
    }

    // Makes the dialog on the first call and reuses it after that, so a test can call this again
    // once it has refilled the list. Show runs on each call, with the learn state of that moment.
    SnapshotManageDlg& openDialog()
    {
        if (variations().manageDialog == nullptr)
            variations().manageDialog = std::make_unique<SnapshotManageDlg> (variations());

        variations().manageDialog->Show (rack.get(), mappings().learnMode);
        return *variations().manageDialog;
    }

    // Precondition: openDialog has run and the dialog has not been reset since, as the pointer is
    // followed unchecked.
    SnapListView& list()  { return *variations().manageDialog->table; }

    /** Selects the rows as clicks would: the first alone, the others added. */
    void select (std::initializer_list<int> rows)
    {
        bool first = true;

        for (int row : rows)
        {
            // The last argument asks the table to drop the rest of the selection first. It is true
            // for the first row alone, so { 1, 2 } ends with just rows 1 and 2 selected, whatever
            // was selected before. An empty list of rows leaves the old selection as it was.
            list().selectRow (row, false, first);
            first = false;
        }
    }

    /** A preset of variations of those names, with none active. */
    void loadNamed (std::initializer_list<const char*> names)
    {
        // The variations are built as a preset node and loaded, since this way names may repeat
        // and each record can carry a tag.
        variations().DeleteAllSnapshots (false);
        juce::ValueTree node ("snapshots");
        node.setProperty ("num-snaps", (int) names.size(), nullptr);
        node.setProperty ("active-snapshot", -1, nullptr);
        int i = 0;

        for (auto* name : names)
        {
            // The index moves on here, so types count from 0 while tags count from 1: for "Same",
            // "Other", "Same" the children snapshot_0, snapshot_1 and snapshot_2 carry the tags 1,
            // 2 and 3.
            juce::ValueTree child ("snapshot_" + juce::String (i++));
            child.setProperty ("name", name, nullptr);
            juce::ValueTree data ("snapshot");
            // The data describes no modules. The tag is an extra property that only these tests
            // read.
            data.setProperty ("numModule", 0, nullptr);
            data.setProperty ("tag", i, nullptr);
            child.appendChild (data, nullptr);
            node.appendChild (child, nullptr);
        }

        variations().LoadPresetSnapshots (node);
    }

    // Lists the tags in list order, which shows where each record stands even if its name occurs
    // twice. A record without a tag reads as 0, because an absent property converts to that.
    juce::Array<int> tags()
    {
        juce::Array<int> list;

        for (int i = 0; i < variations().GetNumSnapshots(); ++i)
            list.add ((int) variations().GetSnapshot (i).data["tag"]);

        return list;
    }

    IOModule* io = nullptr;
    // Grows only, so a test compares the values before and after a step.
    int patchChanges = 0;
    std::function<void (ZephrinObjects&)> previousHook;
};

/** A rack as the variations manager sees it, recording what it is asked. */
struct RecordingHost : public SnapshotHost
{
    // One module is reported, and its save succeeds without writing any state. That is enough for
    // a recall to ask for exactly one load.
    int numModules() override                                { return 1; }
    bool saveModule (int, juce::ValueTree&) override          { return true; }
    void loadModule (const juce::ValueTree&) override         { calls.add ("load"); }
    void notifyModules() override                             {}
    void beginTransaction (const juce::String&) override      {}
    // The action is destroyed here without being performed, so a change that the manager makes
    // only through an undoable action has no effect with this host.
    void performUndoable (std::unique_ptr<juce::UndoableAction>) override {}
    void suppressValueTips (bool suppress) override           { calls.add (suppress ? "hold tips" : "release tips"); }
    ModulePanel* ioPanel() override                           { return panel; }

    // Holds loads and tip requests in the order they arrive; the other calls leave no trace.
    juce::StringArray calls;
    // Null unless a test lends a panel, which stands for a rack without an I/O panel.
    ModulePanel* panel = nullptr;
};
}

//==============================================================================
TEST_F (Variations, EachControlIsNamedAfterItsIdAndListedOnTheIOPanel)
{
    add ({ "Intro", "Verse" });

    for (int i = 0; i < 2; ++i)
    {
        auto* control = variations().GetSnapShotComponent (i);
        ASSERT_NE (control, nullptr);
        // The control's own name is built from its id and not from the variation's name, so two
        // variations of one name still have controls that the panel can tell apart. The user's
        // text is in displayName.
        EXPECT_EQ (control->name, SNAP_PREFIX + juce::String (control->zephrinID));
        EXPECT_EQ (io->GetZephrinComponentByName (control->name), control);
        EXPECT_EQ (control->displayName, variations().GetSnapshotName (i));
    }
}

// The host's panel stays null, so there is nowhere to list a control. The save has to answer false
// and also leave the list empty, not with an entry that lacks its control.
TEST_F (Variations, WithoutAnIOPanelNoVariationIsMade)
{
    RecordingHost host;
    SnapshotManager manager (host);
    juce::String name ("Intro");
    EXPECT_FALSE (manager.SaveCurrentSetUpAsSnapShot (name));
    EXPECT_EQ (manager.GetNumSnapshots(), 0);
}

TEST_F (Variations, ARecallHoldsValueTipsBackUntilEveryModuleHasItsState)
{
    RecordingHost host;
    // The rack's real panel is lent to this second manager, because a save needs one to put the
    // variation's control on.
    host.panel = io;
    SnapshotManager manager (host);
    juce::String name ("Intro");
    ASSERT_TRUE (manager.SaveCurrentSetUpAsSnapShot (name));
    // Forgets what the save asked for, so that the comparison below covers the recall alone.
    host.calls.clear();

    ASSERT_TRUE (manager.SetSnapshot (0));
    EXPECT_EQ (host.calls, juce::StringArray ({ "hold tips", "load", "release tips" }));

    // The rack's bubbles: held while held, and their housekeeping runs again afterwards.
    auto& tips = *rack->toolTipManager;
    // Stopped by hand first: if the timer runs at the end, something has started it again since.
    tips.stopTimer (ZephrinToolTipManager::housekeepingTimerId);
    add ({ "Verse" });
    ASSERT_TRUE (variations().SetSnapshot (0));
    EXPECT_FALSE (tips.suspendTips);
    EXPECT_TRUE (tips.isTimerRunning (ZephrinToolTipManager::housekeepingTimerId));
    // The control of this manager's variation sits on the rack's panel, which outlives the local
    // manager, so it is removed while both are there.
    manager.DeleteAllSnapshots (false);
}

TEST_F (Variations, ListChangesMarkThePatchChangedAndRecallsDoNot)
{
    add ({ "Intro", "Verse" });
    struct Step { const char* name; std::function<void()> act; bool marks; };
    // The steps run in this order on one list, each on the result of the last. Saving gives Intro,
    // Verse, Chorus; the move brings Chorus to the front; the rename makes it Bridge; the removal
    // takes it out and the undo brings it back.
    const Step steps[] = {
        { "recall",  [this] { variations().SetSnapshot (0); }, false },
        { "save",    [this] { add ({ "Chorus" }); }, true },
        { "move",    [this] { variations().MoveSnapshot (juce::String ("Chorus"), 0, true, true); }, true },
        { "rename",  [this] { variations().RenameSnapshot (0, "Bridge", true); }, true },
        { "remove",  [this] { variations().DeleteSnapshot (0, true); }, true },
        { "undo",    [this] { rack->undoManager.undo(); }, true },
    };

    for (const auto& step : steps)
    {
        const int before = patchChanges;
        step.act();
        // Asks whether the count grew and not by how much, so one step is free to report several
        // changes.
        EXPECT_EQ (patchChanges > before, step.marks) << step.name;
    }
}

TEST_F (Variations, RemovingOneEndsItsLearnAndUnlearnsEveryMappingOfItsControl)
{
    add ({ "Intro", "Verse" });
    // Two mappings for Verse and one for Intro: the removal has to take more than the first match,
    // and must leave the other variation's mapping alone.
    mapController (1, 20);
    mapController (1, 21);
    mapController (0, 22);
    auto* verse = variations().GetSnapShotComponent (1);
    // Learning is aimed at the very control that is about to go, so the removal must end it, or
    // the learn target would be a control no longer in the list.
    mappings().SetLearnMode (true, 0);
    mappings().SetLearnControl (verse, false);
    // Drops the steps that setup left behind; the canUndo check further down then speaks for the
    // removal alone.
    rack->undoManager.clearUndoHistory();

    ASSERT_TRUE (variations().DeleteSnapshot (1, true));
    EXPECT_FALSE (mappings().learnMode);
    // The pointer taken before the removal is still read here, and after the undo it is compared
    // by address. The undo step therefore has to keep the control alive and put the same object
    // back, not make a new one.
    EXPECT_EQ (mappingsOf (verse), 0) << "no mapping stays bound to a control that has left";
    EXPECT_EQ (mappings().GetNumMappings(), 1);
    EXPECT_EQ (io->GetZephrinComponentByName (verse->name), nullptr);
    // The result tells whether a mapping took the message: false for controller 21 now, true for
    // the same message after the undo.
    EXPECT_FALSE (mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, 21, 127)));

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (variations().GetSnapshotList(), juce::StringArray ({ "Intro", "Verse" }));
    EXPECT_EQ (mappingsOf (verse), 2);
    EXPECT_EQ (io->GetZephrinComponentByName (verse->name), verse);
    EXPECT_TRUE (mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, 21, 127))) << "its mapping drives it again";
    EXPECT_FALSE (rack->undoManager.canUndo()) << "one step";

    // The redo starts from a state in which both mappings are back, so it has to unlearn them a
    // second time.
    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (mappingsOf (verse), 0);
    EXPECT_EQ (variations().GetSnapshotList(), juce::StringArray ("Intro"));
}

TEST_F (Variations, RemoveAllIsUndoneInOrderWithEveryMapping)
{
    add ({ "Intro", "Verse", "Chorus" });
    // The rows have one, none and two mappings. With uneven counts, mappings that came back on the
    // wrong variation would show.
    mapController (0, 30);
    mapController (2, 31);
    mapController (2, 32);
    rack->undoManager.clearUndoHistory();

    variations().DeleteAllSnapshots (true);
    EXPECT_EQ (variations().GetNumSnapshots(), 0);
    EXPECT_EQ (mappings().GetNumMappings(), 0);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("Remove All Variations"));

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (variations().GetSnapshotList(), juce::StringArray ({ "Intro", "Verse", "Chorus" }));
    // The controls are looked up by row again after the undo, so these counts check the order of
    // the variations along with their mappings.
    EXPECT_EQ (mappingsOf (variations().GetSnapShotComponent (2)), 2);
    EXPECT_EQ (mappingsOf (variations().GetSnapShotComponent (0)), 1);

    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (variations().GetNumSnapshots(), 0);
    EXPECT_EQ (mappings().GetNumMappings(), 0);
}

TEST_F (Variations, TwoOfOneNameAreMovedAndRemovedByTheirOwnRecords)
{
    loadNamed ({ "Same", "Other", "Same" });
    ASSERT_EQ (tags(), juce::Array<int> ({ 1, 2, 3 }));
    rack->undoManager.clearUndoHistory();

    // The record is fetched before the move and passed in place of a name, since "Same" would fit
    // both row 0 and row 2.
    const auto second = variations().GetSnapshot (2);
    ASSERT_TRUE (variations().MoveSnapshot (second, 0, true, true));
    // The third record goes to place 0 and the other two shift down by one: 1, 2, 3 becomes 3, 1,
    // 2.
    EXPECT_EQ (tags(), juce::Array<int> ({ 3, 1, 2 }));
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (tags(), juce::Array<int> ({ 1, 2, 3 })) << "the moved one goes back, not its namesake";
    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (tags(), juce::Array<int> ({ 3, 1, 2 }));

    // Row 1 now holds tag 1, with its namesake, tag 3, above it at row 0. A removal that searched
    // by name would take row 0 and leave 1, 2 in place of 3, 2.
    ASSERT_TRUE (variations().DeleteSnapshot (variations().GetSnapshot (1), true));
    EXPECT_EQ (tags(), juce::Array<int> ({ 3, 2 }));
}

//==============================================================================
TEST_F (Variations, TheDialogIsPaintedInItsColoursAndFramesItsButtons)
{
    add ({ "Intro", "Verse", "Chorus" });
    mapController (1, 40);
    auto& dialog = openDialog();
    select ({ 1 });

    const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff323e44u);
    EXPECT_EQ (image.getPixelAt (290, 170).getARGB(), 0xff323e44u);
    // The background pixels are compared exactly, but this one may differ from grey by up to 40,
    // as a drawn line can blend with what lies beneath it.
    const auto frame = image.getPixelAt (286, 90);
    EXPECT_NEAR (frame.getRed(), juce::Colours::grey.getRed(), 40) << "the frame around the first four buttons";

    struct RowCase { int row; juce::uint32 colour; bool selected; };

    // Row 1 is the odd row and also the selected one. Its pixel at (1, 1) is white while (0, 0)
    // keeps the row's colour, so the selection's outline lies one pixel inside the edge. The
    // unselected rows show their plain colour at all three points.
    for (const auto& c : { RowCase { 0, 0xff3f3f3f, false }, RowCase { 1, 0xff272727, true }, RowCase { 2, 0xff3f3f3f, false } })
    {
        // The image starts cleared to transparent, so a pixel that the model fails to paint cannot
        // match an opaque colour.
        juce::Image row (juce::Image::ARGB, 100, 22, true);
        juce::Graphics g (row);
        list().model->paintRowBackground (g, c.row, 100, 22, c.selected);
        EXPECT_EQ (row.getPixelAt (50, 11).getARGB(), c.colour) << c.row;
        EXPECT_EQ (row.getPixelAt (1, 1).getARGB(), c.selected ? 0xffffffffu : c.colour) << c.row;
        EXPECT_EQ (row.getPixelAt (0, 0).getARGB(), c.colour) << c.row;
    }

    // Column 1 shows the place counted from 1, so row 1 reads 2; column 2 is the name and column 3
    // the mapping, which is blank for the unmapped row 0.
    EXPECT_EQ (list().model->cellText (1, 1), juce::String ("2"));
    EXPECT_EQ (list().model->cellText (1, 2), juce::String ("Verse"));
    EXPECT_TRUE (list().model->cellText (1, 3).startsWith ("MIDI CC 40"));
    EXPECT_EQ (list().model->cellText (0, 3), juce::String());

    const auto file = juce::File (ZEPHRIN_TEST_ARTEFACTS).getChildFile ("variations-manager.png");
    file.getParentDirectory().createDirectory();
    // A file output stream writes on at the end of an existing file, so an image from an earlier
    // run has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

TEST_F (Variations, SelectingARowRecallsItOrRetargetsLearning)
{
    add ({ "Intro", "Verse", "Chorus" });
    auto& dialog = openDialog();

    // Outside learning a selection is a recall, so row 0 becomes the active variation at once.
    select ({ 0 });
    EXPECT_EQ (variations().GetActiveIndex(), 0);
    EXPECT_TRUE (dialog.moveUpButton.isEnabled());
    EXPECT_TRUE (dialog.deleteButton.isEnabled());

    // The handler is called directly, so its effect is there on return, with no need to run the
    // message loop.
    dialog.buttonClicked (&dialog.learnButton);
    ASSERT_TRUE (mappings().learnMode);
    EXPECT_EQ (dialog.learnButton.getButtonText(), juce::String ("Stop"));
    EXPECT_EQ (mappings().learnControl.get(), variations().GetSnapShotComponent (0));

    // The same gesture as before, but with learning on: it changes the target and leaves the
    // active index at 0. The recall is made up for when the dialog closes.
    select ({ 2 });
    EXPECT_EQ (mappings().learnControl.get(), variations().GetSnapShotComponent (2)) << "the target follows";
    EXPECT_EQ (variations().GetActiveIndex(), 0) << "no recall while learning";

    // Closing ends learning and recalls the first selected row.
    EXPECT_TRUE (dialog.OnDialogClose ("variations"));
    EXPECT_FALSE (mappings().learnMode);
    EXPECT_EQ (variations().GetActiveIndex(), 2);

    // With no row selected, the buttons checked here that act on a row go off, while Learn stays
    // available.
    list().deselectAllRows();
    EXPECT_FALSE (dialog.moveUpButton.isEnabled());
    EXPECT_FALSE (dialog.renameButton.isEnabled());
    EXPECT_TRUE (dialog.learnButton.isEnabled());
}

TEST_F (Variations, SeveralSelectedRowsMoveTogetherAsOneStep)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> start;
        // Only a view of the numbers in the braces, which live as long as the cases array; a copy
        // of a Case must not outlast that array.
        std::initializer_list<int> selected;
        int by;
        juce::StringArray after;
        juce::Array<int> selectedAfter;
    };

    // Each selected row passes its neighbour and stays selected. For "A and C down", rows 0 and 2
    // of A, B, C, D become B, A, D, C with rows 1 and 3 selected. In the last two cases the
    // selection already touches the edge, so neither the list nor the selection changes.
    const Case cases[] = {
        { "B and C up",         { "A", "B", "C" },      { 1, 2 }, -1, { "B", "C", "A" },      { 0, 1 } },
        { "A and C down",       { "A", "B", "C", "D" }, { 0, 2 }, 1,  { "B", "A", "D", "C" }, { 1, 3 } },
        { "A at the top",       { "A", "B", "C" },      { 0 },    -1, { "A", "B", "C" },      { 0 } },
        { "C and D at the end", { "A", "B", "C", "D" }, { 2, 3 }, 1,  { "A", "B", "C", "D" }, { 2, 3 } },
    };

    for (const auto& c : cases)
    {
        variations().DeleteAllSnapshots (false);

        for (auto* name : c.start)
            add ({ name });

        // The saves that built the list would otherwise count as steps to undo.
        rack->undoManager.clearUndoHistory();
        // From the second case on this is the dialog of the case before, shown again over the new
        // list.
        auto& dialog = openDialog();
        select (c.selected);
        dialog.buttonClicked (c.by < 0 ? &dialog.moveUpButton : &dialog.moveDownButton);

        EXPECT_EQ (variations().GetSnapshotList(), c.after) << c.name;
        EXPECT_EQ (list().SelectedRows(), c.selectedAfter) << c.name;

        // Only a move that changed the list leaves a step behind. In the two edge cases the
        // expected list equals the start, and the history has to stay empty, so that an undo does
        // not appear to do nothing.
        if (c.after == variations().GetSnapshotList() && c.after != juce::StringArray (c.start.data(), (int) c.start.size()))
        {
            EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("Move Variation")) << c.name;
            ASSERT_TRUE (rack->undoManager.undo()) << c.name;
            EXPECT_EQ (variations().GetSnapshotList(), juce::StringArray (c.start.data(), (int) c.start.size())) << c.name;
            EXPECT_FALSE (rack->undoManager.canUndo()) << "one step: " << c.name;
        }
        else
        {
            EXPECT_FALSE (rack->undoManager.canUndo()) << c.name;
        }
    }
}

TEST_F (Variations, DeleteAsksFirstButTheKeyAndTheMenuDoNot)
{
    add ({ "Intro", "Verse", "Chorus", "Bridge" });
    auto& dialog = openDialog();
    rack->undoManager.clearUndoHistory();

    select ({ 1 });
    dialog.buttonClicked (&dialog.deleteButton);
    ASSERT_NE (dialog.msgDialog, nullptr);
    ASSERT_TRUE (dialog.msgDialog->isOpen());
    EXPECT_EQ (dialog.msgDialog->getFrame()->getTitle(), juce::String ("Delete Variation?"));
    EXPECT_EQ (dialog.msgDialog->getFrame()->getDialogId(), juce::String ("delconfirm"));
    EXPECT_EQ (dialog.msgDialog->getMessage(), juce::String ("Are you sure you'd like to delete the variation 'Verse'?"));
    // Answering No closes the question with the list untouched, so the next part still starts from
    // four variations.
    dialog.msgDialog->buttonClicked (dialog.msgDialog->getButton (SafeMsgDialog::NoButton));
    EXPECT_EQ (variations().GetNumSnapshots(), 4);

    // With two rows selected the title turns plural and the message no longer quotes a name.
    select ({ 1, 2 });
    dialog.buttonClicked (&dialog.deleteButton);
    ASSERT_TRUE (dialog.msgDialog->isOpen());
    EXPECT_EQ (dialog.msgDialog->getFrame()->getTitle(), juce::String ("Delete Variations?"));
    EXPECT_EQ (dialog.msgDialog->getMessage(), juce::String ("Are you sure you'd like to delete the selected variations?"));
    dialog.msgDialog->buttonClicked (dialog.msgDialog->getButton (SafeMsgDialog::YesButton));
    EXPECT_EQ (variations().GetSnapshotList(), juce::StringArray ({ "Intro", "Bridge" }));
    // Rows 1 and 2 go, and Bridge moves up from row 3 to row 1, which becomes the selection.
    EXPECT_EQ (list().SelectedRows(), juce::Array<int> ({ 1 })) << "the row after is selected";
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("Remove Variation"));
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (variations().GetSnapshotList(), juce::StringArray ({ "Intro", "Verse", "Chorus", "Bridge" }));
    EXPECT_FALSE (rack->undoManager.canUndo()) << "one step";

    // The Delete key and the menu's Delete remove the selection without a question.
    list().updateContent();
    // The undo brought the list back to four, and a table refuses to select a row beyond the count
    // it knows, hence the update just before.
    select ({ 3 });
    list().model->deleteKeyPressed (3);
    EXPECT_EQ (variations().GetSnapshotList(), juce::StringArray ({ "Intro", "Verse", "Chorus" }));

    select ({ 0 });
    list().model->chooseMenuItem (0, SnapListModel::deleteItem);
    EXPECT_EQ (variations().GetSnapshotList(), juce::StringArray ({ "Verse", "Chorus" }));
    // The question was last closed by Yes. Still closed here, it shows that neither the key nor
    // the menu opened it again.
    EXPECT_FALSE (dialog.msgDialog->isOpen());
}

TEST_F (Variations, TheRenameEditorSitsOverTheNameCell)
{
    add ({ "Intro", "Verse", "Chorus" });
    auto& dialog = openDialog();
    rack->undoManager.clearUndoHistory();
    select ({ 1 });
    dialog.buttonClicked (&dialog.renameButton);

    // This pointer serves all the cases below: ending an edit takes the editor off the table but
    // does not destroy it, and OnEdit puts the same object back.
    auto* editor = list().editor.get();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), juce::String ("editname"));
    EXPECT_EQ (editor->getParentComponent(), &list());
    EXPECT_EQ (editor->getText(), juce::String ("Verse"));
    const auto row = list().getRowHeight();
    // The top of row 1 is one row height below the header. The 30 and 130 are the left edge and
    // the width of the name cell.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (30, row + list().getHeaderHeight(), 130, row));

    struct Case { const char* name; const char* text; std::function<void (SnapListView&, juce::TextEditor&)> finish; juce::StringArray after; };
    // The cases share one list, so their order matters. The first four leave Verse as it is,
    // "return" makes it Bridge, and "focus loss" then turns Bridge into Outro.
    const Case cases[] = {
        { "escape",     "Bridge", [] (SnapListView& v, juce::TextEditor& e) { v.textEditorEscapeKeyPressed (e); }, { "Intro", "Verse", "Chorus" } },
        { "empty",      "",       [] (SnapListView& v, juce::TextEditor& e) { v.textEditorReturnKeyPressed (e); }, { "Intro", "Verse", "Chorus" } },
        { "used",       "Intro",  [] (SnapListView& v, juce::TextEditor& e) { v.textEditorReturnKeyPressed (e); }, { "Intro", "Verse", "Chorus" } },
        { "unchanged",  "Verse",  [] (SnapListView& v, juce::TextEditor& e) { v.textEditorReturnKeyPressed (e); }, { "Intro", "Verse", "Chorus" } },
        { "return",     "Bridge", [] (SnapListView& v, juce::TextEditor& e) { v.textEditorReturnKeyPressed (e); }, { "Intro", "Bridge", "Chorus" } },
        { "focus loss", "Outro",  [] (SnapListView& v, juce::TextEditor& e) { v.textEditorFocusLost (e); },        { "Intro", "Outro", "Chorus" } },
    };

    for (const auto& c : cases)
    {
        list().OnEdit();
        // False sets the text without a change notice, so only the finishing call can act on it.
        editor->setText (c.text, false);
        c.finish (list(), *editor);
        EXPECT_EQ (variations().GetSnapshotList(), c.after) << c.name;
        EXPECT_EQ (editor->getParentComponent(), nullptr) << "the editor goes: " << c.name;
    }

    EXPECT_EQ (variations().GetSnapShotComponent (1)->displayName, juce::String ("Outro"));
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("Rename Variation"));
    // The first undo goes from Outro back to Bridge and the second to Verse. The four refused or
    // cancelled edits must not have added steps of their own, or two undos would not be enough.
    ASSERT_TRUE (rack->undoManager.undo());
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (variations().GetSnapshotList(), juce::StringArray ({ "Intro", "Verse", "Chorus" }));
    EXPECT_FALSE (rack->undoManager.canUndo()) << "a step per rename";
}

TEST_F (Variations, TheDialogActsOnTheSelectedRowsNotOnTheirNamesakes)
{
    loadNamed ({ "Same", "Other", "Same" });
    openDialog();

    // Row 2 is the second "Same". Moving it up swaps it with "Other", giving 1, 3, 2; a move of
    // the first "Same" would have left the order as it was.
    select ({ 2 });
    list().OnUp();
    EXPECT_EQ (tags(), juce::Array<int> ({ 1, 3, 2 }));

    // Tag 3 now stands in row 1 under the same name as row 0. The rename has to change that
    // record's name and leave the tags in place.
    select ({ 1 });
    list().OnEdit();
    list().editor->setText ("Third", false);
    list().textEditorReturnKeyPressed (*list().editor);
    EXPECT_EQ (variations().GetSnapshotList(), juce::StringArray ({ "Same", "Third", "Other" }));
    EXPECT_EQ (tags(), juce::Array<int> ({ 1, 3, 2 }));

    // Starts again with a fresh list, and the update below lets the table catch up before a row is
    // selected.
    loadNamed ({ "Same", "Other", "Same" });
    list().updateContent();
    select ({ 2 });
    list().OnDelete();
    EXPECT_EQ (tags(), juce::Array<int> ({ 1, 2 })) << "the selected one, not the first of its name";
}

TEST_F (Variations, TheRowMenuHasNineItemsWithTheirRules)
{
    add ({ "Intro", "Verse", "Chorus" });
    openDialog();
    auto& model = *list().model;

    // Turns a menu into one line per entry, so a whole menu compares at once: id, text and "(off)"
    // if disabled, as in "2 Move Up (off)". Separators take up a number too, which is why Learn,
    // after the one in fourth place, has the id 5.
    auto describe = [] (const juce::PopupMenu& menu)
    {
        juce::StringArray items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.add (item.isSeparator ? juce::String ("---") : juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " (off)"));
        }

        return items;
    };

    // The first row cannot move up, and as nothing is mapped yet, both Unlearn entries are off.
    EXPECT_EQ (describe (model.menuFor (0)),
               juce::StringArray ({ "1 Rename...", "2 Move Up (off)", "3 Move Down", "---", "5 Learn", "6 Unlearn (off)",
                                    "7 Unlearn All Variations (off)", "---", "9 Delete" }));

    // A mapping on the last row turns both Unlearn entries on, and now Move Down is the one that
    // is off.
    mapController (2, 50);
    EXPECT_EQ (describe (model.menuFor (2)),
               juce::StringArray ({ "1 Rename...", "2 Move Up", "3 Move Down (off)", "---", "5 Learn", "6 Unlearn",
                                    "7 Unlearn All Variations", "---", "9 Delete" }));

    // A right click opens it at the pointer; a left click does not.
    ScriptedMenu menu;
    // Menus go to the scripted menu while this object lives, so no real one opens and waits for
    // the user.
    ScopedMenuPresenter presenter (menu);
    const juce::Point<float> at (40, 10);
    model.cellClicked (1, 2, display_test::mouseEvent (list(), at, juce::ModifierKeys::leftButtonModifier, at));
    EXPECT_EQ (menu.menusShown, 0);
    const auto click = display_test::mouseEvent (list(), at, juce::ModifierKeys::rightButtonModifier, at);
    model.cellClicked (1, 2, click);
    EXPECT_EQ (menu.menusShown, 1);
    // The click is given relative to the table while the menu's target is in screen coordinates,
    // so the event's screen position is what must match.
    EXPECT_EQ (menu.target.getPosition(), click.getScreenPosition());

    // "Unlearn" takes the clicked row's mapping away as one step.
    rack->undoManager.clearUndoHistory();
    EXPECT_TRUE (model.cellText (2, 3).isNotEmpty());
    model.chooseMenuItem (2, SnapListModel::unlearnItem);
    EXPECT_EQ (model.cellText (2, 3), juce::String());
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("Unlearn Variation"));
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_TRUE (model.cellText (2, 3).isNotEmpty());

    // The undo gave row 2 its mapping back, so two variations are mapped when "Unlearn All" runs,
    // and the total has to drop to zero.
    mapController (0, 51);
    model.chooseMenuItem (0, SnapListModel::unlearnAllItem);
    EXPECT_EQ (mappings().GetNumMappings(), 0);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("Unlearn All Variations"));

    // "Learn" starts learning for the selected row; the touch held still for a second is a
    // context click, a shorter or moved one is not.
    select ({ 1 });
    model.chooseMenuItem (1, SnapListModel::learnItem);
    EXPECT_TRUE (mappings().learnMode);
    EXPECT_EQ (mappings().learnControl.get(), variations().GetSnapShotComponent (1));
    mappings().SetLearnMode (false, 0);

    // The limit is inclusive: 1000 ms opens the menu and 999 ms does not. A movement of 1 rules it
    // out even after 2000 ms.
    struct Touch { int moved; juce::int64 heldMs; bool opens; };

    for (const auto& t : { Touch { 0, 1000, true }, Touch { 0, 999, false }, Touch { 1, 2000, false } })
        EXPECT_EQ (KeyPredicates::isContextMenuRelease ({}, true, t.moved, t.heldMs), t.opens) << t.moved << " " << t.heldMs;
}

// Learning ends when the variation it was for goes, by the dialog's Delete key or elsewhere (the
// I/O panel, a module): the Learn button says so, and a click that came while it still said
// "Stop" stops, never starting learning for the variation selected next.
TEST_F (Variations, TheLearnButtonFollowsLearningThatEndedWithItsVariation)
{
    struct Way
    {
        const char* name;
        std::function<void()> remove;
    };

    // Both ways remove row 1, which is Verse. The first acts on the table's selection; the second
    // goes past the dialog, which then has to find out by itself.
    const Way ways[] = {
        { "the dialog's Delete key", [this] { list().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)); } },
        { "elsewhere", [this] { ASSERT_TRUE (variations().DeleteSnapshot (1, true)); } },
    };

    for (const auto& way : ways)
    {
        for (const bool clickedBeforeTheNews : { false, true })
        {
            SCOPED_TRACE (juce::String (way.name) + (clickedBeforeTheNews ? ", clicked before the news" : ""));
            // The old dialog goes before the list is emptied, so each of the four runs begins with
            // a new dialog whose button has not been pressed.
            variations().manageDialog.reset();
            variations().DeleteAllSnapshots (false);
            add ({ "Intro", "Verse", "Chorus" });
            // Chorus already has controller 31 before anything is learned. If learning wrongly
            // moved on to Chorus, controller 40 below could take its place.
            mapController (2, 31);
            auto& dialog = openDialog();
            select ({ 1 });
            dialog.buttonClicked (&dialog.learnButton);
            ASSERT_EQ (mappings().learnControl.get(), variations().GetSnapShotComponent (1));
            ASSERT_EQ (dialog.learnButton.getButtonText(), juce::String ("Stop"));
            // Lets messages left over from setup run first, so they do not mix with the click and
            // the news that follow.
            pumpMessages (5);

            // The click is queued before the news that learning ended.
            if (clickedBeforeTheNews)
                dialog.learnButton.triggerClick();

            way.remove();
            // Learning itself ends within the removal, before any message is handled; only the
            // button's text has to wait for the message loop.
            EXPECT_FALSE (mappings().learnMode);
            // Waits for up to five seconds but stops as soon as the text changes. A click queued
            // earlier is handled in this loop too, which is why learnMode is checked once more
            // afterwards.
            EXPECT_TRUE (pumpMessagesUntil ([&] { return dialog.learnButton.getButtonText() == "Learn"; }, 5000))
                << "the button still says " << dialog.learnButton.getButtonText();
            EXPECT_FALSE (mappings().learnMode) << "the click on \"Stop\" started learning";

            // A controller that comes next is the patch's, not a mapping learned for Chorus.
            mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, 40, 127));
            // Work that the message left for later is carried out now, so a mapping learned by
            // mistake would be in place before the checks.
            mappings().DeliverAudioThreadWork();
            ASSERT_EQ (variations().GetSnapshotList(), juce::StringArray ({ "Intro", "Chorus" }));
            // With Verse gone, Chorus has moved up to row 1, the place where the learned variation
            // stood.
            auto* chorus = variations().GetSnapShotComponent (1);
            ASSERT_NE (mappings().GetMappingForSnapshot (chorus->zephrinID), nullptr);
            EXPECT_EQ (mappings().GetMappingForSnapshot (chorus->zephrinID)->data.midiMessage->getControllerNumber(), 31);
        }
    }
}
