/*
 * Loads a module that makes widgets of many kinds, removes it from the cabinet and compares what
 * stood before with what remains. The checks cover the native widgets, the Java twins that point
 * at them, JNI global references and work still queued for the message thread. Whatever is needed
 * after the removal is taken beforehand, as map keys, local references or weak references, because
 * the module's widgets can no longer be dereferenced by then. The last test turns the case round
 * with a widget that the test owns and that outlives the panel.
 */
#include "jvm/support/EngineInstanceTest.h"
#include "jvm/support/GlobalReferenceCount.h"

#include "core/JavaModule.h"
#include "rack/Cabinet.h"
#include "rack/ZephrinRemoteControl.h"
#include "support/MessageLoop.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"
#include "widgets/WidgetHost.h"
#include "widgets/ZephrinAnalogVUMeter.h"
#include "widgets/ZephrinButton.h"
#include "widgets/ZephrinCanvas.h"
#include "widgets/ZephrinComponentListener.h"
#include "widgets/ZephrinCurveControl.h"
#include "widgets/ZephrinDigitalCounter.h"
#include "widgets/ZephrinEllipse.h"
#include "widgets/ZephrinImage.h"
#include "widgets/ZephrinJack.h"
#include "widgets/ZephrinKeyboard.h"
#include "widgets/ZephrinKnob.h"
#include "widgets/ZephrinLED.h"
#include "widgets/ZephrinLabel.h"
#include "widgets/ZephrinLine.h"
#include "widgets/ZephrinMultiJack.h"
#include "widgets/ZephrinRectangle.h"
#include "widgets/ZephrinScrollbar.h"
#include "widgets/ZephrinSlider.h"
#include "widgets/ZephrinSwitch.h"
#include "widgets/ZephrinToggle.h"
#include "widgets/ZephrinVUMeter.h"
#include "widgets/ZephrinViewport.h"

#include <map>
#include <typeindex>

// A module's widgets, of every kind and wherever they sit, go with the module: each deleted once,
// after the module's Java code heard Destroy, letting go of every global reference they held.

namespace
{
// One row of the expected counts. The type is compared with the typeid of the widget object
// itself, so a subclass would count as a different kind; the name only appears in failure
// messages.
struct Kind
{
    const char* name;
    std::type_index type;
    int onPanel;
    int inViewport;
};

/** What WidgetKindsModule makes: sub-jacks count as jacks, the remote control has no component
    and so sits on no viewport, and one viewport sits inside the other. */
const Kind kinds[] = {
    { "jack", typeid (ZephrinJack), 3, 0 },
    { "multi-jack", typeid (ZephrinMultiJack), 1, 0 },
    { "remote control", typeid (ZephrinRemoteControl), 1, 0 },
    { "knob", typeid (ZephrinKnob), 1, 1 },
    { "slider", typeid (ZephrinSlider), 1, 1 },
    { "switch", typeid (ZephrinSwitch), 1, 1 },
    { "button", typeid (ZephrinButton), 1, 1 },
    { "toggle", typeid (ZephrinToggle), 1, 1 },
    { "label", typeid (ZephrinLabel), 1, 1 },
    { "image", typeid (ZephrinImage), 1, 1 },
    { "canvas", typeid (ZephrinCanvas), 1, 1 },
    { "curve", typeid (ZephrinCurveControl), 1, 1 },
    { "keyboard", typeid (ZephrinKeyboard), 1, 1 },
    { "LED", typeid (ZephrinLED), 1, 1 },
    { "bar meter", typeid (ZephrinVUMeter), 1, 1 },
    { "needle meter", typeid (ZephrinAnalogVUMeter), 1, 1 },
    { "digital counter", typeid (ZephrinDigitalCounter), 1, 1 },
    { "rectangle", typeid (ZephrinRectangle), 1, 1 },
    { "ellipse", typeid (ZephrinEllipse), 1, 1 },
    { "line", typeid (ZephrinLine), 1, 1 },
    { "scroll bar", typeid (ZephrinScrollbar), 1, 1 },
    { "viewport", typeid (ZephrinViewport), 1, 1 },
};

// The walk starts at the parent, so a viewport lying directly on the panel counts as being on the
// panel, and only the one nested in it counts as inside. That is how the viewport row comes to 1
// and 1.
bool insideViewport (const ZephrinComponent& widget)
{
    // Without a component there is no parent chain to climb, so such a widget is counted on the
    // panel.
    if (widget.wrappedComponent == nullptr)
        return false;

    for (auto* c = widget.wrappedComponent->getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<ZephrinViewport*> (c) != nullptr)
            return true;

    return false;
}

// Counts by address instead of setting a flag, so a second deletion notice would show as 2. After
// the removal the addresses serve only as keys and are not followed.
struct DeletionCounter : public ZephrinComponentListener
{
    void OnDelete (ZephrinComponent* widget) override  { ++deleted[widget]; }

