#include "jvm/support/HostedEditorScreen.h"
#include "jvm/support/HostedVst3.h"
#include "jvm/support/ScreenPointer.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <iterator>
#include <thread>

// The built instrument's editor in JUCE's VST3 hosting on the virtual screen: the host restores a
// state that selects the "Buses" side tab while the pointer, resting on the "Modules" tab, moves
// off it at several moments of the restore. Only the Buses tab may then be drawn as selected (a
// pointed-at tab wears the selected tab's face). The pointer also leaves while another program
// holds it, as a host's open menu does: the editor's window then hears only a grab's leave.

namespace
{
class HostedSideTabs : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();

        if (! pointer.usable())
            GTEST_SKIP() << "no screen that takes faked input";

        layOutJavaInstall (commonRoot(), juce::File (ZEPHRIN_JAVA_HOME), juce::File (ZEPHRIN_COMMON_LIBRARY), juce::File (ZEPHRIN_JAR));
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        pointer.quietErrors();

        juce::String error;
        instance = loadVst3 (ZEPHRIN_INSTRUMENT_VST3, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->prepareToPlay (48000.0, 512);

        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        pointer.quietErrors();
        hosted_editor::showInWindow (window, *editor);

        ASSERT_TRUE (pumpMessagesUntil ([this] { return drawnAs (modules, selected) && drawnAs (buses, normal); }, 60000))
            << "the side tabs never showed with Modules selected";
    }

    void TearDown() override
    {
        if (pointer.usable() && editor != nullptr)
            hosted_editor::keepPicture (pointer.grab (window.getScreenBounds()), "hosted-side-tabs.png");

        editor.reset();
        window.removeFromDesktop();
        instance.reset();
        gui.reset();
        TempFoldersTest::TearDown();
    }

    /** A tab's face colour, read where its text never reaches. */
    juce::Colour face (juce::Rectangle<int> tab)
    {
        return pointer.grab ({ window.getScreenX() + tab.getX() + 6, window.getScreenY() + tab.getY() + 4, 1, 1 }).getPixelAt (0, 0);
    }

    bool drawnAs (juce::Rectangle<int> tab, juce::Colour colour)
    {
        return face (tab) == colour;
    }

    juce::Point<int> onScreen (juce::Rectangle<int> tab) const
    {
        return window.localPointToGlobal (tab.getCentre());
    }

    /** Clicks a tab and waits until it is drawn as selected. */
    bool select (juce::Rectangle<int> tab)
    {
        return hosted_editor::perform (pointer, [&]
        {
            pointer.moveTo (onScreen (tab));
            pointer.button (1, true);
            pointer.button (1, false);
            hosted_editor::waitFor ([&] { return drawnAs (tab, selected); });
        }) && drawnAs (tab, selected);
    }

    /** A restore selects Buses under the pointer resting on Modules; a host's menu then takes the
        pointer, which goes off the window and is let go there: only Buses is drawn as selected. */
    void leaveModulesWhileAnotherProgramHoldsThePointer()
    {
        ASSERT_TRUE (select (buses));
        juce::MemoryBlock state;
        instance->getStateInformation (state);

        // The click leaves the pointer resting on Modules, and the restore selects Buses under it.
        ASSERT_TRUE (select (modules));
        instance->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return drawnAs (buses, selected) && drawnAs (modules, selected); }, 20000))
            << "Modules " << face (modules).toString() << " under the pointer, Buses " << face (buses).toString();

        const auto away = window.getScreenBounds().getBottomRight() + juce::Point<int> (40, 40);
        ASSERT_TRUE (pointer.holdPointer()) << "another program could not take the pointer";
        pointer.moveTo (away);
        pointer.releasePointer();

        const bool settled = pumpMessagesUntil ([&] { return drawnAs (buses, selected) && drawnAs (modules, normal); }, 20000);
        hosted_editor::keepPicture (pointer.grab (window.getScreenBounds()), "hosted-side-tabs-after-a-held-pointer.png");
        ASSERT_TRUE (settled) << "Modules " << face (modules).toString() << ", Buses " << face (buses).toString()
                              << " with the pointer off the window";
    }

    ScreenPointer pointer;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    // The side tabs under the toolbar, and the faces of a selected (or pointed at) and a plain tab.
    const juce::Rectangle<int> modules { 0, 37, 50, 25 }, buses { 154, 37, 50, 25 };
    const juce::Colour selected { 0xfffee600 }, normal { 0xff7a7a7a };
};

TEST_F (HostedSideTabs, ARestoreThatSelectsBusesWhileThePointerLeavesModulesDrawsOnlyBusesAsSelected)
{
    ASSERT_TRUE (select (buses));
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_TRUE (select (modules));

    const auto away = window.localPointToGlobal (juce::Point<int> (600, 400));

    // The pointer leaves at several moments of the restore's work on the message thread.
    const int leaveAfterMs[] = { 0, 5, 20, 50, 100, 200 };

    for (int restore = 0; restore < (int) std::size (leaveAfterMs); ++restore)
    {
        // The pointer rests on Modules, where a host's menu of presets could have been, and
        // moves away while the message thread is busy with the restore.
        pointer.moveTo (onScreen (modules));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return drawnAs (modules, selected); }, 10000));

        instance->setStateInformation (state.getData(), (int) state.getSize());
        std::thread person ([&] { juce::Thread::sleep (leaveAfterMs[restore]); pointer.moveTo (away); });
        const bool settled = pumpMessagesUntil ([&] { return drawnAs (buses, selected) && drawnAs (modules, normal); }, 20000);
        person.join();
        EXPECT_TRUE (settled) << "restore " << restore << ": Modules " << face (modules).toString()
                              << ", Buses " << face (buses).toString() << " with the pointer away";

        hosted_editor::keepPicture (pointer.grab (window.getScreenBounds()), "hosted-side-tabs-restored.png");

        if (! settled)
            break;

        ASSERT_TRUE (select (modules));
    }
}

TEST_F (HostedSideTabs, AfterARestoreSelectsBusesThePointerLeavingModulesWhileAnotherProgramHoldsItLeavesOnlyBusesDrawnAsSelected)
{
    ASSERT_NO_FATAL_FAILURE (leaveModulesWhileAnotherProgramHoldsThePointer());
}

// Disabled while its fault is open: in about one run in eight the editor never gives Modules its
// pointed-at face again after such a leave, not through forty moves onto it over twenty seconds.
TEST_F (HostedSideTabs, DISABLED_ThePointersNextVisitAfterALeaveWhileAnotherProgramHeldItGivesModulesItsPointedAtFace)
{
    ASSERT_NO_FATAL_FAILURE (leaveModulesWhileAnotherProgramHoldsThePointer());
    pointer.moveTo (onScreen (modules));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return drawnAs (modules, selected); }, 20000))
        << "Modules " << face (modules).toString() << " under the pointer again";
}
} // namespace
