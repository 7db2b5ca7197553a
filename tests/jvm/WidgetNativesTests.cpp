/*
 * Calls the widget natives through Java twins and checks what reaches the C++ widget. A twin is
 * first bound to the instance and a module by id, then created; its later calls pass through the
 * natives and the widget frame to the widget. Calls on the message thread take effect before they
 * return, while those from a Java thread wait as posted closures or as entries in the update
 * queue, so tests pump messages or run the queue's timer callback by hand. Further tests cover the
 * cases where nothing may happen: the exit flag is up, the widget is gone, or the ids lead
 * nowhere.
 */
#include "jvm/support/EngineInstanceTest.h"

#include "core/ExitThread.h"
#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"
#include "widgets/WidgetNativeFrame.h"

#include <vector>

namespace
{
/** A panel widget that records the values it is given. */
struct RecordingWidget : public juce::Component,
                         public ZephrinComponent
{
    // The widget is its own wrapped component. juce::Component is the first base, so it is already
    // constructed when ZephrinComponent receives the pointer.
    explicit RecordingWidget (ZephrinObjects* objects) : ZephrinComponent (objects, this) {}

    // One entry for each delivery, so a test can tell a single delivery of the latest value from
    // several deliveries that end with it.
    struct Call
    {
        double value;
        bool updateGUI, notifyJava;
    };

    void SetComponentValue (double value, bool updateGUI, bool notifyJava) override
    {
        calls.push_back ({ value, updateGUI, notifyJava });
    }

    std::vector<Call> calls;
    int thickness = 0;
    bool scrollbars = false;
};

/** A widget class that no test object is made of, for the class check. */
struct OtherWidget : public juce::Component,
                     public ZephrinComponent
{
    explicit OtherWidget (ZephrinObjects* objects) : ZephrinComponent (objects, this) {}
    int steps = 0;
};

/** The instance's natives, with a few viewport slots serving a test widget through the frame:
    a create, a getter, two setters (one for another widget class) and a change under the lock. */
class WidgetTestCommon : public ZephrinCommonImpl
{
public:
    using ZephrinCommonImpl::ZephrinCommonImpl;

    // The frame runs the factory only once it has decided to build, and answers the new widget's
    // id, or 0 when nothing was built, as with an unknown module or after the exit flag.
    jlong ZephrinViewport_CreateViewportGUIObject (JNIEnv* env, jobject object, jlong moduleID) override
    {
        return WidgetNativeFrame::create (env, object, objects, moduleID, [this]
        {
            return std::make_unique<RecordingWidget> (objects);
        });
    }

    jint ZephrinViewport_GetScrollThickness (JNIEnv* env, jobject object) override
    {
        // Reads on the calling thread without waiting for pending changes. The 0 is the answer
        // when there is no widget to read or the exit flag is up.
        return WidgetNativeFrame::directRead<RecordingWidget> (env, object, (jint) 0, [] (RecordingWidget& w)
        {
            return (jint) w.thickness;
        });
    }

    void ZephrinViewport_SetScrollThickness (JNIEnv* env, jobject object, jint thickness) override
    {
        // Runs at once on the message thread and is posted from other threads. The thickness is
        // captured by value because a posted closure runs after this native has returned.
        WidgetNativeFrame::applyOrPost<RecordingWidget> (env, object, [thickness] (RecordingWidget& w)
        {
            w.thickness = thickness;
        });
    }

    void ZephrinViewport_SetScrollSingleStep (JNIEnv* env, jobject object, jint x, jint) override
    {
        // The twins in these tests own a RecordingWidget, so the class check has to keep this
        // closure from running on them.
        WidgetNativeFrame::applyOrPost<OtherWidget> (env, object, [x] (OtherWidget& w)
        {
            w.steps = x;
        });
    }

    void ZephrinViewport_SetShowScrollbarsIfNeeded (JNIEnv* env, jobject object, jboolean shown, jboolean) override
    {
        // Unlike the setters above, this one is finished when the native returns, whichever thread
        // called it.
        WidgetNativeFrame::synchronousUnderLock<RecordingWidget> (env, object, [shown] (RecordingWidget& w)
        {
            w.scrollbars = shown != JNI_FALSE;
        });
    }
};

/** An instance with one panel, and widgets made by Java twins of the test class
    widgettest.WidgetTwin. */
class WidgetNatives : public EngineInstanceTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only leaves that function; without this wrapper the
        // code below would go on with an instance that is not ready.
        ASSERT_NO_FATAL_FAILURE (EngineInstanceTest::SetUp());
        module = &addPanel();

