/*
 * Plays one product preview: a waveform view reads and plays the sound, while a round toggle
 * button and a label reflect its state. LoadSound clears the old sound, opens the new file, sets
 * the resampling ratio, then either enables the button or returns to the waiting look. Once a
 * sound is loaded, a click asks the view to play or stop, and the button's picture follows the
 * view's played and stopped messages.
 */
#include "interface/LibraryPlayer.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "media/ZephSoundManager.h"
#include "media/ZephrinSoundView.h"
#include "widgets/ZephrinToggle.h"

#include <cmath>

namespace
{
constexpr double fallbackOutputRate = 48000.0;
constexpr int msPerThumbPoint = 40;

// These macros take string literals only, since neighbouring literals are joined at compile time.
// The ring's radius of 14 plus half its 1.5 stroke reaches 14.75, inside the box's half width of
// 15.
#define ZP_SVG(body) "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"30\" viewBox=\"0 0 30 30\">" body "</svg>"
#define ZP_RING(fill, stroke) "<circle cx=\"15\" cy=\"15\" r=\"14\" fill=\"" fill "\" stroke=\"" stroke "\" stroke-width=\"1.5\"/>"
#define ZP_TRIANGLE(fill) "<path d=\"M11.5 8.5 L22 15 L11.5 21.5 Z\" fill=\"" fill "\"/>"
#define ZP_SQUARE(fill) "<rect x=\"10\" y=\"10\" width=\"10\" height=\"10\" fill=\"" fill "\"/>"

// The state images keep these addresses in the drawing cache: static, never copied.
const char playNormal[] = ZP_SVG (ZP_RING ("none", "#a6a6a6") ZP_TRIANGLE ("#a6a6a6"));
const char playHover[] = ZP_SVG (ZP_RING ("#282729", "#fde500") ZP_TRIANGLE ("#fde500"));
const char playPushed[] = ZP_SVG (ZP_RING ("#fde500", "#fde500") ZP_TRIANGLE ("#000000"));
const char stopNormal[] = ZP_SVG (ZP_RING ("none", "#000000") ZP_SQUARE ("#000000"));
const char stopHover[] = ZP_SVG (ZP_RING ("#ffffff", "#000000") ZP_SQUARE ("#000000"));
const char stopPushed[] = ZP_SVG (ZP_RING ("#000000", "#000000") ZP_SQUARE ("#fde500"));

#undef ZP_SVG
#undef ZP_RING
#undef ZP_TRIANGLE
#undef ZP_SQUARE

// N comes from the array's type; N - 1 leaves out the closing zero byte, which is not part of the
// SVG text.
template <size_t N>
void loadDrawing (StateImage& images, StateImage::ImageState state, const char (&drawing)[N])
{
    images.ClearState (&images.mainSlots[state]);
    images.LoadImageDataToState (drawing, (int) N - 1, state);
}
}

//==============================================================================
LibraryPlayer::LibraryPlayer (ZephrinObjects* context)
    : objects (context)
{
    soundView = std::make_unique<ZephrinSoundView> (objects, true, msPerThumbPoint);
    soundView->setName ("Audio Sample");
    addAndMakeVisible (*soundView);

    playStop = std::make_unique<ZephrinToggle> (objects, 0);
    playStop->setName ("Play Stop");
    playStop->setWantsKeyboardFocus (false);
    // A window's own button: no host parameter, so MIDI learn never takes its clicks.
    playStop->canBeAutomated = false;
    loadDrawing (playStop->skinImage, StateImage::normal, playNormal);
    loadDrawing (playStop->skinImage, StateImage::hover, playHover);
    loadDrawing (playStop->skinImage, StateImage::pushed, playPushed);
    loadDrawing (playStop->toggledImages, StateImage::normal, stopNormal);
    loadDrawing (playStop->toggledImages, StateImage::hover, stopHover);
    loadDrawing (playStop->toggledImages, StateImage::pushed, stopPushed);
    // Disabled until a sound is here: the shade over the round button is round too.
    playStop->skinImage.roundOverlay = true;
    playStop->toggledImages.roundOverlay = true;
    addAndMakeVisible (*playStop);

    downloading = std::make_unique<juce::Label> ("downloading Label", juce::translate ("Downloading..."));
    downloading->setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    downloading->setJustificationType (juce::Justification::centred);
    downloading->setColour (juce::Label::textColourId, juce::Colours::white);
    downloading->setEditable (false, false, false);
    downloading->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*downloading);

    // setSize calls resized at once, and that uses all three children, so they must exist by now.
    setSize (600, 400);
    playStop->addListener (this);
    soundView->addActionListener (this);
    playStop->setEnabled (false);
}

