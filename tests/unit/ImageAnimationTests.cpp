/*
 * Drives ZephrinImage without waiting: the tests start an animation, call timerCallback themselves
 * and read the current frame, the timer state or painted pixels. A table covers the play modes
 * with empty frames; the single tests cover speed changes, cleared frames, GIF and PNG bytes, and
 * the difference between a still image and an animation. The JUCE initialiser in both fixtures
 * must outlive the images, which are locals of the test bodies.
 */
#include "GifTestFiles.h"
#include "support/CaseName.h"
#include "widgets/ZephrinImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The length of shown sets the number of ticks: its first entry is checked right after the start,
// so four entries mean three ticks.
struct TickCase
{
    std::string name;
    int mode;
    bool loop;
    int start;
    int frameCount;
    /** The frame shown after the start and after each tick. */
    std::vector<int> shown;
    bool runningAtEnd;

    friend std::ostream& operator<< (std::ostream& out, const TickCase& c)  { return out << c.name; }
};

/** An animation of empty frames, ticked by hand: no timed waits. */
class ImageAnimationTicks : public ::testing::TestWithParam<TickCase>
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_P (ImageAnimationTicks, FramesPerTickFollowTheMode)
{
    const auto& c = GetParam();
    ZephrinImage image (nullptr, true);

    for (int i = 0; i < c.frameCount; ++i)
        image.frames.add (new StateImage());

    // The period of 1000 ms does not matter, since no message loop runs here to fire the timer.
    image.StartAnimationNow (c.mode, c.loop, 1000, c.start);
    std::vector<int> shown { image.currentFrame };

    while (shown.size() < c.shown.size())
    {
        image.timerCallback();
        shown.push_back (image.currentFrame);
    }

    EXPECT_EQ (shown, c.shown);
    EXPECT_EQ (image.isTimerRunning(), c.runningAtEnd);
}

using M = ZephrinImage::Mode;

// Ping pong shows the turning frame twice, 0 1 2 2 1 0 0 1, and without looping stops after one
// way there and back. A start of -1 means the first frame for the forward modes and the last for
// the backward ones. A start of 7 with three frames is held at 2, and the next tick wraps to 0.
// The unknown mode 9 stays on its frame with the timer running.
INSTANTIATE_TEST_SUITE_P (Modes, ImageAnimationTicks, ::testing::Values (
    TickCase { "forward looping", M::forward, true, 0, 3, { 0, 1, 2, 0, 1, 2, 0 }, true },
    TickCase { "forward once", M::forward, false, 0, 3, { 0, 1, 2, 2 }, false },
    TickCase { "backward looping from 2", M::backward, true, 2, 3, { 2, 1, 0, 2, 1, 0 }, true },
    TickCase { "backward once", M::backward, false, 2, 3, { 2, 1, 0, 0 }, false },
    TickCase { "ping pong forward looping", M::pingPongForward, true, 0, 3, { 0, 1, 2, 2, 1, 0, 0, 1 }, true },
    TickCase { "ping pong forward once", M::pingPongForward, false, 0, 3, { 0, 1, 2, 2, 1, 0, 0 }, false },
    TickCase { "ping pong backward looping", M::pingPongBackward, true, 2, 3, { 2, 1, 0, 0, 1, 2, 2, 1 }, true },
    TickCase { "ping pong backward once", M::pingPongBackward, false, 2, 3, { 2, 1, 0, 0, 1, 2, 2 }, false },
    TickCase { "start -1 forward", M::forward, true, -1, 3, { 0, 1 }, true },
    TickCase { "start -1 ping pong forward", M::pingPongForward, true, -1, 3, { 0, 1 }, true },
    TickCase { "start -1 backward", M::backward, true, -1, 3, { 2, 1 }, true },
    TickCase { "start -1 ping pong backward", M::pingPongBackward, true, -1, 3, { 2, 1 }, true },
    TickCase { "start past the end", M::forward, true, 7, 3, { 2, 0 }, true },
    TickCase { "mode out of range", 9, true, 1, 3, { 1, 1, 1 }, true }),
    CaseName());

class ImageWidget : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST_F (ImageWidget, ASlowerSpeedTakesEffectAfterOneMoreTick)
{
    ZephrinImage image (nullptr, true);
    image.frames.add (new StateImage());
    image.frames.add (new StateImage());
    image.StartAnimationNow (M::forward, true, 15, 0);

