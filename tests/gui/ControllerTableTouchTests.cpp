#include "unit/RackFixture.h"

#include "performance/ControlMappingManager.h"
#include "performance/ControllerMapTab.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"
#include "support/WindowManagerAtoms.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/SVNCache.h"

#include <gtest/gtest.h>

// Presses on the rows of the MIDI page's controller table, through the page's window as the
// toolkit delivers them: a touch that rests a second on a row opens the row's menu, selected or
// not, while shorter or moved touches and mouse clicks keep their own meaning. The presses carry
// their own times, so a second's rest takes no second. The toolkit makes no touch sources on this
// platform: a finger is the pointer scripted as one.

namespace
{
/** A mapped control of the fixture's module. */
struct TouchedControl : public juce::Component,
                        public ZephrinComponent
{
    TouchedControl (ZephrinObjects* objects, const juce::String& controlName)
        : ZephrinComponent (objects, this)
    {
        name = controlName;
        displayName = controlName;
        setSize (40, 40);
    }

    void SetComponentValue (double, bool, bool) override  {}
    double GetComponentValue() override                  { return 0.0; }
    double GetComponentNormalizedValue() override        { return 0.0; }

    // A flash sets the alpha to 0 and fades it back; the lowest seen says one began, however
    // late the test looks.
    void alphaChanged() override  { lowestAlpha = juce::jmin (lowestAlpha, getAlpha()); }

    float lowestAlpha = 1.0f;
};

class ControllerTableTouch : private WindowManagerAtoms,
                             public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        rack->AddDefaultObjects();
        module = put (addCabinet(), 0, 200);

        level = std::make_unique<TouchedControl> (&objects, "level");
        module->addAndMakeVisible (*level);
        module->AddZephrinComponent (level.get());

        ZephrinMapping::MapData data;
        data.moduleID = module->zephrinID;
        data.moduleUuid = module->uuid.toString();
        data.controlName = level->name;
        data.componentID = level->zephrinID;
        data.kind = ZephrinMapping::midiKind;
        data.midiMessage = juce::MidiMessage::controllerEvent (1, 7, 0);
        rack->controlMappingManager->AddMapping (data);

        page = std::make_unique<ControllerMapTab> (&objects);
        page->setBounds (40, 40, 300, 500);
        page->addToDesktop (0);
        page->setVisible (true);
        page->controllerTable->updateContent();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return page->getPeer() != nullptr && rowComponent() != nullptr; }, 20000));
    }

    void TearDown() override
    {
        KeyPredicates::touchAnswer = nullptr;
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
        page.reset();
        module->RemoveZephrinComponent (level.get());
        level.reset();
        RackTest::TearDown();
        SVNCache::deleteInstance();
    }

    juce::Component* rowComponent() const  { return page->controllerTable->getComponentForRowNumber (0); }

    /** A press on the Name cell of the first row and its release, through the page's window, at
        times of the test's own: by a finger or the mouse, held for heldMs, released movedBy
        pixels to the right. */
    void press (bool finger, juce::ModifierKeys button, juce::int64 heldMs, float movedBy = 0.0f)
    {
        auto* peer = page->getPeer();
        ASSERT_NE (peer, nullptr);
        auto* row = rowComponent();
        ASSERT_NE (row, nullptr);

        KeyPredicates::touchAnswer = [finger] { return finger; };
        const auto at = page->getLocalPoint (row, juce::Point<int> (20, row->getHeight() / 2)).toFloat();
        const auto start = ++clock * 100000;
        const auto send = [&] (juce::Point<float> where, juce::ModifierKeys mods, juce::int64 time)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time);
        };

        send (at, {}, start);
        send (at, button, start + 1);

        if (movedBy != 0.0f)
            send (at.translated (movedBy, 0.0f), button, start + 2);

        send (at.translated (movedBy, 0.0f), {}, start + 1 + heldMs);
        pumpMessages (20);
        KeyPredicates::touchAnswer = nullptr;
    }

    bool flashed() const  { return level->lowestAlpha == 0.0f; }

    TestModule* module = nullptr;
    std::unique_ptr<TouchedControl> level;
    std::unique_ptr<ControllerMapTab> page;
    juce::int64 clock = juce::Time::currentTimeMillis() / 100000;
};

