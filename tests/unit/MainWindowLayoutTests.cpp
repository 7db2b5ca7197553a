/*
 * Tests the main window as a whole: where its parts are placed, showing and hiding the side panel,
 * the library tabs, zooming with the wheel and the background menu. The fixture's open() brings up
 * the interface at a given size; tests that depend on a setting write it to the shared
 * ZephrinPrefs first. The table of layouts serves twice, once for exact bounds and once for a
 * picture of the layouts. Mouse events are built by hand and passed straight to the window's
 * handlers.
 */
#include "InterfaceWindowFixture.h"

#include "interface/CustomToolbarToggle.h"
#include "interface/ZephrinInterface.h"
#include "performance/TabbedPanel.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgrViewport.h"
#include "settings/ZephrinPrefs.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

/** The interface in a parent of the editor's size, as the editor shows it. */
class MainWindow : public InterfaceWindowTest
{
};

// One arrangement of the window and the bounds expected for it. Library and bar stay empty when
// the library is hidden, and are then not compared.
struct LayoutCase
{
    const char* name;
    int width, height;
    bool libraryShown, libraryOnLeft, doubleSize;
    // In the window's own coordinates, which double size halves: 1265 x 700 becomes 633 x 350.
    // With the library shown, the widths of library, bar and rack add up to the toolbar's, as in
    // 400 + 3 + 862 = 1265.
    Rect toolbar, library, bar, rack;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase. Failures then show the case's name instead of raw bytes.
void PrintTo (const LayoutCase& c, std::ostream* os)  { *os << c.name; }

class MainWindowLayout : public MainWindow,
                         public ::testing::WithParamInterface<LayoutCase>
{
};

// Places the images in two columns of 1290 x 750 cells. The number of rows is rounded up: five
// images give (5 + 1) / 2 = 3 rows, a sheet 2250 high.
void writeSheet (const std::vector<juce::Image>& images)
{
    juce::Image sheet (juce::Image::ARGB, 2 * 1290, (int) (images.size() + 1) / 2 * 750, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::white);

    for (size_t i = 0; i < images.size(); ++i)
    {
        const auto& image = images[i];
        // Shrinks an image to fit 1280 x 740, which leaves a gap of 10 between cells, but never
        // enlarges it. An image 2400 x 900 is scaled by 1280 / 2400, about 0.53.
        const float scale = juce::jmin (1.0f, 1280.0f / (float) image.getWidth(), 740.0f / (float) image.getHeight());
        // The move comes after the scaling, so it counts in sheet pixels: image 3 goes to column
        // 1, row 1, at (1290, 750).
        g.drawImageTransformed (image, juce::AffineTransform::scale (scale).translated ((float) (i % 2) * 1290.0f, (float) (i / 2) * 750.0f));
    }

    const auto file = testArtefactsFolder().getChildFile ("main-window.png");
    // The output stream would otherwise append to the sheet of an earlier run.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (sheet, out);
}
}

TEST_P (MainWindowLayout, PlacesToolbarSidePanelBarAndRack)
{
    const auto& c = GetParam();
    auto& s = ZephrinPrefs::get()->settings;
    // The settings are in place before open(), so the window starts in this arrangement instead of
    // being switched to it.
    s.LibraryOnLeft = c.libraryOnLeft;
    s.ShowingLibrary = c.libraryShown;
    s.HiDefMode = c.doubleSize;

    auto& mainWindow = open (c.width, c.height);
    ASSERT_NE (mainWindow.tabbedPanel, nullptr);
    auto* view = mainWindow.GetCabinetMgrViewport();
    ASSERT_NE (view, nullptr);

    EXPECT_EQ (mainWindow.toolbar.getBounds(), c.toolbar);
    EXPECT_EQ (mainWindow.IsLibraryShown(), c.libraryShown);
    EXPECT_EQ (view->getBounds(), c.rack);

    if (c.libraryShown)
    {
        EXPECT_EQ (mainWindow.tabbedPanel->getBounds(), c.library);
        EXPECT_EQ (mainWindow.resizerBar.getBounds(), c.bar);
    }
    else
    {
        // A hidden panel still exists but is taken out of the window, so its parent is checked and
        // not its bounds.
        EXPECT_EQ (mainWindow.tabbedPanel->getParentComponent(), nullptr);
        EXPECT_EQ (mainWindow.resizerBar.getParentComponent(), nullptr);
    }

    // The editor's size is what the settings and the host state keep.
    EXPECT_EQ (mainWindow.windowWidth, c.width);
    // These stay in the editor's units even at double size, where the toolbar is 633 wide but 1265
    // is still expected here.
    EXPECT_EQ (mainWindow.windowHeight, c.height);

}

