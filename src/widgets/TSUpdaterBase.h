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

    /** A new action of the same class with the same target and data. */
    virtual TSUpdaterBase* Copy() const = 0;

    juce::WeakReference<ZephrinComponent> target;

private:
    JUCE_DECLARE_NON_COPYABLE (TSUpdaterBase)
};
