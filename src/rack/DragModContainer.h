#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Cabinet;
class Module;

/** Carries the modules of an in-rack module drag; the cabinet under it writes where each would land. */
class DragModContainer : public juce::Component
{
public:
    struct TDraggedModule
    {
        Cabinet* cabinet = nullptr;  // where the module came from
        Module* module = nullptr;
        juce::Rectangle<int> dropRect;
    };

    DragModContainer();
    ~DragModContainer() override;

    /** In drag order. */
    juce::Array<TDraggedModule> draggedModules;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragModContainer)
};
