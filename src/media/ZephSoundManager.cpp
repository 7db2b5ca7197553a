#include "media/ZephSoundManager.h"

#include "media/ZephrinSound.h"
#include "ui/foundation/UtilityFunctions.h"

namespace
{
/** Finished sounds leave the mixer within this time; the sounds watch their own end as often. */
constexpr int sweepIntervalMs = 40;
constexpr int cacheWriteBufferSize = 16384;
/** The bytes "ThmC" as the framework's cache stream starts with them. */
constexpr int thumbnailCacheMagic = 0x436D6854;
}

//==============================================================================
ZephSoundManager::ZephSoundManager()
{
    formatManager.registerBasicFormats();
    readCacheFile();
}

ZephSoundManager::~ZephSoundManager()
{
    sweeper.stopTimer();

    // Sounds still listed leave the mixer as if stopped; disposed ones are deleted now.
    juce::Array<juce::WeakReference<ZephrinSound>> remaining;

    {
        const juce::ScopedLock listLock (playList.getLock());

        for (auto& entry : playList)
            remaining.add (entry.sound);
    }

    for (auto& sound : remaining)
        StopSound (sound);

    sweep (true);
    sweeper.stopTimer();

    writeCacheFile();

    mixInfo.reset();
    mixBuffer.reset();
}

//==============================================================================
void ZephSoundManager::prepareToPlay (int blockSize, double rate)
{
    const juce::ScopedLock inputs (inputsLock);

    sampleRate = rate;

    mixInfo.reset();
    mixBuffer.reset();

    // Cleared, as a sound may leave a channel unwritten.
    mixBuffer = std::make_unique<juce::AudioBuffer<float>> (2, blockSize);
    mixBuffer->clear();
    mixInfo = std::make_unique<juce::AudioSourceChannelInfo> (mixBuffer.get(), 0, blockSize);

    juce::MixerAudioSource::prepareToPlay (blockSize, rate);
}

void ZephSoundManager::releaseResources()
{
    const juce::ScopedLock inputs (inputsLock);

    mixInfo.reset();
    mixBuffer.reset();

    juce::MixerAudioSource::releaseResources();
}

//==============================================================================
int ZephSoundManager::indexOfSound (const ZephrinSound* sound) const
{
    for (int i = 0; i < playList.size(); ++i)
        if (playList.getReference (i).sound.get() == sound)
            return i;

    return -1;
}

void ZephSoundManager::PlaySound (juce::WeakReference<ZephrinSound> sound)
{
    auto* playing = sound.get();

    if (playing == nullptr)
        return;

    const juce::ScopedLock inputs (inputsLock);

    {
        const juce::ScopedLock listLock (playList.getLock());
        const int index = indexOfSound (playing);

        if (index >= 0)
        {
            // Played again before it left the mixer: it is an input still and plays on.
            playList.getReference (index).finished = false;
            return;
        }

        playList.add ({ sound, false });
        listedSounds.store (playList.size(), std::memory_order_release);
        sweeper.startTimer (sweepIntervalMs);
    }

    // The framework prepares the source outside the mixer's lock.
    addInputSource (playing, false);
}

void ZephSoundManager::StopSound (juce::WeakReference<ZephrinSound> sound)
{
    stopSound (sound.get(), false);
}

void ZephSoundManager::stopSound (ZephrinSound* sound, bool onlyIfFinished)
{
    if (sound == nullptr)
        return;

    const juce::ScopedLock inputs (inputsLock);

    {
        const juce::ScopedLock listLock (playList.getLock());
        const int index = indexOfSound (sound);

        if (index < 0 || (onlyIfFinished && ! playList.getReference (index).finished))
            return;

        playList.remove (index);
        listedSounds.store (playList.size(), std::memory_order_release);
    }

    // Out of the list first, so the audio thread no longer asks it; the mixer's lock is taken
    // without the list's, which the audio thread needs.
    removeInputSource (sound);

    // The caller may be the sound itself, in the middle of its Stop: delete it later.
    if (sound->disposeWhenStopped)
    {
        pendingDisposal.add (sound);
        sweeper.startTimer (sweepIntervalMs);
    }
}

bool ZephSoundManager::IsPlayingSound (juce::WeakReference<ZephrinSound> sound)
{
    auto* wanted = sound.get();

    if (wanted == nullptr)
        return false;

    const juce::ScopedLock listLock (playList.getLock());
    const int index = indexOfSound (wanted);

    return index >= 0 && ! playList.getReference (index).finished;
}

bool ZephSoundManager::HasAdditionalSoundsToMix()
{
    // Without a listed sound there is nothing to ask, and no lock to share with the message thread.
    if (listedSounds.load (std::memory_order_acquire) == 0)
        return false;

    int size;

    {
        const juce::ScopedLock listLock (playList.getLock());
        size = playList.size();
    }

    bool anyPlaying = false;

    for (int i = size; --i >= 0;)
    {
        // The sound is asked under the lock: whoever empties or deletes a sound takes it out
        // of the list first, under this lock.
        const juce::ScopedLock listLock (playList.getLock());

        if (i >= playList.size())
            continue;

        auto& entry = playList.getReference (i);

        if (entry.finished)
            continue;

        auto* sound = entry.sound.get();

        if (sound == nullptr || sound->IsFinishedPlaying())
            entry.finished = true;
        else
            anyPlaying = true;
    }

    return anyPlaying;
}

