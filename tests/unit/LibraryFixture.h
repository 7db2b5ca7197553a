#pragma once

#include "RackFixture.h"

#include "library/BigLibModel.h"
#include "library/BigLibView.h"
#include "library/LibraryTable.h"
#include "library/SingleClickConcertinaPanelHeader.h"
#include "library/ZephLibrary.h"
#include "settings/ZephrinPrefs.h"
#include "support/MessageLoop.h"
#include "store/Catalog.h"

#include <memory>

/** Library tabs over a catalog that a test fills, in an instance with a rack and no window. */
class LibraryTest : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        ZephrinPrefs::addInstanceReference();
        objects.cabinetMgr = rack.get();
    }

    void TearDown() override
    {
        tabs.clear();
        ZephLibrary::currentTimeMillis = [] { return juce::Time::currentTimeMillis(); };
        ZephrinPrefs::releaseInstanceReference();
        RackTest::TearDown();
    }

    static Catalog& catalog()  { return *ZephrinWeb::getInstance()->catalog; }

    /** A module product, owned and installed unless said otherwise. */
    static TCatItem module (const juce::String& id, const juce::String& name, const juce::String& category = "Source",
                            bool owned = true, int cents = 0, const juce::String& maker = "Maker")
    {
        TCatItem item;
        item.productID = id;
        item.name = name;
        item.productType = "modules";
        item.category = category;
        item.manufacturer = maker;
        item.bOwnedByUser = owned;
        item.priceInUSCents = cents;
        item.localizedDisplayPrice = cents != 0 ? "$" + juce::String (cents / 100.0, 2) : juce::String();
        item.revisionNumber = 1;
        item.compatibleBuild = 1;
        return item;
    }

    /** A tab of the type, 300 x 600, built once; visible, as the tab a tabbed panel shows. */
    ZephLibrary& tab (TZephLibType type, int width = 300, int height = 600)
    {
        auto* made = tabs.add (std::make_unique<ZephLibrary> (&objects, type).release());
        made->setSize (width, height);
        made->setVisible (true);
        return *made;
    }

    /** The panels on screen, top first, as "title(count)". */
    static juce::StringArray shown (ZephLibrary& library)
    {
        juce::StringArray names;

        for (int i = 0; i < library.concertina.getNumPanels(); ++i)
        {
            auto* panel = library.concertina.getPanel (i);

            for (juce::HashMap<juce::String, ZephLibrary::TPanelView>::Iterator it (library.panels); it.next();)
            {
                const auto& record = it.getValue();

                if (record.header != nullptr && ((juce::Component*) record.tileList.getComponent() == panel || (juce::Component*) record.table.getComponent() == panel))
                    names.add (record.header->sectionName + "(" + juce::String (record.header->itemCount) + ")");
            }
        }

        return names;
    }

    /** The product ids of a panel, in display order. */
    static juce::StringArray idsOf (ZephLibrary& library, const juce::String& panel)
    {
        juce::StringArray ids;

        for (int row = 0; row < library.GetNumItemsOnList (panel); ++row)
            ids.add (library.FindItemOnList (panel, row)->productID);

        return ids;
    }

    /** Types the text into the tab's search field as a person would replace it; the field tells
        its listeners on the message loop, so this waits for the header to have it. */
    static void search (ZephLibrary& library, const juce::String& text)
    {
        auto& editor = library.searchHeader.searchBox->editor;
        const auto changed = text != library.searchHeader.searchText;
        const auto builds = library.panelBuilds;
        editor.setText (text, juce::dontSendNotification);
        library.searchHeader.textEditorTextChanged (editor);

        // "onSearch" reaches the tab on the message loop.
        if (changed)
            ASSERT_TRUE (pumpMessagesUntil ([&] { return library.panelBuilds > builds; }));
    }

    /** A catalog message as its broadcaster hands it to each tab, at once, and the rebuild that
        the tab asks of the message loop. */
    void broadcast (const juce::String& message)
    {
        for (auto* t : tabs)
            t->actionListenerCallback (message);

        for (auto* t : tabs)
            t->handleUpdateNowIfNeeded();
    }

    juce::OwnedArray<ZephLibrary> tabs;
};
