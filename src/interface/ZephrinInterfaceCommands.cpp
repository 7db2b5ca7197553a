/*
 * Runs the window's commands: shortcuts and toolbar clicks arrive by separate paths and end in the
 * same helpers. One table describes the commands; getAllCommands and getCommandInfo publish it and
 * perform carries them out, while toolbar items report through changeListenerCallback, which hands
 * them to OnToolbarItem. The same callback hears the preset manager and the undo manager, and from
 * them keeps bDirty, the undo buttons and the preset display current. bDirty decides whether
 * saving is enabled and whether a new preset asks first. The preset manager, rack and viewport are
 * looked up on each call and may be null, so they are tested before use.
 */
#include "interface/ZephrinInterface.h"

#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"
#include "interface/AboutBox.h"
#include "core/ZephrinObjects.h"
#include "interface/CustomToolbarButton.h"
#include "interface/CustomToolbarColorPicker.h"
#include "interface/CustomToolbarToggle.h"
#include "interface/CustomTransparencyButton.h"
#include "interface/ToolbarPresetDisplay.h"
#include "interface/ToolbarTempoControl.h"
#include "performance/MTK.h"
#include "performance/TabbedPanel.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "presets/SavePresetWindow.h"
#include "rack/CabinetMgr.h"
#include "rack/CabinetMgrViewport.h"
#include "routing/CableMgr.h"
#include "routing/IOModule.h"
#include "settings/ZephrinPrefs.h"
#include "store/CartWindow.h"
#include "ui/foundation/MenuPresenter.h"
#include "ui/foundation/UrlOpener.h"

const juce::String ZephrinInterface::helpAddress ("https://zephrin.example/guide");

