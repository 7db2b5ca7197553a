/*
 * Zooms and scrolls a rack of four cabinets through CabinetMgrViewport by wheel, keys, pinch, menu
 * and fit commands. A zoom shows in several places that must agree: zoomPercent, the scale really
 * applied to the rack, the stored default and the change message sent to listeners. Tests often
 * write zoomPercent directly to choose a start, which by itself neither scales the rack nor sends
 * a message. The later tests let a ZephrinInterface build its own viewport, so they first drop the
 * fixture's, as a component can have one parent at a time.
 */
#include "RackFixture.h"
#include "support/ScriptedMenu.h"

#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinConstants.h"
#include "interface/ZephrinInterface.h"
#include "rack/CabinetMgrViewport.h"
#include "settings/ZephrinPrefs.h"
#include "store/ColorComponent.h"
#include "support/CaseName.h"
#include "support/DisplayWidgetTestSupport.h"
#include "support/MessageLoop.h"
#include "ui/foundation/MenuPresenter.h"
#include "ui/foundation/ZephrinLookAndFeel.h"
#include "widgets/ZephrinCanvas.h"

#include <gtest/gtest.h>

using display_test::mouseEvent;

namespace
{
/** Counts the action messages it hears. */
struct MessageCounter : public juce::ActionListener
{
    // Keeps the texts rather than a bare number, so a test can check how many messages came and
    // which they were.
    void actionListenerCallback (const juce::String& message) override  { messages.add (message); }
    juce::StringArray messages;
};

// The iterator does not enter submenus by default, so this gathers ticked items from the top level
// of the menu.
juce::Array<int> tickedIds (const juce::PopupMenu& menu)
{
    juce::Array<int> ticked;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isTicked)
            ticked.add (it.getItem().itemID);

    return ticked;
}
}

class RackZoom : public RackTest
{
protected:
    // Settings are referenced before the viewport exists and for as long as it does, since zooming
    // stores the new value there. Four cabinets make the rack taller than the 300-pixel view, and
    // its 600-pixel width exceeds the 400 available, so there is room to scroll both ways.
    void SetUp() override
    {
        RackTest::SetUp();
        ZephrinPrefs::addInstanceReference();

        for (int i = 0; i < 4; ++i)
        {
            auto* cabinet = addCabinet();

            if (firstCabinet == nullptr)
                firstCabinet = cabinet;

            put (cabinet, 0, 200);
            put (cabinet, 300, 200);
        }

        rack->UpdateCabinetSizes (true);
        viewport = std::make_unique<CabinetMgrViewport> (rack.get(), &objects);
        viewport->setSize (400, 300);
        viewport->addActionListener (&heard);
    }

    // The viewport goes first, while the rack it shows and the listener it calls are both alive.
    // The look-and-feel singleton goes last, after the components that may draw with it.
    void TearDown() override
    {
        viewport.reset();
        // The last reference saves the settings: while the test's folders still exist.
        ZephrinPrefs::releaseInstanceReference();
        RackTest::TearDown();
        ZephrinLookAndFeel::deleteInstance();
    }

    void wheel (juce::Point<float> at, float deltaY, juce::ModifierKeys mods)
    {
        // The empty braces zero the other fields, so a test sends a purely vertical wheel step
        // with no inertia or reversal flags.
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        viewport->mouseWheelMove (mouseEvent (*viewport, at, mods, at), details);
    }

    /** Where a viewport point lies on the unzoomed rack. */
    juce::Point<float> rackPointUnder (juce::Point<float> viewportPoint)
    {
        return rack->getLocalPoint (viewport.get(), viewportPoint);
    }

    int storedZoom() const  { return ZephrinPrefs::get()->settings.DefaultZoom; }

    // JUCE delivers action messages later through the message loop, so the loop has to run before
    // they can be counted. The result is the total since SetUp, not since the previous call.
    int zoomChanges()
    {
        pumpMessages (20);
        return heard.messages.size();
    }

    std::unique_ptr<CabinetMgrViewport> viewport;
    Cabinet* firstCabinet = nullptr;
    MessageCounter heard;
    // In JUCE this is the Command key on macOS and Ctrl on other desktop systems.
    const juce::ModifierKeys command { juce::ModifierKeys::commandModifier };
};