    std::map<ZephrinComponent*, int> deleted;
};

class WidgetLifetime : public EngineInstanceTest
{
protected:
    // A fatal assertion cannot be used in a function that returns a value, so a failed load is
    // only recorded here and each caller has to stop on null itself.
    JavaModule* loadKinds()
    {
        auto* module = loadModule ("WidgetKindsModule");
        EXPECT_NE (module, nullptr);
        return module;
    }

    void remove (JavaModule* module)
    {
        cabinet->Remove (module, true, false);
    }

    /** A local reference to the module's Java object, which outlives the module. */
    jobject javaObjectOf (JavaModule& module)
    {
        return e->NewLocalRef (module.javaObject);
    }

    jint intField (jobject object, const char* name)
    {
        JniLocalRef<jclass> type (e, e->GetObjectClass (object));
        return e->GetIntField (object, e->GetFieldID (type.get(), name, "I"));
    }

    // The field is looked up through the base class, so the same code serves a twin of whatever
    // widget kind.
    jlong nativePointerOf (jobject twin)
    {
        JniLocalRef<jclass> widgetClass (e, e->FindClass ("zephrin/core/ZephrinComponent"));
        return e->GetLongField (twin, e->GetFieldID (widgetClass.get(), "nativePointer", "J"));
    }
};
}

//==============================================================================
TEST_F (WidgetLifetime, RemovingTheModuleDeletesEveryWidgetKindOnceOnThePanelAndInAViewport)
{
    auto* module = loadKinds();
    ASSERT_NE (module, nullptr);

    using Place = std::pair<std::type_index, bool>;
    DeletionCounter counter;
    std::map<ZephrinComponent*, Place> made;

    // Type and place are recorded now, since working them out needs a live widget. The listener is
    // attached in the same pass, so every recorded widget is also watched.
    for (auto* widget : module->ListedWidgets())
    {
        made.emplace (widget, Place (typeid (*widget), insideViewport (*widget)));
        widget->AddListener (&counter);
    }

    std::map<Place, int> expected, listed, deleted;

    for (auto& kind : kinds)
    {
        expected[Place (kind.type, false)] = kind.onPanel;
        expected[Place (kind.type, true)] = kind.inViewport;
    }

    for (auto& [widget, where] : made)
        ++listed[where];

    // A kind that was not made has no entry, and operator[] then supplies 0, so it fails as 0
    // against the expected number.
    for (auto& kind : kinds)
        for (bool viewed : { false, true })
            EXPECT_EQ (listed[Place (kind.type, viewed)], expected[Place (kind.type, viewed)])
                << kind.name << (viewed ? " in the viewport" : " on the panel") << " as made";

    // The loop above asks only about kinds in the table; this one catches types the table lacks.
    // The zero entries it skips were inserted by operator[] above, such as jacks in the viewport.
    for (auto& [where, number] : listed)
        EXPECT_TRUE (number == 0 || expected[where] > 0) << where.first.name() << (where.second ? " in the viewport" : " on the panel") << " is not in the table";

    remove (module);

    for (auto& [widget, times] : counter.deleted)
    {
        // Fatal, because made.at() below would throw for an address that was not recorded.
        ASSERT_EQ (made.count (widget), 1u) << "only the module's widgets go";
        EXPECT_EQ (times, 1);
        ++deleted[made.at (widget)];
    }

    // A widget that was never deleted has no entry in the counter, so the loop above cannot notice
    // it. Comparing totals does: a knob left behind in the viewport gives 0 against 1.
    for (auto& kind : kinds)
        for (bool viewed : { false, true })
            EXPECT_EQ (deleted[Place (kind.type, viewed)], expected[Place (kind.type, viewed)])
                << kind.name << (viewed ? " in the viewport" : " on the panel") << " deleted";
}

