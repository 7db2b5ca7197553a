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
    pointerWatch = std::make_unique<PointerWatch> (tabs->getTabbedButtonBar());

    tabs->setBounds (0, 0, 200, 837);
    setSize (600, 400);
}

TabbedPanel::~TabbedPanel()
{
    pointerWatch.reset();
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

TabbedPanel::PointerWatch::PointerWatch (juce::TabbedButtonBar& tabBar)
    : bar (tabBar)
{
    for (int i = 0; i < bar.getNumTabs(); ++i)
        bar.getTabButton (i)->addListener (this);
}

TabbedPanel::PointerWatch::~PointerWatch()
{
    for (int i = 0; i < bar.getNumTabs(); ++i)
        bar.getTabButton (i)->removeListener (this);
}

void TabbedPanel::PointerWatch::buttonStateChanged (juce::Button* button)
{
    if (button->getState() == juce::Button::buttonOver && ! isTimerRunning())
        startTimer (100);
}

void TabbedPanel::PointerWatch::timerCallback()
{
    auto pointer = juce::Desktop::getInstance().getMainMouseSource();
    auto* under = pointer.getComponentUnderMouse();

    // The framework has heard the pointer leave the tabs.
    if (under == nullptr || (under != &bar && ! bar.isParentOf (under)))
    {
        stopTimer();
        return;
    }

    // Asks where the pointer is now, not where the framework last heard it.
    if (under->isMouseOver (true) || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    // Tells the window where the pointer is, as the leave it missed would have: the framework then
    // takes the face off the tab, and the pointer's next visit puts it back. (A tab's face can also
    // have come off already while the framework still took the pointer for being on it.)
    if (auto* peer = under->getPeer())
    {
        const auto where = pointer.getScreenPosition();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (where),
                                juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    // Without a window to tell, the faces come off here.
    for (int i = 0; i < bar.getNumTabs(); ++i)
        if (auto* button = bar.getTabButton (i); button->getState() == juce::Button::buttonOver && ! button->isMouseOver (true))
            button->setState (juce::Button::buttonNormal);
}
