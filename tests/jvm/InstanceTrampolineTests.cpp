/*
 * Checks that calls made on Java objects arrive at the native interface of the context whose
 * address the object was given. Two contexts are registered side by side, one with an instrument
 * interface and one with an effect interface, and both interfaces record what they receive. A test
 * builds a Java twin from a context's address, calls a Java method on it by name and signature,
 * then reads the recorder's fields. The fixture must register its contexts before such calls and
 * unregister them before the interfaces behind them are destroyed. The last test uses addresses
 * that belong to no usable context and expects fixed fallback results with nothing recorded.
 */
#include "jvm/support/TestJvm.h"

#include "ZephrinCommonRecorder.h"
#include "core/ZephrinObjects.h"

#include <cstdarg>
#include <string>
#include <vector>

namespace
{
using RegisterContext = bool (*) (ZephrinObjects*);
using UnregisterContext = void (*) (ZephrinObjects*);

// Passes through the unsigned uintptr_t, so a 32-bit address would be widened to the 64-bit jlong
// with zeros instead of copies of its sign bit.
jlong addressOf (const void* p)
{
    return (jlong) reinterpret_cast<uintptr_t> (p);
}

/** Keeps what a few natives that carry every kind of argument were given. */
class RecordingCommon : public ZephrinCommonRecorder
{
public:
    // Objects the test passes; a native compares what it receives against them.
    std::vector<jobject> expectedObjects;
    // One entry per object received in the latest compare(), in argument order.
    std::vector<bool> sameObjects;

    // Minimum, maximum and initial value, in that order; a later call overwrites them.
    double knobArguments[3] {};
    jboolean knobFlag = JNI_FALSE;
    jint knobSteps = 0;
    std::u16string text;
    std::vector<jint> colours;
    double skew = 0.0;
    bool skewFlag = false;
    // Grows with each call, unlike the fields above, so a test can see the order of several calls.
    std::vector<std::u16string> ringSkins;

    void ZephrinKnob_SetKnobRange (JNIEnv*, jobject, jdouble minimum, jdouble maximum, jdouble initial, jboolean flag, jint steps) override
    {
        record ("ZephrinKnob_SetKnobRange");
        knobArguments[0] = minimum;
        knobArguments[1] = maximum;
        knobArguments[2] = initial;
        knobFlag = flag;
        knobSteps = steps;
    }

    void ZephrinKnob_SetRangeSkewValue (JNIEnv*, jobject, jdouble value, bool flag) override
    {
        record ("ZephrinKnob_SetRangeSkewValue");
        skew = value;
        skewFlag = flag;
    }

    void ZephrinKnob_SetDialRingSkin (JNIEnv* env, jobject, jstring skin) override
    {
        record ("ZephrinKnob_SetDialRingSkin");
        // The text is copied out here because the jstring is a local reference that ends when the
        // native call returns.
        ringSkins.push_back (TestJvm::utf16 (env, skin));
    }

    void ZephrinLabel_SetNativeText (JNIEnv* env, jobject, jstring value) override
    {
        record ("ZephrinLabel_SetNativeText");
        text = TestJvm::utf16 (env, value);
    }

    jboolean ZephrinPluginHost_ProcessSamples (JNIEnv* env, jobject, jfloatArray a, jfloatArray b, jfloatArray c, jfloatArray d) override
    {
        record ("ZephrinPluginHost_ProcessSamples");
        compare (env, { a, b, c, d });
        // A result other than JNI_FALSE shows that the return value travels back to Java as well.
        return JNI_TRUE;
    }

    void ZephrinKeyboard_SetKeyboardColors (JNIEnv* env, jobject, jobject c0, jobject c1, jobject c2, jobject c3, jobject c4,
                                            jobject c5, jobject c6, jobject c7, jobject c8, jobject c9) override
    {
        record ("ZephrinKeyboard_SetKeyboardColors");
        compare (env, { c0, c1, c2, c3, c4, c5, c6, c7, c8, c9 });
    }

