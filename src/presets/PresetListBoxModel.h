#pragma once

#include "ui/foundation/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;
class MultiColumnListBox;
class PresetManager;

/** The rows of the preset browser's preset list: the shown list of the preset manager, variations
    indented, favourites starred, the loaded row lit. A click or Return loads the row, a context
    click opens its menu. Message thread only. */
class PresetListBoxModel : public juce::ListBoxModel
{
public:
    PresetListBoxModel (ZephrinObjects* objects, PresetManager& manager);
    ~PresetListBoxModel() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void deleteKeyPressed (int row) override;
    void returnKeyPressed (int row) override;

    /** The context menu at a screen point for the row, or the load of the row. */
    void clickRow (int row, bool contextClick, juce::Point<int> screenPosition);

    ZephrinObjects* mZephrinObjects = nullptr;

    /** The list whose hovered item is painted; set by the panel. */
    MultiColumnListBox* presetList = nullptr;

    /** The row painted as selected; -1 for none. */
    int selectedRow = -1;

    StateImage lightStar;
    StateImage darkStar;

private:
    PresetManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListBoxModel)
};
