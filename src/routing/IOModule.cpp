/*
 * Runs the built-in IO panel: carries audio and MIDI between the host's buffers and the panel's
 * Java object, and serves the variation and recording folder buttons. MixSamples packs a block
 * into native arrays that Java reaches through direct buffer views, calls Java and copies the
 * results back. PrepareExchange and WarmUp use the same arrays without a lock, so neither may
 * overlap with MixSamples. OnMidiMessage queues live messages for a later block, and PauseMixing
 * makes MixSamples answer with silence.
 */
#include "routing/IOModule.h"

#include "JavaCalls.h"
#include "PanelModuleFiles.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/JavaHelpers.h"
#include "common-library/ZephrinCommonLibrary.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "performance/ControlMappingManager.h"
#include "performance/SnapListView.h"
#include "performance/SnapshotManageDlg.h"
#include "performance/SnapshotManager.h"
#include "rack/CabinetMgr.h"
#include "rack/ModuleNoteTape.h"
#include "settings/ZephrinPrefs.h"
#include "ui/foundation/InWindowParent.h"
#include "ui/foundation/MenuPresenter.h"
#include "ui/foundation/UrlOpener.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinMultiJack.h"

#include <dlfcn.h>

namespace
{
// Both count messages of four ints, 16 bytes each: the exchange starts at 1600 bytes and grows on
// demand, and output from Java is cut off at 4096 messages, or 65536 bytes.
constexpr int initialMidiCapacity = 100;
constexpr int maxMidiOutput = 4096;
}

// The panel has to load first, since the Java object and the named widgets come from it. Without a
// Java object or a JNI environment the constructor stops early, before the method lookups, the
// button listeners, the art and the blank state.
IOModule::IOModule (ZephrinObjects* objects)
    : JavaModule (objects)
{
    bBuiltIn = true;

    juce::MemoryInputStream file (PanelModuleFiles::IOPanel_module, (size_t) PanelModuleFiles::IOPanel_moduleSize, false);
    Load (&file);

    uuid = juce::Uuid (juce::String (fixedUuid));
    minimumWidth = getWidth();
    variationsAffectThisModule = false;

    if (javaObject == nullptr)
        return;

    auto* env = JavaEngine::GetOrCreate().GetJNIEnv();

    if (env == nullptr)
        return;

    const auto methods = JavaCallIds::idsOfObject<JavaCalls::IOPanelMethods> (env, javaObject);
    mixSamplesMethod = methods.mixSamples;
    pauseMixingMethod = methods.pauseMixing;
    setPlayingMethod = methods.setPlaying;
    setTempoMethod = methods.setTempo;
    setTimeSignatureMethod = methods.setTimeSignature;
    setPlayPositionMethod = methods.setPlayPosition;
    getNumMidiOutputMethod = methods.getNumMidiOutput;
    getMidiOutputMethod = methods.getMidiOutput;

    if (auto bufferClass = JavaCallIds::findClass (env, JavaCalls::ByteBufferCalls::className))
    {
        JavaCalls::ByteBufferCalls calls;
        // A local reference would end with its holder; the global one keeps the class usable for
        // later views until the destructor deletes it.
        byteBufferClass = (jclass) env->NewGlobalRef (bufferClass.get());
        JavaCallIds::lookUp (env, byteBufferClass, calls);
        orderMethod = calls.order;
        asDoubleBufferMethod = calls.asDoubleBuffer;
        asIntBufferMethod = calls.asIntBuffer;
    }

    littleEndian = JavaCallIds::littleEndianOrder (env);

    // This has to follow the buffer class, its methods and the byte order, because makeView
    // returns null while one of them is missing.
    growMidiExchange (env, initialMidiCapacity);

    if (infoHeight <= 0)
        setSize (getWidth(), 127);

    handRecordingFolderToLibrary (ZephrinPrefs::get()->settings.RecordingFolder);

    auto listenTo = [this] (const juce::String& name)
    {
        auto* widget = GetZephrinComponentByName (name);

        if (auto* button = dynamic_cast<juce::Button*> (widget))
            button->addListener (this);

        return juce::WeakReference<ZephrinComponent> (widget);
    };

    saveVariationButton = listenTo (IO_SAVE_VARIATION_BUTTON);
    variationSelectorButton = listenTo (IO_VARIATION_SELECTOR_BUTTON);
    recordFolderButton = listenTo (IO_RECORD_FOLDER_BUTTON);

    art = std::make_unique<BuiltInPanelArt> (*this, PanelModuleFiles::IOPanelTexture_png, PanelModuleFiles::IOPanelTexture_pngSize);
    // Saved last, so that the state SetDefaultSetup goes back to is that of the finished panel.
    SaveToPresetTree (blankState);
}

