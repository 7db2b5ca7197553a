/*
 * Drives the built plug-ins block by block through processBlock and compares the audio and MIDI
 * that come back with the input, or with reference converters run beside them. A test loads a
 * bundle at a host rate and block size, usually restores a patch, processes blocks and then reads
 * what the Java panel recorded. The patch works at 48 kHz: at that host rate samples must pass
 * through unchanged, while at other rates converters run on the way in and out. Converter state
 * and the fraction of a sample left over from a block carry on to the next, so a reference must
 * see the same blocks in the same order. The panel's records are system properties shared by the
 * whole process and can outlive an instance.
 */
#include "core/MirlResamplerHQ.h"
#include "core/PluginProcessor.h"
#include "jvm/support/HostedJavaVm.h"
#include "jvm/support/HostedPluginTest.h"
#include "jvm/support/IoPanelPatchState.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

// The built plug-ins, loaded through JUCE's own VST3 hosting with a real Java runtime: a host
// state patches the stand-in I/O panel's jacks with cables, and the panel publishes what reached
// it as system properties of the virtual machine.

namespace
{
using namespace hosted_jvm;

// A test calls load() before the helpers here, because both patch() and process() work on the
// instance it creates.
class PluginAudioPathTest : public HostedPluginTest
{
protected:
    /** Hands the plug-in, as a host would, a state whose patch cables I/O panel jacks together
        (pairs of names, first sub-jack each), and waits until the patch is loaded. */
    void patch (std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        const auto bytes = ioPanelPatchState (pairs);

        // The hosting wrapper carries the component's state as base64 in its own XML.
        juce::XmlElement wrapper ("VST3PluginState");
        wrapper.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (wrapper, state);
        // The property outlives earlier instances of this process: only what this load records counts.
        clearJavaProperty ("zephrin.iopanel.transport");
        instance->setStateInformation (state.getData(), (int) state.getSize());

        // The panel appends transport calls to one property, separated by semicolons, so the end
        // of the string is the latest call. Mixing is resumed when the patch is in place; a test
        // that processed earlier could run blocks without its cables. The wait pumps messages so
        // that work queued on the message thread can run.
        ASSERT_TRUE (pumpMessagesUntil ([] { return javaProperty ("zephrin.iopanel.transport").endsWith ("PauseMixing false"); }))
            << javaProperty ("zephrin.iopanel.transport");
    }

    // Both buffers are used in place: they hold the host's input before the call and the plug-in's
    // output after it. A test that needs its input later must copy it first.
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        instance->processBlock (buffer, midi);
    }
};

// Writes a sine with a peak of 0.5. The phase is a running sample count that the caller keeps, so
// the next block continues the wave without a jump.
void fillSine (juce::AudioBuffer<float>& buffer, int channel, double frequency, double rate, int& phase)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
        buffer.setSample (channel, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * phase / rate)));
}

using Set = juce::AudioChannelSet;

// A set's place in its list is the number of the bus, so a bus that is switched off has to be
// passed as disabled() and not left out.
juce::AudioProcessor::BusesLayout busesOf (std::vector<Set> inputs, std::vector<Set> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (auto& set : inputs)  layout.inputBuses.add (set);
    for (auto& set : outputs) layout.outputBuses.add (set);
    return layout;
}

/** A host transport that tests set as they like. */
struct TestPlayHead : public juce::AudioPlayHead
{
    // Returns a copy of the current values, so a change to info between two blocks is seen from
    // the next query on.
    juce::Optional<PositionInfo> getPosition() const override  { return info; }
    PositionInfo info;
};
}

