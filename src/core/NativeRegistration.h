#pragma once

#include <jni.h>

struct NativeMethodRow;

/** Binds every Java native method of the module API to the entry-library export that serves it,
    with one RegisterNatives call per class, in the order of the native-method table. The Java
    engine calls it once per loaded entry library, on the thread that builds the engine. */
class NativeRegistration
{
public:
    /** Binds the whole table through the virtual machine's class path. True only when every
        native of every class was bound; each failure is logged and its Java exception cleared,
        and the other classes are bound all the same. */
    static bool RegisterJNIFunctions (JavaVM* vm, void* commonLibrary);

    /** Binds the table and sets the library's registration flag only when every class bound, so
        that the next engine in the process tries again after a partial failure. */
    static bool RegisterAndSetInitialized (JavaVM* vm, void* commonLibrary);

private:
    static bool RegisterJavaFunctions (JNIEnv* env, void* commonLibrary, const NativeMethodRow* rows, int count);
};
