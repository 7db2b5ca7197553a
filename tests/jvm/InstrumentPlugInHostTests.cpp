#include "jvm/support/InterfacePatchTest.h"

#include "jvm/support/HostedEditorScreen.h"
#include "jvm/support/HostedJavaVm.h"
#include "jvm/support/HostedPluginTest.h"
#include "jvm/support/HostStateWriter.h"
#include "support/MessageLoop.h"
#include "support/PrivateScreen.h"
#include "support/WindowManagerAtoms.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <unistd.h>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

// After JUCE and our headers: the X headers define macros that clash with their names.
#include "gui/XDesktop.h"

// The built instrument in JUCE's VST3 hosting, with a patch whose module hosts a plug-in of
// another maker: the host's input 1 goes through the hosted gain to the host's output 1, the
// host's MIDI through the gain's echo to the host's MIDI output, and the host's transport reaches
// the hosted plug-in through the instrument's own processor. Only the host's blocks and state
// block, the virtual screen and the instrument's virtual machine reach in.

namespace
{
constexpr int blockLength = 512;

/** Where the test module leaves itself among the instrument's system properties. */
const char* const moduleKey = "zephrin.test.pluginhost";

class InstrumentPlugInPatchWriter : public InterfacePatchTest
{
};

// Run only as the child of the hosted tests: the host's input 1 and its MIDI through a module
// hosting a plug-in to the host's output 1 and MIDI output, with the catalog that finds the module.
TEST_F (InstrumentPlugInPatchWriter, DISABLED_WritesAPlugInHostPatch)
{
    const auto folder = hostStateFolder();
    ASSERT_TRUE (folder.isDirectory());

    auto* hosting = load ("PluginHostModule");
    ASSERT_NE (hosting, nullptr);
    ASSERT_NE (connect (subJack (io, "Input 1L"), subJack (hosting, "In")), nullptr);
    ASSERT_NE (connect (subJack (hosting, "Out"), subJack (io, "Output 1L")), nullptr);
    ASSERT_NE (connect (subJack (io, "MIDI In"), subJack (hosting, "MIDI In")), nullptr);
    ASSERT_NE (connect (subJack (hosting, "MIDI Out"), subJack (io, "MIDI Out")), nullptr);
    rack->undoManager.clearUndoHistory();

    juce::MemoryOutputStream out;
    ASSERT_TRUE (ui->SavePluginState (&out, "CurrentState"));
    ASSERT_TRUE (leaveHostState (folder, out.getMemoryBlock(), mix (blockLength)));
}

/** A host transport that the tests set as they like. */
struct TestPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override  { return info; }
    PositionInfo info;
};

/** The test plug-in's own state out of a block of JUCE's hosting: VST3 wraps it as base64 in XML
    of its own, LV2 gives Turtle text holding it as a base64 string. */
std::unique_ptr<juce::XmlElement> testPluginState (const juce::MemoryBlock& block)
{
    const auto wrapped = hosted_editor::pluginBytes (block);

    if (! wrapped.isEmpty())
        return juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize());

    const auto text = block.toString().toStdString();
    const std::regex base64 ("[0-9]+\\.[A-Za-z0-9.+]+");

    for (std::sregex_iterator match (text.begin(), text.end(), base64), end; match != end; ++match)
    {
        juce::MemoryBlock bytes;

        if (bytes.fromBase64Encoding (match->str()))
            if (auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize()))
                return xml;
    }

    return nullptr;
}