void IOModule::handRecordingFolderToLibrary (const juce::String& folder)
{
    // The recording folder lives in the entry library, where the Java side reads it.
    using SetRecordingFolder = void (*) (const char*);

    // The function is looked up at run time; if the library is not loaded or does not export it,
    // the folder is not handed over and nothing is reported.
    if (JavaEngine::commonLibrary.handle != nullptr)
        if (auto setRecordingFolder = reinterpret_cast<SetRecordingFolder> (dlsym (JavaEngine::commonLibrary.handle, "SetRecordingFolder")))
            setRecordingFolder (folder.toRawUTF8());
}

bool IOModule::ControllerMappingsSavedWithAppPreferences (ZephrinComponent* control)
{
    // Controls with the snapshot prefix in their name are the exception; a null control counts as
    // saved with the preferences.
    return control == nullptr || ! control->name.contains (SNAP_PREFIX);
}

void IOModule::SetDefaultSetup()
{
    LoadFromPresetTree (blankState);

    // Going from the last index down keeps the remaining indices valid while entries are removed.
    for (int i = noteTapes.size(); --i >= 0;)
        noteTapes.remove (i);

    // Multi-jacks are found through the jacks they contain, so one can be met several times; the
    // channel test limits the call to those that are on a bus.
    for (auto* jack : jacks)
        if (auto* multiJack = jack != nullptr ? dynamic_cast<ZephrinMultiJack*> (jack->getParentComponent()) : nullptr)
            if (multiJack->busChannel > 0)
                multiJack->SetBusAssignment (0, false);
}

void IOModule::paint (juce::Graphics& g)
{
    if (art != nullptr)
        art->paint (g, g.getClipBounds());
}

void IOModule::DoHelp()
{
    UrlOpener::OpenUrl (DOCUMENTATION_HOST + IO_PANEL_HELP_PATH);
}

void IOModule::buttonClicked (juce::Button* button)
{
    auto* rack = zephrinObjects != nullptr ? zephrinObjects->cabinetMgr : nullptr;

    // While a modal chooser of the rack is open its widgets are inert.
    if (button == nullptr || rack == nullptr || rack->bModalDialogShowing)
        return;

    auto wraps = [button] (const juce::WeakReference<ZephrinComponent>& widget)
    {
        return widget != nullptr && widget->wrappedComponent == button;
    };

    if (wraps (saveVariationButton))
        rack->snapshotManager->DoSaveDialog();
    else if (wraps (variationSelectorButton))
        ShowVariationMenu (*button);
    else if (wraps (recordFolderButton))
        ChooseRecordingFolder();
}

