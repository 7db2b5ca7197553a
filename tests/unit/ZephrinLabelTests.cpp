/*
 * Checks a text label that can also act as a number editor: text from other threads, fonts,
 * justification, inline editing, dragging, the wheel, presets, hover colour and the cables beneath
 * it. The fixture makes one label on a natives class that records cable requests, and tests pass
 * mouse events straight to the label's handlers. Results are read from the label's text, its value
 * field and the notifications it sent. Text from another thread shows only after drain(), and text
 * from a preset only after the message loop has run.
 */
#include "core/ExitThread.h"
#include "core/ZephrinCommonImpl.h"
#include "core/ZephrinObjects.h"
#include "settings/ZephrinPrefs.h"
#include "support/TestFolders.h"
#include "ui/foundation/SVNCache.h"
#include "ui/foundation/ZephrinLookAndFeel.h"
#include "support/DisplayWidgetTestSupport.h"
#include "widgets/ThreadSafeZephrinComponentManager.h"
#include "widgets/ZephrinLabel.h"

#include <gtest/gtest.h>

#include <thread>

using namespace display_test;

namespace
{
/** Counts the change notifications a label sends its listeners. */
struct NotificationCounter : public juce::Label::Listener
{
    // Keeps the text as it was at each call, so repeated and short-lived texts stay visible to the
    // test in order.
    void labelTextChanged (juce::Label* label) override  { texts.add (label->getText()); }
    juce::StringArray texts;
};

/** The instance's natives, recording what labels ask of the cable layer. */
struct CableRecordingCommon : public ZephrinCommonImpl
{
    using ZephrinCommonImpl::ZephrinCommonImpl;

    void hideCablesOver (juce::Rectangle<int> screenArea, bool hide) override
    {
        // Only records the request and does not call the base class, so no real cable layer is
        // needed.
        requests.push_back ({ screenArea, hide });
    }

    std::vector<std::pair<juce::Rectangle<int>, bool>> requests;
};

class LabelTest : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        objects.exitThread = &exitThread;
        // The label finds this recorder through objects.commonInterface, so both must be in place
        // before the label is built.
        common = std::make_unique<CableRecordingCommon> (&objects);
        objects.commonInterface = common.get();
        label = std::make_unique<ZephrinLabel> (&objects);
        label->setBounds (0, 0, 120, 24);
        label->addListener (&notifications);
    }

    void TearDown() override
    {
        // The label goes first, while the objects it was built on still exist. Left to the member
        // destructors it would outlive notifications, which is declared after it and is still
        // registered as its listener.
        label.reset();
        objects.commonInterface = nullptr;
        common.reset();

        if (holdsPrefs)
            ZephrinPrefs::releaseInstanceReference();

        // The look-and-feel hands its drawings back to the cache when it is deleted, so it has to
        // go before the cache does.
        ZephrinLookAndFeel::deleteInstance();
        delete SVNCache::svnc;
        TempFoldersTest::TearDown();
    }

    // Sets the range before the text, so the starting value is judged against the range the test
    // asked for. The record is cleared last, so a test sees only the notifications it causes
    // itself.
    void makeNumberEditor (int minimum, int maximum, int value)
    {
        label->SetEditorFunctionEnabled (true);
        label->SetNumberEditorRange (minimum, maximum);
        label->SetZeText (juce::String (value), true);
        notifications.texts.clear();
    }

    /** Turns the wheel setting on or off, with a main interface present. */
    void wheelSetting (bool on)
    {
        // Tests call this once per case, but TearDown releases a single reference, so only the
        // first call may take one.
        if (! holdsPrefs)
            ZephrinPrefs::addInstanceReference();

        holdsPrefs = true;
        ZephrinPrefs::get()->settings.bMouseWheelingOverControlsAdjustsValue = on;
        // The label only asks whether an interface exists; it never uses it.
        objects.mainInterface = reinterpret_cast<ZephrinInterface*> (&interfacePresence);
    }

    static void onOtherThread (std::function<void()> work)
    {
        std::thread thread (std::move (work));
        thread.join();
    }

    void drain()  { common->updateQueue->timerCallback(); }

    juce::ScopedJuceInitialiser_GUI gui;
    ExitThread exitThread;
    ZephrinObjects objects;
    std::unique_ptr<CableRecordingCommon> common;
    std::unique_ptr<ZephrinLabel> label;
    NotificationCounter notifications;
    bool holdsPrefs = false;
    int interfacePresence = 0;
};
}

