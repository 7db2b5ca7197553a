/*
 * Draws the look-and-feel's controls, and the colour pickers, in a range of states onto one image
 * for a person to look at, then saves it as a PNG. ContactSheet keeps a cursor that runs from left
 * to right and wraps into rows; its cell method writes a caption, clips and shifts the drawing
 * area, and runs a drawing callback there. Most callbacks call a draw method of the look-and-feel
 * directly with made-up mouse flags, so neither a window nor a pointer is needed. The automatic
 * checks at the end are coarse: the file's size and the number of pixels that differ from the
 * background.
 */
#include "FoundationTestSupport.h"
#include "LookAndFeelTestSupport.h"
#include "support/TestFolders.h"
#include "ui/foundation/ColorCircle.h"
#include "ui/foundation/PopupColorPicker.h"

using namespace foundation_test;
using namespace lnf_test;

namespace
{
/** Lays drawings out in rows of captioned cells on one sheet. */
class ContactSheet
{
public:
    explicit ContactSheet (juce::Graphics& graphics) : g (graphics) {}

    // The size given is that of the drawing alone; the caption adds 16 above it. The callback runs
    // once, before this returns, which is why callers may capture their local variables by
    // reference.
    void cell (const juce::String& caption, int w, int h, std::function<void (juce::Graphics&)> draw)
    {
        // The right edge is 1200 - 12 = 1188, and a cell that ends exactly there still fits. The
        // last picker, 351 wide, would start at 885 and reach 1236, so it opens a row without an
        // explicit newRow().
        if (x + w > sheetWidth - margin)
            newRow();

        g.setColour (juce::Colour (0xff9a9a9a));
        g.setFont (juce::Font (12.0f));
        g.drawText (caption, x, y, juce::jmax (w, 90), 14, juce::Justification::centredLeft, true);

        {
            // Puts back the clip, origin and font when the block ends. Without it the origins
            // would add up from cell to cell and later captions would land in the wrong place.
            juce::Graphics::ScopedSaveState state (g);
            // The clip is given in sheet coordinates, so it has to come before the origin moves;
            // afterwards the offset would count twice.
            g.reduceClipRegion (x, y + 16, w, h);
            g.setOrigin (x, y + 16);
            g.setFont (juce::Font (14.0f));
            draw (g);
        }

        // A narrow drawing still takes 90 so that its caption has room: a 24 wide square moves the
        // cursor by 90 + 12 = 102.
        x += juce::jmax (w, 90) + margin;
        rowHeight = juce::jmax (rowHeight, h + 16);
    }

    // Moves down by the tallest cell of the row just ended, then forgets that height. A row with
    // cells 20 and 30 high moves the cursor by 30 + 16 + 12 = 58.
    void newRow()
    {
        x = margin;
        y += rowHeight + margin;
        rowHeight = 0;
    }

    // Public because the test sizes its image by sheetWidth; the wrapping in cell() relies on the
    // two being equal.
    static constexpr int sheetWidth = 1200, margin = 12;

private:
    // Not owned: the graphics context must outlive the sheet.
    juce::Graphics& g;
    // The top left corner of the next cell, and the tallest cell of the current row with its
    // caption strip included.
    int x = margin, y = margin, rowHeight = 0;
};
}

