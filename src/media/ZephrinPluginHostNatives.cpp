/*
 * Lets Java drive the plug-in host through JNI. Calls take one of two routes: audio, MIDI,
 * parameters, programs and state run on the calling thread under a Hold, while loading, editor
 * work and the plug-in path go through onMessageThread, which waits for the answer. Java strings,
 * arrays and rectangles are turned into native values before such a hop, since a JNIEnv and its
 * local references belong to one thread. When the host is gone, the methods answer with a neutral
 * value such as null, 0, -1 or false.
 */
#include "media/ZephrinPluginHost.h"

#include "core/ExitThread.h"
#include "core/JavaHelpers.h"
#include "core/ZephrinObjects.h"
#include "media/MediaCallGate.h"
#include "media/PluginRack.h"
#include "widgets/ModulePanel.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <memory>
#include <optional>

namespace
{
/** Array elements are read in pieces of this many, on the stack: nothing allocates. */
constexpr int chunk = 64;

/** The host, whole for the length of a call: its deletion waits until the call returns. */
class Hold : public MediaCallGate::Hold<ZephrinPluginHost>
{
public:
    // The hook is loaded once into a local, so the test and the call see the same pointer even if
    // another thread changes it in between. It runs only when there is a host, with the host
    // already held.
    Hold (JNIEnv* env, jobject object) : MediaCallGate::Hold<ZephrinPluginHost> (env, object)
    {
        if (auto* seam = ZephrinPluginHost::nativeCallHeld.load(); seam != nullptr && get() != nullptr)
            seam (*get());
    }
};

jstring newString (JNIEnv* env, const juce::String& text)
{
    return env->NewStringUTF (text.toRawUTF8());
}

// Returns null when the class or the array cannot be had. The pending Java exception is cleared
// first, so that the caller sees null and not a throw.
jobjectArray newStringArray (JNIEnv* env, const juce::StringArray& texts)
{
    JniLocalRef<jclass> stringClass (env, env->FindClass ("java/lang/String"));

    if (! stringClass)
    {
        env->ExceptionClear();
        return nullptr;
    }

    auto* array = env->NewObjectArray (texts.size(), stringClass.get(), nullptr);

    if (array == nullptr)
    {
        env->ExceptionClear();
        return nullptr;
    }

    for (int i = 0; i < texts.size(); ++i)
    {
        JniLocalRef<jstring> text (env, newString (env, texts[i]));
        env->SetObjectArrayElement (array, i, text.get());
    }

    return array;
}

// A null array counts as empty, since GetArrayLength must not be given null.
int lengthOf (JNIEnv* env, jarray array)
{
    return array != nullptr ? (int) env->GetArrayLength (array) : 0;
}

/** Runs read (taking the live host, answering a Result) on the message thread and waits for it;
    fallback when the host is gone or the instance exits first (its message thread may be taking
    the instance down and never come to the call). The host is not held while waiting: the message
    thread may be deleting it, and a load's modal loop may delete it there. */
template <typename Result, typename Read>
Result onMessageThread (JNIEnv* env, jobject object, Result fallback, Read read)
{
    // A call posted from the message thread to itself could not run while that thread waits, so
    // the work is done directly.
    if (WidgetNativeFrame::onMessageThread())
    {
        // Deletions run on this thread too: a weak reference is enough here.
        auto ref = ZephrinComponent::GetComponent (env, object);
        auto* live = dynamic_cast<ZephrinPluginHost*> (ref.get());
        return live != nullptr ? read (*live) : fallback;
    }

    juce::WeakReference<ZephrinPluginHost> host;
    ExitThread* exitThread = nullptr;

    {
        // The Hold lives only in this block. It covers reading the host's fields; what is needed
        // later is copied out as a weak reference and the exit thread.
        const Hold hold (env, object);

        if (! hold)
            return fallback;

        host = hold.get();
        exitThread = hold->zephrinObjects != nullptr ? hold->zephrinObjects->exitThread : nullptr;
    }

    // Shared by the waiting thread and the posted call. The waiter may give up first, and a call
    // that runs later then still writes into live memory.
    struct Outcome
    {
        juce::WaitableEvent done;
        Result value;
    };

    auto outcome = std::make_shared<Outcome>();
    // The fallback is set beforehand, so it is also the answer when the posted call finds the host
    // deleted.
    outcome->value = fallback;

    // A false result means that the message was not posted; nothing would ever signal, so the
    // method does not wait.
    if (! juce::MessageManager::callAsync ([host, outcome, read]() mutable
        {
            if (auto* live = host.get())
                outcome->value = read (*live);

            // Signalled whether or not the host was still there, or the waiter would keep polling
            // until the instance exits.
            outcome->done.signal();
        }))
        return fallback;

    // Waits in steps of 50 ms with no overall limit, as a load may stay open as long as its dialog
    // does. Between the steps the exit flag is checked.
    while (! outcome->done.wait (50))
        if (WidgetNativeFrame::exitFlagSet (exitThread))
            return fallback;

    return outcome->value;
}
}

