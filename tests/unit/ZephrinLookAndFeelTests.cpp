/*
 * Checks the shared look-and-feel: its colour tables, its lifetime, its fonts and what its drawing
 * methods paint, along with the colour swatches, the picker and the table cell container. The
 * drawing tests call one method on an off-screen image and read pixels at chosen points, so their
 * coordinates follow from the geometry being tested. The fixture creates the look-and-feel in
 * SetUp and deletes the singletons in TearDown. The lifetime test does without it, because there
 * the plugin instances must create and delete the look-and-feel themselves.
 */
#include "FoundationTestSupport.h"
#include "LookAndFeelTestSupport.h"
#include "core/JavaEngine.h"
#include "core/PluginProcessor.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "rack/Module.h"
#include "support/PictureSheet.h"
#include "support/TestFolders.h"
#include "ui/foundation/CellContainer.h"
#include "ui/foundation/ColorCircle.h"
#include "ui/foundation/PopupColorPicker.h"
#include "ui/foundation/SafeDialogColourIds.h"
#include "widgets/ZephrinLabel.h"

using namespace foundation_test;
using namespace lnf_test;

namespace
{
class LookAndFeelTest : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        lnf = ZephrinLookAndFeel::Init();
    }

    void TearDown() override
    {
        // Runs while the gui member still keeps JUCE alive; members are destroyed only after
        // TearDown.
        deleteFoundationSingletons();
        TempFoldersTest::TearDown();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    // Not owned by the fixture: this points at the singleton, which TearDown deletes.
    ZephrinLookAndFeel* lnf = nullptr;
};

struct PanelModule : public Module
{
    // Built without objects and given its API level directly, so a test can choose the level
    // without a running engine.
    explicit PanelModule (int level) : Module (nullptr, 200, 100)  { apiLevel = level; }
    juce::String GetTooltipText (ZephrinComponent*) override  { return {}; }
};

// A blue that is neither the text colour nor the outline colour of the tests that use it, so text
// can be found by looking for pixels that differ from it.
const juce::Colour ground (0xff3366aa);

/** A vertically centred word-wrapped label in 20-pixel text, without a border. */
void makeMultiLine (juce::Label& label, const juce::String& text, int width, int height)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (20.0f));
    // Without a border the whole width and height belong to the text, which keeps the expected
    // rows easy to work out.
    label.setBorderSize ({});
    label.setJustificationType (juce::Justification::centred);
    // This property, holding the string "on", is what makes drawLabel treat the label as wrapped
    // text.
    label.getProperties().set ("multiLine", "on");
    label.setSize (width, height);
}
}

//==============================================================================
TEST_F (LookAndFeelTest, ColourIdsTakeTheSchemeValues)
{
    // The expected colours are written out in full and not taken from the scheme, so a change to
    // the scheme shows up as a failure here.
    const std::pair<int, juce::uint32> table[] {
        { juce::Toolbar::backgroundColourId, 0xff282828 }, { juce::ListBox::backgroundColourId, 0xff282828 },
        { juce::ListBox::outlineColourId, 0xff7a7a7a }, { juce::ListBox::textColourId, 0xfffde718 },
        { juce::TreeView::backgroundColourId, 0xff252525 }, { juce::TextButton::buttonColourId, 0xffd3d3d3 },
        { juce::TextButton::buttonOnColourId, 0xfffee600 }, { juce::TextButton::textColourOffId, 0xff010101 },
        { juce::TextButton::textColourOnId, 0xff010101 }, { juce::DrawableButton::textColourOnId, 0xfffee600 },
        { juce::ResizableWindow::backgroundColourId, 0xff282828 }, { 0x5000000, 0xff282828 },
        { 0x5000001, 0xfffee600 }, { 0x5000002, 0xff010101 }, { juce::DocumentWindow::textColourId, 0xff010101 },
        { juce::AlertWindow::backgroundColourId, 0xff7a7a7a }, { juce::AlertWindow::textColourId, 0xffffffff },
        { juce::Label::textColourId, 0xffffffff }, { juce::Label::textWhenEditingColourId, 0xff010101 },
        { juce::TableHeaderComponent::textColourId, 0xffd3d3d3 }, { juce::TableHeaderComponent::backgroundColourId, 0xff7a7a7a },
        { juce::TableHeaderComponent::outlineColourId, 0xffd3d3d3 }, { juce::TableHeaderComponent::highlightColourId, 0xff898958 },
        { juce::ComboBox::backgroundColourId, 0xffd3d3d3 }, { juce::ComboBox::textColourId, 0xff010101 },
        { juce::ComboBox::outlineColourId, 0xffa6a6a6 }, { juce::PopupMenu::backgroundColourId, 0xff323232 },
        { juce::PopupMenu::textColourId, 0xffffffff }, { juce::PopupMenu::headerTextColourId, 0xffffffff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xfffee600 }, { juce::PopupMenu::highlightedTextColourId, 0xff010101 },
        { juce::TextEditor::backgroundColourId, 0xffd3d3d3 }, { juce::TextEditor::textColourId, 0xff010101 },
        { juce::TextEditor::highlightColourId, 0xfffee600 }, { juce::TextEditor::highlightedTextColourId, 0xff010101 },
        { juce::TextEditor::outlineColourId, 0xff666666 }, { juce::TextEditor::focusedOutlineColourId, 0xff7a7a7a },
        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, 0xffd3d3d3 },
        { juce::FileBrowserComponent::currentPathBoxTextColourId, 0xff010101 },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId, 0xffd3d3d3 },
        { juce::FileBrowserComponent::filenameBoxTextColourId, 0xff010101 },
        { juce::ScrollBar::backgroundColourId, 0xff282828 }, { juce::ScrollBar::thumbColourId, 0xff7a7a7a },
        { juce::TabbedComponent::backgroundColourId, 0xff282828 }, { juce::BubbleComponent::backgroundColourId, 0xff282828 },
        { juce::BubbleComponent::outlineColourId, 0xff7a7a7a }, { juce::TooltipWindow::textColourId, 0xffa6a6a6 },
    };

    // The table gives these three ids as plain numbers. Tying the constants to the same numbers
    // stops the two from drifting apart unnoticed.
    EXPECT_EQ (SafeDialogColourIds::backgroundColourId, 0x5000000);
    EXPECT_EQ (SafeDialogColourIds::titleBarColourId, 0x5000001);
    EXPECT_EQ (SafeDialogColourIds::titleTextColourId, 0x5000002);

    for (auto& [id, value] : table)
        EXPECT_EQ (hex (lnf->findColour (id).getARGB()), hex (value)) << "colour id " << hex ((juce::uint32) id);
}

