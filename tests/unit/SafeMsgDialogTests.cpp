/*
 * Exercises SafeMsgDialog, a box placed in a SafeDialog frame that shows a message, a yes/no
 * question, a text field or a list. The first fixture clicks buttons by calling the handlers
 * directly and checks what a recording client hears, including clients and boxes that are deleted
 * along the way. The second uses the application's look and feel and measures painted text and
 * list rows. A box reports the pressed button to its client, whose answer decides whether it
 * closes. Selecting the text and other deferred work needs the message loop pumped first.
 */
#include "support/CapturingLogger.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"
#include "ui/foundation/SafeBackground.h"
#include "ui/foundation/SafeMsgDialog.h"
#include "ui/foundation/ZephrinLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** A box's client: records the answers and answers as told. */
struct Client : public SafeDialogListener
{
    // Logs the id and button number before onAnswer runs, because onAnswer may delete the box or
    // open the next one. The answer is read from the client itself, so it remains valid even when
    // the box is gone.
    bool OnSafeMsgButtonClicked (juce::String id, int button) override
    {
        answers.add (id + " " + juce::String (button));

        if (onAnswer)
            onAnswer();

        return allowClose;
    }

    // Reached through the frame's close button, not through the box's own buttons; the word closed
    // tells the two apart in the log.
    bool OnDialogClose (juce::String id) override
    {
        answers.add (id + " closed");

        if (onAnswer)
            onAnswer();

        return allowClose;
    }

    bool allowClose = true;
    std::function<void()> onAnswer;
    juce::StringArray answers;
};

class SafeMsgDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setSize (900, 700);
        box = std::make_unique<SafeMsgDialog> (&client, &window);
    }

    void TearDown() override
    {
        // The box goes first, while the window and client it was given still exist.
        box.reset();
        // The translation is global to the process; left in place it would change the button texts
        // of later tests.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    void click (int index)
    {
        // getButton gives null for a button the current form does not show. The assertion leaves
        // only this helper, and the click is skipped.
        auto* button = box->getButton (index);
        ASSERT_NE (button, nullptr) << "no button " << index;
        box->buttonClicked (button);
    }

    /** "text@index" for every shown button, left to right. */
    juce::String buttonRow() const
    {
        juce::Array<juce::TextButton*> shown;

        // The numbers are also the answers: 0 Cancel, 1 OK, 2 No, 3 Yes.
        for (int i = 0; i < 4; ++i)
            if (auto* b = box->getButton (i))
                shown.add (b);

        // Number order is not screen order: Yes is 3 but stands to the left of No, which is 2.
        std::sort (shown.begin(), shown.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
        juce::StringArray row;

        for (auto* b : shown)
        {
            juce::String key;

            // Probes the keys that matter here and appends those the button owns, so an unwanted
            // shortcut also shows up as a difference. Return is printed as the character \r.
            for (const int code : std::initializer_list<int> { 'O', 'Y', 'N', 'C', juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
                if (b->isRegisteredForShortcut (juce::KeyPress (code)))
                    key << " key " << juce::String::charToString ((juce::juce_wchar) code);

            // One entry reads like "Ja@3 x140 key Y": text, number, left position, then shortcuts.
            row.add (b->getButtonText() + "@" + b->getComponentID() + " x" + juce::String (b->getX()) + key);
        }

        return row.joinIntoString (", ");
    }

    juce::Component window;
    Client client;
    std::unique_ptr<SafeMsgDialog> box;
};

enum class Show { message, yesNo, yesNoCancel, getText, list };

struct FormCase
{
    const char* name;
    Show form;
    bool customTexts;
    const char* row;  // left to right; x for a box 250 wide
    const char* focus;
};

void PrintTo (const FormCase& c, std::ostream* os)  { *os << c.name; }

class SafeMsgDialogForm : public SafeMsgDialogTest, public ::testing::WithParamInterface<FormCase>
{
};
}

TEST_P (SafeMsgDialogForm, ShowsItsButtonsAndFocus)
{
    const auto& c = GetParam();

    // The default texts go through the translation; given texts do not.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: Test\n\"OK\" = \"Fine\"\n\"Yes\" = \"Ja\"\n\"No\" = \"Nein\"\n\"Cancel\" = \"Stop\"\n\"Do\" = \"X\"\n", false));
    // An empty text asks for the default. The translation also maps "Do" to "X", so a row that
    // still reads "Do" proves that a given text was left alone.
    const juce::String custom (c.customTexts ? "Do" : "");
    const juce::String message ("A message wide enough to make the box two hundred and fifty pixels wide.");

    // The 1 passed in each call is the user data, checked at the end of the test.
    switch (c.form)
    {
        case Show::message:     box->showMessageBox ("id", SafeMsgDialog::InfoIcon, "T", message, custom, 1); break;
        case Show::yesNo:       box->showYesNoBox ("id", SafeMsgDialog::InfoIcon, "T", message, custom, custom, 1); break;
        case Show::yesNoCancel: box->showYesNoCancelBox ("id", SafeMsgDialog::InfoIcon, "T", message, custom, custom, custom, 1); break;
        case Show::getText:     box->showGetTextBox ("id", SafeMsgDialog::InfoIcon, "T", message, "typed", 1, custom); break;
        case Show::list:        box->showListChoice ("id", SafeMsgDialog::InfoIcon, "T", message, { "a", "b" }, 1, custom); break;
    }

    ASSERT_TRUE (box->isOpen());
    auto row = buttonRow();
    // The positions depend on the measured width. In a box 300 wide, W1 is 220, W2 is 140, W3 is
    // 60 and WC is 115.
    const auto w = box->getWidth();
    // The table names positions from the right edge (W1 the right-most) or the centre (WC).
    const struct { const char* token; int x; } positions[] { { "W1", w - 80 }, { "W2", w - 160 }, { "W3", w - 240 }, { "WC", w / 2 - 35 } };

    // The space or comma after the number is part of the match; without it x14 would also match
    // the start of x140.
    for (const auto& p : positions)
        row = row.replace ("x" + juce::String (p.x) + " ", "x" + juce::String (p.token) + " ")
                 .replace ("x" + juce::String (p.x) + ",", "x" + juce::String (p.token) + ",");

    // A button without a shortcut at the end of the row has neither a space nor a comma behind its
    // number, so the loop misses it. In the table that is only the Cancel button of the text and
    // list forms, which stands at W1. The digits are cut off and the x stays.
    if (row.endsWith ("x" + juce::String (w - 80)))
        row = row.dropLastCharacters (juce::String (w - 80).length()) + "W1";

    EXPECT_EQ (row, juce::String (c.row));
    auto* focus = box->getDefaultFocus();
    ASSERT_NE (focus, nullptr);
    // A button is known by its text, while the text field and the list are known by their
    // component names.
    const auto focusName = dynamic_cast<juce::TextButton*> (focus) != nullptr ? static_cast<juce::TextButton*> (focus)->getButtonText() : focus->getName();
    EXPECT_EQ (focusName, juce::String (c.focus));
    // The three-button form replaces the icon it is given with the question icon.
    EXPECT_EQ (box->getIconType(), c.form == Show::yesNoCancel ? SafeMsgDialog::QuestionIcon : SafeMsgDialog::InfoIcon);
    EXPECT_EQ ((int) box->userData, 1);
}

// The shortcut letters O, Y, N and C stay the same when the texts are translated or replaced, so
// "Ja" still answers to Y. In the text and list forms OK takes Return instead and Cancel has no
// key of its own, which leaves letters free for typing. Focus starts on the least committing
// button, No or Cancel, or on the field or list where there is one.
INSTANTIATE_TEST_SUITE_P (Forms, SafeMsgDialogForm, ::testing::Values (
    FormCase { "message", Show::message, false, "Fine@1 xWC key O", "Fine" },
    FormCase { "message with its text", Show::message, true, "Do@1 xWC key O", "Do" },
    FormCase { "yes no", Show::yesNo, false, "Ja@3 xW2 key Y, Nein@2 xW1 key N", "Nein" },
    FormCase { "yes no cancel", Show::yesNoCancel, false, "Ja@3 xW3 key Y, Nein@2 xW2 key N, Stop@0 xW1 key C", "Stop" },
    FormCase { "yes no cancel with texts", Show::yesNoCancel, true, "Do@3 xW3 key Y, Do@2 xW2 key N, Do@0 xW1 key C", "Do" },
    FormCase { "get text", Show::getText, false, "Fine@1 xW2 key \r, Stop@0 xW1", "Text Input" },
    FormCase { "list choice", Show::list, true, "Do@1 xW2 key \r, Stop@0 xW1", "Listbox" }), CaseName());

TEST_F (SafeMsgDialogTest, AnswersReportTheButtonAndFalseKeepsTheBoxOpen)
{
    box->showYesNoCancelBox ("q", SafeMsgDialog::WarningIcon, "T", "M", {}, {}, {}, {});
    EXPECT_EQ (box->getIconType(), SafeMsgDialog::QuestionIcon) << "always the question icon";

    // While the client refuses, the same open box can be clicked again and again, so one showing
    // tests all three buttons.
    client.allowClose = false;
    click (SafeMsgDialog::YesButton);
    click (SafeMsgDialog::NoButton);
    click (SafeMsgDialog::CancelButton);
    EXPECT_TRUE (box->isOpen());

    box->getFrame()->buttonClicked (box->getFrame()->getCloseButton());
    EXPECT_TRUE (box->isOpen()) << "Escape asks the client, which refuses";

    client.allowClose = true;
    box->getFrame()->buttonClicked (box->getFrame()->getCloseButton());
    EXPECT_FALSE (box->isOpen());
    // The three refused buttons come first, then the close button twice: once refused, once
    // accepted.
    EXPECT_EQ (client.answers.joinIntoString (","), "q 3,q 2,q 0,q closed,q closed");
}

TEST_F (SafeMsgDialogTest, WithoutAClientButtonsDoNothingAndTheCloseButtonCloses)
{
    SafeMsgDialog lone (nullptr, &window);
    lone.showMessageBox ("m", SafeMsgDialog::NoIcon, "T", "M", {}, {});
    // Nobody can answer, so the button does not close the box. The frame's close button needs no
    // answer and is then the way out.
    lone.buttonClicked (lone.getButton (SafeMsgDialog::OKButton));
    EXPECT_TRUE (lone.isOpen());
    lone.getFrame()->buttonClicked (lone.getFrame()->getCloseButton());
    EXPECT_FALSE (lone.isOpen());
}

TEST_F (SafeMsgDialogTest, AGetTextBoxSelectsItsTextAndAMessageAfterItHasNoField)
{
    box->showGetTextBox ("t", SafeMsgDialog::NoIcon, "T", "Name?", "initial text", {}, {});
    auto* field = box->getTextEditor();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getName(), juce::String ("Text Input"));
    // The text is selected after the box is shown, not during the call.
    pumpMessages (30);
    // "initial text" has 12 characters: all are selected and the caret stands behind the last.
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 12));
    EXPECT_EQ (field->getCaretPosition(), 12);
    EXPECT_FALSE (field->isMultiLine());
    // If Return started a new line, the field would swallow the key meant for OK.
    EXPECT_FALSE (field->getReturnKeyStartsNewLine());

    field->setText ("typed");
    // The text has to be readable inside the answer, since the field is removed as the box closes.
    client.onAnswer = [&] { EXPECT_EQ (box->GetTextResult(), juce::String ("typed")); };
    click (SafeMsgDialog::OKButton);
    // Removed so that a later answer in this test does not run the check for "typed".
    client.onAnswer = nullptr;
    EXPECT_EQ (box->getTextEditor(), nullptr) << "cleaned up on closing";

    box->showGetTextBox ("t", SafeMsgDialog::NoIcon, "T", "Name?", "x", {}, {});
    // No button was clicked here: showing the message has to remove the old field by itself.
    box->showMessageBox ("m", SafeMsgDialog::NoIcon, "T", "After", {}, {});
    EXPECT_EQ (box->getTextEditor(), nullptr) << "a message shown over an open text box";
    // With neither field nor list, the results fall back to an empty string and row -1 instead of
    // reading a control that is gone.
    EXPECT_EQ (box->GetTextResult(), juce::String());
    EXPECT_EQ (box->GetListboxSelectedRow(), -1);
}

