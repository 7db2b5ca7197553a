#include "LibraryFixture.h"

#include "core/ZephrinConstants.h"
#include "support/PictureSheet.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::String utf8 (const char* text)  { return juce::String::fromUTF8 (text); }

/** A search field's keystrokes: each step is the whole text after one key. */
struct KeySequence
{
    const char* what;
    std::vector<juce::String> texts;
};

/** The search's keystrokes that narrow or widen the open panel in place, checked after every key
    against a tab that builds everything from the catalog for the same text. */
class LibrarySearchSteps : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        catalog().AddCategory ("Source");
        catalog().AddCategory ("Processor");
        catalog().AddCategory ("Effect");
        catalog().InsertItem (module ("11", "Big Osc"));
        catalog().InsertItem (module ("12", "Small Osc Filter"));
        catalog().InsertItem (module ("13", "Filter", "Processor"));
        catalog().InsertItem (module ("14", "OSC Bank"));
        catalog().InsertItem (module ("15", "Fil Osc Delay", "Effect"));
        catalog().InsertItem (module ("16", utf8 ("\xc3\x96sc Filtre")));
        catalog().InsertItem (module ("17", utf8 ("Z\xc3\xa4hler"), "Processor"));
        catalog().InsertItem (module ("18", "Delay", "Effect"));
        catalog().InsertItem (module ("19", "Oscar", "Source", true, 0, "Osc Works"));
        catalog().InsertItem (module ("154", "Osc Hidden"));
        catalog().InsertItem (module ("30", "Store Osc Filter", "Source", false, 500));
        catalog().bOwnedReceived = true;
    }

    /** The tab as a person finds it, its panel opened by name. */
    ZephLibrary& openTab (const juce::String& panel)
    {
        auto& modules = tab (ZEPH_LIB_MODULES);
        pumpMessages (20);
        openPanel (modules, panel);
        return modules;
    }

    static void openPanel (ZephLibrary& library, const juce::String& panel)
    {
        if (library.panels.contains (panel))
            if (auto* list = library.panels[panel].tileList.getComponent(); list != nullptr && list->getHeight() < 21)
                library.concertina.setPanelSize (list, library.concertina.getHeight(), false);
    }

    /** The open panel's name, empty when none is. */
    static juce::String openPanelOf (ZephLibrary& library)
    {
        for (juce::HashMap<juce::String, ZephLibrary::TPanelView>::Iterator it (library.panels); it.next();)
            if (auto* list = it.getValue().tileList.getComponent(); list != nullptr && list->getParentComponent() != nullptr && list->getHeight() >= 21)
                return it.getKey();

        return {};
    }

    /** What a rebuild from the catalog shows for the text: every header with its count, and the
        items of the panel opened as the tab under test has it open. */
    juce::String freshFor (const juce::String& text, const juce::String& panel)
    {
        auto& fresh = tab (ZEPH_LIB_MODULES);
        fresh.searchHeader.searchBox->editor.setText (text, juce::dontSendNotification);
        fresh.searchHeader.searchText = text;
        fresh.UpdatePanels();
        openPanel (fresh, panel);
        const auto result = describe (fresh, panel);
        tabs.removeObject (&fresh);
        return result;
    }

    static juce::String describe (ZephLibrary& library, const juce::String& panel)
    {
        auto text = shown (library).joinIntoString (",") + " | " + panel + ": " + idsOf (library, panel).joinIntoString (",");

        if (library.panels.contains (panel))
            if (auto* list = library.panels[panel].tileList.getComponent())
                text << " rows " << list->GetModel()->getNumRows();

        return text;
    }

    /** A keystroke whose message the tab takes at once, before anything else waiting on the loop. */
    static void keyNow (ZephLibrary& library, const juce::String& text)
    {
        library.searchHeader.searchBox->editor.setText (text, juce::dontSendNotification);
        library.searchHeader.searchText = text;
        library.actionListenerCallback ("onSearch");
    }

    /** Types the steps into the tab, comparing after each key with a tab built from the catalog. */
    void typeAndCompare (ZephLibrary& modules, const KeySequence& keys, const juce::String& where)
    {
        for (const auto& text : keys.texts)
        {
            search (modules, text);
            const auto open = openPanelOf (modules);
            EXPECT_EQ (describe (modules, open), freshFor (text, open)) << keys.what << " (" << where << "), after \"" << text << "\"";
        }
    }
};
}

TEST_F (LibrarySearchSteps, EveryKeyShowsWhatAFullBuildShows)
{
    const KeySequence sequences[] = {
        { "typing and deleting \"osc fil\"",
          { "o", "os", "osc", "osc ", "osc f", "osc fi", "osc fil", "osc fi", "osc f", "osc ", "osc", "os", "o", "" } },
        { "a blank at the end, then more blanks and a term",
          { "osc", "osc ", "osc  ", "osc  b", "osc  ", "osc " } },
        { "upper and lower case", { "O", "Os", "OsC", "Os", "O", "o", "oS", "oSC", "oS", "o", "" } },
        { "letters beyond ASCII",
          { utf8 ("\xc3\xb6"), utf8 ("\xc3\xb6s"), utf8 ("\xc3\xb6sc"), utf8 ("\xc3\xb6s"), "", utf8 ("z\xc3\xa4"),
            utf8 ("z\xc3\xa4h"), utf8 ("Z\xc3\x84h"), "z" } },
        { "all selected and replaced", { "osc", "osc fil", "delay", "d", "", "osc fil", "" } },
        { "typing after a deletion", { "o", "os", "osc", "os", "osx", "osxy", "osx", "os", "o", "of", "o", "" } },
        { "a text that does not narrow", { "osc", "filter", "filt", "fil", "fi", "fi osc", "fi" } },
    };

    for (const juce::String panel : { "All", "Source" })
    {
        for (const auto& keys : sequences)
        {
            auto& modules = openTab (panel);
            ASSERT_EQ (openPanelOf (modules), panel) << keys.what;
            typeAndCompare (modules, keys, panel + " open");
            tabs.removeObject (&modules);
        }
    }
}

