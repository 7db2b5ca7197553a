/*
 * Checks that an instance's saved block gives back the same patch, window and parameter values,
 * and that blocks which are malformed, oversized or without a patch are refused or change nothing
 * they should not. Blocks come from the instance's own save, from a ValueTree built by hand or
 * from raw bytes, and go back in either at once or deferred to the message thread. A deferred
 * block waits as the pending state, so these tests pump messages before they look at the result.
 * The last tests repeat the round trip across processes: a child process writes a block and its
 * first output, and the built plug-in loads the block and must play the same samples.
 */
#include "jvm/support/InterfacePatchTest.h"

#include "jvm/support/HostedEditorScreen.h"
#include "jvm/support/HostedPluginTest.h"
#include "jvm/support/HostStateWriter.h"
#include "jvm/support/ScreenPointer.h"
#include "support/TestFolders.h"

#include "core/ZephrinConstants.h"
#include "interface/CustomToolbarToggle.h"
#include "interface/ZephrinInterface.h"
#include "library/ZephLibrary.h"
#include "performance/AutoParameter.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapshotManager.h"
#include "performance/TabbedPanel.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgrViewport.h"
#include "routing/BusManager.h"
#include "routing/PerformPanel.h"
#include "support/CapturingLogger.h"
#include "support/MessageLoop.h"
#include "widgets/ZephrinComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <limits>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

// A host keeps an instance as one block: the window, the panels, the cable settings and the whole
// patch. Its bytes are outside input, checked before they are read.

namespace
{
// The full patch binds host parameter 5 to the level knob at a quarter; parameter 10 is unbound.
constexpr int boundParameter = 5;
// Must equal the value buildFullPatch gives the level knob. A quarter has an exact float form, so
// the tests in this process can compare it with == after a round trip.
constexpr float boundValue = 0.25f;
constexpr int unboundParameter = 10;
// No control drives this parameter, so after a restore in another process the value can have come
// only from the block's own parameter list.
constexpr float unboundValue = 0.7f;

// Fixture for one instance in this process: it turns trees into blocks and back, saves and
// restores through the interface, and builds the patch that the larger tests share.
class HostState : public InterfacePatchTest
{
protected:
    // Builds a small block by hand: no cabinets, and one cable between two jacks of the I/O panel.
    // The panel is named by its fixed id, so the cable has both ends without a module being
    // loaded.
    static juce::MemoryBlock stateCabling (const char* from, const char* to)
    {
        juce::ValueTree cable ("cable_0");
        cable.setProperty ("j1mod", IOModule::fixedUuid, nullptr);
        cable.setProperty ("mj1name", from, nullptr);
        cable.setProperty ("j1mjindex", 0, nullptr);
        cable.setProperty ("j2mod", IOModule::fixedUuid, nullptr);
        cable.setProperty ("mj2name", to, nullptr);
        cable.setProperty ("j2mjindex", 0, nullptr);
        cable.setProperty ("color", "ff00ff00", nullptr);
        juce::ValueTree cables ("cables");
        cables.appendChild (cable, nullptr);
        juce::ValueTree presetInfo ("presetInfo");
        presetInfo.appendChild (juce::ValueTree ("cabinets"), nullptr);
        presetInfo.appendChild (cables, nullptr);
        juce::ValueTree settings ("cableMgr");
        // Out of range on purpose. The deferred restore test expects 1.0 after loading it.
        settings.setProperty ("TransparencyLevel", 7.0, nullptr);
        settings.setProperty ("RandomCableColor", false, nullptr);
        // Not the "ZephrinState" that the instance writes. The tests load these blocks all the
        // same, so the root's name must stay irrelevant to loading.
        juce::ValueTree root ("state");
        root.appendChild (settings, nullptr);
        root.appendChild (presetInfo, nullptr);
        return bytesOf (root);
    }

    // The binary form of a ValueTree with nothing before it, the same form that saveState returns
    // and treeOf reads.
    static juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    // Gives an invalid tree when the bytes cannot be read, so callers check isValid or the type
    // before they rely on a child.
    static juce::ValueTree treeOf (const juce::MemoryBlock& block)
    {
        return juce::ValueTree::readFromData (block.getData(), block.getSize());
    }

    // Uses EXPECT because ASSERT needs a function that returns void. After a failed save the
    // caller still gets whatever was written, perhaps an empty block.
    juce::MemoryBlock saveState()
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (ui->SavePluginState (&out, "CurrentState"));
        return out.getMemoryBlock();
    }

    /** Loads a block at once and waits for the load's deferred end and the mix's resume. */
    bool restore (const juce::MemoryBlock& block)
    {
        // The last argument chooses the path: false loads within this call, true leaves the block
        // for the message thread. A refused block returns here without pumping a message.
        if (! ui->LoadPluginState (block.getData(), (int) block.getSize(), false))
            return false;

        // The load may have returned while the preset is still marked as loading or the mix is
        // still paused. Tests that compare sound or modules need both to be over. A wait that runs
        // out gives false, like a refusal.
        return pumpMessagesUntil ([this] { return ! presets->IsLoadingPreset() && ! io->IsMixingPaused(); });
    }

    /** A user module of the loaded patch by its class, or null. */
    JavaModule* moduleOf (const juce::String& className)
    {
        // Walks the rack by index and takes the first match. The cast skips modules that are not
        // JavaModule, and endsWith lets callers leave out whatever stands before the class name.
        // Call it again after a restore, since the rebuilt patch has new module objects.
        for (int i = 0; i < rack->NumModules (true); ++i)
            if (auto* m = dynamic_cast<JavaModule*> (rack->GetModuleByIndex (i)))
                if (m->infoClassName.endsWith (className))
                    return m;

        return nullptr;
    }

    /** Source, level and gain in two cabinets, a named bus, a renamed perform knob, two
        variations with the second active, a perform mapping and host parameter 5 on the level. */
    void buildFullPatch()
    {
        auto* source = load ("SourceModule");
        auto* level = load ("LevelModule");
        auto* first = cabinet;
        // load puts a module into the cabinet that this member points at, so it is switched for
        // the gain module and set back afterwards.
        cabinet = rack->Add (-1, false);
        auto* gain = load ("GainModule");
        cabinet = first;

        // Placed as a user would place them, not where the fixture dropped them, with their
        // slides into place ended.
        Cabinet::MoveModuleToPosition (source, 0);
        Cabinet::MoveModuleToPosition (level, 150);
        Cabinet::MoveModuleToPosition (gain, 10);
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);

        // One chain from the source through the level to the gain and Output 2L. The knob
        // therefore shapes what the tests hear, and comparing samples also covers the restored
        // knob value.
        ASSERT_NE (connect (subJack (source, "Out"), subJack (level, "In")), nullptr);
        ASSERT_NE (connect (subJack (level, "Out"), subJack (gain, "In")), nullptr);
        ASSERT_NE (connect (subJack (gain, "Out"), subJack (io, "Output 2L")), nullptr);

