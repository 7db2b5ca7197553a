/*
 * Checks how a component takes values, repaints, skins, names and tooltips, and on which thread
 * each one reaches it. The fixture connects an objects struct to a natives implementation whose
 * update queue holds work sent from other threads. A test sends work through onOtherThread, which
 * returns when it has finished, then calls the queue's timerCallback by hand on the message
 * thread. ValueWidget records its value calls in order, so what happened at once and what waited
 * for that drain can be told apart.
 */
#include "core/ExitThread.h"
#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinObjects.h"
#include "rack/Module.h"
#include "widgets/ThreadSafeOperations.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{
/** A widget that records its value calls and the thread each came from. */
struct ValueWidget : public juce::Component,
                     public ZephrinComponent
{
    explicit ValueWidget (ZephrinObjects* objects) : ZephrinComponent (objects, this) {}

    struct Call
    {
        std::string kind;
        double value;
        bool updateGUI, notifyJava;
        bool onMessageThread;
    };

    void SetComponentValue (double value, bool updateGUI, bool notifyJava) override
    {
        calls.push_back ({ "value", value, updateGUI, notifyJava, isMessageThread() });
    }

    void SetDoublePropertyValue (double value, const juce::String& property, bool updateGUI, bool notifyJava) override
    {
        calls.push_back ({ property.toStdString(), value, updateGUI, notifyJava, isMessageThread() });
    }

    static bool isMessageThread()  { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }

    std::vector<Call> calls;
};

struct CountingListener : public ZephrinComponentListener
{
    explicit CountingListener (std::vector<int>& logToUse, int tagToUse) : log (logToUse), tag (tagToUse) {}
    void OnDelete (ZephrinComponent*) override  { log.push_back (tag); }

    // A reference to a log shared by several listeners, so the tags show the order of calls
    // between them. The log must outlive the listeners.
    std::vector<int>& log;
    int tag;
};

class TooltipModule : public Module
{
public:
    explicit TooltipModule (ZephrinObjects* objects) : Module (objects, 200, 360) {}
    juce::String GetTooltipText (ZephrinComponent* widget) override  { return "tip of " + widget->name; }
};

class ZephrinComponentBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        objects.exitThread = &exitThread;
        common = std::make_unique<ZephrinCommonImpl> (&objects);
        objects.commonInterface = common.get();
    }

    void TearDown() override
    {
        // Cleared before the implementation is destroyed, so objects is not left pointing at a
        // dead one.
        objects.commonInterface = nullptr;
        common.reset();
    }

    /** Runs the work on a thread other than the message thread and waits for it. */
    static void onOtherThread (std::function<void()> work)
    {
        std::thread thread (std::move (work));
        // The join means the work has finished before the caller reads the recorded calls, so no
        // lock is needed. Work that waited for the message thread would hang here.
        thread.join();
    }

    ThreadSafeZephrinComponentManager& queue()  { return *common->updateQueue; }

    juce::ScopedJuceInitialiser_GUI gui;
    ExitThread exitThread;
    ZephrinObjects objects;
    std::unique_ptr<ZephrinCommonImpl> common;
};
}

TEST_F (ZephrinComponentBase, IdsCountUpAndSetIDRaisesTheCounterOnlyUpwards)
{
    ValueWidget first (&objects), second (&objects);
    EXPECT_EQ (second.zephrinID, first.zephrinID + 1);
    EXPECT_EQ (first.getComponentID(), juce::String (first.zephrinID));
    EXPECT_FALSE (first.getWantsKeyboardFocus());

    // The id counter is static and shared by the tests in this process, so the target is taken
    // from its present value, not from a fixed number.
    const auto high = ZephrinComponent::idGenerator.load() + 150;
    first.SetID (high, true);
    EXPECT_EQ (first.getComponentID(), juce::String (high));
    // Each temporary widget uses up an id of its own: this one gets high + 1, so the one made
    // after the lower SetID must get high + 2.
    EXPECT_EQ (ValueWidget (&objects).zephrinID, high + 1);

    second.SetID (90, true);
    EXPECT_EQ (ValueWidget (&objects).zephrinID, high + 2) << "a lower id leaves the counter alone";
}

