/*
 * Checks a plug-in host from loading to failure: paths, parameters, programs, state, tempo, MIDI,
 * block sizes, the choice box and plug-ins that misbehave. Most tests load a plug-in into the
 * fixture's host, send a ramp through block() and compare the result with isRampTimes(). Where a
 * change is made first, a block is often run and dropped before the one that is compared. A timer
 * object answers the choice box while Load is still running, so it has to exist before Load is
 * called. The fault tests run for both formats and choose the fault through an environment
 * variable, whose place before or after Load decides which call meets it.
 */
#include "gui/HostedPluginFixture.h"
#include "support/CapturingLogger.h"
#include "support/HostedMidiCases.h"
#include "support/ScopedLeakCheckPause.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <limits>
#include <optional>
#include <vector>

// After JUCE and our headers: the X headers define macros that clash with their names.
#include <X11/Xlib.h>

// Plug-ins of another maker hosted by a module's plug-in host, loaded through the rack's formats:
// our own test plug-ins as VST3 and LV2 bundles, and, when installed, the system's LV2 plug-ins.

namespace
{
//==============================================================================
struct PathCase
{
    const char* name;
    juce::String path;
    int index;
};

// One host takes all the cases in turn, so each load also replaces the plug-in before it. These
// paths lead to a single plug-in, and whatever index is asked for, pluginIndex ends at 0. The ramp
// and both gains are exact in binary, so no tolerance is needed: sample 32 goes in as 0.5 and
// comes out as 0.25 at the default gain.
TEST_F (HostedPlugin, EveryFormOfPathLoadsTheGainForAnyIndexAndItScalesInputOneSampleForSample)
{
    const auto lv2Folder = juce::File (gainLv2);
    const PathCase cases[] = {
        { "VST3 bundle",             gainVst3, 0 },
        { "VST3 bundle, index 7",    gainVst3, 7 },
        { "LV2 bundle",              gainLv2, -1 },
        { "file in the LV2 bundle",  lv2Folder.getChildFile ("manifest.ttl").getFullPathName(), 3 },
        { "LV2 URI",                 gainUri, 0 },
        { "folder of the VST3",      juce::File (gainVst3).getParentDirectory().getFullPathName(), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (host->Load (c.path, c.index));
        // Looked up by name, so the test does not depend on where each format puts the parameter.
        const int gain = host->GetParameters().indexOf ("Gain");
        ASSERT_GE (gain, 0) << host->GetParameters().joinIntoString (", ");
        EXPECT_EQ (host->pluginIndex, 0);
        EXPECT_EQ (host->GetName(), "Zephrin Test Gain");
        EXPECT_TRUE (isRampTimes (block (*host), 0.5f)) << "the default gain";

        // The block right after the change is not compared, which leaves the plug-in one block to
        // take the new gain. The compared ramp starts at 1, so even sample 0 tells the gain: 1
        // becomes 0.25, where a ramp from 0 would give 0 at any gain.
        host->SetParameterValue (gain, 0.25f);
        block (*host);
        EXPECT_TRUE (isRampTimes (block (*host, 1.0f), 0.25f, 1.0f)) << "the gain set from the module";
        EXPECT_EQ (host->GetParameterValue (gain), 0.25f);
    }
}

TEST_F (HostedPlugin, PathsWithoutAPluginLeaveTheLoadedOneInPlace)
{
    ASSERT_TRUE (host->Load (gainVst3, 0));

    auto loop = home().getChildFile ("loop");
    ASSERT_TRUE (loop.createDirectory());
    // The link loop/parent leads back to home(), which holds loop itself. A search that followed
    // links would come round to the same folder again and again.
    ASSERT_TRUE (home().createSymbolicLink (loop.getChildFile ("parent"), true));
    auto brokenBundle = home().getChildFile ("broken.lv2");
    ASSERT_TRUE (brokenBundle.createDirectory());
    // The text uses the lv2 prefix without declaring it and ends inside open brackets and an open
    // string, so a Turtle parser cannot take it whole.
    ASSERT_TRUE (brokenBundle.getChildFile ("manifest.ttl").replaceWithText ("<urn:x> a lv2:Plugin ; [[[ \"unterminated"));
    auto largeBundle = home().getChildFile ("large.lv2");
    ASSERT_TRUE (largeBundle.createDirectory());
    juce::String large ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<urn:large> a lv2:Plugin .\n");
    // The padding is Turtle comment lines of 10 characters each: 1,048,576 of them make 10,485,760
    // bytes after the one declared plug-in, which has no binary to load.
    ASSERT_TRUE (largeBundle.getChildFile ("manifest.ttl").replaceWithText (large + juce::String::repeatedString ("# padding\n", 1024 * 1024)));

    const PathCase cases[] = {
        { "empty",                    {}, 0 },
        { "missing file",             "/no/such/plugin.vst3", 0 },
        { "root folder",              "/", 0 },
        { "folder linking to parent", loop.getFullPathName(), 0 },
        { "broken manifest",          brokenBundle.getFullPathName(), 0 },
        { "10 MB manifest",           largeBundle.getFullPathName(), 0 },
        { "unknown URI",              "urn:nothing:here", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (host->Load (c.path, c.index));
        EXPECT_EQ (host->GetName(), "Zephrin Test Gain") << "the plug-in loaded before stays";
    }
}

TEST_F (HostedPlugin, AnLv2BundleOutsideTheStandardFoldersLoadsAloneAndItsSiblingsStayUnread)
{
    // Both bundles side by side in a folder of their own, as a user might keep them.
    const auto folder = home().getChildFile ("plug-ins");
    const auto gain = folder.getChildFile ("ZephrinTestGain.lv2");
    const auto sibling = folder.getChildFile ("ZephrinTestFaults.lv2");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (juce::File (gainLv2).copyDirectoryTo (gain));
    ASSERT_TRUE (juce::File (faultsLv2).copyDirectoryTo (sibling));

    ASSERT_TRUE (host->Load (gain.getFullPathName(), 0));
    EXPECT_EQ (host->GetName(), "Zephrin Test Gain");
    EXPECT_TRUE (isRampTimes (block (*host), 0.5f));

    // This must stay ahead of the sibling's own load below: once that bundle has been named, its
    // URI may be known and the check would prove nothing.
    EXPECT_FALSE (host->Load ("https://test-maker.example/plugins/ZephrinTestFaults", 0))
        << "the sibling's plug-in became known without its bundle being named";
    EXPECT_EQ (host->GetName(), "Zephrin Test Gain");

    ASSERT_TRUE (host->Load (sibling.getFullPathName(), 0));
    EXPECT_EQ (host->GetName(), "Zephrin Test Faults");
    EXPECT_TRUE (isRampTimes (block (*host), 0.5f));
}

TEST_F (HostedPlugin, RepeatedValuesReachThePlugInOnceAndValuesThatAreNoNumbersNever)
{
    ASSERT_TRUE (host->Load (gainVst3, 0));
    host->SetParameterValue (0, 0.3f);
    EXPECT_NEAR (host->GetParameterValue (0), 0.3f, 1e-6f);

    // Changed behind the host's back: the host still takes 0.3 for what the plug-in has.
    host->plugin->getParameters()[0]->setValue (1.0f);
    host->SetParameterValue (0, 0.3f);
    // Reading 1 and not 0.3 also shows that GetParameterValue asks the plug-in, while
    // SetParameterValue compares with the value the host sent last.
    EXPECT_EQ (host->GetParameterValue (0), 1.0f) << "the same value again does not reach the plug-in";
    host->SetParameterValue (0, 0.4f);
    EXPECT_NEAR (host->GetParameterValue (0), 0.4f, 1e-6f);

    // NaN differs from every number and from itself, so comparing with the last value sent cannot
    // hold it back. Values that are not finite need a check of their own.
    for (float value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        host->SetParameterValue (0, value);
        EXPECT_NEAR (host->GetParameterValue (0), 0.4f, 1e-6f) << value;
    }

    // The parameter count is the first index past the end. Writing to an index outside the range
    // does nothing, and reading it gives 0.
    for (int index : { -5, host->GetParameters().size(), 1000000 })
    {
        host->SetParameterValue (index, 0.1f);
        EXPECT_EQ (host->GetParameterValue (index), 0.0f) << index;
    }
}

TEST_F (HostedPlugin, ProgramsAndStateRoundTrip)
{
    ASSERT_TRUE (host->Load (gainVst3, 0));
    EXPECT_EQ (host->GetNumPrograms(), 3);
    EXPECT_EQ (host->GetPrograms(), juce::StringArray ({ "Unity", "Half", "Quiet" }));

    // The plug-in takes the program with its next block: "Quiet" is a gain of 0.25.
    host->SetProgram (2);
    EXPECT_EQ (host->GetProgram(), 2);
    block (*host);
    EXPECT_TRUE (isRampTimes (block (*host), 0.25f));

    // With three programs the valid range is 0 to 2, so -1 and 3 are its nearest neighbours
    // outside.
    for (int index : { -1, 3, 1000000 })
    {
        host->SetProgram (index);
        EXPECT_EQ (host->GetProgram(), 2) << index;
    }

    // Taken while the gain is 0.25. A new instance starts at 0.5, so a restored state can be told
    // from one that was ignored.
    const auto state = host->GetState();
    ASSERT_FALSE (state.isEmpty());

    auto* other = makeHost();
    ASSERT_TRUE (other->Load (gainVst3, 0));
    // Each call is empty in another way: no data with a length of 10, then real data with a length
    // of 0. Both have to be caught before the plug-in sees them.
    other->SetState (nullptr, 10);
    other->SetState (state.getData(), 0);
    EXPECT_TRUE (isRampTimes (block (*other), 0.5f)) << "empty states change nothing";

    other->SetState (state.getData(), (int) state.getSize());
    block (*other);
    EXPECT_TRUE (isRampTimes (block (*other), 0.25f)) << "the state restores another instance";
}

TEST_F (HostedPlugin, TheHostsTempoReachesThePlugInThroughTheCopyTakenEachBlock)
{
    juce::AudioPlayHead::PositionInfo position;
    position.setBpm (133.0);
    common->position = position;

    // The position is set before this, and a block must run before the state is taken, since the
    // tempo reaches the plug-in with a block. The plug-in's own saved "bpm" then shows what
    // arrived.
    ASSERT_TRUE (host->Load (gainVst3, 0));
    block (*host);

    // The VST3 hosting keeps the component's state as base64 in its own XML.
    const auto state = host->GetState();
    // Two layers have to be undone: the outer binary gives XML, its IComponent text is base64, and
    // those bytes are again XML in binary form. getXmlFromBinary returns null for data of another
    // kind, hence the check after each step.
    auto wrapper = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (wrapper, nullptr);
    juce::MemoryBlock component;
    ASSERT_TRUE (component.fromBase64Encoding (wrapper->getChildElementAllSubText ("IComponent", {})));
    auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getDoubleAttribute ("bpm"), 133.0);
}

//==============================================================================
TEST_F (HostedPlugin, MidiGoesInOnlyWhenSetAndComesBackWithItsPositions)
{
    ASSERT_TRUE (host->Load (gainLv2, 0));
    const auto cases = hostedMidiCases (host->blockSize);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host->SetMidiData (c.in.data(), (int) c.in.size());
        block (*host);
        std::vector<int> out (64);
        // GetMidiData returns how many ints it wrote, so the buffer of 64 shrinks to the reply
        // before it is compared.
        out.resize ((size_t) host->GetMidiData (out.data(), (int) out.size()));
        EXPECT_EQ (out, c.out);

        block (*host);
        EXPECT_EQ (host->GetMidiData (out.data(), (int) out.size()), 0) << "without new MIDI the plug-in hears none";
    }

    const int empty = 0;
    host->SetMidiData (&empty, 0);
    block (*host);
    EXPECT_EQ (host->NumMidiEventsReported(), 0);

    const juce::uint8 sysex[] = { 0xf0, 1, 2, 3, 0xf7 };
    // Added straight to the host's buffer and not through SetMidiData, so no block has to run and
    // the plug-in has no part in the result.
    host->midiBuffer.addEvent (sysex, 5, 0);
    EXPECT_EQ (host->NumMidiEventsReported(), 0) << "system exclusive is not reported";
}

TEST_F (HostedPlugin, BlockSizesOutsideOneTo65536AreRefused)
{
    ASSERT_TRUE (host->Load (gainVst3, 0));

    // 0 and 65537 lie just outside the range. A refused size leaves the 128 the host started with.
    for (int size : { 0, -1, 1000000000, 65537 })
    {
        host->SetBufferSize (size);
        EXPECT_EQ (host->blockSize, 128) << size;
    }

    // block() takes its length from blockSize, so this ramp has 512 samples and ends at 511/64. A
    // buffer left at 128 could not hold it.
    host->SetBufferSize (512);
    EXPECT_EQ (host->blockSize, 512);
    EXPECT_EQ (host->hostBuffer->getNumSamples(), 512);
    EXPECT_TRUE (isRampTimes (block (*host), 0.5f));

    // ProcessSamples returns false for a block that was played too, as block() expects. Only the
    // untouched 3.0 values show that nothing ran here.
    auto* unloaded = makeHost();
    unloaded->SetBufferSize (64);
    EXPECT_EQ (unloaded->blockSize, 64);
    std::vector<float> untouched (64, 3.0f);
    EXPECT_FALSE (unloaded->ProcessSamples ({ untouched.data(), nullptr, nullptr, nullptr }));
    EXPECT_EQ (untouched, std::vector<float> (64, 3.0f)) << "without a plug-in the arrays are not touched";
}

//==============================================================================
/** Answers the plug-in choice box as a user would, once it shows: reads the listed names, then
    picks a row and presses OK (or Cancel, or deletes the host). */
class ChoiceAnswerer : private juce::Timer
{
public:
    // pickNothing presses OK with no row selected. That also fails the load, but unlike cancel it
    // leaves loadCanceled false.
    enum class Answer { pick, pickNothing, cancel, deleteHost };