        twinClass = loadTestClass ("widgettest.WidgetTwin");
        ASSERT_NE (twinClass, nullptr);
    }

    bool handsOverTestClasses() const override  { return true; }

    // Puts the test's viewport slots into the instance, while the other natives keep their normal
    // implementation.
    std::unique_ptr<ZephrinCommonImpl> makeCommon() override
    {
        return std::make_unique<WidgetTestCommon> (&objects);
    }

    /** A new twin bound to the instance and the module, not yet created. */
    jobject newTwin (const char* name = "knob1", const char* display = "Cutoff", jlong moduleID = -1)
    {
        // A negative moduleID stands for the fixture's own module, whereas 0 and unknown ids are
        // passed through as given. A null name stays a null Java string instead of becoming an
        // empty one.
        auto* twin = newObject (twinClass);
        JniLocalRef<jstring> n (e, name != nullptr ? e->NewStringUTF (name) : nullptr);
        JniLocalRef<jstring> d (e, display != nullptr ? e->NewStringUTF (display) : nullptr);
        call (twin, "bindTo", "(JJLjava/lang/String;Ljava/lang/String;)V", address(),
              moduleID < 0 ? (jlong) module->zephrinID : moduleID, n.get(), d.get());
        return twin;
    }

    jlong create (jobject twin)
    {
        auto* method = e->GetMethodID (twinClass, "create", "()J");
        const auto id = e->CallLongMethod (twin, method);
        // Besides failing the test, this takes the exception away, as most JNI calls are not
        // allowed while one is pending.
        EXPECT_EQ (takeException(), "");
        return id;
    }

    // The arguments go on through C varargs, which convert nothing to fit the signature, so
    // callers must pass the exact JNI types. That is why literals are cast to jint at the calls.
    template <typename... Args>
    void call (jobject object, const char* name, const char* signature, Args... args)
    {
        auto* method = e->GetMethodID (twinClass, name, signature);
        ASSERT_NE (method, nullptr) << name;
        e->CallVoidMethod (object, method, args...);
        EXPECT_EQ (takeException(), "") << name;
    }

    jboolean callBoolean (jobject object, const char* name, const char* signature, jobject argument)
    {
        auto* method = e->GetMethodID (twinClass, name, signature);
        const auto result = e->CallBooleanMethod (object, method, argument);
        EXPECT_EQ (takeException(), "") << name;
        return result;
    }

    // Goes through the Java getter, so it shows what Java would be told, which can differ from the
    // widget's own field.
    jint thicknessOf (jobject twin)
    {
        auto* method = e->GetMethodID (twinClass, "GetScrollThickness", "()I");
        const auto result = e->CallIntMethod (twin, method);
        EXPECT_EQ (takeException(), "");
        return result;
    }

    jlong longField (jobject object, const char* name)
    {
        return e->GetLongField (object, e->GetFieldID (twinClass, name, "J"));
    }

    void setLongField (jobject object, const char* name, jlong value)
    {
        e->SetLongField (object, e->GetFieldID (twinClass, name, "J"), value);
    }

    // Entries may be null once their widget has been deleted, so each is tested before its id is
    // read. Null is also the result when the id belongs to a widget of another class.
    RecordingWidget* widgetOf (jlong id)
    {
        for (auto& ref : module->components)
            if (auto* widget = ref.get(); widget != nullptr && widget->zephrinID == (unsigned int) id)
                return dynamic_cast<RecordingWidget*> (widget);

        return nullptr;
    }

    ThreadSafeZephrinComponentManager& queue()  { return *common->updateQueue; }

    jclass twinClass = nullptr;
    Module* module = nullptr;
};
}