    void ZephrinSoundView_SetSVColors (JNIEnv*, jobject, jint c0, jint c1, jint c2, jint c3, jint c4, jint c5,
                                       jint c6, jint c7, jint c8, jint c9, jint c10, jint c11) override
    {
        record ("ZephrinSoundView_SetSVColors");
        colours = { c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11 };
    }

private:
    // Uses IsSameObject because a native receives its own local references: the same Java object
    // arrives under a handle that differs from the test's global reference, so comparing the
    // pointers would fail. A received object with no expected partner counts as false.
    void compare (JNIEnv* env, const std::vector<jobject>& received)
    {
        // Without this, the ten colour results would follow the four array results of an earlier
        // call.
        sameObjects.clear();

        for (size_t i = 0; i < received.size(); ++i)
            sameObjects.push_back (i < expectedObjects.size() && env->IsSameObject (received[i], expectedObjects[i]));
    }
};

// Two bundles: each has its own code behind the same interface.
class InstrumentCommon : public RecordingCommon
{
public:
    // The instrument answers 1 and the effect 2, so the number alone tells which interface was
    // reached.
    jint JavaModule_GetCurrentKeyStates() override
    {
        record ("JavaModule_GetCurrentKeyStates");
        return 1;
    }
};

class EffectCommon : public RecordingCommon
{
public:
    jint JavaModule_GetCurrentKeyStates() override
    {
        record ("JavaModule_GetCurrentKeyStates");
        return 2;
    }
};

// Owns both interfaces and their contexts, and registers them anew around each test. The helpers
// look up and call Java methods, turning a pending Java exception into a test failure.
class InstanceTrampolineTest : public JvmTest
{
protected:
    void SetUp() override
    {
        JvmTest::SetUp();

        // A skip or fatal failure in the base only returns from the base's own SetUp, so it has to
        // be checked here before the entry points are looked up.
        if (IsSkipped() || HasFatalFailure())
            return;

        registerContext = TestJvm::entryPoint<RegisterContext> ("RegisterZephrinObjects");
        unregisterContext = TestJvm::entryPoint<UnregisterContext> ("UnregisterZephrinObjects");
        ASSERT_NE (registerContext, nullptr);
        ASSERT_NE (unregisterContext, nullptr);

        // The contexts hold plain pointers to members of this fixture, which stay valid until
        // after TearDown has unregistered the contexts.
        instrumentContext.commonInterface = &instrument;
        effectContext.commonInterface = &effect;
        ASSERT_TRUE (registerContext (&instrumentContext));
        ASSERT_TRUE (registerContext (&effectContext));
    }

    void TearDown() override
    {
        // Global references live until deleted explicitly, and that needs env, so it happens
        // before the base tears down. The list is empty if SetUp stopped early.
        for (auto* global : kept)
            env->DeleteGlobalRef (global);

        // Still null when SetUp left before the lookup; GoogleTest runs TearDown in that case too.
        if (unregisterContext != nullptr)
        {
            unregisterContext (&instrumentContext);
            unregisterContext (&effectContext);
        }

        JvmTest::TearDown();
    }

    jobject twin (const char* className, const ZephrinObjects& context)
    {
        return newJavaTwin (env, className, addressOf (&context));
    }

    jmethodID method (const char* className, const char* name, const char* signature)
    {
        auto* type = env->FindClass (className);
        auto* id = env->GetMethodID (type, name, signature);
        // A method ID is not a reference to the class and stays valid while the class is loaded,
        // so the local reference can go at once.
        env->DeleteLocalRef (type);
        return id;
    }

    // Calls of a Java method by class, name and signature, each checked for a Java exception.
    void callVoid (jobject object, const char* className, const char* name, const char* signature, ...)
    {
        // The JVM reads the variable arguments by the signature, not by their C++ types, so each
        // must have the width the signature names after the usual promotions: jboolean goes as
        // int, jfloat as double.
        va_list args;
        va_start (args, signature);
        env->CallVoidMethodV (object, method (className, name, signature), args);
        va_end (args);
        EXPECT_TRUE (TestJvm::noException (env)) << name;
    }

