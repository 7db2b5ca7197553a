/*
 * Builds an MTK window that is never put on the desktop, then resizes, scrolls and paints it into
 * images, and compares child bounds, view positions and pixel colours with fixed numbers. The
 * fixture gives each test a new window, made under its own default look and feel. Sizes and wheel
 * moves act on the window directly, while button clicks are posted as messages, so a test runs the
 * dispatch loop for a moment before it reads what a click did. The last test paints the window in
 * several states onto one sheet and saves it as a PNG.
 */
#include "unit/LookAndFeelTestSupport.h"

#include "core/ZephrinObjects.h"
#include "performance/MTK.h"
#include "store/ColorComponent.h"
#include "support/TestFolders.h"
#include "widgets/ZephrinKeyboard.h"

#include <gtest/gtest.h>

// The QWERTY keyboard window on its own: its layout at every width, its view of the keys, its
// bars and the strip over the keys, drawn into images.

namespace
{
// The fill colour of the value bars. It is compared as an exact ARGB value, so a blended or
// antialiased pixel does not count as part of a bar.
constexpr juce::uint32 yellow = 0xfffdf050;

// The members are declared in order of dependence: JUCE is initialised first, then the look and
// feel and the objects, and the window comes last. Destruction runs the other way, so the window
// never outlives what it was built on.
class KeyboardWindowLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the window is made, so that the children find this look and feel from their
        // construction on.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        window = std::make_unique<MTK> (&objects);
    }

    void TearDown() override
    {
        // The window goes first, while its look and feel is still the default. The default is then
        // cleared because it points at a member of the fixture that is about to be destroyed.
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    int viewX() const         { return window->keyboardViewport->getViewPositionX(); }
    int visibleWidth() const  { return window->keyboardViewport->getViewWidth(); }

    // Calls the window's wheel handler directly with a made-up event, so the view has moved by the
    // time this returns. Only the vertical delta varies; the horizontal one stays 0.
    void wheel (float deltaY)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e (source, {}, {}, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY, window.get(), window.get(), juce::Time::getCurrentTime(), {},
                                  juce::Time::getCurrentTime(), 0, false);
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        window->mouseWheelMove (e, details);
    }

    /** Columns of a row of the image in that colour. */
    static int run (const juce::Image& image, int y, juce::uint32 colour)
    {
        // Counts matching pixels over the whole row, wherever they are, so a test that cares about
        // the position must also check a pixel at the expected start.
        int n = 0;

        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getARGB() == colour ? 1 : 0;

        return n;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    ZephrinLookAndFeel lookAndFeel;
    ZephrinObjects objects;
    std::unique_ptr<MTK> window;
};
}

TEST_F (KeyboardWindowLayout, TheKeyboardAreaFollowsTheWindowsWidth)
{
    // The widths follow from the window: the frame ends 10 pixels before the right edge and the
    // view loses a 19-pixel cap on each side. For 518 expanded, 518 - 163 - 10 = 345 and 345 - 38
    // = 307. For 1530 collapsed the viewport is 1502 - 38 = 1464 wide, but the view stops at the
    // 1344 pixels of the keys.
    struct Case { int width; bool collapsed; int frameX, frameWidth, viewWidth; };

    const Case cases[] {
        { 518, false, 163, 345, 307 },
        { 400, false, 163, 227, 189 },
        { 1530, false, 163, 1357, 1319 },
        { 518, true, 18, 490, 452 },
        { 1530, true, 18, 1502, 1344 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + (c.collapsed ? " collapsed" : ""));

        // One window goes through all the cases, so a button is clicked only when the panel is not
        // yet in the state the case wants.
        if (c.collapsed != ! window->controlsPanel->isVisible())
            (c.collapsed ? window->tabButtonClose : window->tabButtonExpand)->triggerClick();

        // triggerClick() only posts the click; without this run of the loop the panel would still
        // be in its old state when the bounds are read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        window->setSize (c.width, MTK::kHeight);

        EXPECT_EQ (window->keyboardFrame->getX(), c.frameX);
        EXPECT_EQ (window->keyboardFrame->getWidth(), c.frameWidth);
        // The width was compared just above, so it is blanked here, leaving the left edge, the top
        // of 10 and the height of 86 to compare.
        EXPECT_EQ (window->keyboardFrame->getBounds().withWidth (0), juce::Rectangle<int> (c.frameX, 10, 0, 86));
        EXPECT_EQ (window->controlsDivider->getX(), c.frameX == 18 ? 18 : 150);
        EXPECT_EQ (window->rightCap->getX(), c.frameWidth - 19);
        EXPECT_EQ (window->keyboardViewport->getWidth(), c.frameWidth - 38);
        // The view is never wider than the keys.
        EXPECT_EQ (visibleWidth(), c.viewWidth);
        EXPECT_EQ (window->keyboardScrollBar->getBounds(), juce::Rectangle<int> (c.frameX + 19, 98, c.frameWidth - 38, 10));
        EXPECT_GE (viewX(), 0);
        // When the view shows all the keys the difference is 0, so the only position allowed is 0.
        EXPECT_LE (viewX(), juce::jmax (0, MTK::kKeyboardWidth - visibleWidth()));
    }

    EXPECT_EQ (MTK::kKeyboardWidth, 1344);
}

