#include "media/ZephrinPluginHost.h"

#include "core/ExitThread.h"
#include "core/JavaHelpers.h"
#include "core/ZephrinObjects.h"
#include "media/PluginRack.h"
#include "widgets/ModulePanel.h"
#include "widgets/WidgetNativeArgs.h"
#include "widgets/WidgetNativeFrame.h"

#include <memory>

namespace
{
/** Array elements are read in pieces of this many, on the stack: nothing allocates. */
constexpr int chunk = 64;

jstring newString (JNIEnv* env, const juce::String& text)
{
    return env->NewStringUTF (text.toRawUTF8());
}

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

int lengthOf (JNIEnv* env, jarray array)
{
    return array != nullptr ? (int) env->GetArrayLength (array) : 0;
}

/** Runs read (taking the live host, answering a Result) on the message thread and waits for it;
    fallback when the host is gone or the instance exits first (its message thread may be taking
    the instance down and never come to the call). */
template <typename Result, typename Read>
Result onMessageThread (juce::WeakReference<ZephrinPluginHost> host, Result fallback, Read read)
{
    if (host == nullptr)
        return fallback;

    if (WidgetNativeFrame::onMessageThread())
        return read (*host);

    struct Outcome
    {
        juce::WaitableEvent done;
        Result value;
    };

    auto outcome = std::make_shared<Outcome>();
    outcome->value = fallback;
    auto* objects = host->zephrinObjects;
    auto* exitThread = objects != nullptr ? objects->exitThread : nullptr;

    if (! juce::MessageManager::callAsync ([host, outcome, read]() mutable
        {
            if (auto* live = host.get())
                outcome->value = read (*live);

            outcome->done.signal();
        }))
        return fallback;

    while (! outcome->done.wait (50))
        if (WidgetNativeFrame::exitFlagSet (exitThread))
            return fallback;

    return outcome->value;
}
}

juce::WeakReference<ZephrinPluginHost> ZephrinPluginHost::hostOf (JNIEnv* env, jobject object)
{
    auto ref = ZephrinComponent::GetComponent (env, object);
    return dynamic_cast<ZephrinPluginHost*> (ref.get());
}

//==============================================================================
jlong ZephrinPluginHost::CreatePluginObject (JNIEnv* env, jobject object, jlong moduleID)
{
    auto* objects = WidgetNativeArgs::instanceOf (env, object);

    return WidgetNativeFrame::createOn (env, object, objects, moduleID, [objects] (ModulePanel& module) -> ZephrinComponent*
    {
        auto host = std::make_unique<ZephrinPluginHost> (objects);
        module.AdoptZephrinComponent (host.get());
        return host.release();
    });
}

bool ZephrinPluginHost::NativeLoad (JNIEnv* env, jobject object, jstring path, jint index)
{
    auto host = hostOf (env, object);

    if (host == nullptr || path == nullptr)
        return false;

    const auto text = javaStringToText (env, path);
    return onMessageThread (host, false, [text, index] (ZephrinPluginHost& live) { return live.Load (text, (int) index); });
}

bool ZephrinPluginHost::NativeProcessSamples (JNIEnv* env, jobject object, jfloatArray a0, jfloatArray a1, jfloatArray a2, jfloatArray a3)
{
    auto ref = hostOf (env, object);
    auto* host = ref.get();

    if (host == nullptr)
        return false;

    const juce::ScopedLock lock (host->hostLock);

    if (host->plugin == nullptr || host->hostBuffer == nullptr)
        return false;

    const std::array<jfloatArray, 4> arrays { a0, a1, a2, a3 };
    std::array<bool, 4> used {};

    // A short array would be read and written past its end: the whole block is refused.
    for (size_t k = 0; k < 4; ++k)
    {
        const int length = lengthOf (env, arrays[k]);
        used[k] = length > 0;

        if (used[k] && length < host->blockSize)
            return false;
    }

    for (int k = 0; k < 4; ++k)
        if (used[(size_t) k])
            env->GetFloatArrayRegion (arrays[(size_t) k], 0, host->blockSize, host->hostBuffer->getWritePointer (k));

    host->processLocked (used);

    for (int k = 0; k < 4; ++k)
        if (used[(size_t) k])
            env->SetFloatArrayRegion (arrays[(size_t) k], 0, host->blockSize, host->hostBuffer->getReadPointer (k));

    return false;
}