    // Takes the JNI function as a template argument, so one body serves all result types. It
    // consumes args; the caller that started the list must also end it.
    template <typename Result, Result (JNIEnv::*call) (jobject, jmethodID, va_list)>
    Result callResult (jobject object, const char* className, const char* name, const char* signature, va_list args)
    {
        const auto result = (env->*call) (object, method (className, name, signature), args);
        EXPECT_TRUE (TestJvm::noException (env)) << name;
        return result;
    }

// C++ cannot forward "..." to another function, so each generated wrapper opens its own va_list
// and hands it to callResult. Name is the macro's parameter, while lower-case name is the
// wrapper's own argument and is left untouched.
#define ZEPHRIN_TEST_CALL(Type, Name, Function) \
    Type Name (jobject object, const char* className, const char* name, const char* signature, ...) \
    { \
        va_list args; \
        va_start (args, signature); \
        const auto result = callResult<Type, &JNIEnv::Function> (object, className, name, signature, args); \
        va_end (args); \
        return result; \
    }

    ZEPHRIN_TEST_CALL (jint, callInt, CallIntMethodV)
    ZEPHRIN_TEST_CALL (jlong, callLong, CallLongMethodV)
    ZEPHRIN_TEST_CALL (jboolean, callBoolean, CallBooleanMethodV)
    ZEPHRIN_TEST_CALL (jfloat, callFloat, CallFloatMethodV)
    ZEPHRIN_TEST_CALL (jdouble, callDouble, CallDoubleMethodV)
    ZEPHRIN_TEST_CALL (jobject, callObject, CallObjectMethodV)
#undef ZEPHRIN_TEST_CALL

    /** A global reference, so that a native can compare what it receives with it. */
    jobject keep (jobject local)
    {
        auto* global = env->NewGlobalRef (local);
        kept.push_back (global);
        return global;
    }

