/*
 * Builds a picture of message boxes, dialog frames, a list, a search box and a slider in several
 * states and saves it as one PNG for viewing by eye. The test brings each control into a state,
 * takes a snapshot and hands it with a caption to the sheet, which lays everything out when render
 * is called at the end. Its checks are few: that each box opens and that the file is written. The
 * look-and-feel is a process-wide default, so the fixture installs it before each test and removes
 * it afterwards.
 */
#include "support/MessageLoop.h"
#include "support/TestFolders.h"
#include "ui/foundation/MultiColumnListBox.h"
#include "ui/foundation/SafeBackground.h"
#include "ui/foundation/SafeMsgDialog.h"
#include "ui/foundation/SearchEditBox.h"
#include "ui/foundation/ZephrinLookAndFeel.h"
#include "widgets/PopupSlider.h"

#include <gtest/gtest.h>

namespace
{
// A list of 23 made-up presets. Rows count from 0 but their texts from 1, so row 6 reads "Preset
// 7".
struct Names : public juce::ListBoxModel
{
    int getNumRows() override  { return 23; }

    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override
    {
        // Selection wins over hovering when both apply to the same row.
        g.fillAll (selected ? juce::Colours::yellow : row == hovered ? juce::Colour (0xff506070) : juce::Colour (0xff303840));
        g.setColour (selected ? juce::Colours::black : juce::Colours::white);
        g.drawText ("Preset " + juce::String (row + 1), 4, 0, width - 8, height, juce::Justification::centredLeft);
    }

    // The test sets this by hand in place of a real mouse; -1 matches no row.
    int hovered = -1;
};

/** Pictures laid out in rows, each with a caption, written out as one PNG. */
class ContactSheet
{
public:
    void add (const juce::String& caption, const juce::Image& picture)  { entries.push_back ({ caption, picture }); }

    // Works in two passes, because the image can't be created before the heights are known. The
    // first finds the tallest picture of each row of four, the second draws. Pictures are not
    // scaled, so one wider than 630 pixels would run into the next cell.
    juce::Image render() const
    {
        constexpr int columns = 4, cell = 640, captionHeight = 20, pad = 10;
        std::vector<int> rowHeights;

        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (i % columns == 0)
                rowHeights.push_back (0);

            rowHeights.back() = juce::jmax (rowHeights.back(), entries[i].picture.getHeight() + captionHeight + 2 * pad);
        }

        int height = 0;
        for (auto h : rowHeights)
            height += h;

        // A height of at least 1 gives a valid image even when nothing was added.
        juce::Image sheet (juce::Image::RGB, columns * cell, juce::jmax (height, 1), true);
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff8a9096));
        int y = 0;

        for (size_t i = 0; i < entries.size(); ++i)
        {
            const auto column = (int) (i % columns);
            const auto x = column * cell + pad;
            g.setColour (juce::Colours::black);
            g.setFont (14.0f);
            g.drawText (entries[i].caption, x, y + pad, cell - 2 * pad, captionHeight, juce::Justification::centredLeft);
            g.drawImageAt (entries[i].picture, x, y + pad + captionHeight);

            // Moves down after the fourth column or after the last entry. With six entries that
            // happens after index 3 and index 5.
            if (column == columns - 1 || i + 1 == entries.size())
                y += rowHeights[i / columns];
        }

        return sheet;
    }

private:
    struct Entry { juce::String caption; juce::Image picture; };
    std::vector<Entry> entries;
};

juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

class DialogsContactSheet : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        juce::LookAndFeel::setDefaultLookAndFeel (ZephrinLookAndFeel::Init());
        window.setSize (620, 330);
    }

    void TearDown() override
    {
        // The default must be cleared before the instance is deleted, or JUCE would go on using a
        // deleted object.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        ZephrinLookAndFeel::deleteInstance();
        TempFoldersTest::TearDown();
    }

    juce::Component window;
};
}

