#include "widgets/ThreadSafeZephrinComponentManager.h"

#include "widgets/TSUpdaterBase.h"
#include "widgets/WidgetNativeFrame.h"

namespace
{
constexpr size_t initialCapacity = 1024;
}

ThreadSafeZephrinComponentManager::ThreadSafeZephrinComponentManager()
{
    pending.reserve (initialCapacity);
    spare.reserve (initialCapacity);
    startTimer (periodMs);
}

ThreadSafeZephrinComponentManager::~ThreadSafeZephrinComponentManager()
{
    stopTimer();
    const juce::ScopedLock sl (lock);
    deleteAll (pending);
}

void ThreadSafeZephrinComponentManager::deleteAll (std::vector<Pending>& list)
{
    for (auto i = list.size(); i > 0; --i)
        delete list[i - 1].action;

    list.clear();
}

void ThreadSafeZephrinComponentManager::AddThreadSafeAction (TSUpdaterBase* action)
{
    if (action == nullptr)
        return;

    const Pending entry { action->target.get(), action->Type(), action };
    TSUpdaterBase* replaced = nullptr;

    {
        const juce::ScopedLock sl (lock);

        for (auto it = pending.begin(); it != pending.end(); ++it)
        {
            if (it->target == entry.target && it->type == entry.type)
            {
                action->MergeEarlier (*it->action);
                replaced = it->action;
                pending.erase (it);
                break;
            }
        }

        pending.push_back (entry);
    }

    delete replaced;
}

void ThreadSafeZephrinComponentManager::timerCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::vector<Pending> batch;

    {
        const juce::ScopedLock sl (lock);

        if (pending.empty())
            return;

        batch.swap (pending);
        pending.swap (spare);
    }

    // Actions queued while these run wait for the next drain. A shutting-down instance takes none.
    for (auto& entry : batch)
    {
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

    {
        const juce::ScopedLock sl (lock);
        dropped.swap (pending);
    }

    deleteAll (dropped);
}

int ThreadSafeZephrinComponentManager::NumPending() const
{
    const juce::ScopedLock sl (lock);
    return (int) pending.size();
}
