#pragma once

#include <jni.h>

/** The number of JNI global references the virtual machine holds, counted through its tool
    interface: every root the heap walk reports as a JNI global. Weak global references are not
    counted. -1 when the tool interface is not available. */
long countGlobalReferences (JNIEnv* env);