TEST_F (DialogsContactSheet, ShowsEveryFormAndControlState)
{
    ContactSheet sheet;
    SafeMsgDialog box (nullptr, &window);

    // Lets pending messages run before the picture is taken. The assertion leaves only this
    // lambda: a box that failed to open is reported and left out, and the test goes on with the
    // next one.
    const auto addBox = [&] (const juce::String& caption)
    {
        pumpMessages (20);
        ASSERT_TRUE (box.isOpen()) << caption;
        // The whole window: the dimmed ground and the centred frame.
        sheet.add (caption, snapshot (window));
    };

    box.showMessageBox ("m", SafeMsgDialog::InfoIcon, "Information", "The module host failed to open.  Please restart the program.", {}, {});
    addBox ("message box, information icon");
    box.showMessageBox ("m", SafeMsgDialog::WarningIcon, "Warning", "Some modules could not be loaded.", "Understood", {});
    addBox ("message box, warning icon, own button text");
    box.showYesNoBox ("q", SafeMsgDialog::QuestionIcon, "Are You Sure?", "All controls will be unlearned.  (You can always undo if you change your mind.)", {}, {}, {});
    addBox ("yes/no question");
    box.showYesNoCancelBox ("q", SafeMsgDialog::NoIcon, "Save Changes?", "The patch has been modified.  Save it first?", {}, {}, {}, {});
    addBox ("yes/no/cancel");
    box.showMessageBox ("m", SafeMsgDialog::NoIcon, "No Icon", "A short note.", {}, {});
    addBox ("message box, no icon");
    box.showGetTextBox ("t", SafeMsgDialog::NoIcon, "Save Module Preset", "Choose a name for this module preset.", "My preset", {}, "Save");
    addBox ("get text, text selected");
    box.showListChoice ("l", SafeMsgDialog::QuestionIcon, "Choose", "Pick one of these.", { "First", "Second", "Third", "Fourth", "Fifth", "Sixth", "Seventh", "Eighth", "Ninth", "Tenth" }, {}, {});
    addBox ("list choice of 10: six rows, scrolling");
    // The tick box is set up before the question is shown and has to survive that call in order to
    // appear in its picture.
    box.checkBox.setButtonText ("Do not ask again");
    box.checkBox.setToggleState (true, juce::dontSendNotification);
    box.checkBox.setVisible (true);
    box.showYesNoBox ("q", SafeMsgDialog::QuestionIcon, "Download Modules?", "Download the modules that this patch needs now?", {}, {}, {});
    addBox ("tick box below the buttons");
    box.getFrame()->CloseDialog();

    // Frames without a box: fixed and resizable.
    juce::Component content;
    content.setSize (220, 90);
    SafeDialog resizable (false, false, true);
    resizable.ShowAt (&window, &content, "Resizable frame", { 20, 20, 220, 119 }, "r");
    sheet.add ("resizable frame (edges 6 px)", snapshot (resizable));
    resizable.CloseDialog();

    // List box: hover, selection, scrolled.
    Names names;
    MultiColumnListBox list (&names, 120, 22);
    list.outlineThickness = 1;
    list.setSize (400, 120);
    // Counts from 0, so this is the item that the caption calls 7; the hovered row 2 is its item
    // 3.
    list.selectItem (6, true, true);
    names.hovered = 2;
    sheet.add ("multi-column list: item 7 selected, 3 hovered", snapshot (list));
    // Columns are 120 wide, so 240 moves the view by exactly two of them.
    list.getViewport().setViewPosition (240, 0);
    sheet.add ("multi-column list scrolled two columns", snapshot (list));

    // Search box, empty and with text.
    SearchEditBox search;
    sheet.add ("search box, empty: hint", snapshot (search));
    search.editor.setText ("drum", true);
    // The text change is announced, and messages have to run before the clear button is in the
    // picture.
    pumpMessages (30);
    sheet.add ("search box with text: clear button", snapshot (search));

    // Popup slider at two values.
    PopupSlider popup (0.0, 1.0, 10);
    popup.slider.setValue (0.3);
    sheet.add ("popup slider at 0.3", snapshot (popup));
    popup.slider.setValue (1.0);
    sheet.add ("popup slider at 1.0", snapshot (popup));

    const auto image = sheet.render();
    auto file = testArtefactsFolder().getChildFile ("dialogs.png");
    // The stream would append to a sheet left by an earlier run, so that one is removed first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
