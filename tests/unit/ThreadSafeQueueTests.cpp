/*
 * Tests the queue that carries widget updates from other threads to the message thread: which
 * actions replace or merge with earlier ones, in what order they run, when they are deleted, and
 * that adding takes no lock. Actions are allocated by the caller and owned by the queue once
 * added. Most tests drain by calling timerCallback directly, and a few let the message loop do it.
 * Widgets and actions write to the shared list `applied`, which the test's main thread alone
 * touches, and the live count of LogAction shows whether the queue deleted what it was given.
 */
#include "core/ExitThread.h"
#include "core/ZephrinObjects.h"
#include "support/LockCounter.h"
#include "support/MessageLoop.h"
#include "widgets/ThreadSafeOperations.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** What the queued actions did, in order. */
std::vector<std::string> applied;

/** A widget that records the calls the actions make. */
struct LogWidget : public juce::Component,
                   public ZephrinComponent
{
    LogWidget (ZephrinObjects* objects, const std::string& tagToUse) : ZephrinComponent (objects, this), tag (tagToUse) {}

    void SetComponentValue (double value, bool updateGUI, bool notifyJava) override
    {
        // Gives lines such as "a value 0.5 gui". A flag leaves a word only when it is set, so a
        // line without " java" shows that Java was not told.
        applied.push_back (tag + " value " + juce::String (value).toStdString() + (updateGUI ? " gui" : "") + (notifyJava ? " java" : ""));
    }

    void SetComponentNormalized (double value, bool updateGUI, bool notifyJava, bool notifyListeners) override
    {
        applied.push_back (tag + " normalized " + juce::String (value).toStdString() + (updateGUI ? " gui" : "")
                           + (notifyJava ? " java" : "") + (notifyListeners ? " listeners" : ""));
    }

    void SetDoublePropertyValue (double value, const juce::String& property, bool updateGUI, bool notifyJava) override
    {
        applied.push_back (tag + " " + property.toStdString() + " " + juce::String (value).toStdString()
                           + (updateGUI ? " gui" : "") + (notifyJava ? " java" : ""));
    }

    std::string tag;
};

/** An action of any kind that logs its label, and counts the live ones. */
struct LogAction : public TSUpdaterBase
{
    // The base keeps the widget as `target`, which reads as null once the widget has been deleted.
    LogAction (ZephrinComponent* widget, int kind, std::string labelToUse, std::function<void()> alsoDo = {})
        : TSUpdaterBase (widget), type (kind), label (std::move (labelToUse)), extra (std::move (alsoDo))
    {
        ++live;
    }

    ~LogAction() override  { --live; }

    int Type() const override  { return type; }

    bool DoAction() override
    {
        // The label is logged only while the widget lives, but the extra step runs in either case.
        if (target.get() != nullptr)
            applied.push_back (label);

        if (extra)
            extra();

        return true;
    }

    // Goes through the counting constructor. The implicit copy constructor would not raise the
    // count, and deleting such a copy would push it below zero.
    TSUpdaterBase* Copy() const override  { return new LogAction (target.get(), type, label, extra); }

    int type;
    std::string label;
    std::function<void()> extra;
    // Atomic because actions are made on producer threads as well as on the main thread.
    static std::atomic<int> live;
};

std::atomic<int> LogAction::live { 0 };

class ThreadSafeQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list and the count are shared by the whole program, so what an earlier test left
        // must be cleared.
        applied.clear();
        LogAction::live = 0;
        // Drains look to this thread to learn that the instance is shutting down, so a test can
        // start a shutdown by signalling it.
        objects.exitThread = &exitThread;
    }

    // The order matters: JUCE is initialised before any component or timer exists and shut down
    // last, and the widgets are destroyed before the queue and the objects they were given.
    juce::ScopedJuceInitialiser_GUI gui;
    ExitThread exitThread;
    ZephrinObjects objects;
    ThreadSafeZephrinComponentManager queue;
    LogWidget a { &objects, "a" }, b { &objects, "b" };
};
}

