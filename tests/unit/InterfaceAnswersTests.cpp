/*
 * Runs a whole interface over real preset files and checks what its answers, program changes and
 * action messages do to the patch. A program change is recorded on the audio side by
 * OnProgramChangeFromAudio, taken later in the message loop, and then either loads a row or opens
 * a question in messageDialog, where answer presses a button. The fixture lists eight presets, P1
 * to P8, so rows are program numbers modulo eight. Much of this happens through messages, so tests
 * call settle or pump the loop before they look.
 */
#include "unit/InterfaceFixture.h"
#include "unit/RackFixture.h"

#include "core/ZephrinConstants.h"
#include "interface/AboutBox.h"
#include "interface/CustomToolbarButton.h"
#include "presets/SavePresetWindow.h"
#include "rack/CabinetMgrViewport.h"
#include "routing/CableMgr.h"
#include "support/AllocationCounter.h"
#include "support/CaseName.h"
#include "support/LockCounter.h"
#include "support/RecordingUrlOpener.h"
#include "widgets/ZephrinKnob.h"

#include <thread>

// The interface's answers to its questions, MIDI program changes handed from the audio thread,
// the action messages it reacts to, and the about box.

namespace
{
class InterfaceAnswers : public InterfaceTest
{
protected:
    // The base SetUp calls this before it makes the interface, so the first scan already finds the
    // files.
    void writePresets() override
    {
        // Eight presets in one category; the browser shows "Bass" of "Mine".
        for (int i = 1; i <= 8; ++i)
            writePreset (userRoot(), "Mine", "Bass", "P" + juce::String (i));
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (InterfaceTest::SetUp());
        presets->RebuildAll ("Mine");
        presets->SetCategory ("Bass");
        // Row numbers in the tests are worked out modulo eight, so another count would make them
        // meaningless.
        ASSERT_EQ (presets->NumPresetsInCurrentCategory(), 8);
    }

    juce::String shownQuestion() const
    {
        auto* frame = ui->messageDialog->getFrame();
        return ui->messageDialog->isOpen() && frame != nullptr ? frame->getDialogId() : juce::String();
    }

    // Presses the button without a mouse, then pumps the loop so that work the answer posted can
    // run. A missing button ends this helper but not the calling test, which goes on and is
    // reported as failed.
    void answer (int button)
    {
        auto* b = ui->messageDialog->getButton (button);
        ASSERT_NE (b, nullptr) << button;
        ui->messageDialog->buttonClicked (b);
        pumpMessages (20);
    }

    bool saveDialogShown() const  { return presets->saveWindow->IsShowing(); }

    void closeSaveDialog()
    {
        if (auto* frame = presets->saveWindow->dialog.get())
            frame->CloseDialog();
    }

    /** Waits until the message thread has taken any recorded program change and its load ended;
        the audio thread's signal is already waiting in the message loop. */
    void settle()
    {
        // The plain wait has to come first: until the change is taken no preset is loading, and
        // the condition below would be met at once.
        pumpMessages (50);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! presets->IsLoadingPreset(); }));
        pumpMessages (20);
    }

    juce::String loadedName() const  { return presets->loadedPreset.displayName; }
};
}