TEST_F (PluginAudioPathTest, At48kHzInputOneComesOutOfOutputOneSampleExact)
{
    load (ZEPHRIN_INSTRUMENT_VST3, 48000.0, 512);
    patch ({ { "Input 1L", "Output 1L" }, { "Input 1R", "Output 1R" } });

    int phase = 0, otherPhase = 0;

    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> buffer (8, 512);
        buffer.clear();
        fillSine (buffer, 0, 440.0, 48000.0, phase);
        // Rewinds the count so that channel 1 gets the same stretch of the sine as channel 0. The
        // second fill moves it on again, which leaves one block's advance in total.
        phase -= 512;
        fillSine (buffer, 1, 440.0, 48000.0, phase);
        // Input 2 left carries a tone but has no cable. The silence check below would find it if
        // it leaked, or if it were left in the shared buffer.
        fillSine (buffer, 2, 1000.0, 48000.0, otherPhase);
        juce::AudioBuffer<float> input (buffer);
        juce::MidiBuffer midi;

        process (buffer, midi);

        for (int i = 0; i < 512; ++i)
        {
            ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i)) << "block " << block << " sample " << i;
            ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i)) << "block " << block << " sample " << i;
        }

        for (int channel = 2; channel < 8; ++channel)
            EXPECT_EQ (buffer.getMagnitude (channel, 0, 512), 0.0f) << "unpatched output " << channel;
    }

    // The panel lists the length of every block it mixed. At 48 kHz the host's blocks arrive
    // whole, one for one.
    EXPECT_EQ (javaProperty ("zephrin.iopanel.blocks"), "512,512,512,512");
}

TEST_F (PluginAudioPathTest, AHostStateCablingInputOneToOutputTwoMakesOutputTwoCarryItSampleExact)
{
    load (ZEPHRIN_INSTRUMENT_VST3, 48000.0, 512);
    patch ({ { "Input 1L", "Output 2L" } });

    int phase = 0;

    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> buffer (8, 512);
        buffer.clear();
        fillSine (buffer, 0, 440.0, 48000.0, phase);
        juce::AudioBuffer<float> input (buffer);
        juce::MidiBuffer midi;

        process (buffer, midi);

        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (2, i), input.getSample (0, i)) << "block " << block << " sample " << i;

        // Channel 0 is the important one: it held the input sine before the call, so silence there
        // shows that the plug-in overwrote it.
        for (int channel : { 0, 1, 3, 4, 5, 6, 7 })
            EXPECT_EQ (buffer.getMagnitude (channel, 0, 512), 0.0f) << "unpatched output " << channel;
    }
}

