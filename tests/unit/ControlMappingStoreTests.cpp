/*
 * Puts mappings into the rack's ControlMappingManager, writes them to a ValueTree with Save, reads
 * trees back with Load and checks what the manager then holds. The fixture sets up a rack, one
 * module with two controls and a perform knob, and builds both MapData values and stored children
 * for them. A parameterised table edits one well-formed child at a time and states whether Load
 * keeps, corrects or drops it. Besides the mapping list, the tests watch the host parameter
 * bindings, which are held in activeParameters, in the parameter's boundControl and in the
 * control's hostParameter.
 */
#include "RackFixture.h"
#include "TestControl.h"

#include "performance/ControlMappingManager.h"
#include "routing/PerformPanel.h"
#include "support/CapturingLogger.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

// The mappings of a patch written into its preset and read back: one child per mapping, and the
// children read as outside input.

namespace
{
/** A rack with its built-in panels, a user module with two controls and a knob on the perform
    panel. */
class MappingStore : public RackTest
{
protected:
    // The base fixture runs first because the rack is used right after it, and the built-in panels
    // must exist before performModule is read. A failed ASSERT here keeps gtest from running the
    // test body, so no test meets a null performKnob.
    void SetUp() override
    {
        RackTest::SetUp();
        rack->AddDefaultObjects();
        module = put (addCabinet(), 0, 200);
        level = addTestControl (controls, *module, &objects, "level", "Level");
        other = addTestControl (controls, *module, &objects, "other", "Other");
        auto* panel = rack->performModule.get();
        ASSERT_NE (panel, nullptr);
        performKnob = addTestControl (controls, *panel, &objects, "PerformKnob1", "Knob 1");
        performKnob->performPanelFlag = true;
    }

    // The controls are deleted before the base fixture takes down its own part. After clear() the
    // pointers level, other and performKnob are dangling and must not be used.
    void TearDown() override
    {
        controls.clear();
        RackTest::TearDown();
    }

    ControlMappingManager& mappings()  { return *rack->controlMappingManager; }

    // Yields an empty string when the control has no module or when its module is not a Module,
    // since the cast gives null in both cases.
    static juce::String uuidOf (ZephrinComponent& control)
    {
        auto* owner = dynamic_cast<Module*> (control.module.get());
        return owner != nullptr ? owner->uuid.toString() : juce::String();
    }

    /** A mapping of the control of that kind, with a source of its kind. */
    static ZephrinMapping::MapData mappingOf (ZephrinComponent& control, int kind)
    {
        ZephrinMapping::MapData data;
        data.kind = kind;
        // 0 stands for no module here, the same number ModuleID() reports for a mapping whose
        // module cannot be found.
        data.moduleID = control.module.get() != nullptr ? control.module->zephrinID : 0u;
        data.controlName = control.name;
        data.componentID = control.zephrinID;
        data.moduleUuid = uuidOf (control);

        // One source field is filled per kind and the others keep their defaults, so a test can
        // compare all the fields after a round trip. An unlisted kind gets no source.
        switch (kind)
        {
            case ZephrinMapping::midiKind:      data.midiMessage = juce::MidiMessage::controllerEvent (3, 7, 90); break;
            case ZephrinMapping::keyKind:       data.keyCode = 'A'; break;
            case ZephrinMapping::performKind:   data.performControlName = "PerformKnob1"; break;
            case ZephrinMapping::parameterKind: data.parameterIndex = 9; data.parameterName = "Cutoff"; break;
            default: break;
        }

        return data;
    }

    /** A stored child that maps level to the perform knob. */
    juce::ValueTree storedPerformMapping()
    {
        juce::ValueTree child ("c_0");
        child.setProperty ("moduleUUID", uuidOf (*level), nullptr);
        child.setProperty ("controlName", "level", nullptr);
        // The range 0.25 to 0.75 and the curve 0.5 differ from the 0, 1 and 0 that Load falls back
        // to, so a value that was lost shows up in the checks.
        child.setProperty ("controller_min", 0.25, nullptr);
        child.setProperty ("controller_max", 0.75, nullptr);
        child.setProperty ("controlType", ZephrinMapping::performKind, nullptr);
        child.setProperty ("curve", 0.5, nullptr);
        child.setProperty ("perfControllerName", "PerformKnob1", nullptr);
        return child;
    }

