#pragma once

#include "media/ZephrinSound.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

/** A sound shown on its module's panel: the waveform, the played part in one colour and the rest
    in another, a line at the play position while it plays; a click moves the play position.
    Waveforms come from the sound manager's thumbnail cache, so a sound shown once draws at once
    the next time, also after a restart. */
class ZephrinSoundView : public ZephrinSound,
                         public juce::Component
{
public:
    ZephrinSoundView (ZephrinObjects* objects, bool takesClicks, int msPerThumbPoint);
    ~ZephrinSoundView() override;

    bool LoadAudioData (const juce::AudioSourceChannelInfo& info, int sampleRate, int targetRate) override;
    void Play (bool dispose) override;
    void Stop() override;
    void timerCallback() override;
    bool CreateReaderForStream (std::unique_ptr<juce::MemoryInputStream>& stream) override;
    bool CreateReaderForFile (const juce::File& file) override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** The cache key of data: a file by its path, size and time; bytes by their content. */
    static juce::int64 HashOfFile (const juce::File& file);
    static juce::int64 HashOfBytes (const void* data, size_t size);

    /** Source samples per thumbnail point for data at that rate; at least 1. */
    int SamplesPerThumbPoint (double rate) const;

    //==============================================================================
    // The sound-view natives; the calling Java thread.

    static jlong CreateSoundViewObject (JNIEnv* env, jobject object, jlong moduleID, jboolean takesClicks, jint msPerThumbPoint);
    static void SetSVColors (JNIEnv* env, jobject object, jint playedRed, jint playedGreen, jint playedBlue,
                             jint unplayedRed, jint unplayedGreen, jint unplayedBlue, jint backRed, jint backGreen,
                             jint backBlue, jint indicatorRed, jint indicatorGreen, jint indicatorBlue);
    static void SetPlayedColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha);
    static void SetUnplayedColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha);
    static void SetBackColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha);
    static void SetPlayIndicatorColor (JNIEnv* env, jobject object, jint red, jint green, jint blue, jint alpha);

    //==============================================================================
    const bool takesClicks;
    juce::Colour playedColour { 0xfffde613 };
    juce::Colour unplayedColour { 0xffa6a6a6 };
    juce::Colour backColour { 0xff000000 };
    juce::Colour playIndicatorColour { 0xfffde613 };
    /** Started and the end not reported yet. */
    std::atomic<bool> stopPending { false };
    const int msPerThumbPoint;
    /** Replaced on the message thread, or under the message-manager lock. */
    std::unique_ptr<juce::AudioThumbnail> thumbnail;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinSoundView)

private:
    /** Sets one colour under the message-manager lock and repaints. */
    static void setOneColour (JNIEnv* env, jobject object, juce::Colour ZephrinSoundView::* member, juce::uint32 argb);

    std::unique_ptr<juce::AudioThumbnail> makeThumbnail (double rate);
    /** Puts the new thumbnail in place under the message-manager lock and starts the timer;
        a load made while the instance or the view is going keeps the old one. */
    void installThumbnail (std::unique_ptr<juce::AudioThumbnail> made, std::unique_ptr<juce::AudioFormatReader> thumbReader,
                           juce::int64 hash, int timerMs);

    /** The waits for the message-manager lock of loads still running; the view's deletion ends them. */
    class LockWaits;
    std::unique_ptr<LockWaits> lockWaits;

    JUCE_DECLARE_NON_COPYABLE (ZephrinSoundView)
};
