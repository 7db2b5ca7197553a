/*
 * Checks five commands of a rack: their descriptions, when they are enabled, and what happens when
 * their keys are pressed. The fixture registers the rack in the shared objects before a
 * ZephrinInterface is built on them, and that interface owns the command manager through which
 * keys are looked up and sent back to the rack. Tests add cabinets and modules, press keys or call
 * the command target directly, then read the rack's selection, undo history, note tapes or dialog.
 * Later tests cover the name dialog and the shortcut texts in context menus. The interface is
 * optional, and several tests compare the rack's answers with and without it.
 */
#include "RackFixture.h"

#include "core/ZephrinConstants.h"
#include "interface/ZephrinInterface.h"
#include "rack/ModuleNoteTape.h"
#include "store/CartWindow.h"
#include "support/MessageLoop.h"
#include "support/ScriptedMenu.h"

#include <gtest/gtest.h>

namespace
{
// One expected command: the strings and key that getCommandInfo must report, and the text the
// mapped key must give when described for a menu.
struct CommandRow
{
    int id;
    const char* name;
    const char* description;
    const char* category;
    juce::KeyPress key;
    const char* menuText;
    bool needsInterface;
};

// Must stay above commandTable: namespace-scope objects in one file are initialized in order of
// definition, and the table's keys are built from this value.
const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);

const std::vector<CommandRow> commandTable {
    { CabinetMgr::addEmptyCabinet, "Add Empty Cabinet", "Adds a new cabinet to place modules in.", "Cabinets", juce::KeyPress ('b', ctrl, 0), "ctrl + B", false },
    { CabinetMgr::selectAllModules, "Select All Modules", "Select all modules in cabinet", "Cabinets", juce::KeyPress ('a', ctrl, 0), "ctrl + A", false },
    { CabinetMgr::removeSelectedModules, "Remove Selected Modules", "Removes all selected modules", "Cabinets", juce::KeyPress (juce::KeyPress::deleteKey), "delete", false },
    { CabinetMgr::addLabel, "Add Label", "Adds a label to the current module", "Modules", juce::KeyPress ('l', ctrl, 0), "ctrl + L", true },
    { CabinetMgr::randomizeModule, "Randomize Module", "Randomizes controls on current module", "Modules", juce::KeyPress ('r', ctrl, 0), "ctrl + R", true },
};

/** A module that counts its randomizations. */
class CountingModule : public TestModule
{
public:
    using TestModule::TestModule;
    // Counts the call in place of changing controls, so a test can tell exactly how often the
    // command reached the module.
    void RandomizeModule() override  { ++randomized; }
    int randomized = 0;
};
}

/** The rack's commands, reached through an interface's command manager as the user's keys reach them. */
class RackCommands : public RackTest
{
protected:
    // The base goes first because the rack is read straight after it. The shared objects get a
    // plain pointer that does not own the rack.
    void SetUp() override
    {
        RackTest::SetUp();
        objects.cabinetMgr = rack.get();
    }

    // Undoes SetUp in reverse: the interface, which was built on the shared objects, goes while
    // the rack still exists, then the pointer is cleared before the base tears down. Resetting is
    // harmless in tests that made no interface.
    void TearDown() override
    {
        mainInterface.reset();
        objects.cabinetMgr = nullptr;
        RackTest::TearDown();
    }

    // Call this before press(), which dereferences the interface without a check. Tests that need
    // the state without an interface delay the call or leave it out.
    void makeInterface()
    {
        mainInterface = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
        mainInterface->setSize (800, 600);
    }

    /** A key press as the interface's key listener gets it; whether a command took it. */
    bool press (const juce::KeyPress& key)
    {
        // The mapping set finds the command for the key, asks its target for the current flags and
        // invokes it synchronously, so results can be checked on the next line. It returns false
        // both for an unmapped key and for a disabled command.
        return mainInterface->commandManager.getKeyMappings()->keyPressed (key, mainInterface.get());
    }

    // Asks the rack afresh on each call, so the flags reflect the module count and interface at
    // that moment.
    juce::ApplicationCommandInfo infoOf (int id)
    {
        juce::ApplicationCommandInfo info (id);
        rack->getCommandInfo (id, info);
        return info;
    }

    // The cabinet takes ownership. The returned pointer is for looking at the module and must not
    // be deleted.
    CountingModule* putCounting (Cabinet* cabinet, int x, int width)
    {
        return cabinet->Add (std::make_unique<CountingModule> (&objects, width), juce::Point<int> { x, 0 }, true);
    }

    std::unique_ptr<ZephrinInterface> mainInterface;
};