    ChoiceAnswerer (std::vector<std::unique_ptr<ZephrinPluginHost>>& hostsToUse, ZephrinPluginHost& hostToAnswer, Answer how, int row = 0)
        : hosts (hostsToUse), host (&hostToAnswer), answer (how), rowToPick (row)
    {
        startTimer (10);
    }

    // Counts the ticks that found the box open. A box still open after its answer would be counted
    // again 10 ms later, so 1 means it asked once and the answer closed it.
    int showings = 0;
    juce::StringArray names;

private:
    void timerCallback() override
    {
        auto* box = host->msgDialog.get();

        // Nothing to answer yet: the timer keeps running and looks again at the next tick.
        if (! box->isOpen() || box->getListBox() == nullptr)
            return;

        ++showings;
        auto* list = box->getListBox();
        names.clear();

        for (int row = 0; row < list->getModel()->getNumRows(); ++row)
        {
            // GetTextResult depends on the selected row, so each row is selected before its name
            // is read.
            list->selectRow (row);
            names.add (box->GetTextResult());
        }

        // Without this the last row read would stay selected, and pickNothing would press OK on a
        // real choice.
        list->deselectAllRows();

        switch (answer)
        {
            case Answer::pick:        list->selectRow (rowToPick); box->buttonClicked (box->getButton (SafeMsgDialog::OKButton)); break;
            case Answer::pickNothing: box->buttonClicked (box->getButton (SafeMsgDialog::OKButton)); break;
            case Answer::cancel:      box->buttonClicked (box->getButton (SafeMsgDialog::CancelButton)); break;
            case Answer::deleteHost:
                // reset() leaves an empty entry and does not erase it, so the loop stays valid and
                // the test can find the null in the list.
                for (auto& owned : hosts)
                    if (owned.get() == host)
                        owned.reset();
                // The host is gone and the pointer to it dangles, so no further tick may reach for
                // its box.
                stopTimer();
                break;
        }
    }

