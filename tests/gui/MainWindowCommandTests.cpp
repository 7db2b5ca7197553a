/*
 * Runs the interface in a real desktop window and checks what keys, clicks and direct calls do to
 * the rack, the presets, the dialogs and the stored settings. The fixture resets the shared
 * settings and writes the preset files, puts the window on the desktop, picks a category and takes
 * the keyboard focus. The tests then send events through press, click and clickItem, which need
 * the window's peer. Many effects arrive later through the message loop, so most checks pump
 * messages until a condition holds before going on. Text output, menus, file choices and opened
 * addresses are caught by helpers for the length of a test, so that their use can be checked.
 */
#include "unit/InterfaceFixture.h"

#include "core/ZephrinObjects.h"
#include "interface/CustomToolbarButton.h"
#include "interface/CustomToolbarColorPicker.h"
#include "interface/CustomToolbarToggle.h"
#include "interface/CustomTransparencyButton.h"
#include "interface/ToolbarPresetDisplay.h"
#include "interface/ZephrinInterface.h"
#include "performance/MTK.h"
#include "performance/TabbedPanel.h"
#include "presets/PresetManager.h"
#include "presets/SavePresetWindow.h"
#include "rack/CabinetMgr.h"
#include "rack/CabinetMgrViewport.h"
#include "routing/CableMgr.h"
#include "settings/ZephrinPrefs.h"
#include "interface/ZephrinPreferencePanel.h"
#include "ui/foundation/SafeDialog.h"
#include "store/ZephrinWeb.h"
#include "support/PrivateScreen.h"
#include "support/RecordingUrlOpener.h"
#include "support/ScriptedMenu.h"
#include "support/WindowManagerAtoms.h"

#include <fcntl.h>
#include <unistd.h>


// The main window's commands and toolbar, as a user meets them: keys and clicks go through the
// window's peer to the interface's command manager and the toolbar's items (Ctrl held for a
// Ctrl-click), and each does its part to the rack, the presets and the window.

namespace
{
// Bases are constructed in the order listed and destroyed in reverse, so the WindowManagerAtoms
// part exists before the interface fixture and outlives it. Keep that order when adding a base.
class MainWindowCommands : private WindowManagerAtoms,
                           public InterfaceTest
{
protected:
    // The server's focus is the test's alone.
    static void SetUpTestSuite()     { PrivateScreen::startForSuite(); }
    // The suite functions run once around all the tests, while SetUp and TearDown run for each
    // one. The screen is therefore shared, and each test puts its own window on it and takes it
    // off again.
    static void TearDownTestSuite()  { PrivateScreen::stop(); }

    // The settings object is reached through a global getter and tests change it, the zoom test
    // for one, so the values are set again here. "Deep" is written under both roots with the same
    // bank, category and name, which makes the user file a copy of the factory one. The four files
    // thus carry three different names, and "Round" exists in the user root alone.
    void writePresets() override
    {
        auto& s = ZephrinPrefs::get()->settings;
        s.LibraryOnLeft = true;
        s.HiDefMode = false;
        s.DefaultZoom = 100;
        s.ShowingLibrary = true;
        s.bShowVariations = false;

        factoryFile = writePreset (factoryRoot(), "Mine", "Bass", "Deep", "Deep");
        editedCopy = writePreset (userRoot(), "Mine", "Bass", "Deep", "Deep");
        userFile = writePreset (userRoot(), "Mine", "Bass", "Round", "Round");
        writePreset (userRoot(), "Mine", "Bass", "Tall", "Tall");
    }

    // The order matters: the base builds the interface, the desktop window gives it a peer, and
    // the focus can be taken only once the window is showing. The preset list is rebuilt and its
    // category chosen before any test loads or steps.
    void SetUp() override
    {
        // A fatal failure inside a called function only returns from that function, so without
        // this wrapper the set-up would carry on with a half-built fixture.
        ASSERT_NO_FATAL_FAILURE (InterfaceTest::SetUp());
        parent.setTopLeftPosition (40, 40);
        // A component has a peer of its own only while it is on the desktop, and press and click
        // deliver their events to that peer.
        parent.addToDesktop (0);
        parent.setVisible (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return parent.isShowing(); }));

