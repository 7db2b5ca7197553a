#pragma once

#include <jni.h>

/** What the entry library asks of the Java engine for the Java class loader: the bytes of a
    module class. The engine derives from it as its first base; the library only calls it, so the
    order of the virtual methods is shared with that library. */
class ZephrinClassLoaderCommon
{
public:
    virtual ~ZephrinClassLoaderCommon() = default;

    virtual jbyteArray JavaEngine_GetClassData (JNIEnv* env, jobject loader, jstring className) = 0;
};
