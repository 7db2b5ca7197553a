/*
 * Gives a range knob a context menu and shows and reads its value in per cent. A release goes
 * first to the base knob and then to ShowCellMenu, whose result either opens the rack's value
 * editor or restores defaultValue. The value itself stays a fraction, and finished drags and typed
 * edits mark the patch as changed.
 */
#include "performance/ControllerMinMaxKnob.h"

#include "core/ZephrinObjects.h"
#include "performance/MappingHost.h"
#include "ui/foundation/InWindowParent.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/MenuPresenter.h"
#include "widgets/ControlRack.h"

ControllerMinMaxKnob::ControllerMinMaxKnob (ZephrinObjects* objects)
    : ZephrinKnob (objects)
{
}

ControllerMinMaxKnob::~ControllerMinMaxKnob() = default;

int ControllerMinMaxKnob::ShowCellMenu (juce::Component& shown, ZephrinObjects* objects, const juce::MouseEvent& e, bool awayFromDefault)
{
    if (! KeyPredicates::isContextMenuRelease (e) || KeyPredicates::movedSincePress (e))
        return 0;

    juce::PopupMenu menu;
    menu.addItem (editValueItem, juce::translate ("Edit Value"));
    menu.addItem (returnToDefaultItem, juce::translate ("Return To Default Value"), awayFromDefault);

    const auto at = shown.localPointToGlobal (e.getMouseDownPosition());
    auto options = juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 1, 1 });

    // Without a main interface the menu gets no parent component and opens as a desktop window of
    // its own.
    if (objects != nullptr && objects->mainInterface != nullptr)
        options = options.withParentComponent (InWindowParent::find (&shown));

    return MenuPresenter::get().showMenu (menu, options);
}

void ControllerMinMaxKnob::mouseUp (const juce::MouseEvent& e)
{
    // The knob may be deleted during the base handling or while the menu is up, so each is
    // followed by a check before any member is used.
    const juce::Component::SafePointer<ControllerMinMaxKnob> alive (this);
    ZephrinKnob::mouseUp (e);

    if (alive == nullptr)
        return;

    const int choice = ShowCellMenu (*this, zephrinObjects, e, getValue() != defaultValue);

    if (alive == nullptr)
        return;

    if (choice == editValueItem)
    {
        if (auto* rack = ControlRack::of (zephrinObjects))
            rack->EditTip (*this);
    }
    else if (choice == returnToDefaultItem)
    {
        SetComponentValue (defaultValue, true, true);
    }
}

void ControllerMinMaxKnob::startedDragging()
{
    dragStartValue = getValue();
}

void ControllerMinMaxKnob::stoppedDragging()
{
    MarkPatchChanged();
}

void ControllerMinMaxKnob::MarkPatchChanged()
{
    if (! MappingHost::IsPresetLoading (zephrinObjects))
        MappingHost::MarkPatchChanged (zephrinObjects);
}

juce::String ControllerMinMaxKnob::GetTooltipText()
{
    const auto text = juce::String::formatted ("%.01f%%", getValue() * 100.0);
    return showName ? getName() + ": " + text : text;
}

void ControllerMinMaxKnob::UserEditComponentValue (double value, juce::String)
{
    // A typed 25 is stored as 0.25, the reverse of the factor 100 in GetTooltipText.
    SetComponentValue (value * 0.01, true, true);
    MarkPatchChanged();
}