TEST_F (SafeMsgDialogTest, AListChoiceStartsOnRowZeroAndReportsTheChosenString)
{
    box->showListChoice ("l", SafeMsgDialog::NoIcon, "T", "Pick", { "one", "two", "three" }, {}, {});
    EXPECT_EQ (box->GetListboxSelectedRow(), 0);
    box->getListBox()->selectRow (2);
    // For a list, the text result is the string of the selected row; row 2 is the third item.
    EXPECT_EQ (box->GetTextResult(), juce::String ("three"));
    click (SafeMsgDialog::OKButton);
    EXPECT_EQ (box->getListBox(), nullptr);
}

TEST_F (SafeMsgDialogTest, LayoutKeepsItsMinimumsAndBalancesLongLines)
{
    box->showMessageBox ("m", SafeMsgDialog::NoIcon, "T", "Hi", {}, {});
    // A short text does not shrink the box below 120 pixels.
    EXPECT_EQ (box->getWidth(), 120);
    EXPECT_GE (box->getHeight(), 80);
    // The height follows the lowest control plus a margin of 10, so it grows with the content
    // instead of being fixed.
    EXPECT_EQ (box->getHeight(), box->getButton (SafeMsgDialog::OKButton)->getBottom() + 10);

    box->showMessageBox ("m", SafeMsgDialog::InfoIcon, "T", "Hi", {}, {});
    EXPECT_EQ (box->getIcon().getBounds(), juce::Rectangle<int> (10, 10, 46, 46));

    box->showGetTextBox ("t", SafeMsgDialog::NoIcon, "T", "Hi", {}, {}, {});
    EXPECT_EQ (box->getWidth(), 250);
    // The field starts at x 20 and is 220 wide, so it ends at 240, ten pixels before the right
    // side.
    EXPECT_EQ (box->getTextEditor()->getBounds(), juce::Rectangle<int> (20, box->getTextEditor()->getY(), 250 - 30, 24));

    juce::String longText;
    // Forty words are far too long for one line, which forces the text to wrap.
    for (int i = 0; i < 40; ++i)
        longText << "word" << i << " ";

    box->showMessageBox ("m", SafeMsgDialog::NoIcon, "T", longText, {}, {});
    // 20 pixels on the left, at most 500 of text, 10 on the right.
    EXPECT_LE (box->getWidth(), 20 + 500 + 10);
    EXPECT_GT (box->getWidth(), 250);
    EXPECT_GT (box->getHeight(), 80 + 14) << "more than one line";

    // The list takes one row of 24 pixels per item, but at least 2 and at most 6 rows: one item
    // gives 48 pixels, ten give 144.
    const struct { int items; int rows; } lists[] { { 1, 2 }, { 4, 4 }, { 10, 6 } };

    for (const auto& l : lists)
    {
        juce::StringArray items;
        for (int i = 0; i < l.items; ++i)
            items.add ("item " + juce::String (i));

        box->showListChoice ("l", SafeMsgDialog::NoIcon, "T", "Pick", items, {}, {});
        EXPECT_EQ (box->getListBox()->getHeight(), 24 * l.rows) << l.items << " items";
        EXPECT_EQ (box->getListBox()->getWidth(), box->getWidth() - 40) << "one margin narrower than a field: " << l.items << " items";
    }
}

