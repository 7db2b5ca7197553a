/*
 * Follows a module whose product disappears from the catalog through saving, reloading and the
 * swap back to the real module, with its cables checked at each stage. The tests build a patch in
 * the live rack, save it to a value tree, clear the product's file in the in-memory catalog,
 * reload the tree and inspect the placeholder. The swap tests then put a file back and call
 * SwapAnyMissingModules. Order matters: uninstall has to run before install, because it records
 * the path that is put back. Modules are looked up again by uuid after a load or swap, since
 * another object then stands in their place.
 */
#include "jvm/support/PatchTest.h"
#include "jvm/support/RackPreset.h"

#include "core/ZephrinConstants.h"
#include "presets/PresetManager.h"
#include "rack/MissingModule.h"
#include "rack/ModuleNoteTape.h"
#include "store/Catalog.h"
#include "store/ZephrinWeb.h"
#include "support/CaseName.h"
#include "support/MessageLoop.h"

// A patch whose module's product is missing keeps that module as a placeholder with its cables:
// saved and read back unchanged, and swapped for the real module once its file is there.

namespace
{
class MissingModuleCables : public PatchTest
{
protected:
    juce::ValueTree savePatch()  { return rackAsPreset (*rack); }

    // The ASSERT macros return from this function alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void loadPatch (const juce::ValueTree& preset)
    {
        PresetManager presets (&objects);
        ASSERT_TRUE (presets.LoadPreset (preset, false));
        // The wait below reads the pause state through io, so the pointer is taken again from the
        // rack after the load.
        io = rack->ioModule.get();

        // The load resumes the mix through the message loop.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return io != nullptr && ! io->IsMixingPaused(); }));
    }

    // Returns a reference into the catalog's own array, so writes through it change the catalog
    // itself; item is a throwaway copy that the lookup fills.
    TCatItem& productOf (const juce::String& name)
    {
        auto& catalog = *ZephrinWeb::getInstance()->catalog;
        TCatItem item;
        const auto index = catalog.GetItemByFullyQualifiedPackageName ("zephrintest/" + name, item);
        EXPECT_GE (index, 0) << name;
        // EXPECT_GE reports a failed lookup but does not stop the test, so the index is raised
        // from a negative value to 0.
        return catalog.items.getReference (juce::jmax (index, 0));
    }

    /** The store still lists the product, but it is no longer installed. */
    void uninstall (const juce::String& name)
    {
        auto& product = productOf (name);
        // product refers to the catalog entry itself, so the path has to be copied before the next
        // line clears it.
        installedPath = product.filePath;
        product.filePath = {};
        product.bOwnedByUser = false;
        product.revisionNumber = 0;
    }

    // Fills in the three fields that uninstall clears. The path need not be the recorded one: the
    // broken-file case passes a file that is no module.
    void install (const juce::String& name, const juce::String& path)
    {
        auto& product = productOf (name);
        product.filePath = path;
        product.bOwnedByUser = true;
        product.revisionNumber = 1;
    }

    /** Every cable as its saved ends and colour, in a stable order. */
    juce::StringArray cableLines()
    {
        juce::ValueTree node ("cables");
        cables->SaveToPresetTree (node, nullptr, nullptr);
        juce::StringArray lines;

        for (const auto& cable : node)
            lines.add (cable["j1mod"].toString() + ":" + cable["mj1name"].toString() + "[" + cable["j1mjindex"].toString()
                       + "] -> " + cable["j2mod"].toString() + ":" + cable["mj2name"].toString() + "["
                       + cable["j2mjindex"].toString() + "] " + cable["color"].toString());

        // Sorting removes the influence of creation order, so two lists are equal when they hold
        // the same cables, even if a reload or swap made them in a different order.
        lines.sort (false);
        return lines;
    }

    // Returns an invalid tree when no module has the uuid. A ValueTree is a handle to shared data,
    // so setting a property below the returned node changes the preset it came from.
    static juce::ValueTree moduleNodeOf (const juce::ValueTree& preset, const juce::String& uuid)
    {
        for (const auto& cabinetNode : preset.getChildWithName ("cabinets"))
            for (const auto& module : cabinetNode)
                if (module["module-id"].toString() == uuid)
                    return module;

        return {};
    }

    /** Ends the modules' slides into place, so their positions are the ones a save writes. */
    static void settle()  { juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true); }

    juce::String installedPath;
};

