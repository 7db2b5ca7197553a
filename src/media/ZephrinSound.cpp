/*
 * Keeps one piece of sound data for a Java module and gives it out in two ways: to Java reads, and
 * block by block to a mixer on the audio thread. A load empties the sound, makes a source (over a
 * decoder or a sample copy) and puts a resampler over it; reads and blocks then meet in pull().
 * The natives take a Hold on the sound first and dataLock second, and calls into the sound manager
 * come before or after the locked part. The resampler reads ahead of what it gives, so positions
 * shown to Java come from a small record of its output.
 */
#include "media/ZephrinSound.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/JavaHelpers.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "media/MemoryPositionableSource.h"
#include "media/SoundReaders.h"
#include "media/ZephSoundManager.h"
#include "ui/foundation/ResourceManager.h"
#include "widgets/ModulePanel.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <cmath>
#include <limits>

namespace
{
// Output rate of the resampler: a file's ratio is its own rate over this one, so 44100 Hz gives
// 0.91875 and 96000 Hz gives 2.0.
constexpr double moduleSampleRate = 48000.0;
// The end of playback is found by polling, so listeners hear of it up to about this much later.
constexpr int endWatchIntervalMs = 40;
/** The block a module's reads prepare the resampler for; longer reads go in pieces of it. */
constexpr int readPiece = 2048;

// Clamps where a plain cast would wrap: 3000000000 becomes 2147483647, and a negative count
// becomes 0.
jint toJavaInt (juce::int64 count)
{
    return (jint) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<jint>::max(), count);
}

/** The elements of a Java float array, released with the mode given at construction. */
class FloatElements
{
public:
    // A null array is allowed and leaves get() null. A caller with an optional array must
    // therefore test the array as well, to tell "not given" from "could not be had".
    FloatElements (JNIEnv* envToUse, jfloatArray arrayToUse, jint releaseModeToUse)
        : env (envToUse), array (arrayToUse), releaseMode (releaseModeToUse)
    {
        if (env != nullptr && array != nullptr)
            elements = env->GetFloatArrayElements (array, nullptr);
    }

    ~FloatElements()
    {
        // Mode 0 copies the elements back into the Java array, while JNI_ABORT drops changes. The
        // JNIEnv belongs to its thread, so the object must end on the thread that made it.
        if (elements != nullptr)
            env->ReleaseFloatArrayElements (array, elements, releaseMode);
    }

    float* get() const noexcept  { return elements; }

private:
    JNIEnv* env;
    jfloatArray array;
    jint releaseMode;
    float* elements = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FloatElements)
};

/** Decoded samples within full scale: a decoder fed a damaged file can give samples far past it.
    Sample arrays from the module are its own. */
void clipDecoded (const juce::AudioSourceChannelInfo& info, bool decoded)
{
    if (! decoded)
        return;

    for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
    {
        auto* samples = info.buffer->getWritePointer (channel, info.startSample);
        juce::FloatVectorOperations::clip (samples, samples, -1.0f, 1.0f, info.numSamples);
    }
}

// A null array counts as empty, because GetArrayLength must not be given null.
jsize lengthOf (JNIEnv* env, jarray array)
{
    return array != nullptr ? env->GetArrayLength (array) : 0;
}
}

//==============================================================================
ZephrinSound::ZephrinSound (ZephrinObjects* objects)
    : ZephrinComponent (objects, nullptr)
{
    // Made now, so that other threads taking weak references only read it.
    masterReference.getSharedPointer (this);
    MediaCallGate::Open (this);
}

ZephrinSound::~ZephrinSound()
{
    // Comes before CleanUp: a native still running could otherwise use the data while it is
    // dropped, or load new data afterwards.
    retire();
    CleanUp();
}

void ZephrinSound::retire()
{
    MediaCallGate::Close (this);
}

juce::WeakReference<ZephrinSound> ZephrinSound::GetZephrinComponentFromObject (JNIEnv* env, jobject object)
{
    // This hold ends on return, so the weak reference alone does not keep the sound alive; the
    // caller has to test it at each use.
    const Hold hold (env, object);
    return hold.get();
}

ZephSoundManager* ZephrinSound::getSoundManager() const
{
    return zephrinObjects != nullptr ? zephrinObjects->soundManager : nullptr;
}