        auto* knob = level->GetZephrinComponentByName ("Level");
        ASSERT_NE (knob, nullptr);
        // Set before the variations are saved, so both hold the knob at a quarter.
        knob->SetComponentNormalized (0.25, true, true, false);

        BusManager::_TBusInfo bus;
        bus.channel = 3;
        bus.name = "Drums";
        bus.color = juce::Colour (0xff336699);
        ASSERT_TRUE (rack->busManager->EditBus (BusManager::Mono, 3, bus, false));

        rack->performModule->UpdatePerformControlName ("Knob 1", "Brightness", false, false);

        juce::String a ("Soft"), b ("Loud");
        // Both variations come from the same set-up. Choosing the second one by its zero-based
        // index 1 therefore leaves the knob at 0.25, while the active index differs from the
        // first.
        ASSERT_TRUE (rack->snapshotManager->SaveCurrentSetUpAsSnapShot (a));
        ASSERT_TRUE (rack->snapshotManager->SaveCurrentSetUpAsSnapShot (b));
        ASSERT_TRUE (rack->snapshotManager->SetSnapshot (1));

        auto& mappings = *rack->controlMappingManager;
        mappings.MapToPerformanceControl (knob, "Knob 2");
        // Menu items count from one and parameters from zero: item 6 binds autoParameters[5]. The
        // assertion below stops the test if that offset changes.
        mappings.HandleMenuSelection (knob, 1 + 5);
        ASSERT_EQ (knob->hostParameter, mappings.autoParameters[5].get());

        // Messages the edits posted run first, so whatever they add to the undo history is cleared
        // with the rest.
        pumpMessages (20);
        rack->undoManager.clearUndoHistory();
    }
};

// Saves the full patch, clears the rack, restores and then compares in three ways: by sound, by
// the objects in the rack and by saving once more.
TEST_F (HostState, AWholePatchComesBackAndSoundsTheSame)
{
    ASSERT_NO_FATAL_FAILURE (buildFullPatch());
    const auto block = saveState();
    const auto saved = treeOf (block);
    ASSERT_EQ (saved.getType().toString(), "ZephrinState");
    // The number of children and their order are both fixed here, so a new section in the block
    // has to be added to these lines.
    ASSERT_EQ (saved.getNumChildren(), 4);
    EXPECT_EQ (saved.getChild (0).getType().toString(), "boringStuff");
    EXPECT_EQ (saved.getChild (1).getType().toString(), "cableMgr");
    EXPECT_EQ (saved.getChild (2).getType().toString(), "presetInfo");
    EXPECT_EQ (saved.getChild (3).getType().toString(), "hostParameters");

    // The patch has not been mixed before this point. Its modules start from their first block
    // here, as the restored ones do below, and only then can the samples be equal.
    const auto before = mix (256);
    ASSERT_FALSE (isSilent (before));

    // With the old modules gone, whatever the checks below find must have come out of the block.
    presets->ClearPreset();
    ASSERT_EQ (moduleOf ("LevelModule"), nullptr);
    ASSERT_TRUE (restore (block));

    EXPECT_EQ (mix (256), before) << "the restored patch plays the first block sample for sample";
    EXPECT_EQ (rack->snapshotManager->GetSnapshotList(), juce::StringArray ({ "Soft", "Loud" }));
    EXPECT_EQ (rack->busManager->GetAllUsedBuses().size(), 1);

    // Looked up again because clearing the preset removed the module that owned the earlier knob.
    auto* knob = moduleOf ("LevelModule") != nullptr ? moduleOf ("LevelModule")->GetZephrinComponentByName ("Level") : nullptr;
    ASSERT_NE (knob, nullptr);
    EXPECT_NEAR (knob->GetComponentNormalizedValue(), 0.25, 1e-9);
    EXPECT_EQ (rack->controlMappingManager->MappedToPerformanceControlIndex (knob) >= 0, true);
    EXPECT_EQ (knob->hostParameter, rack->controlMappingManager->autoParameters[5].get());

    // Everything the block holds of the patch is written again the same way.
    const auto again = treeOf (saveState());
    // Compares the patch section alone, as text, so a change in the order of children or
    // properties fails as well as a change in values.
    EXPECT_EQ (again.getChildWithName ("presetInfo").toXmlString(), saved.getChildWithName ("presetInfo").toXmlString());
}

// Covers the path a host's call takes: the load returns at once and the work happens when messages
// are pumped.
TEST_F (HostState, ADeferredStateRestoresTheCablesAndTheCableValuesOnTheMessageThread)
{
    const auto bytes = stateCabling ("Input 1L", "Output 2L");
    // A true result means that the block was accepted, not that it has been applied.
    ASSERT_TRUE (ui->LoadPluginState (bytes.getData(), (int) bytes.getSize(), true));
    EXPECT_TRUE (cables->cables.isEmpty()) << "nothing before the message thread runs it";

    ASSERT_TRUE (pumpMessagesUntil ([this] { return cables->cables.size() == 1; }));
    // The block holds the colour as the text "ff00ff00", alpha first, which is opaque green.
    EXPECT_EQ (cables->cables[0]->GetColor(), juce::Colour (0xff00ff00));
    EXPECT_EQ (cables->transparencyLevel, 1.0f) << "clamped";
    EXPECT_FALSE (cables->randomCableColor);
    // A cableId of zero means that no cable is plugged in, so this shows the jack itself was
    // connected and not only the list filled.
    EXPECT_NE (subJack (io, "Output 2L")->cableId, 0u);
}

// The two blocks use different jacks, so the cable that appears tells which block was restored.
TEST_F (HostState, OfTwoBlocksGivenBeforeTheMessageThreadRunsOnlyTheSecondIsRestored)
{
    const auto first = stateCabling ("Input 1L", "Output 2L");
    const auto second = stateCabling ("Input 1R", "Output 3L");
    ASSERT_TRUE (ui->LoadPluginState (first.getData(), (int) first.getSize(), true));
    ASSERT_TRUE (ui->LoadPluginState (second.getData(), (int) second.getSize(), true));

    ASSERT_TRUE (pumpMessagesUntil ([this] { return cables->cables.size() == 1; }));
    // The wait above ends with the first cable. Pumping on gives the first block a chance to show
    // itself if it were still queued.
    pumpMessages (20);
    EXPECT_EQ (cables->cables.size(), 1);
    EXPECT_NE (subJack (io, "Output 3L")->cableId, 0u);
    EXPECT_EQ (subJack (io, "Output 2L")->cableId, 0u);
}

