/*
 * Connects the cable settings to a page of toggles and sliders, in both directions. UpdatePrefPage
 * copies the stored values into the controls without notifying, while buttonClicked and
 * sliderValueChanged write user changes back and then call redrawCables. The signal strength goes
 * through the cable manager when there is one and straight into the settings otherwise. The page
 * therefore also works without a rack, in which case only the settings change.
 */
#include "interface/CablePrefPage.h"

#include "core/ZephrinObjects.h"
#include "rack/CabinetMgr.h"
#include "routing/CableMgr.h"
#include "settings/ZephrinPrefs.h"

namespace
{
// The component name stays untranslated and can differ from the visible text: "All But Hover Jack"
// is shown as "All But Current Jack".
void setUpToggle (juce::ToggleButton& toggle, const juce::String& name, const juce::String& text, juce::Rectangle<int> bounds)
{
    toggle.setName (name);
    toggle.setButtonText (juce::translate (text));
    toggle.setBounds (bounds);
}

void setUpLabel (juce::Label& label, const juce::String& name, const juce::String& text, juce::Rectangle<int> bounds)
{
    label.setName (name);
    label.setText (juce::translate (text), juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    label.setJustificationType (juce::Justification::centredRight);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    label.setBounds (bounds);
}

void setUpSlider (juce::Slider& slider, const juce::String& name, int textBoxWidth, juce::Colour thumb, juce::Rectangle<int> bounds)
{
    slider.setName (name);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // Zero lies outside the range, so a slider alone cannot switch the signal animation off; that
    // is left to signalToggle.
    slider.setRange (0.1, 1.0, 0.1);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, 20);
    slider.setColour (juce::Slider::thumbColourId, thumb);
    slider.setBounds (bounds);
}
}

CablePrefPage::CablePrefPage (ZephrinObjects* context)
    : objects (context)
{
    setUpToggle (animateToggle, "Animate Cables", "Animate Cables", { 16, 8, 224, 24 });
    setUpToggle (moveAwayToggle, "Move Cables Away", "Move Cables Away", { 224, 8, 160, 24 });
    setUpToggle (threeDToggle, "3DCables", "3D Cables", { 16, 40, 192, 24 });
    setUpToggle (shadowToggle, "Draw Shadow", "Draw Shadow", { 224, 40, 192, 24 });
    setUpLabel (thicknessLabel, "Cable Thickness Label", "Cable Thickness:", { 32, 72, 120, 24 });
    setUpSlider (thicknessSlider, "Cable Thickness", 30, juce::Colour (0xffd2c817), { 160, 72, 96, 24 });

    transparentGroup.setName ("Transparent");
    transparentGroup.setText (juce::translate ("Transparent Cables"));
    transparentGroup.setBounds (16, 104, 368, 96);
    addAndMakeVisible (transparentGroup);

    setUpToggle (allCablesToggle, "All Cables", "All Cables", { 32, 128, 112, 24 });
    setUpToggle (allButJackToggle, "All But Hover Jack", "All But Current Jack", { 152, 128, 216, 24 });
    setUpToggle (allButModuleToggle, "All But Current", "All But Current Module", { 32, 160, 248, 24 });

    // A shared group id makes JUCE switch the other two off when one is turned on. This works
    // among siblings, so all three are children of the page and the group box is only a frame
    // around them.
    for (auto* radio : { &allCablesToggle, &allButJackToggle, &allButModuleToggle })
        radio->setRadioGroupId (1);

    setUpToggle (signalToggle, "Show Signal Animation", "Show Signal Animation", { 16, 216, 176, 24 });
    setUpLabel (speedLabel, "Speed Label", "Speed:\n", { 200, 216, 55, 24 });
    setUpSlider (speedSlider, "Signal Animation", 40, juce::Colour (0xffb9b012), { 264, 216, 120, 24 });
    setUpToggle (jackAnimationToggle, "Enable Animations", "Enable Animations For Jacks", { 16, 248, 400, 24 });
    setUpToggle (hideWhileDraggingToggle, "hideCablesDuringModuleDrag", "Hide Cables When Dragging Modules", { 16, 280, 352, 24 });

    for (auto* button : std::initializer_list<juce::Button*> { &animateToggle, &moveAwayToggle, &threeDToggle, &shadowToggle,
                                                              &allCablesToggle, &allButJackToggle, &allButModuleToggle,
                                                              &signalToggle, &jackAnimationToggle, &hideWhileDraggingToggle })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    // The sliders get this page as listener before UpdatePrefPage first fills them, which is why
    // that method must set values silently.
    for (auto* slider : { &thicknessSlider, &speedSlider })
    {
        slider->addListener (this);
        addAndMakeVisible (slider);
    }

    addAndMakeVisible (thicknessLabel);
    addAndMakeVisible (speedLabel);

    setSize (450, 370);
    UpdatePrefPage();
}

// Slider and label are greyed out together, so the speed can be dragged only while the animation
// is on.
void CablePrefPage::enableSpeed (bool on)
{
    speedSlider.setEnabled (on);
    speedLabel.setEnabled (on);
}

