/*
 * Builds the interface settings page and carries values both ways between its controls and the
 * stored settings. UpdatePrefPage fills the controls, and the button, combo box and slider
 * callbacks write changes back. Most choices are just stored, while the library side and double
 * size also make the main interface update, and the theme and tooltip delay are passed on to the
 * rack or interface at once. Storing does not depend on the interface, so a setting is still
 * written when there is none.
 */
#include "interface/InterfacePrefs.h"

#include "core/ZephrinObjects.h"
#include "interface/ZephrinInterface.h"
#include "rack/CabinetMgr.h"
#include "rack/ZephrinToolTipManager.h"
#include "settings/ZephrinPrefs.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
void setUpLabel (juce::Label& label, const juce::String& name, const juce::String& text, juce::Rectangle<int> bounds,
                 juce::Justification justification = juce::Justification::centredRight)
{
    label.setName (name);
    label.setText (juce::translate (text), juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    label.setJustificationType (justification);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    label.setBounds (bounds);
}

void setUpToggle (juce::ToggleButton& toggle, const juce::String& name, const juce::String& text, juce::Rectangle<int> bounds)
{
    toggle.setName (name);
    toggle.setButtonText (juce::translate (text));
    toggle.setBounds (bounds);
}

// Maps a stored slider style to its row in knobBox, the reverse of the choice in comboBoxChanged:
// Rotary is row 2, the third item. -1 marks a style the box does not offer, and UpdatePrefPage
// then leaves the selection alone.
int knobItemIndexOf (int style)
{
    switch (style)
    {
        case juce::Slider::Rotary:                return 2;
        case juce::Slider::RotaryHorizontalDrag:  return 1;
        case juce::Slider::RotaryVerticalDrag:    return 0;
        default:                                  return -1;
    }
}
}

InterfacePrefs::InterfacePrefs (ZephrinObjects* context)
    : objects (context)
{
    resetWindowButton.setName ("SetDefaultWindowSize");
    resetWindowButton.setButtonText (juce::translate ("Reset To Default Window Size"));
    resetWindowButton.setBounds (16, 8, 236, 24);

    setUpLabel (themeLabel, "Cabinet Type Label", "Cabinet Theme:", { 0, 40, 176, 24 });
    themeBox.setName ("Cabinet Theme");
    themeBox.setBounds (184, 40, 184, 24);
    // Stands in the box until UpdatePrefPage replaces the list with the rack's case types.
    themeBox.addItem ("Mahogany Wood", 1);

    setUpLabel (delayLabel, "Tooltip Delay Label", "Tooltip Delay:", { 0, 69, 176, 24 });
    delaySlider.setName ("Tooltip delay time");
    delaySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // Steps of 10 from 10 to 2000: a stored delay of 254 is shown as 250, and showing it does not
    // change the setting.
    delaySlider.setRange (10.0, 2000.0, 10.0);
    delaySlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 20);
    delaySlider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffcdbd23));
    delaySlider.setBounds (184, 70, 144, 24);
    setUpLabel (unitLabel, "Mils Text", "milliseconds", { 328, 70, 80, 24 }, juce::Justification::centredLeft);

    setUpLabel (knobLabel, "Knob Movement Label", "Knob Movement:\n\n", { 0, 99, 176, 24 });
    knobBox.setName ("Knob Style");
    knobBox.addItem (juce::translate ("Vertical Drag"), 1);
    knobBox.addItem (juce::translate ("Horizontal Drag"), 2);
    knobBox.addItem (juce::translate ("Rotary Drag"), 3);
    knobBox.setBounds (184, 99, 184, 24);

    setUpLabel (sideLabel, "Library Location", "Library Location:", { 36, 125, 139, 24 });
    setUpToggle (leftToggle, "Library Left", "Left", { 180, 125, 72, 24 });
    setUpToggle (rightToggle, "Library Right", "Right", { 277, 125, 72, 24 });
    // Two radio groups, 1 here and 2 for the double-click pair, because all four toggles share one
    // parent and a single group would allow just one of them to be on.
    leftToggle.setRadioGroupId (1);
    rightToggle.setRadioGroupId (1);

    setUpLabel (doubleClickLabel, "doubleClickControlBehavior", "On Control Double-Click:", { 0, 149, 176, 24 });
    setUpToggle (editValueToggle, "Edit Value", "Edit Value", { 181, 149, 112, 24 });
    setUpToggle (defaultValueToggle, "Center Value", "Sets Default Value", { 277, 149, 200, 24 });
    editValueToggle.setRadioGroupId (2);
    defaultValueToggle.setRadioGroupId (2);
    // This state, like the two set further down, is a starting value: it stays on show if
    // UpdatePrefPage finds no settings to read.
    editValueToggle.setToggleState (true, juce::dontSendNotification);

    setUpToggle (doubleSizeToggle, "Hidef Mode", "Zoom Interface 2X", { 16, 173, 232, 24 });
    setUpToggle (dragAnywhereToggle, "Allow Dragging From Any Part Of Module", "Allow Module Dragging From Any Part Of Module", { 16, 197, 400, 24 });
    setUpToggle (mouseWheelToggle, "Mouse Wheeel Moves Control Option", "Mouse Wheel Adjusts Control Value", { 16, 221, 400, 24 });
    setUpToggle (tipsOnChangeToggle, "Show Tooltips on Change", "Show Tooltips On Any Control Change", { 16, 245, 400, 24 });
    setUpToggle (tipsUnderMouseToggle, "Show Tooltips On Mouse Down", "Show Control Tooltips Under Mouse", { 16, 269, 400, 24 });
    setUpToggle (hideStoreToggle, "Hide Store On Library", "Hide Store On Library View During Searches", { 16, 293, 400, 24 });
    setUpToggle (programChangeToggle, "ProgramChangesToPreset", "MIDI Program Changes Should Change Current Preset", { 16, 317, 400, 24 });
    setUpToggle (measureDelayToggle, "delayPlayUntilMeasure", "Delay Play Trigger and Gate Until Measure Boundary", { 16, 341, 432, 24 });
    setUpToggle (autoAlignToggle, "auto align new cabs", "Auto Align New Cabinets To The Left", { 16, 365, 432, 25 });
    programChangeToggle.setToggleState (true, juce::dontSendNotification);
    measureDelayToggle.setToggleState (true, juce::dontSendNotification);

    for (auto* label : { &themeLabel, &delayLabel, &unitLabel, &knobLabel, &sideLabel, &doubleClickLabel })
        addAndMakeVisible (label);

    for (auto* button : std::initializer_list<juce::Button*> { &resetWindowButton, &leftToggle, &rightToggle, &editValueToggle,
                                                              &defaultValueToggle, &doubleSizeToggle, &dragAnywhereToggle,
                                                              &mouseWheelToggle, &tipsOnChangeToggle, &tipsUnderMouseToggle,
                                                              &hideStoreToggle, &programChangeToggle, &measureDelayToggle,
                                                              &autoAlignToggle })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    themeBox.addListener (this);
    knobBox.addListener (this);
    delaySlider.addListener (this);
    addAndMakeVisible (themeBox);
    addAndMakeVisible (knobBox);
    addAndMakeVisible (delaySlider);

    setSize (450, 400);
    // Must follow the adding of the children, because a radio toggle finds its partner through
    // their common parent. editValueToggle starts on; if the settings ask for the default value
    // instead, switching defaultValueToggle on clears it only when both are already children of
    // the page.
    UpdatePrefPage();
}