        presets->RebuildAll ("Mine");
        presets->SetCategory ("Bass");
        focus();
    }

    // Undoes SetUp in reverse: the window leaves the desktop while the interface still exists, and
    // only then does the base take its part down.
    void TearDown() override
    {
        parent.removeFromDesktop();
        InterfaceTest::TearDown();
    }

    /** The window focused and the keyboard focus in the interface, as after a person's click into it. */
    void focus()
    {
        // The condition both asks and checks. Window focus is granted by the window system some
        // time after the request, so each pass asks again for whatever is still missing until both
        // are held. As an assertion in a void function, a timeout returns from here only, and the
        // caller goes on with the failure recorded.
        ASSERT_TRUE (pumpMessagesUntil ([this]
        {
            auto* peer = parent.getPeer();

            if (peer != nullptr && ! peer->isFocused())
                parent.toFront (true);

            // The argument true counts child components too, so a child that already has the focus
            // keeps it.
            if (! ui->hasKeyboardFocus (true))
                ui->grabKeyboardFocus();

            return peer != nullptr && peer->isFocused() && ui->hasKeyboardFocus (true);
        }));
    }

    /** Presses a key with Ctrl and Shift as asked through the window's peer, as the toolkit hands
        on a key read from the server here: a letter with Ctrl comes with its control character
        as text, any other key with its own character, the arrows with none. */
    void press (int keyCode, bool ctrl, bool shift = false)
    {
        // While the message dialog or the save window is up the focus is left alone, so that the
        // key meets the window as the dialog has set it up. Taking the focus back here would
        // defeat the test of keys during an open dialog.
        if (! ui->messageDialog->isOpen() && ! presets->saveWindow->IsShowing())
            focus();

        // Key codes of special keys such as the arrows lie above the ASCII range, so the limit of
        // 128 keeps them from being treated as letters.
        const bool letter = juce::CharacterFunctions::isLetter ((juce::juce_wchar) keyCode) && keyCode < 128;
        juce::juce_wchar text = 0;

        // Keeping the low five bits turns a letter into its control character: 'n' is 0x6e, and
        // 0x6e & 0x1f gives 0x0e. Ctrl with '=' takes the next branch and keeps '=' as its text,
        // and an arrow matches neither branch, so its text stays 0.
        if (letter && ctrl)
            text = (juce::juce_wchar) (keyCode & 0x1f);
        else if (keyCode < 128)
            text = (juce::juce_wchar) keyCode;

        // Shift changes a letter's key code to the capital, so 's' is sent as 'S'. Other keys keep
        // their code.
        const int code = letter && shift ? (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) keyCode) : keyCode;
        const auto mods = juce::ModifierKeys ((ctrl ? juce::ModifierKeys::ctrlModifier : 0) | (shift ? juce::ModifierKeys::shiftModifier : 0));
        auto* peer = parent.getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (juce::KeyPress (code, mods, text));
        pumpMessages (20);
    }

    // Looks only at the items now on the toolbar and returns null when the id is not among them.
    // clickItem turns that null into a test failure, and display passes it on to its caller.
    juce::ToolbarItemComponent* item (int id)
    {
        for (int i = 0; i < ui->toolbar.getNumItems(); ++i)
            if (auto* c = ui->toolbar.getItemComponent (i); c != nullptr && c->getItemId() == id)
                return c;

        return nullptr;
    }

    /** A left click in the middle of the component, through the window's peer. */
    void click (juce::Component& target, juce::ModifierKeys extra = {})
    {
        auto* peer = parent.getPeer();
        ASSERT_NE (peer, nullptr);
        // The peer expects positions relative to the window, so the target's centre is converted
        // from the target's own coordinates to those of the parent.
        const auto at = parent.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        // A click takes three events at one point: a move with no button, which brings the pointer
        // over the target, then a press 10 ms later, then a release at 60 ms. The release is known
        // by the left button flag being gone again, so the third event carries only the extra
        // modifiers.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, extra, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, extra.withFlags (juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 10);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, extra, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, now + 60);
        pumpMessages (100);
    }

    /** Clicks a toolbar item; with ctrl the toolkit's current modifiers hold Ctrl meanwhile, as
        while a person holds the key. */
    void clickItem (int id, bool ctrl = false)
    {
        auto* c = item (id);
        ASSERT_NE (c, nullptr) << id;

        if (! ctrl)
        {
            click (*c);
            return;
        }

        const juce::ModifierKeys held (juce::ModifierKeys::ctrlModifier);
        // The event's own modifiers and this static value are separate, and code that handles the
        // click may read either, so both are set. The static is shared by the whole process and
        // must be cleared afterwards, or later clicks would count as Ctrl-clicks. A failed
        // assertion in click returns only from click, so the clearing still runs.
        juce::ModifierKeys::currentModifiers = held;
        click (*c, held);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    // Gives null both when the item is absent and when it is of another type, so callers assert
    // the result before using it.
    ToolbarPresetDisplay* display()  { return dynamic_cast<ToolbarPresetDisplay*> (item (TB_PRESET_DISPLAY)); }
    // The frame is read only when the dialog is open, because the first operand stops the
    // expression otherwise.
    bool asked (const juce::String& id)  { return ui->messageDialog->isOpen() && ui->messageDialog->getFrame()->getDialogId() == id; }
    bool saveDialogShown()  { return presets->saveWindow->IsShowing(); }
    int zoom()  { return ui->GetCabinetMgrViewport()->zoomPercent; }

    juce::File factoryFile, editedCopy, userFile;
};