struct ZoomWheelCase
{
    const char* name;
    int start;
    float deltaY;
    int expected;
};

// GoogleTest finds this overload by argument type and prints the case's name on failure instead of
// its raw bytes.
void PrintTo (const ZoomWheelCase& c, std::ostream* os)  { *os << c.name; }

class RackZoomWheel : public RackZoom, public ::testing::WithParamInterface<ZoomWheelCase>
{
};

// One message and one store are expected even at a limit, where the percentage stays the same. The
// scale is checked separately because writing the start value did not apply it: the wheel step has
// to bring the rack to the new percentage.
TEST_P (RackZoomWheel, CommandWheelStepsByTenWithinLimitsStoresAndBroadcasts)
{
    const auto c = GetParam();
    viewport->zoomPercent = c.start;
    wheel ({ 100.0f, 100.0f }, c.deltaY, command);

    EXPECT_EQ (viewport->zoomPercent, c.expected);
    EXPECT_EQ (storedZoom(), c.expected);
    EXPECT_NEAR (viewport->CurrentScale(), c.expected / 100.0f, 1.0e-5f);
    EXPECT_EQ (zoomChanges(), 1);
    EXPECT_EQ (heard.messages[0], ZOOM_CHANGE);
}

// The size of the wheel movement does not matter, just its sign: -0.1, -0.5 and -1.0 all ask for
// ten percent less. A value off the grid is not rounded, so 104 becomes 94, and results are held
// between 30 and 150.
INSTANTIATE_TEST_SUITE_P (Cases, RackZoomWheel, ::testing::Values (
    ZoomWheelCase { "DownAtThirtyStays", 30, -1.0f, 30 },
    ZoomWheelCase { "UpAtHundredFiftyStays", 150, 1.0f, 150 },
    ZoomWheelCase { "DownFromHundred", 100, -0.5f, 90 },
    ZoomWheelCase { "UpFromHundred", 100, 0.5f, 110 },
    ZoomWheelCase { "DownFromOffGrid", 104, -0.1f, 94 }), CaseName());

TEST_F (RackZoom, CommandWheelKeepsTheRackPointUnderTheMouse)
{
    // Start inside the rack so that no scroll limit moves the view.
    viewport->setViewPosition (150, 400);

    // The steps build on each other, from 100 to 110, 100, 90 and 80 percent, each with the mouse
    // somewhere else.
    for (auto [at, delta] : { std::pair { juce::Point<float> { 237.0f, 141.0f }, 1.0f },
                              std::pair { juce::Point<float> { 61.0f, 250.0f }, -1.0f },
                              std::pair { juce::Point<float> { 333.0f, 17.0f }, -1.0f },
                              std::pair { juce::Point<float> { 120.0f, 180.0f }, -1.0f } })
    {
        const auto before = rackPointUnder (at);
        wheel (at, delta, command);
        const auto after = rackPointUnder (at);

        // The view scrolls by whole screen pixels, so the point may be off by up to one of them.
        // In rack units that is 1 / scale: 1.25 at 80 percent.
        EXPECT_NEAR (after.x, before.x, 1.0f / viewport->CurrentScale()) << "zoom " << viewport->zoomPercent;
        EXPECT_NEAR (after.y, before.y, 1.0f / viewport->CurrentScale()) << "zoom " << viewport->zoomPercent;
    }
}