void InterfacePrefs::UpdatePrefPage()
{
    ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs)
    {
        // s refers to the live settings, not to a copy. In each pair only the toggle that should
        // be on is set, and the radio group clears the other.
        const auto& s = prefs.settings;
        (s.LibraryOnLeft ? leftToggle : rightToggle).setToggleState (true, juce::dontSendNotification);
        (s.DoubleClickToEdit ? editValueToggle : defaultValueToggle).setToggleState (true, juce::dontSendNotification);
        hideStoreToggle.setToggleState (s.HideStoreOnLib, juce::dontSendNotification);

        // Refilled on every refresh: the notification that follows applies the stored theme again.
        themeBox.clear (juce::sendNotificationAsync);
        const auto themes = CabinetMgr::GetCaseTypes();

        // Item ids start at 1, because JUCE keeps 0 for nothing selected: three themes get the ids
        // 1, 2 and 3.
        for (int i = 0; i < themes.size(); ++i)
            themeBox.addItem (themes[i], i + 1);

        // Both theme notifications are asynchronous, so comboBoxChanged runs after the refill and
        // reads the final text. A synchronous one on clearing could run it with an empty box and
        // store an empty theme, which s.CabinetTheme would then return here.
        themeBox.setText (s.CabinetTheme, juce::sendNotificationAsync);
        delaySlider.setValue ((double) s.tooltipDelayMils, juce::dontSendNotification);
        doubleSizeToggle.setToggleState (s.HiDefMode, juce::dontSendNotification);

        // If this changes the row, comboBoxChanged later stores the same style again:
        // RotaryHorizontalDrag selects row 1, and row 1 stores RotaryHorizontalDrag.
        if (const int item = knobItemIndexOf (s.KnobStyle); item >= 0)
            knobBox.setSelectedItemIndex (item, juce::sendNotificationAsync);

        tipsOnChangeToggle.setToggleState (s.bShowTooltipsWhenAdjustingAControl, juce::dontSendNotification);
        mouseWheelToggle.setToggleState (s.bMouseWheelingOverControlsAdjustsValue, juce::dontSendNotification);
        programChangeToggle.setToggleState (s.bProgramChangesChangePresets, juce::dontSendNotification);
        measureDelayToggle.setToggleState (s.bDelayPlayUntilMeasure, juce::dontSendNotification);
        autoAlignToggle.setToggleState (s.bAutoAlignNewCabinets, juce::dontSendNotification);
        dragAnywhereToggle.setToggleState (s.bAllowDraggingOfModulesFromAnySpot, juce::dontSendNotification);
        tipsUnderMouseToggle.setToggleState (s.bShowTooltipsOnMouseDown, juce::dontSendNotification);
    });
}