// One expected command: its id, the three texts shown to the user and its single default key.
struct CommandRow
{
    juce::CommandID id;
    const char* name;
    const char* description;
    const char* category;
    juce::KeyPress key;
};

// On Linux and Windows the command modifier is the same flag as Ctrl, which is why these keys
// match the ones press sends with ctrlModifier.
const auto ctrl = juce::ModifierKeys::commandModifier;
const auto shift = juce::ModifierKeys::shiftModifier;
}

TEST_F (MainWindowCommands, TheSeventeenCommandsHaveTheirNamesCategoriesAndKeys)
{
    // The order of the rows is part of the test, since each is compared with the id at the same
    // index. Two pairs share their texts and differ by id and Shift. Note which is which: plain
    // Ctrl+S belongs to CMD_SAVE_PRESET_AS and Ctrl+Shift+S to CMD_SAVE_PRESET.
    const CommandRow rows[] = {
        { CMD_NEW_PRESET, "New Preset", "Create a blank preset", "Presets", juce::KeyPress ('n', ctrl, 0) },
        { CMD_NEW_PRESET_DISCARD, "New Preset", "Create a blank preset", "Presets", juce::KeyPress ('n', ctrl | shift, 0) },
        { CMD_SAVE_PRESET_AS, "Save Preset", "Save the current preset", "Presets", juce::KeyPress ('s', ctrl, 0) },
        { CMD_SAVE_PRESET, "Save Preset", "Save the current preset", "Presets", juce::KeyPress ('s', ctrl | shift, 0) },
        { CMD_UNDO, "Undo", "Undo the last operation", "Application", juce::KeyPress ('z', ctrl, 0) },
        { CMD_REDO, "Redo", "Redo the last undone operation", "Application", juce::KeyPress ('y', ctrl, 0) },
        { CMD_SHOW_PERFORM, "Show/Hide Performance Module", "Show/Hide the perform module.", "Application", juce::KeyPress ('2', ctrl, 0) },
        { CMD_SHOW_LIBRARY, "Show/Hide Library", "Show/Hide the library.", "Application", juce::KeyPress ('1', ctrl, 0) },
        { CMD_ZOOM_TO_FIT, "Zoom to Fit", "Zoom to fit", "Application", juce::KeyPress (0x60, 0, 0) },
        { CMD_ZOOM_100, "Zoom to 100%", "Zoom To default of 100%.", "Application", juce::KeyPress ('0', 0, 0) },
        { CMD_ZOOM_IN, "Zoom In", "Zoom in.", "Application", juce::KeyPress ('=', ctrl, 0) },
        { CMD_ZOOM_OUT, "Zoom Out", "Zoom out.", "Application", juce::KeyPress ('-', ctrl, 0) },
        { CMD_NEXT_PRESET, "Next Preset", "Move to next preset.", "Presets", juce::KeyPress (juce::KeyPress::rightKey, ctrl, 0) },
        { CMD_PREVIOUS_PRESET, "Previous Preset", "Move to the previous preset.", "Presets", juce::KeyPress (juce::KeyPress::leftKey, ctrl, 0) },
        { CMD_QWERTY_KEYBOARD, "Show/Hide QWERTY Keyboard", "Show/Hide QWERTY Keyboard.", "Application", juce::KeyPress ('k', ctrl, 0) },
        { CMD_HIGHLIGHT_SEARCH, "Highlight Search Bar", "Highlight the Search Bar.", "Application", juce::KeyPress ('F', ctrl, 0) },
        { CMD_SHOW_CABLES, "Show/Hide Cables", "Show/Hide all cables.", "Application", juce::KeyPress ('D', ctrl, 0) }
    };

    juce::Array<juce::CommandID> ids;
    ui->getAllCommands (ids);
    // A fatal check, because the loop below reads 17 entries from both lists. A new command needs
    // a new row and a change to both counts.
    ASSERT_EQ (ids.size(), 17);

    for (int i = 0; i < 17; ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (ids[i], row.id);
        juce::ApplicationCommandInfo info (0);
        ui->getCommandInfo (row.id, info);
        EXPECT_EQ (info.shortName, row.name);
        EXPECT_EQ (info.description, row.description);
        EXPECT_EQ (info.categoryName, row.category);
        ASSERT_EQ (info.defaultKeypresses.size(), 1);
        // Key presses compare equal without regard to the case of an ASCII letter, and a text
        // character of 0 matches any text. So 'F' and 'D' in the table stand for the same keys as
        // 'f' and 'd'.
        EXPECT_TRUE (info.defaultKeypresses[0] == row.key) << info.defaultKeypresses[0].getTextDescription();
        // Asks the live key mappings as well as the command's description. This fails if the
        // command was not registered, or if another command is found first for the same key.
        EXPECT_EQ (ui->commandManager.getKeyMappings()->findCommandForKeyPress (row.key), row.id);
    }

    // These ids must be neither listed nor performed: perform has to return false for an id it
    // does not handle.
    for (juce::CommandID unused : { 0x7009, 0x700A, 0x7013 })
    {
        EXPECT_FALSE (ids.contains (unused));
        EXPECT_FALSE (ui->perform (juce::ApplicationCommandTarget::InvocationInfo (unused)));
    }
}

