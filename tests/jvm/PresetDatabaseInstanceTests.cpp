/*
 * Creates and destroys two plug-in processors in one process and follows the preset database they
 * share through PresetManager::presetDB and zePresetDB. A small preset file and the folder setting
 * are prepared first, because the database takes up its folder when the first processor is made.
 * The processors then go in the order they came, so the database has to outlive the one that
 * started it.
 */
#include "core/PluginProcessor.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "settings/ZephrinApplicationProperties.h"
#include "settings/ZephrinPrefs.h"
#include "support/MessageLoop.h"
#include "support/TestFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Plug-in instances and the one preset database of the process: the first applies the user's
// preset folder, loads and starts the scanner; later ones join; the last saves and deletes it.

namespace
{
class PresetDatabaseInstances : public TempFoldersTest
{
protected:
    void SetUp() override
    {
        TempFoldersTest::SetUp();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        layOutJavaInstall (commonRoot(), juce::File (ZEPHRIN_JAVA_HOME), juce::File (ZEPHRIN_COMMON_LIBRARY), juce::File (ZEPHRIN_JAR));
    }

    void TearDown() override
    {
        // JUCE is shut down before the base class clears up the folders, the reverse of SetUp.
        gui.reset();
        TempFoldersTest::TearDown();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
}

TEST_F (PresetDatabaseInstances, TheFirstInstanceStartsTheDatabaseInTheUsersFolderAndTheLastSavesIt)
{
    const auto folder = home().getChildFile ("My Presets");
    const auto preset = folder.getChildFile ("Mine/Lead/Saw.zephrinpreset");
    preset.getParentDirectory().createDirectory();

    {
        juce::ValueTree tree ("main", { { "presetName", "Saw" } });
        juce::MemoryOutputStream bytes;
        tree.writeToStream (bytes);
        ASSERT_TRUE (preset.replaceWithData (bytes.getData(), bytes.getDataSize()));
    }

    // The test holds its own reference so the settings exist before the first processor, and gives
    // it back only after both are gone.
    auto* prefs = ZephrinPrefs::addInstanceReference();
    ASSERT_NE (prefs->appProperties, nullptr);
    prefs->appProperties->getUserSettings()->setValue ("UserPresetFolder", folder.getFullPathName());

    auto a = std::make_unique<ZephrinPluginAudioProcessor> (ZephrinPluginAudioProcessor::Bundle::instrument);
    auto* db = PresetManager::presetDB;
    ASSERT_NE (db, nullptr);
    EXPECT_EQ (zePresetDB, db);
    EXPECT_TRUE (db->scannerStarted);
    EXPECT_EQ (db->GetRootFolder(), folder.getFullPathName() + "/");
    // The scan runs while messages are pumped, so the test waits until it is over and the
    // collection has an index, which is 0 or more.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! db->IsScanning() && db->GetCollectionByName ("Mine") >= 0; }, 120000));

    auto b = std::make_unique<ZephrinPluginAudioProcessor> (ZephrinPluginAudioProcessor::Bundle::effect);
    EXPECT_EQ (PresetManager::presetDB, db) << "the second instance joins";
    EXPECT_EQ (db->userCount, 2);
    EXPECT_EQ (db->collections.size(), 1) << "loaded once";

    a.reset();
    EXPECT_EQ (PresetManager::presetDB, db);
    // Removed while the second instance still lives: if the file is there at the end, it was
    // written after this point.
    folder.getChildFile ("Favorites-And-Recents.xml").deleteFile();

    b.reset();
    EXPECT_EQ (PresetManager::presetDB, nullptr);
    EXPECT_EQ (zePresetDB, nullptr);
    EXPECT_TRUE (folder.getChildFile ("Favorites-And-Recents.xml").existsAsFile()) << "the last instance saves";
    EXPECT_TRUE (folder.getChildFile ("Mine.presetdb").existsAsFile());

    ZephrinPrefs::releaseInstanceReference();
}