TEST_F (MissingModuleCables, APatchWithAPlaceholderIsWrittenAndReadBackWithItsNodeNotesAndCableEnds)
{
    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
    ASSERT_NO_FATAL_FAILURE (loadHalfRampPatch (source, gain));
    settle();
    // A colour chosen here makes a colour lost on the way visible in both cable comparisons.
    cables->cables[0]->SetColor (juce::Colour (0xff12ab34));
    gain->AddModuleNote ("keep this", { 4, 30 }, false, false);
    // The uuid and position are copied now, because gain is not used once the load has put a
    // placeholder in the module's place.
    const auto uuid = gain->uuid.toString();
    const auto x = gain->getX();
    const auto original = savePatch();
    const auto originalCables = cableLines();
    // Without this check two empty lists would compare equal further down.
    ASSERT_EQ (originalCables.size(), 2);

    uninstall ("GainModule");
    ASSERT_NO_FATAL_FAILURE (loadPatch (original));

    auto* placeholder = dynamic_cast<MissingModule*> (rack->findModuleByUuid (uuid));
    ASSERT_NE (placeholder, nullptr);
    EXPECT_EQ (placeholder->getX(), x);
    EXPECT_EQ (cableLines(), originalCables) << "the cables reach the placeholder's jacks";

    // Written while the product is missing, and read once more: nothing of the module is lost.
    const auto written = savePatch();
    const auto node = moduleNodeOf (written, uuid);
    ASSERT_TRUE (node.isValid()) << "the placeholder's module was dropped";
    // Compares properties and children all the way down. The two checks after it name particular
    // children, so two nodes that both lack them cannot pass.
    EXPECT_TRUE (node.isEquivalentTo (moduleNodeOf (original, uuid)));
    EXPECT_TRUE (node.getChildWithName ("missingInfo").isValid());
    EXPECT_EQ (node.getChildWithName (MODULE_NOTES_NODE).getChild (0)["text"].toString(), "keep this");
    EXPECT_TRUE (written.getChildWithName ("cables").isEquivalentTo (original.getChildWithName ("cables")));

    // The first load read a preset written by the real module; this one reads what the placeholder
    // wrote, with the product still uninstalled.
    ASSERT_NO_FATAL_FAILURE (loadPatch (written));
    ASSERT_NE (dynamic_cast<MissingModule*> (rack->findModuleByUuid (uuid)), nullptr);
    EXPECT_EQ (cableLines(), originalCables);
}

TEST_F (MissingModuleCables, TheSwapReconnectsEveryCableWithItsColourAtTheModulesPlace)
{
    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
    ASSERT_NO_FATAL_FAILURE (loadHalfRampPatch (source, gain));
    settle();
    cables->cables[0]->SetColor (juce::Colour (0xff12ab34));
    // Two different colours, so a swap that exchanges them between the cables changes cableLines.
    cables->cables[1]->SetColor (juce::Colour (0xfffedcba));
    const auto uuid = gain->uuid.toString();
    const auto x = gain->getX();
    const auto original = savePatch();
    const auto originalCables = cableLines();

    uninstall ("GainModule");
    ASSERT_NO_FATAL_FAILURE (loadPatch (original));
    ASSERT_NE (dynamic_cast<MissingModule*> (rack->findModuleByUuid (uuid)), nullptr);
    EXPECT_TRUE (isSilent (mix (128))) << "the placeholder passes nothing";

    install ("GainModule", installedPath);
    rack->SwapAnyMissingModules();

    auto* swapped = rack->findModuleByUuid (uuid);
    ASSERT_NE (swapped, nullptr);
    // findModuleByUuid finds a placeholder too, so a non-null result does not prove the swap; the
    // failing cast does.
    EXPECT_EQ (dynamic_cast<MissingModule*> (swapped), nullptr);
    EXPECT_FALSE (rack->HasMissingModules());
    EXPECT_TRUE (carriesHalfRamp (mix (128))) << "the swapped module carries the signal again";
    EXPECT_EQ (swapped->getX(), x);
    EXPECT_EQ (cableLines().joinIntoString ("\n"), originalCables.joinIntoString ("\n")) << "the same ends and colours";

    for (auto* cable : cables->cables)
    {
        auto* first = cable->getJack1 (true);
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (cable->kind, CableType::audio) << "the first end's jack is an audio jack";
    }
}

