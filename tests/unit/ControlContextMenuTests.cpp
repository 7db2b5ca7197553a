/*
 * Checks which rows a control's context menu offers and what choosing one does to the control, its
 * mappings and the undo history. open() runs the real DoContextPopupMenu against a scripted
 * presenter that answers with a fixed item id, and describe() turns the menu shown into a line of
 * text to compare. The table covers rows, ticks and enablement by context; the tests after it
 * choose an item and look at the state left behind. Rack, presenter and mapping manager carry
 * their state from one open() to the next within a test.
 */
#include "RackFixture.h"
#include "TestControl.h"

#include "core/ZephrinConstants.h"
#include "interface/ZephrinInterface.h"
#include "performance/ControlMappingManager.h"
#include "rack/ControlContextMenu.h"
#include "routing/PerformPanel.h"
#include "support/CaseName.h"
#include "support/ScriptedMenu.h"
#include "ui/foundation/SafeMsgDialog.h"

#include <gtest/gtest.h>

namespace
{
/** One entry per row: "id text", then "*" ticked, "-" disabled; separators "---"; a submenu as
    "text{count,ticked=...}" so the 129 automation entries read as one word. */
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray entries;

    // The iterator isn't recursive by default, so a submenu comes up once, as an item, and its own
    // entries are walked by the inner loop.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
        {
            entries.add ("---");
            continue;
        }

        juce::String text;

        if (item.subMenu != nullptr)
        {
            juce::StringArray ticked;
            int count = 0;

            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
            {
                const auto& entry = sub.getItem();

                // Separators don't count, so the number in braces is that of the real entries.
                if (! entry.isSeparator)
                    ++count;

                if (entry.isTicked)
                    ticked.add (entry.text);
            }

            text << item.text << "{" << count << ",ticked=" << ticked.joinIntoString ("+") << "}";
        }
        else
        {
            text << item.itemID << " " << item.text;
        }

        // The marks follow the text, tick first: a disabled submenu without entries reads "Perform
        // Assign{0,ticked=}-".
        entries.add (text + (item.isTicked ? "*" : "") + (item.isEnabled ? "" : "-"));
    }

    return entries.joinIntoString (", ");
}

/** A rack with its built-in panels, a user module holding a control, a control on the perform
    panel, and a main interface when the case wants one. */
class ControlMenuTest : public RackTest
{
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        // This has to come before performModule is read below, as the perform panel is one of the
        // built-in panels.
        rack->AddDefaultObjects();
        module = put (addCabinet(), 0, 200);
        control = addControl (*module, "level", "Level");
        performPanel = rack->performModule.get();

        // Without a perform panel, performKnob and performButton stay null.
        if (performPanel != nullptr)
        {
            performKnob = addControl (*performPanel, "PerformKnob1", "Knob 1");
            performKnob->performPanelFlag = true;
            performButton = addControl (*performPanel, "PerformButton1", "Button 1", "button");
            performButton->performPanelFlag = true;
        }
    }

    void TearDown() override
    {
        // The controls go first, while the modules they were added to still exist, then the
        // interface, and last whatever the base fixture set up.
        controls.clear();
        mainInterface.reset();
        RackTest::TearDown();
    }

    TestControl* addControl (Module& owner, const juce::String& internalName, const juce::String& shownName, const juce::String& type = "knob")
    {
        return addTestControl (controls, owner, &objects, internalName, shownName, type);
    }

    void withMainInterface()
    {
        mainInterface = std::make_unique<ZephrinInterface> (&objects, "test", nullptr, juce::StringArray());
    }

    ControlMappingManager& mappings()  { return *rack->controlMappingManager; }

    /** Opens the control's menu with a scripted choice; the menu shown, as text. */
    juce::String open (ZephrinComponent& target, int choice, bool learnOnly = false, bool valueOnly = false)
    {
        // A choice of 0 is what JUCE reports for a menu dismissed without choosing, so open
        // (control, 0) just reads the rows.
        presenter.choice = choice;
        ScopedMenuPresenter scoped (presenter);
        // The count tells a menu shown by this call from one an earlier call left in
        // presenter.shown. After the popup call target isn't used again, as a test may delete it
        // while the menu is open.
        const int before = presenter.menusShown;
        target.DoContextPopupMenu ({ 10, 10 }, learnOnly, valueOnly);
        return presenter.menusShown > before ? describe (presenter.shown) : juce::String ("(no menu)");
    }

    ScriptedMenu presenter;
    std::unique_ptr<ZephrinInterface> mainInterface;
    juce::OwnedArray<TestControl> controls;
    TestModule* module = nullptr;
    TestControl* control = nullptr;
    PerformPanelModule* performPanel = nullptr;
    TestControl* performKnob = nullptr;
    TestControl* performButton = nullptr;
};

