#include "widgets/ThreadSafeZephrinComponentManager.h"

#include "widgets/TSUpdaterBase.h"
#include "widgets/WidgetNativeFrame.h"

#include <utility>


namespace
{
constexpr size_t initialCapacity = 1024;
// Small, so that a rack starts quickly; it doubles (on the message thread, where actions fold
// in) as a busy rack needs.
constexpr size_t initialIndexSize = 512;

size_t hashOf (const ZephrinComponent* target, int type) noexcept
{
    auto h = (juce::uint64) reinterpret_cast<juce::pointer_sized_uint> (target) ^ ((juce::uint64) (juce::uint32) type << 56);
    h *= 0x9e3779b97f4a7c15ull;
    return (size_t) (h ^ (h >> 29));
}
}

ThreadSafeZephrinComponentManager::ThreadSafeZephrinComponentManager()
{
    pending.reserve (initialCapacity);
    spare.reserve (initialCapacity);
    index.resize (initialIndexSize);
}

ThreadSafeZephrinComponentManager::~ThreadSafeZephrinComponentManager()
{
    stopTimer();
    const juce::ScopedLock sl (lock);
    deleteLinked (takeIntake());
    deleteAll (pending);
}

void ThreadSafeZephrinComponentManager::deleteAll (std::vector<Pending>& list)
{
    for (auto i = list.size(); i > 0; --i)
        delete list[i - 1].action;

    list.clear();
}

void ThreadSafeZephrinComponentManager::deleteLinked (TSUpdaterBase* first)
{
    while (first != nullptr)
        delete std::exchange (first, first->nextQueued);
}

ThreadSafeZephrinComponentManager::Slot& ThreadSafeZephrinComponentManager::slotFor (const ZephrinComponent* target, int type)
{
    const size_t mask = index.size() - 1;

    for (size_t i = hashOf (target, type) & mask;; i = (i + 1) & mask)
    {
        auto& slot = index[i];

        if (slot.generation != generation || (slot.target == target && slot.type == type))
            return slot;
    }
}

void ThreadSafeZephrinComponentManager::growIndex()
{
    std::vector<Slot> old (index.size() * 2);
    old.swap (index);

    for (auto& slot : old)
        if (slot.generation == generation)
            slotFor (slot.target, slot.type) = slot;
}

void ThreadSafeZephrinComponentManager::forgetPending()
{
    replacedCount = 0;
    indexUsed = 0;

    // Frees every slot at once; only a wrap of the counter needs a pass over them.
    if (++generation == 0)
    {
        std::fill (index.begin(), index.end(), Slot {});
        generation = 1;
    }
}

void ThreadSafeZephrinComponentManager::dropReplaced()
{
    // Keeps the order of the rest; the index learns their new places.
    size_t kept = 0;

    for (auto& entry : pending)
    {
        if (entry.action == nullptr)
            continue;

        slotFor (entry.target, entry.type).position = kept;
        pending[kept++] = entry;
    }

    pending.resize (kept);
    replacedCount = 0;
}

void ThreadSafeZephrinComponentManager::AddThreadSafeAction (TSUpdaterBase* action)
{
    if (action == nullptr)
        return;

    // The target as it is now: it keys the action even if the widget goes before the fold.
    action->queuedTarget = action->target.get();
    action->nextQueued = intake.load (std::memory_order_relaxed);

    while (! intake.compare_exchange_weak (action->nextQueued, action, std::memory_order_release, std::memory_order_relaxed))
    {
    }

    // Pairs with the drain's fence: either it sees this action or this add sees it asleep.
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (asleep.load() && asleep.exchange (false))
        wakeUp();

    if (intakeCount.fetch_add (1, std::memory_order_relaxed) + 1 >= foldWithoutDrain && lock.tryEnter())
    {
        auto* replaced = takeIntake();
        lock.exit();
        deleteLinked (replaced);
    }
}

void ThreadSafeZephrinComponentManager::wakeUp()
{
    // Compared without asking the message manager, which locks to answer.
    if (juce::Thread::getCurrentThreadId() == messageThread)
    {
        startOnMessageThread();
        return;
    }

    // No lock and no allocation, whatever thread adds.
    wake.Signal();
}