//==============================================================================
TEST_F (InterfaceAnswers, QuestionsAreAnsweredByIdAndButton)
{
    struct Case
    {
        const char* id;
        int button;
        bool saveDialog;     // the Save Preset dialog opens
        bool cleared;        // the patch was emptied
    };

    // No to programChangeSwitchDirty is left to the next test, since it loads a row. An unknown id
    // closes the box and changes nothing.
    const Case cases[] = {
        { "newDoc", SafeMsgDialog::YesButton, true, false },
        { "newDoc", SafeMsgDialog::NoButton, false, true },
        { "newDoc", SafeMsgDialog::CancelButton, false, false },
        { "programChangeSwitchDirty", SafeMsgDialog::YesButton, true, false },
        { "programChangeSwitchDirty", SafeMsgDialog::CancelButton, false, false },
        { "somethingUnknown", SafeMsgDialog::YesButton, false, false },
        { "somethingUnknown", SafeMsgDialog::OKButton, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.button));
        // Drops the mark the last round left, so the load starts from a patch counted as
        // unmodified. The edit then sets it again and adds the cabinet by which an emptied rack is
        // told from a kept one.
        ui->bDirty = false;
        ASSERT_NO_FATAL_FAILURE (load ("Bass", "P1"));
        ASSERT_NO_FATAL_FAILURE (edit());
        const int cabinets = rack->cabinetList.size();

        ui->messageDialog->showYesNoCancelBox (c.id, SafeMsgDialog::QuestionIcon, "Q", "Q", {}, {}, {}, 5);

        // The question is replaced by a message box here, because answer needs an OK button to
        // press.
        if (c.button == SafeMsgDialog::OKButton)
            ui->messageDialog->showMessageBox (c.id, SafeMsgDialog::InfoIcon, "M", "M", {}, {});

        answer (c.button);

        EXPECT_EQ (shownQuestion(), "") << "every answer closes the box";
        EXPECT_EQ (saveDialogShown(), c.saveDialog);
        EXPECT_EQ (presets->loadedPreset.location.isEmpty(), c.cleared);
        EXPECT_EQ (rack->cabinetList.size() < cabinets, c.cleared);
        EXPECT_EQ (loadedName() == "P1", ! c.cleared) << "Yes keeps the patch to save it";
        // An open Save Preset dialog would spoil the next round's check.
        closeSaveDialog();
    }
}

TEST_F (InterfaceAnswers, NoToAProgramChangeQuestionLoadsTheRowWithoutAskingAgain)
{
    ASSERT_NO_FATAL_FAILURE (load ("Bass", "P1"));
    ASSERT_NO_FATAL_FAILURE (edit());

    // 13 modulo 8 is row 5, which the question keeps in userData until it is answered.
    ui->OnProgramChange (13, true, false);
    ASSERT_EQ (shownQuestion(), "programChangeSwitchDirty");
    EXPECT_EQ ((int) ui->messageDialog->userData, 5);
    EXPECT_EQ (loadedName(), "P1") << "nothing loads before the answer";

    answer (SafeMsgDialog::NoButton);
    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (shownQuestion(), "");
    EXPECT_FALSE (presets->msgBox.isOpen()) << "the browser's own question is not asked";
    EXPECT_EQ (loadedName(), displayNameAt (5));
    EXPECT_FALSE (ui->bDirty);
}

TEST_F (InterfaceAnswers, NoKeepsThePatchWhenTheFileIsNoPreset)
{
    // The row's file was broken after the scan: the answer must not leave an empty rack.
    ASSERT_NO_FATAL_FAILURE (load ("Bass", "P1"));
    ASSERT_NO_FATAL_FAILURE (edit());
    // Counted after the edit, so an equal count later shows that the unsaved cabinet survived too.
    const int cabinets = rack->cabinetList.size();
    TPresetStruct entry;
    presets->GetPresetInfo (5, entry);
    ASSERT_TRUE (juce::File (entry.location).replaceWithText ("no preset"));

    ui->OnProgramChange (5, true, false);
    answer (SafeMsgDialog::NoButton);
    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (rack->cabinetList.size(), cabinets);
    EXPECT_EQ (loadedName(), "P1");

    // The same for a dropped file.
    const auto broken = home().getChildFile ("Broken.zephrinpreset");
    ASSERT_TRUE (broken.replaceWithText ("no preset"));
    // The call reports true although it has so far just asked, because the patch is modified.
    ASSERT_TRUE (ui->OnLoadFile (broken.getFullPathName()));
    ASSERT_EQ (shownQuestion(), "droppedPresetFile");
    answer (SafeMsgDialog::NoButton);
    EXPECT_EQ (rack->cabinetList.size(), cabinets);
    EXPECT_EQ (loadedName(), "P1");
}