// Each case must return false and leave the rack without a cable. They run through the immediate
// path, so the refusal is known when the call returns.
TEST_F (HostState, MalformedBytesAreRefusedBeforeTheyAreRead)
{
    auto bytes = stateCabling ("Input 1L", "Output 2L");

    // The root's child count claims far more children than the bytes could hold.
    juce::MemoryOutputStream forged;
    // Follows the order of a ValueTree stream: the type, the number of properties, then the number
    // of children. A billion children are claimed and the stream ends there.
    forged.writeString ("state");
    forged.writeCompressedInt (0);
    forged.writeCompressedInt (1000000000);

    juce::MemoryBlock random (4096);
    // A fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
    juce::Random rng (42);
    rng.fillBitsRandomly (random.getData(), random.getSize());

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "truncated", juce::MemoryBlock (bytes.getData(), bytes.getSize() / 2) },
        { "a forged child count", forged.getMemoryBlock() },
        { "random bytes", random },
    };

    for (const auto& [description, block] : cases)
    {
        EXPECT_FALSE (ui->LoadPluginState (block.getData(), (int) block.getSize(), false)) << description;
        EXPECT_TRUE (cables->cables.isEmpty()) << description;
    }
}

// Tests two limits, the number of nodes in a block and the size a caller claims, and that a
// refusal leaves an earlier waiting block in place.
TEST_F (HostState, BlocksBeyondAnyPatchAreRefusedAndTheWaitingOneStays)
{
    // Mappings written as the tree's bytes would be: ten load, a million (far more nodes than any
    // patch holds) are refused.
    const auto withMappings = [] (int count)
    {
        // A node is written as its header followed by its children, depth first, so the counts
        // must match what follows: the root has one child, "presetInfo" has two, and the "c_"
        // nodes belong to the second of them.
        juce::MemoryOutputStream out;
        const auto node = [&out] (const char* type, int children)
        {
            out.writeString (type);
            out.writeCompressedInt (0);
            out.writeCompressedInt (children);
        };

        node ("ZephrinState", 1);
        node ("presetInfo", 2);
        node ("cabinets", 0);
        node ("controllerMappings", count);

        // Such a node takes five bytes: three for the text with its end mark and one for each zero
        // count. A million of them are about 5 MB of well-formed data, so the refusal below has to
        // come from the number of nodes and not from a block cut short.
        for (int i = 0; i < count; ++i)
            node ("c_", 0);

        return out.getMemoryBlock();
    };

    // Shows that the layout written by hand is readable, so the large block differs from an
    // accepted one only in its count.
    const auto few = withMappings (10);
    EXPECT_TRUE (ui->LoadPluginState (few.getData(), (int) few.getSize(), false));
    const auto flood = withMappings (1000000);
    EXPECT_FALSE (ui->LoadPluginState (flood.getData(), (int) flood.getSize(), false));

    // A host that claims two gigabytes: refused before a byte is copied, so nothing is read here.
    const auto waiting = stateCabling ("Input 1L", "Output 2L");
    ASSERT_TRUE (ui->LoadPluginState (waiting.getData(), (int) waiting.getSize(), true));
    const char tiny[8] = {};
    // The array holds eight bytes while the size says 2147483647. Reading as far as the claimed
    // size would run past the array.
    EXPECT_FALSE (ui->LoadPluginState (tiny, std::numeric_limits<int>::max(), true));
    EXPECT_EQ (ui->getPendingState(), waiting);

    // The waiting block must still be applied after the refusal, not merely kept.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return cables->cables.size() == 1; }));
}

// Draws the line between settings and patch: a block may lack a patch and still be accepted for
// its settings.
TEST_F (HostState, AStateWithoutAPatchChangesNothingOfThePatch)
{
    ASSERT_NO_FATAL_FAILURE (buildFullPatch());
    // A marker that would be lost if the refused patch had touched the loaded preset's details.
    presets->loadedPreset.name = "Kept";
    const int modules = rack->NumModules (true);

    // A block without a preset in "presetInfo": its settings apply, the patch is refused whole.
    juce::ValueTree root ("ZephrinState");
    // What makes this no patch is the absence of a "cabinets" child. The test of defaults further
    // down adds an empty one, and there the block counts as a patch.
    juce::ValueTree presetInfo ("presetInfo");
    presetInfo.setProperty ("displayName", "Intruder", nullptr);
    root.appendChild (presetInfo, nullptr);
    // The load reports success although the patch part is refused, so callers cannot tell from the
    // result whether a patch was replaced.
    ASSERT_TRUE (restore (bytesOf (root)));

    EXPECT_EQ (rack->NumModules (true), modules);
    EXPECT_EQ (rack->snapshotManager->GetNumSnapshots(), 2);
    EXPECT_NE (rack->controlMappingManager->autoParameters[5]->boundControl.get(), nullptr);
    EXPECT_EQ (presets->loadedPreset.name, "Kept");
    // The name in the block must not reach the preset either. The full patch left this field
    // empty.
    EXPECT_EQ (presets->loadedPreset.displayName, "");
}

// A host may ask for the state at times of its own choosing, so the answer must not clear the mark
// for unsaved changes.
TEST_F (HostState, AskingForTheStateLeavesThePatchModified)
{
    ui->bDirty = true;
    saveState();
    EXPECT_TRUE (ui->bDirty) << "only the user's own save makes the patch clean";
}

// The interface has no parent here, as when a host saves without opening the editor. The sizes
// must then come from the stored fields.
TEST_F (HostState, WithoutAnEditorTheWindowSettingsAreStillWritten)
{
    ASSERT_EQ (ui->getParentComponent(), nullptr);
    ui->windowWidth = 900;
    ui->windowHeight = 640;
    // The view's scale and the percentage are set separately, 0.8 and 80 for the same zoom. The
    // block is expected to hold the percentage.
    ui->GetCabinetMgrViewport()->ZoomBy (0.8f, {});
    ui->GetCabinetMgrViewport()->zoomPercent = 80;

    const auto settings = treeOf (saveState()).getChildWithName ("boringStuff");
    ASSERT_TRUE (settings.isValid());
    EXPECT_EQ ((int) settings["Window Width"], 900);
    EXPECT_EQ ((int) settings["Window Height"], 640);
    EXPECT_EQ ((int) settings["Zoom Percent"], 80);
    EXPECT_TRUE ((bool) settings["Showing Perform"]);
}

