/*
 * Lets a test drive curve and keyboard widgets from Java and look at the C++ objects that result.
 * A make function creates a Java twin, calls its create method with the instance address and panel
 * id, and gets a widget id back. That id is then looked up among the panel's listed widgets, and
 * the test receives twin and widget as a pair. SetUp has to run first, because it puts the panel
 * into the cabinet.
 */
#pragma once

#include "jvm/support/PatchTest.h"

#include "core/JavaHelpers.h"
#include "rack/Module.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/MessageLoop.h"
#include "widgets/ZephrinCurveControl.h"
#include "widgets/ZephrinKeyboard.h"

#include <utility>

/** A module panel for widgets made by Java twins; it counts the wheel events that reach it. */
class TwinPanel : public Module
{
public:
    explicit TwinPanel (ZephrinObjects* objects) : Module (objects, 400, 360) {}
    juce::String GetTooltipText (ZephrinComponent*) override  { return {}; }
    bool ShouldDoUndoRedoForControls() override               { return true; }
    /* The base class is not called, so an event counted here is not passed on to a parent
       component. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override  { ++wheelEvents; }

    int wheelEvents = 0;
};

/** An instance with the built-in panels (the I/O panel receives live MIDI) and one panel on which
    the twins of widgettest.CurveKeyboardTwins make curves and keyboards through their natives. */
class CurveKeyboardTest : public PatchTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        /* The cabinet receives the panel as a unique_ptr, so the fixture keeps only a plain
           pointer to it. */
        panel = dynamic_cast<TwinPanel*> (cabinet->Add (std::make_unique<TwinPanel> (&objects), juce::Point<int> { 0, 0 }, true));
        ASSERT_NE (panel, nullptr);
        takeLog();
    }

public:
    JNIEnv* jni()          { return env(); }
    jlong address() const  { return (jlong) reinterpret_cast<uintptr_t> (&objects); }
    jlong panelID() const  { return (jlong) panel->zephrinID; }

    jobject twin (const char* kind)
    {
        /* The $ joins a nested class to its outer one: twin ("Curve") loads
           widgettest.CurveKeyboardTwins$Curve. */
        auto* type = loadTestClass ((juce::String ("widgettest.CurveKeyboardTwins$") + kind).toRawUTF8());
        EXPECT_NE (type, nullptr) << kind;
        return type != nullptr ? newObject (type) : nullptr;
    }

    /** Calls a Java method of the twin by name; the result for long, int, boolean and String ones. */
    template <typename Result = void, typename... Args>
    Result call (jobject object, const char* name, const char* signature, Args... args)
    {
        /* this-> is needed because the local variable hides the member function of the same name,
           even in its own initialiser. */
        auto* env = this->env();
        JniLocalRef<jclass> type (env, env->GetObjectClass (object));
        auto* method = env->GetMethodID (type.get(), name, signature);
        EXPECT_NE (method, nullptr) << name;

        /* JNI has a separate call function for each return type, so Result must agree with the end
           of signature: call<jlong> needs one ending in J. The arguments pass through C varargs
           unchecked and must match the signature too. */
        if constexpr (std::is_same_v<Result, jlong>)
        {
            const auto result = env->CallLongMethod (object, method, args...);
            EXPECT_EQ (takeException(), "") << name;
            return result;
        }
        else if constexpr (std::is_same_v<Result, jint>)
        {
            const auto result = env->CallIntMethod (object, method, args...);
            EXPECT_EQ (takeException(), "") << name;
            return result;
        }
        else if constexpr (std::is_same_v<Result, bool>)
        {
            const auto result = env->CallBooleanMethod (object, method, args...) != JNI_FALSE;
            EXPECT_EQ (takeException(), "") << name;
            return result;
        }
        else if constexpr (std::is_same_v<Result, juce::String>)
        {
            JniLocalRef<jstring> result (env, (jstring) env->CallObjectMethod (object, method, args...));
            /* Taken before the text is converted, since converting a string needs JNI, which must
               not be used while an exception is pending. */
            EXPECT_EQ (takeException(), "") << name;
            return javaStringToText (env, result.get());
        }
        else
        {
            env->CallVoidMethod (object, method, args...);
            EXPECT_EQ (takeException(), "") << name;
        }
    }

    JniLocalRef<jstring> text (const char* value)
    {
        /* A null value becomes a null Java string, so a test can hand over a missing name. The
           caller must hold the result in a local for as long as Java uses the reference. */
        return JniLocalRef<jstring> (env(), value != nullptr ? env()->NewStringUTF (value) : nullptr);
    }

    template <typename W>
    W* widgetOf (jlong id)
    {
        /* The id is cut to unsigned int for the comparison, so a jlong of -1 looks for 4294967295.
           A widget with the right id but another type gives null, as does an unknown id. */
        for (auto* widget : panel->ListedWidgets())
            if (widget->zephrinID == (unsigned int) id)
                return dynamic_cast<W*> (widget);

        return nullptr;
    }

    std::pair<jobject, ZephrinCurveControl*> makeCurve (const char* name, int w = 208, int h = 108)
    {
        auto* object = twin ("Curve");
        auto n = text (name);
        const auto id = call<jlong> (object, "create", "(JJLjava/lang/String;)J", address(), panelID(), n.get());
        auto* curve = widgetOf<ZephrinCurveControl> (id);

        /* The curve may be null, and the pair is returned all the same, so the test has to check
           it. */
        if (curve != nullptr)
            curve->setBounds (10, 10, w, h);

        return { object, curve };
    }

    std::pair<jobject, ZephrinKeyboard*> makeKeyboard (const char* name, int orientation = 0)
    {
        auto* object = twin ("Keyboard");
        auto n = text (name);
        const auto id = call<jlong> (object, "create", "(JJLjava/lang/String;I)J", address(), panelID(), n.get(), (jint) orientation);
        auto* keyboard = widgetOf<ZephrinKeyboard> (id);

        if (keyboard != nullptr)
            keyboard->setBounds (0, 150, 400, 60);

        return { object, keyboard };
    }

    juce::String takeLog()
    {
        auto* env = this->env();
        auto* type = loadTestClass ("widgettest.ControlTwins");
        auto* method = env->GetStaticMethodID (type, "takeLog", "()Ljava/lang/String;");
        JniLocalRef<jstring> log (env, (jstring) env->CallStaticObjectMethod (type, method));
        EXPECT_EQ (takeException(), "");
        return javaStringToText (env, log.get());
    }

    /** A Java system property of the test's virtual machine; empty when unset. */
    juce::String javaProperty (const char* name)
    {
        auto* env = this->env();
        JniLocalRef<jclass> system (env, env->FindClass ("java/lang/System"));
        auto* get = env->GetStaticMethodID (system.get(), "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
        auto key = text (name);
        JniLocalRef<jstring> value (env, (jstring) env->CallStaticObjectMethod (system.get(), get, key.get()));
        EXPECT_EQ (takeException(), "");
        return javaStringToText (env, value.get());
    }

    TwinPanel* panel = nullptr;
};