TEST_F (RackCommands, FiveCommandsWithTheirTextsCategoriesKeysAndMenuTexts)
{
    juce::Array<juce::CommandID> ids;
    rack->getAllCommands (ids);
    // Array equality compares element by element, so the order of the ids is checked as well as
    // their values.
    ASSERT_EQ (ids, juce::Array<juce::CommandID> ({ 0x8000, 0x8001, 0x8002, 0x8003, 0x8004 }));

    makeInterface();
    auto& manager = mainInterface->commandManager;

    for (const auto& row : commandTable)
    {
        SCOPED_TRACE (row.name);
        const auto info = infoOf (row.id);
        EXPECT_EQ (info.shortName, row.name);
        EXPECT_EQ (info.description, row.description);
        EXPECT_EQ (info.categoryName, row.category);
        // Stops the test here on a mismatch, since the next line reads element 0.
        ASSERT_EQ (info.defaultKeypresses.size(), 1);
        EXPECT_EQ (info.defaultKeypresses[0], row.key);

        // The interface's manager knows the command and its key, and a menu item shows the key.
        ASSERT_NE (manager.getCommandForID (row.id), nullptr);
        EXPECT_EQ (manager.getKeyMappings()->findCommandForKeyPress (row.key), row.id);

        juce::PopupMenu menu;
        menu.addCommandItem (&manager, row.id);
        juce::PopupMenu::MenuItemIterator it (menu);
        ASSERT_TRUE (it.next());
        EXPECT_EQ (it.getItem().text, row.name);

        // The menu shows the first key mapped to the item's command.
        const auto keys = manager.getKeyMappings()->getKeyPressesAssignedToCommand (it.getItem().itemID);
        ASSERT_FALSE (keys.isEmpty());
        EXPECT_EQ (keys[0].getTextDescriptionWithIcons(), row.menuText);
    }

    // The chain runs both ways: the manager finds the rack as first target, and the rack passes on
    // to the interface.
    EXPECT_EQ (manager.getFirstCommandTarget (CabinetMgr::addLabel), rack.get());
    EXPECT_EQ (rack->getNextCommandTarget(), mainInterface.get());
}

TEST_F (RackCommands, EnabledStatesFollowModuleCountAndInterface)
{
    auto* cabinet = addCabinet();
    put (cabinet, 0, 100);
    put (cabinet, 100, 100);

    struct Case { bool interface; int modules; bool selectAll; bool moduleCommands; };

    // The cases build on one another, as modules and the interface are added and not taken away.
    // Two modules are there at the start, the second case adds a third at x = 200, and the third
    // case adds just the interface. Reordering them would break the expected states.
    for (const auto& c : { Case { false, 2, false, false }, Case { false, 3, true, false },
                           Case { true, 3, true, true } })
    {
        SCOPED_TRACE ("interface " + juce::String ((int) c.interface) + ", modules " + juce::String (c.modules));

        while (rack->NumModules (true) < c.modules)
            put (cabinet, 100 * rack->NumModules (true), 100);

        if (c.interface && mainInterface == nullptr)
            makeInterface();

        // Stricter than being enabled: no flag at all may be set, with or without an interface.
        EXPECT_TRUE (infoOf (CabinetMgr::addEmptyCabinet).flags == 0);
        EXPECT_TRUE (infoOf (CabinetMgr::removeSelectedModules).flags == 0);
        EXPECT_EQ ((infoOf (CabinetMgr::selectAllModules).flags & juce::ApplicationCommandInfo::isDisabled) == 0, c.selectAll);
        EXPECT_EQ ((infoOf (CabinetMgr::addLabel).flags & juce::ApplicationCommandInfo::isDisabled) == 0, c.moduleCommands);
        EXPECT_EQ ((infoOf (CabinetMgr::randomizeModule).flags & juce::ApplicationCommandInfo::isDisabled) == 0, c.moduleCommands);
    }

    EXPECT_EQ (rack->getNextCommandTarget(), mainInterface.get());
}

TEST_F (RackCommands, UnknownIdsAreLeftAlone)
{
    juce::ApplicationCommandInfo info (0x9000);
    // A marker value: if the rack wrote to the info for an id it does not know, this text would
    // change.
    info.shortName = "kept";
    rack->getCommandInfo (0x9000, info);
    EXPECT_EQ (info.shortName, "kept");
    EXPECT_TRUE (info.defaultKeypresses.isEmpty());
    EXPECT_FALSE (rack->perform (juce::ApplicationCommandTarget::InvocationInfo (0x9000)));
    EXPECT_EQ (rack->getNextCommandTarget(), nullptr) << "no interface, no next target";
}

