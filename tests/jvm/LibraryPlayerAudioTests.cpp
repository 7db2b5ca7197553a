#include "jvm/support/JavaInstanceTest.h"

#include "core/JavaEngine.h"
#include "core/PluginProcessor.h"
#include "core/ZephrinObjects.h"
#include "interface/LibraryPlayer.h"
#include "media/ZephSoundManager.h"
#include "media/ZephrinSoundView.h"
#include "support/MessageLoop.h"
#include "support/SoundFiles.h"
#include "widgets/ZephrinToggle.h"

// A product's preview sound played from the store pages' player of an instance built in this
// process with the real Java runtime: what the host gets from the instrument's first output.

namespace
{
class LibraryPlayerAudio : public JavaInstanceTest
{
protected:
    void process (ZephrinPluginAudioProcessor& p)
    {
        buffer.clear();
        midi.clear();
        p.processBlock (buffer, midi);
    }

    /** Whether the first stereo output holds the ramp from its sample `from` on. */
    ::testing::AssertionResult carriesRampFrom (int from)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                if (buffer.getSample (c, i) != SoundFiles::ramp (c, from + i))
                    return ::testing::AssertionFailure() << "channel " << c << " sample " << i << ": " << buffer.getSample (c, i)
                                                         << " where the ramp has " << SoundFiles::ramp (c, from + i);

        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult silent()
    {
        for (int c = 0; c < 2; ++c)
            if (buffer.getMagnitude (c, 0, buffer.getNumSamples()) != 0.0f)
                return ::testing::AssertionFailure() << "channel " << c << " peaks at " << buffer.getMagnitude (c, 0, buffer.getNumSamples());

        return ::testing::AssertionSuccess();
    }

    /** A click on the play/stop button, delivered from the message loop as the toolkit does. */
    void clickPlayStop (LibraryPlayer& player, bool playing)
    {
        player.playStop->triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return player.IsPlaying() == playing; }, 60000));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return player.playStop->getToggleState() == playing; }, 60000));
    }

    static constexpr int blockSize = 512;
    juce::AudioBuffer<float> buffer { 8, blockSize };
    juce::MidiBuffer midi;
};
}

TEST_F (LibraryPlayerAudio, APreviewIsHeardAtThePluginOutputStoppedAndReplayedFromTheStart)
{
    layOut();
    ZephrinPluginAudioProcessor p (Bundle::instrument);
    ASSERT_TRUE (JavaEngine::mEngine->IsEngineOK());
    p.prepareToPlay (48000.0, blockSize);

    auto* objects = p.getZephrinObjects();
    ASSERT_NE (objects, nullptr);
    ASSERT_NE (objects->soundManager, nullptr);

    // Read at the output's own rate, so that the host gets the file's samples exactly.
    auto file = SoundFiles::write (home().getChildFile ("sounds/preview.wav"), "wav", 2, 48000.0, 48000, SoundFiles::ramp);

    {
        LibraryPlayer player (objects);
        player.setSize (288, 24);
        ASSERT_TRUE (player.LoadSound (file));
        EXPECT_FALSE (player.soundView->resampling);

        process (p);
        ASSERT_TRUE (silent()) << "nothing plays before the button";

        ASSERT_NO_FATAL_FAILURE (clickPlayStop (player, true));

        for (int block = 0; block < 4; ++block)
        {
            process (p);
            ASSERT_TRUE (carriesRampFrom (block * blockSize)) << "block " << block;
        }

        ASSERT_NO_FATAL_FAILURE (clickPlayStop (player, false));
        process (p);
        EXPECT_TRUE (silent()) << "stopped";

        ASSERT_NO_FATAL_FAILURE (clickPlayStop (player, true));
        process (p);
        EXPECT_TRUE (carriesRampFrom (0)) << "played again from the start";
        process (p);
        EXPECT_TRUE (carriesRampFrom (blockSize));

        ASSERT_NO_FATAL_FAILURE (clickPlayStop (player, false));
    }

    // The player and its sound have gone: the output is quiet again.
    process (p);
    EXPECT_TRUE (silent());
}
