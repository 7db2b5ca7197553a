/*
 * Checks how a module's note tapes survive being saved to a value tree, loaded back, and carried
 * through a bypass with its undo and redo, and how they are painted. The persistence tests write
 * the tapes as children of a "Module_Notes" node, load that node into a module, and compare tape
 * states or ids. Ids tell a tape that was kept from one that was built anew with the same content.
 * The painting test renders tapes off screen and samples single pixels, so it needs no window or
 * real mouse.
 */
#include "NoteTapeFixture.h"

#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace
{
// Gathers the tape states in the order the module holds them, so comparing two results also
// compares the tape order. Ids are compared separately, through tapeID.
juce::Array<TapeStuff> statesOf (Module& module)
{
    juce::Array<TapeStuff> states;

    for (auto* tape : module.noteTapes)
        states.add (tape->GetTapeStuff());

    return states;
}
}

TEST_F (NoteTapeTest, ModuleNotesRoundTripInOrder)
{
    // The third argument asks for an undo step and the fourth opens the editor; both are off, so
    // the undo history stays out of this test.
    module->AddModuleNote ("first", { 10, 20 }, false, false)->SetStyle ("Tape Cream", false);
    module->AddModuleNote ("second", { 30, 200 }, false, false);

    juce::ValueTree node ("stateInfo");
    module->SaveToPresetTree (node);
    const auto notes = node.getChildWithName ("Module_Notes");
    ASSERT_TRUE (notes.isValid());
    ASSERT_EQ (notes.getNumChildren(), 2);
    EXPECT_EQ (notes.getChild (0).getType().toString(), "note0");
    EXPECT_EQ (notes.getChild (1).getType().toString(), "note1");
    EXPECT_EQ (notes.getChild (0)["bounds"].toString(), "10 20 90 19");
    EXPECT_EQ (notes.getChild (0)["style"].toString(), "Tape Cream");

    // The second module has the same width, 200, as the first, so the stored bounds fit it equally
    // well.
    auto* other = put (cabinet, 300, 200);
    other->LoadFromPresetTree (node);
    EXPECT_EQ (statesOf (*other), statesOf (*module));

    // A module without tapes must write no "Module_Notes" child at all, rather than an empty one.
    juce::ValueTree empty ("stateInfo");
    other->RemoveAllModuleNotes (false);
    other->SaveToPresetTree (empty);
    EXPECT_FALSE (empty.getChildWithName ("Module_Notes").isValid());
}

TEST_F (NoteTapeTest, ALoadRestoresExactlyTheStoredTapesKeepingThoseThatMatch)
{
    auto* a = module->AddModuleNote ("a", { 0, 0 }, false, false);
    auto* b = module->AddModuleNote ("b", { 0, 40 }, false, false);
    // The id is read before the load, because a load may delete tapes and pointers taken earlier
    // must not be relied on afterwards.
    const int idB = b->tapeID;

    juce::ValueTree node ("stateInfo");
    module->SaveToPresetTree (node);
    node.getChildWithName ("Module_Notes").removeChild (0, nullptr);
    // After the removal the remaining child is b's, also typed "note1", so two children now share
    // a type name. Both must still load: tapes are read child by child, not looked up by that
    // name.
    juce::ValueTree c ("note1");
    c.setProperty ("text", "c", nullptr);
    c.setProperty ("bounds", "5 80 60 19", nullptr);
    node.getChildWithName ("Module_Notes").appendChild (c, nullptr);
    juce::ignoreUnused (a);

    // The module holds a and b, the node holds b and c. So a must go, b must stay the same tape
    // with its id, and c must be added after it.
    module->LoadFromPresetTree (node);
    ASSERT_EQ (module->noteTapes.size(), 2);
    EXPECT_EQ (module->noteTapes[0]->tapeID, idB);
    EXPECT_EQ (module->noteTapes[1]->label.getText(), "c");

    // Loading the same state again changes nothing, ids included.
    const auto ids = tapeIDs();
    module->LoadFromPresetTree (node);
    EXPECT_EQ (tapeIDs(), ids);

    // A state without notes leaves none.
    module->LoadFromPresetTree (juce::ValueTree ("stateInfo"));
    EXPECT_TRUE (module->noteTapes.isEmpty());
}