    std::vector<std::unique_ptr<ZephrinPluginHost>>& hosts;
    ZephrinPluginHost* host;
    Answer answer;
    int rowToPick;
};

class SystemLv2Plugin : public HostedPlugin
{
protected:
    void SetUp() override
    {
        // This comes before the skip because GoogleTest still calls TearDown for a skipped test,
        // and TearDown works on what is set up here.
        HostedPlugin::SetUp();

        if (! juce::File (bundle ("a-comp")).isDirectory())
            GTEST_SKIP() << "the system's LV2 plug-ins are not installed";

        keepLibrariesLoaded();
    }

    /** The system's plug-ins bring a drawing library that allocates its tables once per load and
        keeps them in its globals; unloaded with the last instance, they would count as leaked.
        They stay loaded for the test's process, as in a host that keeps what it once loaded. */
    static void keepLibrariesLoaded()
    {
        // The handles are not kept because nothing closes them. RTLD_NODELETE holds a library in
        // memory even when the host closes its own handle, and opening it again for the next test
        // loads no second copy.
        for (auto* name : { "a-comp", "a-eq", "reasonablesynth" })
            for (const auto& library : juce::File (bundle (name)).findChildFiles (juce::File::findFiles, false, "*.so"))
                dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NODELETE);
    }

    static juce::String bundle (const char* name)  { return juce::String ("/usr/lib/lv2/") + name + ".lv2"; }
};