//==============================================================================
TEST_F (LabelTest, TextsFromAnotherThreadWaitForTheDrainAndOnlyTheLastIsShown)
{
    label->SetZeText ("start", true);
    onOtherThread ([this]
    {
        for (auto* text : { "first", "second", "third" })
            label->SetZeText (text, true);
    });

    EXPECT_EQ (label->getText(), "start");
    // A later text replaces the one still waiting for the same label, so three calls leave one
    // entry and the drain has a single text to show.
    EXPECT_EQ (common->updateQueue->NumPending(), 1);

    drain();
    EXPECT_EQ (label->getText(), "third");
    EXPECT_EQ (notifications.texts, juce::StringArray ("third")) << "applied with notification, whatever the flag said";
}

TEST_F (LabelTest, TheSilentFlagOnTheMessageThreadTellsNoListener)
{
    label->SetZeText ("quiet", true);
    EXPECT_EQ (label->getText(), "quiet");
    EXPECT_TRUE (notifications.texts.isEmpty());

    // The flag means "silent": true changes the text without telling listeners, false tells them.
    label->SetZeText ("loud", false);
    EXPECT_EQ (notifications.texts, juce::StringArray ("loud"));
}

TEST_F (LabelTest, AnOffThreadTextIsValidatedOnlyWhenTheMessageThreadAppliesIt)
{
    makeNumberEditor (0, 100, 50);

    onOtherThread ([this] { label->SetZeText ("70", false); });
    EXPECT_EQ (label->value, 50) << "the calling thread touches no editor field";

    drain();
    EXPECT_EQ (label->value, 70);
    EXPECT_EQ (label->getText(), "70");

    onOtherThread ([this] { label->SetZeText ("7x", false); });
    drain();
    EXPECT_EQ (label->value, 70);
    EXPECT_EQ (label->getText(), "70") << "an invalid text puts the value back";
    // Three notifications for two texts: "70" is accepted, "7x" is shown before it is checked, and
    // then the kept value is written back as "70".
    EXPECT_EQ (notifications.texts, juce::StringArray ({ "70", "7x", "70" }));
}