// The window keeps its width, so the frame gains what its left edge gives up: 163 - 18 = 145.
// Expanding again has to restore the very same bounds.
TEST_F (KeyboardWindowLayout, CollapsingMovesTheKeyboardTo18AndWidensItBy145)
{
    const auto before = window->keyboardFrame->getBounds();
    window->tabButtonClose->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_FALSE (window->controlsPanel->isVisible());
    EXPECT_TRUE (window->collapsedStrip->isVisible());
    EXPECT_EQ (window->keyboardFrame->getX(), 18);
    EXPECT_EQ (window->keyboardFrame->getWidth(), before.getWidth() + 145);

    window->tabButtonExpand->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (window->keyboardFrame->getBounds(), before);
}

TEST_F (KeyboardWindowLayout, TheComputerKeysNotesAreCentredInTheFirstView)
{
    auto& keys = *window->keyboard->keyboard;
    const auto left = (int) keys.getRectangleForKey (60).getX();
    const auto right = (int) keys.getRectangleForKey (76).getRight();

    // Notes 60 to 76 cover ten white keys of 18 pixels, 180 in all. The 307 pixels in view leave
    // 127 over, split into 64 on the left and 63 on the right, which is why the margins may differ
    // by one.
    EXPECT_EQ (viewX(), 566);
    const auto leftMargin = left - viewX();
    const auto rightMargin = viewX() + visibleWidth() - right;
    EXPECT_LE (std::abs (leftMargin - rightMargin), 1) << leftMargin << " " << rightMargin;

    // Keys that are all in view do not move it.
    window->SetUpKeyMapping (2);
    window->EnsureKeyboardKeysAreVisible();
    EXPECT_EQ (viewX(), 566);
}

// One notch is 18 pixels, the width of a white key. A negative delta moves towards the high notes,
// and a delta of 0 is treated like a positive one.
TEST_F (KeyboardWindowLayout, OneWheelNotchMovesTheView18PixelsAndStopsAtTheEnds)
{
    const auto start = viewX();
    wheel (-1.0f);
    EXPECT_EQ (viewX(), start + 18);
    wheel (1.0f);
    EXPECT_EQ (viewX(), start);
    wheel (0.0f);
    EXPECT_EQ (viewX(), start - 18) << "no vertical movement scrolls left";

    // A hundred notches ask for 1800 pixels, more than the whole keyboard is wide, so the view has
    // to reach the end and stop there from any start.
    for (int i = 0; i < 100; ++i)
        wheel (-1.0f);

    EXPECT_EQ (viewX(), MTK::kKeyboardWidth - visibleWidth());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ ((int) window->keyboardScrollBar->getCurrentRangeStart(), viewX()) << "the scrollbar follows";

    for (int i = 0; i < 100; ++i)
        wheel (1.0f);

    EXPECT_EQ (viewX(), 0);
}