TEST_F (SafeMsgDialogTest, TheTickBoxLiesBelowTheButtonsAndReachesTheAnswer)
{
    box->checkBox.setButtonText ("Do not ask again");
    // The tick box belongs to the box and is set up by the caller before showing, because the
    // layout reserves room for it only if it is visible.
    box->checkBox.setVisible (true);
    box->checkBox.setToggleState (true, juce::dontSendNotification);
    box->showYesNoBox ("tick", SafeMsgDialog::QuestionIcon, "T", "Ask?", {}, {}, {});

    auto* yes = box->getButton (SafeMsgDialog::YesButton);
    EXPECT_GT (box->checkBox.getY(), yes->getBottom() - 1);
    EXPECT_LE (box->checkBox.getBottom(), box->getHeight());
    // With a tick box the bottom margin of 10 is measured from it, no longer from the buttons.
    EXPECT_EQ (box->getHeight(), box->checkBox.getBottom() + 10);

    bool ticked = false;
    // Read inside the answer, because closing hides the tick box again.
    client.onAnswer = [&] { ticked = box->checkBox.getToggleState(); };
    click (SafeMsgDialog::YesButton);
    EXPECT_TRUE (ticked);
    EXPECT_FALSE (box->checkBox.isVisible()) << "the next box has none";
}

