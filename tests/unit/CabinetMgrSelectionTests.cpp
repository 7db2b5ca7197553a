/*
 * Checks the rack's bookkeeping: the module registry and index, the selection of modules and
 * cabinets, built-in against user cabinets, case skins and the repair of overlaps after loading.
 * The selection tests build a fixed rack, run a row's steps on it and compare the rack's ID lists
 * with the expected names. They then check that the flags on the objects agree with those lists,
 * since the same state is held in both places. The other tests start from the bare fixture and add
 * the cabinets they need.
 */
#include "RackFixture.h"
#include "support/CaseName.h"

#include <functional>

namespace
{
//==============================================================================
using RackRegistry = RackTest;

// The index runs through the cabinets in rack order, but from the last module to the first within
// each one. So 0 is a1 and 1 is a0, and the second cabinet continues with b2 at 2. Indexes outside
// 0 to 4 give null.
TEST_F (RackRegistry, ModuleIndexCountsEachCabinetFromItsLastModule)
{
    auto* first = addCabinet();
    auto* second = addCabinet();
    auto* a0 = put (first, 0, 100);
    auto* a1 = put (first, 200, 100);
    auto* b0 = put (second, 0, 100);
    auto* b1 = put (second, 200, 100);
    auto* b2 = put (second, 400, 100);

    const std::vector<std::pair<int, Module*>> table {
        { -1, nullptr }, { 0, a1 }, { 1, a0 }, { 2, b2 }, { 3, b1 }, { 4, b0 }, { 5, nullptr } };

    EXPECT_EQ (rack->NumModules (true), 5);

    for (auto [index, expected] : table)
        EXPECT_EQ (rack->GetModuleByIndex (index), expected) << "index " << index;
}

TEST_F (RackRegistry, RegistryFindsLiveModulesByUuidAndTheirWidgetsById)
{
    auto* cabinet = addCabinet();
    auto* module = put (cabinet, 0, 100);

    juce::Component knobComponent;
    // The knob is a local object that the module only points to, so it is taken off again before
    // the module is removed.
    ZephrinComponent knob (&objects, &knobComponent);
    knob.name = "Gain";
    module->AddZephrinComponent (&knob);

    EXPECT_TRUE (rack->registeredModules.contains (module));
    EXPECT_EQ (rack->findModuleByUuid (module->uuid.toString()), module);
    EXPECT_EQ (rack->findModuleByUuid (juce::Uuid().toString()), nullptr);
    EXPECT_EQ (rack->GetZephrinComponent (knob.zephrinID), &knob);
    EXPECT_EQ (rack->GetZephrinComponent (module->zephrinID), nullptr) << "a module is not one of its own widgets";

    // A repeated registration must not add a second entry, or one removal would leave the module
    // listed.
    rack->RegisterModule (module);
    EXPECT_EQ (rack->registeredModules.size(), 1) << "a module is registered once";

    module->RemoveZephrinComponent (&knob);
    // The text is copied first so that the test need not touch the module after its removal.
    const auto uuid = module->uuid.toString();
    cabinet->Remove (module, true, false);
    EXPECT_TRUE (rack->registeredModules.isEmpty());
    EXPECT_EQ (rack->findModuleByUuid (uuid), nullptr);
}

//==============================================================================
struct SelectionCase
{
    const char* name;
    // Runs against the fixture's live rack and maps. The maps are not const because operator[] is
    // used for lookup; it inserts a null pointer for an unknown name, so a row may use only names
    // set in SetUp.
    std::function<void (CabinetMgr&, std::map<juce::String, Module*>&, std::map<juce::String, Cabinet*>&)> steps;
    // The expected names are compared as ordered lists, so they have to stand in the order of
    // selection.
    std::vector<juce::String> modules;
    std::vector<juce::String> cabinets;
};

// Has to stay in this namespace for GoogleTest to find it; it prints the row's name in place of
// its bytes.
void PrintTo (const SelectionCase& c, std::ostream* os)  { *os << c.name; }

class RackSelection : public RackTest, public ::testing::WithParamInterface<SelectionCase>
{
protected:
    // One built-in cabinet with a panel, cabinet A with two user modules and B with one. Selection
    // is cleared last, so each row starts from empty lists whatever the adding did to them.
    void SetUp() override
    {
        RackTest::SetUp();
        rack->AddDefaultObjects();
        cabinets["io"] = rack->GetCabinet (rack->ioCabinetID);
        cabinets["A"] = addCabinet();
        cabinets["B"] = addCabinet();
        modules["panel"] = put (cabinets["io"], 0, 300);
        modules["m1"] = put (cabinets["A"], 0, 100);
        modules["m2"] = put (cabinets["A"], 200, 100);
        modules["m3"] = put (cabinets["B"], 0, 100);
        rack->UnselectAll();
    }

