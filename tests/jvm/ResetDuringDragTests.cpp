/*
 * Loads a patch while the pointer is in the middle of a gesture and checks that the load ends the
 * gesture and that the later release changes nothing. The set-up saves a patch with one gain
 * module. Each round loads it, adds a source module and a cable, starts one of the gestures, loads
 * the saved patch again with the button still down, and only then lets go. Since each load
 * replaces the modules, buildOldPatch fetches the module and cabinet pointers anew for every
 * round.
 */
#include "jvm/support/RackWindowTest.h"

#include "presets/PresetManager.h"
#include "rack/Module.h"
#include "routing/PerformPanel.h"
#include "support/MessageLoop.h"

#include <functional>

// A patch loaded while the screen's pointer holds a gesture of the rack in a real window: the
// load ends the gesture, the release that follows changes nothing, and the loaded patch is as
// it was saved.

namespace
{
class ResetDuringDrag : public RackWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (RackWindowTest::SetUp());

        if (IsSkipped())
            return;

        auto* gain = load ("GainModule");
        ASSERT_NE (gain, nullptr);
        // Running animations are brought to their end first, so that none moves the module after
        // it has been placed.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
        Cabinet::MoveModuleToPosition (gain, 300);
        cabinet->UpdateOriginalLocations();

        presets = std::make_unique<PresetManager> (&objects);
        TPresetStruct record;
        record.name = "Saved";
        saved = juce::ValueTree ("main");
        ASSERT_TRUE (presets->SavePreset (saved, record));
        ASSERT_NO_FATAL_FAILURE (showRack (1000, 900));
    }

    void TearDown() override
    {
        // A test that stopped inside a gesture has left the button down, and the release here
        // keeps it from staying so.
        if (! IsSkipped())
            pointer.button (1, false);

        // The preset manager was built on the fixture's objects, so it goes before the base class
        // takes its own parts down.
        presets.reset();
        RackWindowTest::TearDown();
    }

    juce::Array<JavaModule*> userModules() const
    {
        juce::Array<JavaModule*> found;

        for (auto* module : rack->registeredModules)
            if (auto* java = dynamic_cast<JavaModule*> (module); java != nullptr && module != io && module != rack->performModule.get())
                found.add (java);

        return found;
    }

    /** The saved patch with a source module before the gain and a cable from one to the other. */
    void buildOldPatch()
    {
        ASSERT_TRUE (presets->LoadPreset (saved, false));
        pumpMessages (20);
        ASSERT_EQ (userModules().size(), 1);
        gain = userModules()[0];
        // The load has put the gain into a cabinet of the new patch, so the pointer kept from
        // before must not be used any more.
        cabinet = gain->GetCabinet();
        source = load ("SourceModule");
        ASSERT_NE (source, nullptr);
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
        Cabinet::MoveModuleToPosition (source, 0);
        cabinet->UpdateOriginalLocations();
        ASSERT_NE (connect (subJack (source, "Out"), subJack (gain, "In")), nullptr);
        pumpMessages (50);
    }

    /** A press at the point and moves away from it, until the rack says the gesture runs. */
    bool startGesture (juce::Component* on, juce::Point<int> at, juce::Point<int> step, std::function<bool()> running)
    {
        pointTo (on, at);
        pumpMessages (50);
        pointer.button (1, true);
        pumpMessages (50);

        // Each move goes further from the press: a step of 15, 4 reaches 30, 8 on the second and
        // 90, 24 on the sixth. The loop stops as soon as the gesture runs, since further moves
        // would only drag on.
        for (int i = 1; i <= 6 && ! running(); ++i)
        {
            pointTo (on, at + step * i);
            pumpMessagesUntil (running, 500);
        }

        return running();
    }

    /** The cabinets of a patch as the preset manager writes them. */
    juce::ValueTree savedCabinets()
    {
        juce::ValueTree now ("main");
        TPresetStruct record;
        record.name = "Saved";
        // Only the cabinets are returned, so differences elsewhere in the written tree do not
        // count.
        presets->SavePreset (now, record, false);
        return now.getChildWithName ("cabinets");
    }

    std::unique_ptr<PresetManager> presets;
    juce::ValueTree saved;
    JavaModule* gain = nullptr;
    JavaModule* source = nullptr;
};
}

