/*
 * Offers colour and disconnect choices for a set of cables and carries them out through the cable
 * host. addCableItems fills the menu, show returns the chosen item's id, and apply acts on that
 * id. addCableItems must run before apply, which reads the colour from the picker created there.
 */
#include "widgets/JackMenu.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "ui/foundation/InWindowParent.h"
#include "ui/foundation/MenuPresenter.h"
#include "widgets/CableHost.h"

JackMenu::JackMenu (ZephrinObjects* context, juce::Array<unsigned int> cableIds)
    : objects (context), cables (std::move (cableIds))
{
}

void JackMenu::addCableItems (juce::PopupMenu& menu, const juce::String& disconnectText)
{
    auto owned = std::make_unique<PopupColorPicker> (true);
    // The menu takes ownership of the component below, so the menu must still exist when apply
    // reads `picker`.
    picker = owned.get();

    juce::PopupMenu colours;
    colours.addCustomItem (colourItem, std::move (owned));

    const auto hasCables = ! cables.isEmpty();
    const auto hasInterface = objects != nullptr && objects->mainInterface != nullptr;
    // Without cables the same submenu sets the colour of new cables, which needs a main interface
    // to be enabled.
    menu.addSubMenu (juce::translate (hasCables ? UNDO_SET_CABLE_COLOR : JACK_MENU_SET_GLOBAL_CABLE_COLOR), colours,
                     hasCables || hasInterface);
    menu.addItem (disconnectItem, juce::translate (disconnectText), hasCables);
}

int JackMenu::show (const juce::PopupMenu& menu, juce::Component& near, juce::Point<int> position)
{
    const auto screen = near.localPointToGlobal (position);
    // An empty target area places the menu at the point itself.
    auto options = juce::PopupMenu::Options().withTargetScreenArea ({ screen.x, screen.y, 0, 0 });

    if (objects != nullptr && objects->mainInterface != nullptr)
        options = options.withParentComponent (InWindowParent::find (&near));

    return MenuPresenter::get().showMenu (menu, options);
}

bool JackMenu::apply (int result, const juce::String& disconnectStep)
{
    auto* host = CableHost::of (objects);

    // False leaves other ids, such as a caller's own items or a dismissed menu, to the caller.
    if (host == nullptr || (result != colourItem && result != disconnectItem))
        return false;

    if (result == disconnectItem)
        host->DisconnectCables (cables, disconnectStep);
    else if (! cables.isEmpty())
        host->RecolourCables (cables, picker->picker.chosenColour);
    else
        host->SetNewCableColour (picker->picker.chosenColour, picker->picker.random);

    return true;
}