TEST_F (SafeMsgDialogTest, ShowingWritesTheLogLineAndCentresAModalFrame)
{
    // Has to exist before the box is shown, as the line is written during that call.
    CapturingLogger log;
    box->showMessageBox ("m", SafeMsgDialog::NoIcon, "Title", "Line one\nline two", {}, {});
    // The line break in the message becomes a space, which keeps the entry on one line.
    EXPECT_TRUE (log.lines().contains ("MsgDlg: Title. Body => Line one line two")) << log.lines().joinIntoString ("\n");

    auto* frame = box->getFrame();
    ASSERT_NE (frame, nullptr);
    EXPECT_TRUE (frame->modal);
    EXPECT_EQ (frame->getParentComponent(), frame->getBackground());
    // 450 is half of the window's 900 pixels.
    EXPECT_EQ (frame->getX(), 450 - frame->getWidth() / 2);
    EXPECT_EQ (box->getParentComponent(), frame);
}

TEST_F (SafeMsgDialogTest, ADeletedClientHearsNothing)
{
    auto gone = std::make_unique<Client>();
    SafeMsgDialog orphan (gone.get(), &window);
    // Shown while its client still exists, then orphaned, so the box must notice the deletion
    // rather than keep using the pointer it was given.
    orphan.showYesNoBox ("o", SafeMsgDialog::NoIcon, "T", "M", {}, {}, {});
    gone.reset();

    orphan.buttonClicked (orphan.getButton (SafeMsgDialog::YesButton));
    EXPECT_TRUE (orphan.isOpen()) << "as without a client";
    orphan.getFrame()->buttonClicked (orphan.getFrame()->getCloseButton());
    EXPECT_FALSE (orphan.isOpen());
}

TEST_F (SafeMsgDialogTest, ABoxDeletedInItsOwnAnswerReturnsUntouched)
{
    const struct { const char* name; bool byCloseButton; } cases[] { { "button", false }, { "close button", true } };

    for (const auto& c : cases)
    {
        // The pass before this one left box empty, so each case needs a new one.
        box = std::make_unique<SafeMsgDialog> (&client, &window);
        box->showYesNoBox ("d", SafeMsgDialog::NoIcon, "T", "M", {}, {}, {});
        // Deletes the box, and with it its frame, from inside the handler that is asking. Both
        // routes are tried because the click starts in the box in one case and in the frame in the
        // other.
        client.onAnswer = [this] { box.reset(); };

        if (c.byCloseButton)
            box->getFrame()->buttonClicked (box->getFrame()->getCloseButton());
        else
            click (SafeMsgDialog::YesButton);

        EXPECT_EQ (box, nullptr) << c.name;
        // Gives the delayed show of the deleted frame a chance to run; it must find nothing to do.
        pumpMessages (30);
        EXPECT_EQ (window.getNumChildComponents(), 0) << "nothing left in the window: " << c.name;
    }

    client.onAnswer = nullptr;
}

TEST_F (SafeMsgDialogTest, TheNextBoxShownFromAnAnswerStaysOpen)
{
    const struct { const char* name; bool byCloseButton; } cases[] { { "button", false }, { "close button", true } };

    for (const auto& c : cases)
    {
        // The first box is answered with a yes to closing, but by then the same object already
        // shows the second one. Only the first showing may be closed by that answer.
        box->showGetTextBox ("first", SafeMsgDialog::NoIcon, "T", "M", "a", {}, {});
        client.onAnswer = [this] { client.onAnswer = nullptr; box->showGetTextBox ("second", SafeMsgDialog::NoIcon, "T2", "M2", "b", {}, {}); };

        if (c.byCloseButton)
            box->getFrame()->buttonClicked (box->getFrame()->getCloseButton());
        else
            click (SafeMsgDialog::OKButton);

        // Lets work left over from the first showing arrive, which could otherwise close or empty
        // the second one unnoticed.
        pumpMessages (30);
        ASSERT_TRUE (box->isOpen()) << c.name;
        // The dialog id tells which showing the frame now belongs to.
        EXPECT_EQ (box->getFrame()->getDialogId(), juce::String ("second")) << c.name;
        ASSERT_NE (box->getTextEditor(), nullptr) << "the new showing keeps its field: " << c.name;
        EXPECT_EQ (box->GetTextResult(), juce::String ("b")) << c.name;
        EXPECT_EQ (box->getParentComponent(), box->getFrame()) << c.name;
        // The window holds the dimming layer, and the frame sits on that. A second child would
        // mean that the first showing left its layer behind.
        EXPECT_EQ (window.getNumChildComponents(), 1) << "one dimming layer: " << c.name;

        // Closes the second box so that the next pass starts with none open.
        box->getFrame()->buttonClicked (box->getFrame()->getCloseButton());
        EXPECT_FALSE (box->isOpen());
    }
}

