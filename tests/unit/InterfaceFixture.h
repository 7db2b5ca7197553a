#pragma once

#include "unit/PresetDatabaseFixture.h"

#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgr.h"
#include "settings/ZephrinPrefs.h"
#include "store/ZephrinWeb.h"

/** A main interface over a rack without Java and real preset folders, as the editor shows it:
    the interface makes the preset manager, which loads the database and scans it. */
class InterfaceTest : public PresetDatabaseTest
{
protected:
    /** Writes the fixture's preset files before the interface's first scan. */
    virtual void writePresets() {}

    void SetUp() override
    {
        PresetDatabaseTest::SetUp();
        ZephrinPrefs::addInstanceReference();
        auto& settings = ZephrinPrefs::get()->settings;
        settings.bShowVariations = true;
        settings.bAskToSavePresets = true;
        settings.bProgramChangesChangePresets = true;
        writePresets();

        rack = std::make_unique<CabinetMgr> (&objects, false);
        parent.setSize (1265, 700);
        ui = std::make_unique<ZephrinInterface> (&objects, "2.7.0", nullptr, juce::StringArray());
        parent.addAndMakeVisible (*ui);
        ui->setBounds (parent.getLocalBounds());
        presets = objects.presetManager;
        ASSERT_NE (presets, nullptr);
        db = PresetManager::presetDB;
        ASSERT_NO_FATAL_FAILURE (scan (*db));
    }

    void TearDown() override
    {
        ui.reset();
        rack.reset();
        ZephrinWeb::deleteInstance();
        ZephrinPrefs::releaseInstanceReference();
        PresetDatabaseTest::TearDown();
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    int rowOf (const juce::String& category, const juce::String& displayName)
    {
        presets->SetCategory (category);

        for (int i = 0; i < presets->NumPresetsInCurrentCategory(); ++i)
            if (displayNameAt (i) == displayName)
                return i;

        return -1;
    }

    juce::String displayNameAt (int row) const
    {
        TPresetStruct entry;
        presets->GetPresetInfo (row, entry);
        return entry.displayName;
    }

    /** Loads a listed preset as the browser does, answering No when it asks to save a modified
        patch first, and waits for the load's end. */
    void load (const juce::String& category, const juce::String& displayName)
    {
        const int row = rowOf (category, displayName);
        ASSERT_GE (row, 0) << displayName;

        if (! presets->LoadPreset (row))
        {
            ASSERT_TRUE (presets->msgBox.isOpen()) << "nothing loaded and nothing asked";
            presets->msgBox.buttonClicked (presets->msgBox.getButton (SafeMsgDialog::NoButton));
        }

        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! presets->IsLoadingPreset(); }));
        pumpMessages (20);
    }

    /** An undoable edit of the patch: a cabinet added as one named step. */
    void edit (const juce::String& name = "Add Cabinet")
    {
        rack->undoManager.beginNewTransaction (name);
        rack->Add (-1, true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ui->bDirty; }));
    }

    ZephrinObjects objects;
    std::unique_ptr<CabinetMgr> rack;
    juce::Component parent;
    std::unique_ptr<ZephrinInterface> ui;
    PresetManager* presets = nullptr;
    PresetDB* db = nullptr;
};