void ZephrinSound::callJava (jmethodID method)
{
    // Method IDs stay null until BindSoundCallbacks has run, and until then the notification to
    // Java is simply skipped.
    if (method != nullptr && javaTwin != nullptr && JavaEngine::mEngine != nullptr)
        JavaEngine::mEngine->Call (javaTwin, method);
}

void ZephrinSound::BindSoundCallbacks (JNIEnv* env)
{
    if (env == nullptr || javaTwin == nullptr)
        return;

    const auto ids = JavaCallIds::idsOfObject<JavaCalls::SoundTwinMethods> (env, javaTwin);
    onSoundPlaybackMethod = ids.onSoundPlaybackMethod;
    onSoundStopMethod = ids.onSoundStopMethod;
}

//==============================================================================
void ZephrinSound::dropData()
{
    // Goes from the outside in: the resampler points into the source and a file's source points
    // into the reader, neither owning what it points to.
    resampler.reset();
    source.reset();
    reader.reset();
    dataChannels = 0;
    // Zero makes the next resampler get prepared even when the block size is the same as before.
    preparedBlockSize = 0;
    resamplerStart = 0;
    resamplerGiven = 0;
    sourceAfterPull = -1;
}

// Only a sound in the play list goes through Stop and its notifications; another is taken out of
// the manager quietly. Each load calls this first, so loading into a playing sound also announces
// a stop.
void ZephrinSound::CleanUp()
{
    // Out of the mixer before the data goes; the manager is never called with the data held.
    if (IsPlaying())
        Stop();
    else if (auto* manager = getSoundManager())
        manager->StopSound (this);   // finished, but maybe still an input of the mixer

    {
        const juce::ScopedLock data (dataLock);
        dropData();
    }

    // The reference is weak and turns null if the resource was deleted elsewhere, in which case
    // nothing is left to unload.
    if (resource.get() != nullptr && ! resourceId.isNull())
        ResourceManager::UnloadResource (resourceId);

    // Cleared so that a second CleanUp, such as the destructor's, does not unload the same
    // resource again.
    resourceId = juce::Uuid::null();
    resource = nullptr;
}

bool ZephrinSound::CreateReaderForFile (const juce::File& file)
{
    auto* manager = getSoundManager();
    // The file is opened before the lock is taken, since the audio thread gives silence for as
    // long as the lock is held.
    auto made = manager != nullptr ? SoundReaders::forFile (manager->formatManager, file) : nullptr;

    const juce::ScopedLock data (dataLock);
    // A source over the previous reader would be left pointing at a deleted object, so the sound
    // must have been emptied first; the load natives do this with CleanUp.
    reader = std::move (made);
    return reader != nullptr;
}

std::unique_ptr<juce::AudioFormatReader> ZephrinSound::readerForStream (std::unique_ptr<juce::MemoryInputStream> stream)
{
    auto* manager = getSoundManager();
    return manager != nullptr ? SoundReaders::forStream (manager->formatManager, std::move (stream)) : nullptr;
}

bool ZephrinSound::CreateReaderForStream (std::unique_ptr<juce::MemoryInputStream>& stream)
{
    auto made = readerForStream (std::move (stream));

    const juce::ScopedLock data (dataLock);
    reader = std::move (made);
    return reader != nullptr;
}

// Takes the result of a CreateReader call as its argument, so a load is one expression. The reader
// call has released dataLock by then, and OnLoadPrep takes it anew.
bool ZephrinSound::prepareIfMade (bool made)
{
    if (made)
        OnLoadPrep();

    return made;
}

// Resets neither preparedBlockSize nor the resampler's record: it counts on dropData having done
// so. With a stale block size, prepareToPlay could skip the new resampler.
void ZephrinSound::OnLoadPrep()
{
    const juce::ScopedLock data (dataLock);

    resampler.reset();
    source.reset();

    if (reader == nullptr)
        return;

    // False leaves the reader owned by the sound, which also needs it for metadata and as the mark
    // of decoded data.
    source = std::make_unique<juce::AudioFormatReaderSource> (reader.get(), false);

    dataChannels = (int) reader->numChannels;
    isStereo = dataChannels == 2;
    fileSampleRate = reader->sampleRate;

    resampler = std::make_unique<juce::ResamplingAudioSource> (source.get(), false, juce::jmax (1, dataChannels));
    // Source samples used per output sample: a 44100 Hz file has 44100 / 48000 = 0.91875, so 44100
    // source samples become 48000.
    resampler->setResamplingRatio (juce::jmax (0.0, fileSampleRate / moduleSampleRate));
}

