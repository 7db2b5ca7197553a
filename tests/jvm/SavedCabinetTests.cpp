/*
 * Saves the fixture's two-module cabinet to the local product catalog, adds it back to the rack,
 * and checks the file, the catalog item, the cables, the undo step and the sound that comes out. A
 * saved file is a tree within a tree: the outer product's data property holds the serialized
 * cabinet, and readTree and savedTree unpack the two layers in that order. Tests take the new item
 * from cabinetItems and hand it to AddCabinetFromCatalog, which goes by the item's file path, so a
 * test can rewrite the file in between. The rack, the original cabinet and the cable list come
 * from the base fixture.
 */
#include "jvm/support/PatchTest.h"

#include "core/ZephrinConstants.h"
#include "interface/ZephrinInterface.h"
#include "rack/CabinetMgrViewport.h"
#include "rack/Module.h"
#include "routing/BusManager.h"
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "store/ZephrinWeb.h"
#include "support/MessageLoop.h"
#include "support/ScopedFullDisk.h"

// A cabinet with its modules and inner cables saved as a local product, and added back.

namespace
{
// The patch has one cable from source to gain, inside the cabinet, and one that leaves for the I/O
// panel. The save has to tell the two apart, and most counts below rest on that layout.
class SavedCabinets : public PatchTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion returns only from the function it stands in. Without this wrapper,
        // SetUp would carry on after a failed base set-up or patch load and leave source and gain
        // null for the test body.
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        ASSERT_NO_FATAL_FAILURE (loadHalfRampPatch (source, gain));
    }

    Catalog& catalog() { return *ZephrinWeb::getInstance()->catalog; }

    /** Whether the rack's message box is showing; answers it so the next message shows anew. */
    bool toldAndAnswered()
    {
        // Answers false both when no box was made and when one is closed, so a message answered
        // earlier is not counted again.
        auto* box = rack->messageDialog.get();

        if (box == nullptr || ! box->isOpen())
            return false;

        box->buttonClicked (box->getButton (1));
        return true;
    }

    juce::Array<TCatItem> cabinetItems()
    {
        // The result is an array of copies. An item taken before a second save therefore still
        // holds the earlier product ID and path, which the tests compare with the catalog's state
        // afterwards.
        juce::Array<TCatItem> found;

        for (auto& item : catalog().items)
            if (item.productType == "cabinets")
                found.add (item);

        return found;
    }

    juce::File cabinetsFolder() { return juce::File (catalog().GetLocalProductFolder ("cabinets", false)); }

    static juce::ValueTree readTree (const juce::File& file)
    {
        // Bytes that hold no tree give an invalid ValueTree, whose type is empty, so the type
        // checks that follow fail plainly.
        juce::FileInputStream in (file);
        return juce::ValueTree::readFromStream (in);
    }

    static juce::ValueTree savedTree (const juce::ValueTree& product)
    {
        // getBinaryData answers null when the property is missing or is not binary. The invalid
        // tree returned then has no type and no children.
        const auto* data = product.getProperty ("data").getBinaryData();
        return data != nullptr ? juce::ValueTree::readFromData (data->getData(), data->getSize()) : juce::ValueTree();
    }

    static juce::StringArray propertyNames (const juce::ValueTree& tree)
    {
        // A tree lists its properties in the order they were set, and StringArray compares element
        // by element, so a comparison with this list checks the order as well as the names.
        juce::StringArray names;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.add (tree.getPropertyName (i).toString());

        return names;
    }

    static juce::StringArray childTypes (const juce::ValueTree& tree)
    {
        juce::StringArray types;

        for (const auto& child : tree)
            types.add (child.getType().toString());

        return types;
    }

    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
};

