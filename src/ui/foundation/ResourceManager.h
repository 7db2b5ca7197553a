#pragma once

#include "ui/foundation/ZephResource.h"

/** The process-wide registry of resources by id, shared by every plug-in instance.

    The array's own reference counts as the first holder's: a resource that n holders use has
    a count of n, and it leaves the registry when the last of them unloads it. Every operation
    creates the registry when there is none. Message thread only; no lock. */
class ResourceManager
{
public:
    ResourceManager() = default;
    /** Clears rezMgrPtr, then drops the array's reference to every resource. */
    virtual ~ResourceManager();

    /** The resource with that id, or null; with takeReference set the count rises by one. */
    static ZephResource* FindResource (const juce::Uuid& id, bool takeReference);

    /** The resource for the id, read from the file at path when it is not loaded yet; null on
        failure. A non-null result carries one reference for the caller. Only the extensions
        .svg, .png, .jpg, .gif and .bmp are accepted. */
    static ZephResource* AddResource (juce::String path, juce::Uuid id);

    /** Drops one reference; the resource leaves the registry with its last one. */
    static void UnloadResource (const juce::Uuid& id);

    /** Places a resource built by the caller at its sorted position and takes the array's
        reference, which the caller then owns. */
    static void InsertResource (ZephResource* resource);

    /** Number of resources held; for inspection. */
    int getNumResources() const noexcept  { return resources.size(); }

    /** Deletes the registry, if any; the next operation creates a new one. Nothing else deletes it. */
    static void deleteInstance();

    static ResourceManager* rezMgrPtr;

private:
    static ResourceManager& get();

    /** Index of the first resource whose id is not below the given one. */
    int lowerBound (const juce::Uuid& id) const;
    /** Index of the first resource whose id is above the given one. */
    int upperBound (const juce::Uuid& id) const;

    /** Sorted by ascending id, compared byte by byte, unsigned. */
    juce::ReferenceCountedArray<ZephResource> resources;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResourceManager)
};
