/*
 * Checks the text a catalog product is dragged under and the conditions that keep a drag from
 * starting. The second test gives the source a real drag container, then removes the obstacles in
 * turn until only the pressed mouse button is lacking.
 */
#include "library/LibraryDragSource.h"
#include "store/TCatItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// The plug-in window's drag source describes products as the library browser does.

namespace
{
TEST (LibraryDragSource, DescribesModulesAndOtherProductsByTheirIDs)
{
    struct Case
    {
        const char* type;
        const char* expected;
    };

    for (const auto& c : { Case { "modules", "library-module 1234" }, Case { "cabinets", "cabinet 1234" }, Case { "presets", "cabinet 1234" } })
    {
        TCatItem item;
        item.productID = "1234";
        item.productType = c.type;
        EXPECT_EQ (LibraryDragSource::DescriptionFor (item), c.expected) << c.type;
    }
}

TEST (LibraryDragSource, StartsNothingWithoutTheFileOrAPressedButton)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    struct Window : juce::Component, juce::DragAndDropContainer
    {
    } window;

    LibraryDragSource source;
    window.addAndMakeVisible (source);

    // createTempFile only picks an unused name, so the third path below is absolute but names no
    // file until create() makes one.
    const auto file = juce::File::createTempFile (".module");
    TCatItem item;
    item.productID = "7";
    item.productType = "modules";

    for (const auto& path : { juce::String(), juce::String ("relative/path.module"), file.getFullPathName() })
    {
        item.filePath = path;
        EXPECT_FALSE (source.StartDrag (item)) << path;
    }

    file.create();
    EXPECT_FALSE (source.StartDrag (item)) << "no button is down";
    // A false return must also leave the container without a drag under way.
    EXPECT_FALSE (window.isDragAndDropActive());
    file.deleteFile();
}
} // namespace
