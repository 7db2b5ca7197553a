#include "unit/InterfaceFixture.h"

#include "core/ZephrinConstants.h"
#include "presets/SavePresetWindow.h"
#include "store/WebStatusNoticeWindow.h"
#include "support/MessageLoop.h"
#include "support/PictureSheet.h"
#include "support/PrivateScreen.h"

#include "XTestDisplay.h"

#include <X11/keysym.h>

// The Save Preset dialog on screen, typed into as a person does: real key and pointer events go
// through the X server, so the Save button's Return shortcut sees the key really held and let go.

namespace
{
class SavePresetKeys : public InterfaceTest
{
protected:
    // The server's focus and keys are the test's alone.
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    void writePresets() override
    {
        writePreset (userRoot(), "Mine", "Bass", "Round", "Round");
        writePreset (userRoot(), "Mine", "Pads", "Wide", "Wide");
    }

    void SetUp() override
    {
        ASSERT_TRUE (x.usable);
        ASSERT_NO_FATAL_FAILURE (InterfaceTest::SetUp());
        window = presets->saveWindow.get();
        ASSERT_NE (window, nullptr);
        presets->RebuildAll ("Mine");

        parent.setTopLeftPosition (40, 40);
        parent.addToDesktop (0);
        parent.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return parent.isShowing() && parent.getPeer() != nullptr; }, 20000));
        ASSERT_TRUE (pumpMessagesUntil ([this]
        {
            if (! parent.getPeer()->isFocused())
                parent.toFront (true);

            return parent.getPeer()->isFocused();
        }, 20000));
    }

    void TearDown() override
    {
        for (auto key : { XK_Shift_L, XK_Return, XK_BackSpace })
            send (key, false);

        parent.removeFromDesktop();
        InterfaceTest::TearDown();
    }

    static juce::File userFile (const juce::String& collection, const juce::String& category, const juce::String& file)
    {
        return userRoot().getChildFile (collection).getChildFile (category).getChildFile (file + ".zephrinpreset");
    }

    void send (KeySym symbol, bool down)
    {
        const auto code = XKeysymToKeycode (x.display, symbol);
        ASSERT_NE (code, 0) << symbol;
        XTestFakeKeyEvent (x.display, code, down ? True : False, CurrentTime);
        XFlush (x.display);
    }

    void tap (KeySym symbol)
    {
        send (symbol, true);
        send (symbol, false);
    }

    /** Types letters, digits and spaces, holding Shift for capitals. */
    void type (const juce::String& text)
    {
        for (auto c : text)
        {
            if (c == ' ')
            {
                tap (XK_space);
                continue;
            }

            const bool upper = juce::CharacterFunctions::isUpperCase (c);
            const char lower[] = { (char) juce::CharacterFunctions::toLowerCase (c), 0 };

            if (upper)
                send (XK_Shift_L, true);

            tap (XStringToKeysym (lower));

            if (upper)
                send (XK_Shift_L, false);
        }
    }

    /** A left click in the middle of the component, with the server's own pointer. */
    void click (juce::Component& target)
    {
        const auto at = target.getScreenBounds().getCentre();
        XTestFakeMotionEvent (x.display, -1, at.x, at.y, CurrentTime);
        XTestFakeButtonEvent (x.display, 1, True, CurrentTime);
        XTestFakeButtonEvent (x.display, 1, False, CurrentTime);
        XFlush (x.display);
    }

    /** The dialog opened as the toolbar opens it, once its focus has been placed. */
    void open (std::function<bool()> focusPlaced)
    {
        window->DoSaveWindow (nullptr);
        ASSERT_TRUE (window->IsShowing());
        ASSERT_TRUE (pumpMessagesUntil (focusPlaced, 20000)) << "the dialog's focus was never placed";
    }

    juce::TextEditor* categoryEditor() const
    {
        auto* focused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
        return focused != nullptr && window->categoryDrop.isParentOf (focused) ? focused : nullptr;
    }

    bool nameHasFocus() const  { return window->nameEditor.hasKeyboardFocus (false); }

    XTestDisplay x;
    SavePresetWindow* window = nullptr;
};

/** What the status strip looked like when it took its place in the interface: it leaves a second
    later, which a loaded machine could let pass unseen between two looks. */
struct StripWatch : public juce::ComponentListener
{
    StripWatch (WebStatusNoticeWindow& s, juce::Component& p) : strip (s), parent (p)  { strip.addComponentListener (this); }
    ~StripWatch() override  { strip.removeComponentListener (this); }

    void componentParentHierarchyChanged (juce::Component&) override        { look(); }
    void componentMovedOrResized (juce::Component&, bool, bool) override   { look(); }

    void look()
    {
        if (seen || strip.getParentComponent() != &parent || strip.getBounds().isEmpty() || ! strip.isShowing())
            return;

        seen = true;
        text = strip.GetDisplayText();
        bounds = strip.getBounds();
        picture = strip.createComponentSnapshot (strip.getLocalBounds());
    }

