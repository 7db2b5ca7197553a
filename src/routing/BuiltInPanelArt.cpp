#include "routing/BuiltInPanelArt.h"

#include "rack/Module.h"
#include "ui/foundation/ResourceManager.h"
#include "ui/foundation/ZephResource.h"

BuiltInPanelArt::BuiltInPanelArt (Module& panel, const void* textureData, int textureSize)
    : texture (juce::ImageCache::getFromMemory (textureData, textureSize))
{
    const auto id = panel.GetRezID ("panel", "image");

    if (id.isNull())
        return;

    if (auto* resource = ResourceManager::FindResource (id, false))
        skinImage.LoadImageDataToState (resource->data.getData(), (int) resource->data.getSize(), StateImage::normal);
}

void BuiltInPanelArt::paint (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (texture.isValid())
    {
        g.setOpacity (1.0f);
        g.setTiledImageFill (texture, 0, 0, 1.0f);
        g.fillRect (area);
    }

    if (skinImage.hasMain)
    {
        juce::Rectangle<int> own (0, 0, skinImage.mainBounds.getWidth(), skinImage.mainBounds.getHeight());
        skinImage.scaleToFit = true;
        skinImage.Paint (g, StateImage::normal, false, 0.0f, &own);
    }
}