TEST (LookAndFeelContactSheet, EveryControlInEachStateIsDrawnOnOneSheet)
{
    // Locals are destroyed in reverse order, so the folders outlast the JUCE initialiser, which in
    // turn outlasts every component made below.
    const ScopedTestFolders folders;
    const juce::ScopedJuceInitialiser_GUI gui;
    auto* lnf = ZephrinLookAndFeel::Init();

    juce::Image sheetImage (juce::Image::ARGB, ContactSheet::sheetWidth, 900, true);
    {
        // The context lives only inside this block, so drawing has finished before the image is
        // encoded and its pixels are counted.
        juce::Graphics g (sheetImage);
        g.fillAll (juce::Colour (0xff282828));
        ContactSheet sheet (g);

        // Indexed by m, which also gives the flags: 1 sets only the hover flag, 2 only the down
        // flag, 0 neither.
        const char* const mouse[] { "normal", "hover", "down" };

        for (const bool on : { false, true })
            for (int m = 0; m < 3; ++m)
            {
                auto button = std::make_unique<juce::TextButton> ("Button");
                button->setSize (90, 26);
                button->setToggleState (on, juce::dontSendNotification);
                sheet.cell (juce::String (on ? "on " : "off ") + mouse[m], 90, 26, [&] (juce::Graphics& cg)
                {
                    lnf->drawButtonBackground (cg, *button, {}, m == 1, m == 2);
                    lnf->drawButtonText (cg, *button, m == 1, m == 2);
                });
            }

        sheet.newRow();

        // The variants build on each other: 0 has only the round style, 1 adds a colour, 2 draws
        // that colour with the hover flag, and 3 draws it disabled.
        for (int variant = 0; variant < 4; ++variant)
        {
            juce::Component parent;
            juce::TextButton button ("Round");
            parent.addAndMakeVisible (button);
            button.setSize (90, 26);
            button.getProperties().set ("style", "round");
            button.getProperties().set ("curveSize", 8);

            if (variant >= 1)
                button.getProperties().set ("backButtonColor", "ff3a6ea5");

            // A component counts as disabled when its parent is, so the button must already be a
            // child for this to show.
            if (variant == 3)
                parent.setEnabled (false);

            const char* const captions[] { "round idle", "round colour", "round hover", "round disabled" };
            sheet.cell (captions[variant], 90, 26, [&] (juce::Graphics& cg)
            {
                lnf->drawButtonBackground (cg, button, {}, variant == 2, false);
                lnf->drawButtonText (cg, button, variant == 2, false);
            });
        }

        sheet.newRow();

        for (const bool ticked : { false, true })
            for (int state = 0; state < 4; ++state)
            {
                // Each toggle is alone in its parent, so ticking one cannot untick another with
                // the same radio group id.
                juce::Component parent;
                juce::ToggleButton toggle ("Radio");
                parent.addAndMakeVisible (toggle);
                toggle.setRadioGroupId (1);
                toggle.setSize (90, 24);
                toggle.setToggleState (ticked, juce::dontSendNotification);
                // The fourth state passes neither mouse flag; it differs from normal only through
                // the disabled parent.
                parent.setEnabled (state != 3);
                const char* const states[] { "normal", "hover", "pushed", "disabled" };
                sheet.cell (juce::String (ticked ? "radio on " : "radio off ") + states[state], 90, 24, [&] (juce::Graphics& cg)
                { lnf->drawToggleButton (cg, toggle, state == 1, state == 2); });
            }

        for (const bool ticked : { false, true })
        {
            // No radio group id is set here, which is what sets these toggles apart from the radio
            // ones above.
            juce::ToggleButton toggle ("Tick");
            toggle.setSize (90, 24);
            toggle.setToggleState (ticked, juce::dontSendNotification);
            sheet.cell (ticked ? "tick box on" : "tick box off", 90, 24, [&] (juce::Graphics& cg)
            { lnf->drawToggleButton (cg, toggle, false, false); });
        }

        sheet.newRow();

        for (const double progress : { 0.0, 0.5, 1.0 })
        {
            // The bar keeps a reference to this variable, so it has to outlive the bar. The amount
            // drawn comes from the arguments instead: 0.5 is passed along with the text 50%.
            double value = progress;
            juce::ProgressBar bar (value);
            sheet.cell ("progress " + juce::String (progress, 1), 160, 20, [&] (juce::Graphics& cg)
            { lnf->drawProgressBar (cg, bar, 160, 20, progress, juce::String (juce::roundToInt (progress * 100)) + "%"); });
        }

        for (const bool down : { false, true })
        {
            juce::ComboBox box;
            box.setSize (140, 20);
            sheet.cell (down ? "combo pressed" : "combo", 140, 20, [&] (juce::Graphics& cg)
            { lnf->drawComboBox (cg, 140, 20, down, 0, 0, 0, 0, box); });
        }

        for (const bool over : { false, true })
            sheet.cell (over ? "resizer over" : "resizer idle", 90, 30, [&] (juce::Graphics& cg)
            {
                cg.setColour (juce::Colour (0xff3c3c3c));
                cg.fillRect (0, 0, 90, 30);
                // Centres the 8 wide bar in the 90 wide cell: (90 - 8) / 2 = 41. The grey ground
                // is filled first, while the origin is still at the cell's left edge.
                cg.setOrigin (41, 0);
                lnf->drawStretchableLayoutResizerBar (cg, 8, 30, true, over, false);
            });

        sheet.newRow();

        {
            juce::Label plain ({}, "Label text");
            plain.setSize (140, 24);
            sheet.cell ("label", 140, 24, [&] (juce::Graphics& cg) { lnf->drawLabel (cg, plain); });

            juce::Component parent;
            juce::Label disabled ({}, "Disabled label");
            parent.addAndMakeVisible (disabled);
            disabled.setSize (140, 24);
            parent.setEnabled (false);
            sheet.cell ("label disabled", 140, 24, [&] (juce::Graphics& cg) { lnf->drawLabel (cg, disabled); });

            juce::Label framed ({}, "Framed");
            framed.setSize (140, 24);
            framed.setBorderSize ({ 3, 3, 3, 3 });
            framed.setColour (juce::Label::outlineColourId, juce::Colour (0xfffee600));
            sheet.cell ("label border 3", 140, 24, [&] (juce::Graphics& cg) { lnf->drawLabel (cg, framed); });

            juce::Label wrapped ({}, "A word-wrapped label over several lines");
            wrapped.setSize (140, 60);
            wrapped.setJustificationType (juce::Justification::centred);
            wrapped.getProperties().set ("multiLine", "on");
            sheet.cell ("label multiLine", 140, 60, [&] (juce::Graphics& cg) { lnf->drawLabel (cg, wrapped); });
        }

        sheet.newRow();

        {
            juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
            for (auto name : { "First", "Front", "Middle", "Last" })
                bar.addTab (name, juce::Colours::grey, -1);
            // The first tab added becomes the current one, so the second has to be selected for
            // the captions to match. The false keeps the change from being announced.
            bar.setCurrentTabIndex (1, false);
            const char* const looks[] { "tab normal", "tab front", "tab hover", "tab down" };

            for (int i = 0; i < 4; ++i)
            {
                // The bar itself gets no size, so each button is sized by hand. The bar owns the
                // buttons and must stay alive while they are drawn.
                auto* tab = bar.getTabButton (i);
                tab->setSize (90, 26);
                sheet.cell (looks[i], 90, 26, [&] (juce::Graphics& cg) { lnf->drawTabButton (*tab, cg, i == 2, i == 3); });
            }

            // With a single tab, the same button is first, last and in front at once.
            juce::TabbedButtonBar lone (juce::TabbedButtonBar::TabsAtTop);
            lone.addTab ("Lone", juce::Colours::grey, -1);
            auto* only = lone.getTabButton (0);
            only->setSize (90, 26);
            sheet.cell ("lone tab", 90, 26, [&] (juce::Graphics& cg) { lnf->drawTabButton (*only, cg, false, false); });
        }

        sheet.newRow();

        {
            // The final false keeps the window off the desktop, so no native window is opened. The
            // title bar below gets 250 pixels for its text from x = 8, no icon, and the text on
            // the left.
            juce::DocumentWindow window ("Window title", juce::Colours::black, juce::DocumentWindow::allButtons, false);
            sheet.cell ("title bar inactive", 300, 26, [&] (juce::Graphics& cg)
            { lnf->drawDocumentWindowTitleBar (window, cg, 300, 26, 8, 250, nullptr, true); });

            // The look-and-feel hands over a new button that the caller must delete.
            std::unique_ptr<juce::Button> close (lnf->createDocumentWindowButton (juce::DocumentWindow::closeButton));
            const char* const looks[] { "close normal", "close over", "close down" };

            for (int i = 0; i < 3; ++i)
                sheet.cell (looks[i], 29, 29, [&] (juce::Graphics& cg)
                {
                    // A bright ground makes the transparent parts of the picture visible.
                    cg.fillAll (juce::Colour (0xfffee600));
                    auto* image = dynamic_cast<juce::ImageButton*> (close.get());
                    const auto picture = i == 0 ? image->getNormalImage() : i == 1 ? image->getOverImage() : image->getDownImage();
                    cg.drawImageAt (picture, 0, 0);
                });
        }

        sheet.newRow();

        {
            ColorSquare square (juce::Colour (0xff3cb64a), juce::Colours::white);
            square.setSize (24, 24);
            sheet.cell ("square", 24, 24, [&] (juce::Graphics& cg) { square.paintEntireComponent (cg, false); });
            // The flags are public state, so they are set directly and the component painted
            // again. Hovering is cleared before random is set, so that each cell shows one state.
            square.hovering = true;
            sheet.cell ("square hover", 24, 24, [&] (juce::Graphics& cg) { square.paintEntireComponent (cg, false); });
            square.hovering = false;
            square.random = true;
            sheet.cell ("square random", 24, 24, [&] (juce::Graphics& cg) { square.paintEntireComponent (cg, false); });

            ColorCircle circle;
            circle.setSize (24, 24);
            sheet.cell ("circle", 24, 24, [&] (juce::Graphics& cg) { circle.paintEntireComponent (cg, false); });
            circle.random = true;
            sheet.cell ("circle random", 24, 24, [&] (juce::Graphics& cg) { circle.paintEntireComponent (cg, false); });

            PopupColorPicker withButton (true), withoutButton (false);
            sheet.cell ("picker", 351, 125, [&] (juce::Graphics& cg) { withButton.picker.paintEntireComponent (cg, false); });
            sheet.cell ("popup picker, no Random", 351, 100, [&] (juce::Graphics& cg)
            { withoutButton.picker.paintEntireComponent (cg, false); });
        }
    }

    const auto file = testArtefactsFolder().getChildFile ("look-and-feel.png");
    // FileOutputStream appends to a file that exists, so a sheet from an earlier run has to go
    // first.
    file.deleteFile();
    {
        // The stream is closed at the end of this block, which flushes it before the size is read.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheetImage, out));
    }

    EXPECT_GT (file.getSize(), 10000);
    // The colour must stay the same as the fill at the top, or the background itself would count
    // as ink. The sheet has 1200 x 900 = 1080000 pixels, so a little over nine percent must be
    // drawn on.
    EXPECT_GT (countInk (sheetImage, juce::Colour (0xff282828)), 100000);
    deleteFoundationSingletons();
}