TEST_F (LookAndFeelTest, IdsOutsideTheSchemeKeepTheDarkValues)
{
    // A plain LookAndFeel_V4 starts with JUCE's dark scheme, so it supplies the values that ids
    // outside our own scheme should still have.
    juce::LookAndFeel_V4 dark;
    const int ids[] { juce::Slider::thumbColourId, juce::Slider::trackColourId, juce::Label::outlineColourId,
                      juce::Label::backgroundColourId, juce::ScrollBar::trackColourId, juce::CaretComponent::caretColourId,
                      juce::ToggleButton::tickColourId, juce::ProgressBar::foregroundColourId };

    for (auto id : ids)
        EXPECT_EQ (hex (lnf->findColour (id).getARGB()), hex (dark.findColour (id).getARGB())) << "colour id " << hex ((juce::uint32) id);
}

TEST_F (LookAndFeelTest, NamedColoursMatchExactlyAndUnknownNamesAreTransparent)
{
    // The first 17 rows are the names that exist. The last five are near misses (other case, a
    // trailing space) and unknown names, which must give fully transparent, 0.
    const std::pair<const char*, juce::uint32> table[] {
        { "button-normal", 0xff7a7a7a }, { "button-disabled", 0xff808080 }, { "button-hover", 0xfffee600 },
        { "button-focused", 0xfffee600 }, { "button-pushed", 0xfffee600 }, { "button-outline-normal", 0xff555555 },
        { "button-outline-hover-pushed", 0xff000000 }, { "button-outline-focused-normal", 0xff808080 },
        { "button-outline-focused-hover-pushed", 0xff000000 }, { "button-text-normal", 0xff010101 },
        { "button-text-hover", 0xff010101 }, { "button-text-pushed", 0xff010101 }, { "button-text-disabled", 0xff808080 },
        { "radio-not-chosen", 0xff666666 }, { "radio-not-chosen-inside", 0xff282828 },
        { "radio-chosen-outside", 0xffffffff }, { "radio-chosen-inside", 0xff000000 },
        { "Button-Normal", 0 }, { "BUTTON-HOVER", 0 }, { "button-normal ", 0 }, { "", 0 }, { "no-such-colour", 0 },
    };

    EXPECT_EQ (lnf->namedColors.size(), 17);

    for (auto& [name, value] : table)
        EXPECT_EQ (hex (lnf->getNamedColour (name).getARGB()), hex (value)) << "\"" << name << "\"";

    // The loop looked up five names that do not exist. A lookup that inserted what it missed would
    // have raised the count to 22.
    EXPECT_EQ (lnf->namedColors.size(), 17) << "looking up inserts nothing";
}

TEST_F (LookAndFeelTest, ASecondInitReturnsTheSameObjectAndLeavesItsScheme)
{
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), lnf);
    // Red serves as a marker: if the second Init filled in the scheme again, this colour would be
    // back to white.
    lnf->setColour (juce::Label::textColourId, juce::Colours::red);

    EXPECT_EQ (ZephrinLookAndFeel::Init(), lnf);
    EXPECT_EQ (lnf->findColour (juce::Label::textColourId), juce::Colours::red);
}

TEST_F (LookAndFeelTest, MenuFontIsArialAtFifteen)
{
    const auto font = lnf->getPopupMenuFont();
    EXPECT_EQ (font.getTypefaceName(), "Arial");
    EXPECT_FLOAT_EQ (font.getHeight(), 15.0f);
    EXPECT_EQ (lnf->getDefaultScrollbarWidth(), 11);
    EXPECT_EQ (lnf->getTabButtonSpaceAroundImage(), 0);
}

TEST_F (LookAndFeelTest, ClearingItsImagesGivesTheirDrawingsBackToTheCache)
{
    ASSERT_NE (SVNCache::svnc, nullptr);
    EXPECT_GT (SVNCache::svnc->getNumEntries(), 0);

    // Deletes only the look-and-feel and leaves the cache alive, so its entry count can still be
    // read afterwards.
    ZephrinLookAndFeel::deleteInstance();

    EXPECT_EQ (ZephrinLookAndFeel::zlf, nullptr);
    EXPECT_EQ (SVNCache::svnc->getNumEntries(), 0) << "every use handed back before the cache goes";
    // lnf is dangling by now; only its address is compared. JUCE must no longer hold it as the
    // default, or the next component to ask for a look-and-feel would use a deleted one.
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), lnf);
}

