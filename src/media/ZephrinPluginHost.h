#pragma once

#include "ui/foundation/SafeDialogListener.h"
#include "ui/foundation/SafeMsgDialog.h"
#include "widgets/ZephrinComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <jni.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class HostedEditorErrorTrap;
class ModulePanel;
class PluginRack;

/** The native side of a module's hosted plug-in: it owns a plug-in of another maker (VST3 or
    LV2), runs the module's audio and MIDI through it at 48 kHz, and shows the plug-in's editor in
    a floating window of its own (the object is that window), which steps aside while an in-window
    dialog or the drop-down preset browser is open. The host lock keeps each block apart from
    loads, parameter, program and state changes. */
class ZephrinPluginHost : public ZephrinComponent,
                          public juce::DocumentWindow,
                          public juce::AudioProcessorListener,
                          public juce::ActionListener,
                          public juce::Timer,
                          public juce::AudioPlayHead,
                          public SafeDialogListener
{
public:
    /** Message thread, or under the message-manager lock. */
    explicit ZephrinPluginHost (ZephrinObjects* objects);
    /** Hides the editor, unloads the plug-in; the panel's Destroy of its widgets deletes it. */
    ~ZephrinPluginHost() override;

    //==============================================================================
    // The editor window; message thread.

    /** Shows the plug-in's editor in the window, or hides it. */
    void ShowEditor (bool show);
    void HideEditor();
    bool ShowingEditor() const;

    void closeButtonPressed() override  { HideEditor(); }
    int getDesktopWindowStyleFlags() const override;
    float getDesktopScaleFactor() const override;
    void visibilityChanged() override;
    void timerCallback() override;
    void actionListenerCallback (const juce::String& message) override;
    bool OnSafeMsgButtonClicked (juce::String dialogId, int button) override;

    /** The window's bounds while the plug-in has an editor (saved as they are read), else the
        saved bounds. */
    juce::Rectangle<int> GetEditorRect();
    void SetEditorRect (juce::Rectangle<int> bounds);

    //==============================================================================
    // Loading; message thread.

    /** Appends the descriptions found for the first path that yields any; true when any. A
        folder is searched depth first, without following linked folders, to a bounded depth and
        number of entries. */
    static bool ScanPluginFiles (juce::AudioPluginFormatManager& formats, const juce::StringArray& paths,
                                 juce::OwnedArray<juce::PluginDescription>& results);

    /** Replaces the hosted plug-in by one found at the path (a file, a folder, an LV2 bundle or
        URI); index picks among several of one file, -1 lets the user choose. */
    bool Load (const juce::String& path, int index);
    void UnloadPlugin();

    //==============================================================================
    // Blocks: one thread at a time, the one processing the module's audio.

    /** One block of blockSize samples through the plug-in; each array is null (skipped) or holds
        at least blockSize samples. Always false. */
    bool ProcessSamples (const std::array<float*, 4>& arrays);

    /** Groups of four ints: three bytes and a sample position; a partial group is dropped. */
    void SetMidiData (const int* events, int count);

    /** Four ints per event of up to three bytes of the last block's output, at most maxInts. */
    int GetMidiData (int* out, int maxInts);
    int NumMidiEventsReported();

    /** Refuses sizes below 1 or above maxBlockSize. */
    void SetBufferSize (int samples);

    //==============================================================================
    // Parameters, programs, state; any thread.

    void SetParameterValue (int index, float value);
    float GetParameterValue (int index);
    juce::StringArray GetParameters();
    juce::MemoryBlock GetState();
    void SetState (const void* data, int size);
    void SetProgram (int index);
    juce::StringArray GetPrograms();
    int GetProgram();
    int GetNumPrograms();
    int GetNumChannels (bool inputs);
    juce::String GetName();
    juce::String GetManufacturer();

    //==============================================================================
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override  { lastChangedParam = index; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** The host's transport of the block being processed; always answers a position. */
    juce::Optional<PositionInfo> getPosition() const override;

    //==============================================================================
    // The Java natives of zephrin/core/ZephrinPluginHost. Any thread: those touching the window
    // or loading run on the message thread and wait for it (not once the instance exits).

    static jlong CreatePluginObject (JNIEnv* env, jobject object, jlong moduleID);
    static bool NativeLoad (JNIEnv* env, jobject object, jstring path, jint index);
    static bool NativeProcessSamples (JNIEnv* env, jobject object, jfloatArray a0, jfloatArray a1, jfloatArray a2, jfloatArray a3);
    static void NativeSetMidiData (JNIEnv* env, jobject object, jintArray events);
    static jintArray NativeGetMidiData (JNIEnv* env, jobject object);
    static bool NativeShowingEditor (JNIEnv* env, jobject object);
    static void NativeShowEditor (JNIEnv* env, jobject object, jboolean show);
    static jint NativeGetNumChannels (JNIEnv* env, jobject object, jboolean inputs);
    static jobjectArray NativeGetParameters (JNIEnv* env, jobject object);
    static void NativeSetParameterValue (JNIEnv* env, jobject object, jint index, jfloat value);
    static void NativeSetParameters (JNIEnv* env, jobject object, jintArray indices, jfloatArray values);
    static jfloat NativeGetParameterValue (JNIEnv* env, jobject object, jint index);
    static void NativeSetBufferSize (JNIEnv* env, jobject object, jint samples);
    static jint NativeGetBufferSize (JNIEnv* env, jobject object);
    static jbyteArray NativeGetState (JNIEnv* env, jobject object);
    static void NativeSetState (JNIEnv* env, jobject object, jbyteArray state);
    static void NativeSetEditorRect (JNIEnv* env, jobject object, jobject bounds);
    static jobject NativeGetEditorRect (JNIEnv* env, jobject object);
    static jstring NativeGetPluginPath (JNIEnv* env, jobject object, jint formatType);
    static jint NativeGetLastChangedParam (JNIEnv* env, jobject object);
    static void NativeClearLastChangedParam (JNIEnv* env, jobject object);
    static jstring NativeGetName (JNIEnv* env, jobject object);
    static jstring NativeGetManufacturer (JNIEnv* env, jobject object);
    static jobjectArray NativeGetPrograms (JNIEnv* env, jobject object);
    static jint NativeGetProgram (JNIEnv* env, jobject object);
    static void NativeSetProgram (JNIEnv* env, jobject object, jint index);
    static jint NativeGetNumPrograms (JNIEnv* env, jobject object);
    static jint NativeGetPluginIndex (JNIEnv* env, jobject object);
    static bool NativeWasLoadCanceled (JNIEnv* env, jobject object);

    /** Test seam: when set, each native that holds its host calls it on the calling thread. */
    static std::atomic<void (*) (ZephrinPluginHost&)> nativeCallHeld;

    /** The standard folder of a format type (1: VST3) when the rack offers that format, else empty. */
    static juce::String PluginPathFor (juce::AudioPluginFormatManager* formats, int formatType);

    //==============================================================================
    static constexpr int maxBlockSize = 65536;
    static constexpr double internalRate = 48000.0;
    static constexpr int maxScanDepth = 8;
    static constexpr int maxScanEntries = 20000;

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    int blockSize = 128;
    int numChannels = 0;
    std::unique_ptr<juce::AudioBuffer<float>> hostBuffer;
    juce::MidiBuffer midiBuffer;
    bool midiPending = false;
    /** Last value sent to each parameter; -1 after a load. */
    juce::HeapBlock<float> parameterCache;
    int parameterCount = 0;
    std::atomic<int> lastChangedParam { -1 };
    int pluginIndex = -1;
    int chosenRow = -1;
    bool loadCanceled = false;
    juce::Rectangle<int> savedEditorBounds;
    bool hasSavedEditorBounds = false;
    juce::Component::SafePointer<juce::Component> topLevelComponent;
    bool hiddenForDialog = false;
    int dialogHideCount = 0;
    /** Hidden because the top-level window was minimised; shown again once it is restored. */
    bool hiddenForMinimise = false;
    /** Cleared when preparing the plug-in threw: no block runs until a prepare succeeds. */
    bool prepared = false;
    std::unique_ptr<SafeMsgDialog> msgDialog;
    juce::CriticalSection hostLock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZephrinPluginHost)

private:
    PluginRack* rack() const;
    juce::Component* findTopLevel() const;
    void listenToMessages (bool listen);

    /** The timer's watch of the rack's top-level component. */
    void watchTopLevel();

    /** When the trap caught an X error, logs it as the editor's failure and deletes the editor
        (the window hidden, the plug-in kept); whether it did. */
    bool endEditorAfterError (HostedEditorErrorTrap& trap);
    void deleteEditor();

    /** Sets the window always on top or not without losing the editor's embedded windows. */
    void keepOnTop (bool onTop);
    /** The state keepOnTop last set; none once the window hides. */
    std::optional<bool> keptOnTop;

    /** Hides the window, the keyboard focus first leaving it for the rack's window. */
    void hideWindow();

    /** Takes the editor out of the window and puts it back, so it sees where it now is. */
    void reseatEditor();

    /** A VST3 editor runs its own message loop through the run loop that our hosting hands it,
        so on our message thread. A host that takes the instance down on a thread of its own holds
        the message-manager lock there, and our message thread waits for it: that thread then
        serves the hosted editors' part of the event loop, becoming their message thread as a
        host's run loop makes it, so their views can go. Nothing on the message thread. */
    void serveHostedEditorsOnThisThread();

    /** Notes, before the first hosted editor, the event loop's own file descriptors. */
    static void noteOwnEventLoop();

    /** Under the host lock: MIDI in, the plug-in's block, NaN out of the channels read back. */
    void processLocked (const std::array<bool, 4>& used);

    /** The one block path of the natives and of C++ callers: lengthOf (k) is the number of samples
        channel k holds (0: skipped), read (k, into, n) and write (k, from, n) copy the block's n
        samples. A channel shorter than the block refuses the whole block. */
    template <typename LengthOf, typename Read, typename Write>
    bool processChannels (LengthOf&& lengthOf, Read&& read, Write&& write)
    {
        const juce::ScopedLock lock (hostLock);

        if (plugin == nullptr || hostBuffer == nullptr)
            return false;

        std::array<bool, 4> used {};

        for (int k = 0; k < 4; ++k)
        {
            const int length = lengthOf (k);
            used[(size_t) k] = length > 0;

            if (used[(size_t) k] && length < blockSize)
                return false;
        }

        for (int k = 0; k < 4; ++k)
            if (used[(size_t) k])
                read (k, hostBuffer->getWritePointer (k), blockSize);

        processLocked (used);

        for (int k = 0; k < 4; ++k)
            if (used[(size_t) k])
                write (k, hostBuffer->getReadPointer (k), blockSize);

        return false;
    }

    /** Replaces the MIDI of the next block by count ints, which read (start, n, into) copies in
        pieces of a few groups; nothing allocates. */
    template <typename Read>
    void setMidiFrom (int count, Read&& read)
    {
        if (count < 4)
            return;

        constexpr int piece = 64;
        int group[piece];
        const juce::ScopedLock lock (hostLock);
        midiBuffer.clear();

        for (int start = 0; start + 4 <= count; start += piece)
        {
            const int n = juce::jmin (piece, (count - start) / 4 * 4);
            read (start, n, group);

            for (int i = 0; i + 3 < n; i += 4)
            {
                const juce::uint8 bytes[3] = { (juce::uint8) (group[i] & 0xff), (juce::uint8) (group[i + 1] & 0xff),
                                               (juce::uint8) (group[i + 2] & 0xff) };
                midiBuffer.addEvent (bytes, 3, juce::jlimit (0, blockSize - 1, group[i + 3]));
            }
        }

        midiPending = true;
    }

    /** Calls take (event) with the four ints of each event of up to three bytes of the last
        block's output, under the host lock. */
    template <typename Take>
    void visitMidiOut (Take&& take)
    {
        const juce::ScopedLock lock (hostLock);

        for (const auto metadata : midiBuffer)
        {
            if (metadata.numBytes > 3)
                continue;

            int event[4] = { 0, 0, 0, metadata.samplePosition };

            for (int b = 0; b < metadata.numBytes; ++b)
                event[b] = metadata.data[b];

            take (event);
        }
    }

    JUCE_DECLARE_NON_COPYABLE (ZephrinPluginHost)
};
