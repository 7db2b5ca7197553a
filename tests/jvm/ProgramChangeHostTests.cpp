#include "jvm/support/HostedPluginTest.h"
#include "presets/PresetDB.h"
#include "support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

// MIDI program changes from a host, through the built plug-in in JUCE's own VST3 hosting with a
// real Java runtime: the preset at the program's row of the browser's list is loaded, and of
// several in one block only the last counts.

namespace
{
class ProgramChangeHost : public HostedPluginTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (HostedPluginTest::SetUp());

        // Eight presets in the user preset folder the plug-in scans at its start.
        for (int i = 1; i <= 8; ++i)
            writePreset ("P" + juce::String (i));

        load (ZEPHRIN_INSTRUMENT_VST3, 48000.0, 512);
    }

    static void writePreset (const juce::String& name)
    {
        juce::ValueTree tree ("main");
        tree.setProperty ("preset_File_Version", 1, nullptr);
        tree.setProperty ("presetName", name, nullptr);
        tree.setProperty ("presetType", 2, nullptr);
        tree.appendChild (juce::ValueTree ("cabinets"), nullptr);

        const auto file = PresetDB::GetDefaultPresetFolder().getChildFile ("User Presets").getChildFile ("Bass")
                              .getChildFile (name + ".zephrinpreset");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        juce::MemoryOutputStream bytes;
        tree.writeToStream (bytes);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));
    }

    /** One block carrying program changes to those programs, at its first samples. */
    void sendPrograms (std::initializer_list<int> programs)
    {
        juce::AudioBuffer<float> buffer (8, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        int position = 0;

        for (int program : programs)
            midi.addEvent (juce::MidiMessage::programChange (1, program), position++);

        instance->processBlock (buffer, midi);
    }

    /** The name of the loaded preset, as the host state the plug-in gives holds it. */
    juce::String loadedName()
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);

        auto wrapper = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

        if (wrapper == nullptr || wrapper->getChildByName ("IComponent") == nullptr)
            return {};

        juce::MemoryBlock bytes;
        bytes.fromBase64Encoding (wrapper->getChildByName ("IComponent")->getAllSubText());
        const auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
        return tree.getChildWithName ("presetInfo")["displayName"].toString();
    }

    /** Sends the programs, block after block, until the named preset is loaded: the plug-in's
        preset scan finishes some time after its start, and program changes before that find an
        empty list. */
    bool programsLoad (std::initializer_list<int> programs, const juce::String& expected)
    {
        return pumpMessagesUntil ([&]
        {
            if (loadedName() == expected)
                return true;

            sendPrograms (programs);
            pumpMessages (50);
            return loadedName() == expected;
        }, 120000);
    }
};
}

TEST_F (ProgramChangeHost, ProgramTenOfEightPresetsLoadsTheThirdAndOfABlockOnlyTheLastCounts)
{
    ASSERT_TRUE (programsLoad ({ 10 }, "P3")) << loadedName();

    sendPrograms ({ 1, 3, 6 });
    EXPECT_TRUE (pumpMessagesUntil ([this] { return loadedName() == "P7"; }, 30000)) << loadedName();
    pumpMessages (300);
    EXPECT_EQ (loadedName(), "P7") << "the earlier ones of the block are not loaded after it";

    sendPrograms ({ 127 });
    EXPECT_TRUE (pumpMessagesUntil ([this] { return loadedName() == "P8"; }, 30000)) << loadedName();
}

TEST_F (ProgramChangeHost, AThousandProgramChangesInASecondEndOnTheLast)
{
    // The eighth row loads only once the scan has listed all eight: the rows the burst lands on
    // are then fixed.
    ASSERT_TRUE (programsLoad ({ 7 }, "P8")) << loadedName();
    ASSERT_TRUE (programsLoad ({ 0 }, "P1")) << loadedName();

    // Twenty blocks of fifty, the last of them program 4.
    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> buffer (8, 512);
        buffer.clear();
        juce::MidiBuffer midi;

        for (int i = 0; i < 50; ++i)
            midi.addEvent (juce::MidiMessage::programChange (1, block == 19 && i == 49 ? 4 : (block * 50 + i) % 128), i);

        instance->processBlock (buffer, midi);
    }

    EXPECT_TRUE (pumpMessagesUntil ([this] { return loadedName() == "P5"; }, 30000)) << loadedName();
}