//==============================================================================
TEST (LookAndFeelLifetime, InstancesShareOneAndTheLastTakesItAlong)
{
    // Declared before gui, so JUCE shuts down while the test folders still exist.
    const ScopedTestFolders folders;
    const juce::ScopedJuceInitialiser_GUI gui;
    using Bundle = ZephrinPluginAudioProcessor::Bundle;

    auto a = std::make_unique<ZephrinPluginAudioProcessor> (Bundle::instrument);
    auto b = std::make_unique<ZephrinPluginAudioProcessor> (Bundle::instrument);
    // Kept as a plain pointer for comparing addresses. After the last instance has gone it must
    // not be followed.
    auto* shared = ZephrinLookAndFeel::zlf;
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (&a->getZephrinObjects()->mainInterface->getLookAndFeel(), shared);
    EXPECT_EQ (&b->getZephrinObjects()->mainInterface->getLookAndFeel(), shared);

    a.reset();
    EXPECT_EQ (ZephrinLookAndFeel::zlf, shared) << "another instance still uses it";

    b.reset();
    EXPECT_EQ (ZephrinLookAndFeel::zlf, nullptr);
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    EXPECT_EQ (JavaEngine::mEngine, nullptr);

    // An instance created after the last one has gone must get a newly made look-and-feel with its
    // scheme and its 17 named colours filled in again.
    auto c = std::make_unique<ZephrinPluginAudioProcessor> (Bundle::instrument);
    ASSERT_NE (ZephrinLookAndFeel::zlf, nullptr);
    EXPECT_EQ (ZephrinLookAndFeel::zlf->findColour (juce::AlertWindow::backgroundColourId).getARGB(), 0xff7a7a7au);
    EXPECT_EQ (ZephrinLookAndFeel::zlf->namedColors.size(), 17);
    c.reset();
    EXPECT_EQ (ZephrinLookAndFeel::zlf, nullptr);
}

//==============================================================================
TEST_F (LookAndFeelTest, ArialAndUnknownFamiliesPaintTheEmbeddedFace)
{
    // With Arial installed, the checks below would no longer show that the embedded face stands in
    // for a missing family, so the test stops here.
    ASSERT_FALSE (juce::Font::findAllTypefaceNames().contains ("Arial")) << "the test needs a machine without Arial";

    struct Case { juce::String family; int style; const char* faceStyle; };
    // Both the default sans-serif name and a family that does not exist lead to the embedded face,
    // and the requested style is kept: bold for the unknown family still gives "Bold".
    const Case cases[] {
        { "Arial", juce::Font::plain, "Regular" }, { "Arial", juce::Font::bold, "Bold" },
        { "Arial", juce::Font::italic, "Italic" }, { "Arial", juce::Font::bold | juce::Font::italic, "Bold Italic" },
        { juce::Font::getDefaultSansSerifFontName(), juce::Font::plain, "Regular" },
        { "No Such Family", juce::Font::bold, "Bold" },
    };

    for (auto& c : cases)
    {
        const juce::Font font (c.family, 24.0f, c.style);
        auto face = lnf->getTypefaceForFont (font);
        ASSERT_NE (face, nullptr) << c.family;
        EXPECT_EQ (face->getName(), "Liberation Sans") << c.family;
        EXPECT_EQ (face->getStyle(), c.faceStyle) << c.family;

        // Finding a typeface does not prove that it draws, so the text is painted as well and its
        // pixels are counted.
        const auto image = paintImage (120, 40, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black);
            g.setFont (font);
            g.drawText ("Hxg", 0, 0, 120, 40, juce::Justification::centred);
        }, juce::Colours::white);
        EXPECT_GT (countInk (image, juce::Colours::white), 60) << c.family << " " << c.faceStyle;
    }

    // No font is set here, so the text is drawn in the one a new Graphics starts with.
    const auto unnamed = paintImage (120, 40, [] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::black);
        g.drawText ("Hxg", 0, 0, 120, 40, juce::Justification::centred);
    }, juce::Colours::white);
    EXPECT_GT (countInk (unnamed, juce::Colours::white), 60) << "a font without a family";
}

//==============================================================================
TEST_F (LookAndFeelTest, EmojiAndArabicInNamesDrawFromAnInstalledFaceInsteadOfBoxes)
{
    // Every face draws this far-off character with its missing-glyph box.
    const auto box = juce::String::charToString ((juce::juce_wchar) 0x10fffd);
    const auto paintLabel = [] (const juce::String& text)
    {
        juce::Label label ({}, text);
        label.setFont (juce::Font ("Arial", 20.0f, juce::Font::plain));
        label.setColour (juce::Label::textColourId, juce::Colours::black);
        label.setSize (200, 30);
        return paintComponent (label, juce::Colours::white);
    };

    // The count in characters sets how many boxes the comparison picture holds, one for each
    // character of the text.
    struct Case { const char* what; juce::String text; int characters; };
    const Case cases[] {
        { "a smiling face", juce::String::charToString ((juce::juce_wchar) 0x1f600), 1 },
        { "an Arabic word", juce::String (juce::CharPointer_UTF8 ("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85")), 4 },
    };

    juce::Array<juce::Image> pictures;

    for (auto& c : cases)
    {
        const auto drawn = paintLabel (c.text);
        pictures.add (drawn);
        // Both checks are needed: a blank picture also differs from a row of boxes, and a row of
        // boxes also has ink.
        EXPECT_GT (countInk (drawn, juce::Colours::white), 20) << c.what;
        EXPECT_FALSE (samePixels (drawn, paintLabel (juce::String::repeatedString (box, c.characters)))) << c.what << " drew as boxes";
    }

    pictures.add (paintLabel (juce::String (juce::CharPointer_UTF8 ("Pad \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 12 \xf0\x9f\x98\x80"))));
    // Saves the pictures for a person to look at; nothing is checked on the mixed text.
    savePictureSheet (pictures, "names-in-other-scripts.png");

    // Latin text keeps the embedded face's own glyphs.
    juce::Label plain ({}, "Hxg");
    plain.setFont (juce::Font ("Arial", 20.0f, juce::Font::plain));
    auto face = lnf->getTypefaceForFont (plain.getFont());
    EXPECT_EQ (face->getName(), "Liberation Sans");
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face->getGlyphPositions ("Hxg", glyphs, offsets);
    // The embedded face is expected to number these glyphs by their character codes, here 72, 120
    // and 103. Different numbers would show that another face had taken over plain Latin text.
    EXPECT_EQ (glyphs, juce::Array<int> ({ 'H', 'x', 'g' }));
}