TEST_F (ZephrinComponentBase, NormalizedValueIsClampedIntoTheRange)
{
    // Values beyond either end move to that end (1.7 to 1.0, -0.2 to 0.0); 0.4 and the bound 1.0
    // itself pass unchanged, so an exact comparison holds.
    const std::pair<double, double> cases[] = { { 1.7, 1.0 }, { -0.2, 0.0 }, { 0.4, 0.4 }, { 1.0, 1.0 } };

    for (const auto& [given, stored] : cases)
    {
        ValueWidget widget (&objects);
        widget.SetComponentNormalized (given, true, true, true);

        ASSERT_EQ (widget.calls.size(), 1u) << given;
        EXPECT_EQ (widget.calls[0].value, stored) << given;
        EXPECT_TRUE (widget.calls[0].updateGUI && widget.calls[0].notifyJava) << given;
    }
}

TEST_F (ZephrinComponentBase, ValueFromAnotherThreadTellsJavaAtOnceAndMovesAtTheDrain)
{
    struct Case { bool notifyJava; size_t callsAtOnce; };

    // With notifyJava set there are two calls: one at once that only notifies, and one at the
    // drain that only moves the widget, so Java hears the value once. Without it, only the drain
    // makes a call.
    for (const auto c : { Case { true, 1 }, Case { false, 0 } })
    {
        ValueWidget widget (&objects);
        onOtherThread ([&] { widget.thread_safe_SetComponentValue (0.3, true, c.notifyJava, false); });

        ASSERT_EQ (widget.calls.size(), c.callsAtOnce) << c.notifyJava;

        if (c.notifyJava)
        {
            EXPECT_FALSE (widget.calls[0].updateGUI);
            EXPECT_TRUE (widget.calls[0].notifyJava);
            EXPECT_FALSE (widget.calls[0].onMessageThread) << "Java hears it on the calling thread";
        }

        queue().timerCallback();

        ASSERT_EQ (widget.calls.size(), c.callsAtOnce + 1) << c.notifyJava;
        const auto& moved = widget.calls.back();
        EXPECT_TRUE (moved.updateGUI && ! moved.notifyJava && moved.onMessageThread) << c.notifyJava;
    }
}

TEST_F (ZephrinComponentBase, ValueOnTheMessageThreadAppliesAtOnce)
{
    ValueWidget widget (&objects);

    widget.thread_safe_SetComponentValue (0.6, true, true, false);
    widget.thread_safe_SetDoublePropertyValue (2.0, "ring", false, true, false);

    ASSERT_EQ (widget.calls.size(), 2u);
    EXPECT_TRUE (widget.calls[0].updateGUI && widget.calls[0].notifyJava);
    EXPECT_EQ (widget.calls[1].kind, "ring");
    // An entry left in the queue would apply the value a second time at the next drain.
    EXPECT_EQ (queue().NumPending(), 0);
}

TEST_F (ZephrinComponentBase, PropertyAndNormalizedValuesFromAnotherThreadAreQueued)
{
    ValueWidget widget (&objects);

    onOtherThread ([&]
    {
        widget.thread_safe_SetDoublePropertyValue (2.0, "ring", true, false, false);
        widget.thread_safe_SetComponentNormalizedValue (1.5, true, false, false);
    });

    EXPECT_TRUE (widget.calls.empty());
    // Two different kinds of update for one widget keep separate entries, and the drain applies
    // them in the order they were sent.
    EXPECT_EQ (queue().NumPending(), 2);

    queue().timerCallback();

    ASSERT_EQ (widget.calls.size(), 2u);
    EXPECT_EQ (widget.calls[0].kind, "ring");
    EXPECT_EQ (widget.calls[1].value, 1.0) << "normalised values are clamped when applied";
}

