/*
 * Feeds hand-made JUCE mouse events to a component and checks through JNI which Java callback ran
 * and with what arguments. A test first binds a Java twin object to the widget, then calls the
 * widget's processing methods directly, then reads back the text that the Java class recorded.
 * Binding has to come first, because it sets the twin reference and the callback pointers and
 * turns notifications on. Results depend on the event's position and flags, the enabled state of
 * the parent and the notification switch.
 */
#include "jvm/support/RunningEngineTest.h"

#include "support/CaseName.h"
#include "ui/foundation/KeyPredicates.h"
#include "widgets/ZephrinComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** A control inside a parent, both enabled, with a Java twin of a test class. */
struct NotifyingWidget : public juce::Component,
                         public ZephrinComponent
{
    // Component is the first base, so it is already constructed when this is handed to
    // ZephrinComponent.
    NotifyingWidget() : ZephrinComponent (nullptr, this)
    {
        // The offset is not zero, so parent coordinates passed on by mistake would read 27 39 in
        // the log instead of 7 9.
        setBounds (20, 30, 50, 50);
    }
};

enum class Handler
{
    move,
    exit,
    doubleClick,
    down,
    up
};

struct MouseCase
{
    const char* name;
    Handler handler;
    // Raw juce::ModifierKeys bits: 1 shift, 2 ctrl, 4 alt, 16 left button, 32 right button, 64
    // middle button.
    int flags;
    // The callback's name followed by its arguments; empty when no callback may run.
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name when a test fails.
void PrintTo (const MouseCase& c, std::ostream* os)  { *os << c.name; }

class MouseNotifications : public RunningEngineTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (RunningEngineTest::SetUp());
        parent.setBounds (0, 0, 200, 200);
        parent.addAndMakeVisible (widget);
        twinClass = loadTestClass ("widgettest.MouseTwin");
        ASSERT_NE (twinClass, nullptr);
    }

    void TearDown() override
    {
        // The reference is released before the base teardown, while e is still in use; it is null
        // if a test stopped before binding.
        if (widget.javaTwin != nullptr)
            e->DeleteGlobalRef (widget.javaTwin);

        // The widget is a fixture member and outlives TearDown(), so it must not keep a deleted
        // reference.
        widget.javaTwin = nullptr;
        RunningEngineTest::TearDown();
    }

    void bindTwin (const char* className)
    {
        auto* type = loadTestClass (className);
        ASSERT_NE (type, nullptr);
        auto* twin = newObject (type);
        // The global reference keeps the twin alive beyond the local one that newObject() gave.
        widget.javaTwin = e->NewGlobalRef (twin);
        ZephrinComponent::SetMouseNotificationFunctionPointers (e, twin, &widget);
        widget.wantsMouseNotifications = true;
    }

    /** An event at (x, y) of the widget, reported by the parent as JUCE hands it on. */
    juce::MouseEvent event (int flags, int x = 7, int y = 9)
    {
        const auto now = juce::Time::getCurrentTime();
        // The event belongs to the parent, so (7, 9) in the widget is sent as (27, 39).
        const juce::Point<float> inParent ((float) (widget.getX() + x), (float) (widget.getY() + y));
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), inParent, juce::ModifierKeys (flags),
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &parent, &parent, now, inParent, now, 1, false);
    }

    // Bypasses JUCE's own dispatch, so a disabled parent has to be noticed by the widget's code.
    void send (Handler handler, int flags)
    {
        const auto e2 = event (flags);

        switch (handler)
        {
            case Handler::move:         widget.ProcessMouseMoveForNotifications (e2); break;
            case Handler::exit:         widget.ProcessMouseExitForNotifications (e2); break;
            case Handler::doubleClick:  widget.ProcessMouseDoubleClickForNotifications (e2); break;
            case Handler::down:         widget.ProcessMouseDownForNotifications (e2); break;
            case Handler::up:           widget.ProcessMouseUpForNotifications (e2); break;
        }
    }

    juce::String takeLog()
    {
        auto* method = e->GetStaticMethodID (twinClass, "takeLog", "()Ljava/lang/String;");
        auto text = (jstring) e->CallStaticObjectMethod (twinClass, method);
        const char* chars = e->GetStringUTFChars (text, nullptr);
        // Copies the characters, which are invalid once released to the JVM.
        const auto result = juce::String::fromUTF8 (chars);
        e->ReleaseStringUTFChars (text, chars);
        e->DeleteLocalRef (text);
        return result;
    }

    juce::Component parent;
    NotifyingWidget widget;
    // takeLog() asks this class even when bindTwin() was given another one.
    jclass twinClass = nullptr;
};

