/*
 * Turns what Java passes to the widget natives into C++ values: the instance pointer kept in a
 * Java object, strings, enum ordinals, colour channels and justification flags.
 */
#include "widgets/WidgetNativeArgs.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"
#include "core/JavaEngine.h"
#include "core/JavaHelpers.h"

ZephrinObjects* WidgetNativeArgs::instanceOf (JNIEnv* env, jobject object)
{
    if (env == nullptr || object == nullptr)
        return nullptr;

    const auto ids = JavaCallIds::idsOfObject<JavaCalls::TwinIdentityFields> (env, object);
    // The Java long field holds the native address, so 0 comes back as null.
    return ids.zephrinObjects != nullptr
               ? reinterpret_cast<ZephrinObjects*> (static_cast<uintptr_t> (env->GetLongField (object, ids.zephrinObjects)))
               : nullptr;
}

juce::String WidgetNativeArgs::text (JNIEnv* env, jstring javaText)
{
    return javaStringToText (env, javaText);
}

juce::String WidgetNativeArgs::byteText (JNIEnv* env, jstring javaText)
{
    if (env == nullptr || javaText == nullptr)
        return {};

    const char* chars = env->GetStringUTFChars (javaText, nullptr);

    if (chars == nullptr)
        return {};

    juce::String result;

    // Each byte becomes one character, with no UTF-8 decoding: U+00E9 arrives as C3 A9 and gives
    // two characters. The cast keeps bytes above 127 from turning negative.
    for (auto* c = chars; *c != 0; ++c)
        result += juce::juce_wchar (static_cast<unsigned char> (*c));

    env->ReleaseStringUTFChars (javaText, chars);
    return result;
}

int WidgetNativeArgs::ordinal (JNIEnv* env, jobject enumObject)
{
    if (env == nullptr || enumObject == nullptr)
        return -1;

    const auto ids = JavaCallIds::idsOfObject<JavaCalls::EnumMethods> (env, enumObject);

    if (ids.ordinal == nullptr)
        return -1;

    const auto result = env->CallIntMethod (enumObject, ids.ordinal);

    // Most JNI calls are not allowed while an exception is pending, so one thrown by the call is
    // dealt with before returning.
    if (env->ExceptionCheck())
    {
        if (JavaEngine::mEngine != nullptr)
            JavaEngine::mEngine->CheckExceptions (env);
        else
            env->ExceptionClear();
    }

    return result;
}

juce::uint32 WidgetNativeArgs::colour (int red, int green, int blue, int alpha) noexcept
{
    // Keeps the low 8 bits, so 256 becomes 0, -1 becomes 255, and no channel spills into its
    // neighbour.
    const auto channel = [] (int v) { return static_cast<juce::uint32> (v) & 0xffu; };
    return (channel (alpha) << 24) | (channel (red) << 16) | (channel (green) << 8) | channel (blue);
}

int WidgetNativeArgs::justificationFlags (int ordinal) noexcept
{
    // The position in the table is the ordinal, so the order matters: 7 gives 36, which is 4 | 32.
    // An ordinal outside 0..15 gives 1, the same as ordinal 0.
    static constexpr int flags[] { 1, 2, 4, 8, 16, 32, 64, 36, 33, 34, 12, 20, 9, 10, 17, 18 };
    return (ordinal >= 0 && ordinal < (int) std::size (flags)) ? flags[ordinal] : 1;
}
