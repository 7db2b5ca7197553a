/*
 * These tests load the two built VST3 bundles through JUCE's plug-in hosting and check what a host
 * would see: buses, MIDI, accepted layouts, parameter ids, program lists and the editor. Every
 * test gets its instances from one fixture method, which returns null after recording a failure,
 * so the tests assert on the pointer before using it. Program lists are read from the VST3
 * component itself by a visitor, because they are checked at the level of the Steinberg interface.
 * The fixture also keeps JUCE's GUI and message system alive for as long as a test's instances
 * exist.
 */
#include "support/MessageLoop.h"
#include "support/TestFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

using Set = juce::AudioChannelSet;

namespace
{
/** A minimal host built on JUCE's own VST3 hosting. */
class Vst3HostTest : public TempFoldersTest
{
protected:
    // Scans the bundle, then creates an instance of the first plug-in type found in it, at 48 kHz
    // with blocks of 512 samples. The caller owns the result and must test it for null, since both
    // failure paths only record a failure and let the test run on.
    std::unique_ptr<juce::AudioPluginInstance> load (const char* bundlePath)
    {
        juce::AudioPluginFormatManager formats;
        // The manager takes ownership of the format, so nothing here deletes it. It is the only
        // one added, which is why index 0 below is the VST3 format.
        formats.addFormat (new juce::VST3PluginFormat());

        const auto path = juce::File (bundlePath).getFullPathName();
        juce::OwnedArray<juce::PluginDescription> types;
        formats.getFormat (0)->findAllTypesForFile (types, path);

        // Without this check an empty scan would lead to types[0] being dereferenced as a null
        // pointer.
        if (types.isEmpty())
        {
            ADD_FAILURE() << "no plug-in found in " << path;
            return {};
        }

        juce::String error;
        auto instance = formats.createPluginInstance (*types[0], 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // JUCE's message manager has to exist before a plug-in is created. As a fixture member it is
    // built before the test body runs and destroyed after the body's local instances are gone.
    juce::ScopedJuceInitialiser_GUI gui;
};

/** The program lists that the plug-in's component reports to a host, one line each: the list's
    programs by name, "(no name)" where it gives none. */
juce::StringArray programListsOf (juce::AudioPluginInstance& p)
{
    // JUCE calls back into this visitor with the client type that fits the hosted format. For an
    // instance that is no VST3 client the method is not called and the lines stay empty.
    struct Lists : public juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            using namespace Steinberg;
            Vst::IUnitInfo* units = nullptr;
            auto* component = client.getIComponentPtr();

            // A successful queryInterface adds a reference, which the release at the end gives
            // back. The early return holds no reference, so it needs no release.
            if (component == nullptr || component->queryInterface (Vst::IUnitInfo_iid, (void**) &units) != kResultOk || units == nullptr)
                return;

            for (int32 list = 0; list < units->getProgramListCount(); ++list)
            {
                // A list whose info call fails is skipped and leaves no line, while a list with no
                // programs still adds an empty line.
                Vst::ProgramListInfo info {};

                if (units->getProgramListInfo (list, info) != kResultOk)
                    continue;

                juce::StringArray names;

                for (int32 program = 0; program < info.programCount; ++program)
                {
                    Vst::String128 name {};
                    // The buffer starts zeroed, so a first character of 0 means that no name was
                    // written, even if the call reports success. The cast when the name is added
                    // only changes the pointer type, as both sides use 16-bit characters.
                    const bool named = units->getProgramName (info.id, program, name) == kResultOk && name[0] != 0;
                    names.add (named ? juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)))
                                     : juce::String ("(no name)"));
                }

                lines.add (names.joinIntoString (", "));
            }

            units->release();
        }

        juce::StringArray lines;
    } lists;

    // The visit happens during this call, so the lines are complete when it returns.
    p.getExtensions (lists);
    return lists.lines;
}

// Builds a layout with exactly two input buses and as many output buses as the vector holds. The
// order of adding is the bus index, so outs[0] is the main output.
juce::AudioProcessor::BusesLayout layoutOf (Set in1, Set in2, std::vector<Set> outs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in1);
    layout.inputBuses.add (in2);
    for (auto& s : outs)
        layout.outputBuses.add (s);
    return layout;
}
}