void IOModule::ShowVariationMenu (juce::Button& below)
{
    auto& variations = *zephrinObjects->cabinetMgr->snapshotManager;
    const auto names = variations.GetSnapshotList();
    const int count = names.size();

    if (count == 0)
        return;

    const int current = variations.GetActiveIndex();
    juce::PopupMenu menu;

    // Ids start at 1 because the menu returns 0 when it is dismissed. With three variations, ids 1
    // to 3 select snapshots 0 to 2 and id 4 opens the manage dialog.
    for (int i = 0; i < count; ++i)
        menu.addItem (i + 1, juce::String (i + 1) + ": " + names[i], true, i == current);

    menu.addSeparator();
    menu.addItem (count + 1, juce::translate (VARIATION_MENU_MANAGE), count > 0);

    // A target area of no size at the button's lower left corner makes the menu open right below
    // it.
    const auto corner = below.getScreenPosition().translated (0, below.getHeight());
    auto options = juce::PopupMenu::Options().withTargetScreenArea ({ corner.x, corner.y, 0, 0 });

    if (zephrinObjects->mainInterface != nullptr)
        options = options.withParentComponent (InWindowParent::find (&below));

    const int result = MenuPresenter::get().showMenu (menu, options);

    if (result <= 0)
        return;

    if (result <= count)
        variations.SetSnapshot (result - 1);
    else
        ShowVariationsDialog();
}

void IOModule::ShowVariationsDialog()
{
    auto* rack = zephrinObjects->cabinetMgr;
    auto& variations = *rack->snapshotManager;

    // The snapshot manager owns the dialog, which is created on first use and then shown again.
    if (variations.manageDialog == nullptr)
        variations.manageDialog = std::make_unique<SnapshotManageDlg> (variations);

    auto* mappings = rack->controlMappingManager.get();
    variations.manageDialog->Show (rack, mappings != nullptr && mappings->learnMode);
}

void IOModule::ChooseRecordingFolder()
{
    // The rack can be deleted while the chooser is open, so it is held weakly and checked before
    // each use after the choice.
    juce::WeakReference<CabinetMgr> rack (zephrinObjects->cabinetMgr);
    auto& settings = ZephrinPrefs::get()->settings;

    rack->bModalDialogShowing = true;
    const auto chosen = MenuPresenter::get().chooseFolder (juce::translate (RECORDING_FOLDER_CHOOSER_TITLE),
                                                           juce::File::isAbsolutePath (settings.RecordingFolder) ? juce::File (settings.RecordingFolder) : juce::File());

    // The flag is cleared before the early returns below; left set, it would keep buttonClicked
    // ignoring this panel's buttons.
    if (rack != nullptr)
        rack->bModalDialogShowing = false;

    if (chosen == juce::File() || chosen.getFullPathName().isEmpty() || ! chosen.isDirectory())
        return;

    const auto path = chosen.getFullPathName();

    // The entry library keeps the path with its terminator in a fixed buffer: a longer one would
    // be refused there while the setting changed, so neither changes.
    if ((int) path.getNumBytesAsUTF8() >= zephrinCommonPathCapacity)
    {
        if (rack != nullptr)
            rack->DoMsgBox (RECORDING_FOLDER_TOO_LONG_DIALOG_ID, juce::translate (RECORDING_FOLDER_TOO_LONG_TITLE),
                            juce::translate (RECORDING_FOLDER_TOO_LONG), SafeMsgDialog::WarningIcon, false);

        return;
    }

    settings.RecordingFolder = path;
    handRecordingFolderToLibrary (path);
}

IOModule::~IOModule()
{
    // A pause request still queued must not arrive at a destroyed module.
    cancelPendingUpdate();

    for (auto* widget : { saveVariationButton.get(), variationSelectorButton.get(), recordFolderButton.get() })
        if (auto* button = dynamic_cast<juce::Button*> (widget))
            button->removeListener (this);

    if (JavaEngine::mEngine != nullptr)
    {
        if (auto* env = JavaEngine::mEngine->GetJNIEnv())
        {
            // The views address memory owned by this object, so their references are dropped here,
            // before the members free that memory.
            for (auto& view : views)
                deleteView (env, view);

            deleteView (env, midiView);

            if (littleEndian != nullptr)
                env->DeleteGlobalRef (littleEndian);

            if (byteBufferClass != nullptr)
                env->DeleteGlobalRef (byteBufferClass);
        }
    }

    masterReference.clear();
}

