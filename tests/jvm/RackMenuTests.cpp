/*
 * Opens the rack's context menus, sends it mouse gestures and saves presets and cabinets, then
 * compares the result with literal strings, counts and undo names. The shared fixture replaces the
 * real menu by a scripted one: a test sets presenter.choice, calls ShowContextMenu and reads the
 * rack, the undo manager or the recorded URL launches. Repeated situations sit in tables of case
 * structs, with the expected text written out in the row. Tests that judge undo clear the history
 * once their modules and cables are in place, so what undo brings back is the action under test.
 * The filling-disk test is started in a child process by a second suite.
 */
#include "jvm/support/Gesture.h"
#include "jvm/support/MenuText.h"
#include "jvm/support/PatchTest.h"

#include "core/ZephrinConstants.h"
#include "presets/PresetDB.h"
#include "presets/SaveCabinetDialog.h"
#include "rack/AboutModuleBox.h"
#include "rack/Module.h"
#include "rack/SaveCabinetWindow.h"
#include "settings/ZephrinPrefs.h"
#include "store/Catalog.h"
#include "store/TCatItem.h"
#include "store/ZephrinWeb.h"
#include "support/CaseName.h"
#include "support/ChildProcessCount.h"
#include "support/ChildTestRun.h"
#include "support/MessageLoop.h"
#include "support/RecordingUrlOpener.h"
#include "support/ScopedFullDisk.h"
#include "support/ScriptedMenu.h"

#include <cstdlib>
#include <functional>

#include <unistd.h>

// The cabinet and module menus, the cabinet's and the module's mouse handling, the save-cabinet
// dialog and module presets, on a rack with the built-in panels and real test modules.

namespace
{
/** Stands for a main interface: the menus only ask whether there is one. */
struct InterfacePresence
{
};

// Base of the suites here, except ModulePresetSaveOnAFillingDisk, which needs no rack because it
// only starts a child run.
class RackMenus : public PatchTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone; the wrapper ends
        // this one too, so the lines below never touch a rack that was not built.
        ASSERT_NO_FATAL_FAILURE (PatchTest::SetUp());
        rack->setVisible (true);
        rack->setSize (1200, 1600);
        rack->bCabinetMenusEnabled = true;
        ownedPresets = std::make_unique<PresetDB>();
        presets = ownedPresets.get();
        // Tests that do not clear the history themselves, such as the one that dismisses both
        // menus, rely on it being empty from here.
        rack->undoManager.clearUndoHistory();
    }

    void TearDown() override
    {
        // Goes first because the pointer may be the address of presence, which is no
        // ZephrinInterface; nothing in the base TearDown may find it and call through it.
        objects.mainInterface = nullptr;
        // The hook is static, so a value left in it would carry over into the next test of the
        // same process.
        SaveCabinetWindow::create = nullptr;
        presets = nullptr;
        ownedPresets.reset();
        PatchTest::TearDown();
    }

    void withInterface (bool on)
    {
        // The pointer is good for a comparison with null and nothing else: presence is an empty
        // struct, and a call or a read through the cast pointer would be undefined.
        objects.mainInterface = on ? reinterpret_cast<ZephrinInterface*> (&presence) : nullptr;
    }

    // Passing true puts the animated components at their final places instead of leaving them
    // halfway, so positions can be read at once without waiting for a slide to run.
    static void finishSlides()  { juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true); }

    /** A module loaded into the user cabinet and put at x. */
    JavaModule* loadAt (const juce::String& name, int x)
    {
        auto* module = load (name);
        // A slide still running from the load would go on moving the module after x was set, so it
        // is ended first.
        finishSlides();
        Cabinet::MoveModuleToPosition (module, x);
        cabinet->UpdateOriginalLocations();
        return module;
    }

    Cabinet* ioCabinet() { return rack->GetCabinet (rack->ioCabinetID); }

    /** The catalog's entry of a package, to change its addresses; null when it has none. */
    static TCatItem* catalogEntry (const juce::String& package)
    {
        auto& catalog = *ZephrinWeb::getInstance()->catalog;
        TCatItem item;
        // The index matters here, not the filled-in item: getReference yields the element inside
        // the catalog's own array, so what a test writes to it is seen by later lookups. The
        // pointer holds only as long as that array neither grows nor moves its elements.
        const int index = catalog.GetItemByFullyQualifiedPackageName (package, item);
        return index >= 0 ? &catalog.items.getReference (index) : nullptr;
    }

    /** The cabinets as "[x x][x]" by the places of their modules, in rack order. */
    juce::String rackState()
    {
        finishSlides();
        juce::String text;

        for (auto* c : rack->cabinetList)
        {
            // Places stand in the cabinet's module order, not sorted by x. A rack with two
            // built-in panels at 0 and a user cabinet with modules at 40 and 300 reads "[0][0][40
            // 300]"; an empty cabinet reads "[]".
            juce::StringArray xs;

            for (int i = 0; i < c->getNumModules(); ++i)
                xs.add (juce::String (c->getModule (i)->getX()));

            text << "[" << xs.joinIntoString (" ") << "]";
        }

        return text;
    }

    // Names the selected modules by class and x, such as "GainModule250 SourceModule0". The x
    // tells two modules of one class apart, and sorting makes the text independent of the order of
    // selection. Ids without a registered module and modules that are not a JavaModule leave no
    // trace in it.
    juce::String selection()
    {
        juce::StringArray names;

        for (auto id : rack->selectedModuleIDs)
            for (auto* m : rack->registeredModules)
                if (m->zephrinID == id)
                    if (auto* j = dynamic_cast<JavaModule*> (m))
                        names.add (j->ModuleClassName (true) + juce::String (m->getX()));

        names.sort (false);
        return names.joinIntoString (" ");
    }

    /** The component of one of the module's widgets. */
    static juce::Component* widgetOf (Module* module)
    {
        // Skips empty references, widgets without a component and a widget that wraps the module
        // itself, since callers need a child component that is distinct from the panel.
        for (auto& ref : module->components)
            if (auto* widget = ref.get(); widget != nullptr && widget->wrappedComponent != nullptr && widget->wrappedComponent != module)
                return widget->wrappedComponent;

        return nullptr;
    }

    // Gesture is given points in rack coordinates. The conversion uses the component's position at
    // the moment of the call, so the same local point gives another result once the module has
    // moved.
    juce::Point<float> inRack (juce::Component* c, juce::Point<int> p) const
    {
        return rack->getLocalPoint (c, p).toFloat();
    }

    /** A release at p on the module, without a drag, delivered to it. */
    void click (Module* module, juce::Point<int> p, juce::ModifierKeys mods)
    {
        Gesture (*rack, *module, inRack (module, p), mods).releaseAt (inRack (module, p));
    }

    // These are protected, so the case tables at namespace scope build their own ModifierKeys
    // instead of using them.
    static const juce::ModifierKeys ctrl, right, alt;

    // Must stay declared before scopedPresenter, which refers to it: members are destroyed in
    // reverse order, so the scope ends while the presenter still exists.
    ScriptedMenu presenter;
    ScopedMenuPresenter scopedPresenter { presenter };
    RecordingUrlOpener opener;
    InterfacePresence presence;
    // Owns the preset store; presets is a plain pointer to the same object for the tests, and
    // TearDown clears it before the store is destroyed.
    std::unique_ptr<PresetDB> ownedPresets;
    PresetDB* presets = nullptr;
};