//==============================================================================
TEST_F (LookAndFeelTest, RectangularButtonFacesAndOutlinesFollowToggleAndMouse)
{
    struct Case { bool on, highlighted, down; juce::uint32 face, outline; };
    // Pressing shows the opposite of the toggle state: off turns to the accent colour, on turns
    // back to grey. Hovering alone gives the accent in either state. The outline is black when the
    // button is hovered or pressed and dark grey otherwise, whatever the toggle state.
    const Case cases[] {
        { false, false, false, 0xff7a7a7a, 0xff555555 }, { false, true, false, 0xfffee600, 0xff000000 },
        { false, false, true, 0xfffee600, 0xff000000 },  { false, true, true, 0xfffee600, 0xff000000 },
        { true, false, false, 0xfffee600, 0xff555555 },  { true, true, false, 0xfffee600, 0xff000000 },
        { true, false, true, 0xff7a7a7a, 0xff000000 },
    };

    for (auto& c : cases)
    {
        juce::TextButton button ("OK");
        button.setSize (60, 24);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (! c.down);  // the enabled state plays no part

        // Red is passed as the background colour but appears in none of the expected values, so a
        // face that used that argument would fail.
        const auto image = paintImage (60, 24, [&] (juce::Graphics& g)
        { lnf->drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down); });
        const auto label = juce::String ("on ") + (c.on ? "1" : "0") + " hl " + (c.highlighted ? "1" : "0") + " down " + (c.down ? "1" : "0");
        // The three points are the middle of the face, the left edge and the bottom edge of the 60
        // by 24 button.
        EXPECT_EQ (hex (argbAt (image, 30, 12)), hex (c.face)) << label;
        EXPECT_EQ (hex (argbAt (image, 0, 12)), hex (c.outline)) << label;
        EXPECT_EQ (hex (argbAt (image, 30, 23)), hex (c.outline)) << label;
    }
}

TEST_F (LookAndFeelTest, RoundButtonsTakeTheirPropertiesAndIgnoreToggleState)
{
    struct Case { const char* back; const char* curve; bool on, highlighted, down; juce::uint32 face, outline; };
    // The face is see-through unless backButtonColor is set, and hovering or pressing puts the
    // accent over either. The second row is toggled on and still shows its own colour. The outline
    // is light at rest, dark grey when hovered and black when pressed.
    const Case cases[] {
        { nullptr, nullptr, false, false, false, 0x00000000, 0xffd3d3d3 },
        { "ff2040c0", "6", true, false, false, 0xff2040c0, 0xffd3d3d3 },
        { "ff2040c0", "6", false, true, false, 0xfffee600, 0xff555555 },
        { "ff2040c0", nullptr, false, false, true, 0xfffee600, 0xff000000 },
    };

    for (auto& c : cases)
    {
        juce::TextButton button;
        button.setSize (60, 24);
        button.getProperties().set ("style", "round");
        button.setToggleState (c.on, juce::dontSendNotification);

        if (c.back != nullptr)
            button.getProperties().set ("backButtonColor", c.back);

        if (c.curve != nullptr)
            button.getProperties().set ("curveSize", c.curve);

        const auto image = paintImage (60, 24, [&] (juce::Graphics& g)
        { lnf->drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down); });
        const auto label = juce::String ("back ") + (c.back != nullptr ? c.back : "none") + " hl " + (c.highlighted ? "1" : "0") + " down " + (c.down ? "1" : "0");
        EXPECT_EQ (hex (argbAt (image, 30, 12)), hex (c.face)) << label;
        // The 1-pixel outline is centred on y 1: row 0 holds its outer half alone.
        EXPECT_TRUE (sameColour (image.getPixelAt (30, 0).withAlpha (1.0f), juce::Colour (c.outline), 8)) << label << " outline " << hex (argbAt (image, 30, 0));
        // A curve of 6 leaves pixel (1, 1) outside the shape and so transparent, while the default
        // of 1 still covers it. The check therefore expects transparency exactly when curveSize
        // was set.
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha() == 0, c.curve != nullptr) << label << ": corner rounded by curveSize, else 1";
    }
}

TEST_F (LookAndFeelTest, CaptionColoursByStyleStateAndProperty)
{
    struct Case { bool round, enabled, highlighted; const char* textColor; juce::uint32 expected; };
    // A textColor property wins even on a disabled button. Without one, a rectangular button keeps
    // its dark caption when disabled, while a round one is white, grey when disabled and dark when
    // hovered.
    const Case cases[] {
        { false, true, false, nullptr, 0xff010101 },  { false, false, false, nullptr, 0xff010101 },
        { true, true, false, nullptr, 0xffffffff },   { true, false, false, nullptr, 0xff808080 },
        { true, true, true, nullptr, 0xff010101 },    { true, false, false, "ff20c040", 0xff20c040 },
        { false, true, false, "ffc02040", 0xffc02040 },
    };

    for (auto& c : cases)
    {
        juce::Component parent;
        juce::TextButton button ("MMMM");
        parent.addAndMakeVisible (button);
        button.setSize (120, 40);
        parent.setEnabled (c.enabled);  // disabled through the parent

        if (c.round)
            button.getProperties().set ("style", "round");

        if (c.textColor != nullptr)
            button.getProperties().set ("textColor", c.textColor);

        const auto image = paintImage (120, 40, [&] (juce::Graphics& g)
        {
            // Large bold letters have strokes wide enough to cover whole pixels, so the exact text
            // colour appears and not only blends with the ground.
            g.setFont (juce::Font (30.0f, juce::Font::bold));
            lnf->drawButtonText (g, button, c.highlighted, false);
        }, ground);
        EXPECT_TRUE (containsColour (image, juce::Colour (c.expected)))
            << (c.round ? "round" : "rectangular") << (c.enabled ? " enabled" : " disabled") << " expects " << hex (c.expected);
    }
}

