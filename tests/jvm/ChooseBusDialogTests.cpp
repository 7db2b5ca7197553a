/*
 * Tests open the bus chooser from a multi-jack or for an existing bus, read what its controls
 * offer, then press OK or close it. A click arrives as a message, so they pump the message loop
 * before looking at the result. What OK did is read from the bus table, the jack's bus channel and
 * the undo history. Placing the frame is a plain calculation tested from a table, and the last
 * test checks when the dialog gets built.
 */
#include "jvm/support/BusTest.h"

#include "routing/ChooseBusDialog.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"

// The bus chooser: opened for a new bus or an existing one, OK applies as part of its opener's step.

namespace
{
class BusChooser : public BusTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (BusTest::SetUp());
        rack->setSize (1000, 700);
        dialog = &buses->getChooseBusDialog();
        ASSERT_NE (dialog, nullptr);
    }

    SafeDialog* frame() const  { return dialog->safeDialog.get(); }

    juce::StringArray items() const
    {
        juce::StringArray texts;

        for (int i = 0; i < dialog->channelChooser.getNumItems(); ++i)
            texts.add (dialog->channelChooser.getItemText (i));

        return texts;
    }

    ChooseBusDialog* dialog = nullptr;
};

TEST_F (BusChooser, AddNewBusOnPolyOffersTheFreeChannelsAndOkIsOneSetBusStep)
{
    auto* poly = multiJack (load ("MidiModule"), "Poly In");
    ASSERT_NE (poly, nullptr);
    // Channels 1 and 2 are taken, which leaves 3 to 32, thirty entries. An entry's id is its
    // channel, so id 3 is selected.
    ASSERT_TRUE (addBus (BusManager::Poly, 1, "One"));
    ASSERT_TRUE (addBus (BusManager::Poly, 2, "Two"));

    // Emptying the history here makes the later canUndo() check count the steps of this dialog
    // alone.
    rack->undoManager.clearUndoHistory();
    ASSERT_TRUE (poly->HandleBusMenuResult (ZephrinMultiJack::busMenuAddNew));
    ASSERT_NE (frame(), nullptr);
    EXPECT_TRUE (frame()->isShown());
    EXPECT_EQ (frame()->getTitle(), "Add Bus");
    EXPECT_EQ (dialog->typeLabel.getText(), "Poly");
    const auto offered = items();
    ASSERT_EQ (offered.size(), 30);
    EXPECT_EQ (offered[0], "3");
    EXPECT_EQ (offered[29], "32");
    EXPECT_EQ (dialog->channelChooser.getSelectedId(), 3);
    EXPECT_EQ (dialog->nameEditor.getText(), "Poly In");
    EXPECT_EQ (dialog->nameEditor.getHighlightedRegion(), juce::Range<int> (0, 7)) << "the whole name is selected";
    const auto colour = dialog->colorSquare.colour;
    EXPECT_TRUE (buses->unusedColors.contains (colour));

    const auto inParent = frame()->getBounds();
    const auto* parent = frame()->getParentComponent();
    ASSERT_NE (parent, nullptr);
    EXPECT_NEAR (inParent.getCentreX(), parent->getWidth() / 2, 2) << "centred";

    // JUCE posts the click as a message instead of acting at once; without the pumping the checks
    // below would run before OK did.
    dialog->okButton.triggerClick();
    pumpMessages (50);
    EXPECT_FALSE (frame()->isShown());
    const auto bus = busInfo (BusManager::Poly, 3);
    EXPECT_EQ (bus.name, "Poly In");
    EXPECT_EQ (bus.color, colour);
    EXPECT_EQ (poly->busChannel, 3);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Set Bus");

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_FALSE (rack->undoManager.canUndo()) << "one step";
    // A channel without a bus is reported as -99, so one undo has removed the bus and the
    // assignment together.
    EXPECT_EQ (busInfo (BusManager::Poly, 3).channel, -99);
    EXPECT_EQ (poly->busChannel, 0);
}
TEST_F (BusChooser, EditingFromTheTableMovesTheBusAndItsMembers)
{
    auto* module = load ("MidiModule");
    ASSERT_TRUE (addBus (BusManager::MIDI, 5, "Keys", 0xfff79621));
    ASSERT_TRUE (addBus (BusManager::MIDI, 6, "Pads"));
    multiJack (module, "MIDI In")->SetBusAssignment (5, false);
    multiJack (module, "MIDI Out")->SetBusAssignment (5, false);

    rack->undoManager.clearUndoHistory();
    // The caller opens the transaction and OK adds to it, which is why the description at the end
    // is still "Edit Bus".
    rack->undoManager.beginNewTransaction ("Edit Bus");
    buses->ShowChooserForBus (BusManager::MIDI, 5, rack->localPointToGlobal (juce::Point<int> (100, 100)));
    ASSERT_NE (frame(), nullptr);
    EXPECT_EQ (frame()->getTitle(), "Edit Bus");
    EXPECT_EQ (dialog->channelChooser.getText(), "5");
    // The bus's own channel shows as the text but is not in the list, and 6 belongs to another
    // bus: 32 - 2 = 30 entries.
    EXPECT_FALSE (items().contains ("5"));
    EXPECT_FALSE (items().contains ("6"));
    EXPECT_EQ (items().size(), 30);
    EXPECT_EQ (dialog->nameEditor.getText(), "Keys");
    EXPECT_EQ (dialog->colorSquare.colour.getARGB(), 0xfff79621u);

    dialog->channelChooser.setSelectedId (9);
    dialog->okButton.triggerClick();
    pumpMessages (50);

    EXPECT_EQ (busInfo (BusManager::MIDI, 5).channel, -99);
    EXPECT_EQ (busInfo (BusManager::MIDI, 9).numJacks, 2);
    EXPECT_EQ (multiJack (module, "MIDI In")->busChannel, 9);
    EXPECT_EQ (multiJack (module, "MIDI Out")->busChannel, 9);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Edit Bus");
}