// Writes each setting in range, at or beyond its limits and as not-a-number, and checks what the
// instance holds afterwards.
TEST_F (HostState, WindowZoomAndCableValuesAreKeptWithinTheirLimits)
{
    struct Case
    {
        // The inputs are vars, so one table can hold whole numbers, fractions and NaN just as a
        // block could.
        const char* what;
        juce::var width, height, zoom, transparency;
        int expectedWidth, expectedHeight, expectedZoom;
        float expectedTransparency;
    };

    // Unlike each value the other cases expect, so the last case can show that a NaN keeps the
    // transparency held before.
    const float current = 0.3f;
    // Zoom runs from 30 to 150, so 10 becomes 30 and 500 becomes 150, and transparency runs from 0
    // to 1. The last row shows two kinds of fallback: window size and zoom go to their defaults of
    // 1265, 700 and 100, while transparency keeps its current value.
    const Case cases[] = {
        { "as given",         900,   640,  30,  0.5,  900,   640,   30,  0.5f },
        { "upper zoom",       900,   640,  150, 1.0,  900,   640,   150, 1.0f },
        { "too small",        0,     -5,   10,  -0.5, ZephrinInterface::kMinWindowWidth, ZephrinInterface::kMinWindowHeight, 30, 0.0f },
        { "too large",        1.0e9, 1.0e9, 500, 2.0, ZephrinInterface::kMaxWindowSize, ZephrinInterface::kMaxWindowSize, 150, 1.0f },
        { "not numbers",      std::nan (""), std::nan (""), std::nan (""), std::nan (""), 1265, 700, 100, current },
    };

    for (const auto& c : cases)
    {
        // Set again for each case. Otherwise the NaN row would start from the 1.0 that the row
        // before it left.
        cables->transparencyLevel = current;
        juce::ValueTree root ("ZephrinState");
        juce::ValueTree settings ("boringStuff");
        settings.setProperty ("Window Width", c.width, nullptr);
        settings.setProperty ("Window Height", c.height, nullptr);
        settings.setProperty ("Zoom Percent", c.zoom, nullptr);
        root.appendChild (settings, nullptr);
        juce::ValueTree cableSettings ("cableMgr");
        cableSettings.setProperty ("TransparencyLevel", c.transparency, nullptr);
        root.appendChild (cableSettings, nullptr);
        // Empty, so the patch is left alone and just the settings apply.
        root.appendChild (juce::ValueTree ("presetInfo"), nullptr);
        ASSERT_TRUE (restore (bytesOf (root))) << c.what;

        EXPECT_EQ (ui->windowWidth, c.expectedWidth) << c.what;
        EXPECT_EQ (ui->windowHeight, c.expectedHeight) << c.what;
        EXPECT_EQ (ui->GetCabinetMgrViewport()->zoomPercent, c.expectedZoom) << c.what;
        EXPECT_FLOAT_EQ (cables->transparencyLevel, c.expectedTransparency) << c.what;
    }
}

// The two coordinates are judged separately: 1.0e300 does not fit an int and reads as 0, while the
// 40 beside it is kept.
TEST_F (HostState, AScrollPositionBeyondAnyNumberOfPixelsReadsAsTheStart)
{
    juce::ValueTree settings ("boringStuff");
    settings.setProperty ("ScrollX", 1.0e300, nullptr);
    settings.setProperty ("ScrollY", 40, nullptr);
    juce::ValueTree root ("ZephrinState");
    root.appendChild (settings, nullptr);
    root.appendChild (juce::ValueTree ("presetInfo"), nullptr);
    ASSERT_TRUE (restore (bytesOf (root)));

    EXPECT_EQ (ui->savedViewPosition, juce::Point<int> (0, 40));
}

// First moves the settings away from their defaults, then loads a block that mentions none of
// them. The second half gives some library settings and reads them back through a save.
TEST_F (HostState, ABlockOfOnlyAPatchGivesEveryWindowSettingItsDefault)
{
    ui->GetCabinetMgrViewport()->zoomPercent = 70;
    rack->ShowPerformModule (false);
    cables->cablesShown = false;
    ASSERT_GE (PresetManager::presetDB->GetCollectionFolderIndex ("Mine"), 0) << "the browser offers only known collections";
    presets->SetCollection ("Mine");
    presets->SetCategory ("Bass");

    juce::ValueTree root ("AnyName");
    juce::ValueTree presetInfo ("presetInfo");
    // An empty "cabinets" child is enough for the block to count as a patch.
    presetInfo.appendChild (juce::ValueTree ("cabinets"), nullptr);
    root.appendChild (presetInfo, nullptr);
    ASSERT_TRUE (restore (bytesOf (root)));

    EXPECT_EQ (ui->GetCabinetMgrViewport()->zoomPercent, 100);
    EXPECT_NE (rack->performModule->GetCabinet()->getParentComponent(), nullptr) << "the perform panel is shown";
    EXPECT_TRUE (cables->cablesShown);
    EXPECT_EQ (presets->CurrentCollection(), "Mine") << "empty names leave the browser as it is";
    EXPECT_EQ (presets->CurrentCategory (false), "Bass");

    // The library tabs take their keys through their setters and write what they then hold.
    juce::ValueTree settings ("boringStuff");
    settings.setProperty ("Showing Library", false, nullptr);
    // The digit at the end of a key is the number of the tab it belongs to. Tab 1 gets a view it
    // has. Tab 2 gets a view and a grouping it lacks, together with a sort order it has, so one
    // bad value must not spoil its neighbours.
    settings.setProperty ("LibViewType1", 1, nullptr);
    settings.setProperty ("LibViewType2", 2, nullptr);
    settings.setProperty ("LibFilterType2", 99, nullptr);
    settings.setProperty ("LibSortType2", 5, nullptr);
    settings.setProperty ("ActiveLibTab", 3, nullptr);
    juce::ValueTree withSettings ("ZephrinState");
    withSettings.appendChild (settings, nullptr);
    // A ValueTree node has one parent and this one already sits under the first root, so a copy is
    // added.
    withSettings.appendChild (presetInfo.createCopy(), nullptr);
    ASSERT_TRUE (restore (bytesOf (withSettings)));

    const auto written = treeOf (saveState()).getChildWithName ("boringStuff");
    EXPECT_FALSE ((bool) written["Showing Library"]);
    EXPECT_EQ ((int) written["LibViewType1"], 1);
    EXPECT_EQ ((int) written["LibViewType2"], 0) << "a view the tab has not is read as tiles";
    EXPECT_EQ ((int) written["LibFilterType2"], 0) << "a grouping the tab has not is read as none";
    EXPECT_EQ ((int) written["LibSortType2"], 5);
    EXPECT_EQ ((int) written["ActiveLibTab"], 3);
    EXPECT_EQ ((int) written["LibViewType0"], 0) << "a tab that was given nothing writes what it shows";
    // Checks the tabs themselves as well, since the written values alone would not show that a tab
    // took its setting.
    EXPECT_EQ (ui->GetLibraryTab (1)->viewType, LIB_VIEW_TABLE);
    EXPECT_EQ (ui->GetLibraryTab (2)->viewType, LIB_VIEW_TILES);
    EXPECT_EQ (ui->GetLibraryTab (2)->sortType, 5);
}

