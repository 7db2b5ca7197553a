#pragma once

#include "widgets/ZephrinComponent.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <memory>

class ZephSoundManager;

/** The native side of a module's sound: one piece of sound data that the module reads at
    48000 Hz and that can play into the plug-in's output through the instance's sound manager.
    It tells action listeners when playback starts and stops ("sound_played", "sound_stopped"). */
class ZephrinSound : public ZephrinComponent,
                     public juce::AudioSource,
                     public juce::Timer,
                     public juce::ActionBroadcaster
{
public:
    explicit ZephrinSound (ZephrinObjects* objects);

    /** Empties the sound, which also stops it. */
    ~ZephrinSound() override;

    /** Starts playing through the sound manager; does nothing without data. A disposing sound
        is deleted once it has stopped. */
    virtual void Play (bool dispose);

    /** Stops playing and notifies, also when the sound was not playing. */
    virtual void Stop();

    /** Message thread: notices a sound that stopped on its own. */
    void timerCallback() override;

    /** Prepares the resampler unless it is prepared for this block size already. */
    void prepareToPlay (int blockSize, double rate) override;
    void releaseResources() override;
    // Audio thread (under the mixer's lock), or the module's reading thread.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Makes the reader with the sound manager's formats; false without a manager. */
    virtual bool CreateReaderForFile (const juce::File& file);

    /** Stops the sound and drops its data. */
    void CleanUp();

    /** Builds the source and the resampler over a reader just made. */
    void OnLoadPrep();

    /** The sound stands in the sound manager's play list; false without a manager. */
    bool IsPlaying();

    // Audio thread: the read position has reached the length and the source does not loop.
    bool IsFinishedPlaying();

    //==============================================================================
    /** Set by each Play; the sound manager deletes the sound as it leaves the play list. */
    bool disposeWhenStopped = false;
    jmethodID onSoundStopMethod = nullptr;
    jmethodID onSoundPlaybackMethod = nullptr;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::PositionableAudioSource> source;
    /** Over source; its ratio is source samples per output sample. */
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    /** Block size the resampler was last prepared with; 0 while unprepared. */
    int preparedBlockSize = 0;
    bool isStereo = true;
    /** Reads and playback go through the resampler (true) or straight to the source. */
    bool resampling = true;
    double fileSampleRate = 0.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinSound)

private:
    ZephSoundManager* getSoundManager() const;
    /** A count of source samples as the module sees it: in output samples while resampling. */
    juce::int64 toOutputSamples (juce::int64 count) const;
    void callJava (jmethodID method);

    /** Channels of the loaded data; a resampler fills only these. */
    int dataChannels = 0;

    JUCE_DECLARE_NON_COPYABLE (ZephrinSound)
};
