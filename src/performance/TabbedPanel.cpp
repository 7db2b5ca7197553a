#include "performance/TabbedPanel.h"

#include "performance/BusListContainer.h"
#include "performance/ControllerMapTab.h"

TabbedPanel::TabbedPanel (ZephrinObjects* context)
    : objects (context)
{
    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    addAndMakeVisible (*tabs);
    tabs->setTabBarDepth (25);

    const auto tabColour = juce::Colour (0xffd3d3d3);
    tabs->addTab (juce::translate ("Modules"), tabColour, new ZephLibrary (objects, ZEPH_LIB_MODULES), true);
    tabs->addTab (juce::translate ("Cabinets"), tabColour, new ZephLibrary (objects, ZEPH_LIB_CABINETS), true);
    tabs->addTab (juce::translate ("MIDI"), tabColour, new ControllerMapTab (objects), true);
    tabs->addTab (juce::translate ("Buses"), tabColour, new BusListContainer (objects), true);
    tabs->addTab (juce::translate ("Store"), tabColour, new ZephLibrary (objects, ZEPH_LIB_STORE), true);
    tabs->setCurrentTabIndex (0);

    tabs->setBounds (0, 0, 200, 837);
    setSize (600, 400);
}

TabbedPanel::~TabbedPanel()
{
    tabs.reset();
}

void TabbedPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
}

void TabbedPanel::resized()
{
    if (tabs != nullptr)
        tabs->setBounds (getLocalBounds());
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

    if (position < 0 || position >= tabs->getNumTabs())
        return nullptr;

    return dynamic_cast<ZephLibrary*> (tabs->getTabContentComponent (position));
}

int TabbedPanel::getCurrentTabIndex() const
{
    return tabs->getCurrentTabIndex();
}

void TabbedPanel::setCurrentTabIndex (int index)
{
    tabs->setCurrentTabIndex (index);
}