TEST_F (HostState, TheSelectedSideTabIsKeptAndShownAgain)
{
    // Tab positions and library constants are different numberings, so the position is asked for
    // and not assumed.
    const int cabinetsTab = TabbedPanel::libraryTabPosition (ZEPH_LIB_CABINETS);
    ui->tabbedPanel->setCurrentTabIndex (cabinetsTab);
    const auto block = saveState();
    EXPECT_EQ ((int) treeOf (block).getChildWithName ("boringStuff")["ActiveLibTab"], cabinetsTab) << "the tab shown is written";

    // Moves away from the saved tab, so the restore has something to change.
    ui->tabbedPanel->setCurrentTabIndex (0);
    ASSERT_TRUE (restore (block));

    EXPECT_EQ (ui->tabbedPanel->getCurrentTabIndex(), cabinetsTab);
    EXPECT_EQ (ui->tabbedPanel->GetLibraryTab (ZEPH_LIB_CABINETS)->isVisible(), true) << "the Cabinets library shows";
}

// The I/O panel belongs to the rack and is not rebuilt by a restore. Its saved settings have to be
// applied to the panel already there.
TEST_F (HostState, TheIoPanelsOwnSettingsComeBackIntoTheRacksPanel)
{
    auto* input = multiJack (io, "Input 1L");
    ASSERT_NE (input, nullptr);
    input->SetBusAssignment (3, false);
    const auto block = saveState();
    // Set to another bus after the save, so the 3 found below can only come from the block.
    input->SetBusAssignment (0, false);

    CapturingLogger log;
    ASSERT_TRUE (restore (block));

    EXPECT_EQ (rack->ioModule.get(), io) << "the rack keeps its own panel";
    ASSERT_NE (multiJack (io, "Input 1L"), nullptr);
    EXPECT_EQ (multiJack (io, "Input 1L")->busChannel, 3);
    // Loading the panel like a module from the catalog would leave one of these messages, even if
    // the bus came back right.
    const auto lines = log.lines().joinIntoString ("\n");
    EXPECT_FALSE (lines.contains ("FAILED To load module")) << lines;
    EXPECT_FALSE (lines.contains ("Could not find module in catalog")) << lines;
}

// Keeps old blocks loadable: a value for a knob the panel no longer has is passed over and the
// rest of the panel's state still applies.
TEST_F (HostState, APatchSavedWithTheRetiredMonitorKnobStillLoads)
{
    // A block saved while the I/O panel still had a "Monitor Level" knob holds its value.
    juce::MemoryBlock block;
    ASSERT_TRUE (juce::File (ZEPHRIN_SOURCE_ROOT).getChildFile ("tests/corpus/host-state/bare-rack.state").loadFileAsData (block));
    // Guards the test's own input. If the seed file is written anew by an instance without that
    // knob, the text disappears and the test would prove nothing, so it stops here.
    ASSERT_NE (std::string (static_cast<const char*> (block.getData()), block.getSize()).find ("Monitor Level"), std::string::npos);
    ASSERT_NE (multiJack (io, "Input 1L"), nullptr);
    // The seed holds no bus for this jack, so the change from 3 to 0 shows that the panel's state
    // was read past the unknown knob.
    multiJack (io, "Input 1L")->SetBusAssignment (3, false);

    CapturingLogger log;
    ASSERT_TRUE (restore (block));

    EXPECT_EQ (rack->ioModule.get(), io) << "the rack keeps its own panel";
    EXPECT_EQ (io->GetZephrinComponentByName ("Monitor Level"), nullptr);
    EXPECT_EQ (multiJack (io, "Input 1L")->busChannel, 0) << "the rest of the panel's state was read";
    const auto lines = log.lines().joinIntoString ("\n");
    EXPECT_FALSE (lines.contains ("FAILED To load module")) << lines;
}

TEST_F (HostState, HidingThePerformPanelIsKept)
{
    rack->ShowPerformModule (false);
    const auto block = saveState();
    EXPECT_FALSE ((bool) treeOf (block).getChildWithName ("boringStuff")["Showing Perform"]);

    rack->ShowPerformModule (true);
    ASSERT_TRUE (restore (block));
    // A hidden panel is one whose cabinet has been taken out of its parent, which is what this
    // checks.
    EXPECT_EQ (rack->performModule->GetCabinet()->getParentComponent(), nullptr);
}

// The toolbar buttons keep a state of their own, so a restore that hides something must move the
// button too.
TEST_F (HostState, TheToolbarTogglesShowThePanelAndTheCablesARestoreHides)
{
    auto* perform = ui->showPerformToggle.getComponent();
    auto* showCables = ui->showCablesToggle.getComponent();
    ASSERT_TRUE (perform != nullptr && showCables != nullptr);

    // Each call flips one item. Both are hidden for the save and shown again before the restore,
    // and the assertion below confirms that the buttons start from shown.
    ui->TogglePerformer();
    ui->ToggleCables();
    const auto block = saveState();
    ui->TogglePerformer();
    ui->ToggleCables();
    ASSERT_TRUE (perform->toggle.getToggleState() && showCables->toggle.getToggleState());

    ASSERT_TRUE (restore (block));

    EXPECT_FALSE (rack->IsPerformModuleShown());
    EXPECT_FALSE (perform->toggle.getToggleState()) << "the toolbar reads HIDE PERFORM over a hidden panel";
    EXPECT_FALSE (cables->cablesShown);
    EXPECT_FALSE (showCables->toggle.getToggleState()) << "the toolbar shows the cables as shown";
}

