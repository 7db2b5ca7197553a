/*
 * Shows a sound as a waveform and turns clicks into play positions. A load goes to the base class
 * first; the view then makes a thumbnail of its own, and installThumbnail swaps it in while
 * painting is held off. A timer repaints during loading and playing, and once both are over it
 * stops and reports the end to listeners and Java. The base's reader and source are read under
 * dataLock, the thumbnail on the message thread or under the message-manager lock. The static
 * natives at the end create a view and set its colours from Java.
 */
#include "media/ZephrinSoundView.h"

#include "core/ExitThread.h"
#include "core/ZephrinConstants.h"
#include "media/SoundReaders.h"
#include "media/ZephSoundManager.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <functional>
#include <mutex>
#include <set>
#include <string_view>

namespace
{
// Timer period after a file or stream load: about 12 repaints a second while the thumbnail fills.
constexpr int loadWatchIntervalMs = 80;
/** Clicks this close to the left edge go to the start. */
constexpr double startZone = 0.025;

// hashCode() is signed, so it goes through uint32 to keep the remainder from being negative. The
// result lies in 0 to 2147483646; a hash code of -1 becomes 4294967295 and gives 1.
juce::int64 hashOfText (const juce::String& text)
{
    return (juce::int64) ((juce::uint32) text.hashCode() % 2147483647u);
}

/** Aborts a wait for the message-manager lock when the instance's exit flag is raised. */
class ExitWatch : private juce::Thread::Listener
{
public:
    ExitWatch (ExitThread* exitThreadToWatch, juce::MessageManager::Lock& lockToAbort)
        : exitThread (exitThreadToWatch), lock (lockToAbort)
    {
        if (exitThread != nullptr)
        {
            // Listening starts before the flag is tested: an exit signalled between the two steps
            // still aborts the lock, where the other order could miss it.
            exitThread->addListener (this);

            if (exitThread->threadShouldExit())
                lock.abort();
        }
    }

    ~ExitWatch() override
    {
        // The watch lives for one wait, so the thread must not keep a pointer to it.
        if (exitThread != nullptr)
            exitThread->removeListener (this);
    }

private:
    void exitSignalSent() override  { lock.abort(); }

    ExitThread* exitThread;
    juce::MessageManager::Lock& lock;
};
}

//==============================================================================
/** Loads on Java threads wait here for the message-manager lock; the view's deletion, which waits
    for them on the message thread, first ends those waits. */
class ZephrinSoundView::LockWaits
{
public:
    /** True with the lock held; false once the view is closing or the instance exiting. */
    bool enter (juce::MessageManager::Lock& lock, ExitThread* exitThread)
    {
        {
            // The test and the insertion share one hold of the mutex: close() either finds this
            // lock in the set and aborts it, or has set closed first and no wait begins.
            const std::lock_guard<std::mutex> guard (mutex);

            if (closed)
                return false;

            waiting.insert (&lock);
        }

        bool gained = false;

        {
            const ExitWatch watch (exitThread, lock);
            // Blocks until the lock is gained or abort() is called from another thread. The mutex
            // is free meanwhile, because close() needs it to end this wait.
            gained = lock.tryEnter();
        }

        const std::lock_guard<std::mutex> guard (mutex);
        // Taken out under the mutex, so close() cannot abort a lock whose caller has already
        // returned.
        waiting.erase (&lock);

        // The view may have closed after the lock was gained. The lock is given back here, since
        // the caller takes false to mean that it holds nothing.
        if (gained && closed)
        {
            lock.exit();
            return false;
        }

        return gained;
    }

    // Sets the flag and aborts the waits under one hold of the mutex, so no new wait can slip in
    // between.
    void close()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        closed = true;

        for (auto* lock : waiting)
            lock->abort();
    }

private:
    std::mutex mutex;
    // Locks of the loads now inside enter(); not owned, they live on their callers' stacks.
    std::set<juce::MessageManager::Lock*> waiting;
    bool closed = false;
};

//==============================================================================
ZephrinSoundView::ZephrinSoundView (ZephrinObjects* objects, bool takesClicksToUse, int msPerThumbPointToUse)
    : ZephrinSound (objects),
      takesClicks (takesClicksToUse),
      msPerThumbPoint (msPerThumbPointToUse),
      lockWaits (std::make_unique<LockWaits>())
{
    // JUCE makes the shared block behind weak references on first use and without a lock. Making
    // it here keeps two threads from both creating it.
    masterReference.getSharedPointer (this);

    wrappedComponent = this;
    setComponentID (juce::String (zephrinID));
    setWantsKeyboardFocus (false);

    // Neither the view nor its children take clicks then; they go to the component beneath.
    if (! takesClicks)
        setInterceptsMouseClicks (false, false);
}

