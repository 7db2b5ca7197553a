#include "performance/TabbedPanel.h"

#include "routing/BusListView.h"

TabbedPanel::TabbedPanel (ZephrinObjects* context)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop),
      objects (context)
{
    setTabBarDepth (28);
    setOutline (0);
    const auto tabColour = juce::Colour (0xff282827);
    addTab (juce::translate ("Buses"), tabColour, new BusListView (objects), true);
}

TabbedPanel::~TabbedPanel()
{
    clearTabs();
}

int TabbedPanel::libraryTabPosition (int type)
{
    switch (type)
    {
        case ZEPH_LIB_STORE:    return 4;
        case ZEPH_LIB_MODULES:  return 0;
        case ZEPH_LIB_CABINETS: return 1;
        default:                return -1;
    }
}

ZephLibrary* TabbedPanel::GetLibraryTab (int type)
{
    const int position = libraryTabPosition (type);

    if (position < 0 || position >= getNumTabs() || getTabContentComponent (position) == nullptr)
        return nullptr;

    // No tab holds a library browser yet.
    return nullptr;
}