namespace
{
/** Text rows of a painted component: bands of rows holding ink, apart by at least one empty row. */
int inkBands (juce::Component& c)
{
    // Starts fully transparent, so alpha alone tells ink from background. An image needs at least
    // one pixel each way, hence the lower limit of 1.
    juce::Image image (juce::Image::ARGB, juce::jmax (c.getWidth(), 1), juce::jmax (c.getHeight(), 1), true);

    {
        // The inner block ends the Graphics object before the pixels are read.
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
    }

    int bands = 0;
    bool inBand = false;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool ink = false;

        // Faint smoothed edges, with alpha up to 96, do not count as ink and so cannot join two
        // lines. The search stops at the first inked pixel of a row.
        for (int x = 0; x < image.getWidth() && ! ink; ++x)
            ink = image.getPixelAt (x, y).getAlpha() > 96;

        // Counts only the step from an empty row to an inked one. Rows of empty, ink, ink, empty,
        // ink give 2 bands.
        if (ink && ! inBand)
            ++bands;

        inBand = ink;
    }

    return bands;
}

/** Boxes drawn by the product's look and feel, whose multi-line labels wrap at their text area. */
class SafeMsgDialogLayout : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        // Set before the window and box are used, so that labels are measured and painted by the
        // same look and feel.
        juce::LookAndFeel::setDefaultLookAndFeel (ZephrinLookAndFeel::Init());
        window.setSize (900, 700);
        // No client: these tests only measure and never answer a box.
        box = std::make_unique<SafeMsgDialog> (nullptr, &window);
    }

    void TearDown() override
    {
        box.reset();
        // The default is cleared before the instance is deleted, so JUCE does not keep a pointer
        // to a look and feel that is gone. The box goes earlier still, and the base class is torn
        // down last, in reverse of SetUp.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        ZephrinLookAndFeel::deleteInstance();
        TempFoldersTest::TearDown();
    }

    juce::Component window;
    std::unique_ptr<SafeMsgDialog> box;
};

struct LinesCase
{
    const char* name;
    const char* message;
    SafeMsgDialog::AlertIconType icon;
    int lines;
};

void PrintTo (const LinesCase& c, std::ostream* os)  { *os << c.name; }

class SafeMsgDialogLines : public SafeMsgDialogLayout, public ::testing::WithParamInterface<LinesCase>
{
};

struct ListRowsCase
{
    const char* name;
    int items;
    int rows;
};

void PrintTo (const ListRowsCase& c, std::ostream* os)  { *os << c.name; }

class SafeMsgDialogListRows : public SafeMsgDialogLayout, public ::testing::WithParamInterface<ListRowsCase>
{
};

// Too long for one line of 500 pixels but short enough for two.
const char* const sixHundredPixels = "Some of the modules in this patch are not installed on this computer, so the patch "
                                     "opens with placeholders in their place.";
// Needs three lines at the same limit, which shows that balancing does not stop at two.
const char* const twelveHundredPixels = "Some of the modules in this patch are not installed on this computer, so the patch "
                                        "opens with placeholders in their place.  Each placeholder keeps the settings and "
                                        "the cables of its module, and the module takes them back when it is installed.";
}