TEST_F (RackZoom, PlainWheelScrollsButNotWhileAButtonIsHeld)
{
    const auto start = viewport->getViewPosition();
    // A held button blocks the scroll, so the view has to stay put; the same movement without a
    // button then scrolls down, which raises y.
    wheel ({ 100.0f, 100.0f }, -0.5f, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (viewport->getViewPosition(), start);

    wheel ({ 100.0f, 100.0f }, -0.5f, {});
    EXPECT_GT (viewport->getViewPosition().y, start.y);
    EXPECT_EQ (viewport->zoomPercent, 100);
    EXPECT_EQ (zoomChanges(), 0);
}

TEST_F (RackZoom, WheelFromOutsideTheViewIsIgnored)
{
    juce::Component stranger;
    juce::MouseWheelDetails details {};
    details.deltaY = 1.0f;
    // The event comes from a component that is not inside the viewport. It carries the command
    // modifier, so it would change the zoom if it were accepted.
    viewport->mouseWheelMove (mouseEvent (stranger, { 5.0f, 5.0f }, command, { 5.0f, 5.0f }), details);

    EXPECT_EQ (viewport->zoomPercent, 100);
    EXPECT_EQ (zoomChanges(), 0);
}

struct ZoomKeyCase
{
    const char* name;
    juce::KeyPress key;
    int expected;
    // The value keyPressed must return; JUCE offers a key that was not used to other components.
    bool used;
};

void PrintTo (const ZoomKeyCase& c, std::ostream* os)  { *os << c.name; }

class RackZoomKeys : public RackZoom, public ::testing::WithParamInterface<ZoomKeyCase>
{
};

TEST_P (RackZoomKeys, CommandPlusEqualsZoomInMinusUnderscoreZoomOut)
{
    const auto c = GetParam();
    EXPECT_EQ (viewport->keyPressed (c.key, viewport.get()), c.used);
    EXPECT_EQ (viewport->zoomPercent, c.expected);
    EXPECT_EQ (zoomChanges(), c.used ? 1 : 0);
}

// On a US keyboard plus shares a key with equals and minus with underscore, so both characters of
// each key are covered. Without the modifier, or with another key, the zoom stays at 100 and
// nothing is sent.
INSTANTIATE_TEST_SUITE_P (Cases, RackZoomKeys, ::testing::Values (
    ZoomKeyCase { "CommandPlus", juce::KeyPress ('+', juce::ModifierKeys::commandModifier, '+'), 110, true },
    ZoomKeyCase { "CommandEquals", juce::KeyPress ('=', juce::ModifierKeys::commandModifier, '='), 110, true },
    ZoomKeyCase { "CommandMinus", juce::KeyPress ('-', juce::ModifierKeys::commandModifier, '-'), 90, true },
    ZoomKeyCase { "CommandUnderscore", juce::KeyPress ('_', juce::ModifierKeys::commandModifier, '_'), 90, true },
    ZoomKeyCase { "PlainMinus", juce::KeyPress ('-', juce::ModifierKeys(), '-'), 100, false },
    ZoomKeyCase { "CommandOtherKey", juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'), 100, false }),
    CaseName());

struct ZoomFitCase
{
    const char* name;
    int type;
    // How much of the content's size the view offers on the side that limits the fit; 0.87 means
    // room for 87 percent.
    double scale;
    int expected;
};

void PrintTo (const ZoomFitCase& c, std::ostream* os)  { *os << c.name; }

class RackZoomFit : public RackZoom, public ::testing::WithParamInterface<ZoomFitCase>
{
};

// Builds a view in which one side limits the fit, then checks that the percentage is cut down to a
// multiple of ten, not rounded: 87 gives 80.
TEST_P (RackZoomFit, FitTruncatesToTensWithinLimits)
{
    const auto c = GetParam();
    const int contentWidth = rack->MinCabinetWidth (false);
    const int contentHeight = rack->cabinetHolder->getHeight() + 2 * rack->railHeight;
    const int bar = viewport->getScrollBarThickness();

    // Make the binding side fit at the case's scale and leave the other side ample.
    auto sizeFor = [&] (int content, double scale, bool otherBar) { return (int) std::ceil (content * scale) + (otherBar ? bar : 0); };
    // For kFit the width is made the limiting side as well, as the height of 4000 leaves plenty of
    // room.
    const bool widthBinds = c.type != CabinetMgrViewport::kFitVertical;
    // Sized in two passes because a scroll bar takes room from the view. The first pass allows for
    // a bar, then the layout tells whether one is shown, and the second adds its thickness in that
    // case alone. For content 600 wide at 0.87 the usable width is 522, plus the bar if there is
    // one.
    int w = widthBinds ? sizeFor (contentWidth, c.scale, true) : 4000;
    int h = widthBinds ? 4000 : sizeFor (contentHeight, c.scale, true);
    viewport->setSize (w, h);
    w = widthBinds ? sizeFor (contentWidth, c.scale, viewport->isVerticalScrollBarShown()) : w;
    h = widthBinds ? h : sizeFor (contentHeight, c.scale, viewport->isHorizontalScrollBarShown());
    viewport->setSize (w, h);

    viewport->SetZoomByType (c.type);
    EXPECT_EQ (viewport->zoomPercent, c.expected);
    EXPECT_EQ (storedZoom(), c.expected);
}

// A scale of 2.3 would be 230 percent and is held at 150; 0.2 would be 20 and is raised to 30.
INSTANTIATE_TEST_SUITE_P (Cases, RackZoomFit, ::testing::Values (
    ZoomFitCase { "FitAt087Gives80", CabinetMgrViewport::kFit, 0.87, 80 },
    ZoomFitCase { "FitAt23Gives150", CabinetMgrViewport::kFit, 2.3, 150 },
    ZoomFitCase { "FitAt02Gives30", CabinetMgrViewport::kFit, 0.2, 30 },
    ZoomFitCase { "HorizontalAt064Gives60", CabinetMgrViewport::kFitHorizontal, 0.64, 60 },
    ZoomFitCase { "VerticalAt051Gives50", CabinetMgrViewport::kFitVertical, 0.51, 50 }), CaseName());

TEST_F (RackZoom, FittingAnEmptyRackGivesTheLargestZoom)
{
    viewport.reset();
    rack->DeleteAll (false);
    rack->UpdateCabinetSizes (false);
    viewport = std::make_unique<CabinetMgrViewport> (rack.get(), &objects);
    viewport->setSize (400, 300);
    // With a content width of 0 there is no ratio of view to content to compute, so the fit has to
    // take the upper limit instead of dividing by zero.
    ASSERT_EQ (rack->MinCabinetWidth (false), 0);

    for (auto type : { CabinetMgrViewport::kFit, CabinetMgrViewport::kFitHorizontal })
    {
        // Reset for each type, as the first fit leaves 150 and the second would otherwise pass
        // without doing anything.
        viewport->zoomPercent = 100;
        viewport->SetZoomByType (type);
        EXPECT_EQ (viewport->zoomPercent, 150) << "type " << type;
    }
}

TEST_F (RackZoom, NormalAndUnknownTypes)
{
    viewport->zoomPercent = 60;
    // A type the viewport does not know must leave the zoom alone and send nothing, so the count
    // below of one message belongs to kNormal.
    viewport->SetZoomByType (7);
    EXPECT_EQ (viewport->zoomPercent, 60);
    EXPECT_EQ (zoomChanges(), 0);

    viewport->SetZoomByType (CabinetMgrViewport::kNormal);
    EXPECT_EQ (viewport->zoomPercent, 100);
    EXPECT_EQ (storedZoom(), 100);
    EXPECT_EQ (zoomChanges(), 1);
}

TEST_F (RackZoom, MenuTicksOneLevelOnTheGridAndNoneOffIt)
{
    viewport->zoomPercent = 70;
    // A level's menu id is its percentage plus one, so 70 is ticked as 71. In JUCE a menu result
    // of 0 means that nothing was chosen.
    EXPECT_EQ (tickedIds (viewport->BuildZoomMenu()), juce::Array<int> { 71 });

    // The pinch factor applies to the real scale, which is still 1.0 because zoomPercent was
    // written directly: 1.0 * 1.04 gives 104, not 70 * 1.04. No level of the menu matches 104, so
    // no item is ticked.
    viewport->mouseMagnify (mouseEvent (*viewport, { 10.0f, 10.0f }, {}, { 10.0f, 10.0f }), 1.04f);
    EXPECT_EQ (viewport->zoomPercent, 104);
    EXPECT_TRUE (tickedIds (viewport->BuildZoomMenu()).isEmpty());
}

TEST_F (RackZoom, PinchOfOneChangesNothing)
{
    viewport->mouseMagnify (mouseEvent (*viewport, { 10.0f, 10.0f }, {}, { 10.0f, 10.0f }), 1.0f);
    EXPECT_EQ (viewport->zoomPercent, 100);
    EXPECT_EQ (zoomChanges(), 0);

    // Three times 100 percent is 300, which is held at the limit of 150.
    viewport->mouseMagnify (mouseEvent (*viewport, { 10.0f, 10.0f }, {}, { 10.0f, 10.0f }), 3.0f);
    EXPECT_EQ (viewport->zoomPercent, 150);
}

struct ZoomMenuCase
{
    const char* name;
    int result;
    int expected;
};

void PrintTo (const ZoomMenuCase& c, std::ostream* os)  { *os << c.name; }

class RackZoomMenu : public RackZoom, public ::testing::WithParamInterface<ZoomMenuCase>
{
};

TEST_P (RackZoomMenu, ChoiceSetsTheZoom)
{
    const auto c = GetParam();
    // Answers the menu with the case's result instead of showing it. It is declared before the
    // scoped presenter that refers to it, so it outlives that reference.
    ScriptedMenu menus;
    menus.choice = c.result;
    ScopedMenuPresenter scoped (menus);
    // So large that the fit case reaches 150. The start of 50 differs from every result that a
    // valid choice gives, so an unchanged zoom can be told from a chosen one.
    viewport->setSize (4000, 4000);
    viewport->zoomPercent = 50;

    viewport->DoZoomMenu ({ 10, 10 }, nullptr);

    ASSERT_EQ (menus.menusShown, 1);
    EXPECT_EQ (viewport->zoomPercent, c.expected);
}

// Ids 121 and 31 stand for 120 and 30 percent, by the same plus-one rule as the ticks. A result of
// 0 and an id just above kCmdNormal both leave the zoom at 50.
INSTANTIATE_TEST_SUITE_P (Cases, RackZoomMenu, ::testing::Values (
    ZoomMenuCase { "Dismissed", 0, 50 },
    ZoomMenuCase { "Level120", 121, 120 },
    ZoomMenuCase { "Level30", 31, 30 },
    ZoomMenuCase { "Normal", CabinetMgrViewport::kCmdNormal, 100 },
    ZoomMenuCase { "FitOnAHugeView", CabinetMgrViewport::kCmdFit, 150 },
    ZoomMenuCase { "AboveTheCommands", CabinetMgrViewport::kCmdNormal + 1, 50 }), CaseName());

TEST_F (RackZoom, TheInterfaceShowsTheRackInAViewportAtTheStoredZoom)
{
    viewport.reset();
    // Written before the interface is built, because its viewport takes its starting zoom from the
    // settings.
    ZephrinPrefs::get()->settings.DefaultZoom = 70;
    objects.cabinetMgr = rack.get();

    {
        // Lives in an inner block so that it is destroyed before the last check, which expects the
        // interface to let go of the rack without deleting it.
        ZephrinInterface mainInterface (&objects, "test", nullptr, {});
        mainInterface.ShowLibraryPanel (false);
        mainInterface.setSize (800, 600);
        auto* shown = mainInterface.GetCabinetMgrViewport();
        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (shown->zoomPercent, 70);
        EXPECT_NEAR (shown->CurrentScale(), 0.7f, 1.0e-5f);
        EXPECT_TRUE (shown->isParentOf (rack.get()));
        EXPECT_EQ (shown->getBounds(), mainInterface.getLocalBounds().withTrimmedTop (ZephrinInterface::kToolbarHeight));

        shown->ZoomBy (0.8f, {});
        pumpMessages (20);
        EXPECT_EQ (mainInterface.zoomTooltip, "70%");
    }

    EXPECT_EQ (rack->getParentComponent(), nullptr);
}

TEST_F (RackZoom, TheRackFillsTheVisibleViewInRackCoordinates)
{
    viewport.reset();
    ZephrinPrefs::get()->settings.DefaultZoom = 100;
    objects.cabinetMgr = rack.get();

    ZephrinInterface mainInterface (&objects, "test", nullptr, {});
    mainInterface.ShowLibraryPanel (false);
    // Points at a local object, so it has to be cleared before the test ends; the fixture's
    // objects live on after the interface is gone.
    objects.mainInterface = &mainInterface;
    // Below the toolbar the view is 1200 by 763.
    mainInterface.setSize (1200, 800 + ZephrinInterface::kToolbarHeight);
    auto* shown = mainInterface.GetCabinetMgrViewport();
    ASSERT_NE (shown, nullptr);

    // Taller than the view at 100 %: the vertical bar takes its room from the width.
    shown->resized();
    ASSERT_GT (rack->contentHeight, 800);
    EXPECT_TRUE (shown->getVerticalScrollBar().isVisible());
    EXPECT_EQ (rack->getWidth(), 1200 - shown->getScrollBarThickness());
    EXPECT_EQ (rack->getHeight(), rack->contentHeight);

    // At 50 % it fits: no bar, and the rack covers the whole view in its own coordinates.
    ASSERT_LT (rack->contentHeight, 1600);
    shown->ZoomBy (0.5f, {});
    EXPECT_FALSE (shown->getVerticalScrollBar().isVisible());
    // The rack's size is the view's size divided by the scale: 1200 / 0.5 = 2400 wide and 800 /
    // 0.5 = 1600 high.
    EXPECT_EQ (rack->getWidth(), 2400) << "no room kept for a bar that is not shown";
    EXPECT_EQ (rack->getHeight(), 1600);

    objects.mainInterface = nullptr;
}

TEST_F (RackZoom, RackAtSeventyPercentIsPainted)
{
    viewport->setSize (500, 400);
    viewport->zoomPercent = 70;
    // The percentage and the scale are set one after the other, because ZoomBy applies the factor
    // while zoomPercent holds the number.
    viewport->ZoomBy (0.7f, {});

    const auto image = viewport->createComponentSnapshot (viewport->getLocalBounds());
    const auto file = testArtefactsFolder().getChildFile ("rack-zoom-70.png");
    // JUCE's FileOutputStream appends to a file that exists, so an image left by an earlier run
    // has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);

    // At 70 % the 600-pixel rack ends 420 pixels in: the viewport's own background shows beyond.
    EXPECT_EQ (rack->getBoundsInParent().getWidth(), 420);
    // With the rack ending at 420, x 100 lies on it and x 460 lies beyond it but still inside the
    // 500-pixel view.
    EXPECT_NE (image.getPixelAt (100, 100), image.getPixelAt (460, 100));
}

// A canvas deep inside a module passes its wheel movement on to the rack's viewport through the
// instance's shared objects. Both the common interface and the main interface must be set; with
// either one null the wheel must do nothing.
TEST_F (RackZoom, AWheelOverACanvasScrollsTheRackOnlyWhenTheInstanceHasAnInterface)
{
    viewport.reset();
    ZephrinPrefs::get()->settings.DefaultZoom = 100;
    objects.cabinetMgr = rack.get();

    ZephrinCommonImpl common (&objects);
    objects.commonInterface = &common;
    ZephrinInterface mainInterface (&objects, "test", nullptr, {});
    mainInterface.setSize (1200, 800);
    auto* shown = mainInterface.GetCabinetMgrViewport();
    ASSERT_NE (shown, nullptr);
    shown->resized();
    ASSERT_GT (rack->contentHeight, 800) << "the rack must be able to scroll down";

    // Fits exactly between the modules SetUp placed: it covers 200 to 300, where the second one
    // begins.
    auto* panel = put (firstCabinet, 200, 100);
    ASSERT_NE (panel, nullptr);
    ZephrinCanvas canvas (&objects, 64, 64);
    panel->addAndMakeVisible (canvas);

    juce::MouseWheelDetails down {};
    down.deltaY = -0.5f;
    const juce::Point<float> at { 10.0f, 10.0f };

    struct Case
    {
        const char* name;
        ZephrinInterface* ui;
        ZephrinCommon* host;
        bool scrolls;
    };

    for (const auto& c : { Case { "NoHost", &mainInterface, nullptr, false },
                           Case { "NoInterface", nullptr, &common, false },
                           Case { "Interface", &mainInterface, &common, true } })
    {
        SCOPED_TRACE (c.name);
        objects.mainInterface = c.ui;
        objects.commonInterface = c.host;
        // Back to the top for each case, so a scroll can be put down to that case alone.
        shown->setViewPosition (0, 0);

        canvas.mouseWheelMove (mouseEvent (canvas, at, {}, at), down);

        EXPECT_EQ (shown->getViewPositionY() > 0, c.scrolls);
        EXPECT_EQ (shown->getViewPositionX(), 0);
    }

    // Both pointers refer to locals of this test, so they are cleared before those are destroyed
    // and the fixture's TearDown runs.
    objects.mainInterface = nullptr;
    objects.commonInterface = nullptr;
}