bool ZephrinSound::LoadAudioData (const juce::AudioSourceChannelInfo& info, int sampleRate, int targetRate)
{
    CleanUp();

    const int channels = info.buffer != nullptr ? info.buffer->getNumChannels() : 0;
    const int count = juce::jmax (0, info.numSamples);
    // Copied before the lock is taken, to keep it short. Without a buffer the result is one silent
    // channel of count samples.
    auto samples = std::make_unique<juce::AudioBuffer<float>> (juce::jmax (1, channels), count);
    samples->clear();

    for (int channel = 0; channel < channels; ++channel)
        samples->copyFrom (channel, 0, *info.buffer, channel, info.startSample, count);

    const juce::ScopedLock data (dataLock);

    // The reader stays null after CleanUp, which is how pull knows that these samples are not to
    // be clipped.
    source = std::make_unique<MemoryPositionableSource> (std::move (samples));
    dataChannels = juce::jmax (1, channels);
    resampler = std::make_unique<juce::ResamplingAudioSource> (source.get(), false, dataChannels);

    fileSampleRate = sampleRate;
    // A target rate of 0 gives ratio 0 instead of a division by zero; lengths and positions are
    // then shown as 0 while resampling.
    const double ratio = targetRate != 0 ? (double) sampleRate / (double) targetRate : 0.0;
    resampler->setResamplingRatio (juce::jmax (0.0, ratio));
    return true;
}

//==============================================================================
bool ZephrinSound::HasData()
{
    const juce::ScopedLock data (dataLock);
    return source != nullptr;
}

void ZephrinSound::Play (bool dispose)
{
    if (! HasData())
        return;

    // Set before the manager gets the sound, as the manager reads it when the sound leaves the
    // play list.
    disposeWhenStopped = dispose;

    if (auto* manager = getSoundManager())
        manager->PlaySound (this);

    // Started after PlaySound: an earlier tick could find the sound outside the play list and
    // report a stop at once. Without a manager, the first tick does report one.
    startTimer (endWatchIntervalMs);
    sendActionMessage (ZM_SOUND_PLAYED);
    callJava (onSoundPlaybackMethod);
}

void ZephrinSound::Stop()
{
    if (auto* manager = getSoundManager())
        manager->StopSound (this);

    // Ends the watch, so that timerCallback does not report the same stop again.
    stopTimer();
    sendActionMessage (ZM_SOUND_STOPPED);
    callJava (onSoundStopMethod);
}

void ZephrinSound::timerCallback()
{
    if (IsPlaying())
        return;

    // The tick that first finds the sound gone is the last one, which keeps the notification to
    // one for each playback.
    stopTimer();
    sendActionMessage (ZM_SOUND_STOPPED);
    callJava (onSoundStopMethod);
}

//==============================================================================
void ZephrinSound::prepareToPlay (int blockSize, double rate)
{
    const juce::ScopedLock data (dataLock);

    // Preparing empties the resampler's buffers, so repeating it for an unchanged block size would
    // break a running stream of samples.
    if (resampler != nullptr && blockSize != preparedBlockSize)
    {
        resampler->prepareToPlay (blockSize, rate);
        preparedBlockSize = blockSize;
        // The resampler is empty now and its record no longer holds; the next pull starts a new
        // one at the source's position.
        sourceAfterPull = -1;
    }
}

void ZephrinSound::releaseResources()
{
    const juce::ScopedLock data (dataLock);

    if (resampler != nullptr)
        resampler->releaseResources();

    // Marks the resampler unprepared: audio blocks are silent until prepareToPlay runs again, and
    // read prepares it by itself.
    preparedBlockSize = 0;
}

void ZephrinSound::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Only tries the lock, because an audio thread that waits causes drop-outs. A silent block
    // takes nothing from the source, so playback goes on from the same place.
    const juce::ScopedTryLock data (dataLock);

    // A Java thread loads, seeks or reads: this block stays silent.
    if (! data.isLocked() || (resampling && resampler != nullptr && preparedBlockSize == 0))
    {
        info.clearActiveBufferRegion();
        return;
    }

    pull (info);
}

