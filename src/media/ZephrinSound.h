#pragma once

#include "media/MediaCallGate.h"
#include "ui/foundation/ZephResource.h"
#include "widgets/ZephrinComponent.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <jni.h>

#include <memory>

class ZephSoundManager;

/** The native side of a module's sound: one piece of sound data that the module reads at
    48000 Hz and that can play into the plug-in's output through the instance's sound manager.
    It tells action listeners when playback starts and stops ("sound_played", "sound_stopped").

    The data (reader, source, resampler) is guarded by dataLock: Java threads take it, the audio
    thread only tries it and plays silence for a block it cannot have. Nothing that holds it calls
    into the sound manager or waits for the message thread. */
class ZephrinSound : public ZephrinComponent,
                     public juce::AudioSource,
                     public juce::Timer,
                     public juce::ActionBroadcaster
{
public:
    explicit ZephrinSound (ZephrinObjects* objects);

    /** Waits for native calls still running on it, then empties the sound, which also stops it. */
    ~ZephrinSound() override;

    /** Loads sample data: a copy of info's samples at sampleRate, read at targetRate. True. */
    virtual bool LoadAudioData (const juce::AudioSourceChannelInfo& info, int sampleRate, int targetRate);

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
    // Audio thread (under the mixer's lock): silence when a Java thread holds the data.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Makes the reader over the stream, trying each format of the sound manager on the content;
        the sound takes the stream over in every case. */
    virtual bool CreateReaderForStream (std::unique_ptr<juce::MemoryInputStream>& stream);

    /** Makes the reader with the sound manager's formats, tried on the content as for a stream;
        false without a manager. */
    virtual bool CreateReaderForFile (const juce::File& file);

    /** Stops the sound and drops its data. */
    void CleanUp();

    /** Builds the source and the resampler over a reader just made. */
    void OnLoadPrep();

    /** The sound stands in the sound manager's play list; false without a manager. */
    bool IsPlaying();

    /** Data is loaded: there is a source. */
    bool HasData();

    // Audio thread: the read position has reached the length and the source does not loop.
    bool IsFinishedPlaying();

    /** Length and read position of the source as the module sees them; 0 without data. The
        position is what the sound has given: the resampler reads a few source samples ahead. */
    juce::int64 GetLengthShown();
    juce::int64 GetPositionShown();

    /** Moves the source's read position (in source samples); the resampler starts afresh there
        instead of giving what it read ahead from the old one. */
    void MoveReadPosition (juce::int64 sourcePosition);

    //==============================================================================
    /** Holds a live sound for the length of one native call: the sound's deletion waits until
        every hold on it has gone. Empty when the Java object has no live sound. */
    using Hold = MediaCallGate::Hold<ZephrinSound>;

    /** The live sound (or view) of the Java object; empty when it has none. */
    static juce::WeakReference<ZephrinSound> GetZephrinComponentFromObject (JNIEnv* env, jobject object);

    //==============================================================================
    // The sound natives; the calling Java thread, without the message-manager lock.

    static jlong CreateSoundObject (JNIEnv* env, jobject object, jlong moduleID);
    static jint NumSamples (JNIEnv* env, jobject object);
    static jdouble SampleRate (JNIEnv* env, jobject object);
    static void SetResampling (JNIEnv* env, jobject object, jboolean resample);
    static jint CurrentOffset (JNIEnv* env, jobject object);
    static jboolean SeekTo (JNIEnv* env, jobject object, jint position);
    static jint ReadSamples (JNIEnv* env, jobject object, jint sampleCount, jfloatArray left, jfloatArray right);
    static jboolean Looping (JNIEnv* env, jobject object);
    static void SetLooping (JNIEnv* env, jobject object, jboolean loop);
    static jboolean IsPlaying (JNIEnv* env, jobject object);
    static jboolean IsStereo (JNIEnv* env, jobject object);
    static void Play (JNIEnv* env, jobject object, jboolean dispose);
    static void Stop (JNIEnv* env, jobject object);
    static jboolean LoadAudioData (JNIEnv* env, jobject object, jfloatArray left, jfloatArray right, jint sampleCount, jint sampleRate);
    static jboolean LoadFromMemory (JNIEnv* env, jobject object, jbyteArray data);
    static jboolean LoadFromFile (JNIEnv* env, jobject object, jstring path);
    static jboolean LoadFromResource (JNIEnv* env, jobject object, jstring resourceName);
    static jstring GetMetaDataValue (JNIEnv* env, jobject object, jstring key);

    /** Binds the twin's OnSoundPlayback and OnSoundStop; the create natives call it. */
    void BindSoundCallbacks (JNIEnv* env);

    //==============================================================================
    /** Set by each Play; the sound manager deletes the sound as it leaves the play list. */
    bool disposeWhenStopped = false;
    juce::WeakReference<ZephResource> resource;
    jmethodID onSoundStopMethod = nullptr;
    jmethodID onSoundPlaybackMethod = nullptr;
    juce::Uuid resourceId { juce::Uuid::null() };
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

    /** Guards reader, source and resampler between Java threads and the audio thread. */
    juce::CriticalSection dataLock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinSound)

protected:
    /** Stops natives from reaching the sound and waits for those running on it; every
        destructor of the chain calls it first, the most derived one doing the work. */
    void retire();

    ZephSoundManager* getSoundManager() const;
    void callJava (jmethodID method);

    /** A source count as the module sees it: in output samples while resampling. */
    juce::int64 toOutputSamples (juce::int64 count) const;

    /** A reader over the stream from the first of the sound manager's formats that takes it
        (SoundReaders); the reader owns the stream, which is deleted when none does. */
    std::unique_ptr<juce::AudioFormatReader> readerForStream (std::unique_ptr<juce::MemoryInputStream> stream);

private:
    /** OnLoadPrep after a reader was made; answers made. */
    bool prepareIfMade (bool made);
    /** Drops the data; under dataLock. */
    void dropData();
    /** Pulls one block through the resampler or straight from the source; under dataLock. */
    void pull (const juce::AudioSourceChannelInfo& info);

    /** A module's read of count samples into the buffer, in pieces the resampler was prepared
        for: preparing it again would drop its state. Under dataLock. */
    void read (juce::AudioBuffer<float>& into, int count);

    /** Under dataLock: whether the resampler's record still describes the source, which nothing
        else has moved since its last pull. */
    bool resamplerInStep() const;
    /** Under dataLock, while resampling: the source position the output has reached. */
    double sourcePositionGiven() const;
    /** Under dataLock: the output samples left before the source's end (or its loop's). */
    juce::int64 samplesLeftShown() const;
    /** Under dataLock: the read position as the module sees it. */
    juce::int64 positionShown() const;

    /** Channels of the loaded data; a resampler fills only these. */
    int dataChannels = 0;

    /** The resampler's record: the source position where its state began (at a prepare, a load
        or a move of the source), the output samples it has given since, and where the source
        stood after its last pull (-1: its state begins afresh at the next pull). */
    juce::int64 resamplerStart = 0;
    juce::int64 resamplerGiven = 0;
    juce::int64 sourceAfterPull = -1;

    JUCE_DECLARE_NON_COPYABLE (ZephrinSound)
};