TEST_P (SafeMsgDialogLines, AMessageDrawsAsManyLinesAsItsBalancedLayout)
{
    const auto& c = GetParam();
    box->showMessageBox ("m", c.icon, "T", c.message, {}, {});
    ASSERT_TRUE (box->isOpen());

    juce::Label* message = nullptr;

    // Picks the label out by its text, since the box may hold other labels too.
    for (auto* child : box->getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getText() == juce::String (c.message))
            message = l;

    ASSERT_NE (message, nullptr);
    // Counts the lines really painted. If the label wrapped differently from the layout that sized
    // it, the bands would not match the expected number.
    EXPECT_EQ (inkBands (*message), c.lines) << "width " << message->getWidth();
    EXPECT_LE (message->getWidth(), 500) << "lines at most 500 pixels";
    // The label's right side plus 10 sets the width, and 120 takes over for short texts. A label
    // ending at 400 gives 410; one ending at 80 still gives 120.
    EXPECT_EQ (box->getWidth(), juce::jmax (message->getRight() + 10, 120)) << "the box fits the text";
}

// The line break case needs two lines although each is short, while the two long texts wrap only
// because of the width limit.
INSTANTIATE_TEST_SUITE_P (Messages, SafeMsgDialogLines, ::testing::Values (
    LinesCase { "a short note", "A short note.", SafeMsgDialog::NoIcon, 1 },
    LinesCase { "a short note beside an icon", "Pick one of these.", SafeMsgDialog::QuestionIcon, 1 },
    LinesCase { "two sentences", "The patch has been modified.  Save it first?", SafeMsgDialog::NoIcon, 1 },
    LinesCase { "one word", "Done", SafeMsgDialog::InfoIcon, 1 },
    LinesCase { "a line break", "First line\nsecond line", SafeMsgDialog::NoIcon, 2 },
    LinesCase { "six hundred pixels", sixHundredPixels, SafeMsgDialog::WarningIcon, 2 },
    LinesCase { "twelve hundred pixels", twelveHundredPixels, SafeMsgDialog::NoIcon, 3 }), CaseName());

TEST_P (SafeMsgDialogListRows, AListChoiceOpensAtItsFirstRowShowingWholeRows)
{
    const auto& c = GetParam();
    juce::StringArray items;

    for (int i = 0; i < c.items; ++i)
        items.add ("item " + juce::String (i));

    box->showListChoice ("l", SafeMsgDialog::QuestionIcon, "T", "Pick one of these.", items, {}, {});
    // Lets deferred work finish first, so a late scroll or selection would be seen by the checks
    // below.
    pumpMessages (30);
    auto& list = *box->getListBox();
    const auto rowHeight = list.getRowHeight();

    EXPECT_EQ (list.getViewport()->getViewPositionY(), 0) << "opens at the top";
    // Looks just inside the top left corner: the first row itself has to be there, not merely a
    // scroll position of 0.
    EXPECT_EQ (list.getRowContainingPosition (5, 1), 0);
    EXPECT_EQ (list.getSelectedRow(), 0);
    EXPECT_EQ (list.getHeight(), 24 * c.rows);
    // The space inside the list must divide evenly by the row height. With 6 rows of 24 pixels,
    // 144 / 24 leaves no rest; a border taking a few pixels would cut the last row.
    EXPECT_EQ (list.getViewport()->getMaximumVisibleHeight() / rowHeight, c.rows) << "whole rows of space";
    EXPECT_EQ (list.getViewport()->getMaximumVisibleHeight() % rowHeight, 0) << "no part row";
    // Ten items in six rows need the bar; six items in six rows fit exactly and must not show it.
    EXPECT_EQ (list.getVerticalScrollBar().isVisible(), c.items > c.rows) << "scrolls only when the items overflow";
}

// Covers both limits and the exact fit: one item is padded to 2 rows, 4 and 6 items get a row
// each, and 10 are held at 6.
INSTANTIATE_TEST_SUITE_P (Lists, SafeMsgDialogListRows, ::testing::Values (
    ListRowsCase { "1 item has 2 rows", 1, 2 },
    ListRowsCase { "4 items have 4 rows", 4, 4 },
    ListRowsCase { "6 items have 6 rows", 6, 6 },
    ListRowsCase { "10 items have 6 rows and scroll", 10, 6 }), CaseName());
