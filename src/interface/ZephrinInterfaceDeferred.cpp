#include "interface/ZephrinInterface.h"

#include "core/JavaEngine.h"
#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/CustomToolbarButton.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgr.h"
#include "rack/CabinetMgrViewport.h"
#include "routing/CableMgr.h"
#include "settings/ZephrinPrefs.h"

namespace
{
const juce::String programChangeDialogId ("programChangeSwitchDirty");

// The slot packs a waiting program change into one word: a mark, the ask flag and the program.
constexpr juce::uint64 slotFull = (juce::uint64) 1 << 63;
constexpr juce::uint64 slotAsk = (juce::uint64) 1 << 32;
}

void ZephrinInterface::handleAsyncUpdate()
{
    std::unique_ptr<juce::MemoryInputStream> pending;

    {
        const juce::ScopedLock lock (pendingLock);

        if (bPendingStateLoad)
            pending = std::move (pendingStateStream);

        bPendingStateLoad = false;
    }

    if (pending != nullptr)
        applyPluginState (*pending, true);

    if (bPendingFirstShow)
    {
        // Notifications that came before the window was first seen are shown now.
        bPendingFirstShow = false;
        ShowAnyNotifications();
    }

    if (bPendingFocus)
    {
        bPendingFocus = false;

        if (isShowing())
            grabKeyboardFocus();
    }

    if (bPendingProgramChange)
    {
        // A change taken while a preset still loads would be refused by the manager and the host's
        // last program lost: it waits for the end of that load, which the manager announces.
        auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;

        if (presets == nullptr || ! presets->IsLoadingPreset())
        {
            bPendingProgramChange = false;
            OnProgramChange (pendingProgram, pendingProgramChangeAsk, false);
        }
    }

    openPendingPage();

    if (bPendingUpdateQuestion)
    {
        bPendingUpdateQuestion = false;

        // The settings are written whether or not there is an update checker to ask.
        if (softwareUpdater != nullptr)
            onCatalogReady();
        else
            SaveAppProps();
    }
}

void ZephrinInterface::OnProgramChange (int program, bool askToSave, bool deferred)
{
    if (deferred)
    {
        // Audio thread: one word is written and nothing else is touched, so the last change of a
        // block wins; the message thread takes it when woken.
        const auto word = slotFull | (askToSave ? slotAsk : 0) | (juce::uint64) (juce::uint32) program;
        programChangeSlot.store (word, std::memory_order_release);
        programChangeWake.Signal();
        return;
    }

    bool enabled = true;
    ZephrinPrefs::callIfAlive ([&enabled] (ZephrinPrefs& prefs) { enabled = prefs.settings.bProgramChangesChangePresets; });

    auto* presets = mZephrinObjects != nullptr ? mZephrinObjects->presetManager : nullptr;

    if (! enabled || presets == nullptr)
        return;

    const int count = presets->NumPresetsInCurrentCategory();

    if (count <= 0)
        return;

    pendingProgram = program;
    const int row = program % count;

    if (bDirty && askToSave)
    {
        messageDialog->showYesNoCancelBox (programChangeDialogId, SafeMsgDialog::QuestionIcon, juce::translate ("Save Your Changes?"),
                                           juce::translate ("Would you like to save your changes before proceeding?"),
                                           {}, {}, {}, row);
        return;
    }

    if (row >= 0)
        presets->LoadPreset (row);
}

void ZephrinInterface::TakeProgramChange()
{
    const auto word = programChangeSlot.exchange (0, std::memory_order_acquire);

    if ((word & slotFull) == 0)
        return;

    pendingProgram = (int) (juce::uint32) (word & 0xffffffffu);
    pendingProgramChangeAsk = (word & slotAsk) != 0;
    bPendingProgramChange = true;
    triggerAsyncUpdate();
}

bool ZephrinInterface::OnProgramChangeFromAudio (ZephrinObjects* context, int program)
{
    // Audio thread: the settings singleton is alive while an instance is, and its fields are atomic.
    if (context == nullptr || context->mainInterface == nullptr)
        return false;

    auto* prefs = ZephrinPrefs::get();

    if (! prefs->settings.bProgramChangesChangePresets.load())
        return false;

    context->mainInterface->OnProgramChange (program, prefs->settings.bAskToSavePresets.load(), true);
    return true;
}