namespace
{
// Names the question raised by AskNewPreset, so that its answer can be told from those of other
// questions shown in the same message dialog.
const juce::String newDocId ("newDoc");
const juce::String presetsCategory ("Presets");
const juce::String applicationCategory ("Application");

// A row holds what getCommandInfo needs except the enabled state, which depends on the current
// patch and is worked out at each query.
struct CommandRow
{
    juce::CommandID id;
    const char* shortName;
    const char* description;
    // Points at one of the category strings above, which must live as long as the table. The
    // category is passed on as it stands, while the name and description go through translation.
    const juce::String* category;
    int keyCode;
    int modifiers;
    // The text the key press must carry; with 0, JUCE matches on the key code and modifiers alone.
    juce::juce_wchar character;
};

// This is Cmd on macOS and Ctrl elsewhere, so one row serves both unless the shortcut itself
// differs, as it does for redo.
constexpr int command = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

// A new command needs a row here and a case in perform: without the row it is not listed and gets
// no shortcut, without the case perform returns false. Ids must be unique, since findRow stops at
// the first match. For a new preset, Shift skips the question about unsaved edits; for saving, the
// plain shortcut opens the dialog and Shift tries to save in place.
const CommandRow commandRows[] = {
    { CMD_NEW_PRESET, "New Preset", "Create a blank preset", &presetsCategory, 'n', command, 0 },
    { CMD_NEW_PRESET_DISCARD, "New Preset", "Create a blank preset", &presetsCategory, 'n', command | shift, 0 },
    { CMD_SAVE_PRESET_AS, "Save Preset", "Save the current preset", &presetsCategory, 's', command, 0 },
    { CMD_SAVE_PRESET, "Save Preset", "Save the current preset", &presetsCategory, 's', command | shift, 0 },
    { CMD_UNDO, "Undo", "Undo the last operation", &applicationCategory, 'z', command, 0 },
   #if JUCE_MAC
    { CMD_REDO, "Redo", "Redo the last undone operation", &applicationCategory, 'z', command | shift, 0 },
   #else
    { CMD_REDO, "Redo", "Redo the last undone operation", &applicationCategory, 'y', command, 0 },
   #endif
    { CMD_SHOW_PERFORM, "Show/Hide Performance Module", "Show/Hide the perform module.", &applicationCategory, '2', command, 0 },
    { CMD_SHOW_LIBRARY, "Show/Hide Library", "Show/Hide the library.", &applicationCategory, '1', command, 0 },
    { CMD_ZOOM_TO_FIT, "Zoom to Fit", "Zoom to fit", &applicationCategory, 0x60, 0, 0 },
    { CMD_ZOOM_100, "Zoom to 100%", "Zoom To default of 100%.", &applicationCategory, '0', 0, 0 },
    { CMD_ZOOM_IN, "Zoom In", "Zoom in.", &applicationCategory, '=', command, 0 },
    { CMD_ZOOM_OUT, "Zoom Out", "Zoom out.", &applicationCategory, '-', command, 0 },
    { CMD_NEXT_PRESET, "Next Preset", "Move to next preset.", &presetsCategory, juce::KeyPress::rightKey, command, 0 },
    { CMD_PREVIOUS_PRESET, "Previous Preset", "Move to the previous preset.", &presetsCategory, juce::KeyPress::leftKey, command, 0 },
   #if JUCE_MAC
    { CMD_QWERTY_KEYBOARD, "Show/Hide QWERTY Keyboard", "Show/Hide QWERTY Keyboard.", &applicationCategory, 'k', command, 'k' },
   #else
    // Here Ctrl+K arrives with the control character as its text, which a text of "k" would refuse.
    { CMD_QWERTY_KEYBOARD, "Show/Hide QWERTY Keyboard", "Show/Hide QWERTY Keyboard.", &applicationCategory, 'k', command, 0 },
   #endif
    { CMD_HIGHLIGHT_SEARCH, "Highlight Search Bar", "Highlight the Search Bar.", &applicationCategory, 'F', command, 0 },
    { CMD_SHOW_CABLES, "Show/Hide Cables", "Show/Hide all cables.", &applicationCategory, 'D', command, 0 }
};

// Searches the table from the top and gives nullptr for an id that has no row, which the caller
// must test for.
const CommandRow* findRow (juce::CommandID id)
{
    for (const auto& row : commandRows)
        if (row.id == id)
            return &row;

    return nullptr;
}

/** A 15-unit five-pointed star. */
juce::Path starPath()
{
    juce::Path star;
    // With its centre at 7.5 and an outer radius of 7.5 the star stays within 0 to 15 both ways.
    // The inner radius of 3 sets the depth of the notches, and the start angle of 0 turns one
    // point straight up.
    star.addStar ({ 7.5f, 7.5f }, 5, 3.0f, 7.5f, 0.0f);
    return star;
}

// An empty Colour is transparent, so passing {} as the outline gives a stroke of width 0; a
// visible outline gets width 1. The caller owns the result.
std::unique_ptr<juce::Drawable> starDrawing (juce::Colour fill, juce::Colour outline)
{
    auto drawing = std::make_unique<juce::DrawablePath>();
    drawing->setPath (starPath());
    drawing->setFill (fill);
    drawing->setStrokeFill (outline);
    drawing->setStrokeType (juce::PathStrokeType (outline.isTransparent() ? 0.0f : 1.0f));
    return drawing;
}

const juce::Colour starYellow (0xfffde500);
const juce::Colour starDarkYellow (0xff96871e);
const juce::Colour starGray (0xff7a7a7a);
const juce::Colour starDark (0xff282827);
}

//==============================================================================
void ZephrinInterface::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    for (const auto& row : commandRows)
        ids.add (row.id);
}

// Fills info from the table and then works out whether the command can run now. An id without a
// row leaves info untouched.
void ZephrinInterface::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto* row = findRow (id);

    if (row == nullptr)
        return;

    info.setInfo (juce::translate (row->shortName), juce::translate (row->description), *row->category, 0);
    // Adding a key press appends to the list, so it is emptied first to leave the row's shortcut
    // as the one default.
    info.defaultKeypresses.clear();
    info.defaultKeypresses.add (juce::KeyPress (row->keyCode, juce::ModifierKeys (row->modifiers), row->character));

    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;
    auto* undo = mCabinetMgr != nullptr ? &mCabinetMgr->undoManager : nullptr;
    bool disabled = false;

    switch (id)
    {
        case CMD_SAVE_PRESET_AS:  disabled = ! bDirty; break;
        // Saving in place also needs a loaded preset with an id, whereas the save dialog only
        // needs unsaved edits. A patch made from nothing can thus enable the dialog but not this
        // command.
        case CMD_SAVE_PRESET:     disabled = ! bDirty || presets == nullptr || presets->loadedPreset.presetID.isEmpty(); break;
        case CMD_UNDO:            disabled = undo == nullptr || ! undo->canUndo(); break;
        case CMD_REDO:            disabled = undo == nullptr || ! undo->canRedo(); break;
        default:                  break;
    }

    info.setActive (! disabled);
}

