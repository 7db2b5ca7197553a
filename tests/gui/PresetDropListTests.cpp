/*
 * These tests run the preset browser inside a real desktop window and feed it mouse and key
 * events, then check its bounds, its messages, the manager's state and painted pixels. The drop
 * list is a member of the preset manager, so the manager's lifetime decides the panel's. Preset
 * files are written to temporary folders, scanned into the shared database and built into the
 * manager's lists before the panel opens. Loads go to a recording subclass, so tests compare a
 * list of names and need no rack. Much of the work happens on the message loop, so steps are
 * followed by pumping messages or by waiting for a condition.
 */
#include "unit/PresetDatabaseFixture.h"

#include "core/ZephrinConstants.h"
#include "presets/PresetManager.h"
#include "settings/ZephrinPrefs.h"
#include "support/ScriptedMenu.h"
#include "ui/foundation/KeyPredicates.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#undef KeyPress // an X event number of that name would hide JUCE's class

// The drop-down preset browser in a window: where it opens and how it follows its parent, what
// closes it, its keys and search, its rows, and how it looks with many presets.

namespace
{
/** A manager whose loads of a preset tree are recorded instead of rebuilding a rack. */
class RecordingPresetManager : public PresetManager
{
public:
    using PresetManager::PresetManager;

    // Reporting success makes the manager carry on as after a real load. Overriding one overload
    // hides the base class's others, so the using declaration below brings them back into view.
    bool LoadPreset (const juce::ValueTree& tree, bool) override
    {
        loadedNames.add (tree["presetName"].toString());
        return true;
    }

    using PresetManager::LoadPreset;

    // Names stand in the order of loading, and a preset loaded twice appears twice.
    juce::StringArray loadedNames;
};

// The fixture is itself the action listener of the drop list, so it has to be removed from the
// list before the manager goes.
class PresetDropListTest : public PresetDatabaseTest,
                           public juce::ActionListener
{
protected:
    void SetUp() override
    {
        PresetDatabaseTest::SetUp();
        ZephrinPrefs::addInstanceReference();
        // The preferences are shared through a static accessor, so the two settings are fixed
        // here. Most tests rely on the panel being unpinned.
        ZephrinPrefs::get()->settings.bShowVariations = true;
        ZephrinPrefs::get()->settings.bPinPresetDrop = false;
        // The manager comes after the database fixture and the preferences reference and is
        // destroyed before both are given up.
        manager = std::make_unique<RecordingPresetManager> (nullptr);
        manager->dropList.addActionListener (this);

        // Without a window manager some window hints name missing atoms; Xlib's default handler
        // would make that fatal.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        parent.setSize (1265, 700);
        parent.addToDesktop (0);
        parent.setVisible (true);
        // press() goes through the window's peer, so no test may start before the peer exists. A
        // fatal failure in SetUp() keeps the test body from running.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return parent.isShowing() && parent.getPeer() != nullptr; }, 20000));
    }

    // Takes things down in the reverse order of SetUp().
    void TearDown() override
    {
        // A test may already have destroyed the manager. It must then have removed this listener
        // itself, because the drop list went with the manager.
        if (manager != nullptr)
            manager->dropList.removeActionListener (this);

        manager.reset();
        parent.removeFromDesktop();
        ZephrinPrefs::releaseInstanceReference();
        PresetDatabaseTest::TearDown();
    }

    // Keeps each message in the order of arrival, so a test can compare the whole sequence at
    // once.
    void actionListenerCallback (const juce::String& message) override  { heard.add (message); }

    // Puts three presets into two categories: Deep and Round in Bass, Saw in Lead. Round also
    // carries the snapshot "Soft".
    void fill()
    {
        writePreset (userRoot(), "Mine", "Bass", "Deep", "Deep", {}, 2);
        writePreset (userRoot(), "Mine", "Bass", "Round", "Round", { "Soft" }, 2);
        writePreset (userRoot(), "Mine", "Lead", "Saw", "Saw", {}, 2);
        // The order matters: the scan brings the files into the database, and only then can the
        // manager build its lists from them.
        scan (*PresetManager::presetDB);
        manager->RebuildAll (COLLECTION_ALL);
    }

    // Valid only while the manager exists, so it must not be called after a test has reset the
    // manager.
    PresetDropList& drop()  { return manager->dropList; }

    // With the usual 1265 by 700 parent the default corner leaves room for the full 900 by 600
    // panel, which then covers x 10 to 910 and y 40 to 640. The points used for presses inside and
    // outside follow from that.
    void open (juce::Point<int> topLeft = { 10, 40 })
    {
        drop().ShowDropList (&parent, topLeft);
        pumpMessages (20);
    }

    /** A press and release of a button at a point of the window, through the window's peer. */
    void press (juce::Point<int> at, juce::ModifierKeys::Flags button)
    {
        // The release carries a time 30 ms after the press. Only the time stamps differ, and no
        // real time passes between the two events.
        const auto now = juce::Time::currentTimeMillis();
        parent.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), juce::ModifierKeys (button),
                                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
        // The peer tells press from release by the button flags, so sending none at the same point
        // is what ends the press.
        parent.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), juce::ModifierKeys(),
                                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 30);
        pumpMessages (30);
    }

    // Sends each character straight to the search editor, so the window needs no keyboard focus.
    // The search string reaches the manager later, which is why the method waits for it. The wait
    // gives up after a time without failing the test, so a test that depends on the search should
    // check its result.
    void type (const juce::String& text)
    {
        for (auto c : text)
            drop().header.searchBox.editor.keyPressed (juce::KeyPress (0, juce::ModifierKeys(), c));

        pumpMessagesUntil ([this, text] { return manager->searchString == text; }, 5000);
    }

    // Declared before the manager and therefore destroyed after it, since the open panel is a
    // child of this component.
    juce::Component parent;
    std::unique_ptr<RecordingPresetManager> manager;
    juce::StringArray heard;
};

juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}
}

TEST_F (PresetDropListTest, OpensFittedIntoItsParent)
{
    struct Case
    {
        const char* what;
        juce::Point<int> parentSize, topLeft, expectedSize;
    };

    // The panel keeps 20 pixels free below and 1 at the right. A parent 540 high gives 540 - 40 -
    // 20 = 480, and one 700 wide gives 700 - 10 - 1 = 689. Where more room is left, the size stops
    // at 900 by 600.
    const Case cases[] = {
        { "room enough: 900 by 600", { 1265, 700 }, { 10, 40 }, { 900, 600 } },
        { "the parent ends 500 below the corner: 480 high", { 1265, 540 }, { 10, 40 }, { 900, 480 } },
        { "a narrow parent: one pixel short of its right edge", { 700, 700 }, { 10, 40 }, { 689, 600 } },
    };

    for (const auto& c : cases)
    {
        parent.setSize (c.parentSize.x, c.parentSize.y);
        open (c.topLeft);

        EXPECT_EQ (drop().getParentComponent(), &parent) << c.what;
        EXPECT_EQ (drop().getPosition(), c.topLeft) << c.what;
        EXPECT_EQ (juce::Point<int> (drop().getWidth(), drop().getHeight()), c.expectedSize) << c.what;

        // The second call names another corner on purpose, so an unchanged position shows that the
        // call was ignored while the panel is open.
        drop().ShowDropList (&parent, { 300, 300 });
        EXPECT_EQ (drop().getPosition(), c.topLeft) << c.what << ": opening again changes nothing";

        drop().HideDropList();
        EXPECT_EQ (drop().getParentComponent(), nullptr) << c.what;
    }

    // Three cases with one showing and one hiding message make six. The exact sequence also shows
    // that the repeated ShowDropList() sent nothing.
    pumpMessagesUntil ([this] { return heard.size() >= 6; }, 5000);
    EXPECT_EQ (heard.joinIntoString (","), "preset-drop-showing,preset-drop-hiding,preset-drop-showing,preset-drop-hiding,"
                                           "preset-drop-showing,preset-drop-hiding");
}

TEST_F (PresetDropListTest, ShrinksWithItsParentAndGrowsBackWithoutMoving)
{
    open();
    parent.setSize (600, 400);
    // The same margins apply on resizing: 600 - 10 - 1 = 589 wide and 400 - 40 - 20 = 340 high,
    // with the corner left where it was.
    EXPECT_EQ (drop().getBounds(), juce::Rectangle<int> (10, 40, 589, 340));

    parent.setSize (2000, 1200);
    EXPECT_EQ (drop().getBounds(), juce::Rectangle<int> (10, 40, 900, 600)) << "back to its preferred size, no larger";
}