TEST_F (MainWindowCommands, SaveUndoAndRedoAreEnabledOnlyWhenTheyCanAct)
{
    // Asks for the command's info anew at each call, so the answer reflects the state at that
    // moment. The info starts with no flags set, so a command counts as enabled unless
    // getCommandInfo marks it disabled.
    auto enabled = [this] (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        ui->getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    };

    EXPECT_FALSE (enabled (CMD_SAVE_PRESET_AS)) << "a clean patch";
    EXPECT_FALSE (enabled (CMD_SAVE_PRESET));
    EXPECT_FALSE (enabled (CMD_UNDO));
    EXPECT_FALSE (enabled (CMD_REDO));

    edit();
    EXPECT_TRUE (enabled (CMD_SAVE_PRESET_AS));
    EXPECT_FALSE (enabled (CMD_SAVE_PRESET)) << "a modified patch with no preset identifier";
    EXPECT_TRUE (enabled (CMD_UNDO));

    rack->undoManager.undo();
    EXPECT_TRUE (enabled (CMD_REDO));

    // Loading gives the patch a preset identifier and the edit makes it modified. CMD_SAVE_PRESET
    // needs both, while CMD_SAVE_PRESET_AS was already enabled by the edit alone.
    load ("Bass", "Round");
    edit();
    EXPECT_TRUE (enabled (CMD_SAVE_PRESET)) << "a loaded preset, modified";
    EXPECT_TRUE (enabled (CMD_NEW_PRESET));
}

TEST_F (MainWindowCommands, ZoomKeysStepByTenWithinThirtyAndOneHundredFifty)
{
    // Each row is one key press from a set zoom. The result is limited after the step: 145 + 10 =
    // 155 becomes 150, 35 - 10 = 25 becomes 30, and 200 - 10 = 190 becomes 150. The last of these
    // also needs SetZoom to accept 200 as it is, since a start already cut to 150 would give 140.
    struct Case { int from; int key; bool ctrl; int expected; };
    const Case cases[] = {
        { 145, '=', true, 150 }, { 150, '=', true, 150 }, { 30, '=', true, 40 },
        { 35, '-', true, 30 },   { 200, '-', true, 150 }, { 30, '-', true, 30 },
        { 70, '0', false, 100 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.expected));
        ui->SetZoom (c.from);
        press (c.key, c.ctrl);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return zoom() == c.expected; }, 3000)) << zoom();
        // The zoom must reach three places: the viewport's percentage, the stored default and the
        // scale in use, so 80 percent would be a scale of 0.8.
        EXPECT_EQ (ZephrinPrefs::get()->settings.DefaultZoom, c.expected);
        EXPECT_NEAR (ui->GetCabinetMgrViewport()->CurrentScale(), c.expected / 100.0f, 0.001f);
    }

    // An empty rack fits at the largest zoom.
    ui->SetZoom (30);
    // Starting from a scale of 0.3 makes the change visible, because a key that did nothing could
    // not end at 1.5.
    press ('`', false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (ui->GetCabinetMgrViewport()->CurrentScale() - 1.5f) < 0.001f; }, 3000))
        << "the backquote fits the rack";
}

