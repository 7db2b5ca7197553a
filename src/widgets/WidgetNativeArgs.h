#pragma once

#include <juce_core/juce_core.h>

#include <jni.h>

struct ZephrinObjects;

/** The conversions of Java arguments that the widget natives share, done on the calling thread:
    texts, enum ordinals and colours given as ints. */
class WidgetNativeArgs
{
public:
    /** The instance named by the twin's zephrinObjects field (the entry library has checked it). */
    static ZephrinObjects* instanceOf (JNIEnv* env, jobject object);

    /** The UTF-8 text of a Java string; null gives the empty text. */
    static juce::String text (JNIEnv* env, jstring javaText);

    /** Each byte of the string's UTF-8 form taken as one character (font names). */
    static juce::String byteText (JNIEnv* env, jstring javaText);

    /** The enum's ordinal(); a pending exception is logged and cleared. -1 for null. */
    static int ordinal (JNIEnv* env, jobject enumObject);

    /** 32-bit ARGB from four ints, each channel taken modulo 256. */
    static juce::uint32 colour (int red, int green, int blue, int alpha) noexcept;

    /** Justification flags from the enum ordinal that labels and counters share; unknown: left. */
    static int justificationFlags (int ordinal) noexcept;
};