TEST_F (WidgetLifetime, JavaHearsDestroyWhileEveryWidgetStandsAndNoTwinPointsAtAWidgetAfter)
{
    auto* module = loadKinds();
    ASSERT_NE (module, nullptr);
    JniLocalRef<jobject> javaModule (e, javaObjectOf (*module));
    // Holding the array keeps the twins reachable after the module has let go of them, so their
    // fields can be read again below.
    JniLocalRef<jobjectArray> twins (e, (jobjectArray) e->CallObjectMethod (javaModule.get(),
        e->GetMethodID (e->GetObjectClass (javaModule.get()), "twins", "()[Ljava/lang/Object;")));
    ASSERT_TRUE (twins);
    const auto count = e->GetArrayLength (twins.get());
    ASSERT_EQ ((int) count, module->ListedWidgets().size());

    for (jsize i = 0; i < count; ++i)
    {
        JniLocalRef<jobject> twin (e, e->GetObjectArrayElement (twins.get(), i));
        EXPECT_NE (nativePointerOf (twin.get()), 0) << i;
    }

    remove (module);

    EXPECT_EQ (intField (javaModule.get(), "boundAtDestroy"), count)
        << "every widget was still there when Java heard Destroy";

    for (jsize i = 0; i < count; ++i)
    {
        JniLocalRef<jobject> twin (e, e->GetObjectArrayElement (twins.get(), i));
        EXPECT_EQ (nativePointerOf (twin.get()), 0) << i;
    }
}

TEST_F (WidgetLifetime, TheModulesGlobalReferencesAreAllReleasedWithIt)
{
    // The first module of a class leaves its class behind for the next: that one is not counted.
    auto* first = loadKinds();
    ASSERT_NE (first, nullptr);
    remove (first);

    const auto before = countGlobalReferences (e);
    // A negative count would equal itself at the end and let the test pass with nothing measured.
    ASSERT_GE (before, 0) << "the tool interface counts";

    auto* module = loadKinds();
    ASSERT_NE (module, nullptr);
    const auto widgets = module->ListedWidgets().size();
    const auto withModule = countGlobalReferences (e);
    // A twin for each widget, a pixel array for each canvas and the module's own object.
    EXPECT_GE (withModule - before, widgets + 2 + 1);

    remove (module);

    EXPECT_EQ (countGlobalReferences (e), before);
}

TEST_F (WidgetLifetime, ChangesQueuedFromAJavaThreadForARemovedModulesWidgetsComeToNothing)
{
    auto* module = loadKinds();
    ASSERT_NE (module, nullptr);
    auto* queue = WidgetHost::of (&objects)->getUpdateQueue();
    ASSERT_NE (queue, nullptr);
    // Drops what loading may have queued, so the pending entries checked below come from the Java
    // thread.
    queue->Clear();
    JniLocalRef<jobject> javaModule (e, javaObjectOf (*module));

    call (javaModule.get(), "updateFromThread", "()V");
    ASSERT_GT (queue->NumPending(), 0) << "values and repaints wait for the message thread";

    remove (module);

    // The queue is reached through the instance, not the module, so it can still be drained.
    // Nothing is asserted about the widgets: the check is that delivery gets by without them.
    EXPECT_TRUE (pumpMessagesUntil ([queue] { return queue->NumPending() == 0; }));
    // Once more the queue's period, so the posted position changes have been delivered too.
    pumpMessages (2 * ThreadSafeZephrinComponentManager::periodMs);
}

TEST_F (WidgetLifetime, AWidgetThePanelDidNotTakeOverOutlivesItAndIsNoLongerFoundOnIt)
{
    auto* module = loadKinds();
    ASSERT_NE (module, nullptr);
    auto label = std::make_unique<ZephrinLabel> (&objects);
    module->addAndMakeVisible (*label);
    module->AddZephrinComponent (label.get());

    // A twin without an address finds its widget by instance, module and component id.
    JniLocalRef<jclass> widgetClass (e, e->FindClass ("zephrin/core/ZephrinComponent"));
    // AllocObject runs no constructor, so nativePointer stays 0 and the lookup has to go by the
    // three ids set here.
    JniLocalRef<jobject> twin (e, e->AllocObject (widgetClass.get()));
    e->SetLongField (twin.get(), e->GetFieldID (widgetClass.get(), "componentID", "J"), label->zephrinID);
    e->SetLongField (twin.get(), e->GetFieldID (widgetClass.get(), "moduleID", "J"), module->zephrinID);
    e->SetLongField (twin.get(), e->GetFieldID (widgetClass.get(), "zephrinObjects", "J"), address());
    // Proves that the lookup works while the label is listed; otherwise the null at the end would
    // show nothing.
    ASSERT_EQ (ZephrinComponent::GetComponent (e, twin.get()).get(), label.get());

    // Becomes null if the label is deleted, so the check after the removal does not depend on a
    // dangling pointer.
    juce::WeakReference<ZephrinComponent> alive (label.get());
    remove (module);

    EXPECT_EQ (alive.get(), label.get()) << "the label belongs to the test";
    EXPECT_EQ (label->module.get(), nullptr);
    EXPECT_EQ (ZephrinComponent::GetComponent (e, twin.get()).get(), nullptr);
}