TEST_F (ThreadSafeQueue, KeepsTheLatestActionOfAKindPerWidgetInArrivalOrder)
{
    struct Step { LogWidget* widget; int kind; const char* label; };
    struct Case { const char* name; std::vector<Step> steps; std::vector<std::string> expected; };

    // A replacement does not take over the old place. In the third row "repaint A" is dropped and
    // "repaint B" goes behind "value". In the fourth, "a2" goes behind "b1" although "a1" came
    // first.
    const Case cases[] = {
        { "three values of one knob", { { &a, 2, "v1" }, { &a, 2, "v2" }, { &a, 2, "v3" } }, { "v3" } },
        { "a value and a repaint both stay", { { &a, 2, "value" }, { &a, 0, "repaint" } }, { "value", "repaint" } },
        { "a replaced kind moves to the end", { { &a, 0, "repaint A" }, { &a, 2, "value" }, { &a, 0, "repaint B" } }, { "value", "repaint B" } },
        { "widgets do not replace each other", { { &a, 2, "a1" }, { &b, 2, "b1" }, { &a, 2, "a2" } }, { "b1", "a2" } },
        { "all six kinds of one widget", { { &a, 0, "k0" }, { &a, 1, "k1" }, { &a, 2, "k2" }, { &a, 3, "k3" }, { &a, 4, "k4" }, { &a, 5, "k5" } },
          { "k0", "k1", "k2", "k3", "k4", "k5" } },
    };

    for (const auto& c : cases)
    {
        applied.clear();

        for (const auto& step : c.steps)
            queue.AddThreadSafeAction (new LogAction (step.widget, step.kind, step.label));

        // One direct call is one drain, with no need to wait for the timer.
        queue.timerCallback();

        EXPECT_EQ (applied, c.expected) << c.name;
        EXPECT_EQ (LogAction::live, 0) << c.name << ": every action is deleted";
        EXPECT_EQ (queue.NumPending(), 0) << c.name;
    }
}

TEST_F (ThreadSafeQueue, ActionForADeletedWidgetDoesNothingAndIsDeleted)
{
    auto gone = std::make_unique<LogWidget> (&objects, "gone");
    queue.AddThreadSafeAction (new TSSetValue (gone.get(), 1.0, true));
    queue.AddThreadSafeAction (new TSRepainter (gone.get(), {}));
    queue.AddThreadSafeAction (new TSUpdateSkin (gone.get(), juce::Uuid()));
    queue.AddThreadSafeAction (new LogAction (gone.get(), 4, "label"));
    // The widget dies between the add and the drain. The queued actions must find their target
    // null instead of calling into freed memory.
    gone.reset();

    queue.timerCallback();

    EXPECT_TRUE (applied.empty());
    EXPECT_EQ (LogAction::live, 0);
}

TEST_F (ThreadSafeQueue, ActionQueuedWhileDrainingWaitsForTheNextDrain)
{
    // The inner action has the same widget and kind as the one running. It must neither replace
    // that one nor join the current drain, or an action that queues its successor could keep a
    // drain going without end.
    queue.AddThreadSafeAction (new LogAction (&a, 2, "first", [this]
    {
        queue.AddThreadSafeAction (new LogAction (&a, 2, "queued inside"));
    }));

    queue.timerCallback();
    EXPECT_EQ (applied, std::vector<std::string> { "first" });

    queue.timerCallback();
    EXPECT_EQ (applied, (std::vector<std::string> { "first", "queued inside" }));
}

TEST_F (ThreadSafeQueue, ValueActionsApplyWithoutTellingJava)
{
    // Three kinds on one widget and one on another, so none of the four replaces another and all
    // of them show up below.
    queue.AddThreadSafeAction (new TSSetValue (&a, 0.5, true));
    queue.AddThreadSafeAction (new TSSetNormalizedValue (&a, 0.25, false, true));
    queue.AddThreadSafeAction (new TSSetDoublePropertyValue (&a, 3.0, "ring", true));
    queue.AddThreadSafeAction (new TSSetValue (&b, 0.75, false));

    queue.timerCallback();

    // The normalized value was queued with its GUI flag off and its listener flag on, hence
    // "listeners" without "gui".
    EXPECT_EQ (applied, (std::vector<std::string> { "a value 0.5 gui", "a normalized 0.25 listeners", "a ring 3 gui", "b value 0.75" }));
}