    // With false the new speed is just noted and the next tick applies it; with true, as below, it
    // applies at once and nothing stays pending.
    image.SetSpeed (100, false);
    EXPECT_EQ (image.getTimerInterval(), 15) << "the running period stays until the next tick";
    image.timerCallback();
    EXPECT_EQ (image.getTimerInterval(), 100);

    image.SetSpeed (40, true);
    EXPECT_EQ (image.getTimerInterval(), 40);
    EXPECT_FALSE (image.speedChangePending);
}

TEST_F (ImageWidget, ClearingALoopingAnimationKeepsTheTimerUntilFramesReturn)
{
    ZephrinImage image (nullptr, true);

    for (int i = 0; i < 3; ++i)
        image.frames.add (new StateImage());

    image.StartAnimationNow (M::forward, true, 15, 1);
    image.ClearFrames();
    // This tick meets an empty list: it must neither index a frame nor stop the timer, or the
    // frames added next would not move.
    image.timerCallback();
    EXPECT_TRUE (image.isTimerRunning());

    image.frames.add (new StateImage());
    image.frames.add (new StateImage());
    image.timerCallback();
    EXPECT_TRUE (image.isTimerRunning());
    // Which of the two frames is shown is left open; the index must fit the new, shorter list.
    EXPECT_TRUE (juce::isPositiveAndBelow (image.currentFrame, 2));
}

TEST_F (ImageWidget, GifBytesGiveOneFramePerImageWithoutTheImageCache)
{
    GifTestFiles::File file;
    file.width = 6;
    file.height = 4;
    file.globalColours = GifTestFiles::colours (2, 3);

    for (int i = 0; i < 3; ++i)
        file.frames.push_back (GifTestFiles::noiseFrame (0, 0, 6, 4, 4, i));

    // The fourth image covers a 2 by 2 part of the 6 by 4 picture and still counts as a frame of
    // its own.
    file.frames.push_back (GifTestFiles::noiseFrame (1, 1, 2, 2, 4, 9));
    const auto expected = GifTestFiles::expectedImages (file);

    ZephrinImage image (nullptr, true);
    image.AddImage (GifTestFiles::write (file));
    ASSERT_EQ (image.frames.size(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (GifTestFiles::firstDifference (*image.frames[i]->mainSlots[StateImage::normal].bitmap, expected[i]), "")
            << "frame " << i;

    // Two pictures at the same address: the second must not show the first.
    juce::MemoryBlock bytes;

    for (auto colour : { juce::Colours::red, juce::Colours::blue })
    {
        juce::Image picture (juce::Image::ARGB, 3, 3, true);
        juce::Graphics (picture).fillAll (colour);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (picture, out);
        bytes.replaceAll (out.getData(), out.getDataSize());
        image.AddImage (bytes);
    }

    // Four GIF images and two PNG pictures make six frames, so index 5 is the blue one.
    ASSERT_EQ (image.frames.size(), 6);
    EXPECT_EQ (image.frames[5]->mainSlots[StateImage::normal].bitmap->getPixelAt (1, 1), juce::Colour (juce::Colours::blue));
}

TEST_F (ImageWidget, AStillImageShowsOnlyItsFirstFrame)
{
    ZephrinImage still (nullptr, false), animation (nullptr, true);
    EXPECT_EQ (still.WantsSkinType(), "image");
    EXPECT_EQ (animation.WantsSkinType(), "animation");

    for (auto* image : { &still, &animation })
    {
        image->setSize (4, 4);

        for (auto colour : { juce::Colours::red, juce::Colours::lime })
        {
            juce::Image picture (juce::Image::ARGB, 4, 4, true);
            juce::Graphics (picture).fillAll (colour);
            juce::MemoryOutputStream out;
            juce::PNGImageFormat().writeImageToStream (picture, out);
            image->AddImage (out.getMemoryBlock());
        }

        // Both are asked for the lime frame; the still image must go on painting red.
        image->ShowFrame (1);
    }

    juce::Image canvas (juce::Image::ARGB, 4, 4, true);
    {
        juce::Graphics g (canvas);
        still.paint (g);
    }
    EXPECT_EQ (canvas.getPixelAt (2, 2), juce::Colour (juce::Colours::red));

    {
        // The canvas is still red from the first paint, so lime shows that the animation drew over
        // it.
        juce::Graphics g (canvas);
        animation.paint (g);
    }
    EXPECT_EQ (canvas.getPixelAt (2, 2), juce::Colour (juce::Colours::lime));
}
}