//==============================================================================
TEST_F (WidgetNatives, CreateBuildsTheWidgetAndBindsItsTwin)
{
    auto* twin = newTwin ("knob1", "Cutoff");
    const auto id = create (twin);

    // The module took the first id of the process.
    EXPECT_EQ (module->zephrinID, 100u);
    EXPECT_EQ (id, 101);

    auto* widget = widgetOf (id);
    ASSERT_NE (widget, nullptr) << "listed in the module";
    EXPECT_EQ (widget->getParentComponent(), module);
    EXPECT_TRUE (widget->isVisible());
    EXPECT_EQ (widget->module, module);
    EXPECT_EQ (longField (twin, "componentID"), id);
    // The twin holds the address of the ZephrinComponent part. As that is the second base, its
    // address differs from the one of the whole object, so the cast to the base has to come before
    // the conversion to a number.
    EXPECT_EQ (longField (twin, "nativePointer"), (jlong) reinterpret_cast<uintptr_t> (static_cast<ZephrinComponent*> (widget)));
    EXPECT_EQ (widget->name, "knob1");
    EXPECT_EQ (widget->getName(), "knob1") << "the wrapped component carries the name";
    EXPECT_EQ (widget->displayName, "Cutoff");
    EXPECT_EQ (widget->getComponentID(), "101");
    EXPECT_NE (widget->onMouseMoveMethod, nullptr);
    EXPECT_NE (widget->onLeftButtonDoubleClickMethod, nullptr);

    // Giving a widget the id 250 in this way also moves the counter on, so the next widget gets
    // 251 and the id is not handed out twice.
    widget->SetID (250, true);
    EXPECT_EQ (create (newTwin()), 251);
}

TEST_F (WidgetNatives, TwinWithoutNamesLeavesTheNamesEmpty)
{
    // The twin carries null strings here, which must arrive as empty names.
    auto* widget = widgetOf (create (newTwin (nullptr, nullptr)));

    ASSERT_NE (widget, nullptr);
    EXPECT_EQ (widget->name, "");
    EXPECT_EQ (widget->displayName, "");
}

TEST_F (WidgetNatives, CreateFindsTheModuleByTheLow32BitsOfItsId)
{
    const auto moduleID = (jlong) module->zephrinID;

    struct Case { jlong id; bool builds; };
    // With a module id of 100, adding 1LL << 32 gives 4294967396, whose low 32 bits are again 100,
    // so the widget is built. 101 differs in the low bits and finds no module.
    const Case cases[] = { { 0, false }, { 99999, false }, { moduleID + 1, false },
                           { moduleID + (1LL << 32), true }, { moduleID, true } };

    for (const auto& c : cases)
    {
        // Counted anew in each round, because the successful cases leave their widgets on the
        // panel.
        const auto before = module->getNumChildComponents();
        const auto id = create (newTwin ("w", "w", c.id));

        EXPECT_EQ (id != 0, c.builds) << "module id " << c.id;
        EXPECT_EQ (module->getNumChildComponents(), before + (c.builds ? 1 : 0)) << "module id " << c.id;
    }
}

TEST_F (WidgetNatives, CreateAfterTheExitFlagBuildsNothing)
{
    exitThread.signalThreadShouldExit();

    EXPECT_EQ (create (newTwin()), 0);
    EXPECT_EQ (module->getNumChildComponents(), 0);
}

TEST_F (WidgetNatives, PositionAndSizeFromAJavaThreadWaitForTheMessageThread)
{
    auto* twin = newTwin();
    auto* widget = widgetOf (create (twin));
    ASSERT_NE (widget, nullptr);
    // Known starting bounds that differ from the requested ones in all four numbers, so both a
    // change that comes too early and one that is only partly applied can be seen.
    widget->setBounds (1, 2, 3, 4);

    call (twin, "moveOnJavaThread", "(IIII)V", (jint) 40, (jint) 50, (jint) 60, (jint) 70);

    EXPECT_EQ (widget->getBounds(), juce::Rectangle<int> (1, 2, 3, 4)) << "nothing changes on the Java thread";
    // Waits for position and size together, so it does not matter if they arrive one after the
    // other.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return widget->getBounds() == juce::Rectangle<int> (40, 50, 60, 70); }));
}

