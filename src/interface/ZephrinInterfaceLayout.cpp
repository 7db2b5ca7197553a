/*
 * Lays out the plugin interface and keeps its toolbar, library panel, zoom and double-size scale
 * in step with the preferences and the rack. Whether the library is shown is held only in its
 * parentage: ShowLibraryPanel attaches or detaches the panel, and resized and IsLibraryShown read
 * that. UpdateLibraryLocation sets the size rules by position, and resized must hand over the
 * components in that same order. SetUpToolbar builds the items and stores pointers to some of
 * them, which the other methods use after a null check.
 */
#include "interface/ZephrinInterface.h"

#include "core/ZephrinConstants.h"
#include "core/ZephrinObjects.h"
#include "interface/CustomToolbarButton.h"
#include "interface/CustomToolbarColorPicker.h"
#include "interface/CustomToolbarToggle.h"
#include "interface/CustomTransparencyButton.h"
#include "interface/ToolbarPresetDisplay.h"
#include "interface/ToolbarTempoControl.h"
#include "interface/ZephrinPreferencePanel.h"
#include "performance/ControlMappingManager.h"
#include "performance/TabbedPanel.h"
#include "presets/PresetManager.h"
#include "rack/CabinetMgr.h"
#include "rack/CabinetMgrViewport.h"
#include "routing/CableMgr.h"
#include "settings/ZephrinPrefs.h"
#include "ui/foundation/KeyPredicates.h"
#include "ui/foundation/UtilityFunctions.h"

// Shared by all instances in the process: once one of them has painted, later ones skip the
// first-show step in paint.
bool ZephrinInterface::bInterfaceHasBeenSeen = false;

namespace
{
// Falls back to the left side when the preferences object is no longer alive, since the callback
// then leaves the initial value alone.
bool libraryOnLeft()
{
    bool onLeft = true;
    ZephrinPrefs::callIfAlive ([&onLeft] (ZephrinPrefs& prefs) { onLeft = prefs.settings.LibraryOnLeft; });
    return onLeft;
}
}

void ZephrinInterface::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202326));

    // Painting only sets a flag and queues an async update, so the first-show work runs later on
    // the message thread and not inside the paint call. The flag is set before the trigger so that
    // the callback finds it.
    if (! bInterfaceHasBeenSeen)
    {
        bPendingFirstShow = true;
        triggerAsyncUpdate();
    }

    bInterfaceHasBeenSeen = true;
}

// Strips are cut from one shrinking area, so the order counts: toolbar at the top, status strip at
// the bottom, and the panels share the rest. At scale 2, local bounds of 2000 by 1400 give a
// layout area of 1000 by 700.
void ZephrinInterface::resized()
{
    // In double-size mode the layout works in unscaled units.
    auto area = getLocalBounds().toFloat().transformedBy (getTransform().inverted()).getSmallestIntegerContainer();
    area.setPosition (0, 0);

    // The jmin keeps the toolbar within a window that is lower than kToolbarHeight.
    toolbar.setBounds (area.removeFromTop (juce::jmin (kToolbarHeight, area.getHeight())));

    // The strip places itself; the rack and the side panel keep clear of it while it shows.
    if (webStatusWindow != nullptr && webStatusWindow->getParentComponent() != nullptr)
        area.removeFromBottom (juce::jmin (WebStatusNoticeWindow::kHeight, area.getHeight()));

    // The star sits in the middle of the preset display's height, which the toolbar gives it only now.
    if (favouriteButton != nullptr)
        if (auto* display = favouriteButton->getParentComponent())
            favouriteButton->setTopLeftPosition (2, display->getHeight() / 2 - 13 / 2 - 1);

    if (tabbedPanel != nullptr && tabbedPanel->getParentComponent() == this)
    {
        juce::Component* rackView = mCabinetMgrViewport.get();
        juce::Component* left[] = { tabbedPanel.get(), &resizerBar, rackView };
        juce::Component* right[] = { rackView, &resizerBar, tabbedPanel.get() };
        // The array order must match the item indexes set in UpdateLibraryLocation: the library is
        // item 0 on the left and item 2 on the right, with the resizer bar always item 1. The last
        // two arguments lay them out side by side and give each the full height.
        layoutManager.layOutComponents (libraryOnLeft() ? left : right, 3, area.getX(), area.getY(),
                                        area.getWidth(), area.getHeight(), false, true);
    }
    else if (mCabinetMgrViewport != nullptr)
    {
        mCabinetMgrViewport->setBounds (area);
    }

    // The last size the user gave the editor is what the settings and the host state store,
    // unless a full-screen window holds the interface.
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();

    // Returning here leaves windowWidth and windowHeight at the last size from before full screen.
    if (window != nullptr && window->isFullScreen())
        return;

    // A parent without a size yet must not overwrite the stored size with zero.
    if (auto* parent = getParentComponent(); parent != nullptr && parent->getWidth() > 0 && parent->getHeight() > 0)
    {
        windowWidth = parent->getWidth();
        windowHeight = parent->getHeight();
    }
}