constexpr bool touch = true;
constexpr bool mouse = false;
const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
}

//==============================================================================
TEST_F (ControllerTableTouch, ASecondsRestingTouchOpensTheRowsMenuAndOtherPressesFlashTheControl)
{
    struct Case
    {
        const char* what;
        bool finger;
        juce::ModifierKeys button;
        bool selectedBefore;
        juce::int64 heldMs;
        float movedBy;
        bool menu;      // else the control flashes
    };

    const Case cases[] = {
        { "a touch of 1000 ms on an unselected row", touch, left, false, 1000, 0.0f, true },
        { "a touch of 1000 ms on the selected row", touch, left, true, 1000, 0.0f, true },
        { "a touch of 5000 ms on an unselected row", touch, left, false, 5000, 0.0f, true },
        { "a touch of 999 ms on an unselected row", touch, left, false, 999, 0.0f, false },
        { "a touch of 100 ms on the selected row", touch, left, true, 100, 0.0f, false },
        { "a touch of 1000 ms that moved 3 pixels", touch, left, false, 1000, 3.0f, false },
        { "a right click on an unselected row", mouse, right, false, 50, 0.0f, true },
        { "a left click on an unselected row", mouse, left, false, 50, 0.0f, false },
        { "a mouse held 1000 ms on an unselected row", mouse, left, false, 1000, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScriptedMenu menu;
        const ScopedMenuPresenter presenter (menu);
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
        level->setAlpha (1.0f);
        level->lowestAlpha = 1.0f;

        if (c.selectedBefore)
            page->controllerTable->selectRow (0);
        else
            page->controllerTable->deselectAllRows();

        ASSERT_NO_FATAL_FAILURE (press (c.finger, c.button, c.heldMs, c.movedBy));

        EXPECT_EQ (menu.menusShown, c.menu ? 1 : 0) << "one menu for a context press, none otherwise";
        EXPECT_EQ (flashed(), ! c.menu);

        if (c.menu)
        {
            // The control's own table menu, where the press was.
            const auto* row = rowComponent();
            EXPECT_EQ (menu.target.getPosition(), row->localPointToGlobal (juce::Point<int> (20, row->getHeight() / 2)));
            EXPECT_GT (menu.shown.getNumItems(), 0);
        }
    }
}

TEST_F (ControllerTableTouch, ATouchOnARowsMinKnobLeavesTheRowAlone)
{
    ScriptedMenu menu;
    const ScopedMenuPresenter presenter (menu);
    auto* knob = page->controllerTable->getCellComponent (4, 0);
    ASSERT_NE (knob, nullptr);

    auto* peer = page->getPeer();
    const auto at = page->getLocalPoint (knob, knob->getLocalBounds().getCentre()).toFloat();
    const auto pointer = juce::MouseInputSource::InputSourceType::mouse;

    // The menus a press on the knob opens: the knob's own, whoever asks.
    const auto menusOf = [&] (bool finger, juce::ModifierKeys button)
    {
        const int before = menu.menusShown;
        const auto start = ++clock * 100000;
        KeyPredicates::touchAnswer = [finger] { return finger; };
        peer->handleMouseEvent (pointer, at, {}, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, start);
        peer->handleMouseEvent (pointer, at, button, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, start + 1);
        peer->handleMouseEvent (pointer, at, {}, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, start + 1001);
        pumpMessages (20);
        KeyPredicates::touchAnswer = nullptr;
        return menu.menusShown - before;
    };

    const int byRightButton = menusOf (false, right);
    const int byFinger = menusOf (true, left);

    EXPECT_GT (byRightButton, 0);
    EXPECT_EQ (byFinger, byRightButton) << "the knob's own menus, and not the row's as well";
    EXPECT_FALSE (flashed()) << "the row's control is not the knob's";
}