TEST_F (KeyboardWindowLayout, BarsFillByTheirValue)
{
    // The bar lies 2 pixels inside the outline: 114 - 4 = 110 at full velocity. The bend bar is 52
    // wide with its centre column at 26, so full up fills columns 26 to 49, which is 24, and full
    // down fills 2 to 26, which is 25 because the centre column is included.
    struct Case { const char* name; double value; int width; int barWidth; int barStart; };

    const Case cases[] {
        { "velocity at 127 is full", 127.0, 114, 110, 2 },
        { "velocity at 1 is one pixel", 1.0, 114, 1, 2 },
        { "bend at 0 is one pixel at the centre", 0.0, 52, 1, 26 },
        { "bend at 1 fills the right half", 1.0, 52, 24, 26 },
        { "bend at -1 fills the left half and the centre", -1.0, 52, 25, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The width in the case also picks the slider: 114 is the velocity bar and 52 the bend
        // bar.
        auto& slider = c.width == 114 ? *window->velocitySlider : *window->bendSlider;
        // Set without notification, so no listener reacts to the value and only the painting is
        // tested.
        slider.setValue (c.value, juce::dontSendNotification);
        const auto image = lnf_test::paintComponent (slider);
        const auto row = image.getHeight() / 2;

        EXPECT_EQ (run (image, row, yellow), c.barWidth);
        EXPECT_EQ (image.getPixelAt (c.barStart, row).getARGB(), yellow);
        EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff282828u) << "the outline";
    }
}

TEST_F (KeyboardWindowLayout, TheStripNamesOnlyTheCsThatStartInsideAndMarksThePlayedKeys)
{
    auto& holder = *window->keyboardHolder;
    const auto full = lnf_test::paintComponent (holder);
    auto& keys = *window->keyboard->keyboard;

    // Black ink in every C's label cell, the marked range in the played keys' colour.
    for (int note = 0; note <= 120; note += 12)
    {
        // The key's x serves as a column of the holder's image because the keyboard starts at the
        // holder's left edge. The cell takes the 18 rows above the keys and leaves out 2 pixels on
        // each side.
        const auto key = keys.getRectangleForKey (note).toNearestInt();
        const auto cell = full.getClippedImage ({ key.getX() + 2, 0, key.getWidth() - 4, 18 });
        EXPECT_GT (lnf_test::countInk (cell, juce::Colour (0xffa7a4a4), 60), 3) << note;
    }

    // Note 62 lies in the played range of 60 to 76 and note 40 below it. Neither is a C, so
    // neither sample falls in a label cell.
    const auto marked = (int) keys.getRectangleForKey (62).getCentreX();
    EXPECT_EQ (full.getPixelAt (marked, 2).getARGB(), 0xfff5ed6au);
    EXPECT_EQ (full.getPixelAt ((int) keys.getRectangleForKey (40).getCentreX(), 2).getARGB(), 0xffa7a4a4u);

    // A holder cut short before the last C leaves that label out.
    holder.setSize (1260 + 10, holder.getHeight());
    // The last C, note 120, has 70 white keys before it and so starts at 70 * 18 = 1260. The cut
    // holder shows 10 of its 18 pixels, and the cell checked below is what remains of them after a
    // 2-pixel margin.
    const auto cut = lnf_test::paintComponent (holder);
    EXPECT_LT (lnf_test::countInk (cut.getClippedImage ({ 1262, 0, 8, 18 }), juce::Colour (0xffa7a4a4), 60), 50);
    holder.setSize (MTK::kKeyboardWidth, holder.getHeight());
}

