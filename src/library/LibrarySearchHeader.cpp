/*
 * Turns typing and clicks in the strip into calls and messages for the tab that owns it. Typed
 * text is stored in searchText and then announced, while clicks arrive in buttonClicked and go to
 * the owner, which must be set before they have any effect. The two menus are built from tables of
 * what each tab type shows, and their item ids are the entry number plus one in both directions.
 * Refresh goes to the store object instead, by a path that depends on the log-in state and the tab
 * type.
 */
#include "library/LibrarySearchHeader.h"

#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "library/LibraryArt.h"
#include "library/ZephLibrary.h"
#include "store/ZephrinWeb.h"
#include "ui/foundation/MenuPresenter.h"
#include "widgets/ZephrinToggle.h"

namespace
{
// Which tab types list each sort entry: Store, Modules, Cabinets.
constexpr bool sortShown[catSortNumTypes][3] = {
    { true, true, true }, { true, true, true },
    { true, false, false }, { true, false, false },
    { true, false, false }, { true, false, false },
    { true, false, false }, { true, false, false },
    { true, true, true }, { true, true, true },
    { false, true, true }, { false, true, true },
    { true, true, false }, { true, true, false },
    { true, true, false }, { true, true, false }
};

// Same columns as sortShown, with the filter type as the row. Row 2 is true in the first column
// alone, so that entry appears in the Store menu and not in the other two.
constexpr bool filterShown[ZEPH_FILTER_NUM_TYPES][3] = {
    { true, true, true }, { true, true, true }, { true, false, false },
    { true, false, false }, { true, true, false }, { true, true, true }
};

/** Any type but Modules and Cabinets reads the Store column. */
int columnOf (int tabType)
{
    // The result is used directly as a column index, so the three tab constants must stay within 0
    // to 2 and in the order of the table columns.
    return tabType == ZEPH_LIB_MODULES || tabType == ZEPH_LIB_CABINETS ? tabType : ZEPH_LIB_STORE;
}

juce::Component* mainInterfaceOf (ZephrinObjects* objects)
{
    return objects != nullptr ? (juce::Component*) objects->mainInterface : nullptr;
}
}

LibrarySearchHeader::LibrarySearchHeader (ZephrinObjects* context)
    : objects (context)
{
    searchBox = std::make_unique<SearchEditBox>();
    searchBox->setName ("Search Box");
    // All places are fixed and fit the 350 by 40 strip: the field ends at 158, the toggle runs
    // from 162 to 182, Sort By from 185 to 245, Filter By from 248 to 308 and Refresh from 311 to
    // 331.
    searchBox->setBounds (8, 8, 150, 24);

    viewToggle = std::make_unique<ZephrinToggle> (objects, 0);
    viewToggle->setName ("View Type toggle");
    viewToggle->setBounds (162, 10, 20, 20);
    viewToggle->setTooltip ("Icon View");
    // skinImage takes the single square for the off state and toggledImages the grid for the on
    // state, which buttonClicked reads as LIB_VIEW_TABLE.
    LibraryArt::loadStates (viewToggle->skinImage, LibraryArt::viewOffNormal, LibraryArt::viewOffHover, LibraryArt::viewOffPushed);
    LibraryArt::loadStates (viewToggle->toggledImages, LibraryArt::viewOnNormal, LibraryArt::viewOnHover, LibraryArt::viewOnPushed);

    sortBy = std::make_unique<ZephrinButton> (objects);
    sortBy->setName ("sortBy");
    // 60 by 20 keeps the 3 to 1 shape of the 45 by 15 label drawing.
    sortBy->setBounds (185, 10, 60, 20);
    sortBy->setTooltip (juce::translate ("Sort By"));
    LibraryArt::loadStates (sortBy->skinImage, LibraryArt::sortNormal, LibraryArt::sortHover, LibraryArt::sortPushed);

    filterBy = std::make_unique<ZephrinButton> (objects);
    filterBy->setName ("filterBy");
    filterBy->setBounds (248, 10, 60, 20);
    filterBy->setTooltip (juce::translate ("Filter By"));
    LibraryArt::loadStates (filterBy->skinImage, LibraryArt::filterNormal, LibraryArt::filterHover, LibraryArt::filterPushed);

    refresh = std::make_unique<ZephrinButton> (objects);
    refresh->setName ("refresh");
    refresh->setBounds (311, 10, 20, 20);
    refresh->setTooltip (juce::translate ("Refresh"));
    LibraryArt::loadStates (refresh->skinImage, LibraryArt::refreshNormal, LibraryArt::refreshHover, LibraryArt::refreshPushed);

    // The casts give the list one common element type, as the toggle and the buttons have
    // different classes.
    for (juce::Button* button : { (juce::Button*) viewToggle.get(), (juce::Button*) sortBy.get(),
                                  (juce::Button*) filterBy.get(), (juce::Button*) refresh.get() })
    {
        button->setWantsKeyboardFocus (false);
        button->addListener (this);
    }

    // Plain buttons of the window: no host parameter, so MIDI learn never takes their clicks.
    for (auto* button : { (ZephrinButton*) viewToggle.get(), sortBy.get(), filterBy.get(), refresh.get() })
        button->canBeAutomated = false;

    searchBox->setColour (juce::TextEditor::backgroundColourId, juce::Colours::lightgrey);
    // The listener sits on the editor inside the search box, so it is that inner editor the
    // destructor has to detach from.
    searchBox->editor.addListener (this);

    addAndMakeVisible (*searchBox);
    addAndMakeVisible (*viewToggle);
    addAndMakeVisible (*sortBy);
    addAndMakeVisible (*filterBy);
    addAndMakeVisible (*refresh);
    setSize (kWidth, kHeight);
}