    // Searches by pointer. An object outside the map, such as the perform cabinet or null, gives
    // "?", which matches no expected name and so fails the comparison with a readable text.
    template <typename Map, typename Object>
    static juce::String nameOf (const Map& map, Object* object)
    {
        for (auto& [name, candidate] : map)
            if (candidate == object)
                return name;

        return "?";
    }

    std::map<juce::String, Module*> modules;
    std::map<juce::String, Cabinet*> cabinets;
};

TEST_P (RackSelection, ListsAndFlagsFollowTheRules)
{
    const auto& c = GetParam();
    c.steps (*rack, modules, cabinets);

    std::vector<juce::String> selectedModules, selectedCabinets;

    // The outer loop follows the rack's list, which keeps the order of selection. Looping over the
    // map first would sort the names and hide a wrong order.
    for (auto id : rack->selectedModuleIDs)
        for (auto& [name, module] : modules)
            if (module->zephrinID == id)
                selectedModules.push_back (name);

    for (auto id : rack->selectedCabinetIDs)
        selectedCabinets.push_back (nameOf (cabinets, rack->GetCabinet (id)));

    EXPECT_EQ (selectedModules, c.modules) << c.name;
    EXPECT_EQ (selectedCabinets, c.cabinets) << c.name;

    // Runs over all the named modules, not just the selected ones, so a flag left set after an
    // unselect is caught too.
    for (auto& [name, module] : modules)
        EXPECT_EQ (module->selected, rack->selectedModuleIDs.contains (module->zephrinID)) << c.name << ": flag of " << name;

    for (auto& [name, cabinet] : cabinets)
    {
        EXPECT_EQ (cabinet->selected, rack->selectedCabinetIDs.contains (cabinet->zephrinID)) << c.name << ": flag of " << name;
        EXPECT_EQ (cabinet->background.selected, cabinet->selected) << c.name << ": background of " << name;
    }
}

using M = std::map<juce::String, Module*>;
using C = std::map<juce::String, Cabinet*>;

// In SelectModule the second argument selects or unselects, and the third clears the earlier
// selection first. Selecting m1 and then m3 without clearing lists m1 and m3 with cabinets A and
// B. SelectAllModules empties the cabinet list in both its forms: for B it keeps m1, adds m3 and
// drops A. The panel of the built-in cabinet never gets into the module list, either by a direct
// select or by select all.
INSTANTIATE_TEST_SUITE_P (Table, RackSelection, ::testing::Values (
    SelectionCase { "exclusive select takes the module's cabinet along",
                    [] (CabinetMgr& r, M& m, C&) { r.SelectModule (m["m1"]->zephrinID, true, true); },
                    { "m1" }, { "A" } },
    SelectionCase { "adding a module of the same cabinet",
                    [] (CabinetMgr& r, M& m, C&) { r.SelectModule (m["m1"]->zephrinID, true, true); r.SelectModule (m["m2"]->zephrinID, true, false); },
                    { "m1", "m2" }, { "A" } },
    SelectionCase { "adding a module of another cabinet adds that cabinet",
                    [] (CabinetMgr& r, M& m, C&) { r.SelectModule (m["m1"]->zephrinID, true, true); r.SelectModule (m["m3"]->zephrinID, true, false); },
                    { "m1", "m3" }, { "A", "B" } },
    SelectionCase { "unselecting a listed module keeps its cabinet",
                    [] (CabinetMgr& r, M& m, C&) { r.SelectModule (m["m1"]->zephrinID, true, true); r.SelectModule (m["m2"]->zephrinID, true, false);
                                                   // m1 and m2 are both listed by now. Only m1 leaves,
                                                   // and A stays because unselecting a module does not
                                                   // touch the cabinet list.
                                                   r.SelectModule (m["m1"]->zephrinID, false, false); },
                    { "m2" }, { "A" } },
    SelectionCase { "a built-in panel selects its cabinet but never itself",
                    [] (CabinetMgr& r, M& m, C&) { r.SelectModule (m["panel"]->zephrinID, true, true); },
                    {}, { "io" } },
    SelectionCase { "unselecting an unlisted, unselected module changes nothing",
                    [] (CabinetMgr& r, M& m, C&) { r.SelectModule (m["m1"]->zephrinID, true, true); r.SelectModule (m["m2"]->zephrinID, false, false); },
                    { "m1" }, { "A" } },
    SelectionCase { "exclusive select clears modules and cabinets first",
                    [] (CabinetMgr& r, M& m, C&) { r.SelectModule (m["m1"]->zephrinID, true, true); r.SelectModule (m["m3"]->zephrinID, true, false);
                                                   // By now m1, m3, A and B are listed. Both lists are
                                                   // emptied before m2 brings A back; otherwise B would
                                                   // still be there.
                                                   r.SelectModule (m["m2"]->zephrinID, true, true); },
                    { "m2" }, { "A" } },
    SelectionCase { "an unknown module id changes nothing",
                    [] (CabinetMgr& r, M& m, C&) { r.SelectModule (m["m1"]->zephrinID, true, true); r.SelectModule (999999u, true, false); },
                    { "m1" }, { "A" } },
    SelectionCase { "select all takes every user module and no cabinet",
                    [] (CabinetMgr& r, M& m, C&) { r.SelectModule (m["m1"]->zephrinID, true, true); r.SelectAllModules (nullptr); },
                    { "m1", "m2", "m3" }, {} },
    SelectionCase { "select all of one cabinet keeps the module selection",
                    [] (CabinetMgr& r, M& m, C& c) { r.SelectModule (m["m1"]->zephrinID, true, true); r.SelectAllModules (c["B"]); },
                    { "m1", "m3" }, {} },
    SelectionCase { "select all of a built-in cabinet selects nothing",
                    [] (CabinetMgr& r, M&, C& c) { r.SelectAllModules (c["io"]); },
                    {}, {} },
    SelectionCase { "selecting a cabinet alone can clear the modules",
                    [] (CabinetMgr& r, M& m, C& c) { r.SelectModule (m["m1"]->zephrinID, true, true); r.SelectCabinet (c["B"]->zephrinID, true, true, true); },
                    {}, { "B" } },
    SelectionCase { "selecting a cabinet can keep the others and the modules",
                    [] (CabinetMgr& r, M& m, C& c) { r.SelectModule (m["m1"]->zephrinID, true, true); r.SelectCabinet (c["B"]->zephrinID, true, false, false); },
                    { "m1" }, { "A", "B" } },
    SelectionCase { "unselect all",
                    [] (CabinetMgr& r, M& m, C&) { r.SelectModule (m["m1"]->zephrinID, true, true); r.SelectModule (m["m3"]->zephrinID, true, false); r.UnselectAll(); },
                    {}, {} }),
    CaseName());

// The position is the order of selection, not the order in the rack: B was selected first and so
// comes first, although A was added before it. Positions outside the list give null.
TEST_F (RackSelection, SelectedCabinetIsReadByPosition)
{
    rack->SelectCabinet (cabinets["B"]->zephrinID, true, true, false);
    rack->SelectCabinet (cabinets["A"]->zephrinID, true, false, false);

    EXPECT_EQ (rack->GetSelectedCabinet (0), cabinets["B"]);
    EXPECT_EQ (rack->GetSelectedCabinet (1), cabinets["A"]);
    EXPECT_EQ (rack->GetSelectedCabinet (2), nullptr);
    EXPECT_EQ (rack->GetSelectedCabinet (-1), nullptr);
}

TEST_F (RackSelection, AvailableCabinetPrefersTheSelectedUserCabinet)
{
    rack->SelectCabinet (cabinets["B"]->zephrinID, true, true, false);
    EXPECT_EQ (rack->GetAvailableCabinet(), cabinets["B"]);

    // With only a built-in cabinet selected, the choice falls back to A, the first user cabinet in
    // the rack.
    rack->SelectCabinet (cabinets["io"]->zephrinID, true, true, false);
    EXPECT_EQ (rack->GetAvailableCabinet(), cabinets["A"]) << "a built-in cabinet never takes user modules";
}

//==============================================================================
using RackCabinets = RackTest;
using RackCaseSkin = RackTest;
using RackAfterLoad = RackTest;

// The rack has just its two built-in cabinets, so asking for an available one has to create a
// third. That happens in the transaction already open: the description stays "Add Something", and
// one undo takes the new cabinet away. If it opened a step of its own, the caller's action would
// need two undos.
TEST_F (RackCabinets, AvailableCabinetOfABuiltInOnlyRackIsAddedInsideTheCurrentStep)
{
    rack->AddDefaultObjects();
    // Drops any steps left from building the rack, so the undo below can only concern the new
    // cabinet.
    rack->undoManager.clearUndoHistory();
    rack->undoManager.beginNewTransaction ("Add Something");

    auto* cabinet = rack->GetAvailableCabinet();

    ASSERT_NE (cabinet, nullptr);
    EXPECT_EQ (rack->cabinetList.size(), 3);
    EXPECT_EQ (rack->cabinetList.getLast(), cabinet);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Add Something");

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (rack->cabinetList.size(), 2);
}

// The two built-in cabinets are 360 high each, so the first user cabinet starts at 720. The
// content height adds its 362 and a rail at the top and the bottom. With no cabinets left only the
// two rails of 23 remain, which gives 46.
TEST_F (RackCabinets, BuiltInCabinetsComeFirstAndSurviveAClear)
{
    EXPECT_EQ (rack->CabinetWidthSize(), 600) << "no cabinet at all";
    rack->AddDefaultObjects();

    ASSERT_EQ (rack->cabinetList.size(), 2);
    auto* io = rack->cabinetList[0];
    auto* perform = rack->cabinetList[1];
    EXPECT_EQ (io->zephrinID, rack->ioCabinetID);
    EXPECT_EQ (io->getHeight(), 360);
    EXPECT_EQ (perform->getHeight(), 360);
    EXPECT_FALSE (io->acceptsUserModules);
    EXPECT_TRUE (io->ShouldSaveToPresetTree());
    EXPECT_FALSE (perform->ShouldSaveToPresetTree());
    EXPECT_EQ (rack->CabinetWidthSize(), io->getWidth()) << "the perform cabinet counts as another cabinet";

    auto* user = addCabinet();
    EXPECT_EQ (user->getHeight(), 362);
    EXPECT_EQ (user->getY(), 720) << "cabinets are stacked without gaps";
    EXPECT_EQ (rack->contentHeight, 720 + 362 + 2 * rack->railHeight);

    // Selected first so that the clear has a flag to reset on a cabinet that survives it.
    rack->SelectCabinet (io->zephrinID, true, true, false);
    rack->DeleteAll (true);
    EXPECT_EQ (rack->cabinetList.size(), 2);
    EXPECT_FALSE (io->selected) << "the cleared selection list leaves no cabinet marked";

    rack->DeleteAll (false);
    EXPECT_TRUE (rack->cabinetList.isEmpty());
    EXPECT_EQ (rack->contentHeight, 46);
}

// An empty name selects Quince Wood, while an unknown name gets the rails of White Gloss, the
// tenth in the list.
TEST_F (RackCaseSkin, CaseSkinNamesPickTheirRails)
{
    EXPECT_EQ (CabinetMgr::GetCaseTypes(),
               juce::StringArray ({ "Black Gloss", "Quince Wood", "Graffiti", "Light Maple", "Mahogany Wood",
                                    "Metal Foil", "Splatter", "Steel", "Vinyl", "White Gloss" }));

    rack->SetCaseSkin ({});
    EXPECT_EQ (rack->caseSkin, "Quince Wood");
    EXPECT_EQ (rack->railHeight, 23);

    rack->SetCaseSkin ("Something Else");
    const auto unknownRails = rack->topRailImage;
    rack->SetCaseSkin ("White Gloss");
    // Comparing two juce::Image objects asks whether they share the same pixel data, not whether
    // they look alike, so both names must lead to the same loaded image.
    EXPECT_TRUE (rack->topRailImage == unknownRails) << "any name outside the first nine gives the white gloss rails";

    auto* cabinet = addCabinet();
    // The cabinet was added under another skin, so this shows that a change reaches the cabinets
    // already in the rack.
    rack->SetCaseSkin ("Splatter");
    EXPECT_EQ (cabinet->leftImage.getHeight(), 89);
    EXPECT_EQ (cabinet->leftWidth, 15);
}

// b overlaps a and moves from 50 to 101, ending at 201. c at 151 was clear of b's old edge at 150
// but not of the new one, so it moves to 202. This works only from left to right, with each module
// compared after its neighbour has been moved.
TEST_F (RackAfterLoad, FixAfterLoadMovesOverlappingModulesOnePixelRightOfTheirNeighbour)
{
    auto* cabinet = addCabinet();
    auto* a = put (cabinet, 0, 100);
    auto* b = put (cabinet, 50, 100);
    auto* c = put (cabinet, 151, 100);

    auto* other = addCabinet();
    auto* d = std::make_unique<TestModule> (&objects, 100).release();
    other->Add (d, { 0, 0 }, true);
    // Set directly on the component, after Add, to give the repair a negative x. The first module
    // has no left neighbour and is brought to 0.
    d->setTopLeftPosition (-5, 0);

    rack->FixModulesAfterLoad();

    EXPECT_EQ (a->getX(), 0);
    EXPECT_EQ (b->getX(), 101);
    EXPECT_EQ (c->getX(), 202) << "the moved module's new edge is the one compared";
    EXPECT_EQ (d->getX(), 0);
    EXPECT_EQ (b->originalPosition.x, 101);
}
}
