/*
 * Binds remote controls to controls of another module through the rack's learning mode, then
 * checks how a binding is cleared, saved, reloaded and recovered. The fixture puts two Java
 * modules in one cabinet, makes remotes in the first and sends a clicked control through the rack.
 * Learning has to be started before the click, because the click names no remote itself. Recovery
 * by name happens later, so those tests wait for the target to appear. The last test paints
 * bubbles and overlays into one PNG and samples two of its pixels.
 */
#include "RackFixture.h"
#include "TestControl.h"

#include "performance/ControlMappingManager.h"
#include "rack/RemoteControlManager.h"
#include "rack/ZephrinToolTip.h"
#include "rack/ZephrinRemoteControl.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace
{
/** Two Java modules in one cabinet: the remote controls live in the first, the controls they
    learn in both. */
class RemoteControls : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        installModuleProduct ("remotetest.Remote", "remote-product", "Remote");
        installModuleProduct ("remotetest.Target", "target-product", "Target");
        auto* cabinet = addCabinet();
        remoteModule = putJava (cabinet, 0, "remotetest.Remote");
        targetModule = putJava (cabinet, 250, "remotetest.Target");
        // A failed assertion leaves SetUp at once, so nothing below runs through a null module,
        // and GoogleTest then skips the test body.
        ASSERT_NE (remoteModule, nullptr);
        ASSERT_NE (targetModule, nullptr);
        remoteModule->name = "Remote";
        targetModule->name = "Target";
        knob = addControl (*targetModule, "cutoff", "Cutoff");
        ownKnob = addControl (*remoteModule, "depth", "Depth");
    }

    void TearDown() override
    {
        // The controls were made with references to the modules and to the base fixture's objects,
        // so they are destroyed before the base tears anything down.
        controls.clear();
        RackTest::TearDown();
    }

    TestControl* addControl (Module& owner, const juce::String& internalName, const juce::String& shownName)
    {
        return addTestControl (controls, owner, &objects, internalName, shownName);
    }

    ZephrinRemoteControl* newRemote (const juce::String& internalName, const juce::String& shownName)
    {
        auto* remote = ZephrinRemoteControl::CreateFor (*remoteModule);
        remote->name = internalName;
        remote->SetDisplayName (shownName);
        return remote;
    }

    RemoteControlManager& manager()  { return *rack->remoteControlManager; }

    // If learning did not start, the assertion returns before the click is delivered. It leaves
    // only this helper, so the caller's own expectations still run.
    void learn (ZephrinRemoteControl* remote, ZephrinComponent* clicked)
    {
        manager().StartLearning (remote);
        ASSERT_TRUE (rack->IsRemoteLearning());
        rack->LearnThisControl (clicked);
    }

    // Owns the test controls: removing one destroys it, and a raw pointer to it, such as knob, has
    // to be reset by hand.
    juce::OwnedArray<TestControl> controls;
    JavaModule* remoteModule = nullptr;
    JavaModule* targetModule = nullptr;
    TestControl* knob = nullptr;
    TestControl* ownKnob = nullptr;
};
}

TEST_F (RemoteControls, LearningAControlOfAnotherModuleBindsItByName)
{
    auto* remote = newRemote ("remote1", "Sweep");
    learn (remote, knob);

    EXPECT_FALSE (rack->IsRemoteLearning());
    EXPECT_TRUE (remote->IsLearned());
    EXPECT_EQ (remote->controlName, juce::String ("Cutoff"));
    EXPECT_EQ (remote->controlInternalName, juce::String ("cutoff"));
    EXPECT_EQ (remote->moduleName, juce::String ("Target"));
    EXPECT_EQ (remote->moduleUniqueID, targetModule->uuid.toString());
    EXPECT_EQ (remote->GetControl(), knob);
}

TEST_F (RemoteControls, LearningAControlOfItsOwnModuleEndsLearningUnbound)
{
    auto* remote = newRemote ("remote1", "Sweep");
    learn (remote, ownKnob);

    // The refused click still ends learning, so another attempt would need its own StartLearning.
    EXPECT_FALSE (rack->IsRemoteLearning());
    EXPECT_FALSE (remote->IsLearned());
    EXPECT_EQ (remote->GetControl(), nullptr);
}

TEST_F (RemoteControls, OverlayNamesTheBoundRemotesLastRegisteredFirst)
{
    auto* first = newRemote ("remote1", "Sweep");
    auto* second = newRemote ("remote2", "Wobble");
    learn (first, knob);
    learn (second, knob);

    manager().StartLearning (first);
    // Sweep was made and bound before Wobble, and the text lists them in reverse. It names both
    // remotes although only the first is learning.
    EXPECT_EQ (manager().OverlayTextFor (knob), juce::String ("Wobble, Sweep"));
    EXPECT_EQ (manager().OverlayTextFor (ownKnob), juce::String()) << "a remote cannot learn its own module";
    manager().StopLearning();
}