TEST_F (LabelTest, JustificationFollowsTheEnumTable)
{
    struct Case
    {
        const char* name;
        int before, ordinal, after;
    };

    // The numbers are sums of JUCE's justification flags: left 1, right 2, centred across 4, top
    // 8, bottom 16, centred down 32, justified 64. In the first row 20 is bottom plus centred
    // across, and ordinal 0 swaps only the horizontal part, giving 16 + 1 = 17. Ordinals 8 to 15
    // set both directions, and those outside 0 to 15 give plain left, 1.
    const Case cases[] = {
        { "left keeps the vertical flags",        20, 0, 17 },
        { "right keeps the vertical flags",       20, 1, 18 },
        { "centred horizontally",                 9, 2, 12 },
        { "top keeps the horizontal flags",       34, 3, 10 },
        { "bottom keeps the horizontal flags",    36, 4, 20 },
        { "centred vertically",                   9, 5, 33 },
        { "justified keeps the vertical flags",   33, 6, 96 },
        { "centred",                              9, 7, 36 },
        { "centred left",                         9, 8, 33 },
        { "centred right",                        9, 9, 34 },
        { "centred top",                          9, 10, 12 },
        { "centred bottom",                       9, 11, 20 },
        { "top left",                             36, 12, 9 },
        { "top right",                            36, 13, 10 },
        { "bottom left",                          36, 14, 17 },
        { "bottom right",                         36, 15, 18 },
        { "16 is left",                           36, 16, 1 },
        { "-1 is left",                           36, -1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Some ordinals keep half of the current flags, so each case has to start from a known
        // setting and not from the previous result.
        label->setJustificationType (juce::Justification (c.before));
        label->SetJustificationOrdinal (c.ordinal);
        EXPECT_EQ (label->getJustificationType().getFlags(), c.after);
    }
}

TEST_F (LabelTest, FontsKeepTheirNamesAndScalesAreNeverZero)
{
    struct Case
    {
        const char* given;
        bool bold, italic;
        const char* kept;
        bool keptBold, keptItalic;
    };

    // Trebuchet MS is stored under a shorter name. Arial Black keeps the spelling it was given but
    // loses bold and italic, and an unknown face keeps both its name and its style.
    const Case cases[] = {
        { "trebuchet ms", true, false, "Trebuchet", true, false },
        { "Arial Black", true, true, "Arial Black", false, false },
        { "arial black", false, true, "arial black", false, false },
        { "Some Module Face", false, true, "Some Module Face", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        label->SetZeFont (c.given, 12, c.bold, c.italic);
        EXPECT_EQ (label->getFont().getTypefaceName(), c.kept);
        EXPECT_EQ (label->getFont().getHeight(), 12.0f);
        EXPECT_EQ (label->getFont().isBold(), c.keptBold);
        EXPECT_EQ (label->getFont().isItalic(), c.keptItalic);
    }

    // Zero and negative scales fall back to 1, since text at such a width could not be read;
    // positive ones are kept. The double is stored as a float, so the comparison allows for
    // rounding.
    const std::pair<double, float> scales[] = { { 0.0, 1.0f }, { -2.0, 1.0f }, { 0.6, 0.6f }, { 1.5, 1.5f } };

    for (const auto& [given, kept] : scales)
    {
        label->SetHorizScale (given);
        EXPECT_FLOAT_EQ (label->getFont().getHorizontalScale(), kept) << given;
    }
}

TEST_F (LabelTest, EveryTypefaceNameDrawsText)
{
    auto* lnf = ZephrinLookAndFeel::Init();
    label->setLookAndFeel (lnf);
    label->setColour (juce::Label::textColourId, juce::Colours::black);
    label->SetZeText ("Cutoff 440", true);

    // The list mixes faces that may be missing on the machine with a made-up one. More than 40
    // non-white pixels shows that text was drawn, whichever face was used.
    for (auto* name : { "trebuchet ms", "Trebuchet MS", "Arial Black", "No Such Face", "Arial" })
    {
        label->SetZeFont (name, 16, false, false);
        EXPECT_GT (pixelsOtherThan (paintOf (*label), juce::Colours::white), 40) << name;
    }

    // Bold is asked for here but SetZeFont drops it for this face, so the extra ink compared with
    // plain Arial has to come from the face itself.
    label->SetZeFont ("Arial Black", 16, true, false);
    const auto heavy = pixelsOtherThan (paintOf (*label), juce::Colours::white);
    label->SetZeFont ("Arial", 16, false, false);
    EXPECT_GT (heavy, pixelsOtherThan (paintOf (*label), juce::Colours::white)) << "Arial Black stays heavy with bold cleared";

    label->setLookAndFeel (nullptr);
}

TEST_F (LabelTest, ClicksOpenTheEditorUnlessCtrlOrTheRightButtonIsUsed)
{
    struct Case
    {
        const char* name;
        bool single, twice;
        juce::ModifierKeys mods;
        int clicks;
        bool opens;
    };

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto ctrlLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    const Case cases[] = {
        { "a click on a single-click label",        true, false, left, 1, true },
        { "a ctrl-click is a fine drag, no editor", true, false, ctrlLeft, 1, false },
        { "a right click",                          true, false, right, 1, false },
        { "a click on a double-click label",        false, true, left, 1, false },
        { "a double click on a double-click label", false, true, left, 2, true },
        { "a ctrl double click",                    false, true, ctrlLeft, 2, false },
        { "a label that is not editable",           false, false, left, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Closes an editor the previous case may have opened, discarding its text, so
        // isBeingEdited reports on this case alone.
        label->hideEditor (true);
        label->SetZeEditable (c.single, c.twice);
        EXPECT_EQ (interceptsClicks (*label), c.single || c.twice);

        const juce::Point<float> at (10.0f, 10.0f);
        // Press and release happen at the same point, so the label sees a click and not a drag. A
        // double click adds its own event after this pair.
        label->mouseDown (mouseEvent (*label, at, c.mods, at));
        label->mouseUp (mouseEvent (*label, at, c.mods, at));

        if (c.clicks == 2)
            label->mouseDoubleClick (mouseEvent (*label, at, c.mods, at, 2));

        EXPECT_EQ (label->isBeingEdited(), c.opens);
    }

    label->hideEditor (true);
}

TEST_F (LabelTest, TheNumberEditorsInlineEditorTakesTwelveDigitsAndValidatesThem)
{
    makeNumberEditor (-50, 1000, 5);
    label->SetZeEditable (true, false);
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    // Typed text is added to what the editor already holds, so it is emptied first.
    editor->setText ({}, false);
    // insertTextAtCaret passes through the editor's input filter, which setText does not. Without
    // its letters the text is 1234-5678901234, and the limit of 12 characters, the minus included,
    // cuts it to 1234-5678901.
    editor->insertTextAtCaret ("12ab34-5678901234");
    EXPECT_EQ (editor->getText(), "1234-5678901") << "12 characters, letters filtered, a minus allowed by the negative bound";

    editor->setText ({}, false);
    editor->insertTextAtCaret ("700");
    // False means the edit is kept, so closing checks the text: 700 lies within -50 to 1000 and
    // becomes the value, while 5000 below does not.
    label->hideEditor (false);
    EXPECT_EQ (label->value, 700);
    EXPECT_EQ (label->getText(), "700");

    label->showEditor();
    label->getCurrentTextEditor()->setText ("5000", false);
    label->hideEditor (false);
    EXPECT_EQ (label->value, 700) << "out of range puts the value back";
    EXPECT_EQ (label->getText(), "700");

    // The range is changed while no editor is open, and the editor opened next filters by the new
    // lower bound.
    label->SetNumberEditorRange (0, 10);
    label->showEditor();
    label->getCurrentTextEditor()->setText ({}, false);
    label->getCurrentTextEditor()->insertTextAtCaret ("-3");
    EXPECT_EQ (label->getCurrentTextEditor()->getText(), "3") << "no minus without a negative bound";
    label->hideEditor (true);
}

TEST_F (LabelTest, DraggingANumberEditorWithTheMouseShowsEachNewValue)
{
    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        int interval;
        int after;
    };

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // Each case drags 100 pixels upwards from value 0. A plain drag gains one step per two pixels,
    // 50 in all, and with ctrl one step per ten, 10 in all. With an interval of 20 the plain
    // drag's 50 ends on 40, a multiple of the interval.
    const Case cases[] = {
        { "a plain drag",        left, 1, 50 },
        { "a ctrl drag is fine", left.withFlags (juce::ModifierKeys::ctrlModifier), 1, 10 },
        { "an interval of 20",   left, 20, 40 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Puts the value back to 0, as the drag counts from where the previous case left it.
        makeNumberEditor (0, 100, 0);
        label->SetNumberEditorInterval (c.interval);
        const juce::Point<float> down (10.0f, 200.0f), up (10.0f, 100.0f);
        label->mouseDown (mouseEvent (*label, down, c.mods, down));
        label->mouseDrag (mouseEvent (*label, up, c.mods, down, 1, true));
        label->mouseUp (mouseEvent (*label, up, c.mods.withoutMouseButtons(), down, 1, true));

        EXPECT_EQ (label->value, c.after);
        EXPECT_EQ (label->getText(), juce::String (c.after));
        EXPECT_FALSE (label->isBeingEdited()) << "a drag opens no editor";
        // The flag must be cleared on release, or the label would still count as being dragged.
        EXPECT_FALSE (label->dragging);
    }
}

TEST_F (LabelTest, TheWheelStepsOnlyWithTheSettingAndTheLabelsOwnSwitch)
{
    struct Case
    {
        const char* name;
        bool setting, usesWheel;
        float deltaY;
        int after;
    };

    // A wheel move of 50/256 is one step, and with the interval of 2 set below it takes 10 to 12
    // or 8. No vertical movement, or either switch off, leaves 10.
    const Case cases[] = {
        { "both on, up",               true, true, 50.0f / 256.0f, 12 },
        { "both on, down",             true, true, -50.0f / 256.0f, 8 },
        { "both on, horizontal only",  true, true, 0.0f, 10 },
        { "the setting off",           false, true, 50.0f / 256.0f, 10 },
        { "the label's switch off",    true, false, 50.0f / 256.0f, 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        wheelSetting (c.setting);
        makeNumberEditor (0, 100, 10);
        label->SetNumberEditorInterval (2);
        label->usesMouseWheel = c.usesWheel;

        juce::MouseWheelDetails wheel {};
        wheel.deltaY = c.deltaY;
        const juce::Point<float> at (5.0f, 5.0f);
        label->mouseWheelMove (mouseEvent (*label, at, {}, at), wheel);
        EXPECT_EQ (label->value, c.after);
    }
}

TEST_F (LabelTest, EditableLabelsSaveAndLoadTheirText)
{
    label->SetName ("title");
    label->SetZeText ("Hello", true);

    juce::ValueTree node ("MODULE");
    label->SaveToPresetTree (node);
    EXPECT_FALSE (node.hasProperty ("title")) << "a plain label saves nothing";

    label->LoadFromPresetTree (juce::ValueTree ("MODULE").setProperty ("title", "Other", nullptr));
    // Loading is finished later on the message loop. It runs here although nothing should change,
    // so a load that came late would still be caught.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (label->getText(), "Hello") << "and loads nothing";

    label->SetZeEditable (false, true);
    label->SaveToPresetTree (node);
    EXPECT_EQ (node["title"].toString(), "Hello");

    label->LoadFromPresetTree (juce::ValueTree ("MODULE").setProperty ("title", "Loaded", nullptr));
    // The text has been taken over but not applied: pending stays set until the message loop runs.
    EXPECT_TRUE (label->pending);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (label->getText(), "Loaded");
    EXPECT_TRUE (notifications.texts.isEmpty()) << "applied without notification";

    // The node lacks the "title" property, and the label then shows empty text instead of keeping
    // "Loaded".
    label->LoadFromPresetTree (juce::ValueTree ("MODULE"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (label->getText(), "") << "a missing property clears the text";
}

TEST_F (LabelTest, TheHoverColourShowsWhileTheMouseIsOver)
{
    label->SetTextColour (0xff102030);
    label->hoverTextColour = 0xffff0000;
    label->SetHasCustomHoverColor (true);
    // A custom hover colour makes the label accept the mouse, since JUCE sends no move or exit
    // events to a component that lets clicks through. Switching it off lets them through again.
    EXPECT_TRUE (interceptsClicks (*label));

    const juce::Point<float> at (5.0f, 5.0f);
    label->mouseMove (mouseEvent (*label, at, {}, at));
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xffff0000u);

    label->mouseExit (mouseEvent (*label, at, {}, at));
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xff102030u);

    label->SetHasCustomHoverColor (false);
    EXPECT_FALSE (interceptsClicks (*label));
}

TEST_F (LabelTest, AnOpenEditorHidesTheCablesOverTheLabelUntilItCloses)
{
    juce::Component panel;
    panel.setBounds (0, 0, 300, 200);
    panel.addAndMakeVisible (*label);
    // Placed away from the panel's corner, so the area sent to the cable layer must be in screen
    // coordinates; the label's local bounds would not match.
    label->setBounds (40, 30, 120, 24);
    label->SetZeEditable (true, false);

    label->showEditor();
    ASSERT_EQ (common->requests.size(), 1u);
    EXPECT_EQ (common->requests[0].first, label->getScreenBounds());
    EXPECT_TRUE (common->requests[0].second);

    // Read while the editor is open, because closing destroys it. The request to hide uses the
    // label's area, the request to show again uses the editor's.
    const auto editorArea = label->getCurrentTextEditor()->getScreenBounds();
    label->hideEditor (true);
    ASSERT_EQ (common->requests.size(), 2u);
    EXPECT_EQ (common->requests[1].first, editorArea);
    EXPECT_FALSE (common->requests[1].second) << "shown again";
}
