/*
 * Turns class and member names into JNI handles and leaves no exception pending when a lookup
 * fails, so that callers test the result alone.
 */
#include "core/JavaCallIds.h"

#include "JavaCalls.h"

JniLocalRef<jclass> JavaCallIds::findClass (JNIEnv* env, const char* name)
{
    JniLocalRef<jclass> type (env, env != nullptr && name != nullptr ? env->FindClass (name) : nullptr);

    // A failed FindClass leaves an exception pending, and most JNI functions must not be called
    // until it is cleared.
    if (! type && env != nullptr)
        env->ExceptionClear();

    return type;
}

jobject JavaCallIds::littleEndianOrder (JNIEnv* env)
{
    auto orderClass = findClass (env, JavaCalls::ByteOrderFields::className);
    JavaCalls::ByteOrderFields fields;

    if (! orderClass || ! lookUp (env, orderClass.get(), fields))
        return nullptr;

    JniLocalRef<jobject> local (env, env->GetStaticObjectField (orderClass.get(), fields.littleEndian));
    return local ? env->NewGlobalRef (local.get()) : nullptr;
}

// Needs a non-null environment and class, which lookUp checks before it calls. The id comes back
// as void* because methods and fields have different id types; lookUp casts it to the one the row
// names.
void* JavaCallIds::lookUpMember (JNIEnv* env, jclass type, const char* name, const char* signature, Kind kind)
{
    void* id = nullptr;

    switch (kind)
    {
        case Kind::method:       id = env->GetMethodID (type, name, signature); break;
        case Kind::staticMethod: id = env->GetStaticMethodID (type, name, signature); break;
        case Kind::field:        id = env->GetFieldID (type, name, signature); break;
        case Kind::staticField:  id = env->GetStaticFieldID (type, name, signature); break;
    }

    // A missing member raises NoSuchMethodError or NoSuchFieldError; the null id says it all.
    if (id == nullptr)
        env->ExceptionClear();

    return id;
}