void ZephrinSound::pull (const juce::AudioSourceChannelInfo& info)
{
    // Straight from the source, samples come at the data's own rate and the resampler's record is
    // left alone.
    if (! resampling)
    {
        if (source != nullptr)
            source->getNextAudioBlock (info);

        clipDecoded (info, reader != nullptr);
        return;
    }

    if (resampler == nullptr || source == nullptr)
        return;

    if (! resamplerInStep())
    {
        // What it read ahead came from where the source stood before it was moved.
        resampler->flushBuffers();
        // Read after the flush and before the pull, so it is the source sample that the next
        // output sample begins from.
        resamplerStart = source->getNextReadPosition();
        resamplerGiven = 0;
    }

    resampler->getNextAudioBlock (info);
    resamplerGiven += info.numSamples;
    // Already past what the output has reached, because of the read-ahead. It serves to detect a
    // later move of the source and is not a position to show.
    sourceAfterPull = source->getNextReadPosition();

    // The resampler fills only the data's channels; the others would keep old samples.
    const int written = juce::jmin (dataChannels, info.buffer->getNumChannels());

    // Mono data in a stereo buffer: written is 1, so channel 1 gets a copy of channel 0. With no
    // channels there is nothing to copy, and written - 1 would be a bad index.
    if (written > 0)
        for (int channel = written; channel < info.buffer->getNumChannels(); ++channel)
            info.buffer->copyFrom (channel, info.startSample, *info.buffer, written - 1, info.startSample, info.numSamples);

    clipDecoded (info, reader != nullptr);
}

void ZephrinSound::read (juce::AudioBuffer<float>& into, int count)
{
    if (! resampling || resampler == nullptr)
    {
        pull (juce::AudioSourceChannelInfo (&into, 0, count));
        return;
    }

    // The loop below needs a block size above 0, or its pieces would be empty and it would never
    // end. prepareToPlay takes dataLock again, which a JUCE CriticalSection allows on the same
    // thread.
    if (preparedBlockSize == 0)
        prepareToPlay (readPiece, moduleSampleRate);

    for (int done = 0; done < count;)
    {
        // With 2048 prepared, a read of 5000 goes as 2048, 2048 and 904. If the mixer prepared
        // another size, the pieces follow that one.
        const int piece = juce::jmin (count - done, preparedBlockSize);
        pull (juce::AudioSourceChannelInfo (&into, done, piece));
        done += piece;
    }
}

// The mark -1 never matches. Comparing positions alone would miss a move to the very place where
// the source already stands, so MoveReadPosition sets the mark.
bool ZephrinSound::resamplerInStep() const
{
    return source != nullptr && sourceAfterPull >= 0 && source->getNextReadPosition() == sourceAfterPull;
}

double ZephrinSound::sourcePositionGiven() const
{
    if (! resamplerInStep() || resampler == nullptr)
        return source != nullptr ? (double) source->getNextReadPosition() : 0.0;

    // A start of 1000, 400 samples given and a ratio of 0.5 make 1000 + 400 * 0.5 = 1200, wherever
    // the read-ahead has taken the source.
    auto given = (double) resamplerStart + (double) resamplerGiven * resampler->getResamplingRatio();
    const auto length = source->getTotalLength();

    // The count runs on through loops, so it is folded back: 1250 in a source of 1000 samples is
    // shown as 250.
    if (source->isLooping() && length > 0)
        given = std::fmod (given, (double) length);

    return given;
}

juce::int64 ZephrinSound::positionShown() const
{
    if (source == nullptr)
        return 0;

    if (! resampling)
        return source->getNextReadPosition();

    const double ratio = resampler != nullptr ? resampler->getResamplingRatio() : 0.0;
    return ratio > 0.0 ? (juce::int64) (juce::uint64) (sourcePositionGiven() / ratio + 0.5) : 0;
}

juce::int64 ZephrinSound::samplesLeftShown() const
{
    if (source == nullptr)
        return 0;

    const auto length = source->getTotalLength();

    if (! resampling)
        return juce::jmax ((juce::int64) 0, length - source->getNextReadPosition());

    // A ratio of 0, or no resampler, has no output to count and must not reach the divisions
    // below.
    const double ratio = resampler != nullptr ? resampler->getResamplingRatio() : 0.0;

    if (ratio <= 0.0)
        return 0;

    // Counted from where the resampler's state began, so that blocks of any size end where one
    // long read would.
    if (resamplerInStep() && ! source->isLooping())
        return juce::jmax ((juce::int64) 0, (juce::int64) ((double) (length - resamplerStart) / ratio) - resamplerGiven);

    // Used while looping or after a move. A looping source counts only to the end of the current
    // pass, so one read stops there and the next goes on from the loop's start.
    return (juce::int64) (juce::jmax (0.0, (double) length - sourcePositionGiven()) / ratio);
}

