/*
 * Shows the current preset's name on a toolbar button and turns clicks into change messages. A
 * press first records whether the drop-down list is open, then runs the normal button handling;
 * the click that follows reads that record to decide whether to report. Painting picks one of two
 * image sets by isEdited and writes presetText over it.
 */
#include "interface/ToolbarPresetDisplay.h"

#include "interface/ToolbarArt.h"
#include "interface/ZephrinToolbarItemFactory.h"

#include "core/ZephrinObjects.h"
#include "presets/PresetManager.h"

ToolbarPresetDisplay::ToolbarPresetDisplay (ZephrinObjects* context)
    : MyBorderToolbarItem (TB_PRESET_DISPLAY, "Preset"),
      plainImages (this, {}),
      editedImages (this, {}),
      objects (context)
{
    ToolbarArt::loadStates (plainImages, "toolbar-preset-display", plainBounds);
    ToolbarArt::loadStates (editedImages, "toolbar-preset-display-edited", editedBounds);
    addListener (this);
}

ToolbarPresetDisplay::~ToolbarPresetDisplay()
{
    removeListener (this);
}

bool ToolbarPresetDisplay::isDropListShowing() const
{
    return objects != nullptr && objects->presetManager != nullptr && objects->presetManager->dropList.IsShowingDropList();
}

void ToolbarPresetDisplay::mouseDown (const juce::MouseEvent& e)
{
    // Taken before the base class handles the press, since buttonClicked comes later, when the
    // list may already have closed.
    listWasShowing = isDropListShowing();
    juce::Button::mouseDown (e);
}

bool ToolbarPresetDisplay::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize, int& maxSize)
{
    if (isVertical)
        return false;

    // Equal sizes fix the width to that of the plain drawing, so a change of isEdited does not
    // move the neighbouring items.
    preferredSize = minSize = maxSize = plainBounds.getWidth();
    return true;
}

void ToolbarPresetDisplay::paintButtonArea (juce::Graphics& g, int, int, bool isMouseOver, bool isMouseDown)
{
    auto& images = isEdited ? editedImages : plainImages;
    auto state = StateImage::normal;

    if (isMouseOver && ! isMouseDown)
        state = StateImage::hover;
    else if (isMouseDown)
        state = StateImage::pushed;

    images.Paint (g, state);

    g.setColour (isMouseDown ? juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::textColourId)
                             : juce::Colours::black);
    // Without a name the translated prompt appears in angle brackets; text wider than 204 pixels
    // ends in an ellipsis.
    const auto text = presetText.isNotEmpty() ? presetText : "<" + juce::translate ("Select Preset") + ">";
    g.drawText (text, juce::Rectangle<float> (20.0f, 9.0f, 204.0f, 20.0f), juce::Justification::centredLeft, true);
}

void ToolbarPresetDisplay::contentAreaChanged (const juce::Rectangle<int>&)
{
}

juce::String ToolbarPresetDisplay::getTooltip()
{
    return presetText;
}

void ToolbarPresetDisplay::buttonClicked (juce::Button*)
{
    // The press that closed the list must not open it again.
    if (! listWasShowing)
        sendChangeMessage();
}