TEST_F (MainWindowCommands, EachKeyRunsItsCommand)
{
    auto* cables = rack->cableMgr.get();
    ASSERT_NE (cables, nullptr);

    // Cables, library, perform panel and the QWERTY keyboard toggle, and their toolbar toggles follow.
    const bool cablesBefore = cables->cablesShown;
    press ('d', true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return cables->cablesShown != cablesBefore; }, 3000));
    EXPECT_EQ (ui->showCablesToggle->toggle.getToggleState(), cables->cablesShown);

    const bool libraryBefore = ui->IsLibraryShown();
    press ('1', true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ui->IsLibraryShown() != libraryBefore; }, 3000));
    EXPECT_EQ (ui->showLibraryToggle->toggle.getToggleState(), ui->IsLibraryShown());

    const bool performBefore = ui->showPerformToggle->toggle.getToggleState();
    press ('2', true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ui->showPerformToggle->toggle.getToggleState() != performBefore; }, 3000));

    press ('k', true);
    // The keyboard object may not exist until it is first shown, hence the null check here; the
    // second press can then rely on it.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return rack->mtk != nullptr && rack->mtk->IsShowing(); }, 3000));
    focus();
    press ('k', true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! rack->mtk->IsShowing(); }, 3000));

    // Ctrl+F shows the hidden side panel on its first tab.
    focus();
    // The panel is hidden first, so that its being shown afterwards can only come from Ctrl+F and
    // not from the earlier Ctrl+1.
    if (ui->IsLibraryShown())
        ui->ShowLibraryPanel (false);
    press ('f', true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ui->IsLibraryShown(); }, 3000));
    EXPECT_EQ (ui->tabbedPanel->getCurrentTabIndex(), 0);

    // Undo and redo.
    focus();
    const int cabinets = rack->cabinetList.size();
    edit();
    // The undo and redo checks below count cabinets, so they rest on edit adding exactly one. If
    // it did not, they would prove nothing.
    ASSERT_EQ (rack->cabinetList.size(), cabinets + 1);
    press ('z', true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return rack->cabinetList.size() == cabinets; }, 3000));
    press ('y', true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return rack->cabinetList.size() == cabinets + 1; }, 3000));
}

TEST_F (MainWindowCommands, PresetKeysStepThroughTheListAndNewAsksOnlyForAModifiedPatch)
{
    load ("Bass", "Round");
    const int row = presets->loadedPresetRow;
    const int count = presets->NumPresetsInCurrentCategory();
    // With only two presets the next and the previous row would be the same, so three are needed
    // to tell the directions apart.
    ASSERT_GE (count, 3);

    press (juce::KeyPress::rightKey, true);
    // The step wraps at the end of the list: with 3 presets, row 2 is followed by (2 + 1) % 3 = 0.
    // Waiting for the load to finish as well keeps the next key from arriving in the middle of it.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return presets->loadedPresetRow == (row + 1) % count && ! presets->IsLoadingPreset(); }, 3000));
    press (juce::KeyPress::leftKey, true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return presets->loadedPresetRow == row && ! presets->IsLoadingPreset(); }, 3000));

    // New on a clean patch clears at once.
    press ('n', true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return presets->loadedPreset.location.isEmpty(); }, 3000));
    EXPECT_FALSE (ui->messageDialog->isOpen());

    // On a modified one it asks; with Shift it clears without asking.
    load ("Bass", "Round");
    edit();
    press ('n', true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return asked ("newDoc"); }, 3000));
    EXPECT_EQ (presets->loadedPreset.displayName, "Round");
    // Cancelling leaves the patch modified, so the Shift variant below starts from the same state
    // that made the plain key ask.
    ui->messageDialog->buttonClicked (ui->messageDialog->getButton (SafeMsgDialog::CancelButton));
    focus();

    press ('n', true, true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return presets->loadedPreset.location.isEmpty(); }, 3000));
    EXPECT_FALSE (ui->messageDialog->isOpen());
}

TEST_F (MainWindowCommands, SaveKeysOpenTheDialogOrSaveInPlaceOnlyInsideTheUserRoot)
{
    // Ctrl+S does nothing for a clean patch, and opens the dialog for a modified one.
    press ('s', true);
    EXPECT_FALSE (saveDialogShown());
    edit();
    press ('s', true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return saveDialogShown(); }, 3000));
    presets->saveWindow->buttonClicked (&presets->saveWindow->cancelButton);

    // Ctrl+Shift+S writes a user preset over its own file.
    load ("Bass", "Round");
    edit();
    focus();
    // Moving the file's time back to January 2000 (months count from 0) makes any write show as a
    // later year, however coarse the file system's time stamps are. It must come after the load
    // and right before the key.
    userFile.setLastModificationTime (juce::Time (2000, 0, 1, 0, 0));
    press ('s', true, true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return userFile.getLastModificationTime().getYear() > 2000; }, 3000));
    EXPECT_FALSE (saveDialogShown());
    EXPECT_FALSE (ui->bDirty);

    // A factory preset is never written in place: the dialog opens instead.
    ASSERT_TRUE (presets->LoadPreset (factoryFile.getFullPathName(), false, false));
    pumpMessages (50);
    ASSERT_EQ (presets->loadedPreset.location, factoryFile.getFullPathName());
    // CMD_SAVE_PRESET is disabled for a patch without an identifier. Setting one here makes sure
    // the key reaches the command, so that the dialog is the result of where the file lies and not
    // of a missing identifier.
    presets->loadedPreset.presetID = "factory";
    const auto factoryBytes = bytesOf (factoryFile);
    edit();
    focus();
    press ('s', true, true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return saveDialogShown(); }, 3000));
    EXPECT_EQ (bytesOf (factoryFile), factoryBytes);
}

