#pragma once

#include "ui/foundation/ZephGLTexture.h"

struct ZephrinObjects;

/** The per-instance list of pictures that an OpenGL renderer would keep textures for.

    The entry points only queue and retire entries under the lock; a renderer takes the same
    lock on its own thread to move queued entries to the live list and empty the to-delete
    list. The registry owns every entry it creates, so none outlives it. */
class ZephrinOpenGLImageRegistry
{
public:
    ZephrinOpenGLImageRegistry() = default;
    virtual ~ZephrinOpenGLImageRegistry() = default;

    /** Queues an entry for the image. */
    void CreateImage (juce::Image* image);
    /** Retires the image's live entry and destroys its queued ones. */
    void RemoveImage (juce::Image* image);

    juce::CriticalSection lock;
    juce::Array<juce::WeakReference<ZephGLTexture>> live;
    juce::Array<juce::WeakReference<ZephGLTexture>> toCreate;
    juce::Array<juce::WeakReference<ZephGLTexture>> toDelete;

private:
    void DestroyEntry (ZephGLTexture* entry);

    juce::OwnedArray<ZephGLTexture> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinOpenGLImageRegistry)
};

/** Announces a picture to the instance's registry; nothing when any argument or the
    registry is missing. Message thread. */
void ZEPHGL_CREATE_IMG (ZephrinObjects* context, juce::Image* image);

/** Withdraws a picture from the instance's registry, before its juce::Image is destroyed;
    nothing when any argument or the registry is missing. Message thread. */
void ZEPHGL_REMOVE_IMG (ZephrinObjects* context, juce::Image* image);
