#include "jvm/support/GlobalReferenceCount.h"

#include <jvmti.h>

namespace
{
jint JNICALL countRoot (jvmtiHeapReferenceKind kind, const jvmtiHeapReferenceInfo*, jlong, jlong, jlong, jlong*,
                        jlong*, jint, void* userData)
{
    if (kind == JVMTI_HEAP_REFERENCE_JNI_GLOBAL)
        ++*static_cast<long*> (userData);

    // Not following the references of what a root holds keeps the walk to the roots.
    return 0;
}
}

long countGlobalReferences (JNIEnv* env)
{
    JavaVM* vm = nullptr;
    jvmtiEnv* tool = nullptr;

    if (env == nullptr || env->GetJavaVM (&vm) != JNI_OK
        || vm->GetEnv (reinterpret_cast<void**> (&tool), JVMTI_VERSION_1_2) != JNI_OK)
        return -1;

    // The heap walk needs object tagging, which the virtual machine grants at any time.
    jvmtiCapabilities capabilities {};
    capabilities.can_tag_objects = 1;

    if (tool->AddCapabilities (&capabilities) != JVMTI_ERROR_NONE)
        return -1;

    jvmtiHeapCallbacks callbacks {};
    callbacks.heap_reference_callback = countRoot;
    long count = 0;
    const auto error = tool->FollowReferences (0, nullptr, nullptr, &callbacks, &count);
    tool->DisposeEnvironment();
    return error == JVMTI_ERROR_NONE ? count : -1;
}
