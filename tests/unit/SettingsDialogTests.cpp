/*
 * Drives the settings dialog through its pages, buttons and messages, and checks what reaches the
 * settings, the audio devices, the preset database and the product catalog. The base fixture opens
 * the interface and shows a page by name; its helpers click or type and then pump the message
 * loop, since much of the effect arrives by message. The preset fixtures build on it and must
 * write their files before the interface opens, because the database scans then. Cases on a full
 * disk run in a child process, which the parameterised test starts by name.
 */
#include "InterfaceWindowFixture.h"

#include "core/ZephrinConstants.h"
#include "interface/AccountPrefs.h"
#include "interface/AudioPrefs.h"
#include "interface/CablePrefPage.h"
#include "interface/GeneralPrefs.h"
#include "interface/InterfacePrefs.h"
#include "interface/PerformancePrefs.h"
#include "interface/PrefPageArt.h"
#include "interface/ZephrinInterface.h"
#include "interface/ZephrinPreferencePanel.h"
#include "performance/TabbedPanel.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgrViewport.h"
#include "rack/ZephrinToolTipManager.h"
#include "routing/CableMgr.h"
#include "settings/TimeStampLogger.h"
#include "ui/foundation/UtilityFunctions.h"
#include "settings/ZephrinPrefs.h"
#include "support/CaseName.h"
#include "support/ChildTestRun.h"
#include "support/MessageLoop.h"
#include "support/RecordingUrlOpener.h"
#include "support/ScopedFullDisk.h"
#include "support/ScriptedMenu.h"
#include "support/TestAudioDeviceType.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
/** Counts the settings' "Prefs_Changed" messages. */
struct PrefsMessages : public juce::ActionListener
{
    // Registers for the whole life of the object, so a test that declares one counts from that
    // line on. The destructor must unregister, as the settings object would otherwise keep a
    // pointer to a dead listener.
    PrefsMessages()   { ZephrinPrefs::get()->addActionListener (this); }
    ~PrefsMessages() override  { ZephrinPrefs::get()->removeActionListener (this); }

    void actionListenerCallback (const juce::String& message) override
    {
        // Action messages are plain strings, and others may come from the same sender; only this
        // one counts. The tests pump the message loop before they read count, because the message
        // is delivered later than it is sent.
        if (message == PREFS_CHANGED_MESSAGE)
            ++count;
    }

    int count = 0;
};

/** A switch of a page and the setting it writes. */
struct ToggleCase
{
    // Refers to a switch of the open page, so a case may be used only while that page exists.
    juce::ToggleButton& toggle;
    // Reads the setting anew at each call. A bool copied when the case is made would still hold
    // the value from before the click.
    std::function<bool()> stored;
};

/** An interface of one instance with its settings dialog, in a parent of the editor's size. */
class SettingsDialog : public InterfaceWindowTest
{
protected:
    void SetUp() override
    {
        InterfaceWindowTest::SetUp();
        // An empty name is what a first start has: the dialog then opens on General. A test that
        // wants another page stored sets it after this and before open().
        prefs->settings.LastPrefPage = {};
    }

    void TearDown() override
    {
        // The devices outlive the interface; the hooks the tests replace are put back.
        ui.reset();
        parent.reset();
        devices.reset();
        // The hooks are static members and outlast the fixture. A lambda left in them would also
        // be called by later tests, and the one of the CPU test refers to a local array that is
        // gone by then.
        PerformancePrefs::processorCount = processors;
        PerformancePrefs::applyMixingThreads = applyThreads;
        ZephrinInterface::javaEngineStarted = engineStarted;
        InterfaceWindowTest::TearDown();
    }

    // Opens at 1265 by 700, the size that the test of the window reset expects as well. Without a
    // device manager the interface offers the plug-in's five pages; with one it adds Audio/MIDI,
    // as the standalone program does.
    ZephrinInterface& open (juce::AudioDeviceManager* devices = nullptr)
    {
        return InterfaceWindowTest::open (1265, 700, devices);
    }

    // Goes through ui, so it may be called only after open(), or after a test has made ui itself.
    ZephrinPreferencePanel& panel()  { return *ui->settingsPanel; }

    /** A standalone program's device manager with the test devices; it outlives the interface. */
    juce::AudioDeviceManager& testDevices()
    {
        // The fixture owns the manager and the interface gets only a pointer. A second call would
        // delete the first manager, so an interface that uses it must be gone before.
        devices = std::make_unique<juce::AudioDeviceManager>();
        setUpTestDevices (*devices);
        return *devices;
    }

    // Gives null when no page is shown or when the page is of another class; reopening a page
    // therefore checks the pointer before its switches are read.
    template <typename Page>
    Page* shown()  { return dynamic_cast<Page*> (panel().GetShownPage()); }

    /** Opens the dialog on a page and gives the page shown. */
    template <typename Page>
    Page& openOn (const juce::String& name)
    {
        // The page is read from the panel only after the dialog is shown, since showing the dialog
        // can bring up a page as well. The template argument must be the class that belongs to the
        // name, such as CablePrefPage for "Cables"; otherwise the cast gives null and the name is
        // printed.
        panel().SelectPage (name);
        ui->ShowSettingsDialog();
        auto* page = shown<Page>();
        EXPECT_NE (page, nullptr) << name;
        return *page;
    }

    /** A click as JUCE simulates it, waited for until the button's listeners have heard it. */
    static void click (juce::Button& button)
    {
        // triggerClick only posts a message, so nothing has happened yet when it returns. This
        // listener tells the wait below when the click has been handled.
        struct Heard : public juce::Button::Listener
        {
            void buttonClicked (juce::Button*) override  { heard = true; }
            bool heard = false;
        } heard;

        // A click may delete its own button. The safe pointer turns null then, which ends the wait
        // and keeps the code below from calling removeListener on a dead object.
        juce::Component::SafePointer<juce::Button> alive (&button);
        button.addListener (&heard);
        button.triggerClick();
        const bool done = pumpMessagesUntil ([&] { return heard.heard || alive == nullptr; }, 20000);

        // The listener lives on this function's stack, so a button that survives the click must
        // forget it before the function returns.
        if (alive != nullptr)
            alive->removeListener (&heard);

        // A failed ASSERT leaves only this helper. The calling test goes on, with the failure and
        // the button's name on record.
        ASSERT_TRUE (done) << button.getName();
    }

    /** Clicks each switch on and off again; after every click the setting holds what the switch shows. */
    static void clickEachTwice (std::initializer_list<ToggleCase> cases)
    {
        for (const auto& c : cases)
        {
            // Two clicks try both directions and bring the switch back to where it began, so the
            // next case, or the rest of the test, starts from the same page.
            for (int i = 0; i < 2; ++i)
            {
                click (c.toggle);
                EXPECT_EQ (c.stored(), c.toggle.getToggleState()) << c.toggle.getName();
            }
        }
    }

    /** Types into a label's editor and presses Return. */
    static void type (juce::Label& label, const juce::String& text)
    {
        label.showEditor();
        // The label has this editor only while it is being edited. Null here means that editing
        // did not start; null later, in the wait below, means that Return has been taken.
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        // The true makes the editor send its change message, as typed text would.
        editor->setText (text, true);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        // The editor hands Return on by a message of its own.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return label.getCurrentTextEditor() == nullptr; }, 20000));
    }

    void closeDialog()
    {
        auto* dialog = panel().GetDialog();
        ASSERT_NE (dialog, nullptr);
        // Goes through the dialog's own close button, so the work tied to a close is done: tests
        // read the remembered page and the stored page right afterwards.
        click (*dialog->getCloseButton());
        // A close hides the frame and does not delete it; the next showing uses the same one. The
        // plain pointer therefore stays good during the wait.
        ASSERT_TRUE (pumpMessagesUntil ([dialog] { return ! dialog->isShown(); }, 20000));
    }

    /** The buttons of the page row that are on. */
    juce::StringArray toggledButtons()
    {
        juce::StringArray on;

        // The cast passes over children that are not buttons of the row. Names come in child
        // order; the tests expect a single name, or none when the stored page could not be shown.
        for (auto* child : panel().getChildren())
            if (auto* button = dynamic_cast<juce::DrawableButton*> (child); button != nullptr && button->getToggleState())
                on.add (button->getName());

        return on;
    }

    // Stays null in tests that open the plug-in's form of the interface.
    std::unique_ptr<juce::AudioDeviceManager> devices;
    // Copied when the fixture is constructed, which is before SetUp and the test body, so these
    // three hold the hooks as they were before a test replaced them.
    const std::function<int()> processors = PerformancePrefs::processorCount;
    const std::function<void (ZephrinObjects*, int)> applyThreads = PerformancePrefs::applyMixingThreads;
    const std::function<bool()> engineStarted = ZephrinInterface::javaEngineStarted;
};
}

//==============================================================================
TEST_F (SettingsDialog, PluginOffersFivePagesInOrderAndTheStandaloneSix)
{
    open();
    EXPECT_EQ (panel().GetPageNames(), juce::StringArray ({ "General", "CPU", "Interface", "Cables", "Account" }));
    EXPECT_EQ (panel().getButtonSize(), 64);

    // The buttons stand in the order of the page names, 64 pixels apart: Cables has index 3, so
    // its left edge must be at 192.
    for (auto* child : panel().getChildren())
        if (auto* button = dynamic_cast<juce::DrawableButton*> (child))
            EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (panel().GetPageNames().indexOf (button->getName()) * 64, 0, 64, 64))
                << button->getName();

    // The first interface goes before the second is opened. The second gets a device manager, and
    // that alone must add Audio/MIDI at the end of the list.
    ui.reset();
    auto& devices = testDevices();
    open (&devices);
    EXPECT_EQ (panel().GetPageNames(), juce::StringArray ({ "General", "CPU", "Interface", "Cables", "Account", "Audio/MIDI" }));
}

