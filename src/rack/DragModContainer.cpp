/*
 * Sets itself non-opaque, so the rack behind the drag stays painted.
 */
#include "rack/DragModContainer.h"

DragModContainer::DragModContainer()
{
    setOpaque (false);
}

DragModContainer::~DragModContainer() = default;