TEST_F (InterfaceAnswers, UpdateSoftwareNeededOpensTheLibraryPageThroughTheOpener)
{
    // Nothing passes the opener on, so it must exist before the answer that launches the page.
    RecordingUrlOpener opener;

    ui->DoMsgBox ("updateSoftwareNeeded", "Update", "Update?", SafeMsgDialog::QuestionIcon, true, {});
    answer (SafeMsgDialog::NoButton);
    EXPECT_TRUE (opener.launched.isEmpty());

    ui->DoMsgBox ("updateSoftwareNeeded", "Update", "Update?", SafeMsgDialog::QuestionIcon, true, {});
    answer (SafeMsgDialog::YesButton);
    ASSERT_EQ (opener.launched.size(), 1);
    // A launch is recorded as a list of strings, and the last one carries the address.
    EXPECT_TRUE (opener.launched[0][opener.launched[0].size() - 1].endsWith ("/my/library"));
}

//==============================================================================
TEST_F (InterfaceAnswers, AProgramChangeLoadsItsRowModuloTheListAndTheLastOfABurstWins)
{
    struct Case { int program; int row; };

    // 10 gives row 2, while 128 and 1000000000 divide by eight without rest and give row 0.
    for (const auto& c : { Case { 10, 2 }, Case { 7, 7 }, Case { 0, 0 }, Case { 128, 0 }, Case { 1000000000, 0 } })
    {
        SCOPED_TRACE (c.program);
        // P4 is row 3, which no case expects, so a change that did nothing would be noticed.
        ASSERT_NO_FATAL_FAILURE (load ("Bass", "P4"));
        ZephrinInterface::OnProgramChangeFromAudio (&objects, c.program);
        ASSERT_NO_FATAL_FAILURE (settle());
        EXPECT_EQ (presets->loadedPresetRow, c.row);
        EXPECT_EQ (loadedName(), displayNameAt (c.row));
    }

    // A negative program loads nothing.
    ASSERT_NO_FATAL_FAILURE (load ("Bass", "P4"));
    // In C++ -1 % 8 is -1, which is no row, so the modulo alone does not cover a negative program.
    ZephrinInterface::OnProgramChangeFromAudio (&objects, -1);
    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (loadedName(), "P4");

    // Three in one block: only the last is acted on, once.
    int loads = 0;
    // Counts loads by their action message. n refers to the test's own loads variable, so the
    // listener must be removed before the two go out of scope.
    struct Counter : public juce::ActionListener
    {
        int& n;
        explicit Counter (int& count) : n (count) {}
        void actionListenerCallback (const juce::String& m) override  { n += m == PRESET_LOADED ? 1 : 0; }
    } counter (loads);
    presets->addActionListener (&counter);

    // The loop is not pumped in between, so 3 and then 6 replace the waiting number before it is
    // read.
    for (int program : { 1, 3, 6 })
        ZephrinInterface::OnProgramChangeFromAudio (&objects, program);

    // Action messages arrive through the message loop, so the listener stays until it has been
    // pumped.
    ASSERT_NO_FATAL_FAILURE (settle());
    presets->removeActionListener (&counter);
    EXPECT_EQ (loads, 1);
    EXPECT_EQ (presets->loadedPresetRow, 6);
}