TEST_F (SettingsDialog, EachPageIsMadeByNameWithItsSize)
{
    auto& devices = testDevices();
    // Opened with a device manager, because the table below contains the Audio/MIDI page.
    open (&devices);

    // The page names are run-time strings, while dynamic_cast needs its class at compile time.
    // Each row therefore brings its own check as a function.
    struct Case { const char* name; int width, height; std::function<bool (juce::Component*)> isPage; };
    const Case cases[] = {
        { "General", 600, 400, [] (juce::Component* c) { return dynamic_cast<GeneralPrefs*> (c) != nullptr; } },
        { "CPU", 600, 400, [] (juce::Component* c) { return dynamic_cast<PerformancePrefs*> (c) != nullptr; } },
        { "Interface", 450, 400, [] (juce::Component* c) { return dynamic_cast<InterfacePrefs*> (c) != nullptr; } },
        { "Cables", 450, 370, [] (juce::Component* c) { return dynamic_cast<CablePrefPage*> (c) != nullptr; } },
        { "Account", 450, 370, [] (juce::Component* c) { return dynamic_cast<AccountPrefs*> (c) != nullptr; } },
        { "Audio/MIDI", 500, 431, [] (juce::Component* c) { return dynamic_cast<AudioPrefs*> (c) != nullptr; } },
    };

    for (const auto& c : cases)
    {
        // The caller owns the new page, so it is deleted at the end of each turn, apart from the
        // page that the panel itself may be showing.
        std::unique_ptr<juce::Component> page (panel().createComponentForPage (c.name));
        ASSERT_NE (page, nullptr) << c.name;
        EXPECT_TRUE (c.isPage (page.get())) << c.name;
        EXPECT_EQ (page->getName(), c.name);
        EXPECT_EQ (page->getComponentID(), c.name);

        if (dynamic_cast<AudioPrefs*> (page.get()) == nullptr)
            EXPECT_EQ (page->getBounds().withZeroOrigin(), juce::Rectangle<int> (c.width, c.height)) << c.name;
    }

    // Every page but Audio/MIDI is refreshed and told of the close through PrefPage.
    std::unique_ptr<juce::Component> audio (panel().createComponentForPage ("Audio/MIDI"));
    EXPECT_EQ (dynamic_cast<PrefPage*> (audio.get()), nullptr);
}

TEST_F (SettingsDialog, ContactSheetOfEveryPage)
{
    auto& devices = testDevices();
    open (&devices);
    std::vector<juce::Image> shots;

    for (const auto& name : panel().GetPageNames())
    {
        // Each turn selects, shows, pictures and closes, so the next page is again opened from a
        // closed dialog.
        panel().SelectPage (name);
        ui->ShowSettingsDialog();
        shots.push_back (framedSnapshot (panel(), name));

        // The page button of the shown page is on, and the page fills the panel below the row.
        EXPECT_EQ (toggledButtons(), juce::StringArray (name));
        // The page starts at y 69: the 64 pixels of the button row and a gap of 5.
        EXPECT_EQ (panel().GetShownPage()->getY(), 64 + 5) << name;
        closeDialog();
    }

    ASSERT_EQ (shots.size(), 6u);
    // The first picture sets the cell size for the grid of three columns and two rows, with 10
    // pixels between cells. Picture 4, for example, has column 4 % 3 = 1 and row 4 / 3 = 1, so it
    // goes to (w + 10, h + 10).
    const int w = shots.front().getWidth(), h = shots.front().getHeight();
    juce::Image sheet (juce::Image::ARGB, 3 * (w + 10), 2 * (h + 10), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::white);

    for (size_t i = 0; i < shots.size(); ++i)
        g.drawImageAt (shots[i], (int) (i % 3) * (w + 10), (int) (i / 3) * (h + 10));

    // Each page paints its own background below the button row.
    for (const auto& shot : shots)
        EXPECT_EQ (shot.getPixelAt (w / 2, h - 4).withAlpha (1.0f), juce::Colour (0xff282828));

    // A FileOutputStream opens an existing file at its end and does not empty it. Without the
    // deletion, the new picture would be written behind the one of the last run.
    const auto file = testArtefactsFolder().getChildFile ("settings.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}

TEST (PrefPageArt, EveryPageHasANormalAndAHotIconOnTheSquare)
{
    for (const auto* name : { "General", "CPU", "Interface", "Cables", "Account", "Audio/MIDI" })
    {
        for (const bool hot : { false, true })
        {
            const auto svg = PrefPageArt::svgFor (name, hot);
            EXPECT_TRUE (svg.contains ("viewBox=\"0 0 29 29\"")) << name;
            EXPECT_NE (PrefPageArt::makeIcon (name, hot), nullptr) << name << " " << hot;
            // The choice is nested: an icon that is not hot is grey on any page, a hot one is
            // #f8e700 for Cables and #fde500 for the other five pages.
            const auto accent = ! hot ? "#79797a" : juce::String (name) == "Cables" ? "#f8e700" : "#fde500";
            EXPECT_TRUE (svg.contains (accent)) << name << " " << hot;
        }
    }

    // A name without art gives a null pointer and not an empty drawing, so a caller can tell the
    // two apart.
    EXPECT_EQ (PrefPageArt::makeIcon ("Nothing", false), nullptr);
}

//==============================================================================
struct LastPageCase
{
    const char* name;
    // Goes into the settings before the interface opens.
    const char* stored;
    // The page that must be on show, and also the name that must be remembered after the close,
    // even where another name was stored.
    const char* shownPage;
    const char* buttonOn;  // empty: none
};

// GoogleTest finds this function by the argument's type and prints the case through it. Without
// it, a failure would show the struct as raw bytes.
void PrintTo (const LastPageCase& c, std::ostream* os)  { *os << c.name; }

// The fixture is already a GoogleTest class, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second Test base.
class SettingsLastPage : public SettingsDialog,
                         public ::testing::WithParamInterface<LastPageCase>
{
};

TEST_P (SettingsLastPage, StoredPageOpensAndTheClosedOneIsRemembered)
{
    const auto& c = GetParam();
    // Stored ahead of open(), so the name is there both when the interface is built and when the
    // dialog is first shown.
    prefs->settings.LastPrefPage = c.stored;
    open();
    ui->ShowSettingsDialog();

    auto* page = panel().GetShownPage();
    ASSERT_NE (page, nullptr) << "a stored page name never leaves the dialog empty";
    EXPECT_EQ (page->getName(), c.shownPage);
    EXPECT_EQ (toggledButtons(), juce::String (c.buttonOn).isEmpty() ? juce::StringArray() : juce::StringArray (c.buttonOn));

    closeDialog();
    EXPECT_EQ (panel().lastPageName, c.shownPage);

    // Makes the interface believe that the engine has started, before SaveAppProps is called.
    ZephrinInterface::javaEngineStarted = [] { return true; };
    // Puts a wrong name over the one stored by the close. The last check can then pass only if
    // SaveAppProps itself writes the page that the panel remembers.
    prefs->settings.LastPrefPage = "something else";
    ui->SaveAppProps();
    EXPECT_EQ (prefs->settings.LastPrefPage, c.shownPage);
}

// The plug-in has no Audio/MIDI page, so that stored name ends on General just like the unknown
// "Sound Card 7", and in both cases no button of the row is on. An empty name also gives General,
// but with its button on.
INSTANTIATE_TEST_SUITE_P (Cases, SettingsLastPage, ::testing::Values (
    LastPageCase { "FirstStart", "", "General", "General" },
    LastPageCase { "Cables", "Cables", "Cables", "Cables" },
    LastPageCase { "AudioInAPlugIn", "Audio/MIDI", "General", "" },
    LastPageCase { "Stale", "Sound Card 7", "General", "" }), CaseName());

TEST_F (SettingsDialog, ClosingOnCablesStoresItAndSendsOneMessagePerClose)
{
    open();
    // Made after open(), so that messages sent while the interface is built do not enter the
    // count.
    PrefsMessages messages;

    openOn<CablePrefPage> ("Cables");
    closeDialog();
    EXPECT_EQ (panel().lastPageName, "Cables");
    EXPECT_EQ (prefs->settings.LastPrefPage, "Cables");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return messages.count >= 1; }, 20000));
    // The count has reached 1 by now. The further 50 milliseconds give a second message, if one
    // was sent, the time to arrive before the exact number is checked.
    pumpMessages (50);
    EXPECT_EQ (messages.count, 1);

    openOn<GeneralPrefs> ("General");
    closeDialog();
    // The counter runs on over both closes, so the second close must bring it to exactly 2.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return messages.count >= 2; }, 20000));
    pumpMessages (50);
    EXPECT_EQ (messages.count, 2);

    // The message makes the interface select the stored page again: the one just closed.
    EXPECT_EQ (panel().GetShownPage()->getName(), "General");
}

TEST_F (SettingsDialog, OneFrameServesEveryShowingAndGoesWithThePanel)
{
    open();
    ui->ShowSettingsDialog();
    // The safe pointer becomes null when the frame is deleted. It lets the last check see that the
    // frame went with the interface, without touching freed memory.
    juce::Component::SafePointer<SafeDialog> first (panel().GetDialog());
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->isShown());
    EXPECT_EQ (first->getDialogId(), "Settings");
    EXPECT_EQ (first->getTitle(), "Settings");
    EXPECT_EQ (panel().getBounds().withZeroOrigin(), juce::Rectangle<int> (500, 500));

    closeDialog();
    ui->ShowSettingsDialog();
    // The same address as before the close: the second showing takes the existing frame and does
    // not build another.
    EXPECT_EQ (panel().GetDialog(), first.getComponent());
    EXPECT_TRUE (first->isShown());

    ui.reset();
    EXPECT_EQ (first, nullptr);
}

TEST_F (SettingsDialog, ReopeningShowsAValueAnotherInstanceChanged)
{
    open();
    auto& general = openOn<GeneralPrefs> ("General");
    EXPECT_TRUE (general.undoToggle.getToggleState());
    closeDialog();

    // Another instance shares the settings and changes them while this dialog is closed.
    prefs->settings.AddUndoForControls = false;
    // Changed together with the undo setting, because two controls hang on it: the log switch and
    // the Show Log button.
    prefs->settings.LoggingOn = false;
    ui->ShowSettingsDialog();

    // The page is fetched again, as a new showing may have built a new page object; the reference
    // from before the close must not be used for it.
    auto* page = shown<GeneralPrefs>();
    ASSERT_NE (page, nullptr);
    EXPECT_FALSE (page->undoToggle.getToggleState());
    EXPECT_FALSE (page->logToggle.getToggleState());
    // No click has changed the log setting, so the refresh on showing must set the button's
    // enabled state as well as the switches.
    EXPECT_FALSE (page->showLogButton.isEnabled());
}

TEST_F (SettingsDialog, TheToolbarsSettingsItemOpensTheDialog)
{
    open();

    for (int i = 0; i < ui->toolbar.getNumItems(); ++i)
    {
        auto* item = ui->toolbar.getItemComponent (i);

        if (item->getItemId() != TB_SETTINGS)
            continue;

        // The item is driven through its change message and not through a mouse click. Such a
        // message is delivered asynchronously, hence the wait that follows.
        auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (item);
        ASSERT_NE (broadcaster, nullptr);
        broadcaster->sendChangeMessage();
        // There may be no dialog object before the first showing, so every pass of the wait tests
        // the pointer before it asks whether the dialog is shown.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return panel().GetDialog() != nullptr && panel().GetDialog()->isShown(); }, 20000));
        // Ends the test at the first item with the right id. Reaching the FAIL below therefore
        // means that the toolbar has no such item.
        return;
    }

    FAIL() << "no settings item";
}

