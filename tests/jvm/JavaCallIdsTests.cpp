/*
 * Checks the table-driven lookup of JNI method and field ids. Each group of ids has a table whose
 * rows name a Java member, say whether it is required and point to the variable that receives its
 * id. Three small groups are looked up in a test class of the running engine, to cover members
 * that are present, optional ones that are missing and a required one that is missing. The last
 * test takes the program's own groups with a fixed class and lists every member that the real
 * module API lacks.
 */
#include "jvm/support/RunningEngineTest.h"

#include "JavaCalls.h"
#include "core/JavaCallIds.h"

namespace
{
using Kind = JavaCallIds::Kind;

/** One member of each kind, all of them in enginetest.Thrower. */
struct ThrowerAllPresent
{
    jmethodID answer = nullptr;
    jmethodID throwInStatic = nullptr;
    jfieldID counter = nullptr;
    jfieldID instances = nullptr;

    // The columns are name, JNI signature, kind, whether it is required, then the target for a
    // method id and the target for a field id. Exactly one target is set, the one that fits the
    // kind: counter is a field, so its method target is null. In the signatures, (I)Z takes an int
    // and returns a boolean, and J is a long.
    static constexpr JavaCallIds::Row<ThrowerAllPresent> rows[] = {
        { "answer", "(I)Z", Kind::method, true, &ThrowerAllPresent::answer, nullptr },
        { "throwInStatic", "()V", Kind::staticMethod, true, &ThrowerAllPresent::throwInStatic, nullptr },
        { "counter", "J", Kind::field, true, nullptr, &ThrowerAllPresent::counter },
        { "instances", "I", Kind::staticField, true, nullptr, &ThrowerAllPresent::instances },
    };
};

/** Optional members that the class lacks: a wrong signature, a wrong type and a wrong kind. */
struct ThrowerMissingOptional
{
    jmethodID answer = nullptr;
    jmethodID answerOfLong = nullptr;
    jfieldID counterAsInt = nullptr;
    jfieldID instancesAsMember = nullptr;

    // Each optional row differs from a member that exists in one respect. The required first row
    // is present, so the group as a whole still counts as complete.
    static constexpr JavaCallIds::Row<ThrowerMissingOptional> rows[] = {
        { "answer", "(I)Z", Kind::method, true, &ThrowerMissingOptional::answer, nullptr },
        { "answer", "(J)Z", Kind::method, false, &ThrowerMissingOptional::answerOfLong, nullptr },
        { "counter", "I", Kind::field, false, nullptr, &ThrowerMissingOptional::counterAsInt },
        { "instances", "I", Kind::field, false, nullptr, &ThrowerMissingOptional::instancesAsMember },
    };
};

/** A required member missing between two present ones. */
struct ThrowerMissingRequired
{
    jmethodID answer = nullptr;
    jmethodID throwInStaticAsMember = nullptr;
    jfieldID counter = nullptr;

    // The missing row is in the middle: a lookup that gave up there would leave counter null. As
    // counter is optional, only the middle row can make the group incomplete.
    static constexpr JavaCallIds::Row<ThrowerMissingRequired> rows[] = {
        { "answer", "(I)Z", Kind::method, true, &ThrowerMissingRequired::answer, nullptr },
        { "throwInStatic", "()V", Kind::method, true, &ThrowerMissingRequired::throwInStaticAsMember, nullptr },
        { "counter", "J", Kind::field, false, nullptr, &ThrowerMissingRequired::counter },
    };
};

class JavaCallIdsLookUp : public RunningEngineTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (RunningEngineTest::SetUp());
        thrower = loadTestClass ("enginetest.Thrower");
        ASSERT_NE (thrower, nullptr);
    }

    jclass thrower = nullptr;
};
}

TEST_F (JavaCallIdsLookUp, EveryKindOfMemberPresentGetsItsIdAndReportsComplete)
{
    ThrowerAllPresent ids;

    EXPECT_TRUE (JavaCallIds::lookUp (e, thrower, ids));
    // A failed JNI lookup leaves a Java exception pending, and most JNI calls are not allowed
    // until it is cleared. Every test here therefore checks that none remains.
    EXPECT_FALSE (e->ExceptionCheck());

    EXPECT_EQ (ids.answer, e->GetMethodID (thrower, "answer", "(I)Z"));
    EXPECT_EQ (ids.throwInStatic, e->GetStaticMethodID (thrower, "throwInStatic", "()V"));
    EXPECT_EQ (ids.counter, e->GetFieldID (thrower, "counter", "J"));
    EXPECT_EQ (ids.instances, e->GetStaticFieldID (thrower, "instances", "I"));

    // The comparisons above would also hold if both sides were null. The casts let method and
    // field ids share one list.
    for (auto* id : { (void*) ids.answer, (void*) ids.throwInStatic, (void*) ids.counter, (void*) ids.instances })
        EXPECT_NE (id, nullptr);

    // The ids are the class's own: usable as they are.
    auto* object = newObject (thrower);
    ASSERT_NE (object, nullptr);
    EXPECT_TRUE (JavaEngine::mEngine->Call<bool> (object, ids.answer, (jint) 1));
    EXPECT_EQ (e->GetLongField (object, ids.counter), 0);
}