TEST_F (ThreadSafeQueue, CopiesCarryTheirTargetAndData)
{
    // The position in this array is the Type() the loop expects, so the order of the rows is part
    // of the test.
    std::unique_ptr<TSUpdaterBase> originals[] = {
        std::make_unique<TSRepainter> (&a, juce::Rectangle<int> (1, 2, 3, 4)),
        std::make_unique<TSUpdateSkin> (&a, juce::Uuid()),
        std::make_unique<TSSetValue> (&a, 0.5, true),
        std::make_unique<TSSetNormalizedValue> (&a, 0.25, true, false),
        std::make_unique<TSSetLabelText> (&a, "text"),
        std::make_unique<TSSetDoublePropertyValue> (&a, 2.0, "p", false),
    };

    for (int kind = 0; kind < 6; ++kind)
    {
        auto& original = originals[kind];
        std::unique_ptr<TSUpdaterBase> copy (original->Copy());

        EXPECT_EQ (original->Type(), kind);
        EXPECT_EQ (copy->Type(), kind);
        EXPECT_EQ (copy->target.get(), &a) << kind;
        // typeid of a dereferenced polymorphic object gives its real class, so a Copy that built
        // some other action class would be caught.
        EXPECT_EQ (typeid (*copy), typeid (*original)) << kind;
    }

    // Running a copy shows that the value and the GUI flag came over too, not just the target and
    // the type.
    std::unique_ptr<TSUpdaterBase> value (originals[2]->Copy());
    value->DoAction();
    EXPECT_EQ (applied, std::vector<std::string> { "a value 0.5 gui" });
}

TEST_F (ThreadSafeQueue, ShuttingDownInstanceTakesNoQueuedWork)
{
    queue.AddThreadSafeAction (new TSSetValue (&a, 0.5, true));
    queue.AddThreadSafeAction (new LogAction (&b, 0, "repaint"));
    // Signalled after the adds, so the drain finds two pending actions and has to delete them
    // without running them.
    exitThread.signalThreadShouldExit();

    queue.timerCallback();

    EXPECT_TRUE (applied.empty());
    EXPECT_EQ (LogAction::live, 0);
}

TEST_F (ThreadSafeQueue, ClearDeletesEverythingPending)
{
    // Six different kinds, so none replaces another and six actions are pending when the queue is
    // cleared.
    for (int kind = 0; kind < 6; ++kind)
        queue.AddThreadSafeAction (new LogAction (&a, kind, "x"));

    queue.Clear();

    EXPECT_EQ (queue.NumPending(), 0);
    EXPECT_EQ (LogAction::live, 0);
    // A drain after the clearing must find nothing left to run.
    queue.timerCallback();
    EXPECT_TRUE (applied.empty());
}

TEST_F (ThreadSafeQueue, TimerDrainsOnTheMessageThread)
{
    queue.AddThreadSafeAction (new TSSetValue (&a, 0.5, true));

    // No direct drain here: the queue's own timer has to fire from the message loop.
    EXPECT_TRUE (pumpMessagesUntil ([] { return ! applied.empty(); }));
    EXPECT_EQ (applied, std::vector<std::string> { "a value 0.5 gui" });
}

// An idle rack wakes the message thread for nothing: the timer sleeps while the queue is empty,
// and an add from any thread wakes it, from the audio thread without a lock.
TEST_F (ThreadSafeQueue, TheTimerSleepsWhileEmptyAndTheNextAddWakesIt)
{
    EXPECT_FALSE (queue.IsAwake()) << "a new queue";

    queue.AddThreadSafeAction (new TSSetValue (&a, 0.25, true));
    EXPECT_TRUE (queue.IsAwake()) << "an add on the message thread";
    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! queue.IsAwake(); })) << "drained, then nothing more";
    EXPECT_EQ (applied, std::vector<std::string> { "a value 0.25 gui" });

    // Starts at a value no count can have, so a producer that failed to store its result would not
    // pass for zero locks.
    int locks = -1;

    std::thread producer ([&]
    {
        // Made on the producer thread, around the creation and adding of one action.
        LockCounter counter;
        queue.AddThreadSafeAction (new TSSetValue (&b, 0.75, false));
        locks = counter.count();
    });

    // Joining first makes the plain int safe to read here. From then on only the message loop can
    // drain, so the add itself must have woken the timer.
    producer.join();
    EXPECT_EQ (locks, 0);
    EXPECT_TRUE (pumpMessagesUntil ([] { return applied.size() == 2; })) << "an add on another thread";
    EXPECT_EQ (applied.back(), "b value 0.75");
    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! queue.IsAwake(); }));
}

