#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct TCatItem;

/** Starts drags of catalog products from the plug-in window as the library browser's views do:
    "library-module " and the product id for modules, "cabinet " and the id for other products. */
class LibraryDragSource : public juce::Component
{
public:
    LibraryDragSource();
    ~LibraryDragSource() override;

    /** The drag description of a product. */
    static juce::String DescriptionFor (const TCatItem& item);

    /** Starts the drag from within a mouse press or drag; false when the product's file does not
        exist or no window can carry the drag. */
    bool StartDrag (const TCatItem& item);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryDragSource)
};
