#include "jvm/support/PatchTest.h"

#include "interface/ZephrinInterface.h"
#include "presets/PresetManager.h"
#include "support/MessageLoop.h"

// A host state restores the patch: its bytes are outside input, checked before they are read.

namespace
{
class HostState : public PatchTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        presets = std::make_unique<PresetManager> (&objects);
        objects.presetManager = presets.get();
        ui = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
    }

    void TearDown() override
    {
        ui.reset();
        objects.presetManager = nullptr;
        presets.reset();
        PatchTest::TearDown();
    }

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
        presetInfo.appendChild (cables, nullptr);
        juce::ValueTree settings ("cableMgr");
        settings.setProperty ("TransparencyLevel", 7.0, nullptr);
        settings.setProperty ("RandomCableColor", false, nullptr);
        juce::ValueTree root ("state");
        root.appendChild (settings, nullptr);
        root.appendChild (presetInfo, nullptr);

        juce::MemoryOutputStream out;
        root.writeToStream (out);
        return out.getMemoryBlock();
    }

    std::unique_ptr<PresetManager> presets;
    std::unique_ptr<ZephrinInterface> ui;
};

TEST_F (HostState, ADeferredStateRestoresTheCablesAndTheCableValuesOnTheMessageThread)
{
    const auto bytes = stateCabling ("Input 1L", "Output 2L");
    ASSERT_TRUE (ui->LoadPluginState (bytes.getData(), (int) bytes.getSize(), true));
    EXPECT_TRUE (cables->cables.isEmpty()) << "nothing before the message thread runs it";

    ASSERT_TRUE (pumpMessagesUntil ([this] { return cables->cables.size() == 1; }));
    EXPECT_EQ (cables->cables[0]->GetColor(), juce::Colour (0xff00ff00));
    EXPECT_EQ (cables->transparencyLevel, 1.0f) << "clamped";
    EXPECT_FALSE (cables->randomCableColor);
    EXPECT_NE (subJack (io, "Output 2L")->cableId, 0u);
}

TEST_F (HostState, MalformedBytesAreRefusedBeforeTheyAreRead)
{
    auto bytes = stateCabling ("Input 1L", "Output 2L");

    // The root's child count claims far more children than the bytes could hold.
    juce::MemoryOutputStream forged;
    forged.writeString ("state");
    forged.writeCompressedInt (0);
    forged.writeCompressedInt (1000000000);

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "truncated", juce::MemoryBlock (bytes.getData(), bytes.getSize() / 2) },
        { "a forged child count", forged.getMemoryBlock() },
    };

    for (const auto& [description, block] : cases)
    {
        EXPECT_FALSE (ui->LoadPluginState (block.getData(), (int) block.getSize(), false)) << description;
        EXPECT_TRUE (cables->cables.isEmpty()) << description;
    }
}
} // namespace