//==============================================================================
TEST_F (SettingsDialog, GeneralTogglesWriteTheirSettingsAtOnce)
{
    open();
    auto& page = openOn<GeneralPrefs> ("General");

    // Each switch is paired with a fresh read of its setting. The ask-to-save setting is atomic,
    // so its function loads the value explicitly.
    clickEachTwice ({
        { page.undoToggle, [this] { return prefs->settings.AddUndoForControls; } },
        { page.lastPresetToggle, [this] { return prefs->settings.LoadLastPresetStandalone; } },
        { page.askToSaveToggle, [this] { return prefs->settings.bAskToSavePresets.load(); } },
        { page.logToggle, [this] { return prefs->settings.LoggingOn; } },
    });
}

TEST_F (SettingsDialog, LoggingFollowsItsToggleAndShowLogRevealsThroughTheOpener)
{
    // Logging runs before the page is made. The first click below therefore turns it off and the
    // second starts it again, and both the process log and the Show Log button must follow each
    // time.
    prefs->EnableLogging (true, true);
    open();
    auto& page = openOn<GeneralPrefs> ("General");
    EXPECT_TRUE (page.showLogButton.isEnabled());

    click (page.logToggle);
    EXPECT_FALSE (prefs->settings.LoggingOn);
    EXPECT_FALSE (TimeStampLogger::isProcessLogRunning());
    EXPECT_FALSE (page.showLogButton.isEnabled());

    click (page.logToggle);
    EXPECT_TRUE (TimeStampLogger::isProcessLogRunning());
    EXPECT_TRUE (page.showLogButton.isEnabled());

    // Made just before the click, so the one launch it holds must be that of Show Log. The
    // arguments of the launch are joined into one text, which must contain the path of the log's
    // folder.
    RecordingUrlOpener opener;
    click (page.showLogButton);
    ASSERT_EQ (opener.launched.size(), 1);
    EXPECT_TRUE (opener.launched[0].joinIntoString (" ").contains (TimeStampLogger::getProcessLogFile().getParentDirectory().getFullPathName()))
        << opener.launched[0].joinIntoString (" ");
}

TEST_F (SettingsDialog, ClearCacheStartsAFreshLogWhenLoggingWasOnAndTellsTheUser)
{
    // Two rounds in one test, each with an interface of its own; the reset at the end of the round
    // lets the next open() start afresh.
    for (const bool loggingOn : { true, false })
    {
        prefs->EnableLogging (loggingOn, true);
        // The test puts one old log and one cached picture on the disk itself, so that their
        // disappearance is the work of the button.
        const auto oldLog = GetLogFolder().getChildFile ("Log old.txt");
        ASSERT_TRUE (oldLog.create().wasOk());
        const auto cached = juce::File (ZephrinWeb::getInstance()->catalog->GetProductCacheFolder ("Images")).getChildFile ("a.png");
        ASSERT_TRUE (cached.create().wasOk());

        open();
        auto& page = openOn<GeneralPrefs> ("General");
        click (page.clearCacheButton);

        // The setting must survive the clearing in both rounds, and a log may run afterwards only
        // if one ran before.
        EXPECT_EQ (prefs->settings.LoggingOn, loggingOn);
        EXPECT_EQ (TimeStampLogger::isProcessLogRunning(), loggingOn);
        EXPECT_FALSE (cached.exists());
        EXPECT_FALSE (oldLog.exists()) << "the old logs went with their folder";
        EXPECT_TRUE (juce::File (ZephrinWeb::getInstance()->catalog->GetProductCatalogCacheFile (false)).existsAsFile())
            << "the catalog file is written again from memory";

        if (loggingOn)
        {
            const auto now = TimeStampLogger::getProcessLogFile();
            EXPECT_TRUE (now.existsAsFile()) << "a fresh log";
            EXPECT_EQ (now.getParentDirectory(), GetLogFolder());
            // Exactly one file may be in the folder: the fresh log. A second one would mean that
            // something of the old logs was left.
            EXPECT_EQ (GetLogFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
        }

        ASSERT_TRUE (ui->messageDialog->isOpen());
        EXPECT_EQ (ui->messageDialog->getFrame()->getDialogId(), DEL_CACHE_FILES_DIALOG_ID);
        ui.reset();
    }
}

//==============================================================================
TEST_F (SettingsDialog, InterfaceControlsApplyAtOnce)
{
    auto& mainWindow = open();
    auto& page = openOn<InterfacePrefs> ("Interface");
    auto* library = mainWindow.tabbedPanel.get();
    auto* rackView = mainWindow.GetCabinetMgrViewport();

    // Right and Left are judged by the setting and by the layout: the x positions of the library
    // and the rack view must change places with each click.
    click (page.rightToggle);
    EXPECT_FALSE (prefs->settings.LibraryOnLeft);
    EXPECT_GT (library->getX(), rackView->getX()) << "the library went to the right";

    click (page.leftToggle);
    EXPECT_TRUE (prefs->settings.LibraryOnLeft);
    EXPECT_LT (library->getX(), rackView->getX());

    click (page.doubleSizeToggle);
    EXPECT_TRUE (prefs->settings.HiDefMode);
    // mat00 is the horizontal scale of a transform, so 2.0 means drawn at double size and 1.0 that
    // the scale has been taken back.
    EXPECT_FLOAT_EQ (mainWindow.getTransform().mat00, 2.0f);
    click (page.doubleSizeToggle);
    EXPECT_FLOAT_EQ (mainWindow.getTransform().mat00, 1.0f);

    // A synchronous notification runs the listeners before setValue returns, so the checks need no
    // message pump. One value has to reach three places: the setting, the window's tooltips and
    // the rack's tooltip manager.
    page.delaySlider.setValue (1230.0, juce::sendNotificationSync);
    EXPECT_EQ (prefs->settings.tooltipDelayMils, 1230);
    EXPECT_EQ (mainWindow.tooltipWindow->GetTipDelay(), 1230);
    EXPECT_EQ (rack->toolTipManager->hoverDelayMs, 1230);

    const auto themes = CabinetMgr::GetCaseTypes();
    // The second theme of the list is used below, so there must be at least two.
    ASSERT_GE (themes.size(), 2);
    page.themeBox.setText (themes[1], juce::sendNotificationSync);
    EXPECT_EQ (prefs->settings.CabinetTheme, themes[1]);
    EXPECT_EQ (rack->caseSkin, themes[1]);

    struct KnobCase { int index; int style; };

    // The list positions are 0 for vertical drag, 1 for horizontal drag and 2 for rotary. Each
    // later row differs from the one before it, which matters because a combo box sends nothing
    // when the item is already selected.
    for (const auto& k : { KnobCase { 2, juce::Slider::Rotary }, KnobCase { 1, juce::Slider::RotaryHorizontalDrag },
                           KnobCase { 0, juce::Slider::RotaryVerticalDrag } })
    {
        page.knobBox.setSelectedItemIndex (k.index, juce::sendNotificationSync);
        EXPECT_EQ (prefs->settings.KnobStyle, k.style) << k.index;
    }

    clickEachTwice ({
        { page.dragAnywhereToggle, [this] { return prefs->settings.bAllowDraggingOfModulesFromAnySpot; } },
        { page.mouseWheelToggle, [this] { return prefs->settings.bMouseWheelingOverControlsAdjustsValue; } },
        { page.tipsOnChangeToggle, [this] { return prefs->settings.bShowTooltipsWhenAdjustingAControl; } },
        { page.tipsUnderMouseToggle, [this] { return prefs->settings.bShowTooltipsOnMouseDown; } },
        { page.hideStoreToggle, [this] { return prefs->settings.HideStoreOnLib; } },
        { page.programChangeToggle, [this] { return prefs->settings.bProgramChangesChangePresets.load(); } },
        { page.measureDelayToggle, [this] { return prefs->settings.bDelayPlayUntilMeasure.load(); } },
        { page.autoAlignToggle, [this] { return prefs->settings.bAutoAlignNewCabinets; } },
    });

    // Two switches stand for one setting: the default-value switch stores false and the edit-value
    // switch true. It is read after each click, so neither click can hide behind the other.
    click (page.defaultValueToggle);
    EXPECT_FALSE (prefs->settings.DoubleClickToEdit);
    click (page.editValueToggle);
    EXPECT_TRUE (prefs->settings.DoubleClickToEdit);
}

TEST_F (SettingsDialog, InterfacePageEdgeCases)
{
    // The three odd values are stored before open(), so the page meets them while it is being
    // built and not through its own controls.
    prefs->settings.CabinetTheme = "Marble Of Nowhere";
    prefs->settings.KnobStyle = juce::Slider::LinearHorizontal;
    prefs->settings.tooltipDelayMils = 700;
    open();
    auto& page = openOn<InterfacePrefs> ("Interface");

    // The unknown theme is shown as it is, and the notification that follows passes it on unchanged.
    EXPECT_EQ (page.themeBox.getText(), "Marble Of Nowhere");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rack->caseSkin == "Marble Of Nowhere"; }, 20000));
    EXPECT_EQ (prefs->settings.CabinetTheme, "Marble Of Nowhere");

    // A knob mode that is none of the three drag modes selects nothing and is kept.
    EXPECT_EQ (page.knobBox.getSelectedItemIndex(), -1);
    // Gives a late notification from the box time to arrive. One that wrote a style would show in
    // the next check, which expects the stored value unchanged.
    pumpMessages (50);
    EXPECT_EQ (prefs->settings.KnobStyle, (int) juce::Slider::LinearHorizontal);

    // 15 lies between two steps. The check asks only for a multiple of ten, so it holds whether
    // the slider goes to 10 or to 20.
    page.delaySlider.setValue (15.0, juce::sendNotificationSync);
    EXPECT_EQ (prefs->settings.tooltipDelayMils % 10, 0) << "the slider steps in tens";

    // Clicking Left while it is on stores it and lays the window out again.
    prefs->settings.LibraryOnLeft = false;
    // The setting was changed past the page, so its Left switch is still on and this click does
    // not alter the switch. Storing and laying out must happen all the same.
    click (page.leftToggle);
    EXPECT_TRUE (prefs->settings.LibraryOnLeft);
    EXPECT_LT (ui->tabbedPanel->getX(), ui->GetCabinetMgrViewport()->getX());
}

namespace
{
// Overrides the methods that AudioProcessor leaves open with the least they can do. It exists
// because an AudioProcessorEditor can be built only for a processor; no audio runs through it, and
// it makes no editor of its own.
struct SilentProcessor : public juce::AudioProcessor
{
    const juce::String getName() const override                  { return "silent"; }
    void prepareToPlay (double, int) override                    {}
    void releaseResources() override                             {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override                 { return 0.0; }
    bool acceptsMidi() const override                            { return false; }
    bool producesMidi() const override                           { return false; }
    juce::AudioProcessorEditor* createEditor() override          { return nullptr; }
    bool hasEditor() const override                              { return false; }
    int getNumPrograms() override                                { return 1; }
    int getCurrentProgram() override                             { return 0; }
    void setCurrentProgram (int) override                        {}
    const juce::String getProgramName (int) override             { return {}; }
    void changeProgramName (int, const juce::String&) override   {}
    void getStateInformation (juce::MemoryBlock&) override       {}
    void setStateInformation (const void*, int) override         {}
};

struct PlainEditor : public juce::AudioProcessorEditor
{
    // The first argument lets the editor be resized, the second leaves out the corner handle, so
    // the interface is the only child that the test gives it.
    explicit PlainEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setResizable (true, false); }
};
}