//==============================================================================
struct MenuContextCase
{
    const char* name;
    bool mainInterface;
    // Brings the rack into the case's state and returns the control whose menu is opened. It runs
    // after the main interface is made.
    std::function<ZephrinComponent& (ControlMenuTest&)> setUp;
    bool learnOnly, valueOnly;
    // A plain pointer, so the text must outlive the tests: a literal, or the static allRows.
    const char* menu;
};

void PrintTo (const MenuContextCase& c, std::ostream* os)  { *os << c.name; }

class ControlMenuContexts : public ControlMenuTest, public ::testing::WithParamInterface<MenuContextCase>
{
public:
    // These public members give the table's lambdas, which aren't members, a way to the fixture's
    // protected fields. The lambdas get a ControlMenuTest& and cast it down, which is valid
    // because the table runs on ControlMenuContexts.
    ZephrinComponent& userControl()  { return *control; }
    ZephrinComponent& performControl()  { return *performKnob; }
    void setValue (double v)  { control->value = v; }
    void startLearning()  { mappings().SetLearnMode (true, 0); }
    void removeModule()  { control->module = nullptr; }
    void disableParent()  { module->setEnabled (false); }
};

// The 129 automation entries are "None" and 128 parameters. The 2 perform entries are "None" and
// "Knob 1": the control is a knob, and the panel's Button 1 isn't offered to it.
const juce::String allRows ("1 Edit Value, 2 Return To Default Value-, ---, 4 MIDI Learn, 5 Unlearn, ---, "
                            "Perform Assign{2,ticked=None}, Automation Assign{129,ticked=None}, ---, 11 Unlearn All");
}

TEST_P (ControlMenuContexts, RowsTextsAndEnablementFollowTheContext)
{
    const auto& c = GetParam();

    if (c.mainInterface)
        withMainInterface();

    auto& target = c.setUp (*this);
    EXPECT_EQ (open (target, 0, c.learnOnly, c.valueOnly), juce::String (c.menu));
}

