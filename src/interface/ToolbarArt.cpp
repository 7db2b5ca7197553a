#include "interface/ToolbarArt.h"

#include <map>

#include "ui/foundation/StateImage.h"

#include "ToolbarData.h"

const void* ToolbarArt::find (const juce::String& title, int& size)
{
    // Every instance's toolbar looks up dozens of titles: the titles are indexed once per process.
    static const std::map<juce::String, int> index = []
    {
        std::map<juce::String, int> titles;

        for (int i = 0; i < ToolbarData::namedResourceListSize; ++i)
            titles.emplace (juce::String (ToolbarData::originalFilenames[i]).upToLastOccurrenceOf (".", false, false), i);

        return titles;
    }();

    size = 0;
    const auto found = index.find (title);

    if (found == index.end())
        return nullptr;

    return ToolbarData::getNamedResource (ToolbarData::namedResourceList[found->second], size);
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