const juce::ModifierKeys RackMenus::ctrl (juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys RackMenus::right (juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys RackMenus::alt (juce::ModifierKeys::altModifier);

/** The entries after "Add Module...", whose modules come from the add-module menu. */
juce::String afterAddModule (const juce::String& shown)
{
    EXPECT_TRUE (shown.startsWith ("Add Module...")) << shown;
    // Cuts at the first closing brace, which ends the add-module submenu, so its contents are not
    // checked: "Add Module...{A, B}, Add Empty Cabinet" gives "Add Empty Cabinet". Without that
    // submenu the cut would fall behind a later one or give an empty string, and the comparison
    // would fail.
    return shown.fromFirstOccurrenceOf ("}, ", false, false);
}

//==============================================================================
struct CabinetMenuCase
{
    const char* name;
    bool builtIn;
    // Number of GainModules put into the user cabinet, 250 pixels apart. They go there even when
    // builtIn is set, because builtIn only decides whose menu is opened.
    int modules;
    bool autoAlign;
    bool hasInterface;
    // Menu text as describeMenu writes it: a trailing "-" marks a disabled entry, "*" a ticked
    // one, "{...}" a submenu and "---" a separator.
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case struct. Failure messages then show the case name instead of the raw bytes of the struct.
void PrintTo (const CabinetMenuCase& c, std::ostream* os)  { *os << c.name; }

class CabinetMenuEntries : public RackMenus, public ::testing::WithParamInterface<CabinetMenuCase>
{
};

TEST_P (CabinetMenuEntries, FollowTheKindOfCabinetAndItsModules)
{
    const auto& c = GetParam();

    for (int i = 0; i < c.modules; ++i)
        loadAt ("GainModule", i * 250);

    // Set directly on the cabinet and not through the menu, so the flag can be on while the
    // modules keep their places.
    cabinet->autoAlign = c.autoAlign;
    withInterface (c.hasInterface);

    auto* shownCabinet = c.builtIn ? ioCabinet() : cabinet;
    const auto before = rackState();
    shownCabinet->ShowContextMenu ({ 40, 40 });

    // Fatal, because presenter.shown is worth reading only when exactly one menu was presented.
    ASSERT_EQ (presenter.menusShown, 1);
    EXPECT_EQ (afterAddModule (describeMenu (presenter.shown)), juce::String (c.expected));
    EXPECT_EQ (rackState(), before) << "showing changes nothing";
}

// The interface decides the form of the last block. Without one, Align Modules is a plain entry
// and both selection entries stay enabled even on an empty cabinet. With one, alignment is a
// submenu on user cabinets, is absent on built-in ones, and the entries depend on there being
// modules. While auto-align is on, Left and Right are disabled and the toggle is ticked.
const CabinetMenuCase cabinetMenuCases[] = {
    { "BuiltInWithoutInterface", true, 0, false, false,
      "Add Empty Cabinet, Save Cabinet-, Duplicate Cabinet With External Cables-, ---, Remove Cabinet-, ---, "
      "Align Modules, Select All Modules In Cabinet, Select All Modules" },
    { "BuiltInWithInterface", true, 0, false, true,
      "Add Empty Cabinet, Save Cabinet-, Duplicate Cabinet With External Cables-, ---, Remove Cabinet-, ---, "
      "Select All Modules In Cabinet-, Select All Modules-" },
    { "EmptyUserCabinetWithoutInterface", false, 0, false, false,
      "Add Empty Cabinet, Save Cabinet-, Duplicate Cabinet-, Duplicate Cabinet With External Cables-, ---, Remove Cabinet, ---, "
      "Align Modules, Select All Modules In Cabinet, Select All Modules" },
    { "EmptyUserCabinetWithInterface", false, 0, false, true,
      "Add Empty Cabinet, Save Cabinet-, Duplicate Cabinet-, Duplicate Cabinet With External Cables-, ---, Remove Cabinet, ---, "
      "Align Modules-{Left-, Right-, ---, Auto Align Left}, Select All Modules In Cabinet-, Select All Modules-" },
    { "FilledUserCabinetWithoutInterface", false, 2, false, false,
      "Add Empty Cabinet, Save Cabinet, Duplicate Cabinet, Duplicate Cabinet With External Cables, ---, Remove Cabinet, ---, "
      "Align Modules, Select All Modules In Cabinet, Select All Modules" },
    { "FilledUserCabinetWithInterface", false, 2, false, true,
      "Add Empty Cabinet, Save Cabinet, Duplicate Cabinet, Duplicate Cabinet With External Cables, ---, Remove Cabinet, ---, "
      "Align Modules{Left, Right, ---, Auto Align Left}, Select All Modules In Cabinet, Select All Modules" },
    { "AutoAlignedCabinetWithInterface", false, 1, true, true,
      "Add Empty Cabinet, Save Cabinet, Duplicate Cabinet, Duplicate Cabinet With External Cables, ---, Remove Cabinet, ---, "
      "Align Modules{Left-, Right-, ---, Auto Align Left*}, Select All Modules In Cabinet, Select All Modules" },
};

INSTANTIATE_TEST_SUITE_P (Table, CabinetMenuEntries, ::testing::ValuesIn (cabinetMenuCases), CaseName());

//==============================================================================
struct CabinetActionCase
{
    const char* name;
    // The menu item id that the scripted presenter returns as the user's pick.
    int choice;
    const char* undoName;
    // Rack text in the form of rackState(), taken before the action and again after it.
    const char* before;
    const char* after;
};

void PrintTo (const CabinetActionCase& c, std::ostream* os)  { *os << c.name; }

class CabinetMenuActions : public RackMenus, public ::testing::WithParamInterface<CabinetActionCase>
{
};

TEST_P (CabinetMenuActions, AreOneUndoStepEachThatUndoAndRedo)
{
    const auto& c = GetParam();
    auto* source = loadAt ("SourceModule", 40);
    auto* gain = loadAt ("GainModule", 300);
    // One cable stays inside the cabinet and the next leaves it for the output panel, so the two
    // ways of duplicating have both kinds to deal with.
    ASSERT_NE (connect (subJack (source, "Out"), subJack (gain, "In")), nullptr);
    ASSERT_NE (connect (subJack (gain, "Out"), subJack (io, "Output 2L")), nullptr);
    rack->undoManager.clearUndoHistory();
    rack->UnselectAll();

    const auto before = rackState();
    // The cable counts are measured rather than listed in the table: undo must return to this
    // count and redo to the one taken after the action.
    const auto cablesBefore = cables->cables.size();
    EXPECT_EQ (before, juce::String (c.before));

    presenter.choice = c.choice;
    cabinet->ShowContextMenu ({ 40, 40 });
    // rackState() ends running slides first, so this is the arrangement at rest and can be
    // compared with the one after redo.
    const auto after = rackState();
    const auto cablesAfter = cables->cables.size();
    EXPECT_EQ (after, juce::String (c.after));
    // Read before undo() is called, since undoing makes this step the one to redo and changes the
    // description.
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String (c.undoName));

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (rackState(), before) << "undone";
    EXPECT_EQ (cables->cables.size(), cablesBefore) << "undone";

    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (rackState(), after) << "redone";
    EXPECT_EQ (cables->cables.size(), cablesAfter) << "redone";
}

// Aligning takes the modules from 40 and 300 to 0 and 145: the first goes to the edge and the
// second closes up behind it. Switching auto-align on does the same at once and is recorded under
// the same undo name. A new or duplicated cabinet appears last in the rack text.
const CabinetActionCase cabinetActionCases[] = {
    { "AddEmptyCabinet", Cabinet::addEmptyCabinetItem, "Add Empty Cabinet", "[0][0][40 300]", "[0][0][40 300][]" },
    { "DuplicateCabinet", Cabinet::duplicateCabinetItem, "Duplicate Cabinet", "[0][0][40 300]", "[0][0][40 300][40 300]" },
    { "DuplicateWithExternalCables", Cabinet::duplicateWithCablesItem, "Duplicate Cabinet", "[0][0][40 300]", "[0][0][40 300][40 300]" },
    { "AlignLeft", Cabinet::alignLeftItem, "Align Modules", "[0][0][40 300]", "[0][0][0 145]" },
    { "AutoAlignLeft", Cabinet::autoAlignLeftItem, "Align Modules", "[0][0][40 300]", "[0][0][0 145]" },
};

INSTANTIATE_TEST_SUITE_P (Table, CabinetMenuActions, ::testing::ValuesIn (cabinetActionCases), CaseName());

TEST_F (RackMenus, CabinetMenuSelectsModulesAndTogglesAutoAlignWithoutMovingWhenOff)
{
    auto* gain = loadAt ("GainModule", 100);
    loadAt ("SourceModule", 400);
    rack->UnselectAll();

    // No interface is set in this test, and that is the state in which the table above shows the
    // selection entries enabled.
    presenter.choice = Cabinet::selectModulesInCabinetItem;
    cabinet->ShowContextMenu ({ 40, 40 });
    EXPECT_EQ (rack->selectedModuleIDs.size(), 2);
    EXPECT_FALSE (rack->selectedModuleIDs.contains (io->zephrinID)) << "built-in panels stay out";

    rack->UnselectAll();
    presenter.choice = Cabinet::selectAllModulesItem;
    // Chosen from the built-in cabinet's menu on purpose: the entry covers the whole rack, and a
    // count of 2 shows that it takes the two loaded modules and again leaves the built-in panels
    // out.
    ioCabinet()->ShowContextMenu ({ 40, 40 });
    EXPECT_EQ (rack->selectedModuleIDs.size(), 2);

    // Switched on behind the menu's back, so the modules still stand at 100 and 400. Choosing the
    // item now switches it off, and an alignment done by mistake would show as other positions.
    cabinet->autoAlign = true;
    presenter.choice = Cabinet::autoAlignLeftItem;
    cabinet->ShowContextMenu ({ 40, 40 });
    EXPECT_FALSE (cabinet->autoAlign);
    EXPECT_EQ (rackState(), juce::String ("[0][0][100 400]")) << "switching it off moves nothing";
    EXPECT_EQ (gain->getX(), 100);
}

TEST_F (RackMenus, RemovingACabinetIsOneStepThatBringsBackItsModulesAndCables)
{
    auto* source = loadAt ("SourceModule", 40);
    auto* gain = loadAt ("GainModule", 300);
    ASSERT_NE (connect (subJack (source, "Out"), subJack (gain, "In")), nullptr);
    ASSERT_NE (connect (subJack (gain, "Out"), subJack (io, "Output 2L")), nullptr);
    // Turns a module's saved state into XML text, so that the states before removal and after undo
    // can be compared as plain strings.
    const auto stateOf = [] (Module* module)
    {
        juce::ValueTree state ("state");
        module->SaveToPresetTree (state);
        return state.toXmlString();
    };
    // Taken before the removal, along with the cabinet id and the uuids. Afterwards the modules
    // are looked up by these and not through source and gain, because undo may bring back other
    // objects.
    const juce::StringArray states { stateOf (source), stateOf (gain) };
    const auto cabinetID = cabinet->zephrinID;
    const juce::StringArray uuids { source->uuid.toString(), gain->uuid.toString() };
    rack->undoManager.clearUndoHistory();
    rack->UnselectAll();

    presenter.choice = Cabinet::removeCabinetItem;
    cabinet->ShowContextMenu ({ 40, 40 });
    EXPECT_EQ (rackState(), juce::String ("[0][0]"));
    EXPECT_EQ (cables->cables.size(), 0);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("Remove Cabinet")) << "named after the cabinet, not a module";

    // Run after both undos. A fatal assertion in here returns from the lambda only, so the test
    // body goes on after it.
    const auto restored = [&]
    {
        auto* back = rack->GetCabinet (cabinetID);
        ASSERT_NE (back, nullptr) << "the cabinet comes back under its id";
        EXPECT_EQ (rackState(), juce::String ("[0][0][40 300]"));
        EXPECT_EQ (cables->cables.size(), 2);

        for (const auto& uuid : uuids)
        {
            auto* module = back->GetModuleByUniqueID (uuid);
            ASSERT_NE (module, nullptr) << uuid;

            // One jack with a non-zero cableId is enough. Both modules qualify, as source feeds
            // gain and gain feeds the output panel. Entries of jacks may be null and are skipped.
            bool cabled = false;

            for (auto* jack : module->jacks)
                cabled = cabled || (jack != nullptr && jack->cableId != 0);

            EXPECT_TRUE (cabled) << uuid;
            // states and uuids were filled in the same order, so the index of the uuid finds the
            // matching state.
            EXPECT_EQ (stateOf (module), states[uuids.indexOf (uuid)]) << uuid;
        }
    };

    ASSERT_TRUE (rack->undoManager.undo());
    restored();
    EXPECT_FALSE (rack->undoManager.canUndo()) << "one undo brings everything back";

    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (rackState(), juce::String ("[0][0]")) << "redone";
    EXPECT_EQ (cables->cables.size(), 0) << "redone";
    EXPECT_EQ (rack->GetCabinet (cabinetID), nullptr);
    EXPECT_FALSE (rack->undoManager.canRedo());

    // A second undo shows that the redo left behind everything needed to restore the cabinet once
    // more.
    ASSERT_TRUE (rack->undoManager.undo());
    restored();
}

TEST_F (RackMenus, DismissingEitherMenuChangesNothing)
{
    auto* gain = loadAt ("GainModule", 100);
    const auto before = rackState();
    // JUCE menus report 0 when they are closed without a choice, which is why no item may use that
    // id.
    presenter.choice = 0;

    cabinet->ShowContextMenu ({ 10, 10 });
    gain->ShowContextMenu ({ 10, 10 });

    EXPECT_EQ (presenter.menusShown, 2);
    EXPECT_EQ (rackState(), before);
    EXPECT_FALSE (rack->undoManager.canUndo());
}

TEST_F (RackMenus, MenusActOnlyWhenTheirOwnerOutlivedTheMenu)
{
    auto* gain = loadAt ("TestModule", 100);
    loadAt ("GainModule", 300);
    rack->undoManager.clearUndoHistory();

    // The module goes while its menu is open; its bypass, removal and help must not run.
    for (int choice : { (int) Module::bypassItem, (int) Module::disconnectCablesItem, (int) Module::moduleHelpItem,
                        (int) Module::enableVariationsItem, (int) Module::alignLeftItem })
    {
        auto* victim = load ("TestModule");
        presenter.choice = choice;
        // Runs while the menu counts as open, before the choice is acted on, so ShowContextMenu
        // goes on with a module that has left the rack. This removal leaves no undo step itself; a
        // step found afterwards could only come from the chosen action.
        presenter.whileMenuOpen = [this, victim] { cabinet->Remove (victim, true, false); };
        victim->ShowContextMenu ({ 10, 10 });
        EXPECT_FALSE (rack->undoManager.canUndo()) << "choice " << choice;
    }

    EXPECT_TRUE (opener.launched.isEmpty());

    // The cabinet goes while its menu is open: neither its removal nor its duplication runs again.
    for (int choice : { (int) Cabinet::removeCabinetItem, (int) Cabinet::duplicateCabinetItem, (int) Cabinet::alignLeftItem })
    {
        auto* doomed = rack->Add (-1, false);
        // Counted with the doomed cabinet already added, so it equals the number before the Add.
        // With three cabinets before, a second removal would leave two and a duplication four,
        // while the right result is three.
        const int cabinetsLeft = rack->cabinetList.size() - 1;
        presenter.choice = choice;
        presenter.whileMenuOpen = [this, doomed] { rack->Remove (doomed, true, false); };
        doomed->ShowContextMenu ({ 10, 10 });
        EXPECT_EQ (rack->cabinetList.size(), cabinetsLeft) << "choice " << choice;
    }

    // An alignment that ran in spite of the missing owner would have pulled this module away from
    // 100.
    EXPECT_EQ (gain->getX(), 100);
}

//==============================================================================
TEST_F (RackMenus, CabinetClicksSelectCtrlClicksToggleAndRightClicksOpenTheMenu)
{
    auto* other = rack->Add (-1, false);
    const juce::Point<int> empty (300, 200);

    struct Step
    {
        const char* what;
        Cabinet* target;
        juce::ModifierKeys mods;
        bool firstSelected, otherSelected;
        int menus;
    };

    // The steps build on one another: each starts from the selection the previous one left, and
    // menus is the running total. Reordering them changes what is expected.
    const Step steps[] = {
        { "click selects alone", cabinet, {}, true, false, 0 },
        { "ctrl-click adds", other, ctrl, true, true, 0 },
        { "ctrl-click takes out", cabinet, ctrl, false, true, 0 },
        { "right click selects alone and opens the menu", cabinet, right, true, false, 1 },
    };

    for (const auto& s : steps)
    {
        Gesture (*rack, *s.target, inRack (s.target, empty), s.mods).releaseAt (inRack (s.target, empty));
        EXPECT_EQ (cabinet->selected, s.firstSelected) << s.what;
        EXPECT_EQ (other->selected, s.otherSelected) << s.what;
        EXPECT_EQ (presenter.menusShown, s.menus) << s.what;
    }

    // An arbitrary non-zero id, so that the 0 read below proves a reset and not an untouched
    // default. The reset is expected even though the menu itself is disabled.
    rack->lastClickedModuleID = 7;
    rack->bCabinetMenusEnabled = false;
    Gesture (*rack, *cabinet, inRack (cabinet, empty), right).releaseAt (inRack (cabinet, empty));
    EXPECT_EQ (presenter.menusShown, 1) << "no menu while the rack allows none";
    EXPECT_EQ (rack->lastClickedModuleID, 0u) << "a cabinet click forgets the last clicked module";
}

struct CabinetDragCase
{
    const char* name;
    // Where the press lands across the cabinet: 5 is on the side strip and 300 on the background.
    // The height is 100 in all cases.
    int pressX;
    juce::Point<int> move;
    bool cabinetDrag;
    bool selectionRect;
};

void PrintTo (const CabinetDragCase& c, std::ostream* os)  { *os << c.name; }

class CabinetDrags : public RackMenus, public ::testing::WithParamInterface<CabinetDragCase>
{
};

TEST_P (CabinetDrags, StartByDistanceAndPlace)
{
    const auto& c = GetParam();
    rack->Add (-1, false);
    rack->UnselectAll();
    const juce::Point<int> press (c.pressX, 100);

    Gesture gesture (*rack, *cabinet, inRack (cabinet, press), {});
    // One drag step only, so the expectations show what this single distance starts, before the
    // release ends it.
    gesture.dragTo (inRack (cabinet, press + c.move));

    EXPECT_EQ (cabinet->draggingCabinet, c.cabinetDrag);
    EXPECT_EQ (rack->bDraggingCabinets, c.cabinetDrag);
    EXPECT_EQ (cabinet->selectingByRect, c.selectionRect);
    EXPECT_EQ (rack->lassoComponent != nullptr, c.selectionRect);

    if (c.cabinetDrag)
        EXPECT_TRUE (cabinet->selected) << "a dragged cabinet is selected";

    gesture.releaseAt (inRack (cabinet, press + c.move));
    // Checked in all cases, including those where nothing started: after a release no drag flag
    // and no lasso may remain.
    EXPECT_FALSE (rack->bDraggingCabinets);
    EXPECT_FALSE (cabinet->draggingCabinet);
    EXPECT_EQ (rack->lassoComponent, nullptr);
}

// On the side strip the direction decides: 5 down drags the cabinet, while 5 across with 3 down
// draws the selection rectangle. A move of 3 in both directions is still too short for either. The
// background knows no cabinet drag, so the same 5 down draws the rectangle there.
const CabinetDragCase cabinetDragCases[] = {
    { "OnePixelOnTheSideStripIsNoDrag", 5, { 1, 0 }, false, false },
    { "ThreeDownThreeAcrossWaits", 5, { 3, 3 }, false, false },
    { "ThreeDownFiveAcrossDrawsTheRectangle", 5, { 5, 3 }, false, true },
    { "FiveDownOnTheSideStripDragsTheCabinet", 5, { 0, 5 }, true, false },
    { "FiveDownOnTheBackgroundDrawsTheRectangle", 300, { 0, 5 }, false, true },
};

INSTANTIATE_TEST_SUITE_P (Table, CabinetDrags, ::testing::ValuesIn (cabinetDragCases), CaseName());

//==============================================================================
struct ModuleClickCase
{
    const char* name;
    bool sourceSelected, gainSelected;
    juce::ModifierKeys mods;
    // Expected text of selection() after the click, sorted by name.
    const char* selected;
    int menus;
};

void PrintTo (const ModuleClickCase& c, std::ostream* os)  { *os << c.name; }

class ModuleClicks : public RackMenus, public ::testing::WithParamInterface<ModuleClickCase>
{
};

TEST_P (ModuleClicks, SelectAndOpenTheMenu)
{
    const auto& c = GetParam();
    auto* source = loadAt ("SourceModule", 0);
    auto* gain = loadAt ("GainModule", 250);
    rack->UnselectAll();

    // With false as the last argument, selections add up: in the rows with both flags set, both
    // modules are selected when the click comes.
    if (c.sourceSelected)
        rack->SelectModule (source->zephrinID, true, false);

    if (c.gainSelected)
        rack->SelectModule (gain->zephrinID, true, false);

    // In the module's own coordinates and well below the drag strip at its top, so this is a plain
    // click on the panel.
    const juce::Point<int> below (100, 200);
    click (gain, below, c.mods);

    EXPECT_EQ (selection(), juce::String (c.selected));
    EXPECT_EQ (presenter.menusShown, c.menus);
    EXPECT_EQ (rack->lastClickedModuleID, gain->zephrinID);
    // The gesture was given rack coordinates, yet the rack must remember the point relative to the
    // module, which is at x 250 here.
    EXPECT_EQ (rack->lastClickPoint, below);
}

// A ctrl-click toggles only the clicked module, so with both selected it leaves "SourceModule0". A
// right click inside a selection keeps it, so the menu can act on several modules; outside a
// selection it first selects the clicked module alone.
const ModuleClickCase moduleClickCases[] = {
    { "ClickSelectsAlone", true, false, {}, "GainModule250", 0 },
    { "CtrlClickAdds", true, false, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), "GainModule250 SourceModule0", 0 },
    { "CtrlClickTakesOut", true, true, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), "SourceModule0", 0 },
    { "RightClickOnUnselectedSelectsAlone", true, false, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), "GainModule250", 1 },
    { "RightClickInASelectionKeepsIt", true, true, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), "GainModule250 SourceModule0", 1 },
};