TEST_F (LookAndFeelTest, TickBoxesUseRadioImagesOnlyInARadioGroup)
{
    struct Case { bool ticked, enabled, highlighted, down; juce::uint32 centre; juce::uint32 ring; };
    // A ticked box has the same yellow inside and on the ring, darker when disabled. An unticked
    // one is dark inside, and its ring is white, yellow when hovered or grey when disabled.
    // Pressing an unticked box already shows it yellow, as if ticked.
    const Case cases[] {
        { true, true, false, false, 0xfffbe400, 0xfffbe400 },  { true, true, true, false, 0xfffbe400, 0xfffbe400 },
        { true, false, false, false, 0xff9e8f20, 0xff9e8f20 }, { false, true, false, false, 0xff060606, 0xffffffff },
        { false, true, true, false, 0xff060606, 0xfffbe400 },  { false, true, false, true, 0xfffbe400, 0xfffbe400 },
        { false, false, false, false, 0xff060606, 0xff808285 },
    };

    for (auto& c : cases)
    {
        juce::Component parent;
        juce::ToggleButton toggle;
        parent.addAndMakeVisible (toggle);
        // Belonging to a radio group is what selects the radio images; the toggle without a group
        // further down gets the standard drawing.
        toggle.setRadioGroupId (3);
        parent.setEnabled (c.enabled);

        const auto image = paintImage (30, 30, [&] (juce::Graphics& g)
        { lnf->drawTickBox (g, toggle, 0.4f, 0.4f, 30.0f, 30.0f, c.ticked, true, c.highlighted, c.down); });
        const auto label = juce::String ("ticked ") + (c.ticked ? "1" : "0") + " enabled " + (c.enabled ? "1" : "0")
                         + " hl " + (c.highlighted ? "1" : "0") + " down " + (c.down ? "1" : "0");
        // The inside is compared closely, while the ring is allowed a wider difference of 40, as
        // it is sampled at the picture's edge where colours blend.
        EXPECT_TRUE (sameColour (image.getPixelAt (8, 15), juce::Colour (c.centre), 6)) << label << " inside " << hex (argbAt (image, 8, 15));
        EXPECT_TRUE (sameColour (image.getPixelAt (15, 1), juce::Colour (c.ring), 40)) << label << " ring " << hex (argbAt (image, 15, 1));
    }

    juce::ToggleButton plain;
    // Both look-and-feels draw the same toggle, so they read the same colours from it and any
    // differing pixel comes from the drawing itself.
    const auto ours = paintImage (30, 30, [&] (juce::Graphics& g) { lnf->drawTickBox (g, plain, 2, 2, 26, 26, true, true, false, false); });
    juce::LookAndFeel_V4 v4;
    const auto theirs = paintImage (30, 30, [&] (juce::Graphics& g) { v4.drawTickBox (g, plain, 2, 2, 26, 26, true, true, false, false); });

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ (argbAt (ours, x, y), argbAt (theirs, x, y)) << "no group: the standard tick box, at " << x << "," << y;
}

TEST_F (LookAndFeelTest, ProgressBarFillsItsShareFromTheFirstPixel)
{
    struct Case { double progress; int lastFilled; };
    // The bar is 100 pixels wide. Column 0 and row 0 always keep the track colour, so half
    // progress fills columns 1 to 49 and full progress 1 to 99. A last column of 0 means nothing
    // is filled.
    const Case cases[] { { 0.0, 0 }, { 0.5, 49 }, { 1.0, 99 } };

    for (auto& c : cases)
    {
        // ProgressBar keeps a reference to this variable, so it has to outlive the bar.
        double value = c.progress;
        juce::ProgressBar bar (value);
        const auto image = paintImage (100, 20, [&] (juce::Graphics& g) { lnf->drawProgressBar (g, bar, 100, 20, c.progress, {}); });

        EXPECT_EQ (hex (argbAt (image, 0, 10)), hex (0xffd3d3d3)) << c.progress;
        EXPECT_EQ (hex (argbAt (image, 50, 0)), hex (0xffd3d3d3)) << c.progress;

        if (c.lastFilled > 0)
        {
            EXPECT_EQ (hex (argbAt (image, 1, 10)), hex (0xfffee600)) << c.progress;
            EXPECT_EQ (hex (argbAt (image, c.lastFilled, 19)), hex (0xfffee600)) << c.progress;
        }

        // The pixel just after the fill must still be track; at full progress there is no such
        // pixel, so the check is left out.
        if (c.lastFilled < 99)
            EXPECT_EQ (hex (argbAt (image, c.lastFilled + 1, 10)), hex (0xffd3d3d3)) << c.progress;
    }
}

TEST_F (LookAndFeelTest, ComboArrowSitsFourPixelsAboveATwentyHighBox)
{
    juce::ComboBox box;
    box.setSize (100, 20);

    for (const bool down : { false, true })
    {
        const auto image = paintImage (100, 20, [&] (juce::Graphics& g) { lnf->drawComboBox (g, 100, 20, down, 0, 0, 0, 0, box); });
        EXPECT_EQ (hex (argbAt (image, 10, 10)), hex (0xffd3d3d3)) << "left of the arrow";
        EXPECT_EQ (hex (argbAt (image, 76, 10)), hex (0xffd3d3d3)) << "the arrow starts at x 77";
        EXPECT_TRUE (sameColour (image.getPixelAt (78, 1), juce::Colour (down ? 0xfff9e800 : 0xff79797a), 4)) << "down " << down;
        // The chevron's tip is at 21.34 of 29, drawn from y -4: about y 16.
        EXPECT_TRUE (sameColour (image.getPixelAt (88, 15), juce::Colour (down ? 0xff010101 : 0xff000000), 30)) << "down " << down;
        // Drawn from y -4 at a height of 29, the arrow image reaches down to y 25, so the last row
        // of the 20-pixel box still shows the image's own ground.
        EXPECT_TRUE (sameColour (image.getPixelAt (88, 19), juce::Colour (down ? 0xfff9e800 : 0xff79797a), 4)) << "down " << down;
    }
}