void ZephrinSound::MoveReadPosition (juce::int64 sourcePosition)
{
    const juce::ScopedLock data (dataLock);

    if (source == nullptr)
        return;

    source->setNextReadPosition (sourcePosition);
    // Makes the next pull flush the resampler, even if the new position equals the old one.
    sourceAfterPull = -1;
}

//==============================================================================
bool ZephrinSound::IsPlaying()
{
    auto* manager = getSoundManager();
    return manager != nullptr && manager->IsPlayingSound (this);
}

juce::int64 ZephrinSound::toOutputSamples (juce::int64 count) const
{
    if (! resampling)
        return count;

    const double ratio = resampler != nullptr ? resampler->getResamplingRatio() : 0.0;

    if (ratio <= 0.0)
        return 0;

    // Adding 0.5 rounds to the nearest sample: 100 source samples at ratio 0.91875 are 108.84,
    // shown as 109.
    return (juce::int64) (juce::uint64) ((double) count / ratio + 0.5);
}

juce::int64 ZephrinSound::GetLengthShown()
{
    const juce::ScopedLock data (dataLock);
    return toOutputSamples (source != nullptr ? source->getTotalLength() : 0);
}

juce::int64 ZephrinSound::GetPositionShown()
{
    const juce::ScopedLock data (dataLock);
    return positionShown();
}

bool ZephrinSound::IsFinishedPlaying()
{
    const juce::ScopedTryLock data (dataLock);

    // Held by a Java thread: asked again at the next block.
    if (! data.isLocked())
        return false;

    // Without a source, length and position are both 0, so an emptied sound counts as finished.
    const auto length = toOutputSamples (source != nullptr ? source->getTotalLength() : 0);
    return positionShown() >= length && (source == nullptr || ! source->isLooping());
}

//==============================================================================
jlong ZephrinSound::CreateSoundObject (JNIEnv* env, jobject object, jlong moduleID)
{
    ZephrinSound* made = nullptr;
    const auto id = WidgetNativeFrame::createUnseen (env, object, moduleID, made);

    // Binding waits until creation is done because it looks the methods up through the Java twin.
    if (id != 0 && made != nullptr)
        made->BindSoundCallbacks (env);

    return id;
}

jint ZephrinSound::NumSamples (JNIEnv* env, jobject object)
{
    const Hold sound (env, object);
    return sound ? toJavaInt (sound->GetLengthShown()) : 0;
}

jdouble ZephrinSound::SampleRate (JNIEnv* env, jobject object)
{
    const Hold sound (env, object);

    if (! sound)
        return 0.0;

    return sound->resampling ? moduleSampleRate : sound->fileSampleRate;
}

void ZephrinSound::SetResampling (JNIEnv* env, jobject object, jboolean resample)
{
    if (const Hold sound (env, object); sound)
    {
        // The lock keeps the switch from falling inside a pull. Lengths and offsets that Java got
        // before are in the other unit afterwards.
        const juce::ScopedLock data (sound->dataLock);
        sound->resampling = resample != JNI_FALSE;
    }
}

jint ZephrinSound::CurrentOffset (JNIEnv* env, jobject object)
{
    const Hold sound (env, object);
    return sound ? toJavaInt (sound->GetPositionShown()) : 0;
}

jboolean ZephrinSound::SeekTo (JNIEnv* env, jobject object, jint position)
{
    const Hold sound (env, object);

    if (! sound || position < 0)
        return JNI_FALSE;

    // Held from the range check to the move, so the source cannot be replaced in between;
    // MoveReadPosition takes it a second time on this thread.
    const juce::ScopedLock data (sound->dataLock);

    if (sound->source == nullptr)
        return JNI_FALSE;

    juce::int64 sourcePosition = position;

    if (sound->resampling)
    {
        const double ratio = sound->resampler != nullptr ? sound->resampler->getResamplingRatio() : 0.0;
        // Java counts in output samples: position 48000 of a 44100 Hz file is source sample 44100.
        sourcePosition = (juce::int64) ((double) position * ratio);
    }

    // The end itself is refused, so a successful seek always leaves at least one source sample to
    // read.
    if (sourcePosition >= sound->source->getTotalLength())
        return JNI_FALSE;

    sound->MoveReadPosition (sourcePosition);
    return JNI_TRUE;
}