    // Wraps the child in a parent, as Save would leave it. A ValueTree is a reference to a shared
    // node and a node has one parent at most, so a copy is appended and the caller can load the
    // same child again.
    void load (const juce::ValueTree& child, bool replace = false)
    {
        juce::ValueTree tree ("controllerMappings");
        tree.appendChild (child.createCopy(), nullptr);
        mappings().Load (tree, replace);
    }

    // Owns its controls and deletes them on clear(). The raw pointers below own nothing.
    juce::OwnedArray<TestControl> controls;
    TestModule* module = nullptr;
    TestControl* level = nullptr;
    TestControl* other = nullptr;
    TestControl* performKnob = nullptr;
};

// Lists the children's type names in tree order, so one comparison covers count, names and order.
juce::StringArray childNames (const juce::ValueTree& tree)
{
    juce::StringArray names;

    for (const auto& child : tree)
        names.add (child.getType().toString());

    return names;
}

// Lists the names in the order the properties were first set, which lets a test pin the order in
// which Save writes them.
juce::StringArray propertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());

    return names;
}
}

//==============================================================================
TEST_F (MappingStore, SavedChildrenKeepTheirListIndexAndLeaveThePanelsOwnSourcesToTheSettings)
{
    // The four mappings take list indexes 0 to 3. Indexes 1 and 3 are skipped by Save, and the
    // survivors are named after their index rather than counted anew, hence c_0 and c_2.
    mappings().AddMapping (mappingOf (*level, ZephrinMapping::midiKind));
    mappings().AddMapping (mappingOf (*performKnob, ZephrinMapping::midiKind));
    mappings().AddMapping (mappingOf (*performKnob, ZephrinMapping::parameterKind));
    auto gone = mappingOf (*other, ZephrinMapping::keyKind);
    // A fresh Uuid matches no module in the rack. The moduleID still names the real module, so the
    // test also shows that the Uuid decides whether a mapping is written.
    gone.moduleUuid = juce::Uuid().toString();
    mappings().AddMapping (gone);

    juce::ValueTree parent ("controllerMappings");
    mappings().Save (parent);

    EXPECT_EQ (childNames (parent), juce::StringArray ("c_0", "c_2"))
        << "the perform panel's MIDI mapping stays with the settings, its host parameter goes with the preset, "
           "a mapping whose module left the rack is not written";
    // Child 1 is c_2, the perform knob's host parameter mapping, for which mappingOf chose index
    // 9.
    EXPECT_EQ (parent.getChild (1)["autoParamIndex"].toString(), "9");
}

TEST_F (MappingStore, EachKindWritesTheSharedPropertiesThenItsOwnInOrder)
{
    // The own names are joined with commas because they are appended to the joined list of shared
    // names. A kind with two properties of its own therefore needs one string.
    const struct { int kind; const char* own; } kinds[] = {
        { ZephrinMapping::midiKind, "data" },
        { ZephrinMapping::keyKind, "keycode" },
        { ZephrinMapping::performKind, "perfControllerName" },
        { ZephrinMapping::parameterKind, "autoParamIndex,autoParamName" },
    };

    for (const auto& c : kinds)
    {
        SCOPED_TRACE (c.kind);
        // Empties the list left by the previous kind, otherwise the next Save would write more
        // than the one child expected below.
        mappings().UnlearnAll();
        mappings().AddMapping (mappingOf (*level, c.kind));
        juce::ValueTree parent ("controllerMappings");
        mappings().Save (parent);
        ASSERT_EQ (parent.getNumChildren(), 1);

        // Comparing the joined names fails on a missing, an extra or a moved property alike.
        EXPECT_EQ (propertyNames (parent.getChild (0)).joinIntoString (","),
                   juce::String ("moduleUUID,controlName,controller_min,controller_max,controlType,curve,") + c.own);
        EXPECT_EQ (parent.getChild (0)["moduleUUID"].toString(), uuidOf (*level)) << "the module's own Uuid";
    }
}

