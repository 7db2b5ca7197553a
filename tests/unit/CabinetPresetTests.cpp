/*
 * Checks how a cabinet is written to a ValueTree and read back. The tests save a cabinet or build
 * a node by hand, load it into a new cabinet and look at the modules, their ids and positions, and
 * the log. A plain load keeps the saved ids, while a load with a map gives new ids and records
 * which old one each replaces. Module classes must be installed first, which SetUp does for two of
 * them, because loading looks them up in the catalog.
 */
#include "RackFixture.h"

#include "rack/ModuleAddDelUndo.h"
#include "support/CapturingLogger.h"

namespace
{
class CabinetPreset : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        oscillator = installModuleProduct ("test/Oscillator", "1001");
        filter = installModuleProduct ("test/Filter", "1002");
    }

    juce::String oscillator, filter;
};

// The number in a child's name is the module's slot in the cabinet. The native panel in slot 1 is
// skipped without renumbering, so the names are module_0 and module_2.
TEST_F (CabinetPreset, RoundTripKeepsIdentityPlaceAndStateWithNameGaps)
{
    auto* source = addCabinet();
    source->autoAlign = true;
    auto* first = putJava (source, 0, oscillator);
    put (source, 210, 100);  // a native panel is never written
    auto* third = putJava (source, 320, filter);
    third->variationsAffectThisModule = false;

    juce::ValueTree node ("cabinet_0");
    source->SaveToPresetTree (node);

    ASSERT_EQ (node.getNumChildren(), 2);
    EXPECT_EQ (node.getChild (0).getType().toString(), "module_0");
    EXPECT_EQ (node.getChild (1).getType().toString(), "module_2");
    EXPECT_TRUE ((bool) node.getProperty ("auto-align"));

    const auto written = node.getChild (1);
    EXPECT_EQ (written.getProperty ("module-type").toString(), filter);
    EXPECT_EQ (written.getProperty ("module-id").toString(), third->uuid.toString());
    EXPECT_EQ ((int) written.getProperty ("module-locationX"), 320);
    EXPECT_EQ ((int) written.getProperty ("module-width"), 200);
    const auto missingInfo = written.getChildWithName ("missingInfo");
    ASSERT_TRUE (missingInfo.isValid());
    EXPECT_EQ (missingInfo.getProperty ("packageName").toString(), filter);
    EXPECT_EQ ((int) missingInfo.getProperty ("height"), 360);
    EXPECT_FALSE ((bool) written.getProperty ("bVariationsAffectThisModule"));

    // Read back through a byte stream, as a preset file would be.
    juce::MemoryOutputStream bytes;
    node.writeToStream (bytes);
    const auto reread = juce::ValueTree::readFromData (bytes.getData(), bytes.getDataSize());

    // The ids are taken as text before the source cabinet is removed, because its modules are not
    // to be used after that.
    const auto firstUuid = first->uuid.toString();
    const auto thirdUuid = third->uuid.toString();
    rack->Remove (source, true, false);
    // The old modules must be out of the registry first; otherwise the lookups below could find
    // them and not the loaded ones.
    ASSERT_EQ (rack->findModuleByUuid (firstUuid), nullptr);

    auto* target = addCabinet();
    target->LoadFromPresetTree (reread);

    ASSERT_EQ (target->getNumModules(), 2);
    EXPECT_TRUE (target->autoAlign);
    auto* loadedFirst = rack->findModuleByUuid (firstUuid);
    auto* loadedThird = rack->findModuleByUuid (thirdUuid);
    ASSERT_NE (loadedFirst, nullptr);
    ASSERT_NE (loadedThird, nullptr);
    EXPECT_EQ (loadedFirst->cabinet, target);
    EXPECT_EQ (loadedFirst->getX(), 0);
    EXPECT_EQ (loadedThird->getX(), 320);
    EXPECT_EQ (loadedThird->originalPosition.x, 320);
    EXPECT_TRUE (loadedFirst->variationsAffectThisModule);
    EXPECT_FALSE (loadedThird->variationsAffectThisModule);
}