    // Global references made by keep() and owned by the fixture, which deletes them in TearDown.
    std::vector<jobject> kept;
    RegisterContext registerContext = nullptr;
    UnregisterContext unregisterContext = nullptr;
    InstrumentCommon instrument;
    EffectCommon effect;
    ZephrinObjects instrumentContext, effectContext;
};

TEST_F (InstanceTrampolineTest, EachJavaObjectReachesTheInterfaceOfItsOwnInstance)
{
    const char* module = "zephrin/core/ZephrinModule";
    EXPECT_EQ (callInt (twin (module, instrumentContext), module, "_GetCurrentKeyStates", "()I"), 1);
    EXPECT_EQ (callInt (twin (module, effectContext), module, "_GetCurrentKeyStates", "()I"), 2);

    const char* label = "zephrin/core/ZephrinLabel";
    // The effect goes first here, the reverse of the calls above, so a route that depended on the
    // order of calls would mix up the two texts.
    callVoid (twin (label, effectContext), label, "SetNativeText", "(Ljava/lang/String;)V", env->NewStringUTF ("effect"));
    callVoid (twin (label, instrumentContext), label, "SetNativeText", "(Ljava/lang/String;)V", env->NewStringUTF ("instrument"));

    EXPECT_EQ (instrument.text, u"instrument");
    EXPECT_EQ (effect.text, u"effect");
    // One key state query and one text for each interface.
    EXPECT_EQ (instrument.callCount, 2);
    EXPECT_EQ (effect.callCount, 2);
}

TEST_F (InstanceTrampolineTest, ArgumentsArriveUnchangedAndInOrder)
{
    const char* knobClass = "zephrin/core/ZephrinKnob";
    auto* knob = twin (knobClass, instrumentContext);
    // The comparisons are exact: 1.0e300 does not fit a float and 0.1 changes when narrowed to
    // one, so a detour through float would show.
    callVoid (knob, knobClass, "SetKnobRange", "(DDDZI)V", -2.25, 1.0e300, 0.1, JNI_TRUE, -42);
    EXPECT_EQ (instrument.knobArguments[0], -2.25);
    EXPECT_EQ (instrument.knobArguments[1], 1.0e300);
    EXPECT_EQ (instrument.knobArguments[2], 0.1);
    EXPECT_EQ (instrument.knobFlag, JNI_TRUE);
    EXPECT_EQ (instrument.knobSteps, -42);

    callVoid (knob, knobClass, "_SetRangeSkewValue", "(DZ)V", 0.3, JNI_TRUE);
    EXPECT_EQ (instrument.skew, 0.3);
    EXPECT_TRUE (instrument.skewFlag);
    // The second call proves that the flag can also be cleared, not merely that it was set once.
    callVoid (knob, knobClass, "_SetRangeSkewValue", "(DZ)V", 0.7, JNI_FALSE);
    EXPECT_FALSE (instrument.skewFlag);

    // Both Java methods of the shared export reach the same interface method.
    callVoid (knob, knobClass, "SetDialRingSkin", "(Ljava/lang/String;)V", env->NewStringUTF ("first"));
    callVoid (knob, knobClass, "_SetRingSkin", "(Ljava/lang/String;)V", env->NewStringUTF ("second"));
    EXPECT_EQ (instrument.ringSkins, (std::vector<std::u16string> { u"first", u"second" }));

    // Eleven UTF-16 units for ten characters, since U+1F39B takes a surrogate pair. NewString gets
    // the units with their count, so no conversion from UTF-8 is involved.
    const std::u16string unusual = u"Gr\u00fc\u00dfe \U0001F39B \u65e5\u672c";
    const char* label = "zephrin/core/ZephrinLabel";
    callVoid (twin (label, instrumentContext), label, "SetNativeText", "(Ljava/lang/String;)V",
              env->NewString (reinterpret_cast<const jchar*> (unusual.data()), (jsize) unusual.size()));
    EXPECT_EQ (instrument.text, unusual);

    instrument.expectedObjects.clear();

    for (int i = 0; i < 4; ++i)
        instrument.expectedObjects.push_back (keep (env->NewFloatArray (64 + i)));

    // A reference to the recorder's own list, not a copy: once the list is cleared and refilled
    // below, it refers to the colours.
    const auto& arrays = instrument.expectedObjects;
    const char* host = "zephrin/core/ZephrinPluginHost";
    EXPECT_EQ (callBoolean (twin (host, instrumentContext), host, "_ProcessSamples", "([F[F[F[F)Z",
                            arrays[0], arrays[1], arrays[2], arrays[3]), JNI_TRUE);
    EXPECT_EQ (instrument.sameObjects, std::vector<bool> (4, true));

    auto* colourClass = env->FindClass ("java/awt/Color");
    auto* newColour = env->GetMethodID (colourClass, "<init>", "(IIII)V");
    instrument.expectedObjects.clear();

    for (int i = 0; i < 10; ++i)
    {
        // The components stay within the 0 to 255 that java.awt.Color accepts: the last round, i =
        // 9, gives 180, 75, 9 and 128.
        instrument.expectedObjects.push_back (keep (env->NewObject (colourClass, newColour, i * 20, 255 - i * 20, i, 128)));
        ASSERT_TRUE (TestJvm::noException (env));
    }

    const auto& c = instrument.expectedObjects;
    const char* keyboard = "zephrin/core/ZephrinKeyboard";
    callVoid (twin (keyboard, instrumentContext), keyboard, "SetKeyboardColors",
              "(Ljava/awt/Color;Ljava/awt/Color;Ljava/awt/Color;Ljava/awt/Color;Ljava/awt/Color;"
              "Ljava/awt/Color;Ljava/awt/Color;Ljava/awt/Color;Ljava/awt/Color;Ljava/awt/Color;)V",
              c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9]);
    EXPECT_EQ (instrument.sameObjects, std::vector<bool> (10, true));

    // All twelve values differ, so any swap shows, and the last two are the largest and smallest
    // jint. The literal 0x80000000 is unsigned, hence the cast.
    const std::vector<jint> ints { 1, -2, 3, 255, 0, 65536, 7, -8, 9, 10, 0x7fffffff, (jint) 0x80000000 };
    const char* soundView = "zephrin/core/ZephrinSoundView";
    callVoid (twin (soundView, instrumentContext), soundView, "SetColors", "(IIIIIIIIIIII)V",
              ints[0], ints[1], ints[2], ints[3], ints[4], ints[5], ints[6], ints[7], ints[8], ints[9], ints[10], ints[11]);
    EXPECT_EQ (instrument.colours, ints);

    // Every twin in this test was built for the instrument, so the effect must have heard nothing.
    EXPECT_EQ (effect.callCount, 0);
}

