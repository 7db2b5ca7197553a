#include "jvm/support/PatchTest.h"

#include "performance/ControlMappingManager.h"
#include "support/MessageLoop.h"
#include "widgets/ZephrinKnob.h"

#include <gtest/gtest.h>

#include <thread>

// A host parameter bound to a module's knob: the host's automation moves the knob, and the
// module's code hears the value on the audio thread, as its sound depends on it.

namespace
{
class HostParameter : public PatchTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        // Made once the message loop exists: its timer would otherwise start none of the process's.
        host = std::make_unique<juce::AudioProcessorGraph>();
        rack->controlMappingManager->processor = host.get();
    }

    void TearDown() override
    {
        // The manager keeps the parameters it made: this processor never adopted them.
        if (rack != nullptr)
            rack->controlMappingManager->processor = nullptr;

        PatchTest::TearDown();
        host.reset();
    }

    std::unique_ptr<juce::AudioProcessorGraph> host;
};
}

TEST_F (HostParameter, AutomationMovesTheBoundKnobAndTheModulesValueFromTheAudioThread)
{
    auto* module = load ("ControlModule");
    ASSERT_NE (module, nullptr);
    auto* cutoff = dynamic_cast<ZephrinKnob*> (module->GetZephrinComponentByName ("cutoff"));
    ASSERT_NE (cutoff, nullptr);
    auto& mappings = *rack->controlMappingManager;
    mappings.HandleMenuSelection (cutoff, 5 + 1);
    ASSERT_EQ (mappings.autoParameters[5]->boundControl.get(), cutoff);
    takeModuleLog (module);

    mappings.autoParameters[5]->setValue (0.75f);
    std::thread audio ([&mappings] { mappings.UpdateAutoParameters(); });
    audio.join();

    EXPECT_EQ (takeModuleLog (module), "cutoff 7.5") << "the module's code hears it at once";
    EXPECT_TRUE (pumpMessagesUntil ([cutoff] { return cutoff->getValue() == 7.5; })) << cutoff->getValue();
    EXPECT_EQ (takeModuleLog (module), "") << "showing the value does not tell the module again";
}