// Null unless something sets it, and Hold then skips the call.
std::atomic<void (*) (ZephrinPluginHost&)> ZephrinPluginHost::nativeCallHeld { nullptr };

//==============================================================================
jlong ZephrinPluginHost::CreatePluginObject (JNIEnv* env, jobject object, jlong moduleID)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);

    // The unique_ptr owns the host until the module has adopted it, so an exception on the way
    // deletes it. After that, release gives up ownership, or the host would be deleted at the end
    // of the lambda.
    return WidgetNativeFrame::createOn (env, object, objects, moduleID, [objects] (ModulePanel& module) -> ZephrinComponent*
    {
        auto host = std::make_unique<ZephrinPluginHost> (objects);
        module.AdoptZephrinComponent (host.get());
        return host.release();
    });
}

// Blocks the calling Java thread until the load has ended, including any time the user spends in
// the choice dialog.
bool ZephrinPluginHost::NativeLoad (JNIEnv* env, jobject object, jstring path, jint index)
{
    if (path == nullptr)
        return false;

    // Converted here because the jstring and env are valid only on this thread, while the lambda
    // may run on another.
    const auto text = javaStringToText (env, path);
    return onMessageThread (env, object, false, [text, index] (ZephrinPluginHost& live) { return live.Load (text, (int) index); });
}

// Runs on the calling thread, without a trip to the message thread for each block. The lambdas
// tell processChannels the length of each Java array and copy regions in and out; a null array has
// length 0.
bool ZephrinPluginHost::NativeProcessSamples (JNIEnv* env, jobject object, jfloatArray a0, jfloatArray a1, jfloatArray a2, jfloatArray a3)
{
    const Hold host (env, object);

    if (! host)
        return false;

    const std::array<jfloatArray, 4> arrays { a0, a1, a2, a3 };

    return host->processChannels ([env, &arrays] (int k) { return lengthOf (env, arrays[(size_t) k]); },
                                  [env, &arrays] (int k, float* into, int n) { env->GetFloatArrayRegion (arrays[(size_t) k], 0, n, into); },
                                  [env, &arrays] (int k, const float* from, int n) { env->SetFloatArrayRegion (arrays[(size_t) k], 0, n, from); });
}

void ZephrinPluginHost::NativeSetMidiData (JNIEnv* env, jobject object, jintArray events)
{
    // A null array still reaches setMidiFrom, with a count of 0, whereas SetMidiData ignores null.
    if (const Hold host (env, object); host)
        host->setMidiFrom (lengthOf (env, events), [env, events] (int start, int n, int* into) { env->GetIntArrayRegion (events, start, n, into); });
}

// Goes over the events twice, first to size the array and then to fill it, four ints per event:
// three events give 12 ints, the second starting at 4. No events give an empty array; null means
// no host or no array.
jintArray ZephrinPluginHost::NativeGetMidiData (JNIEnv* env, jobject object)
{
    const Hold host (env, object);

    if (! host)
        return nullptr;

    const int count = host->NumMidiEventsReported();
    auto* array = env->NewIntArray (count * 4);

    if (array == nullptr)
    {
        env->ExceptionClear();
        return nullptr;
    }

    // Events come only from this thread's blocks; a bound still keeps the writes in the array.
    int written = 0;

    host->visitMidiOut ([env, array, count, &written] (const int* event)
    {
        if (written + 4 > count * 4)
            return;

        env->SetIntArrayRegion (array, written, 4, event);
        written += 4;
    });

    return array;
}

bool ZephrinPluginHost::NativeShowingEditor (JNIEnv* env, jobject object)
{
    return onMessageThread (env, object, false, [] (ZephrinPluginHost& live) { return live.ShowingEditor(); });
}

void ZephrinPluginHost::NativeShowEditor (JNIEnv* env, jobject object, jboolean show)
{
    // The lambda returns a bool only because onMessageThread has to store some result; it is not
    // used.
    onMessageThread (env, object, false, [show] (ZephrinPluginHost& live)
    {
        // JNI_TRUE is 1, and any other value hides the editor.
        live.ShowEditor (show == 1);
        return true;
    });
}