// Returns true for each command it knows, even if the object it acts on is absent and nothing
// happens; false is kept for ids it does not handle.
bool ZephrinInterface::perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation)
{
    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;
    auto* undo = mCabinetMgr != nullptr ? &mCabinetMgr->undoManager : nullptr;
    auto* view = mCabinetMgrViewport.get();

    switch (invocation.commandID)
    {
        case CMD_NEW_PRESET:
            // With unsaved edits nothing is cleared here: the question is put up, and clearing is
            // left to its answer.
            if (bDirty)
                AskNewPreset();
            else if (presets != nullptr)
                presets->ClearPreset();
            return true;

        case CMD_NEW_PRESET_DISCARD:
            if (presets != nullptr)
                presets->ClearPreset();
            return true;

        case CMD_SAVE_PRESET_AS:     OpenSaveDialog(); return true;
        case CMD_SAVE_PRESET:        QuickSave(); return true;
        case CMD_UNDO:               if (undo != nullptr) undo->undo(); return true;
        case CMD_REDO:               if (undo != nullptr) undo->redo(); return true;
        case CMD_SHOW_PERFORM:       TogglePerformer(); return true;
        case CMD_SHOW_LIBRARY:       ShowLibraryPanel (! IsLibraryShown()); return true;
        case CMD_ZOOM_TO_FIT:        if (view != nullptr) view->SetZoomByType (CabinetMgrViewport::kFit); return true;
        case CMD_ZOOM_100:           SetZoom (100); return true;
        // The clamp comes before the step, so the result stays within 30 to 150: 100 becomes 110,
        // while 150 is first cut to 140 and ends at 150 again.
        case CMD_ZOOM_IN:            if (view != nullptr) SetZoom (juce::jlimit (20, 140, view->zoomPercent) + 10); return true;
        // The mirror of zooming in: 100 becomes 90, while 30 is first raised to 40 and ends at 30
        // again. The two clamps must change together to keep the same limits.
        case CMD_ZOOM_OUT:           if (view != nullptr) SetZoom (juce::jlimit (40, 160, view->zoomPercent) - 10); return true;
        case CMD_NEXT_PRESET:        if (presets != nullptr) presets->GoToNextPreset (1); return true;
        case CMD_PREVIOUS_PRESET:    if (presets != nullptr) presets->GoToNextPreset (-1); return true;
        case CMD_QWERTY_KEYBOARD:    ToggleQwertyKeyboard(); return true;
        case CMD_SHOW_CABLES:        ToggleCables(); return true;

        case CMD_HIGHLIGHT_SEARCH:
            // The library is shown before its tab is chosen, so the shortcut also works from a
            // hidden panel.
            if (! IsLibraryShown())
                ShowLibraryPanel (true);

            if (tabbedPanel != nullptr)
                tabbedPanel->setCurrentTabIndex (0);
            return true;

        default:
            return false;
    }
}

//==============================================================================
void ZephrinInterface::SetZoom (int percent)
{
    // Without a viewport neither the zoom nor the stored default changes.
    if (mCabinetMgrViewport == nullptr)
        return;

    mCabinetMgrViewport->zoomPercent = percent;
    ZephrinPrefs::callIfAlive ([percent] (ZephrinPrefs& prefs) { prefs.settings.DefaultZoom = percent; });
    // The factor comes from the whole percentage and not from the change: going from 100 to 110
    // passes 1.1.
    mCabinetMgrViewport->ZoomBy ((float) percent / 100.0f, {});
}

void ZephrinInterface::AskNewPreset()
{
    messageDialog->showYesNoCancelBox (newDocId, SafeMsgDialog::QuestionIcon, juce::translate ("Save Your Changes?"),
                                       juce::translate ("Would you like to save your changes before proceeding?"),
                                       {}, {}, {}, {});
}