TEST_F (SavedCabinets, TheFileHoldsTheProductPropertiesInOrderAndOnlyInnerCables)
{
    struct Case
    {
        bool withCables;
        juce::StringArray children;
    };

    // The two cases save under different names and so write two files. The second differs only by
    // its extra cables node.
    const Case cases[] = { { false, { "cabinet" } }, { true, { "cabinet", "cables" } } };

    for (const auto& c : cases)
    {
        const juce::String name = c.withCables ? "With Cables" : "Without Cables";
        ASSERT_TRUE (rack->SaveCabinetToCatalog (cabinet, name, "Effect", c.withCables)) << name;

        const auto product = readTree (cabinetsFolder().getChildFile (name + ".cabinet"));
        EXPECT_EQ (product.getType().toString(), "localProduct");
        // The outer tree has no children because the cabinet travels as bytes in the data
        // property.
        EXPECT_EQ (product.getNumChildren(), 0);
        EXPECT_EQ (propertyNames (product), juce::StringArray ({ "data", "category", "name", "productType", "image" })) << name;
        EXPECT_EQ (product["name"].toString(), name);
        EXPECT_EQ (product["category"].toString(), "Effect");
        EXPECT_EQ (product["productType"].toString(), "cabinets");

        const auto saved = savedTree (product);
        EXPECT_EQ (saved.getType().toString(), "SavedCabinet");
        EXPECT_EQ (childTypes (saved), c.children) << name;
        EXPECT_EQ (saved.getChild (0).getNumChildren(), 2) << "both modules";

        // The patch has two cables touching these modules, but a count of 1 is right: only source
        // to gain has both ends inside the cabinet.
        if (c.withCables)
            EXPECT_EQ (saved.getChildWithName ("cables").getNumChildren(), 1) << "the cable to the I/O panel stays behind";
    }

    // The save leaves bus assignments out by way of this flag. If it stayed off, whatever is saved
    // from the rack next would lose its assignments too.
    EXPECT_TRUE (rack->bSaveBusAssignments) << "set again after the save";
    EXPECT_TRUE (catalog().categories.contains ("Effect"));
}

TEST_F (SavedCabinets, SavingTwiceKeepsOneFileAndOneItemWithANewID)
{
    juce::ActionBroadcaster* broadcaster = &catalog();
    struct Listener : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    } listener;
    broadcaster->addActionListener (&listener);

    ASSERT_TRUE (rack->SaveCabinetToCatalog (cabinet, "Twice", "", true));
    // Kept as a copy, since the second save replaces the item this ID belongs to.
    const auto firstID = cabinetItems()[0].productID;
    ASSERT_TRUE (rack->SaveCabinetToCatalog (cabinet, "Twice", "", true));

    ASSERT_EQ (cabinetItems().size(), 1);
    const auto item = cabinetItems()[0];
    EXPECT_NE (item.productID, firstID);
    EXPECT_TRUE (item.localProduct && item.bOwnedByUser && item.isNewProduct);
    // The pattern matches every file name, and hidden files count too, so a temporary file left
    // beside the product would make this 2.
    EXPECT_EQ (cabinetsFolder().findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "no temporary file left";
    EXPECT_TRUE (catalog().GetImageFolder().getChildFile (item.imageID + ".png").existsAsFile());
    EXPECT_TRUE (juce::File (catalog().GetProductCatalogCacheFile (false)).existsAsFile());

    // ActionBroadcaster delivers its messages through the message loop, so nothing has reached the
    // listener until the loop runs.
    pumpMessages (50);
    // Exactly two messages, one for each save. A save that announced itself twice would fail here
    // as well.
    EXPECT_EQ (listener.messages, juce::StringArray (CATALOG_LOCAL_UPDATE, CATALOG_LOCAL_UPDATE));
    broadcaster->removeActionListener (&listener);
}