TEST_F (SystemLv2Plugin, ABundleOfTwoAsksOnceWithSortedNamesAndTheChoiceLoadsTheFirstOfItsName)
{
    const auto path = bundle ("a-comp");
    // -1 makes Load ask. The picked row is a place in the sorted list, while pluginIndex is what
    // Load accepts, so the two need not agree. The index is kept to load the same plug-in again
    // without the box.
    int index = -1;
    juce::String chosen;

    {
        ChoiceAnswerer user (hosts, *host, ChoiceAnswerer::Answer::pick, 1);
        ASSERT_TRUE (host->Load (path, -1));
        EXPECT_EQ (user.showings, 1);
        ASSERT_EQ (user.names.size(), 2);
        auto sorted = user.names;
        sorted.sort (true);
        EXPECT_EQ (user.names, sorted);
        chosen = user.names[1];
        EXPECT_EQ (host->plugin->getPluginDescription().name, chosen);
        index = host->pluginIndex;
        EXPECT_GE (index, 0);
        EXPECT_FALSE (host->loadCanceled);
    }

    // Should the box open after all, this cancels it, so the test fails instead of waiting for an
    // answer.
    ChoiceAnswerer nobody (hosts, *host, ChoiceAnswerer::Answer::cancel);
    ASSERT_TRUE (host->Load (path, index));
    EXPECT_EQ (nobody.showings, 0) << "the index chooses without asking";
    EXPECT_EQ (host->plugin->getPluginDescription().name, chosen);

    // Two plug-ins make 0 and 1 valid, so 2 is the first past the end. A refused index sets
    // pluginIndex to 0 although the chosen plug-in stays loaded, so after a failed load it does
    // not describe that plug-in.
    for (int bad : { -5, 2, 1000000 })
    {
        EXPECT_FALSE (host->Load (path, bad)) << bad;
        EXPECT_EQ (host->pluginIndex, 0) << bad;
        EXPECT_EQ (host->plugin->getPluginDescription().name, chosen) << bad;
    }
}