TEST_F (ZephrinComponentBase, RepaintIsQueuedOnlyOffTheMessageThreadOrWhenForced)
{
    ValueWidget widget (&objects);

    widget.thread_safe_repaint ({}, false);
    EXPECT_EQ (queue().NumPending(), 0);

    // The second argument forces queueing even on the message thread, where the call before it
    // left the queue empty.
    widget.thread_safe_repaint ({ 0, 0, 5, 5 }, true);
    EXPECT_EQ (queue().NumPending(), 1);

    onOtherThread ([&] { widget.thread_safe_repaint ({ 1, 1, 2, 2 }, false); });
    EXPECT_EQ (queue().NumPending(), 1) << "a later repaint replaces the pending one";
}

TEST_F (ZephrinComponentBase, SkinFromAnotherThreadIsQueuedAndTheLoadedSkinIsNotReloaded)
{
    ValueWidget widget (&objects);
    auto id = juce::Uuid();

    onOtherThread ([&] { widget.LoadSkin (id); });
    EXPECT_EQ (queue().NumPending(), 1);

    // No drain has run, so the queued skin is not loaded yet and the widget still has the null id
    // it started with. Asking for that id must add nothing to the queue.
    auto none = juce::Uuid::null();
    widget.LoadSkin (none);
    EXPECT_EQ (queue().NumPending(), 1) << "the loaded skin's id: nothing to do";
}

TEST_F (ZephrinComponentBase, ListenersAreToldOfTheDeletionInOrder)
{
    std::vector<int> log;
    CountingListener first (log, 1), second (log, 2), removed (log, 3);
    auto gone = std::make_unique<CountingListener> (log, 4);

    {
        ValueWidget widget (&objects);
        widget.AddListener (&first);
        widget.AddListener (&removed);
        widget.AddListener (gone.get());
        widget.AddListener (&second);
        // A null listener must neither be called nor upset the round of calls at deletion.
        widget.AddListener (nullptr);
        widget.RemoveListener (&removed);
        // This listener dies before the widget without being removed, so a 4 in the log would mean
        // a call through a destroyed object.
        gone.reset();
    }

    EXPECT_EQ (log, (std::vector<int> { 1, 2 }));
}

TEST_F (ZephrinComponentBase, NameIsMirroredByTheWrappedComponent)
{
    ValueWidget widget (&objects);
    widget.SetName ("cutoff");
    widget.SetDisplayName ("Cutoff");

    EXPECT_EQ (widget.getName(), "cutoff");
    EXPECT_EQ (widget.displayName, "Cutoff");
}

TEST_F (ZephrinComponentBase, TooltipComesFromTheModuleWhileEnabled)
{
    ValueWidget loose (&objects);
    loose.SetName ("loose");
    EXPECT_EQ (loose.GetTooltipText(), "") << "no module";

    TooltipModule module (&objects);
    ValueWidget widget (&objects);
    widget.SetName ("knob");
    // Making the module the JUCE parent lets its disabled state reach the widget, which the last
    // check depends on.
    module.addAndMakeVisible (widget);
    module.AddZephrinComponent (&widget);

    EXPECT_EQ (widget.GetTooltipText(), "tip of knob");

    module.setEnabled (false);
    EXPECT_EQ (widget.GetTooltipText(), "") << "a disabled ancestor";
}

TEST_F (ZephrinComponentBase, PositionAndSizeKeepTheOtherHalf)
{
    ValueWidget widget (&objects);
    widget.setBounds (1, 2, 3, 4);

    widget.ZMSet_Position (10, 20);
    EXPECT_EQ (widget.getBounds(), juce::Rectangle<int> (10, 20, 3, 4));

    widget.ZMSet_Size (30, 40);
    EXPECT_EQ (widget.getBounds(), juce::Rectangle<int> (10, 20, 30, 40));

    // With no component to wrap, these calls have nothing to move or repaint. There is no
    // expectation here: getting through them without a crash is the test.
    ZephrinComponent unwrapped (&objects, nullptr);
    unwrapped.ZMSet_Position (1, 1);
    unwrapped.ZMSet_Size (1, 1);
    unwrapped.thread_safe_repaint ({}, false);
}
