/*
 * Replaces the rack's instances of a class whose module file was downloaded again, and checks what
 * survives. SetUp joins two gain modules, gives them different notes, selects one and records both
 * in before. A swap starts from the rack's action message or from SwapUpdatedModule with a catalog
 * item, whose file path the failure tests change first. After a swap that replaces modules, they
 * are found again by uuid, because first and second no longer stand for what is in the rack. The
 * last test uses the same rack for the state of the select-all command.
 */
#include "jvm/support/PatchTest.h"

#include "core/ZephrinConstants.h"
#include "rack/MissingModule.h"
#include "rack/ModuleNoteTape.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
/** What identifies a module in the rack across a swap. */
struct Seen
{
    juce::String uuid;
    unsigned int id = 0;
    int x = 0;
    bool selected = false;
    juce::String note;
};

// The values are copied out, so the record stays usable after the module itself is gone. Only the
// first note tape is read, and a module without one gives an empty text.
Seen seen (Module* module)
{
    return { module->uuid.toString(), module->zephrinID, module->originalPosition.x, module->selected,
             module->noteTapes.isEmpty() ? juce::String() : module->noteTapes[0]->text };
}

// Counts a cable whichever of the two jacks is its first end, since a restored cable may be stored
// the other way round. A null jack gives 0.
int cablesBetween (CableMgr& cables, ZephrinJack* a, ZephrinJack* b)
{
    int count = 0;

    for (auto* cable : cables.cables)
        if (a != nullptr && b != nullptr
            && ((cable->jack1Id == a->zephrinID && cable->jack2Id == b->zephrinID)
                || (cable->jack1Id == b->zephrinID && cable->jack2Id == a->zephrinID)))
            ++count;

    return count;
}
}

/** A re-downloaded module replaces its instances in the rack in place. */
class UpdatedModuleSwap : public PatchTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        first = load ("GainModule");
        second = load ("GainModule");
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        ASSERT_NE (connect (subJack (first, "Out"), subJack (second, "In")), nullptr);
        first->AddModuleNote ("first", { 4, 30 }, false, false);
        second->AddModuleNote ("second", { 4, 30 }, false, false);
        rack->SelectModule (second->zephrinID, true, true);
        // Taken last, so that the record includes the notes and the selection made above.
        before = { seen (first), seen (second) };
    }

    void TearDown() override
    {
        // This module is held by the test and not by the rack, so it has to be released here,
        // before the base tears down.
        outside.reset();
        PatchTest::TearDown();
    }

    TCatItem gainItem()
    {
        TCatItem item;
        // ASSERT_GE works only in a function returning void, so a missing item is reported as a
        // failure and an empty item is returned.
        EXPECT_GE (ZephrinWeb::getInstance()->catalog->GetItemByID ("GainModule", item), 0);
        return item;
    }

    // Changes the item inside the catalog. gainItem returns a copy, so it must be called after
    // this to carry the new path.
    void setGainFile (const juce::String& path)
    {
        auto& catalog = *ZephrinWeb::getInstance()->catalog;

        for (auto& item : catalog.items)
            if (item.productID == "GainModule")
                item.filePath = path;
    }

    Module* byUuid (const juce::String& uuid)  { return rack->findModuleByUuid (uuid); }

    /** Both modules are back where they were with their ids, states and selection, joined once. */
    void expectBothBack (bool asPlaceholders)
    {
        for (const auto& was : before)
        {
            SCOPED_TRACE (was.note);
            auto* now = byUuid (was.uuid);
            ASSERT_NE (now, nullptr);
            EXPECT_EQ (dynamic_cast<MissingModule*> (now) != nullptr, asPlaceholders);
            EXPECT_EQ (now->GetCabinet(), cabinet);
            EXPECT_EQ (now->originalPosition.x, was.x);
            EXPECT_EQ (now->selected, was.selected);

            // Ids and note tapes are compared only on real modules. For placeholders the note is
            // checked through the saved preset tree instead.
            if (! asPlaceholders)
            {
                const auto again = seen (now);
                EXPECT_EQ (again.id, was.id);
                EXPECT_EQ (again.note, was.note);
            }
        }

        // A count of two shows that no old instance was left standing beside its replacement.
        EXPECT_EQ (cabinet->getNumModules(), 2);
    }

    JavaModule* first = nullptr;
    JavaModule* second = nullptr;
    std::vector<Seen> before;
    std::unique_ptr<JavaModule> outside;
};

TEST_F (UpdatedModuleSwap, TwoJoinedInstancesComeBackInPlaceJoinedOnce)
{
    // The id is followed by a space here and must still be recognised; a later test sends it
    // without one.
    rack->actionListenerCallback (ZM_PRODUCT_DOWNLOADED + "GainModule ");
    expectBothBack (false);

    auto* a = byUuid (before[0].uuid);
    auto* b = byUuid (before[1].uuid);
    // One cable between the right jacks and one cable in total: together these rule out both a
    // lost cable and a doubled one.
    EXPECT_EQ (cablesBetween (*cables, subJack (a, "Out"), subJack (b, "In")), 1);
    EXPECT_EQ (cables->cables.size(), 1);
    EXPECT_TRUE (rack->undoManager.getUndoDescription().isEmpty()) << "the swap makes no undo step";
}