TEST_F (InstanceTrampolineTest, ObjectsOfNoLiveInstanceGetTheEmptyResultAndCallNothing)
{
    // Both are working interfaces that would record a call, so following the address without
    // checking its registration would show up in their counts.
    InstrumentCommon neverRegistered, unregistered;
    ZephrinObjects neverRegisteredContext, unregisteredContext, contextWithoutInterface;
    neverRegisteredContext.commonInterface = &neverRegistered;
    unregisteredContext.commonInterface = &unregistered;

    ASSERT_TRUE (registerContext (&unregisteredContext));
    // The context itself stays alive on the stack; only its registration has ended.
    unregisterContext (&unregisteredContext);
    // Registration succeeds although no interface was assigned, so that case has to be caught when
    // a call arrives.
    ASSERT_TRUE (registerContext (&contextWithoutInterface));

    // The address 8 bytes into a registered context shows that only the exact start of a context
    // counts, not any address within it.
    const struct
    {
        const char* name;
        jlong zephrinObjects;
    } cases[] = {
        { "zero", 0 },
        { "a context never registered", addressOf (&neverRegisteredContext) },
        { "a context no longer registered", addressOf (&unregisteredContext) },
        { "a registered context without interface", addressOf (&contextWithoutInterface) },
        { "inside a registered context", addressOf (&instrumentContext) + 8 },
        { "a forged small value", 0x1234 },
        { "a forged negative value", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LocalFrame frame (env, 32);
        auto* host = newJavaTwin (env, "zephrin/core/ZephrinPluginHost", c.zephrinObjects);
        auto* viewport = newJavaTwin (env, "zephrin/core/ZephrinViewport", c.zephrinObjects);
        auto* sound = newJavaTwin (env, "zephrin/core/ZephrinSound", c.zephrinObjects);
        auto* knob = newJavaTwin (env, "zephrin/core/ZephrinKnob", c.zephrinObjects);
        auto* module = newJavaTwin (env, "zephrin/core/ZephrinModule", c.zephrinObjects);
        auto* device = newJavaTwin (env, "zephrin/core/ZephrinAudioDevice", c.zephrinObjects);

        // The empty result belongs to the method and is not always zero: -1 for the program, 1.0
        // for the zoom.
        EXPECT_EQ (callInt (host, "zephrin/core/ZephrinPluginHost", "GetProgram", "()I"), -1);
        EXPECT_EQ (callFloat (viewport, "zephrin/core/ZephrinViewport", "GetVerticalZoom", "()F"), 1.0f);
        EXPECT_EQ (callBoolean (sound, "zephrin/core/ZephrinSound", "LoadAudioData", "([F[FII)Z",
                                env->NewFloatArray (4), env->NewFloatArray (4), 4, 1), JNI_FALSE);
        // The cast matters: a plain 100 would be passed as an int where the signature's J makes
        // the JVM read 64 bits.
        EXPECT_EQ (callLong (knob, "zephrin/core/ZephrinKnob", "CreateKnobGUIObject", "(JDDD)J", (jlong) 100, 0.0, 1.0, 0.5), 0);
        EXPECT_EQ (callDouble (module, "zephrin/core/ZephrinModule", "GetScreenScale", "()D"), 0.0);
        EXPECT_EQ (callObject (device, "zephrin/core/ZephrinAudioDevice", "GetInputDeviceNames", "()[Ljava/lang/String;"), nullptr);
        // With no result to compare, this call is judged by the absence of a Java exception and by
        // the counts after the loop.
        callVoid (knob, "zephrin/core/ZephrinKnob", "SetKnobRange", "(DDDZI)V", 0.0, 1.0, 0.5, JNI_TRUE, 3);
    }

    EXPECT_EQ (neverRegistered.callCount, 0);
    EXPECT_EQ (unregistered.callCount, 0);
    EXPECT_EQ (instrument.callCount, 0);
    EXPECT_EQ (effect.callCount, 0);
    // TearDown knows only the fixture's two contexts, so this local one must be unregistered
    // before it goes out of scope.
    unregisterContext (&contextWithoutInterface);
}
}