TEST_F (WidgetNatives, ValuesFromAJavaThreadKeepOnlyTheLatest)
{
    auto* twin = newTwin();
    auto* widget = widgetOf (create (twin));
    ASSERT_NE (widget, nullptr);

    JniLocalRef<jdoubleArray> values (e, e->NewDoubleArray (3));
    const jdouble v[] = { 0.1, 0.2, 0.3 };
    e->SetDoubleArrayRegion (values.get(), 0, 3, v);
    call (twin, "valuesOnJavaThread", "([D)V", values.get());

    EXPECT_TRUE (widget->calls.empty()) << "Java is not told its own value back";
    EXPECT_TRUE (widget->valueFromJava);
    // Three values were sent, 0.1, 0.2 and 0.3, but a widget has a single pending entry that the
    // later value overwrites.
    EXPECT_EQ (queue().NumPending(), 1);

    // Called by hand, so the queue is drained at a known moment and the assertions above could
    // still see it full.
    queue().timerCallback();

    ASSERT_EQ (widget->calls.size(), 1u);
    // An exact comparison is fine here, as the double is passed along without arithmetic.
    EXPECT_EQ (widget->calls[0].value, 0.3);
    EXPECT_TRUE (widget->calls[0].updateGUI);
    EXPECT_FALSE (widget->calls[0].notifyJava);
}

TEST_F (WidgetNatives, AfterTheExitFlagSettersAndQueuedWorkDoNothingAndGettersAnswerZero)
{
    auto* twin = newTwin();
    auto* widget = widgetOf (create (twin));
    ASSERT_NE (widget, nullptr);
    // Not 0, so that the getter's 0 at the end can only be the fallback answer and not the
    // widget's value.
    widget->thickness = 7;
    widget->setBounds (1, 2, 3, 4);

    // Posted and queued before the flag, run after it.
    call (twin, "moveOnJavaThread", "(IIII)V", (jint) 40, (jint) 50, (jint) 60, (jint) 70);
    JniLocalRef<jdoubleArray> values (e, e->NewDoubleArray (1));
    call (twin, "valuesOnJavaThread", "([D)V", values.get());
    // Has to come after the two calls above: the point is work that was accepted while the
    // instance was still running and comes due when it no longer is.
    exitThread.signalThreadShouldExit();

    pumpMessages (100);
    // Drains the queue even if its own timer did not fire while messages were pumped.
    queue().timerCallback();

    // And called after it, on the message thread.
    call (twin, "_SetVisible", "(Z)V", JNI_FALSE);
    call (twin, "SetScrollThickness", "(I)V", (jint) 9);
    call (twin, "SetShowScrollbarsIfNeeded", "(ZZ)V", JNI_TRUE, JNI_TRUE);

    // Everything still has the value it had before the flag, though a move, a new value, hiding
    // and two scroll settings were requested.
    EXPECT_EQ (widget->getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
    EXPECT_TRUE (widget->calls.empty());
    EXPECT_TRUE (widget->isVisible());
    EXPECT_EQ (widget->thickness, 7);
    EXPECT_FALSE (widget->scrollbars);
    EXPECT_EQ (thicknessOf (twin), 0);
}

TEST_F (WidgetNatives, FrameChecksTheWidgetClassAndReadsOnTheCallingThread)
{
    auto* twin = newTwin();
    auto* widget = widgetOf (create (twin));
    ASSERT_NE (widget, nullptr);

    // Meant for OtherWidget. Nothing is asserted for it directly; without the class check the
    // closure would write its step count into an object of another type.
    call (twin, "SetScrollSingleStep", "(II)V", (jint) 5, (jint) 5);
    call (twin, "SetShowScrollbarsIfNeeded", "(ZZ)V", JNI_TRUE, JNI_FALSE);
    // Sent from a Java thread, so it is posted, in contrast to the scrollbar call before it, which
    // has already taken effect.
    call (twin, "thicknessOnJavaThread", "(I)V", (jint) 12);

    EXPECT_TRUE (widget->scrollbars) << "applied under the lock before the native returned";
    EXPECT_EQ (thicknessOf (twin), 0) << "the getter sees the old value until the closure runs";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return widget->thickness == 12; }));
    EXPECT_EQ (thicknessOf (twin), 12);
}

