/*
 * Builds a control's context menu, shows it and carries out the choice, all within one call to
 * Show. The rows offered depend on the two filters, on whether a main interface exists, on learn
 * mode and on whether the control sits on the perform panel. Three groups of ids share one result:
 * the fixed rows, the perform controls from performFirstId and the automation entries from
 * automationFirstId. Since the menu runs its own loop, the control and the rack are checked again
 * before the choice is used.
 */
#include "rack/ControlContextMenu.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "performance/ControlMappingManager.h"
#include "rack/CabinetMgr.h"
#include "rack/Module.h"
#include "rack/ZephrinComponentUndo.h"
#include "rack/ZephrinToolTipManager.h"
#include "routing/PerformPanel.h"
#include "ui/foundation/InWindowParent.h"
#include "ui/foundation/MenuPresenter.h"

// Stays empty until something installs it, so it is tested before the call.
std::function<bool (ZephrinObjects&, const juce::String&, const juce::String&, const juce::String&)> ControlContextMenu::askMainInterface;

namespace
{
/** Rows 3, 6 and 9 are separators; the rest are these ids. */
enum Row
{
    editValue = 1,
    returnToDefault = 2,
    midiLearn = 4,
    unlearn = 5,
    performAssign = 7,
    automationAssign = 8,
    unlearnPerformance = 10,
    unlearnAll = 11
};

// learnOnly is tested first and wins when both flags are set. It keeps rows 4, 5, 6 and 11, where
// 6 is the separator that sets "unlearn all" apart.
bool rowPassesFilter (int id, bool learnOnly, bool valueOnly)
{
    if (learnOnly)
        return id == midiLearn || id == unlearn || id == 6 || id == unlearnAll;

    if (valueOnly)
        return id == editValue || id == returnToDefault;

    return true;
}
}

