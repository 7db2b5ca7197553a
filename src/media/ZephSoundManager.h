#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>

class ZephrinSound;

/** The instance's sound mixer: the sounds of its modules (and the store's previews) play through
    it into the plug-in's first stereo output. It also owns what every sound and sound view of the
    instance shares: the audio formats and the waveform thumbnail cache, which it keeps in a cache
    file from one run to the next.

    A sound that reaches its end is marked on the audio thread and leaves the mixer a moment later
    on the message thread, so that the audio thread neither allocates nor deletes. */
class ZephSoundManager : public juce::MixerAudioSource
{
public:
    /** Registers the formats and fills the thumbnail cache from the cache file. */
    ZephSoundManager();

    /** Writes the cache file. The sounds should have left the play list by now. */
    ~ZephSoundManager() override;

    /** Replaces the mix buffer and its channel info by ones of blockSize samples, then prepares
        the mixer and every playing sound. Not while the audio thread pulls. */
    void prepareToPlay (int blockSize, double rate) override;

    /** Drops the mix buffer and its channel info, then releases the mixer. */
    void releaseResources() override;

    /** Starts mixing the sound; a sound already playing stays in once. Any thread. */
    void PlaySound (juce::WeakReference<ZephrinSound> sound);

    /** Stops mixing the sound. A sound with its dispose-when-stopped flag is deleted soon after,
        on the message thread. Any thread but the audio thread. */
    void StopSound (juce::WeakReference<ZephrinSound> sound);

    /** Whether the sound is mixed and has not reached its end. Any thread. */
    bool IsPlayingSound (juce::WeakReference<ZephrinSound> sound);

    // Audio thread: marks the sounds that have finished and answers whether any other is left.
    bool HasAdditionalSoundsToMix();

    // Audio thread: the mixer's sum of the playing sounds, pulled into mixInfo or a shorter part of mixBuffer.
    using juce::MixerAudioSource::getNextAudioBlock;

    /** Empties the thumbnail cache and deletes its file. */
    void ClearCache();

    /** The full path of the thumbnail cache file; its folder may not exist yet. */
    juce::String GetThumbnailCacheFileLocation();

    /** Whether thumbnail data of a cache entry holds every point its header claims. */
    static bool IsWholeThumbnail (const juce::MemoryBlock& data);

    //==============================================================================
    /** What the processor pulls with getNextAudioBlock: mixBuffer from sample 0 for the block
        size of the last prepareToPlay. None while unprepared. */
    std::unique_ptr<juce::AudioSourceChannelInfo> mixInfo;
    /** Two channels of the block size of the last prepareToPlay; none while unprepared. */
    std::unique_ptr<juce::AudioBuffer<float>> mixBuffer;
    /** WAV (the default), AIFF, FLAC, Ogg Vorbis and MP3. */
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { maxThumbnails };
    /** The host rate of the last prepareToPlay; 0 before. */
    double sampleRate = 0.0;

    static constexpr int maxThumbnails = 1000;

private:
    struct PlayListEntry
    {
        juce::WeakReference<ZephrinSound> sound;
        /** Set on the audio thread when the sound has reached its end or is gone. */
        bool finished = false;
    };

    /** Runs on the message thread while sounds are listed or waiting for deletion. */
    class Sweeper : public juce::Timer
    {
    public:
        explicit Sweeper (ZephSoundManager& ownerToUse) : owner (ownerToUse) {}
        void timerCallback() override  { owner.sweep (false); }

    private:
        ZephSoundManager& owner;
    };

    int indexOfSound (const ZephrinSound* sound) const;
    void stopSound (ZephrinSound* sound, bool onlyIfFinished);
    /** Takes finished and vanished sounds out of the mixer and deletes the disposed ones once
        they have reported their end; ending deletes them at once. */
    void sweep (bool ending = false);
    void readCacheFile();
    void writeCacheFile();

    /** Playing sounds in the order they started; at most one entry per sound. */
    juce::Array<PlayListEntry, juce::CriticalSection> playList;
    /** The play list's size, for the audio thread to read without the lock; set under it. */
    std::atomic<int> listedSounds { 0 };
    /** Serialises changes of the mixer's inputs, which the framework checks unlocked; never
        taken on the audio thread. Taken before the play list's lock. */
    juce::CriticalSection inputsLock;
    /** Stopped sounds to delete on the message thread; under inputsLock. */
    juce::Array<juce::WeakReference<ZephrinSound>> pendingDisposal;
    Sweeper sweeper { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephSoundManager)
};
