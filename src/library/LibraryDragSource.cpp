/*
 * Builds the drag text for a catalog item and starts a JUCE drag with this component as its
 * source.
 */
#include "library/LibraryDragSource.h"

#include "core/ZephrinConstants.h"
#include "store/TCatItem.h"

LibraryDragSource::LibraryDragSource()
{
    // Clicks pass through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

LibraryDragSource::~LibraryDragSource() = default;

juce::String LibraryDragSource::DescriptionFor (const TCatItem& item)
{
    return (item.productType == "modules" ? LIBRARY_MODULE_DRAG_PREFIX : CABINET_DRAG_PREFIX) + item.productID;
}

bool LibraryDragSource::StartDrag (const TCatItem& item)
{
    if (! juce::File::isAbsolutePath (item.filePath) || ! juce::File (item.filePath).existsAsFile())
        return false;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    // A drag needs a mouse button or finger that is down now.
    if (container == nullptr || juce::Desktop::getInstance().getNumDraggingMouseSources() == 0)
        return false;

    container->startDragging (DescriptionFor (item), this);
    // startDragging returns nothing, so success is read back from the container.
    return container->isDragAndDropActive();
}