TEST_F (MainWindowCommands, KeysWhileADialogIsOpenDoNotReachTheRack)
{
    edit();
    press ('n', true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return asked ("newDoc"); }, 3000));

    // With no dialog, these keys would ask again, save, undo, zoom and load the next preset. The
    // question must still be open and the patch still modified after all five.
    for (int key : { (int) 'n', (int) 's', (int) 'z', (int) '=', juce::KeyPress::rightKey })
        press (key, true);

    EXPECT_TRUE (asked ("newDoc"));
    EXPECT_TRUE (ui->bDirty);
}

TEST_F (MainWindowCommands, ADisabledCommandsKeyWritesNothingToStandardOutput)
{
    struct Case { int key; bool shift; const char* what; };
    const Case cases[] = {
        { 'z', false, "undo with nothing to undo" },
        { 'y', false, "redo with nothing to redo" },
        { 's', false, "save of a clean patch" },
        { 's', true, "quick save of a clean patch" },
    };

    // Standard output belongs to the host or the terminal; it is caught in a file meanwhile, and
    // nothing is checked until it is given back (a failure's text would go there too).
    const auto caught = juce::File::createTempFile ("stdout");
    // Both the C++ stream and the C buffer are emptied before the descriptor is switched, or text
    // written earlier would end up in the file and be counted.
    std::cout.flush();
    std::fflush (stdout);
    // Keeps a second descriptor for the real output, because dup2 closes the one it replaces and
    // there would be nothing to restore from.
    const int saved = ::dup (STDOUT_FILENO);
    const int file = ::open (caught.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (file, 0);
    ::dup2 (file, STDOUT_FILENO);
    ::close (file);

    const int cabinets = rack->cabinetList.size();
    juce::StringArray acted, silent;
    // Stands in for the real menus and alerts while the scoped object below lives, and counts the
    // alert sounds. Each refused key must raise that count by exactly one.
    ScriptedMenu presenter;
    const ScopedMenuPresenter scoped (presenter);

    for (const auto& c : cases)
    {
        const int alerts = presenter.alertSounds;
        press (c.key, true, c.shift);

        if (rack->cabinetList.size() != cabinets || saveDialogShown())
            acted.add (c.what);

        // The refusal still reaches the one place alerts go.
        if (presenter.alertSounds != alerts + 1)
            silent.add (c.what);
    }

    // Flushed again before the real output returns, so that text still held in a buffer lands in
    // the file, where it is checked.
    std::cout.flush();
    std::fflush (stdout);
    ::dup2 (saved, STDOUT_FILENO);
    ::close (saved);

    const auto written = caught.loadFileAsString();
    caught.deleteFile();
    EXPECT_TRUE (acted.isEmpty()) << acted.joinIntoString (", ");
    EXPECT_TRUE (silent.isEmpty()) << "no alert for: " << silent.joinIntoString (", ");
    // Shown as hex, since the output may be control characters that would not be visible in the
    // failure text.
    EXPECT_EQ (written.length(), 0) << "written: " << juce::String::toHexString (written.toRawUTF8(), (int) written.getNumBytesAsUTF8());
}

//==============================================================================
TEST_F (MainWindowCommands, ToolbarClicksActOnTheRackAndTheWindow)
{
    auto* cables = rack->cableMgr.get();
    ScriptedMenu menus;
    const ScopedMenuPresenter scoped (menus);
    RecordingUrlOpener opener;

    // Toggles.
    const bool cablesBefore = cables->cablesShown;
    clickItem (TB_SHOW_CABLES);
    EXPECT_NE (cables->cablesShown, cablesBefore);
    EXPECT_EQ (ui->showCablesToggle->toggle.getToggleState(), cables->cablesShown);

    const bool libraryBefore = ui->IsLibraryShown();
    clickItem (TB_SHOW_LIBRARY);
    EXPECT_NE (ui->IsLibraryShown(), libraryBefore);

    const bool performBefore = ui->showPerformToggle->toggle.getToggleState();
    clickItem (TB_SHOW_PERFORMER);
    EXPECT_NE (ui->showPerformToggle->toggle.getToggleState(), performBefore);

    clickItem (TB_QWERTY_KEYBOARD);
    EXPECT_TRUE (rack->mtk != nullptr && rack->mtk->IsShowing());
    clickItem (TB_QWERTY_KEYBOARD);
    EXPECT_FALSE (rack->mtk->IsShowing());

    // The zoom menu opens below its button and applies the level chosen.
    menus.choice = 81;
    clickItem (TB_ZOOM);
    EXPECT_EQ (menus.menusShown, 1);
    auto* zoomItem = item (TB_ZOOM);
    // The target area starts at the button's lower left corner on the screen, which is its
    // position moved down by its height.
    EXPECT_EQ (menus.target.getPosition(), zoomItem->getScreenPosition().translated (0, zoomItem->getHeight()));
    EXPECT_EQ (zoom(), 80);
    EXPECT_FALSE (ui->zoomButton->menuShowing);

    // Transparency and cable colour take what their popups chose.
    auto* transparency = dynamic_cast<CustomTransparencyButton*> (item (TB_TRANSPARENCY));
    ASSERT_NE (transparency, nullptr);
    // The synchronous notification runs the slider's listeners as a drag would, so the popup need
    // not be opened.
    transparency->slider.slider.setValue (0.7, juce::sendNotificationSync);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (cables->transparencyLevel - 0.7f) < 0.001f; }, 3000));

    auto* colour = dynamic_cast<CustomToolbarColorPicker*> (item (TB_CABLE_COLOR));
    ASSERT_NE (colour, nullptr);
    colour->colourCircle.colour = juce::Colour (0xff123456);
    colour->colourCircle.random = false;
    // The colour fields are set first because the listener reads them when the message arrives.
    // Change messages are delivered later by the message loop, hence the wait.
    colour->sendChangeMessage();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return cables->cableColor == juce::Colour (0xff123456) && ! cables->randomCableColor; }, 3000));

    // Help opens our guide through the opener; settings reach their hook.
    clickItem (TB_HELP);
    ASSERT_EQ (opener.launched.size(), 1);
    EXPECT_TRUE (opener.launched[0].contains (ZephrinInterface::helpAddress));
    clickItem (TB_SETTINGS);
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        // The panel and its dialog may not exist yet while
                                        // messages are pumped, so both are checked for null on
                                        // every pass. The time limit is far longer here than for
                                        // the other waits.
                                        auto* dialog = ui->settingsPanel != nullptr ? ui->settingsPanel->GetDialog() : nullptr;
                                        return dialog != nullptr && dialog->isShown();
                                    },
                                    20000));

    // Load (not in the default set) asks for a file and loads it.
    menus.fileChoice = userFile;
    // item would return null for this id, so an item is made by the factory, owned by the test and
    // handed straight to the handler that toolbar clicks reach.
    std::unique_ptr<juce::ToolbarItemComponent> loadItem (ui->toolbarFactory.createItem (TB_LOAD_PRESET));
    ASSERT_NE (loadItem, nullptr);
    ui->OnToolbarItem (*loadItem);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return presets->loadedPreset.location == userFile.getFullPathName() && ! presets->IsLoadingPreset(); }, 3000));
    EXPECT_EQ (menus.lastPatterns, "*.zephrinpreset");
}

