/*
 * Builds real plugin processors and checks what outlives them: the state shared by a process, the
 * settings file on disk, and what a later process reads from it. Two of the tests work in pairs:
 * the first closes a session, inspects the file, then starts this same executable with a filter
 * naming its partner, and passes its home folder in an environment variable. The partner copies
 * that settings folder into its own home before it builds a processor, and skips itself when the
 * variable is not set. The order matters throughout, because the last interface writes its keys
 * while its processor is being destroyed, so the file is read only after that.
 */
#include "jvm/support/JavaInstanceTest.h"

#include "core/JavaEngine.h"
#include "core/PluginProcessor.h"
#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "library/ZephLibrary.h"
#include "performance/ControlMappingManager.h"
#include "performance/TabbedPanel.h"
#include "rack/Cabinet.h"
#include "rack/CabinetMgr.h"
#include "rack/CabinetMgrViewport.h"
#include "rack/Module.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "routing/PerformPanel.h"
#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"
#include "widgets/ZephrinComponent.h"
#include "widgets/ZephrinKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Whole instances with the real Java runtime: what the first and the last interface of a
// process do, the editor coming and going, and the settings a session leaves for the next.

namespace
{
class MainInterfaceSession : public JavaInstanceTest
{
protected:
    void SetUp() override
    {
        JavaInstanceTest::SetUp();
        layOut();
    }

    juce::File settingsFile() const
    {
        return home().getChildFile (".config/Zephrin/Settings/Zephrin Zaviviv.settings");
    }

    /** The settings file's values as they are on disk now. */
    juce::StringPairArray storedSettings() const
    {
        // A new PropertiesFile loads the file as it is constructed, so this sees what was really
        // written and not the values a live processor holds in memory. A file that does not exist
        // yet reads as no keys. The return by value copies the pairs before the local file object
        // goes away.
        juce::PropertiesFile::Options options;
        juce::PropertiesFile file (settingsFile(), options);
        return file.getAllProperties();
    }

    static ZephrinInterface& interfaceOf (ZephrinPluginAudioProcessor& p)
    {
        return *p.getZephrinObjects()->mainInterface;
    }

    static ZephrinComponent* firstControlOf (Module& module)
    {
        // Entries can be null and controls can be nameless; both are passed over, because the
        // mappings built from the result identify the control by its name.
        for (auto& ref : module.components)
            if (auto* control = ref.get(); control != nullptr && control->name.isNotEmpty())
                return control;

        return nullptr;
    }

    // Fills in the identity of the control as a learn would need it: module ID, control name and
    // component ID, plus the uuid when the owner is a Module. The control must already belong to a
    // module, since its module pointer is followed without a check.
    static ZephrinMapping::MapData mappingOf (ZephrinComponent& control, int kind)
    {
        ZephrinMapping::MapData data;
        data.kind = kind;
        data.moduleID = control.module->zephrinID;
        data.controlName = control.name;
        data.componentID = control.zephrinID;
        if (auto* owner = dynamic_cast<Module*> (control.module.get()))
            data.moduleUuid = owner->uuid.toString();

        // The kind decides which field carries the source: a MIDI mapping holds a sample event
        // (channel 1, controller 21, value 64), any other kind a parameter index.
        if (kind == ZephrinMapping::midiKind)
            data.midiMessage = juce::MidiMessage::controllerEvent (1, 21, 64);
        else
            data.parameterIndex = 3;

        return data;
    }
};

const char* const secondSessionHome = "ZEPHRIN_SECOND_SESSION_HOME";
// JUCE counts months from 0, so month 2 is March, and the final false means UTC. Both processes
// therefore build the same instants whatever the time zone, and the odd milliseconds show up any
// rounding on the way through the file.
const juce::Time firstSessionCatalogCheck (2026, 2, 4, 5, 6, 7, 8, false);
const juce::Time firstSessionProductCheck (2026, 10, 30, 23, 59, 1, 999, false);
}