// Wraps native memory, without copying it, in a typed Java buffer and returns a global reference,
// or null if a step fails. The size is in bytes, not elements. The data must outlive the view, and
// the caller releases the view with deleteView.
jobject IOModule::makeView (JNIEnv* env, void* data, int bytes, bool doubles)
{
    if (byteBufferClass == nullptr || littleEndian == nullptr || orderMethod == nullptr)
        return nullptr;

    jobject view = nullptr;

    if (auto raw = env->NewDirectByteBuffer (data, bytes))
    {
        // A new ByteBuffer is big-endian whatever the platform, so the order has to be set before
        // the typed view is taken, as that view keeps the order it was made with.
        if (auto ordered = env->CallObjectMethod (raw, orderMethod, littleEndian))
        {
            auto* method = doubles ? asDoubleBufferMethod : asIntBufferMethod;

            if (method != nullptr)
                if (auto typed = env->CallObjectMethod (ordered, method))
                {
                    view = env->NewGlobalRef (typed);
                    // Local references are released by hand, since a native thread that does not
                    // return to Java would go on collecting them.
                    env->DeleteLocalRef (typed);
                }

            env->DeleteLocalRef (ordered);
        }

        env->DeleteLocalRef (raw);
    }

    JavaEngine::mEngine->CheckExceptions (env);
    return view;
}

void IOModule::deleteView (JNIEnv* env, jobject& view)
{
    if (view != nullptr)
        env->DeleteGlobalRef (view);

    // Null marks the slot as empty, so a second delete does nothing and a view that is not rebuilt
    // reaches Java as null.
    view = nullptr;
}

// Replaces the audio arrays; their contents are lost. Room for eight channels is taken in either
// case, but without channel 2 only the first two get views. The channels lie one after another:
// with 512 samples the block holds 4096 doubles and channel index 3 starts at 1536.
void IOModule::rebuildAudioExchange (JNIEnv* env, int numSamples, bool withChannel2)
{
    // The old views go first, because calloc frees the memory they point to.
    for (auto& view : views)
        deleteView (env, view);

    samples.calloc ((size_t) numSamples * 8);

    const int viewCount = withChannel2 ? 8 : 2;

    for (int k = 0; k < viewCount; ++k)
        views[(size_t) k] = makeView (env, samples.get() + (size_t) k * (size_t) numSamples, numSamples * (int) sizeof (double), true);

    exchangeLength = numSamples;
    exchangeHasChannel2 = withChannel2;
}

// Drops the old messages along with the old view, so it must run before packing starts and not in
// the middle of it. Each message takes four ints, which makes 16 bytes.
void IOModule::growMidiExchange (JNIEnv* env, int messages)
{
    deleteView (env, midiView);
    midiInts.calloc ((size_t) messages * 4);
    midiCapacity = messages;
    midiView = makeView (env, midiInts.get(), messages * 16, false);
}

std::atomic<IOModule::ProgramChangeReceiver> IOModule::programChangeReceiver { nullptr };