TEST_F (MappingStore, EveryKindComesBackFromItsChildWithItsRangeCurveAndSource)
{
    for (const int kind : { 1, 2, 3, 4 })
    {
        SCOPED_TRACE (kind);
        auto data = mappingOf (*level, kind);
        // An inverted range, 0.75 down to 0.25, must survive the trip. If Load sorted or swapped
        // the ends, the checks on min and max below would fail.
        data.min = 0.75;
        data.max = 0.25;
        data.curve = -0.5;
        mappings().UnlearnAll();
        mappings().AddMapping (data);

        juce::ValueTree saved ("controllerMappings");
        mappings().Save (saved);
        // Loads with replace, so the mapping that was just saved is removed first and the count
        // stays at 1.
        mappings().Load (saved, true);

        ASSERT_EQ (mappings().GetNumMappings(), 1);
        const auto read = mappings().GetMappingData (0);
        EXPECT_EQ (read.kind, kind);
        EXPECT_EQ (read.controlName, "level");
        // Neither componentID nor moduleID is among the properties Save writes. Load has to find
        // the module by its Uuid and the control by its name, and take both numbers from what it
        // found.
        EXPECT_EQ (read.componentID, level->zephrinID);
        EXPECT_EQ (read.moduleID, module->zephrinID);
        EXPECT_EQ (read.moduleUuid, uuidOf (*level));
        EXPECT_EQ (read.min, 0.75) << "a min above the max stays as it was";
        EXPECT_EQ (read.max, 0.25);
        EXPECT_EQ (read.curve, -0.5);
        // The sources of the other kinds are compared too. They must come back as the defaults
        // they had in data, so a child of one kind may not fill another kind's fields.
        EXPECT_EQ (read.keyCode, data.keyCode);
        EXPECT_EQ (read.performControlName, data.performControlName);
        EXPECT_EQ (read.parameterIndex, data.parameterIndex);
        EXPECT_EQ (read.parameterName, data.parameterName);
        // A fatal check, because the block below dereferences both optionals after testing just
        // one of them.
        ASSERT_EQ (read.midiMessage.has_value(), data.midiMessage.has_value());

        if (read.midiMessage.has_value())
        {
            // The description names the controller, its value and its channel, so it stands in for
            // a byte comparison.
            EXPECT_EQ (read.midiMessage->getDescription(), data.midiMessage->getDescription());
            EXPECT_EQ (read.midiMessage->getTimeStamp(), 0.0);
        }
    }
}

//==============================================================================
struct StoredChildCase
{
    const char* name;
    // Changes the child from storedPerformMapping() before it is loaded. What it leaves alone
    // stays valid, so the outcome can be traced to the edit.
    std::function<void (juce::ValueTree&)> edit;
    // When false, the test returns before it reads min, max, curve, kind and parameterIndex, and
    // the rows put zeros there.
    bool added;
    double min, max, curve;
    int kind;
    int parameterIndex;
    // True stands for exactly one log line and false for none. Children whose module or control is
    // missing are dropped silently, while a bad parameter index or bad MIDI data is logged.
    bool logged;
};

// Gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StoredChildCase. Without it a failing case would be printed as raw bytes.
void PrintTo (const StoredChildCase& c, std::ostream* os)  { *os << c.name; }

// Adds the parameter through WithParamInterface because MappingStore is already a gtest fixture.
// TestWithParam would bring in a second Test base.
class StoredChildren : public MappingStore, public ::testing::WithParamInterface<StoredChildCase>
{
};