INSTANTIATE_TEST_SUITE_P (Table, ModuleClicks, ::testing::ValuesIn (moduleClickCases), CaseName());

TEST_F (RackMenus, APressOnAWidgetSelectsAnUnselectedModuleAtOnce)
{
    // Here test is a GainModule at 0 and gain a SourceModule at 250, which is how the expected
    // selection texts have to be read.
    auto* test = loadAt ("GainModule", 0);
    auto* gain = loadAt ("SourceModule", 250);
    ASSERT_NE (widgetOf (test), nullptr);
    auto& widget = *widgetOf (test);

    auto pressOnWidget = [&]
    {
        // Built by hand because the event has to name the widget as its component while the
        // module's handler receives it. There is no release, so any change seen afterwards
        // happened on the press.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 2.0f, 2.0f },
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &widget, &widget, juce::Time::getCurrentTime(), { 2.0f, 2.0f }, juce::Time::getCurrentTime(), 1, false);
        test->mouseDown (e);
    };

    rack->UnselectAll();
    rack->SelectModule (gain->zephrinID, true, true);
    pressOnWidget();
    EXPECT_EQ (selection(), "GainModule0");

    rack->SelectModule (gain->zephrinID, true, false);
    pressOnWidget();
    EXPECT_EQ (selection(), "GainModule0 SourceModule250") << "a selected module keeps the selection";

    // A Gesture without releaseAt is a press alone; selecting by a click on the bare panel is left
    // to the release.
    Gesture (*rack, *test, inRack (test, { 50, 200 }), {});
    EXPECT_EQ (selection(), "GainModule0 SourceModule250") << "a press on the panel itself changes nothing";
}

