#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

struct ZephrinObjects;
class Cabinet;

/** The rack's view of its save-cabinet dialog, which lives in a higher layer: the rack makes one
    through create on first use, keeps it, and opens it for a cabinet. */
class SaveCabinetWindow
{
public:
    virtual ~SaveCabinetWindow() = default;

    /** Opens the dialog for the cabinet, at topLeft over parent. */
    virtual void DoSaveWindow (Cabinet* cabinet, juce::Component* parent, juce::Point<int> topLeft) = 0;

    /** Makes the dialog for an instance; set by the layer that builds it, empty before. */
    static std::function<std::unique_ptr<SaveCabinetWindow> (ZephrinObjects*)> create;
};