namespace
{
// NaN never compares equal to anything, itself included, so the rows that store it expect the
// fallback numbers instead.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Turns the child into a host parameter mapping. A void index leaves the property out, which Load
// reads as index 0. Valid indexes run from 0 to 127. The row with 4294967301, which is 2 to the 32
// plus 5, guards the order of the steps: narrowed to 32 bits first it would become 5 and pass the
// range check.
void asParameter (juce::ValueTree& child, const juce::var& index)
{
    child.setProperty ("controlType", ZephrinMapping::parameterKind, nullptr);

    if (! index.isVoid())
        child.setProperty ("autoParamIndex", index, nullptr);
}

// Stores the bytes as a binary var. An empty list still sets the property, with zero bytes in it.
// The rows keep a three-byte controller and a six-byte MMC command, and drop shorter or longer
// forms of both as well as other kinds of message, such as a two-byte program change.
void asMidi (juce::ValueTree& child, std::vector<juce::uint8> bytes)
{
    child.setProperty ("controlType", ZephrinMapping::midiKind, nullptr);
    child.setProperty ("data", juce::MemoryBlock (bytes.data(), bytes.size()), nullptr);
}
}

TEST_P (StoredChildren, AreReadAsTheStoreSays)
{
    const auto& c = GetParam();
    // Must exist before load() so that the lines written while reading the child are caught.
    CapturingLogger log;
    auto child = storedPerformMapping();
    c.edit (child);

    load (child);

    // Fatal, since GetMappingData (0) below needs a mapping to be there.
    ASSERT_EQ (mappings().GetNumMappings(), c.added ? 1 : 0);
    EXPECT_EQ (log.lines().size(), c.logged ? 1 : 0) << log.lines().joinIntoString ("\n");

    // A dropped child must leave nothing half done: an index that was refused may neither be
    // marked active nor be attached to the control.
    if (! c.added)
    {
        EXPECT_TRUE (mappings().activeParameters.isEmpty()) << "no parameter is bound";
        EXPECT_EQ (level->hostParameter.get(), nullptr);
        return;
    }

    const auto read = mappings().GetMappingData (0);
    // Exact comparison of doubles works here because 0.25, 0.5, 0.75 and the whole numbers have
    // exact binary forms.
    EXPECT_EQ (read.min, c.min);
    EXPECT_EQ (read.max, c.max);
    EXPECT_EQ (read.curve, c.curve);
    EXPECT_EQ (read.kind, c.kind);
    EXPECT_EQ (read.parameterIndex, c.parameterIndex);

    if (c.kind == ZephrinMapping::parameterKind)
    {
        // The stored index is the position in autoParameters, so index 0 is the parameter shown to
        // the host as 1.
        EXPECT_EQ (level->hostParameter.get(), mappings().autoParameters[(size_t) c.parameterIndex].get());
        EXPECT_TRUE (mappings().activeParameters.contains (c.parameterIndex));
    }
}

