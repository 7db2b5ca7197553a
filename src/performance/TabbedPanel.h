#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct ZephrinObjects;
class ZephLibrary;

/** The library browser types of the side tabs. */
enum TZephLibType
{
    ZEPH_LIB_STORE = 0,
    ZEPH_LIB_MODULES = 1,
    ZEPH_LIB_CABINETS = 2
};

/** The side tabs beside the rack. The interface shows or hides the panel and reads and sets the
    selected tab through the tab bar; the tabs are the panels that exist so far. */
class TabbedPanel : public juce::TabbedComponent
{
public:
    explicit TabbedPanel (ZephrinObjects* objects);
    ~TabbedPanel() override;

    /** The library browser of a type (its tab positions are 4, 0 and 1), or null when there is no
        such tab or it holds no browser. */
    ZephLibrary* GetLibraryTab (int type);

    /** Where each library type's tab sits when all the tabs are there. */
    static int libraryTabPosition (int type);

private:
    ZephrinObjects* objects = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabbedPanel)
};
