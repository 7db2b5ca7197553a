/*
 * Keeps each picture's texture entry in step with the picture: announcing an image creates an
 * entry owned by `entries` and queues it, and withdrawing the image retires or destroys that
 * entry. The two free functions are the way in through an instance and check their pointers first.
 * The `live`, `toCreate` and `toDelete` lists hold only weak references, so destroying an entry in
 * `entries` empties them.
 */
#include "ui/foundation/ZephrinOpenGLImageRegistry.h"

#include "core/ZephrinObjects.h"

void ZephrinOpenGLImageRegistry::CreateImage (juce::Image* image)
{
    const juce::ScopedLock sl (lock);
    toCreate.add (entries.add (std::make_unique<ZephGLTexture> (image)));
}

void ZephrinOpenGLImageRegistry::RemoveImage (juce::Image* image)
{
    const juce::ScopedLock sl (lock);

    // The index advances only past entries that stay, because a removal moves the next one into
    // place.
    for (int i = 0; i < live.size();)
    {
        auto* entry = live.getReference (i).get();

        if (entry == nullptr)
        {
            live.remove (i);
            continue;
        }

        if (entry->image == image)
        {
            if (entry->texture.getTextureID() != 0)
                juce::gl::glBindTexture (juce::gl::GL_TEXTURE_2D, 0);

            // A live entry is only handed over here, and `entries` goes on owning it.
            toDelete.add (entry);
            live.remove (i);
            break;
        }

        ++i;
    }

    // Counting down keeps the remaining indices valid while matches are removed.
    for (int i = toCreate.size(); --i >= 0;)
    {
        auto* entry = toCreate.getReference (i).get();

        if (entry != nullptr && entry->image == image)
        {
            toCreate.remove (i);
            DestroyEntry (entry);
        }
    }
}

void ZephrinOpenGLImageRegistry::DestroyEntry (ZephGLTexture* entry)
{
    // RemoveImage already holds this lock, which works because a JUCE CriticalSection is
    // re-entrant.
    const juce::ScopedLock sl (lock);
    entries.removeObject (entry);
}

void ZEPHGL_CREATE_IMG (ZephrinObjects* context, juce::Image* image)
{
    if (context != nullptr && image != nullptr && context->glImageRegistry != nullptr)
        context->glImageRegistry->CreateImage (image);
}

void ZEPHGL_REMOVE_IMG (ZephrinObjects* context, juce::Image* image)
{
    if (context != nullptr && image != nullptr && context->glImageRegistry != nullptr)
        context->glImageRegistry->RemoveImage (image);
}