// A number out of range is replaced rather than clamped: a min of 1.5 reads as 0, not as 1, and a
// max of 2.0 as 1. A negative min of -0.5 is left as it is. Numbers stored as text are converted,
// so "-1" gives a curve of -1.0. A child without controlType is still added, as kind 0 and with no
// source. For a row that adds a mapping the numbers after true are min, max and curve, then kind
// and parameter index, where -1 means no parameter.
INSTANTIATE_TEST_SUITE_P (Cases, StoredChildren, ::testing::Values (
    StoredChildCase { "a perform mapping as written", [] (juce::ValueTree&) {},
                      true, 0.25, 0.75, 0.5, ZephrinMapping::performKind, -1, false },
    StoredChildCase { "min 1.5 and max 2.0 read as 0 and 1",
                      [] (juce::ValueTree& t) { t.setProperty ("controller_min", 1.5, nullptr); t.setProperty ("controller_max", 2.0, nullptr); },
                      true, 0.0, 1.0, 0.5, ZephrinMapping::performKind, -1, false },
    StoredChildCase { "a child without range and curve reads 0, 1 and 0",
                      [] (juce::ValueTree& t) { t.removeProperty ("controller_min", nullptr); t.removeProperty ("controller_max", nullptr); t.removeProperty ("curve", nullptr); },
                      true, 0.0, 1.0, 0.0, ZephrinMapping::performKind, -1, false },
    StoredChildCase { "NaN range and curve read as 0, 1 and 0",
                      [] (juce::ValueTree& t) { t.setProperty ("controller_min", notANumber, nullptr); t.setProperty ("controller_max", notANumber, nullptr); t.setProperty ("curve", notANumber, nullptr); },
                      true, 0.0, 1.0, 0.0, ZephrinMapping::performKind, -1, false },
    StoredChildCase { "range and curve as text read as numbers",
                      [] (juce::ValueTree& t) { t.setProperty ("controller_min", "0.5", nullptr); t.setProperty ("curve", "-1", nullptr); },
                      true, 0.5, 0.75, -1.0, ZephrinMapping::performKind, -1, false },
    StoredChildCase { "a negative min stays as read",
                      [] (juce::ValueTree& t) { t.setProperty ("controller_min", -0.5, nullptr); },
                      true, -0.5, 0.75, 0.5, ZephrinMapping::performKind, -1, false },
    StoredChildCase { "a module not in the rack drops it",
                      [] (juce::ValueTree& t) { t.setProperty ("moduleUUID", juce::Uuid().toString(), nullptr); },
                      false, 0, 0, 0, 0, 0, false },
    StoredChildCase { "a control the module does not have drops it",
                      [] (juce::ValueTree& t) { t.setProperty ("controlName", "nothing", nullptr); },
                      false, 0, 0, 0, 0, 0, false },
    StoredChildCase { "a child without a kind stays as kind 0",
                      [] (juce::ValueTree& t) { t.removeProperty ("controlType", nullptr); },
                      true, 0.25, 0.75, 0.5, 0, -1, false },
    StoredChildCase { "a host parameter without an index binds parameter 1",
                      [] (juce::ValueTree& t) { asParameter (t, {}); },
                      true, 0.25, 0.75, 0.5, ZephrinMapping::parameterKind, 0, false },
    StoredChildCase { "host parameter index 127 binds the last",
                      [] (juce::ValueTree& t) { asParameter (t, 127); },
                      true, 0.25, 0.75, 0.5, ZephrinMapping::parameterKind, 127, false },
    StoredChildCase { "host parameter index 128 is dropped with a log line",
                      [] (juce::ValueTree& t) { asParameter (t, 128); },
                      false, 0, 0, 0, 0, 0, true },
    StoredChildCase { "host parameter index -1 is dropped with a log line",
                      [] (juce::ValueTree& t) { asParameter (t, -1); },
                      false, 0, 0, 0, 0, 0, true },
    StoredChildCase { "host parameter index 2 to the 32 plus 5 is dropped with a log line",
                      [] (juce::ValueTree& t) { asParameter (t, (juce::int64) 4294967301LL); },
                      false, 0, 0, 0, 0, 0, true },
    StoredChildCase { "host parameter index NaN is dropped with a log line",
                      [] (juce::ValueTree& t) { asParameter (t, notANumber); },
                      false, 0, 0, 0, 0, 0, true },
    StoredChildCase { "a whole controller message is kept",
                      [] (juce::ValueTree& t) { asMidi (t, { 0xb0, 7, 100 }); },
                      true, 0.25, 0.75, 0.5, ZephrinMapping::midiKind, -1, false },
    StoredChildCase { "a whole MMC command is kept",
                      [] (juce::ValueTree& t) { asMidi (t, { 0xf0, 0x7f, 0x7f, 0x06, 0x01, 0xf7 }); },
                      true, 0.25, 0.75, 0.5, ZephrinMapping::midiKind, -1, false },
    StoredChildCase { "empty MIDI data is dropped with a log line",
                      [] (juce::ValueTree& t) { asMidi (t, {}); },
                      false, 0, 0, 0, 0, 0, true },
    StoredChildCase { "MIDI data that is no binary is dropped with a log line",
                      [] (juce::ValueTree& t) { t.setProperty ("controlType", ZephrinMapping::midiKind, nullptr); t.setProperty ("data", "b0 07 64", nullptr); },
                      false, 0, 0, 0, 0, 0, true },
    StoredChildCase { "one byte of MIDI data is dropped with a log line",
                      [] (juce::ValueTree& t) { asMidi (t, { 0xb0 }); },
                      false, 0, 0, 0, 0, 0, true },
    StoredChildCase { "a controller cut short is dropped with a log line",
                      [] (juce::ValueTree& t) { asMidi (t, { 0xb0, 7 }); },
                      false, 0, 0, 0, 0, 0, true },
    StoredChildCase { "data starting below status 0x80 is dropped with a log line",
                      [] (juce::ValueTree& t) { asMidi (t, { 0x07, 0x64, 0x10 }); },
                      false, 0, 0, 0, 0, 0, true },
    StoredChildCase { "a program change is dropped with a log line",
                      [] (juce::ValueTree& t) { asMidi (t, { 0xc0, 5 }); },
                      false, 0, 0, 0, 0, 0, true },
    StoredChildCase { "a five-byte MMC is dropped with a log line",
                      [] (juce::ValueTree& t) { asMidi (t, { 0xf0, 0x7f, 0x7f, 0x06, 0xf7 }); },
                      false, 0, 0, 0, 0, 0, true },
    StoredChildCase { "a controller with bytes after it is dropped with a log line",
                      [] (juce::ValueTree& t) { asMidi (t, { 0xb0, 7, 100, 0x90 }); },
                      false, 0, 0, 0, 0, 0, true },
    StoredChildCase { "1 MB of MIDI data is dropped with a log line",
                      [] (juce::ValueTree& t)
                      {
                          // Builds 1,048,576 bytes that begin f0 7f 7f 06 and end in f7, just like
                          // an MMC command. The third byte comes from the fill value. Only the
                          // length gives the data away, so a check of the first and last bytes
                          // alone would let it through.
                          std::vector<juce::uint8> bytes (1 << 20, 0x7f);
                          bytes.front() = 0xf0;
                          bytes[1] = 0x7f;
                          bytes[3] = 0x06;
                          bytes.back() = 0xf7;
                          asMidi (t, bytes);
                      },
                      false, 0, 0, 0, 0, 0, true }), CaseName());

