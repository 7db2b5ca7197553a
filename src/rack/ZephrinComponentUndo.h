#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>

struct ZephrinObjects;
class ZephrinComponent;

/** Undo record of one control value, found by its module's Uuid text and the control's name. */
class ZephrinComponentUndo : public juce::UndoableAction
{
public:
    ZephrinComponentUndo (ZephrinObjects* objects, ZephrinComponent* control, double oldValue, double newValue,
                          bool skipFirstPerform);

    /** The record of a point already moved: x as the values above, y beside them; the replay
        gives the control both. */
    ZephrinComponentUndo (ZephrinObjects* objects, ZephrinComponent* control, juce::Point<double> oldPoint,
                          juce::Point<double> newPoint);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override   { return 48; }

    ZephrinObjects* objects = nullptr;
    juce::String moduleUuid;
    juce::String controlName;
    double oldValue = 0.0;
    double newValue = 0.0;
    bool skipFirstPerform = false;
    std::optional<double> oldY, newY;

private:
    void apply (double value, std::optional<double> y);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephrinComponentUndo)
};
