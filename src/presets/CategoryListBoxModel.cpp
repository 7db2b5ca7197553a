/*
 * Feeds the category column from the preset manager and passes clicks back to it. Painting
 * compares each row's name with the manager's current category, so a change made elsewhere shows
 * at the next repaint. A plain click and Return share one path, which tells listeners only if the
 * manager accepts the category.
 */
#include "presets/CategoryListBoxModel.h"

#include "presets/CategoryListBox.h"
#include "presets/PresetManager.h"
#include "ui/foundation/KeyPredicates.h"

CategoryListBoxModel::CategoryListBoxModel (ZephrinObjects* objects, CategoryListBox* list, PresetManager& owner)
    : mZephrinObjects (objects),
      listBox (list),
      manager (owner)
{
}

CategoryListBoxModel::~CategoryListBoxModel() = default;

int CategoryListBoxModel::getNumRows()
{
    return manager.categoryNames.size();
}

juce::String CategoryListBoxModel::RowName (int row) const
{
    // A list box can ask for rows past the end, so the index is checked here for all callers.
    return juce::isPositiveAndBelow (row, manager.categoryNames.size()) ? manager.categoryNames[row] : juce::String();
}

void CategoryListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    const auto name = RowName (row);
    const auto hovered = listBox != nullptr ? listBox->hoveredRow : -1;
    const auto textColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::textColourId);

    // The manager's category decides the highlight; the list box's own selection flag is ignored.
    if (name == manager.CurrentCategory (false))
    {
        g.fillAll (textColour);
        g.setColour (juce::Colours::black);
    }
    else
    {
        if (row == hovered)
            g.fillAll (juce::Colour (0xff7b7b7b));

        g.setColour (textColour);
    }

    auto label = name;

    // During a search a category with three hits reads like "Bass (3)".
    if (manager.searchString.isNotEmpty())
        label << " (" << manager.NumSearchResultsForCategory (name) << ")";

    g.drawText (label, 4, 0, juce::jmax (0, width - 8), juce::jmax (0, height), juce::Justification::centredLeft, true);
}

void CategoryListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    const auto name = RowName (row);

    if (KeyPredicates::isContextMenuRelease (e))
    {
        // The context menu acts on the clicked row's name and leaves the shown category unchanged.
        manager.ShowCategoryContextMenu (e.getMouseDownScreenPosition(), name);
        return;
    }

    selectCategory (name);
}

void CategoryListBoxModel::selectCategory (const juce::String& name)
{
    if (manager.SetCategory (name))
        sendChangeMessage();
}

void CategoryListBoxModel::deleteKeyPressed (int)
{
}

void CategoryListBoxModel::returnKeyPressed (int row)
{
    // A category row is no row of the preset list: Return shows the category, as a click.
    selectCategory (RowName (row));
}