TEST_F (JavaCallIdsLookUp, MissingOptionalMembersGetNullIdsAndLeaveNothingPending)
{
    // Ids left from an earlier class are overwritten, not kept.
    ThrowerMissingOptional ids;
    // Any address that is not null will do as a leftover. It is never used as an id, only expected
    // to be replaced by null.
    ids.answerOfLong = reinterpret_cast<jmethodID> (&ids);
    ids.counterAsInt = reinterpret_cast<jfieldID> (&ids);

    EXPECT_TRUE (JavaCallIds::lookUp (e, thrower, ids));
    EXPECT_FALSE (e->ExceptionCheck());

    EXPECT_NE (ids.answer, nullptr);
    EXPECT_EQ (ids.answerOfLong, nullptr) << "wrong signature";
    EXPECT_EQ (ids.counterAsInt, nullptr) << "wrong type";
    EXPECT_EQ (ids.instancesAsMember, nullptr) << "static field looked up as a member";
}

TEST_F (JavaCallIdsLookUp, MissingRequiredMemberIsReportedAndTheRestAreStillLookedUp)
{
    ThrowerMissingRequired ids;

    // One missing required member makes the result false, yet the exception is cleared and the row
    // after it still gets its id.
    EXPECT_FALSE (JavaCallIds::lookUp (e, thrower, ids));
    EXPECT_FALSE (e->ExceptionCheck());

    EXPECT_EQ (ids.throwInStaticAsMember, nullptr) << "static method looked up as a member";
    EXPECT_NE (ids.answer, nullptr);
    EXPECT_NE (ids.counter, nullptr);
}

TEST_F (JavaCallIdsLookUp, WithoutAClassEveryIdIsNullAndTheGroupIsIncomplete)
{
    // An unknown class gives an empty handle, with the exception already cleared.
    auto missing = JavaCallIds::findClass (e, "enginetest/NoSuchClass");
    EXPECT_FALSE (missing);
    EXPECT_FALSE (e->ExceptionCheck());

    ThrowerAllPresent ids;
    // The empty handle passes a null class. The lookup has to handle that itself, since JNI's own
    // functions must not be given one. One method id and one field id stand for the group.
    EXPECT_FALSE (JavaCallIds::lookUp (e, missing.get(), ids));
    EXPECT_EQ (ids.answer, nullptr);
    EXPECT_EQ (ids.instances, nullptr);
    EXPECT_FALSE (e->ExceptionCheck());
}

TEST_F (JavaCallIdsLookUp, IdsOfAnObjectComeFromItsOwnClass)
{
    auto* object = newObject (thrower);
    ASSERT_NE (object, nullptr);

    // The group is returned by value and the class is taken from the object, so none is passed. A
    // null object gives null ids, as the last check shows.
    const auto ids = JavaCallIds::idsOfObject<ThrowerAllPresent> (e, object);

    EXPECT_EQ (ids.counter, e->GetFieldID (thrower, "counter", "J"));
    EXPECT_EQ (ids.answer, e->GetMethodID (thrower, "answer", "(I)Z"));
    EXPECT_EQ (JavaCallIds::idsOfObject<ThrowerAllPresent> (e, nullptr).answer, nullptr);
}

//==============================================================================
namespace
{
/** The members of a group with a fixed class that the class in the running engine lacks. */
template <typename Group>
juce::StringArray missingMembers (JNIEnv* env)
{
    Group ids;
    auto type = JavaCallIds::findClass (env, Group::className);

    // A missing class is reported as one entry, not as one for each of its members.
    if (! type)
        return { juce::String ("class ") + Group::className };

    // The result is ignored because it tells only of required members. The ids are examined row by
    // row below, so missing optional ones are listed too.
    JavaCallIds::lookUp (env, type.get(), ids);
    juce::StringArray missing;

    for (const auto& row : Group::rows)
    {
        // A row has either a method or a field target. The null check picks the one to read, as
        // reading through a null member pointer is undefined. For a class a/B, a missing method c
        // without arguments or result is listed as "a/B.c ()V".
        const bool found = row.method != nullptr ? ids.*(row.method) != nullptr : ids.*(row.field) != nullptr;

        if (! found)
            missing.add (juce::String (Group::className) + "." + row.name + " " + row.signature);
    }

    return missing;
}

// The fold runs from left to right, so the list keeps the order in which the groups are given.
template <typename... Groups>
juce::StringArray missingMembersOf (JNIEnv* env)
{
    juce::StringArray missing;
    (missing.addArray (missingMembers<Groups> (env)), ...);
    return missing;
}

class JavaCallTable : public JavaEngineTest
{
};
}

TEST_F (JavaCallTable, EveryMemberWithAFixedClassExistsInTheModuleApi)
{
    // The files are laid out before the engine starts, and env() is asked for only after the start
    // has succeeded.
    layOut (juce::File (ZEPHRIN_JAVA_HOME), juce::File (ZEPHRIN_COMMON_LIBRARY), juce::File (ZEPHRIN_JAR));
    ASSERT_TRUE (startEngine().IsEngineOK());
    auto* e = env();

    using namespace JavaCalls;
    // Only the groups named here are checked, so a new group with a fixed class has to be added to
    // this list. Each needs a className and a rows table.
    const auto missing = missingMembersOf<ModuleBaseFields, ThrowableMethods, StackFrameMethods, SystemMethods,
                                          ZephrinSystemMethods, ValuesFields, ClassLoaderCalls, ZephrinObjectsCalls,
                                          ByteBufferCalls, ByteOrderFields, EnumMethods> (e);

    EXPECT_TRUE (missing.isEmpty()) << missing.joinIntoString ("\n");
    EXPECT_FALSE (e->ExceptionCheck());
}