// Processes one block in place: the float channels and the MIDI buffer carry the input in and the
// output back. c1L must be valid when the block is mixed; the other channels may be null.
void IOModule::MixSamples (int numSamples, float* c1L, float* c1R, float* c2L, float* c2R,
                           float* c3L, float* c3R, float* c4L, float* c4R, juce::MidiBuffer& midi)
{
    if (numSamples == 0)
        return;

    // The host's MIDI is input, never output: without a patch to take it, nothing goes back.
    if (mixSamplesMethod == nullptr)
    {
        midi.clear();
        return;
    }

    auto* engine = JavaEngine::mEngine;
    float* const channels[8] = { c1L, c1R, c2L, c2R, c3L, c3R, c4L, c4R };

    if (paused.load() || engine == nullptr || ! engine->IsEngineOK())
    {
        // A program change that comes while a preset loads still counts: the host's last one wins.
        passProgramChanges (midi);

        for (auto* channel : channels)
            if (channel != nullptr)
                juce::FloatVectorOperations::clear (channel, numSamples);

        midi.clear();
        return;
    }

    auto* env = engine->GetJNIEnv();

    if (env == nullptr)
        return;

    // c2L alone decides whether the channels from index 2 up take part in the exchange.
    const bool withChannel2 = c2L != nullptr;

    ensureAudioExchange (env, numSamples, withChannel2);

    // Channels are spaced by the exchange length, not by the block size. After a block of 1024,
    // one of 256 still finds its right channel at 1024, and Java learns the shorter size from its
    // first argument.
    const int length = exchangeLength;
    auto slice = [this, length] (int k) { return samples.get() + (size_t) k * (size_t) length; };

    for (int i = 0; i < numSamples; ++i)
        slice (0)[i] = c1L[i];

    // Without a right input, zeros overwrite what the previous block left in this slice.
    for (int i = 0; i < numSamples; ++i)
        slice (1)[i] = c1R != nullptr ? c1R[i] : 0.0;

    // Only indices 2 and 3 carry input here; 4 to 7 are copied back after the call but not filled
    // before it.
    if (withChannel2)
        for (int k = 2; k < 4; ++k)
            if (channels[k] != nullptr)
                for (int i = 0; i < numSamples; ++i)
                    slice (k)[i] = channels[k][i];

    {
        const juce::SpinLock::ScopedTryLockType lock (pendingLock);

        // A live message waits for the next block rather than hold up this one.
        if (lock.isLocked() && ! pendingMidi.isEmpty())
        {
            for (const auto event : pendingMidi)
                midi.addEvent (event.data, event.numBytes, event.samplePosition);

            pendingMidi.clear();
        }
    }

    // Counted after the live messages have joined, and before packing, because growing the
    // exchange clears it. Filtered messages make the count an upper bound.
    const int eventCount = midi.getNumEvents();

    if (eventCount > midiCapacity)
        growMidiExchange (env, eventCount);

    int packed = 0;
    auto* rack = zephrinObjects != nullptr ? zephrinObjects->cabinetMgr : nullptr;
    auto* mappings = rack != nullptr ? rack->controlMappingManager.get() : nullptr;

    for (const auto event : midi)
    {
        // System exclusive never reaches the patch.
        if (event.numBytes <= 0 || event.data[0] == 0xf0)
        {
            if (mappings != nullptr && event.numBytes > 0)
                mappings->OnMIDIMessage (event.data, event.numBytes);

            continue;
        }

        // A message that a mapping uses goes no further.
        if (mappings != nullptr && mappings->OnMIDIMessage (event.data, event.numBytes))
            continue;

        // One that changes presets is the main interface's, not the patch's.
        if (programChangeTaken (event.data, event.numBytes))
            continue;

        // The layout is status, two data bytes and sample position: a note-on for key 60 at
        // velocity 100, sample 64, becomes 144, 60, 100, 64. Missing data bytes become 0.
        auto* message = midiInts.get() + packed * 4;
        message[0] = event.data[0];
        message[1] = event.numBytes > 1 ? event.data[1] : 0;
        message[2] = event.numBytes > 2 ? event.data[2] : 0;
        message[3] = event.samplePosition;
        ++packed;
    }

    // Java reads its input from the views and leaves its output in the same memory, so the copies
    // below need no further call.
    engine->Call (javaObject, mixSamplesMethod, (jint) numSamples,
                  views[0], views[1], views[2], views[3], views[4], views[5], views[6], views[7],
                  (jint) packed, midiView);

    for (int i = 0; i < numSamples; ++i)
        c1L[i] = (float) slice (0)[i];

    if (c1R != nullptr)
        for (int i = 0; i < numSamples; ++i)
            c1R[i] = (float) slice (1)[i];

    if (withChannel2)
        for (int k = 2; k < 8; ++k)
            if (channels[k] != nullptr)
                for (int i = 0; i < numSamples; ++i)
                    channels[k][i] = (float) slice (k)[i];

    // The input has been consumed; left in place, it would go back to the host mixed with the
    // output added below.
    if (eventCount > 0)
        midi.clear();

    if (getNumMidiOutputMethod == nullptr || getMidiOutputMethod == nullptr)
        return;

    // What Java returns is checked like any outside input: a bounded count, real status bytes,
    // positions inside the block.
    const int outgoing = juce::jmin (engine->Call<int> (javaObject, getNumMidiOutputMethod), maxMidiOutput);

    if (outgoing <= 0)
        return;

    // The exchange must have room before Java writes to it. Growing also replaces midiView, so the
    // call below has to use the new one.
    if (outgoing > midiCapacity)
        growMidiExchange (env, outgoing);

    engine->Call (javaObject, getMidiOutputMethod, midiView);

    for (int j = 0; j < outgoing; ++j)
    {
        const auto* message = midiInts.get() + j * 4;

        if (message[0] < 0x80 || message[0] > 0xff || message[0] == 0xf0)
            continue;

        // Data bytes are cut to seven bits, so a value of 200 goes out as 72. The status byte then
        // sets the length: a program change takes two of the three bytes.
        const juce::uint8 bytes[3] = { (juce::uint8) message[0], (juce::uint8) (message[1] & 0x7f), (juce::uint8) (message[2] & 0x7f) };
        const int size = juce::jlimit (1, 3, juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]));
        midi.addEvent (bytes, size, juce::jlimit (0, numSamples - 1, (int) message[3]));
    }
}