    WebStatusNoticeWindow& strip;
    juce::Component& parent;
    bool seen = false;
    juce::String text;
    juce::Rectangle<int> bounds;
    juce::Image picture;
};

/** The strip's look with the given words: its dark ground and the words in yellow at its left. */
juce::Image stripWith (const juce::String& words, juce::Rectangle<int> size)
{
    juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff141414));
    g.setColour (juce::Colour (0xffffff00));
    g.drawText (words, 5, 0, size.getWidth() - 5, size.getHeight(), juce::Justification::centredLeft, true);
    return image;
}
}

//==============================================================================
TEST_F (SavePresetKeys, WithNoCategoryKnownTheCategoryEditorTakesTheKeysThenReturnInTheNameBoxSaves)
{
    // Nothing loaded: no category to propose, so the category's editor is open and focused.
    open ([this] { return categoryEditor() != nullptr; });
    EXPECT_EQ (window->categoryDrop.getText(), "");
    EXPECT_FALSE (nameHasFocus());

    type ("Leads");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return categoryEditor() != nullptr && categoryEditor()->getText() == "Leads"; }, 20000));

    // A click in the name box ends the category's editing with what was typed.
    click (window->nameEditor);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return nameHasFocus(); }, 20000));
    EXPECT_EQ (window->categoryDrop.getText(), "Leads");

    type ("Solo 1");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return window->nameEditor.getText() == "Solo 1"; }, 20000));
    tap (XK_Return);

    const auto file = userFile (PD_USER_PRESET_FOLDER, "Leads", "Solo 1");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return file.existsAsFile() && ! window->IsShowing(); }, 20000))
        << "Return in the name box saves and closes the dialog";
    EXPECT_EQ (presets->loadedPreset.displayName, "Solo 1");
}

TEST_F (SavePresetKeys, ReturnSavesOnlyWithACategoryAndAName)
{
    ASSERT_NO_FATAL_FAILURE (load ("Bass", "Round"));
    ASSERT_NO_FATAL_FAILURE (edit());

    struct Case
    {
        const char* what;
        const char* category;   // set in the choice before the keys
        const char* name;       // typed over the selected name
        bool saves;
    };

    const Case cases[] = {
        { "an empty name", "Bass", "", false },
        { "an empty category", "", "Round 2", false },
        { "a category and a name", "Bass", "Round 2", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = userRoot().getChildFile ("Mine");
        const auto before = folder.findChildFiles (juce::File::findFiles, true, "*.zephrinpreset").size();

        // The loaded preset names the category: the name box takes the focus, its text selected.
        open ([this] { return nameHasFocus(); });
        EXPECT_EQ (window->nameEditor.getHighlightedText(), "Round");
        window->categoryDrop.setText (c.category, juce::dontSendNotification);

        if (juce::String (c.name).isEmpty())
            tap (XK_BackSpace);
        else
            type (c.name);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return window->nameEditor.getText() == c.name; }, 20000));
        tap (XK_Return);

        if (c.saves)
        {
            EXPECT_TRUE (pumpMessagesUntil ([&] { return userFile ("Mine", "Bass", c.name).existsAsFile() && ! window->IsShowing(); }, 20000));
            continue;
        }

        // A key typed after Return arrives after it was handled: the dialog stayed and wrote nothing.
        type ("x");
        ASSERT_TRUE (pumpMessagesUntil ([&] { return window->nameEditor.getText() == juce::String (c.name) + "x"; }, 20000));
        EXPECT_TRUE (window->IsShowing());
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, "*.zephrinpreset").size(), before);
        window->buttonClicked (&window->cancelButton);
        ASSERT_FALSE (window->IsShowing());
    }
}

TEST_F (SavePresetKeys, ASaveThroughTheDialogShowsSavedOnTheStatusStrip)
{
    ASSERT_NE (ui->webStatusWindow, nullptr);
    ASSERT_NO_FATAL_FAILURE (load ("Bass", "Round"));

    open ([this] { return nameHasFocus(); });
    type ("Round 3");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window->nameEditor.getText() == "Round 3"; }, 20000));
    StripWatch watch (*ui->webStatusWindow, *ui);
    tap (XK_Return);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return userFile ("Mine", "Bass", "Round 3").existsAsFile() && ! window->IsShowing(); }, 20000));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return watch.seen; }, 20000)) << "the status strip never showed";

    EXPECT_EQ (watch.text, "Saved");
    EXPECT_EQ (watch.bounds, juce::Rectangle<int> (0, ui->getHeight() - WebStatusNoticeWindow::kHeight, ui->getWidth(), WebStatusNoticeWindow::kHeight))
        << "along the interface's bottom edge";
    EXPECT_TRUE (samePixels (watch.picture, stripWith ("Saved", watch.bounds))) << "the strip reads \"Saved\"";
    EXPECT_FALSE (samePixels (watch.picture, stripWith ({}, watch.bounds)));

    // It leaves again, and the rack has its room back.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ui->webStatusWindow->getParentComponent() == nullptr; }, 20000));
}