ZephrinSoundView::~ZephrinSoundView()
{
    // From here on enter() refuses, so a load still running cannot swap a thumbnail into a view
    // that is being torn down.
    lockWaits->close();
    retire();
    // timerCallback() uses the thumbnail, so the timer ends before the thumbnail is freed.
    stopTimer();
    thumbnail.reset();
}

//==============================================================================
int ZephrinSoundView::SamplesPerThumbPoint (double rate) const
{
    // At least one: the framework divides by it.
    return juce::jmax (1, (int) ((double) msPerThumbPoint * rate / 1000.0));
}

juce::int64 ZephrinSoundView::HashOfFile (const juce::File& file)
{
    // A changed file is another waveform: its size or time differs.
    return hashOfText (file.getFullPathName() + "|" + juce::String (file.getSize())
                       + "|" + juce::String (file.getLastModificationTime().toMilliseconds()));
}

juce::int64 ZephrinSoundView::HashOfBytes (const void* data, size_t size)
{
    // The string_view covers the bytes without copying them, zero bytes included.
    const auto contentHash = std::hash<std::string_view> {} (std::string_view (static_cast<const char*> (data), size));
    return hashOfText ("bytes|" + juce::String ((juce::int64) size) + "|" + juce::String::toHexString ((juce::int64) contentHash));
}

// Gives an empty thumbnail tied to the manager's formats and cache, or null without a manager,
// which installThumbnail takes as nothing to do. At 20 ms per point and 44100 Hz a point covers
// 882 samples; a rate of 0 gives 1.
std::unique_ptr<juce::AudioThumbnail> ZephrinSoundView::makeThumbnail (double rate)
{
    auto* manager = getSoundManager();

    if (manager == nullptr)
        return {};

    return std::make_unique<juce::AudioThumbnail> (SamplesPerThumbPoint (rate), manager->formatManager, manager->thumbnailCache);
}

void ZephrinSoundView::installThumbnail (std::unique_ptr<juce::AudioThumbnail> made, std::unique_ptr<juce::AudioFormatReader> thumbReader,
                                         juce::int64 hash, int timerMs)
{
    if (made == nullptr)
        return;

    // Declaring the lock does not take it. On the message thread it stays untaken, as painting
    // cannot run at the same time there.
    juce::MessageManager::Lock lock;
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    // Painting runs on the message thread: the thumbnail changes only while it cannot.
    if (! onMessageThread && ! lockWaits->enter (lock, GetExitThread()))
        return;

    // The thumbnail takes ownership of the reader and looks the hash up in its cache first; on a
    // miss it reads the source in the background.
    if (thumbReader != nullptr)
        made->setReader (thumbReader.release(), hash);

    // The old thumbnail moves into made and is freed when the call ends, out of paint()'s reach.
    std::swap (thumbnail, made);

    // With 0 no timer is started, but one that already runs goes on.
    if (timerMs > 0)
        startTimer (timerMs);

    repaint();

    if (! onMessageThread)
        lock.exit();
}

bool ZephrinSoundView::CreateReaderForFile (const juce::File& file)
{
    // When the base cannot open the file, the waveform shown so far stays.
    if (! ZephrinSound::CreateReaderForFile (file))
        return false;

    double rate = 0.0;

    {
        // Only the rate is copied out under dataLock. Holding it while installThumbnail waits for
        // the message-manager lock could deadlock with mouseDown(), which takes dataLock on the
        // message thread.
        const juce::ScopedLock data (dataLock);
        rate = reader != nullptr ? reader->sampleRate : 0.0;
    }

    auto* manager = getSoundManager();
    // A second reader for the same file, because the thumbnail owns and reads its own.
    auto thumbReader = manager != nullptr ? SoundReaders::forFile (manager->formatManager, file) : nullptr;
    installThumbnail (makeThumbnail (rate), std::move (thumbReader), HashOfFile (file), loadWatchIntervalMs);
    // True speaks for the base's load; without a manager, or after an aborted wait, just the new
    // waveform is missing.
    return true;
}