TEST_F (ResetDuringDrag, ALoadedPatchEndsTheGestureAndTheReleaseLeavesItAsSaved)
{
    struct Case
    {
        const char* name;
        std::function<bool()> start;
        std::function<bool()> running;
    };

    // The functions capture the fixture and read its pointers when they are called, not when the
    // table is built. That is why they still work after each round has replaced the modules.
    const Case cases[] = {
        { "module drag",
          [this] { return startGesture (source, { source->getWidth() / 2, 5 }, { 15, 4 }, [this] { return rack->bDraggingModules; }); },
          [this] { return rack->bDraggingModules; } },
        { "cable drag",
          [this] { return startGesture (multiJack (gain, "Out"), multiJack (gain, "Out")->getLocalBounds().getCentre(), { 12, 12 },
                                        [this] { return cables->draggedCable != nullptr; }); },
          [this] { return cables->draggedCable != nullptr; } },
        { "rubber band",
          [this] { return startGesture (cabinet, { cabinet->getWidth() - 20, cabinet->getHeight() - 20 }, { -15, -15 },
                                        [this] { return rack->lassoComponent != nullptr; }); },
          [this] { return rack->lassoComponent != nullptr; } },
        { "cabinet drag",
          [this] { return startGesture (cabinet, { cabinet->leftWidth / 2, cabinet->getHeight() / 2 }, { 0, 15 },
                                        [this] { return rack->bDraggingCabinets; }); },
          [this] { return rack->bDraggingCabinets; } },
    };

    const auto savedCabinetsNode = saved.getChildWithName ("cabinets");
    // Two missing nodes would compare as equivalent, so without this check the comparison at the
    // end could pass on nothing.
    ASSERT_TRUE (savedCabinetsNode.isValid());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NO_FATAL_FAILURE (buildOldPatch());

        if (! c.start())
        {
            // The button is released before the next case, which has to begin with a fresh press.
            // The failure is recorded without ending the test, so the other gestures still get
            // their turn.
            pointer.button (1, false);
            pumpMessages (50);
            ADD_FAILURE() << "the gesture did not start";
            continue;
        }

        ASSERT_TRUE (presets->LoadPreset (saved, false));
        // Checked before the pointer moves or lets go, so it is the load and not the release that
        // ended the gesture.
        EXPECT_FALSE (c.running()) << "the load ended the gesture";

        // The pointer goes on and lets go where the old patch had its modules.
        pointTo (rack.get(), { 120, 500 });
        pumpMessages (50);
        pointer.button (1, false);
        pumpMessages (100);
        // Animations are finished before the cabinets are written, so that no module is caught
        // halfway to its place.
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);

        EXPECT_FALSE (rack->bDraggingModules || rack->bDraggingCabinets || rack->lassoComponent != nullptr
                      || cables->draggedCable != nullptr);
        const auto modules = userModules();
        // The source belongs to the old patch only, so a second module here would mean that the
        // release had dropped it into the new one.
        ASSERT_EQ (modules.size(), 1) << "nothing of the old patch came into the new one";
        EXPECT_EQ (modules[0]->ModuleClassName (false), "zephrintest/GainModule");
        EXPECT_NE (modules[0]->GetCabinet(), nullptr);
        EXPECT_TRUE (cables->cables.isEmpty());
        EXPECT_TRUE (savedCabinets().isEquivalentTo (savedCabinetsNode)) << "the loaded patch is as it was saved";
        EXPECT_FALSE (rack->undoManager.canUndo()) << "the release recorded nothing";
    }
}
