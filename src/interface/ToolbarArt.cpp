#include "interface/ToolbarArt.h"

#include "ui/foundation/StateImage.h"

#include "ToolbarData.h"

const void* ToolbarArt::find (const juce::String& title, int& size)
{
    size = 0;

    for (int i = 0; i < ToolbarData::namedResourceListSize; ++i)
    {
        const juce::String file (ToolbarData::originalFilenames[i]);

        if (file.upToLastOccurrenceOf (".", false, false) != title)
            continue;

        return ToolbarData::getNamedResource (ToolbarData::namedResourceList[i], size);
    }

    return nullptr;
}

bool ToolbarArt::loadState (StateImage& images, int state, const juce::String& title, juce::Rectangle<int>& bounds)
{
    int size = 0;
    const auto* data = find (title, size);
    auto& slot = images.mainSlots[state];
    images.ClearState (&slot);

    if (data == nullptr || size <= 0)
        return false;

    // Embedded bytes of our own: the state image decodes them through the SVG cache or the
    // image cache.
    images.LoadImageDataToState (data, size, (StateImage::ImageState) state);

    if (! slot.present)
        return false;

    bounds = images.mainBounds;
    return true;
}

void ToolbarArt::loadStates (StateImage& images, const juce::String& stem, juce::Rectangle<int>& bounds,
                             const juce::String& hoverSuffix, const juce::String& pushedSuffix)
{
    loadState (images, StateImage::normal, stem + "-normal", bounds);
    loadState (images, StateImage::hover, stem + hoverSuffix, bounds);
    loadState (images, StateImage::pushed, stem + pushedSuffix, bounds);
}
