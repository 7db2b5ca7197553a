#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct ZephrinObjects;
class CategoryListBox;
class PresetManager;

/** The rows of the preset browser's category column: the preset manager's category names, the
    shown one highlighted, the hovered one shaded, each with its hit count while a search is on.
    A click shows the category, a context click opens its menu. Holds no data: every paint and
    click asks the manager afresh. Message thread only. */
class CategoryListBoxModel : public juce::ListBoxModel,
                             public juce::ChangeBroadcaster,
                             public juce::MouseListener
{
public:
    CategoryListBoxModel (ZephrinObjects* objects, CategoryListBox* list, PresetManager& manager);
    ~CategoryListBoxModel() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void deleteKeyPressed (int row) override;

    /** Shows the category of the row, as a click does. */
    void returnKeyPressed (int row) override;

    /** The name of a row; empty outside the list. */
    juce::String RowName (int row) const;

    ZephrinObjects* mZephrinObjects = nullptr;
    CategoryListBox* listBox = nullptr;

private:
    /** Shows the category; a change message follows when the manager took it. */
    void selectCategory (const juce::String& name);

    PresetManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CategoryListBoxModel)
};
