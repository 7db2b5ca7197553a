/*
 * Makes a non-opaque component, so JUCE still paints what lies behind.
 */
#include "rack/DragCabinetContainer.h"

DragCabinetContainer::DragCabinetContainer()
{
    setOpaque (false);
}

DragCabinetContainer::~DragCabinetContainer() = default;