TEST_F (Vst3HostTest, BothBundlesLoadWithTheirNamesBusesAndMidi)
{
    struct Bundle { const char* path; const char* name; };

    for (auto bundle : { Bundle { ZEPHRIN_INSTRUMENT_VST3, "Zephrin Zaviviv" },
                         Bundle { ZEPHRIN_EFFECT_VST3, "Zephrin Zaviviv FX" } })
    {
        auto p = load (bundle.path);
        // A failed ASSERT leaves the whole test, so the effect is not checked when the instrument
        // does not load.
        ASSERT_NE (p, nullptr) << bundle.name;

        EXPECT_EQ (p->getName(), bundle.name);
        EXPECT_TRUE (p->acceptsMidi()) << bundle.name;
        EXPECT_TRUE (p->producesMidi()) << bundle.name;
        EXPECT_EQ (p->getTailLengthSeconds(), 0.0) << bundle.name;
        EXPECT_EQ (p->getLatencySamples(), 0) << bundle.name;
        EXPECT_LE (p->getNumPrograms(), 1) << bundle.name;

        // The bus counts are asserted rather than expected, because the loops below dereference
        // getBus(), which gives null for an index out of range.
        ASSERT_EQ (p->getBusCount (true), 2) << bundle.name;
        ASSERT_EQ (p->getBusCount (false), 4) << bundle.name;

        for (int i = 0; i < 2; ++i)
        {
            // Bus names count from one while the indices count from zero: input bus 0 is "Input 1"
            // and output bus 3 is "Output 4".
            EXPECT_EQ (p->getBus (true, i)->getName(), "Input " + juce::String (i + 1)) << bundle.name;
            EXPECT_EQ (p->getBus (true, i)->getLastEnabledLayout(), Set::stereo()) << bundle.name;
        }

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (p->getBus (false, i)->getName(), "Output " + juce::String (i + 1)) << bundle.name;
            EXPECT_EQ (p->getBus (false, i)->getLastEnabledLayout(), Set::stereo()) << bundle.name;
        }

        // One silent block checks that the bundle can process at all. Preparing has to come first
        // and releasing last, with the same block size of 512 as the buffer.
        p->prepareToPlay (48000.0, 512);
        // The buffer carries input and output in place, so it needs the larger channel count. With
        // every bus enabled, four stereo outputs make 8 channels against 4 for the two stereo
        // inputs.
        juce::AudioBuffer<float> buffer (p->getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        buffer.clear();
        p->processBlock (buffer, midi);
        p->releaseResources();
    }
}

TEST_F (Vst3HostTest, LayoutTableHoldsThroughTheHost)
{
    struct Case { const char* what; const char* path; juce::AudioProcessor::BusesLayout layout; bool accepted; };

    // Four stereo outputs are the base layout. The two variants are copies that change only index
    // 0, the main output.
    const auto stereoOuts = std::vector<Set> (4, Set::stereo());
    auto monoMainOut = stereoOuts;
    monoMainOut[0] = Set::mono();
    auto surroundMainOut = stereoOuts;
    surroundMainOut[0] = Set::create5point1();

    // The rows show where the two bundles differ. The instrument takes a mono main output beside a
    // stereo first input, but the effect with a mono first input is accepted only when its main
    // output is mono too. Mono is fine on a single auxiliary bus, whereas 5.1 or quadraphonic on
    // an output is refused.
    const Case cases[] =
    {
        { "instrument stereo",              ZEPHRIN_INSTRUMENT_VST3, layoutOf (Set::stereo(), Set::stereo(), stereoOuts), true },
        { "instrument mono main out",       ZEPHRIN_INSTRUMENT_VST3, layoutOf (Set::stereo(), Set::stereo(), monoMainOut), true },
        { "instrument 5.1 main out",        ZEPHRIN_INSTRUMENT_VST3, layoutOf (Set::stereo(), Set::stereo(), surroundMainOut), false },
        { "effect stereo in and out",       ZEPHRIN_EFFECT_VST3, layoutOf (Set::stereo(), Set::stereo(), stereoOuts), true },
        { "effect mono in and out",         ZEPHRIN_EFFECT_VST3, layoutOf (Set::mono(), Set::stereo(), monoMainOut), true },
        { "effect mono in, stereo out",     ZEPHRIN_EFFECT_VST3, layoutOf (Set::mono(), Set::stereo(), stereoOuts), false },
        { "instrument mono second output",  ZEPHRIN_INSTRUMENT_VST3, layoutOf (Set::stereo(), Set::stereo(), { Set::stereo(), Set::mono(), Set::stereo(), Set::stereo() }), true },
        { "instrument 5.1 third output",    ZEPHRIN_INSTRUMENT_VST3, layoutOf (Set::stereo(), Set::stereo(), { Set::stereo(), Set::stereo(), Set::create5point1(), Set::stereo() }), false },
        { "instrument mono second input",   ZEPHRIN_INSTRUMENT_VST3, layoutOf (Set::stereo(), Set::mono(), stereoOuts), true },
        { "effect mono main, stereo aux",   ZEPHRIN_EFFECT_VST3, layoutOf (Set::mono(), Set::stereo(), monoMainOut), true },
        { "effect quadraphonic fourth out", ZEPHRIN_EFFECT_VST3, layoutOf (Set::stereo(), Set::stereo(), { Set::stereo(), Set::stereo(), Set::stereo(), Set::quadraphonic() }), false },
    };

    for (const auto& c : cases)
    {
        // Each row gets a fresh instance, so one layout query cannot influence the next.
        auto p = load (c.path);
        ASSERT_NE (p, nullptr) << c.what;
        EXPECT_EQ (p->checkBusesLayoutSupported (c.layout), c.accepted) << c.what;
    }
}

