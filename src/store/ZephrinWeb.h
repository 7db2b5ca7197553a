#pragma once

#include "store/Catalog.h"

#include <juce_events/juce_events.h>

#include <memory>

/** The process-wide store client; it owns the catalog and broadcasts what it has done. */
class ZephrinWeb : public juce::ActionBroadcaster
{
public:
    ZephrinWeb();
    ~ZephrinWeb() override;

    /** The singleton, created on first use. */
    static ZephrinWeb* getInstance();

    /** Deletes the singleton; the last user of the process calls it. */
    static void deleteInstance();

    static ZephrinWeb* mInstance;

    /** The number of interfaces that use the client. */
    static int refCount;

    std::unique_ptr<Catalog> catalog;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinWeb)
};