void ZephSoundManager::sweep (bool ending)
{
    juce::Array<juce::WeakReference<ZephrinSound>> finished;

    {
        const juce::ScopedLock inputs (inputsLock);
        const juce::ScopedLock listLock (playList.getLock());

        for (int i = playList.size(); --i >= 0;)
        {
            auto& entry = playList.getReference (i);

            if (entry.sound.get() == nullptr)
            {
                playList.remove (i);
                listedSounds.store (playList.size(), std::memory_order_release);
            }
            else if (entry.finished)
                finished.add (entry.sound);
        }
    }

    for (auto& sound : finished)
        stopSound (sound.get(), true);

    juce::Array<juce::WeakReference<ZephrinSound>> disposed;

    {
        const juce::ScopedLock inputs (inputsLock);
        disposed.swapWith (pendingDisposal);
    }

    juce::Array<juce::WeakReference<ZephrinSound>> reporting;

    for (auto& sound : disposed)
    {
        auto* stopped = sound.get();

        if (stopped == nullptr || ! stopped->disposeWhenStopped)
            continue;

        {
            // Played again meanwhile: it is disposed when it stops next.
            const juce::ScopedLock listLock (playList.getLock());

            if (indexOfSound (stopped) >= 0)
                continue;
        }

        // Its own timer reports the end first, to its listeners and its Java twin.
        if (stopped->isTimerRunning() && ! ending)
        {
            reporting.add (sound);
            continue;
        }

        std::unique_ptr<ZephrinSound> deleted (stopped);
    }

    if (! reporting.isEmpty())
    {
        const juce::ScopedLock inputs (inputsLock);
        pendingDisposal.addArray (reporting);
    }

    const juce::ScopedLock inputs (inputsLock);
    const juce::ScopedLock listLock (playList.getLock());

    if (playList.isEmpty() && pendingDisposal.isEmpty())
        sweeper.stopTimer();
}

//==============================================================================
juce::String ZephSoundManager::GetThumbnailCacheFileLocation()
{
    return GetUserFolder (false) + "/Zephrin/Cache/" + "ZephrinSoundsThumb.db";
}

void ZephSoundManager::ClearCache()
{
    thumbnailCache.clear();
    juce::File (GetThumbnailCacheFileLocation()).deleteFile();
}

void ZephSoundManager::readCacheFile()
{
    const juce::File file (GetThumbnailCacheFileLocation());

    if (! file.existsAsFile())
        return;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return;

    // Another magic leaves the cache empty; a short file leaves it partly filled. Only entries
    // that hold what their header claims reach the framework, which reads them unchecked.
    juce::MemoryOutputStream checked;

    if (in.readInt() != thumbnailCacheMagic)
        return;

    const int claimed = in.readInt();
    juce::Array<std::pair<juce::int64, juce::MemoryBlock>> entries;

    for (int i = 0; i < juce::jmin (claimed, maxThumbnails) && ! in.isExhausted(); ++i)
    {
        const auto hash = in.readInt64();
        const auto size = in.readInt64();

        if (size < 0 || size > in.getNumBytesRemaining())
            break;

        juce::MemoryBlock data;

        if (in.readIntoMemoryBlock (data, (ssize_t) size) != (size_t) size)
            break;

        if (IsWholeThumbnail (data))
            entries.add ({ hash, std::move (data) });
    }

    checked.writeInt (thumbnailCacheMagic);
    checked.writeInt (entries.size());

    for (auto& entry : entries)
    {
        checked.writeInt64 (entry.first);
        checked.writeInt64 ((juce::int64) entry.second.getSize());
        checked << entry.second;
    }

    juce::MemoryInputStream cleaned (checked.getData(), checked.getDataSize(), false);
    thumbnailCache.readFromStream (cleaned);
}

bool ZephSoundManager::IsWholeThumbnail (const juce::MemoryBlock& data)
{
    // "jatm", samples per point, total samples, finished samples, points, channels, rate, 16 reserved.
    constexpr size_t headerSize = 4 + 4 + 8 + 8 + 4 + 4 + 4 + 16;
    constexpr int maxChannels = 256;

    if (data.getSize() < headerSize || std::memcmp (data.getData(), "jatm", 4) != 0)
        return false;

    juce::MemoryInputStream in (data, false);
    in.skipNextBytes (4);

    const int samplesPerPoint = in.readInt();
    const auto totalSamples = in.readInt64();
    const auto finishedSamples = in.readInt64();
    const int points = in.readInt();
    const int channels = in.readInt();
    const int rate = in.readInt();

    if (samplesPerPoint < 1 || totalSamples < 0 || finishedSamples < 0 || points < 0 || rate < 0
        || channels < 1 || channels > maxChannels)
        return false;

    return (juce::uint64) points * (juce::uint64) channels * 2u <= (juce::uint64) (data.getSize() - headerSize);
}

void ZephSoundManager::writeCacheFile()
{
    const juce::File file (GetThumbnailCacheFileLocation());

    // Without the folder the thumbnails would be made again at every start.
    file.getParentDirectory().createDirectory();

    juce::FileOutputStream out (file, cacheWriteBufferSize);

    if (! out.openedOk())
        return;

    // A file output stream appends: the file must hold this cache alone.
    out.setPosition (0);
    out.truncate();

    thumbnailCache.writeToStream (out);
    out.flush();
}