class InstrumentPlugInHost : private WindowManagerAtoms,
                             public HostedPluginTest
{
protected:
    // The editor's picture is of the screen: no other test's window may lie over it.
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    void SetUp() override
    {
        HostedPluginTest::SetUp();
        WrittenHostState written;
        juce::String error;
        ASSERT_TRUE (runHostStateWriter (commonRoot().getChildFile ("plugin-host-patch"), written, error,
                                         "InstrumentPlugInPatchWriter.DISABLED_WritesAPlugInHostPatch")) << error;
        patch = written.state;

        ASSERT_NO_FATAL_FAILURE (load (ZEPHRIN_INSTRUMENT_VST3, 48000.0, blockLength));
        head.info.setBpm (133.0);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        head.info.setIsPlaying (true);
        head.info.setPpqPosition (0.0);
        instance->setPlayHead (&head);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->setPlayHead (nullptr);

        HostedPluginTest::TearDown();
    }

    /** Restores the patch, its module hosting the plug-in at path, and plays until the hosted
        gain's default of 0.5 is heard on output 1. */
    void restoreHosting (const juce::String& path)
    {
        hosted_jvm::setJavaProperty ("zephrin.test.plugin", path);
        hosted_jvm::clearJavaProperty (moduleKey);
        const auto block = hosted_editor::vst3Block (patch);
        instance->setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_TRUE (playsUntil ([this] { return moduleLoaded() && outputIsInputTimes (0.5f); }, 120000))
            << "the patch never played through the hosted gain";
    }

    /** One host block at 48 kHz: input 1 a signal that runs on from block to block, the events
        as its MIDI; the transport moves on by the block's length at 133 beats a minute. */
    void play (const juce::MidiBuffer& events = {})
    {
        juce::AudioBuffer<float> buffer (8, blockLength);
        buffer.clear();

        for (int i = 0; i < blockLength; ++i, ++sample)
            buffer.setSample (0, i, (float) (sample % 200 - 100) / 128.0f);

        input.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockLength);
        midi = events;
        lastPpq = *head.info.getPpqPosition();
        instance->processBlock (buffer, midi);
        output.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockLength);
        head.info.setPpqPosition (lastPpq + blockLength / 48000.0 * 133.0 / 60.0);
    }

    /** Plays blocks, running the messages between them, until the condition holds. */
    bool playsUntil (std::function<bool()> condition, int timeoutMs = 20000)
    {
        return pumpMessagesUntil ([&] { play(); return condition(); }, timeoutMs);
    }

    /** Whether output 1 of the last block is its input 1 times the gain, sample for sample. */
    bool outputIsInputTimes (float gain) const
    {
        if (output.size() != input.size() || output.empty())
            return false;

        for (size_t i = 0; i < output.size(); ++i)
            if (output[i] != input[i] * gain)
                return false;

        return true;
    }

    bool moduleLoaded()
    {
        auto* env = hosted_jvm::pluginJavaEnv();
        JniLocalRef<jobject> module (env, env != nullptr ? hosted_jvm::javaObject (env, moduleKey) : nullptr);
        return (bool) module;
    }

    /** Calls a method of the module hosting the plug-in in the instrument's virtual machine, as
        its own Java code would. */
    template <typename Call>
    auto callModule (const char* name, const char* signature, Call call)
    {
        using Result = std::invoke_result_t<Call, JNIEnv*, jobject, jmethodID>;
        auto* env = hosted_jvm::pluginJavaEnv();
        JniLocalRef<jobject> module (env, env != nullptr ? hosted_jvm::javaObject (env, moduleKey) : nullptr);

        if (! module)
        {
            ADD_FAILURE() << "no plug-in hosting module";
            return Result {};
        }

        JniLocalRef<jclass> type (env, env->GetObjectClass (module.get()));
        auto result = call (env, module.get(), env->GetMethodID (type.get(), name, signature));
        EXPECT_FALSE (env->ExceptionCheck()) << name;
        env->ExceptionClear();
        return result;
    }

    void setGain (float gain)
    {
        callModule ("setGain", "(F)V", [gain] (JNIEnv* env, jobject module, jmethodID method)
        {
            env->CallVoidMethod (module, method, (jfloat) gain);
            return 0;
        });
    }

    bool showEditor (bool show)
    {
        return callModule ("showEditor", "(Z)Z", [show] (JNIEnv* env, jobject module, jmethodID method)
        {
            return env->CallBooleanMethod (module, method, (jboolean) show) != JNI_FALSE;
        });
    }

    bool showingEditor()
    {
        return callModule ("showingEditor", "()Z", [] (JNIEnv* env, jobject module, jmethodID method)
        {
            return env->CallBooleanMethod (module, method) != JNI_FALSE;
        });
    }

    /** Asks the module's Java code to show the hosted plug-in's editor, and plays blocks until
        its window is on the screen, painted by the plug-in inside our gold frame; the window. */
    Window showHostedEditor (XDesktop& desktop)
    {
        EXPECT_TRUE (showEditor (true)) << "the editor shows once the call returns";
        Window window = 0;
        EXPECT_TRUE (playsUntil ([&] { return (window = desktop.findViewableWindow (editorTitle, getpid())) != 0; }, 60000))
            << "no window titled " << editorTitle;

        if (window == 0)
            return 0;

        // The plug-in paints its editor in a window of its own inside ours, and the two windows
        // paint in either order: wait for its colours and for our gold frame.
        EXPECT_TRUE (playsUntil ([&]
        {
            picture = desktop.capture (window);
            return hosted_editor::countPixels (picture, editorColour) > 1000
                    && hosted_editor::countPixels (picture, juce::Colours::gold) > 500;
        }, 60000)) << "the plug-in's editor in the gold window";

        return window;
    }

    /** The hosted plug-in's state block as the module's host gives it. */
    juce::MemoryBlock hostedState()
    {
        return callModule ("hostedState", "()[B", [] (JNIEnv* env, jobject module, jmethodID method)
        {
            JniLocalRef<jbyteArray> bytes (env, (jbyteArray) env->CallObjectMethod (module, method));
            juce::MemoryBlock block;

            if (bytes)
            {
                block.setSize ((size_t) env->GetArrayLength (bytes.get()));
                env->GetByteArrayRegion (bytes.get(), 0, (jsize) block.getSize(), (jbyte*) block.getData());
            }

            return block;
        });
    }

    static constexpr const char* editorTitle = "[ZMH] Zephrin Test Gain";
    /** The test gain's editor is filled with this. */
    const juce::Colour editorColour { 0xff203040 };

    juce::MemoryBlock patch;
    juce::Image picture;
    TestPlayHead head;
    long sample = 0;
    double lastPpq = 0.0;
    std::vector<float> input, output;
    juce::MidiBuffer midi;
};