TEST_F (BusChooser, TheMenuOpensEditForTheJacksBusAndAddWithAFreeChannelPreselected)
{
    auto* jack = multiJack (load ("GainModule"), "In");
    ASSERT_TRUE (addBus (BusManager::Mono, 3, "Lead"));
    jack->SetBusAssignment (3, false);

    // A menu result of busMenuBase plus a channel refers to that channel; the jack is already on
    // bus 3, so the choice opens the editor.
    ASSERT_TRUE (jack->HandleBusMenuResult (ZephrinMultiJack::busMenuBase + 3));
    ASSERT_NE (frame(), nullptr);
    EXPECT_EQ (frame()->getTitle(), "Edit Bus");
    EXPECT_EQ (dialog->nameEditor.getText(), "Lead");
    frame()->CloseDialog();

    rack->undoManager.clearUndoHistory();
    // Channel 12 has no bus yet, so asking for it opens the chooser with 12 preselected. The
    // channel picked before OK wins: 20 gets the bus and 12 stays empty.
    buses->OnSetBus (jack, 12, true, nullptr);
    EXPECT_TRUE (frame()->isShown());
    EXPECT_EQ (frame()->getTitle(), "Add Bus");
    EXPECT_EQ (dialog->channelChooser.getSelectedId(), 12);

    dialog->channelChooser.setSelectedId (20);
    dialog->okButton.triggerClick();
    pumpMessages (50);
    EXPECT_EQ (busInfo (BusManager::Mono, 20).numJacks, 1) << "the bus is made on the picked channel";
    EXPECT_EQ (busInfo (BusManager::Mono, 12).channel, -99);
    EXPECT_EQ (jack->busChannel, 20);
}

TEST_F (BusChooser, ReturnPressesOkAndTheCloseControlChangesNothing)
{
    auto* jack = multiJack (load ("GainModule"), "In");
    buses->showNewBusChooser (jack);
    ASSERT_NE (frame(), nullptr);

    // False from keyPressed means the key was not used up, so it can travel on to the OK button's
    // shortcut. A multi-line editor would take Return as a line break.
    EXPECT_FALSE (dialog->nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))) << "the editor passes Return on";
    EXPECT_TRUE (dialog->okButton.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (dialog->nameEditor.isMultiLine());

    ASSERT_NE (frame()->getCloseButton(), nullptr);
    frame()->getCloseButton()->triggerClick();
    pumpMessages (50);
    EXPECT_FALSE (frame()->isShown());
    EXPECT_TRUE (buses->GetAllUsedBuses().isEmpty());
    EXPECT_EQ (jack->busChannel, 0);
}

TEST_F (BusChooser, OkWithNoFreeChannelAppliesNothing)
{
    auto* jack = multiJack (load ("GainModule"), "In");

    // With the 32 channels taken the list is empty and the text reads -1; OK must not take that as
    // a channel number.
    for (int channel = 1; channel <= 32; ++channel)
        ASSERT_TRUE (addBus (BusManager::Mono, channel, "Bus"));

    buses->showNewBusChooser (jack);
    EXPECT_EQ (dialog->channelChooser.getNumItems(), 0);
    EXPECT_EQ (dialog->channelChooser.getText(), "-1");

    dialog->okButton.triggerClick();
    pumpMessages (50);
    EXPECT_EQ (buses->GetAllUsedBuses().size(), 32);
    EXPECT_EQ (busInfo (BusManager::Mono, -1).channel, -99) << "no bus -1";
    EXPECT_EQ (jack->busChannel, 0);
}