// The status strip is not part of the window yet, so it reserves nothing. The side panel would
// take 450 and the rack 80 % of the width: more than there is at 1265, so the panel gives way to
// its 400; at 2400 the room left over is shared out.
const LayoutCase layoutCases[] = {
    LayoutCase { "LibraryLeft", 1265, 700, true, true, false,
                 { 0, 0, 1265, 37 }, { 0, 37, 400, 663 }, { 400, 37, 3, 663 }, { 403, 37, 862, 663 } },
    LayoutCase { "LibraryRight", 1265, 700, true, false, false,
                 { 0, 0, 1265, 37 }, { 865, 37, 400, 663 }, { 862, 37, 3, 663 }, { 0, 37, 862, 663 } },
    LayoutCase { "LibraryHidden", 1265, 700, false, true, false,
                 { 0, 0, 1265, 37 }, {}, {}, { 0, 37, 1265, 663 } },
    LayoutCase { "DoubleSize", 1265, 700, true, true, true,
                 { 0, 0, 633, 37 }, { 0, 37, 400, 313 }, { 400, 37, 3, 313 }, { 403, 37, 230, 313 } },
    LayoutCase { "Wide", 2400, 900, true, true, false,
                 { 0, 0, 2400, 37 }, { 0, 37, 455, 863 }, { 455, 37, 3, 863 }, { 458, 37, 1942, 863 } },
    LayoutCase { "ThirtySixHigh", 1265, 36, true, true, false,
                 { 0, 0, 1265, 36 }, { 0, 36, 400, 0 }, { 400, 36, 3, 0 }, { 403, 36, 862, 0 } } };

INSTANTIATE_TEST_SUITE_P (Cases, MainWindowLayout, ::testing::ValuesIn (layoutCases), CaseName());

TEST_F (MainWindow, ContactSheetOfTheLayouts)
{
    std::vector<juce::Image> shots;

    for (const auto& c : layoutCases)
    {
        // Leaves out the 36 high case, which has no room for anything below the toolbar.
        if (c.height < 100)
            continue;

        auto& s = ZephrinPrefs::get()->settings;
        s.LibraryOnLeft = c.libraryOnLeft;
        s.ShowingLibrary = c.libraryShown;
        s.HiDefMode = c.doubleSize;
        open (c.width, c.height);
        shots.push_back (framedSnapshot (*parent, c.name));
        // Drops this interface before the next open(), so that each shot starts from a new one
        // with its own settings.
        ui.reset();
    }

    // Six cases less the one skipped; a new case of normal height changes this number.
    ASSERT_EQ (shots.size(), 5u);
    writeSheet (shots);
}

TEST_F (MainWindow, ShowingAndHidingTheSidePanelMovesTheRack)
{
    auto& mainWindow = open (1265, 700);
    auto* view = mainWindow.GetCabinetMgrViewport();
    ASSERT_TRUE (mainWindow.IsLibraryShown());
    // Taken from the actual layout, so the check after showing the panel again tests that the rack
    // returns to the same place, whatever the panel's width.
    const auto beside = view->getBounds();

    mainWindow.ShowLibraryPanel (false);
    EXPECT_EQ (view->getBounds(), Rect (0, 37, 1265, 663));
    ASSERT_NE (mainWindow.showLibraryToggle, nullptr);
    EXPECT_FALSE (mainWindow.showLibraryToggle->toggle.getToggleState());

    mainWindow.ShowLibraryPanel (true);
    EXPECT_EQ (view->getBounds(), beside);
    EXPECT_TRUE (mainWindow.showLibraryToggle->toggle.getToggleState());
}

TEST_F (MainWindow, SideTabsGiveTheLibraryPageOfEachLibraryType)
{
    auto& mainWindow = open (1265, 700);

    // One below the range, the first past its end and one far beyond it; valid types are 0 to 2.
    for (int type : { -1, 3, 99 })
        EXPECT_EQ (mainWindow.GetLibraryTab (type), nullptr) << type;

    for (int type : { 0, 1, 2 })
    {
        auto* page = mainWindow.GetLibraryTab (type);
        ASSERT_NE (page, nullptr) << type;
        EXPECT_EQ ((int) page->GetType(), type);
    }

    // An index outside the tabs selects none.
    mainWindow.tabbedPanel->setCurrentTabIndex (-3);
    EXPECT_EQ (mainWindow.tabbedPanel->getCurrentTabIndex(), -1);
}