// A host reads its parameters on any thread while the message thread rebuilds the patch of a
// state it gave: every read is the value it had or the one it gave (the bound one's control was
// saved at that value), and nothing that did not change is reported to it.
TEST_F (HostState, ParametersReadTheirOldOrSavedValueThroughoutADeferredRestoreAndNoneIsReportedChanged)
{
    // Each parameter gets two known values, one in the block and one set afterwards. A reader
    // thread and a listener then compare what they read with that pair while the patch is rebuilt.
    ASSERT_NO_FATAL_FAILURE (buildFullPatch());
    auto& mappings = *rack->controlMappingManager;
    constexpr int count = 128;
    juce::Random random (20270321);
    std::array<float, count> saved {}, old {};

    for (int i = 0; i < count; ++i)
    {
        // The bound parameter must be saved at the value its knob already has, because the
        // restored knob decides what it reads. The others can take random values.
        saved[(size_t) i] = i == boundParameter ? boundValue : random.nextFloat();
        mappings.autoParameters[(size_t) i]->setValue (saved[(size_t) i]);
    }

    const auto block = saveState();

    for (int i = 0; i < count; ++i)
    {
        // Moves the parameters off the saved values, so the restore has to change them while they
        // are being read.
        old[(size_t) i] = random.nextFloat();
        mappings.autoParameters[(size_t) i]->setValue (old[(size_t) i]);
    }

    // The check runs on the reader thread and also inside listener calls, so the count is atomic
    // and the list of messages has a lock.
    std::atomic<int> strayReads { 0 };
    juce::CriticalSection strayLock;
    juce::StringArray strays;

    auto check = [&]
    {
        for (int i = 0; i < count; ++i)
        {
            const auto value = mappings.autoParameters[(size_t) i]->getValue();

            // Compared exactly: a default, a rounded value or one halfway between counts as stray.
            // For the bound parameter only its old value and 0.25 pass.
            if (value != old[(size_t) i] && value != saved[(size_t) i])
            {
                ++strayReads;
                const juce::ScopedLock sl (strayLock);

                // The first ten messages are kept, since the reader may find the same stray value
                // over and over. The count still covers them all.
                if (strays.size() < 10)
                    strays.add ("parameter " + juce::String (i + 1) + " read " + juce::String (value));
            }
        }
    };

    // Counts notices and also reads all the parameters from inside the notice, as a host might on
    // being told of one change.
    struct Told : public juce::AudioProcessorParameter::Listener
    {
        explicit Told (std::function<void()> onValue) : checkAll (std::move (onValue)) {}
        void parameterValueChanged (int, float) override  { ++count; checkAll(); }
        void parameterGestureChanged (int, bool) override {}
        std::function<void()> checkAll;
        int count = 0;
    } told (check);

    for (auto& parameter : mappings.autoParameters)
        parameter->addListener (&told);

    std::atomic<bool> stop { false };
    // Started before the block is handed over, so its reads cover the time before, during and
    // after the rebuild.
    std::thread reader ([&] { while (! stop) check(); });

    ASSERT_TRUE (ui->LoadPluginState (block.getData(), (int) block.getSize(), true));
    // Three things must be over: the block taken from the waiting place, the preset loaded and the
    // mix resumed. Stopping at the first would end the reads too early.
    const bool restored = pumpMessagesUntil ([this] { return ui->getPendingState().isEmpty() && ! presets->IsLoadingPreset()
                                                              && ! io->IsMixingPaused(); });
    stop = true;
    reader.join();

    for (auto& parameter : mappings.autoParameters)
        parameter->removeListener (&told);

    // Asserted only now that the thread has been joined and the listeners removed, because leaving
    // the test destroys the locals they both use.
    ASSERT_TRUE (restored);
    EXPECT_EQ (strayReads.load(), 0) << strays.joinIntoString ("; ");
    EXPECT_EQ (told.count, 0) << "the host was told of values it had";

    for (int i = 0; i < count; ++i)
        EXPECT_EQ (mappings.autoParameters[(size_t) i]->getValue(), saved[(size_t) i]) << "parameter " << i + 1;

    // The binding must point at the knob of the rebuilt module, not at the one the restore
    // replaced.
    EXPECT_EQ (mappings.autoParameters[boundParameter]->boundControl.get(), moduleOf ("LevelModule")->GetZephrinComponentByName ("Level"));
}

// A host that moves its parameters after giving a state and asks for the state before the
// message thread restored it gets the values it set, with the patch it gave.
TEST_F (HostState, AStateAskedForBeforeTheLastWasRestoredKeepsTheValuesTheHostSetSince)
{
    auto& mappings = *rack->controlMappingManager;
    const auto given = saveState();
    // No message is pumped from here until the state has been asked for, so the block is still
    // waiting during the moves and the save.
    ASSERT_TRUE (ui->LoadPluginState (given.getData(), (int) given.getSize(), true));

    juce::Random random (20270322);
    std::array<float, 128> moved {};

    for (size_t i = 0; i < moved.size(); ++i)
    {
        moved[i] = random.nextFloat();
        mappings.autoParameters[i]->setValue (moved[i]);
    }

    // This save joins two sources: the patch comes from the waiting block and the parameter values
    // from what the parameters hold now.
    const auto asked = saveState();
    const auto values = treeOf (asked).getChildWithName ("hostParameters");
    EXPECT_EQ (treeOf (asked).getChildWithName ("presetInfo").toXmlString(), treeOf (given).getChildWithName ("presetInfo").toXmlString());

    // The keys count from one, so index 0 is "p1" and index 127 is "p128". Going from float to
    // double and back loses nothing, which allows an exact comparison.
    for (size_t i = 0; i < moved.size(); ++i)
        EXPECT_EQ ((float) (double) values["p" + juce::String (i + 1)], moved[i]) << "parameter " << i + 1;

    // The first block is allowed to finish before the new one is loaded, so the values checked
    // last belong to the second restore.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ui->getPendingState().isEmpty() && ! presets->IsLoadingPreset(); }));
    ASSERT_TRUE (restore (asked));

    for (size_t i = 0; i < moved.size(); ++i)
        EXPECT_EQ (mappings.autoParameters[i]->getValue(), moved[i]) << "parameter " << i + 1 << " restored";
}

TEST_F (HostState, AQuickSaveLocationIsKeptOnlyForAPresetFileInAPresetFolder)
{
    const auto userRoot = PresetDB::GetDefaultPresetFolder();
    const auto factoryRoot = juce::File (PresetDB::GetFactoryPresetFolder());

    // The refused paths each break a different rule: a file outside both folders, a wrong
    // extension, a path that starts with the preset folder but climbs out of it, and a relative
    // path. Comparing the start of the text would not catch the climbing one.
    const std::pair<juce::String, bool> cases[] = {
        { userRoot.getChildFile ("Mine/Bass/Deep.zephrinpreset").getFullPathName(), true },
        { factoryRoot.getChildFile ("Basics/Pads/Warm.zephrinpreset").getFullPathName(), true },
        { "/etc/passwd", false },
        { userRoot.getChildFile ("Mine/Bass/Deep.txt").getFullPathName(), false },
        { userRoot.getFullPathName() + "/../../../escape.zephrinpreset", false },
        { "relative/Deep.zephrinpreset", false },
    };

    for (const auto& [location, kept] : cases)
    {
        juce::ValueTree root ("ZephrinState");
        juce::ValueTree presetInfo ("presetInfo");
        presetInfo.setProperty ("file_location", location, nullptr);
        presetInfo.setProperty ("displayName", "Deep", nullptr);
        presetInfo.appendChild (juce::ValueTree ("cabinets"), nullptr);
        root.appendChild (presetInfo, nullptr);
        ASSERT_TRUE (restore (bytesOf (root))) << location;

        // A refused location is emptied and the rest of the preset's details still load, as the
        // display name shows.
        EXPECT_EQ (presets->loadedPreset.location, kept ? location : juce::String()) << location;
        EXPECT_EQ (presets->loadedPreset.displayName, "Deep") << location;
    }
}