// Sets up the audio exchange ahead of time, so that a later MixSamples call with the same channel
// 2 choice and no longer a block finds it ready and allocates no audio arrays.
void IOModule::PrepareExchange (int numSamples, bool withChannel2)
{
    auto* engine = JavaEngine::mEngine;

    if (numSamples <= 0 || mixSamplesMethod == nullptr || engine == nullptr || ! engine->IsEngineOK())
        return;

    if (auto* env = engine->GetJNIEnv())
        ensureAudioExchange (env, numSamples, withChannel2);
}

// Runs silent blocks through a second instance of the panel's Java class until keepGoing returns
// false or Java throws, and returns how many blocks finished. It does not allocate the exchange:
// PrepareExchange or MixSamples must already have made one at least this long, or the result is 0.
int IOModule::WarmUp (int numSamples, const std::function<bool()>& keepGoing)
{
    auto* engine = JavaEngine::mEngine;
    const auto& description = moduleDescription;

    if (numSamples <= 0 || numSamples > exchangeLength || mixSamplesMethod == nullptr || engine == nullptr
        || ! engine->IsEngineOK() || description.moduleClass == nullptr || description.constructor == nullptr)
        return 0;

    auto* env = engine->GetJNIEnv();

    if (env == nullptr)
        return 0;

    // JNI allows few calls while an exception is pending, so it is cleared at once and reported as
    // a plain result.
    const auto threw = [env]
    {
        if (! env->ExceptionCheck())
            return false;

        env->ExceptionClear();
        return true;
    };

    // No instance's context: every native the twin reaches gives the empty result, so it makes
    // no widget and touches no patch.
    JniLocalRef<jobject> twin (env, env->NewObject (description.moduleClass, description.constructor, (jlong) 0, (jobject) nullptr));

    if (twin.get() == nullptr || threw())
        return 0;

    if (description.initializeMethod != nullptr)
    {
        env->CallVoidMethod (twin.get(), description.initializeMethod);

        if (threw())
            return 0;
    }

    juce::FloatVectorOperations::clear (samples.get(), exchangeLength * 8);
    int blocks = 0;

    // A block counts only once it has passed the exception check: a throw in the fourth pass
    // returns 3.
    for (; keepGoing(); ++blocks)
    {
        if (setPlayPositionMethod != nullptr)
            env->CallVoidMethod (twin.get(), setPlayPositionMethod, (jdouble) 0.0, (jdouble) 0.0);

        env->CallVoidMethod (twin.get(), mixSamplesMethod, (jint) numSamples,
                             views[0], views[1], views[2], views[3], views[4], views[5], views[6], views[7],
                             (jint) 0, midiView);

        if (getNumMidiOutputMethod != nullptr)
            env->CallIntMethod (twin.get(), getNumMidiOutputMethod);

        if (threw())
            break;
    }

    // Reached after a throw as well, so an initialised twin is still destroyed.
    if (description.destroyMethod != nullptr)
    {
        env->CallVoidMethod (twin.get(), description.destroyMethod);
        threw();
    }

    // The twin wrote to the shared arrays; clearing them keeps its output away from the next real
    // block.
    juce::FloatVectorOperations::clear (samples.get(), exchangeLength * 8);
    return blocks;
}

