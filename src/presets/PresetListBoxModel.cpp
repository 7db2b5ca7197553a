/*
 * Supplies the preset list with its rows and turns clicks and Return into loads by the preset
 * manager. Each paint asks the manager for the row's record again, so no preset data is kept here
 * that could grow stale. The state that matters is selectedRow, set here on a click or Return and
 * from outside by the drop list.
 */
#include "presets/PresetListBoxModel.h"

#include "LookAndFeelData.h"
#include "presets/PresetManager.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/MultiColumnListBox.h"

PresetListBoxModel::PresetListBoxModel (ZephrinObjects* objects, PresetManager& owner)
    : mZephrinObjects (objects),
      manager (owner)
{
    lightStar.LoadImageDataToState (LookAndFeelData::presetstarlight_svg, LookAndFeelData::presetstarlight_svgSize, StateImage::normal);
    darkStar.LoadImageDataToState (LookAndFeelData::presetstardark_svg, LookAndFeelData::presetstardark_svgSize, StateImage::normal);
}

PresetListBoxModel::~PresetListBoxModel() = default;

int PresetListBoxModel::getNumRows()
{
    return manager.NumPresetsInCurrentCategory();
}

// The list's own selected flag is ignored; selectedRow decides which row is lit.
void PresetListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    TPresetStruct record;
    manager.GetPresetInfo (row, record);

    // A record that names a main preset is a variation of it.
    const bool variation = record.mainPresetID.isNotEmpty();
    auto text = record.displayName;

    if (! variation && record.bIsEditedFactoryPreset)
        text << "*";

    auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto textColour = laf.findColour (juce::ListBox::textColourId);
    const bool selected = row == selectedRow;
    const bool hovered = presetList != nullptr && row == presetList->hoveredItem;

    // The order sets the precedence: selected, then hovered, then variation, then the plain
    // background.
    if (selected)
        g.fillAll (textColour);
    else if (hovered)
        g.fillAll (juce::Colour (0xff7b7b7b));
    else if (variation)
    {
        g.setColour (juce::Colour (0xff414141));
        g.fillRect (1, 1, juce::jmax (0, width - 2), juce::jmax (0, height - 2));
    }
    else
        g.fillAll (laf.findColour (juce::ListBox::backgroundColourId));

    const int indent = variation ? 10 : 0;
    const int usable = juce::jmax (0, width - indent);
    // A variation is looked up by its main preset's ID and its own name, a preset by its ID alone.
    const bool favourite = variation ? PresetManager::IsFavorite (record.mainPresetID, record.displayName)
                                     : PresetManager::IsFavorite (record.presetID, {});

    if (favourite)
    {
        // At a height of 22 the 9 pixel star starts at y 6.
        juce::Rectangle<int> area (2, juce::jmax ((int) (height * 0.5 - 4), 0) - 1, 9, 9);
        (selected || hovered ? darkStar : lightStar).Paint (g, StateImage::normal, false, 0.0f, &area);
    }

    g.setColour (selected ? juce::Colours::black : textColour);
    const int gap = juce::jmin (usable, 10);
    // A variation in a column of 225 has 215 usable, so its text starts at x 24 and is 197 wide.
    g.drawText (text, indent + gap + 4, 0, juce::jmax (usable - gap - 8, 0), height, juce::Justification::centredLeft, true);
}

void PresetListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    const bool contextClick = KeyPredicates::isContextMenuRelease (e);
    clickRow (row, contextClick, e.getMouseDownScreenPosition());
}

void PresetListBoxModel::clickRow (int row, bool contextClick, juce::Point<int> screenPosition)
{
    if (contextClick)
    {
        TPresetStruct record;
        manager.GetPresetInfo (row, record);
        manager.ShowPresetContextMenu (screenPosition, record);
        return;
    }

    // Lit before the load is known to succeed; cancelling the manager's save question puts the
    // light back. A context click leaves it where it was.
    selectedRow = row;
    manager.LoadPreset (row);
}

void PresetListBoxModel::deleteKeyPressed (int)
{
}

void PresetListBoxModel::returnKeyPressed (int row)
{
    selectedRow = row;
    manager.LoadPreset (row);
}