void ZephrinInterface::OpenSaveDialog()
{
    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;

    if (presets != nullptr && presets->saveWindow != nullptr)
        presets->saveWindow->DoSaveWindow (this);
}

// Tells whether QuickSave may write over the loaded preset's own file. The record must be a preset
// and not a variation, and its file must lie under the user root and outside the factory presets.
bool ZephrinInterface::CanSaveInPlace() const
{
    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;

    if (presets == nullptr || PresetManager::presetDB == nullptr)
        return false;

    const auto& loaded = presets->loadedPreset;

    // A variation's record names the variation, not its preset; a file outside the user root
    // (a factory preset, which the next factory import deletes) is no place to write the patch.
    if (loaded.location.isEmpty() || loaded.mainPresetID.isNotEmpty() || ! juce::File::isAbsolutePath (loaded.location))
        return false;

    // The path has been checked to be absolute by now, which juce::File expects of its constructor
    // argument.
    const juce::File file (loaded.location);
    const juce::File root (PresetManager::presetDB->GetRootFolder());
    // isAChildOf accepts a file at any depth below the folder. Lying under the user root is not
    // enough: the factory test and the factory folder are checked as well, and either one rules
    // the file out.
    return file.isAChildOf (root) && ! PresetDB::IsFactoryPreset (loaded.location)
        && ! file.isAChildOf (juce::File (PresetDB::GetFactoryPresetFolder()));
}

// Saves over the loaded file without asking when CanSaveInPlace allows it, and otherwise falls
// back to the save dialog, so callers need not check first.
void ZephrinInterface::QuickSave()
{
    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;

    if (presets == nullptr)
        return;

    if (! CanSaveInPlace())
    {
        OpenSaveDialog();
        return;
    }

    // The save is given a copy, and loadedPreset takes it over only on success; after a failure
    // the loaded record is still the one from before.
    auto record = presets->loadedPreset;

    if (presets->SavePreset (record, true))
    {
        presets->loadedPreset = record;
        // The manager's change message is what changeListenerCallback answers by redrawing the
        // preset display, so the new record reaches the toolbar that way.
        presets->sendChangeMessage();
        return;
    }

    DoMsgBox (SAVE_PRESET_FAILED_DIALOG_ID, juce::translate (SAVE_PRESET_FAILED_TITLE), presets->SaveFailureMessage(),
              SafeMsgDialog::WarningIcon, false, {});
}

void ZephrinInterface::ToggleCables()
{
    auto* cables = mCabinetMgr != nullptr ? mCabinetMgr->cableMgr.get() : nullptr;

    if (cables == nullptr)
        return;

    cables->cablesShown = ! cables->cablesShown;
    cables->UpdateOtherCablesIfNecessary (false, true);

    // The toggle is only brought into line with the new state. A notification would look like a
    // click and could flip the cables back.
    if (showCablesToggle != nullptr)
        showCablesToggle->toggle.setToggleState (cables->cablesShown, juce::dontSendNotification);
}

void ZephrinInterface::TogglePerformer()
{
    if (mCabinetMgr == nullptr)
        return;

    // The wanted state is worked out once, before the rack changes, and then used for both the
    // module and its toolbar toggle.
    const bool show = ! mCabinetMgr->IsPerformModuleShown();
    mCabinetMgr->ShowPerformModule (show);

    if (showPerformToggle != nullptr)
        showPerformToggle->toggle.setToggleState (show, juce::dontSendNotification);
}

void ZephrinInterface::ToggleQwertyKeyboard()
{
    if (mCabinetMgr == nullptr)
        return;

    // A keyboard that was never made counts as hidden. Showing it passes the rack's IO module
    // along, hiding it passes nullptr.
    const bool up = mCabinetMgr->mtk != nullptr && mCabinetMgr->mtk->IsShowing();
    mCabinetMgr->ShowMTK (! up, up ? nullptr : mCabinetMgr->ioModule.get());
}

void ZephrinInterface::OpenHelp()
{
    UrlOpener::OpenUrl (helpAddress);
}

