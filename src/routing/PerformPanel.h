#pragma once

#include "core/JavaModule.h"
#include "routing/BuiltInPanelArt.h"
#include "routing/PerformParameter.h"

#include <memory>

class ZephrinLabel;

/** Which perform controls a list or count takes: knob-like ones (knobs, sliders, switches) or
    button-like ones (buttons, toggles). bothTests applies the two tests at once, so no control
    passes it. */
enum class TPPM_Control_Type
{
    bothTests = 0,
    knobs = 1,
    buttons = 2
};

/** The built-in perform panel: loaded from the module file compiled into the program, shown alone
    in a cabinet of its own, never moved or deleted by the user. Its nine knobs and four buttons
    drive the controls mapped to them, and carry names the user edits, with undo. */
class PerformPanelModule : public JavaModule,
                           public juce::Slider::Listener,
                           public juce::Button::Listener,
                           public juce::Label::Listener
{
public:
    /** Builds the panel from its embedded module file; message thread. */
    explicit PerformPanelModule (ZephrinObjects* objects);
    ~PerformPanelModule() override;

    void paint (juce::Graphics& g) override;
    void resized() override                                                       {}
    bool UsesEntireCabinet() override                                             { return true; }
    bool CanBeDeletedByUser() override                                            { return false; }
    int getMinWidth() override                                                    { return minimumWidth; }
    bool ControllerMappingsSavedWithAppPreferences (ZephrinComponent*) override   { return true; }
    bool CanBeMoved() override                                                    { return false; }
    void SetDefaultSetup() override;
    bool ShouldSaveToPresetTree() override                                        { return true; }
    void LoadFromPresetTree (const juce::ValueTree& node) override;
    void SaveToPresetTree (juce::ValueTree& node) override;
    bool ShouldDoUndoRedoForControls() override                                   { return false; }
    bool IsBuiltInModule() override                                               { return true; }

    /** Opens the panel's page of the online user guide. */
    void DoHelp();

    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button* button) override;
    void labelTextChanged (juce::Label*) override                                 {}
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void editorHidden (juce::Label* label, juce::TextEditor& editor) override;

    /** Renames the perform control of that own name; newTransaction with undoable opens the step
        "Edit Performance Control Name". The control's display name becomes "Knob 3 (Cutoff)". */
    void UpdatePerformControlName (juce::String controlName, juce::String newName, bool undoable, bool newTransaction);

    /** The index of the parameter whose control has that own name, or -1. */
    int ParamIndexByControlName (juce::String controlName);

    /** Renames the parameter that owns the label. */
    void SetParamTextByLabel (ZephrinLabel* label, juce::String text, bool undoable);

    /** Every parameter back to its default name, without undo. */
    void ClearNames();

    /** Controls with names of their own go back to their default names (one step each with
        undoable) and to value 0; the others keep their values. */
    void ClearAllControls (bool undoable);
    void ClearControl (juce::String controlName);
    bool HasDefaultName (juce::String controlName);
    void SetControlValue (juce::String controlName, double normalized);

    /** The default name of the perform control that is this widget, or empty. */
    juce::String GetDefaultNameFromZephrinComponent (ZephrinComponent* control);

    /** The position of the widget among the perform controls counted: of its own kind with
        sameKindOnly, of both kinds otherwise; -1 when it is none of them. */
    int GetControlIndex (ZephrinComponent* control, bool sameKindOnly);

    /** The own names, and the names shown, of the perform controls that pass the kind test. */
    juce::StringArray ListOfControlNames (TPPM_Control_Type kind);
    juce::StringArray ListOfFriendlyControlNames (TPPM_Control_Type kind);

    /** The perform-control kind a control maps to, by its skin type. */
    static TPPM_Control_Type KindOf (ZephrinComponent* control);

    /** The same in every instance and run, so presets find the panel again. */
    static constexpr const char* fixedUuid = "69fb5422-5d16-4813-be73-868585dc4a57";

    /** The width the panel had once loaded. */
    int minimumWidth = 0;

    /** Knobs first, then buttons, each in the panel's widget order. */
    juce::OwnedArray<PerformParameter> parameters;

    std::unique_ptr<BuiltInPanelArt> art;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PerformPanelModule)

private:
    static bool isKnobLike (ZephrinComponent* control);
    static bool isButtonLike (ZephrinComponent* control);
    static bool passes (ZephrinComponent* control, TPPM_Control_Type kind);

    void makeParameters (bool knobs);
    PerformParameter* parameterOf (ZephrinComponent* control);
    PerformParameter* parameterOfLabel (juce::Label* label);
    PerformParameter* parameterByName (const juce::String& controlName);

    /** The controls of the parameters in order, then flagged perform controls that have none. */
    juce::Array<ZephrinComponent*> performControls();
    juce::String shownName (ZephrinComponent* control);

    /** Tells the mappings the control moved; in learn mode renames it after its new target. */
    void drive (ZephrinComponent* control, const juce::String& labelPrefix, double value);

    juce::String textWhenEditorOpened;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformPanelModule)
};