TEST_F (PluginAudioPathTest, At44100HzAModuleSoundIsAddedToTheFirstOutputAfterThePatch)
{
    load (ZEPHRIN_INSTRUMENT_VST3, 44100.0, 512);
    patch ({ { "Input 1L", "Output 1L" } });

    // The property holds two numbers separated by a space, which are handed to the sound's create
    // call as its two long arguments.
    const auto ids = juce::StringArray::fromTokens (javaProperty ("zephrin.iopanel.instance"), " ", "");
    ASSERT_EQ (ids.size(), 2) << "the panel names its instance";
    auto* env = pluginJavaEnv();
    ASSERT_NE (env, nullptr);

    // A sound of the panel's module, made by the test twin's class in the plug-in's own runtime.
    juce::MemoryBlock classBytes;
    ASSERT_TRUE (juce::File (ZEPHRIN_ENGINE_JAVA_DIR).getChildFile ("module-classes/widgettest/SoundTwin.class").loadFileAsData (classBytes));
    auto loaderClass = env->FindClass ("java/lang/ClassLoader");
    auto systemLoader = env->CallStaticObjectMethod (loaderClass, env->GetStaticMethodID (loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;"));
    // Defines the class straight from its bytes under the system class loader, so it does not have
    // to be on the runtime's class path.
    auto twinClass = env->DefineClass ("widgettest/SoundTwin", systemLoader, static_cast<const jbyte*> (classBytes.getData()), (jsize) classBytes.getSize());
    ASSERT_NE (twinClass, nullptr);
    auto twin = env->NewObject (twinClass, env->GetMethodID (twinClass, "<init>", "()V"));
    ASSERT_NE (twin, nullptr);

    const auto soundId = env->CallLongMethod (twin, env->GetMethodID (twinClass, "create", "(JJ)J"), (jlong) ids[0].getLargeIntValue(), (jlong) ids[1].getLargeIntValue());
    ASSERT_NE (soundId, 0);

    // A fifth of a second at 48000 Hz: 0.25 on the left, -0.125 on the right.
    juce::AudioBuffer<float> data (2, 9600);
    juce::FloatVectorOperations::fill (data.getWritePointer (0), 0.25f, 9600);
    juce::FloatVectorOperations::fill (data.getWritePointer (1), -0.125f, 9600);
    const auto wav = home().getChildFile ("sound.wav");
    {
        // The inner scope matters: destroying the writer completes the WAV header and closes the
        // file before Java opens it by its path.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), 48000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (data, 0, 9600);
    }

    auto path = env->NewStringUTF (wav.getFullPathName().toRawUTF8());
    ASSERT_TRUE (env->CallBooleanMethod (twin, env->GetMethodID (twinClass, "LoadFromFile", "(Ljava/lang/String;)Z"), path));
    env->CallVoidMethod (twin, env->GetMethodID (twinClass, "Play", "(Z)V"), JNI_FALSE);
    const auto stops = env->GetFieldID (twinClass, "stops", "I");
    EXPECT_EQ (env->GetIntField (twin, env->GetFieldID (twinClass, "playbacks", "I")), 1);

    // Input 1 left goes through the patch; the sound is added after it, on outputs 1 left and right.
    bool heard = false;
    int blocksAfterEnd = -1;

    // 9600 samples at 48 kHz last 0.2 s, which is 8820 samples or about 17.2 blocks at 44.1 kHz.
    // Sixty blocks leave room for a delayed start, and the loop ends early four blocks after the
    // sound has gone.
    for (int block = 0; block < 60 && blocksAfterEnd < 4; ++block)
    {
        juce::AudioBuffer<float> buffer (8, 512);
        buffer.clear();
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.1f, 512);
        juce::MidiBuffer midi;
        process (buffer, midi);

        const float left = buffer.getSample (0, 256), right = buffer.getSample (1, 256);

        // The patch gives 0.1 on the left and nothing on the right, so with the sound added the
        // outputs are 0.1 + 0.25 = 0.35 and -0.125. The first four blocks are not judged, and the
        // tolerance leaves room for the rate conversion.
        if (block >= 4 && std::abs (left - 0.35f) < 0.01f && std::abs (right + 0.125f) < 0.01f)
            heard = true;

        // The end counts only after the sound has been heard; otherwise the blocks before its
        // start, which have the same levels, would pass for it. The count starts at 0 and then
        // grows by one per block.
        if (heard && blocksAfterEnd < 0 && std::abs (left - 0.1f) < 0.01f && std::abs (right) < 0.01f)
            blocksAfterEnd = 0;
        else if (blocksAfterEnd >= 0)
            ++blocksAfterEnd;

        for (int channel = 2; channel < 8; ++channel)
            ASSERT_EQ (buffer.getMagnitude (channel, 0, 512), 0.0f) << "output " << channel << ", block " << block;

        // Gives the message loop a turn between blocks, since this test occupies the thread that
        // would otherwise run it.
        pumpMessages (1);
    }

    EXPECT_TRUE (heard) << "the sound over the patch's output";
    EXPECT_GE (blocksAfterEnd, 0) << "the sound ends";
    // The stop may reach Java after the last block, so it is awaited by pumping messages instead
    // of being read at once.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return env->GetIntField (twin, stops) > 0; }, 60000));
    EXPECT_EQ (env->GetIntField (twin, stops), 1) << "the end reaches Java once";
}

TEST_F (PluginAudioPathTest, OtherHostRatesGoThroughTheConvertersWithTheirBlockLengths)
{
    struct Case { double rate; const char* lengths; };

    // 512 samples at 44.1 kHz are 557.28 at 48 kHz, so blocks of 557 and 558 alternate to keep the
    // running total rounded up. After eight blocks the exact total is 4458.23 and the listed
    // lengths add up to 4459.
    for (auto c : { Case { 44100.0, "558,557,557,558,557,557,557,558" } })
    {
        load (ZEPHRIN_INSTRUMENT_VST3, c.rate, 512);
        patch ({ { "Input 1L", "Output 1L" } });

        int phase = 0;
        float peak = 0.0f;

        for (int block = 0; block < 40; ++block)
        {
            juce::AudioBuffer<float> buffer (8, 512);
            buffer.clear();
            fillSine (buffer, 0, 440.0, c.rate, phase);
            juce::MidiBuffer midi;
            process (buffer, midi);

            // Only the second half of the blocks is measured, which keeps the converters' start
            // out of the peak.
            if (block >= 20)
                peak = juce::jmax (peak, buffer.getMagnitude (0, 0, 512));

            for (int channel = 2; channel < 8; ++channel)
                EXPECT_LT (buffer.getMagnitude (channel, 0, 512), 1.0e-6f) << "unpatched output " << channel;
        }

        EXPECT_NEAR (peak, 0.5f, 0.02f) << "a 440 Hz sine keeps its level through both converters";
        EXPECT_TRUE (javaProperty ("zephrin.iopanel.blocks").startsWith (c.lengths)) << javaProperty ("zephrin.iopanel.blocks");
    }
}

// The converters run in vector lanes; what leaves the plug-in must be what twelve converters of
// one channel each give for the same blocks, bit for bit, at every rate and block pattern.
TEST_F (PluginAudioPathTest, AtOtherRatesTheOutputsAreThoseOfTwelvePerChannelConverters)
{
    struct Case { double rate; int blockLength; };
    // No block has zero samples here, so zero can mark the cases that draw a new length from 1 to
    // 1024 for every block.
    constexpr int variableBlocks = 0;
    constexpr int maxBlock = 1024;

    // The rates lie on both sides of 48 kHz, so the input converters have to raise the rate in
    // some cases and lower it in others. At 192 kHz a block of 64 shrinks to 16 internal samples.
    for (auto c : { Case { 44100.0, 256 }, Case { 44100.0, variableBlocks }, Case { 22050.0, 512 },
                    Case { 88200.0, variableBlocks }, Case { 192000.0, 64 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + (c.blockLength == variableBlocks ? juce::String ("variable blocks")
                                                                                         : "blocks of " + juce::String (c.blockLength)));
        // Announces the largest length a variable case can draw, since a host must not send blocks
        // longer than the size it prepared the plug-in for.
        load (ZEPHRIN_INSTRUMENT_VST3, c.rate, maxBlock);
        // Input 1L to Output 1L, Input 1R to Output 2R, Input 2L to Output 4L.
        patch ({ { "Input 1L", "Output 1L" }, { "Input 1R", "Output 2R" }, { "Input 2L", "Output 4L" } });
        // The index is a host output channel and the value the host input channel cabled to it,
        // with -1 for none. Entry 3 is 1 because Output 2R takes Input 1R, and entry 6 is 2
        // because Output 4L takes Input 2L.
        const std::array<int, 8> sourceOf { 0, -1, -1, 1, -1, -1, 2, -1 };

        std::array<MirlResamplerHQ, 12> converters;

        // Converters 0 to 3 take the inputs to 48 kHz and 4 to 11 bring the outputs back. The
        // ratio is source rate over target rate, 0.91875 on the way in from 44.1 kHz. They are
        // reset once per case, not per block, because they carry history across blocks just as the
        // plug-in's do.
        for (int k = 0; k < 12; ++k)
            converters[(size_t) k].Reset (k < 4 ? c.rate / 48000.0 : 48000.0 / c.rate);

        // The fixed seed gives the same noise and block lengths on each run of a build, so a
        // failing block and sample can be found again.
        std::mt19937 random (11);
        std::uniform_real_distribution<float> level (-1.0f, 1.0f);
        std::uniform_int_distribution<int> variableLength (1, maxBlock);
        double carry = 0.0;

        for (int block = 0; block < 200; ++block)
        {
            const int numSamples = c.blockLength == variableBlocks ? variableLength (random) : c.blockLength;
            // Uses the processor's own length calculation with a separate carry, so the reference
            // splits the stream into the same internal blocks as the plug-in.
            const int count48 = ZephrinPluginAudioProcessor::internalBlockLength (numSamples, 48000.0 / c.rate, carry);

            juce::AudioBuffer<float> buffer (8, numSamples);
            buffer.clear();

            for (int channel = 0; channel < 4; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    buffer.setSample (channel, i, level (random));

            juce::AudioBuffer<float> in48 (4, count48), out48 (8, count48), expected (8, numSamples);
            // A new AudioBuffer is not zeroed. Outputs without a cable are never copied into, so
            // they need this silence; the other two buffers are filled completely by the
            // converters.
            out48.clear();

            // The reference has to read the host's input now, because process() below overwrites
            // the buffer.
            for (int k = 0; k < 4; ++k)
                converters[(size_t) k].Resample (buffer.getReadPointer (k), numSamples, in48.getWritePointer (k), count48);

            for (int k = 0; k < 8; ++k)
            {
                if (sourceOf[(size_t) k] >= 0)
                    out48.copyFrom (k, 0, in48, sourceOf[(size_t) k], 0, count48);

                // Runs for outputs without a cable as well: their expected samples are what a
                // converter makes of silence, and nothing else fills those channels.
                converters[4 + (size_t) k].Resample (out48.getReadPointer (k), count48, expected.getWritePointer (k), numSamples);
            }

            juce::MidiBuffer midi;
            process (buffer, midi);

            // ASSERT_EQ compares the floats exactly, with no tolerance, and stops at the first
            // sample that differs.
            for (int channel = 0; channel < 8; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    ASSERT_EQ (buffer.getSample (channel, i), expected.getSample (channel, i))
                        << "block " << block << ", output " << channel << ", sample " << i;
        }
    }
}

TEST_F (PluginAudioPathTest, At96kHzEveryInternalBlockIsHalfTheHostBlock)
{
    // Needs no patch: the panel records the length of its blocks even with no cable in place. The
    // ratio is exactly one half, so no fraction is carried and all lengths are equal.
    load (ZEPHRIN_INSTRUMENT_VST3, 96000.0, 512);

    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> buffer (8, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        process (buffer, midi);
    }

    EXPECT_EQ (javaProperty ("zephrin.iopanel.blocks"), "256,256,256,256");
}

TEST_F (PluginAudioPathTest, MidiReachesJavaAsFourIntegersAndTheEchoReturnsWithinTheBlock)
{
    load (ZEPHRIN_EFFECT_VST3, 48000.0, 512);
    patch ({ { "MIDI In", "MIDI Out" } });

    juce::AudioBuffer<float> buffer (8, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    // A system exclusive message does not fit the three-byte form passed to Java. It lies between
    // the two notes, so the expected lists show that it is dropped on the way in and is not
    // returned to the host either.
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x01, 0xf7 };
    midi.addEvent (sysex, 4, 20);
    midi.addEvent (juce::MidiMessage::noteOff (2, 61), 500);

    process (buffer, midi);

    // Each entry is status, two data bytes and sample position. Note on for channel 1 is 0x90 =
    // 144, and note off for channel 2 is 0x81 = 129 with velocity 0.
    EXPECT_EQ (javaProperty ("zephrin.iopanel.midi"), "144 60 100 10;129 61 0 500");

    std::vector<std::pair<int, juce::String>> returned;
    for (const auto event : midi)
        returned.emplace_back (event.samplePosition, juce::String::toHexString (event.data, event.numBytes));

    // The same events as the host gets them back, with the bytes in hex: 60 is 3c and 100 is 64.
    // The positions are unchanged because the host runs at 48 kHz.
    const std::vector<std::pair<int, juce::String>> expected { { 10, "90 3c 64" }, { 500, "81 3d 00" } };
    EXPECT_EQ (returned, expected);
}

namespace
{
/** A host's block through a MIDI In to MIDI Out patch: a note, a program change and the note's
    end, and what came back. */
std::vector<std::pair<int, juce::String>> noteAndProgramChangeThrough (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (8, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    // A program change has a single data byte, unlike the notes around it, so it also tests that
    // the message keeps its own length.
    midi.addEvent (juce::MidiMessage::programChange (1, 5), 20);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 500);
    instance.processBlock (buffer, midi);

    std::vector<std::pair<int, juce::String>> returned;

    for (const auto event : midi)
        returned.emplace_back (event.samplePosition, juce::String::toHexString (event.data, event.numBytes));

    return returned;
}

/** The plug-in's settings, written before it is loaded, with program changes that change presets or not. */
void writeProgramChangeSetting (const juce::File& home, bool changesPresets)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const auto file = home.getChildFile (".config/Zephrin/Settings/Zephrin Zaviviv.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    juce::PropertiesFile settings (file, options);
    settings.setValue ("bProgramChangesChangePresets", changesPresets);
    // Saves explicitly so that the file is complete before the plug-in is loaded, and so that a
    // failed write is reported here.
    ASSERT_TRUE (settings.save());
}
}

// A program change that changes presets is the main interface's: it neither reaches the patch
// nor leaves by the host's MIDI output; without that setting it is the patch's like any message.
TEST_F (PluginAudioPathTest, AProgramChangeThatChangesPresetsStaysOutOfThePatchAndTheHostsMidiOutput)
{
    // The helper's assertions leave only the helper. Without this wrapper a failed write would let
    // the test run on with whatever setting the plug-in falls back to.
    ASSERT_NO_FATAL_FAILURE (writeProgramChangeSetting (home(), true));
    load (ZEPHRIN_EFFECT_VST3, 48000.0, 512);
    patch ({ { "MIDI In", "MIDI Out" } });

    const auto returned = noteAndProgramChangeThrough (*instance);

    // Passed on, the program change would stand between the notes as "192 5 0 20".
    EXPECT_EQ (javaProperty ("zephrin.iopanel.midi"), "144 60 100 10;128 60 0 500");
    const std::vector<std::pair<int, juce::String>> expected { { 10, "90 3c 64" }, { 500, "80 3c 00" } };
    EXPECT_EQ (returned, expected);
}

TEST_F (PluginAudioPathTest, WithPresetsDeafToProgramChangesAProgramChangeGoesThroughThePatch)
{
    ASSERT_NO_FATAL_FAILURE (writeProgramChangeSetting (home(), false));
    load (ZEPHRIN_EFFECT_VST3, 48000.0, 512);
    patch ({ { "MIDI In", "MIDI Out" } });

    const auto returned = noteAndProgramChangeThrough (*instance);

    // Java gets the missing second data byte as 0, giving "192 5 0 20", while the host gets back
    // the two bytes "c0 05" without that filler.
    EXPECT_EQ (javaProperty ("zephrin.iopanel.midi"), "144 60 100 10;192 5 0 20;128 60 0 500");
    const std::vector<std::pair<int, juce::String>> expected { { 10, "90 3c 64" }, { 20, "c0 05" }, { 500, "80 3c 00" } };
    EXPECT_EQ (returned, expected);
}

TEST_F (PluginAudioPathTest, MidiAtOtherRatesMovesToTheInternalPositionsAndBack)
{
    load (ZEPHRIN_EFFECT_VST3, 44100.0, 512);
    patch ({ { "MIDI In", "MIDI Out" } });

    juce::AudioBuffer<float> buffer (8, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    // Uses the last position of the block, where a wrong conversion would most easily fall outside
    // it. 511 x 48000 / 44100 is 556.19, cut to 556, which is still inside the internal block of
    // 558 samples.
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 511);

    process (buffer, midi);

    EXPECT_EQ (javaProperty ("zephrin.iopanel.midi"), "144 64 90 556");
    ASSERT_EQ (midi.getNumEvents(), 1);
    // Both conversions cut off the fraction, so the round trip may move an event one sample
    // earlier, as here from 511 to 510.
    EXPECT_EQ ((*midi.begin()).samplePosition, 510) << "556 at 48 kHz is 510.8 at the host rate";
}

TEST_F (PluginAudioPathTest, TransportReachesTheIOPanelOnChange)
{
    // No patch is restored in this test, because loading a state adds transport calls of its own
    // to the property compared below.
    load (ZEPHRIN_INSTRUMENT_VST3, 48000.0, 256);

    TestPlayHead head;
    instance->setPlayHead (&head);

    auto run = [this] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            juce::AudioBuffer<float> buffer (8, 256);
            buffer.clear();
            juce::MidiBuffer midi;
            process (buffer, midi);
        }
    };

    head.info.setBpm (120.0);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    run (2);
    EXPECT_EQ (javaProperty ("zephrin.iopanel.transport"), "") << "120 and 4/4 from the start send nothing";

    // The tempo is held between 1 and 450: 500 arrives as 450.0 and 0.5 as 1.0. Two blocks run at
    // 500 but only one call is expected, since the tempo changed once.
    head.info.setBpm (500.0);
    run (2);
    head.info.setBpm (0.5);
    run (1);
    // All these values change before a single block, so the expected string also fixes the order
    // of the calls within it: playing first, then tempo, then time signature.
    head.info.setBpm (120.0);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
    head.info.setIsPlaying (true);
    // The bar began at quarter 4 and has three quarters, so the next one begins at 7. That is two
    // quarters from position 5, or 1 s at 120, which makes 48000 samples.
    head.info.setPpqPosition (5.0);
    head.info.setPpqPositionOfLastBarStart (4.0);
    head.info.setTimeInSeconds (2.5);
    head.info.setTimeInSamples (120000);
    run (1);
    head.info.setIsPlaying (false);
    run (1);
    head.info.setBpm (std::numeric_limits<double>::quiet_NaN());
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 0, 0 });
    run (3);

    EXPECT_EQ (javaProperty ("zephrin.iopanel.transport"),
               "SetTempo 450.0;SetTempo 1.0;SetPlaying true 48000;SetTempo 120.0;SetTimeSignature 3 4;SetPlaying false 0")
        << "play starts a beat into a 3/4 bar at 120: the next bar line is 48000 samples away; "
           "a tempo that is no number and a zero signature send nothing";
    // Time in seconds, then the position in quarters. Stopping does not reset them, because the
    // play head goes on reporting the same values.
    EXPECT_EQ (javaProperty ("zephrin.iopanel.position"), "2.5 5.0");

    // The play head is a local variable and is destroyed before the fixture's instance, so the
    // instance must give up its pointer first.
    instance->setPlayHead (nullptr);
}