void CablePrefPage::UpdatePrefPage()
{
    // If the callback is not run, the controls simply keep what they show.
    ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs)
    {
        const auto& c = prefs.settings.cables;
        // Without dontSendNotification, loading a value would call this page's own listeners,
        // which would write to the settings and redraw the cables. A stored 0 is raised to the
        // slider's minimum of 0.1.
        speedSlider.setValue (c.Antensity, juce::dontSendNotification);
        threeDToggle.setToggleState (c.b3DCables, juce::dontSendNotification);
        shadowToggle.setToggleState (c.CableShadows, juce::dontSendNotification);
        animateToggle.setToggleState (c.AnimateCables, juce::dontSendNotification);

        // Two flags hold three choices. TransButCurModule wins if both are set, and neither set
        // means all cables. Only the chosen toggle needs turning on, as the radio group clears the
        // others.
        auto& choice = c.TransButCurModule ? allButModuleToggle : c.TransButCurJack ? allButJackToggle : allCablesToggle;
        choice.setToggleState (true, juce::dontSendNotification);

        moveAwayToggle.setToggleState (c.CablesMoveAway, juce::dontSendNotification);
        thicknessSlider.setValue (c.CableThickness, juce::dontSendNotification);
        jackAnimationToggle.setToggleState (c.bDoJackPlatterAnimations, juce::dontSendNotification);

        // There is no separate on/off flag: a strength of exactly 0 means the animation is off,
        // and any other value means it is on.
        const bool animating = c.Antensity != 0.0;
        enableSpeed (animating);
        signalToggle.setToggleState (animating, juce::dontSendNotification);
        hideWhileDraggingToggle.setToggleState (c.HideCablesDuringModuleDrag, juce::dontSendNotification);
    });
}

// Does nothing without a rack or a cable manager. Otherwise the layers are always repainted, and
// recompute first has the manager update the cables.
void CablePrefPage::redrawCables (bool recompute)
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* cables = rack != nullptr ? rack->cableMgr.get() : nullptr;

    if (cables == nullptr)
        return;

    if (recompute)
        cables->UpdateOtherCablesIfNecessary (false, true);

    cables->RepaintLayers();
}

void CablePrefPage::buttonClicked (juce::Button* button)
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* cables = rack != nullptr ? rack->cableMgr.get() : nullptr;
    // JUCE flips a toggle before reporting the click, so this is already the new state.
    const bool on = button->getToggleState();

    if (button == &signalToggle)
    {
        // Switching off stores 0 but leaves the slider where it is. With the slider at 0.6, off
        // stores 0.0 and switching on again restores 0.6, unless UpdatePrefPage has reloaded the
        // slider in between.
        if (cables != nullptr)
            cables->UpdateAntensity (on ? speedSlider.getValue() : 0.0, true);
        else
            ZephrinPrefs::callIfAlive ([&] (ZephrinPrefs& prefs) { prefs.settings.cables.Antensity = on ? speedSlider.getValue() : 0.0; });

        enableSpeed (on);
    }
    else
    {
        ZephrinPrefs::callIfAlive ([&] (ZephrinPrefs& prefs)
        {
            auto& c = prefs.settings.cables;

            // Both flags are written on every choice, so they cannot end up set together: the
            // module toggle gives true and false, the jack toggle false and true, and all cables
            // false and false.
            if (button == &allCablesToggle || button == &allButJackToggle || button == &allButModuleToggle)
            {
                c.TransButCurModule = button == &allButModuleToggle;
                c.TransButCurJack = button == &allButJackToggle;
            }
            else if (button == &animateToggle)            c.AnimateCables = on;
            else if (button == &moveAwayToggle)           c.CablesMoveAway = on;
            else if (button == &threeDToggle)             c.b3DCables = on;
            else if (button == &shadowToggle)             c.CableShadows = on;
            else if (button == &jackAnimationToggle)      c.bDoJackPlatterAnimations = on;
            else if (button == &hideWhileDraggingToggle)  c.HideCablesDuringModuleDrag = on;
        });
    }

    // Toggles can change which cables are affected, so they ask for a recompute; the sliders below
    // only repaint.
    redrawCables (true);
}

void CablePrefPage::sliderValueChanged (juce::Slider* slider)
{
    auto* rack = objects != nullptr ? objects->cabinetMgr : nullptr;
    auto* cables = rack != nullptr ? rack->cableMgr.get() : nullptr;

    if (slider == &speedSlider)
    {
        // The manager receives the value when it exists, and only without one is the setting
        // written here.
        if (cables != nullptr)
            cables->UpdateAntensity (speedSlider.getValue(), true);
        else
            ZephrinPrefs::callIfAlive ([this] (ZephrinPrefs& prefs) { prefs.settings.cables.Antensity = speedSlider.getValue(); });
    }
    else if (slider == &thicknessSlider)
    {
        // The limits repeat the slider's own range, so the stored thickness stays within 0.1 to
        // 1.0 even if that range is changed later.
        const auto thickness = juce::jlimit (0.1, 1.0, thicknessSlider.getValue());
        ZephrinPrefs::callIfAlive ([thickness] (ZephrinPrefs& prefs) { prefs.settings.cables.CableThickness = thickness; });

        // The setting has been stored by now; a live cable manager is also given the new thickness
        // before the repaint below.
        if (cables != nullptr)
            cables->SetCableThicknessModifer (thickness);
    }

    redrawCables (false);
}

void CablePrefPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));
}

// Empty because the constructor gives every control fixed bounds.
void CablePrefPage::resized()
{
}
