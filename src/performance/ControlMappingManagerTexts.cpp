/*
 * Supplies the text of the table's cells and paints the learn mode overlay on a control. The same
 * cell text serves both for painting and as the sort key, so a change to it also changes the sort
 * order. The overlay tints the control, outlines the learn target and labels a control that is
 * already mapped.
 */
#include "performance/ControlMappingManager.h"

#include "widgets/ModulePanel.h"
#include "widgets/ZephrinComponent.h"

juce::String ControlMappingManager::getCellText (ZephrinMapping* mapping, int column)
{
    if (mapping == nullptr)
        return {};

    switch (column)
    {
        case nameColumn:
            if (auto* control = mapping->GetZephrinComponent())
                return control->displayName;

            return {};

        case typeColumn:   return mapping->GetTypeString();
        case valueColumn:  return mapping->GetDataDisplayString (false);
        default:           return {};
    }
}

// Insets the area by one pixel, then trims its longer side around the centre. A 100 x 40 control
// gives 98 x 38, and trimming 36 from both sides leaves 26 x 38, one over 25 because the halving
// rounds down. A 20 x 60 control gives 18 x 58 and ends as an 18 x 18 square.
juce::Rectangle<int> ControlMappingManager::LearnLabelBox (int width, int height)
{
    juce::Rectangle<int> box (1, 1, juce::jmax (0, width - 2), juce::jmax (0, height - 2));

    if (box.getHeight() > box.getWidth())
    {
        const int trim = (box.getHeight() - box.getWidth()) / 2;
        box = box.withTrimmedTop (trim).withTrimmedBottom (trim);
    }
    else if (box.getWidth() > 25)
    {
        const int trim = (box.getWidth() - 25) / 2;
        box = box.withTrimmedLeft (trim).withTrimmedRight (trim);
    }

    return box;
}

void ControlMappingManager::PaintLearnModeOnControl (juce::Graphics& g, ZephrinComponent* widget)
{
    auto* module = widget != nullptr ? widget->module.get() : nullptr;

    if (module == nullptr || widget->wrappedComponent == nullptr)
        return;

    // An ID of 0 means that no module is excluded.
    if (learnExcludedModule != 0 && learnExcludedModule == module->zephrinID)
        return;

    const bool target = learnTarget.moduleID == module->zephrinID && learnTarget.controlName == widget->name;
    const int width = widget->wrappedComponent->getWidth();
    const int height = widget->wrappedComponent->getHeight();
    const juce::Rectangle<int> area (0, 0, width, height);

    g.setColour (juce::Colour (target ? 0xff800080 : 0xff0000ff).withAlpha (0.3f));
    g.fillRect (area);

    if (target)
    {
        g.setColour (juce::Colour (0xffffffff));
        g.drawRect (area, 1);
    }


    // The list is read under the lock, the label painted from a copy without it.
    std::unique_ptr<ZephrinMapping> copy;

    {
        const juce::ScopedLock sl (*this);
        // With several mappings on one control, the label shows the first in list order, so
        // sorting the table can change it. Without a mapping the tint stays and no label is drawn.
        const int first = firstMappingOf (module->zephrinID, widget->name);

        if (first < 0)
            return;

        copy = std::make_unique<ZephrinMapping> (*this, mappingList.getUnchecked (first)->data);
    }

    const auto box = LearnLabelBox (width, height);
    g.setColour (juce::Colour (target ? 0xffffff00 : 0xffffffe0));
    g.fillRect (box);
    g.setColour (juce::Colour (0xff000000));
    g.drawRect (box, 1);
    g.drawFittedText (copy->GetDataDisplayString (true), box, juce::Justification::centred, 3);
}