TEST_F (SystemLv2Plugin, CancellingOrChoosingNothingLeavesTheLoadedPlugIn)
{
    ASSERT_TRUE (host->Load (gainVst3, 0));

    {
        ChoiceAnswerer user (hosts, *host, ChoiceAnswerer::Answer::cancel);
        EXPECT_FALSE (host->Load (bundle ("a-comp"), -1));
        EXPECT_TRUE (host->loadCanceled);
        EXPECT_EQ (host->chosenRow, -1);
    }

    {
        // The cancel before left loadCanceled true, so this also shows that a new load clears it.
        ChoiceAnswerer user (hosts, *host, ChoiceAnswerer::Answer::pickNothing);
        EXPECT_FALSE (host->Load (bundle ("a-comp"), -1));
        EXPECT_FALSE (host->loadCanceled);
    }

    EXPECT_EQ (host->GetName(), "Zephrin Test Gain");
}

TEST_F (SystemLv2Plugin, TheHostDeletedWhileTheChoiceIsOpenEndsTheLoad)
{
    // The host is deleted while its own Load waits for the answer. Load must notice that and
    // return false without touching a member again.
    ChoiceAnswerer user (hosts, *host, ChoiceAnswerer::Answer::deleteHost);
    EXPECT_FALSE (host->Load (bundle ("a-comp"), -1));
    EXPECT_EQ (hosts.front(), nullptr);
    host = nullptr;
}

