#pragma once

#include "presets/PresetDB.h"
#include "store/ZephrinWeb.h"
#include "support/CapturingLogger.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

/** Temporary user and factory preset roots, with files written as the preset manager writes them. */
class PresetDatabaseTest : public TempFoldersTest
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;

    void TearDown() override
    {
        // A saved preset is announced on the web client, which the save makes when there is none.
        ZephrinWeb::deleteInstance();
        TempFoldersTest::TearDown();
    }

    static juce::File userRoot()     { return PresetDB::GetDefaultPresetFolder(); }
    static juce::File factoryRoot()  { return juce::File (PresetDB::GetFactoryPresetFolder()); }

    /** A preset file: root "main" with the properties the scanner reads and named variations. */
    static juce::File writePreset (const juce::File& root, const juce::String& collection, const juce::String& category,
                                   const juce::String& fileName, const juce::String& presetName = {},
                                   const juce::StringArray& snaps = {}, int type = 1)
    {
        juce::ValueTree tree ("main");
        tree.setProperty ("preset_File_Version", 1, nullptr);
        tree.setProperty ("presetName", presetName.isNotEmpty() ? presetName : fileName, nullptr);
        tree.setProperty ("presetType", type, nullptr);
        tree.setProperty ("optionalKeywords", "warm", nullptr);
        tree.appendChild (juce::ValueTree ("cabinets"), nullptr);

        if (! snaps.isEmpty())
        {
            juce::ValueTree snapshots ("snapshots");
            snapshots.setProperty ("num-snaps", snaps.size(), nullptr);

            for (const auto& snap : snaps)
                snapshots.appendChild (juce::ValueTree ("snap", { { "name", snap } }), nullptr);

            tree.appendChild (snapshots, nullptr);
        }

        const auto file = root.getChildFile (collection).getChildFile (category).getChildFile (fileName + ".zephrinpreset");
        file.getParentDirectory().createDirectory();
        juce::MemoryOutputStream bytes;
        tree.writeToStream (bytes);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));
        return file;
    }

    /** One whole scanner run, started or requested, and waited for. */
    static void scan (PresetDB& db)
    {
        const int before = db.PassesFinished();

        if (db.scannerStarted)
            db.RequestRescan();
        else
            db.StartScanner();

        ASSERT_TRUE (pumpMessagesUntil ([&] { return db.PassesFinished() > before && ! db.IsScanning(); }, 120000));
    }

    /** The preset node of a collection, category and file name, or an invalid tree. */
    static juce::ValueTree node (PresetDB& db, const juce::String& collection, const juce::String& category, const juce::String& key)
    {
        const juce::ScopedLock sl (db.getLock());
        const int c = db.GetCollectionByName (collection);
        return c < 0 ? juce::ValueTree() : db.collections.getReference (c).presetTree.getChildWithName (category).getChildWithName (key);
    }

    static juce::StringArray collectionNames (PresetDB& db)
    {
        const juce::ScopedLock sl (db.getLock());
        juce::StringArray names;

        for (const auto& c : db.collections)
            names.add (c.name);

        return names;
    }

    static bool logged (const CapturingLogger& log, const juce::String& text)
    {
        for (const auto& line : log.lines())
            if (line.contains (text))
                return true;

        return false;
    }
};
