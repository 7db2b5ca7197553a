/*
 * Tests the toolbar's items alone and as the default set: their ids, labels and widths, what they
 * report, and the text they show. Mouse events are built by hand and passed straight to the
 * components' handlers, so no real pointer or window is involved. Items report through change
 * messages that arrive later, on the message loop, which is why a count is read only after pumping
 * it. Two tables of cases cover button releases and tempo entries, and a last test paints the
 * items in four states into one picture.
 */
#include "interface/CustomToolbarButton.h"
#include "interface/CustomToolbarColorPicker.h"
#include "interface/CustomToolbarImage.h"
#include "interface/CustomToolbarToggle.h"
#include "interface/CustomTransparencyButton.h"
#include "interface/ShoppingCartButton.h"
#include "interface/ToolbarPresetDisplay.h"
#include "interface/ToolbarTempoControl.h"
#include "interface/ZephrinToolbarItemFactory.h"
#include "core/ZephrinObjects.h"
#include "presets/PresetManager.h"
#include "settings/ZephrinPrefs.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace
{
/** Counts the change messages of one broadcaster once the message loop delivers them. */
struct Reports : public juce::ChangeListener
{
    // Registers on construction and unregisters on destruction, so it must be declared after the
    // broadcaster it watches and go before it.
    explicit Reports (juce::ChangeBroadcaster& b) : broadcaster (b)  { broadcaster.addChangeListener (this); }
    ~Reports() override                                               { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }

    /** The reports after every pending message has been delivered. */
    int delivered()
    {
        // The count is not reset, so a test reads the total since construction. A second click
        // that must stay silent is checked by the same number again.
        pumpMessages (30);
        return count;
    }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

// A single click without dragging. The position is relative to the component, so a point above it
// has a negative y, and it also serves as the place of the press.
juce::MouseEvent mouseAt (juce::Component& on, juce::Point<float> at, juce::ModifierKeys mods)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &on, &on, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false };
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

class ToolbarItems : public TempFoldersTest
{
protected:
    // Comes before the factory, so JUCE is initialised before any item is made and shut down after
    // the fixture's other members are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    ZephrinToolbarItemFactory factory { nullptr };

    std::unique_ptr<juce::ToolbarItemComponent> make (int id)
    {
        // The caller owns what the factory makes. For an id it does not know the pointer is simply
        // null.
        return std::unique_ptr<juce::ToolbarItemComponent> (factory.createItem (id));
    }
};

struct ItemSize
{
    int id;
    const char* label;
    int width;
};
}