LibrarySearchHeader::~LibrarySearchHeader()
{
    // Detached while the editor still exists. The children are then deleted here, before the
    // Component base they were added to is torn down.
    searchBox->editor.removeListener (this);
    searchBox.reset();
    viewToggle.reset();
    sortBy.reset();
    filterBy.reset();
    refresh.reset();
}

void LibrarySearchHeader::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

// Empty because the children keep the places given in the constructor.
void LibrarySearchHeader::resized()
{
}

void LibrarySearchHeader::textEditorTextChanged (juce::TextEditor& editor)
{
    const auto text = editor.getText();

    // A report that leaves the text unchanged starts no new search.
    if (text == searchText)
        return;

    // Stored before the message goes out: action messages are delivered later on the message
    // thread, and they carry no text. A listener that reads searchText gets the newest text, even
    // if several letters were typed meanwhile.
    searchText = text;
    sendActionMessage ("onSearch");
}

bool LibrarySearchHeader::SortEntryShown (int tabType, int sortType)
{
    // The range is tested before the table is read, so a sort type such as catSortNumTypes simply
    // counts as not shown.
    return sortType >= 0 && sortType < catSortNumTypes && sortShown[sortType][columnOf (tabType)];
}

bool LibrarySearchHeader::FilterEntryShown (int tabType, int filterType)
{
    return filterType >= 0 && filterType < ZEPH_FILTER_NUM_TYPES && filterShown[filterType][columnOf (tabType)];
}

juce::PopupMenu LibrarySearchHeader::CreateSortMenu (int tabType, int currentSort)
{
    juce::PopupMenu menu;

    // Ids start at 1 because JUCE uses 0 for a menu closed without a choice. They follow the entry
    // number, not the place in the menu: on the Cabinets tab rows 2 to 7 are left out, so the
    // third item has id 9 and still means sort type 8.
    for (int i = 0; i < catSortNumTypes; ++i)
        if (SortEntryShown (tabType, i))
            menu.addItem (i + 1, juce::translate (catSortMenuTexts[i]), true, i == currentSort);

    return menu;
}

juce::PopupMenu LibrarySearchHeader::CreateFilterMenu (int tabType, int currentFilter)
{
    juce::PopupMenu menu;

    for (int i = 0; i < ZEPH_FILTER_NUM_TYPES; ++i)
        if (FilterEntryShown (tabType, i))
            menu.addItem (i + 1, juce::translate (zephFilterMenuTexts[i]), true, i == currentFilter);

    return menu;
}

int LibrarySearchHeader::showMenuBelow (const juce::PopupMenu& menu, juce::Button& button)
{
    // The target is an empty area at the button's lower left corner, in screen coordinates, so the
    // menu opens from there.
    const auto corner = button.localPointToGlobal (juce::Point<int> (0, button.getHeight()));
    auto options = juce::PopupMenu::Options().withTargetScreenArea ({ corner.x, corner.y, 0, 0 });

    // With a parent the menu is drawn inside the plug-in's interface; without one it gets a window
    // of its own.
    if (auto* parent = mainInterfaceOf (objects))
        options = options.withParentComponent (parent);

    const auto result = MenuPresenter::get().showMenu (menu, options);

    // The menu took the release: the button would otherwise stay drawn as pressed.
    button.setState (juce::Button::buttonNormal);
    return result;
}

void LibrarySearchHeader::buttonClicked (juce::Button* button)
{
    if (owner == nullptr)
        return;

    if (button == viewToggle.get())
    {
        owner->SetViewType (viewToggle->getToggleState() ? LIB_VIEW_TABLE : LIB_VIEW_TILES);
    }
    else if (button == sortBy.get())
    {
        const auto result = showMenuBelow (CreateSortMenu (owner->GetType(), owner->sortType), *sortBy);

        // A dismissed menu falls outside the range and changes nothing. Id 9 becomes sort type 8.
        // LibraryTable passes true here when its own header was clicked.
        if (result >= 1 && result <= catSortNumTypes)
            owner->SetSortType ((TCatSortType) (result - 1), false);
    }
    else if (button == filterBy.get())
    {
        const auto result = showMenuBelow (CreateFilterMenu (owner->GetType(), owner->filterType), *filterBy);

        if (result >= 1 && result <= ZEPH_FILTER_NUM_TYPES)
            owner->SetFilterType ((TZephFilterTypes) (result - 1));
    }
    else if (button == refresh.get())
    {
        refreshLibrary();
    }
}

// Called from buttonClicked after its test for a null owner, which the use of owner further down
// relies on.
void LibrarySearchHeader::refreshLibrary()
{
    auto* web = ZephrinWeb::getInstance();
    auto* parent = mainInterfaceOf (objects);

    // A store that cannot be reached now is told through the log-in window.
    web->reportNoInternet = true;

    if (owner != nullptr)
        owner->ShowLoading();

    if (! web->GetUserInfo().bLoaded)
    {
        // Logged out: the stored token is checked first, which leads to the log-in window.
        web->Start (parent, true, true, true);
        // Ends here for every tab type, so the folder scan below is not reached while logged out.
        return;
    }

    // Cabinets are read from the local folder, so this branch does not start the store connection.
    if (owner->GetType() == ZEPH_LIB_CABINETS)
        web->catalog->ScanFolderForLocalProducts ("cabinets");
    else
        web->Start (parent, true, true, false);
}