TEST_F (SettingsDialog, ResetWindowSizeResizesTheEditorOrCentresTheWindow)
{
    // Declared before the editor and so destroyed after it, since the editor refers to its
    // processor for as long as it lives.
    SilentProcessor processor;
    auto editor = std::make_unique<PlainEditor> (processor);
    editor->setBounds (30, 40, 800, 600);
    // Made here and not by open(), because this test needs parents of its own: first a plug-in
    // editor, then a document window.
    ui = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
    editor->addAndMakeVisible (*ui);

    auto& page = openOn<InterfacePrefs> ("Interface");
    click (page.resetWindowButton);
    // The corner at 30, 40 stays where it was; only the size changes from 800 by 600.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (30, 40, 1265, 700));

    editor->removeChildComponent (ui.get());
    juce::DocumentWindow window ("Zephrin", juce::Colours::black, 0, false);
    // Non-owned content still belongs to ui, so the window will not delete it. The false keeps the
    // window at its own size and does not fit it to the content.
    window.setContentNonOwned (ui.get(), false);
    window.setBounds (0, 0, 700, 500);
    // The same button on the same page now finds a window above the interface and no editor, and
    // must resize that one.
    click (page.resetWindowButton);
    EXPECT_EQ (window.getWidth(), 1265);
    EXPECT_EQ (window.getHeight(), 700);
    // The window is destroyed at the end of this test, while ui lives on until TearDown. Taking
    // the content out first separates the two before the window goes.
    window.clearContentComponent();
}

//==============================================================================
TEST_F (SettingsDialog, CableControlsWriteAtOnce)
{
    open();
    auto& page = openOn<CablePrefPage> ("Cables");
    // A reference to the live settings and not a copy, so the functions below see what each click
    // has written.
    auto& c = prefs->settings.cables;

    clickEachTwice ({
        { page.animateToggle, [&] { return c.AnimateCables; } },
        { page.moveAwayToggle, [&] { return c.CablesMoveAway; } },
        { page.threeDToggle, [&] { return c.b3DCables; } },
        { page.shadowToggle, [&] { return c.CableShadows; } },
        { page.jackAnimationToggle, [&] { return c.bDoJackPlatterAnimations; } },
        { page.hideWhileDraggingToggle, [&] { return c.HideCablesDuringModuleDrag; } },
    });

    struct RadioCase { juce::ToggleButton& radio; bool module, jack; };

    // Three choices share two flags: module gives true and false, all cables false and false, jack
    // false and true. Each click must therefore also clear the flag that the one before it set.
    for (const auto& r : { RadioCase { page.allButModuleToggle, true, false }, RadioCase { page.allCablesToggle, false, false },
                           RadioCase { page.allButJackToggle, false, true } })
    {
        click (r.radio);
        EXPECT_EQ (c.TransButCurModule, r.module) << r.radio.getName();
        EXPECT_EQ (c.TransButCurJack, r.jack) << r.radio.getName();
    }

    page.speedSlider.setValue (0.8, juce::sendNotificationSync);
    // Compared with a tolerance, since the slider's stepping in floating point need not end on
    // exactly 0.8.
    EXPECT_NEAR (c.Antensity, 0.8, 1.0e-6);
    // A speed set with the slider must leave the signal animation counted as on.
    EXPECT_TRUE (c.bSignalAnimationOn);

    page.thicknessSlider.setValue (0.4, juce::sendNotificationSync);
    EXPECT_NEAR (c.CableThickness, 0.4, 1.0e-6);
}

TEST_F (SettingsDialog, SignalAnimationOffStoresZeroAndOnRestoresTheSpeed)
{
    open();
    auto& page = openOn<CablePrefPage> ("Cables");
    page.speedSlider.setValue (0.7, juce::sendNotificationSync);

    click (page.signalToggle);
    // Off is stored as speed 0 together with the flag, while the slider keeps 0.7. That is the
    // value which the second click must store again.
    EXPECT_EQ (prefs->settings.cables.Antensity, 0.0);
    EXPECT_FALSE (prefs->settings.cables.bSignalAnimationOn);
    EXPECT_NEAR (page.speedSlider.getValue(), 0.7, 1.0e-6) << "the slider keeps its value";
    EXPECT_FALSE (page.speedSlider.isEnabled());
    EXPECT_FALSE (page.speedLabel.isEnabled());

    click (page.signalToggle);
    EXPECT_NEAR (prefs->settings.cables.Antensity, 0.7, 1.0e-6);
    EXPECT_TRUE (page.speedSlider.isEnabled());
}

TEST_F (SettingsDialog, CablePageEdgeCases)
{
    // These values are read back by the page when it opens: speed 0 has to show as signal
    // animation off, and both flags false as the choice of all cables.
    prefs->settings.cables.Antensity = 0.0;
    prefs->settings.cables.TransButCurJack = false;
    prefs->settings.cables.TransButCurModule = false;
    open();
    auto& page = openOn<CablePrefPage> ("Cables");

    EXPECT_FALSE (page.signalToggle.getToggleState());
    EXPECT_FALSE (page.speedSlider.isEnabled());
    // The stored 0 lies below the slider's range, so the slider stands at its lower end of 0.1,
    // disabled.
    EXPECT_NEAR (page.speedSlider.getValue(), 0.1, 1.0e-6) << "the slider shows its minimum";
    EXPECT_TRUE (page.allCablesToggle.getToggleState());

    // Typed into the thickness box: below the range gives the least thickness.
    page.thicknessSlider.setValue (0.05, juce::sendNotificationSync);
    EXPECT_NEAR (prefs->settings.cables.CableThickness, 0.1, 1.0e-6);
}

//==============================================================================
struct ProcessorCase
{
    const char* name;
    int processors;
    // The upper end expected of the slider: the number of processors, but at least 2.
    double highest;
};

void PrintTo (const ProcessorCase& c, std::ostream* os)  { *os << c.name; }

class SettingsCpuRange : public SettingsDialog,
                         public ::testing::WithParamInterface<ProcessorCase>
{
};

TEST_P (SettingsCpuRange, TheThreadCountRunsFromTwoToTheProcessors)
{
    const auto& c = GetParam();
    // The number is copied into the hook, which is installed before the page is made, because the
    // page sets the slider's range from it.
    PerformancePrefs::processorCount = [n = c.processors] { return n; };
    open();
    auto& page = openOn<PerformancePrefs> ("CPU");

    EXPECT_EQ (page.threadSlider.getMinimum(), 2.0);
    EXPECT_EQ (page.threadSlider.getMaximum(), c.highest);
    EXPECT_EQ (page.threadSlider.getInterval(), 1.0);
}

// One and two processors both give a range from 2 to 2, so the lower end holds even on a machine
// with a single processor; eight give 2 to 8.
INSTANTIATE_TEST_SUITE_P (Cases, SettingsCpuRange, ::testing::Values (
    ProcessorCase { "One", 1, 2.0 },
    ProcessorCase { "Two", 2, 2.0 },
    ProcessorCase { "Eight", 8, 8.0 }), CaseName());

TEST_F (SettingsDialog, CpuToggleAndCountReachTheEngineAtOnce)
{
    juce::Array<int> passed;
    PerformancePrefs::processorCount = [] { return 8; };
    // Records the numbers in the order of the calls, in place of changing the engine's threads.
    PerformancePrefs::applyMixingThreads = [&passed] (ZephrinObjects*, int extra) { passed.add (extra); };
    // Stored before the page opens: switched off, with a count of 4. The slider must start
    // disabled, and the first number passed on comes from this 4.
    prefs->settings.bUseMultipleThreadsForMixingV2 = false;
    prefs->settings.numThreadsForMixingV2 = 4;
    open();
    auto& page = openOn<PerformancePrefs> ("CPU");
    EXPECT_FALSE (page.threadSlider.isEnabled());

    click (page.multiThreadToggle);
    EXPECT_TRUE (prefs->settings.bUseMultipleThreadsForMixingV2);
    EXPECT_TRUE (page.threadSlider.isEnabled());
    EXPECT_TRUE (page.useLabel.isEnabled());

    page.threadSlider.setValue (6.0, juce::sendNotificationSync);
    EXPECT_EQ (prefs->settings.numThreadsForMixingV2, 6);

    click (page.multiThreadToggle);
    EXPECT_FALSE (page.threadSlider.isEnabled());
    click (page.multiThreadToggle);

    // The number passed on is the thread count less one, or 0 when switched off. Switching on with
    // 4 gives 3, the slider at 6 gives 5, switching off gives 0 and switching on again gives 5. A
    // call too many, such as one made on opening the page, would fail here as well.
    EXPECT_EQ (passed, juce::Array<int> ({ 3, 5, 0, 5 }));
}

TEST_F (SettingsDialog, AStoredCountAboveTheProcessorsShowsClampedAndIsKept)
{
    PerformancePrefs::processorCount = [] { return 8; };
    // An empty hook, so that the stored 16 cannot reach the engine during the test.
    PerformancePrefs::applyMixingThreads = [] (ZephrinObjects*, int) {};
    prefs->settings.bUseMultipleThreadsForMixingV2 = true;
    prefs->settings.numThreadsForMixingV2 = 16;
    open();
    auto& page = openOn<PerformancePrefs> ("CPU");

    // With eight processors the slider can show no more than 8, yet the 16 must stay stored.
    // Merely opening the page must not write the clamped value back.
    EXPECT_EQ (page.threadSlider.getValue(), 8.0);
    EXPECT_EQ (prefs->settings.numThreadsForMixingV2, 16);

    // 7 differs from the 8 on show, so the slider sends a notification, and from here on the
    // user's choice replaces the 16.
    page.threadSlider.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (prefs->settings.numThreadsForMixingV2, 7);
}

//==============================================================================
TEST_F (SettingsDialog, AudioPageKeepsEveryDeviceChangeForTheSettingsFile)
{
    auto& devices = testDevices();
    open (&devices);
    openOn<AudioPrefs> ("Audio/MIDI");
    // Opening the page alone keeps no state; the copy appears only after a device has changed.
    EXPECT_EQ (ui->lastAudioDeviceState, nullptr);

    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = "Test Device B";
    setup.bufferSize = 256;
    // The manager answers with an error text, and an empty one means success. The true marks the
    // setup as the user's own choice, which the manager then includes in the state it exports.
    ASSERT_TRUE (devices.setAudioDeviceSetup (setup, true).isEmpty());

    // The device manager announces changes by message, so the interface has its copy only after
    // the loop has run.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ui->lastAudioDeviceState != nullptr; }, 20000));
    EXPECT_TRUE (ui->lastAudioDeviceState->toString().contains ("Test Device B")) << ui->lastAudioDeviceState->toString();

    ZephrinInterface::javaEngineStarted = [] { return true; };
    ui->SaveAppProps();
    // Follows the state one step further: from the manager to the interface's copy, and from there
    // by SaveAppProps into the user's settings, where the output chosen above must be named.
    auto stored = prefs->appProperties->getUserSettings()->getXmlValue ("audioDeviceSettings");
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("audioOutputDeviceName"), "Test Device B");
}