TEST_F (SavedCabinets, NamesAreCleanedAndKeptWithinTheFileSystemsBytes)
{
    juce::String longName;

    // Each round adds a character of 2 UTF-8 bytes and one of 3, so 120 rounds make 240 characters
    // but 600 bytes. A limit counted in characters would let this name through at 240, while the
    // file name may take no more than 255 bytes.
    for (int i = 0; i < 120; ++i)
        longName << juce::String::charToString ((juce::juce_wchar) 0x00e9) << juce::String::charToString ((juce::juce_wchar) 0x6f22);

    struct Case
    {
        juce::String name;
        bool saved;
    };

    // The last two names have nothing left to name a file with, the one being all forbidden
    // characters and the other all spaces, so they are refused.
    const Case cases[] = { { "a/b:c?", true }, { longName, true }, { "/:?*", false }, { "   ", false } };

    for (const auto& c : cases)
    {
        const int before = cabinetItems().size();
        juce::StringArray idsBefore;

        // The new item is found by its unknown ID, not by its place in the list, so the check does
        // not depend on where the catalog inserts it.
        for (auto& known : cabinetItems())
            idsBefore.add (known.productID);

        EXPECT_EQ (rack->SaveCabinetToCatalog (cabinet, c.name, "", false), c.saved) << c.name;

        if (! c.saved)
        {
            EXPECT_EQ (cabinetItems().size(), before);
            EXPECT_TRUE (toldAndAnswered()) << "the refusal is told";
            continue;
        }

        TCatItem item;

        for (auto& known : cabinetItems())
            if (! idsBefore.contains (known.productID))
                item = known;

        // A default item has an empty ID, so this stops the test when the loop above found no new
        // item, before an empty path is used.
        ASSERT_TRUE (item.productID.isNotEmpty());
        EXPECT_EQ (item.name, c.name) << "the item keeps the name unchanged";
        const juce::File file (item.filePath);
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getParentDirectory(), cabinetsFolder());
        // The limit covers the whole file name. The extension takes 8 bytes, which leaves 247 for
        // the cleaned name.
        EXPECT_LE ((int) file.getFileName().getNumBytesAsUTF8(), 255);
        EXPECT_TRUE (file.getFileName().endsWith (".cabinet"));
        EXPECT_FALSE (file.getFileName().containsAnyOf ("/:?*"));
        // Only the file name is cleaned and shortened. The product inside keeps the name as typed,
        // even the one of 600 bytes.
        EXPECT_EQ (readTree (file)["name"].toString(), c.name);
    }
}

TEST_F (SavedCabinets, AFailedWriteKeepsTheOldFileAndItemAndSaysSo)
{
    // The first save is without cables and the failing one below is with them, so a write that did
    // go through would change the bytes compared afterwards.
    ASSERT_TRUE (rack->SaveCabinetToCatalog (cabinet, "Kept", "", false));
    const auto old = cabinetItems()[0];
    juce::MemoryBlock oldBytes;
    ASSERT_TRUE (juce::File (old.filePath).loadFileAsData (oldBytes));

    {
        // The full disk lasts for this block alone, so reading the old file back afterwards runs
        // under normal conditions.
        const ScopedFullDisk full;
        EXPECT_FALSE (rack->SaveCabinetToCatalog (cabinet, "Kept", "", true));
    }

    juce::MemoryBlock nowBytes;
    ASSERT_TRUE (juce::File (old.filePath).loadFileAsData (nowBytes));
    EXPECT_EQ (nowBytes, oldBytes);
    ASSERT_EQ (cabinetItems().size(), 1);
    // A successful save gives the item a new ID, so an unchanged one shows that the catalog was
    // not touched before the write had failed.
    EXPECT_EQ (cabinetItems()[0].productID, old.productID);
    EXPECT_EQ (cabinetsFolder().findChildFiles (juce::File::findFiles, true, "*").size(), 1) << "no temporary file left";
    // The box has to be answered here, or the check after the next refused save could be met by
    // this first message still showing.
    ASSERT_TRUE (toldAndAnswered());

    // A folder in the file's place: the write cannot replace it either.
    cabinetsFolder().getChildFile ("Blocked.cabinet").getChildFile ("inside").create();
    EXPECT_FALSE (rack->SaveCabinetToCatalog (cabinet, "Blocked", "", false));
    EXPECT_EQ (cabinetItems().size(), 1);
    EXPECT_TRUE (toldAndAnswered());
}