// Rebuilds the size rules for the side the preference names, so a width set by dragging the bar
// gives way to the preferred one. Each rule is minimum, maximum, preferred; negative values are
// shares of the total. The library thus keeps to 400 to 550 units and prefers 450, while the rack
// takes at least 100 and prefers 80 percent, which is 800 of 1000.
void ZephrinInterface::UpdateLibraryLocation()
{
    layoutManager.clearAllItems();
    const bool onLeft = libraryOnLeft();
    const int library = onLeft ? 0 : 2;
    const int rack = onLeft ? 2 : 0;
    layoutManager.setItemLayout (library, 400, 550, 450);
    layoutManager.setItemLayout (1, 3, 3, 3);
    layoutManager.setItemLayout (rack, 100, -1.0, -0.8);
    resized();
}

bool ZephrinInterface::IsLibraryShown() const
{
    return tabbedPanel != nullptr && tabbedPanel->getParentComponent() == this;
}

// Hiding only detaches the panel and the bar; the panel object lives on, so GetLibraryTab still
// finds its tabs.
void ZephrinInterface::ShowLibraryPanel (bool show)
{
    if (tabbedPanel == nullptr)
        return;

    if (show)
    {
        addChildComponent (resizerBar);
        addChildComponent (*tabbedPanel);
    }
    else
    {
        removeChildComponent (tabbedPanel.get());
        removeChildComponent (&resizerBar);
    }

    // Set without notification, so that showing the state does not act like a click on the toggle.
    if (showLibraryToggle != nullptr)
        showLibraryToggle->toggle.setToggleState (show, juce::dontSendNotification);

    // Must follow the change of parent, because resized chooses its layout by it.
    resized();

    // Newly attached panels land on top of the other children, so the status strip is raised above
    // them again, without taking the keyboard focus.
    if (webStatusWindow != nullptr && webStatusWindow->getParentComponent() == this)
        webStatusWindow->toFront (false);

    // Dialogs shown in the interface stay above the panels.
    for (auto* child : getChildren())
        if (dynamic_cast<SafeDialog*> (child) != nullptr)
            child->toFront (false);
}

// The transform alone leaves the local size as it was, so resized is called to divide the area by
// the new scale.
void ZephrinInterface::UpdateDefinition()
{
    bool hiDef = false;
    ZephrinPrefs::callIfAlive ([&hiDef] (ZephrinPrefs& prefs) { hiDef = prefs.settings.HiDefMode; });
    const float scale = hiDef ? 2.0f : 1.0f;
    setTransform (juce::AffineTransform::scale (scale, scale));
    resized();

    if (webStatusWindow != nullptr)
        webStatusWindow->resized();

    if (settingsPanel != nullptr && settingsPanel->isShowing())
        if (auto* dialog = settingsPanel->GetDialog())
            dialog->UpdateForDefChange (false);
}

// Gives null while there is no tabbed panel, so callers have to check the result.
ZephLibrary* ZephrinInterface::GetLibraryTab (int type)
{
    return tabbedPanel != nullptr ? tabbedPanel->GetLibraryTab (type) : nullptr;
}

void ZephrinInterface::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Wheels over the rack reach the interface as its mouse listener too: the rack scrolls itself.
    if (e.eventComponent != this)
        return;

    // A wheel move without the command key (Ctrl on Windows and Linux), or with no vertical part,
    // takes the default path to the parent component.
    if (! e.mods.isCommandDown() || wheel.deltaY == 0.0f || mCabinetMgrViewport == nullptr)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    auto& view = *mCabinetMgrViewport;
    // Each wheel event changes the zoom by 10 points whatever its size, so 100 becomes 110 or 90,
    // held within the viewport's limits.
    const int zoom = juce::jlimit (CabinetMgrViewport::kMinZoom, CabinetMgrViewport::kMaxZoom,
                                   view.zoomPercent + (wheel.deltaY < 0.0f ? -10 : 10));
    // ZoomBy takes a factor, 1.1 for 110 percent, and the mouse position converted to the
    // viewport's own coordinates.
    view.ZoomBy ((float) zoom / 100.0f, view.getLocalPoint (this, e.getPosition()));
    view.zoomPercent = zoom;
    ZephrinPrefs::callIfAlive ([zoom] (ZephrinPrefs& prefs) { prefs.settings.DefaultZoom = zoom; });
}

// Gives an empty string for an unregistered command or one without a key, so callers can append
// the result untested. With several keys assigned, only the first is shown.
juce::String ZephrinInterface::shortcutSuffix (juce::CommandID command)
{
    if (commandManager.getCommandForID (command) == nullptr)
        return {};

    const auto keys = commandManager.getKeyMappings()->getKeyPressesAssignedToCommand (command);

    if (keys.isEmpty())
        return {};

    return " (" + ReplaceWithNiceMenuChars (keys.getFirst().getTextDescription()) + ")";
}