TEST_F (RemoteControls, DeletedControlIsFoundAgainWithinHalfASecond)
{
    auto* remote = newRemote ("remote1", "Sweep");
    learn (remote, knob);

    controls.removeObject (knob);
    knob = nullptr;
    EXPECT_EQ (remote->target.get(), nullptr);
    // Losing the control empties the target but not the binding, which is what allows a new
    // control of the same name to be picked up.
    EXPECT_TRUE (remote->IsLearned());

    auto* restored = addControl (*targetModule, "cutoff", "Cutoff");
    // Reads the target field itself, so the new control has to be found without a lookup by the
    // test. The limit leaves 100 ms beyond the half second.
    EXPECT_TRUE (holdsBeforeTimer ([&] { return remote->target.get() == restored; }, 600));
}

TEST_F (RemoteControls, SavedBindingIsFoundByDisplayNameWhenTheInternalNameChanged)
{
    auto* saved = newRemote ("remote1", "Sweep");
    learn (saved, knob);
    juce::ValueTree state ("state");
    saved->SaveToPresetTree (state);
    EXPECT_EQ (state.getProperty ("remote1-controlName").toString(), juce::String ("Cutoff"));
    EXPECT_EQ (state.getProperty ("remote1-remoteDisplayName").toString(), juce::String ("Sweep"));

    // Renaming after the save makes the stored internal name "cutoff" stale, while the shown name
    // "Cutoff" still matches.
    knob->name = "renamed";
    // The internal name must be remote1 again, because the saved properties carry it as their
    // prefix. The blank shown name proves that "Sweep" comes from the tree.
    auto* loaded = newRemote ("remote1", "");
    loaded->LoadFromPresetTree (state);

    EXPECT_EQ (loaded->remoteDisplayName, juce::String ("Sweep"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return loaded->target.get() == knob; }, 2000));
    EXPECT_EQ (loaded->controlInternalName, juce::String ("renamed"));
}

TEST_F (RemoteControls, ClearForgetsTheBindingAndKeepsTheDisplayName)
{
    auto* remote = newRemote ("remote1", "Sweep");
    learn (remote, knob);
    // Learning is started again so that Clear has both a binding to drop and a learning mode to
    // end.
    manager().StartLearning (remote);

    remote->Clear();

    EXPECT_FALSE (rack->IsRemoteLearning());
    EXPECT_FALSE (remote->IsLearned());
    EXPECT_EQ (remote->GetControl(), nullptr);
    EXPECT_EQ (remote->remoteDisplayName, juce::String ("Sweep"));
    // The module name outlives Clear, so a filled moduleName does not mean that the remote is
    // bound.
    EXPECT_EQ (remote->moduleName, juce::String ("Target"));
}

TEST_F (RemoteControls, ContactSheetOfBubblesEditFieldAndLearnOverlays)
{
    juce::Image sheet (juce::Image::ARGB, 720, 140, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff303030));

    // Bubbles: a stage holding a control, the bubble added to the stage as in a rack view.
    auto bubbleCell = [&] (int x, const juce::String& shownName, bool edit)
    {
        // Stage, control and bubble are destroyed in reverse order, so the bubble goes before the
        // two objects it was given pointers to.
        juce::Component stage;
        stage.setBounds (0, 0, 180, 140);
        TipControl tipControl (&objects, "cell", shownName);
        tipControl.value = 0.42;
        tipControl.setBounds (70, 90, 40, 40);
        stage.addAndMakeVisible (tipControl);
        ZephrinToolTip bubble (&tipControl, &stage, true, false);

        if (edit)
            bubble.EditTip();
        else
            EXPECT_TRUE (pumpMessagesUntil ([&] { return bubble.bubbleText.getText().isNotEmpty(); }));

        // setOrigin adds to the current origin. Without restoring the state, the cell meant for
        // 360 would land at 180 + 360 = 540.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (x, 0);
        g.setColour (juce::Colour (0xff505050));
        g.fillRect (tipControl.getBounds());
        stage.paintEntireComponent (g, false);
    };

    bubbleCell (0, "", false);
    bubbleCell (180, "Level", false);
    bubbleCell (360, "Level", true);

    auto* first = newRemote ("remote1", "Sweep");
    auto* second = newRemote ("remote2", "Wobble");
    learn (first, knob);
    learn (second, knob);
    knob->setSize (80, 50);
    manager().StartLearning (first);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (550, 10);
        rack->PaintRemoteLearnModeOnControl (g, knob);
    }
    manager().StopLearning();

    auto& mappings = *rack->controlMappingManager;
    mappings.SetLearnMode (true, 0);
    mappings.SetLearnControl (knob, false);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (550, 75);
        mappings.PaintLearnModeOnControl (g, knob);
    }
    mappings.SetLearnMode (false, 0);

    const auto file = testArtefactsFolder().getChildFile ("value-bubbles-and-learn-overlays.png");
    // A FileOutputStream appends to an existing file, so an image from an earlier run has to go
    // first.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
    }

    // The background has equal red and green, so bare background fails this check. The point lies
    // 10 pixels inside the overlay drawn from (550, 10).
    EXPECT_EQ (sheet.getPixelAt (560, 20).getGreen() > sheet.getPixelAt (560, 20).getRed(), true) << "the remote overlay is green";
    EXPECT_EQ (sheet.getPixelAt (550, 75).getRed() > 150, true) << "the learn target is marked";
}