namespace
{
/** A bus layout set through the host, a patch from one I/O panel jack to another, and the host
    channels where the signal goes in and must come out, alone. */
struct LayoutRoute
{
    const char* bundle;
    juce::AudioProcessor::BusesLayout layout;
    const char* from;
    const char* to;
    int hostInput;
    int hostOutput;
    // Rows that leave out the rate run at 48 kHz, where the output is compared with the input
    // itself.
    double rate = 48000.0;
};
}

class PluginLayoutTest : public PluginAudioPathTest
{
protected:
    /** Sends a sine at -18 dBFS into the route's host input: the route's host output must carry
        it, at 48 kHz sample for sample, at other rates as the input and output converters give
        it, and every other host output must stay silent. */
    void route (const LayoutRoute& r)
    {
        constexpr int blockSize = 512;
        load (r.bundle, r.rate, blockSize, &r.layout);

        // Everything below uses the instance, so without one the route ends here and does not
        // dereference null.
        if (instance == nullptr)
            return;

        patch ({ { r.from, r.to } });
        // A block the plug-in left alone would still hold the input: the panel must see each one.
        clearJavaProperty ("zephrin.iopanel.blocks");

        // The host passes one buffer for both directions, so it needs the larger of the two
        // channel counts: four for two stereo inputs with a single mono output.
        const int numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        ASSERT_GT (numChannels, juce::jmax (r.hostInput, r.hostOutput));

        // What the block code does to one channel away from 48 kHz: into the internal rate and back.
        MirlResamplerHQ into, back;
        into.Reset (r.rate / 48000.0);
        back.Reset (48000.0 / r.rate);
        double carry = 0.0;

        // -18 dB is a factor of about 0.126.
        const float level = juce::Decibels::decibelsToGain (-18.0f);
        int phase = 0;
        float lastPeak = 0.0f;

        for (int block = 0; block < 4; ++block)
        {
            juce::AudioBuffer<float> buffer (numChannels, blockSize);
            buffer.clear();

            for (int i = 0; i < blockSize; ++i, ++phase)
                buffer.setSample (r.hostInput, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * phase / r.rate));

            // The expectation starts as a copy of the input, which is already the answer at 48
            // kHz. At other rates the reference converters overwrite it.
            juce::AudioBuffer<float> expected (1, blockSize);
            expected.copyFrom (0, 0, buffer, r.hostInput, 0, blockSize);

            if (r.rate != 48000.0)
            {
                // The carry and both converters live outside the block loop. Starting them afresh
                // for each block would make the reference differ from the plug-in after the first.
                const int count48 = ZephrinPluginAudioProcessor::internalBlockLength (blockSize, 48000.0 / r.rate, carry);
                juce::AudioBuffer<float> at48 (1, count48);
                into.Resample (buffer.getReadPointer (r.hostInput), blockSize, at48.getWritePointer (0), count48);
                back.Resample (at48.getReadPointer (0), count48, expected.getWritePointer (0), blockSize);
            }

            juce::MidiBuffer midi;
            process (buffer, midi);

            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (r.hostOutput, i), expected.getSample (0, i)) << "block " << block << " sample " << i;