TEST_F (RackMenus, TheDragStripFollowsTheMouseWithCursorAndHighlight)
{
    auto* test = loadAt ("GainModule", 0);
    auto* widget = widgetOf (test);
    ASSERT_NE (widget, nullptr);
    const juce::MouseCursor hand (juce::MouseCursor::DraggingHandCursor);

    // The x of 60 stays fixed, because only the height decides whether the pointer is on the
    // strip.
    auto moveTo = [&] (int y)
    {
        const juce::Point<float> p (60.0f, (float) y);
        test->mouseMove ({ juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                           test, test, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 0, false });
    };

    struct Step
    {
        int y;
        int zone;
    };

    // The strip takes in y 0 to 25, and 26 is the first row below it. The last step returns from
    // 200 to 0 to show that the zone is set again after it was left.
    for (auto s : { Step { 10, 1 }, Step { 25, 1 }, Step { 26, 0 }, Step { 200, 0 }, Step { 0, 1 } })
    {
        moveTo (s.y);
        EXPECT_EQ (test->mouseZone, s.zone) << "y " << s.y;
        EXPECT_EQ (test->getMouseCursor() == hand, s.zone == 1) << "y " << s.y;
        EXPECT_EQ (widget->getMouseCursor() == hand, s.zone == 1) << "widgets show it too, y " << s.y;
    }

    test->mouseExit ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                       test, test, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false });
    EXPECT_EQ (test->mouseZone, 0);
    EXPECT_FALSE (test->getMouseCursor() == hand);

    // Paired with releaseInstanceReference below. The checks in between are not fatal, so a
    // failure still reaches the lines that put the setting back and give up the reference.
    ZephrinPrefs::addInstanceReference()->settings.bAllowDraggingOfModulesFromAnySpot = true;
    moveTo (200);
    EXPECT_EQ (test->mouseZone, 1) << "anywhere when the setting allows";
    ZephrinPrefs::get()->settings.bAllowDraggingOfModulesFromAnySpot = false;
    ZephrinPrefs::releaseInstanceReference();

    rack->UnselectAll();
    // A height of 10 would lie on the strip of a movable module, so the 0 here comes from the kind
    // of panel and not from the position.
    io->mouseMove ({ juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                     io, io, juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 0, false });
    EXPECT_EQ (io->mouseZone, 0) << "a panel that cannot move has no strip";
}