//==============================================================================
TEST_F (MappingStore, AHostParameterChildBindsItsParameterToTheControlUnderItsName)
{
    // Set before the load, because binding copies the control's value into the parameter. The
    // control leads and the parameter follows.
    level->value = 0.4;
    auto child = storedPerformMapping();
    asParameter (child, 9);
    child.setProperty ("autoParamName", "Cutoff", nullptr);

    load (child);

    auto* parameter = mappings().autoParameters[9].get();
    ASSERT_NE (parameter, nullptr);
    // The binding is held at both ends, so both pointers are checked. One of them alone could be
    // right while the other is stale.
    EXPECT_EQ (parameter->boundControl.get(), level);
    EXPECT_EQ (level->hostParameter.get(), parameter);
    // The text is the index plus one, 9 + 1 = 10, followed by the stored name in brackets. 512 is
    // the longest text the caller accepts.
    EXPECT_EQ (parameter->getName (512), "10 (Cutoff)");
    EXPECT_FLOAT_EQ (parameter->getValue(), 0.4f) << "the host takes the control's value";
}

TEST_F (MappingStore, ReplacingDeletesTheMappingsThereAndUnbindsTheirParameters)
{
    mappings().AddMapping (mappingOf (*other, ZephrinMapping::parameterKind));
    // AddMapping binds the parameter at once, without a Load. This must hold first, or the check
    // for a null hostParameter at the end would prove nothing.
    ASSERT_EQ (other->hostParameter.get(), mappings().autoParameters[9].get());

    load (storedPerformMapping(), false);
    EXPECT_EQ (mappings().GetNumMappings(), 2) << "without replace the mappings there stay";

    // Two mappings are in the list at this point. Replacing removes both and adds the one from the
    // child, so 1 remains, and parameter 9 is released along with the mapping of other.
    load (storedPerformMapping(), true);
    ASSERT_EQ (mappings().GetNumMappings(), 1);
    EXPECT_EQ (mappings().GetMappingData (0).controlName, "level");
    EXPECT_EQ (other->hostParameter.get(), nullptr);
    EXPECT_FALSE (mappings().activeParameters.contains (9));
}

