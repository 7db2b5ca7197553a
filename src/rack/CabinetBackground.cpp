#include "rack/CabinetBackground.h"

#include "rack/Cabinet.h"
#include "rack/CaseSkinImages.h"
#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "ui/foundation/KeyPredicates.h"

CabinetBackground::CabinetBackground (Cabinet* owner)
    : image (CaseSkinImages::GetBackgroundImage ("Mahogany Wood", false)),
      selectedImage (CaseSkinImages::GetBackgroundImage ("Mahogany Wood", true)),
      cabinet (owner)
{
    setOpaque (true);
    setWantsKeyboardFocus (false);
}

void CabinetBackground::paint (juce::Graphics& g)
{
    const auto& picture = selected ? selectedImage : image;

    if (picture.isValid())
    {
        // Neighbouring cabinets show different parts of the texture.
        const int anchorX = cabinet != nullptr ? (int) ((cabinet->zephrinID * 250u) % (unsigned int) picture.getWidth()) : 0;
        g.setTiledImageFill (picture, anchorX, 0, 1.0f);
        g.fillAll();
    }

    if (cabinet != nullptr && cabinet->showDropRects)
    {
        for (auto& r : cabinet->dropRects)
        {
            const juce::Rectangle<int> shown (r.getX() + 1, r.getY(), juce::jmax (r.getWidth() - 2, 0), juce::jmax (r.getHeight(), 0));
            g.setColour (juce::Colour (0x50fee600));
            g.fillRect (shown);
            g.setColour (juce::Colours::black);
            g.drawRect (shown, 1);
        }
    }
}

void CabinetBackground::mouseUp (const juce::MouseEvent& e)
{
    if (cabinet == nullptr || ! KeyPredicates::isRightPress (e))
        return;

    if (auto* objects = cabinet->zephrinObjects; objects != nullptr && objects->cabinetMgr != nullptr
                                                  && objects->cabinetMgr->bCabinetMenusEnabled)
        cabinet->ShowContextMenu (e.mouseDownPosition.roundToInt());
}