TEST_F (WidgetNatives, NativesOnATwinWhoseWidgetIsGoneDoNothing)
{
    auto* twin = newTwin();
    auto* widget = widgetOf (create (twin));
    ASSERT_NE (widget, nullptr);
    // Kept so that the address can be put back into the twin after the deletion has cleared it.
    const auto oldAddress = longField (twin, "nativePointer");

    // A closure and a queued value are pending when the widget goes.
    call (twin, "moveOnJavaThread", "(IIII)V", (jint) 40, (jint) 50, (jint) 60, (jint) 70);
    JniLocalRef<jdoubleArray> values (e, e->NewDoubleArray (1));
    call (twin, "valuesOnJavaThread", "([D)V", values.get());
    // Deleted directly while work for it is pending, so that work must find out on its own that
    // its target is gone.
    delete widget;

    EXPECT_EQ (longField (twin, "nativePointer"), 0) << "the twin no longer points at the widget";

    // A second twin with a live widget, so that adding a child can be tried with the dead twin
    // both as parent and as child.
    auto* other = newTwin();
    ASSERT_NE (create (other), 0);

    // Stale (cleared) and forged (restored) addresses alike find nothing.
    for (const auto forged : { (jlong) 0, oldAddress, (jlong) 0x1234560 })
    {
        // With 0 the lookup goes by the ids, and the widget they name is gone. The other rounds
        // supply an address, first the deleted widget's own and then an arbitrary number.
        setLongField (twin, "nativePointer", forged);
        call (twin, "_SetPosition", "(II)V", (jint) 1, (jint) 1);
        call (twin, "UpdateGUIValue", "(D)V", 0.5);
        call (twin, "SetScrollThickness", "(I)V", (jint) 3);
        call (twin, "_SetSkin", "(Ljava/lang/String;)V", e->NewStringUTF ("face"));
        EXPECT_EQ (thicknessOf (twin), 0) << forged;
        EXPECT_FALSE (callBoolean (twin, "AddChildComponent", "(Lzephrin/core/ZephrinComponent;)Z", other)) << forged;
        EXPECT_FALSE (callBoolean (other, "AddChildComponent", "(Lzephrin/core/ZephrinComponent;)Z", twin)) << forged;
    }

    // Runs what was pending from before the deletion. There is no assertion after it: the test
    // passes if this ends normally.
    pumpMessages (100);
    queue().timerCallback();
}

TEST_F (WidgetNatives, TwinWithoutNativePointerIsFoundByItsIds)
{
    auto* twin = newTwin();
    auto* widget = widgetOf (create (twin));
    ASSERT_NE (widget, nullptr);
    // Only the address is cleared; the component and module ids stay, and they are enough to find
    // the widget.
    setLongField (twin, "nativePointer", 0);

    call (twin, "SetScrollThickness", "(I)V", (jint) 4);
    EXPECT_EQ (widget->thickness, 4);

    // The component id is still right, so this shows that it is not enough without a module that
    // matches.
    setLongField (twin, "moduleID", (jlong) module->zephrinID + 77);
    call (twin, "SetScrollThickness", "(I)V", (jint) 5);
    EXPECT_EQ (widget->thickness, 4) << "no module with that id";
}

TEST_F (WidgetNatives, TransparencyBecomesOpacity)
{
    auto* twin = newTwin();
    auto* widget = widgetOf (create (twin));
    ASSERT_NE (widget, nullptr);

    // Opacity is 1 minus transparency, held to the range 0 to 1: 0.25 gives 0.75, -1.0 would give
    // 2 and ends at 1, and 2.0 would give -1 and ends at 0.
    const std::pair<double, float> cases[] = { { 0.25, 0.75f }, { -1.0, 1.0f }, { 2.0, 0.0f }, { 0.0, 1.0f } };

    for (const auto& [transparency, opacity] : cases)
    {
        call (twin, "_SetTransparency", "(D)V", transparency);
        // JUCE keeps the opacity in 8 bits.
        EXPECT_NEAR (widget->getAlpha(), opacity, 1.0f / 255.0f) << transparency;
    }
}