TEST_F (MappingStore, ARenamedControlIsFoundUnderItsStoredNameByTheNextLoadOnly)
{
    auto child = storedPerformMapping();
    child.setProperty ("controlName", "retired", nullptr);

    // Registers that the stored name "retired" now means the control other. The entry serves one
    // Load and is used up by it.
    mappings().RenameOnNextLoad (module, "retired", other);
    load (child);
    ASSERT_EQ (mappings().GetNumMappings(), 1);
    EXPECT_EQ (mappings().GetMappingData (0).controlName, "other");
    EXPECT_EQ (mappings().GetMappingData (0).componentID, other->zephrinID);

    // The child still says "retired", as load() works on a copy. There is no replace here, so the
    // first mapping stays and a count of 1 means nothing was added.
    load (child);
    EXPECT_EQ (mappings().GetNumMappings(), 1) << "the second load finds no control of that name";
}

//==============================================================================
TEST_F (MappingStore, UnlearningAModuleDeletesItsMappingsAndTheirBindingsButThePerformPanelKeepsItsOwn)
{
    mappings().AddMapping (mappingOf (*level, ZephrinMapping::parameterKind));
    mappings().AddMapping (mappingOf (*other, ZephrinMapping::keyKind));
    mappings().AddMapping (mappingOf (*performKnob, ZephrinMapping::midiKind));
    ASSERT_NE (level->hostParameter.get(), nullptr);

    // Asking for the perform panel itself must change nothing, not even for the mapping that sits
    // on its own knob.
    mappings().UnlearnControlsForModule (rack->performModule.get(), false);
    EXPECT_EQ (mappings().GetNumMappings(), 3) << "the perform panel keeps its mappings";

    mappings().UnlearnControlsForModule (module, false);
    ASSERT_EQ (mappings().GetNumMappings(), 1);
    EXPECT_EQ (mappings().GetMappingData (0).controlName, "PerformKnob1");
    EXPECT_EQ (level->hostParameter.get(), nullptr);
    EXPECT_TRUE (mappings().activeParameters.isEmpty());
    // With the binding gone, the name in brackets goes as well and the bare number for index 9 is
    // left.
    EXPECT_EQ (mappings().autoParameters[9]->getName (512), "10");
}

TEST_F (MappingStore, AMappingFindsItsModuleAgainByUuidAndReportsNoneOnceItHasLeft)
{
    // The mapping is made inside the manager, which keeps it. The pointer fetched below is
    // borrowed and holds as long as the mapping stays in the list.
    mappings().MapToPerformanceControl (level, "PerformKnob1");
    auto* mapping = mappings().GetMappingForPerformanceControl ("PerformKnob1");
    ASSERT_NE (mapping, nullptr);
    EXPECT_EQ (mapping->ModuleID(), module->zephrinID);
    EXPECT_EQ (mapping->GetZephrinComponent(), level);
    EXPECT_EQ (mapping->GetTypeString(), "Perform");

    // Out of the registry the module is not found, and back in it is found again.
    rack->UnregisterModule (module);
    // Drops the module the mapping refers to, so the calls that follow have to look it up by Uuid
    // instead of answering from what was held before.
    mapping->SetModule (nullptr);
    EXPECT_EQ (mapping->GetZephrinComponent(), nullptr);
    EXPECT_EQ (mapping->ModuleID(), 0u);
    rack->RegisterModule (module);
    // No SetModule call comes before this. ModuleID() does the lookup by itself, so a mapping
    // recovers as soon as its module is registered again.
    EXPECT_EQ (mapping->ModuleID(), module->zephrinID) << "found again by its Uuid";
}