jint ZephrinSound::ReadSamples (JNIEnv* env, jobject object, jint sampleCount, jfloatArray left, jfloatArray right)
{
    const Hold sound (env, object);

    if (! sound || left == nullptr || sampleCount < 1)
        return 0;

    // Never past the arrays' ends, whatever count the module gives.
    int wanted = juce::jmin ((int) sampleCount, (int) lengthOf (env, left));

    if (right != nullptr)
        wanted = juce::jmin (wanted, (int) lengthOf (env, right));

    // Mode 0, as the samples written here must reach the Java array.
    FloatElements leftSamples (env, left, 0);

    if (leftSamples.get() == nullptr)
        return 0;

    FloatElements rightSamples (env, right, 0);

    // A null right array only means a mono read; null elements for a given array mean that JNI
    // failed.
    if (right != nullptr && rightSamples.get() == nullptr)
        return 0;

    // Taken after the arrays are fetched, and as the last local lock it is released before they
    // are copied back, so the audio thread is not kept out during either.
    const juce::ScopedLock data (sound->dataLock);

    if (sound->source == nullptr)
        return 0;

    // At the end of the data this is 0, which tells Java that nothing is left.
    const int count = (int) juce::jmin ((juce::int64) wanted, sound->samplesLeftShown());

    if (count < 1)
        return 0;

    float* channels[] = { leftSamples.get(), rightSamples.get() };
    // The buffer refers to the Java elements without copying them. For a mono read it has one
    // channel and the null second pointer is not used.
    juce::AudioBuffer<float> target (channels, right != nullptr ? 2 : 1, count);
    sound->read (target, count);
    return count;
}

jboolean ZephrinSound::Looping (JNIEnv* env, jobject object)
{
    const Hold sound (env, object);

    if (! sound)
        return JNI_FALSE;

    const juce::ScopedLock data (sound->dataLock);
    return sound->source != nullptr && sound->source->isLooping() ? JNI_TRUE : JNI_FALSE;
}

void ZephrinSound::SetLooping (JNIEnv* env, jobject object, jboolean loop)
{
    if (const Hold sound (env, object); sound)
    {
        const juce::ScopedLock data (sound->dataLock);

        // The source holds the looping state: without data the call has no effect, and a later
        // load brings a new source that has to be set again.
        if (sound->source != nullptr)
            sound->source->setLooping (loop != JNI_FALSE);
    }
}

jboolean ZephrinSound::IsPlaying (JNIEnv* env, jobject object)
{
    const Hold sound (env, object);
    return sound && sound->IsPlaying() ? JNI_TRUE : JNI_FALSE;
}

jboolean ZephrinSound::IsStereo (JNIEnv* env, jobject object)
{
    const Hold sound (env, object);
    return sound && sound->isStereo ? JNI_TRUE : JNI_FALSE;
}

void ZephrinSound::Play (JNIEnv* env, jobject object, jboolean dispose)
{
    if (const Hold sound (env, object); sound)
        sound->Play (dispose != JNI_FALSE);
}

void ZephrinSound::Stop (JNIEnv* env, jobject object)
{
    if (const Hold sound (env, object); sound)
        sound->Stop();
}

jboolean ZephrinSound::LoadAudioData (JNIEnv* env, jobject object, jfloatArray left, jfloatArray right, jint sampleCount, jint sampleRate)
{
    const Hold sound (env, object);

    if (! sound || left == nullptr)
        return JNI_FALSE;

    // Refused before anything changes: the sound keeps what it had.
    if (sampleCount < 1 || sampleRate <= 0 || sampleCount > lengthOf (env, left)
        || (right != nullptr && sampleCount > lengthOf (env, right)))
        return JNI_FALSE;

    juce::AudioBuffer<float> samples (2, sampleCount);

    {
        // The arrays are only read, so JNI_ABORT spares the copy back. The scope releases them
        // before the load begins.
        FloatElements leftSamples (env, left, JNI_ABORT);

        if (leftSamples.get() == nullptr)
            return JNI_FALSE;

        FloatElements rightSamples (env, right, JNI_ABORT);

        if (right != nullptr && rightSamples.get() == nullptr)
            return JNI_FALSE;

        samples.copyFrom (0, 0, leftSamples.get(), sampleCount);
        // Mono input goes to both channels, so data loaded here always has two.
        samples.copyFrom (1, 0, right != nullptr ? rightSamples.get() : leftSamples.get(), sampleCount);
    }

    const juce::AudioSourceChannelInfo info (&samples, 0, sampleCount);
    return sound->LoadAudioData (info, sampleRate, (int) moduleSampleRate) ? JNI_TRUE : JNI_FALSE;
}

