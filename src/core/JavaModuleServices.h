#pragma once

#include <jni.h>

/** The module services: what a Java module object asks of the native side through the natives of
    its base class. Each finds its module with JavaModule::FindCallingModule and gives the missing
    value (false, null, 1.0 for the scale, nothing) when there is none.

    Services that show something run on the message thread only and refuse other threads. The
    others run on the caller's thread: they find and use the module under the rack's registry
    lock, and hand changes of components to the message thread. */
class JavaModuleServices
{
public:
    static void SetMouseCursor (JNIEnv* env, jobject caller, jint index);
    static bool SetCustomCursor (JNIEnv* env, jobject caller, jstring name, jint hotSpotX, jint hotSpotY);
    static void LogFromJava (JNIEnv* env, jobject caller, jstring text);
    static void LogErrorFromJava (JNIEnv* env, jobject caller, jstring text);
    static jint ShowDropDownMenu (JNIEnv* env, jobject caller, jobjectArray items, jint tickedIndex, jobject widget);
    static void ShowMessageBox (JNIEnv* env, jobject caller, jobject type, jstring title, jstring message);
    static void SetSkin (JNIEnv* env, jobject caller, jstring name);
    static jstring ShowOpenFileDialog (JNIEnv* env, jobject caller, jstring title, jstring folder, jstring patterns);
    static jstring ShowSaveFileDialog (JNIEnv* env, jobject caller, jstring title, jstring initialFile, jstring patterns);
    static jstring GetGlobalProperty (JNIEnv* env, jobject caller, jstring name);
    static void SetGlobalProperty (JNIEnv* env, jobject caller, jstring name, jstring value);
    static jstring GetManufacturerProperty (JNIEnv* env, jobject caller, jstring name);
    static void SetManufacturerProperty (JNIEnv* env, jobject caller, jstring name, jstring value);
    static jdouble GetScreenScale (JNIEnv* env, jobject caller);
    static void RegisterFileTypeForFileDrop (JNIEnv* env, jobject caller, jstring types);
    static jint GetNumberOfVariations (JNIEnv* env, jobject caller);
    static jint GetCurrentVariationIndex (JNIEnv* env, jobject caller);
    static jstring GetCurrentVariationName (JNIEnv* env, jobject caller);
    static jobjectArray GetVariationNames (JNIEnv* env, jobject caller);
    static bool LoadVariationNumber (JNIEnv* env, jobject caller, jint index);
    static bool LoadVariationName (JNIEnv* env, jobject caller, jstring name);
    static bool SaveVariation (JNIEnv* env, jobject caller, jstring name);
    static bool DeleteVariationNumber (JNIEnv* env, jobject caller, jint index);
    static bool DeleteVariationName (JNIEnv* env, jobject caller, jstring name);
    static jint GetCurrentKeyStates();

    /** The JUCE cursor of each Java cursor index, 0 to 18. */
    static int standardCursorOf (int index);
};