namespace
{
// One wheel event and the zoom, in percent, expected after it. The cases expect a step of 10 and
// limits of 30 and 150.
struct WheelCase
{
    const char* name;
    int startZoom;
    float deltaY;
    bool command;
    bool overChild;
    int expectedZoom;
};

void PrintTo (const WheelCase& c, std::ostream* os)  { *os << c.name; }

class MainWindowWheel : public MainWindow,
                        public ::testing::WithParamInterface<WheelCase>
{
};
}

TEST_P (MainWindowWheel, CtrlWheelOverTheWindowZoomsTheRackWithinItsLimits)
{
    const auto& c = GetParam();
    auto& mainWindow = open (1265, 700);
    auto* view = mainWindow.GetCabinetMgrViewport();
    // The percentage and the actual scale are set separately here, 150 going with a factor of 1.5;
    // the checks at the end look at both.
    view->zoomPercent = c.startZoom;
    view->ZoomBy ((float) c.startZoom / 100.0f, {});
    view->setViewPosition (0, 0);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = c.deltaY;
    // JUCE's command modifier is Ctrl on Windows and Linux and Cmd on macOS.
    const auto mods = c.command ? juce::ModifierKeys (juce::ModifierKeys::commandModifier) : juce::ModifierKeys();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The window's handler is called in either case; only the component named in the event
    // differs, as when a child passes an unused wheel event up to its parent.
    juce::Component& target = c.overChild ? static_cast<juce::Component&> (*view) : mainWindow;
    const juce::Point<float> at (600.0f, 300.0f);
    const juce::MouseEvent e (source, at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                              juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 0, false);

    // Set right before the event, so that a value left by the setup cannot be mistaken for one the
    // wheel stored.
    ZephrinPrefs::get()->settings.DefaultZoom = 100;
    mainWindow.mouseWheelMove (e, wheel);

    EXPECT_EQ (view->zoomPercent, c.expectedZoom);
    EXPECT_NEAR (view->CurrentScale(), (float) c.expectedZoom / 100.0f, 1.0e-4f);
    // The default zoom follows only an event that counts, with the modifier held and over the
    // window itself. At a limit it is still stored: InAtTheTop expects 150 here although the zoom
    // does not move.
    EXPECT_EQ (ZephrinPrefs::get()->settings.DefaultZoom, c.command && ! c.overChild ? c.expectedZoom : 100);
}

INSTANTIATE_TEST_SUITE_P (Cases, MainWindowWheel, ::testing::Values (
    WheelCase { "InFromHundred", 100, 0.5f, true, false, 110 },
    WheelCase { "OutFromHundred", 100, -0.5f, true, false, 90 },
    WheelCase { "InAtTheTop", 150, 0.5f, true, false, 150 },
    WheelCase { "OutAtTheBottom", 30, -0.5f, true, false, 30 },
    WheelCase { "WithoutCtrl", 100, 0.5f, false, false, 100 },
    WheelCase { "OverAChild", 100, 0.5f, true, true, 100 }), CaseName());

TEST_F (MainWindow, BackgroundMenuAddsAnEmptyCabinetUndoably)
{
    auto& mainWindow = open (1265, 700);
    // Starts with an empty history, so the description and the undo below can only concern the
    // added cabinet.
    rack->undoManager.clearUndoHistory();
    const int before = rack->cabinetList.size();

    // Stands in for the user's choice and must be in place before the click opens the menu.
    ScriptedMenu presenter (Cabinet::addEmptyCabinetItem);
    ScopedMenuPresenter scoped (presenter);
    const juce::Point<float> p (700.0f, 300.0f);
    // A single right click without dragging, at a point given in the window's coordinates.
    mainWindow.mouseUp ({ juce::Desktop::getInstance().getMainMouseSource(), p,
                          juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                          &mainWindow, &mainWindow, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false });

    // The menu's items are read next, so the test stops if none was shown.
    ASSERT_EQ (presenter.menusShown, 1);
    juce::StringArray texts;

    for (juce::PopupMenu::MenuItemIterator it (presenter.shown); it.next();)
        texts.add (it.getItem().text);

    EXPECT_EQ (texts, juce::StringArray ({ "Add Module...", "Add Empty Cabinet" }));
    EXPECT_EQ (rack->cabinetList.size(), before + 1);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Add Empty Cabinet");

    // undo() and redo() return false when there is nothing to do, and the counts after them would
    // then mean nothing.
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (rack->cabinetList.size(), before);
    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (rack->cabinetList.size(), before + 1);
}