LibraryPlayer::~LibraryPlayer()
{
    // Each listener comes off before its sender is deleted, so nothing sent during the deletion
    // reaches this half-destroyed object; actionListenerCallback would still use playStop.
    soundView->removeActionListener (this);
    soundView.reset();
    playStop->removeListener (this);
    playStop.reset();
    downloading.reset();
}

//==============================================================================
double LibraryPlayer::RatioFor (double fileRate, double outputRate)
{
    // Before the host prepares the instance the mixer's rate is 0: the module rate stands in.
    const double output = outputRate > 0.0 && std::isfinite (outputRate) ? outputRate : fallbackOutputRate;
    // A 44100 Hz file on a 48000 Hz output gives 0.91875 source samples per output sample. A file
    // rate that is zero, negative or not finite gives 0, which LoadSound treats as a failed load.
    return fileRate > 0.0 && std::isfinite (fileRate) ? fileRate / output : 0.0;
}

bool LibraryPlayer::LoadSound (juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD
    soundView->CleanUp();
    bool loaded = soundView->CreateReaderForFile (file);

    if (loaded)
    {
        soundView->OnLoadPrep();
        const double outputRate = objects != nullptr && objects->soundManager != nullptr ? objects->soundManager->sampleRate : 0.0;

        // Held to the end of this block, so the ratio, the flag and the length check all concern
        // the same source; it is released before the failure path cleans up.
        const juce::ScopedLock data (soundView->dataLock);
        const double ratio = RatioFor (soundView->fileSampleRate, outputRate);

        if (soundView->resampler != nullptr)
            soundView->resampler->setResamplingRatio (ratio);

        soundView->resampling = ratio != 1.0;
        // A preview without samples has nothing to play or show.
        loaded = soundView->source != nullptr && soundView->source->getTotalLength() > 0 && ratio > 0.0;
    }

    // Reached when the file could not be opened, and also when it opened but has no samples or no
    // usable rate, so a half-loaded sound is dropped here too.
    if (! loaded)
    {
        soundView->CleanUp();
        soundView->stopTimer();
        soundView->thumbnail.reset();
        soundView->repaint();
    }

    downloading->setVisible (! loaded);
    playStop->setEnabled (loaded);
    repaint();
    return loaded;
}

bool LibraryPlayer::IsLoaded() const
{
    return soundView->HasData();
}

bool LibraryPlayer::IsPlaying() const
{
    return soundView->IsPlaying();
}

void LibraryPlayer::Rewind()
{
    // The check and the move share one lock, so the source cannot be replaced between them by code
    // that takes the same lock.
    const juce::ScopedLock data (soundView->dataLock);

    if (soundView->source == nullptr || soundView->source->getTotalLength() <= 0)
        return;

    soundView->MoveReadPosition (0);
}

void LibraryPlayer::StopAndRewind()
{
    if (soundView->IsPlaying())
        soundView->Stop();

    Rewind();
}

//==============================================================================
void LibraryPlayer::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (IsPlaying() ? juce::Colour (0xFFFDE613) : juce::Colour (0xFF585858));
    g.fillEllipse (0.0f, 0.0f, h, h);
    g.fillEllipse (w - h, 0.0f, h, h);
    g.fillRect (h / 2.0f, 0.0f, w - h, h);
}

void LibraryPlayer::resized()
{
    // With a height of 40 the button is 30 square at 5, 5, centred in the left round end. For a
    // width of 300 the waveform starts at 40 and is 240 wide, leaving 20 on the right.
    const int h = getHeight();
    const int q = h / 4;
    playStop->setBounds (h / 8, h / 8, 3 * q, 3 * q);
    const juce::Rectangle<int> wave (4 * q, 1, getWidth() - 6 * q, h - 2);
    soundView->setBounds (wave);
    downloading->setBounds (wave);
}

void LibraryPlayer::actionListenerCallback (const juce::String& message)
{
    if (message == ZM_SOUND_PLAYED)
    {
        repaint();
        // Set without notification: the state only reports what the view did and must not come
        // back as a click.
        playStop->setToggleState (true, juce::dontSendNotification);
    }
    else if (message == ZM_SOUND_STOPPED)
    {
        repaint();
        playStop->setToggleState (false, juce::dontSendNotification);
        Rewind();
    }
}

void LibraryPlayer::buttonClicked (juce::Button* button)
{
    if (button != playStop.get())
        return;

    if (! IsLoaded())
    {
        playStop->setToggleState (false, juce::dontSendNotification);
        return;
    }

    repaint();

    if (soundView->IsPlaying())
    {
        soundView->Stop();
        return;
    }

    // Position 9950 of 10000 is 0.995 and rewinds; 5000 plays on from there. The length test also
    // keeps the division away from zero.
    const auto length = soundView->GetLengthShown();
    const auto position = soundView->GetPositionShown();

    if (length > 0 && (double) position / (double) length > kRewindFraction)
        Rewind();

    soundView->Play (false);
}