            // Stops at the output channels: in a layout with more inputs than outputs the buffer
            // has further channels that are no output at all.
            for (int channel = 0; channel < instance->getTotalNumOutputChannels(); ++channel)
                if (channel != r.hostOutput)
                    EXPECT_EQ (buffer.getMagnitude (channel, 0, blockSize), 0.0f) << "host output channel " << channel;

            // A block of 512 samples holds about 4.7 periods of the sine at 48 kHz, enough for its
            // peak to show the level.
            lastPeak = buffer.getMagnitude (r.hostOutput, 0, blockSize);
        }

        // Counts the entries and not their lengths, which depend on the host rate: one entry per
        // processed block.
        EXPECT_EQ (juce::StringArray::fromTokens (javaProperty ("zephrin.iopanel.blocks"), ",", {}).size(), 4)
            << "blocks the I/O panel mixed: " << javaProperty ("zephrin.iopanel.blocks");
        EXPECT_NEAR (juce::Decibels::gainToDecibels (lastPeak), -18.0f, 0.1f) << "the output's level";
    }
};

// A pass-through patch from the host's state on stereo and mono tracks. A mono input feeds the
// patch's Input 1L; a mono output is its Output 1L.
TEST_F (PluginLayoutTest, APassThroughPatchTheHostRestoresIsHeardOnStereoAndMonoTracks)
{
    struct Track { const char* what; LayoutRoute route; };

    const auto monoBuses = busesOf ({ Set::mono(), Set::disabled() }, { Set::mono(), Set::disabled(), Set::disabled(), Set::disabled() });
    const auto stereoBuses = busesOf ({ Set::stereo(), Set::stereo() }, std::vector<Set> (4, Set::stereo()));
    const auto monoOutput = busesOf ({ Set::stereo(), Set::stereo() }, { Set::mono(), Set::disabled(), Set::disabled(), Set::disabled() });

    // The last two channel numbers of a row are host input and host output. Where they are 1 and
    // 0, the right input is cabled to Output 1L and must come out of the only output channel.
    const Track tracks[] =
    {
        { "effect, stereo track",                    { ZEPHRIN_EFFECT_VST3, stereoBuses, "Input 1L", "Output 1L", 0, 0 } },
        { "effect, mono track",                      { ZEPHRIN_EFFECT_VST3, monoBuses, "Input 1L", "Output 1L", 0, 0 } },
        { "effect, mono track at 44.1 kHz",          { ZEPHRIN_EFFECT_VST3, monoBuses, "Input 1L", "Output 1L", 0, 0, 44100.0 } },
        { "instrument, stereo track",                { ZEPHRIN_INSTRUMENT_VST3, stereoBuses, "Input 1L", "Output 1L", 0, 0 } },
        { "instrument, mono track",                  { ZEPHRIN_INSTRUMENT_VST3, monoBuses, "Input 1L", "Output 1L", 0, 0 } },
        { "instrument, mono track at 44.1 kHz",      { ZEPHRIN_INSTRUMENT_VST3, monoBuses, "Input 1L", "Output 1L", 0, 0, 44100.0 } },
        { "instrument, stereo inputs, mono output",  { ZEPHRIN_INSTRUMENT_VST3, monoOutput, "Input 1L", "Output 1L", 0, 0 } },
        { "instrument, mono output of input 1R",     { ZEPHRIN_INSTRUMENT_VST3, monoOutput, "Input 1R", "Output 1L", 1, 0 } },
    };

    for (const auto& track : tracks)
    {
        // Adds the row's description to a failure message, since every row runs through the same
        // assertions in route().
        SCOPED_TRACE (track.what);
        route (track.route);
    }
}

