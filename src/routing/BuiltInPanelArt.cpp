/*
 * Fetches the encoded skin image when built, leaves decoding to the first paint and then draws
 * texture and skin in that order.
 */
#include "routing/BuiltInPanelArt.h"

#include "rack/Module.h"
#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/ZephResource.h"

BuiltInPanelArt::BuiltInPanelArt (Module& panel, const void* data, int size)
    : textureData (data),
      textureSize (size)
{
    const auto id = panel.GetRezID ("panel", "image");

    if (id.isNull())
        return;

    if (auto* resource = ResourceManager::FindResource (id, false))
        skinData = resource->data;
}

void BuiltInPanelArt::decode()
{
    if (decoded)
        return;

    // Set before the work, so images that fail to decode are not tried again on every paint; paint
    // skips a layer that has no image.
    decoded = true;
    texture = juce::ImageCache::getFromMemory (textureData, textureSize);

    if (! skinData.isEmpty())
        skinImage.LoadImageDataToState (skinData.getData(), (int) skinData.getSize(), StateImage::normal);

    skinData.reset();
}

void BuiltInPanelArt::paint (juce::Graphics& g, juce::Rectangle<int> area)
{
    decode();

    if (texture.isValid())
    {
        g.setOpacity (1.0f);
        g.setTiledImageFill (texture, 0, 0, 1.0f);
        g.fillRect (area);
    }

    if (skinImage.hasMain)
    {
        // The target has exactly the image's own size, so fitting does not stretch it to the area.
        juce::Rectangle<int> own (0, 0, skinImage.mainBounds.getWidth(), skinImage.mainBounds.getHeight());
        skinImage.scaleToFit = true;
        skinImage.Paint (g, StateImage::normal, false, 0.0f, &own);
    }
}
