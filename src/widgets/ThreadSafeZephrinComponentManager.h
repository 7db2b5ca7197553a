#pragma once

#include "ui/foundation/MessageThreadWake.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

class TSUpdaterBase;
class ZephrinComponent;

/** The rack's queue of deferred widget changes: any thread adds, the message thread applies them
    every 50 ms. Only the latest action of a kind per widget is kept.

    An empty queue lets its timer sleep; the next add wakes it, on the message thread directly
    and from any other thread through an event descriptor that the message loop watches, so a
    producer on the audio thread neither locks nor allocates to wake it.

    Adding takes no lock: an action goes onto a lock-free intake, which the message thread folds
    into the pending list when it drains (and whenever the pending list is read). Folding finds a
    pending action of the same widget and kind through an index, in constant time, and draining
    holds the lock only to take the whole list, so a producer on the audio thread never waits for
    the message thread. */
class ThreadSafeZephrinComponentManager : public juce::Timer
{
public:
    ThreadSafeZephrinComponentManager();
    ~ThreadSafeZephrinComponentManager() override;

    /** Takes ownership and queues the action; when it is folded in, it drops a pending one of the
        same widget and kind after merging it in (repaints take the union of their areas). Any
        thread, lock-free; the caller has allocated the action. */
    void AddThreadSafeAction (TSUpdaterBase* action);

    /** Applies every pending action in arrival order, outside the lock. Message thread. */
    void timerCallback() override;

    /** Deletes every pending action. Any thread. */
    void Clear();

    /** How many actions wait for the next drain, once those of one widget and kind are merged.
        Any thread. */
    int NumPending();

    static constexpr int periodMs = 50;

    /** Whether the timer runs: from an add until a drain finds nothing more to do. */
    bool IsAwake() const noexcept  { return ! asleep.load(); }

    /** While nothing drains (no message loop runs), a producer folds the intake itself once it
        holds this many actions, if the lock is free at that moment, so memory stays bounded. */
    static constexpr int foldWithoutDrain = 4096;

    /** Whether the caller runs on the message thread, answered without a lock. */
    bool isMessageThread() const noexcept  { return juce::Thread::getCurrentThreadId() == messageThread; }

private:
    struct Pending
    {
        // The target as it was when queued: a dead widget's actions are no-ops, so an address
        // reused by a new widget may harmlessly replace them.
        const ZephrinComponent* target;
        int type;
        TSUpdaterBase* action;
    };

    /** Where the pending action of one widget and kind sits in the pending list. Entries of an
        older generation are free: a drain frees them all at once. */
    struct Slot
    {
        const ZephrinComponent* target = nullptr;
        int type = 0;
        juce::uint32 generation = 0;
        size_t position = 0;
    };

    void wakeUp();
    void startOnMessageThread();
    static void deleteAll (std::vector<Pending>& list);
    static void deleteLinked (TSUpdaterBase* first);
    TSUpdaterBase* takeIntake();
    TSUpdaterBase* fold (TSUpdaterBase* action);
    Slot& slotFor (const ZephrinComponent* target, int type);
    void growIndex();
    void dropReplaced();
    void forgetPending();

    // Newest first, linked through TSUpdaterBase::nextQueued; the count runs a little ahead.
    std::atomic<TSUpdaterBase*> intake { nullptr };
    std::atomic<int> intakeCount { 0 };
    juce::CriticalSection lock;
    // In arrival order; a replaced action leaves an empty entry (no action) behind.
    std::vector<Pending> pending;
    int replacedCount = 0;
    // Open addressing with linear probing; at most half full.
    std::vector<Slot> index;
    int indexUsed = 0;
    juce::uint32 generation = 1;
    // Empty storage swapped in at each drain, so adding does not allocate once warmed up.
    std::vector<Pending> spare;
    // True while the timer is stopped; the add that clears it wakes the timer.
    std::atomic<bool> asleep { true };
    // The queue is made on the message thread.
    const juce::Thread::ThreadID messageThread = juce::Thread::getCurrentThreadId();
    MessageThreadWake wake { [this] { startOnMessageThread(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreadSafeZephrinComponentManager)
};
