/*
 * Drives the main window with file drops and library drags and follows what comes of them:
 * dialogs, imported folders, loaded presets and the rack's drag state. Most tests write files into
 * a temporary home, pass the paths to drop, read the open dialog through shown and press its
 * buttons through answer. Dialog answers act at once, while loading a preset and scanning the
 * library finish on the message loop, so those tests pump messages before they go on. The fixture
 * links the rack, the preset manager and the window through the shared objects, in that order.
 */
#include "RackFixture.h"

#include "core/ZephrinConstants.h"
#include "interface/ZephrinInterface.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "presets/SavePresetWindow.h"
#include "rack/CabinetMgrViewport.h"
#include "support/CapturingLogger.h"
#include "support/MessageLoop.h"
#include "support/ZipOf.h"

#include <gtest/gtest.h>

// Files dropped on the window: preset files load, preset archives are checked and imported as
// collections under the name the user gives, and library drags reach the rack.

namespace
{
/** The bytes of an empty patch as a preset file holds it; type 0 writes no type. */
juce::MemoryBlock presetBytes (const juce::String& name, int type = 0)
{
    juce::ValueTree tree ("main");
    tree.setProperty ("preset_File_Version", 1, nullptr);
    tree.setProperty ("presetName", name, nullptr);

    if (type != 0)
        tree.setProperty ("presetType", type, nullptr);

    tree.appendChild (juce::ValueTree ("cabinets"), nullptr);
    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);
    return bytes.getMemoryBlock();
}
}

class FileDrops : public RackTest
{
protected:
    void SetUp() override
    {
        // The order counts: the preset manager is created once the rack is registered, and the
        // window once both are. TearDown goes the opposite way, so the window goes first.
        RackTest::SetUp();
        objects.cabinetMgr = rack.get();
        presets = std::make_unique<PresetManager> (&objects);
        objects.presetManager = presets.get();
        ui = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
        ui->setSize (1000, 700);
    }

    void TearDown() override
    {
        ui.reset();
        objects.presetManager = nullptr;
        presets.reset();
        objects.cabinetMgr = nullptr;
        RackTest::TearDown();
    }

    /** A zip of preset files made by JUCE's archiver, written into the temporary home. */
    juce::File zipFile (const juce::String& fileName, const juce::StringArray& entries)
    {
        std::vector<std::pair<juce::String, juce::MemoryBlock>> contents;

        // Every entry holds a loadable preset, so what happens to such an archive depends on its
        // paths alone.
        for (const auto& entry : entries)
            contents.emplace_back (entry, presetBytes (entry));

        return zipFileOf (fileName, contents);
    }