TEST_F (MainWindowCommands, ToolbarClicksOnThePresetButtons)
{
    // New: a clean patch clears; a modified one asks unless Ctrl is held.
    load ("Bass", "Round");
    clickItem (TB_NEW_PRESET);
    EXPECT_TRUE (presets->loadedPreset.location.isEmpty());

    load ("Bass", "Round");
    edit();
    clickItem (TB_NEW_PRESET);
    EXPECT_TRUE (asked ("newDoc"));
    ui->messageDialog->buttonClicked (ui->messageDialog->getButton (SafeMsgDialog::CancelButton));
    clickItem (TB_NEW_PRESET, true);
    EXPECT_TRUE (presets->loadedPreset.location.isEmpty());
    EXPECT_FALSE (ui->messageDialog->isOpen());

    // Previous and next step through the list.
    load ("Bass", "Round");
    const int row = presets->loadedPresetRow;
    clickItem (TB_NEXT_PRESET);
    // No wrap is allowed for here, unlike in the key test, so "Round" must have another preset
    // after it in the list.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return presets->loadedPresetRow == row + 1 && ! presets->IsLoadingPreset(); }));
    clickItem (TB_PREVIOUS_PRESET);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return presets->loadedPresetRow == row && ! presets->IsLoadingPreset(); }));

    // Save opens the dialog; with Ctrl a user preset is written in place.
    clickItem (TB_SAVE_PRESET);
    EXPECT_TRUE (saveDialogShown());
    presets->saveWindow->buttonClicked (&presets->saveWindow->cancelButton);
    edit();
    userFile.setLastModificationTime (juce::Time (2000, 0, 1, 0, 0));
    clickItem (TB_SAVE_PRESET, true);
    EXPECT_GT (userFile.getLastModificationTime().getYear(), 2000);
    EXPECT_FALSE (saveDialogShown());

    // Undo and redo.
    const int cabinets = rack->cabinetList.size();
    edit();
    clickItem (TB_UNDO);
    EXPECT_EQ (rack->cabinetList.size(), cabinets);
    clickItem (TB_REDO);
    EXPECT_EQ (rack->cabinetList.size(), cabinets + 1);
}