void ZephrinInterface::SendTempo (float value)
{
    // The clamp comes before the comparison, so values beyond the limits count as the same tempo:
    // 500 is sent as 450, and 600 right after it sends nothing.
    const double tempo = juce::jlimit (1.0, 450.0, (double) value);
    auto* io = mCabinetMgr != nullptr ? mCabinetMgr->ioModule.get() : nullptr;

    if (io == nullptr || tempo == io->lastTempo)
        return;

    if (io->setTempoMethod != nullptr && io->javaObject != nullptr)
        if (auto* engine = JavaEngine::mEngine)
            engine->Call (io->javaObject, io->setTempoMethod, (jdouble) tempo);

    io->lastTempo = tempo;
}

void ZephrinInterface::ShowZoomMenu (CustomToolbarButton& button)
{
    if (mCabinetMgrViewport == nullptr)
        return;

    // The menu opens below the button in the top-level component, whatever transforms lie between.
    auto corner = button.getScreenPosition();

    if (auto* top = button.getTopLevelComponent())
        corner = top->getLocalPoint (&button, juce::Point<int>()) + top->getScreenPosition();

    // The button may be deleted while DoZoomMenu runs. The SafePointer turns null in that case, so
    // the flag is cleared only on a button that still exists.
    juce::Component::SafePointer<CustomToolbarButton> held (&button);
    button.menuShowing = true;
    mCabinetMgrViewport->DoZoomMenu (corner.translated (0, button.getHeight()), &button);

    if (held != nullptr)
        held->menuShowing = false;
}

//==============================================================================
void ZephrinInterface::OnToolbarItem (juce::ToolbarItemComponent& item)
{
    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;
    auto* cables = mCabinetMgr != nullptr ? mCabinetMgr->cableMgr.get() : nullptr;
    auto* undo = mCabinetMgr != nullptr ? &mCabinetMgr->undoManager : nullptr;
    // The modifier is read as the click is handled. Held down, it makes the new-preset button skip
    // its question and the save button try to save in place, much as Shift does for the shortcuts.
    const bool commandDown = juce::ModifierKeys::getCurrentModifiers().isCommandDown();

    switch (item.getItemId())
    {
        case TB_NEW_PRESET:
            if (! bDirty || commandDown)
            {
                if (presets != nullptr)
                    presets->ClearPreset();
            }
            else
            {
                AskNewPreset();
            }
            break;

        case TB_LOAD_PRESET:
            ChooseFileToLoad();
            break;

        case TB_SAVE_PRESET:
            // Without a location there is no file to write over, so the dialog opens at once. With
            // one, QuickSave still applies its own checks and may end at the dialog too.
            if (commandDown && presets != nullptr && presets->loadedPreset.location.isNotEmpty())
                QuickSave();
            else
                OpenSaveDialog();
            break;

        case TB_PRESET_DISPLAY:
            // A click while the list is open does not open a second one. The list is placed at the
            // item's lower left corner, in the toolbar's coordinates.
            if (presets != nullptr && ! presets->dropList.IsShowingDropList())
                presets->dropList.ShowDropList (this, toolbar.getLocalPoint (&item, juce::Point<int> (0, item.getHeight())));
            break;

        case TB_PREVIOUS_PRESET:  if (presets != nullptr) presets->GoToNextPreset (-1); break;
        case TB_NEXT_PRESET:      if (presets != nullptr) presets->GoToNextPreset (1); break;
        case TB_UNDO:             if (undo != nullptr) undo->undo(); break;
        case TB_REDO:             if (undo != nullptr) undo->redo(); break;

        case TB_ZOOM:
            if (auto* button = dynamic_cast<CustomToolbarButton*> (&item))
                ShowZoomMenu (*button);
            break;

        case TB_SETTINGS:
            ShowSettingsDialog();
            break;

        case TB_TRANSPARENCY:
            // The item id alone does not prove the component's type, so the cast is tested before
            // the slider is read; the same is done for the colour picker, tempo and zoom items.
            if (auto* transparency = dynamic_cast<CustomTransparencyButton*> (&item); transparency != nullptr && cables != nullptr)
            {
                cables->transparencyLevel = (float) juce::jlimit (0.0, 1.0, transparency->slider.slider.getValue());
                cables->UpdateOtherCablesIfNecessary (false, true);
            }
            break;

        case TB_CABLE_COLOR:
            if (auto* picker = dynamic_cast<CustomToolbarColorPicker*> (&item); picker != nullptr && cables != nullptr)
            {
                cables->cableColor = picker->colourCircle.colour;
                cables->randomCableColor = picker->colourCircle.random;
            }
            break;

        case TB_SHOW_CABLES:      ToggleCables(); break;
        case TB_SHOW_LIBRARY:     ShowLibraryPanel (! IsLibraryShown()); break;
        case TB_SHOW_PERFORMER:   TogglePerformer(); break;

        case TB_TEMPO:
            if (auto* tempo = dynamic_cast<ToolbarTempoControl*> (&item))
                SendTempo (tempo->tempo);
            break;

        case TB_QWERTY_KEYBOARD:  ToggleQwertyKeyboard(); break;

        case TB_SHOW_CART:
            if (mCabinetMgr != nullptr && mCabinetMgr->cartWindow != nullptr)
                mCabinetMgr->cartWindow->ShowCart();
            break;

        case TB_HELP:             OpenHelp(); break;
        case TB_LOGO:             ShowAboutBox(); break;
        default:                  break;
    }
}