// A load ends one message later; a host's program change taken in between is refused by the
// manager, and it used to be lost, leaving the patch on an earlier program.
TEST_F (InterfaceAnswers, AProgramChangeThatComesWhileAPresetLoadsIsLoadedAfterIt)
{
    ASSERT_NO_FATAL_FAILURE (load ("Bass", "P1"));

    // The interface's deferred work is queued first, the end of the load after it.
    ZephrinInterface::OnProgramChangeFromAudio (&objects, 5);
    ui->TakeProgramChange();
    // The patch is unmodified, so this starts at once; the next line makes sure that program 5
    // really meets a running load.
    ASSERT_TRUE (presets->LoadPreset (rowOf ("Bass", "P2")));
    ASSERT_TRUE (presets->IsLoadingPreset());
    ASSERT_NO_FATAL_FAILURE (settle());
    // settle can return between the end of P2 and the start of the postponed program, hence this
    // second wait for P6 at row 5.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return loadedName() == "P6"; })) << loadedName();
    EXPECT_EQ (presets->loadedPresetRow, 5);
}

TEST_F (InterfaceAnswers, AProgramChangeAsksForAModifiedPatchAndIsDroppedWhenTheSettingIsOff)
{
    ASSERT_NO_FATAL_FAILURE (load ("Bass", "P1"));
    ASSERT_NO_FATAL_FAILURE (edit());

    ZephrinInterface::OnProgramChangeFromAudio (&objects, 10);
    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (shownQuestion(), "programChangeSwitchDirty");
    EXPECT_EQ ((int) ui->messageDialog->userData, 2);
    answer (SafeMsgDialog::CancelButton);
    EXPECT_EQ (loadedName(), "P1");

    // Without asking the changes are lost.
    ZephrinPrefs::get()->settings.bAskToSavePresets = false;
    // Cancel left the patch modified, so this load goes through without a question on account of
    // the setting alone.
    ZephrinInterface::OnProgramChangeFromAudio (&objects, 10);
    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (shownQuestion(), "");
    EXPECT_EQ (presets->loadedPresetRow, 2);

    // With program changes off nothing happens, nor with an empty list.
    ZephrinPrefs::get()->settings.bProgramChangesChangePresets = false;
    // Row 4 differs from the loaded row 2, and both ways in are tried: through the audio side and
    // straight to the interface.
    ZephrinInterface::OnProgramChangeFromAudio (&objects, 4);
    ui->OnProgramChange (4, false, false);
    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (presets->loadedPresetRow, 2);

    ZephrinPrefs::get()->settings.bProgramChangesChangePresets = true;
    const auto before = loadedName();
    // An empty list leaves nothing to take the modulo by, so the change has to be dropped before a
    // row is worked out.
    presets->SetCategory ("Empty");
    ZephrinInterface::OnProgramChangeFromAudio (&objects, 4);
    ASSERT_NO_FATAL_FAILURE (settle());
    EXPECT_EQ (loadedName(), before);
    EXPECT_EQ (presets->CurrentCategory (false), "Empty") << "a program change never changes the browser's list";
}

TEST_F (InterfaceAnswers, TheAudioThreadsPartAllocatesNothingAndTakesNoLock)
{
    // Once per process the settings are made; the audio thread meets them made.
    ZephrinInterface::OnProgramChangeFromAudio (&objects, 1);
    settle();

    int allocations = 0, locks = 0;
    std::vector<std::string> lockers;

    // The counters are made on the audio thread itself, once it runs, so what starting the thread
    // costs stays out of the result.
    std::thread audio ([&]
    {
        const AllocationCounter allocated;
        const LockCounter locked;

        for (int i = 0; i < 1000; ++i)
            ZephrinInterface::OnProgramChangeFromAudio (&objects, i % 128);

        allocations = allocated.count();
        locks = locked.count();
        lockers = locked.lockers();
    });

    // The thread writes three plain variables; join makes them fit to be read here.
    audio.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0) << (lockers.empty() ? "" : lockers.front());

    ASSERT_NO_FATAL_FAILURE (settle());
    // The last call passes 999 % 128 = 103, and 103 % 8 is row 7.
    EXPECT_EQ (presets->loadedPresetRow, 999 % 128 % 8);
}