TEST_F (LookAndFeelTest, ResizerBarShowsOnlyUnderTheMouse)
{
    for (const auto [over, dragging] : { std::pair { false, false }, { true, false }, { false, true } })
    {
        const auto image = paintImage (8, 40, [&] (juce::Graphics& g) { lnf->drawStretchableLayoutResizerBar (g, 8, 40, true, over, dragging); });
        // Either hovering or dragging is enough for the accent colour. With neither, nothing is
        // painted and the pixel stays fully transparent, 0.
        EXPECT_EQ (hex (argbAt (image, 4, 20)), hex (over || dragging ? 0xfffee600 : 0u)) << over << dragging;
    }
}

//==============================================================================
TEST_F (LookAndFeelTest, FittedLabelsDrawAsManyLinesAsFitTheirHeight)
{
    juce::Label label ({}, "one two three four five six seven eight nine ten eleven twelve");
    label.setFont (juce::Font (20.0f));
    label.setBorderSize ({});
    label.setJustificationType (juce::Justification::topLeft);
    // Stops JUCE from squeezing the text to fit more of it on a line, so the number of lines
    // depends on the height alone.
    label.setMinimumHorizontalScale (1.0f);

    for (const auto [height, lines] : { std::pair { 30, 1 }, { 50, 2 } })
    {
        label.setSize (160, height);
        const auto image = paintImage (160, height, [&] (juce::Graphics& g) { lnf->drawLabel (g, label); }, ground);
        const auto [first, last] = inkRows (image, ground);
        EXPECT_GE (first, 0);
        // The inked rows must span less than the given number of lines and more than one line
        // fewer. For two lines that is between 20 and 40 rows.
        EXPECT_LT (last - first, lines * 20) << height << " pixels high hold " << lines << " lines";
        EXPECT_GT (last - first, (lines - 1) * 20) << height << " pixels high hold " << lines << " lines";
    }
}

TEST_F (LookAndFeelTest, MultiLineLabelsArePlacedByTheirModulesApiLevel)
{
    // Three lines in a box one and a half lines high: the text-height rule keeps it at the top,
    // justifyGlyphs centres it and so moves it up.
    struct Case { int apiLevel; bool movedUp; };
    // Level 10 uses the text-height rule and 40 uses justifyGlyphs. A module level of -1 leaves
    // the choice to the engine, whose level counts as 0 when there is none, so it behaves like 10.
    const Case cases[] { { 10, false }, { 40, true }, { -1, false } };

    for (auto& c : cases)
    {
        PanelModule module (c.apiLevel);
        ZephrinLabel label (nullptr);
        // Links the label to the module, which is where the look-and-feel finds the API level.
        module.AddZephrinComponent (&label);
        makeMultiLine (label, "alpha beta gamma delta epsilon zeta", 90, 30);

        EXPECT_EQ (lnf->getApiLevelForLabel (label), juce::jmax (0, c.apiLevel)) << "no engine: the engine's level is 0";
        const auto image = paintImage (90, 30, [&] (juce::Graphics& g) { lnf->drawLabel (g, label); }, ground);
        const auto [first, last] = inkRows (image, ground);
        juce::ignoreUnused (last);

        // Three 20-pixel lines make 60 pixels in a 30-pixel box. Centred, they start at (30 - 60)
        // / 2 = -15, so the first line is cut off at the top and ink reaches row 0. Kept at the
        // top, the first line starts at 0 and its letters begin a little lower.
        if (c.movedUp)
            EXPECT_LE (first, 0) << "level " << c.apiLevel;
        else
            EXPECT_GE (first, 2) << "level " << c.apiLevel;
    }

    EXPECT_EQ (JavaEngine::mEngine, nullptr) << "painting never starts the Java engine";
}

TEST_F (LookAndFeelTest, MultiLineLabelsAreCentredByTextHeightBelowLevel33)
{
    // The label belongs to no module and no engine runs, so the rule for low API levels applies.
    ZephrinLabel label (nullptr);
    makeMultiLine (label, "Hi", 80, 60);

    const auto image = paintImage (80, 60, [&] (juce::Graphics& g) { lnf->drawLabel (g, label); }, ground);
    const auto [first, last] = inkRows (image, ground);
    // A 20-pixel line box centred in 60: from 20 to 40, the glyphs inside it.
    EXPECT_GE (first, 20);
    EXPECT_LE (last, 40);
}

TEST_F (LookAndFeelTest, LabelOutlineIsAsThickAsTheTopBorderAndDisabledTextIsHalfAlpha)
{
    juce::Label label ({}, "");
    label.setSize (40, 20);
    label.setColour (juce::Label::outlineColourId, juce::Colour (0xff20c040));
    // The border is given as top, left, bottom, right. Only the top is 3, so three coloured rows
    // followed by ground show that the thickness comes from the top value.
    label.setBorderSize ({ 3, 1, 1, 1 });

    const auto framed = paintImage (40, 20, [&] (juce::Graphics& g) { lnf->drawLabel (g, label); }, ground);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ (hex (argbAt (framed, 20, y)), hex (0xff20c040)) << "row " << y;
    EXPECT_EQ (hex (argbAt (framed, 20, 3)), hex (ground.getARGB()));

    label.setBorderSize ({ 0, 1, 1, 1 });
    const auto bare = paintImage (40, 20, [&] (juce::Graphics& g) { lnf->drawLabel (g, label); }, ground);
    EXPECT_EQ (hex (argbAt (bare, 20, 0)), hex (ground.getARGB())) << "top border 0: no outline";

    juce::Component parent;
    juce::Label text ({}, "MMMM");
    parent.addAndMakeVisible (text);
    text.setSize (120, 40);
    text.setFont (juce::Font (30.0f, juce::Font::bold));
    text.setBorderSize ({});
    // Disabled through the parent, so the label has to notice a state it inherits and not only its
    // own flag.
    parent.setEnabled (false);
    // Painted without a ground colour, so the alpha of the image is the alpha of the text. Pixels
    // wholly inside a stroke show the full text alpha, half of 255 or about 128, and the loop
    // looks for that maximum because edge pixels are fainter.
    const auto faded = paintImage (120, 40, [&] (juce::Graphics& g) { lnf->drawLabel (g, text); });
    int maxAlpha = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            maxAlpha = juce::jmax (maxAlpha, (int) faded.getPixelAt (x, y).getAlpha());
    EXPECT_NEAR (maxAlpha, 128, 1);
}