TEST_F (SystemLv2Plugin, AnEqualisersParametersAndStateRoundTrip)
{
    ASSERT_TRUE (host->Load (bundle ("a-eq"), 0));
    const auto names = host->GetParameters();
    EXPECT_EQ (names.size(), 24) << names.joinIntoString (", ");

    host->SetParameterValue (3, 0.7f);
    block (*host);
    // The plug-in's own reading is compared later, not the 0.7 sent, which may shift when
    // converted to the parameter's range and back.
    const auto value = host->GetParameterValue (3);
    const auto state = host->GetState();
    ASSERT_FALSE (state.isEmpty());

    auto* other = makeHost();
    ASSERT_TRUE (other->Load (bundle ("a-eq"), 0));
    other->SetState (state.getData(), (int) state.getSize());
    block (*other);
    EXPECT_NEAR (other->GetParameterValue (3), value, 1e-4f);
}

TEST_F (SystemLv2Plugin, ASynthesiserSoundsANote)
{
    ASSERT_TRUE (host->Load (bundle ("reasonablesynth"), 0));
    // A note-on for key 60 at velocity 100. It is set once, so the first block hears it and the
    // other 19 play the held note: 2560 samples in which the sound can rise.
    const int note[] = { 0x90, 60, 100, 0 };
    host->SetMidiData (note, 4);
    float peak = 0.0f;

    for (int b = 0; b < 20; ++b)
    {
        // ProcessSamples gets only pointers, so each array must hold a whole block, 128 samples at
        // the host's starting size.
        std::vector<float> left (128), right (128);
        host->ProcessSamples ({ left.data(), right.data(), nullptr, nullptr });

        for (auto v : left)
            peak = juce::jmax (peak, std::abs (v));
    }

    EXPECT_GT (peak, 0.01f);
}

TEST_F (SystemLv2Plugin, ACompressorsProgramsAreListedAndSelected)
{
    ChoiceAnswerer user (hosts, *host, ChoiceAnswerer::Answer::pick, 0);
    ASSERT_TRUE (host->Load (bundle ("a-comp"), -1));
    const int count = host->GetNumPrograms();
    EXPECT_EQ (host->GetPrograms().size(), count);

    // Going down, each step selects another program than the one just set. With no programs the
    // loop does not run.
    for (int i = count - 1; i >= 0; --i)
    {
        host->SetProgram (i);
        EXPECT_EQ (host->GetProgram(), i);
    }
}

//==============================================================================
struct FaultCase
{
    const char* name;
    juce::String path;
    bool throwsThroughC;    // the format's loader is C code that an exception leaves half done
};

class HostedFaultyPlugin : public HostedPlugin,
                           public ::testing::WithParamInterface<FaultCase>
{
protected:
    void TearDown() override
    {
        // The variable belongs to the whole process. It is removed here so that it also goes when
        // an assertion ends the test early, and before the hosts are destroyed.
        unsetenv ("ZEPHRIN_TEST_PLUGIN_FAULT");
        HostedPlugin::TearDown();
    }
};

TEST_P (HostedFaultyPlugin, NaNOutputBecomesZeroAndInfinitiesPass)
{
    setenv ("ZEPHRIN_TEST_PLUGIN_FAULT", "nan", 1);
    ASSERT_TRUE (host->Load (GetParam().path, 0));
    const auto out = block (*host);

    // The even samples must come out as 0 and the odd ones as the ramp at half gain: sample 3 is
    // 3/64 * 0.5. A NaN left in would fail, as it equals nothing.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], i % 2 == 0 ? 0.0f : ((float) i / 64.0f) * 0.5f) << i;
}

