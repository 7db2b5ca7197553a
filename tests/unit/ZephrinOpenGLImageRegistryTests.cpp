/*
 * Checks the image registry's bookkeeping without an OpenGL renderer, by driving the create and
 * remove entry points and then inspecting the three lists. An image starts in toCreate; the
 * fixture moves it to live as a renderer would. Withdrawal then depends on the stage reached: a
 * queued entry is destroyed at once, while a live one moves to toDelete.
 */
#include "core/ZephrinObjects.h"
#include "ui/foundation/ZephrinOpenGLImageRegistry.h"

#include <gtest/gtest.h>

namespace
{
class OpenGLImageRegistryTest : public ::testing::Test
{
protected:
    OpenGLImageRegistryTest()  { context.glImageRegistry = &registry; }

    /** Does what a renderer does: moves every queued entry to the live list. */
    juce::Array<juce::WeakReference<ZephGLTexture>> makeQueuedLive()
    {
        // Held across copy, append and clear, so that an entry queued in between cannot be wiped
        // by the clear without reaching the live list.
        const juce::ScopedLock sl (registry.lock);
        auto moved = registry.toCreate;
        registry.live.addArray (moved);
        registry.toCreate.clear();
        return moved;
    }

    juce::Image a { juce::Image::ARGB, 4, 4, true }, b { juce::Image::ARGB, 4, 4, true };
    // Declared before context, so it is destroyed after the object that points to it.
    ZephrinOpenGLImageRegistry registry;
    ZephrinObjects context;
};
}

TEST_F (OpenGLImageRegistryTest, EntryPointsDoNothingWithoutARegistryContextOrImage)
{
    ZephrinObjects withoutRegistry;

    ZEPHGL_CREATE_IMG (&withoutRegistry, &a);
    ZEPHGL_CREATE_IMG (nullptr, &a);
    ZEPHGL_CREATE_IMG (&context, nullptr);
    ZEPHGL_REMOVE_IMG (&withoutRegistry, &a);
    ZEPHGL_REMOVE_IMG (nullptr, &a);
    ZEPHGL_REMOVE_IMG (&context, nullptr);

    EXPECT_TRUE (registry.toCreate.isEmpty());
    EXPECT_TRUE (registry.live.isEmpty());
    EXPECT_TRUE (registry.toDelete.isEmpty());
}

TEST_F (OpenGLImageRegistryTest, WithdrawingAQueuedImageDestroysItsEntry)
{
    ZEPHGL_CREATE_IMG (&context, &a);
    ZEPHGL_CREATE_IMG (&context, &b);
    ASSERT_EQ (registry.toCreate.size(), 2);
    // A weak reference reads null once its entry is destroyed, where a raw pointer would dangle.
    juce::WeakReference<ZephGLTexture> entryA = registry.toCreate[0];
    EXPECT_EQ (entryA->image, &a);
    // Queuing alone creates no GL texture, so the ID is still 0.
    EXPECT_EQ (entryA->texture.getTextureID(), 0u);

    ZEPHGL_REMOVE_IMG (&context, &a);

    EXPECT_EQ (entryA.get(), nullptr);
    ASSERT_EQ (registry.toCreate.size(), 1);
    EXPECT_EQ (registry.toCreate[0]->image, &b);
    EXPECT_TRUE (registry.live.isEmpty());
    EXPECT_TRUE (registry.toDelete.isEmpty());
}

TEST_F (OpenGLImageRegistryTest, WithdrawingALiveImageRetiresItsFirstEntry)
{
    ZEPHGL_CREATE_IMG (&context, &a);
    ZEPHGL_CREATE_IMG (&context, &b);
    const auto live = makeQueuedLive();

    ZEPHGL_REMOVE_IMG (&context, &b);

    ASSERT_EQ (registry.toDelete.size(), 1);
    // Queue order carries over to the live list: a is at index 0, b at index 1.
    EXPECT_EQ (registry.toDelete[0].get(), live[1].get());
    ASSERT_EQ (registry.live.size(), 1);
    EXPECT_EQ (registry.live[0]->image, &a);
}

TEST_F (OpenGLImageRegistryTest, WithdrawingAnUnknownImageOnlyDropsDeadLiveEntries)
{
    // Live entries belong to the renderer, which may already have destroyed some.
    auto kept = std::make_unique<ZephGLTexture> (&a);
    auto gone = std::make_unique<ZephGLTexture> (&b);
    registry.live.add (gone.get());
    registry.live.add (kept.get());
    // Leaves a dead reference at index 0, ahead of the valid one.
    gone.reset();
    ZEPHGL_CREATE_IMG (&context, &a);

    juce::Image never (juce::Image::ARGB, 1, 1, true);
    ZEPHGL_REMOVE_IMG (&context, &never);

    ASSERT_EQ (registry.live.size(), 1);
    EXPECT_EQ (registry.live[0].get(), kept.get());
    EXPECT_EQ (registry.toCreate.size(), 1);
    EXPECT_TRUE (registry.toDelete.isEmpty());
}