void ZephrinPluginHost::NativeSetMidiData (JNIEnv* env, jobject object, jintArray events)
{
    auto ref = hostOf (env, object);
    auto* host = ref.get();
    const int length = lengthOf (env, events);

    if (host == nullptr || length < 4)
        return;

    host->midiBuffer.clear();

    jint group[chunk];

    for (int start = 0; start + 4 <= length; start += chunk)
    {
        const int count = juce::jmin (chunk, (length - start) / 4 * 4);
        env->GetIntArrayRegion (events, start, count, group);

        for (int i = 0; i + 3 < count; i += 4)
        {
            const juce::uint8 bytes[3] = { (juce::uint8) (group[i] & 0xff), (juce::uint8) (group[i + 1] & 0xff),
                                           (juce::uint8) (group[i + 2] & 0xff) };
            host->midiBuffer.addEvent (bytes, 3, juce::jlimit (0, host->blockSize - 1, (int) group[i + 3]));
        }
    }

    host->midiPending = true;
}

jintArray ZephrinPluginHost::NativeGetMidiData (JNIEnv* env, jobject object)
{
    auto ref = hostOf (env, object);
    auto* host = ref.get();

    if (host == nullptr)
        return nullptr;

    const int count = host->NumMidiEventsReported();
    auto* array = env->NewIntArray (count * 4);

    if (array == nullptr)
    {
        env->ExceptionClear();
        return nullptr;
    }

    int written = 0;

    for (const auto metadata : host->midiBuffer)
    {
        if (metadata.numBytes > 3 || written >= count * 4)
            continue;

        jint event[4] = { 0, 0, 0, metadata.samplePosition };

        for (int b = 0; b < metadata.numBytes; ++b)
            event[b] = metadata.data[b];

        env->SetIntArrayRegion (array, written, 4, event);
        written += 4;
    }

    return array;
}

bool ZephrinPluginHost::NativeShowingEditor (JNIEnv* env, jobject object)
{
    return onMessageThread (hostOf (env, object), false, [] (ZephrinPluginHost& live) { return live.ShowingEditor(); });
}

void ZephrinPluginHost::NativeShowEditor (JNIEnv* env, jobject object, jboolean show)
{
    onMessageThread (hostOf (env, object), false, [show] (ZephrinPluginHost& live)
    {
        live.ShowEditor (show == 1);
        return true;
    });
}

jint ZephrinPluginHost::NativeGetNumChannels (JNIEnv* env, jobject object, jboolean inputs)
{
    auto host = hostOf (env, object);
    return host != nullptr ? host->GetNumChannels (inputs == 1) : 0;
}

jobjectArray ZephrinPluginHost::NativeGetParameters (JNIEnv* env, jobject object)
{
    auto host = hostOf (env, object);
    return host != nullptr ? newStringArray (env, host->GetParameters()) : nullptr;
}

void ZephrinPluginHost::NativeSetParameterValue (JNIEnv* env, jobject object, jint index, jfloat value)
{
    if (auto host = hostOf (env, object))
        host->SetParameterValue ((int) index, (float) value);
}

void ZephrinPluginHost::NativeSetParameters (JNIEnv* env, jobject object, jintArray indices, jfloatArray values)
{
    auto ref = hostOf (env, object);
    auto* host = ref.get();

    if (host == nullptr)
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
    auto host = hostOf (env, object);
    return host != nullptr ? host->GetParameterValue ((int) index) : 0.0f;
}

void ZephrinPluginHost::NativeSetBufferSize (JNIEnv* env, jobject object, jint samples)
{
    if (auto host = hostOf (env, object))
        host->SetBufferSize ((int) samples);
}

jint ZephrinPluginHost::NativeGetBufferSize (JNIEnv* env, jobject object)
{
    auto host = hostOf (env, object);
    return host != nullptr ? host->blockSize : 0;
}