TEST_F (PresetDropListTest, ALeftPressOutsideClosesItAndClearsTheSearch)
{
    fill();
    open();
    // There has to be a search in place before the closing press, or the later check for an empty
    // search string would prove nothing.
    type ("deep");
    ASSERT_EQ (manager->searchString, "deep");

    // The point lies right of and below the panel, so only the kind of button keeps it open here.
    // The last press repeats the point with the left button and does close it.
    press ({ 1100, 680 }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (drop().IsShowingDropList()) << "a right press outside leaves it open";

    press ({ 100, 100 }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (drop().IsShowingDropList()) << "a press inside leaves it open";

    drop().header.collectionDrop.showPopup();
    ASSERT_TRUE (drop().header.collectionDrop.isPopupActive());
    // This is a left press outside as well, so the open popup is the only thing that can keep the
    // panel from closing.
    press ({ 1200, 690 }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (drop().IsShowingDropList()) << "not while the collection choice is open";
    drop().header.collectionDrop.hidePopup();
    // The popup goes away on the message loop. Pressing before it has gone would repeat the
    // previous case.
    pumpMessagesUntil ([this] { return ! drop().header.collectionDrop.isPopupActive(); }, 5000);

    press ({ 1100, 680 }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (drop().IsShowingDropList());
    EXPECT_TRUE (manager->searchString.isEmpty()) << "closing clears the search";

    open();
    EXPECT_TRUE (drop().header.searchBox.editor.isEmpty()) << "opening clears the search box";
}

TEST_F (PresetDropListTest, TypedSearchCountsPerCategory)
{
    fill();
    open();
    type ("deep");

    // "deep" fits only the preset Deep, which counts once in Bass and once more in the category of
    // all presets.
    EXPECT_EQ (manager->NumSearchResultsForCategory ("Bass"), 1);
    EXPECT_EQ (manager->NumSearchResultsForCategory ("Lead"), 0);
    EXPECT_EQ (manager->NumSearchResultsForCategory (ALL_CATEGORY), 1);
    // Categories without hits keep their rows, so row numbers stay equal to indices in
    // categoryNames during a search.
    EXPECT_EQ (drop().categoryModel.getNumRows(), manager->categoryNames.size());
}

TEST_F (PresetDropListTest, ReturnAndArrowsLoadDeleteDoesNothingAndThePinKeepsItOpen)
{
    // Pinned for the first part, because otherwise the first load would close the panel before the
    // arrow and Delete keys are tried.
    ZephrinPrefs::get()->settings.bPinPresetDrop = true;
    fill();
    manager->SetCategory ("Bass");
    open();
    pumpMessages (50);

    auto& list = drop().presetList;
    // Row 0 of Bass is Deep and row 1 is Round, so one step down from here must load Round.
    list.selectItem (0, false, true);
    // Return goes to the panel and the arrow key below goes to the list, so both places that
    // handle keys are covered.
    EXPECT_TRUE (drop().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (manager->loadedNames, juce::StringArray ({ "Deep" }));

    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (manager->loadedNames, juce::StringArray ({ "Deep", "Round" })) << "each arrow step loads";

    // The panel reports the key as handled although it does nothing, which keeps it from
    // travelling on to a parent component.
    EXPECT_TRUE (drop().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (manager->loadedNames.size(), 2) << "Delete does nothing";
    EXPECT_TRUE (userRoot().getChildFile ("Mine/Bass/Round.zephrinpreset").existsAsFile());

    pumpMessages (50);
    EXPECT_TRUE (drop().IsShowingDropList()) << "pinned, a load leaves it open";

    ZephrinPrefs::get()->settings.bPinPresetDrop = false;
    // Calls the row model directly, with the pin now off. The closing follows later on the message
    // loop, hence the wait.
    manager->dropList.presetModel.returnKeyPressed (0);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! drop().IsShowingDropList(); }, 5000)) << "unpinned, a load closes it";
}

TEST_F (PresetDropListTest, ReturnInTheCategoryListShowsThatCategory)
{
    fill();
    open();
    const int leadRow = manager->categoryNames.indexOf ("Lead");
    ASSERT_GE (leadRow, 0);

    // Goes through the category model, whose row numbers are indices in categoryNames. Showing a
    // category must not load a preset, so the recorded names have to stay empty.
    drop().categoryModel.returnKeyPressed (leadRow);
    EXPECT_EQ (manager->CurrentCategory (false), "Lead");
    EXPECT_TRUE (manager->loadedNames.isEmpty()) << "a category row is no preset row";
}

TEST_F (PresetDropListTest, CategoryRowsPaintShownHoveredAndCountedStates)
{
    fill();
    manager->SetCategory ("Bass");
    auto& model = drop().categoryModel;
    const auto textColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::textColourId);

    // Paints one row into a cleared image, so a row that draws no background stays transparent.
    // The row is always passed as unselected, which leaves the shown category and hoveredRow to
    // decide the colours.
    auto paintRow = [&] (const juce::String& name)
    {
        juce::Image image (juce::Image::ARGB, 160, 22, true);
        juce::Graphics g (image);
        model.paintListBoxItem (manager->categoryNames.indexOf (name), g, 160, 22, false);
        return image;
    };

    // Set directly, so the result does not depend on where the real pointer is.
    drop().categoryList.hoveredRow = manager->categoryNames.indexOf ("Lead");

    // The probe at 150, 2 sits near the right end and the top edge of the row, clear of the short
    // left-aligned label, so it reads the background alone.
    EXPECT_EQ (pixel (paintRow ("Bass"), 150, 2), textColour) << "the shown category";
    EXPECT_EQ (pixel (paintRow ("Lead"), 150, 2), juce::Colour (0xff7b7b7b)) << "the hovered row";
    EXPECT_EQ (pixel (paintRow (ALL_CATEGORY), 150, 2), juce::Colours::transparentBlack) << "any other row";

    drop().categoryList.hoveredRow = manager->categoryNames.indexOf ("Bass");
    EXPECT_EQ (pixel (paintRow ("Bass"), 150, 2), textColour) << "hovered and shown is drawn as shown";

    manager->SetSearchString ("deep");
    // The row compared next must be neither shown nor hovered, since a background would make every
    // pixel differ from the text-only picture.
    manager->SetCategory (ALL_CATEGORY);
    drop().categoryList.hoveredRow = -1;

    juce::Image expected (juce::Image::ARGB, 160, 22, true);
    {
        juce::Graphics g (expected);
        g.setColour (textColour);
        // Nothing has been loaded, so the recent list has no hits. The text must use the same box
        // as the row, 4 pixels in and 152 wide, and the same default font, because the pictures
        // are compared pixel by pixel.
        g.drawText ("<Recent> (0)", 4, 0, 152, 22, juce::Justification::centredLeft, true);
    }

    const auto recent = paintRow (RECENT_CATEGORY);
    int differing = 0;

    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 160; ++x)
            differing += recent.getPixelAt (x, y) == expected.getPixelAt (x, y) ? 0 : 1;

    EXPECT_EQ (differing, 0) << "while searching, a list without hits is labelled with (0)";
}

TEST_F (PresetDropListTest, AContextClickOnACategoryOpensItsMenuAndChangesNothing)
{
    fill();
    manager->SetCategory ("Bass");
    // The presenter stands in for real popup menus while it is in scope, so a menu is counted and
    // does not block the test.
    ScriptedMenu menus;
    ScopedMenuPresenter scoped (menus);

    const struct { const char* what; juce::ModifierKeys::Flags flags; bool menu; } cases[] = {
        { "the right button opens the menu", juce::ModifierKeys::rightButtonModifier, true },
        { "ctrl-click is a left click here: it shows the category",
          (juce::ModifierKeys::Flags) (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier), false },
    };

    for (const auto& c : cases)
    {
        // The ctrl-click changes the category to Lead, so every case starts again from Bass.
        manager->SetCategory ("Bass");
        open();
        pumpMessages (50);
        const int before = menus.menusShown;
        const int leadRow = manager->categoryNames.indexOf ("Lead");
        // The row's position is relative to the category list, while press() expects a point of
        // the window. getLocalPoint() converts between the two.
        const auto rowArea = drop().categoryList.getRowPosition (leadRow, true);
        press (parent.getLocalPoint (&drop().categoryList, rowArea.getCentre()), c.flags);

        // Only a growth of the counter matters, so menus from an earlier case do not count.
        EXPECT_EQ (menus.menusShown > before, c.menu) << c.what;
        EXPECT_EQ (manager->CurrentCategory (false), c.menu ? "Bass" : "Lead") << c.what;
        drop().HideDropList();
    }
}

TEST_F (PresetDropListTest, ALongTouchIsTheContextClick)
{
    // Touch presses never arrive on this platform's windows: the rule is the one predicate's.
    const struct { const char* what; bool touch; int moved; juce::int64 heldMs; bool menu; } cases[] = {
        { "a touch held 0.9 s selects", true, 0, 900, false },
        { "a touch held 1.0 s opens the menu", true, 0, 1000, true },
        { "a touch that moved selects", true, 1, 1500, false },
        { "a mouse press held long selects", false, 0, 1500, false },
    };

    // The modifiers are empty, as at a release, so only the touch rule can answer yes. The limit
    // of 1000 ms is inclusive, and a movement of 1 is already enough to rule the menu out.
    for (const auto& c : cases)
        EXPECT_EQ (KeyPredicates::isContextMenuRelease (juce::ModifierKeys(), c.touch, c.moved, c.heldMs), c.menu) << c.what;
}

TEST_F (PresetDropListTest, AManagerDestroyedWhileOpenTakesThePanelOut)
{
    open();
    ASSERT_EQ (parent.getNumChildComponents(), 1);

    // This must come before the reset, because the drop list that holds the listener is destroyed
    // with the manager. TearDown() then finds a null pointer and skips its own removal.
    manager->dropList.removeActionListener (this);
    manager.reset();

    EXPECT_EQ (parent.getNumChildComponents(), 0);
    // The panel watched for presses outside it. If its destructor left a listener behind on the
    // window, this press would call into freed memory.
    press ({ 1100, 680 }, juce::ModifierKeys::leftButtonModifier);
    SUCCEED() << "a press after it went reaches no listener of it";
}

TEST_F (PresetDropListTest, ContactSheetOfTenThousandPresets)
{
    auto* db = PresetManager::presetDB;

    // Ten thousand presets over 200 categories make 50 in each. The remainders spread the
    // features: every 7th has a long name, every 11th also exists in the factory folder, every 3rd
    // is "warm" and every 5th has snapshots.
    for (int i = 0; i < 10000; ++i)
    {
        const auto category = "Category " + juce::String (i % 200);
        const auto name = (i % 7 == 0 ? "A preset name long enough to need shortening with an ellipsis " : "Preset ") + juce::String (i);
        const auto file = userRoot().getChildFile ("Big").getChildFile (category).getChildFile (name + ".zephrinpreset");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");

        if (i % 11 == 0)
        {
            const auto factory = factoryRoot().getChildFile ("Big").getChildFile (category).getChildFile (name + ".zephrinpreset");
            factory.getParentDirectory().createDirectory();
            factory.replaceWithText ("x");
        }

        // The record goes to the database by hand and no scan follows, so the text "x" is enough
        // for the files on disk.
        TPresetStruct record;
        record.collection = "Big";
        record.category = category;
        record.name = record.displayName = name;
        record.keywords = i % 3 == 0 ? "warm" : "bright";
        record.presetType = TPresetType::instrument;
        record.presetID = "id" + juce::String (i);
        record.location = file.getFullPathName();

        if (i % 5 == 0)
            record.snapshotNames = { "Soft", "Loud" };

        db->AddPreset (record);

        // Straight into the list: marking sends a message, and each would rebuild the lists.
        const juce::ScopedLock sl (db->getLock());

        if (i % 4 == 0)
            db->favorites.add ({ record.presetID, {} });

        // Every multiple of 20 is also a multiple of 5, so each preset marked here does have a
        // snapshot called "Soft".
        if (i % 20 == 0)
            db->favorites.add ({ record.presetID, "Soft" });
    }

    manager->RebuildAll (COLLECTION_ALL);
    manager->SetCategory ("Category 0");
    open();
    type ("warm");
    // The category is chosen again after the search and the panel is refreshed, so the picture
    // shows Category 0 with the search in force.
    manager->SetCategory ("Category 0");
    drop().RefreshAll();
    // In Category 0 the warm presets are the multiples of 600, from 0 to 9600, which makes 17.
    // More than 10 rows fill the picture and make row 2 a valid choice.
    ASSERT_GT (manager->NumPresetsInCurrentCategory(), 10);
    manager->dropList.SelectPresetRow (2);
    pumpMessages (100);

    const auto image = drop().createComponentSnapshot (drop().getLocalBounds());
    const auto file = testArtefactsFolder().getChildFile ("preset-browser.png");
    // FileOutputStream writes on at the end of an existing file, so a picture from an earlier run
    // has to be deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    // The parent has room to spare, so the snapshot has the panel's full preferred width.
    EXPECT_EQ (image.getWidth(), 900);
    EXPECT_EQ (manager->NumSearchResultsForCategory (ALL_CATEGORY), manager->categoryLists[manager->GetCatPresetList (ALL_CATEGORY, false, false)].presets.size());
}