void InterfacePrefs::buttonClicked (juce::Button* button)
{
    auto* ui = objects != nullptr ? objects->mainInterface : nullptr;
    const bool on = button->getToggleState();

    if (button == &resetWindowButton)
    {
        resetWindowSize();
        return;
    }

    ZephrinPrefs::callIfAlive ([&] (ZephrinPrefs& prefs)
    {
        auto& s = prefs.settings;

        // The two pairs take their value from which toggle reported, not from its state:
        // leftToggle stores true and rightToggle false. The other toggles store their new state.
        if (button == &leftToggle || button == &rightToggle)
            s.LibraryOnLeft = button == &leftToggle;
        else if (button == &editValueToggle || button == &defaultValueToggle)
            s.DoubleClickToEdit = button == &editValueToggle;
        else if (button == &doubleSizeToggle)
            s.HiDefMode = on;
        else if (button == &dragAnywhereToggle)
            s.bAllowDraggingOfModulesFromAnySpot = on;
        else if (button == &mouseWheelToggle)
            s.bMouseWheelingOverControlsAdjustsValue = on;
        else if (button == &tipsOnChangeToggle)
            s.bShowTooltipsWhenAdjustingAControl = on;
        else if (button == &tipsUnderMouseToggle)
            s.bShowTooltipsOnMouseDown = on;
        else if (button == &hideStoreToggle)
            s.HideStoreOnLib = on;
        else if (button == &programChangeToggle)
            s.bProgramChangesChangePresets = on;
        else if (button == &measureDelayToggle)
            s.bDelayPlayUntilMeasure = on;
        else if (button == &autoAlignToggle)
            s.bAutoAlignNewCabinets = on;
    });

    if (ui == nullptr)
        return;

    // Comes after the settings are written, so an update that reads them finds the new value.
    if (button == &leftToggle || button == &rightToggle)
        ui->UpdateLibraryLocation();
    else if (button == &doubleSizeToggle)
        ui->UpdateDefinition();
}

// Sets the size on the outer component that holds the interface. In a plug-in that is the
// processor editor, found by walking up from the interface's parent; without one, the enclosing
// document window is resized and centred. With no interface, or neither of the two around it,
// nothing happens.
void InterfacePrefs::resetWindowSize()
{
    auto* ui = objects != nullptr ? objects->mainInterface : nullptr;

    for (auto* c = ui != nullptr ? ui->getParentComponent() : nullptr; c != nullptr; c = c->getParentComponent())
    {
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (c))
        {
            editor->setSize (kDefaultWidth, kDefaultHeight);
            return;
        }
    }

    if (auto* window = ui != nullptr ? ui->findParentComponentOfClass<juce::DocumentWindow>() : nullptr)
        window->centreWithSize (kDefaultWidth, kDefaultHeight);
}

void InterfacePrefs::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &themeBox)
    {
        // The text is used rather than the row, since the theme is stored by name. This also runs
        // after UpdatePrefPage has refilled the box, and then applies and stores the theme that
        // was shown.
        const auto theme = themeBox.getText();

        if (auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr)
            rack->SetCaseSkin (theme);

        ZephrinPrefs::callIfAlive ([&theme] (ZephrinPrefs& prefs) { prefs.settings.CabinetTheme = theme; });
    }
    else if (box == &knobBox)
    {
        // Row 2 gives Rotary and row 1 horizontal dragging; row 0 and no selection, which is -1,
        // both give vertical dragging.
        const int index = knobBox.getSelectedItemIndex();
        const int style = index >= 2 ? juce::Slider::Rotary
                        : index == 1 ? juce::Slider::RotaryHorizontalDrag
                        : juce::Slider::RotaryVerticalDrag;
        ZephrinPrefs::callIfAlive ([style] (ZephrinPrefs& prefs) { prefs.settings.KnobStyle = style; });
    }
}

void InterfacePrefs::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &delaySlider)
        return;

    // The same whole number goes to the setting, the tooltip window and the rack's tooltip
    // manager: a slider value of 250.0 gives 250. A missing interface or rack is skipped without
    // holding up the others.
    const int ms = (int) delaySlider.getValue();
    ZephrinPrefs::callIfAlive ([ms] (ZephrinPrefs& prefs) { prefs.settings.tooltipDelayMils = ms; });

    if (auto* ui = objects != nullptr ? objects->mainInterface : nullptr)
        ui->tooltipWindow->SetTipDelay (ms);

    if (auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr)
        if (rack->toolTipManager != nullptr)
            rack->toolTipManager->hoverDelayMs = ms;
}

void InterfacePrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

// Empty because the controls get fixed bounds in the constructor.
void InterfacePrefs::resized()
{
}