void ControlContextMenu::Show (CabinetMgr& rack, ZephrinComponent& control, juce::Point<int> screenPos, bool learnOnly, bool valueOnly)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! control.IsEnabledWithAncestors())
        return;

    auto* objects = control.zephrinObjects;
    const bool hasMainInterface = objects != nullptr && objects->mainInterface != nullptr;
    // Null without a main interface, which also switches off both submenus and the mapping actions
    // further down.
    auto* mappings = hasMainInterface ? rack.controlMappingManager.get() : nullptr;
    // Remembered from before the menu opens, because it decides both the label of the learn row
    // and what that row does.
    const bool learning = mappings != nullptr && mappings->learnMode;
    auto* performPanel = rack.performModule.get();
    auto* module = dynamic_cast<Module*> (control.module.get());
    const bool moduleAlive = module != nullptr;
    const bool onPerformPanel = performPanel != nullptr && module == performPanel;
    const auto kind = PerformPanelModule::KindOf (&control);
    const double value = control.GetComponentValue();

    // Leaves only the two value rows, unless learnOnly is set, as that filter is tested first.
    if (! hasMainInterface)
        valueOnly = true;

    juce::PopupMenu performMenu;

    if (! learnOnly && mappings != nullptr && moduleAlive && ! onPerformPanel && performPanel != nullptr)
    {
        // The mapping gives an index into performParameters, while the menu needs a position among
        // the panel's controls, so the name links the two. With no valid mapping the position
        // stays -1 and no control is ticked.
        const int mapped = mappings->MappedToPerformanceControlIndex (&control);
        int tickedPosition = -1;

        if (juce::isPositiveAndBelow (mapped, mappings->performParameters.size()))
            tickedPosition = performPanel->GetControlIndex (performPanel->GetZephrinComponentByName (mappings->performParameters[mapped]), false);

        performMenu.addItem (performNoneId, juce::translate (CONTROL_MENU_NONE), true, mapped < 0);
        performMenu.addSeparator();

        const auto names = performPanel->ListOfFriendlyControlNames (kind);

        // The id carries the position in the list: the third name gets performFirstId + 2, and the
        // code after the menu subtracts performFirstId to get 2 back. This needs
        // ListOfFriendlyControlNames and ListOfControlNames to give the same order for a kind.
        for (int i = 0; i < names.size(); ++i)
            performMenu.addItem (performFirstId + i, names[i], true, i == tickedPosition);
    }

    juce::PopupMenu automationMenu;

    if (! learnOnly && mappings != nullptr && moduleAlive)
        mappings->CreateMenu (&control, automationMenu, automationFirstId);

    juce::PopupMenu menu;

    for (int id = 1; id <= 11; ++id)
    {
        if (! rowPassesFilter (id, learnOnly, valueOnly))
            continue;

        // Row ids start at 1 and the text table at 0, so row 4 takes entry 3. An empty text marks
        // a separator.
        const auto& text = CONTROL_MENU_ITEMS[id - 1];

        if (text.isEmpty())
        {
            menu.addSeparator();
            continue;
        }

        switch (id)
        {
            case editValue:
                menu.addItem (id, juce::translate (text), control.CanEditValueDirectly());
                break;
            case returnToDefault:
                // The tolerance ignores tiny differences: with a default of 0.5, a value of 0.5004
                // leaves the row greyed out, while 0.502 enables it.
                menu.addItem (id, juce::translate (text), control.hasDefault && std::abs (value - control.defaultValue) > 0.001);
                break;
            case midiLearn:
                menu.addItem (id, juce::translate (learning ? CONTROL_MENU_STOP_LEARNING : text), moduleAlive);
                break;
            case unlearn:
            case unlearnAll:
                // Greyed out during learn mode, so mappings are not removed while one is being
                // learned.
                menu.addItem (id, juce::translate (text), moduleAlive && ! learning);
                break;
            // Rows 7 and 10 exclude each other: a control on the perform panel cannot be assigned
            // to that panel, but its assignments can be cleared.
            case performAssign:
                if (! onPerformPanel)
                    menu.addSubMenu (juce::translate (text), performMenu, moduleAlive);
                break;
            case automationAssign:
                menu.addSubMenu (juce::translate (text), automationMenu, moduleAlive);
                break;
            case unlearnPerformance:
                if (onPerformPanel)
                    menu.addItem (id, juce::translate (text), moduleAlive && ! learning);
                break;
            default:
                break;
        }
    }

    auto options = juce::PopupMenu::Options().withTargetScreenArea ({ screenPos.x, screenPos.y, 0, 0 });

    if (hasMainInterface)
        options = options.withParentComponent (InWindowParent::find (control.wrappedComponent));

    // Weak references turn null when their object is deleted, which the plain references cannot
    // show.
    juce::WeakReference<ZephrinComponent> controlRef (&control);
    juce::WeakReference<CabinetMgr> rackRef (&rack);

    const int choice = MenuPresenter::get().showMenu (menu, options);

    // The menu's loop may have run a host message that deleted the control or the whole rack.
    if (controlRef == nullptr || rackRef == nullptr)
        return;

    // Read again from the rack instead of relying on pointers taken before the menu's loop ran.
    mappings = hasMainInterface ? rack.controlMappingManager.get() : nullptr;
    performPanel = rack.performModule.get();

    if (choice == editValue)
    {
        rack.toolTipManager->EditTip (&control);
    }
    else if (choice == returnToDefault)
    {
        // The row was enabled when the menu opened, but the control may have lost its default
        // since.
        if (! control.hasDefault)
            return;

        rack.SetUndoStepName (juce::translate (UNDO_EDIT_VALUE) + " " + control.displayName);
        // The undo step runs from the value read before the menu opened to the default.
        rack.PerformUndoable (std::make_unique<ZephrinComponentUndo> (objects, &control, value, control.defaultValue, false));
    }
    else if (choice == midiLearn && mappings != nullptr)
    {
        rack.SetUndoStepName (juce::translate (UNDO_MIDI_LEARN));

        // The item does what it said when the menu opened: learn mode may have ended since.
        if (learning)
        {
            mappings->SetLearnMode (false, 0);
        }
        else
        {
            mappings->SetLearnMode (true, 0);
            // Learn mode has to be on before the control is named as the one to learn.
            mappings->SetLearnControl (&control, true);
        }
    }
    else if (choice == unlearn && mappings != nullptr)
    {
        rack.SetUndoStepName (juce::translate (UNDO_UNLEARN_MIDI));
        mappings->UnlearnControl (&control, true);
    }
    else if (choice == unlearnPerformance && mappings != nullptr)
    {
        rack.SetUndoStepName (juce::translate (UNDO_UNLEARN_PERFORMANCE_ASSIGNMENTS));
        mappings->ClearPerformanceAssignments (&control, true);
    }
    else if (choice == unlearnAll)
    {
        // Nothing is unlearned here; the request goes to the main interface as a dialog.
        // hasMainInterface also guarantees that objects is not null.
        if (hasMainInterface && askMainInterface != nullptr)
            askMainInterface (*objects, UNLEARN_ALL_DIALOG_ID, juce::translate (UNLEARN_ALL_TITLE), juce::translate (UNLEARN_ALL_MESSAGE));
    }
    else if (choice == performNoneId && mappings != nullptr)
    {
        rack.SetUndoStepName (juce::translate (UNDO_UNLEARN_PERFORMANCE_CONTROL));
        // The "none" entry removes the perform mapping of this control.
        mappings->UnlearnPerformanceMappings (&control);
    }
    else if (choice >= performFirstId && choice < automationFirstId && mappings != nullptr)
    {
        rack.SetUndoStepName (juce::translate (UNDO_LEARN_PERFORMANCE_CONTROL));
        const auto names = performPanel != nullptr ? performPanel->ListOfControlNames (kind) : juce::StringArray();
        const int index = choice - performFirstId;
        // The panel may have changed while the menu was open; a position beyond the current list
        // passes an empty name.
        mappings->MapToPerformanceControl (&control, juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String());
    }
    else if (choice >= automationFirstId && mappings != nullptr)
    {
        // CreateMenu numbered its entries from automationFirstId, so the subtraction gives the
        // manager its own zero-based number.
        mappings->HandleMenuSelection (&control, choice - automationFirstId);
    }
}