TEST_F (HostState, AMissingModuleBecomesAPlaceholderWithOneMessageAndIsWrittenBackUnchanged)
{
    // Placed where a user put it, its slide into place ended, so the saved place is its own.
    Cabinet::MoveModuleToPosition (load ("GainModule"), 20);
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    auto saved = treeOf (saveState());
    auto cabinetsNode = saved.getChildWithName ("presetInfo").getChildWithName ("cabinets");

    // The same patch in a process that has no such module installed.
    juce::ValueTree moduleNode;

    // Two levels down: cabinets first, then the modules within each. A ValueTree is a handle to a
    // shared node, so editing moduleNode below also changes the saved tree it came from.
    for (const auto& c : cabinetsNode)
        for (const auto& m : c)
            if (m["module-type"].toString().contains ("GainModule"))
                moduleNode = m;

    ASSERT_TRUE (moduleNode.isValid());
    moduleNode.setProperty ("module-type", "zephrintest/AbsentModule", nullptr);
    // A deep copy, so the later comparison does not depend on the tree that is restored.
    const auto before = moduleNode.createCopy();
    ASSERT_TRUE (restore (bytesOf (saved)));

    EXPECT_TRUE (rack->HasMissingModules());
    // Ends slides the restore may have begun, because a module is saved at the place where it
    // stands.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    ASSERT_TRUE (ui->messageDialog->isOpen());
    EXPECT_TRUE (ui->messageDialog->getMessage().startsWith ("Some modules could not be loaded."));

    juce::ValueTree written;

    for (const auto& c : treeOf (saveState()).getChildWithName ("presetInfo").getChildWithName ("cabinets"))
        for (const auto& m : c)
            if (m["module-type"].toString().contains ("AbsentModule"))
                written = m;

    ASSERT_TRUE (written.isValid());
    // Compares properties and children all the way down, so a placeholder that dropped a value or
    // added one of its own would fail here.
    EXPECT_TRUE (written.isEquivalentTo (before)) << written.toXmlString() << before.toXmlString();
}

// The second thread saves without a pause while this one, the message thread, moves a knob. Each
// block it gets must hold a patch, not a half-written one.
TEST_F (HostState, StatesAskedFromAnotherThreadDuringEditsAllRestore)
{
    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
    ASSERT_NO_FATAL_FAILURE (loadHalfRampPatch (source, gain));
    auto* level = load ("LevelModule");
    auto* knob = level->GetZephrinComponentByName ("Level");
    ASSERT_NE (knob, nullptr);

    std::atomic<bool> stop { false }, finished { false };
    std::vector<juce::MemoryBlock> blocks;
    std::thread host ([&]
    {
        while (! stop)
        {
            juce::MemoryOutputStream out;

            // A save that gives false is passed over. The check for an empty list after the join
            // makes sure that some succeeded.
            if (ui->SavePluginState (&out, "CurrentState"))
                blocks.push_back (out.getMemoryBlock());
        }

        finished = true;
    });

    for (int edit = 0; edit < 1000; ++edit)
    {
        // Runs through 0.00 to 0.99 ten times, so edit 250 sets 0.5.
        knob->SetComponentNormalized ((edit % 100) / 100.0, true, true, false);

        if (edit % 3 == 0)
            pumpMessages (1);
    }

    // The host's last request still needs the message thread to answer it.
    stop = true;
    // Joining straight away would block the message thread that the last request waits for.
    // Pumping goes on until the flag set after the loop shows that the thread has nothing left to
    // ask.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return finished.load(); }));
    host.join();

    ASSERT_FALSE (blocks.empty());

    // The list belongs to the other thread until the join above, so it is read only from here on.
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto tree = treeOf (blocks[i]);
        ASSERT_TRUE (tree.getChildWithName ("presetInfo").getChildWithName ("cabinets").isValid()) << "block " << i;
    }

    // The first, middle and last blocks stand for the rest: with seven blocks these are 0, 3 and
    // 6. A single block is restored three times.
    for (const auto i : { (size_t) 0, blocks.size() / 2, blocks.size() - 1 })
        EXPECT_TRUE (restore (blocks[i])) << "block " << i;

    EXPECT_NE (moduleOf ("LevelModule"), nullptr);
}

// ---- Across processes: one process writes, the built plug-in in another restores ----------------

constexpr int firstBlockLength = 256;

/** The first block of output 2 left after a fresh load, at 48 kHz. */
std::vector<float> firstBlockOf (IOModule& io)
{
    std::vector<std::vector<float>> channels (8, std::vector<float> ((size_t) firstBlockLength, 0.0f));
    juce::MidiBuffer midi;
    io.MixSamples (firstBlockLength, channels[0].data(), channels[1].data(), channels[2].data(), channels[3].data(),
                   channels[4].data(), channels[5].data(), channels[6].data(), channels[7].data(), midi);
    // The third channel, index 2, is Output 2L, where buildFullPatch plugs in its chain.
    return channels[2];
}

// Run only as the child of the test below: it leaves the block, the catalog and the first block
// of output in the folder that the parent names.
TEST_F (HostState, DISABLED_WritesAPatchForAnotherProcess)
{
    const auto folder = hostStateFolder();
    ASSERT_TRUE (folder.isDirectory());

    ASSERT_NO_FATAL_FAILURE (buildFullPatch());
    // A value the host gave a parameter that no control drives.
    rack->controlMappingManager->autoParameters[unboundParameter]->setValue (unboundValue);
    // The state is saved before a sample is played. The other process also starts with its first
    // block, so the two outputs can match.
    const auto block = saveState();
    const auto first = firstBlockOf (*io);
    ASSERT_FALSE (isSilent (first));
    ASSERT_TRUE (leaveHostState (folder, block, first));
}

// Fixture for the built plug-in loaded through a host. Its patch comes from a child process, so
// nothing in this process's memory can help the restore along.
class HostStateInAnotherProcess : public HostedPluginTest
{
protected:
    /** Runs the writer in a process of its own and takes what it left. */
    void writeInAnotherProcess()
    {
        WrittenHostState written;
        juce::String error;
        const auto folder = commonRoot().getChildFile ("host-state");
        // Leaves before the two members are filled if the child failed, which is why callers wrap
        // this method in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE (runHostStateWriter (folder, written, error)) << error;
        state = written.state;
        first = written.firstBlock;
    }