void ZephrinInterface::ChooseFileToLoad()
{
    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;

    if (presets == nullptr)
        return;

    const auto chosen = MenuPresenter::get().chooseFileToOpen (juce::translate ("Choose a file to open..."),
                                                              juce::File::getCurrentWorkingDirectory(), "*.zephrinpreset");

    // A cancelled chooser gives no existing file, so the current patch stays loaded.
    if (chosen.existsAsFile())
        presets->LoadPreset (chosen.getFullPathName(), true, false);
}

//==============================================================================
void ZephrinInterface::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Toolbar items are recognised by type, the two managers by comparing addresses. Each branch
    // returns, so a message is handled by one of them at most.
    if (auto* item = dynamic_cast<juce::ToolbarItemComponent*> (source))
    {
        OnToolbarItem (*item);
        return;
    }

    if (mZephrinObjects != nullptr && source == mZephrinObjects->presetManager)
    {
        auto* presets = mZephrinObjects->presetManager;

        // The browser's list moving (a rescan, a deleted neighbour) leaves the patch's edits.
        if (presets->TakePatchReplaced())
        {
            // A request to ignore a change belongs to the patch that was replaced. Left set, it
            // would swallow the first real edit of the new one and bDirty would stay false.
            bIgnoreNextUndoChange = false;
            // The last session's patch, kept with unsaved edits, comes back still marked changed
            // once its load has ended (a message sent before the end can arrive first).
            bDirty = ! presets->IsLoadingPreset() && presets->TakeKeptEdited();
        }

        UpdateToolbarPresetDisplay();

        // A program change that came during the load goes now.
        if (bPendingProgramChange)
            triggerAsyncUpdate();

        return;
    }

    if (mCabinetMgr == nullptr || source != &mCabinetMgr->undoManager)
        return;

    // The flag is used up by a single message, which then neither marks the patch as edited nor
    // refreshes the buttons.
    if (bIgnoreNextUndoChange)
    {
        bIgnoreNextUndoChange = false;
        return;
    }

    // Each other message from the undo manager counts as an edit, an undo included, so stepping
    // back to the starting point still leaves the patch marked as changed.
    bDirty = true;
    UpdateUndoButtons();
    UpdateToolbarPresetDisplay();
}

void ZephrinInterface::UpdateUndoButtons()
{
    if (undoButton == nullptr || redoButton == nullptr || mCabinetMgr == nullptr)
        return;

    auto& undo = mCabinetMgr->undoManager;
    // With the description "Move" the tooltip reads "Undo Move" followed by the shortcut; with
    // nothing to undo only the shortcut part is left.
    const auto undoText = (undo.canUndo() ? juce::translate ("Undo") + " " + undo.getUndoDescription() : juce::String())
                        + shortcutSuffix (CMD_UNDO);
    const auto redoText = (undo.canRedo() ? juce::translate ("Redo") + " " + undo.getRedoDescription() : juce::String())
                        + shortcutSuffix (CMD_REDO);

    undoButton->tooltipText = undoText;
    undoButton->setEnabled (undo.canUndo());
    redoButton->tooltipText = redoText;
    redoButton->setEnabled (undo.canRedo());
}