struct ModuleDragCase
{
    const char* name;
    int pressY;
    int moveX;
    juce::ModifierKeys mods;
    bool drags;
    // Modules in the user cabinet after the release: 2 when the drag made a duplicate, otherwise
    // 1.
    int modulesAfter;
};

void PrintTo (const ModuleDragCase& c, std::ostream* os)  { *os << c.name; }

class ModuleDrags : public RackMenus, public ::testing::WithParamInterface<ModuleDragCase>
{
};

TEST_P (ModuleDrags, StartFromTheStripAfterAPixel)
{
    const auto& c = GetParam();
    auto* gain = loadAt ("GainModule", 0);
    rack->UnselectAll();
    rack->undoManager.clearUndoHistory();

    const juce::Point<int> press (50, c.pressY);
    // The strip is recognised on mouse moves, as the cursor test shows, so the pointer is moved to
    // the spot first; otherwise the press would find the zone of an earlier position.
    gain->mouseMove ({ juce::Desktop::getInstance().getMainMouseSource(), press.toFloat(), {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                       gain, gain, juce::Time::getCurrentTime(), press.toFloat(), juce::Time::getCurrentTime(), 0, false });

    Gesture gesture (*rack, *gain, inRack (gain, press), c.mods);
    // This short first step shows whether a drag begins at all; the longer one that follows
    // carries the module far enough for its new place to be measured.
    gesture.dragTo (inRack (gain, press + juce::Point<int> (c.moveX, 0)));
    EXPECT_EQ (rack->bDraggingModules, c.drags);
    EXPECT_EQ (gain->dragging, c.drags);

    if (c.drags)
        EXPECT_EQ (gain->dragCabinet, cabinet);

    // inRack starts from the module's present position, so a shift from the first step is included
    // in this target. The check below therefore asks for more than 200 and not for an exact x.
    gesture.dragTo (inRack (gain, press + juce::Point<int> (c.moveX + 300, 0)));
    gesture.releaseAt (inRack (gain, press + juce::Point<int> (c.moveX + 300, 0)));
    finishSlides();

    EXPECT_FALSE (rack->bDraggingModules);
    EXPECT_FALSE (gain->dragging);
    EXPECT_EQ (cabinet->getNumModules(), c.modulesAfter);
    EXPECT_EQ (gain->cabinet, cabinet);

    // When alt duplicates, the original stays at 0 and the copy travels, so that case belongs with
    // the ones where the module did not move.
    if (c.drags && c.modulesAfter == 1)
        EXPECT_GT (gain->getX(), 200) << "the module moved";
    else
        EXPECT_EQ (gain->getX(), 0) << "the module stayed";
}

const ModuleDragCase moduleDragCases[] = {
    { "FromTheStrip", 10, 3, {}, true, 1 },
    { "BelowTheStripIsNoDrag", 100, 3, {}, false, 1 },
    { "LessThanAPixelIsNoDrag", 10, 0, {}, false, 1 },
    { "AltDragsADuplicate", 10, 3, juce::ModifierKeys (juce::ModifierKeys::altModifier), true, 2 },
};

INSTANTIATE_TEST_SUITE_P (Table, ModuleDrags, ::testing::ValuesIn (moduleDragCases), CaseName());

//==============================================================================
class ModuleMenuEntries;

// The arrangement is a function because these cases differ in cables, presets and flags, which
// plain fields would describe badly. It refers to the fixture before that class is defined, hence
// the forward declaration.
struct ModuleMenuCase
{
    const char* name;
    // Builds the situation on the given fixture and returns the module whose menu is to be opened;
    // null fails the test.
    std::function<Module* (ModuleMenuEntries&)> arrange;
    const char* expected;
};

void PrintTo (const ModuleMenuCase& c, std::ostream* os)  { *os << c.name; }

// Opens up the protected helpers of the fixture through public functions, as the lambdas in the
// case table live outside the class and could not reach them otherwise.
class ModuleMenuEntries : public RackMenus, public ::testing::WithParamInterface<ModuleMenuCase>
{
public:
    JavaModule* loadModule (const juce::String& name, int x) { return loadAt (name, x); }
    IOModule* ioPanel() { return io; }
    CabinetMgr& theRack() { return *rack; }
    Cabinet* userCabinet() { return cabinet; }
    Cable* cable (ZephrinJack* a, ZephrinJack* b) { return connect (a, b); }
    static ZephrinJack* jack (Module* m, const juce::String& name) { return subJack (m, name); }
};

TEST_P (ModuleMenuEntries, FollowTheKindOfModule)
{
    const auto& c = GetParam();
    auto* module = c.arrange (*this);
    ASSERT_NE (module, nullptr);
    rack->undoManager.clearUndoHistory();

    module->ShowContextMenu ({ 20, 20 });
    ASSERT_EQ (presenter.menusShown, 1);
    EXPECT_EQ (describeMenu (presenter.shown), juce::String (c.expected));
}

// Disconnect Cables and Remove are enabled only in the row whose module has a cable and is
// selected. The bypass entry appears for TestModule and not for GainModule. The built-in panel has
// no Duplicate, Enable Variations, Remove or Align Modules, and its About... is disabled.
const ModuleMenuCase moduleMenuCases[] = {
    { "UserModuleWithoutCablesOrSelection",
      [] (ModuleMenuEntries& m) -> Module* { return m.loadModule ("GainModule", 0); },
      "Module Preset{Save As...}, Add Label, ---, Duplicate, ---, Randomize Controls, Reset Controls, ---, Enable Variations*, "
      "Disconnect Cables-, Remove-, ---, Align Modules{Left, Right, ---, Auto Align Left}, ---, Module Help, About..." },
    { "BypassableSelectedModuleWithACable",
      [] (ModuleMenuEntries& m) -> Module*
      {
          // The menu shown belongs to gain. This neighbour is bypassed and taken out of the
          // variations, and neither may show in the menu of gain.
          auto* test = m.loadModule ("TestModule", 0);
          auto* gain = m.loadModule ("GainModule", 250);
          m.cable (ModuleMenuEntries::jack (gain, "Out"), ModuleMenuEntries::jack (m.ioPanel(), "Output 2L"));
          m.theRack().SelectModule (gain->zephrinID, true, true);
          test->Bypass (true, false);
          test->variationsAffectThisModule = false;
          m.userCabinet()->autoAlign = true;
          return gain;
      },
      "Module Preset{Save As...}, Add Label, ---, Duplicate, ---, Randomize Controls, Reset Controls, ---, Enable Variations*, "
      "Disconnect Cables, Remove, ---, Align Modules{Left-, Right-, ---, Auto Align Left*}, ---, Module Help, About..." },
    { "BypassedModuleWithoutVariations",
      [] (ModuleMenuEntries& m) -> Module*
      {
          auto* test = m.loadModule ("TestModule", 0);
          test->Bypass (true, false);
          test->variationsAffectThisModule = false;
          return test;
      },
      "Module Preset{Save As...}, Add Label, ---, Duplicate, ---, Randomize Controls, Reset Controls, ---, Bypass Module*, "
      "Enable Variations, Disconnect Cables-, Remove-, ---, Align Modules{Left, Right, ---, Auto Align Left}, ---, Module Help, About..." },
    { "StoredPresetsInNaturalOrder",
      [] (ModuleMenuEntries& m) -> Module*
      {
          auto* gain = m.loadModule ("GainModule", 0);

          // Saved out of order on purpose. Plain text order would put "Take 10" before "Take 2";
          // the menu must compare the numbers. Stored presets also bring in the "Manage..." entry.
          for (auto name : { "Take 10", "Take 2", "Air" })
              ModulePresetHost::get()->SaveModulePreset (gain, name);

          return gain;
      },
      "Module Preset{Save As..., Manage..., ---, Air, Take 2, Take 10}, Add Label, ---, Duplicate, ---, Randomize Controls, "
      "Reset Controls, ---, Enable Variations*, Disconnect Cables-, Remove-, ---, Align Modules{Left, Right, ---, Auto Align Left}, ---, "
      "Module Help, About..." },
    { "TheIoPanel",
      [] (ModuleMenuEntries& m) -> Module* { return m.ioPanel(); },
      "Module Preset{Save As...}, Add Label, ---, Randomize Controls, Reset Controls, ---, Disconnect Cables-, ---, Module Help, About...-" },
};

INSTANTIATE_TEST_SUITE_P (Table, ModuleMenuEntries, ::testing::ValuesIn (moduleMenuCases), CaseName());

//==============================================================================
TEST_F (RackMenus, ModuleMenuBypassIsOneUndoStepAndVariationsNone)
{
    auto* test = loadAt ("TestModule", 0);
    rack->undoManager.clearUndoHistory();
    // The chosen id means something only when the module offers the bypass entry, so this is
    // checked before the menu is used.
    ASSERT_TRUE (test->CanBeBypassed());

    presenter.choice = Module::bypassItem;
    test->ShowContextMenu ({ 20, 20 });
    EXPECT_TRUE (test->bypassed);
    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_FALSE (test->bypassed);
    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_TRUE (test->bypassed);

    rack->undoManager.clearUndoHistory();
    presenter.choice = Module::enableVariationsItem;
    test->ShowContextMenu ({ 20, 20 });
    EXPECT_FALSE (test->variationsAffectThisModule);
    // Unlike bypass, the variations switch takes effect without an undo step.
    EXPECT_FALSE (rack->undoManager.canUndo());
}

TEST_F (RackMenus, DisconnectCablesTakesTheSelectionAndTheModuleAsOneStep)
{
    auto* source = loadAt ("SourceModule", 0);
    auto* gain = loadAt ("GainModule", 220);
    auto* other = loadAt ("GainModule", 440);
    auto* spare = loadAt ("GainModule", 660);
    ASSERT_NE (connect (subJack (source, "Out"), subJack (gain, "In")), nullptr);
    ASSERT_NE (connect (subJack (gain, "Out"), subJack (io, "Output 2L")), nullptr);
    ASSERT_NE (connect (subJack (other, "Out"), subJack (io, "Output 1L")), nullptr);
    ASSERT_NE (connect (subJack (spare, "Out"), subJack (io, "Output 3L")), nullptr);
    rack->undoManager.clearUndoHistory();

    rack->UnselectAll();
    // The menu is opened on other, which is not selected, so the action has to cover the union of
    // source, gain and other. Three of the four cables touch one of them. The cable from source to
    // gain touches two and must still be removed, and restored, just once.
    rack->SelectModule (source->zephrinID, true, false);
    rack->SelectModule (gain->zephrinID, true, false);

    presenter.choice = Module::disconnectCablesItem;
    other->ShowContextMenu ({ 20, 20 });

    EXPECT_EQ (cables->cables.size(), 1) << "only the spare module keeps its cable";
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Disconnect Cables");

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (cables->cables.size(), 4) << "one undo brings all three modules' cables back";
    EXPECT_FALSE (rack->undoManager.canUndo());

    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (cables->cables.size(), 1);
}

TEST_F (RackMenus, AModulePresetLoadIsUndoneAndRedone)
{
    auto* gain = loadAt ("GainModule", 0);

    // The flag serves as the visible content of the preset: stored as false and then set to true,
    // so a load shows as a change back to false.
    gain->variationsAffectThisModule = false;
    ASSERT_TRUE (presets->SaveModulePreset (gain, "Fixed"));
    gain->variationsAffectThisModule = true;
    rack->undoManager.clearUndoHistory();

    // Preset entries get consecutive ids from firstPresetItem on. Only "Fixed" is stored, so the
    // id after it, used further down, belongs to no preset.
    presenter.choice = Module::firstPresetItem;
    gain->ShowContextMenu ({ 20, 20 });
    EXPECT_FALSE (gain->variationsAffectThisModule);
    EXPECT_FALSE (gain->loadingModulePreset);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Load Module Preset");

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_TRUE (gain->variationsAffectThisModule);
    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_FALSE (gain->variationsAffectThisModule);

    rack->undoManager.clearUndoHistory();
    presenter.choice = Module::firstPresetItem + 1;
    gain->ShowContextMenu ({ 20, 20 });
    EXPECT_FALSE (rack->undoManager.canUndo()) << "an id beyond the list does nothing";

    // The file still exists and is still listed, but its content cannot be read as a preset, so
    // the load fails only after the choice was made. The flag is set to true again first, since
    // the redo above left it false.
    presets->GetModulePresetFiles (gain->GetPackageName()).getFirst().replaceWithText ("not a tree");
    gain->variationsAffectThisModule = true;
    presenter.choice = Module::firstPresetItem;
    gain->ShowContextMenu ({ 20, 20 });
    EXPECT_FALSE (rack->undoManager.canUndo()) << "a failed load records nothing";
    EXPECT_TRUE (gain->variationsAffectThisModule);
}

TEST_F (RackMenus, SaveAsWritesTheNamedPresetInsideTheModulePresetFolder)
{
    auto* gain = loadAt ("GainModule", 0);
    auto& box = *rack->messageDialog;
    const auto root = presets->GetModulePresetFolder();

    struct Case
    {
        const char* typed;
        const char* file;
    };

    // What the user types must end up as a mere file name in the package folder: "a/b\c:d" loses
    // its separators and the colon and becomes "abcd", and the leading path of the second name
    // disappears.
    const Case cases[] = { { "Bright", "zephrintest/Bright.modpreset" },
                           { "../../../escape", "zephrintest/escape.modpreset" },
                           { "a/b\\c:d", "zephrintest/abcd.modpreset" } };

    for (const auto& c : cases)
    {
        presenter.choice = Module::savePresetAsItem;
        gain->ShowContextMenu ({ 20, 20 });
        ASSERT_TRUE (box.isOpen()) << c.typed;
        ASSERT_NE (box.getTextEditor(), nullptr);

        // Tried first in each round: button 1 confirms, and with an empty field the same box has
        // to stay open for the real name.
        box.getTextEditor()->setText ({});
        box.buttonClicked (box.getButton (1));
        EXPECT_TRUE (box.isOpen()) << "an empty name keeps the box open";

        box.getTextEditor()->setText (c.typed);
        box.buttonClicked (box.getButton (1));
        EXPECT_FALSE (box.isOpen());
        EXPECT_TRUE (root.getChildFile (c.file).existsAsFile()) << c.typed;
    }

    // Searches the whole module preset folder, subfolders included, so a file written beside the
    // package folder would be found too.
    for (auto& file : root.findChildFiles (juce::File::findFiles, true, "*"))
        EXPECT_TRUE (file.isAChildOf (root.getChildFile ("zephrintest"))) << file.getFullPathName();

    // One preset for each typed name; a higher or lower count would mean that a name was saved
    // twice or replaced another.
    EXPECT_EQ (presets->GetModulePresets ("zephrintest").size(), 3);

    presenter.choice = Module::savePresetAsItem;
    gain->ShowContextMenu ({ 20, 20 });
    box.getTextEditor()->setText ("Never");
    box.buttonClicked (box.getButton (0));
    EXPECT_FALSE (box.isOpen());
    EXPECT_FALSE (root.getChildFile ("zephrintest/Never.modpreset").exists()) << "Cancel saves nothing";
}

TEST_F (RackMenus, ARefusedModulePresetNameIsToldToTheUserAndSavesNothing)
{
    auto* gain = loadAt ("GainModule", 0);
    auto& box = *rack->messageDialog;
    const auto root = presets->GetModulePresetFolder();

    // Three bytes a character: over the file system's 255 bytes long before JUCE's 128 characters.
    juce::String wideName;

    // 86 characters of three bytes make 258 bytes, while 85 would make exactly 255, so this is the
    // shortest such name over the limit. The longer one in the list has 100 characters and 300
    // bytes, still below 128 characters.
    for (int i = 0; i < 86; ++i)
        wideName << juce::String::charToString ((juce::juce_wchar) 0x6f22);

    const juce::String refused[] = { "..", "...", " . ", wideName, wideName + wideName.substring (0, 14) };

    for (const auto& name : refused)
    {
        // Only the first 20 characters go into the trace, with the byte count added, so that
        // failures on the long names stay readable.
        SCOPED_TRACE (name.substring (0, 20) + " (" + juce::String ((int) name.getNumBytesAsUTF8()) + " bytes)");
        presenter.choice = Module::savePresetAsItem;
        gain->ShowContextMenu ({ 20, 20 });
        ASSERT_TRUE (box.isOpen());
        ASSERT_NE (box.getTextEditor(), nullptr);

        box.getTextEditor()->setText (name);
        box.buttonClicked (box.getButton (SafeMsgDialog::OKButton));

        // The rack uses one box for both purposes: after the refusal it is open again, now with
        // the warning and without a text field. That is why the checks below look at its id,
        // message and icon and not just at isOpen().
        ASSERT_TRUE (box.isOpen()) << "the box says why nothing was saved";
        ASSERT_NE (box.getFrame(), nullptr);
        EXPECT_EQ (box.getFrame()->getDialogId(), SAVE_MODULE_PRESET_FAILED_DIALOG_ID);
        EXPECT_EQ (box.getMessage(), SAVE_MODULE_PRESET_NAME_REFUSED);
        EXPECT_EQ (box.getIconType(), SafeMsgDialog::WarningIcon);
        EXPECT_EQ (box.getTextEditor(), nullptr);

        box.buttonClicked (box.getButton (SafeMsgDialog::OKButton));
        pumpMessages (5);
        EXPECT_FALSE (box.isOpen());
    }

    EXPECT_TRUE (root.findChildFiles (juce::File::findFiles, true, "*").isEmpty());
}

// Run by the test below in a process of its own, whose files may grow only by the room it is given.
TEST_F (RackMenus, DISABLED_SaveAsOnAFillingDiskIsToldAndKeepsTheModulePresetOfThatName)
{
    const auto room = (rlim_t) ChildTestRun::roomHandedDown();
    auto* gain = loadAt ("GainModule", 0);
    auto& box = *rack->messageDialog;
    ASSERT_TRUE (presets->SaveModulePreset (gain, "Warm"));
    const auto file = presets->ModulePresetFile (gain->GetPackageName(), "Warm");
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    // Without this the case would prove nothing: a file no larger than the room could be written
    // in full in spite of the limit.
    ASSERT_GT (before.getSize(), (size_t) room);

    presenter.choice = Module::savePresetAsItem;
    gain->ShowContextMenu ({ 20, 20 });
    ASSERT_TRUE (box.isOpen());
    ASSERT_NE (box.getTextEditor(), nullptr);
    box.getTextEditor()->setText ("Warm");

    {
        // The limit covers only the click that saves. Reading the file back and writing the test's
        // own output happen after the scope ends, with normal room again.
        const ScopedFullDisk disk (room);
        box.buttonClicked (box.getButton (SafeMsgDialog::OKButton));
    }

    ASSERT_TRUE (box.isOpen()) << "the user is told";
    EXPECT_EQ (box.getFrame()->getDialogId(), SAVE_MODULE_PRESET_FAILED_DIALOG_ID);
    EXPECT_EQ (box.getMessage(), SAVE_MODULE_PRESET_WRITE_FAILED);

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before) << "the module preset of that name keeps its " << (int) before.getSize() << " bytes";
    // The pattern matches the temporary files of an unfinished save, which must be removed even
    // when writing fails.
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".zt*").size(), 0) << "no temporary is left";
}

