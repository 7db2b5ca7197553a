// Stands in for the Java runtime library in start-up failure tests.
#include <jni.h>

#if defined (ZEPHRIN_FAKE_RUNTIME_FAILS_TO_CREATE)
namespace
{
// Any use of this machine would crash: the engine must not take it after a failed start.
JNIInvokeInterface_ noFunctions {};
JavaVM_ unusableMachine { &noFunctions };
}

extern "C" JNIEXPORT jint JNICALL JNI_GetCreatedJavaVMs (JavaVM**, jsize, jsize* count)
{
    *count = 0;
    return JNI_OK;
}

extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM (JavaVM** vm, void** env, void*)
{
    *vm = &unusableMachine;
    *env = nullptr;
    return JNI_EINVAL;
}
#else
extern "C" JNIEXPORT int zephrinFakeRuntimeWithoutFunctions()
{
    return 0;
}
#endif
