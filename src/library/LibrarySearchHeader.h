#pragma once

#include "ui/foundation/SearchEditBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct ZephrinObjects;
class ZephLibrary;
class ZephrinButton;
class ZephrinToggle;

/** The strip over a library tab: the search field, the view toggle, Sort By, Filter By and
    Refresh. Typing sends "onSearch"; the buttons call the tab's setters, and Refresh asks the
    store again (or, on the Cabinets tab, rescans the saved cabinets). Message thread only. */
class LibrarySearchHeader : public juce::Component,
                            public juce::ActionBroadcaster,
                            public juce::TextEditor::Listener,
                            public juce::Button::Listener
{
public:
    explicit LibrarySearchHeader (ZephrinObjects* objects);
    ~LibrarySearchHeader() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;

    /** The Sort By and Filter By menus of a tab type, ticking the current entry. */
    static juce::PopupMenu CreateSortMenu (int tabType, int currentSort);
    static juce::PopupMenu CreateFilterMenu (int tabType, int currentFilter);

    /** Whether the sort or grouping entry belongs to the tab type's menu. */
    static bool SortEntryShown (int tabType, int sortType);
    static bool FilterEntryShown (int tabType, int filterType);

    ZephrinObjects* objects = nullptr;
    juce::String searchText;
    ZephLibrary* owner = nullptr;

    std::unique_ptr<SearchEditBox> searchBox;
    std::unique_ptr<ZephrinToggle> viewToggle;
    std::unique_ptr<ZephrinButton> sortBy;
    std::unique_ptr<ZephrinButton> filterBy;
    std::unique_ptr<ZephrinButton> refresh;

    static constexpr int kWidth = 350;
    static constexpr int kHeight = 40;

private:
    int showMenuBelow (const juce::PopupMenu& menu, juce::Button& button);
    void refreshLibrary();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibrarySearchHeader)
};
