#pragma once

#include "core/JavaModule.h"
#include "routing/BuiltInPanelArt.h"
#include "routing/ZM_MidiMessageListener.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>

/** The built-in I/O panel: loaded from the module file compiled into the program, shown alone in
    the rack's top cabinet, never moved, deleted or varied by the user. It is the only road of the
    host's audio and MIDI into the Java patch and back. */
class IOModule : public JavaModule,
                 public ZM_MidiMessageListener,
                 public juce::Button::Listener,
                 private juce::AsyncUpdater
{
public:
    /** Builds the panel from its embedded module file; message thread, under the message-manager lock. */
    explicit IOModule (ZephrinObjects* objects);
    ~IOModule() override;

    bool UsesEntireCabinet() override                 { return true; }
    bool CanBeDeletedByUser() override                { return false; }
    int getMinWidth() override                        { return minimumWidth; }
    bool CanBeMoved() override                        { return false; }
    bool ShouldDoUndoRedoForControls() override       { return false; }
    bool IsBuiltInModule() override                   { return true; }
    bool IsAllowedToSaveLoadVariations() override     { return false; }

    /** Mappings of the panel's controls live with the application preferences, except those of
        its variation controls (names holding "Snap-"), which presets carry. */
    bool ControllerMappingsSavedWithAppPreferences (ZephrinComponent* control) override;

    /** Back to the state right after construction: controls and Java state, no notes, no
        multi-jack on a bus; nothing of it can be undone. */
    void SetDefaultSetup() override;

    void paint (juce::Graphics& g) override;

    /** Opens the panel's page of the online user guide. */
    void DoHelp();

    /** "Save Variation", "Variation Name Selector" and "Select Record Folder". */
    void buttonClicked (juce::Button* button) override;

    /** The variation menu below the selector button: recalls a variation or opens the dialog. */
    void ShowVariationMenu (juce::Button& below);

    /** Builds the Variations dialog on first use and shows it. */
    void ShowVariationsDialog();

    /** Asks for the folder recordings go to; an existing folder whose path the entry library can
        hold becomes the setting "RecordingFolder" and the library's recording path. */
    void ChooseRecordingFolder();

    // Audio thread: one host block at 48000 Hz, channels in place, MIDI in and out.
    void MixSamples (int numSamples, float* c1L, float* c1R, float* c2L, float* c2R,
                     float* c3L, float* c3R, float* c4L, float* c4R, juce::MidiBuffer& midi);

    /** Before the first block (the processor's prepareToPlay): the exchange buffers and their
        Java views for blocks of up to numSamples at 48000 Hz, so that no block pays for them.
        Java is not called with audio. */
    void PrepareExchange (int numSamples, bool withChannel2);

    /** Before the first block, on a thread that is not the host's: runs the panel's Java block path
        on silent blocks of numSamples at 48000 Hz through a throwaway twin of the panel's class
        that belongs to no instance, so that the runtime has compiled the path before the host's
        first block while the patch, its state and what it outputs stay as they were. Uses the
        exchange that PrepareExchange made, so the caller keeps blocks from running meanwhile.
        Runs while keepGoing returns true; the number of blocks run, 0 when the twin could not
        be made or threw. */
    int WarmUp (int numSamples, const std::function<bool()>& keepGoing);

    /** Stops (true) or resumes (false) the exchange; asynchronous requests take effect on the
        message thread. */
    void PauseMixing (bool pause, bool asynchronous);
    bool IsMixingPaused() const noexcept  { return paused; }

    /** Message thread: a live message, delivered at position 0 of the next block. */
    void OnMidiMessage (juce::MidiMessage& message) override;

    /** The same in every instance and run, so presets find the panel again. */
    static constexpr const char* fixedUuid = "18d51667907d40449df0ea8f414ce103";

    /** The width the panel had once loaded. */
    int minimumWidth = 0;

    /** Transport methods of the panel's Java object, called by the processor; null when missing. */
    jmethodID setPlayingMethod = nullptr;
    jmethodID setTempoMethod = nullptr;
    jmethodID setTimeSignatureMethod = nullptr;
    jmethodID setPlayPositionMethod = nullptr;

    /** Where each MIDI program change that no mapping takes goes, on the audio thread; set by
        the main interface. It answers whether it took the change for the presets, which then
        does not reach the patch. It must neither allocate nor lock. */
    using ProgramChangeReceiver = bool (*) (ZephrinObjects* objects, int program);
    static std::atomic<ProgramChangeReceiver> programChangeReceiver;

    /** The tempo last sent to Java. */
    double lastTempo = 120.0;

    /** The panel's own state right after construction. */
    juce::ValueTree blankState { "blankState" };

    juce::WeakReference<ZephrinComponent> saveVariationButton;
    juce::WeakReference<ZephrinComponent> variationSelectorButton;
    juce::WeakReference<ZephrinComponent> recordFolderButton;

    std::unique_ptr<BuiltInPanelArt> art;

    JUCE_DECLARE_WEAK_REFERENCEABLE (IOModule)

private:
    /** Hands the block's program changes to the receiver (audio thread; nothing else is done). */
    void passProgramChanges (const juce::MidiBuffer& midi) const;
    /** Whether the receiver takes a program change of these bytes (audio thread). */
    bool programChangeTaken (const juce::uint8* data, int numBytes) const;

    void handleAsyncUpdate() override;

    /** Hands the folder to the entry library's SetRecordingFolder, when the library has it. */
    static void handRecordingFolderToLibrary (const juce::String& folder);

    jobject makeView (JNIEnv* env, void* data, int bytes, bool doubles);
    void deleteView (JNIEnv* env, jobject& view);
    void ensureAudioExchange (JNIEnv* env, int numSamples, bool withChannel2);
    void rebuildAudioExchange (JNIEnv* env, int numSamples, bool withChannel2);
    void growMidiExchange (JNIEnv* env, int messages);

    jmethodID mixSamplesMethod = nullptr;
    jmethodID pauseMixingMethod = nullptr;
    jmethodID getNumMidiOutputMethod = nullptr;
    jmethodID getMidiOutputMethod = nullptr;

    jclass byteBufferClass = nullptr;
    jmethodID orderMethod = nullptr;
    jmethodID asDoubleBufferMethod = nullptr;
    jmethodID asIntBufferMethod = nullptr;
    jobject littleEndian = nullptr;

    juce::HeapBlock<double> samples;
    int exchangeLength = 0;
    bool exchangeHasChannel2 = false;
    std::array<jobject, 8> views {};

    juce::HeapBlock<jint> midiInts;
    int midiCapacity = 0;
    jobject midiView = nullptr;

    juce::MidiBuffer pendingMidi;
    juce::SpinLock pendingLock;

    std::atomic<bool> paused { false };
    bool pauseRequestPending = false;
    bool requestedPause = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOModule)
};