jbyteArray ZephrinPluginHost::NativeGetState (JNIEnv* env, jobject object)
{
    auto host = hostOf (env, object);

    if (host == nullptr)
        return nullptr;

    const auto state = host->GetState();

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
    auto host = hostOf (env, object);
    const int length = lengthOf (env, state);

    if (host == nullptr || length <= 0)
        return;

    juce::MemoryBlock bytes ((size_t) length);
    env->GetByteArrayRegion (state, 0, length, static_cast<jbyte*> (bytes.getData()));
    host->SetState (bytes.getData(), length);
}

void ZephrinPluginHost::NativeSetEditorRect (JNIEnv* env, jobject object, jobject bounds)
{
    auto host = hostOf (env, object);

    if (host == nullptr || bounds == nullptr)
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

    const juce::Rectangle<int> rect (values[0], values[1], values[2], values[3]);

    onMessageThread (host, false, [rect] (ZephrinPluginHost& live)
    {
        live.SetEditorRect (rect);
        return true;
    });
}

jobject ZephrinPluginHost::NativeGetEditorRect (JNIEnv* env, jobject object)
{
    auto host = hostOf (env, object);

    if (host == nullptr)
        return nullptr;

    const auto rect = onMessageThread (host, juce::Rectangle<int>(), [] (ZephrinPluginHost& live) { return live.GetEditorRect(); });

    JniLocalRef<jclass> type (env, env->FindClass ("java/awt/Rectangle"));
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
    auto host = hostOf (env, object);

    if (host == nullptr)
        return nullptr;

    const auto path = onMessageThread (host, juce::String(), [formatType] (ZephrinPluginHost& live)
    {
        auto* rack = PluginRack::of (live.zephrinObjects);
        return PluginPathFor (rack != nullptr ? rack->pluginFormats() : nullptr, (int) formatType);
    });

    return newString (env, path);
}

jint ZephrinPluginHost::NativeGetLastChangedParam (JNIEnv* env, jobject object)
{
    auto host = hostOf (env, object);
    return host != nullptr ? host->lastChangedParam.load() : -1;
}

void ZephrinPluginHost::NativeClearLastChangedParam (JNIEnv* env, jobject object)
{
    if (auto host = hostOf (env, object))
        host->lastChangedParam = -1;
}

jstring ZephrinPluginHost::NativeGetName (JNIEnv* env, jobject object)
{
    auto host = hostOf (env, object);
    return host != nullptr ? newString (env, host->GetName()) : nullptr;
}

jstring ZephrinPluginHost::NativeGetManufacturer (JNIEnv* env, jobject object)
{
    auto host = hostOf (env, object);
    return host != nullptr ? newString (env, host->GetManufacturer()) : nullptr;
}

jobjectArray ZephrinPluginHost::NativeGetPrograms (JNIEnv* env, jobject object)
{
    auto host = hostOf (env, object);
    return host != nullptr ? newStringArray (env, host->GetPrograms()) : nullptr;
}

jint ZephrinPluginHost::NativeGetProgram (JNIEnv* env, jobject object)
{
    auto host = hostOf (env, object);
    return host != nullptr ? host->GetProgram() : -1;
}

void ZephrinPluginHost::NativeSetProgram (JNIEnv* env, jobject object, jint index)
{
    if (auto host = hostOf (env, object))
        host->SetProgram ((int) index);
}

jint ZephrinPluginHost::NativeGetNumPrograms (JNIEnv* env, jobject object)
{
    auto host = hostOf (env, object);
    return host != nullptr ? host->GetNumPrograms() : 0;
}

jint ZephrinPluginHost::NativeGetPluginIndex (JNIEnv* env, jobject object)
{
    auto host = hostOf (env, object);
    return host != nullptr ? host->pluginIndex : -1;
}

bool ZephrinPluginHost::NativeWasLoadCanceled (JNIEnv* env, jobject object)
{
    auto host = hostOf (env, object);
    return host != nullptr && host->loadCanceled;
}
