#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;
class ZephrinSoundView;
class ZephrinToggle;

/** The preview player of the product pages: a product's sound as a waveform with a play/stop
    button to its left, played through the instance's sound mixer. It shows "Downloading..." with
    its button disabled until a sound is loaded; the page fetches the file and hands it over.
    A stopped preview plays again from the start. Message thread only. */
class LibraryPlayer : public juce::Component,
                      public juce::ActionListener,
                      public juce::Button::Listener
{
public:
    explicit LibraryPlayer (ZephrinObjects* objects);

    /** Deletes the waveform view first, which stops and releases the sound. */
    ~LibraryPlayer() override;

    /** Loads the file in place of the sound before; false when it cannot be read or holds no
        samples, and then nothing is loaded. */
    bool LoadSound (juce::File& file);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The sound's "sound_played" and "sound_stopped". */
    void actionListenerCallback (const juce::String& message) override;

    /** Play/stop: stops a playing sound, else plays it, from the start when it stands past 99 %. */
    void buttonClicked (juce::Button* button) override;

    /** A sound is loaded: the button is enabled. */
    bool IsLoaded() const;

    /** Whether the sound plays through the mixer. */
    bool IsPlaying() const;

    /** Stops a playing sound and puts its read position back to the start; the pages call it as
        they close. */
    void StopAndRewind();

    /** Puts the read position back to the start when the sound holds any samples. */
    void Rewind();

    /** The ratio of the resampler: file rate over the mixer's output rate, 48000 before the
        mixer was first prepared. */
    static double RatioFor (double fileRate, double outputRate);

    /** Position over length is past this: play starts from the beginning. */
    static constexpr double kRewindFraction = 0.99;

    ZephrinObjects* objects = nullptr;
    std::unique_ptr<ZephrinSoundView> soundView;
    std::unique_ptr<ZephrinToggle> playStop;
    std::unique_ptr<juce::Label> downloading;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryPlayer)
};
