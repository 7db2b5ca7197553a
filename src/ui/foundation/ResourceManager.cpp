/*
 * Keeps image files loaded once per id in an array sorted by id, so that lookups are binary
 * searches. AddResource returns a resource already held under the id with one more reference, or
 * reads the file and inserts it; UnloadResource gives one reference back. They reach the array
 * through get, which creates the registry on first use and again after deleteInstance.
 */
#include "ui/foundation/ResourceManager.h"

#include <iostream>

ResourceManager* ResourceManager::rezMgrPtr = nullptr;

namespace
{
bool isAcceptedExtension (const juce::String& path)
{
    // Cut to the file name first, so a dot in a folder name does not count: /skins.v2/knob has no
    // extension and is refused.
    const auto fileName = path.fromLastOccurrenceOf ("/", false, false);
    const auto dot = fileName.lastIndexOfChar ('.');

    if (dot < 0)
        return false;

    const auto extension = fileName.substring (dot).toLowerCase();
    return extension == ".svg" || extension == ".png" || extension == ".jpg"
        || extension == ".gif" || extension == ".bmp";
}

/** Reads the whole file; false unless every byte arrived. */
bool readWholeFile (const juce::String& path, juce::MemoryBlock& data)
{
    // A relative path would be resolved against the host's working folder, which names nothing.
    if (! juce::File::isAbsolutePath (path))
        return false;

    juce::FileInputStream stream ((juce::File (path)));

    if (! stream.openedOk())
        return false;

    const auto size = stream.getTotalLength() - stream.getPosition();

    // An empty file counts as a failure, and read returns an int, which could not report a larger
    // size.
    if (size <= 0 || size > std::numeric_limits<int>::max())
        return false;

    data.setSize ((size_t) size);

    if (stream.read (data.getData(), (size_t) size) == (int) size)
        return true;

    data.reset();
    return false;
}
}

ResourceManager::~ResourceManager()
{
    // Only the current registry clears the pointer; another instance must leave it alone.
    if (rezMgrPtr == this)
        rezMgrPtr = nullptr;

    resources.clear();
}

ResourceManager& ResourceManager::get()
{
    if (rezMgrPtr == nullptr)
        rezMgrPtr = new ResourceManager();

    return *rezMgrPtr;
}

void ResourceManager::deleteInstance()
{
    delete rezMgrPtr;
    rezMgrPtr = nullptr;
}

// Among ids 1, 2, 2, 4 a search for 2 gives index 1 here and 3 in upperBound.
int ResourceManager::lowerBound (const juce::Uuid& id) const
{
    int low = 0, high = resources.size();

    while (low < high)
    {
        const int mid = (low + high) / 2;

        if (resources.getObjectPointerUnchecked (mid)->id < id)
            low = mid + 1;
        else
            high = mid;
    }

    return low;
}

int ResourceManager::upperBound (const juce::Uuid& id) const
{
    int low = 0, high = resources.size();

    while (low < high)
    {
        const int mid = (low + high) / 2;

        if (id < resources.getObjectPointerUnchecked (mid)->id)
            high = mid;
        else
            low = mid + 1;
    }

    return low;
}

ZephResource* ResourceManager::FindResource (const juce::Uuid& id, bool takeReference)
{
    auto& registry = get();
    const int index = registry.lowerBound (id);
    // The index may equal the array size, for which getObjectPointer gives null.
    auto* resource = registry.resources.getObjectPointer (index);

    if (resource == nullptr || resource->id != id)
        return nullptr;

    if (takeReference)
        resource->incReferenceCount();

    return resource;
}

ZephResource* ResourceManager::AddResource (juce::String path, juce::Uuid id)
{
    if (! isAcceptedExtension (path))
        return nullptr;

    if (auto* loaded = FindResource (id, true))
        return loaded;

    // Holds the new resource until the array has it: the count is 1 here, 2 after insertion and 1
    // again on return, while a failed load deletes the object.
    juce::ReferenceCountedObjectPtr<ZephResource> resource (new ZephResource());

    if (readWholeFile (path, resource->data))
    {
        resource->id = id;
        resource->sourcePath = path;
        resource->type = ZephResource::typeFileData;
    }

    if (resource->type == ZephResource::typeNotLoaded)
    {
        std::cerr << "Error: Resource NOT found (so not adding it): " << path << std::endl;
        return nullptr;
    }

    InsertResource (resource.get());
    return resource.get();
}

void ResourceManager::UnloadResource (const juce::Uuid& id)
{
    auto& registry = get();
    const int index = registry.lowerBound (id);
    auto* resource = registry.resources.getObjectPointer (index);

    if (resource == nullptr || resource->id != id)
        return;

    // The last reference is the array's own, so remove must drop it; decrementing by hand would
    // delete the object while the array still points to it.
    if (resource->getReferenceCount() <= 1)
    {
        // The array also shrinks its storage once less than half of it is in use.
        registry.resources.remove (index);
    }
    else
    {
        resource->decReferenceCount();
    }
}

void ResourceManager::InsertResource (ZephResource* resource)
{
    if (resource == nullptr)
        return;

    auto& registry = get();
    // A duplicate id goes after those present, so FindResource keeps returning the earliest.
    registry.resources.insert (registry.upperBound (resource->id), resource);
}