/** A bundle folder as a module names it: the build gives the VST3 one as a path with "..". */
const juce::String gainVst3 = juce::String (ZEPHRIN_TEST_GAIN_VST3).upToFirstOccurrenceOf ("/Contents/", false, false);

struct Format
{
    const char* name;
    juce::String path;
};

TEST_F (InstrumentPlugInHost, TheHostsInputMidiAndTransportGoThroughTheHostedGainAndBackOutAsVst3AndLv2)
{
    const Format formats[] = { { "VST3", gainVst3 }, { "LV2", juce::String (ZEPHRIN_TEST_GAIN_LV2) } };

    for (const auto& format : formats)
    {
        SCOPED_TRACE (format.name);
        ASSERT_NO_FATAL_FAILURE (restoreHosting (format.path));

        for (int block = 0; block < 3; ++block)
        {
            play();
            ASSERT_TRUE (outputIsInputTimes (0.5f)) << "block " << block;
        }

        // The tempo and the transport the hosted plug-in saw in the last block are the host's.
        auto seen = testPluginState (hostedState());
        ASSERT_NE (seen, nullptr);
        EXPECT_EQ (seen->getDoubleAttribute ("bpm"), 133.0);
        EXPECT_TRUE (seen->getBoolAttribute ("playing"));
        EXPECT_NEAR (seen->getDoubleAttribute ("ppq"), lastPpq, 1e-6) << "as the plug-in's state text keeps it";

        head.info.setIsPlaying (false);
        play();
        seen = testPluginState (hostedState());
        ASSERT_NE (seen, nullptr);
        EXPECT_FALSE (seen->getBoolAttribute ("playing")) << "the host stopped";
        head.info.setIsPlaying (true);

        // The host's MIDI reaches the plug-in and its echo leaves by the host's MIDI output, in
        // the same block and at the same places, but for the program change, which changes
        // presets. (Controllers and pitch bends are left out: VST3 hosting carries them as
        // parameter changes at the block's start.)
        juce::MidiBuffer events;
        events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
        events.addEvent (juce::MidiMessage::aftertouchChange (1, 60, 70), 200);
        events.addEvent (juce::MidiMessage::programChange (3, 5), 300);
        events.addEvent (juce::MidiMessage::noteOff (1, 60), 511);
        play (events);

        std::vector<std::pair<int, juce::String>> sent, returned;

        for (const auto event : events)
            if (! event.getMessage().isProgramChange())
                sent.emplace_back (event.samplePosition, juce::String::toHexString (event.data, event.numBytes));

        for (const auto event : midi)
            returned.emplace_back (event.samplePosition, juce::String::toHexString (event.data, event.numBytes));

        EXPECT_EQ (returned, sent);
        play();
        EXPECT_TRUE (midi.isEmpty()) << "nothing is echoed twice";

        // From Java: a quarter of the input once the plug-in takes the new value.
        setGain (0.25f);
        EXPECT_TRUE (playsUntil ([this] { return outputIsInputTimes (0.25f); })) << "the gain set from Java";
        play();
        EXPECT_TRUE (outputIsInputTimes (0.25f));
    }
}