// Bounds are relative to each child's own parent, so numbers from different containers cannot be
// compared with one another.
TEST_F (KeyboardWindowLayout, TheChildrenSitWhereTheLayoutPutsThem)
{
    EXPECT_EQ (window->controlsArt->getBounds(), juce::Rectangle<int> (17, 0, 134, 115));
    EXPECT_EQ (window->sustainButton->getBounds(), juce::Rectangle<int> (9, 86, 47, 17));
    EXPECT_EQ (window->resetButton->getBounds(), juce::Rectangle<int> (79, 86, 47, 17));
    EXPECT_EQ (window->velocitySlider->getBounds(), juce::Rectangle<int> (10, 12, 114, 16));
    EXPECT_EQ (window->velocityAmountLabel->getBounds(), juce::Rectangle<int> (68, 29, 50, 30));
    EXPECT_EQ (window->bendLabel->getBounds(), juce::Rectangle<int> (7, 63, 60, 48));
    EXPECT_EQ (window->modSlider->getBounds(), juce::Rectangle<int> (72, 47, 52, 16));
    EXPECT_EQ (window->modLabel->getBounds(), juce::Rectangle<int> (69, 63, 60, 55));
    EXPECT_EQ (window->stepDownButton->getBounds(), juce::Rectangle<int> (1, 48, 17, 36));
    EXPECT_EQ (window->keyboard->getBounds(), juce::Rectangle<int> (0, 18, 1344, 67));
    EXPECT_EQ (window->velocityAmountLabel->getText(), "90");
    EXPECT_EQ (window->sustainButton->getButtonText(), "SUSTAIN");
    EXPECT_EQ (window->keyboard->keyboard->getKeyWidth(), 18.0f);

    // The key letters and labels are drawn with the condensed face that stands for Oswald.
    const auto face = window->font.getTypefacePtr();
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "DejaVu Sans");
    EXPECT_TRUE (face->getStyle().contains ("Condensed")) << face->getStyle();
}

// Makes a picture for a person to look at. The test itself only checks the sustain button's
// artwork and that the PNG could be written.
TEST_F (KeyboardWindowLayout, ContactSheet)
{
    struct Shot { const char* label; int width; bool collapsed; bool sustain; };
    const Shot shots[] {
        { "518, normal", 518, false, false },
        { "518, controls collapsed", 518, true, false },
        { "400 wide", 400, false, false },
        { "1530 wide", 1530, false, false },
        { "sustain on, C held, velocity 127", 518, false, true },
    };

    const auto gap = 30;
    // As wide as the widest shot plus 10 pixels on each side, with one row per shot made of a
    // label and the window's height.
    juce::Image sheet (juce::Image::ARGB, 1530 + 20, (int) std::size (shots) * (MTK::kHeight + gap) + 10, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::white);
    int y = 10;

    for (const auto& shot : shots)
    {
        // A new window for each shot keeps sustain, velocity and the collapsed panel from carrying
        // over. The new one is built before the old one is destroyed, so two windows share the
        // objects for a moment.
        window = std::make_unique<MTK> (&objects);
        window->setSize (shot.width, MTK::kHeight);

        if (shot.collapsed)
            window->tabButtonClose->triggerClick();

        if (shot.sustain)
        {
            // Sustain has to be on before the note is released below, as that is what keeps the C
            // held for the picture.
            window->SetSustain (true);
            window->velocitySlider->setValue (127.0, juce::sendNotificationSync);
            window->keyboard->keyboardState.noteOn (1, 60, 1.0f);
            window->keyboard->keyboardState.noteOff (1, 60, 0.0f);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        g.setColour (juce::Colours::black);
        g.setFont (16.0f);
        g.drawText (shot.label, 10, y, 600, gap - 6, juce::Justification::bottomLeft);
        g.drawImageAt (lnf_test::paintComponent (*window), 10, y + gap - 4);
        y += MTK::kHeight + gap;

        if (shot.sustain)
        {
            const auto image = lnf_test::paintComponent (*window->sustainButton);
            EXPECT_GT (lnf_test::countInk (image, juce::Colour (0xff464646), 30), 100) << "the sustain-on artwork";
        }
    }

    const auto file = testArtefactsFolder().getChildFile ("mtk.png");
    // A FileOutputStream on an existing file writes at its end, so a sheet left by an earlier run
    // has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