TEST_F (MainInterfaceSession, TwoInstancesRunTheFirstAndLastInterfaceStepsOnce)
{
    // Has to exist before the first processor, as the lines compared below are those logged while
    // the two interfaces are built.
    EngineLines log ("ZephrinInterface -");
    // Starts without a file, so a key found later can only have been written during this test.
    settingsFile().deleteFile();

    // Held by pointer so that the test decides which instance closes first and can look at the
    // file between the two.
    auto a = std::make_unique<ZephrinPluginAudioProcessor> (Bundle::instrument);
    ASSERT_TRUE (JavaEngine::mEngine->IsEngineOK());
    auto* scanner = PresetManager::presetDB;
    ASSERT_NE (scanner, nullptr);
    EXPECT_TRUE (scanner->scannerStarted);

    auto b = std::make_unique<ZephrinPluginAudioProcessor> (Bundle::instrument);
    EXPECT_EQ (PresetManager::presetDB, scanner) << "one preset database for the process";
    EXPECT_EQ (ZephrinWeb::refCount, 2);

    // The comparison is exact and ordered: seven lines from the first instance, then the same
    // seven from the second, fourteen in all. A step that is skipped, repeated or interleaved with
    // the other instance fails it.
    const juce::StringArray once { "ZephrinInterface - 1", "ZephrinInterface - 2", "ZephrinInterface - 3", "ZephrinInterface - 4",
                                   "ZephrinInterface - 5", "ZephrinInterface - 6", "ZephrinInterface -7" };
    juce::StringArray twice (once);
    twice.addArray (once);
    EXPECT_EQ (log.get(), twice);

    // Each instance has its own interface, rack, side tabs and toolbar.
    auto& first = interfaceOf (*a);
    auto& second = interfaceOf (*b);
    EXPECT_NE (&first, &second);
    EXPECT_NE (first.GetCabinetMgr(), second.GetCabinetMgr());
    EXPECT_EQ (first.toolbar.getNumItems(), 18);
    EXPECT_EQ (second.toolbar.getNumItems(), 18);
    EXPECT_NE (first.GetCabinetMgr()->performModule.get(), nullptr) << "the interface builds the built-in panels";

    // Only the last interface writes its own keys.
    a.reset();
    // The count drops from 2 to 1 here and reaches 0 with the second reset; the keys may appear in
    // the file only after that second one.
    EXPECT_EQ (ZephrinWeb::refCount, 1);
    EXPECT_FALSE (storedSettings().containsKey ("Perform Mappings"));

    b.reset();
    EXPECT_EQ (ZephrinWeb::refCount, 0);
    const auto stored = storedSettings();
    EXPECT_TRUE (stored.containsKey ("Perform Mappings"));
    EXPECT_EQ (stored["NumRecentPresets"], "");
    EXPECT_FALSE (stored.containsKey ("accessToken"));
    EXPECT_FALSE (stored.containsKey ("accessToken")) << "the access token is never kept in the settings";
}

TEST_F (MainInterfaceSession, TheEditorComesAndGoesFiftyTimesAroundTheSameInterface)
{
    ZephrinPluginAudioProcessor p (Bundle::instrument);
    auto* mainInterface = &interfaceOf (p);
    // Taken before any editor exists. If opening or closing an editor left a child behind in the
    // interface, fifty rounds would make the count at the end differ.
    const int children = mainInterface->getNumChildComponents();

    for (int i = 0; i < 50; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        ASSERT_NE (editor, nullptr);
        // Asserted rather than expected, because the bounds comparison that follows means nothing
        // unless the interface really sits inside this editor.
        ASSERT_EQ (mainInterface->getParentComponent(), editor.get()) << i;
        EXPECT_EQ (mainInterface->getBounds(), editor->getLocalBounds()) << i;
        // Deleting the editor must detach the interface without destroying it: the processor's
        // objects keep it, and the next round puts the same one into a new editor.
        editor.reset();
        EXPECT_EQ (mainInterface->getParentComponent(), nullptr) << i;
    }

    EXPECT_EQ (p.getZephrinObjects()->mainInterface, mainInterface);
    EXPECT_EQ (mainInterface->getNumChildComponents(), children);
}