namespace
{
/** What a choice on the Audio/MIDI page makes the device manager do: the output and the input
    named (empty: "<< none >>"), the other kept as the page shows it. */
void choose (juce::AudioDeviceManager& devices, const juce::String& output, const juce::String& input)
{
    // Starts from the current setup, so the sample rate and buffer size stay as they are. Asking
    // for the default channels on both sides lets the manager pick them anew for the named
    // devices.
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = output;
    setup.inputDeviceName = input;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), "");
}
}

// The device type was chosen before its devices were listed: nothing is open. An output chosen
// then opens the inputs of the same device, unless the user turned the inputs off on the page,
// which holds for the next page and the next start.
TEST_F (SettingsDialog, AnOutputChosenOpensItsInputsUnlessTheUserTurnedThemOff)
{
    devices = std::make_unique<juce::AudioDeviceManager>();
    devices->addAudioDeviceType (std::make_unique<SeparateTestAudioDeviceType>());
    devices->setCurrentAudioDeviceType (TestAudioDevice::typeName(), true);
    // Asks for two inputs and two outputs, without a saved state and without falling back on a
    // default device.
    devices->initialise (2, 2, nullptr, false);
    // Both names empty: whatever initialise may have opened is closed, so the page begins with no
    // device open.
    choose (*devices, {}, {});
    open (devices.get());
    openOn<AudioPrefs> ("Audio/MIDI");

    const auto keptOutputIs = [this] (const juce::String& name)
    {
        // Waits for the state that the interface keeps and not for the device manager, which has
        // the new name at once. When this holds, the change has been heard.
        return pumpMessagesUntil ([&] { return ui->lastAudioDeviceState != nullptr
                                               && ui->lastAudioDeviceState->getStringAttribute ("audioOutputDeviceName") == name; }, 20000);
    };
    // Asks the manager at each call, so the waits below see an input that the page fills in later.
    const auto input = [this] { return devices->getAudioDeviceSetup().inputDeviceName; };

    // The choice names only an output. The input B that follows must come from the page's side,
    // and it comes by message, hence the wait.
    choose (*devices, "Test Device B", {});
    ASSERT_TRUE (pumpMessagesUntil ([&] { return input() == "Test Device B"; }, 20000)) << "the inputs stay off: " << input();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ui->lastAudioDeviceState != nullptr
                                                 && ui->lastAudioDeviceState->getStringAttribute ("audioInputDeviceName") == "Test Device B"; }, 20000))
        << "kept for the next start";
    ASSERT_NE (devices->getCurrentAudioDevice(), nullptr);
    // Two bits set means that both input channels asked for in initialise are really open, and not
    // just a device name filled in.
    EXPECT_EQ (devices->getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 2);

    // The Input list's "<< none >>", then another output.
    choose (*devices, "Test Device B", {});
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ui->lastAudioDeviceState->getBoolAttribute (AUDIO_INPUTS_TURNED_OFF_KEY); }, 20000));
    choose (*devices, "Test Device A", {});
    // Only when the new output has been kept is the empty input a result. Read earlier, it could
    // merely be an input not filled in yet.
    ASSERT_TRUE (keptOutputIs ("Test Device A"));
    EXPECT_EQ (input(), "") << "an input turned off stays off";

    // On the page made next time, from what was kept.
    panel().SelectPage ("General");
    openOn<AudioPrefs> ("Audio/MIDI");
    choose (*devices, "Test Device B", {});
    ASSERT_TRUE (keptOutputIs ("Test Device B"));
    EXPECT_EQ (input(), "");
    EXPECT_TRUE (ui->lastAudioDeviceState->getBoolAttribute (AUDIO_INPUTS_TURNED_OFF_KEY));

    // An input chosen ends it: the next output from nothing brings its inputs again.
    choose (*devices, "Test Device B", "Test Device A");
    // The mark has to be gone altogether; an attribute that is there with the value false would
    // not satisfy the wait.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! ui->lastAudioDeviceState->hasAttribute (AUDIO_INPUTS_TURNED_OFF_KEY); }, 20000));
    // Output and input go off together here, and this must not count as turning the inputs off:
    // the output chosen next has to bring its input with it.
    choose (*devices, {}, {});
    ASSERT_TRUE (keptOutputIs (""));
    choose (*devices, "Test Device A", {});
    EXPECT_TRUE (pumpMessagesUntil ([&] { return input() == "Test Device A"; }, 20000)) << input();
}

//==============================================================================
namespace
{
/** The General page with the preset database's first scan over, a scripted folder chooser and
    a default preset folder holding one preset. */
class PresetFolderPage : public SettingsDialog
{
protected:
    void SetUp() override
    {
        SettingsDialog::SetUp();
        preset = PresetDB::GetDefaultPresetFolder().getChildFile ("Mine/Lead/Saw.zephrinpreset");
        ASSERT_TRUE (preset.create().wasOk());
        ASSERT_TRUE (preset.replaceWithText ("not read by these tests"));
        // The presets must be on the disk before open(), because the first scan has to find them.
        // The virtual call lets a derived fixture add files of its own at this point.
        writePresets();
        open();
        // The page is opened only when the first scan is over, so a test never starts in the
        // middle of one.
        ASSERT_TRUE (waitForScanner());
        page = &openOn<GeneralPrefs> ("General");
    }

    // The database pointer is null at first, so this may be used only after waitForScanner() has
    // succeeded.
    static PresetDB& db()  { return *PresetManager::presetDB; }

    static bool waitForScanner()
    {
        // A database not made yet counts as not ready, so one wait covers both its creation and
        // the scan. Tests call it again after a change of folder.
        return pumpMessagesUntil ([] { return PresetManager::presetDB != nullptr && ! PresetManager::presetDB->IsScanning(); }, 120000);
    }

    bool asked (const juce::String& id) const
    {
        // Looks at the page's own box, which asks about moving presets. The dialog id tells that
        // question from another, and the frame is read only if the box is open.
        return page->messageBox->isOpen() && page->messageBox->getFrame()->getDialogId() == id;
    }

    bool told (const juce::String& id) const
    {
        // Looks at the interface's box, which brings refusals, failures and the question about
        // module files. A box that opens in the wrong place is thus noticed.
        return ui->messageDialog->isOpen() && ui->messageDialog->getFrame()->getDialogId() == id;
    }

    void answer (SafeMsgDialog& box, int button)
    {
        auto* b = box.getButton (button);
        ASSERT_NE (b, nullptr) << button;
        click (*b);
        // The box may close later than the click is heard, so the next step of a test begins only
        // when it is shut.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! box.isOpen(); }, 20000));
    }

    juce::File defaultFolder() const  { return PresetDB::GetDefaultPresetFolder(); }

    /** Preset files written before the interface opens and the database first scans. */
    virtual void writePresets() {}

    /** Chooses the folder with Browse and answers Yes to moving the presets there. */
    void moveWithBrowse (const juce::File& folder)
    {
        // Sets the scripted answer before the click that asks for it. The helper returns once Yes
        // is given, while the copying may still go on, so callers wait for the new root or for the
        // failure message.
        chooser.folder = folder;
        click (page->browseButton);
        ASSERT_TRUE (asked (MOVE_PRESETS_DIALOG_ID));
        answer (*page->messageBox, SafeMsgDialog::YesButton);
    }

    ScriptedMenu chooser;
    // Bound to the chooser, so it is declared after it and is destroyed before it.
    ScopedMenuPresenter scopedChooser { chooser };
    juce::File preset;
    // Not owned: it points to the page in the panel of ui and is set as the last step of SetUp.
    GeneralPrefs* page = nullptr;
};
}

TEST_F (PresetFolderPage, ChoosingTheDesktopMovesThePresetsIntoAFolderMadeThere)
{
    const auto desktop = home().getChildFile ("Desktop");
    ASSERT_TRUE (desktop.createDirectory());
    chooser.folder = desktop;
    bool flagWhileOpen = false;
    // The flag has to be read while the chooser is open, because it must be down again by the time
    // the click returns.
    chooser.whileDialogOpen = [&] { flagWhileOpen = rack->bModalDialogShowing; };

    click (page->browseButton);
    EXPECT_TRUE (flagWhileOpen) << "modules stay away while the chooser is open";
    EXPECT_FALSE (rack->bModalDialogShowing);
    EXPECT_EQ (chooser.folderTitle, "Choose Preset Folder...");
    EXPECT_EQ (chooser.folderStart, defaultFolder());
    ASSERT_TRUE (asked (MOVE_PRESETS_DIALOG_ID));
    // The question carries the folder as chosen, here still the Desktop itself. The folder made
    // inside it shows up in the field after Yes.
    EXPECT_EQ (page->messageBox->userData.toString(), desktop.getFullPathName());

    answer (*page->messageBox, SafeMsgDialog::YesButton);
    const auto made = desktop.getChildFile (GeneralPrefs::kDesktopFolderName);
    EXPECT_TRUE (made.isDirectory());
    EXPECT_EQ (page->folderField.getText(), made.getFullPathName());

    // The database writes its root with a slash at the end, the field shows the path without one.
    // The root is waited for, since it changes only some time after the answer.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return db().GetRootFolder() == made.getFullPathName() + "/"; }, 120000));
    EXPECT_TRUE (made.getChildFile ("Mine/Lead/Saw.zephrinpreset").existsAsFile());
    EXPECT_TRUE (preset.existsAsFile()) << "the old folder keeps its presets";
}

TEST_F (PresetFolderPage, AnswerNoSwitchesAtOnceWithoutCopying)
{
    const auto elsewhere = home().getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());

    type (page->folderField, elsewhere.getFullPathName());
    ASSERT_TRUE (asked (MOVE_PRESETS_DIALOG_ID));
    answer (*page->messageBox, SafeMsgDialog::NoButton);

    // There is no wait here: after No, the root must have changed by the time the box is closed,
    // since nothing has to be copied first.
    EXPECT_EQ (db().GetRootFolder(), elsewhere.getFullPathName() + "/");
    EXPECT_EQ (page->folderField.getText(), elsewhere.getFullPathName());
    EXPECT_FALSE (elsewhere.getChildFile ("Mine").exists());
}