jboolean ZephrinSound::LoadFromMemory (JNIEnv* env, jobject object, jbyteArray data)
{
    const Hold sound (env, object);

    if (! sound || data == nullptr)
        return JNI_FALSE;

    const auto size = lengthOf (env, data);

    if (size < 1)
        return JNI_FALSE;

    juce::MemoryBlock bytes ((size_t) size);
    // Copies the bytes out while the old sound is still whole, so a pending Java exception leaves
    // it as it was.
    env->GetByteArrayRegion (data, 0, size, static_cast<jbyte*> (bytes.getData()));

    if (env->ExceptionCheck())
        return JNI_FALSE;

    // From here on the old data is gone: if no format takes the bytes, the sound stays empty.
    sound->CleanUp();

    // True makes the stream keep its own copy, since bytes ends with this function while the
    // reader goes on reading.
    auto stream = std::make_unique<juce::MemoryInputStream> (bytes, true);
    return sound->prepareIfMade (sound->CreateReaderForStream (stream)) ? JNI_TRUE : JNI_FALSE;
}

jboolean ZephrinSound::LoadFromFile (JNIEnv* env, jobject object, jstring path)
{
    const Hold sound (env, object);

    if (! sound)
        return JNI_FALSE;

    const auto text = javaStringToText (env, path);

    // A relative path is taken from the working folder, as the framework would, without its assertion.
    const auto file = juce::File::isAbsolutePath (text) || text.startsWithChar ('~')
                          ? juce::File (text)
                          : juce::File::getCurrentWorkingDirectory().getChildFile (text);

    sound->CleanUp();
    // An empty path would name the working folder itself, so it fails before any reader is tried.
    // The old data has been dropped by then.
    return sound->prepareIfMade (text.isNotEmpty() && sound->CreateReaderForFile (file)) ? JNI_TRUE : JNI_FALSE;
}

jboolean ZephrinSound::LoadFromResource (JNIEnv* env, jobject object, jstring resourceName)
{
    const Hold sound (env, object);

    if (! sound)
        return JNI_FALSE;

    const auto name = javaStringToText (env, resourceName);
    sound->CleanUp();

    auto* module = sound->module.get();

    if (module == nullptr)
        return JNI_FALSE;

    // Kept in the sound, together with the resource, before decoding is tried: CleanUp needs both
    // to unload it.
    sound->resourceId = module->GetRezID (name, "audio");
    auto* found = sound->resourceId.isNull() ? nullptr : ResourceManager::FindResource (sound->resourceId, true);
    sound->resource = found;

    if (found != nullptr)
    {
        auto stream = std::make_unique<juce::MemoryInputStream> (found->data, true);

        if (sound->prepareIfMade (sound->CreateReaderForStream (stream)))
            return JNI_TRUE;
    }

    // Also unloads a resource that was found but could not be decoded.
    sound->CleanUp();
    return JNI_FALSE;
}

jstring ZephrinSound::GetMetaDataValue (JNIEnv* env, jobject object, jstring key)
{
    const Hold sound (env, object);

    if (! sound)
        return nullptr;

    const auto name = javaStringToText (env, key);
    juce::String value;

    {
        // Held only for the lookup; the Java string is made after it is released.
        const juce::ScopedLock data (sound->dataLock);

        if (sound->reader != nullptr)
            value = sound->reader->metadataValues.getValue (name, {});
    }

    // A missing key, an empty value and a sound without a reader, such as one loaded from sample
    // arrays, all give null.
    return value.isNotEmpty() ? env->NewStringUTF (value.toRawUTF8()) : nullptr;
}