// The parameter is the room in bytes that the child process gets for its files.
class ModulePresetSaveOnAFillingDisk : public ::testing::TestWithParam<int>
{
};

TEST_P (ModulePresetSaveOnAFillingDisk, IsToldAndKeepsTheModulePresetOfThatName)
{
    // The test is named by a string, so renaming it means changing this line too. The DISABLED_
    // prefix keeps it out of ordinary runs, where no room is handed down.
    const auto run = ChildTestRun::withRoom ("RackMenus.DISABLED_SaveAsOnAFillingDiskIsToldAndKeepsTheModulePresetOfThatName", GetParam());
    EXPECT_TRUE (run.passed()) << run.output;
}

// No room at all, and room for the first bytes of the file only.
INSTANTIATE_TEST_SUITE_P (Cases, ModulePresetSaveOnAFillingDisk, ::testing::Values (0, 40), ChildTestRun::RoomName());

TEST_F (RackMenus, ModuleHelpOpensTheHelpPageElseTheProductPageOverHttpOnly)
{
    auto* gain = loadAt ("GainModule", 0);
    auto* entry = catalogEntry ("zephrintest/GainModule");
    ASSERT_NE (entry, nullptr);

    struct Case
    {
        const char* helpUrl;
        const char* url;
        const char* opened;
    };

    // The help address wins when it is set, and the product address is used only when it is empty.
    // A help address of another scheme opens nothing, and there is no fallback to the valid
    // product address beside it.
    const Case cases[] = { { "https://help.example/gain", "https://shop.example/gain", "https://help.example/gain" },
                           { "", "http://shop.example/gain", "http://shop.example/gain" },
                           { "", "", nullptr },
                           { "file:///etc/passwd", "https://shop.example/gain", nullptr },
                           { "", "javascript:alert(1)", nullptr } };

    presenter.choice = Module::moduleHelpItem;

    for (const auto& c : cases)
    {
        entry->help_url = c.helpUrl;
        entry->url = c.url;
        // The opener collects launches, so without this the count of the next case would include
        // the earlier ones.
        opener.launched.clear();
        gain->ShowContextMenu ({ 20, 20 });

        if (c.opened == nullptr)
        {
            EXPECT_TRUE (opener.launched.isEmpty()) << c.helpUrl << " " << c.url;
            continue;
        }

        ASSERT_EQ (opener.launched.size(), 1) << c.helpUrl;
        // A launch is recorded as a command line, the program first and then the address as a
        // single argument.
        EXPECT_EQ (opener.launched[0], juce::StringArray ("xdg-open", c.opened));
    }

    // Renaming the entry makes the lookup for this class fail although a valid help address is set
    // on the very same entry.
    entry->fullyQualifiedPackage = "zephrintest/Elsewhere";
    entry->help_url = "https://help.example/gain";
    opener.launched.clear();
    gain->ShowContextMenu ({ 20, 20 });
    EXPECT_TRUE (opener.launched.isEmpty()) << "a class missing from the catalog opens nothing";
}