TEST_F (PresetFolderPage, CancelOnTheQuestionKeepsTheFolderAndTheTypedText)
{
    const auto elsewhere = home().getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto rootBefore = db().GetRootFolder();

    type (page->folderField, elsewhere.getFullPathName());
    answer (*page->messageBox, SafeMsgDialog::CancelButton);

    // After Cancel the two differ: the database keeps the old root with no move pending, while the
    // field still shows what the user typed.
    EXPECT_EQ (db().GetRootFolder(), rootBefore);
    EXPECT_TRUE (db().pendingMoveFolder.isEmpty());
    EXPECT_EQ (page->folderField.getText(), elsewhere.getFullPathName());
}

TEST_F (PresetFolderPage, QuietCasesAskNothing)
{
    struct Case { const char* name; std::function<void()> act; };
    // Four ways that end at the folder already in use, or at none: a path that differs only in
    // upper and lower case, an empty File as the answer of a cancelled chooser, the current folder
    // chosen again, and Set Default while it is in use.
    const Case cases[] = {
        { "current folder typed in other case", [&] { type (page->folderField, db().GetRootFolder().toUpperCase()); } },
        { "chooser cancelled", [&] { chooser.folder = juce::File(); click (page->browseButton); } },
        { "current folder chosen", [&] { chooser.folder = defaultFolder(); click (page->browseButton); } },
        { "Set Default while the default is in use", [&] { click (page->defaultButton); } },
    };

    for (const auto& c : cases)
    {
        c.act();
        EXPECT_FALSE (page->messageBox->isOpen()) << c.name;
        EXPECT_FALSE (ui->messageDialog->isOpen()) << c.name;
        // The root ends with a slash, which File removes from a path, so the two are compared as
        // files. The cases run one after another on one page, so each must leave the root as it
        // was.
        EXPECT_EQ (juce::File (db().GetRootFolder()), defaultFolder()) << c.name;
    }
}

TEST_F (PresetFolderPage, SetDefaultAsksToMoveBackToTheDefault)
{
    const auto elsewhere = home().getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    // Changes the folder through the database and not through the page, so the question further
    // down can come only from Set Default.
    ASSERT_TRUE (db().SetUserPresetPath (elsewhere.getFullPathName(), false, false));

    click (page->defaultButton);
    ASSERT_TRUE (asked (MOVE_PRESETS_DIALOG_ID));
    EXPECT_EQ (page->messageBox->userData.toString(), defaultFolder().getFullPathName());
    answer (*page->messageBox, SafeMsgDialog::NoButton);
    EXPECT_EQ (juce::File (db().GetRootFolder()), defaultFolder());
}

TEST_F (PresetFolderPage, RefusedFoldersAreToldAndTheFieldIsRestored)
{
    ASSERT_TRUE (home().getChildFile ("a file").create().wasOk());
    // Unlike a folder that can be used, none of these gets as far as the question about moving.
    // Among them are an empty text, a folder that does not exist, a single name of 5000
    // characters, a plain file and the factory presets' own folder.
    const juce::StringArray typed { "", "/", "~", "/proc", home().getChildFile ("Nowhere").getFullPathName(),
                                    home().getFullPathName() + "/" + juce::String::repeatedString ("y", 5000),
                                    home().getChildFile ("a file").getFullPathName(),
                                    PresetDB::GetFactoryPresetFolder() };
    const auto rootBefore = db().GetRootFolder();

    for (const auto& text : typed)
    {
        type (page->folderField, text);
        EXPECT_TRUE (told (INVALID_FOLDER_DIALOG_ID)) << text.substring (0, 80);
        EXPECT_FALSE (page->messageBox->isOpen()) << text.substring (0, 80);
        // The field must go back to the current root, so it does not go on showing a folder that
        // is not in use.
        EXPECT_EQ (page->folderField.getText(), rootBefore) << text.substring (0, 80);
        EXPECT_EQ (db().GetRootFolder(), rootBefore);
        // Closes the message in every round. Left open, it would make told() true in the next
        // round, whatever that round did.
        answer (*ui->messageDialog, SafeMsgDialog::OKButton);
    }
}

TEST_F (PresetFolderPage, AMoveIntoAFolderOfThePresetFolderIsRefused)
{
    const auto inside = defaultFolder().getChildFile ("Mine/Sub");
    ASSERT_TRUE (inside.createDirectory());
    const auto rootBefore = db().GetRootFolder();

    type (page->folderField, inside.getFullPathName());
    ASSERT_TRUE (asked (MOVE_PRESETS_DIALOG_ID));
    answer (*page->messageBox, SafeMsgDialog::YesButton);

    // Yes is accepted first and the refusal comes after it, in the interface's box and not in the
    // page's.
    EXPECT_TRUE (told (INVALID_FOLDER_DIALOG_ID));
    EXPECT_EQ (page->folderField.getText(), rootBefore);
    ASSERT_TRUE (waitForScanner());
    EXPECT_EQ (db().GetRootFolder(), rootBefore);
    // Nothing at all may have been copied. A copy of a folder into its own sub-folder would find
    // its own results among the files to copy.
    EXPECT_EQ (inside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

namespace
{
/** A default preset folder and a folder elsewhere that already holds presets of its own: the
    same collection and category, a "Bass 1" of other bytes, and favourites. */
class PresetMoveTarget : public PresetFolderPage
{
protected:
    void writePresets() override
    {
        // Ours and theirs have the same path below their roots but different bytes, which makes
        // the clash of names. The Piano has no counterpart in the target and must arrive under its
        // own name.
        ours = writePresetFile (defaultFolder(), "Mine/Bass/Bass 1", "ours");
        keys = writePresetFile (defaultFolder(), "Alpha/Keys/Piano", "ours");
        theirs = writePresetFile (target(), "Mine/Bass/Bass 1", "theirs");

        // The target's favourite as a save writes it, found again by its place.
        juce::ValueTree favorite ("f0");
        favorite.setProperty ("id", "0123456789abcdef0123456789abcdef", nullptr);
        favorite.setProperty ("snapName", "", nullptr);
        favorite.setProperty ("name", "Bass 1", nullptr);
        favorite.setProperty ("category", "Bass", nullptr);
        favorite.setProperty ("collection", "Mine", nullptr);
        favorite.setProperty ("location", theirs.getFullPathName(), nullptr);
        juce::ValueTree stuff ("Stuff");
        stuff.appendChild (juce::ValueTree ("Favorites"), nullptr);
        // A ValueTree is a handle on shared data, so adding to the child that getChild returns
        // changes the tree itself. The result is Stuff, in it Favorites, in it the entry f0.
        stuff.getChild (0).appendChild (favorite, nullptr);
        ASSERT_TRUE (target().getChildFile ("Favorites-And-Recents.xml").replaceWithText (stuff.toXmlString()));
    }

    /** A preset file with a keyword of its own, so that the two folders' files differ in their bytes. */
    static juce::File writePresetFile (const juce::File& root, const juce::String& path, const juce::String& keywords)
    {
        const auto file = root.getChildFile (path + ".zephrinpreset");
        juce::ValueTree tree ("main");
        // The preset's name is taken from the file, so two files with one path differ only in the
        // keywords.
        tree.setProperty ("presetName", file.getFileNameWithoutExtension(), nullptr);
        tree.setProperty ("optionalKeywords", keywords, nullptr);
        juce::MemoryOutputStream bytes;
        tree.writeToStream (bytes);
        // EXPECT and not ASSERT, since an ASSERT can stand only in a function without a return
        // value. This call also makes the collection, the category and the root folder when they
        // are not there yet.
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));
        return file;
    }

    static juce::File target()  { return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Elsewhere"); }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        // A path that is no plain file leaves the block empty; contentsOf relies on this when it
        // passes folders.
        file.loadFileAsData (block);
        return block;
    }

    /** The files of the folder, as paths below it. */
    static juce::StringArray filesBelow (const juce::File& folder)
    {
        juce::StringArray paths;

        // Links are not followed, because one test puts a link to /proc into the target and a walk
        // through it would list the system's files.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            paths.add (file.getRelativePathFrom (folder));

        // The order in which a disk lists its files is not fixed, so the list is sorted to make
        // two listings comparable.
        paths.sort (false);
        return paths;
    }

    /** The locations of the database's favourites. */
    static juce::StringArray favoriteLocations()
    {
        juce::StringArray locations;
        // Held for the whole walk, so that the favourites and the records looked up for them
        // belong together.
        const juce::ScopedLock sl (db().getLock());

        // A favourite whose preset is not found is left out. A preset lost in a move therefore
        // shows as a list that is too short.
        for (const auto& favorite : db().favorites)
            if (TPresetStruct record; db().GetPresetByID (favorite.id, record))
                locations.add (record.location);

        locations.sort (false);
        return locations;
    }

    juce::File ours, keys, theirs;
};
}

TEST_F (PresetMoveTarget, MovingIntoAFolderWithPresetsOfItsOwnKeepsBothAndBothSidesFavorites)
{
    const auto ourBytes = bytesOf (ours), theirBytes = bytesOf (theirs);
    juce::String ourId;
    {
        // The block ends the lock before the move begins. Held while messages are pumped, it could
        // keep a scan on another thread from ever finishing.
        const juce::ScopedLock sl (db().getLock());
        const int mine = db().GetCollectionByName ("Mine");
        ASSERT_GE (mine, 0);
        // The tree holds categories and in them presets by file name, each with its id. The index
        // was checked to be no less than 0 first, because getReference needs a valid one.
        ourId = db().collections.getReference (mine).presetTree.getChildWithName ("Bass").getChildWithName ("Bass 1")["id"].toString();
    }
    ASSERT_TRUE (ourId.isNotEmpty());
    db().SetFavorite (ourId, {}, true);

    moveWithBrowse (target());
    // The root may already have changed while the new folder is still being scanned, so the wait
    // asks for both before files and favourites are compared.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return db().GetRootFolder() == target().getFullPathName() + "/" && ! db().IsScanning(); }, 120000));

    // A name that is taken gets a number: the incoming Bass 1 must arrive as Bass 1 (2).
    const auto renamed = target().getChildFile ("Mine/Bass/Bass 1 (2).zephrinpreset");
    EXPECT_EQ (bytesOf (theirs), theirBytes) << "the folder's own Bass 1 was replaced";
    EXPECT_EQ (bytesOf (renamed), ourBytes) << "the incoming Bass 1 is kept beside it";
    EXPECT_EQ (bytesOf (ours), ourBytes) << "the old folder keeps its presets";
    EXPECT_EQ (bytesOf (target().getChildFile ("Alpha/Keys/Piano.zephrinpreset")), bytesOf (keys));

    auto both = juce::StringArray { theirs.getFullPathName(), renamed.getFullPathName() };
    both.sort (false);
    // Both lists are sorted in the same way and joined into one text, so a failure prints them in
    // full.
    EXPECT_EQ (favoriteLocations().joinIntoString ("\n"), both.joinIntoString ("\n"));
    EXPECT_TRUE (db().IsFavorite (ourId, {})) << "our favourite keeps its preset's identity";

    // The favourites file the run wrote into the folder lists both sides.
    const auto written = juce::ValueTree::fromXml (target().getChildFile ("Favorites-And-Recents.xml").loadFileAsString());
    juce::StringArray writtenLocations;

    for (const auto& item : written.getChildWithName ("Favorites"))
        writtenLocations.add (item["location"].toString());

    writtenLocations.sort (false);
    EXPECT_EQ (writtenLocations.joinIntoString ("\n"), both.joinIntoString ("\n"));
}

