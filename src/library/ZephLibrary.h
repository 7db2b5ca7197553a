#pragma once

#include "library/LibrarySearchHeader.h"
#include "store/TCatItem.h"
#include "store/TCatItemFilter.h"
#include "store/TCatSortType.h"
#include "ui/foundation/SafeDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

struct ZephrinObjects;
class BigLibModel;
class BigLibView;
class Catalog;
class LibraryTable;
class LibraryTableView;
class SingleClickConcertinaPanelHeader;
class TagEditor;

/** The kinds of library the side tabs browse. */
enum TZephLibType
{
    ZEPH_LIB_STORE = 0,
    ZEPH_LIB_MODULES = 1,
    ZEPH_LIB_CABINETS = 2
};

/** How a library tab shows the items of a panel. */
enum TLibViewType
{
    LIB_VIEW_TILES = 0,
    LIB_VIEW_TABLE = 1
};

/** How a library tab groups its items into panels. */
enum TZephFilterTypes
{
    ZEPH_FILTER_NONE = 0,
    ZEPH_FILTER_CATEGORY = 1,
    ZEPH_FILTER_PRICE = 2,
    ZEPH_FILTER_RATING = 3,
    ZEPH_FILTER_MANUFACTURER = 4,
    ZEPH_FILTER_NAME = 5,
    ZEPH_FILTER_NUM_TYPES = 6
};

/** The grouping menu's texts, indexed by the grouping ("Price " keeps its blank). */
inline constexpr const char* zephFilterMenuTexts[ZEPH_FILTER_NUM_TYPES] = {
    "None", "Category", "Price ", "Rating", "Manufacturer", "Name"
};

/** One library tab beside the rack (the store, the user's modules or the saved cabinets): a
    search header over a concertina of group panels, each listing catalog items as tiles or as a
    table. It rebuilds its panels from the catalog on the catalog's messages, on searching and on
    every change of view, sort or grouping; it puts modules and cabinets into the rack, opens
    store pages and fills the cart. Message thread only. */