jint ZephrinPluginHost::NativeGetNumChannels (JNIEnv* env, jobject object, jboolean inputs)
{
    const Hold host (env, object);
    return host ? host->GetNumChannels (inputs == 1) : 0;
}

jobjectArray ZephrinPluginHost::NativeGetParameters (JNIEnv* env, jobject object)
{
    const Hold host (env, object);
    return host ? newStringArray (env, host->GetParameters()) : nullptr;
}

void ZephrinPluginHost::NativeSetParameterValue (JNIEnv* env, jobject object, jint index, jfloat value)
{
    if (const Hold host (env, object); host)
        host->SetParameterValue ((int) index, (float) value);
}

// Works through the pairs in stack-sized pieces: 150 pairs are read as 64, 64 and 22.
// SetParameterValue locks for each pair, so audio may be processed between two of them, and it
// skips indices out of range without stopping the rest.
void ZephrinPluginHost::NativeSetParameters (JNIEnv* env, jobject object, jintArray indices, jfloatArray values)
{
    const Hold host (env, object);

    if (! host)
        return;

    // Pairs run up to the shorter array.
    const int pairs = juce::jmin (lengthOf (env, indices), lengthOf (env, values));
    jint someIndices[chunk];
    jfloat someValues[chunk];

    for (int start = 0; start < pairs; start += chunk)
    {
        const int count = juce::jmin (chunk, pairs - start);
        env->GetIntArrayRegion (indices, start, count, someIndices);
        env->GetFloatArrayRegion (values, start, count, someValues);

        for (int i = 0; i < count; ++i)
            host->SetParameterValue ((int) someIndices[i], (float) someValues[i]);
    }
}

jfloat ZephrinPluginHost::NativeGetParameterValue (JNIEnv* env, jobject object, jint index)
{
    const Hold host (env, object);
    return host ? host->GetParameterValue ((int) index) : 0.0f;
}

void ZephrinPluginHost::NativeSetBufferSize (JNIEnv* env, jobject object, jint samples)
{
    if (const Hold host (env, object); host)
        host->SetBufferSize ((int) samples);
}

jint ZephrinPluginHost::NativeGetBufferSize (JNIEnv* env, jobject object)
{
    const Hold host (env, object);
    return host ? host->blockSize : 0;
}

jbyteArray ZephrinPluginHost::NativeGetState (JNIEnv* env, jobject object)
{
    juce::MemoryBlock state;

    // The host is held only while its state is copied into the local block, not while the Java
    // array is built.
    if (const Hold host (env, object); host)
        state = host->GetState();

    // Null stands both for a host that is gone and for a state with no bytes.
    if (state.isEmpty())
        return nullptr;

    auto* array = env->NewByteArray ((jsize) state.getSize());

    if (array == nullptr)
    {
        env->ExceptionClear();
        return nullptr;
    }

    env->SetByteArrayRegion (array, 0, (jsize) state.getSize(), static_cast<const jbyte*> (state.getData()));
    return array;
}

void ZephrinPluginHost::NativeSetState (JNIEnv* env, jobject object, jbyteArray state)
{
    const Hold host (env, object);
    const int length = lengthOf (env, state);

    if (! host || length <= 0)
        return;

    // The bytes are copied out of the Java array first, because SetState needs one plain memory
    // block.
    juce::MemoryBlock bytes ((size_t) length);
    env->GetByteArrayRegion (state, 0, length, static_cast<jbyte*> (bytes.getData()));
    host->SetState (bytes.getData(), length);
}

// Reads the fields by name, so an object works if it has int fields x, y, width and height. If one
// is missing, the pending exception is cleared and the editor keeps its place.
void ZephrinPluginHost::NativeSetEditorRect (JNIEnv* env, jobject object, jobject bounds)
{
    if (bounds == nullptr)
        return;

    JniLocalRef<jclass> type (env, env->GetObjectClass (bounds));
    int values[4] = {};
    const char* names[4] = { "x", "y", "width", "height" };

    for (int i = 0; i < 4; ++i)
    {
        auto* field = env->GetFieldID (type.get(), names[i], "I");

        if (field == nullptr)
        {
            env->ExceptionClear();
            return;
        }

        values[i] = env->GetIntField (bounds, field);
    }

    // The values are in the order of names: x, y, width, height.
    const juce::Rectangle<int> rect (values[0], values[1], values[2], values[3]);

    onMessageThread (env, object, false, [rect] (ZephrinPluginHost& live)
    {
        live.SetEditorRect (rect);
        return true;
    });
}