    /** A zip file of the given entry names and contents. */
    juce::File zipFileOf (const juce::String& fileName, const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
    {
        const auto file = home().getChildFile ("drops").getChildFile (fileName);
        file.getParentDirectory().createDirectory();
        const auto bytes = zipOf (entries);
        // A fatal assertion can't be used in a function that returns a value, so a failed write is
        // reported here and the test carries on.
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    juce::File presetFile (const juce::File& folder, const juce::String& name, int type = 0)
    {
        const auto file = folder.getChildFile (name + ".zephrinpreset");
        file.getParentDirectory().createDirectory();
        const auto bytes = presetBytes (name, type);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    /** The dialog shown, as "id: message"; empty when none is open. */
    juce::String shown() const
    {
        auto& box = *ui->messageDialog;
        return box.isOpen() ? box.getFrame()->getDialogId() + ": " + box.getMessage() : juce::String();
    }

    void answer (int button, const juce::String& text = {})
    {
        auto& box = *ui->messageDialog;

        // An empty text means that the name proposed by the dialog is kept.
        if (text.isNotEmpty() || box.getTextEditor() != nullptr)
            if (auto* editor = box.getTextEditor())
                editor->setText (text.isNotEmpty() ? text : editor->getText());

        auto* b = box.getButton (button);
        // Leaves only this helper when it fails; the test that called it goes on.
        ASSERT_NE (b, nullptr) << "no button " << button << " in " << shown();
        // Calls the click handler directly, so the answer has been dealt with when this returns
        // and no messages need to run.
        box.buttonClicked (b);
    }

    void drop (const juce::StringArray& paths)  { ui->filesDropped (paths, 10, 10); }

    std::unique_ptr<PresetManager> presets;
    std::unique_ptr<ZephrinInterface> ui;
};

TEST_F (FileDrops, OnlyPresetFilesAndZipsWithTheirExactExtensionsAreTaken)
{
    // Only the names count here, as none of these paths is created. One matching file among others
    // is enough, and the extension must match in upper and lower case too.
    struct Case
    {
        juce::StringArray files;
        bool taken;
    };

    const Case cases[] = {
        { { "/a/b.zephrinpreset" }, true },
        { { "/a/b.zip" }, true },
        { { "/a/notes.txt", "/a/b.zip" }, true },
        { { "/a/b.ZIP" }, false },
        { { "/a/b.Zephrinpreset" }, false },
        { { "/a/b.txt" }, false },
        { {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ui->isInterestedInFileDrag (c.files), c.taken) << c.files.joinIntoString (", ");
}

TEST_F (FileDrops, AZipIsCheckedByItsFirstPresetEntryAndItsPresetsAreCounted)
{
    // Twelve entries from Bass/A to Bass/L, to show that the message carries the real count.
    juce::StringArray twelve;

    for (char c = 'A'; c < 'A' + 12; ++c)
        twelve.add (juce::String ("Bass/") + c + ".zephrinpreset");

    const auto wrongLayout = "wrongZipFile: Zip file has incorrect folder structure for presets! Ensure that the category folders are at the "
                             "top level of the zip file. Presets should be in the category folders.";
    const auto noPresets = "wrongZipFile: Could not find any presets in the imported zip file with file extension 'zephrinpreset'.";

    // An empty proposed name marks an archive that is refused with a warning. Layout is judged by
    // the first preset entry alone, so a stray C at the top level passes when Bass/A comes before
    // it, and is still counted. The entry under __MACOSX is counted as well, which makes two. With
    // a pack folder above the category, the name is that folder's up to the dot: "Pack.Vol" gives
    // "Pack".
    struct Case
    {
        const char* fileName;
        juce::StringArray entries;
        juce::String shown;
        juce::String proposed;
    };

    const Case cases[] = {
        { "Sub Bass.zip", twelve, "importPresetName: Import this collection of 12 presets?", "Sub Bass" },
        { "x.zip", { "Pack.Vol/Bass/A.zephrinpreset" }, "importPresetName: Import this collection of 1 presets?", "Pack" },
        { "x.zip", { "A.zephrinpreset", "Bass/B.zephrinpreset" }, wrongLayout, {} },
        { "x.zip", { "One/Two/Bass/A.zephrinpreset", "Bass/B.zephrinpreset" }, wrongLayout, {} },
        { "Good First.zip", { "Bass/A.zephrinpreset", "C.zephrinpreset" }, "importPresetName: Import this collection of 2 presets?", "Good First" },
        { "x.zip", { "Bass/A.ZEPHRINPRESET", "readme.txt" }, noPresets, {} },
        { "Mac.zip", { "Bass/A.zephrinpreset", "__MACOSX/Bass/._A.zephrinpreset" }, "importPresetName: Import this collection of 2 presets?", "Mac" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entries.joinIntoString (", "));
        // Made anew for each case, so that the log holds the lines of this drop only. The dialog
        // titles are looked for there, since shown gives just id and message.
        CapturingLogger log;
        drop ({ zipFile (c.fileName, c.entries).getFullPathName() });
        EXPECT_EQ (shown(), c.shown);

        if (c.proposed.isNotEmpty())
        {
            ASSERT_NE (ui->messageDialog->getTextEditor(), nullptr);
            EXPECT_EQ (ui->messageDialog->getTextEditor()->getText(), c.proposed);
            // The proposal is also kept in the dialog's user data, apart from the editor that the
            // user may change.
            EXPECT_EQ (ui->messageDialog->userData.toString(), c.proposed);
            EXPECT_EQ (ui->messageDialog->getButton (SafeMsgDialog::OKButton)->getButtonText(), "Import");
            EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("Import Preset Collection?"));
        }
        else
        {
            EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("Unable to import presets!"));
            EXPECT_EQ (ui->messageDialog->getIconType(), SafeMsgDialog::WarningIcon);
        }

        // Closes the dialog without importing. An open one would make the next archive wait, as
        // the test with two archives shows.
        answer (c.proposed.isNotEmpty() ? SafeMsgDialog::CancelButton : SafeMsgDialog::OKButton);
        EXPECT_EQ (shown(), "");
    }

    // A file that is no zip at all holds no presets.
    const auto garbage = home().getChildFile ("drops/garbage.zip");
    ASSERT_TRUE (garbage.replaceWithText ("not a zip"));
    drop ({ garbage.getFullPathName() });
    EXPECT_EQ (shown(), noPresets);
    // Every question above was cancelled, so none of these archives may have left a collection
    // behind.
    EXPECT_TRUE (PresetManager::presetDB->collections.isEmpty());
}

TEST_F (FileDrops, ImportingTakesTheLegalNameAndAFailedImportIsTold)
{
    const auto zip = zipFile ("Drums.zip", { "Kicks/A.zephrinpreset", "Kicks/B.zephrinpreset" });
    auto& db = *PresetManager::presetDB;

    drop ({ zip.getFullPathName() });
    // The slash and the question mark can't be part of a folder name and are dropped, so
    // "My/Drums?" becomes "MyDrums".
    answer (SafeMsgDialog::OKButton, "My/Drums?");
    EXPECT_EQ (shown(), "");

    const auto folder = juce::File (db.GetRootFolder()).getChildFile ("MyDrums");
    EXPECT_TRUE (folder.getChildFile ("Kicks/A.zephrinpreset").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Kicks/B.zephrinpreset").existsAsFile());
    EXPECT_GE (db.GetCollectionByName ("MyDrums"), 0);
    // A successful import also makes the new collection the current one.
    EXPECT_EQ (presets->CurrentCollection(), "MyDrums");

    // A name that makes no folder: the database refuses it and the user is told.
    drop ({ zip.getFullPathName() });
    answer (SafeMsgDialog::OKButton, "..");
    EXPECT_EQ (shown(), "errorImporting: There was a problem importing the presets from the zip file. Ensure they are in the correct folder structure!");
    EXPECT_EQ (ui->messageDialog->getIconType(), SafeMsgDialog::WarningIcon);
    // The failed import must not move the user away from the collection chosen before.
    EXPECT_EQ (presets->CurrentCollection(), "MyDrums");
}

TEST_F (FileDrops, AnImportThatFindsNothingUsableIsToldAndLeavesNoCollection)
{
    auto& db = *PresetManager::presetDB;
    const juce::File root (db.GetRootFolder());
    const auto good = presetBytes ("Good");
    juce::MemoryBlock text;
    // The seven characters of "no tree", without a closing zero.
    text.append ("no tree", 7);

    // A proper tree with a name, so it can be read, but it has no cabinets child and is therefore
    // no patch.
    juce::ValueTree noPatch ("main");
    noPatch.setProperty ("presetName", "No Patch", nullptr);
    juce::MemoryOutputStream noPatchBytes;
    noPatch.writeToStream (noPatchBytes);

    // The entries ending in .bak must come first: the check takes them for a preset in a category
    // folder and lets the archive through, but the import doesn't use them. That leaves the good
    // file behind them, which lies either too high or too deep in the folders.
    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
    };

    // Each archive passes the check of its first preset entry, so the name is asked for.
    const Case cases[] = {
        { "a preset file that holds no tree", { { "Bass/A.zephrinpreset", text } } },
        { "an empty preset file", { { "Bass/A.zephrinpreset", {} } } },
        { "a tree without cabinets", { { "Bass/A.zephrinpreset", noPatchBytes.getMemoryBlock() } } },
        { "presets outside any category folder", { { "Bass/A.zephrinpreset.bak", good }, { "B.zephrinpreset", good } } },
        { "presets deeper than a category", { { "Bass/A.zephrinpreset.bak", good }, { "Bass/Sub/B.zephrinpreset", good } } },
    };

    const auto shownCollection = presets->CurrentCollection();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Noted before the drop, so that the wait below can tell a newly finished pass from
        // earlier ones.
        const int passes = db.PassesFinished();

        drop ({ zipFileOf ("Broken.zip", c.entries).getFullPathName() });
        ASSERT_TRUE (shown().startsWith ("importPresetName: ")) << shown();
        answer (SafeMsgDialog::OKButton, "Broken");

        EXPECT_EQ (shown(), "errorImporting: There was a problem importing the presets from the zip file. Ensure they are in the correct folder structure!");
        EXPECT_EQ (presets->CurrentCollection(), shownCollection) << "the browser stays where it was";

        // The scan after the import finds nothing to make a collection of, and writes no index.
        if (db.scannerStarted)
            db.RequestRescan();
        else
            db.StartScanner();

        // Waits for a further finished pass and for the scanner to be idle. Without this, the
        // checks for missing folders and index files could run before the scan had its chance to
        // create them.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return db.PassesFinished() > passes && ! db.IsScanning(); }, 120000));
        EXPECT_FALSE (root.getChildFile ("Broken").exists());
        EXPECT_FALSE (root.getChildFile ("Broken.presetdb").exists());
        // A negative index means that no collection has this name.
        EXPECT_LT (db.GetCollectionByName ("Broken"), 0);

        // The error message must be closed before the next case drops its own archive.
        answer (SafeMsgDialog::OKButton);
        EXPECT_EQ (shown(), "");
    }
}

TEST_F (FileDrops, ADroppedPresetIsOfferedForSavingAsItsOwnType)
{
    const auto elsewhere = home().getChildFile ("elsewhere");

    // File type 1 is an effect and 2 an instrument. Where the file names a type it has to win over
    // the last saved one, so those two cases start from the opposite type; in the third only the
    // last one can decide.
    struct Case
    {
        const char* what;
        int fileType;           // 0: the file names no type
        TPresetType lastSaved;  // the type the dialog kept from its last save
        bool effect;            // the dialog offers the effect type
    };

    const Case cases[] = {
        { "an effect preset after an instrument save", 1, TPresetType::instrument, true },
        { "an instrument preset after an effect save", 2, TPresetType::effect, false },
        { "a preset without a type keeps the last one", 0, TPresetType::effect, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& save = *presets->saveWindow;
        save.presetToSave.presetType = c.lastSaved;
        presets->ClearPreset();
        // A changed patch would bring up the question about saving first, and the dialog checked
        // below would not open straight away.
        ui->bDirty = false;

        drop ({ presetFile (elsewhere, juce::String ("Dropped ") + juce::String (c.fileType), c.fileType).getFullPathName() });
        ASSERT_TRUE (save.dialog != nullptr && save.dialog->isShown()) << "the dialog offers the dropped preset a place";
        EXPECT_EQ (save.effectToggle.getToggleState(), c.effect);
        // The toggles exclude each other, so exactly one of them is on.
        EXPECT_EQ (save.instrumentToggle.getToggleState(), ! c.effect);

        save.dialog->CloseDialog();
        // Closing the dialog doesn't end the load, and the next case must not start while one is
        // under way.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! presets->IsLoadingPreset(); }, 60000));
    }
}

TEST_F (FileDrops, ASecondZipDroppedWhileTheFirstIsAskedAboutWaitsAndKeepsItsOwnArchive)
{
    const auto one = zipFile ("One.zip", { "Pads/A.zephrinpreset" });
    const auto two = zipFile ("Two.zip", { "Keys/B.zephrinpreset", "Keys/C.zephrinpreset" });
    const juce::File root (PresetManager::presetDB->GetRootFolder());

    drop ({ one.getFullPathName() });
    drop ({ two.getFullPathName() });
    // The second archive is held back by its path while the first question is open.
    EXPECT_EQ (ui->pendingImportFile, two.getFullPathName());
    EXPECT_EQ (shown(), "importPresetName: Import this collection of 1 presets?") << "the first question stays";

    answer (SafeMsgDialog::OKButton, "First");
    EXPECT_TRUE (root.getChildFile ("First/Pads/A.zephrinpreset").existsAsFile());
    // The folder Keys exists only in the second archive. Finding it under "First" would mean that
    // the waiting archive had taken the place of the one asked about.
    EXPECT_FALSE (root.getChildFile ("First/Keys").exists());

    EXPECT_EQ (shown(), "importPresetName: Import this collection of 2 presets?") << "then the second is asked";
    EXPECT_EQ (ui->messageDialog->getTextEditor()->getText(), "Two");
    // No text is given, so the proposed name "Two" stays and names the folder.
    answer (SafeMsgDialog::OKButton);
    EXPECT_TRUE (root.getChildFile ("Two/Keys/C.zephrinpreset").existsAsFile());
    EXPECT_EQ (shown(), "");

    // Two in one drop, the first cancelled: the second is still asked.
    drop ({ one.getFullPathName(), two.getFullPathName() });
    // Cancelling has to pass the turn on just as importing does.
    answer (SafeMsgDialog::CancelButton);
    EXPECT_EQ (shown(), "importPresetName: Import this collection of 2 presets?");
    answer (SafeMsgDialog::CancelButton);
    EXPECT_EQ (shown(), "");
}

TEST_F (FileDrops, APresetFileLoadsOrAsksToSaveAChangedPatchFirst)
{
    const auto outside = presetFile (home().getChildFile ("elsewhere"), "Outside");
    const auto corrupt = home().getChildFile ("elsewhere/Corrupt.zephrinpreset");
    ASSERT_TRUE (corrupt.replaceWithText ("no tree"));
    const auto zip = zipFile ("Pack.zip", { "Pads/A.zephrinpreset" });

    // In each case the drop holds a preset and then a zip; the cases differ in whether the patch
    // has changes and how the question about them is answered.
    struct Case
    {
        const char* what;
        bool dirty;
        int answer;         // -1: no question
        bool loaded;
        bool saveDialog;    // the Save Preset dialog opens
    };

    // Yes opens the Save Preset dialog for the changes; a clean load from outside the preset
    // folders offers the file a place in the library; No loads it without the offer.
    const Case cases[] = {
        { "a clean patch loads at once", false, -1, true, true },
        { "No loads the file", true, SafeMsgDialog::NoButton, true, false },
        { "Yes leaves it unloaded", true, SafeMsgDialog::YesButton, false, true },
        { "Cancel does nothing", true, SafeMsgDialog::CancelButton, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The location is emptied as well, so that the check for a loaded file can't succeed on
        // what an earlier case left behind.
        presets->ClearPreset();
        presets->loadedPreset.location = {};
        ui->bDirty = c.dirty;
        CapturingLogger log;

        // The preset file is taken, so the zip after it is not looked at.
        drop ({ outside.getFullPathName(), zip.getFullPathName() });
        EXPECT_TRUE (log.lines().contains ("ZephrinInterface::OnLoadFile -> " + outside.getFullPathName()));

        if (c.answer >= 0)
        {
            EXPECT_EQ (shown(), "droppedPresetFile: Would you like to save your changes before proceeding?");
            // The dialog carries the path of the dropped file, so the answer can be matched to it
            // later.
            EXPECT_EQ (ui->messageDialog->userData.toString(), outside.getFullPathName());
            answer (c.answer);
        }

        auto& save = *presets->saveWindow;
        EXPECT_EQ (save.dialog != nullptr && save.dialog->isShown(), c.saveDialog);

        if (save.dialog != nullptr)
            save.dialog->CloseDialog();

        EXPECT_EQ (shown(), "");
        EXPECT_EQ (presets->loadedPreset.location == outside.getFullPathName(), c.loaded);
        // The mark for changes is cleared by a load only. After No it is gone, because the dropped
        // file replaced the patch; after Yes and Cancel it stays, because nothing was loaded.
        EXPECT_EQ (ui->bDirty, c.dirty && ! c.loaded);

        // A load ends on the message thread; the next drop finds it over.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! presets->IsLoadingPreset(); }, 60000));
    }

    // A preset of the library loads without the offer.
    const auto inside = presetFile (juce::File (PresetManager::presetDB->GetRootFolder()).getChildFile ("Mine/Pads"), "Inside");
    ui->bDirty = false;
    drop ({ inside.getFullPathName() });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! presets->IsLoadingPreset(); }, 60000));
    EXPECT_EQ (presets->loadedPreset.location, inside.getFullPathName());
    EXPECT_FALSE (presets->saveWindow->IsShowing());

    // A file that does not load is passed over for the next one.
    ui->bDirty = false;
    // The unreadable preset counts as not taken, so the search goes on to the zip, whose question
    // then appears.
    drop ({ corrupt.getFullPathName(), zip.getFullPathName() });
    EXPECT_EQ (shown(), "importPresetName: Import this collection of 1 presets?");
    EXPECT_FALSE (ui->OnLoadFile (home().getChildFile ("elsewhere/x.txt").getFullPathName()));
}

TEST_F (FileDrops, LibraryDragsReachTheRackOnlyInsideItsViewport)
{
    installModuleProduct ("test/drop/DropModule", "drop-module");
    // Listed in the catalogue but never installed, so it must be refused although the catalogue
    // knows it. The name "unknown" further down is not added to either.
    TCatItem notInstalled;
    notInstalled.productID = "not-installed";
    notInstalled.productType = "modules";
    ZephrinWeb::getInstance()->catalog->items.add (notInstalled);

    // The source becomes a child of the window and the stranger does not, so the same module is
    // accepted from one and refused from the other.
    juce::Component source, stranger;
    ui->addChildComponent (source);
    // Inside: the middle of the rack's view, wherever the window's layout puts it.
    const auto inside = ui->GetCabinetMgrViewport()->getBounds().getCentre();
    // A negative x lies left of the window and so outside the rack's view wherever the layout puts
    // it.
    const juce::Point<int> outside (-10, 100);

    struct Case
    {
        juce::String description;
        juce::Component* from;
        bool taken;
    };

    const Case cases[] = {
        { "library-module drop-module", &source, true },
        { "library-module not-installed", &source, false },
        { "library-module unknown", &source, false },
        { "cabinet anything", &source, true },
        { "library-module drop-module", &stranger, false },
        { "something else", &source, false },
    };

    // The position is inside the view for every case, so only the description and the source
    // component decide.
    for (const auto& c : cases)
        EXPECT_EQ (ui->isInterestedInDragSource ({ c.description, c.from, inside }), c.taken) << c.description;

    const juce::String module ("library-module drop-module");
    // Entering the window is not enough. The rack is told of the drag only when the position
    // reaches its view, so the flag stays off until the move that follows.
    ui->itemDragEnter ({ module, &source, outside });
    EXPECT_FALSE (ui->bDraggingOverRack);
    ui->itemDragMove ({ module, &source, inside });
    EXPECT_TRUE (ui->bDraggingOverRack) << "moving in announces the drag to the rack";
    ui->itemDragMove ({ module, &source, outside });
    EXPECT_FALSE (ui->bDraggingOverRack) << "moving out ends it";

    const int modulesBefore = rack->registeredModules.size();
    ui->itemDropped ({ module, &source, outside });
    EXPECT_EQ (rack->registeredModules.size(), modulesBefore) << "a drop outside adds nothing";

    ui->itemDragEnter ({ module, &source, inside });
    EXPECT_TRUE (ui->bDraggingOverRack);
    // Leaving ends the drag on the rack even though the position given still lies inside its view.
    ui->itemDragExit ({ module, &source, inside });
    EXPECT_FALSE (ui->bDraggingOverRack);
}