TEST_F (RackCommands, KeysAddACabinetSelectAllAndRemoveTheSelected)
{
    auto* cabinet = addCabinet();
    makeInterface();
    EXPECT_FALSE (press (juce::KeyPress ('a', ctrl, 0))) << "disabled with no modules";

    for (int i = 0; i < 3; ++i)
        put (cabinet, 150 * i, 100);

    // Drops the undo steps of the setup, so the description and the undo below concern the key
    // press alone.
    rack->undoManager.clearUndoHistory();

    // A capital B matches the mapping made with 'b', because KeyPress compares letter key codes
    // without regard to case.
    ASSERT_TRUE (press (juce::KeyPress ('B', ctrl, 0)));
    EXPECT_EQ (rack->cabinetList.size(), 2);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), "Add Cabinet");
    rack->undoManager.undo();
    EXPECT_EQ (rack->cabinetList.size(), 1) << "the added cabinet is one undo step";

    ASSERT_TRUE (press (juce::KeyPress ('a', ctrl, 0)));
    EXPECT_EQ (rack->selectedModuleIDs.size(), 3);

    // Relies on the selection made by ctrl + A just above.
    ASSERT_TRUE (press (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_TRUE (rack->selectedModuleIDs.isEmpty()) << "the removal ran and took the selection";

    EXPECT_FALSE (press (juce::KeyPress ('b'))) << "the plain letter is no command";
}

TEST_F (RackCommands, LabelAndRandomizeActOnTheLastClickedModuleOnly)
{
    auto* cabinet = addCabinet();
    auto* module = putCounting (cabinet, 0, 300);
    makeInterface();

    // Before any click: handled, nothing done.
    EXPECT_TRUE (press (juce::KeyPress ('l', ctrl, 0)));
    // True means the command was enabled and invoked, not that it changed a module.
    EXPECT_TRUE (press (juce::KeyPress ('r', ctrl, 0)));
    EXPECT_TRUE (module->noteTapes.isEmpty());
    EXPECT_EQ (module->randomized, 0);

    // The cabinet holds a single module, so this shifted id matches none. perform still returns
    // true, unlike for an unknown command id.
    rack->lastClickedModuleID = module->zephrinID + 1000;
    EXPECT_TRUE (rack->perform (juce::ApplicationCommandTarget::InvocationInfo (CabinetMgr::addLabel)));
    EXPECT_TRUE (module->noteTapes.isEmpty()) << "an id no module has";

    rack->lastClickedModuleID = module->zephrinID;
    rack->lastClickPoint = { 40, 20 };
    ASSERT_TRUE (press (juce::KeyPress ('r', ctrl, 0)));
    EXPECT_EQ (module->randomized, 1);
}

TEST_F (RackCommands, LabelGoesFortyFivePixelsLeftOfTheClickInsideTheModule)
{
    auto* cabinet = addCabinet();
    auto* module = putCounting (cabinet, 0, 300);
    makeInterface();

    struct Case { juce::Point<int> click; juce::Point<int> tape; };

    // The tape's x is the click's x minus 45, and neither coordinate goes below 0: x 10 gives -35,
    // held at 0; 100 gives 55; 60 gives 15, while y -5 becomes 0.
    for (const auto& c : { Case { { 10, 40 }, { 0, 40 } }, Case { { 100, 50 }, { 55, 50 } }, Case { { 60, -5 }, { 15, 0 } } })
    {
        SCOPED_TRACE (c.click.toString());
        // Empties the list left by the previous case, so that exactly one tape is expected and
        // index 0 is the new one.
        module->noteTapes.clear();
        rack->lastClickedModuleID = module->zephrinID;
        rack->lastClickPoint = c.click;
        rack->undoManager.clearUndoHistory();

        ASSERT_TRUE (press (juce::KeyPress ('L', ctrl, 0)));
        ASSERT_EQ (module->noteTapes.size(), 1);
        EXPECT_EQ (module->noteTapes[0]->getPosition(), c.tape);
        EXPECT_EQ (rack->undoManager.getUndoDescription(), NOTE_UNDO_ADD);
    }
}

TEST_F (RackCommands, TextBoxAsksForANameAndStaysOpenWhileItIsEmpty)
{
    const juce::var uuid ("0123456789abcdef0123456789abcdef");
    rack->DoMsgBoxWithEdit (SAVE_MODULE_PRESET_DIALOG_ID, "Save Module Preset", "Name:", SafeMsgDialog::QuestionIcon, uuid, "Save");

    auto& box = *rack->messageDialog;
    ASSERT_TRUE (box.isOpen());
    ASSERT_NE (box.getTextEditor(), nullptr);
    EXPECT_EQ (box.getTextEditor()->getText(), "");
    EXPECT_EQ (box.userData, uuid);
    ASSERT_NE (box.getButton (SafeMsgDialog::CancelButton), nullptr);
    ASSERT_NE (box.getButton (SafeMsgDialog::OKButton), nullptr);
    EXPECT_EQ (box.getButton (SafeMsgDialog::OKButton)->getButtonText(), "Save");

    // The handler's result says whether the dialog may close: false for OK with an empty editor,
    // true once it holds text. These direct calls skip the box's own button handling.
    EXPECT_FALSE (rack->OnSafeMsgButtonClicked (SAVE_MODULE_PRESET_DIALOG_ID, SafeMsgDialog::OKButton)) << "empty name";
    box.getTextEditor()->setText ("Bright");
    EXPECT_TRUE (rack->OnSafeMsgButtonClicked (SAVE_MODULE_PRESET_DIALOG_ID, SafeMsgDialog::OKButton));
    EXPECT_TRUE (rack->OnSafeMsgButtonClicked (SAVE_MODULE_PRESET_DIALOG_ID, SafeMsgDialog::CancelButton));
    EXPECT_TRUE (rack->OnSafeMsgButtonClicked ("other", SafeMsgDialog::OKButton));
    EXPECT_TRUE (rack->OnDialogClose (SAVE_MODULE_PRESET_DIALOG_ID));

    // Now goes through the box itself. Messages are pumped before the check so that a close
    // finished on the message loop is seen.
    box.buttonClicked (box.getButton (SafeMsgDialog::CancelButton));
    pumpMessages (5);
    EXPECT_FALSE (box.isOpen());
}

namespace
{
/** The shortcut text of each menu entry that has one, as "text=shortcut". */
juce::String shortcutsOf (const juce::PopupMenu& menu)
{
    juce::StringArray texts;

    // The true argument makes the iterator enter submenus too. next() has to succeed before
    // getItem() is read, hence its place in the loop condition. A menu without shortcuts yields an
    // empty string.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().shortcutKeyDescription.isNotEmpty())
            texts.add (it.getItem().text + "=" + it.getItem().shortcutKeyDescription);

    return texts.joinIntoString (", ");
}

struct ShortcutCase
{
    bool interface;
    const char* cabinetMenu;
    const char* moduleMenu;
};
}

TEST_F (RackCommands, MenuEntriesOfTheCommandsShowTheirKeysOnlyWithAnInterface)
{
    auto* cabinet = addCabinet();
    auto* module = put (cabinet, 0, 100);
    rack->bCabinetMenusEnabled = true;

    // The case without an interface must come first, since the loop never removes one, and the
    // code after it uses the interface made here. "Randomize Controls" differs from the command's
    // name, so entry texts are checked separately from command names.
    for (const auto& c : { ShortcutCase { false, "", "" },
                           ShortcutCase { true, "Add Empty Cabinet=ctrl + B, Select All Modules=ctrl + A",
                                          "Add Label=ctrl + L, Randomize Controls=ctrl + R, Remove=delete" } })
    {
        SCOPED_TRACE (c.interface ? "with interface" : "without interface");

        if (c.interface)
            makeInterface();

        // A new presenter per case restarts the count of shown menus, giving 1 and then 2 below.
        // It is declared before the scope object and so outlives it.
        ScriptedMenu presenter;
        ScopedMenuPresenter scoped (presenter);

        cabinet->ShowContextMenu ({ 10, 10 });
        ASSERT_EQ (presenter.menusShown, 1);
        EXPECT_EQ (shortcutsOf (presenter.shown), c.cabinetMenu);

        module->ShowContextMenu ({ 10, 10 });
        // Makes sure a second menu came up, so the text compared next is not left over from the
        // cabinet's menu.
        ASSERT_EQ (presenter.menusShown, 2);
        EXPECT_EQ (shortcutsOf (presenter.shown), c.moduleMenu);
    }

    // A manager that lost the mapping leaves the entry without a key.
    mainInterface->commandManager.getKeyMappings()->clearAllKeyPresses (CabinetMgr::addEmptyCabinet);
    ScriptedMenu presenter;
    ScopedMenuPresenter scoped (presenter);
    cabinet->ShowContextMenu ({ 10, 10 });
    // The shortcut follows the manager's current mappings, so the cleared entry drops out while
    // the other keeps its key.
    EXPECT_EQ (shortcutsOf (presenter.shown), "Select All Modules=ctrl + A");

    // Destroyed while the rack is still alive, so the rack's own pointer can be checked
    // afterwards. TearDown then resets an already empty pointer.
    mainInterface.reset();
    EXPECT_EQ (rack->commandManager, nullptr) << "the interface takes its manager away with it";
}
