#pragma once

#include "widgets/ZephrinComponent.h"

/** One deferred change of a widget, queued from any thread and applied on the message thread by
    the rack's ThreadSafeZephrinComponentManager. The queue keeps one action per widget and kind. */
class TSUpdaterBase
{
public:
    explicit TSUpdaterBase (ZephrinComponent* targetWidget) : target (targetWidget) {}
    virtual ~TSUpdaterBase() = default;

    /** The kind; a later action of the same kind for the same widget replaces a pending one. */
    virtual int Type() const = 0;

    /** Applies the change; message thread. Nothing when the widget is gone. Never calls Java. */
    virtual bool DoAction() = 0;

    /** Takes in what a pending action of the same kind and widget still had to do, before it
        replaces that one; under the queue's lock, so it must be quick. Most kinds just replace. */
    virtual void MergeEarlier (const TSUpdaterBase& /*earlier*/) {}

    /** A new action of the same class with the same target and data. */
    virtual TSUpdaterBase* Copy() const = 0;

    juce::WeakReference<ZephrinComponent> target;

private:
    friend class ThreadSafeZephrinComponentManager;

    // The queue's intake links its actions through these; set only by the queue.
    TSUpdaterBase* nextQueued = nullptr;
    const ZephrinComponent* queuedTarget = nullptr;

    JUCE_DECLARE_NON_COPYABLE (TSUpdaterBase)
};