class MouseNotificationCases : public MouseNotifications, public ::testing::WithParamInterface<MouseCase>
{
};
}

TEST_P (MouseNotificationCases, EachEventReachesItsCallbackWithWidgetCoordinates)
{
    const auto& c = GetParam();
    ASSERT_NO_FATAL_FAILURE (bindTwin ("widgettest.MouseTwin"));
    send (c.handler, c.flags);
    EXPECT_EQ (takeLog(), juce::String (c.expected));
}

// A press reports its flags unchanged, while a release loses its own button's bit: 16 | 1 is sent
// as 17 and arrives as 1.
INSTANTIATE_TEST_SUITE_P (Cases, MouseNotificationCases, ::testing::Values (
    MouseCase { "move", Handler::move, 0, "OnMouseMove 7 9 0" },
    MouseCase { "drag with shift", Handler::move, 16 | 1, "OnMouseMove 7 9 17" },
    MouseCase { "exit", Handler::exit, 4, "OnMouseLeave 4" },
    MouseCase { "left double click", Handler::doubleClick, 16, "OnLeftButtonDoubleClick 7 9 16" },
    MouseCase { "right double click", Handler::doubleClick, 32, "" },
    MouseCase { "left press", Handler::down, 16, "OnLeftButtonDown 7 9 16" },
    MouseCase { "left release drops 16", Handler::up, 16 | 1, "OnLeftButtonUp 7 9 1" },
    MouseCase { "right press", Handler::down, 32, "OnRightButtonDown 7 9 32" },
    MouseCase { "right release drops 32", Handler::up, 32 | 4, "OnRightButtonUp 7 9 4" },
    MouseCase { "ctrl press is a left press carrying 2", Handler::down, 16 | 2, "OnLeftButtonDown 7 9 18" },
    MouseCase { "ctrl release is a left release without 16", Handler::up, 16 | 2, "OnLeftButtonUp 7 9 2" },
    MouseCase { "ctrl right press is a right press", Handler::down, 32 | 2, "OnRightButtonDown 7 9 34" },
    MouseCase { "middle press", Handler::down, 64, "" }), CaseName());

TEST_F (MouseNotifications, DisabledAncestorOrUnwantedNotificationsCallNothing)
{
    ASSERT_NO_FATAL_FAILURE (bindTwin ("widgettest.MouseTwin"));

    // The widget's own flag stays enabled; Component::isEnabled() also takes the parents into
    // account.
    parent.setEnabled (false);
    send (Handler::down, 16);
    send (Handler::move, 0);
    EXPECT_EQ (takeLog(), juce::String());

    // Enabled again, so that only the switch below can hold the event back.
    parent.setEnabled (true);
    widget.wantsMouseNotifications = false;
    send (Handler::down, 16);
    EXPECT_EQ (takeLog(), juce::String());
}

TEST_F (MouseNotifications, MissingCallbackIsNotCalledAndAThrowingOneIsLoggedAndCleared)
{
    ASSERT_NO_FATAL_FAILURE (bindTwin ("widgettest.ThrowingMouseTwin"));
    EXPECT_EQ (widget.onMouseMoveMethod, nullptr);

    // A callback the twin lacks has to be skipped quietly, without a log line.
    const int linesBefore = logLines().size();
    send (Handler::move, 0);
    EXPECT_EQ (logLines().size(), linesBefore) << logLines().joinIntoString ("\n");

    send (Handler::down, 16);
    // A Java exception left pending would make most later JNI calls illegal.
    EXPECT_FALSE (e->ExceptionCheck());
    EXPECT_TRUE (logLines().joinIntoString ("\n").contains ("mouse callback failed")) << logLines().joinIntoString ("\n");
}