TEST_F (SavedCabinets, AddedTwiceGivesNewModulesWithTheirOwnCablesAndOneUndoStep)
{
    ASSERT_TRUE (rack->SaveCabinetToCatalog (cabinet, "Pair", "", true));
    auto item = cabinetItems()[0];
    const int cablesBefore = cables->cables.size();
    // Added cabinets go to the end of the list, so this count is also the index of the first one
    // added, and the index plus one is the second.
    const int cabinetsBefore = rack->cabinetList.size();

    rack->AddCabinetFromCatalog (item);
    rack->AddCabinetFromCatalog (item);

    ASSERT_EQ (rack->cabinetList.size(), cabinetsBefore + 2);
    EXPECT_EQ (cables->cables.size(), cablesBefore + 2) << "one inner cable each";

    juce::StringArray uuids;

    // Three cabinets of two modules each give six IDs. Because duplicates are dropped on adding, a
    // module that kept the saved ID would bring the total below 6.
    for (auto* cab : { cabinet, rack->cabinetList[cabinetsBefore], rack->cabinetList[cabinetsBefore + 1] })
    {
        ASSERT_EQ (cab->getNumModules(), 2);

        for (int m = 0; m < 2; ++m)
            uuids.addIfNotAlreadyThere (cab->getModule (m)->uuid.toString());
    }

    EXPECT_EQ (uuids.size(), 6) << "every module has a Uuid of its own";

    for (int k = 0; k < 2; ++k)
    {
        auto* added = rack->cabinetList[cabinetsBefore + k];
        int inside = 0;

        for (auto* cable : cables->cables)
        {
            // A jack's owner need not be a module, and the cast then gives null. Such a cable is
            // passed over in the count below.
            auto* one = dynamic_cast<Module*> (cable->getJack1 (false)->owner.get());
            auto* two = dynamic_cast<Module*> (cable->getJack2 (false)->owner.get());

            // Both ends must lie in this same added cabinet. A cable that ran back to the
            // original's modules, or across to the other copy, would not be counted.
            if (one != nullptr && two != nullptr && one->cabinet == added && two->cabinet == added)
                ++inside;
        }

        EXPECT_EQ (inside, 1) << "added cabinet " << k;
    }

    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Add Saved Cabinet");
    // Each add is an undo step of its own, so one undo takes back the second cabinet only: its two
    // modules and its cable go, and 2 original plus 2 added modules stay, which makes the 4 below.
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (rack->cabinetList.size(), cabinetsBefore + 1);
    EXPECT_EQ (cables->cables.size(), cablesBefore + 1) << "cabinet, modules and cables in one step";
    EXPECT_EQ (rack->NumModules (false), 4);
}

TEST_F (SavedCabinets, AnAddedCabinetPlaysLikeTheOneSaved)
{
    ASSERT_TRUE (carriesHalfRamp (mix (128)));
    ASSERT_TRUE (rack->SaveCabinetToCatalog (cabinet, "Player", "", true));
    auto item = cabinetItems()[0];

    // The original modules go first, and the silence that follows proves that sound heard later
    // can come only from the added cabinet.
    cabinet->Remove (gain, true, false);
    cabinet->Remove (source, true, false);
    EXPECT_TRUE (isSilent (mix (128)));

    rack->AddCabinetFromCatalog (item);
    auto* added = rack->cabinetList.getLast();
    ASSERT_EQ (added->getNumModules(), 2);
    // The modules are told apart by their Java class name, so the test does not rely on their
    // order in the added cabinet. If neither were the gain, the assertion after the choice would
    // stop the test.
    auto isGain = [] (Module* m) { auto* j = dynamic_cast<JavaModule*> (m); return j != nullptr && j->ModuleClassName (false) == "zephrintest/GainModule"; };
    auto* addedGain = isGain (added->getModule (0)) ? added->getModule (0) : added->getModule (1);
    ASSERT_TRUE (isGain (addedGain));
    // The cable to the I/O panel is not part of a saved cabinet, so the added gain has to be
    // connected by hand before it can be heard.
    ASSERT_NE (connect (subJack (addedGain, "Out"), subJack (io, "Output 2L")), nullptr);
    EXPECT_TRUE (carriesHalfRamp (mix (128)));
}