// The optional tells an unanswered call, which gives null, from a real rectangle that happens to
// be empty.
jobject ZephrinPluginHost::NativeGetEditorRect (JNIEnv* env, jobject object)
{
    const auto found = onMessageThread (env, object, std::optional<juce::Rectangle<int>>(), [] (ZephrinPluginHost& live)
    {
        return std::optional<juce::Rectangle<int>> (live.GetEditorRect());
    });

    if (! found.has_value())
        return nullptr;

    const auto rect = *found;

    JniLocalRef<jclass> type (env, env->FindClass ("java/awt/Rectangle"));
    // A class that was not found skips the lookup and leaves constructor null, so the check below
    // clears the exception of either failure. The signature stands for four ints and no return
    // value.
    auto* constructor = type ? env->GetMethodID (type.get(), "<init>", "(IIII)V") : nullptr;

    if (constructor == nullptr)
    {
        env->ExceptionClear();
        return nullptr;
    }

    auto* result = env->NewObject (type.get(), constructor, (jint) rect.getX(), (jint) rect.getY(),
                                   (jint) rect.getWidth(), (jint) rect.getHeight());

    if (result == nullptr)
        env->ExceptionClear();

    return result;
}

// Gives a folder only for format type 1, and only when the manager has a format named VST3.
// Otherwise the text is empty.
juce::String ZephrinPluginHost::PluginPathFor (juce::AudioPluginFormatManager* formats, int formatType)
{
    if (formats == nullptr || formatType != 1)
        return {};

    for (int i = 0; i < formats->getNumFormats(); ++i)
        if (formats->getFormat (i)->getName() == "VST3")
            return "/usr/lib/vst3/";

    return {};
}

jstring ZephrinPluginHost::NativeGetPluginPath (JNIEnv* env, jobject object, jint formatType)
{
    // The optional keeps two answers apart: null to Java when the host could not be asked, an
    // empty string when there is no path for this type.
    const auto path = onMessageThread (env, object, std::optional<juce::String>(), [formatType] (ZephrinPluginHost& live)
    {
        auto* rack = PluginRack::of (live.zephrinObjects);
        return std::optional<juce::String> (PluginPathFor (rack != nullptr ? rack->pluginFormats() : nullptr, (int) formatType));
    });

    return path.has_value() ? newString (env, *path) : nullptr;
}

// Answers -1 both when there is no host and after NativeClearLastChangedParam, as -1 is no
// parameter index.
jint ZephrinPluginHost::NativeGetLastChangedParam (JNIEnv* env, jobject object)
{
    const Hold host (env, object);
    return host ? host->lastChangedParam.load() : -1;
}

void ZephrinPluginHost::NativeClearLastChangedParam (JNIEnv* env, jobject object)
{
    if (const Hold host (env, object); host)
        host->lastChangedParam = -1;
}

jstring ZephrinPluginHost::NativeGetName (JNIEnv* env, jobject object)
{
    const Hold host (env, object);
    return host ? newString (env, host->GetName()) : nullptr;
}

jstring ZephrinPluginHost::NativeGetManufacturer (JNIEnv* env, jobject object)
{
    const Hold host (env, object);
    return host ? newString (env, host->GetManufacturer()) : nullptr;
}

jobjectArray ZephrinPluginHost::NativeGetPrograms (JNIEnv* env, jobject object)
{
    const Hold host (env, object);
    return host ? newStringArray (env, host->GetPrograms()) : nullptr;
}

// Shares the -1 of GetProgram, so Java cannot tell a missing host from a host with nothing loaded.
jint ZephrinPluginHost::NativeGetProgram (JNIEnv* env, jobject object)
{
    const Hold host (env, object);
    return host ? host->GetProgram() : -1;
}

void ZephrinPluginHost::NativeSetProgram (JNIEnv* env, jobject object, jint index)
{
    if (const Hold host (env, object); host)
        host->SetProgram ((int) index);
}

jint ZephrinPluginHost::NativeGetNumPrograms (JNIEnv* env, jobject object)
{
    const Hold host (env, object);
    return host ? host->GetNumPrograms() : 0;
}

// The position in scan order, not the row of the sorted dialog. Given to NativeLoad as index, it
// picks the same entry without asking, as long as the scan finds the same list. It is -1 after a
// choice dialog that was closed without a choice.
jint ZephrinPluginHost::NativeGetPluginIndex (JNIEnv* env, jobject object)
{
    const Hold host (env, object);
    return host ? host->pluginIndex : -1;
}

bool ZephrinPluginHost::NativeWasLoadCanceled (JNIEnv* env, jobject object)
{
    const Hold host (env, object);
    return host && host->loadCanceled;
}