class ZephLibrary : public juce::Component,
                    public juce::ComponentListener,
                    public juce::ActionListener,
                    public juce::AsyncUpdater,
                    public SafeDialogListener,
                    public juce::Timer
{
public:
    /** One group panel: its items in display order and the components that show them, which the
        tab owns; a copy copies the references, never the components. */
    struct TPanelView
    {
        juce::String name;
        juce::Array<TCatItem> items;
        /** False while a closed panel holds only its count: its items are read from the catalog
            with this filter and search when it opens. */
        bool filled = true;
        TCatItemFilter filter;
        juce::String search;
        juce::Component::SafePointer<BigLibView> tileList;
        juce::WeakReference<BigLibModel> tileModel;
        juce::Component::SafePointer<LibraryTable> table;
        juce::WeakReference<LibraryTableView> tableModel;
        juce::Component::SafePointer<SingleClickConcertinaPanelHeader> header;
    };

    /** A group of a grouping: its panel name and the condition it adds to the tab's. */
    struct TGroup
    {
        juce::String name;
        TCatItemFilter condition;
    };

    ZephLibrary (ZephrinObjects* objects, TZephLibType type);
    ~ZephLibrary() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void actionListenerCallback (const juce::String& message) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void visibilityChanged() override;
    /** A panel that opens reads its items. */
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    /** The "Loading" dots' timer while the tab shows, and while it is out of sight. */
    static constexpr int loadingDotsPeriodMs = 100, hiddenLoadingDotsPeriodMs = 1000;

    TZephLibType GetType() const noexcept  { return libType; }

    /** Shows "Loading" again while the store and owned products are awaited (after Refresh). */
    void ShowLoading();

    //==============================================================================
    /** Deferred: applied on the next pass of the message loop, the last request winning. */
    void SetSortType (TCatSortType sort, bool deferred);
    void SetViewType (TLibViewType view);
    void SetFilterType (TZephFilterTypes filter);

    //==============================================================================
    /** Throws the panels away and builds them anew from the catalog, keeping the selection and
        the open panel. While a menu or a tile's own click runs it only marks the rebuild, which
        then follows on the message loop. */
    void UpdatePanels();
    void AddPanelType (juce::String name, TCatItemFilter& filter, juce::String searchText);
    void AddPanelIfNotThereAlready (TPanelView& panel);

    /** The conditions every panel of a tab type starts from. */
    static TCatItemFilter BaseFilter (int tabType);

    /** The groups of a grouping, with the catalog's category and maker names. */
    static juce::Array<TGroup> MakeGroups (int filterType, const juce::StringArray& categories,
                                           const juce::StringArray& manufacturers);

    /** The current time in milliseconds that the "New Or Updated" panel counts back from. */
    static std::function<juce::int64()> currentTimeMillis;

    //==============================================================================
    /** The item of a panel's row; an empty item for a row outside the panel. Always true. */
    bool GetItemOnList (juce::String panelName, int row, TCatItem& item);

    /** The item of a panel's row read in place, or null; valid until the panels change. */
    const TCatItem* FindItemOnList (const juce::String& panelName, int row);

    int GetNumItemsOnList (const juce::String& panelName);

    juce::Array<TCatItem> GetSelectedItems();
    bool DoAction (TCatItem& item);
    bool AddItem (TCatItem& item, bool newTransaction, bool rebuildIfNew);
    void ShowStoreContextMenu (TCatItem& item, juce::Point<int> point);
    void ShowModuleContextMenu (TCatItem& item, juce::Point<int> point);
    void OnAddSelectedItemsToCart (bool add);
    void OnFavoriteClickedOnSelected (bool favourite);
    void UpdateItem (TCatItem& item, bool rebuild);
    void OnSelectedTableItem (juce::TableListBox* table);

    /** The gestures both views share: a click released without a drag, a double click, and the
        description of a drag of rows. */
    void OnItemClicked (const juce::String& panelName, int row, const juce::MouseEvent& event, juce::ListBox* list);
    void OnItemDoubleClicked (const juce::String& panelName, int row, juce::ListBox* list);
    juce::String DragDescriptionFor (const juce::String& panelName, const juce::SparseSet<int>& rows);

    /** Whether the item's file path names an existing file (not a folder). */
    static bool ItemFileExists (const TCatItem& item);

    /** Whether the product is in the rack manager's cart; false without a cart. */
    bool IsInCart (const TCatItem& item);

    /** The store catalog of the process's web client. */
    static Catalog& GetCatalog();

    /** The panel title of a group name: its display name ("Sources"), else the name. */
    juce::String TitleFor (const juce::String& name) const;

    /** Keeps rebuilds waiting while it lives (a menu's modal loop, a tile's own click); the
        last one to go sends the waiting rebuild to the message loop. */
    struct RebuildHold
    {
        explicit RebuildHold (ZephLibrary& tab);
        ~RebuildHold();

        juce::Component::SafePointer<ZephLibrary> tab;
    };

    //==============================================================================
    ZephrinObjects* objects = nullptr;
    juce::ConcertinaPanel concertina;
    std::unique_ptr<juce::Viewport> viewport;
    juce::Component::SafePointer<juce::Component> pendingPanel;
    LibrarySearchHeader searchHeader;
    std::unique_ptr<juce::Label> noItemsLabel;
    TLibViewType viewType = LIB_VIEW_TILES;
    TCatSortType sortType = catSortNameAtoZ;
    TZephFilterTypes filterType = ZEPH_FILTER_CATEGORY;
    juce::HashMap<juce::String, TPanelView> panels;
    juce::StringPairArray categoryNames { true };
    TZephLibType libType;
    bool bUpdateFound = false;
    TCatSortType pendingSortType = catSortNumTypes;
    bool bPendingSort = false;
    /** Why the store's last try failed, for the user; empty once a try runs again or succeeds. */
    juce::String storeProblem;

    /** How often the panels were built; tests read it. */
    int panelBuilds = 0;
    /** How many of them narrowed or widened the open panel's list in place; tests read it. */
    int searchesInPlace = 0;

private:
    /** The panel record of a name, read in place; null when there is none. */
    const TPanelView* findPanel (const juce::String& panelName) const;

    /** The settings tree of this tab, or an invalid tree. */
    juce::ValueTree settingsTree() const;

    /** Copies the tab's view, grouping and sort into the settings, which keep them for the next start. */
    void rememberSettings() const;

    /** One group's panel, its items read from the catalog unless found holds them already. */
    void buildGroupPanel (const TGroup& group, const TCatItemFilter& base, const juce::String& search,
                          juce::Array<TCatItem>* found);
    /** One group's panel closed: its header shows the count, its items wait until it opens. */
    void deferGroupPanel (const TGroup& group, const TCatItemFilter& base, const juce::String& search, int count);
    /** Reads a deferred panel's items and shows them. */
    void fillPanel (TPanelView& record);
    TPanelView& recordFor (const juce::String& name);
    void makeComponents (TPanelView& record);
    void setCount (TPanelView& record, int count);
    void refreshContents (TPanelView& record, bool tilesFirstOnly);
    juce::Component* componentOf (const TPanelView& record) const;
    void removeAllPanels();
    void restoreSelection (const juce::Array<std::pair<TCatItem, juce::String>>& kept);
    /** The row of the panel's items that holds the product, or -1. */
    static int rowOfProduct (const TPanelView& panel, const juce::String& productID);
    void showPanels (const juce::String& openPanel);

    /** Where each panel's list is scrolled, by panel name, and the search that it shows. */
    struct ScrollPlaces
    {
        juce::String search;
        std::map<juce::String, int> tops;
    };

    ScrollPlaces keepScrollPlaces() const;
    /** Puts the rebuilt lists back where they were, the kept rows in sight; a new search starts
        at the top. */
    void restoreScrollPlaces (const ScrollPlaces& places, const juce::Array<std::pair<TCatItem, juce::String>>& kept);
    void updateCheck();
    void refreshDownloadedItem (const juce::String& message);
    /** The session or the sync failed: says why instead of "Loading", until the next try. */
    void showSessionProblem (const juce::String& problem);
    /** What the tab says when it lists nothing: the store's problem, else "No Items Available". */
    juce::String noItemsText() const;
    juce::ListBox* listOf (const TPanelView& record) const;
    void forEachSelectedRow (const std::function<bool (const juce::String& panelName, int row, int indexInPanel)>& visit);
    void showUpdateMessage();
    int showMenu (const juce::PopupMenu& menu, juce::Point<int> point);
    void clearNewMark (TCatItem& item, juce::ListBox* list);

    /** The cart whose changes the Store tab follows. */
    juce::Component::SafePointer<juce::Component> cartSource;

    juce::OwnedArray<juce::Component> panelParts;
    juce::OwnedArray<LibraryTableView> tableModels;
    /** Made on first use, shown again for each use. */
    std::unique_ptr<TagEditor> tagEditor;
    int rebuildHolds = 0;
    bool bRebuildWaiting = false;
    /** While the panels are built, the panels laid out meanwhile read nothing. */
    bool buildingPanels = false;

    /** A catalog message's rebuild, asked of the message loop: a sync sends one for each page,
        so a tab builds on the loop's next pass when its last build is long past, and otherwise
        once after a gap that grows with what a build costs; the last page of a sync builds on
        the next pass. A tab out of sight waits until it shows. */
    void scheduleCatalogRebuild (bool lastPage);

    /** Whether a tabbed panel keeps the tab hidden. */
    bool outOfSight() const  { return ! isVisible(); }

    struct RebuildTimer : public juce::Timer
    {
        explicit RebuildTimer (ZephLibrary& tab) : owner (tab) {}
        void timerCallback() override;
        ZephLibrary& owner;
    };

    /** What the open group panel's list keeps for the next keystroke: a search that only adds
        to the text takes out, in place, the items that no longer match, and a search back to a
        text it came from puts them back; neither reads, sorts or copies the catalog. Any other
        rebuild starts it anew, and a change of the items it holds drops it. */
    struct SearchSteps
    {
        /** One narrowing: the text before it and the items it took out, each with its row then. */
        struct Step
        {
            juce::String text;
            std::vector<std::pair<int, TCatItem>> removed;
        };

        bool valid = false;
        /** What the last build showed; the panel whose steps these are. */
        juce::String text, panel;
        TCatSortType sort = catSortNumTypes;
        TLibViewType view = LIB_VIEW_TILES;
        TZephFilterTypes filter = ZEPH_FILTER_NUM_TYPES;
        int catalogSize = -1;
        juce::StringArray groups;
        /** Whether the panel's order was looked at, and whether a narrowed list keeps the order
            a read of the catalog gives. */
        bool orderChecked = false, orderKept = false;
        /** The steps taken are the first depth; those after keep their storage for the next. */
        std::vector<Step> steps;
        size_t depth = 0;
        /** The list the items move through, whose storage stays. */
        juce::Array<TCatItem> spare;

        void forget()
        {
            for (auto& step : steps)
                step.removed.clear();

            depth = 0;
        }
    };

    SearchSteps searchSteps;
    /** Set by the search field for the rebuild it asks for. */
    bool searchRebuild = false;

    /** Moves the open panel's items, narrowed or widened for the search, into items; false
        (nothing moved) when the search must read the catalog. */
    bool takeOpenPanelItems (const juce::String& openPanel, const juce::String& search, juce::Array<TCatItem>& items);

    RebuildTimer rebuildTimer { *this };
    /** When the last rebuild for a catalog message ended (0: none yet) and what the last build took. */
    juce::uint32 lastCatalogBuildMs = 0, lastBuildCostMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZephLibrary)
};