// With all buses in stereo Output 3L would be host channel 4. The mono first output moves it down
// to 3, so a fixed channel table would fail here.
TEST_F (PluginLayoutTest, MonoMainBusesShiftTheAuxiliaryOutputsAndOutputThreeFindsItsChannel)
{
    // Host outputs: 0 output 1, 1-2 output 2, 3-4 output 3, 5-6 output 4.
    route ({ ZEPHRIN_EFFECT_VST3,
             busesOf ({ Set::mono(), Set::stereo() }, { Set::mono(), Set::stereo(), Set::stereo(), Set::stereo() }),
             "Input 1L", "Output 3L", 0, 3 });
}

// Output 4R would be host channel 7 with all buses in stereo and becomes 6 behind the mono second
// output. The inputs stay in stereo, so Input 2R keeps host channel 3.
TEST_F (PluginLayoutTest, AMonoSecondOutputShiftsOutputFourRight)
{
    // Host inputs: 0-1 input 1, 2-3 input 2; outputs: 0-1 output 1, 2 output 2, 3-4 output 3, 5-6 output 4.
    route ({ ZEPHRIN_INSTRUMENT_VST3,
             busesOf ({ Set::stereo(), Set::stereo() }, { Set::stereo(), Set::mono(), Set::stereo(), Set::stereo() }),
             "Input 2R", "Output 4R", 3, 6 });
}
