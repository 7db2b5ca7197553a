/*
 * Checks a module panel apart from its painting: initial values, duplication, its list of widgets,
 * the cabinet it reports, file drags and the loading of module files. Widget is a small component
 * that counts the calls of Destroy, which a panel makes on its listed widgets when it goes. Panels
 * hold plain pointers to widgets that live on the test's stack. A widget that dies before its
 * panel must therefore be removed from it first, and several tests end with such calls.
 */
#include "RackFixture.h"

namespace
{
using ModulePanel = RackTest;

// The wrapped component is built before the mix-in, which writes its id into it.
struct WrappedComponent
{
    juce::Component component;
};

struct Widget : public WrappedComponent, public ZephrinComponent
{
    Widget (ZephrinObjects* objects, juce::String internalName, juce::String shownName)
        : ZephrinComponent (objects, &component)
    {
        // GetZephrinComponentByName searches this name, and GetZephrinComponentByDisplayName the
        // one below.
        name = internalName;
        displayName = shownName;
    }

    // Only counts and deletes nothing, because the widgets here are local variables.
    void Destroy() override  { ++destroyed; }

    int destroyed = 0;
};

TEST_F (ModulePanel, ANewPanelHasTheInitialValues)
{
    JavaModule module (&objects);

    EXPECT_EQ (module.getBounds(), juce::Rectangle<int> (0, 0, 200, 360));
    EXPECT_TRUE (module.isOpaque());
    EXPECT_FALSE (module.selected);
    EXPECT_FALSE (module.bypassed);
    EXPECT_TRUE (module.variationsAffectThisModule);
    EXPECT_EQ (module.apiLevel, -1);
    EXPECT_EQ (module.art.backType, 2);
    EXPECT_EQ (module.art.backColour, juce::Colour (0xff696969));
    EXPECT_GE (module.zephrinID, 100u);
    EXPECT_EQ (module.getComponentID(), juce::String (module.zephrinID));
    EXPECT_EQ (module.WantsSkinType(), "module");
}

TEST_F (ModulePanel, ADuplicateTakesSizeAndLookupTablesButNothingElse)
{
    JavaModule source (&objects);
    source.setSize (321, 149);
    juce::ValueTree lookup ("resourceLookup");
    juce::ValueTree knobKind ("knob");
    // The child's type is the kind of resource, each property name a resource name and its value
    // the id. Loading fills both directions: resourceIDs from "Big" to the id, and resourceNames
    // from the id to "Big".
    knobKind.setProperty ("Big", "00112233445566778899aabbccddeeff", nullptr);
    lookup.appendChild (knobKind, nullptr);
    ASSERT_TRUE (source.LoadResourceLookup (lookup));
    Widget widget (&objects, "Gain", "Gain");
    source.AddZephrinComponent (&widget);

    JavaModule copy (&source);

    EXPECT_EQ (copy.getWidth(), 321);
    EXPECT_EQ (copy.getHeight(), 149);
    EXPECT_EQ (copy.resourceIDs["knob"]["Big"], "00112233445566778899aabbccddeeff");
    EXPECT_EQ (copy.resourceNames["knob"]["00112233445566778899aabbccddeeff"], "Big");
    EXPECT_TRUE (copy.components.isEmpty());
    EXPECT_NE (copy.uuid, source.uuid);
    EXPECT_NE (copy.zephrinID, source.zephrinID);
    EXPECT_TRUE (rack->registeredModules.contains (&copy));

    // The widget was declared after source and is destroyed before it. Without this call, the
    // destructor of source would call Destroy on a widget that no longer exists.
    source.RemoveZephrinComponent (&widget);
}

TEST_F (ModulePanel, DestroyingAPanelDestroysItsWidgetsOnceAndLeavesTheRegistry)
{
    // Declared outside the block, so its counter and its reference to the module can be read after
    // the module is gone.
    Widget widget (&objects, "Gain", "Gain");

    {
        TestModule module (&objects, 100);
        module.AddZephrinComponent (&widget);
        module.AddZephrinComponent (&widget);
        EXPECT_EQ (module.components.size(), 1) << "registered twice, listed once";
        EXPECT_EQ (widget.module.get(), &module);
    }

    EXPECT_EQ (widget.destroyed, 1);
    EXPECT_TRUE (rack->registeredModules.isEmpty());
    EXPECT_EQ (widget.module.get(), nullptr) << "weak references to the module are cut";
}

TEST_F (ModulePanel, WidgetLookupIsExactAndTakesTheFirstRegistered)
{
    TestModule module (&objects, 100);
    Widget first (&objects, "Gain", "Output Gain");
    Widget second (&objects, "Gain", "Other");
    module.AddZephrinComponent (&first);
    module.AddZephrinComponent (&second);
    // A null widget is accepted by the call, and the lookups below must still work after it.
    module.AddZephrinComponent (nullptr);

    EXPECT_EQ (module.GetZephrinComponentByName ("Gain"), &first);
    EXPECT_EQ (module.GetZephrinComponentByName ("gain"), nullptr);
    EXPECT_EQ (module.GetZephrinComponentByDisplayName ("Other"), &second);

    module.RemoveZephrinComponent (&first);
    // With the first widget gone, the same name now finds the one registered after it.
    EXPECT_EQ (module.GetZephrinComponentByName ("Gain"), &second);
    EXPECT_EQ (first.module.get(), nullptr);
    module.RemoveZephrinComponent (&second);
}

TEST_F (ModulePanel, TheCabinetOfADraggedModuleIsWhereTheDragStarted)
{
    auto* home = addCabinet();
    auto* other = addCabinet();
    auto* module = put (home, 0, 100);

    struct Case { bool dragging; Cabinet* dragCabinet; Cabinet* expected; };
    // dragCabinet counts only while dragging is set and the pointer is not null; otherwise the
    // cabinet holding the module is returned. The last row leaves a cabinet in dragCabinet with
    // dragging off and still expects home.
    const Case table[] = { { false, nullptr, home }, { true, nullptr, home }, { true, other, other }, { false, other, home } };

    for (auto& c : table)
    {
        module->dragging = c.dragging;
        module->dragCabinet = c.dragCabinet;
        EXPECT_EQ (module->GetCabinet(), c.expected) << "dragging " << c.dragging;
    }

    // The last row left dragCabinet pointing at other, so the module is put back to rest before
    // the fixture is taken down.
    module->dragging = false;
    module->dragCabinet = nullptr;
}

TEST_F (ModulePanel, FileDragsMatchRegisteredExtensionsIgnoringCase)
{
    TestModule module (&objects, 100);
    EXPECT_FALSE (module.isInterestedInFileDrag ({ "/tmp/Kick.wav" })) << "no types registered";

    // Entries are separated by semicolons and may be written with or without the dot. One matching
    // file among those dragged is enough.
    module.RegisterFileTypes ("wav;.aif");
    EXPECT_TRUE (module.isInterestedInFileDrag ({ "/tmp/Kick.WAV" }));
    EXPECT_TRUE (module.isInterestedInFileDrag ({ "/tmp/notes.txt", "/tmp/loop.aif" }));
    EXPECT_FALSE (module.isInterestedInFileDrag ({ "/tmp/notes.txt" }));
    EXPECT_FALSE (module.isInterestedInFileDrag ({}));
}

TEST_F (ModulePanel, ModuleFilesWithoutCodeLoadAndOthersFail)
{
    const auto className = installModuleProduct ("test/Plain", "7");
    // The installed product is the first item of the catalogue, and its file is the one to load.
    const auto path = ZephrinWeb::getInstance()->catalog->items.getFirst().filePath;

    JavaModule plain (&objects);
    EXPECT_TRUE (plain.Load (path));
    EXPECT_EQ (plain.ModuleClassName (false), "test/Plain");
    // With true, the part up to the slash is dropped.
    EXPECT_EQ (plain.ModuleClassName (true), "Plain");
    EXPECT_FALSE (plain.bConnected);

    JavaModule missing (&objects);
    EXPECT_FALSE (missing.Load (home().getChildFile ("absent.module").getFullPathName()));

    juce::ValueTree withCode ("module");
    withCode.appendChild (juce::ValueTree ("resources"), nullptr);
    withCode.appendChild (juce::ValueTree ("code"), nullptr);
    juce::MemoryOutputStream bytes;
    withCode.writeToStream (bytes);
    // The false means that the stream reads the bytes in place without copying them, so bytes has
    // to outlive it.
    juce::MemoryInputStream in (bytes.getData(), bytes.getDataSize(), false);
    JavaModule coded (&objects);
    // This time the file is present and readable; the "code" child is what makes the load fail.
    EXPECT_FALSE (coded.Load (&in)) << "classes cannot be made without the Java engine";
}
}