bool ZephrinSoundView::CreateReaderForStream (std::unique_ptr<juce::MemoryInputStream>& stream)
{
    // Copied before the base gets the stream, which it takes by reference and may empty.
    juce::MemoryBlock copy;

    if (stream != nullptr)
        copy.append (stream->getData(), stream->getDataSize());

    if (! ZephrinSound::CreateReaderForStream (stream))
        return false;

    double rate = 0.0;

    {
        const juce::ScopedLock data (dataLock);
        rate = reader != nullptr ? reader->sampleRate : 0.0;
    }

    // With true the stream keeps its own copy of the bytes, so the reader outlives the local
    // block.
    auto thumbReader = readerForStream (std::make_unique<juce::MemoryInputStream> (copy, true));
    // Noted before the call below: its arguments are evaluated in no fixed order, so thumbReader
    // could already be moved from when the interval is chosen.
    const bool found = thumbReader != nullptr;
    installThumbnail (makeThumbnail (rate), std::move (thumbReader), HashOfBytes (copy.getData(), copy.getSize()),
                      found ? loadWatchIntervalMs : 0);
    return true;
}

bool ZephrinSoundView::LoadAudioData (const juce::AudioSourceChannelInfo& info, int sampleRate, int targetRate)
{
    const bool loaded = ZephrinSound::LoadAudioData (info, sampleRate, targetRate);

    // Complete at once: the whole buffer is added, without the cache.
    auto made = makeThumbnail (sampleRate);

    if (made != nullptr && info.buffer != nullptr)
    {
        const int channels = info.buffer->getNumChannels();
        // Channels, rate and length must be set before blocks are added. An empty buffer ends here
        // as a thumbnail of length 0.
        made->reset (channels, sampleRate, info.numSamples);

        if (info.numSamples > 0)
        {
            // Refers to the caller's samples without copying and starts at startSample: with
            // startSample 100 and numSamples 50 it covers samples 100 to 149, and its own offset 0
            // is sample 100.
            const juce::AudioBuffer<float> whole (info.buffer->getArrayOfWritePointers(), channels, info.startSample, info.numSamples);
            made->addBlock (0, whole, 0, info.numSamples);
        }
    }

    installThumbnail (std::move (made), nullptr, 0, 0);
    return loaded;
}

//==============================================================================
void ZephrinSoundView::Play (bool dispose)
{
    // Without data the flag must not be raised, or the timer would report the end of a sound that
    // did not start.
    if (! HasData())
        return;

    // Raised before the base starts, so that even a sound that ends at once has its end reported.
    stopPending = true;
    ZephrinSound::Play (dispose);
}

void ZephrinSoundView::Stop()
{
    // Cleared before the base stops, so a timer tick right afterwards finds no end to report.
    stopPending = false;
    ZephrinSound::Stop();
}

// The timer runs on until playing and loading are both over. A sound that ends while its waveform
// still loads therefore has its end reported after the load.
void ZephrinSoundView::timerCallback()
{
    if (thumbnail == nullptr)
        return;

    if (! IsPlaying() && thumbnail->isFullyLoaded())
    {
        // One last repaint shows the full waveform and takes the play line away.
        repaint();
        stopTimer();

        // Reading and clearing in one step reports an end once, even when Stop() runs at the same
        // moment.
        if (stopPending.exchange (false))
        {
            sendActionMessage (ZM_SOUND_STOPPED);
            callJava (onSoundStopMethod);
        }

        return;
    }

    repaint();
}

void ZephrinSoundView::paint (juce::Graphics& g)
{
    g.fillAll (backColour);

    if (thumbnail == nullptr)
        return;

    // The 0.5 added below rounds to the nearest pixel: position 1 of 4 on a width of 210 gives
    // 52.5 + 0.5 = 53.
    const auto total = GetLengthShown();
    const auto position = GetPositionShown();
    // A failed load keeps the old waveform with no data behind it: nothing is played then.
    const int played = total > 0 ? (int) ((double) position / (double) total * getWidth() + 0.5) : 0;
    const auto area = getLocalBounds();

    g.setColour (unplayedColour);
    // The whole of channel 0 is drawn first; the played part then repeats the same drawing in its
    // own colour, so the two shapes coincide.
    thumbnail->drawChannel (g, area, 0.0, thumbnail->getTotalLength(), 0, 1.0f);

    if (played > 0)
    {
        // Restores the clip region at the end of the block; the play line below would otherwise be
        // cut off at played.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, 0, played, getHeight());
        g.setColour (playedColour);
        thumbnail->drawChannel (g, area, 0.0, thumbnail->getTotalLength(), 0, 1.0f);
    }

    if (IsPlaying())
    {
        g.setColour (playIndicatorColour);
        g.drawRect (juce::Rectangle<float> ((float) played, 0.0f, 1.0f, (float) getHeight()), 1.0f);
    }
}