// The module's Java code asks for the hosted plug-in's editor from a thread of the host's (here
// the one that runs the host's blocks): it shows in our gold window titled after the plug-in while
// the sound goes on, closes as the desktop asks, and the instrument then unloads.
TEST_F (InstrumentPlugInHost, TheHostedPlugInsEditorShowsInAGoldWindowClosesAndTheInstrumentUnloads)
{
    ASSERT_NO_FATAL_FAILURE (restoreHosting (gainVst3));
    XDesktop desktop;
    ASSERT_TRUE (desktop.isOpen());

    const auto window = showHostedEditor (desktop);
    ASSERT_NE (window, 0u);
    EXPECT_TRUE (showingEditor());
    hosted_editor::keepPicture (picture, "hosted-editor-in-instrument.png");
    EXPECT_GT (hosted_editor::countPixels (picture, editorColour), 1000) << "the plug-in's editor";
    EXPECT_GT (hosted_editor::countPixels (picture, juce::Colours::gold), 500) << "the gold title bar";
    EXPECT_TRUE (outputIsInputTimes (0.5f)) << "the sound went on meanwhile";

    desktop.askToClose (window);
    EXPECT_TRUE (playsUntil ([&] { return desktop.findViewableWindow (editorTitle, getpid()) == 0; }, 60000)) << "the window closes";
    EXPECT_FALSE (showingEditor());
    EXPECT_TRUE (outputIsInputTimes (0.5f));

    instance.reset();
    EXPECT_TRUE (hosted_editor::waitFor ([&] { return desktop.findViewableWindow (editorTitle, getpid()) == 0; }));
}

// A host may unload the instrument with the hosted editor open: the window goes with it.
TEST_F (InstrumentPlugInHost, TheInstrumentUnloadsWithTheHostedPlugInsEditorOpen)
{
    ASSERT_NO_FATAL_FAILURE (restoreHosting (gainVst3));
    XDesktop desktop;
    ASSERT_TRUE (desktop.isOpen());
    ASSERT_NE (showHostedEditor (desktop), 0u);

    instance.reset();
    EXPECT_TRUE (hosted_editor::waitFor ([&] { return desktop.findViewableWindow (editorTitle, getpid()) == 0; }))
        << "no window outlives the instrument";
}
}
