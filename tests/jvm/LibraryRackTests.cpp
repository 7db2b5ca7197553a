#include "jvm/support/InterfacePatchTest.h"
#include "jvm/support/ScreenPointer.h"

#include "core/ZephrinConstants.h"
#include "library/BigLibItem.h"
#include "library/BigLibView.h"
#include "library/SingleClickConcertinaPanelHeader.h"
#include "library/ZephLibrary.h"
#include "performance/TabbedPanel.h"
#include "rack/CabinetMgrViewport.h"
#include "rack/Module.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/PrivateScreen.h"
#include "support/ScriptedMenu.h"

// A person puts owned modules from the Modules tab into the rack with the real pointer.

namespace
{
// A loaded machine (the whole suite on a few cores) can take many seconds for what is quick alone.
constexpr int kGenerousMs = 60000;

class LibraryIntoRack : public InterfacePatchTest
{
protected:
    // The pointer, the server's focus and the window's place are the test's alone: on a shared
    // screen another test's window can lie over the tiles or take the keys between click and key.
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (InterfacePatchTest::SetUp());

        if (! pointer.usable())
            GTEST_SKIP() << "no screen that takes faked input";

        pointer.quietErrors();
        auto& catalog = *ZephrinWeb::getInstance()->catalog;

        for (const auto* name : { "GainModule", "SourceModule" })
        {
            TCatItem item;
            item.productID = name;
            item.name = juce::String (name) == "GainModule" ? "Gain Osc" : "Source Filter";
            item.productType = "modules";
            item.category = "Source";
            item.fullyQualifiedPackage = "zephrintest/" + juce::String (name);
            item.filePath = juce::File (ZEPHRIN_TEST_MODULES_DIR).getChildFile (juce::String (name) + ".module").getFullPathName();
            item.bOwnedByUser = true;
            item.revisionNumber = 1;
            item.compatibleBuild = 1;
            catalog.InsertItem (item);
        }

        catalog.AddCategory ("Source");

        window.setOpaque (true);
        window.setBounds (0, 0, 1265, 700);
        ui->setBounds (window.getLocalBounds());
        window.addAndMakeVisible (*ui);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        pointer.quietErrors();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }, kGenerousMs));

        ui->tabbedPanel->setCurrentTabIndex (TabbedPanel::libraryTabPosition (ZEPH_LIB_MODULES));
        modules = ui->GetLibraryTab (ZEPH_LIB_MODULES);
        ASSERT_NE (modules, nullptr);
        modules->UpdatePanels();
        rack->undoManager.clearUndoHistory();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return tile (0) != nullptr && tile (0)->isShowing(); }, kGenerousMs));
    }

    void TearDown() override
    {
        pointer.button (1, false);
        window.removeChildComponent (ui.get());
        window.removeFromDesktop();
        InterfacePatchTest::TearDown();
    }

    BigLibItem* tile (int row)
    {
        auto* list = modules->panels["All"].tileList.getComponent();
        return list != nullptr ? dynamic_cast<BigLibItem*> (list->getComponentForRowNumber (row)) : nullptr;
    }

    /** A point of a tile's free area (its name line), on the screen. */
    juce::Point<int> onTile (int row)
    {
        auto* t = tile (row);
        return t->localPointToGlobal (juce::Point<int> (120, 40));
    }

    int modulesIn (Cabinet* c) const  { return c->getNumModules(); }

    /** Puts the pointer at screenPoint and waits until the test's window hears it there. The
        window can show before the server maps it, and a click before that reaches no window: the
        pointer is moved again, a pixel to and fro, until the window has it. */
    bool pointAt (juce::Point<int> screenPoint)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) kGenerousMs;

        for (int nudge = 0; juce::Time::getMillisecondCounter() < deadline; ++nudge)
        {
            pointer.moveTo (screenPoint.translated (nudge % 2, 0));

            if (pumpMessagesUntil ([&] { return window.isMouseOver (true); }, 500))
                return true;
        }

        return false;
    }

    ScreenPointer pointer;
    juce::Component window;
    ZephLibrary* modules = nullptr;
};
}

TEST_F (LibraryIntoRack, DoubleClickingAnOwnedModuleAddsItAndOneUndoTakesItOut)
{
    const auto before = modulesIn (cabinet);
    ASSERT_EQ (tile (0)->item.productID, "GainModule");

    ASSERT_TRUE (pointAt (onTile (0)));
    pointer.click (1, 2);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return modulesIn (cabinet) == before + 1; }, kGenerousMs));
    EXPECT_TRUE (rack->undoManager.canUndo());
    rack->undoManager.undo();
    EXPECT_EQ (modulesIn (cabinet), before) << "one undo step removes it";
}

TEST_F (LibraryIntoRack, TypingNarrowsThePanelsAndTheirCounts)
{
    auto& editor = modules->searchHeader.searchBox->editor;
    ASSERT_TRUE (pointAt (editor.localPointToGlobal (editor.getLocalBounds().getCentre())));
    pointer.click (1, 1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.hasKeyboardFocus (true); }, kGenerousMs));

    for (const auto* key : { "o", "s", "c" })
        pointer.tap (key);

    // The text changes at once; the panels are rebuilt by the message that change posts.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return modules->searchHeader.searchText == "osc"; }, kGenerousMs));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return modules->GetNumItemsOnList ("All") == 1; }, kGenerousMs))
        << modules->GetNumItemsOnList ("All") << " items listed for \"osc\"";
    ASSERT_NE (modules->panels["All"].header, nullptr);
    EXPECT_EQ (modules->panels["All"].header->itemCount, 1);
}

TEST_F (LibraryIntoRack, AddAllSelectedToCabinetIsOneUndoStep)
{
    const auto before = modulesIn (cabinet);
    auto* list = modules->panels["All"].tileList.getComponent();
    ASSERT_NE (list, nullptr);
    list->selectRow (0, false, true);
    list->selectRow (1, false, false);

    ScriptedMenu menus (1);
    ScopedMenuPresenter presenter (menus);
    auto item = *modules->FindItemOnList ("All", 0);
    modules->ShowModuleContextMenu (item, { 10, 10 });

    EXPECT_TRUE (menus.shown.containsAnyActiveItems());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return modulesIn (cabinet) == before + 2; }, kGenerousMs));
    rack->undoManager.undo();
    EXPECT_EQ (modulesIn (cabinet), before) << "both go with one undo";
    EXPECT_FALSE (rack->undoManager.canUndo());
}