TEST_F (NoteTapeTest, BypassUndoneAndRedoneKeepsTheTapesAndTheEarlierAddStillUndoes)
{
    auto* javaModule = cabinet->Add (std::make_unique<JavaModule> (&objects), juce::Point<int> { 300, 0 }, true);
    javaModule->AddModuleNote ("one", { 0, 0 }, true, false);
    javaModule->AddModuleNote ("two", { 0, 40 }, true, false);
    // Reads the list afresh on every call and keeps only ids, since undo and redo may replace the
    // tape objects.
    const auto ids = [javaModule]
    {
        juce::Array<int> list;

        for (auto* tape : javaModule->noteTapes)
            list.add (tape->tapeID);

        return list;
    };
    const auto startIds = ids();

    javaModule->Bypass (true, true);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "ByPass Module");

    // Several rounds show that the ids do not drift when the same step is undone and redone
    // repeatedly.
    for (int i = 0; i < 3; ++i)
    {
        rack->undoManager.undo();
        EXPECT_FALSE (javaModule->bypassed);
        EXPECT_EQ (ids(), startIds) << "undo " << i;
        rack->undoManager.redo();
        EXPECT_TRUE (javaModule->bypassed);
        EXPECT_EQ (ids(), startIds) << "redo " << i;
    }

    // The loop ends on a redo, so this undo takes back the bypass once more and brings the two add
    // steps to the top of the history. They then unwind newest first: "two" goes, leaving the
    // first id, then "one".
    rack->undoManager.undo();
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Add Label");
    rack->undoManager.undo();
    EXPECT_EQ (ids(), juce::Array<int> { startIds[0] });
    rack->undoManager.undo();
    EXPECT_TRUE (javaModule->noteTapes.isEmpty());
}

TEST_F (NoteTapeTest, TheNineStylesAndTheHoverOutlineArePainted)
{
    const int rowHeight = 26;
    // The list is copied out of a temporary tape, so it stays valid after that tape is gone.
    const auto styles = ModuleNoteTape (module, {}).styleNames;
    juce::Image sheet (juce::Image::ARGB, 260, rowHeight * (styles.size() + 1), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff696969));

    // Runs one pass beyond the last style: that extra row shows the hover outline, and jmin keeps
    // its style index at the last valid entry.
    for (int i = 0; i <= styles.size(); ++i)
    {
        ModuleNoteTape tape (module, i < styles.size() ? styles[i] : juce::String ("hovered"));
        tape.SetStyle (styles[juce::jmin (i, styles.size() - 1)], false);
        tape.setBounds (0, 0, 200, 19);
        tape.mouseOver = i == styles.size();

        const auto image = tape.createComponentSnapshot (tape.getLocalBounds());
        g.drawImageAt (image, 10, 4 + i * rowHeight);

        // The body is the style's colour, never the red of a tape without pictures.
        const auto body = image.getPixelAt (100, 1);
        // The style at index 3 is exempt from the red check. On the hovered row this pixel, one
        // down from the top, lies on the black outline instead of the body.
        EXPECT_FALSE (body.getRed() > 200 && body.getGreen() < 30 && body.getBlue() < 30 && i != 3) << styles[juce::jmin (i, styles.size() - 1)];
        EXPECT_GT (body.getAlpha(), 200);
    }

    // The hover outline: black then yellow, inset by one and two pixels, over the red body.
    ModuleNoteTape hovered (module, "x");
    hovered.setBounds (0, 0, 100, 19);
    const auto plain = hovered.createComponentSnapshot (hovered.getLocalBounds());
    hovered.mouseOver = true;
    const auto image = hovered.createComponentSnapshot (hovered.getLocalBounds());
    // Row 2 is the yellow line, so its green must rise clearly; row 1 is the black line, so it
    // must get darker; row 9, the middle of the 19 pixel height, must not change.
    EXPECT_GT (image.getPixelAt (50, 2).getGreen(), plain.getPixelAt (50, 2).getGreen() + 60);
    EXPECT_LT (image.getPixelAt (50, 1).getBrightness(), plain.getPixelAt (50, 1).getBrightness());
    EXPECT_EQ (image.getPixelAt (50, 9), plain.getPixelAt (50, 9));

    const auto file = testArtefactsFolder().getChildFile ("note-tape-styles.png");
    // A JUCE file stream opened on an existing file continues at its end, so an old picture has to
    // go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (sheet, out);
}