void ZephrinSoundView::mouseDown (const juce::MouseEvent& e)
{
    // The width is the divisor below, so a view without a size ignores clicks.
    if (thumbnail == nullptr || getWidth() <= 0)
        return;

    {
        const juce::ScopedLock data (dataLock);

        if (source == nullptr)
            return;

        // On a width of 400 the start zone is 10 pixels: x = 9 gives 0.0225 and goes to the start,
        // x = 10 gives 0.025 and stays.
        double fraction = (double) e.x / (double) getWidth();

        if (fraction < startZone)
            fraction = 0.0;

        const auto target = (juce::int64) (fraction * (double) toOutputSamples (source->getTotalLength()));
        juce::int64 sourcePosition = target;

        // The target counts output samples and the ratio is source samples per output sample. For
        // a 22050 Hz source played at 44100 Hz the ratio is 0.5, and target 88200 becomes source
        // position 44100.
        if (resampling)
            sourcePosition = (juce::int64) ((double) target * (resampler != nullptr ? resampler->getResamplingRatio() : 0.0));

        // A position outside the source changes nothing; an empty source accepts none.
        if (sourcePosition >= 0 && sourcePosition < source->getTotalLength())
            MoveReadPosition (sourcePosition);
    }

    repaint();
}

//==============================================================================
jlong ZephrinSoundView::CreateSoundViewObject (JNIEnv* env, jobject object, jlong moduleID, jboolean takesClicks, jint msPerThumbPoint)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);
    ZephrinSoundView* made = nullptr;

    const auto id = WidgetNativeFrame::create (env, object, objects, moduleID, [&]
    {
        auto view = std::make_unique<ZephrinSoundView> (objects, takesClicks != JNI_FALSE, (int) msPerThumbPoint);
        // Ownership goes to the frame with the return below; this pointer just remembers the view
        // for the binding of its callbacks.
        made = view.get();
        return view;
    });

    // The factory may have run although create() failed, so the pointer is used only with a valid
    // id.
    if (id != 0 && made != nullptr)
        made->BindSoundCallbacks (env);

    return id;
}

void ZephrinSoundView::SetSVColors (JNIEnv* env, jobject object, jint playedRed, jint playedGreen, jint playedBlue,
                                    jint unplayedRed, jint unplayedGreen, jint unplayedBlue, jint backRed, jint backGreen,
                                    jint backBlue, jint indicatorRed, jint indicatorGreen, jint indicatorBlue)
{
    // One hold of the lock covers all four colours, so no paint sees a mixture of old and new.
    // They are opaque here, while the single setters take an alpha.
    WidgetNativeFrame::synchronousUnderLock<ZephrinSoundView> (env, object, [&] (ZephrinSoundView& view)
    {
        view.playedColour = juce::Colour (WidgetNativeArgs::colour (playedRed, playedGreen, playedBlue, 255));
        view.unplayedColour = juce::Colour (WidgetNativeArgs::colour (unplayedRed, unplayedGreen, unplayedBlue, 255));
        view.backColour = juce::Colour (WidgetNativeArgs::colour (backRed, backGreen, backBlue, 255));
        view.playIndicatorColour = juce::Colour (WidgetNativeArgs::colour (indicatorRed, indicatorGreen, indicatorBlue, 255));
        view.repaint();
    });
}

void ZephrinSoundView::SetPlayedColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha)
{
    setOneColour (env, object, &ZephrinSoundView::playedColour, WidgetNativeArgs::colour (red, green, blue, alpha));
}

void ZephrinSoundView::SetUnplayedColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha)
{
    setOneColour (env, object, &ZephrinSoundView::unplayedColour, WidgetNativeArgs::colour (red, green, blue, alpha));
}

void ZephrinSoundView::SetBackColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha)
{
    setOneColour (env, object, &ZephrinSoundView::backColour, WidgetNativeArgs::colour (red, green, blue, alpha));
}

void ZephrinSoundView::SetPlayIndicatorColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha)
{
    setOneColour (env, object, &ZephrinSoundView::playIndicatorColour, WidgetNativeArgs::colour (red, green, blue, alpha));
}

// The member pointer says which colour field to set, which lets the four single setters share one
// locked path.
void ZephrinSoundView::setOneColour (JNIEnv* env, jobject object, juce::Colour ZephrinSoundView::* member, juce::uint32 argb)
{
    WidgetNativeFrame::synchronousUnderLock<ZephrinSoundView> (env, object, [member, argb] (ZephrinSoundView& view)
    {
        view.*member = juce::Colour (argb);
        view.repaint();
    });
}