TEST_F (SavedCabinets, CablesOfACraftedFileToModulesOutsideTheCabinetAreDroppedAndLogged)
{
    ASSERT_TRUE (rack->SaveCabinetToCatalog (cabinet, "Crafted", "", true));
    auto item = cabinetItems()[0];
    const juce::File file (item.filePath);
    auto product = readTree (file);
    auto saved = savedTree (product);
    // A ValueTree is a handle to shared data, so cables appended to this node are also in saved
    // when it is written out below.
    auto cablesNode = saved.getChildWithName ("cables");
    ASSERT_EQ (cablesNode.getNumChildren(), 1) << "source to gain";
    const auto inner = cablesNode.getChild (0);
    // The IDs are taken as text now, because the modules are removed from the cabinet before the
    // crafted file is added.
    const auto gainID = gain->uuid.toString();
    const auto ioID = io->uuid.toString();

    // The saved gain's free output to the I/O panel, each way round, and a cable between two
    // modules of the rack.
    auto forged = [&] (const juce::String& from, const juce::String& fromJack, const juce::String& to, const juce::String& toJack)
    {
        juce::ValueTree cable (inner.getType());
        // The real inner cable serves as the template: all its properties are copied and only the
        // two ends are replaced, so a forged cable differs from a good one in nothing but what it
        // connects.
        cable.copyPropertiesFrom (inner, nullptr);
        cable.setProperty ("j1mod", from, nullptr).setProperty ("mj1name", fromJack, nullptr).setProperty ("j1mjindex", 0, nullptr);
        cable.setProperty ("j2mod", to, nullptr).setProperty ("mj2name", toJack, nullptr).setProperty ("j2mjindex", 0, nullptr);
        cablesNode.appendChild (cable, nullptr);
    };

    // The three cover gain to panel, the same with the ends swapped, and source to panel. Either
    // end alone being outside must be enough to drop a cable.
    forged (gainID, "Out", ioID, "Output 2L");
    forged (ioID, "Output 1L", gainID, "Out");
    forged (source->uuid.toString(), "Out", ioID, "Output 1R");

    // The file is rebuilt from the inside out: the cabinet tree becomes bytes, the bytes become
    // the product's data, and the product is then written over the file. Any other order would
    // store the data without the forged cables.
    juce::MemoryOutputStream data;
    saved.writeToStream (data);
    product.setProperty ("data", data.getMemoryBlock(), nullptr);
    juce::MemoryOutputStream bytes;
    product.writeToStream (bytes);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getDataSize()));

    cabinet->Remove (gain, true, false);
    cabinet->Remove (source, true, false);
    // With no cable left in the rack, the count after the add covers the added cables alone.
    ASSERT_TRUE (cables->cables.isEmpty());

    rack->AddCabinetFromCatalog (item);
    auto* added = rack->cabinetList.getLast();
    ASSERT_EQ (added->getNumModules(), 2);

    ASSERT_EQ (cables->cables.size(), 1) << "only the cable inside the cabinet";

    for (auto* jackName : { "Output 1L", "Output 1R", "Output 2L" })
        EXPECT_FALSE (subJack (io, jackName)->HasCable()) << jackName;

    int dropped = 0;

    for (auto& line : logLines())
        if (line.contains ("Dropped a cable to a module outside the saved cabinet"))
            ++dropped;

    // One log line for each forged cable. A fourth would mean that the cable from source to gain
    // had been dropped too.
    EXPECT_EQ (dropped, 3);
}