TEST_F (LibrarySearchSteps, TheFirstLetterAndTheEmptyingBackSpaceReadNoCatalog)
{
    auto& modules = openTab ("All");
    const auto before = modules.searchesInPlace;

    for (const auto* text : { "o", "os", "osc", "osc ", "osc f", "osc fi", "osc fil", "osc fi", "osc f", "osc ", "osc", "os", "o", "" })
        search (modules, text);

    EXPECT_EQ (modules.searchesInPlace - before, 14) << "each key narrowed or widened the open panel in place";

    search (modules, "osc");
    search (modules, "filter");
    EXPECT_EQ (modules.searchesInPlace - before, 15) << "a text that does not narrow reads the catalog";
}

TEST_F (LibrarySearchSteps, ACatalogChangeBetweenTwoKeysShows)
{
    struct Change
    {
        const char* what;
        std::function<void (ZephLibrary&)> make;
    };

    // A sync's page changes the catalog and tells the tab, whose rebuild then waits for the gap
    // between two pages' rebuilds; the key comes first.
    const auto syncPage = [] (ZephLibrary& library, const std::function<void()>& change)
    {
        change();
        library.actionListenerCallback (PARTIAL_CATALOG_READY);
    };

    const Change changes[] = {
        { "an item added by a sync",
          [&] (ZephLibrary& t) { syncPage (t, [] { catalog().InsertItem (module ("40", "Osc Late")); }); } },
        { "an item renamed by a sync, to a name that matches",
          [&] (ZephLibrary& t)
          {
              syncPage (t, []
              {
                  auto renamed = module ("18", "Osc Delay", "Effect");
                  catalog().UpdateItem (renamed, false);
              });
          } },
        { "an item renamed by a sync, to a name that no longer matches",
          [&] (ZephLibrary& t)
          {
              syncPage (t, []
              {
                  auto renamed = module ("14", "Bank", "Source");
                  catalog().UpdateItem (renamed, false);
              });
          } },
        { "an item made a favourite by its star",
          [] (ZephLibrary& t)
          {
              auto item = module ("11", "Big Osc");
              item.bIsFavorite = true;
              t.UpdateItem (item, true);
          } },
    };

    for (const auto& change : changes)
    {
        auto& modules = openTab ("All");
        broadcast (PARTIAL_CATALOG_READY);
        search (modules, "o");
        search (modules, "os");
        change.make (modules);

        for (const auto* text : { "osc", "os", "o", "" })
        {
            keyNow (modules, text);
            EXPECT_EQ (describe (modules, "All"), freshFor (text, "All")) << change.what << ", after \"" << text << "\"";
            pumpMessages (20);
        }

        tabs.removeObject (&modules);
    }
}

TEST_F (LibrarySearchSteps, ASelectionSurvivesNarrowingAndWidening)
{
    auto& modules = openTab ("All");
    auto* list = modules.panels["All"].tileList.getComponent();
    ASSERT_NE (list, nullptr);
    const auto row = idsOf (modules, "All").indexOf ("12");
    ASSERT_GE (row, 0);
    list->selectRow (row);
    juce::Array<juce::Image> pictures;

    for (const auto* text : { "o", "os", "osc", "osc f", "osc", "o", "" })
    {
        search (modules, text);
        pictures.add (modules.createComponentSnapshot (modules.getLocalBounds()));
        const auto selected = modules.GetSelectedItems();
        ASSERT_EQ (selected.size(), 1) << "after \"" << text << "\"";
        EXPECT_EQ (selected.getReference (0).productID, "12") << "after \"" << text << "\"";
        EXPECT_EQ (openPanelOf (modules), "All") << "after \"" << text << "\"";
    }

    // Each key's tab, for a person to see the list narrow and widen with the tile still selected.
    savePictureSheet (pictures, "library-search-steps.png");
}

TEST_F (LibrarySearchSteps, ItemsThatSortAlikeListAsAFullBuildListsThem)
{
    // Three and more of one name land where the catalog's sorted insertion meets them, which
    // depends on the rest of the list.
    for (int i = 0; i < 12; ++i)
        catalog().InsertItem (module (juce::String (200 + i), i % 3 == 0 ? "Same" : "Same " + juce::String::charToString ((juce::juce_wchar) ('a' + i))));

    for (const auto sort : { catSortNameAtoZ, catSortPriceLowToHigh })
    {
        auto& modules = openTab ("All");
        modules.SetSortType (sort, false);
        openPanel (modules, "All");
        typeAndCompare (modules, { "items alike", { "s", "sa", "sam", "same", "same ", "same a", "same", "s", "" } },
                        "sort " + juce::String ((int) sort));
        tabs.removeObject (&modules);
    }
}