TEST_F (MainInterfaceSession, ASessionsKeysAreAppliedByTheNextProcess)
{
    {
        // Lives in its own block so that the processor is destroyed, and its keys written, before
        // the settings are read below.
        ZephrinPluginAudioProcessor p (Bundle::instrument);
        auto& ui = interfaceOf (p);
        auto* rack = ui.GetCabinetMgr();
        ASSERT_NE (rack->performModule.get(), nullptr);
        auto* knob = firstControlOf (*rack->performModule);
        ASSERT_NE (knob, nullptr);

        // The same knob gets one mapping of each kind. Only the MIDI one may reach the next
        // process, which expects exactly one mapping.
        rack->controlMappingManager->AddMapping (mappingOf (*knob, ZephrinMapping::midiKind));
        rack->controlMappingManager->AddMapping (mappingOf (*knob, ZephrinMapping::parameterKind));
        ui.ShowLibraryPanel (false);
        // Chosen larger than many screens, so the next process also shows how a stored size is
        // limited to the display.
        ui.windowWidth = 3000;
        ui.windowHeight = 2000;
        // The Modules tab as a table grouped by maker and sorted newest first; the Cabinets tab shown.
        auto* modules = ui.GetLibraryTab (ZEPH_LIB_MODULES);
        ASSERT_NE (modules, nullptr);
        modules->SetViewType (LIB_VIEW_TABLE);
        modules->SetFilterType (ZEPH_FILTER_MANUFACTURER);
        modules->SetSortType (catSortDateNewestToOldest, false);
        ui.tabbedPanel->setCurrentTabIndex (TabbedPanel::libraryTabPosition (ZEPH_LIB_CABINETS));

        auto& s = ZephrinPrefs::get()->settings;
        s.DefaultZoom = 200;
        s.bUseMultipleThreadsForMixingV2 = true;
        s.numThreadsForMixingV2 = 4;
        ZephrinPrefs::get()->appProperties->getUserSettings()->setValue ("NumRecentPresets", 2);

        ZephrinWeb::TZephWebVars session;
        session.username = "ana@example.com";
        session.accessToken = "tok-ana-1";
        // The two flags get opposite values, so swapping them while storing or loading would be
        // noticed.
        session.legacyLogin = false;
        session.legacyLoginV2 = true;
        session.lastCatalogCheck = firstSessionCatalogCheck;
        session.lastProductCheck = firstSessionProductCheck;
        ZephrinWeb::getInstance()->SetZephWebVars (session);
    }

    const auto stored = storedSettings();

    for (const auto* key : { "PluginWindowWidth", "PluginWindowHeight", "Showing Perform", "Showing Library", "Showing Cables",
                             "TabPanel Width", "ActiveLibTab", "Perform Mappings", "UserPresetFolder", "CurrentCollection",
                             "CurrentCategory", "NumRecentPresets", "CabinetTheme", "DefaultZoom", "username", "legacyLogin",
                             "legacyLoginV2", "lastCatalogCheck", "lastProductCheck" })
        EXPECT_TRUE (stored.containsKey (key)) << key;

    // The raw size is stored, not one cut to the screen; the limit is applied when the next
    // process loads it.
    EXPECT_EQ (stored["PluginWindowWidth"], "3000");
    EXPECT_EQ (stored["Showing Library"], "0");
    // The loop above has already found this key, so the empty string is a stored value. On its own
    // the comparison would also accept a missing key.
    EXPECT_EQ (stored["NumRecentPresets"], "");

    // The next process: this test program again, on the same folders.
    juce::ChildProcess next;
    // A second process is needed because the engine, the preset database and the preferences are
    // reached through process-wide objects, which could carry values over in memory and hide a key
    // that was never stored.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ::setenv (secondSessionHome, home().getFullPathName().toRawUTF8(), 1);
    // The child inherits the environment as it is at this moment, so the variable has to be set
    // before the start.
    ASSERT_TRUE (next.start (juce::StringArray { self, "--gtest_filter=MainInterfaceSession.SecondSessionAppliesTheKeys" }));
    // Blocks until the child closes its output, which lets the exit code be read afterwards.
    const auto output = next.readAllProcessOutput();
    ::unsetenv (secondSessionHome);

    EXPECT_EQ (next.getExitCode(), 0u) << output;
    // Exit code 0 is not enough: a filter that matches no test, or a test that skips itself, also
    // ends with 0. Only this line proves that the partner ran and passed.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

TEST_F (MainInterfaceSession, SecondSessionAppliesTheKeys)
{
    const auto previous = juce::SystemStats::getEnvironmentVariable (secondSessionHome, {});

    if (previous.isEmpty())
        GTEST_SKIP() << "run by the first session's test";

    // The first session's settings, in this process's own fresh folders.
    const auto from = juce::File (previous).getChildFile (".config/Zephrin/Settings");
    // Must come before the processor is built, since the interface takes these values up during
    // construction and the checks below read them straight away.
    ASSERT_TRUE (from.copyDirectoryTo (settingsFile().getParentDirectory()));

    ZephrinPluginAudioProcessor p (Bundle::instrument);
    auto& ui = interfaceOf (p);
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    // The smaller of stored size and usable screen area wins: on an area 1920 wide, 3000 becomes
    // 1920, while on one 3840 wide it stays 3000.
    EXPECT_EQ (ui.windowWidth, juce::jmin (3000, area.getWidth()));
    EXPECT_EQ (ui.windowHeight, juce::jmin (2000, area.getHeight()));
    EXPECT_FALSE (ui.IsLibraryShown());
    EXPECT_EQ (ui.GetCabinetMgrViewport()->zoomPercent, 150);

    auto* modules = ui.GetLibraryTab (ZEPH_LIB_MODULES);
    ASSERT_NE (modules, nullptr);
    EXPECT_EQ (modules->viewType, LIB_VIEW_TABLE) << "the list view came back";
    EXPECT_EQ (modules->filterType, ZEPH_FILTER_MANUFACTURER) << "the grouping came back";
    EXPECT_EQ (modules->sortType, catSortDateNewestToOldest) << "the sort came back";
    EXPECT_EQ (ui.tabbedPanel->getCurrentTabIndex(), TabbedPanel::libraryTabPosition (ZEPH_LIB_CABINETS));
    EXPECT_EQ (ZephrinPrefs::get()->settings.DefaultZoom, 150);

    // The perform panel's mapping came back; the host-parameter one was never kept.
    auto* mappings = ui.GetCabinetMgr()->controlMappingManager.get();
    // Two mappings were added in the first process and one is left. The assert also guards the
    // access to entry 0 on the following line.
    ASSERT_EQ (mappings->GetNumMappings(), 1);
    EXPECT_EQ (mappings->GetMappingData (0).kind, ZephrinMapping::midiKind);
    EXPECT_EQ (ZephrinPrefs::get()->appProperties->getUserSettings()->getValue ("NumRecentPresets"), "");

    // The store session left by the first process, without its token.
    const auto session = ZephrinWeb::getInstance()->GetZephWebVars();
    EXPECT_EQ (session.username, "ana@example.com");
    EXPECT_TRUE (session.accessToken.isEmpty());
    EXPECT_FALSE (session.legacyLogin);
    EXPECT_TRUE (session.legacyLoginV2);
    EXPECT_EQ (session.lastCatalogCheck, firstSessionCatalogCheck);
    EXPECT_EQ (session.lastProductCheck, firstSessionProductCheck);
}

// Calls the focus callbacks directly, so no real window or keyboard focus is needed, then asks
// once for one module and once for several and answers each question with a different button.
TEST_F (MainInterfaceSession, TheUpdateQuestionIsAskedInTheFocusedInterfaceAndItsAnswerStartsTheDownloads)
{
    auto processor = std::make_unique<ZephrinPluginAudioProcessor> (Bundle::instrument);
    auto& ui = interfaceOf (*processor);
    auto& web = *ZephrinWeb::getInstance();
    auto& catalog = *web.catalog;

    // The interface with the keyboard focus is the one asked; losing the focus forgets it.
    catalog.downloadAllCalls.clear();
    ui.focusLost (juce::Component::focusChangedDirectly);
    web.AskFocusedInterfaceToDownloadModules (2);
    EXPECT_FALSE (ui.messageDialog->isOpen()) << "no focused interface: no question";

    ui.focusGained (juce::Component::focusChangedDirectly);

    struct Case { int count; const char* title; const char* text; int button; bool skipUpdates; };

    // The count selects singular or plural wording, and the button selects the argument of the
    // download: 1 with Yes must give a single recorded call with false, 3 with No a single call
    // with true. So No still starts the downloads, but with updates skipped.
    for (const auto& c : { Case { 1, "Download Update?", "There is an update to a module.  Would you like to download it?",
                                  SafeMsgDialog::YesButton, false },
                           Case { 3, "Download Updates?", "There are updates to your modules.  Would you like to download them?",
                                  SafeMsgDialog::NoButton, true } })
    {
        SCOPED_TRACE (c.count);
        catalog.downloadAllCalls.clear();
        web.AskFocusedInterfaceToDownloadModules (c.count);
        ASSERT_TRUE (ui.messageDialog->isOpen());
        EXPECT_EQ (ui.messageDialog->getFrame()->getDialogId(), "askToDownloadModule");
        EXPECT_EQ (ui.messageDialog->getFrame()->getTitle(), juce::String (c.title));
        EXPECT_EQ (ui.messageDialog->getMessage(), juce::String (c.text));

        ui.messageDialog->buttonClicked (ui.messageDialog->getButton (c.button));
        // The dialog need not be closed when the click returns, so messages are pumped until it
        // is. Only then is the list of recorded calls compared.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! ui.messageDialog->isOpen(); }, 20000));
        EXPECT_EQ (catalog.downloadAllCalls, juce::Array<bool> (c.skipUpdates));
    }

    // The account page's choice reaches the catalog at once.
    ZephrinInterface::SetShouldAskUserBeforeDownloadingModules (true);
    EXPECT_TRUE (catalog.bAskBeforeUpdate);
    ZephrinInterface::SetShouldAskUserBeforeDownloadingModules (false);
    EXPECT_FALSE (catalog.bAskBeforeUpdate);
    EXPECT_NE (ui.softwareUpdater, nullptr);
    EXPECT_EQ (ui.softwareUpdater->productID, "156");

    processor.reset();
}

namespace
{
const char* const performMappingsHome = "ZEPHRIN_PERFORM_MAPPINGS_HOME";

/** A module of the rack with one knob of its own, "Level"; no Java side. */
class KnobModule : public Module
{
public:
    // The component is added as a child and also registered as a control; the registration is what
    // lets a lookup by name or a mapping find it. The name is set first, so the knob is never
    // registered nameless.
    explicit KnobModule (ZephrinObjects* context)
        : Module (context, 120, 360), knob (context)
    {
        knob.name = "Level";
        knob.displayName = "Level";
        knob.setBounds (10, 10, 40, 40);
        addAndMakeVisible (knob);
        AddZephrinComponent (&knob);
    }

    ~KnobModule() override
    {
        // The knob is a member and dies right after this body, so it has to leave the module's
        // list of controls while it still exists.
        RemoveZephrinComponent (&knob);
    }

    juce::String GetTooltipText (ZephrinComponent*) override  { return {}; }

    ZephrinKnob knob;
};

/** Learns the controller for the control as "MIDI Learn" does: learn once, then the event. */
void learnController (ControlMappingManager& mappings, ZephrinComponent& control, int number)
{
    // Learn mode comes first, then the control, then the event that completes the pair; the event
    // would otherwise have no control to be tied to.
    mappings.SetLearnMode (true, 0);
    mappings.SetLearnControl (&control, true);
    const auto event = juce::MidiMessage::controllerEvent (1, number, 100);
    mappings.OnMIDIMessage (event);
    // Carries out here what the MIDI call left pending, so the mapping can be counted as soon as
    // this returns, without running the message loop.
    mappings.DeliverAudioThreadWork();
}
}

// A controller learned for perform "Knob 1" belongs to the installation: the next process finds
// it in the settings and the knob follows it. One learned for a module's knob goes with the
// patch only, never into the settings.
TEST_F (MainInterfaceSession, AControllerLearnedForPerformKnobOneOutlivesTheProcessAndOneOnAModuleDoesNot)
{
    {
        ZephrinPluginAudioProcessor p (Bundle::instrument);
        auto* rack = interfaceOf (p).GetCabinetMgr();
        auto& mappings = *rack->controlMappingManager;
        auto* knobOne = rack->performModule->GetZephrinComponentByName ("Knob 1");
        ASSERT_NE (knobOne, nullptr);
        auto* cabinet = rack->Add (-1, false);
        // Ownership moves to the cabinet; the returned pointer is used only while the processor in
        // this block lives.
        auto* module = cabinet->Add (std::make_unique<KnobModule> (p.getZephrinObjects()), { 0, 0 }, true);
        ASSERT_NE (module, nullptr);

        learnController (mappings, *knobOne, 7);
        learnController (mappings, module->knob, 8);
        ASSERT_EQ (mappings.GetNumMappings(), 2);
        // The event that teaches the mapping also moves the knob: 100 of 127 is about 0.787.
        EXPECT_NEAR (knobOne->GetComponentNormalizedValue(), 100.0 / 127.0, 1e-9);
    }

    const auto stored = juce::ValueTree::fromXml (storedSettings()["Perform Mappings"]);
    // Memory held two mappings and the file must hold one. Text that does not parse gives an
    // invalid tree with no children, so this assert catches that too.
    ASSERT_EQ (stored.getNumChildren(), 1) << stored.toXmlString();
    EXPECT_EQ (stored.getChild (0)["controlName"].toString(), "Knob 1");

    juce::ChildProcess next;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ::setenv (performMappingsHome, home().getFullPathName().toRawUTF8(), 1);
    ASSERT_TRUE (next.start (juce::StringArray { self, "--gtest_filter=MainInterfaceSession.NextProcessFollowsTheControllerLearnedForPerformKnobOne" }));
    const auto output = next.readAllProcessOutput();
    ::unsetenv (performMappingsHome);

    EXPECT_EQ (next.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

TEST_F (MainInterfaceSession, NextProcessFollowsTheControllerLearnedForPerformKnobOne)
{
    const auto previous = juce::SystemStats::getEnvironmentVariable (performMappingsHome, {});

    if (previous.isEmpty())
        GTEST_SKIP() << "run by the test that learns the controller";

    const auto from = juce::File (previous).getChildFile (".config/Zephrin/Settings");
    ASSERT_TRUE (from.copyDirectoryTo (settingsFile().getParentDirectory()));

    ZephrinPluginAudioProcessor p (Bundle::instrument);
    auto* rack = interfaceOf (p).GetCabinetMgr();
    auto& mappings = *rack->controlMappingManager;
    ASSERT_EQ (mappings.GetNumMappings(), 1);
    const auto data = mappings.GetMappingData (0);
    EXPECT_EQ (data.kind, ZephrinMapping::midiKind);
    EXPECT_EQ (data.controlName, "Knob 1");

    auto* knobOne = rack->performModule->GetZephrinComponentByName ("Knob 1");
    ASSERT_NE (knobOne, nullptr);
    // Learned on channel 1 but sent on channel 5: the match goes by controller number, and true
    // means that a mapping took the event.
    EXPECT_TRUE (mappings.OnMIDIMessage (juce::MidiMessage::controllerEvent (5, 7, 127)));
    // The knob follows through the message loop, hence the pumping. 127 / 127 is exactly 1, so no
    // tolerance is needed.
    EXPECT_TRUE (pumpMessagesUntil ([knobOne] { return knobOne->GetComponentNormalizedValue() == 1.0; }, 20000));
    EXPECT_FALSE (mappings.OnMIDIMessage (juce::MidiMessage::controllerEvent (5, 8, 127))) << "the module's controller was never kept";
}