TEST_F (SavedCabinets, UnreadableOrForgedFilesAddNothing)
{
    ASSERT_TRUE (rack->SaveCabinetToCatalog (cabinet, "Good", "", true));
    juce::MemoryBlock good;
    ASSERT_TRUE (juce::File (cabinetItems()[0].filePath).loadFileAsData (good));

    auto productBytes = [] (juce::ValueTree product)
    {
        juce::MemoryOutputStream out;
        product.writeToStream (out);
        return out.getMemoryBlock();
    };

    // Builds a product of the given root type. A null data pointer leaves the property out
    // altogether, which is a different case from data that holds no cabinet.
    auto withData = [&productBytes] (const juce::String& type, const juce::MemoryBlock* data)
    {
        juce::ValueTree product (type);

        if (data != nullptr)
            product.setProperty ("data", *data, nullptr);

        return productBytes (product);
    };

    juce::MemoryOutputStream noCabinet;
    // A readable tree of the right type but without a cabinet child, so a loader that checked the
    // type alone would accept it.
    juce::ValueTree ("SavedCabinet").writeToStream (noCabinet);
    const auto noCabinetData = noCabinet.getMemoryBlock();
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    const Case cases[] = { { "a root of another type", withData ("somethingElse", &noCabinetData) },
                           { "no data", withData ("localProduct", nullptr) },
                           { "data without a cabinet", withData ("localProduct", &noCabinetData) },
                           { "a cut-off file", truncated },
                           { "an empty file", {} } };

    const int cabinetsBefore = rack->cabinetList.size();

    for (const auto& c : cases)
    {
        const auto file = cabinetsFolder().getChildFile ("forged.cabinet");
        file.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        // The item is made by hand with nothing but a path, so the outcome rests on what the file
        // holds.
        TCatItem item;
        item.filePath = file.getFullPathName();
        rack->AddCabinetFromCatalog (item);
        EXPECT_EQ (rack->cabinetList.size(), cabinetsBefore) << c.what;
        // A refused file must not leave an empty step that the user could undo. The save at the
        // top must not have left one either.
        EXPECT_FALSE (rack->undoManager.canUndo()) << c.what;
    }
}

TEST_F (SavedCabinets, ThePictureIsAHundredPixelsHighAtTheCabinetsLeastWidth)
{
    // A height of 400 drawn at 100 pixels is a scale of one quarter, so the least width of 900 set
    // up below comes out as 900 / 4 = 225.
    cabinet->setSize (cabinet->getWidth(), 400);
    const int needed = 900;
    const int sideWidths = cabinet->leftWidth + cabinet->rightWidth;
    // Puts the gain's right edge at 900 less the two sides. Together with the sides, the least
    // width becomes 900, which the next line confirms before anything is drawn.
    Cabinet::MoveModuleToPosition (gain, needed - sideWidths - gain->getMinWidth());
    ASSERT_EQ (cabinet->GetMinWidth (true), needed);
    rack->UpdateCabinetSizes (true);
    const int widthBefore = cabinet->getWidth();

    const auto picture = rack->SavedCabinetPicture (cabinet);
    EXPECT_EQ (picture.getHeight(), 100);
    EXPECT_EQ (picture.getWidth(), 225);
    // The cabinet takes its least width only while it is drawn. If it kept that width, saving
    // would visibly resize it in the rack.
    EXPECT_EQ (cabinet->getWidth(), widthBefore) << "set back at once";
}
} // namespace