bool ZephrinInterface::IsLoadedPresetFavourite() const
{
    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;

    if (presets == nullptr)
        return false;

    const auto& loaded = presets->loadedPreset;
    // A variation is looked up by its main preset's id together with its display name, a plain
    // preset by its own id with an empty name.
    return loaded.mainPresetID.isNotEmpty() ? PresetManager::IsFavorite (loaded.mainPresetID, loaded.displayName)
                                            : PresetManager::IsFavorite (loaded.presetID, {});
}

// Refreshes the name, the edited mark and the star. The display is searched for in the toolbar on
// each call and not remembered, so nothing points at an item the toolbar has since removed.
void ZephrinInterface::UpdateToolbarPresetDisplay()
{
    ToolbarPresetDisplay* display = nullptr;

    for (int i = 0; i < toolbar.getNumItems() && display == nullptr; ++i)
        if (auto* item = toolbar.getItemComponent (i); item != nullptr && item->getItemId() == TB_PRESET_DISPLAY)
            display = dynamic_cast<ToolbarPresetDisplay*> (item);

    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;

    if (display == nullptr || presets == nullptr)
        return;

    const auto& loaded = presets->loadedPreset;
    auto text = loaded.displayName;

    // The asterisk marks an edited factory preset and is left off for variations. It is separate
    // from isEdited, which follows the unsaved changes in bDirty.
    if (loaded.mainPresetID.isEmpty() && loaded.bIsEditedFactoryPreset)
        text << "*";

    if (display->isEdited != bDirty)
        display->isEdited = bDirty;

    display->presetText = text;
    display->repaint();

    const bool favourite = IsLoadedPresetFavourite();
    auto fresh = std::make_unique<juce::DrawableButton> ("fav", juce::DrawableButton::ImageStretched);

    if (favourite)
    {
        const auto normal = starDrawing (starYellow, {});
        const auto over = starDrawing (starDarkYellow, {});
        const auto down = starDrawing (starGray, {});
        // DrawableButton keeps its own copies of the images, so these local drawings may be freed
        // at the end of the block.
        fresh->setImages (normal.get(), over.get(), down.get());
        fresh->setTooltip (juce::translate ("Unfavorite"));
    }
    else
    {
        const auto normal = starDrawing (starDark, starGray);
        const auto over = starDrawing (starGray, {});
        const auto down = starDrawing (starYellow, {});
        fresh->setImages (normal.get(), over.get(), down.get());
        fresh->setTooltip (juce::translate ("Set As Favorite"));
    }

    // Replacing the pointer deletes the previous star, which also takes it out of the display.
    // This must therefore not run inside that button's own click callback.
    favouriteButton = std::move (fresh);
    display->addAndMakeVisible (*favouriteButton);
    // The star is 13 units square and sits one unit above the middle. In a display 30 high the top
    // is 15 - 6 - 1 = 8, as 13 / 2 rounds down to 6.
    favouriteButton->setBounds (2, display->getHeight() / 2 - 13 / 2 - 1, 13, 13);
    favouriteButton->addListener (this);
    // A preset without a location cannot be a favourite; buttonClicked tests the same condition.
    favouriteButton->setEnabled (loaded.location.isNotEmpty());
}

void ZephrinInterface::buttonClicked (juce::Button* button)
{
    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;

    if (button != favouriteButton.get() || presets == nullptr || presets->loadedPreset.location.isEmpty())
        return;

    PresetManager::SetFavoritePreset (presets->loadedPreset, ! IsLoadedPresetFavourite());

    // The star is rebuilt, which deletes the button whose click this is: after the click ends.
    juce::Component::SafePointer<ZephrinInterface> self (this);
    juce::MessageManager::callAsync ([self]
    {
        // The window may be gone before the message is delivered; the pointer is null then and
        // nothing is redrawn.
        if (self != nullptr)
            self->UpdateToolbarPresetDisplay();
    });
}

void ZephrinInterface::ShowAboutBox()
{
    // The box is made at the first request and kept, so later requests show the same one again;
    // aboutBoxesMade rises only when one is made.
    if (aboutBox == nullptr)
    {
        aboutBox = std::make_unique<AboutBox> (mZephrinObjects);
        ++aboutBoxesMade;
    }

    aboutBox->Show();
}