TEST_F (Vst3HostTest, ParameterIdsAreTheOnesSavedHostAutomationKnows)
{
    for (const auto* path : { ZEPHRIN_INSTRUMENT_VST3, ZEPHRIN_EFFECT_VST3 })
    {
        auto p = load (path);
        ASSERT_NE (p, nullptr) << path;

        const auto& parameters = p->getParameters();
        // The hosted list may be longer than 128. Only the first 128 entries are checked, and
        // their order matters because the index is part of the expected id.
        ASSERT_GE (parameters.size(), 128) << path;

        // The ids hosts stored before the parameters had ids of their own: the hash of the index text.
        for (int i = 0; i < 128; ++i)
        {
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
            ASSERT_NE (hosted, nullptr) << path;
            // JUCE's string hash multiplies by 31 and adds each character code. Index 0 is the
            // text "0" and gives 48, and index 10 is "10" and gives 49 * 31 + 48 = 1567. Changing
            // an id would cut saved automation off from its parameter.
            EXPECT_EQ (hosted->getParameterID(), juce::String ((juce::uint32) juce::String (i).hashCode())) << path << " parameter " << i;
            // The visible name counts from one, so the parameter whose id comes from "0" is called
            // "1".
            EXPECT_EQ (parameters[i]->getName (100), juce::String (i + 1)) << path;
        }
    }
}

TEST_F (Vst3HostTest, TheProgramListHoldsOneProgramNamedDefault)
{
    for (const auto* path : { ZEPHRIN_INSTRUMENT_VST3, ZEPHRIN_EFFECT_VST3 })
    {
        auto p = load (path);
        ASSERT_NE (p, nullptr) << path;
        // One comparison covers both counts: a second list would add a line break and a second
        // program would add a comma, and either breaks the match.
        EXPECT_EQ (programListsOf (*p).joinIntoString ("\n"), "Default") << path;
    }
}

TEST_F (Vst3HostTest, TheEditorOpensAndClosesFiftyTimesAtTheSameSize)
{
    auto p = load (ZEPHRIN_INSTRUMENT_VST3);
    ASSERT_NE (p, nullptr);

    juce::Rectangle<int> first;

    for (int i = 0; i < 50; ++i)
    {
        // createEditorIfNeeded() hands back the existing editor while there is one, so a new one
        // is made in each round only because the previous round deleted its own. The caller owns
        // the result.
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr) << i;
        // The host's window makes the plug-in's editor around the instance's one interface.
        pumpMessages (5);

        // The first round sets the reference size and later rounds must repeat it. Local bounds
        // start at 0, 0, so the window's position plays no part.
        if (i == 0)
            first = editor->getLocalBounds();

        EXPECT_EQ (editor->getLocalBounds(), first) << i;
        EXPECT_EQ (p->getActiveEditor(), editor.get()) << i;
        // Deleting the editor must also clear the processor's active editor, otherwise the next
        // round would be given a dangling pointer.
        editor.reset();
        EXPECT_EQ (p->getActiveEditor(), nullptr) << i;
    }

    // The instance still answers the host after the last editor went.
    juce::MemoryBlock state;
    p->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);
    // Checking the first size is enough here, since the loop has compared every round with it.
    EXPECT_EQ (first.getWidth(), 1265);
    EXPECT_EQ (first.getHeight(), 700);
}