    /** The restored plug-in's editor on the virtual screen, as a person sees it: left in the test
        artefacts as host-state.png. Nothing when there is no screen to read back. */
    void paintRestoredRack()
    {
        ScreenPointer screen;

        if (! screen.usable())
            return;

        screen.quietErrors();
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        juce::Component window;
        hosted_editor::showInWindow (window, *editor);
        screen.quietErrors();

        // Drawn once the rack shows more than its background.
        juce::Image shot;
        // Takes pictures until a point in the middle, 120 pixels down, differs from the corner.
        // The result is not checked, because the picture is for a person to look at and decides
        // nothing.
        pumpMessagesUntil ([&]
        {
            shot = screen.grab (window.getScreenBounds());
            return shot.isValid() && shot.getPixelAt (shot.getWidth() / 2, 120) != shot.getPixelAt (2, 2);
        }, 20000);
        // The first difference may be a half-drawn rack, so it pumps on and takes a second picture
        // to keep.
        pumpMessages (300);
        shot = screen.grab (window.getScreenBounds());

        hosted_editor::keepPicture (shot, "host-state.png");

        // The editor goes before the window that shows it. Left to the end of the scope, the
        // window would be destroyed first, as it was declared later.
        editor.reset();
        window.removeFromDesktop();
    }

    // processBlock reads its input from the buffer it writes to, so the buffer is made and cleared
    // anew for each call.
    juce::AudioBuffer<float> processSilence()
    {
        juce::AudioBuffer<float> buffer (8, firstBlockLength);
        buffer.clear();
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        return buffer;
    }

    juce::MemoryBlock state;
    std::vector<float> first;
};

TEST_F (HostStateInAnotherProcess, TheBuiltPlugInRestoresThePatchSampleForSampleAndItsAutomation)
{
    ASSERT_NO_FATAL_FAILURE (writeInAnotherProcess());

    // Rate and block length match those of the writing process. Another rate or length would
    // change the samples compared below.
    ASSERT_NO_FATAL_FAILURE (load (ZEPHRIN_INSTRUMENT_VST3, 48000.0, firstBlockLength));

    // The child left the plug-in's own bytes, so they are put into the form the VST3 host passes.
    // pluginBytes takes them out again further down.
    const auto block = hosted_editor::vst3Block (state);
    instance->setStateInformation (block.getData(), (int) block.getSize());

    // The restore runs on the message thread; the patch is silent until it plays its first block.
    juce::AudioBuffer<float> output (8, firstBlockLength);
    output.clear();

    // Stops at the first block that is not silent and keeps it in output. One block too many would
    // shift the comparison by 256 samples. After 3000 tries the loop ends and the comparison
    // fails.
    for (int attempt = 0; attempt < 3000 && output.getMagnitude (2, 0, firstBlockLength) == 0.0f; ++attempt)
    {
        pumpMessages (2);
        output = processSilence();
    }

    for (int i = 0; i < firstBlockLength; ++i)
        ASSERT_EQ (output.getSample (2, i), first[(size_t) i]) << "sample " << i;

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    EXPECT_EQ (comparablePatch (hosted_editor::pluginBytes (saved)), comparablePatch (state));

    // Host parameter 5 drives the level knob from a quarter to full.
    auto* parameter = instance->getParameters()[5];
    ASSERT_NE (parameter, nullptr);
    const float before = output.getMagnitude (2, 0, firstBlockLength);
    // From 0.25 to 1.0 is four times the level if the knob is linear. Asking for three times
    // leaves room and is still far above an unchanged level.
    parameter->setValueNotifyingHost (1.0f);

    float after = 0.0f;

    // The new value may take some blocks to reach the sound, so up to 200 are tried and the loop
    // ends as soon as one is loud enough.
    for (int blocks = 0; blocks < 200 && after < before * 3.0f; ++blocks)
    {
        pumpMessages (1);
        after = processSilence().getMagnitude (2, 0, firstBlockLength);
    }

    EXPECT_GT (after, before * 3.0f) << "the level follows the host's parameter";

    paintRestoredRack();
}

TEST_F (HostStateInAnotherProcess, EveryParameterReadsItsSavedValueAfterTheHostMovedThemAllAndRestored)
{
    ASSERT_NO_FATAL_FAILURE (writeInAnotherProcess());
    ASSERT_NO_FATAL_FAILURE (load (ZEPHRIN_INSTRUMENT_VST3, 48000.0, firstBlockLength));

    // The other process's block, restored here: the bound parameter follows its knob, the
    // unbound one keeps what the other process's host gave it.
    const auto written = hosted_editor::vst3Block (state);
    instance->setStateInformation (written.getData(), (int) written.getSize());
    // The wrapper adds its own controller parameters after the plug-in's 128.
    juce::Array<juce::AudioProcessorParameter*> parameters;

    // Bounded by the real size as well, so a shorter list reaches the assertion below and is not
    // read past its end.
    for (int i = 0; i < 128 && i < instance->getParameters().size(); ++i)
        parameters.add (instance->getParameters()[i]);

    ASSERT_EQ (parameters.size(), 128);
    // The bound value arrives only when the rebuilt knob drives it, so it serves as the sign that
    // the deferred restore has run. The unbound one is read after that.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return std::abs (parameters[boundParameter]->getValue() - boundValue) < 1e-4f; }, 60000))
        << parameters[boundParameter]->getValue();
    EXPECT_NEAR (parameters[unboundParameter]->getValue(), unboundValue, 1e-4f);

    // As a validator does: keep the state, move every parameter at random, give the state back.
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    std::vector<float> savedValues;

    for (auto* parameter : parameters)
        savedValues.push_back (parameter->getValue());

    // Counts notices per parameter. The counters are atomic because a notice may come from another
    // thread, and the index check passes over the parameters the wrapper added.
    struct Counter : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            if (juce::isPositiveAndBelow (index, 128))
                ++told[(size_t) index];
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::array<std::atomic<int>, 128> told {};
    } counter;

    juce::Random random (20261217);

    for (auto* parameter : parameters)
        parameter->setValue (random.nextFloat());

    // Added after the random moves and before the state goes back, so the counts cover the restore
    // from its start and not the moves.
    instance->addListener (&counter);
    instance->setStateInformation (saved.getData(), (int) saved.getSize());

    // No message has been pumped yet. The values must be right by the time the call returns, since
    // a host may read them straight away.
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR (parameters[i]->getValue(), savedValues[(size_t) i], 1e-4f) << "parameter " << i + 1 << " as the restore returns";

    // The deferred restore rebuilds the patch and tells the host what each parameter now means.
    pumpMessagesUntil ([&] { return counter.told[(size_t) unboundParameter] > 0 && counter.told[(size_t) boundParameter] > 0; }, 60000);
    pumpMessages (200);
    instance->removeListener (&counter);

    for (int i = 0; i < parameters.size(); ++i)
    {
        EXPECT_NEAR (parameters[i]->getValue(), savedValues[(size_t) i], 1e-4f) << "parameter " << i + 1 << " after the restore ran";
        // The listener sits on the hosted instance here and expects at least one notice for each
        // parameter. The test within one process listens on the plug-in's own parameters and
        // expects none.
        EXPECT_GT (counter.told[(size_t) i].load(), 0) << "the host was not told of parameter " << i + 1;
    }
}
} // namespace