TEST_F (UpdatedModuleSwap, OtherMessagesAndProductsChangeNothing)
{
    // This product names the gain module's class but is of type "cabinets", so a swap that looked
    // at the class name alone would wrongly replace the modules.
    TCatItem cabinetProduct;
    cabinetProduct.productID = "77";
    cabinetProduct.productType = "cabinets";
    cabinetProduct.fullyQualifiedPackage = "zephrintest/GainModule";
    ZephrinWeb::getInstance()->catalog->InsertItem (cabinetProduct);

    for (const auto& message : { juce::String ("downloaded_image_GainModule"), ZM_PRODUCT_DOWNLOADED + "404",
                                 ZM_PRODUCT_DOWNLOADED + "77" })
    {
        SCOPED_TRACE (message);
        rack->actionListenerCallback (message);
        // Comparing pointers shows that the modules were not even recreated, which a comparison of
        // uuids would miss.
        EXPECT_EQ (byUuid (before[0].uuid), first);
        EXPECT_EQ (byUuid (before[1].uuid), second);
    }
}

TEST_F (UpdatedModuleSwap, AFileThatIsNoModuleFileOfTheClassRemovesNothing)
{
    const auto junk = juce::File::createTempFile (".module");
    junk.replaceWithText ("not a module");
    const juce::String sourceFile = juce::File (ZEPHRIN_TEST_MODULES_DIR).getChildFile ("SourceModule.module").getFullPathName();

    // Three ways to be wrong: a file that is not a module at all, a real module file of another
    // class, and a path with no file. The old instances must survive each of them.
    for (const auto& path : { junk.getFullPathName(), sourceFile, juce::String ("/no/such/file.module") })
    {
        SCOPED_TRACE (path);
        setGainFile (path);
        auto item = gainItem();
        rack->SwapUpdatedModule (item);

        EXPECT_EQ (byUuid (before[0].uuid), first);
        EXPECT_EQ (byUuid (before[1].uuid), second);
        EXPECT_EQ (cablesBetween (*cables, subJack (first, "Out"), subJack (second, "In")), 1);
    }

    junk.deleteFile();
}

TEST_F (UpdatedModuleSwap, AModuleThatStillFailsStaysAsAPlaceholderWithItsStateAndCable)
{
    // The module file of the class, less what makes it load.
    juce::FileInputStream in (juce::File (gainItem().filePath));
    // Reading the real file and removing two children gives a file that still names the class but
    // cannot be loaded, so it gets past the check that stopped the junk file.
    auto tree = JavaModule::ReadCheckedTree (in);
    ASSERT_TRUE (tree.isValid());
    tree.removeChild (tree.getChildWithName ("resources"), nullptr);
    tree.removeChild (tree.getChildWithName ("resourceLookup"), nullptr);
    const auto broken = juce::File::createTempFile (".module");

    {
        // The inner scope closes the stream, so the file is complete on disk before the rack reads
        // it.
        juce::FileOutputStream out (broken);
        ASSERT_TRUE (out.openedOk());
        tree.writeToStream (out);
    }

    setGainFile (broken.getFullPathName());
    auto item = gainItem();
    rack->SwapUpdatedModule (item);
    // The instances are gone by now, so placeholders must hold their places, selection and cable.
    expectBothBack (true);

    auto* a = dynamic_cast<MissingModule*> (byUuid (before[0].uuid));
    auto* b = dynamic_cast<MissingModule*> (byUuid (before[1].uuid));
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (cables->cables.size(), 1) << "the cable stays, between the placeholders' jacks";
    EXPECT_EQ (a->packageName, "zephrintest/GainModule");

    // The cabinet writes the placeholders back with the modules' states.
    juce::ValueTree written ("cabinet");
    cabinet->SaveToPresetTree (written);
    ASSERT_EQ (written.getNumChildren(), 2);

    for (const auto& node : written)
    {
        EXPECT_EQ (node.getProperty ("module-type").toString(), "zephrintest/GainModule");
        EXPECT_TRUE (node.getChildWithName ("missingInfo").isValid());
        EXPECT_TRUE (node.getChildWithName (MODULE_NOTES_NODE).isValid()) << "the note tape is kept";
    }

    broken.deleteFile();
}

TEST_F (UpdatedModuleSwap, AClassStillHeldElsewhereKeepsItsDescription)
{
    // A module outside the rack keeps the class in use during the swap. The new instances must
    // then share that same class object instead of bringing a second one.
    outside = std::make_unique<JavaModule> (&objects);
    ASSERT_TRUE (outside->Load (gainItem().filePath));
    const auto held = outside->moduleDescription.moduleClass;
    ASSERT_NE (held, nullptr);

    rack->actionListenerCallback (ZM_PRODUCT_DOWNLOADED + "GainModule");
    expectBothBack (false);

    for (const auto& was : before)
        EXPECT_EQ (dynamic_cast<JavaModule*> (byUuid (was.uuid))->moduleDescription.moduleClass, held);

    // A second entry for the same class name would mean that the swap had described the class
    // again.
    int described = 0;

    for (auto* entry : JavaEngine::mEngine->moduleDescriptions)
        if (entry->moduleClassName == "zephrintest/GainModule")
            ++described;

    EXPECT_EQ (described, 1);
}

TEST_F (UpdatedModuleSwap, SelectAllIsEnabledByOneUserModuleBesideTheBuiltInPanels)
{
    juce::ApplicationCommandInfo info (CabinetMgr::selectAllModules);
    rack->getCommandInfo (CabinetMgr::selectAllModules, info);
    EXPECT_EQ (info.flags & juce::ApplicationCommandInfo::isDisabled, 0);

    // Going from two user modules to one must leave the command enabled. Only when the second is
    // removed as well does the disabled bit appear.
    cabinet->Remove (first, true, false);
    rack->getCommandInfo (CabinetMgr::selectAllModules, info);
    EXPECT_EQ (info.flags & juce::ApplicationCommandInfo::isDisabled, 0);

    cabinet->Remove (second, true, false);
    rack->getCommandInfo (CabinetMgr::selectAllModules, info);
    EXPECT_NE (info.flags & juce::ApplicationCommandInfo::isDisabled, 0) << "the two built-in panels alone";
}