TEST_F (ToolbarItems, DefaultSetHoldsEveryItemInOrderAtItsWidth)
{
    juce::Toolbar toolbar;
    toolbar.setStyle (juce::Toolbar::iconsOnly);
    toolbar.setBounds (0, 0, 1265, 37);
    toolbar.addDefaultItems (factory);

    // The fixed items leave 87 pixels of the 1265 to the flexible space before the logo.
    const ItemSize expected[] = {
        { TB_NEW_PRESET, "New Preset", 70 },        { TB_SAVE_PRESET, "Save Preset", 64 },
        { TB_PRESET_DISPLAY, "Preset", 275 },       { TB_PREVIOUS_PRESET, "Previous Preset", 27 },
        { TB_NEXT_PRESET, "Next Preset", 27 },      { TB_UNDO, "Undo", 38 },
        { TB_REDO, "Redo", 38 },                    { TB_ZOOM, "Zoom", 38 },
        { TB_SETTINGS, "Settings", 38 },            { TB_TRANSPARENCY, "Transparency", 38 },
        { TB_CABLE_COLOR, "Cable Color", 40 },      { TB_SHOW_CABLES, "Show/Hide Cables", 38 },
        { TB_SHOW_LIBRARY, "Show/Hide Library", 95 }, { TB_SHOW_PERFORMER, "Show/Hide Performer", 95 },
        { TB_QWERTY_KEYBOARD, "QWERTY Keyboard", 38 }, { TB_HELP, "Help", 38 },
        { juce::ToolbarItemFactory::flexibleSpacerId, "", 87 }, { TB_LOGO, "", 181 },
    };

    // Checked first, so that the loop cannot index past the table.
    ASSERT_EQ (toolbar.getNumItems(), (int) std::size (expected));
    // Items must lie side by side without gaps. The first starts at 0, the second at 70, the third
    // at 134, and the logo ends at 1265, the width of the toolbar.
    int x = 0;

    for (int i = 0; i < toolbar.getNumItems(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (toolbar.getItemId (i), expected[i].id);
        auto* item = toolbar.getItemComponent (i);
        ASSERT_NE (item, nullptr);

        // Spacers have negative ids and carry no label of their own, so their names are not
        // compared.
        if (expected[i].id > 0)
            EXPECT_EQ (item->getName(), expected[i].label);

        EXPECT_EQ (item->getBounds(), juce::Rectangle<int> (x, 0, expected[i].width, 37));
        x += expected[i].width;
    }
}

TEST_F (ToolbarItems, AllItemsListAndUnknownIds)
{
    juce::Array<int> all;
    factory.getAllToolbarItemIds (all);
    // The order counts too. The last three are JUCE's own ids for the separator bar, the spacer
    // and the flexible spacer.
    EXPECT_EQ (all, juce::Array<int> ({ 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, -1, -2, -3 }));

    // The factory gives nothing for JUCE's special ids either, since juce::Toolbar makes those
    // items itself.
    for (int id : { -3, -2, -1, 0, 1, 2, 24, 1000 })
        EXPECT_EQ (make (id), nullptr) << id;

    // Made on request, though in neither list.
    for (int id : { TB_LOAD_PRESET, TB_LOAD_MODULE, TB_TEMPO, TB_SHOW_CART })
    {
        auto item = make (id);
        ASSERT_NE (item, nullptr) << id;
        int preferred = 0, minimum = 0, maximum = 0;
        EXPECT_TRUE (item->getToolbarItemSizes (37, false, preferred, minimum, maximum));
        // The tempo control is 139 wide, the cart 38 and the two load buttons 39. The tempo
        // control alone may stretch, and the others have their preferred width as maximum.
        EXPECT_EQ (preferred, id == TB_TEMPO ? 139 : id == TB_SHOW_CART ? 38 : 39) << id;
        EXPECT_EQ (maximum, id == TB_TEMPO ? 10000 : preferred) << id;
    }
}

TEST_F (ToolbarItems, NoItemFitsAVerticalToolbar)
{
    // The result is used without a null check, so the factory must know each id from the first to
    // the last of this range.
    for (int id = TB_NEW_PRESET; id <= TB_LOGO; ++id)
    {
        auto item = make (id);
        // No real size is negative, so finding -7 again shows that a refusal left the value alone.
        int preferred = -7, minimum = -7, maximum = -7;
        EXPECT_FALSE (item->getToolbarItemSizes (37, true, preferred, minimum, maximum)) << id;
        EXPECT_EQ (preferred, -7) << id;
    }
}

namespace
{
struct ReleaseCase
{
    const char* name;
    juce::Point<float> at;
    juce::ModifierKeys mods;
    bool menuShowing;
    int reports;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the type
// it prints.
void PrintTo (const ReleaseCase& c, std::ostream* os)  { *os << c.name; }

class ToolbarButtonRelease : public ToolbarItems,
                             public ::testing::WithParamInterface<ReleaseCase>
{
};
}

TEST_P (ToolbarButtonRelease, ReportsOnlyALeftReleaseInsideThatOpenedNoMenu)
{
    const auto& c = GetParam();
    CustomToolbarButton button (TB_UNDO, "Undo");
    button.setBounds (0, 0, 38, 37);
    Reports reports (button);

    // Set before the press, because it stands for the state the press finds. A press that closes
    // the button's menu must not open it again on release.
    button.menuShowing = c.menuShowing;
    button.mouseDown (mouseAt (button, { 10.0f, 10.0f }, c.mods));
    button.mouseUp (mouseAt (button, c.at, c.mods));

    EXPECT_EQ (reports.delivered(), c.reports);
    // Whatever the case, the release uses the mark up. Were it left set, the next click would be
    // lost.
    EXPECT_FALSE (button.ignoreNextRelease);
}

// The button is 38 by 37, so (37, 36) is its last pixel and x = 38 is the first point outside.
INSTANTIATE_TEST_SUITE_P (Cases, ToolbarButtonRelease, ::testing::Values (
    ReleaseCase { "LeftInside", { 10.0f, 10.0f }, leftButton, false, 1 },
    ReleaseCase { "LeftOnTheLastPixel", { 37.0f, 36.0f }, leftButton, false, 1 },
    ReleaseCase { "LeftOutsideRight", { 38.0f, 10.0f }, leftButton, false, 0 },
    ReleaseCase { "LeftOutsideAbove", { 10.0f, -1.0f }, leftButton, false, 0 },
    ReleaseCase { "RightInside", { 10.0f, 10.0f }, rightButton, false, 0 },
    ReleaseCase { "PressThatClosedItsMenu", { 10.0f, 10.0f }, leftButton, true, 0 }), CaseName());

// JUCE merges change messages that are still waiting, so listeners hear that something changed and
// not how often.
TEST_F (ToolbarItems, TwoClicksBeforeTheLoopRunsGiveOneReport)
{
    CustomToolbarButton button (TB_NEW_PRESET, "New Preset");
    button.setBounds (0, 0, 70, 37);
    Reports reports (button);

    for (int i = 0; i < 2; ++i)
    {
        button.mouseDown (mouseAt (button, { 5.0f, 5.0f }, leftButton));
        button.mouseUp (mouseAt (button, { 5.0f, 5.0f }, leftButton));
    }

    EXPECT_EQ (reports.delivered(), 1);
}

TEST_F (ToolbarItems, LogoReportsOnALeftPress)
{
    CustomToolbarImage logo;
    Reports reports (logo);

    // The logo reports on the press itself, with no release needed. The right button goes first,
    // so the total must still be 0 before the left press makes it 1.
    logo.mouseDown (mouseAt (logo, { 5.0f, 5.0f }, rightButton));
    EXPECT_EQ (reports.delivered(), 0);

    logo.mouseDown (mouseAt (logo, { 5.0f, 5.0f }, leftButton));
    EXPECT_EQ (reports.delivered(), 1);
}

TEST_F (ToolbarItems, ToggleClickReportsAndTooltipIsTheLabel)
{
    CustomToolbarToggle toggle (TB_SHOW_CABLES, "Show/Hide Cables");
    Reports reports (toggle);

    EXPECT_EQ (toggle.toggle.getWidth(), 38);
    EXPECT_EQ (toggle.toggle.getHeight(), 37);
    // The label is the tooltip of the inner toggle, and the item around it gives an empty one.
    EXPECT_EQ (toggle.toggle.getTooltip(), "Show/Hide Cables");
    EXPECT_EQ (toggle.getTooltip(), "");

    toggle.toggle.triggerClick();
    EXPECT_EQ (reports.delivered(), 1);
}

TEST_F (ToolbarItems, TransparencyTooltipShowsWholeTens)
{
    CustomTransparencyButton button ("Transparency");

    for (int step = 0; step <= 10; ++step)
    {
        // No listener is told, so the tooltip has to be worked out from the slider's value when it
        // is asked for. Tenths such as 0.7 have no exact binary form, and the text must still show
        // 70 and not 69.
        button.slider.slider.setValue (step / 10.0, juce::dontSendNotification);
        EXPECT_EQ (button.getTooltip(), "Transparency (" + juce::String (step * 10) + "%)") << step;
    }
}

TEST_F (ToolbarItems, PresetDisplayReportsAClickAndShowsItsName)
{
    ToolbarPresetDisplay display (nullptr);
    display.setBounds (0, 0, 275, 37);
    display.setVisible (true);
    Reports reports (display);

    // With no preset name the tooltip is empty, and afterwards it follows the text.
    EXPECT_EQ (display.getTooltip(), "");
    display.presetText = "Init";
    EXPECT_EQ (display.getTooltip(), "Init");

    display.mouseDown (mouseAt (display, { 50.0f, 10.0f }, leftButton));
    EXPECT_FALSE (display.listWasShowing);
    // Called through the juce::Component base, where mouseUp is public. The virtual call still
    // ends up in the display's own handler.
    static_cast<juce::Component&> (display).mouseUp (mouseAt (display, { 50.0f, 10.0f }, leftButton));
    EXPECT_EQ (reports.delivered(), 1);

    // A press that closed the list leaves the click unreported.
    display.listWasShowing = true;
    // The click is delivered directly, because a simulated press would set the mark afresh from
    // the real state of the list.
    display.buttonClicked (&display);
    EXPECT_EQ (reports.delivered(), 1);
}

TEST_F (ToolbarItems, APressWhileThePresetBrowserShowsIsNotReportedAsAClickToOpenIt)
{
    // Held for as long as the objects below exist. The inner block destroys them before the
    // matching release at the end.
    ZephrinPrefs::addInstanceReference();

    {
        ZephrinObjects objects;
        PresetManager presets (nullptr);
        // The display reaches the preset list through these objects, so the manager must be in
        // place before any press.
        objects.presetManager = &presets;
        ToolbarPresetDisplay display (&objects);
        display.setBounds (0, 0, 275, 37);
        display.setVisible (true);
        Reports reports (display);

        juce::Component window;
        window.setSize (1000, 700);
        presets.dropList.ShowDropList (&window, { 0, 37 });
        ASSERT_TRUE (presets.dropList.IsShowingDropList());

        // The press must remember that the browser was open. By the time of the release it is
        // closed, and without the mark the click would look like a request to open it.
        display.mouseDown (mouseAt (display, { 50.0f, 10.0f }, leftButton));
        EXPECT_TRUE (display.listWasShowing);
        // That press, outside the browser, closes it.
        presets.dropList.HideDropList();
        static_cast<juce::Component&> (display).mouseUp (mouseAt (display, { 50.0f, 10.0f }, leftButton));
        pumpMessages (20);
        EXPECT_EQ (reports.delivered(), 0);

        // The second press finds the browser closed and clears the mark, so this click is
        // reported.
        display.mouseDown (mouseAt (display, { 50.0f, 10.0f }, leftButton));
        EXPECT_FALSE (display.listWasShowing);
        static_cast<juce::Component&> (display).mouseUp (mouseAt (display, { 50.0f, 10.0f }, leftButton));
        EXPECT_EQ (reports.delivered(), 1);
    }

    ZephrinPrefs::releaseInstanceReference();
}

namespace
{
struct TempoCase
{
    const char* name;
    const char* entry;
    float tempo;
    const char* shown;
    int reports;
};

void PrintTo (const TempoCase& c, std::ostream* os)  { *os << c.name; }

class ToolbarTempo : public ToolbarItems,
                     public ::testing::WithParamInterface<TempoCase>
{
};
}

TEST_P (ToolbarTempo, TakesAnEntryInsideTheRangeAndRestoresAnyOther)
{
    const auto& c = GetParam();
    ToolbarTempoControl control ("TempoControl");
    Reports reports (control);
    // Rejected entries are expected to fall back to this starting value, so nothing below makes
    // sense if it differs.
    ASSERT_EQ (control.tempoLabel.getText(), "120.00");
    EXPECT_EQ (control.tempoLabel.getBounds(), juce::Rectangle<int> (71, 8, 59, 21));

    // The synchronous notification runs the control's handling before the call returns, so the
    // tempo and the corrected text can be read at once.
    control.tempoLabel.setText (c.entry, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (control.tempo, c.tempo);
    EXPECT_EQ (control.tempoLabel.getText(), c.shown);
    EXPECT_EQ (reports.delivered(), c.reports);
}

// Both ends count as inside, 1 and 450, while 0.5 and 451 are turned down. In " 99.5bpm" the space
// is skipped and the number ends at the first letter. "nan" needs care, because it compares false
// with both limits and would slip through a test for being too low or too high.
INSTANTIATE_TEST_SUITE_P (Cases, ToolbarTempo, ::testing::Values (
    TempoCase { "OneThirty", "130", 130.0f, "130.00", 1 },
    TempoCase { "One", "1", 1.0f, "1.00", 1 },
    TempoCase { "FourFifty", "450", 450.0f, "450.00", 1 },
    TempoCase { "BelowOne", "0.5", 120.0f, "120.00", 0 },
    TempoCase { "AboveFourFifty", "451", 120.0f, "120.00", 0 },
    TempoCase { "Letters", "abc", 120.0f, "120.00", 0 },
    TempoCase { "Empty", "", 120.0f, "120.00", 0 },
    TempoCase { "SpaceNumberWord", " 99.5bpm", 99.5f, "99.50", 1 },
    TempoCase { "NotANumber", "nan", 120.0f, "120.00", 0 },
    TempoCase { "Overflow", "1e400", 120.0f, "120.00", 0 }), CaseName());

TEST_F (ToolbarItems, TempoDisplayIgnoresTempiOutsideTheRange)
{
    ToolbarTempoControl control ("TempoControl");
    Reports reports (control);

    // A tempo set by code changes the display but is not reported, in contrast to one that is
    // typed in.
    control.SetTempoDisplay (98.25f);
    EXPECT_EQ (control.tempoLabel.getText(), "98.25");
    // Values outside the range leave the last good tempo standing instead of being pulled to the
    // nearest limit.
    control.SetTempoDisplay (0.0f);
    control.SetTempoDisplay (500.0f);
    EXPECT_EQ (control.tempoLabel.getText(), "98.25");
    EXPECT_EQ (reports.delivered(), 0);
}

TEST_F (ToolbarItems, TempoEditorOpensOnTheShortestTextFullySelected)
{
    ToolbarTempoControl control ("TempoControl");
    juce::TextEditor editor;

    // The label would show "120.00" and "99.50", but the editor opens without the trailing zeros.
    for (const auto& [tempo, text] : { std::pair<float, const char*> { 120.0f, "120" }, { 99.5f, "99.5" } })
    {
        control.SetTempoDisplay (tempo);
        control.editorShown (&control.tempoLabel, editor);
        EXPECT_EQ (editor.getText(), text);
        // With the whole text selected, the first key typed replaces it.
        EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, editor.getText().length()));
    }
}

namespace
{
/** One cell of the contact sheet: an item painted in one state. */
void paintCell (juce::Graphics& g, MyBorderToolbarItem& item, juce::Rectangle<int> cell, bool over, bool down)
{
    // Restores origin and clip afterwards, so the next cell is again placed from the corner of the
    // sheet.
    juce::Graphics::ScopedSaveState state (g);
    // The origin moves first, because the clip below is given in the item's own coordinates.
    g.setOrigin (cell.getPosition());
    g.reduceClipRegion (item.getLocalBounds());
    item.paintButton (g, over, down);

    // A toggle draws itself by its own mouse state: its set is painted in the cell's state.
    if (auto* toggle = dynamic_cast<CustomToolbarToggle*> (&item))
    {
        auto& images = toggle->toggle.getToggleState() ? toggle->toggle.toggledImages : toggle->toggle.skinImage;
        auto area = toggle->toggle.getBounds();
        // Disabled wins over pushed, and pushed over hover.
        const auto state = ! item.isEnabled() ? StateImage::disabled : down ? StateImage::pushed : over ? StateImage::hover : StateImage::normal;
        images.Paint (g, state, false, 0.0f, &area);
        // Returning here keeps the loop below from painting the toggle a second time, in its real
        // mouse state, over the chosen one.
        return;
    }

    for (auto* child : item.getChildren())
        if (child->isVisible())
        {
            // Saved per child, so one child's offset does not add to the next one's.
            juce::Graphics::ScopedSaveState childState (g);
            g.setOrigin (child->getPosition());
            child->paintEntireComponent (g, false);
        }
}
}

TEST_F (ToolbarItems, ContactSheetOfEveryItemInEveryState)
{
    struct Row
    {
        juce::String label;
        std::unique_ptr<MyBorderToolbarItem> item;
        // Puts the item into the state its row shows. It may be empty, and it runs again before
        // each of the four columns.
        std::function<void (MyBorderToolbarItem&, int column)> prepare;
    };

    std::vector<Row> rows;

    // The order of these ids fixes the row numbers, and the pixel check at the end counts on it.
    // An item of another class would give a null pointer, which is caught before painting.
    for (int id : { 3, 4, 6, 8, 9, 10, 11, 12, 13, 14, 20, 22 })
        rows.push_back ({ "id " + juce::String (id), std::unique_ptr<MyBorderToolbarItem> (dynamic_cast<MyBorderToolbarItem*> (factory.createItem (id))), {} });

    // No number, one digit and three digits, to see how the count fits.
    for (int count : { 0, 7, 123 })
        rows.push_back ({ "cart " + juce::String (count), std::make_unique<ShoppingCartButton> ("Show Cart"),
                          [count] (MyBorderToolbarItem& item, int) { static_cast<ShoppingCartButton&> (item).numItems = count; } });

    for (int id : { 16, 17, 18 })
        for (bool on : { false, true })
            rows.push_back ({ "id " + juce::String (id) + (on ? " on" : " off"),
                              std::unique_ptr<MyBorderToolbarItem> (dynamic_cast<MyBorderToolbarItem*> (factory.createItem (id))),
                              [on] (MyBorderToolbarItem& item, int) { static_cast<CustomToolbarToggle&> (item).toggle.setToggleState (on, juce::dontSendNotification); } });

    // The plain display has no name, and the edited one has both a name and the edited mark.
    for (bool edited : { false, true })
        rows.push_back ({ edited ? "preset edited" : "preset", std::make_unique<ToolbarPresetDisplay> (nullptr),
                          [edited] (MyBorderToolbarItem& item, int) { auto& d = static_cast<ToolbarPresetDisplay&> (item); d.isEdited = edited; d.presetText = edited ? "Deep Bass" : ""; } });

    rows.push_back ({ "colour", std::unique_ptr<MyBorderToolbarItem> (dynamic_cast<MyBorderToolbarItem*> (factory.createItem (15))),
                      [] (MyBorderToolbarItem& item, int) { static_cast<CustomToolbarColorPicker&> (item).colourCircle.colour = juce::Colours::orange; } });
    rows.push_back ({ "tempo", std::make_unique<ToolbarTempoControl> ("TempoControl"), {} });
    rows.push_back ({ "logo", std::make_unique<CustomToolbarImage>(), {} });

    const int cellWidth = 290, cellHeight = 45, labelWidth = 110;
    // Four columns of 290 beside 110 for the labels make 1270 pixels. The extra 20 in height hold
    // the column titles.
    juce::Image sheet (juce::Image::ARGB, labelWidth + 4 * cellWidth, (int) rows.size() * cellHeight + 20, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    const char* columns[] = { "normal", "hover", "pushed", "disabled" };

    for (int column = 0; column < 4; ++column)
        g.drawText (columns[column], labelWidth + column * cellWidth, 0, cellWidth, 20, juce::Justification::centredLeft);

    for (size_t r = 0; r < rows.size(); ++r)
    {
        auto& row = rows[r];
        ASSERT_NE (row.item, nullptr) << row.label;
        int preferred = 0, minimum = 0, maximum = 0;
        row.item->getToolbarItemSizes (37, false, preferred, minimum, maximum);
        row.item->setStyle (juce::Toolbar::iconsOnly);
        // An item may be at most 282 wide, which leaves 8 pixels before the next cell. The preset
        // display, at 275, still fits.
        row.item->setBounds (0, 0, juce::jmin (preferred, cellWidth - 8), 37);

        const int y = 20 + (int) r * cellHeight;
        g.setColour (juce::Colours::black);
        g.drawText (row.label, 4, y, labelWidth - 8, 37, juce::Justification::centredLeft);

        for (int column = 0; column < 4; ++column)
        {
            if (row.prepare)
                row.prepare (*row.item, column);

            // The same item is drawn four times, so this also enables it again where it applies:
            // the last column alone is disabled.
            row.item->setEnabled (column != 3);
            paintCell (g, *row.item, { labelWidth + column * cellWidth, y, cellWidth, cellHeight }, column == 1, column == 2);
        }
    }

    const auto file = testArtefactsFolder().getChildFile ("toolbar.png");
    // An existing file would be appended to, not replaced.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));

    // The disabled Undo is the normal drawing under a veil: darker, same shape.
    const int undoRow = 5;
    // The sample lies at (19, 3) inside the item, halfway across its 38 pixels and close to the
    // top edge.
    const auto normal = sheet.getPixelAt (labelWidth + 19, 20 + undoRow * cellHeight + 3);
    const auto veiled = sheet.getPixelAt (labelWidth + 3 * cellWidth + 19, 20 + undoRow * cellHeight + 3);
    // The small allowance lets equal brightness pass, so the check fails only if the disabled
    // drawing is brighter.
    EXPECT_LT (veiled.getBrightness(), normal.getBrightness() + 1.0e-3f);
}
