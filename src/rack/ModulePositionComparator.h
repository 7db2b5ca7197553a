#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Module;

/** Orders modules by the x of their target bounds (where a running slide ends); y is ignored. */
class ModulePositionComparator
{
public:
    static int compareElements (Module* first, Module* second);

    /** The end bounds of the module's running slide, or its bounds when it is not sliding. */
    static juce::Rectangle<int> targetBounds (Module* module);
};