// The first module was saved 150 wide and is now 200, so the second moves by the difference, from
// 151 to 201, and keeps its one-pixel gap.
TEST_F (CabinetPreset, AModuleWhoseWidthChangedShiftsTheModulesAfterIt)
{
    juce::ValueTree node ("cabinet_0");

    // Writes only the class, id, x and width, so these nodes also show that loading manages
    // without the missingInfo child. The null arguments mean that no undo manager records the
    // changes.
    auto addChild = [&node] (const juce::String& type, const juce::String& className, int x, int width)
    {
        juce::ValueTree child (type);
        child.setProperty ("module-type", className, nullptr);
        child.setProperty ("module-id", juce::Uuid().toString(), nullptr);
        child.setProperty ("module-locationX", x, nullptr);
        child.setProperty ("module-width", width, nullptr);
        node.appendChild (child, nullptr);
    };

    addChild ("module_0", oscillator, 0, 150);    // now 200 wide: 50 more
    addChild ("anything", filter, 151, 200);      // read whatever its name

    // Has to exist before the load, since the message is logged during it.
    CapturingLogger log;
    auto* cabinet = addCabinet();
    cabinet->LoadFromPresetTree (node);

    ASSERT_EQ (cabinet->getNumModules(), 2);
    EXPECT_EQ (cabinet->getModule (1)->getX(), 201);
    EXPECT_TRUE (log.lines().contains ("Module test/Oscillator is width 200 but was saved as width 150"));
}

// The source module is still in the rack under its own id, so each load has to make up a new one.
// The maps are keyed by the old id and give the new one.
TEST_F (CabinetPreset, ASavedCabinetLoadedTwiceGetsFreshIdsEachTime)
{
    auto* source = addCabinet();
    auto* module = putJava (source, 40, oscillator);
    juce::ValueTree node ("cabinet");
    source->SaveToPresetTree (node);
    const auto oldID = module->uuid.toString();

    juce::StringPairArray firstMap, secondMap;
    auto* once = addCabinet();
    rack->undoManager.beginNewTransaction ("Add Saved Cabinet");
    once->LoadFromPresetTree (node, &firstMap, true);
    auto* twice = addCabinet();
    // Begun after the cabinet was added and before the load, so that one undo removes just this
    // module. The cabinet itself stays and can still be asked for its count.
    rack->undoManager.beginNewTransaction ("Add Saved Cabinet");
    twice->LoadFromPresetTree (node, &secondMap, true);

    ASSERT_EQ (once->getNumModules(), 1);
    ASSERT_EQ (twice->getNumModules(), 1);
    EXPECT_EQ (firstMap[oldID], once->getModule (0)->uuid.toString());
    EXPECT_EQ (secondMap[oldID], twice->getModule (0)->uuid.toString());
    EXPECT_NE (firstMap[oldID], secondMap[oldID]);
    EXPECT_NE (firstMap[oldID], oldID);
    EXPECT_EQ (once->getModule (0)->getX(), 40);

    // Each undoable load is its own step that removes the module again.
    rack->undoManager.undo();
    EXPECT_EQ (twice->getNumModules(), 0);
    EXPECT_EQ (once->getNumModules(), 1);
}

// An entry whose class is not in the catalog is skipped and the load goes on without it. Two
// messages are expected, one from the catalog lookup and one naming class and id; the line break
// is part of the second text.
TEST_F (CabinetPreset, AnUnknownClassIsLeftOutAndLogged)
{
    juce::ValueTree node ("cabinet_0");
    juce::ValueTree child ("module_0");
    child.setProperty ("module-type", "test/Nowhere", nullptr);
    child.setProperty ("module-id", "0123", nullptr);
    node.appendChild (child, nullptr);

    CapturingLogger log;
    auto* cabinet = addCabinet();
    cabinet->LoadFromPresetTree (node);

    EXPECT_EQ (cabinet->getNumModules(), 0);
    EXPECT_TRUE (log.lines().contains ("Cabinet::LoadModuleFromPresetTree: Could not find module in catalog -> test/Nowhere"));
    EXPECT_TRUE (log.lines().contains ("FAILED To load module :test/Nowhere ID:0123\r\n"));
}

// Dashes are skipped, and missing digits are filled with zeros on the right up to 32, so "ab"
// becomes ab followed by 30 zeros.
TEST_F (CabinetPreset, UuidTextIsReadAsHexDigitsZeroFilled)
{
    const auto full = juce::Uuid().toString();
    EXPECT_EQ (ModuleAddDelUndo::UuidFromText (full).toString(), full);
    EXPECT_EQ (ModuleAddDelUndo::UuidFromText ("69fb5422-5d16-4813-be73-868585dc4a57").toString(), "69fb54225d164813be73868585dc4a57");
    EXPECT_EQ (ModuleAddDelUndo::UuidFromText ("ab").toString(), "ab000000000000000000000000000000");

    // None of these texts holds a hex digit, so the result is the null id.
    for (const auto* noDigits : { "", "-", "{ }" })
        EXPECT_TRUE (ModuleAddDelUndo::UuidFromText (noDigits).isNull()) << "\"" << noDigits << "\"";
}
}