TEST_F (RackMenus, ModuleHelpWithoutAnOpenerTellsTheUserAndLeavesNoChildProcess)
{
    auto* gain = loadAt ("GainModule", 0);
    auto* entry = catalogEntry ("zephrintest/GainModule");
    ASSERT_NE (entry, nullptr);
    entry->help_url = "https://help.example/gain";

    // A path on which no opener is installed, and the production launcher.
    const auto emptyBin = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("no-opener", {});
    ASSERT_TRUE (emptyBin.createDirectory());
    // setenv changes the whole process, so the old value is kept and put back right after the
    // clicks, before any expectation is checked.
    const juce::String previousPath (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "");
    ::setenv ("PATH", emptyBin.getFullPathName().toRawUTF8(), 1);
    // Declared before the scope that refers to it, so that the scope ends first and the fixture's
    // way of opening addresses is back before this object goes.
    UrlOpener production;
    ScopedUrlOpener scopedProduction (production);
    // The test process may already have children, so the later count is compared with this one and
    // not with zero.
    const auto before = ChildProcessCount::of (::getpid());

    presenter.choice = Module::moduleHelpItem;
    const int clicks = 3;

    for (int i = 0; i < clicks; ++i)
        gain->ShowContextMenu ({ 20, 20 });

    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
    emptyBin.deleteRecursively();

    EXPECT_EQ (presenter.alertsShown, clicks) << "each click tells the user";
    EXPECT_EQ (presenter.alertTitle, "Cannot Open Web Page");
    EXPECT_TRUE (presenter.alertMessage.startsWith ("No program for opening web pages was found.")) << presenter.alertMessage;
    EXPECT_TRUE (presenter.alertMessage.endsWith ("Address: https://help.example/gain")) << presenter.alertMessage;
    // The launcher itself must not count a failed start as a running program either.
    EXPECT_EQ (production.NumRunning(), 0);

    const auto after = ChildProcessCount::of (::getpid());
    EXPECT_EQ (after.children, before.children) << "no child process is left";
    EXPECT_EQ (after.zombies, 0);
}