//==============================================================================
TEST_F (LookAndFeelTest, TabShapesFollowThePositionInTheBar)
{
    struct Case { int tabs, index; bool roundLeft, roundRight; };
    // The first tab is rounded on the left and the last on the right, the middle one is square,
    // and a single tab takes the shape of a first one.
    const Case cases[] { { 1, 0, true, false }, { 3, 0, true, false }, { 3, 1, false, false }, { 3, 2, false, true } };

    for (auto& c : cases)
    {
        juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
        for (int i = 0; i < c.tabs; ++i)
            bar.addTab ("Tab", juce::Colours::grey, -1);
        // Makes tab 1 the front tab when there are three and tab 0 when it is the only one. That
        // is why only the single tab expects the accent colour further down.
        bar.setCurrentTabIndex (juce::jmin (1, c.tabs - 1), false);
        auto* button = bar.getTabButton (c.index);
        button->setSize (60, 24);

        const auto image = paintImage (60, 24, [&] (juce::Graphics& g) { lnf->drawTabButton (*button, g, false, false); });
        const auto label = juce::String (c.index) + " of " + juce::String (c.tabs);
        // A transparent corner pixel means that the corner is rounded off.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha() == 0, c.roundLeft) << label;
        EXPECT_EQ (image.getPixelAt (59, 0).getAlpha() == 0, c.roundRight) << label;

        // The square middle tab has its outline on the bottom row. The rounded shapes extend past
        // the button's lower edge, so the same row shows their fill instead.
        if (! c.roundLeft && ! c.roundRight)
            EXPECT_EQ (hex (argbAt (image, 30, 23)), hex (0xff555555)) << label << ": outline";
        else
            EXPECT_EQ (hex (argbAt (image, 30, 23)), hex (c.tabs == 1 ? 0xfffee600 : 0xff7a7a7a)) << label << ": the rounded shape runs below the button";
    }
}

TEST_F (LookAndFeelTest, TheFrontTabIsAccentWithNormalText)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.addTab ("WWW", juce::Colours::grey, -1);
    bar.addTab ("WWW", juce::Colours::grey, -1);
    bar.setCurrentTabIndex (1, false);

    struct Case { int index; bool over, down; juce::uint32 fill; };
    // The front tab has the accent colour without any mouse action, while a tab behind it gets it
    // only when hovered or pressed. The caption stays dark in all four cases.
    const Case cases[] { { 1, false, false, 0xfffee600 }, { 0, false, false, 0xff7a7a7a },
                         { 0, true, false, 0xfffee600 }, { 0, false, true, 0xfffee600 } };

    for (auto& c : cases)
    {
        auto* button = bar.getTabButton (c.index);
        button->setSize (80, 30);
        const auto image = paintImage (80, 30, [&] (juce::Graphics& g)
        {
            g.setFont (juce::Font (26.0f, juce::Font::bold));
            lnf->drawTabButton (*button, g, c.over, c.down);
        });
        EXPECT_EQ (hex (argbAt (image, 40, 2)), hex (c.fill)) << "tab " << c.index << " over " << c.over << " down " << c.down;
        EXPECT_TRUE (containsColour (image, juce::Colour (0xff010101))) << "tab " << c.index;
    }
}