//==============================================================================
TEST_F (InterfaceAnswers, ZoomChangeNamesTheZoomInTheButtonsTooltip)
{
    auto* view = ui->GetCabinetMgrViewport();
    ASSERT_NE (view, nullptr);
    ASSERT_NE (ui->zoomButton.getComponent(), nullptr);

    ui->SetZoom (80);
    ui->actionListenerCallback (ZOOM_CHANGE);
    EXPECT_EQ (ui->zoomButton->tooltipText, "Zoom (80%)");
}

TEST_F (InterfaceAnswers, PrefsChangedGivesEveryKnobTheKnobStyle)
{
    auto* cabinet = rack->Add (-1, false);
    auto* module = cabinet->Add (std::make_unique<TestModule> (&objects, 200), juce::Point<int> { 0, 0 }, true);
    ASSERT_NE (module, nullptr);
    auto knob = std::make_unique<ZephrinKnob> (&objects);
    // The module does not own the knob, which is freed at the end of the test, before TearDown
    // takes the rack away.
    module->addAndMakeVisible (*knob);

    // Three styles in turn, so a knob that merely keeps its first style fails.
    for (auto style : { juce::Slider::RotaryHorizontalDrag, juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::RotaryVerticalDrag })
    {
        ZephrinPrefs::get()->settings.KnobStyle = style;
        ui->actionListenerCallback (PREFS_CHANGED_MESSAGE);
        EXPECT_EQ (knob->getSliderStyle(), style);
    }
}

//==============================================================================
TEST_F (InterfaceAnswers, TheLogoShowsOneAboutBoxWithTheVersionAndItsLinkGoesThroughTheOpener)
{
    ui->ShowAboutBox();
    ASSERT_NE (ui->aboutBox, nullptr);
    auto* firstFrame = ui->aboutBox->aboutDialog.get();
    ui->ShowAboutBox();
    EXPECT_EQ (ui->aboutBoxesMade, 1);
    EXPECT_EQ (ui->aboutBox->aboutDialog.get(), firstFrame) << "the same dialog shows it again";

    auto& box = *ui->aboutBox;
    EXPECT_EQ (box.buildLabel.getText(), "2.7.0");
    EXPECT_EQ (box.buildCaptionLabel.getText(), "Build: ");
    EXPECT_EQ (box.productLabel.getText(), "Zephrin Zaviviv");
    EXPECT_EQ (box.getWidth(), 360);
    EXPECT_EQ (box.getHeight(), 370);
    ASSERT_NE (box.aboutDialog.get(), nullptr);
    EXPECT_TRUE (box.aboutDialog->isShown());
    EXPECT_EQ (box.aboutDialog->getDialogId(), "aboutBox");
    EXPECT_EQ (box.aboutDialog->getTitle(), "About Zephrin Zaviviv");

    EXPECT_TRUE (ui->isParentOf (&box)) << "shown inside the plug-in window";
    EXPECT_EQ (box.aboutDialog->getContent(), &box);

    RecordingUrlOpener opener;
    // triggerClick works through a posted message, so the launch comes after this call has
    // returned.
    box.webLink.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return opener.launched.size() == 1; }));
    EXPECT_TRUE (opener.launched[0].contains (AboutBox::webAddress));

    // The logo is drawn within its area, kept in proportion and never enlarged.
    ASSERT_NE (box.logo, nullptr);
    const auto drawn = juce::RectanglePlacement (0x124).appliedTo (box.logo->getDrawableBounds(), AboutBox::logoArea());
    EXPECT_TRUE (AboutBox::logoArea().expanded (0.5f).contains (drawn));
    // The drawn logo must keep a ratio of 902 to 643, about 1.40.
    EXPECT_NEAR (drawn.getWidth() / drawn.getHeight(), 902.0f / 643.0f, 0.01f);

    const auto image = box.aboutDialog->createComponentSnapshot (box.aboutDialog->getLocalBounds(), true, 1.0f);
    const auto file = testArtefactsFolder().getChildFile ("about.png");
    // A FileOutputStream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