TEST_F (RackMenus, AboutShowsTheRacksOneInfoBoxForTheClickedModule)
{
    auto* gain = loadAt ("GainModule", 0);
    EXPECT_EQ (rack->aboutModuleBox, nullptr) << "built on first use, not with the rack";

    presenter.choice = Module::aboutItem;
    gain->ShowContextMenu ({ 20, 20 });

    // The raw pointer is kept to compare addresses later: a second About... has to reuse this box
    // and not build another.
    auto* box = rack->aboutModuleBox.get();
    ASSERT_NE (box, nullptr) << "About... builds the rack's box";
    ASSERT_NE (box->dialog.get(), nullptr) << "About... opens the rack's box";
    EXPECT_TRUE (box->dialog->isVisible());
    EXPECT_EQ (box->nameValue.getText(), box->catItem.name);
    EXPECT_EQ (box->catItem.fullyQualifiedPackage, "zephrintest/GainModule");

    gain->ShowContextMenu ({ 20, 20 });
    EXPECT_EQ (rack->aboutModuleBox.get(), box) << "the same box again";
}

TEST_F (RackMenus, ManageRevealsTheFirstPresetOrThePackageFolder)
{
    auto* gain = loadAt ("GainModule", 0);
    ASSERT_TRUE (presets->SaveModulePreset (gain, "One"));
    const auto folder = presets->GetModulePresetFolder().getChildFile ("zephrintest");

    presenter.choice = Module::managePresetsItem;
    gain->ShowContextMenu ({ 20, 20 });
    ASSERT_EQ (opener.launched.size(), 1);
    // With a preset stored, the folder that holds it is what gets opened, not the preset file.
    EXPECT_EQ (opener.launched[0], juce::StringArray ("xdg-open", folder.getFullPathName()));
}

//==============================================================================
class SaveCabinet : public RackMenus
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (RackMenus::SetUp());
        // Makes the cabinet menu open the real dialog; the base TearDown clears the hook again.
        SaveCabinetDialog::installAsSaveCabinetWindow();
        source = loadAt ("SourceModule", 0);
        gain = loadAt ("GainModule", 250);
        // A cable between two modules of the cabinet, so a save with cables has something to write
        // and the switch can be told from its absence.
        ASSERT_NE (connect (subJack (source, "Out"), subJack (gain, "In")), nullptr);
    }

    /** Opens the dialog from the cabinet menu and fills it in. */
    SaveCabinetDialog& open (const juce::String& category, const juce::String& name)
    {
        presenter.choice = Cabinet::saveCabinetItem;
        cabinet->ShowContextMenu ({ 40, 40 });
        // The rack keeps the dialog between uses, so a reference returned by an earlier call stays
        // valid after this function is called again. Several tests below count on that.
        auto* dialog = dynamic_cast<SaveCabinetDialog*> (rack->saveCabinetDialog.get());
        EXPECT_NE (dialog, nullptr);
        dialog->categoryDrop.setText (category, juce::dontSendNotification);
        dialog->nameEditor.setText (name);
        return *dialog;
    }

    // The dialog object outlives its window, so a missing window and a hidden one both count as
    // closed.
    static bool shown (SaveCabinetDialog& d) { return d.dialog != nullptr && d.dialog->isShown(); }

    juce::File savedFile (const juce::String& name) { return CabinetMgr::SavedCabinetFile (name); }

    /** The cabinet tree that the saved product's "data" holds. */
    juce::ValueTree savedTree (const juce::String& name)
    {
        juce::FileInputStream in (savedFile (name));
        const auto product = juce::ValueTree::readFromStream (in);

        // Two layers: the file holds a product tree, and its binary "data" property holds another
        // serialised tree, the cabinet itself. When the property is missing the result is an
        // invalid tree.
        if (auto* data = product["data"].getBinaryData())
            return juce::ValueTree::readFromData (data->getData(), data->getSize());

        return {};
    }

    JavaModule* source = nullptr;
    JavaModule* gain = nullptr;
};

TEST_F (SaveCabinet, TheMenuMakesOneDialogAndANewNameSavesAndCloses)
{
    auto& dialog = open ("Mine", "Lead Line");
    EXPECT_TRUE (shown (dialog));
    EXPECT_EQ (dialog.dialog->getTitle(), "Save Cabinet");
    EXPECT_EQ (dialog.getWidth(), 315);
    EXPECT_TRUE (dialog.cablesToggle.getToggleState()) << "cables go with it at first";

    // triggerClick() posts the click as a message instead of running it, so nothing has happened
    // until the messages are pumped. The same goes for the other buttons clicked this way.
    dialog.saveButton.triggerClick();
    pumpMessages (5);
    EXPECT_TRUE (savedFile ("Lead Line").existsAsFile());
    EXPECT_FALSE (shown (dialog));

    auto& again = open ("Mine", "Second");
    EXPECT_EQ (&again, &dialog) << "the rack keeps one dialog";
}

TEST_F (SaveCabinet, EmptyNameOrCategoryDoesNothing)
{
    // Leaves out one field at a time, so each of the two checks has to hold on its own.
    for (auto [category, name] : { std::pair<const char*, const char*> { "", "Name" }, { "Mine", "" } })
    {
        auto& dialog = open (category, name);
        dialog.saveButton.triggerClick();
        pumpMessages (5);
        EXPECT_TRUE (shown (dialog)) << category << "/" << name;
        // Closes the dialog, so the next round opens it afresh instead of finding it already open.
        dialog.cancelButton.triggerClick();
        pumpMessages (5);
        EXPECT_FALSE (shown (dialog));
    }

    EXPECT_TRUE (juce::File (ZephrinWeb::getInstance()->catalog->GetLocalProductFolder ("cabinets", false))
                     .findChildFiles (juce::File::findFiles, false, "*.cabinet").isEmpty());
}

TEST_F (SaveCabinet, AnExistingNameAsksAndOnlyYesOverwrites)
{
    auto& dialog = open ("Mine", "Twice");
    dialog.saveButton.triggerClick();
    pumpMessages (5);
    ASSERT_TRUE (savedFile ("Twice").existsAsFile());
    // A marker in place of the saved content: as long as it can be read back, nothing has
    // overwritten the file.
    savedFile ("Twice").replaceWithText ("old");

    // The first save closed the dialog, so it is opened again; it is the same object, and dialog
    // still refers to it.
    open ("Mine", "Twice");

    // Yes has to come last, because it writes the file and closes the dialog. No and Cancel leave
    // it open, so Save can be clicked again in the next round.
    for (int answer : { (int) SafeMsgDialog::NoButton, (int) SafeMsgDialog::CancelButton, (int) SafeMsgDialog::YesButton })
    {
        dialog.saveButton.triggerClick();
        pumpMessages (5);
        ASSERT_TRUE (dialog.questionBox.isOpen()) << answer;
        EXPECT_EQ (dialog.questionBox.getFrame()->getTitle(), "Overwrite existing cabinet?");
        EXPECT_EQ (savedFile ("Twice").loadFileAsString(), "old") << "nothing written before the answer";

        dialog.questionBox.buttonClicked (dialog.questionBox.getButton (answer));
        pumpMessages (5);
        EXPECT_EQ (shown (dialog), answer != SafeMsgDialog::YesButton) << answer;
    }

    EXPECT_NE (savedFile ("Twice").loadFileAsString(), "old") << "Yes wrote it";
}

TEST_F (SaveCabinet, TheCablesSwitchIsPassedOnAndKept)
{
    auto& dialog = open ("Mine", "Bare");
    dialog.cablesToggle.setToggleState (false, juce::dontSendNotification);
    dialog.saveButton.triggerClick();
    pumpMessages (5);
    EXPECT_FALSE (savedTree ("Bare").getChildWithName ("cables").isValid());

    open ("Mine", "Cabled");
    // The dialog is reused, so the switch keeps its last position, while open() fills in name and
    // category anew.
    EXPECT_FALSE (dialog.cablesToggle.getToggleState()) << "kept for the next cabinet";
    EXPECT_EQ (dialog.nameEditor.getText(), "Cabled");
    dialog.cablesToggle.setToggleState (true, juce::dontSendNotification);
    dialog.saveButton.triggerClick();
    pumpMessages (5);
    EXPECT_TRUE (savedTree ("Cabled").getChildWithName ("cables").isValid());
}

TEST_F (SaveCabinet, ACabinetDeletedMeanwhileIsNotSavedAndTheDialogCloses)
{
    auto& dialog = open ("Mine", "Gone");
    rack->Remove (cabinet, true, false);
    // The fixture's pointer would otherwise still name the removed cabinet. The dialog has to
    // notice the removal by itself when Save is clicked.
    cabinet = nullptr;

    dialog.saveButton.triggerClick();
    pumpMessages (5);
    EXPECT_FALSE (savedFile ("Gone").exists());
    EXPECT_FALSE (shown (dialog));
}

}