INSTANTIATE_TEST_SUITE_P (Cases, ControlMenuContexts, ::testing::Values (
    MenuContextCase { "every row for a user control", true,
                      [] (ControlMenuTest& t) -> ZephrinComponent& { return static_cast<ControlMenuContexts&> (t).userControl(); }, false, false,
                      allRows.toRawUTF8() },
    MenuContextCase { "learning renames learn and disables unlearning", true,
                      [] (ControlMenuTest& t) -> ZephrinComponent& { auto& s = static_cast<ControlMenuContexts&> (t); s.startLearning(); return s.userControl(); }, false, false,
                      "1 Edit Value, 2 Return To Default Value-, ---, 4 Stop Learning, 5 Unlearn-, ---, "
                      "Perform Assign{2,ticked=None}, Automation Assign{129,ticked=None}, ---, 11 Unlearn All-" },
    MenuContextCase { "learn only", true,
                      [] (ControlMenuTest& t) -> ZephrinComponent& { return static_cast<ControlMenuContexts&> (t).userControl(); }, true, false,
                      "4 MIDI Learn, 5 Unlearn, ---, 11 Unlearn All" },
    MenuContextCase { "value only", true,
                      [] (ControlMenuTest& t) -> ZephrinComponent& { return static_cast<ControlMenuContexts&> (t).userControl(); }, false, true,
                      "1 Edit Value, 2 Return To Default Value-" },
    MenuContextCase { "no main interface offers only the value rows", false,
                      [] (ControlMenuTest& t) -> ZephrinComponent& { return static_cast<ControlMenuContexts&> (t).userControl(); }, false, false,
                      "1 Edit Value, 2 Return To Default Value-" },
    MenuContextCase { "perform panel control", true,
                      [] (ControlMenuTest& t) -> ZephrinComponent& { return static_cast<ControlMenuContexts&> (t).performControl(); }, false, false,
                      "1 Edit Value, 2 Return To Default Value-, ---, 4 MIDI Learn, 5 Unlearn, ---, "
                      "Automation Assign{129,ticked=None}, ---, 10 Unlearn Performance Assignments, 11 Unlearn All" },
    MenuContextCase { "dead module disables the module rows", true,
                      [] (ControlMenuTest& t) -> ZephrinComponent& { auto& s = static_cast<ControlMenuContexts&> (t); s.removeModule(); return s.userControl(); }, false, false,
                      "1 Edit Value, 2 Return To Default Value-, ---, 4 MIDI Learn-, 5 Unlearn-, ---, "
                      "Perform Assign{0,ticked=}-, Automation Assign{0,ticked=}-, ---, 11 Unlearn All-" },
    MenuContextCase { "default 0.0005 away keeps reset disabled", true,
                      [] (ControlMenuTest& t) -> ZephrinComponent& { auto& s = static_cast<ControlMenuContexts&> (t); s.setValue (0.5005); return s.userControl(); }, false, true,
                      "1 Edit Value, 2 Return To Default Value-" },
    MenuContextCase { "default 0.002 away enables reset", true,
                      [] (ControlMenuTest& t) -> ZephrinComponent& { auto& s = static_cast<ControlMenuContexts&> (t); s.setValue (0.502); return s.userControl(); }, false, true,
                      "1 Edit Value, 2 Return To Default Value" },
    MenuContextCase { "disabled ancestor shows no menu", true,
                      [] (ControlMenuTest& t) -> ZephrinComponent& { auto& s = static_cast<ControlMenuContexts&> (t); s.disableParent(); return s.userControl(); }, false, false,
                      "(no menu)" }), CaseName());

//==============================================================================
TEST_F (ControlMenuTest, ReturnToDefaultIsOneNamedUndoStepThatTellsJava)
{
    withMainInterface();
    control->value = 0.9;
    open (*control, 2);

    EXPECT_EQ (control->value, 0.5);
    EXPECT_EQ (rack->undoManager.getUndoDescription(), juce::String ("Edit Level"));
    // javaHeard gains one entry for each notification. The undo and the redo below add theirs,
    // which makes three in the end.
    EXPECT_EQ (control->javaHeard, std::vector<bool> ({ true }));

    ASSERT_TRUE (rack->undoManager.undo());
    EXPECT_EQ (control->value, 0.9);
    EXPECT_EQ (rack->undoManager.getRedoDescription(), juce::String ("Edit Level"));
    ASSERT_TRUE (rack->undoManager.redo());
    EXPECT_EQ (control->value, 0.5);
    EXPECT_EQ (control->javaHeard, std::vector<bool> ({ true, true, true }));
}

TEST_F (ControlMenuTest, AutomationItemBindsItsParameterBothWaysAndNoneUnbinds)
{
    withMainInterface();
    control->value = 0.25;
    auto* parameter = mappings().autoParameters[7].get();
    // The first automation id is "None", so this is parameter index 7, shown as "8". Binding
    // pushes the control's 0.25 into the parameter, not the parameter's value into the control.
    open (*control, ControlContextMenu::automationFirstId + 8);

    EXPECT_EQ (control->hostParameter.get(), parameter);
    EXPECT_EQ (parameter->boundControl.get(), control);
    EXPECT_FLOAT_EQ (parameter->getValue(), 0.25f);
    EXPECT_TRUE (mappings().activeParameters.contains (7));
    EXPECT_TRUE (open (*control, 0).contains ("Automation Assign{129,ticked=8}"));

    open (*control, ControlContextMenu::automationFirstId);
    EXPECT_EQ (control->hostParameter.get(), nullptr);
    EXPECT_EQ (parameter->boundControl.get(), nullptr);
    EXPECT_FALSE (mappings().activeParameters.contains (7));
}