TEST_F (BusChooser, ADeletedJackStillGetsItsBusButNoAssignment)
{
    auto* gain = load ("GainModule");
    buses->showNewBusChooser (multiJack (gain, "In"));
    // The module goes away while the chooser is open, so OK has to notice that the jack is gone.
    // The name In was read from the jack at opening, and channel 1 is the first free one.
    rack->SelectModule (gain->zephrinID, true, true);
    rack->RemoveSelectedModules();

    dialog->okButton.triggerClick();
    pumpMessages (50);
    EXPECT_EQ (busInfo (BusManager::Mono, 1).name, "In");
    EXPECT_EQ (busInfo (BusManager::Mono, 1).numJacks, 0);
}

struct PlaceCase
{
    const char* description;
    juce::Point<int> point;
    juce::Rectangle<int> expected;
};

class BusChooserPlacement : public ::testing::TestWithParam<PlaceCase>
{
};

TEST_P (BusChooserPlacement, KeepsTheFrameInsideTheWindow)
{
    const auto& c = GetParam();
    EXPECT_EQ (ChooseBusDialog::PlaceNear (c.point, 276, 190, 1000, 700), c.expected);
}

// The height of 190 becomes a frame of 221. A frame whose right edge reaches 950 is moved: 673 +
// 276 = 949 stays, 674 + 276 = 950 goes back by 50 to 624. The result for 990 fits a limit of 1000
// - 276 = 724 less the same 50, which is 674. At the bottom, 700 - 221 - 30 gives 449.
INSTANTIATE_TEST_SUITE_P (Cases, BusChooserPlacement, ::testing::Values (
    PlaceCase { "InTheMiddle", { 300, 200 }, { 300, 200, 276, 221 } },
    PlaceCase { "NearTheRightEdge", { 990, 200 }, { 674, 200, 276, 221 } },
    PlaceCase { "NearTheBottomEdge", { 300, 690 }, { 300, 449, 276, 221 } },
    PlaceCase { "LeftOfTheWindow", { -40, -40 }, { 0, 0, 276, 221 } },
    PlaceCase { "JustBeforeTheRightMargin", { 673, 10 }, { 673, 10, 276, 221 } },
    PlaceCase { "AtTheRightMargin", { 674, 10 }, { 624, 10, 276, 221 } }),
    [] (const auto& info) { return CaseName::from (info.param.description); });

TEST_F (BusChooser, PaintedIntoAPicture)
{
    auto* jack = multiJack (load ("GainModule"), "In");
    ASSERT_TRUE (addBus (BusManager::Mono, 1, "Bass"));
    buses->showNewBusChooser (jack);
    ASSERT_NE (frame(), nullptr);

    const auto picture = frame()->createComponentSnapshot (frame()->getLocalBounds());
    EXPECT_EQ (picture.getPixelAt (frame()->getWidth() / 2, frame()->getHeight() - 5).getARGB(), 0xff282828u);

    auto file = juce::File (ZEPHRIN_TEST_ARTEFACTS).getChildFile ("bus-chooser.png");
    file.getParentDirectory().createDirectory();
    // FileOutputStream writes at the end of an existing file, so a picture left by an earlier run
    // has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
}
} // namespace

// The chooser is built at its first opening, not with the rack; until then nothing of it shows.
using BusChooserBuiltOnFirstUse = BusTest;

TEST_F (BusChooserBuiltOnFirstUse, ARackThatNeverOpensItHasNoneAndSavesTheSameBuses)
{
    // BusTest is used directly because the set-up of BusChooser would already build the dialog,
    // and this check needs a rack without one.
    EXPECT_EQ (buses->getChooseBusDialogIfBuilt(), nullptr) << "not built with the rack";
    ASSERT_TRUE (addBus (BusManager::Mono, 2, "Two", 0xff60205d));
    auto* jack = multiJack (load ("GainModule"), "In");
    ASSERT_NE (jack, nullptr);
    jack->busChannel = 2;

    juce::ValueTree before ("Buses");
    buses->SaveToPresetTree (before);
    EXPECT_EQ (buses->getChooseBusDialogIfBuilt(), nullptr) << "saving does not build it";

    rack->setSize (1000, 700);
    buses->ShowChooserForBus (BusManager::Mono, 2, { 100, 100 });
    auto* dialog = buses->getChooseBusDialogIfBuilt();
    ASSERT_NE (dialog, nullptr) << "built by its first opening";
    EXPECT_EQ (&buses->getChooseBusDialog(), dialog) << "built once";
    ASSERT_NE (dialog->safeDialog.get(), nullptr);
    EXPECT_TRUE (dialog->safeDialog->isShown());
    EXPECT_EQ (dialog->typeLabel.getText(), "Mono");
    EXPECT_EQ (dialog->nameEditor.getText(), "Two");
    EXPECT_EQ (dialog->colorSquare.colour, juce::Colour (0xff60205d));
    // Closing without OK must leave the buses as they were, so the XML saved before the dialog
    // existed and after it closed has to match.
    dialog->safeDialog->getCloseButton()->triggerClick();
    pumpMessages (50);

    juce::ValueTree after ("Buses");
    buses->SaveToPresetTree (after);
    EXPECT_EQ (before.toXmlString(), after.toXmlString());
}