namespace
{
TEST_F (SavedCabinets, TheWindowTakesSavedCabinetDropsAndAddsThem)
{
    ASSERT_TRUE (rack->SaveCabinetToCatalog (cabinet, "Dropped", "", true));
    const auto item = cabinetItems()[0];
    auto ui = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
    // The rack's viewport gets its bounds from the window's layout, so the size has to be set
    // before the drop point is worked out from them.
    ui->setSize (800, 600);
    // Hides the fixture's module of the same name for the rest of this test. The window does not
    // own it; it stands for the component a drag starts from.
    juce::Component source;
    ui->addChildComponent (source);

    struct Case
    {
        juce::String description;
        bool taken;
    };

    // Any cabinet drag from the window is taken; one whose product is gone adds nothing.
    const Case cases[] = { { "cabinet " + item.productID, true },
                           { "cabinet unknown", true },
                           { "library-module unknown", false } };

    // Taking a drag depends on the kind of product in the description, not on whether the ID is
    // known. The unknown ID is dealt with at the drop.
    for (const auto& c : cases)
        EXPECT_EQ (ui->isInterestedInDragSource ({ c.description, &source, {} }), c.taken) << c.description;

    const int cabinetsBefore = rack->cabinetList.size();
    // Inside: the middle of the rack's view, wherever the window's layout puts it.
    const auto inside = ui->GetCabinetMgrViewport()->getBounds().getCentre();
    ui->itemDropped ({ "cabinet unknown", &source, inside });
    EXPECT_EQ (rack->cabinetList.size(), cabinetsBefore);
    // The same valid product as in the next drop, so only the position can be the reason that
    // nothing is added.
    ui->itemDropped ({ "cabinet " + item.productID, &source, { -10, 10 } });
    EXPECT_EQ (rack->cabinetList.size(), cabinetsBefore) << "outside the rack's viewport";
    ui->itemDropped ({ "cabinet " + item.productID, &source, inside });
    EXPECT_EQ (rack->cabinetList.size(), cabinetsBefore + 1);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Add Saved Cabinet");
    ui.reset();
}
} // namespace

namespace
{
/** Whether any node of the tree has a property whose name ends so. */
bool holdsPropertyEndingWith (const juce::ValueTree& tree, const juce::String& suffix)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (tree.getPropertyName (i).toString().endsWith (suffix))
            return true;

    // Descends depth first and stops at the first match. An invalid tree has neither properties
    // nor children and answers false, so callers must make sure that the tree was read before they
    // trust a false.
    for (const auto& child : tree)
        if (holdsPropertyEndingWith (child, suffix))
            return true;

    return false;
}

TEST_F (SavedCabinets, ASavedCabinetCarriesNoBusAssignmentAndComesBackUnassigned)
{
    BusManager::_TBusInfo bus;
    bus.channel = 3;
    bus.name = "Three";
    bus.color = juce::Colour (0xff193866);
    ASSERT_TRUE (rack->busManager->EditBus (BusManager::Mono, 3, bus, false));
    auto* input = multiJack (gain, "In");
    ASSERT_NE (input, nullptr);
    input->SetBusAssignment (3, false);
    ASSERT_EQ (input->busChannel, 3);

    // A preset of the same cabinet carries the assignment; the saved cabinet must not.
    juce::ValueTree preset ("cabinet_0");
    cabinet->SaveToPresetTree (preset);
    // Proves that the suffix does turn up when assignments are saved. Without this, its absence
    // from the saved cabinet would show nothing.
    ASSERT_TRUE (holdsPropertyEndingWith (preset, BUS_ASSIGNMENT_KEY_SUFFIX));

    ASSERT_TRUE (rack->SaveCabinetToCatalog (cabinet, "Bussed", "", true));
    EXPECT_TRUE (rack->bSaveBusAssignments) << "set again after the save";
    const auto saved = savedTree (readTree (cabinetsFolder().getChildFile ("Bussed.cabinet")));
    // An unreadable file would give an empty tree, and the check for the missing suffix would then
    // pass for the wrong reason.
    ASSERT_TRUE (saved.getChildWithName ("cabinet").isValid());
    EXPECT_FALSE (holdsPropertyEndingWith (saved, BUS_ASSIGNMENT_KEY_SUFFIX));

    auto item = cabinetItems()[0];
    rack->AddCabinetFromCatalog (item);
    auto* added = rack->cabinetList.getLast();
    // Had the add failed, the last cabinet would be the original one, and the search below would
    // find the original's jack.
    ASSERT_NE (added, cabinet);
    ZephrinMultiJack* addedInput = nullptr;

    for (int m = 0; m < added->getNumModules(); ++m)
        if (auto* found = multiJack (added->getModule (m), "In"))
            addedInput = found;

    ASSERT_NE (addedInput, nullptr);
    EXPECT_EQ (addedInput->busChannel, 0) << "the added jack comes back unassigned";
    EXPECT_EQ (input->busChannel, 3) << "the rack's own jack keeps its bus";
}
} // namespace