TEST_F (MissingModuleCables, ACableFromAPlaceholderToItselfIsRebuiltBetweenTheCounterpartsFirstEndFirst)
{
    auto* gain = load ("GainModule");
    // Out is passed first and In second, which fixes the order of the ends checked after the swap.
    ASSERT_NE (connect (subJack (gain, "Out"), subJack (gain, "In")), nullptr);
    const auto uuid = gain->uuid.toString();
    const auto original = savePatch();

    uninstall ("GainModule");
    ASSERT_NO_FATAL_FAILURE (loadPatch (original));
    auto* placeholder = rack->findModuleByUuid (uuid);
    ASSERT_NE (dynamic_cast<MissingModule*> (placeholder), nullptr);
    ASSERT_EQ (cables->cables.size(), 1);

    install ("GainModule", installedPath);
    rack->SwapAnyMissingModules();

    auto* swapped = rack->findModuleByUuid (uuid);
    ASSERT_NE (swapped, nullptr);
    ASSERT_EQ (cables->cables.size(), 1);
    auto* cable = cables->cables[0];
    // Compares jack pointers, so the ends must sit on the new module's own jacks and keep the
    // order in which they were connected.
    EXPECT_EQ (cable->getJack1 (true), subJack (swapped, "Out"));
    EXPECT_EQ (cable->getJack2 (true), subJack (swapped, "In"));
}

struct SwapFailureCase
{
    const char* name;
    bool brokenFile;      // the installed file does not load
    bool renamedJack;     // the saved jack has a name the module no longer has
    // The test reads this as yes or no: above 0 means the placeholder must still be there.
    int placeholders;
    int cablesAfter;
};

// GoogleTest finds this overload by argument type and prints the name instead of the struct's
// bytes.
void PrintTo (const SwapFailureCase& c, std::ostream* os)  { *os << c.name; }

class MissingModuleCableLoss : public MissingModuleCables, public ::testing::WithParamInterface<SwapFailureCase>
{
};

TEST_P (MissingModuleCableLoss, KeepsOrDropsOnlyWhatTheModuleCannotTake)
{
    const auto c = GetParam();
    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
    ASSERT_NO_FATAL_FAILURE (loadHalfRampPatch (source, gain));
    const auto uuid = gain->uuid.toString();
    auto preset = savePatch();

    if (c.renamedJack)
    {
        // The saved jack "In" and the cable's end on it carry a name the module does not have.
        for (auto jack : moduleNodeOf (preset, uuid).getChildWithName ("missingInfo"))
            if (jack["name"].toString() == "In")
                jack.setProperty ("name", "Retired", nullptr);

        // cable is a copied handle, yet setProperty still writes into preset, which is loaded
        // below.
        for (auto cable : preset.getChildWithName ("cables"))
            if (cable["j2mod"].toString() == uuid && cable["mj2name"].toString() == "In")
                cable.setProperty ("mj2name", "Retired", nullptr);
    }

    uninstall ("GainModule");
    ASSERT_NO_FATAL_FAILURE (loadPatch (preset));
    ASSERT_EQ (cables->cables.size(), 2) << "both cables reach the placeholder";

    auto path = installedPath;

    if (c.brokenFile)
    {
        // The file exists but holds plain text, so the swap meets a file it cannot load rather
        // than a missing path.
        const auto broken = juce::File::createTempFile (".module");
        broken.replaceWithText ("not a module");
        path = broken.getFullPathName();
    }

    install ("GainModule", path);
    rack->SwapAnyMissingModules();

    EXPECT_EQ (rack->HasMissingModules(), c.placeholders > 0);
    EXPECT_EQ (dynamic_cast<MissingModule*> (rack->findModuleByUuid (uuid)) != nullptr, c.placeholders > 0);
    EXPECT_EQ (cables->cables.size(), c.cablesAfter);

    if (c.brokenFile)
        juce::File (path).deleteFile();
}

// Both rows start with two cables. With the broken file nothing is swapped, so one placeholder and
// 2 cables stay. With the renamed jack the module is swapped, so no placeholder stays, and the
// cable on "Retired" goes, which leaves 2 - 1 = 1.
INSTANTIATE_TEST_SUITE_P (Cases, MissingModuleCableLoss, ::testing::Values (
    SwapFailureCase { "a file that does not load keeps placeholder and cables", true, false, 1, 2 },
    SwapFailureCase { "a jack name without counterpart drops that cable", false, true, 0, 1 }), CaseName());
} // namespace