TEST_F (ThreadSafeQueue, ProducersOnOtherThreadsLoseNoLatestValue)
{
    // A widget belongs to one producer: thread 2 has widgets 40 to 59. With one writer per widget
    // its last value is certain, namely 500.
    constexpr int widgetsPerThread = 20, threads = 4, rounds = 500;
    std::vector<std::unique_ptr<LogWidget>> widgets;

    for (int i = 0; i < widgetsPerThread * threads; ++i)
        widgets.push_back (std::make_unique<LogWidget> (&objects, "w" + std::to_string (i)));

    std::atomic<int> finished { 0 };
    std::vector<std::thread> producers;

    for (int t = 0; t < threads; ++t)
    {
        producers.emplace_back ([&, t]
        {
            for (int r = 1; r <= rounds; ++r)
                for (int w = 0; w < widgetsPerThread; ++w)
                    queue.AddThreadSafeAction (new TSSetValue (widgets[(size_t) (t * widgetsPerThread + w)].get(), r, false));

            ++finished;
        });
    }

    // Drains run meanwhile; what one drain applies the next must not repeat.
    while (finished < threads)
        queue.timerCallback();

    for (auto& p : producers)
        p.join();

    // Takes what was added after the last drain of the loop above.
    queue.timerCallback();

    std::map<std::string, std::string> last;

    // Later lines overwrite earlier ones, so the map ends up with the last line of a widget. The
    // key is the text before the first space, "w45" for "w45 value 500".
    for (const auto& line : applied)
        last[line.substr (0, line.find (' '))] = line;

    // A widget whose updates were all lost would be absent here, and the loop below would not
    // notice it.
    ASSERT_EQ (last.size(), widgets.size());

    for (const auto& entry : last)
        EXPECT_EQ (entry.second, entry.first + " value " + std::to_string (rounds)) << entry.first;
}

TEST_F (ThreadSafeQueue, PendingRepaintsOfAWidgetMergeIntoTheUnionOfTheirAreas)
{
    using Area = juce::Rectangle<int>;
    struct Case { const char* name; std::vector<Area> areas; Area expected; };

    // The first row spans x from 10 to 105 and y from 0 to 15, which gives 95 by 15. An empty area
    // means the whole widget and wins from either side, where a plain union of rectangles would
    // ignore it.
    const Case cases[] = {
        { "two areas", { { 10, 10, 5, 5 }, { 100, 0, 5, 5 } }, { 10, 0, 95, 15 } },
        { "three areas", { { 0, 0, 1, 1 }, { 5, 5, 1, 1 }, { 2, 9, 1, 1 } }, { 0, 0, 6, 10 } },
        { "the whole widget first", { {}, { 3, 3, 2, 2 } }, {} },
        { "the whole widget last", { { 3, 3, 2, 2 }, {} }, {} },
    };

    for (const auto& c : cases)
    {
        auto merged = std::make_unique<TSRepainter> (&a, c.areas.front());

        for (size_t i = 1; i < c.areas.size(); ++i)
        {
            auto next = std::make_unique<TSRepainter> (&a, c.areas[i]);
            // The newer action takes in the older one, which is destroyed only after its area has
            // been read.
            next->MergeEarlier (*merged);
            merged = std::move (next);
        }

        EXPECT_EQ (merged->area, c.expected) << c.name;
    }
}

TEST_F (ThreadSafeQueue, ANewActionMergesThePendingOneOfItsWidgetAndKindOnly)
{
    struct MergingAction : public LogAction
    {
        using LogAction::LogAction;
        // The cast holds because this test queues nothing but actions of this class.
        void MergeEarlier (const TSUpdaterBase& earlier) override  { label += "+" + static_cast<const LogAction&> (earlier).label; }
    };

    queue.AddThreadSafeAction (new MergingAction (&a, 0, "a1"));
    queue.AddThreadSafeAction (new MergingAction (&b, 0, "b1"));
    queue.AddThreadSafeAction (new MergingAction (&a, 2, "value"));
    queue.AddThreadSafeAction (new MergingAction (&a, 0, "a2"));
    queue.AddThreadSafeAction (new MergingAction (&a, 0, "a3"));
    queue.timerCallback();

    // "b1" comes first because the later repaints moved widget a's entry to the end. The label
    // reads newest to oldest, whether the merging was done step by step or at once.
    EXPECT_EQ (applied, (std::vector<std::string> { "b1", "value", "a3+a2+a1" }));
}

