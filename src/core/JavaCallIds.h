#pragma once

#include "core/JavaHelpers.h"

#include <jni.h>

/** Looks the ids of a group of Java methods and fields up, from the rows that JavaCalls.h holds
    for the group (generated from java-calls.tsv). A member the class lacks gets a null id and
    leaves no exception pending. */
class JavaCallIds
{
public:
    enum class Kind
    {
        method,
        staticMethod,
        field,
        staticField
    };

    /** One member of a group: where its id goes is a pointer to the group's jmethodID or jfieldID. */
    template <typename Group>
    struct Row
    {
        const char* name;
        const char* signature;
        Kind kind;
        bool required;
        jmethodID Group::* method;
        jfieldID Group::* field;
    };

    /** Fills every id of the group from the class; true when every required member was found.
        A null environment or class leaves every id null. */
    template <typename Group>
    static bool lookUp (JNIEnv* env, jclass type, Group& ids)
    {
        bool complete = true;

        for (const auto& row : Group::rows)
        {
            auto* id = env != nullptr && type != nullptr ? lookUpMember (env, type, row.name, row.signature, row.kind)
                                                         : nullptr;

            if (row.method != nullptr)
                ids.*(row.method) = static_cast<jmethodID> (id);
            else
                ids.*(row.field) = static_cast<jfieldID> (id);

            complete = complete && (id != nullptr || ! row.required);
        }

        return complete;
    }

    /** The group's ids, looked up in the class. */
    template <typename Group>
    static Group idsOf (JNIEnv* env, jclass type)
    {
        Group ids;
        lookUp (env, type, ids);
        return ids;
    }

    /** The group's ids, looked up in the object's own class. */
    template <typename Group>
    static Group idsOfObject (JNIEnv* env, jobject object)
    {
        JniLocalRef<jclass> type (env, env != nullptr && object != nullptr ? env->GetObjectClass (object) : nullptr);
        return idsOf<Group> (env, type.get());
    }

    /** A class found by its slash-separated name; empty, with the lookup's exception cleared,
        when not found. */
    static JniLocalRef<jclass> findClass (JNIEnv* env, const char* name);

    /** A new global reference to ByteOrder.LITTLE_ENDIAN, which direct buffers shared with Java are
        put in; null when it cannot be found. The caller deletes it. */
    static jobject littleEndianOrder (JNIEnv* env);

private:
    static void* lookUpMember (JNIEnv* env, jclass type, const char* name, const char* signature, Kind kind);
};