void IOModule::ensureAudioExchange (JNIEnv* env, int numSamples, bool withChannel2)
{
    // The views grow only for a longer block than any before, or when channel 2 comes or goes.
    if (numSamples > exchangeLength || withChannel2 != exchangeHasChannel2)
        rebuildAudioExchange (env, juce::jmax (numSamples, exchangeLength), withChannel2);
}

void IOModule::passProgramChanges (const juce::MidiBuffer& midi) const
{
    // The result is ignored because MixSamples clears the whole buffer next, whether a message was
    // taken or not.
    for (const auto event : midi)
        programChangeTaken (event.data, event.numBytes);
}

bool IOModule::programChangeTaken (const juce::uint8* data, int numBytes) const
{
    // The low four bits are the MIDI channel, so 0xc5 matches as well as 0xc0; the program number
    // needs a second byte.
    if (numBytes < 2 || (data[0] & 0xf0) != 0xc0)
        return false;

    // Program changes may switch presets: the receiver only records the program here.
    auto* receiver = programChangeReceiver.load (std::memory_order_relaxed);
    // With no receiver set, the answer is false and MixSamples passes the message on to the patch.
    return receiver != nullptr && receiver (zephrinObjects, data[1]);
}

void IOModule::PauseMixing (bool pause, bool asynchronous)
{
    if (asynchronous)
    {
        // Only the latest request is kept: a pause followed by a resume before the update is
        // delivered runs just the resume.
        pauseRequestPending = true;
        requestedPause = pause;
        triggerAsyncUpdate();
        return;
    }

    auto* engine = &JavaEngine::GetOrCreate();
    // Set before Java is told, so that a block starting during the pause call below is already
    // silent.
    paused = pause;

    if (! pause && engine->systemClass != nullptr && engine->systemGCMethod != nullptr)
        if (auto* env = engine->GetJNIEnv())
        {
            env->CallStaticVoidMethod (engine->systemClass, engine->systemGCMethod);
            engine->CheckExceptions (env);
        }

    if (pauseMixingMethod != nullptr)
        engine->Call (javaObject, pauseMixingMethod, (jboolean) (pause ? JNI_TRUE : JNI_FALSE));
}

void IOModule::OnMidiMessage (juce::MidiMessage& message)
{
    // This side waits for the lock while MixSamples only tries it, so the hold is kept to one
    // insertion. Position 0 puts the message at the start of the block that picks it up.
    const juce::SpinLock::ScopedLockType lock (pendingLock);
    pendingMidi.addEvent (message, 0);
}

void IOModule::handleAsyncUpdate()
{
    if (pauseRequestPending)
    {
        // Cleared before the call, so a request made while it runs stays pending for the next
        // update.
        pauseRequestPending = false;
        PauseMixing (requestedPause, false);
    }
}
