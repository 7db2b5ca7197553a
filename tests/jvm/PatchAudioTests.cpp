/*
 * Renders blocks through a source and a gain module joined by cables and checks the samples that
 * reach the I/O panel. The fixture connects source to gain and leaves gain to output open, so a
 * test completes the path itself and hears silence until then. A cable change is judged by mixing
 * the next block, which must carry the ramp at half level or be silent. One test does this on a
 * second thread while cables come and go.
 */
#include "jvm/support/PatchTest.h"

#include "rack/CableUndo.h"

#include <atomic>
#include <thread>

// Patched modules carry the signal only through their cables' Java twins.

namespace
{
class PatchAudio : public PatchTest
{
protected:
    void SetUp() override
    {
        // Stops here if the base fixture failed, since load and connect need what it sets up.
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        source = load ("SourceModule");
        gain = load ("GainModule");
        ASSERT_NE (subJack (source, "Out"), nullptr);
        ASSERT_NE (subJack (gain, "In"), nullptr);
        ASSERT_NE (subJack (io, "Output 2L"), nullptr);
        // The first cable made, so the tests reach it as cables->cables[0].
        ASSERT_NE (connect (subJack (source, "Out"), subJack (gain, "In")), nullptr);
    }

    // Closes the path to the panel. The flag decides whether the connection is recorded for undo.
    Cable* patchGainToOutput (bool undoable)
    {
        return connect (subJack (gain, "Out"), subJack (io, "Output 2L"), undoable);
    }

    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
};

TEST_F (PatchAudio, SourceThroughGainReachesOutputTwoSampleExact)
{
    EXPECT_TRUE (isSilent (mix (480))) << "nothing is cabled to the output yet";
    auto* cable = patchGainToOutput (false);
    ASSERT_NE (cable, nullptr);

    for (int block = 0; block < 4; ++block)
        EXPECT_TRUE (carriesHalfRamp (mix (480))) << "block " << block;

    // The native cable reads the level its twin carried back from Java.
    EXPECT_DOUBLE_EQ (cable->GetHighValue(), 0.5);
    // The source peaks at 1.0 and the gain halves it, hence 0.5 behind the gain and 1.0 before it.
    EXPECT_DOUBLE_EQ (cables->cables[0]->GetHighValue(), 1.0) << "the source's cable carries the whole ramp";

    EXPECT_EQ (takeException(), "");
}

TEST_F (PatchAudio, EverySubJackOfAnOutputCarriesTheWholeBlock)
{
    ASSERT_NE (patchGainToOutput (false), nullptr);
    // Removes the fixture's source cable, so that the loop's own cable is the one way for the
    // signal to pass.
    ASSERT_TRUE (cables->DeleteCable (cables->cables[0]->zephrinID, false));
    ASSERT_TRUE (isSilent (mix (256)));

    for (int index = 0; index < 6; ++index)
    {
        auto* cable = connect (subJack (source, "Out", index), subJack (gain, "In", index));
        ASSERT_NE (cable, nullptr) << "sub-jack " << index;
        EXPECT_TRUE (carriesHalfRamp (mix (256))) << "sub-jack " << index;
        // Deleted before the next turn; otherwise two cables would add up and the level would no
        // longer be half.
        ASSERT_TRUE (cables->DeleteCable (cable->zephrinID, false));
    }

    // Two sub-jacks of one output into one input add up.
    ASSERT_NE (connect (subJack (source, "Out", 1), subJack (gain, "In", 0)), nullptr);
    ASSERT_NE (connect (subJack (source, "Out", 4), subJack (gain, "In", 2)), nullptr);
    const auto doubled = mix (100);
    std::vector<float> halves (doubled.size());

    // Two full ramps add up to a peak of 2.0 at the gain's input and 1.0 behind it. Halving that
    // gives 0.5 again, which the same half-ramp check accepts.
    for (size_t i = 0; i < doubled.size(); ++i)
        halves[i] = doubled[i] * 0.5f;

    EXPECT_TRUE (carriesHalfRamp (halves));
    EXPECT_EQ (takeException(), "");
}

TEST_F (PatchAudio, DeletingTheCableSilencesItAndUndoRedoSwitchIt)
{
    auto* cable = patchGainToOutput (false);
    ASSERT_NE (cable, nullptr);
    ASSERT_TRUE (carriesHalfRamp (mix (256)));

    // Opens a transaction of its own, so that the undo below takes back the deletion and nothing
    // before it.
    rack->undoManager.beginNewTransaction();
    ASSERT_TRUE (cables->DeleteCable (cable->zephrinID, true));
    EXPECT_TRUE (isSilent (mix (256))) << "Java heard Disconnect";
    // A cableId of 0 marks a sub-jack without a cable.
    EXPECT_EQ (subJack (io, "Output 2L")->cableId, 0u);

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_TRUE (carriesHalfRamp (mix (256))) << "undo connects the same ends again";
    EXPECT_NE (subJack (io, "Output 2L")->cableId, 0u);

    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_TRUE (isSilent (mix (256))) << "redo disconnects";
}

TEST_F (PatchAudio, ConnectingWhileBlocksRunLeavesEachBlockPatchedOrSilent)
{
    std::atomic<bool> stop { false };
    // Atomic because the audio thread writes them while this thread changes cables.
    std::atomic<int> blocks { 0 }, broken { 0 };

    std::thread audio ([&]
    {
        while (! stop.load())
        {
            const auto block = mix (64);

            // A block may fall before or after a change, so both outcomes are fine; one that is
            // neither was cut by a change midway.
            if (! carriesHalfRamp (block) && ! isSilent (block))
                ++broken;

            ++blocks;
        }
    });

    for (int i = 0; i < 500; ++i)
    {
        auto* cable = patchGainToOutput (false);
        ASSERT_NE (cable, nullptr) << "connection " << i;
        ASSERT_TRUE (cables->DeleteCable (cable->zephrinID, false)) << "disconnection " << i;
    }

    // Set before join, as the audio loop ends on nothing else.
    stop = true;
    audio.join();

    // Without a block rendered, a broken count of 0 would prove nothing.
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (broken.load(), 0);
    EXPECT_EQ (takeException(), "");

    for (auto& line : logLines())
        EXPECT_FALSE (line.contains ("Exception")) << line;
}
} // namespace