// Thousands of widgets and long runs of replacements between drains (the index grows, replaced
// entries are dropped): every drain applies what the plain rule gives, scan the pending list,
// remove the first action of the same widget and kind, append the new one.
TEST_F (ThreadSafeQueue, ManyWidgetsAndReplacementsFollowTheScanRuleAcrossDrains)
{
    std::vector<std::unique_ptr<LogWidget>> widgets;

    for (int i = 0; i < 3000; ++i)
        widgets.push_back (std::make_unique<LogWidget> (&objects, "w" + std::to_string (i)));

    // A fixed seed repeats the same sequence from run to run, so a failure can be reproduced.
    std::mt19937 random (17);
    // Numbers run on across the drains, so an action left over from an earlier drain would show up
    // as a wrong label.
    int serial = 0;

    for (int drain = 0; drain < 6; ++drain)
    {
        SCOPED_TRACE ("drain " + std::to_string (drain));
        // Few widgets with many repeats, then many widgets with few.
        const int widgetRange = drain % 2 == 0 ? 20 : 3000;
        // Even drains put 5000 adds on 120 pairs of widget and kind, so nearly all are
        // replacements. Odd ones spread 20000 adds over 18000 pairs and leave a long pending list.
        const int adds = drain % 2 == 0 ? 5000 : 20000;
        std::uniform_int_distribution<int> pickWidget (0, widgetRange - 1), pickKind (0, 5);

        std::vector<std::pair<std::pair<int, int>, std::string>> model;
        applied.clear();

        for (int n = 0; n < adds; ++n)
        {
            const int widget = pickWidget (random), kind = pickKind (random);
            const std::string label = "#" + std::to_string (serial++);
            const auto key = std::make_pair (widget, kind);

            // The model holds at most one entry per pair, so removing the first match is enough.
            for (auto it = model.begin(); it != model.end(); ++it)
            {
                if (it->first == key)
                {
                    model.erase (it);
                    break;
                }
            }

            model.push_back ({ key, label });
            queue.AddThreadSafeAction (new LogAction (widgets[(size_t) widget].get(), kind, label));
        }

        // The pending count must already leave out replaced actions, before any drain has run.
        ASSERT_EQ (queue.NumPending(), (int) model.size());
        queue.timerCallback();

        std::vector<std::string> expected;

        for (auto& entry : model)
            expected.push_back (entry.second);

        ASSERT_EQ (applied, expected);
        EXPECT_EQ (LogAction::live, 0);
    }
}

// A producer on the audio thread must never wait for the message thread: adding takes no lock,
// even while a drain is running an action, and what it adds meanwhile is applied by the next drain.
TEST_F (ThreadSafeQueue, AddingTakesNoLockEvenDuringADrain)
{
    // Two flags lock the threads into step: the producer starts when the drain is inside the
    // action, and the action ends when the producer is done. So all hundred adds fall within one
    // drain.
    std::atomic<bool> draining { false }, added { false };
    int locks = -1;

    queue.AddThreadSafeAction (new LogAction (&a, 1, "a first", [&]
    {
        draining = true;

        // The main thread stays inside the drain here. If an add waited for the drain to end,
        // neither thread could go on and the test would hang.
        while (! added)
            std::this_thread::yield();
    }));

    std::thread producer ([&]
    {
        while (! draining)
            std::this_thread::yield();

        LockCounter counter;

        for (int i = 0; i < 100; ++i)
            queue.AddThreadSafeAction (new TSSetValue (&b, i, false));

        // Stored before the flag that lets the drain finish, so the count covers the adds and
        // nothing later.
        locks = counter.count();
        added = true;
    });

    queue.timerCallback();
    producer.join();

    EXPECT_EQ (locks, 0);
    EXPECT_EQ (applied, std::vector<std::string> { "a first" });
    EXPECT_EQ (queue.NumPending(), 1) << "the hundred values of one widget merge into one";

    queue.timerCallback();
    // Of the values 0 to 99 just the last is left, and it is applied by the second drain.
    EXPECT_EQ (applied, (std::vector<std::string> { "a first", "b value 99" }));
}

// With no message loop draining, a producer's actions must not pile up without end.
TEST_F (ThreadSafeQueue, WithoutDrainsTheActionsOfOneWidgetStayBounded)
{
    // Written by the producer alone and read after the join, so it needs no atomic.
    int mostAlive = 0;

    std::thread producer ([&]
    {
        for (int i = 0; i < 10 * ThreadSafeZephrinComponentManager::foldWithoutDrain; ++i)
        {
            queue.AddThreadSafeAction (new LogAction (&a, 1, "a " + std::to_string (i)));
            // Sampled after each add, on the thread that adds, so growth between two adds cannot
            // be missed.
            mostAlive = std::max (mostAlive, LogAction::live.load());
        }
    });

    producer.join();

    // The bound depends on the folding threshold and not on the number of adds, which is ten times
    // that threshold.
    EXPECT_LE (mostAlive, ThreadSafeZephrinComponentManager::foldWithoutDrain + 1);
    EXPECT_EQ (queue.NumPending(), 1);
    queue.timerCallback();
    // The loop counts from zero, so the newest label is one below the number of adds: with a
    // threshold of 100 it would be "a 999".
    EXPECT_EQ (applied, std::vector<std::string> { "a " + std::to_string (10 * ThreadSafeZephrinComponentManager::foldWithoutDrain - 1) });
}