TEST_F (LookAndFeelTest, TitleBarOfAnInactiveWindowIsDarkYellowWithItsName)
{
    // The last argument keeps the window off the desktop, so it cannot become the active one and
    // the inactive colours are certain to be used.
    juce::DocumentWindow window ("WWWW", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    ASSERT_FALSE (window.isActiveWindow());

    const auto image = paintImage (200, 30, [&] (juce::Graphics& g)
    {
        g.setFont (juce::Font (24.0f, juce::Font::bold));
        lnf->drawDocumentWindowTitleBar (window, g, 200, 30, 10, 180, nullptr, true);
    });
    // The space for the name runs from x 10 for 180 pixels, so x 190 lies just past it and shows
    // the bar's own colour.
    EXPECT_EQ (hex (argbAt (image, 190, 15)), hex (0xffbda800));
    EXPECT_EQ (hex (argbAt (image, 0, 15)), hex (0xff808080)) << "grey outline";
    EXPECT_TRUE (containsColour (image, juce::Colour (0xff010101))) << "the name in the title text colour";
}

TEST_F (LookAndFeelTest, WindowsGetOnlyAGoAwayButton)
{
    // The caller owns what createDocumentWindowButton returns, so the result is wrapped at once
    // and would be freed if a button came back unexpectedly.
    EXPECT_EQ (std::unique_ptr<juce::Button> (lnf->createDocumentWindowButton (juce::DocumentWindow::minimiseButton)), nullptr);
    EXPECT_EQ (std::unique_ptr<juce::Button> (lnf->createDocumentWindowButton (juce::DocumentWindow::maximiseButton)), nullptr);

    std::unique_ptr<juce::Button> close (lnf->createDocumentWindowButton (juce::DocumentWindow::closeButton));
    ASSERT_NE (dynamic_cast<juce::ImageButton*> (close.get()), nullptr);
    EXPECT_EQ (close->getName(), "Go Away");
    EXPECT_EQ (close->getWidth(), 29);

    // All three buttons are asked for, and the window uses the default look-and-feel, which is the
    // one under test. A null for minimise and maximise must simply leave them out.
    juce::DocumentWindow window ("Window", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    juce::StringArray buttons;
    for (auto* child : window.getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr)
            buttons.add (child->getName());
    EXPECT_EQ (buttons.joinIntoString (","), "Go Away");
}

//==============================================================================
TEST_F (LookAndFeelTest, SwatchesShowColourCheckerboardOrRandomIcon)
{
    ColorSquare square (juce::Colour (0xff2080c0), juce::Colours::white);
    square.setSize (20, 20);
    // Without a border the whole square shows the swatch itself, which is what the next checks
    // sample.
    square.borderThickness = 0;
    EXPECT_EQ (hex (argbAt (paintComponent (square), 10, 10)), hex (0xff2080c0));

    square.random = true;
    const auto checker = paintComponent (square);
    EXPECT_EQ (hex (argbAt (checker, 2, 2)), hex (0xffffffff));
    // Five pixels further along the row the pattern has changed from white to black, which a flat
    // fill could not do.
    EXPECT_EQ (hex (argbAt (checker, 7, 2)), hex (0xff000000));

    square.borderThickness = 2;
    square.hovering = true;
    // With a border 2 pixels thick, x 1 lies inside it, so this pixel shows the border and not the
    // pattern.
    EXPECT_EQ (hex (argbAt (paintComponent (square), 1, 10)), hex (0xffffffff)) << "hover border";
    square.hovering = false;
    EXPECT_EQ (hex (argbAt (paintComponent (square), 1, 10)), hex (0xff000000)) << "plain border";

    ColorCircle circle;
    circle.setSize (34, 34);
    circle.borderThickness = 0;
    const auto red = paintComponent (circle);
    EXPECT_EQ (hex (argbAt (red, 17, 17)), hex (0xffff0000));
    // The circle has a radius of 17 around (17, 17), and (1, 1) is about 22.6 away, so nothing may
    // be painted there.
    EXPECT_EQ (argbAt (red, 1, 1), 0u) << "round";

    // The two points below expect different colours, so they show that the icon is drawn and not a
    // single flat colour.
    circle.random = true;
    const auto icon = paintComponent (circle);
    EXPECT_TRUE (sameColour (icon.getPixelAt (20, 6), juce::Colour (0xffe8302a), 8)) << hex (argbAt (icon, 20, 6));
    EXPECT_TRUE (sameColour (icon.getPixelAt (9, 26), juce::Colour (0xff3cb64a), 8)) << hex (argbAt (icon, 9, 26));
}

TEST_F (LookAndFeelTest, PickerPaletteAndPopupSizes)
{
    ColorPicker picker;
    EXPECT_EQ (picker.getBounds(), juce::Rectangle<int> (0, 0, 351, 125));
    // The button ends at y 120: inside the picker's full height of 125, but wholly below a picker
    // only 100 high.
    EXPECT_EQ (picker.randomButton.getBounds(), juce::Rectangle<int> (5, 101, 77, 19));
    EXPECT_EQ (picker.chosenColour, juce::Colours::orange);
    EXPECT_EQ (picker.palette.getPixelAt (20, 10).getAlpha(), 255) << "a swatch";
    EXPECT_LT (picker.palette.getPixelAt (7, 10).getAlpha(), 255) << "the ground";
    EXPECT_EQ (picker.palette.getPixelAt (40, 122).getAlpha(), 0) << "the button's corner";

    for (const auto [offer, height] : { std::pair { false, 100 }, { true, 125 } })
    {
        PopupColorPicker popup (offer);
        int w = 0, h = 0;
        popup.getIdealSize (w, h);
        EXPECT_EQ (w, 351);
        EXPECT_EQ (h, height);
        EXPECT_EQ (popup.picker.getHeight(), height);
        // Without the offer the popup shrinks the picker to 100, which leaves the button at y 101
        // outside its bounds; with it the button lies fully inside. So containment must equal
        // offer.
        EXPECT_EQ (popup.picker.getLocalBounds().contains (popup.picker.randomButton.getBounds()), offer);
    }
}

//==============================================================================
TEST (CellContainerLayout, ContentIsCentredAndOptionallyStretched)
{
    struct Case { bool stretch; int minimum, cellWidth; juce::Rectangle<int> expected; };
    // Content of 41 by 29 is centred in a cell 36 high: (36 - 29) / 2 = 3.5 gives y 4.
    // Unstretched, it keeps its width, and x (40 - 41) / 2 = -0.5 becomes 0. Stretched, it takes
    // the cell width less 4, so 100 gives 96 at x 2. A cell of 30 would give 26, below the
    // minimum, so it stays 40 wide and starts at (30 - 40) / 2 = -5.
    const Case cases[] {
        { false, 40, 40, { 0, 4, 41, 29 } },
        { true, 40, 100, { 2, 4, 96, 29 } },
        { true, 40, 30, { -5, 4, 40, 29 } },
    };

    for (auto& c : cases)
    {
        auto content = std::make_unique<juce::Component>();
        content->setSize (41, 29);
        // Taken before the move, because the cell owns the content afterwards and the local
        // pointer is empty.
        auto* raw = content.get();
        CellContainer cell (std::move (content), c.stretch, c.minimum);
        // Setting the size is what makes JUCE call the cell's layout, so the bounds can be checked
        // only after it.
        cell.setSize (c.cellWidth, 36);
        EXPECT_EQ (raw->getBounds(), c.expected) << "stretch " << c.stretch << " cell " << c.cellWidth;
        EXPECT_TRUE (raw->isVisible());
        EXPECT_EQ (raw->getParentComponent(), &cell);
    }

    // A cell without content must survive being resized and must not add a child.
    CellContainer empty (nullptr, true, 40);
    empty.setSize (100, 36);
    EXPECT_EQ (empty.getNumChildComponents(), 0);
}