TEST_F (PresetMoveTarget, ACopyThatFailsHalfWayKeepsTheOldFolderAndTellsTheUser)
{
    // A category folder of the target that no one may write into, not even the system's
    // administrator: the copy of "Alpha" is made before the copy of "Mine" fails.
    ASSERT_TRUE (theirs.deleteFile());
    const auto locked = target().getChildFile ("Mine/Bass");
    ASSERT_TRUE (locked.deleteFile());
    ASSERT_TRUE (juce::File ("/proc").createSymbolicLink (locked, true));
    // Listed after the link is in place, because this is the very state that the failed move has
    // to restore.
    const auto before = filesBelow (target());
    const auto rootBefore = db().GetRootFolder();
    const auto ourBytes = bytesOf (ours);

    moveWithBrowse (target());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return told (GeneralPrefs::kMoveFailedDialogId); }, 120000)) << "the user is told";

    EXPECT_EQ (ui->messageDialog->getFrame()->getTitle(), GeneralPrefs::kMoveFailedTitle);
    EXPECT_EQ (db().GetRootFolder(), rootBefore);
    EXPECT_EQ (page->folderField.getText(), rootBefore);
    EXPECT_TRUE (db().pendingMoveFolder.isEmpty());
    EXPECT_EQ (filesBelow (target()), before) << "what the copy made before it failed is taken back";
    // Alpha was not in the target before, so its folder must go again too, and not only the file
    // in it. A listing of files alone would not show an empty folder.
    EXPECT_FALSE (target().getChildFile ("Alpha").exists());
    EXPECT_EQ (bytesOf (ours), ourBytes);
    answer (*ui->messageDialog, SafeMsgDialog::OKButton);
    // Deletes the link and not what it points to, so later work on these folders cannot wander
    // through it into /proc.
    EXPECT_TRUE (locked.deleteFile());
}

TEST_F (PresetMoveTarget, ChangingTheFolderAndBackWithoutMovingBringsBackItsFavouritesRecentsAndIdentities)
{
    // The identities the database gives the user presets of its root, by collection, category and file.
    auto identities = []
    {
        // One line for each preset, such as "Mine/Bass/Bass 1" and its id. Sorting makes two scans
        // comparable that found the presets in a different order.
        juce::StringArray found;
        const juce::ScopedLock sl (db().getLock());

        for (const auto& collection : db().collections)
            for (const auto& category : collection.presetTree)
                for (const auto& node : category)
                    found.add (collection.name + "/" + category.getType().toString() + "/" + node.getType().toString() + " " + node["id"].toString());

        found.sort (false);
        return found;
    };

    auto idOf = [] (const juce::String& collection, const juce::String& category, const juce::String& key)
    {
        const juce::ScopedLock sl (db().getLock());
        const int c = db().GetCollectionByName (collection);
        // An unknown collection gives an empty string. So does an unknown category or file,
        // because an invalid ValueTree answers each further question with nothing.
        return c < 0 ? juce::String() : db().collections.getReference (c).presetTree.getChildWithName (category).getChildWithName (key)["id"].toString();
    };

    // The locations an index file names.
    auto indexedLocations = [] (const juce::File& index)
    {
        juce::FileInputStream in (index);
        // An index file holds a ValueTree in binary form. One that cannot be opened gives an
        // invalid tree, and the loops below then run no turn at all.
        const auto tree = in.openedOk() ? juce::ValueTree::readFromStream (in) : juce::ValueTree();
        juce::StringArray locations;

        for (const auto& category : tree.getChildWithName ("Collection_PresetTree"))
            for (const auto& node : category)
                locations.add (node["location"].toString());

        return locations;
    };

    const auto ourId = idOf ("Mine", "Bass", "Bass 1"), keysId = idOf ("Alpha", "Keys", "Piano");
    ASSERT_TRUE (ourId.isNotEmpty() && keysId.isNotEmpty());
    db().SetFavorite (ourId, {}, true);
    // Time counts months from 0, so the 1 is February. A fixed time lets the last check prove that
    // the entry came back as it was and was not made anew.
    juce::Time used (2024, 1, 3, 10, 30);
    db().AddRecentPreset (keysId, {}, &used, false);
    // This list hides the fixture's file of the same name: from here to the end of the test, ours
    // means the identities noted before the change.
    const auto ours = identities();

    type (page->folderField, target().getFullPathName());
    ASSERT_TRUE (asked (MOVE_PRESETS_DIALOG_ID));
    answer (*page->messageBox, SafeMsgDialog::NoButton);
    ASSERT_EQ (db().GetRootFolder(), target().getFullPathName() + "/");
    // With No the root changes at once, but the folder still has to be scanned; its favourites can
    // be judged only when that is over.
    ASSERT_TRUE (waitForScanner());

    // The other folder shows its own favourite and nothing of the first folder's.
    EXPECT_EQ (favoriteLocations().joinIntoString ("\n"), theirs.getFullPathName());
    EXPECT_FALSE (db().IsFavorite (ourId, {}));
    EXPECT_TRUE (db().recentPresets.isEmpty());

    // The index files lie directly in the root, for example Mine.presetdb, so sub-folders are not
    // searched. A location from the other folder in one of them would mean that the change of root
    // had mixed the two sets.
    for (const auto& index : defaultFolder().findChildFiles (juce::File::findFiles, false, "*.presetdb"))
        for (const auto& location : indexedLocations (index))
            EXPECT_TRUE (juce::File (location).isAChildOf (defaultFolder())) << index.getFileName() << " names " << location;

    // Goes back the same way, by No, so whatever returns must come from what was kept for this
    // folder and not from copied presets.
    click (page->defaultButton);
    ASSERT_TRUE (asked (MOVE_PRESETS_DIALOG_ID));
    answer (*page->messageBox, SafeMsgDialog::NoButton);
    ASSERT_EQ (juce::File (db().GetRootFolder()), defaultFolder());
    ASSERT_TRUE (waitForScanner());

    EXPECT_EQ (identities().joinIntoString ("\n"), ours.joinIntoString ("\n")) << "every preset of the first folder has its identity back";

    {
        const juce::ScopedLock sl (db().getLock());
        // Exactly one favourite and one recent preset: none may be lost while the other folder was
        // in use, and none doubled by the return.
        ASSERT_EQ (db().favorites.size(), 1);
        EXPECT_EQ (db().favorites[0].id, ourId);
        ASSERT_EQ (db().recentPresets.size(), 1);
        EXPECT_EQ (db().recentPresets[0].presetID, keysId);
        EXPECT_EQ (db().recentPresets[0].timeUsed, used);
    }

    // The other folder's own files hold its own entries, its favourite among them.
    for (const auto& index : target().findChildFiles (juce::File::findFiles, false, "*.presetdb"))
        for (const auto& location : indexedLocations (index))
            EXPECT_TRUE (juce::File (location).isAChildOf (target())) << index.getFileName() << " names " << location;

    // The comparison below allows one entry only, so the favourite of the first folder must not
    // have been written into this folder's file.
    const auto theirFavorites = juce::ValueTree::fromXml (target().getChildFile ("Favorites-And-Recents.xml").loadFileAsString());
    juce::StringArray theirLocations;

    for (const auto& item : theirFavorites.getChildWithName ("Favorites"))
        theirLocations.add (item["location"].toString());

    EXPECT_EQ (theirLocations.joinIntoString ("\n"), theirs.getFullPathName());
}

namespace
{
/** The move of a default folder with many presets, one of them larger, onto a disk that fills:
    run in a process of its own, whose files may grow only as far as the case allows. */
class PresetMoveOntoAFillingDisk : public PresetMoveTarget
{
protected:
    void writePresets() override
    {
        // Keeps the clash of the two Bass 1 files and the target's favourite, and adds to them.
        PresetMoveTarget::writePresets();

        // These presets are smaller than the big one below and so pass its limit. They also
        // lengthen the index of "Mine", which the test needs to be more than twice the size of the
        // big preset.
        for (int i = 1; i <= 24; ++i)
            writePresetFile (defaultFolder(), "Mine/Lead/Lead " + juce::String (i), "ours");

        // Five characters 300 times give 1500, which makes this the largest preset of the folder.
        big = writePresetFile (defaultFolder(), "Mine/Pads/Big", juce::String::repeatedString ("wide ", 300));
    }

    /** Every file and folder below a folder, with the bytes of each file. */
    // Bytes kept as strings: JUCE compares two empty memory blocks through a null pointer.
    static std::map<juce::String, std::string> contentsOf (const juce::File& folder)
    {
        std::map<juce::String, std::string> contents;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        {
            const auto bytes = bytesOf (entry.getFile());
            // Folders are entered too, with a slash at the end, so that an empty folder left
            // behind by the move shows as a difference. This line alone creates the entry, even if
            // there are no bytes to keep.
            auto& kept = contents[entry.getFile().getRelativePathFrom (folder) + (entry.isDirectory() ? "/" : "")];

            if (bytes.getSize() > 0)
                kept.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }

        return contents;
    }

    static juce::String listed (const std::map<juce::String, std::string>& contents)
    {
        // Gives names and sizes only, which keeps the text of a failure readable.
        juce::StringArray names;

        for (const auto& [name, bytes] : contents)
            names.add (name + " (" + juce::String ((int) bytes.size()) + ")");

        return names.joinIntoString (", ");
    }

    juce::File big;
};

/** How much room a file of the move may take. */
struct FillingMoveCase
{
    // Handed to the child process as it stands, so the names in the list of cases must be those
    // that the child compares with.
    const char* name;
};

void PrintTo (const FillingMoveCase& c, std::ostream* os)  { *os << c.name; }

// Needs no interface: the parent process only starts the child and judges its result.
class PresetMoveOnAFillingDisk : public ::testing::TestWithParam<FillingMoveCase>
{
};

// Used on both sides, by the parent to hand the case down and by the child to read it.
const char* const fillCaseVariable = "ZEPHRIN_TEST_FILL_CASE";
}