void ZephrinInterface::SetUpToolbar()
{
    if (toolbar.getStyle() != juce::Toolbar::iconsOnly)
        toolbar.setStyle (juce::Toolbar::iconsOnly);

    // Replaces the toolbar's existing items with new ones, so the listeners, tooltips and stored
    // pointers below have to be set again on each run.
    toolbar.addDefaultItems (toolbarFactory);

    auto* cables = mCabinetMgr != nullptr ? mCabinetMgr->cableMgr.get() : nullptr;

    for (int i = 0; i < toolbar.getNumItems(); ++i)
    {
        auto* item = toolbar.getItemComponent (i);

        if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (item))
            broadcaster->addChangeListener (this);

        // A cast that does not fit the item gives null, which the tooltip helper and the cases
        // below check for.
        auto* button = dynamic_cast<CustomToolbarButton*> (item);
        auto* toggle = dynamic_cast<CustomToolbarToggle*> (item);
        auto setTooltip = [button] (const char* label, juce::String suffix)
        {
            if (button != nullptr)
                button->tooltipText = juce::String (label) + suffix;
        };

        switch (item->getItemId())
        {
            case TB_NEW_PRESET:       setTooltip ("New", shortcutSuffix (CMD_NEW_PRESET)); break;
            case TB_SAVE_PRESET:      saveButton = button; setTooltip ("Save", shortcutSuffix (CMD_SAVE_PRESET_AS)); break;
            case TB_PREVIOUS_PRESET:  setTooltip ("Previous Preset", shortcutSuffix (CMD_PREVIOUS_PRESET)); break;
            case TB_NEXT_PRESET:      setTooltip ("Next Preset", shortcutSuffix (CMD_NEXT_PRESET)); break;
            case TB_UNDO:             undoButton = button; setTooltip ("Undo", shortcutSuffix (CMD_UNDO)); break;
            case TB_REDO:             redoButton = button; setTooltip ("Redo", shortcutSuffix (CMD_REDO)); break;
            case TB_QWERTY_KEYBOARD:  setTooltip ("QWERTY Keyboard ", shortcutSuffix (CMD_QWERTY_KEYBOARD)); break;

            case TB_PRESET_DISPLAY:
                if (auto* display = dynamic_cast<ToolbarPresetDisplay*> (item))
                {
                    if (mZephrinObjects != nullptr && mZephrinObjects->presetManager != nullptr)
                        display->presetText = mZephrinObjects->presetManager->loadedPreset.displayName;

                    display->repaint();
                }
                break;

            case TB_ZOOM:
                zoomButton = button;

                if (mCabinetMgrViewport != nullptr && button != nullptr)
                    button->tooltipText = juce::translate ("Zoom") + " (" + juce::String (mCabinetMgrViewport->zoomPercent) + "%)";
                break;

            case TB_TRANSPARENCY:
                // The slider takes the cable manager's level without notification, so filling it
                // in does not count as a user's change.
                if (auto* transparency = dynamic_cast<CustomTransparencyButton*> (item); transparency != nullptr && cables != nullptr)
                    transparency->slider.slider.setValue (cables->transparencyLevel, juce::dontSendNotification);
                break;

            case TB_CABLE_COLOR:
                cableColourPicker = dynamic_cast<CustomToolbarColorPicker*> (item);

                if (cableColourPicker != nullptr && cables != nullptr)
                {
                    cableColourPicker->colourCircle.random = cables->randomCableColor;
                    cableColourPicker->colourCircle.colour = cables->CableColor();
                    cableColourPicker->colourCircle.repaint();
                }
                break;

            case TB_SHOW_CABLES:
                showCablesToggle = toggle;

                if (toggle != nullptr)
                {
                    // Without a cable manager the toggle reads as on, the same default the saved
                    // state uses.
                    toggle->toggle.setToggleState (cables == nullptr || cables->cablesShown, juce::dontSendNotification);
                    toggle->toggle.setTooltip ("Show/Hide Cables" + shortcutSuffix (CMD_SHOW_CABLES));
                }
                break;

            case TB_SHOW_LIBRARY:
                showLibraryToggle = toggle;

                if (toggle != nullptr)
                {
                    toggle->toggle.setToggleState (IsLibraryShown(), juce::dontSendNotification);
                    toggle->toggle.setTooltip ("Show/Hide Library" + shortcutSuffix (CMD_SHOW_LIBRARY));
                }
                break;

            case TB_SHOW_PERFORMER:
                showPerformToggle = toggle;

                if (toggle != nullptr)
                {
                    toggle->toggle.setToggleState (mCabinetMgr != nullptr && mCabinetMgr->IsPerformModuleShown(), juce::dontSendNotification);
                    toggle->toggle.setTooltip ("Show/Hide Perform Module" + shortcutSuffix (CMD_SHOW_PERFORM));
                }
                break;

            case TB_TEMPO:
                tempoControl = dynamic_cast<ToolbarTempoControl*> (item);
                break;

            case TB_LOGO:
                item->setMouseCursor (juce::MouseCursor::PointingHandCursor);
                break;

            default:
                break;
        }
    }

    // Runs after the loop, once undoButton and redoButton point to the new items.
    UpdateUndoButtons();
    UpdateToolbarPresetDisplay();
}