TEST_P (HostedFaultyPlugin, APlugInThrowingOnPrepareIsLoggedAndNotKept)
{
    // A path without a plug-in leaves the loaded one in place, but a plug-in that throws on
    // prepare does not: this one is gone too, and plugin ends null.
    ASSERT_TRUE (host->Load (gainVst3, 0));
    setenv ("ZEPHRIN_TEST_PLUGIN_FAULT", "prepare", 1);
    CapturingLogger log;

    {
        // The LV2 loader loses what it had allocated for the instance when the plug-in's
        // exception goes through it: that is the plug-in's fault, not the host's leak.
        std::optional<ScopedLeakCheckPause> pause;

        if (GetParam().throwsThroughC)
            pause.emplace();

        EXPECT_FALSE (host->Load (GetParam().path, 0));
    }

    EXPECT_EQ (host->plugin, nullptr);
    EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("Error: Hosted Plug-in threw an exception on load: the test plug-in refuses to prepare"))
        << log.lines().joinIntoString ("\n");

    std::vector<float> samples (128, 1.0f);
    EXPECT_FALSE (host->ProcessSamples ({ samples.data(), nullptr, nullptr, nullptr }));
}

TEST_P (HostedFaultyPlugin, APlugInThrowingInItsBlockIsLoggedAndTheBlockGoesOn)
{
    ASSERT_TRUE (host->Load (GetParam().path, 0));
    // Set after Load, so the plug-in loads normally and meets the fault in its blocks. The second
    // block shows that the host goes on after the first exception.
    setenv ("ZEPHRIN_TEST_PLUGIN_FAULT", "process", 1);
    CapturingLogger log;

    block (*host);
    block (*host);
    EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("Warning: Hosted Plug-in threw an exception: the test plug-in fails in its block")) << log.lines().joinIntoString ("\n");
    EXPECT_NE (host->plugin, nullptr);
}

/** The process's X error handler, left as it was. */
XErrorHandler currentXErrorHandler()
{
    // Xlib tells the current handler only when another is set. Null puts the default in for a
    // moment, and the next call puts the old one back.
    const auto handler = XSetErrorHandler (nullptr);
    XSetErrorHandler (handler);
    return handler;
}

// This program installs no X error handler of its own, as a host might not: Xlib's default ends
// the process on any error.
TEST_P (HostedFaultyPlugin, AnEditorsXErrorIsLoggedAsNoEditorAndTheProcesssHandlerStays)
{
    ASSERT_TRUE (host->Load (GetParam().path, 0));
    setenv ("ZEPHRIN_TEST_PLUGIN_FAULT", "editor", 1);
    CapturingLogger log;
    const auto before = currentXErrorHandler();

    host->ShowEditor (true);
    // X errors arrive after the request that caused them, so messages run for a while to let a
    // late one come in before the checks.
    pumpMessages (200);

    EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("X error")) << log.lines().joinIntoString ("\n");
    EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("no editor")) << log.lines().joinIntoString ("\n");
    EXPECT_FALSE (host->ShowingEditor());
    EXPECT_EQ (host->plugin->getActiveEditor(), nullptr) << "the failed editor is gone";
    EXPECT_EQ (currentXErrorHandler(), before) << "the process's handler is back";
    EXPECT_TRUE (isRampTimes (block (*host), 0.5f)) << "the plug-in plays on";

    // The same host and plug-in try again without the fault, so one failed editor must not bar
    // later ones. Unloading with the editor open must leave the handler alone as well.
    unsetenv ("ZEPHRIN_TEST_PLUGIN_FAULT");
    host->ShowEditor (true);
    EXPECT_TRUE (host->ShowingEditor()) << "a later editor that works shows";
    host->UnloadPlugin();
    EXPECT_EQ (currentXErrorHandler(), before);
}

// The case's name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores, and it must differ between cases.
INSTANTIATE_TEST_SUITE_P (Formats, HostedFaultyPlugin,
                          ::testing::Values (FaultCase { "VST3", faultsVst3, false }, FaultCase { "LV2", faultsLv2, true }),
                          [] (const auto& info) { return std::string (info.param.name); });
}