// GoogleTest skips a test whose name begins with DISABLED_, so a normal run passes over this one.
// The parameterised test below starts it by name in a process of its own, where the limit on file
// sizes cannot disturb other tests.
TEST_F (PresetMoveOntoAFillingDisk, DISABLED_MovesNothingAndTellsTheUser)
{
    const auto which = ChildTestRun::handedDown (fillCaseVariable);
    const auto bigSize = (rlim_t) big.getSize();
    const auto indexSize = defaultFolder().getChildFile ("Mine.presetdb").getSize();

    // No room at all; room for every preset but the large one; room for every preset, but not
    // for the index file that the new folder must hold as well.
    const rlim_t room = which == "NoRoom" ? 0 : which == "RoomForTheSmallPresetsOnly" ? bigSize - 1 : bigSize;
    ASSERT_TRUE (which == "NoRoom" || which == "RoomForTheSmallPresetsOnly" || which == "RoomForThePresetsOnly") << which;
    ASSERT_GT (indexSize, (juce::int64) bigSize * 2) << "the index file is larger than every preset";

    juce::String ourId;
    {
        const juce::ScopedLock sl (db().getLock());
        ourId = db().collections.getReference (db().GetCollectionByName ("Mine")).presetTree
                    .getChildWithName ("Bass").getChildWithName ("Bass 1")["id"].toString();
    }
    db().SetFavorite (ourId, {}, true);
    db().AddRecentPreset (ourId, {}, nullptr, false);

    // Both folders are recorded after the favourite and the recent preset are set, so whatever
    // that wrote belongs to the state that must be kept.
    const auto targetBefore = contentsOf (target());
    const auto defaultBefore = contentsOf (defaultFolder());
    const auto rootBefore = db().GetRootFolder();
    bool toldTheUser = false;

    {
        // The limit lasts only for the move and its message. It must be over before SaveAppProps
        // writes the settings further down, so the result is carried out of the block in a
        // variable.
        const ScopedFullDisk disk (room);
        moveWithBrowse (target());
        toldTheUser = pumpMessagesUntil ([&] { return told (GeneralPrefs::kMoveFailedDialogId); }, 120000);
    }

    ASSERT_TRUE (toldTheUser) << "the user is told";
    EXPECT_EQ (ui->messageDialog->getFrame()->getTitle(), GeneralPrefs::kMoveFailedTitle);
    EXPECT_EQ (db().GetRootFolder(), rootBefore) << "the old folder stays in use";
    EXPECT_EQ (page->folderField.getText(), rootBefore);

    const auto targetAfter = contentsOf (target());
    // Names and bytes are both compared. The comparison stands inside EXPECT_TRUE, so that a
    // failure prints the short list and not the contents of the presets.
    EXPECT_TRUE (targetAfter == targetBefore) << "the new folder keeps only its own files: " << listed (targetAfter);
    EXPECT_TRUE (contentsOf (defaultFolder()) == defaultBefore) << "the old folder keeps every file whole";
    EXPECT_TRUE (db().IsFavorite (ourId, {}));
    ASSERT_EQ (db().recentPresets.size(), 1);
    EXPECT_EQ (db().recentPresets[0].presetID, ourId);

    // The settings the program keeps at its end send the next start to the old folder.
    ZephrinInterface::javaEngineStarted = [] { return true; };
    ui->SaveAppProps();
    EXPECT_EQ (prefs->appProperties->getUserSettings()->getValue ("UserPresetFolder"), rootBefore);
    answer (*ui->messageDialog, SafeMsgDialog::OKButton);
}

TEST_P (PresetMoveOnAFillingDisk, MovesNothingAndTellsTheUser)
{
    // The text must match the names of the fixture and the test above, with the DISABLED_ part. If
    // one is renamed, the other has to follow, or the child finds no such test.
    const auto run = ChildTestRun::run ("PresetMoveOntoAFillingDisk.DISABLED_MovesNothingAndTellsTheUser",
                                        { { fillCaseVariable, GetParam().name } });
    // The child's failures are reported in its own output, so that is printed with this one.
    EXPECT_TRUE (run.passed()) << run.output;
}

INSTANTIATE_TEST_SUITE_P (Cases, PresetMoveOnAFillingDisk, ::testing::Values (
    FillingMoveCase { "NoRoom" }, FillingMoveCase { "RoomForTheSmallPresetsOnly" }, FillingMoveCase { "RoomForThePresetsOnly" }),
    CaseName());

TEST_F (PresetFolderPage, DeleteModuleFilesAsksAndDeletesOnlyInstalledModuleFiles)
{
    auto& catalog = *ZephrinWeb::getInstance()->catalog;
    const juce::File modules (catalog.GetLocalProductFolder ("Modules", false));
    const auto base = modules.getParentDirectory();
    const juce::File installedFiles[] { modules.getChildFile ("com.maker.Osc.module"), modules.getChildFile ("com.maker.Filter.module") };

    // The user's own: a module file the catalog does not list, and a folder of their own with a file.
    const auto unlisted = modules.getChildFile ("com.user.Mine.module");
    const auto userFolder = modules.getChildFile ("Mine");
    // Has the same file name as an installed module, so a deletion that went by the name alone
    // would take it.
    const auto inUserFolder = userFolder.getChildFile ("com.maker.Osc.module");
    // Ends like a module file but is a folder. Deleting an empty folder would succeed, so the
    // ending is not enough to go by.
    const auto emptyFolder = modules.getChildFile ("Old.module");
    const auto besideModules = base.getChildFile ("outside.module");
    const auto link = modules.getChildFile ("link.module");
    const auto presetsOwnFile = modules.getChildFile ("com.user.Other.module");

    for (auto& f : installedFiles)
        ASSERT_TRUE (f.replaceWithText ("installed"));

    for (auto& f : { unlisted, inUserFolder, besideModules, presetsOwnFile })
        ASSERT_TRUE (f.getParentDirectory().createDirectory() && f.replaceWithText ("mine"));

    ASSERT_TRUE (emptyFolder.createDirectory());
    // The call is made on the file that is pointed to; the new link lies in the module folder and
    // leads out of it.
    ASSERT_TRUE (besideModules.createSymbolicLink (link, true));
    const auto settingsFile = prefs->appProperties->getUserSettings()->getFile();
    // Writes the settings file if there is none yet, so that its survival can be checked at the
    // end.
    ASSERT_TRUE (settingsFile.existsAsFile() || prefs->appProperties->getUserSettings()->save());

    auto item = [] (const juce::String& id, const juce::String& type, const juce::String& path)
    {
        // The items are owned and have equal revision and build numbers, so apart from the id and
        // the name made from it they differ only in type and path.
        TCatItem i;
        i.productID = id;
        i.name = "P" + id;
        i.productType = type;
        i.bOwnedByUser = true;
        i.revisionNumber = i.compatibleBuild = 3;
        i.filePath = path;
        return i;
    };

    // The installed items get the ids 11 and 12, those below 20 to 28, so the loops after the
    // deletion can find each one by its index.
    for (int i = 0; i < (int) std::size (installedFiles); ++i)
        catalog.InsertItem (item (juce::String (11 + i), "modules", installedFiles[i].getFullPathName()));

    // Catalog entries are outside input: none of these may lead the deletion anywhere.
    struct Hostile { const char* why; juce::String type, path; juce::File kept; };
    // The last column is the file that must survive, which is not always the one named: the
    // sub-folder's row watches the file in it, and the rows with the link and with .. watch the
    // file they lead to.
    const Hostile hostile[] {
        { "a file outside the module folder", "modules", preset.getFullPathName(), preset },
        { "a file in the user's sub-folder", "modules", inUserFolder.getFullPathName(), inUserFolder },
        { "the user's sub-folder", "modules", userFolder.getFullPathName(), inUserFolder },
        { "an empty folder named like a module", "modules", emptyFolder.getFullPathName(), emptyFolder },
        { "a module file beside the module folder", "modules", besideModules.getFullPathName(), besideModules },
        { "a way out through ..", "modules", modules.getFullPathName() + "/../outside.module", besideModules },
        { "a link to a file outside", "modules", link.getFullPathName(), besideModules },
        { "a relative path", "modules", "com.user.Mine.module", unlisted },
        { "a preset pack's file", "presets", presetsOwnFile.getFullPathName(), presetsOwnFile },
    };

    for (int i = 0; i < (int) std::size (hostile); ++i)
        catalog.InsertItem (item (juce::String (20 + i), hostile[i].type, hostile[i].path));

    click (page->deleteModulesButton);
    ASSERT_TRUE (told (DEL_MODULE_FILES_DIALOG_ID));
    EXPECT_EQ (ui->messageDialog->getIconType(), SafeMsgDialog::QuestionIcon);
    EXPECT_TRUE (installedFiles[0].existsAsFile()) << "nothing goes before the answer";

    answer (*ui->messageDialog, SafeMsgDialog::YesButton);

    juce::MemoryBlock catalogFile;
    ASSERT_TRUE (juce::File (catalog.GetProductCatalogCacheFile (false)).loadFileAsData (catalogFile));

    // Searches the raw bytes of the file for a path, so the test does not depend on the file's
    // format. std::search gives the end of the range when nothing is found.
    const auto catalogFileNames = [&catalogFile] (const juce::File& f)
    {
        const auto path = f.getFullPathName().toStdString();
        const auto* bytes = static_cast<const char*> (catalogFile.getData());
        return std::search (bytes, bytes + catalogFile.getSize(), path.begin(), path.end()) != bytes + catalogFile.getSize();
    };

    // This also proves the search itself: the paths are in the file as plain text, so not finding
    // a deleted module's path below has a meaning.
    ASSERT_TRUE (catalogFileNames (preset)) << "the catalog file keeps the paths of what stayed";

    for (int i = 0; i < (int) std::size (installedFiles); ++i)
    {
        const auto& f = installedFiles[i];
        TCatItem stored;
        // The product stays in the catalog, as its index is not negative, but with an empty path,
        // so it can be downloaded again.
        ASSERT_GE (catalog.GetItemByID (juce::String (11 + i), stored), 0);
        EXPECT_FALSE (f.exists()) << f.getFileName();
        EXPECT_EQ (stored.filePath, "") << f.getFileName();
        EXPECT_TRUE (catalog.NeedsToDownload (stored, true, false)) << f.getFileName() << ": the product reads as missing";
        EXPECT_FALSE (catalogFileNames (f)) << f.getFileName() << ": the catalog file is written after the deletion";
    }

    EXPECT_EQ (unlisted.loadFileAsString(), "mine");
    EXPECT_TRUE (userFolder.isDirectory());

    for (int i = 0; i < (int) std::size (hostile); ++i)
    {
        // The entry must keep its path exactly as it was inserted, the relative one and the one
        // with .. included.
        const auto& c = hostile[i];
        EXPECT_TRUE (c.kept.exists()) << c.why;
        TCatItem stored;
        catalog.GetItemByID (juce::String (20 + i), stored);
        EXPECT_EQ (stored.filePath, c.path) << c.why << ": the catalog still names what it kept";
    }

    EXPECT_EQ (inUserFolder.loadFileAsString(), "mine");
    EXPECT_EQ (besideModules.loadFileAsString(), "mine");
    // The link is still a link and the file it leads to still has its text, so neither end was
    // touched.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (preset.existsAsFile());
    EXPECT_TRUE (settingsFile.existsAsFile());
    EXPECT_TRUE (defaultFolder().isDirectory());
    EXPECT_TRUE (modules.isDirectory());
}