TEST_F (WidgetNatives, ZOrderZeroPutsTheWidgetBehindAndKeepsItsPlace)
{
    // This first widget takes index 0, so the one under test starts at 1 and the move to the back
    // is a real change.
    create (newTwin());
    auto* twin = newTwin();
    auto* widget = widgetOf (create (twin));
    ASSERT_NE (widget, nullptr);
    widget->setBounds (12, 34, 56, 78);
    ASSERT_EQ (module->getIndexOfChildComponent (widget), 1);

    // JUCE paints children in index order, so index 0 lies behind its siblings. The bounds are
    // compared afterwards because reordering must not move the widget.
    call (twin, "SetZOrder", "(I)V", (jint) 0);

    EXPECT_EQ (module->getIndexOfChildComponent (widget), 0);
    EXPECT_EQ (widget->getBounds(), juce::Rectangle<int> (12, 34, 56, 78));
}

TEST_F (WidgetNatives, FlagsVisibilityAndEnablementOnTheMessageThread)
{
    auto* twin = newTwin();
    auto* widget = widgetOf (create (twin));
    ASSERT_NE (widget, nullptr);

    // These calls come from the message thread, so their effects can be checked without pumping
    // messages.
    call (twin, "_SetVisible", "(Z)V", JNI_FALSE);
    call (twin, "_SetEnabled", "(Z)V", JNI_FALSE);
    call (twin, "SetCanBeAutomated", "(Z)V", JNI_TRUE);
    call (twin, "_SetWantsMouseNotifications", "(Z)V", JNI_TRUE);

    EXPECT_FALSE (widget->isVisible());
    EXPECT_FALSE (widget->isEnabled());
    EXPECT_TRUE (widget->canBeAutomated);
    EXPECT_TRUE (widget->wantsMouseNotifications);
    // Preset to the opposite of what is expected, so the check relies on the call filling them in.
    bool self = false, children = false;
    widget->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self && children);

    call (twin, "_SetWantsMouseNotifications", "(Z)V", JNI_FALSE);
    widget->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

TEST_F (WidgetNatives, ChildComponentsAreAddedAndRemovedUnderTheLock)
{
    auto* parentTwin = newTwin();
    auto* childTwin = newTwin();
    auto* parent = widgetOf (create (parentTwin));
    auto* child = widgetOf (create (childTwin));
    ASSERT_TRUE (parent != nullptr && child != nullptr);
    // Bound to the instance and module but never created, so there is no widget behind it to add.
    auto* unbound = newTwin();

    EXPECT_FALSE (callBoolean (parentTwin, "AddChildComponent", "(Lzephrin/core/ZephrinComponent;)Z", unbound));
    EXPECT_EQ (parent->getNumChildComponents(), 0);

    // Hidden first, because a child that was already visible could not show whether adding it
    // changes its visibility.
    child->setVisible (false);
    EXPECT_TRUE (callBoolean (parentTwin, "AddChildComponent", "(Lzephrin/core/ZephrinComponent;)Z", childTwin));
    EXPECT_EQ (child->getParentComponent(), parent);
    EXPECT_FALSE (child->isVisible()) << "not made visible";

    EXPECT_TRUE (callBoolean (parentTwin, "RemoveChildComponent", "(Lzephrin/core/ZephrinComponent;)Z", childTwin));
    EXPECT_EQ (child->getParentComponent(), nullptr);
    EXPECT_TRUE (callBoolean (parentTwin, "RemoveChildComponent", "(Lzephrin/core/ZephrinComponent;)Z", childTwin))
        << "not a child: still true";

    // The removals left the child without a parent; this puts it back on the panel, where create
    // had placed it, before the fixture is torn down.
    module->addChildComponent (child);
}

TEST_F (WidgetNatives, SkinNameTheModuleDoesNotHoldLeavesTheSkin)
{
    auto* twin = newTwin();
    auto* widget = widgetOf (create (twin));
    ASSERT_NE (widget, nullptr);

    // An unknown name and a null string are both tried, and neither may put a skin on the widget.
    call (twin, "_SetSkin", "(Ljava/lang/String;)V", e->NewStringUTF ("no such skin"));
    call (twin, "_SetSkin", "(Ljava/lang/String;)V", (jstring) nullptr);

    EXPECT_TRUE (widget->skin.skinId.isNull());
}