TEST_F (MainWindowCommands, UndoAndRedoNameTheirStepAndAreDisabledWithoutOne)
{
    auto* undo = ui->undoButton.getComponent();
    auto* redo = ui->redoButton.getComponent();
    ASSERT_NE (undo, nullptr);
    ASSERT_NE (redo, nullptr);

    edit ("Add Cabinet");
    EXPECT_EQ (undo->tooltipText, "Undo Add Cabinet (ctrl + Z)");
    EXPECT_TRUE (undo->isEnabled());
    // Without a step to name, the tooltip is only the key hint with its leading space.
    EXPECT_EQ (redo->tooltipText, " (ctrl + Y)");
    EXPECT_FALSE (redo->isEnabled());

    rack->undoManager.undo();
    // The step is undone on the manager itself, not through the button, so the buttons learn of it
    // through the message loop. Once redo is enabled, the other texts can be read.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return redo->isEnabled(); }));
    EXPECT_EQ (redo->tooltipText, "Redo Add Cabinet (ctrl + Y)");
    EXPECT_EQ (undo->tooltipText, " (ctrl + Z)");
    EXPECT_FALSE (undo->isEnabled());
}

TEST_F (MainWindowCommands, ThePresetDisplayShowsNameEditedMarkAndStar)
{
    auto* shown = display();
    ASSERT_NE (shown, nullptr);

    load ("Bass", "Round");
    EXPECT_EQ (shown->presetText, "Round");
    EXPECT_FALSE (shown->isEdited);

    edit();
    EXPECT_TRUE (shown->isEdited) << "EDITED after an edit";
    load ("Bass", "Round");
    EXPECT_FALSE (shown->isEdited) << "clean after a load";

    // A user copy of a factory preset is an edited factory preset.
    load ("Bass", "Deep");
    EXPECT_EQ (shown->presetText, "Deep*");

    // The star toggles the favourite of the loaded preset.
    load ("Bass", "Round");
    const auto id = presets->loadedPreset.presetID;
    ASSERT_NE (ui->favouriteButton, nullptr);
    EXPECT_TRUE (ui->favouriteButton->isEnabled());
    // The star is 13 pixels square, 2 from the left and centred by integer division: a display 30
    // high would put its top at 30 / 2 - 7 = 8.
    EXPECT_EQ (ui->favouriteButton->getBounds(), juce::Rectangle<int> (2, shown->getHeight() / 2 - 7, 13, 13));
    EXPECT_EQ (ui->favouriteButton->getTooltip(), "Set As Favorite");
    click (*ui->favouriteButton);
    EXPECT_TRUE (PresetManager::IsFavorite (id, {}));
    // The tooltip shows that the button has taken in the new state, so the second click is sent
    // only after that.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ui->favouriteButton->getTooltip() == "Unfavorite"; }));
    click (*ui->favouriteButton);
    EXPECT_FALSE (PresetManager::IsFavorite (id, {}));

    // A patch that is no preset file has no star to press.
    presets->ClearPreset();
    pumpMessages (50);
    EXPECT_FALSE (ui->favouriteButton->isEnabled());
}

TEST_F (MainWindowCommands, AClickOnThePresetDisplayShowsTheBrowserAndTheNextClickClosesIt)
{
    auto* shown = display();
    ASSERT_NE (shown, nullptr);

    click (*shown);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return presets->dropList.IsShowingDropList(); }));
    EXPECT_EQ (presets->dropList.getParentComponent(), ui.get());
    // The list's upper left corner meets the display's lower left one, expressed in the
    // interface's coordinates because the list is its child.
    EXPECT_EQ (presets->dropList.getPosition(), ui->getLocalPoint (shown, juce::Point<int> (0, shown->getHeight())));

    click (*shown);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! presets->dropList.IsShowingDropList(); }));
    // Being closed once is not enough: the extra pumping gives a list that would reopen on the
    // same click the time to do so before the last check.
    pumpMessages (100);
    EXPECT_FALSE (presets->dropList.IsShowingDropList()) << "the press that closes it does not open it again";
}