void ThreadSafeZephrinComponentManager::startOnMessageThread()
{
    if (! isTimerRunning())
        startTimer (periodMs);
}

TSUpdaterBase* ThreadSafeZephrinComponentManager::takeIntake()
{
    // Newest first; reversed, the actions fold in in the order they came.
    auto* newestFirst = intake.exchange (nullptr, std::memory_order_acquire);
    TSUpdaterBase* oldestFirst = nullptr;
    int taken = 0;

    while (newestFirst != nullptr)
    {
        auto* next = newestFirst->nextQueued;
        newestFirst->nextQueued = oldestFirst;
        oldestFirst = newestFirst;
        newestFirst = next;
        ++taken;
    }

    intakeCount.fetch_sub (taken, std::memory_order_relaxed);

    TSUpdaterBase* replaced = nullptr;

    while (oldestFirst != nullptr)
    {
        auto* action = std::exchange (oldestFirst, oldestFirst->nextQueued);
        action->nextQueued = nullptr;

        if (auto* dropped = fold (action))
        {
            dropped->nextQueued = replaced;
            replaced = dropped;
        }
    }

    return replaced;
}

TSUpdaterBase* ThreadSafeZephrinComponentManager::fold (TSUpdaterBase* action)
{
    const Pending entry { action->queuedTarget, action->Type(), action };
    TSUpdaterBase* replaced = nullptr;
    auto* slot = &slotFor (entry.target, entry.type);

    if (slot->generation == generation)
    {
        auto& previous = pending[slot->position];
        action->MergeEarlier (*previous.action);
        replaced = previous.action;
        previous.action = nullptr;
        ++replacedCount;
    }
    else
    {
        if (2 * (size_t) (indexUsed + 1) > index.size())
        {
            growIndex();
            slot = &slotFor (entry.target, entry.type);
        }

        *slot = { entry.target, entry.type, generation, 0 };
        ++indexUsed;
    }

    // The list only grows by replaced entries until they outnumber the pending ones.
    if (pending.size() == pending.capacity() && 2 * (size_t) replacedCount >= pending.size())
    {
        dropReplaced();
        slot = &slotFor (entry.target, entry.type);
    }

    slot->position = pending.size();
    pending.push_back (entry);
    return replaced;
}

void ThreadSafeZephrinComponentManager::timerCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::vector<Pending> batch;
    TSUpdaterBase* replaced = nullptr;

    {
        const juce::ScopedLock sl (lock);
        replaced = takeIntake();

        if (! pending.empty())
        {
            batch.swap (pending);
            pending.swap (spare);
            forgetPending();
        }
    }

    deleteLinked (replaced);

    if (batch.empty())
    {
        // Nothing to do: the timer sleeps until the next add, unless one came meanwhile.
        stopTimer();
        asleep.store (true);
        std::atomic_thread_fence (std::memory_order_seq_cst);

        if (intake.load() != nullptr && asleep.exchange (false))
            startTimer (periodMs);

        return;
    }

    // Actions queued while these run wait for the next drain. A shutting-down instance takes none.
    for (auto& entry : batch)
    {
        if (entry.action == nullptr)
            continue;

        auto* widget = entry.action->target.get();

        if (widget == nullptr || ! WidgetNativeFrame::exitFlagSet (widget->GetExitThread()))
            entry.action->DoAction();
    }

    deleteAll (batch);

    {
        const juce::ScopedLock sl (lock);

        if (spare.capacity() < batch.capacity())
            spare.swap (batch);
    }

    startTimer (periodMs);
}

void ThreadSafeZephrinComponentManager::Clear()
{
    std::vector<Pending> dropped;
    TSUpdaterBase* replaced = nullptr;

    {
        const juce::ScopedLock sl (lock);
        replaced = takeIntake();
        dropped.swap (pending);
        forgetPending();
    }

    deleteLinked (replaced);
    deleteAll (dropped);
}

int ThreadSafeZephrinComponentManager::NumPending()
{
    TSUpdaterBase* replaced = nullptr;
    int count = 0;

    {
        const juce::ScopedLock sl (lock);
        replaced = takeIntake();
        count = (int) pending.size() - replacedCount;
    }

    deleteLinked (replaced);
    return count;
}