TEST_F (ControlMenuTest, LearnChoiceTogglesLearnModeOnTheControl)
{
    withMainInterface();
    open (*control, 4);
    EXPECT_TRUE (mappings().learnMode);
    EXPECT_EQ (mappings().learnControl.get(), control);
    EXPECT_EQ (rack->undoStepName, juce::String ("MIDI Learn"));

    // The same id now stands for "Stop Learning".
    open (*control, 4);
    EXPECT_FALSE (mappings().learnMode);
}

// The item does what it said when the menu opened: learning that ended while the menu was open
// (its target went, the MIDI tab stopped it) is not started again by "Stop Learning".
TEST_F (ControlMenuTest, StopLearningChosenAfterLearningEndedWhileTheMenuWasOpenStartsNothing)
{
    withMainInterface();
    open (*control, 4);
    ASSERT_TRUE (mappings().learnMode);

    // The hook runs once the rows are built but before the choice comes back, so the text still
    // says "Stop Learning" though learning has ended. A plain toggle of learnMode would switch it
    // on again here.
    presenter.whileMenuOpen = [this] { mappings().SetLearnMode (false, 0); };
    EXPECT_TRUE (open (*control, 4).contains ("4 Stop Learning"));
    presenter.whileMenuOpen = nullptr;

    EXPECT_FALSE (mappings().learnMode);
    EXPECT_EQ (mappings().learnControl.get(), nullptr);
}

TEST_F (ControlMenuTest, PerformEntriesMapAndNoneUnmaps)
{
    withMainInterface();
    ASSERT_NE (performPanel, nullptr);
    // performFirstId is already Knob 1, and "None" has an id of its own, performNoneId;
    // automationFirstId, in contrast, is "None". An index of -1 below means unmapped.
    open (*control, ControlContextMenu::performFirstId);

    EXPECT_GE (mappings().MappedToPerformanceControlIndex (control), 0);
    EXPECT_TRUE (open (*control, 0).contains ("Perform Assign{2,ticked=Knob 1}"));

    open (*control, ControlContextMenu::performNoneId);
    EXPECT_EQ (mappings().MappedToPerformanceControlIndex (control), -1);
    EXPECT_EQ (rack->undoStepName, juce::String ("Unlearn Performance Control"));
}

TEST_F (ControlMenuTest, UnlearnAllAsksTheExactQuestionAndYesUnlearns)
{
    withMainInterface();
    // Binds parameter index 0, so that unlearning has something to remove.
    open (*control, ControlContextMenu::automationFirstId + 1);
    ASSERT_NE (control->hostParameter.get(), nullptr);

    open (*control, 11);
    auto& box = *mainInterface->messageDialog;
    ASSERT_TRUE (box.isOpen());
    EXPECT_EQ (box.getFrame()->getTitle(), juce::String ("Are You Sure?"));
    EXPECT_EQ (box.getMessage(), juce::String ("All controls will be unlearned.  (You can always undo if you change your mind.)"));
    ASSERT_NE (box.getButton (SafeMsgDialog::YesButton), nullptr) << "a yes/no question";

    box.buttonClicked (box.getButton (SafeMsgDialog::YesButton));
    EXPECT_EQ (control->hostParameter.get(), nullptr);
    EXPECT_FALSE (box.isOpen());
}

TEST_F (ControlMenuTest, ControlDeletedWhileTheMenuIsOpenIsLeftAlone)
{
    withMainInterface();
    control->value = 0.9;
    presenter.whileMenuOpen = [this]
    {
        // The deletion is posted, and a nested message loop of 50 ms runs it, so the control goes
        // while DoContextPopupMenu is still on the stack and item 2 is about to be returned. The
        // handler then has to notice that its control is gone. Nulling the pointer lets the test
        // see that the deletion did happen.
        juce::MessageManager::callAsync ([this] { controls.removeObject (control); control = nullptr; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    };

    open (*control, 2);
    presenter.whileMenuOpen = nullptr;

    EXPECT_EQ (control, nullptr);
    EXPECT_NE (rack->undoManager.getUndoDescription(), juce::String ("Edit Level"));
}
